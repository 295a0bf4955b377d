// Mouse navigation of the 3-D view and the routing of its mouse events.

#include "app/Mousenavigation.h"

#include "appstate/Camera.h"
#include "appstate/Displayhintlib.h"
#include "app/Document.h"
#include "appstate/MainWindowServices.h"
#include "app/Measure.h"
#include "app/Resinterface.h"
#include "app/TOpenGLView.h"
#include "appstate/VIEW.h"
#include "core/CUserInterface.h"

#include <QMouseEvent>
#include <QOpenGLContext>
#include <QWheelEvent>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Modes chosen for the next drag. CommonMouseDown reads them, and a running motion sets its own
// entry so that the tool bar shows it.
bool g_pressed[NavButtonCount] = {};
std::function<void(NavButton, bool)> g_buttonHook;
int g_cursor = NavCursorDefault;
// A QPointer turns null when the timer object is destroyed, so MouseWheelTimer then falls back to
// the own timer.
QPointer<QTimer> g_wheelTimer;
QTimer* g_ownWheelTimer = nullptr;
bool g_measuring = false;
// Start of the next overlay line, kept as an unprojected 3-D point and not as a pixel.
CVec3 g_pen{0.0, 0.0, 0.0};
bool g_overlayOpen = false;

void SetMenuMode(int mode)
{
    if (IMainWindowServices* s = MainServices())
        s->UpdateMenuState(mode);
}

int ViewHeight()
{
    int32_t vp[4];
    std::memcpy(vp, View.Viewport, sizeof vp);
    return vp[3];
}

// Unprojection of view pixel x, y (from the top) at a depth; false when it gives no point.
bool UnprojectPixel(double x, double y, double depth, CVec3& out)
{
    // View pixels count from the top and window coordinates from the bottom: with a height of 600,
    // y = 0 becomes 599 and y = 599 becomes 0.
    return UnprojectPoint(x, ViewHeight() - y - 1.0, depth, out) && !IsNanVector(out);
}

void StartMotion(NavButton b, int cursor, int x, int y)
{
    SetNavCursor(cursor);
    SetNavButtonPressed(b, true);
    // The press position is the reference for the first motion step; without it that step would
    // jump from wherever the last drag or wheel turn ended.
    View.LastMouseX = x;
    View.LastMouseY = y;
    switch (b) {
    case NavPan: View.Panning = 1; break;
    case NavRot: View.Rotating = 1; break;
    default: View.Zooming = 1; break;
    }
    RequestRedraw();
}

} // namespace

// ---- Tool buttons, cursor, timer ----------------------------------------------------------------

bool IsNavButtonPressed(NavButton b) { return b >= 0 && b < NavButtonCount && g_pressed[b]; }

void SetNavButtonPressed(NavButton b, bool pressed)
{
    if (b < 0 || b >= NavButtonCount)
        return;
    g_pressed[b] = pressed;
    if (g_buttonHook)
        g_buttonHook(b, pressed);
}

void SetNavButtonHook(std::function<void(NavButton, bool)> hook) { g_buttonHook = std::move(hook); }

void SetNavCursor(int slot)
{
    // The slot is recorded even when there is no view to show it. The cross is handled apart
    // because its value -1 is not a slot of the cursor table.
    g_cursor = slot;
    if (TOpenGLView* v = MainView())
        v->setCursor(slot == NavCursorCross ? QCursor(Qt::CrossCursor) : SlotCursor(slot));
}

int CurrentNavCursor() { return g_cursor; }

void SetMouseWheelTimer(QTimer* timer) { g_wheelTimer = timer; }

QTimer* MouseWheelTimer()
{
    if (g_wheelTimer)
        return g_wheelTimer;
    // Created on first use and then kept. Only this timer is connected here; one passed to
    // SetMouseWheelTimer must be connected to timMouseWheelTimer by its owner.
    if (g_ownWheelTimer == nullptr) {
        g_ownWheelTimer = new QTimer;
        g_ownWheelTimer->setInterval(300);
        QObject::connect(g_ownWheelTimer, &QTimer::timeout, [] { timMouseWheelTimer(); });
    }
    return g_ownWheelTimer;
}

