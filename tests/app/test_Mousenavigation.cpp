// Mouse navigation, zoom window, measure tool and the coordinate panels, driven through the real
// main window and its view under Xvfb; expectations worked out from the camera by hand.
#include "app/Mousenavigation.h"

#include "appstate/Camera.h"
#include "app/CommandsView.h"
#include "appstate/Displayhintlib.h"
#include "app/Document.h"
#include "app/Measure.h"
#include "app/QtUserInterface.h"
#include "app/MenuState.h"
#include "app/TOpenGLView.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"
#include "core/Progressbar.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/GuiTest.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QCursor>
#include <QStatusBar>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include "tests/support/x11/XScreen.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using B = MainButton;
constexpr double Pi = 3.14159265358979323846;



// The number in a panel text such as " X: 12.5 mm" or "Distance 3.25 mm".
double NumberIn(const std::string& text)
{
    const size_t p = text.find_first_of("-0123456789");
    return p == std::string::npos ? NAN : std::strtod(text.c_str() + p, nullptr);
}

class ViewMouse : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFolderTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenWindow(QSize(900, 700)));
        view = qobject_cast<TOpenGLView*>(window->centralWidget());
        ASSERT_NE(view, nullptr);
        MetricUnits = true;
        // A flat scan of 100 x 100 mm at z = 0 about the origin.
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        BuildGrid(*mesh, CVec3(-50, -50, 0), 20, 20, 5.0, 5.0);
        ReplaceCurrentScan(mesh);
        window->UpdateMenuState(0);
        ASSERT_TRUE(WaitFor([] { return View.GlReady == 1 && View.Resizing == 0; }));
    }
    void TearDown() override
    {
        window.reset();
        ReplaceCurrentScan(nullptr);
        ProgramFolderTest::TearDown();
    }
    // Camera on +Z looking at the origin, up +Y; the history emptied.
    void SetCamera(bool perspective, double fov, double zNear)
    {
        View.Camera.Eye = CVec3(0, 0, 200);
        View.Camera.Target = CVec3(0, 0, 0);
        View.Camera.Up = CVec3(0, 1, 0);
        View.Camera.Fov = fov;
        View.Camera.Near = zNear;
        View.Camera.Far = 1000;
        View.Perspective = perspective ? 1 : 0;
        SetProjection(0);
        ClearViewHistory();
        RequestRedraw();
        Drain();
    }
    int W() const { return View.Viewport[2]; }
    int H() const { return View.Viewport[3]; }
    // World point on the plane z = 0 under view pixel x, y for the parallel camera of SetCamera.
    CVec3 ParallelPoint(int x, int y) const
    {
        const double d = std::tan(View.Camera.Fov * Pi / 180.0) * 0.64 * View.Camera.Near;
        const double w = W(), h = H();
        return CVec3((2.0 * x / w - 1.0) * d * w / h, (2.0 * (h - y - 1) / h - 1.0) * d, 0.0);
    }
    void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent e(type, QPointF(x, y), view->mapToGlobal(QPointF(x, y)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, buttons, mods);
        QApplication::sendEvent(view, &e);
    }
    void Drag(int x0, int y0, int x1, int y1, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
    {
        Mouse(QEvent::MouseButtonPress, x0, y0, button, mods);
        Mouse(QEvent::MouseMove, (x0 + x1) / 2, (y0 + y1) / 2, button, mods);
        Mouse(QEvent::MouseMove, x1, y1, button, mods);
        Mouse(QEvent::MouseButtonRelease, x1, y1, button, mods);
    }
    void Wheel(int delta)
    {
        const QPointF p(W() / 2, H() / 2);
        QWheelEvent e(p, view->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &e);
    }
    bool Checked(B b) const { return window->ButtonAction(b)->isChecked(); }

    TOpenGLView* view = nullptr;
};

} // namespace

TEST_F(ViewMouse, ButtonsAreShownWithTheHintsOfTheScheme)
{
    for (B b : {B::bViewPan, B::bViewRot, B::bViewZoom, B::bViewWindow, B::bMeasure})
        EXPECT_TRUE(window->ButtonAction(b)->isVisible()) << static_cast<int>(b);
    EXPECT_TRUE(window->CommandAction(MainCommand::ViewZoomWindow)->isVisible());
    for (int scheme : {0, 1}) {
        View.MouseScheme = static_cast<uint8_t>(scheme);
        UpdateViewButtonHints();
        EXPECT_EQ(window->ButtonAction(B::bViewRot)->toolTip().toStdString(),
                  scheme ? "Rotate (middle mouse button)" : "Rotate (Ctrl + left mouse button)");
        EXPECT_EQ(window->ButtonAction(B::bViewPan)->toolTip().toStdString(),
                  scheme ? "Pan (Ctrl + middle mouse button)" : "Pan (Shift + left mouse button)");
    }
}

