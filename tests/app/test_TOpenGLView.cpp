// The 3-D view driven for real under Xvfb: the frame buffer read back after Zoom All, the preset
// views and the projection toggle; the points/outline/shaded switch; paints without a request;
// the spin with its two ways to stop; the delayed redraw after resizing; the view-state file at
// start and exit; and the transparent rawstock, the grid and the moving-view rules.

#include "appstate/Camera.h"
#include "appstate/MainWindowServices.h"
#include "app/SceneDrawing.h"
#include "app/TOpenGLView.h"
#include "appstate/VIEW.h"
#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/MeshRenderArrays.h"
#include "core/Diverse.h"
#include "lathe/Cnc.h"
#include "lathe/Pathlib.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

constexpr int W = 400, H = 300;
constexpr int BgR = 49, BgG = 191, BgB = 67; // default background 49/255, 191/255, 67/255

bool IsBackground(const QImage& img, int x, int y)
{
    const QColor c = img.pixelColor(x, y);
    return std::abs(c.red() - BgR) <= 2 && std::abs(c.green() - BgG) <= 2 && std::abs(c.blue() - BgB) <= 2;
}

// Pixels in the rectangle (image coordinates, y down) that differ from the background.
int Covered(const QImage& img, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            n += !IsBackground(img, x, y);
    return n;
}

// Image pixel (x right, y down) of a world point through the view's matrices, worked out here.
QPoint PixelOf(const CVec3& p)
{
    double mv[16], pr[16];
    std::memcpy(mv, View.ModelView, sizeof mv);
    std::memcpy(pr, View.Projection, sizeof pr);
    const double in[4] = {p.x, p.y, p.z, 1.0};
    double e[4], c[4];
    for (int r = 0; r < 4; ++r)
        e[r] = mv[r] * in[0] + mv[4 + r] * in[1] + mv[8 + r] * in[2] + mv[12 + r] * in[3];
    for (int r = 0; r < 4; ++r)
        c[r] = pr[r] * e[0] + pr[4 + r] * e[1] + pr[8 + r] * e[2] + pr[12 + r] * e[3];
    const int32_t vw = View.Viewport[2], vh = View.Viewport[3];
    const double x = (c[0] / c[3] + 1) / 2 * vw, y = (c[1] / c[3] + 1) / 2 * vh;
    return QPoint(static_cast<int>(std::floor(x)), vh - 1 - static_cast<int>(std::floor(y)));
}

class FakeServices : public IMainWindowServices {
public:
    std::vector<int> modes;
    CTriangleMesh* scan = nullptr;
    void RequestRedraw() override {}
    void ZoomToBox(const CVec3&, const CVec3&) override {}
    void MarkProjectChanged() override {}
    void BackupScanForUndo() override {}
    void DropUndoBackup() override {}
    void UpdateMenuState(int mode) override { modes.push_back(mode); }
    bool AskCncOutputFile(std::string&) override { return true; }
    int RunPostProcessor(const std::string&, int) override { return 1; }
    void UpdateSupports(CTriangleMesh*) override {}
    CTriangleMesh* CurrentScan() override { return scan; }
    // The views never replace the scan; one handed over anyway is taken and freed.
    void ReplaceCurrentScan(CTriangleMesh* s) override { replaced.reset(s); }
    std::unique_ptr<CTriangleMesh> replaced;
};

class ViewWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&View, 0, sizeof View);
        SetViewDefaults();
        ClearViewHistory();
        ToolPath.Clear();
        m_scan = std::make_unique<CTriangleMesh>();
        m_scan->EnableCylinderBox();
        // A sphere of radius 30 about (0, 0, 40): cylinder box radius 30, z 10 to 70.
        BuildSphere(*m_scan, CVec3(0, 0, 40), 30.0, 96, 48);
        m_scan->SetColor(0.9f, 0.9f, 0.9f, 1.0f);
        m_content.scan = m_scan.get();
        SetSceneSource([this] { return m_content; });
        m_previousServices = InstallMainServices(&m_services);
        m_services.scan = m_scan.get();

        m_view = std::make_unique<TOpenGLView>();
        m_view->resize(W, H);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        ASSERT_EQ(+View.GlReady, 1);
        // The first show's resize ends with a recorded view 300 ms later: let it settle, so the
        // history counts of the tests are their own.
        ASSERT_TRUE(QTest::qWaitFor([] { return View.Resizing == 0; }, 2000));
        ClearViewHistory();
        m_scan->PrepareRendering(); // the arrays with the driver's limits, as after an import
    }
    void TearDown() override
    {
        m_view.reset();
        SetSceneSource(nullptr);
        InstallMainServices(m_previousServices);
        ToolPath.Clear();
        ClearViewHistory();
    }

    QImage Frame()
    {
        QImage img = m_view->ReadFrame();
        EXPECT_EQ(img.width(), W);
        EXPECT_EQ(img.height(), H);
        return img;
    }
    // The scan's outline on the screen is at least the central 40 x 40 pixels after Zoom All.
    int CentreCovered(const QImage& img) { return Covered(img, W / 2 - 20, H / 2 - 20, W / 2 + 20, H / 2 + 20); }

    ScriptedUserInterface m_ui;
    FakeServices m_services;
    IMainWindowServices* m_previousServices = nullptr;
    std::unique_ptr<CTriangleMesh> m_scan;
    SCENE_CONTENT m_content;
    std::unique_ptr<TOpenGLView> m_view;
};

// Zoom All puts the scan in the centre; the corners show the background.
TEST_F(ViewWidget, ZoomAllShowsTheScanInTheCentre)
{
    ZoomAll();
    const CVec3 target = View.Camera.Target;
    EXPECT_NEAR(target.z, 40.0, 1e-9);
    const QImage img = Frame();
    EXPECT_EQ(CentreCovered(img), 41 * 41);
    for (QPoint p : {QPoint(2, 2), QPoint(W - 3, 2), QPoint(2, H - 3), QPoint(W - 3, H - 3)})
        EXPECT_TRUE(IsBackground(img, p.x(), p.y())) << p.x() << "," << p.y();
    // The sphere's rim, worked out through the matrices, bounds what is drawn: a few pixels
    // beyond its left and right edges on the centre row is background (the bounding cylinder's
    // lines lie at the same radius, so look just outside them).
    const QPoint left = PixelOf(CVec3(-34, 0, 40)), right = PixelOf(CVec3(34, 0, 40));
    EXPECT_TRUE(IsBackground(img, left.x(), left.y()));
    EXPECT_TRUE(IsBackground(img, right.x(), right.y()));
    const QPoint inside = PixelOf(CVec3(-25, 0, 40));
    EXPECT_FALSE(IsBackground(img, inside.x(), inside.y()));
    // The shaded scan is light grey, not the background.
    const QColor c = img.pixelColor(W / 2, H / 2);
    EXPECT_GT(c.red(), 100);
    EXPECT_NEAR(c.red(), c.blue(), 3);
}

