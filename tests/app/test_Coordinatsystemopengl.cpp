// The axis glyph in a real compatibility-profile context: its display lists are made and freed
// as one set, and its geometry, drawn in orthographic views and measured in the frame buffer,
// has the sizes of an arrow of length 100, the letters beyond the tips and the plate in XY.

#include "app/Coordinatsystemopengl.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr int N = 400; // frame of N x N pixels

// A region of the frame in world units: the box of the pixels that hold one colour.
struct Extent {
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    int pixels = 0;
    double Centre(int i) const { return (lo[i] + hi[i]) / 2; }
    double Size(int i) const { return hi[i] - lo[i]; }
};

// Draws with an orthographic view of the world square [x0, x0 + span] x [y0, y0 + span] seen
// from +Z, depth -500 to 500, lit so that every surface shows its colour exactly (no light, a
// white ambient), and returns the frame as RGB bytes, row 0 at the bottom.
std::vector<unsigned char> Render(const std::function<void()>& draw, double x0, double y0, double span)
{
    glViewport(0, 0, N, N);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHT0);
    const GLfloat white[4] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x0, x0 + span, y0, y0 + span, -500, 500);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    draw();
    glFinish();
    std::vector<unsigned char> rgb(3 * N * N);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, N, N, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

// Extent of the pixels of colour (r, g, b) (0 or 255 each) whose centres pass keep(x, y).
Extent ExtentOf(const std::vector<unsigned char>& rgb, double x0, double y0, double span, int r, int g, int b,
                const std::function<bool(double, double)>& keep = nullptr)
{
    Extent e;
    const double px = span / N;
    for (int j = 0; j < N; ++j)
        for (int i = 0; i < N; ++i) {
            const unsigned char* p = &rgb[3 * (j * N + i)];
            if (std::abs(p[0] - r) > 8 || std::abs(p[1] - g) > 8 || std::abs(p[2] - b) > 8)
                continue;
            const double x = x0 + (i + 0.5) * px, y = y0 + (j + 0.5) * px;
            if (keep && !keep(x, y))
                continue;
            e.lo[0] = std::min(e.lo[0], x - px / 2);
            e.hi[0] = std::max(e.hi[0], x + px / 2);
            e.lo[1] = std::min(e.lo[1], y - px / 2);
            e.hi[1] = std::max(e.hi[1], y + px / 2);
            ++e.pixels;
        }
    return e;
}

class Glyph : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_context = new QOpenGLContext;
        ASSERT_TRUE(s_context->create());
        s_surface = new QOffscreenSurface;
        s_surface->setFormat(s_context->format());
        s_surface->create();
        ASSERT_TRUE(s_context->makeCurrent(s_surface));
        s_fbo = new QOpenGLFramebufferObject(400, 400, QOpenGLFramebufferObject::Depth);
        ASSERT_TRUE(s_fbo->bind());
    }
    static void TearDownTestSuite()
    {
        delete s_fbo;
        s_context->doneCurrent();
        delete s_surface;
        delete s_context;
    }
    // Display-list names alive among the first 1000.
    static int LiveLists()
    {
        int n = 0;
        for (GLuint i = 1; i < 1000; ++i)
            n += glIsList(i) ? 1 : 0;
        return n;
    }
    static QOpenGLContext* s_context;
    static QOffscreenSurface* s_surface;
    static QOpenGLFramebufferObject* s_fbo;
};
QOpenGLFramebufferObject* Glyph::s_fbo = nullptr;
QOpenGLContext* Glyph::s_context = nullptr;
QOffscreenSurface* Glyph::s_surface = nullptr;