void ResetMouseNavigation()
{
    for (int b = 0; b < NavButtonCount; ++b)
        SetNavButtonPressed(static_cast<NavButton>(b), false);
    View.Rotating = View.Panning = View.Zooming = View.WheelZooming = View.ZoomWindowArmed = 0;
    if (g_wheelTimer)
        g_wheelTimer->stop();
    if (g_ownWheelTimer != nullptr)
        g_ownWheelTimer->stop();
    g_measuring = false;
    Measure.Active = 0;
    SetNavCursor(NavCursorDefault);
}

// ---- Motions ------------------------------------------------------------------------------------

bool CommonMouseDown(int button, bool shift, bool ctrl, int x, int y)
{
    const int scheme = View.MouseScheme;
    const bool middle = button == NavMiddleButton, left = button == NavLeftButton;
    // Pan has to be tested before rotate: in scheme 1 the rotate rule accepts the middle button
    // with or without Ctrl, so it would otherwise take Ctrl + middle as well. A pressed mode
    // button starts its motion with any mouse button.
    if (g_pressed[NavPan] || (scheme == 1 && middle && ctrl) || (scheme == 0 && left && shift)) {
        StartMotion(NavPan, crPan, x, y);
        return true;
    }
    if (g_pressed[NavRot] || (scheme == 1 && middle) || (scheme == 0 && left && ctrl)) {
        StartMotion(NavRot, crRot, x, y);
        return true;
    }
    // Zoom and the zoom window have no button and key combination in either scheme; they start
    // only through their mode button.
    if (g_pressed[NavZoom]) {
        StartMotion(NavZoom, crZoom, x, y);
        return true;
    }
    if (g_pressed[NavWindow]) {
        SetNavCursor(crWindow);
        StartZoomWindow(x, y);
        return true;
    }
    return false;
}

bool CommonMouseMove(int x, int y)
{
    if (View.Rotating == 1 || View.Panning == 1 || View.Zooming == 1) {
        MouseRotatePanZoom(x, y);
        SetProjection(0);
        RequestRedraw();
        return true;
    }
    if (View.ZoomWindowArmed) {
        MoveZoomRectangle(x, y);
        return true;
    }
    ShowCoordinates(x, y);
    return false;
}

bool CommonMouseUp(int x, int y)
{
    SetNavCursor(NavCursorDefault);
    if (View.Rotating == 1 || View.Panning == 1 || View.Zooming == 1) {
        // Releasing the buttons along with the flags makes a mode choice last for one drag only.
        View.Rotating = View.Panning = View.Zooming = 0;
        SetNavButtonPressed(NavRot, false);
        SetNavButtonPressed(NavPan, false);
        SetNavButtonPressed(NavZoom, false);
        UI().DispatchPending();
        SetProjection(1);
        RequestRedraw();
        return true;
    }
    if (View.ZoomWindowArmed) {
        SetNavButtonPressed(NavWindow, false);
        UI().DispatchPending();
        // EndZoomWindow must come first, since it puts the corners of View.ZoomRect in order and
        // ZoomWindowApply reads them from there. A rectangle that is too small leaves the camera
        // alone.
        if (EndZoomWindow(x, y)) {
            ZoomWindowApply(x, y);
            RequestRedraw();
        }
        return true;
    }
    return false;
}