TEST_F(ViewMouse, MouseDownRulesOfBothSchemes)
{
    SetCamera(true, 30, 100);
    struct Case {
        int scheme;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        int pressedTool; // -1 none, else a NavButton
        int expect;      // 0 nothing, 1 pan, 2 rotate, 3 zoom
    } cases[] = {
        {1, Qt::MiddleButton, Qt::NoModifier, -1, 2},
        {1, Qt::MiddleButton, Qt::ControlModifier, -1, 1},
        {1, Qt::LeftButton, Qt::NoModifier, -1, 0},
        {1, Qt::LeftButton, Qt::ShiftModifier, -1, 0},
        {0, Qt::LeftButton, Qt::ControlModifier, -1, 2},
        {0, Qt::LeftButton, Qt::ShiftModifier, -1, 1},
        {0, Qt::LeftButton, Qt::NoModifier, -1, 0},
        {0, Qt::MiddleButton, Qt::NoModifier, -1, 0},
        {0, Qt::LeftButton, Qt::NoModifier, NavPan, 1},
        {0, Qt::LeftButton, Qt::NoModifier, NavRot, 2},
        {1, Qt::LeftButton, Qt::NoModifier, NavZoom, 3},
    };
    for (const Case& c : cases) {
        View.MouseScheme = static_cast<uint8_t>(c.scheme);
        if (c.pressedTool == NavPan) {
            ASSERT_TRUE(window->RunButton(B::bViewPan));
        } else if (c.pressedTool == NavRot) {
            ASSERT_TRUE(window->RunButton(B::bViewRot));
        } else if (c.pressedTool == NavZoom) {
            ASSERT_TRUE(window->RunButton(B::bViewZoom));
        }
        Mouse(QEvent::MouseButtonPress, 200, 200, c.button, c.mods);
        const int got = View.Panning ? 1 : View.Rotating ? 2 : View.Zooming ? 3 : 0;
        EXPECT_EQ(got, c.expect) << "scheme " << c.scheme << " button " << c.button << " mods " << c.mods;
        if (got == 1) {
            EXPECT_TRUE(Checked(B::bViewPan));
        } else if (got == 2) {
            EXPECT_TRUE(Checked(B::bViewRot));
        }
        Mouse(QEvent::MouseButtonRelease, 200, 200, c.button, c.mods);
        EXPECT_FALSE(View.Panning || View.Rotating || View.Zooming);
        EXPECT_FALSE(Checked(B::bViewPan) || Checked(B::bViewRot) || Checked(B::bViewZoom));
        EXPECT_EQ(CurrentNavCursor(), 0);
    }
}

TEST_F(ViewMouse, RotateDragTurnsTheEyeBySixteenTimesTheAngleOfThePointer)
{
    SetCamera(false, 60, 100);
    View.MouseScheme = 1;
    const int y = H() / 2 - 1; // the row through the target (within half a pixel)
    const int x0 = W() / 2, x1 = W() / 2 + 10;
    // Near-plane points 100 mm in front of the target, offsets from the pixel mapping.
    const CVec3 u = ParallelPoint(x0, y) + CVec3(0, 0, 100);
    const CVec3 v = ParallelPoint(x1, y) + CVec3(0, 0, 100);
    const double expected = 16.0 * std::acos(Dot(u, v) / (Length(u) * Length(v)));
    CVec3 axis = CrossProduct(u, v);
    axis /= Length(axis);
    ASSERT_GT(expected, 0.1);
    ASSERT_LT(expected, Pi / 2);
    Mouse(QEvent::MouseButtonPress, x0, y, Qt::MiddleButton);
    EXPECT_EQ(+View.Rotating, 1);
    Mouse(QEvent::MouseMove, x1, y, Qt::MiddleButton);
    const CVec3 eye = View.Camera.Eye, up = View.Camera.Up;
    const CVec3 e0(0, 0, 200);
    // The eye turned about the axis through the target by the expected angle: its component
    // along the axis stays, the rest turns.
    EXPECT_NEAR(Dot(eye, axis), Dot(e0, axis), 1e-9);
    const CVec3 p0 = e0 - Dot(e0, axis) * axis, p1 = eye - Dot(eye, axis) * axis;
    EXPECT_NEAR(std::acos(std::min(1.0, Dot(p0, p1) / (Length(p0) * Length(p1)))), expected, 1e-9);
    EXPECT_NEAR(Length(eye), 200.0, 1e-9);
    EXPECT_NEAR(Dot(up, eye), 0.0, 1e-9);
    EXPECT_NEAR(Length(up), 1.0, 1e-9);
    EXPECT_EQ(ViewHistoryCount(), 0); // the view enters the history at the release
    Mouse(QEvent::MouseButtonRelease, x1, y, Qt::MiddleButton);
    EXPECT_EQ(ViewHistoryCount(), 1);
    EXPECT_EQ(+View.Rotating, 0);
    // Moving the pointer back onto the start turns no more than before; a pure pan keeps the
    // viewing direction and moves eye and target by the same vector.
    SetCamera(false, 60, 100);
    View.MouseScheme = 1;
    Drag(x0, y, x1, y - 20, Qt::MiddleButton, Qt::ControlModifier);
    const CVec3 shift = ParallelPoint(x0, y) - ParallelPoint(x1, y - 20);
    const CVec3 target = View.Camera.Target, eye2 = View.Camera.Eye;
    EXPECT_NEAR(target.x, shift.x, 1e-9);
    EXPECT_NEAR(target.y, shift.y, 1e-9);
    EXPECT_NEAR(target.z, 0.0, 1e-9);
    EXPECT_NEAR(eye2.x - target.x, 0.0, 1e-9);
    EXPECT_NEAR(eye2.z - target.z, 200.0, 1e-9);
}