TEST_F(Glyph, ListsAreMadeAndFreedAsOneSet)
{
    const int before = LiveLists();
    {
        CCoorSys glyph;
        glyph.Release(); // never built: nothing
        EXPECT_FALSE(glyph.IsBuilt());
        EXPECT_EQ(LiveLists(), before);
        glyph.Build();
        EXPECT_TRUE(glyph.IsBuilt());
        EXPECT_EQ(glyph.ArrowListCount(), 3);
        EXPECT_EQ(glyph.LetterListCount(), 4);
        EXPECT_EQ(LiveLists(), before + 7);
        glyph.Build(); // again: the first set is gone
        EXPECT_EQ(LiveLists(), before + 7);
        glyph.Release();
        EXPECT_FALSE(glyph.IsBuilt());
        EXPECT_EQ(LiveLists(), before);
        glyph.Build();
    } // the destructor releases
    EXPECT_EQ(LiveLists(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With L = 100: ball radius 6, shaft radius 2 and length 88, cone head length 12 and radius 6.
TEST_F(Glyph, ArrowSizesForLength100)
{
    CCoorSys glyph;
    glyph.SetLength(100);
    glyph.Build();
    const GLuint arrows = glyph.ArrowListBase();
    auto inWhite = [&](const std::function<void()>& f) {
        return [f] {
            glEnable(GL_LIGHTING);
            glColor3d(1, 1, 1);
            f();
        };
    };
    // 0.05 mm per pixel about the origin: the ball's outline.
    auto img = Render(inWhite([&] { glCallList(arrows); }), -10, -10, 20);
    Extent e = ExtentOf(img, -10, -10, 20, 255, 255, 255);
    EXPECT_NEAR(e.Size(0), 12.0, 0.15);
    EXPECT_NEAR(e.Size(1), 12.0, 0.15);
    EXPECT_NEAR(e.Centre(0), 0.0, 0.06);

    // Shaft and cone laid along +X (turned about Y), 0.3 mm per pixel.
    auto along = [&](GLuint list) {
        return inWhite([list] {
            glPushMatrix();
            glRotated(90, 0, 1, 0);
            glCallList(list);
            glPopMatrix();
        });
    };
    img = Render(along(arrows + 1), -10, -60, 120);
    e = ExtentOf(img, -10, -60, 120, 255, 255, 255);
    EXPECT_NEAR(e.lo[0], 0.0, 0.35);
    EXPECT_NEAR(e.hi[0], 88.0, 0.35);
    EXPECT_NEAR(e.Size(1), 4.0, 0.65);
    img = Render(along(arrows + 2), -10, -60, 120);
    e = ExtentOf(img, -10, -60, 120, 255, 255, 255);
    EXPECT_NEAR(e.lo[0], 88.0, 0.35);
    EXPECT_NEAR(e.hi[0], 100.0, 0.35);
    EXPECT_NEAR(e.Size(1), 12.0, 0.65);
    // Half-way along the cone its width is half the base.
    const Extent mid = ExtentOf(img, -10, -60, 120, 255, 255, 255, [](double x, double) { return std::fabs(x - 94) < 0.2; });
    EXPECT_NEAR(mid.Size(1), 6.0, 0.65);
}

// The whole glyph seen from +Z: the X arrow cyan along +X, the Y arrow magenta along +Y, the
// letter X centred at (105, 0), the letter Y at about (0, 105) and the green plate up to (50, 0)
// and (0, 50).
TEST_F(Glyph, LettersAndArrowsInPlace)
{
    CCoorSys glyph;
    glyph.SetLength(100);
    glyph.Build();
    const double x0 = -20, y0 = -20, span = 140; // 0.35 mm per pixel
    const auto img = Render([&] { glyph.Draw(); }, x0, y0, span);
    // The letter X: cyan pixels beyond the arrow's tip and outside its cone (radius 6 at x = 88,
    // 0 at x = 100).
    const Extent letterX = ExtentOf(img, x0, y0, span, 0, 255, 255, [](double x, double y) {
        return x > 95 && !(x <= 100.5 && std::fabs(y) < 6.0 * (100.0 - x) / 12.0 + 0.6);
    });
    ASSERT_GT(letterX.pixels, 100);
    EXPECT_NEAR(letterX.Centre(0), 105.0, 0.4);
    EXPECT_NEAR(letterX.Centre(1), 0.0, 0.4);
    EXPECT_NEAR(letterX.Size(0), (1.43 + 1.42) * 4, 0.8);
    EXPECT_NEAR(letterX.Size(1), (1.56 + 1.55) * 4, 0.8);
    const Extent arrowX = ExtentOf(img, x0, y0, span, 0, 255, 255, [](double x, double) { return x < 99; });
    EXPECT_NEAR(arrowX.lo[0], 6.0, 0.8); // from the ball's rim
    EXPECT_NEAR(arrowX.Size(1), 12.0, 0.8); // the cone's base
    const Extent letterY = ExtentOf(img, x0, y0, span, 255, 0, 255, [](double, double y) { return y > 100.5; });
    ASSERT_GT(letterY.pixels, 50);
    EXPECT_NEAR(letterY.Centre(0), 0.035 * 4, 0.5);
    EXPECT_NEAR(letterY.hi[1], 105 + 1.72 * 4, 0.5);
    EXPECT_GT(ExtentOf(img, x0, y0, span, 0, 255, 0).pixels, 1000); // the plate between the arrows
    // The plate alone: the triangle (0, 0), (50, 0), (0, 50).
    const auto plateImg = Render([&] {
        glEnable(GL_LIGHTING);
        glColor3d(0, 1, 0);
        glCallList(glyph.LetterListBase() + 3);
    }, x0, y0, span);
    const Extent plate = ExtentOf(plateImg, x0, y0, span, 0, 255, 0);
    EXPECT_NEAR(plate.lo[0], 0.0, 0.5);
    EXPECT_NEAR(plate.lo[1], 0.0, 0.5);
    EXPECT_NEAR(plate.hi[0], 50.0, 0.5);
    EXPECT_NEAR(plate.hi[1], 50.0, 0.5);
    const Extent corner = ExtentOf(plateImg, x0, y0, span, 0, 255, 0, [](double x, double y) { return x + y > 50.5; });
    EXPECT_EQ(corner.pixels, 0);
    // The ball at the origin is white; the Z arrow points at the viewer: its yellow head covers it.
    const Extent yellow = ExtentOf(img, x0, y0, span, 255, 255, 0, [](double x, double y) { return std::hypot(x, y) < 10; });
    EXPECT_NEAR(yellow.Size(0), 12.0, 0.8);
    glyph.Release();
}

} // namespace
