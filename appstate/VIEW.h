#pragma once
// The view record: everything the 3-D view remembers (display switches, colours, the camera,
// the main window's position, the OpenGL matrices of the last frame and the state of mouse
// interactions), and the view-state file that keeps it across runs.
//
// The record is stored byte for byte as the view-state file (little-endian, packed, 3243 bytes).
// Reserved fields carry no behaviour; they keep what the file or the defaults put there and are
// copied and written back unchanged.
//
// The record is packed, so its vectors and doubles are not aligned: read a vector field by value
// (CVec3 eye = View.Camera.Eye;) and write it by assignment; never bind a reference or a pointer
// to a field, nor call a CVec3 member function on it in place (this includes passing a field to
// a function that takes a reference, such as a test macro: write +View.DisplayMode there).
//
// Plain data: no Qt and no OpenGL here. The OpenGL enumerations the record holds are written
// as numbers (GL_FLAT 7424, GL_SMOOTH 7425; display modes GL_POINTS 0, GL_LINE_LOOP 2,
// GL_TRIANGLES 4).

#include "TriMesh/CVec3.h"

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)

// The camera.
struct VIEW_PARAMETERS {
    CVec3 Eye;     // camera position, mm
    CVec3 Target;  // point looked at
    CVec3 Up;      // up vector
    double Fov;    // vertical field of view, degrees
    double Near;   // near clipping distance
    double Far;    // far clipping distance
};

struct VIEW {
    char Magic[5];             // "INFO"
    char Header[80];           // header text, zero-terminated
    int32_t Version;           // 2
    char GlVersion[80];        // OpenGL version text of the driver
    char GluVersion[80];       // GLU version text
    int32_t PixelFormat;       // pixel format index of the window
    uint8_t GlReady;           // 1 while the OpenGL context is usable
    uint8_t WindowState;       // main window at exit: 0 normal, 1 minimised, 2 maximised
    int32_t WindowWidth;       // main window rectangle at exit, pixels
    int32_t WindowHeight;
    int32_t WindowLeft;
    int32_t WindowTop;
    int32_t DisplayMode;       // scan drawing: 0 points, 2 outline, 4 shaded
    uint8_t ShowPathPoints;    // the tool path is drawn with its points
    uint8_t Rotating;          // mouse rotation in progress
    uint8_t Panning;           // mouse pan in progress
    uint8_t Zooming;           // drag zoom in progress
    uint8_t WheelZooming;      // wheel zoom in progress
    uint8_t ZoomWindowArmed;   // zoom-window rectangle being dragged
    uint8_t Resizing;          // the window is being resized
    uint8_t DynamicRendering;  // draw the scan also while the view moves
    uint8_t ShowGrid;          // draw the grid
    double GridMajor;          // major grid spacing, mm
    double GridMinor;          // minor grid spacing, mm
    float AxisLength;          // length of the world axis glyph, mm
    uint8_t RedrawRequest;     // the next paint redraws the scene
    uint8_t ShowBoundingCylinder;
    uint8_t Reserved306;
    uint8_t Perspective;       // 1 perspective, 0 parallel projection
    uint8_t Reserved308;       // set to 1 at start
    uint8_t Painting;          // re-entry guard of the paint handler
    uint8_t ShowAxis;          // draw the world axis glyph
    int32_t LastAxisView;      // code of the last view-along command
    CVec3 PickPoint;           // mouse point unprojected to the near plane
    CVec3 PickPointPrev;       // the previous such point
    CVec3 ViewDirection;       // target - eye, normalised
    CVec3 Reserved387[3];
    int32_t LastMouseX;        // last mouse position, window pixels
    int32_t LastMouseY;
    int32_t ZoomRect[4];       // zoom-window corners x0, y0, x1, y1
    uint8_t Reserved483;
    uint8_t PickingEnabled;    // the pointer hint may pick points on the scan
    uint8_t Reserved485;
    uint8_t ShowPath;          // draw the tool path
    uint8_t ShowScan;          // draw the scan
    uint8_t Reserved488;
    uint8_t Reserved489;
    double BackgroundColor[4];
    double ReservedColor522[3];
    double BoundingCylinderColor[3];
    double ToolPathColor[3];
    double ScanColor[3];
    double ReservedColor618[3];
    double ReservedColor642[3];
    double ReservedColor666[3];
    double ReservedColor690[4];
    double StopCylinderColor[4];
    double ReservedColor754[4];
    double RawstockColor[4];   // rawstock and crop preview
    double GridColor[4];
    VIEW_PARAMETERS Camera;
    int32_t Viewport[4];       // x, y, width, height of the last frame
    double ModelView[16];      // model-view matrix of the last frame, column-major
    double Projection[16];     // projection matrix of the last frame, column-major
    int32_t Reserved1218[2];
    uint8_t Reserved1226[5];
    uint8_t MouseScheme;       // 1 middle-button scheme, 0 left-button scheme
    int32_t WheelFactor;       // sign of the wheel zoom
    int32_t ShadeModel;        // GL_FLAT (7424) or GL_SMOOTH (7425)
    uint8_t Reserved1240;
    uint8_t ShowRawstock;
    uint8_t ShowStopDiameter;
    uint8_t FastRendering;     // draw the scan from vertex arrays
    uint8_t Reserved1244;
    double ReservedColor1245[4];
    double ReservedColor1277[3];
    double ReservedColor1301[3];
    uint8_t Reserved1325;      // set to 0 at start
    uint8_t Reserved1326;      // set to 1 by the pointer hint
    double ReservedColor1327[4];
    uint8_t Reserved1359;
    uint8_t Reserved1360;      // set to 0 at start
    double ReservedColor1361[4];
    uint8_t Reserved1393;      // set to 1 at start
    uint8_t Reserved1394;
    uint8_t Reserved1395[1848];
};

