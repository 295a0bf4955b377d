// Support cylinders drawn into a real compatibility-profile context: seen from the side each
// support covers the rectangle of its radius and Z range and nothing else, seen along the axis
// its end is a disc; it is blue, is drawn only while on, follows the scan after UpdateSupports,
// and a diameter of 0.1 mm or less draws nothing.

#include "lathe/gl/Cylinderopengl.h"

#include "TriMesh/CTriangleMesh.h"
#include "lathe/Addsupportform.h"
#include "tests/support/MeshBuilders.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A packed record's field by value (never bound to a reference).
double Val(double v)
{
    return v;
}

constexpr int kSize = 200; // the view shows -100 .. 100 mm, one millimetre per pixel
constexpr unsigned char kClear[3] = {40, 40, 40};

// Column-major model-view matrices: along the axis from above (screen x = x, y = y) and from
// the side (screen x = x, screen y = z).
const double kTopView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const double kSideView[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

struct Image {
    std::vector<unsigned char> rgba;
    // Pixel whose centre lies at (u, v) mm.
    const unsigned char* At(double u, double v) const
    {
        const int x = static_cast<int>(std::floor(u + 100.0)), y = static_cast<int>(std::floor(v + 100.0));
        return &rgba[4 * (y * kSize + x)];
    }
    bool Clear(double u, double v) const
    {
        const unsigned char* p = At(u, v);
        return std::abs(p[0] - kClear[0]) <= 2 && std::abs(p[1] - kClear[1]) <= 2 && std::abs(p[2] - kClear[2]) <= 2;
    }
    bool Blue(double u, double v) const
    {
        const unsigned char* p = At(u, v);
        return p[2] > 60 && p[2] > p[0] + 40 && p[2] >= p[1];
    }
    int Covered() const
    {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                n += !Clear(x - 99.5, y - 99.5);
        return n;
    }
};

class SupportDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        surface = new QOffscreenSurface;
        surface->setFormat(QSurfaceFormat::defaultFormat());
        surface->create();
        context = new QOpenGLContext;
        context->setFormat(QSurfaceFormat::defaultFormat());
        ASSERT_TRUE(context->create());
        ASSERT_TRUE(context->makeCurrent(surface));
        fbo = new QOpenGLFramebufferObject(kSize, kSize, QOpenGLFramebufferObject::CombinedDepthStencil);
        ASSERT_TRUE(fbo->isValid());
    }
    static void TearDownTestSuite()
    {
        context->makeCurrent(surface);
        ReleaseSupportCylinders();
        delete fbo;
        fbo = nullptr;
        context->doneCurrent();
        delete context;
        context = nullptr;
        delete surface;
        surface = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(context->makeCurrent(surface));
        fbo->bind();
        m_saved = Support;
        Support = T_SUPPORT{};
        // The scene set-up of the view: depth test, culling, light at the camera, colour material.
        glViewport(0, 0, kSize, kSize);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-100, 100, -100, 100, -500, 500);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        const GLfloat lightPos[] = {0, 0, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
        glEnable(GL_LIGHT0);
        glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
    }
    void TearDown() override { Support = m_saved; }

    static Image Frame(const double* view)
    {
        glClearColor(kClear[0] / 255.0f, kClear[1] / 255.0f, kClear[2] / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadMatrixd(view);
        DrawSupports();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glFinish();
        Image img;
        img.rgba.resize(4 * kSize * kSize);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
        return img;
    }

    // Seen from the side, the rectangle |x| <= r, z0 <= z <= z1 is blue (one pixel of margin
    // inside) and nothing beyond it is drawn (one pixel of margin outside), within the band
    // of z from zFrom to zTo.
    static void ExpectRectangle(const Image& img, double r, double z0, double z1, double zFrom, double zTo)
    {
        int inside = 0, blue = 0, outsideDrawn = 0;
        for (double z = zFrom + 0.5; z < zTo; z += 1.0)
            for (double x = -99.5; x < 100; x += 1.0) {
                if (std::fabs(x) < r - 1.0 && z > z0 + 1.0 && z < z1 - 1.0) {
                    ++inside;
                    blue += img.Blue(x, z);
                } else if (std::fabs(x) > r + 1.0 || z < z0 - 1.0 || z > z1 + 1.0) {
                    outsideDrawn += !img.Clear(x, z);
                }
            }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(blue, inside) << "every pixel of the support is blue";
        EXPECT_EQ(outsideDrawn, 0) << "nothing beyond the support is drawn";
    }

    static std::unique_ptr<CTriangleMesh> Scan(double z0, double z1)
    {
        auto m = std::make_unique<CTriangleMesh>();
        BuildCylinder(*m, 30.0, z0, z1, 16, 2, false, false);
        m->EnableCylinderBox();
        m->UpdateTriangleList();
        m->UpdateDerivedData();
        return m;
    }

    static void SetSupport(T_SUPPORTCYL& s, bool on, double radius, double inside, double outside)
    {
        s.on = on ? 1 : 0;
        s.radius = radius;
        s.inside = inside;
        s.outside = outside;
    }

    static inline QOffscreenSurface* surface = nullptr;
    static inline QOpenGLContext* context = nullptr;
    static inline QOpenGLFramebufferObject* fbo = nullptr;
    T_SUPPORT m_saved{};
};

