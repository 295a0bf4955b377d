// Drawing of the 3-D scene.

#include "app/SceneDrawing.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/MeshRenderArrays.h"
#include "appstate/Camera.h"
#include "app/Coordinatsystemopengl.h"
#include "appstate/MainWindowServices.h"
#include "appstate/VIEW.h"
#include "core/CUserInterface.h"
#include "lathe/Cnc.h"
#include "lathe/Pathlib.h"

#include "lathe/gl/Cylinderopengl.h"
#include "lathe/gl/ToolPathDrawing.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr double TwoPi = 6.283185307179586;
// Largest chord error of the cylinder and disc tessellation, mm.
constexpr double ChordError = 0.05;

SceneSource g_source;
CCoorSys g_worldGlyph;

// Colour fields of the packed record, copied out.
// Colour fields of the packed record are not aligned: copied out byte-wise (3 or 4 doubles;
// alpha 1 for three).
void ReadColor(const void* field, size_t bytes, double out[4])
{
    // Alpha is set before the copy: a field of three doubles (24 bytes) leaves it at 1, one of
    // four (32 bytes) overwrites it. A larger field would run past out.
    out[3] = 1.0;
    std::memcpy(out, field, bytes);
}

void SetHint(const char* text)
{
    // Painting never runs the event loop: the text only is set.
    UI().SetPanelText(SceneHintPanel, text);
}

// State shared by the shells, discs and boxes. Depth writes are off so that a transparent face
// does not hide what is drawn behind it later, and culling is off so that the far inner side shows
// too. Every call needs its EndTransparent, or the next opaque drawing inherits this state.
void BeginTransparent()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDepthFunc(GL_LEQUAL);
}

void EndTransparent()
{
    // These are the fixed values of SetupViewLighting, not whatever was set before
    // BeginTransparent, so a caller that had lighting or culling off finds them on afterwards.
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
}

// Half angle whose chord stays within the chord error of a circle of radius r, doubled.
double ChordAngle(double r)
{
    // The gap between arc and chord is r * (1 - cos h) for the half angle h, so cos h = (r -
    // ChordError) / r. For r = 10 that is 0.995, h is about 0.100 and the result about 0.200 rad.
    // The clamps keep acos within its domain for radii below half the chord error.
    double c = (r - ChordError) / r;
    if (c < -1.0)
        c = -1.0;
    if (c > 1.0)
        c = 1.0;
    return 2.0 * std::acos(c);
}

void DrawScan(CTriangleMesh* scan)
{
    if (View.ShowScan == 1 && (!ViewIsMoving() || View.DynamicRendering == 1))
        scan->Render();
}

// Lines parallel to one axis in the plane z = 0, k * spacing for k = 1, 2, ... on both sides.
void GridLines(double spacing, double e, bool alongX)
{
    // The line k = 0 is left to DrawGrid, which draws it in a colour of its own. With spacing 10,
    // e = 100 and a count of 10, the lines run from -90 to 100.
    const int count = GridLineCount(spacing, e);
    if (count <= 0)
        return;
    // The negative side stops short of -e itself.
    const int negative = count * spacing == e ? count - 1 : count;
    glBegin(GL_LINES);
    for (int k = 1; k <= count; ++k) {
        const double v = k * spacing;
        if (alongX) {
            glVertex3d(-e, v, 0);
            glVertex3d(e, v, 0);
        } else {
            glVertex3d(v, -e, 0);
            glVertex3d(v, e, 0);
        }
    }
    for (int k = 1; k <= negative; ++k) {
        const double v = -k * spacing;
        if (alongX) {
            glVertex3d(-e, v, 0);
            glVertex3d(e, v, 0);
        } else {
            glVertex3d(v, -e, 0);
            glVertex3d(v, e, 0);
        }
    }
    glEnd();
}

} // namespace

SceneSource SetSceneSource(SceneSource source)
{
    // After the swap the parameter holds the old source, which goes back to the caller so that it
    // can be installed again later.
    std::swap(g_source, source);
    return source;
}

SCENE_CONTENT CurrentSceneContent()
{
    if (g_source)
        return g_source();
    // Without a source only the scan is filled in; modifyDrawing and cropPreview keep their false
    // defaults, so DrawScene takes the normal path.
    SCENE_CONTENT content;
    if (IMainWindowServices* services = MainServices())
        content.scan = services->CurrentScan();
    return content;
}

// ---- Set-up -----------------------------------------------------------------------------------

