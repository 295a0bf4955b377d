#pragma once
// Drawing of the 3-D scene with the OpenGL context that is current: the axis glyphs, the scan's
// bounding cylinder, the scan, the tool path, the supports, the rawstock, the stop cylinder, the
// crop preview and the grid. The view widget (app/TOpenGLView.h) calls DrawScene from its paint
// handler with its context current and the camera's matrices loaded; nothing here runs the
// event loop or takes an event from the queue.
//
// What the scene shows besides the view record comes from the scene source that the main window
// installs (the current scan, the modify-drawing switch and the crop preview); the tool path and
// the tool record are the program's globals of the machining library.

#include "TriMesh/CVec3.h"

#include <cstdint>
#include <functional>

class CTriangleMesh;
struct PARM;
struct VIEW;

// What the main window's document adds to the scene.
struct SCENE_CONTENT {
    CTriangleMesh* scan = nullptr; // the current scan, or none
    bool modifyDrawing = false;    // a modify window is open: the scan alone (and the crop preview)
    bool cropPreview = false;      // the crop window shows its two planes
    double cropMinZ = 0.0;
    double cropMaxZ = 0.0;
};
using SceneSource = std::function<SCENE_CONTENT()>;
// Installs the source (the main window at start-up); returns the previous one. Without a source
// the scene is the scan of the installed main-window services, if any.
SceneSource SetSceneSource(SceneSource source);
SCENE_CONTENT CurrentSceneContent();

// Status-bar panel of the hint texts.
inline constexpr int SceneHintPanel = 5;

// ---- Set-up -----------------------------------------------------------------------------------

// The fixed OpenGL state of the view: depth test, back-face culling, clear colour, material,
// light 0 just behind the camera, colour material and the shade model of the view record.
void SetupViewLighting();
// The world axis glyph at the origin with the view's AxisLength (built again by the
// view-settings dialog); released by CloseOpenGL.
void BuildWorldAxisGlyph();
void ReleaseWorldAxisGlyph();
bool WorldAxisGlyphBuilt();
// Length of the built world glyph (0 while it is not built). Drawing builds it again whenever the
// view's AxisLength is another, so the glyph always follows the record.
double WorldAxisGlyphLength();
// Frees every OpenGL object the scene keeps between frames (world glyph, support cylinders);
// the view's context must be current. Called before the context goes away and at exit.
void ReleaseSceneObjects();

// ---- The scene ------------------------------------------------------------------------------

// True while the view moves (rotating, panning, zooming, wheel zooming or resizing): the tool path
// is left out, the scan drawn only with DynamicRendering.
bool ViewIsMoving();
// The paint's drawing: clear, glyphs, bounding cylinder and scan scene, grid. The matrices of
// the view record must be loaded.
void DrawScene(const SCENE_CONTENT& content);
void ClearView();
void DrawAxisGlyphs();
void DrawSceneNormal(const SCENE_CONTENT& content);
void DrawSceneModify(const SCENE_CONTENT& content);
// lo = (r0, a0, z0), hi = (r1, a1, z1) in cylinder coordinates (radius, angle, height).
void DrawBoundingCylinder(const CVec3& lo, const CVec3& hi);
void DrawGrid();

// Transparent solids (blending, no lighting, no depth writes, no culling while they draw).
void DrawCylinderShell(double z0, double z1, double a0, double a1, double r, const double rgba[4]);
void DrawFullCylinderShell(double z0, double z1, double r, const double rgba[4]);
void DrawDisc(double z, double r, const double rgba[4]);
// mask bits: 0x01 x = min.x, 0x02 x = max.x, 0x04 y = min.y, 0x08 y = max.y, 0x10 z = min.z,
// 0x20 z = max.z, 0x40 the four edges parallel to Z.
void DrawBoxFaces(const CVec3& min, const CVec3& max, const double rgba[4], int mask);

// Segments of a cylinder shell from a0 to a1 whose chords stay within 0.05 mm of the arc (0 below
// a radius of 0.05 or for an empty range; at most MaxShellSegments).
inline constexpr int MaxShellSegments = 100000;
int CylinderShellSegments(double a0, double a1, double r);
// Segments of a full disc the same way.
int DiscSegments(double r);

// The rawstock's box for a box rawstock: the scan's placed box widened by addX / 2 and addY / 2
// on each side in x and y.
void RawstockBox(const CTriangleMesh& scan, const PARM& tool, CVec3& min, CVec3& max);

// ---- View menu switches (the menu handlers then call RequestRedraw) --------------------------

// "Scan and Tool path" (1, 1), "Only Scan" (1, 0), "Only Tool path" (0, 1).
void SetShowScanAndPath(bool scan, bool path);
// "Points in Tool path".
void ToggleShowPathPoints();
// "Points" (0), "Outline" (2), "Shaded" (4). With a scan drawn from render arrays that hold the
// other kind of data (points against faces), the arrays are built again for the new mode; when
// that fails the scan is drawn without them, so it never vanishes.
void SetScanDisplayMode(int32_t mode, CTriangleMesh* scan);
// After the view-settings dialog: the render arrays again (fast rendering may have changed) and
// the world glyph with the new axis length (needs the view's context current for the glyph).
void RebuildScanRenderArrays(CTriangleMesh* scan);
// After the colour dialog: the scan's colour := the view's ScanColor (its alpha stays).
void ApplyScanColor(CTriangleMesh* scan);
// After the view record was replaced by a restored one (the view history), what was made from
// its fields follows them: the scan's render arrays (fast rendering, display mode) and its
// colour. (The world glyph follows AxisLength when it is drawn.) before: the record as it was.
void FollowRestoredView(const VIEW& before, CTriangleMesh* scan);
