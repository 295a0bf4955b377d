#pragma once
// The camera of the 3-D view: the projection and model-view matrices made from the camera of the
// current view record, fitting the camera to a box, the preset views, the spin step and the
// history of the last fifteen views.
//
// Plain computation on the current record `View` (appstate/VIEW.h): no Qt and no OpenGL. The
// matrices are worked out here, column-major like OpenGL's, and kept in View.Viewport,
// View.ModelView and View.Projection; the view widget loads them into OpenGL before it draws.
// The view widget tells this unit the size of its drawing area (SetViewClientSize) and the
// screen width (SetViewScreenWidth).

#include "TriMesh/CVec3.h"

class CTriangleMesh;

// ---- Matrices (column-major: element (row r, column c) is m[c * 4 + r]) ----------------------

void IdentityMatrix(double m[16]);
// out := a * b (out may be a or b).
void MultiplyMatrix(const double a[16], const double b[16], double out[16]);
// The look-at transform of GLU: eye at the origin, looking down -z at target, up along +y.
// Leaves m as identity when eye and target coincide or up is parallel to the viewing direction.
void LookAtMatrix(const CVec3& eye, const CVec3& target, const CVec3& up, double m[16]);
// GLU's perspective with vertical angle fovy (degrees); identity when far = near, the angle's
// sine is 0 or aspect is 0 (GLU then leaves the matrix unchanged).
void PerspectiveMatrix(double fovy, double aspect, double zNear, double zFar, double m[16]);
// OpenGL's orthographic box; identity when a pair of opposite planes coincides.
void OrthoMatrix(double left, double right, double bottom, double top, double zNear, double zFar,
                 double m[16]);

// ---- The drawing area -------------------------------------------------------------------------

// Size of the view's drawing area in pixels (the viewport of the next SetProjection).
void SetViewClientSize(int width, int height);
void GetViewClientSize(int& width, int& height);
// Width of the screen in pixels, for the sanity check of FetchMatrices; 0 (the start) disables it.
void SetViewScreenWidth(int width);

// ---- Projection and matrices ----------------------------------------------------------------

// Makes viewport, projection and model-view from the camera into the current record and sets
// ViewDirection; push 1 then records the view in the history.
void SetProjection(int push);
// The matrices of the current record for picking and drawing. Result true when they are
// unusable: a viewport number larger than the screen width, a viewport without area, all 16
// entries of the projection or of the model-view 0, or any entry not a finite number.
bool FetchMatrices();
// gluUnProject on the matrices of the current record: window x, y (pixels from the bottom-left
// corner) and depth (0 near plane, 1 far plane) to world coordinates. False when the matrices
// cannot be inverted or the point lies at infinity.
bool UnprojectPoint(double winX, double winY, double winZ, CVec3& out);
// World length of n pixels at the near plane along the top row of the viewport: n when the
// matrices are unusable, 30 when the unprojection gives no number.
double PixelSize(double n);

// ---- Camera commands --------------------------------------------------------------------------

// Fits the camera to the axis-aligned box: target at its centre, field of view 5 degrees,
// distance so that the half diagonal fills the view, same viewing direction; SetProjection(1).
// Nothing when the box has no size or is not finite.
void ZoomToBox(const CVec3& boxMin, const CVec3& boxMax);
// The box Zoom All fits: about the Z axis, as wide as the scan's largest radius (x of the cylinder
// box's maximum) and as long as the scan in Z. False without a scan or without vertices.
bool ZoomAllBox(const CTriangleMesh* scan, CVec3& boxMin, CVec3& boxMax);
// Zoom All: fits the view to the scan's cylinder box; false (nothing done) without a scan.
bool ZoomToScan(const CTriangleMesh* scan);
// The box the program fits at start-up: the 100 mm cube about the origin.
void ZoomToStartBox();

// Codes of the view-along commands (stored in View.LastAxisView).
enum ViewAxisCode : int {
    VIEW_ALONG_XN = 1,  // "View along -X"
    VIEW_ALONG_XP = 2,  // "View along +X"
    VIEW_ALONG_YN = 4,  // "View along -Y"
    VIEW_ALONG_YP = 8,  // "View along +Y"
    VIEW_ALONG_ZN = 16, // "View along -Z"
    VIEW_ALONG_ZP = 32, // "View along +Z"
};
// Puts the eye on an axis through the target at the present distance; SetProjection(1). An
// unknown code only records itself.
void ViewAlongAxis(int code);
// Puts the eye along dir from the target at the present distance, up (0, 0, 1) (or (0, 1, 0)
// when looking along Z); SetProjection(1). Nothing for a zero direction.
void ViewAlongDirection(const CVec3& dir);
// "View ISO" and "View -ISO".
inline void ViewIso() { ViewAlongDirection(CVec3(1, 1, 1)); }
inline void ViewIsoBack() { ViewAlongDirection(CVec3(-1, -1, 1)); }
// "Lathe View": eye on +Y from the target, up along +X; SetProjection(1).
void SetLatheView();
// Parallel or perspective projection: toggles View.Perspective and SetProjection(1). Returns the
// new setting (true perspective).
bool ToggleProjection();

// Turns point about the axis (a unit vector) through centre by angle (radians), clockwise seen
// from the tip of the axis; out may be point.
void RotateAboutAxis(const CVec3& axis, const CVec3& centre, const CVec3& point, double angle,
                     CVec3& out);
// One step of the spin: the eye turns about the up axis through the target; only the model-view
// matrix (and ViewDirection) is made again, the projection and the history stay.
void SpinStep(double degrees);

// ---- View history -------------------------------------------------------------------------------

inline constexpr int ViewHistorySlots = 15;
// Records the current view; at 14 the oldest one is dropped first.
void PushViewHistory();
// Goes back to the view pushed before the last one: false when there is none (count <= 1).
// Camera, display switches and colours come back (CopyViewSettings); the run-time state of the
// current record stays. Then SetProjection(0).
bool PopViewHistory();
// Number of the last slot filled (0 at start).
int ViewHistoryCount();
// Empties the history (program start, tests).
void ClearViewHistory();
// The record in a slot (0 to 14), for tests and diagnostics.
const struct VIEW& ViewHistorySlot(int slot);