// The presets and the projection toggle keep the target, so the scan stays in the centre.
TEST_F(ViewWidget, PresetsAndProjectionKeepTheScanCentred)
{
    ZoomAll();
    const int pushed = ViewHistoryCount();
    struct Step {
        const char* name;
        void (*run)();
    };
    const Step steps[] = {
        {"along -Z", [] { ViewAlongAxis(VIEW_ALONG_ZN); }}, {"along +X", [] { ViewAlongAxis(VIEW_ALONG_XP); }},
        {"ISO", [] { ViewIso(); }},                         {"-ISO", [] { ViewIsoBack(); }},
        {"lathe", [] { SetLatheView(); }},                  {"parallel", [] { ToggleProjection(); }},
        {"along +Y parallel", [] { ViewAlongAxis(VIEW_ALONG_YP); }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.run();
        RequestRedraw();
        const QImage img = Frame();
        EXPECT_GT(CentreCovered(img), 41 * 41 * 9 / 10);
        EXPECT_TRUE(IsBackground(img, 2, 2));
        EXPECT_TRUE(IsBackground(img, W - 3, H - 3));
    }
    EXPECT_EQ(ViewHistoryCount(), pushed + 7);
    EXPECT_EQ(+View.Perspective, 0);
    EXPECT_STREQ(ProjectionButtonHint(), "Change to perspective projection");
    EXPECT_TRUE(ToggleViewProjection());
    EXPECT_STREQ(ProjectionButtonHint(), "Change to parallel projection");
    // Going back restores the parallel "along +Y" view.
    ASSERT_TRUE(GoToLastView());
    EXPECT_EQ(+View.Perspective, 0);
    EXPECT_EQ(+View.LastAxisView, VIEW_ALONG_YP);
}

// Points, outline and shaded, with render arrays built for the other kind of data or rebuilt,
// with and without fast rendering: the scan is always on the screen.
TEST_F(ViewWidget, DisplayModeSwitchNeverHidesTheScan)
{
    View.ShowAxis = 0;
    View.ShowBoundingCylinder = 0;
    ZoomAll();
    View.ShowScan = 0;
    RequestRedraw();
    EXPECT_EQ(CentreCovered(Frame()), 0); // the centre comes from the scan alone
    View.ShowScan = 1;

    const int32_t modes[] = {VIEW_SHADED, VIEW_POINTS, VIEW_OUTLINE, VIEW_SHADED, VIEW_POINTS, VIEW_SHADED};
    for (int fast : {1, 0}) {
        View.FastRendering = static_cast<uint8_t>(fast);
        for (bool viaMenu : {true, false}) {
            for (int32_t mode : modes) {
                SCOPED_TRACE(testing::Message() << "fast " << fast << " menu " << viaMenu << " mode " << mode);
                if (viaMenu)
                    SetScanDisplayMode(mode, m_scan.get());
                else
                    View.DisplayMode = mode; // the arrays may now hold the other kind of data
                RequestRedraw();
                const int covered = CentreCovered(Frame());
                EXPECT_GT(covered, mode == VIEW_POINTS ? 40 : 400);
                if (viaMenu && fast) {
                    EXPECT_TRUE(RenderArraysMatch(*m_scan, mode)); // rebuilt for the new mode
                }
            }
        }
    }
    // Arrays freed altogether (as for a calculation): drawn without them.
    View.FastRendering = 1;
    m_scan->FreeRenderArrays();
    for (int32_t mode : {VIEW_POINTS, VIEW_SHADED}) {
        View.DisplayMode = mode;
        RequestRedraw();
        EXPECT_GT(CentreCovered(Frame()), 40);
    }
    EXPECT_TRUE(m_ui.Messages().empty());
}

// A paint without a request presents the last frame; before the context is ready nothing is drawn.
TEST_F(ViewWidget, PaintsWithoutARequestKeepTheLastFrame)
{
    ZoomAll();
    const QImage first = Frame();
    // Another background without a request: a paint shows the old frame.
    View.BackgroundColor[0] = 1.0;
    View.BackgroundColor[1] = 0.0;
    View.BackgroundColor[2] = 0.0;
    m_view->update();
    QTest::qWait(20);
    QImage img = Frame();
    EXPECT_TRUE(IsBackground(img, 2, 2));
    // Not ready: the request waits.
    View.GlReady = 0;
    RequestRedraw();
    img = Frame();
    EXPECT_TRUE(IsBackground(img, 2, 2));
    EXPECT_EQ(+View.RedrawRequest, 1);
    View.GlReady = 1;
    RequestRedraw();
    img = Frame();
    const QColor c = img.pixelColor(2, 2);
    EXPECT_EQ(c.red(), 255);
    EXPECT_EQ(c.green(), 0);
    EXPECT_EQ(+View.RedrawRequest, 0);

    // A view that was never shown has no context: the request draws nothing and does no harm.
    TOpenGLView hidden;
    hidden.RequestRedraw();
    EXPECT_EQ(+View.RedrawRequest, 1);
}

// Drawing never runs the event loop, also on the paths that show hint texts.
TEST_F(ViewWidget, DrawingDeliversNoEvents)
{
    ZoomAll();
    for (int i = 0; i < 50; ++i)
        ToolPath.PushBack(DPOLARf3{i * 0.2, 32.0, 10.0 + i, static_cast<unsigned char>(i == 0 ? 1 : 0)});
    View.ShowPath = 1;
    View.ShowRawstock = 1;
    View.ShowStopDiameter = 1;
    View.ShowGrid = 1;
    for (int fast : {1, 0}) {
        View.FastRendering = static_cast<uint8_t>(fast);
        const int pumps = m_ui.PumpCount(), dispatches = m_ui.DispatchCount();
        RequestRedraw();
        EXPECT_EQ(m_ui.PumpCount(), pumps);
        EXPECT_EQ(m_ui.DispatchCount(), dispatches);
        EXPECT_EQ(m_ui.PanelText(SceneHintPanel), "");
    }
    EXPECT_GT(CentreCovered(Frame()), 41 * 41 / 2);
}

TEST_F(ViewWidget, MovingViewLeavesOutWhatIsSlowToDraw)
{
    View.ShowAxis = 0;
    View.ShowBoundingCylinder = 0;
    ZoomAll();
    View.Rotating = 1;
    View.DynamicRendering = 0;
    RequestRedraw();
    EXPECT_EQ(CentreCovered(Frame()), 0);
    View.DynamicRendering = 1;
    RequestRedraw();
    EXPECT_EQ(CentreCovered(Frame()), 41 * 41);
    View.Rotating = 0;
    // "Only Tool path" with no path: glyphs and supports only.
    SetShowScanAndPath(false, true);
    RequestRedraw();
    EXPECT_EQ(CentreCovered(Frame()), 0);
    SetShowScanAndPath(true, false);
    RequestRedraw();
    EXPECT_EQ(CentreCovered(Frame()), 41 * 41);
}

// The rawstock and stop cylinders are transparent shells drawn over the background.
TEST_F(ViewWidget, RawstockAndStopCylinder)
{
    ZoomAll();
    View.ShowAxis = 0;
    View.ShowBoundingCylinder = 0;
    const double allowance = CncRecord.stockAllowance, stop = CncRecord.stopRadius;
    const uint8_t box = CncRecord.boxStock;
    CncRecord.boxStock = 0;
    CncRecord.stockAllowance = 10.0; // shell radius 40 about Z from z 10 to 70
    const QPoint beside = PixelOf(CVec3(36, -60, 40)); // between scan and shell, in front
    const QPoint outside = PixelOf(CVec3(45, -60, 40));
    RequestRedraw();
    QImage img = Frame();
    EXPECT_TRUE(IsBackground(img, beside.x(), beside.y()));
    View.ShowRawstock = 1;
    RequestRedraw();
    img = Frame();
    EXPECT_FALSE(IsBackground(img, beside.x(), beside.y()));
    EXPECT_TRUE(IsBackground(img, outside.x(), outside.y()));
    // Yellowish tint over the green: red rises, blue stays below red.
    const QColor tint = img.pixelColor(beside.x(), beside.y());
    EXPECT_GT(tint.red(), BgR + 40);

    View.ShowRawstock = 0;
    View.ShowStopDiameter = 1;
    CncRecord.stopRadius = 0.04; // below 0.05: not drawn
    RequestRedraw();
    EXPECT_TRUE(IsBackground(Frame(), beside.x(), beside.y()));
    CncRecord.stopRadius = 40.0;
    RequestRedraw();
    EXPECT_FALSE(IsBackground(Frame(), beside.x(), beside.y()));

    CncRecord.boxStock = box;
    CncRecord.stockAllowance = allowance;
    CncRecord.stopRadius = stop;
}

TEST_F(ViewWidget, GridWithUnusableSpacingsStillDraws)
{
    ViewAlongAxis(VIEW_ALONG_ZN);
    ZoomAll();
    View.ShowScan = 0;
    View.ShowAxis = 0;
    View.ShowBoundingCylinder = 0;
    RequestRedraw();
    const int without = Covered(Frame(), 0, 0, W - 1, H - 1);
    View.ShowGrid = 1;
    View.GridMajor = 10;
    View.GridMinor = 5;
    RequestRedraw();
    const int with = Covered(Frame(), 0, 0, W - 1, H - 1);
    EXPECT_GT(with, without + 1000);
    View.GridMajor = 0;
    View.GridMinor = -3;
    RequestRedraw(); // no endless loop; the axis lines still show
    const int axes = Covered(Frame(), 0, 0, W - 1, H - 1);
    EXPECT_GT(axes, without);
    EXPECT_LT(axes, with);
}

// The spin turns the eye about the up axis and stops on a second click and on ESC.
TEST_F(ViewWidget, SpinStopsOnSecondClickAndOnEscape)
{
    ZoomAll();
    const int pushed = ViewHistoryCount();
    const CVec3 target = View.Camera.Target;
    const CVec3 eye0 = View.Camera.Eye;
    const double d = (eye0 - target).Length();

    m_view->SpinClick();
    ASSERT_TRUE(m_view->IsSpinning());
    // Wait for the steps themselves, not for a time: a loaded machine may run few of them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (CVec3(View.Camera.Eye) - eye0).Length() > 1.0; }, 5000));
    CVec3 eye = View.Camera.Eye;
    EXPECT_NEAR((eye - target).Length(), d, 1e-6);
    EXPECT_NEAR(eye.z, eye0.z, 1e-6);

    m_view->SpinClick(); // the second click
    EXPECT_FALSE(m_view->IsSpinning());
    eye = View.Camera.Eye;
    QTest::qWait(60);
    const CVec3 after = View.Camera.Eye;
    EXPECT_EQ((after - eye).Length(), 0.0);

    m_view->SpinClick();
    ASSERT_TRUE(m_view->IsSpinning());
    QTest::qWait(30);
    QTest::keyClick(m_view.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_view->IsSpinning());

    EXPECT_EQ(m_services.modes, (std::vector<int>{2, 0, 2, 0}));
    EXPECT_EQ(ViewHistoryCount(), pushed);
    // The frame shows the scan from the turned eye.
    EXPECT_EQ(CentreCovered(Frame()), 41 * 41);

    // Without a scan the button does nothing.
    m_content.scan = nullptr;
    m_view->SpinClick();
    EXPECT_FALSE(m_view->IsSpinning());
}

// The full scene is drawn and the view recorded 300 ms after the last size change.
TEST_F(ViewWidget, ResizeRecordsTheViewAfterADelay)
{
    ZoomAll();
    const int pushed = ViewHistoryCount();
    EXPECT_EQ(+View.Resizing, 0);
    m_view->resize(320, 240);
    ASSERT_TRUE(QTest::qWaitFor([] { return View.Resizing == 1; }, 2000));
    EXPECT_EQ(ViewHistoryCount(), pushed);
    EXPECT_EQ(+View.Viewport[2], 320);
    EXPECT_EQ(+View.Viewport[3], 240);
    ASSERT_TRUE(QTest::qWaitFor([] { return View.Resizing == 0; }, TOpenGLView::AfterResizeDelay + 5000));
    EXPECT_EQ(ViewHistoryCount(), pushed + 1);
    const QImage img = m_view->ReadFrame();
    EXPECT_EQ(img.width(), 320);
    EXPECT_EQ(Covered(img, 150, 110, 170, 130), 21 * 21);
}

// InitOpenGL reads the view-state file and places the window; CloseOpenGL writes it back.
TEST_F(ViewWidget, ViewStateFileAtStartAndExit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString() + "/";
    SetProgramFilePath(folder + "KivoLathe");
    QWidget form;
    View.Camera.Fov = 33.0; // the defaults replace it: there is no file yet
    InitOpenGL(&form, m_view.get(), "KivoLathe.INF");
    EXPECT_EQ(MainView(), m_view.get());
    EXPECT_EQ(double(View.Camera.Fov), 5.0);
    EXPECT_EQ(form.width(), 800);
    EXPECT_EQ(form.height(), 600);
    EXPECT_EQ(+View.GlReady, 1); // the view's context was made before

    form.resize(640, 480);
    View.GridMajor = 25.0;
    EXPECT_EQ(CloseOpenGL(), 0);
    EXPECT_EQ(+View.GlReady, 0);
    EXPECT_FALSE(WorldAxisGlyphBuilt());
    std::ifstream in(folder + "KivoLathe.INF", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), sizeof(VIEW));
    int32_t width, height;
    double major;
    std::memcpy(&width, bytes.data() + 255, 4);
    std::memcpy(&height, bytes.data() + 259, 4);
    std::memcpy(&major, bytes.data() + 284, 8);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(major, 25.0);
    EXPECT_EQ(bytes[253], 0); // GlReady is 0 in the file

    // The next start takes the stored rectangle.
    QWidget form2;
    InitOpenGL(&form2, m_view.get(), "KivoLathe.INF");
    EXPECT_EQ(form2.width(), 640);
    EXPECT_EQ(double(View.GridMajor), 25.0);
    SetProgramFilePath("");
}