TEST_F(ViewMouse, DragZoomChangesTheFieldOfViewWithinItsLimits)
{
    SetCamera(true, 30, 100);
    ASSERT_TRUE(window->RunButton(B::bViewZoom));
    EXPECT_TRUE(Checked(B::bViewZoom));
    Drag(300, 300, 300, 260, Qt::LeftButton); // 40 pixels up
    EXPECT_NEAR(View.Camera.Fov, 31.0, 1e-12);
    EXPECT_FALSE(Checked(B::bViewZoom));
    EXPECT_EQ(ViewHistoryCount(), 1);
    ASSERT_TRUE(window->RunButton(B::bViewZoom));
    Drag(300, 300, 300, -20000, Qt::LeftButton);
    EXPECT_EQ(double(View.Camera.Fov), 180.0);
    ASSERT_TRUE(window->RunButton(B::bViewZoom));
    Drag(300, 0, 300, 30000, Qt::LeftButton);
    EXPECT_EQ(double(View.Camera.Fov), 0.0001);
}

TEST_F(ViewMouse, WheelZoomsByTheFactorAndEndsAfterItsTimer)
{
    SetCamera(true, 30, 100);
    View.WheelFactor = -1;
    Wheel(120); // one notch forward: diff -12, 0.3 degrees narrower
    EXPECT_NEAR(View.Camera.Fov, 29.7, 1e-12);
    EXPECT_EQ(+View.WheelZooming, 1);
    EXPECT_TRUE(Checked(B::bViewZoom));
    EXPECT_TRUE(window->timMouseWheel.isActive());
    Wheel(-240); // two notches back
    EXPECT_NEAR(View.Camera.Fov, 30.3, 1e-12);
    EXPECT_EQ(ViewHistoryCount(), 0);
    ASSERT_TRUE(WaitFor([] { return View.WheelZooming == 0; }, 1500));
    EXPECT_FALSE(Checked(B::bViewZoom));
    EXPECT_EQ(ViewHistoryCount(), 1);
    EXPECT_EQ(CurrentNavCursor(), 0);
    // Ignored while a rotation runs, and in the busy mode.
    View.Rotating = 1;
    Wheel(120);
    EXPECT_NEAR(View.Camera.Fov, 30.3, 1e-12);
    View.Rotating = 0;
    window->UpdateMenuState(1);
    Wheel(120);
    EXPECT_NEAR(View.Camera.Fov, 30.3, 1e-12);
    window->UpdateMenuState(0);
}