void SetupViewLighting()
{
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    double bg[4];
    ReadColor(View.BackgroundColor, sizeof View.BackgroundColor, bg);
    glClearColor(GLclampf(bg[0]), GLclampf(bg[1]), GLclampf(bg[2]), GLclampf(bg[3]));

    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat diffuse[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    const GLfloat specular[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 50.0f);

    // Given with the identity model-view: the light sits just behind the camera and moves with it.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The fourth component 1 makes this a point light at a position; 0 would make it a direction.
    const GLfloat position[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glPopMatrix();
    const GLfloat modelAmbient[4] = {0.05f, 0.05f, 0.05f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, modelAmbient);

    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    // The tracked parameters are chosen before tracking is enabled, because enabling copies the
    // current colour into them at once. From then on glColor calls replace the ambient and diffuse
    // values given above, while specular and shininess stay.
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(View.ShadeModel == VIEW_SMOOTH ? GL_SMOOTH : GL_FLAT);
}

void BuildWorldAxisGlyph()
{
    // Position and length have to be set before Build. DrawAxisGlyphs later compares the stored
    // length with the view record to decide whether to come back here.
    g_worldGlyph.SetPosition(CVec3(0, 0, 0));
    g_worldGlyph.SetLength(View.AxisLength);
    g_worldGlyph.Build();
}

void ReleaseWorldAxisGlyph() { g_worldGlyph.Release(); }

bool WorldAxisGlyphBuilt() { return g_worldGlyph.IsBuilt(); }

double WorldAxisGlyphLength() { return g_worldGlyph.IsBuilt() ? g_worldGlyph.Length() : 0.0; }

void ReleaseSceneObjects()
{
    ReleaseWorldAxisGlyph();
    ReleaseSupportCylinders();
}

// ---- The scene ------------------------------------------------------------------------------

bool ViewIsMoving()
{
    // DrawScan and the tool path in DrawSceneNormal ask this, while the rawstock, the stop
    // cylinder and the grid are drawn during movement as well.
    return View.Rotating == 1 || View.Panning == 1 || View.Zooming == 1 || View.WheelZooming == 1 ||
           View.Resizing == 1;
}

void ClearView()
{
    // The colour dialog may have changed the background since the set-up.
    double bg[4];
    ReadColor(View.BackgroundColor, sizeof View.BackgroundColor, bg);
    glClearColor(GLclampf(bg[0]), GLclampf(bg[1]), GLclampf(bg[2]), GLclampf(bg[3]));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DrawScene(const SCENE_CONTENT& content)
{
    // Set again for each frame because the record's shade model may have changed since
    // SetupViewLighting.
    glShadeModel(View.ShadeModel == VIEW_SMOOTH ? GL_SMOOTH : GL_FLAT);
    ClearView();
    DrawAxisGlyphs();
    // With no scan, or one without vertices, the frame holds just the glyphs and the grid. The
    // functions called below rely on this check and use the scan pointer without testing it.
    if (content.scan != nullptr && content.scan->VertexCount() > 0) {
        if (View.ShowBoundingCylinder == 1)
            DrawBoundingCylinder(content.scan->GetCylBoxMin(), content.scan->GetCylBoxMax());
        if (content.modifyDrawing)
            DrawSceneModify(content);
        else
            DrawSceneNormal(content);
    }
    // The grid comes last because it is blended with the colours already in the frame.
    if (View.ShowGrid == 1)
        DrawGrid();
}

void DrawAxisGlyphs()
{
    // A small glyph near the lower left corner, 50 pixels long, made for this frame only.
    CVec3 corner;
    // FetchMatrices reports success as false, hence the negation. When any of the three tests
    // fails, the corner glyph is left out of this frame and the rest of the scene is still drawn.
    if (!FetchMatrices() && UnprojectPoint(50.0, 70.0, 0.5, corner) && !IsNanVector(corner)) {
        CCoorSys glyph;
        glyph.SetPosition(corner);
        // The scene length of 50 pixels is worked out anew for each frame, so the glyph keeps its
        // size on the screen when the zoom changes.
        glyph.SetLength(50.0 * PixelSize(1.0));
        glyph.Build();
        glyph.Draw();
        glyph.Release();
    }
    if (View.ShowAxis == 1) {
        // The record may have brought another length (a view restored from the history).
        if (!g_worldGlyph.IsBuilt() || g_worldGlyph.Length() != static_cast<double>(View.AxisLength))
            BuildWorldAxisGlyph();
        g_worldGlyph.Draw();
    }
}

void DrawSceneNormal(const SCENE_CONTENT& content)
{
    CTriangleMesh* scan = content.scan;
    // Supports, scan and tool path go before the transparent shells: the shells blend over what is
    // already in the frame and leave no depth behind, so anything drawn after them would paint
    // over them.
    DrawSupports();
    DrawScan(scan);

    const Cnc& tool = CncRecord;
    if (View.ShowPath == 1 && !ViewIsMoving() && ToolPath.Size() > 0) {
        // The x of the cylinder box is a radius, so its maximum is the scan's outer radius; a box
        // rawstock takes MaxRadius instead.
        const double radius = tool.boxStock ? scan->MaxRadius() : scan->GetCylBoxMax().x;
        SetHint("Rendering tool path...");
        DrawToolPath(ToolPath, radius, tool);
        SetHint("");
    }

    if (View.ShowRawstock == 1) {
        double rgba[4];
        ReadColor(View.RawstockColor, sizeof View.RawstockColor, rgba);
        if (tool.boxStock) {
            CVec3 min, max;
            RawstockBox(*scan, tool, min, max);
            // 79 is 0x4F, that is 0x01 + 0x02 + 0x04 + 0x08 + 0x40: the four side faces and the
            // edges parallel to Z, leaving the two Z faces open.
            DrawBoxFaces(min, max, rgba, 79);
        } else {
            // The height comes from the scan's box and the radius from its cylinder box: an outer
            // radius of 40 with a stockAllowance of 2 gives a shell of radius 42.
            const CVec3 lo = scan->GetBoxMin(), hi = scan->GetBoxMax();
            DrawFullCylinderShell(lo.z, hi.z, scan->GetCylBoxMax().x + tool.stockAllowance, rgba);
        }
    }
    if (View.ShowStopDiameter == 1) {
        double rgba[4];
        ReadColor(View.StopCylinderColor, sizeof View.StopCylinderColor, rgba);
        // A stopRadius below 0.05 draws nothing, since CylinderShellSegments then returns 0.
        DrawFullCylinderShell(scan->GetCylBoxMin().z, scan->GetCylBoxMax().z, tool.stopRadius, rgba);
    }
}

void DrawSceneModify(const SCENE_CONTENT& content)
{
    CTriangleMesh* scan = content.scan;
    DrawScan(scan);
    // The crop planes are shown as two discs across the scan's outer radius, in the rawstock's
    // colour.
    if (content.cropPreview) {
        double rgba[4];
        ReadColor(View.RawstockColor, sizeof View.RawstockColor, rgba);
        const double r = scan->GetCylBoxMax().x;
        DrawDisc(content.cropMinZ, r, rgba);
        DrawDisc(content.cropMaxZ, r, rgba);
    }
}

void DrawBoundingCylinder(const CVec3& lo, const CVec3& hi)
{
    const double r0 = lo.x, a0 = lo.y, z0 = lo.z;
    const double r1 = hi.x, a1 = hi.y, z1 = hi.z;
    glDisable(GL_LIGHTING);
    double rgb[4];
    ReadColor(View.BoundingCylinderColor, sizeof View.BoundingCylinderColor, rgb);
    glColor3d(rgb[0], rgb[1], rgb[2]);
    // Each arc gets up to 50 equal steps. The loop stops before a1 and the strip then ends with a
    // vertex at exactly a1, so rounding in i * step can neither overshoot the end nor miss it.
    const double step = (a1 - a0) / 50.0;
    const double strips[4][2] = {{r0, z0}, {r1, z0}, {r0, z1}, {r1, z1}};
    for (const auto& s : strips) {
        glBegin(GL_LINE_STRIP);
        if (step > 0.0)
            for (int i = 0; i <= 50; ++i) {
                const double a = a0 + i * step;
                if (!(a < a1))
                    break;
                glVertex3d(s[0] * std::cos(a), s[0] * std::sin(a), s[1]);
            }
        glVertex3d(s[0] * std::cos(a1), s[0] * std::sin(a1), s[1]);
        glEnd();
    }
    glBegin(GL_LINES);
    // Pairs of angle and radius here, but angle and height in the radial table below and radius
    // and height in the strips above.
    const double vertical[4][2] = {{a0, r0}, {a0, r1}, {a1, r0}, {a1, r1}};
    for (const auto& v : vertical) {
        glVertex3d(v[1] * std::cos(v[0]), v[1] * std::sin(v[0]), z0);
        glVertex3d(v[1] * std::cos(v[0]), v[1] * std::sin(v[0]), z1);
    }
    const double radial[4][2] = {{a0, z0}, {a1, z0}, {a0, z1}, {a1, z1}};
    for (const auto& v : radial) {
        glVertex3d(r0 * std::cos(v[0]), r0 * std::sin(v[0]), v[1]);
        glVertex3d(r1 * std::cos(v[0]), r1 * std::sin(v[0]), v[1]);
    }
    glEnd();
    // The scan is drawn next and needs the lighting back.
    glEnable(GL_LIGHTING);
}

void DrawGrid()
{
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    double rgba[4];
    ReadColor(View.GridColor, sizeof View.GridColor, rgba);
    glColor4dv(rgba);
    // Half the side of the square grid, twice the depth between the clipping planes: Near = 1 and
    // Far = 501 give lines from -1000 to 1000.
    const double e = 2.0 * (View.Camera.Far - View.Camera.Near);
    if (std::isfinite(e) && e > 0.0) {
        const double major = View.GridMajor, minor = View.GridMinor;
        // The line width cannot change between glBegin and glEnd, so each GridLines call opens its
        // own pair. Major lines go first: where a minor line falls on one, its equal depth fails
        // the GL_LESS test and it is not blended on top.
        glLineWidth(2);
        GridLines(major, e, true);
        glLineWidth(1);
        GridLines(minor, e, true);
        glLineWidth(2);
        GridLines(major, e, false);
        glLineWidth(1);
        GridLines(minor, e, false);
        glBegin(GL_LINES);
        glColor3d(0, 1, 1);
        glVertex3d(-e, 0, 0);
        glVertex3d(e, 0, 0);
        glColor3d(1, 0, 1);
        glVertex3d(0, -e, 0);
        glVertex3d(0, e, 0);
        glEnd();
    }
    // Outside the if, so the state is put back even when the extent was refused.
    glLineWidth(1);
    glDisable(GL_BLEND);
    glEnable(GL_LIGHTING);
}

int CylinderShellSegments(double a0, double a1, double r)
{
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!(r >= ChordError) || !std::isfinite(r))
        return 0;
    const double s = ChordAngle(r);
    // The quotient is rounded down after adding 1, so the segments are never wider than the chord
    // angle. A full turn at r = 10 gives 31.4 + 1, hence 32.
    const double n = std::floor((a1 - a0) / s + 1.0);
    if (!(n >= 1.0))
        return 0;
    // The cap is applied before the cast: for a huge radius the chord angle can round to 0 and n
    // become infinite, which does not fit an int.
    return n > MaxShellSegments ? MaxShellSegments : static_cast<int>(n);
}

int DiscSegments(double r)
{
    if (!(r >= ChordError) || !std::isfinite(r))
        return 0;
    const double n = std::floor(TwoPi / ChordAngle(r));
    if (!(n >= 1.0))
        return 0;
    return n > MaxShellSegments ? MaxShellSegments : static_cast<int>(n);
}

void DrawCylinderShell(double z0, double z1, double a0, double a1, double r, const double rgba[4])
{
    const int n = CylinderShellSegments(a0, a1, r);
    if (n <= 0)
        return;
    // The range is divided again by the whole number n, so the last segment ends at a1.
    const double s = (a1 - a0) / n;
    BeginTransparent();
    glColor4dv(rgba);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < n; ++i) {
        const double t0 = a0 + i * s, t1 = a0 + (i + 1) * s;
        const double c0 = r * std::cos(t0), s0 = r * std::sin(t0);
        const double c1 = r * std::cos(t1), s1 = r * std::sin(t1);
        // Two triangles for each segment. Their winding does not matter, as BeginTransparent turns
        // culling off.
        glVertex3d(c0, s0, z0);
        glVertex3d(c0, s0, z1);
        glVertex3d(c1, s1, z0);
        glVertex3d(c1, s1, z0);
        glVertex3d(c0, s0, z1);
        glVertex3d(c1, s1, z1);
    }
    glEnd();
    EndTransparent();
}

void DrawFullCylinderShell(double z0, double z1, double r, const double rgba[4])
{
    DrawCylinderShell(z0, z1, 0.0, TwoPi, r, rgba);
}

void DrawDisc(double z, double r, const double rgba[4])
{
    const int n = DiscSegments(r);
    // Leaving before BeginTransparent keeps the OpenGL state untouched when there is nothing to
    // draw.
    if (n <= 0)
        return;
    const double d = TwoPi / n;
    BeginTransparent();
    glColor4dv(rgba);
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < n; ++i) {
        glVertex3d(0, 0, z);
        glVertex3d(r * std::cos(i * d), r * std::sin(i * d), z);
        glVertex3d(r * std::cos((i + 1) * d), r * std::sin((i + 1) * d), z);
    }
    glEnd();
    EndTransparent();
}