#pragma pack(pop)

static_assert(sizeof(VIEW_PARAMETERS) == 96, "VIEW_PARAMETERS must be 96 bytes");
static_assert(offsetof(VIEW_PARAMETERS, Eye) == 0);
static_assert(offsetof(VIEW_PARAMETERS, Target) == 24);
static_assert(offsetof(VIEW_PARAMETERS, Up) == 48);
static_assert(offsetof(VIEW_PARAMETERS, Fov) == 72);
static_assert(offsetof(VIEW_PARAMETERS, Near) == 80);
static_assert(offsetof(VIEW_PARAMETERS, Far) == 88);

static_assert(sizeof(VIEW) == 3243, "VIEW must be 3243 bytes");
static_assert(offsetof(VIEW, Magic) == 0);
static_assert(offsetof(VIEW, Header) == 5);
static_assert(offsetof(VIEW, Version) == 85);
static_assert(offsetof(VIEW, GlVersion) == 89);
static_assert(offsetof(VIEW, GluVersion) == 169);
static_assert(offsetof(VIEW, PixelFormat) == 249);
static_assert(offsetof(VIEW, GlReady) == 253);
static_assert(offsetof(VIEW, WindowState) == 254);
static_assert(offsetof(VIEW, WindowWidth) == 255);
static_assert(offsetof(VIEW, WindowHeight) == 259);
static_assert(offsetof(VIEW, WindowLeft) == 263);
static_assert(offsetof(VIEW, WindowTop) == 267);
static_assert(offsetof(VIEW, DisplayMode) == 271);
static_assert(offsetof(VIEW, ShowPathPoints) == 275);
static_assert(offsetof(VIEW, Rotating) == 276);
static_assert(offsetof(VIEW, Panning) == 277);
static_assert(offsetof(VIEW, Zooming) == 278);
static_assert(offsetof(VIEW, WheelZooming) == 279);
static_assert(offsetof(VIEW, ZoomWindowArmed) == 280);
static_assert(offsetof(VIEW, Resizing) == 281);
static_assert(offsetof(VIEW, DynamicRendering) == 282);
static_assert(offsetof(VIEW, ShowGrid) == 283);
static_assert(offsetof(VIEW, GridMajor) == 284);
static_assert(offsetof(VIEW, GridMinor) == 292);
static_assert(offsetof(VIEW, AxisLength) == 300);
static_assert(offsetof(VIEW, RedrawRequest) == 304);
static_assert(offsetof(VIEW, ShowBoundingCylinder) == 305);
static_assert(offsetof(VIEW, Reserved306) == 306);
static_assert(offsetof(VIEW, Perspective) == 307);
static_assert(offsetof(VIEW, Reserved308) == 308);
static_assert(offsetof(VIEW, Painting) == 309);
static_assert(offsetof(VIEW, ShowAxis) == 310);
static_assert(offsetof(VIEW, LastAxisView) == 311);
static_assert(offsetof(VIEW, PickPoint) == 315);
static_assert(offsetof(VIEW, PickPointPrev) == 339);
static_assert(offsetof(VIEW, ViewDirection) == 363);
static_assert(offsetof(VIEW, Reserved387) == 387);
static_assert(offsetof(VIEW, LastMouseX) == 459);
static_assert(offsetof(VIEW, LastMouseY) == 463);
static_assert(offsetof(VIEW, ZoomRect) == 467);
static_assert(offsetof(VIEW, Reserved483) == 483);
static_assert(offsetof(VIEW, PickingEnabled) == 484);
static_assert(offsetof(VIEW, Reserved485) == 485);
static_assert(offsetof(VIEW, ShowPath) == 486);
static_assert(offsetof(VIEW, ShowScan) == 487);
static_assert(offsetof(VIEW, Reserved488) == 488);
static_assert(offsetof(VIEW, Reserved489) == 489);
static_assert(offsetof(VIEW, BackgroundColor) == 490);
static_assert(offsetof(VIEW, ReservedColor522) == 522);
static_assert(offsetof(VIEW, BoundingCylinderColor) == 546);
static_assert(offsetof(VIEW, ToolPathColor) == 570);
static_assert(offsetof(VIEW, ScanColor) == 594);
static_assert(offsetof(VIEW, ReservedColor618) == 618);
static_assert(offsetof(VIEW, ReservedColor642) == 642);
static_assert(offsetof(VIEW, ReservedColor666) == 666);
static_assert(offsetof(VIEW, ReservedColor690) == 690);
static_assert(offsetof(VIEW, StopCylinderColor) == 722);
static_assert(offsetof(VIEW, ReservedColor754) == 754);
static_assert(offsetof(VIEW, RawstockColor) == 786);
static_assert(offsetof(VIEW, GridColor) == 818);
static_assert(offsetof(VIEW, Camera) == 850);
static_assert(offsetof(VIEW, Viewport) == 946);
static_assert(offsetof(VIEW, ModelView) == 962);
static_assert(offsetof(VIEW, Projection) == 1090);
static_assert(offsetof(VIEW, Reserved1218) == 1218);
static_assert(offsetof(VIEW, Reserved1226) == 1226);
static_assert(offsetof(VIEW, MouseScheme) == 1231);
static_assert(offsetof(VIEW, WheelFactor) == 1232);
static_assert(offsetof(VIEW, ShadeModel) == 1236);
static_assert(offsetof(VIEW, Reserved1240) == 1240);
static_assert(offsetof(VIEW, ShowRawstock) == 1241);
static_assert(offsetof(VIEW, ShowStopDiameter) == 1242);
static_assert(offsetof(VIEW, FastRendering) == 1243);
static_assert(offsetof(VIEW, Reserved1244) == 1244);
static_assert(offsetof(VIEW, ReservedColor1245) == 1245);
static_assert(offsetof(VIEW, ReservedColor1277) == 1277);
static_assert(offsetof(VIEW, ReservedColor1301) == 1301);
static_assert(offsetof(VIEW, Reserved1325) == 1325);
static_assert(offsetof(VIEW, Reserved1326) == 1326);
static_assert(offsetof(VIEW, ReservedColor1327) == 1327);
static_assert(offsetof(VIEW, Reserved1359) == 1359);
static_assert(offsetof(VIEW, Reserved1360) == 1360);
static_assert(offsetof(VIEW, ReservedColor1361) == 1361);
static_assert(offsetof(VIEW, Reserved1393) == 1393);
static_assert(offsetof(VIEW, Reserved1394) == 1394);
static_assert(offsetof(VIEW, Reserved1395) == 1395);