void MouseRotatePanZoom(int x, int y)
{
    if (View.Rotating == 1 || View.Panning == 1) {
        // FetchMatrices returns true when the matrices cannot be used. The last mouse position is
        // then kept, so the next successful step covers the whole distance.
        if (FetchMatrices())
            return;
        CVec3 prev, cur;
        // Both pixels are unprojected with the same matrices at depth 0, the near plane, so their
        // difference comes from the mouse movement alone.
        if (!UnprojectPixel(View.LastMouseX, View.LastMouseY, 0.0, prev) || !UnprojectPixel(x, y, 0.0, cur))
            return;
        View.PickPointPrev = prev;
        View.PickPoint = cur;
        View.LastMouseX = x;
        View.LastMouseY = y;
        CVec3 eye = View.Camera.Eye, target = View.Camera.Target, up = View.Camera.Up;
        if (View.Rotating == 1) {
            // Rotation uses the directions from the target to the two points. Their cross product
            // is the axis, and the angle between them is enlarged 16 times: 1 degree between the
            // directions turns the camera by 16 degrees.
            CVec3 u = prev - target, v = cur - target;
            if (u.Length() == 0.0)
                return;
            u.Normalize();
            if (v.Length() == 0.0)
                return;
            v.Normalize();
            CVec3 axis = CrossProduct(u, v);
            // Parallel directions give no axis, and normalizing a zero vector would spoil the
            // camera.
            if (axis.Length() == 0.0)
                return;
            axis.Normalize();
            // Rounding can push the dot product of two unit vectors slightly past 1, where acos
            // gives NaN; the clamp prevents that.
            const double angle = 16.0 * std::acos(std::clamp(Dot(u, v), -1.0, 1.0));
            // The tip of the up vector is turned as a point, together with the eye, and the
            // difference is the new up direction. The tip must be computed before eye is
            // overwritten.
            CVec3 b = eye + up;
            RotateAboutAxis(axis, target, eye, angle, eye);
            RotateAboutAxis(axis, target, b, angle, b);
            View.Camera.Eye = eye;
            View.Camera.Up = b - eye;
        } else {
            // Eye and target shift by the same vector, so the viewing direction stays and the
            // scene follows the pointer.
            const CVec3 d = prev - cur;
            View.Camera.Target = target + d;
            View.Camera.Eye = eye + d;
        }
    } else if (View.Zooming == 1 || View.WheelZooming == 1) {
        // Zooming changes only the field of view. Moving up makes diff positive and widens it: 40
        // pixels up add 1 degree, so the scene gets smaller.
        const int diff = View.LastMouseY - y;
        if (diff == 0)
            return;
        View.LastMouseY = y;
        double fov = View.Camera.Fov + 0.025 * diff;
        fov = std::min(fov, 180.0);
        fov = std::max(fov, 0.0001);
        View.Camera.Fov = fov;
    }
}

void FormMouseDown(int button, bool shift, bool ctrl, int x, int y)
{
    CommonMouseDown(button, shift, ctrl, x, y);
    ClearCoordinateText();
}

void FormMouseMove(int x, int y) { CommonMouseMove(x, y); }

void FormMouseUp(int x, int y) { CommonMouseUp(x, y); }

void FormMouseWheel(int wheelDelta)
{
    // The wheel must not act during a rotate or pan drag, because MouseRotatePanZoom tests those
    // flags first and would turn the faked movement below into a rotation or pan.
    if (MouseViewAllowed == 0 || View.Rotating == 1 || View.Panning == 1)
        return;
    QTimer* timer = MouseWheelTimer();
    // Each wheel turn restarts the wait, so a series of notches counts as one zoom that ends 300
    // ms after the last.
    timer->stop();
    SetNavCursor(crZoom);
    SetNavButtonPressed(NavZoom, true);
    View.WheelZooming = 1;
    const int32_t factor = View.WheelFactor;
    // The wheel is passed on as a vertical drag. With a factor of 10, one notch forward (120) is
    // 120 pixels up and adds 3 degrees to the field of view. The division is in integers, so a
    // product below 10 has no effect.
    MouseRotatePanZoom(View.LastMouseX, View.LastMouseY - wheelDelta * factor / 10);
    SetProjection(0);
    RequestRedraw();
    timer->start(300);
}

void timMouseWheelTimer()
{
    MouseWheelTimer()->stop();
    SetNavCursor(NavCursorDefault);
    View.WheelZooming = 0;
    SetNavButtonPressed(NavZoom, false);
    SetProjection(1);
    RequestRedraw();
}

// ---- Zoom window --------------------------------------------------------------------------------

