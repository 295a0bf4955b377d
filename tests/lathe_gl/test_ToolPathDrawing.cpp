// Drawing of the tool path in a real compatibility-profile context: the pixels of the path
// appear where its projection lies and the background stays elsewhere, arcs in V are drawn as
// arcs, a shown layer draws only itself, and an abort stops the drawing without running events.
#include "lathe/gl/ToolPathDrawing.h"

#include "appstate/VIEW.h"
#include "lathe/Cnc.h"
#include "lathe/Lathepath.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QSurfaceFormat>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kSize = 200; // pixels; the view shows -100 .. 100 mm, one millimetre per pixel

// Column-major model-view matrices: looking down Z (screen x = x, y = y) or along Y (screen
// x = x, screen y = z).
const double kTopView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const double kSideView[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

class PathDrawing : public ::testing::Test {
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
        ASSERT_TRUE(fbo->bind());
        glViewport(0, 0, kSize, kSize);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-100, 100, -100, 100, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(kSideView);
        std::memset(&View, 0, sizeof View);
        View.ToolPathColor[0] = 1.0;
        View.ShowPathPoints = 0;
        cnc.boxStock = 0;
        cnc.stockAllowance = 0;
        cnc.safetyHeight = 20;
        ClearLayerIndex();
    }
    void TearDown() override
    {
        ClearLayerIndex();
        SetDrawAbortPoll(nullptr);
        fbo->release();
    }

    void Draw(const DistrVector<DPOLARf3>& path, double radius)
    {
        DrawToolPath(path, radius, cnc);
        glFinish();
        pixels.assign(kSize * kSize * 4, 0);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The pixel (column, row from the bottom) shows the path colour (red) or the background.
    bool Lit(int px, int py) const
    {
        if (px < 0 || py < 0 || px >= kSize || py >= kSize) return false;
        const unsigned char* p = &pixels[(static_cast<std::size_t>(py) * kSize + px) * 4];
        if (p[0] > 200 && p[1] < 50 && p[2] < 50) return true;
        EXPECT_TRUE(p[0] < 50 && p[1] < 50 && p[2] < 50) << "neither path nor background at " << px << "," << py;
        return false;
    }
    // The pixel that shows the world position (a, b) of the screen plane, or one beside it.
    bool LitNear(double a, double b) const
    {
        const int px = static_cast<int>(std::floor(a + 100)), py = static_cast<int>(std::floor(b + 100));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Lit(px + dx, py + dy)) return true;
        return false;
    }
    // Lit pixels for which inside(px, py) is false.
    int LitOutside(const std::function<bool(int, int)>& inside) const
    {
        int n = 0;
        for (int py = 0; py < kSize; ++py)
            for (int px = 0; px < kSize; ++px)
                if (Lit(px, py) && !inside(px, py)) ++n;
        return n;
    }
    int LitInRow(int py, int px0, int px1) const
    {
        int n = 0;
        for (int px = px0; px <= px1; ++px) n += Lit(px, py);
        return n;
    }

    static DistrVector<DPOLARf3> Path(const std::vector<DPOLARf3>& pts)
    {
        DistrVector<DPOLARf3> p;
        for (const DPOLARf3& q : pts) p.PushBack(q);
        return p;
    }

    static QOffscreenSurface* surface;
    static QOpenGLContext* context;
    static QOpenGLFramebufferObject* fbo;
    Cnc cnc;
    std::vector<unsigned char> pixels;
};

QOffscreenSurface* PathDrawing::surface = nullptr;
QOpenGLContext* PathDrawing::context = nullptr;
QOpenGLFramebufferObject* PathDrawing::fbo = nullptr;

TEST_F(PathDrawing, EmptyPathDrawsNothing)
{
    Draw(DistrVector<DPOLARf3>(), 30);
    EXPECT_EQ(LitOutside([](int, int) { return false; }), 0);
}

// One pass along Z at V = 0 seen from the side: the solid cut is the column x = 30.5 from
// z = -40.5 to 40.5; the plunge and the retract are stippled rows at those heights from the
// cut to the safe radius; nothing else is drawn.
TEST_F(PathDrawing, PassAndLinksLieOnTheirProjection)
{
    struct {
        const char* what;
        uint8_t box;
        double addX, addY, allowance, safety, radius;
    } const table[] = {
        {"cylinder", 0, 0, 0, 4, 16, 30.5},
        {"box", 1, 12, 8, 0, 10, 30.5},
    };
    const auto path = Path({{0, 30.5, -40.5, DP_PASS_START}, {0, 30.5, 40.5, DP_PASS_END}});
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        SetUp();
        cnc.boxStock = c.box;
        cnc.addX = c.addX;
        cnc.addY = c.addY;
        cnc.stockAllowance = c.allowance;
        cnc.safetyHeight = c.safety;
        const double Rd = (c.box ? std::hypot(c.radius + c.addX / 2, c.radius + c.addY / 2)
                                 : c.radius + c.allowance) + c.safety;
        Draw(path, c.radius);
        const int cut = 130, safe = static_cast<int>(std::floor(Rd + 100));
        for (int py = 61; py <= 139; ++py) EXPECT_TRUE(Lit(cut, py)) << py;
        for (int row : {59, 140}) {
            const int n = LitInRow(row, cut + 2, safe - 2);
            const int len = safe - 2 - (cut + 2) + 1;
            EXPECT_GT(n, len / 4) << row; // stippled: about half of the pixels
            EXPECT_LT(n, 3 * len / 4) << row;
            EXPECT_TRUE(LitNear(Rd - 1.5, row - 100 + 0.5)); // reaches the safe radius
        }
        EXPECT_EQ(LitOutside([&](int px, int py) {
                      return (std::abs(px - cut) <= 1 && py >= 58 && py <= 141) ||
                             ((std::abs(py - 59) <= 1 || std::abs(py - 140) <= 1) && px >= cut - 1 && px <= safe + 1);
                  }),
                  0);
    }
}