TEST(SceneGeometry, ShellAndDiscSegments)
{
    const double twoPi = 6.283185307179586;
    EXPECT_EQ(CylinderShellSegments(0, twoPi, 0.05), 3); // s = pi, n = 2 pi / pi + 1
    EXPECT_EQ(DiscSegments(0.05), 2);
    EXPECT_EQ(CylinderShellSegments(0, twoPi, 0.0499), 0);
    EXPECT_EQ(DiscSegments(0.0499), 0);
    // Every chord stays within 0.05 mm of the circle.
    for (double r : {0.2, 1.0, 30.0, 250.0}) {
        const int n = CylinderShellSegments(0, twoPi, r);
        const double sagitta = r * (1 - std::cos(twoPi / n / 2));
        EXPECT_LE(sagitta, 0.05 + 1e-12) << r;
        EXPECT_GT(r * (1 - std::cos(twoPi / (n - 2) / 2)), 0.05 * 0.9) << r; // and not far finer
    }
    EXPECT_EQ(CylinderShellSegments(0, twoPi, 1e12), MaxShellSegments);
    EXPECT_EQ(CylinderShellSegments(0, twoPi, NAN), 0);
    EXPECT_EQ(CylinderShellSegments(1, 0, 5), 0);
}

// A box rawstock with addX = 10 and addY = 0 reaches 5 mm beyond the scan box on both sides in x.
TEST(SceneGeometry, RawstockBox)
{
    CTriangleMesh scan;
    BuildCube(scan, CVec3(-10, -20, 0), CVec3(10, 20, 50));
    PARM tool;
    std::memset(&tool, 0, sizeof tool);
    tool.addX = 10.0;
    tool.addY = 0.0;
    CVec3 lo, hi;
    RawstockBox(scan, tool, lo, hi);
    EXPECT_DOUBLE_EQ(lo.x, -15.0);
    EXPECT_DOUBLE_EQ(hi.x, 15.0);
    EXPECT_DOUBLE_EQ(lo.y, -20.0);
    EXPECT_DOUBLE_EQ(hi.y, 20.0);
    EXPECT_DOUBLE_EQ(lo.z, 0.0);
    EXPECT_DOUBLE_EQ(hi.z, 50.0);
}