bool BeginXorOverlay()
{
    TOpenGLView* v = MainView();
    // An overlay that is already open is refused, so Begin and End pairs cannot nest.
    // FetchMatrices comes last and runs only when the cheaper tests have passed.
    if (v == nullptr || g_overlayOpen || View.GlReady == 0 || View.Painting == 1 || v->context() == nullptr ||
        FetchMatrices())
        return false;
    v->makeCurrent();
    int32_t vp[4];
    double projection[16], modelView[16];
    std::memcpy(vp, View.Viewport, sizeof vp);
    std::memcpy(projection, View.Projection, sizeof projection);
    std::memcpy(modelView, View.ModelView, sizeof modelView);
    // GL gets the same viewport and matrices that the unprojection uses, so an unprojected overlay
    // point lands on the pixel it came from.
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(modelView);
    // The widget's frame buffer holds the last frame (what the screen shows): draw over it.
    glDisable(GL_LIGHTING);
    // Without the depth test the lines cannot be hidden by the scan.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_LOGIC_OP);
    // XOR with white inverts the colour below, and drawing the same line again restores it. That
    // is how the ruler and the zoom rectangle are erased without painting the scene anew.
    glLogicOp(GL_XOR);
    glColor3f(1.0f, 1.0f, 1.0f);
    glLineWidth(2.0f);
    g_overlayOpen = true;
    return true;
}

void EndXorOverlay()
{
    if (!g_overlayOpen)
        return;
    glFlush();
    // Puts back line width, lighting, logic operation and depth test, so that XOR does not leak
    // into the next normal frame.
    glLineWidth(1.0f);
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_LOGIC_OP);
    glEnable(GL_DEPTH_TEST);
    g_overlayOpen = false;
    if (TOpenGLView* v = MainView()) {
        v->doneCurrent();
        v->update(); // present the changed frame
    }
}

void OverlayMoveTo(int x, int y)
{
    CVec3 p;
    // Depth 0.01 lies just behind the near plane, so the line is not clipped there. If the pixel
    // cannot be unprojected, the pen stays where it was.
    if (UnprojectPixel(x, y, 0.01, p))
        g_pen = p;
}

void OverlayLineTo(int x, int y)
{
    CVec3 p;
    if (!UnprojectPixel(x, y, 0.01, p))
        return;
    glBegin(GL_LINES);
    glVertex3d(g_pen.x, g_pen.y, g_pen.z);
    glVertex3d(p.x, p.y, p.z);
    glEnd();
    g_pen = p;
}

void DrawZoomRectangle()
{
    if (!BeginXorOverlay())
        return;
    int32_t r[4];
    std::memcpy(r, View.ZoomRect, sizeof r);
    OverlayMoveTo(r[0], r[1]);
    OverlayLineTo(r[2], r[1]);
    OverlayLineTo(r[2], r[3]);
    OverlayLineTo(r[0], r[3]);
    OverlayLineTo(r[0], r[1]);
    EndXorOverlay();
}

void StartZoomWindow(int x, int y)
{
    View.ZoomWindowArmed = 1;
    // Entries 0 and 1 hold the press pixel and stay fixed during the drag; entries 2 and 3 follow
    // the pointer.
    const int32_t r[4] = {x, y, x, y};
    std::memcpy(View.ZoomRect, r, sizeof r);
    MoveZoomRectangle(x, y);
}

void MoveZoomRectangle(int x, int y)
{
    if (!View.ZoomWindowArmed)
        return;
    // Erasing needs the old corner, so it has to come before the new one is stored.
    DrawZoomRectangle(); // erase
    View.ZoomRect[2] = x;
    View.ZoomRect[3] = y;
    DrawZoomRectangle();
}

