#pragma once
// Mouse navigation of the 3-D view: rotate about the target, pan, zoom by dragging or with the
// wheel, and zoom into a rectangle drawn over the view in XOR; and the routing of the view's
// mouse events to the measure tool while it runs.
//
// Two button schemes (View.MouseScheme): 1 middle button rotates, Ctrl + middle pans; 0 Ctrl +
// left rotates, Shift + left pans. The mode buttons bViewPan, bViewRot, bViewZoom and bViewWindow
// choose the motion of the next drag and stay pressed until it ends.
//
// Pixel positions are device pixels of the view (a mouse position times devicePixelRatioF()),
// y counted downwards from the top.

#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>

// The mode buttons of the tool bar.
enum NavButton : int { NavPan = 0, NavRot = 1, NavZoom = 2, NavWindow = 3, NavButtonCount = 4 };
// Mouse buttons as the rules see them.
enum NavMouseButton : int { NavNoButton = 0, NavLeftButton = 1, NavRightButton = 2, NavMiddleButton = 4 };
// Cursor slots (app/Resinterface.h) plus the measure tool's cross.
inline constexpr int NavCursorDefault = 0;
inline constexpr int NavCursorCross = -1;

// ---- Tool buttons, cursor, timer ----------------------------------------------------------------

bool IsNavButtonPressed(NavButton b);
// Presses or releases a mode button; the hook (the tool bar) shows it.
void SetNavButtonPressed(NavButton b, bool pressed);
void SetNavButtonHook(std::function<void(NavButton, bool)> hook);
// The view's cursor: a slot of app/Resinterface.h (0 the default arrow) or NavCursorCross.
void SetNavCursor(int slot);
int CurrentNavCursor();
// The timer that ends a wheel zoom (the main window's timMouseWheel); without one an own timer.
void SetMouseWheelTimer(QTimer* timer);
QTimer* MouseWheelTimer();
// Back to idle: buttons released, flags cleared, measure tool off, default cursor (tests, start).
void ResetMouseNavigation();

// ---- Motions ------------------------------------------------------------------------------------

// The first matching rule of the mode buttons and the scheme starts pan, rotate, zoom or the zoom
// window; true when the press was used.
bool CommonMouseDown(int button, bool shift, bool ctrl, int x, int y);
bool CommonMouseMove(int x, int y);
bool CommonMouseUp(int x, int y);
// One step of the running motion towards x, y.
void MouseRotatePanZoom(int x, int y);

// The main window's handlers (the press also clears the coordinate panels, a plain move shows them).
void FormMouseDown(int button, bool shift, bool ctrl, int x, int y);
void FormMouseMove(int x, int y);
void FormMouseUp(int x, int y);
// One wheel turn (wheelDelta 120 a notch forward); the wheel timer ends the zoom 300 ms later.
void FormMouseWheel(int wheelDelta);
void timMouseWheelTimer();

// ---- Zoom window --------------------------------------------------------------------------------

// XOR drawing over the last frame (front image of the view): false when it cannot be drawn (no
// view or context, unusable matrices, inside a paint). EndXorOverlay only after a true Begin.
bool BeginXorOverlay();
void EndXorOverlay();
void OverlayMoveTo(int x, int y);
void OverlayLineTo(int x, int y);
void DrawZoomRectangle();
void StartZoomWindow(int x, int y);
void MoveZoomRectangle(int x, int y);
// Ends the rectangle: true when it is larger than 10 pixels in either direction.
bool EndZoomWindow(int x, int y);
// Turns and narrows the camera so that the rectangle fills the view; SetProjection(1).
void ZoomWindowApply(int x, int y);

// ---- Buttons and menu ---------------------------------------------------------------------------

void bViewPanClick();
void bViewRotClick();
void bViewZoomClick();
void bViewWindowClick();
void ZoomWindow1Click();
// Hint of the rotate (NavRot) or pan (NavPan) button for a mouse scheme.
const char* ViewButtonHint(NavButton b, int scheme);

// ---- Measure tool -------------------------------------------------------------------------------

// Starts the measure tool: hint "Measure distance", cross cursor, menu mode 1, the view's mouse
// events go to the Measure handlers until the next release.
void bMeasureClick();
bool IsMeasureToolOn();
void MeasureMouseDown(int x, int y);
void MeasureMouseMove(int x, int y);
void MeasureMouseUp(int x, int y);

// Routes the view's mouse events (TOpenGLView) to the handlers above; done by the view commands.
void InstallViewMouseHandler();