// A move of half a turn at constant R and Z, seen from above, is a half circle, not its chord.
TEST_F(PathDrawing, MoveInVIsDrawnAsAnArc)
{
    glLoadMatrixd(kTopView);
    const double R = 40.5;
    Draw(Path({{0, R, 0, DP_PASS_START}, {M_PI, R, 0, DP_PASS_END}}), R);
    for (int deg = 5; deg <= 175; deg += 10)
        EXPECT_TRUE(LitNear(R * std::cos(deg * M_PI / 180), R * std::sin(deg * M_PI / 180))) << deg;
    // Lit pixels lie on the half circle or on the stippled links along the X axis beyond it.
    EXPECT_EQ(LitOutside([&](int px, int py) {
                  const double x = px - 100 + 0.5, y = py - 100 + 0.5;
                  const double r = std::hypot(x, y);
                  return (std::fabs(r - R) < 1.6 && y > -1.6) || (std::fabs(y) < 1.6 && std::fabs(x) > R - 1.6);
              }),
              0);
}

// Two layers on opposite sides of the axis: showing one layer draws only its cut.
TEST_F(PathDrawing, ShownLayerDrawsOnlyItself)
{
    const unsigned char layer = DP_LAYER_START | DP_PASS_START;
    const auto path = Path({{0, 30.5, -30.5, layer},
                            {0, 30.5, 30.5, DP_PASS_END},
                            {M_PI, 30.5, -40.5, layer},
                            {M_PI, 30.5, 40.5, DP_PASS_END}});
    BuildLayerIndex(path);
    ASSERT_EQ(LayerCount(), 2);
    struct {
        int shown;
        bool right, left; // the cut at x = 30.5 (layer 0), at x = -30.5 (layer 1)
    } const table[] = {{0, true, false}, {1, false, true}, {-1, true, true}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.shown);
        SetUp();
        BuildLayerIndex(path);
        SetShownLayer(c.shown);
        Draw(path, 30.5);
        int right = 0, left = 0;
        for (int py = 75; py <= 125; ++py) {
            right += Lit(130, py);
            left += Lit(69, py);
        }
        EXPECT_EQ(right, c.right ? 51 : 0);
        EXPECT_EQ(left, c.left ? 51 : 0);
        if (c.shown == 1) { // nothing on layer 0's side of the axis
            EXPECT_EQ(LitOutside([](int px, int) { return px < 100; }), 0);
        }
        if (c.shown == 0) {
            EXPECT_EQ(LitOutside([](int px, int) { return px > 100; }), 0);
        }
    }
}

TEST_F(PathDrawing, PointsOptionMarksEveryPoint)
{
    const auto path = Path({{0, 30.5, -40.5, DP_PASS_START}, {0, 30.5, 0.5, 0}, {0, 30.5, 40.5, DP_PASS_END}});
    Draw(path, 30.5);
    EXPECT_FALSE(Lit(129, 100));
    EXPECT_FALSE(Lit(131, 100));
    SetUp();
    View.ShowPathPoints = 1;
    Draw(path, 30.5);
    EXPECT_TRUE(Lit(129, 100));
    EXPECT_TRUE(Lit(131, 100));
    EXPECT_FALSE(Lit(128, 100));
    EXPECT_FALSE(Lit(129, 110)); // between the points only the line
    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, 1.0f);
}

int pollCalls = 0;
int pollStopAt = 0;
bool CountingPoll()
{
    ++pollCalls;
    return pollCalls == pollStopAt;
}

// One pass of 3000 moves from z = -60 to 60; the poll is asked every 1000 moves. Stopping at the
// first poll leaves the cut after 999 moves (z = -20.04); the events are never run.
TEST_F(PathDrawing, AbortStopsTheDrawingWithoutRunningEvents)
{
    std::vector<DPOLARf3> pts;
    for (int i = 0; i <= 3000; ++i)
        pts.push_back(DPOLARf3{0, 30.5, -60.5 + i * 0.04, static_cast<unsigned char>(i == 0 ? DP_PASS_START : 0)});
    const auto path = Path(pts);
    SetDrawAbortPoll(CountingPoll);
    struct {
        int stopAt, calls;
        double lastZ;
    } const table[] = {{0, 3, 59.5 - 1}, {1, 1, -20.5 - 1}, {2, 2, 19.5 - 1}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.stopAt);
        SetUp();
        pollCalls = 0;
        pollStopAt = c.stopAt;
        glEnable(GL_LIGHTING);
        ScriptedUserInterface ui;
        Draw(path, 30.5);
        EXPECT_EQ(pollCalls, c.calls);
        EXPECT_EQ(ui.PumpCount(), 0);
        EXPECT_EQ(ui.DispatchCount(), 0);
        EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
        const int top = static_cast<int>(std::floor(c.lastZ + 100));
        for (int py = 41; py <= top; ++py) EXPECT_TRUE(Lit(130, py)) << py;
        for (int py = top + 3; py < 160; ++py) EXPECT_FALSE(Lit(130, py)) << py;
    }
}

} // namespace