TEST(SceneGeometry, ViewMenuSwitches)
{
    std::memset(&View, 0, sizeof View);
    SetViewDefaults();
    SetShowScanAndPath(false, true);
    EXPECT_EQ(+View.ShowScan, 0);
    EXPECT_EQ(+View.ShowPath, 1);
    ToggleShowPathPoints();
    EXPECT_EQ(+View.ShowPathPoints, 0);
    // A mesh without faces is drawn as points: its arrays hold points whatever was asked.
    CTriangleMesh cloud;
    for (int i = 0; i < 10; ++i)
        cloud.AddVertex(i, 0, 0);
    cloud.UpdateTriangleList();
    cloud.UpdateDerivedData();
    SetScanDisplayMode(VIEW_SHADED, &cloud);
    EXPECT_TRUE(RenderArraysMatch(cloud, VIEW_POINTS));
    SetScanDisplayMode(VIEW_OUTLINE, nullptr);
    EXPECT_EQ(+View.DisplayMode, VIEW_OUTLINE);
    // The colour dialog's scan colour reaches the scan; its alpha stays.
    cloud.SetColor(0.1f, 0.2f, 0.3f, 0.5f);
    ApplyScanColor(&cloud);
    float rgba[4];
    cloud.GetColor(rgba);
    EXPECT_FLOAT_EQ(rgba[0], 0.9f);
    EXPECT_FLOAT_EQ(rgba[2], 0.9f);
    EXPECT_FLOAT_EQ(rgba[3], 0.5f);
}

} // namespace