void DrawBoxFaces(const CVec3& min, const CVec3& max, const double rgba[4], int mask)
{
    // Corners of each face, in the drawing order 0x04, 0x08, 0x01, 0x02, 0x20, 0x10.
    const double x0 = min.x, y0 = min.y, z0 = min.z, x1 = max.x, y1 = max.y, z1 = max.z;
    struct Face {
        int bit;
        double c[4][3];
    };
    // The corners of each face run counter-clockwise as seen from outside the box. Keep that order
    // if culling is ever to apply here.
    const Face faces[] = {
        {0x04, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}},
        {0x08, {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}},
        {0x01, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}},
        {0x02, {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}},
        {0x20, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}},
        {0x10, {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}},
    };
    BeginTransparent();
    for (const Face& f : faces) {
        if (!(mask & f.bit))
            continue;
        glColor4dv(rgba);
        glBegin(GL_POLYGON);
        for (const auto& c : f.c)
            glVertex3dv(c);
        glEnd();
        // The outline uses the same corners with alpha 1, so the edges stand out against the
        // blended face.
        glColor4d(rgba[0], rgba[1], rgba[2], 1.0);
        glBegin(GL_LINE_LOOP);
        for (const auto& c : f.c)
            glVertex3dv(c);
        glEnd();
    }
    // This bit gives the upright edges even when no side face is selected; with side faces they
    // coincide with the outlines.
    if (mask & 0x40) {
        glColor4d(rgba[0], rgba[1], rgba[2], 1.0);
        glBegin(GL_LINES);
        const double xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (const auto& p : xy) {
            glVertex3d(p[0], p[1], z0);
            glVertex3d(p[0], p[1], z1);
        }
        glEnd();
    }
    EndTransparent();
}