TEST_F(ViewMouse, ZoomWindowFitsTheRectangle)
{
    SetCamera(true, 30, 100);
    // Too small: nothing changes.
    ASSERT_TRUE(window->RunCommand(MainCommand::ViewZoomWindow));
    EXPECT_TRUE(Checked(B::bViewWindow));
    EXPECT_EQ(CurrentNavCursor(), 4);
    Drag(300, 300, 308, 309, Qt::LeftButton);
    EXPECT_FALSE(Checked(B::bViewWindow));
    EXPECT_EQ(double(View.Camera.Fov), 30.0);
    EXPECT_EQ(ViewHistoryCount(), 0);
    EXPECT_EQ(+View.ZoomWindowArmed, 0);

    // A rectangle centred on the view: the up vector stays, the target moves along the view axis
    // and the field of view fits the larger side of the rectangle.
    const int cx = W() / 2, cy = H() / 2 - 1;
    ASSERT_TRUE(window->RunButton(B::bViewWindow));
    const QImage before = view->ReadFrame();
    Mouse(QEvent::MouseButtonPress, cx - 50, cy - 30, Qt::LeftButton);
    EXPECT_EQ(+View.ZoomWindowArmed, 1);
    Mouse(QEvent::MouseMove, cx + 50, cy + 30, Qt::LeftButton);
    // The rectangle is drawn over the frame in XOR.
    EXPECT_NE(view->ReadFrame(), before);
    Mouse(QEvent::MouseButtonRelease, cx + 50, cy + 30, Qt::LeftButton);
    const double expected = 2.0 * std::atan(std::tan(15.0 * Pi / 180.0) *
                                            std::max(100.0 / W(), 60.0 / H())) * 180.0 / Pi;
    EXPECT_NEAR(View.Camera.Fov, expected, 1e-9);
    // The new target lies on the ray through the rectangle's centre pixel; the up vector is
    // turned with the view (perpendicular to it, hardly changed for a centred rectangle).
    const double t = std::tan(15.0 * Pi / 180.0), aspect = static_cast<double>(W()) / H();
    const double ndcX = 2.0 * cx / W() - 1.0, ndcY = 2.0 * (H() - cy - 1) / H() - 1.0;
    CVec3 ray(ndcX * t * aspect, ndcY * t, -1.0);
    ray /= Length(ray);
    const CVec3 up = View.Camera.Up, target = View.Camera.Target;
    const CVec3 dirNow = (target - CVec3(0, 0, 200)) / Length(target - CVec3(0, 0, 200));
    EXPECT_NEAR(Length(dirNow - ray), 0.0, 1e-9);
    EXPECT_NEAR(Dot(up, dirNow), 0.0, 1e-9);
    EXPECT_NEAR(up.y, 1.0, 1e-4);
    const CVec3 eyeNow = View.Camera.Eye;
    EXPECT_NEAR(Length(eyeNow - CVec3(0, 0, 200)), 0.0, 1e-12); // the eye stays
    EXPECT_EQ(ViewHistoryCount(), 1);

    // 11 x 2 pixels is enough.
    SetCamera(true, 30, 100);
    ASSERT_TRUE(window->RunButton(B::bViewWindow));
    Drag(cx - 5, cy, cx + 6, cy + 2, Qt::LeftButton);
    EXPECT_LT(double(View.Camera.Fov), 30.0);

    // Off the centre: the view turns towards the rectangle without rolling (up stays square to
    // the new viewing direction).
    SetCamera(true, 30, 100);
    ASSERT_TRUE(window->RunButton(B::bViewWindow));
    Drag(40, 30, 160, 110, Qt::LeftButton);
    const CVec3 up2 = View.Camera.Up, target2 = View.Camera.Target;
    const CVec3 dir2 = (target2 - CVec3(0, 0, 200)) / Length(target2 - CVec3(0, 0, 200));
    EXPECT_LT(dir2.x, -0.05);
    EXPECT_GT(dir2.y, 0.05);
    EXPECT_NEAR(Dot(up2, dir2), 0.0, 1e-9);
}

TEST_F(ViewMouse, MovingThePointerShowsThePickedPointInTheCoordinatePanels)
{
    SetCamera(false, 60, 100);
    const int x = W() / 2 + 37, y = H() / 2 - 23;
    Mouse(QEvent::MouseMove, x, y, Qt::NoButton);
    const CVec3 p = ParallelPoint(x, y);
    ASSERT_TRUE(IsPointPicked());
    EXPECT_NEAR(NumberIn(ui.PanelText(1)), p.x, 0.0051) << ui.PanelText(1);
    EXPECT_NEAR(NumberIn(ui.PanelText(2)), p.y, 0.0051) << ui.PanelText(2);
    EXPECT_EQ(ui.PanelText(3), " Z: 0 mm");
    EXPECT_EQ(ui.PanelText(1).substr(0, 4), " X: ");
    EXPECT_EQ(ui.PanelText(1).substr(ui.PanelText(1).size() - 3), " mm");
    // Inches.
    MetricUnits = false;
    Mouse(QEvent::MouseMove, x, y, Qt::NoButton);
    EXPECT_NEAR(NumberIn(ui.PanelText(1)), p.x / 25.4, 0.00006) << ui.PanelText(1);
    EXPECT_EQ(ui.PanelText(3), " Z: 0 \"");
    MetricUnits = true;
    // Off the scan: cleared. A press clears them too.
    Mouse(QEvent::MouseMove, 2, 2, Qt::NoButton);
    EXPECT_FALSE(IsPointPicked());
    EXPECT_EQ(ui.PanelText(1), "");
    Mouse(QEvent::MouseMove, x, y, Qt::NoButton);
    Mouse(QEvent::MouseButtonPress, x, y, Qt::RightButton);
    EXPECT_EQ(ui.PanelText(2), "");
    Mouse(QEvent::MouseButtonRelease, x, y, Qt::RightButton);
    // With picking disabled the panels stay as they are.
    View.PickingEnabled = 0;
    Mouse(QEvent::MouseMove, x, y, Qt::NoButton);
    EXPECT_EQ(ui.PanelText(1), "");
    View.PickingEnabled = 1;
}