// The current view. Zero-filled until the view-state file or the defaults fill it.
extern VIEW View;

// The header text of the record and the view-state file.
inline constexpr const char* ViewHeaderText = "\nVelmarix (C) 1989-2010 - View INFO-file Version 10.0\n";
// Name of the view-state file in the program's folder unless SetViewFileName chose another.
inline constexpr const char* DefaultViewFileName = "KivoLathe.INF";

// Display modes (OpenGL primitive types) and shade models held by the record.
enum : int32_t { VIEW_POINTS = 0, VIEW_OUTLINE = 2, VIEW_SHADED = 4 };
enum : int32_t { VIEW_FLAT = 7424, VIEW_SMOOTH = 7425 };

// The defaults of the record (fields without a default untouched), then the default colours.
void SetViewDefaults();
void SetViewDefaults(VIEW& view);
// The default colours (offsets 490 to 849 and 1245 to 1394) into view.
void SetDefaultViewColors(VIEW& view);

// The file name (without folder) of the view-state file; the program's folder is put before it.
void SetViewFileName(const std::string& name);
// Full path of the view-state file: ProgramFolder() + the file name.
std::string ViewFilePath();

// Reads the view-state file into the current record. A missing, short, foreign or damaged file
// (bad camera vectors, display mode, projection, shade model, grid spacings, axis length, field
// of view, clipping distances or window rectangle) gives the defaults on the record as it was;
// a good file replaces the whole record. The run-time flags never come from a file: the mouse
// interaction flags, the paint guard and GlReady are 0 after reading.
void ReadViewFile();
// The view state at program start: ReadViewFile, then WheelFactor := 1 unless it is 1 or -1,
// GlReady := 0, PickingEnabled := 1, byte 1360 := 0.
void StartViewState();
// Writes the current record as the view-state file (temporary file, then renamed over the old
// one). 0 written; on failure the old file stays whole, the reason is shown (a target that is no
// regular file or a loop of links by its own message, else "Can't write to file \"<path>\"")
// and 1.
int WriteViewFile();

// True when view holds values that the drawing cannot use (see ReadViewFile).
bool IsViewDamaged(const VIEW& view);

// Restores or copies back a saved or edited record (view history, view-settings and colour
// dialogs): camera, display switches, colours and reserved fields come from src; the run-time
// state of dest stays: GL and window data (versions, pixel format, GlReady, window rectangle and
// state), mouse interaction flags, paint and redraw flags, pick points, mouse and zoom-window
// pixels, PickingEnabled, the matrices and viewport of the last frame, and the bytes the start-up
// and the pointer hint set.
void CopyViewSettings(VIEW& dest, const VIEW& src);

// Lets the mesh library's render arrays read the fast-rendering switch and the display mode of
// the current view and set the display mode to points for a mesh without faces. Done once
// before main() by this unit; calling it again does no harm.
void InstallViewRenderLink();

// True when any component of v is NaN.
bool IsNanVector(CVec3 v);

// Number of grid lines that DrawGrid draws on one side of an axis for a spacing over the extent
// e: lines at k * spacing for k = 1, 2, ... while k * spacing <= e, but at most MaxGridLines;
// 0 when the spacing is not a finite number above 0 or the extent is not finite.
inline constexpr int MaxGridLines = 2000;
int GridLineCount(double spacing, double extent);