void RawstockBox(const CTriangleMesh& scan, const PARM& tool, CVec3& min, CVec3& max)
{
    const double addX = tool.addX, addY = tool.addY;
    min = scan.GetBoxMin();
    max = scan.GetBoxMax();
    // Half goes to each side, so addX is the total growth: x from -20 to 20 with addX = 10 becomes
    // -25 to 25. The z range stays the scan's own.
    min.x -= addX / 2.0;
    min.y -= addY / 2.0;
    max.x += addX / 2.0;
    max.y += addY / 2.0;
}

// ---- View menu switches -------------------------------------------------------------------------

void SetShowScanAndPath(bool scan, bool path)
{
    View.ShowScan = scan ? 1 : 0;
    View.ShowPath = path ? 1 : 0;
}

void ToggleShowPathPoints() { View.ShowPathPoints = View.ShowPathPoints ? 0 : 1; }

void SetScanDisplayMode(int32_t mode, CTriangleMesh* scan)
{
    // The mode is recorded even without a scan or fast rendering; only the array work below
    // depends on them.
    View.DisplayMode = mode;
    if (scan == nullptr || scan->VertexCount() <= 0 || !View.FastRendering)
        return;
    // A mesh without faces is drawn as points whatever the mode.
    const int32_t drawn = scan->FaceCount() > 0 ? mode : VIEW_POINTS;
    if (!RenderArraysMatch(*scan, drawn)) {
        // For a mesh with faces the requested mode is written back after PrepareRendering,
        // whatever that call leaves in the record. Without faces, the value it leaves stays.
        const int32_t wanted = View.DisplayMode;
        scan->PrepareRendering(); // a failure leaves the arrays empty: drawn without them
        if (scan->FaceCount() > 0)
            View.DisplayMode = wanted;
    }
}