TEST_F(ViewMouse, MeasureShowsTheDistanceBetweenTwoPickedPoints)
{
    SetCamera(false, 60, 100);
    const QImage clean = view->ReadFrame();
    ASSERT_TRUE(window->RunButton(B::bMeasure));
    EXPECT_TRUE(IsMeasureToolOn());
    EXPECT_EQ(ui.PanelText(5), "Measure distance");
    EXPECT_EQ(window->MenuMode(), 1);
    EXPECT_EQ(CurrentNavCursor(), NavCursorCross);

    const int xa = W() / 2 - 40, ya = H() / 2 - 1, xb = W() / 2 + 60, yb = H() / 2 - 31;
    Mouse(QEvent::MouseButtonPress, xa, ya, Qt::LeftButton);
    EXPECT_EQ(+Measure.Active, 1);
    Mouse(QEvent::MouseMove, xb, yb, Qt::LeftButton);
    const double expected = Length(ParallelPoint(xb, yb) - ParallelPoint(xa, ya));
    const std::string hint = ui.PanelText(5);
    EXPECT_EQ(hint.substr(0, 9), "Distance ") << hint;
    EXPECT_EQ(hint.substr(hint.size() - 3), " mm") << hint;
    EXPECT_NEAR(NumberIn(hint), expected, 0.0051) << hint;
    EXPECT_EQ(hint, "Distance " + FormatLength(Length(GetPickedPoint() - Measure.StartPoint)) + " mm");
    // The ruler is on the view.
    EXPECT_NE(view->ReadFrame(), clean);
    // Back on the start pixel: no distance, no ruler.
    Mouse(QEvent::MouseMove, xa, ya, Qt::LeftButton);
    EXPECT_EQ(ui.PanelText(5), "");
    EXPECT_EQ(view->ReadFrame(), clean);
    Mouse(QEvent::MouseMove, xb, yb, Qt::LeftButton);
    EXPECT_NE(view->ReadFrame(), clean);
    // The release removes the ruler completely and ends the tool.
    Mouse(QEvent::MouseButtonRelease, xb, yb, Qt::LeftButton);
    EXPECT_EQ(view->ReadFrame(), clean);
    EXPECT_EQ(+Measure.Active, 0);
    EXPECT_FALSE(IsMeasureToolOn());
    EXPECT_EQ(ui.PanelText(5), "");
    EXPECT_EQ(window->MenuMode(), 0);
    EXPECT_EQ(CurrentNavCursor(), 0);

    // A press beside the scan does not start measuring; moving afterwards draws nothing.
    ASSERT_TRUE(window->RunButton(B::bMeasure));
    Mouse(QEvent::MouseButtonPress, 2, 2, Qt::LeftButton);
    EXPECT_EQ(+Measure.Active, 0);
    Mouse(QEvent::MouseMove, xb, yb, Qt::LeftButton);
    EXPECT_EQ(view->ReadFrame(), clean);
    Mouse(QEvent::MouseButtonRelease, xb, yb, Qt::LeftButton);
    EXPECT_FALSE(IsMeasureToolOn());
}

TEST_F(ViewMouse, HintTextsGoThroughTheSeamWithoutPumping)
{
    const int pumps = ui.PumpCount();
    ShowHintText("Backing up scan...");
    EXPECT_EQ(ui.PanelText(5), "Backing up scan...");
    ClearHintText();
    EXPECT_EQ(ui.PanelText(5), "");
    ui.SetPanelText(1, "x");
    ClearCoordinateText();
    EXPECT_EQ(ui.PanelText(1), "");
    EXPECT_EQ(ui.PumpCount(), pumps); // pending events are delivered, user input is not pumped
    // Without a status bar nothing is written.
    void* bar = HintStatusBar();
    SetHintStatusBar(nullptr);
    ShowHintText("lost");
    EXPECT_EQ(ui.PanelText(5), "");
    SetHintStatusBar(bar);
}