TEST(CylinderSlices, CountOfTheChordRule)
{
    EXPECT_EQ(CCylinder::SlicesFor(50.0), 70);  // pi / acos(0.999) = 70.2
    EXPECT_EQ(CCylinder::SlicesFor(20.0), 44);  // pi / acos(0.9975) = 44.4
    EXPECT_EQ(CCylinder::SlicesFor(1.0), 9);    // pi / acos(0.95) = 9.9
    EXPECT_EQ(CCylinder::SlicesFor(0.06), 2);
    EXPECT_EQ(CCylinder::SlicesFor(0.05), 0);
    EXPECT_EQ(CCylinder::SlicesFor(0.0), 0);
    EXPECT_EQ(CCylinder::SlicesFor(-3.0), 0);
    EXPECT_EQ(CCylinder::SlicesFor(NAN), 0);
    EXPECT_EQ(CCylinder::SlicesFor(1e15), CYLINDER_MAX_SLICES);
}

TEST_F(SupportDrawing, BothSupportsCoverTheirRectanglesFromTheSide)
{
    // Scan from Z = 0 to 40; upper radius 20 from 30 to 70; lower radius 10 from -50 to 10.
    SetSupport(Support.upper, true, 20.0, 10.0, 30.0);
    SetSupport(Support.lower, true, 10.0, 10.0, 50.0);
    auto scan = Scan(0.0, 40.0);
    UpdateSupports(scan.get());
    const Image img = Frame(kSideView);
    ExpectRectangle(img, 20.0, 30.0, 70.0, 20.0, 100.0);
    ExpectRectangle(img, 10.0, -50.0, 10.0, -100.0, 20.0);
    EXPECT_EQ(UpperSupportCylinder.m_Slices, 44);
    EXPECT_EQ(UpperSupportCylinder.m_ListCount, 3);
    EXPECT_EQ(LowerSupportCylinder.m_ListCount, 3);
    // Drawing restores the view's state: culling on, blending and lighting off.
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(SupportDrawing, ClosedEndIsADiscSeenAlongTheAxis)
{
    SetSupport(Support.upper, true, 40.0, 10.0, 20.0);
    auto scan = Scan(0.0, 40.0);
    UpdateSupports(scan.get());
    const Image img = Frame(kTopView);
    int inDisc = 0, blue = 0, outsideDrawn = 0;
    for (double y = -99.5; y < 100; y += 1.0)
        for (double x = -99.5; x < 100; x += 1.0) {
            const double d = std::hypot(x, y);
            if (d < 39.0) {
                ++inDisc;
                blue += img.Blue(x, y);
            } else if (d > 41.0) {
                outsideDrawn += !img.Clear(x, y);
            }
        }
    EXPECT_EQ(blue, inDisc);
    EXPECT_EQ(outsideDrawn, 0);
}

TEST_F(SupportDrawing, OnlySupportsThatAreOnAreDrawnAndThinOnesNotAtAll)
{
    auto scan = Scan(0.0, 40.0);
    SetSupport(Support.upper, false, 20.0, 10.0, 30.0);
    SetSupport(Support.lower, false, 10.0, 10.0, 50.0);
    UpdateSupports(scan.get());
    EXPECT_EQ(Frame(kSideView).Covered(), 0);

    // Lower on: only the lower support appears.
    Support.lower.on = 1;
    UpdateSupports(scan.get());
    Image img = Frame(kSideView);
    ExpectRectangle(img, 10.0, -50.0, 10.0, -100.0, 100.0);

    // Switched off again: its cylinder stays built but is not drawn.
    Support.lower.on = 0;
    EXPECT_EQ(Frame(kSideView).Covered(), 0);
    EXPECT_EQ(LowerSupportCylinder.m_ListCount, 3);

    // A diameter of 0.1: on, placed, but nothing to draw.
    SetSupport(Support.upper, true, 0.05, 10.0, 30.0);
    UpdateSupports(scan.get());
    EXPECT_EQ(Frame(kSideView).Covered(), 0);
    EXPECT_EQ(UpperSupportCylinder.m_ListCount, 0);
    EXPECT_DOUBLE_EQ(Val(Support.upper.zLow), 30.0) << "the thin support is still placed for the compensation";
}

TEST_F(SupportDrawing, SupportsFollowTheScanAfterAnUpdate)
{
    SetSupport(Support.upper, true, 15.0, 10.0, 20.0);
    auto scan = Scan(0.0, 40.0);
    UpdateSupports(scan.get());
    ExpectRectangle(Frame(kSideView), 15.0, 30.0, 60.0, -100.0, 100.0);
    // Moving the scan alone does not move the drawn support; the update does.
    scan->Translate(CVec3(0, 0, -50.0));
    ExpectRectangle(Frame(kSideView), 15.0, 30.0, 60.0, -100.0, 100.0);
    UpdateSupports(scan.get());
    ExpectRectangle(Frame(kSideView), 15.0, -20.0, 10.0, -100.0, 100.0);
    // After the context's lists are released, the next drawing builds them again.
    ReleaseSupportCylinders();
    EXPECT_EQ(UpperSupportCylinder.m_ListCount, 0);
    ExpectRectangle(Frame(kSideView), 15.0, -20.0, 10.0, -100.0, 100.0);
}

TEST_F(SupportDrawing, BuildReleaseAndDrawOfOneCylinder)
{
    CCylinder cyl;
    EXPECT_TRUE(cyl.Build(0.05, 10.0, 0.0));
    EXPECT_EQ(cyl.m_ListCount, 0);
    EXPECT_EQ(cyl.m_Quadric, nullptr);
    EXPECT_TRUE(cyl.Build(5.0, NAN, 0.0));
    EXPECT_FALSE(cyl.Build(5.0, 10.0, 0.0));
    EXPECT_EQ(cyl.m_ListCount, 3);
    EXPECT_NE(cyl.m_Quadric, nullptr);
    EXPECT_TRUE(glIsList(cyl.m_FirstList) && glIsList(cyl.m_FirstList + 2));
    const GLuint first = cyl.m_FirstList;
    cyl.Release();
    EXPECT_EQ(cyl.m_ListCount, 0);
    EXPECT_EQ(cyl.m_Quadric, nullptr);
    EXPECT_FALSE(glIsList(first));
    cyl.Draw(); // nothing built: nothing drawn, no error
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