void RebuildScanRenderArrays(CTriangleMesh* scan)
{
    if (scan == nullptr)
        return;
    scan->FreeRenderArrays();
    scan->PrepareRendering();
}

void FollowRestoredView(const VIEW& before, CTriangleMesh* scan)
{
    // View already holds the restored record here. A change of FastRendering rebuilds the arrays
    // outright, so the display mode is compared only when that setting is unchanged.
    if (scan != nullptr && scan->VertexCount() > 0) {
        if (View.FastRendering != before.FastRendering)
            RebuildScanRenderArrays(scan);
        else if (View.DisplayMode != before.DisplayMode)
            SetScanDisplayMode(View.DisplayMode, scan);
        if (std::memcmp(View.ScanColor, before.ScanColor, sizeof View.ScanColor) != 0)
            ApplyScanColor(scan);
    }
}

void ApplyScanColor(CTriangleMesh* scan)
{
    if (scan == nullptr)
        return;
    float rgba[4];
    // Read first for its alpha, which is passed back below; the alpha that ReadColor puts in c[3]
    // is not used.
    scan->GetColor(rgba);
    double c[4];
    ReadColor(View.ScanColor, sizeof View.ScanColor, c);
    scan->SetColor(float(c[0]), float(c[1]), float(c[2]), rgba[3]);
}