namespace {

// Columns of a picture that hold text ink: pixels much darker than the background colour bg,
// within rows y0 to y1 and columns x0 to x1. Returns the first and last such column, or -1, -1.
std::pair<int, int> InkColumns(const QImage& img, QRgb bg, int x0, int x1, int y0, int y1)
{
    const int bgGray = qGray(bg);
    int first = -1, last = -1;
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (bgGray - qGray(img.pixel(x, y)) > 90) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return {first, last};
}

// What the window shows of status panel i: the whole text, all of it inside the panel, drawn
// whole on the window's picture.
void ExpectPanelWhole(QWidget* window, QStatusBar* bar, int i, const std::string& expected)
{
    SCOPED_TRACE("panel " + std::to_string(i) + " \"" + expected + "\"");
    Drain();
    QLabel* label = StatusPanel(bar, i);
    ASSERT_NE(label, nullptr);
    const QString text = QString::fromStdString(expected);
    EXPECT_EQ(label->text(), text);
    ASSERT_TRUE(label->isVisible());
    // The panel lies within the window.
    const QPoint at = label->mapTo(window, QPoint(0, 0));
    EXPECT_GE(at.x(), 0);
    EXPECT_LE(at.x() + label->width(), window->width());
    // The text's advance, with the label's indent, fits the space inside the frame.
    const QFontMetrics fm = label->fontMetrics();
    const int indent = label->indent() >= 0 ? label->indent()
                                            : (label->frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0);
    const QRect inside = label->contentsRect();
    EXPECT_LE(label->margin() + indent + fm.horizontalAdvance(text), inside.width())
        << "panel width " << label->width();
    // On the screen: the ink of the text spans as wide as the text drawn alone, and ends inside
    // the frame.
    const QImage shot = ScreenShot(label);
    const qreal ratio = shot.width() / qreal(label->width());
    QImage alone(int((fm.horizontalAdvance(text) + 20) * ratio), int((fm.height() + 8) * ratio), QImage::Format_RGB32);
    alone.setDevicePixelRatio(ratio);
    alone.fill(Qt::white);
    {
        QPainter p(&alone);
        p.setFont(label->font());
        p.setPen(Qt::black);
        p.drawText(QPointF(10, 4 + fm.ascent()), text);
    }
    const auto ref = InkColumns(alone, qRgb(255, 255, 255), 0, alone.width() - 1, 0, alone.height() - 1);
    const QRgb bg = shot.pixel(int((inside.right() - 1) * ratio), int((inside.top() + 1) * ratio));
    const auto ink = InkColumns(shot, bg, int(inside.left() * ratio), int(inside.right() * ratio),
                                int((inside.top() + 1) * ratio), int((inside.bottom() - 1) * ratio));
    ASSERT_GE(ref.first, 0);
    ASSERT_GE(ink.first, 0) << "no text on the screen";
    EXPECT_NEAR(ink.second - ink.first, ref.second - ref.first, 2.0 * ratio);
    EXPECT_LT(ink.second, int(inside.right() * ratio));
}

// Installs the program's own Qt user interface for a while, so that texts reach the real panels.
struct RealPanels {
    QtUserInterface qt;
    CUserInterface* previous = nullptr;
    explicit RealPanels(QStatusBar* bar)
    {
        previous = InstallUserInterface(&qt);
        AttachProgressBar(bar, 4, false, true);
        qt.SetProgressVisible(false); // idle, as the main window starts
    }
    ~RealPanels()
    {
        FreeProgressBar();
        InstallUserInterface(previous);
    }
};

} // namespace

// The status bar on the screen, at the program's own window size of 800 x 600: the memory text,
// the coordinates, the measured distance, the decimation result and long progress texts are each
// shown whole; the hint panel takes the width the other panels leave, and the coordinate panels
// take none while they are empty.
TEST_F(ViewMouse, StatusPanelsShowTheirTextsWhole)
{
    QStatusBar* bar = window->statusBar();
    RealPanels real(bar);
    window->resize(800, 600);
    ASSERT_TRUE(WaitFor([this] { return window->width() == 800 && View.Resizing == 0; }));
    SetCamera(false, 60, 100);

    auto expectWhole = [&](int i, const std::string& expected) { ExpectPanelWhole(window.get(), bar, i, expected); };

    // Free memory: the program's own text, and a long one.
    window->timMemoryTimer();
    ASSERT_FALSE(StatusPanel(bar, 0)->text().isEmpty());
    expectWhole(0, StatusPanel(bar, 0)->text().toStdString());
    UI().SetPanelText(0, "21817MB (91%) free");
    expectWhole(0, "21817MB (91%) free");

    // Measuring: the coordinates of the point under the pointer and the distance with its number.
    EXPECT_FALSE(StatusPanel(bar, 1)->isVisible()); // nothing under the pointer yet: no room taken
    ASSERT_TRUE(window->RunButton(B::bMeasure));
    expectWhole(5, "Measure distance");
    const int xa = W() / 2 - 90, ya = H() / 2 + 80, xb = W() / 2 + 90, yb = H() / 2 - 90;
    Mouse(QEvent::MouseButtonPress, xa, ya, Qt::LeftButton);
    ASSERT_EQ(+Measure.Active, 1);
    Mouse(QEvent::MouseMove, xb, yb, Qt::LeftButton);
    const std::string distance = StatusPanel(bar, 5)->text().toStdString();
    ASSERT_EQ(distance.substr(0, 9), "Distance ") << distance;
    EXPECT_GT(NumberIn(distance), 10.0) << distance;
    expectWhole(5, distance);
    for (int i = 1; i <= 3; ++i)
        expectWhole(i, StatusPanel(bar, i)->text().toStdString());
    MetricUnits = false; // inches carry four decimals
    Mouse(QEvent::MouseMove, xb - 1, yb, Qt::LeftButton);
    expectWhole(5, StatusPanel(bar, 5)->text().toStdString());
    expectWhole(1, StatusPanel(bar, 1)->text().toStdString());
    MetricUnits = true;
    Mouse(QEvent::MouseButtonRelease, xb, yb, Qt::LeftButton);

    // The pointer leaves the view: the coordinate panels give their room back.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    Drain();
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(StatusPanel(bar, i)->isVisible()) << i;

    // A decimation through the menu; its result in the hint panel.
    InitialFaceCount = CurrentScan->FaceCount();
    // The input box is answered as it comes up; any other box is closed and fails the test.
    QStringList unexpected;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&unexpected] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QInputDialog*>(modal)) {
            box->setTextValue("0.05");
            box->accept();
        } else if (auto* dlg = qobject_cast<QDialog*>(modal)) {
            unexpected << dlg->windowTitle();
            dlg->reject();
        }
    });
    answer.start();
    ASSERT_TRUE(window->RunCommand(MainCommand::ModifyDecimate));
    answer.stop();
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(", ").toStdString();
    const std::string result = StatusPanel(bar, 5)->text().toStdString();
    ASSERT_EQ(result.rfind("Number of triangles in scan is reduced to ", 0), 0u) << result;
    expectWhole(5, result);
    ShowHintText("Number of triangles in scan is reduced to 65.4% of initial number");
    expectWhole(5, "Number of triangles in scan is reduced to 65.4% of initial number");

    // Long progress texts.
    for (const char* text : {"Calculating tool path parallelized into 16 jobs...", "Layer processing tool path...",
                             "Aborting calculation process, please wait...", "Robust Delauney 2D triangulation..."}) {
        StartProgress(text, 100);
        StepProgress(40);
        expectWhole(5, text);
        // The bar lies over its own panel, wherever the panels before it have put that.
        QProgressBar* progress = real.qt.ProgressBar();
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isVisible());
        EXPECT_TRUE(StatusPanel(bar, 4)->geometry().adjusted(-1, -1, 1, 1).contains(progress->geometry()));
        EndProgress();
    }
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
}

