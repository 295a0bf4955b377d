#pragma once
// The status bar's texts: the hint panel (what is going on, written around long operations) and
// the X, Y and Z panels with the scan point under the mouse pointer.
//
// Texts go through the user-interface seam (UI().SetPanelText) and are shown at once with
// UI().DispatchPending, which delivers timers and paints but never runs inside a paint; so these
// functions may be called from anywhere, also from code that a paint reaches.
//
// Plain data: no Qt and no OpenGL (part of the view-state library).

#include "TriMesh/CVec3.h"
#include "TriMesh/Hitsinglemesh.h"

#include <string>

class CTriangleMesh;

// Status-bar panels: 1, 2, 3 the X, Y, Z texts; 4 the progress bar; 5 the hint.
inline constexpr int CoordinatePanelX = 1;
inline constexpr int HintTextPanel = 5;

// The status bar that receives the texts (opaque); while none is set every text function does
// nothing. The main window sets it when it is created.
void SetHintStatusBar(void* bar);
void* HintStatusBar();

// Hint panel := text (or empty), then the pending timers and paints are delivered.
void ShowHintText(const std::string& text);
void ClearHintText();
// X, Y, Z panels := empty, then the pending timers and paints are delivered.
void ClearCoordinateText();

// The view's matrices for picking (FetchMatrices of the camera); unusable when they are.
PICK_MATRICES ViewPickMatrices();
// PickMeshPoint of mesh at view pixel x, y (device pixels, y from the top) with the view's matrices.
int PickViewPoint(const CTriangleMesh& mesh, double x, double y, CVec3& point, int& face);

// The coordinates of the scan point under view pixel x, y into the X, Y, Z panels, or the panels
// cleared when there is none. Nothing without a status bar, with picking disabled in the view
// record or without a scan (the main window's services give the scan).
void ShowCoordinates(int x, int y);
bool IsPointPicked();
CVec3 GetPickedPoint();
// Forgets the last pick (tests, a new scan).
void ResetPickedPoint();

// " mm" in millimetres, " \"" in inches.
std::string LengthUnitText();