bool EndZoomWindow(int x, int y)
{
    if (!View.ZoomWindowArmed)
        return false;
    MoveZoomRectangle(x, y);
    View.ZoomWindowArmed = 0;
    int32_t r[4];
    std::memcpy(r, View.ZoomRect, sizeof r);
    // Orders the corners as left, top, right, bottom, whatever the drag direction: from (300, 200)
    // to (100, 50) gives 100, 50, 300, 200.
    const int32_t o[4] = {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
    std::memcpy(View.ZoomRect, o, sizeof o);
    // One side is enough: 11 by 0 pixels counts as a window, 10 by 10 does not.
    return o[2] - o[0] > 10 || o[3] - o[1] > 10;
}

// The two arguments are ignored; the rectangle comes from View.ZoomRect. The eye stays in place,
// the camera turns towards the centre of the rectangle, and the field of view shrinks to its size.
void ZoomWindowApply(int, int)
{
    if (FetchMatrices())
        return;
    int w = 0, h = 0;
    GetViewClientSize(w, h);
    if (h == 0)
        h = 1;
    int32_t r[4];
    std::memcpy(r, View.ZoomRect, sizeof r);
    const int H = ViewHeight();
    CVec3 m, p1, p2, p3;
    // The centre of the rectangle at depth 0.5 becomes the new target. It only has to lie on the
    // right line of sight, at some distance in front of the eye.
    if (!UnprojectPoint((r[0] + r[2]) / 2, H - (r[1] + r[3]) / 2 - 1, 0.5, m) || IsNanVector(m))
        return;
    // Three corners on the near plane are enough: p1 to p2 is the width and p2 to p3 the height.
    if (!UnprojectPixel(r[0], r[1], 0.0, p1) || !UnprojectPixel(r[2], r[1], 0.0, p2) ||
        !UnprojectPixel(r[2], r[3], 0.0, p3))
        return;
    const CVec3 eye = View.Camera.Eye, target = View.Camera.Target;
    CVec3 up = View.Camera.Up;
    const double zNear = View.Camera.Near;
    CVec3 a = target - eye, b = m - eye;
    if (a.Length() == 0.0 || b.Length() == 0.0)
        return;
    a.Normalize();
    b.Normalize();
    CVec3 axis = CrossProduct(a, b);
    // A rectangle centred in the view needs no turn, and the up vector stays as it is.
    if (axis.Length() != 0.0) {
        axis.Normalize();
        // RotateAboutAxis turns clockwise seen from the axis' tip: the negative angle is the turn
        // that takes a onto b, so the up vector stays square to the new viewing direction and
        // the view does not roll.
        const double angle = std::acos(std::clamp(Dot(a, b), -1.0, 1.0));
        RotateAboutAxis(axis, CVec3(0, 0, 0), up, -angle, up);
    }
    const double dw = Length(p1 - p2);
    double dh = Length(p2 - p3);
    if (dh == 0.0)
        dh = 1.0;
    const double aspect = static_cast<double>(w) / h;
    // A rectangle wider in proportion than the view is fitted by its width. In an 800 by 400 view
    // (aspect 2), a size of 4 by 1 raises dh to 2, so the full width stays visible.
    if (aspect < dw / dh)
        dh = dw / aspect;
    View.Camera.Up = up;
    View.Camera.Target = m;
    // Vertical angle, in degrees, under which the eye sees the height dh at the near distance: dh
    // = 2 at distance 1 gives 90.
    View.Camera.Fov = 2.0 * std::atan2(dh, 2.0 * zNear) * 180.0 / M_PI;
    SetProjection(1);
}

// ---- Buttons and menu ---------------------------------------------------------------------------

void bViewPanClick()
{
    // The click only selects the mode; the motion starts with the next press in the view.
    SetNavButtonPressed(NavPan, true);
    SetNavCursor(crPan);
}

void bViewRotClick()
{
    SetNavButtonPressed(NavRot, true);
    SetNavCursor(crRot);
}

void bViewZoomClick()
{
    SetNavButtonPressed(NavZoom, true);
    SetNavCursor(crZoom);
}

void bViewWindowClick()
{
    SetNavButtonPressed(NavWindow, true);
    SetNavCursor(crWindow);
}

void ZoomWindow1Click()
{
    SetNavCursor(crWindow);
    // The other modes are released because CommonMouseDown tests them before NavWindow, and one
    // still pressed would take the next drag.
    SetNavButtonPressed(NavPan, false);
    SetNavButtonPressed(NavRot, false);
    SetNavButtonPressed(NavZoom, false);
    SetNavButtonPressed(NavWindow, true);
    UI().DispatchPending();
}

const char* ViewButtonHint(NavButton b, int scheme)
{
    if (b == NavRot)
        return scheme == 1 ? "Rotate (middle mouse button)" : "Rotate (Ctrl + left mouse button)";
    if (b == NavPan)
        return scheme == 1 ? "Pan (Ctrl + middle mouse button)" : "Pan (Shift + left mouse button)";
    return "";
}

// ---- Measure tool -------------------------------------------------------------------------------

void bMeasureClick()
{
    ShowHintText("Measure distance");
    SetNavCursor(NavCursorCross);
    SetMenuMode(1);
    // From here on the view's press, move and release go to the Measure handlers, and the wheel is
    // ignored.
    g_measuring = true;
}

bool IsMeasureToolOn() { return g_measuring; }

void MeasureMouseDown(int x, int y)
{
    // ShowCoordinates must run first, since MeasureMouse works with the point it picked for this
    // pixel.
    ShowCoordinates(x, y);
    MeasureMouse(x, y);
}

void MeasureMouseMove(int x, int y)
{
    ShowCoordinates(x, y);
    // After a press beside the scan Active is still 0. Without this test, MeasureMouse would start
    // measuring at the first scan point the pointer crosses.
    if (Measure.Active)
        MeasureMouse(x, y);
}

void MeasureMouseUp(int x, int y)
{
    ShowCoordinates(x, y);
    EraseMeasure();
    ClearHintText();
    SetNavCursor(NavCursorDefault);
    // The tool serves one drag: any release ends it, even when no measurement was started, and the
    // menus return to idle.
    g_measuring = false;
    SetMenuMode(0);
}

// ---- Event routing ------------------------------------------------------------------------------

namespace {

// Qt reports logical positions while the view works in device pixels: 100.5 at a ratio of 1.5 is
// 150.75, cut to 150.
int DevicePixel(double logical, const QWidget* w) { return static_cast<int>(logical * w->devicePixelRatioF()); }

int ButtonOf(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return NavLeftButton;
    case Qt::RightButton: return NavRightButton;
    case Qt::MiddleButton: return NavMiddleButton;
    // Other mouse buttons match no scheme rule but still start a motion when a mode button is
    // pressed.
    default: return NavNoButton;
    }
}

class CViewMouse : public IViewMouseHandler {
public:
    void ViewMousePress(TOpenGLView* view, QMouseEvent* e) override
    {
        const int x = DevicePixel(e->position().x(), view), y = DevicePixel(e->position().y(), view);
        if (g_measuring) {
            MeasureMouseDown(x, y);
        } else {
            const Qt::KeyboardModifiers m = e->modifiers();
            FormMouseDown(ButtonOf(e->button()), m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier), x, y);
        }
        e->accept();
    }
    void ViewMouseMove(TOpenGLView* view, QMouseEvent* e) override
    {
        const int x = DevicePixel(e->position().x(), view), y = DevicePixel(e->position().y(), view);
        if (g_measuring)
            MeasureMouseMove(x, y);
        else
            FormMouseMove(x, y);
        e->accept();
    }
    void ViewMouseRelease(TOpenGLView* view, QMouseEvent* e) override
    {
        const int x = DevicePixel(e->position().x(), view), y = DevicePixel(e->position().y(), view);
        if (g_measuring)
            MeasureMouseUp(x, y);
        else
            FormMouseUp(x, y);
        e->accept();
    }
    // No scan point lies under a pointer outside the view: the coordinate panels give their
    // room back to the hint.
    void ViewLeave(TOpenGLView*) override { ClearCoordinateText(); }
    void ViewWheel(TOpenGLView*, QWheelEvent* e) override
    {
        const int delta = e->angleDelta().y();
        // A purely horizontal wheel movement has a vertical delta of 0 and is skipped. While
        // measuring, a zoom would shift the scene under the ruler.
        if (delta != 0 && !g_measuring)
            FormMouseWheel(delta);
        e->accept();
    }
};

// Registered by address, so it has static storage and outlives the view's use of it.
CViewMouse g_viewMouse;

} // namespace

void InstallViewMouseHandler()
{
    SetViewMouseHandler(&g_viewMouse);
    // Without tracking, Qt sends move events only while a button is held. This applies to the view
    // that exists at the time of the call.
    if (TOpenGLView* v = MainView())
        v->setMouseTracking(true); // moves without a button show the coordinates
}