// Decimates through the menu, the input box answered with e; any other box fails the test.
void DecimateThroughTheMenu(TfrmMain& window, const char* e)
{
    QStringList unexpected;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&unexpected, e] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QInputDialog*>(modal)) {
            box->setTextValue(e);
            box->accept();
        } else if (auto* dlg = qobject_cast<QDialog*>(modal)) {
            unexpected << dlg->windowTitle();
            dlg->reject();
        }
    });
    answer.start();
    EXPECT_TRUE(window.RunCommand(MainCommand::ModifyDecimate));
    answer.stop();
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(", ").toStdString();
}

// An 800 x 600 window with the pointer over the scan: the coordinate panels are as wide as their
// texts and the progress panel takes no room while nothing runs, so a distance of more than a
// metre and the decimation result read in full beside the coordinates; a hint too long for what
// is left ends in "…" and carries the whole text as its tooltip.
TEST_F(ViewMouse, StatusBarOfAnEightHundredPixelWindowWithThePointerOverTheScan)
{
    QStatusBar* bar = window->statusBar();
    RealPanels real(bar);
    // 800 x 600 pixels, or as large as the screen has room for with the window manager's frame
    // around the window (on an 800 x 600 screen, its borders and title bar less).
    // The frame is known once the window manager has framed the window; the window is fitted to
    // the screen again then, so the size is taken from the frame as it is at each look.
    const QRect area = window->screen()->availableGeometry();
    const bool managed = !RunningWindowManager().isEmpty();
    ASSERT_TRUE(WaitFor([&] { return !managed || window->frameGeometry() != window->geometry(); }, 5000));
    auto fitting = [&] {
        return QSize(800, 600).boundedTo(area.size() - (window->frameGeometry().size() - window->size()));
    };
    window->move(area.topLeft());
    window->resize(fitting());
    ASSERT_TRUE(WaitFor([&] { return window->size() == fitting() && View.Resizing == 0; }));
    const QSize size = window->size();
    window->timMemoryTimer();
    auto expectWhole = [&](int i, const std::string& expected) { ExpectPanelWhole(window.get(), bar, i, expected); };
    QLabel* progressPanel = StatusPanel(bar, 4);
    ASSERT_NE(progressPanel, nullptr);
    EXPECT_FALSE(progressPanel->isVisible()); // nothing runs
    EXPECT_FALSE(real.qt.ProgressBar()->isVisible());

    // A closed cylinder about the Z axis, the view fitted to it: it stands in the middle third of
    // the view's width and most of its height.
    auto loadCylinder = [&](double radius, double z0, double z1) {
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        BuildCylinder(*mesh, radius, z0, z1, 48, 24, true);
        ReplaceCurrentScan(mesh);
        InitialFaceCount = mesh->FaceCount();
        window->UpdateMenuState(0);
        ASSERT_TRUE(window->RunCommand(MainCommand::ViewZoomAll));
        Drain();
    };
    const int xa = W() * 4 / 10, ya = H() / 5, xb = W() * 6 / 10, yb = H() * 4 / 5;
    // The pointer moves over the scan to view pixel x, y: every coordinate panel shows its
    // point, each as wide as its text needs (less than the 120 pixels panels used to keep).
    auto pointAt = [&](int x, int y) {
        QCursor::setPos(view->mapToGlobal(QPoint(x, y)));
        Mouse(QEvent::MouseMove, x, y, Qt::NoButton);
        Drain();
        ASSERT_TRUE(IsPointPicked());
        for (int i = 1; i <= 3; ++i) {
            QLabel* label = StatusPanel(bar, i);
            const std::string text = label->text().toStdString();
            expectWhole(i, text);
            EXPECT_EQ(label->width(), label->sizeHint().width()) << text;
            EXPECT_LT(label->width(), 120) << text;
        }
    };

    // A scan of metres: a distance of more than 1000 mm with coordinates of more than 1000 mm.
    loadCylinder(1500.0, -2000.0, 2000.0);
    pointAt(xa, ya);
    EXPECT_GE(std::fabs(NumberIn(StatusPanel(bar, 3)->text().toStdString())), 1000.0);
    ASSERT_TRUE(window->RunButton(B::bMeasure));
    expectWhole(5, "Measure distance");
    Mouse(QEvent::MouseButtonPress, xa, ya, Qt::LeftButton);
    ASSERT_EQ(+Measure.Active, 1);
    QCursor::setPos(view->mapToGlobal(QPoint(xb, yb)));
    Mouse(QEvent::MouseMove, xb, yb, Qt::LeftButton);
    const std::string distance = StatusPanelText(StatusPanel(bar, 5)).toStdString();
    ASSERT_EQ(distance.substr(0, 9), "Distance ") << distance;
    EXPECT_GE(NumberIn(distance), 1000.0) << distance;
    expectWhole(5, distance);
    for (int i = 1; i <= 3; ++i) {
        expectWhole(i, StatusPanel(bar, i)->text().toStdString());
        EXPECT_GE(std::fabs(NumberIn(StatusPanel(bar, i)->text().toStdString())), 100.0);
    }
    Mouse(QEvent::MouseButtonRelease, xb, yb, Qt::LeftButton);

    // A part of a hand's size: Modify › Decimate with the pointer over it; its result reads in
    // full beside the coordinates, as does the longest such result.
    loadCylinder(45.0, 0.0, 150.0);
    pointAt(xa, ya);
    DecimateThroughTheMenu(*window, "0.05");
    pointAt(xa + 1, ya); // the pointer moves on over the scan
    const std::string result = StatusPanelText(StatusPanel(bar, 5)).toStdString();
    ASSERT_EQ(result.rfind("Number of triangles in scan is reduced to ", 0), 0u) << result;
    expectWhole(5, result);
    EXPECT_TRUE(StatusPanel(bar, 5)->toolTip().isEmpty());
    EXPECT_FALSE(progressPanel->isVisible()); // the operation is over
    ShowHintText("Number of triangles in scan is reduced to 65.4% of initial number");
    expectWhole(5, "Number of triangles in scan is reduced to 65.4% of initial number");
    EXPECT_TRUE(StatusPanel(bar, 5)->toolTip().isEmpty());

    // A hint longer than the room: cut with "…", the whole text as the tooltip.
    const std::string longHint = "Calculating tool path parallelized into 16 jobs, then layer processing of every "
                                 "section of the scan and the supports, please wait...";
    ShowHintText(longHint);
    Drain();
    QLabel* hint = StatusPanel(bar, 5);
    const QString whole = QString::fromStdString(longHint);
    EXPECT_EQ(StatusPanelText(hint), whole);
    EXPECT_EQ(hint->toolTip(), whole);
    const QString shown = hint->text();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_GT(shown.size(), 20);
    EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << shown.toStdString();
    {
        // What is shown fits inside the frame, on the screen too, and fills the panel.
        const QFontMetrics fm = hint->fontMetrics();
        const QRect inside = hint->contentsRect();
        EXPECT_LE(fm.horizontalAdvance(shown) + fm.horizontalAdvance(QLatin1Char('x')) / 2, inside.width());
        const QImage shot = ScreenShot(hint);
        const qreal ratio = shot.width() / qreal(hint->width());
        const QRgb bg = shot.pixel(int((inside.right() - 1) * ratio), int((inside.top() + 1) * ratio));
        const auto ink = InkColumns(shot, bg, int(inside.left() * ratio), int(inside.right() * ratio),
                                    int((inside.top() + 1) * ratio), int((inside.bottom() - 1) * ratio));
        ASSERT_GE(ink.first, 0) << "no text on the screen";
        EXPECT_LT(ink.second, int(inside.right() * ratio));
        EXPECT_GT(ink.second - ink.first, inside.width() * ratio * 3 / 4);
    }
    // The tooltip goes with a text that fits again.
    ShowHintText("Measure distance");
    expectWhole(5, "Measure distance");
    EXPECT_TRUE(hint->toolTip().isEmpty());

    // While an operation shows its progress, its panel is back with the bar over it.
    StartProgress("Robust Delauney 2D triangulation...", 100);
    StepProgress(40);
    EXPECT_TRUE(progressPanel->isVisible());
    EXPECT_EQ(progressPanel->width(), 120);
    EXPECT_TRUE(real.qt.ProgressBar()->isVisible());
    EXPECT_TRUE(progressPanel->geometry().adjusted(-1, -1, 1, 1).contains(real.qt.ProgressBar()->geometry()));
    expectWhole(5, "Robust Delauney 2D triangulation...");
    EndProgress();
    Drain();
    EXPECT_FALSE(progressPanel->isVisible());
    EXPECT_FALSE(real.qt.ProgressBar()->isVisible());
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
}
