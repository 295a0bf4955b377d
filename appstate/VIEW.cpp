// The view record, its defaults and the view-state file.

#include "appstate/VIEW.h"

#include "TriMesh/MeshRenderArrays.h"
#include "core/Diverse.h"
#include "core/SafeFile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

VIEW View;

namespace {

void ReadRenderSwitches(bool& fastRendering, int32_t& displayMode)
{
    fastRendering = View.FastRendering != 0;
    displayMode = View.DisplayMode;
}

void StoreDisplayMode(int32_t displayMode)
{
    View.DisplayMode = displayMode;
}

// The mesh library reads the view's switches through this link; it is in place before main().
[[maybe_unused]] const bool g_renderLinkInstalled = (InstallViewRenderLink(), true);

std::string g_viewFileName = DefaultViewFileName;

// The colour fields of the packed record are not aligned: they are written byte-wise.
void SetColor3(void* field, double r, double g, double b)
{
    const double c[3] = {r, g, b};
    std::memcpy(field, c, sizeof c);
}

void SetColor4(void* field, double r, double g, double b, double a)
{
    const double c[4] = {r, g, b, a};
    std::memcpy(field, c, sizeof c);
}

// Compares the zero-terminated text in a field of width bytes with text, without regard to
// ASCII letter case, up to and including the terminating zero. A field without a zero where
// text ends does not match.
bool FieldEqualsNoCase(const char* field, size_t width, const char* text)
{
    const size_t n = std::strlen(text);
    if (n + 1 > width)
        return false;
    for (size_t i = 0; i <= n; ++i) {
        const unsigned char a = static_cast<unsigned char>(field[i]);
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

bool IsFiniteVector(CVec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsPositiveFinite(double x)
{
    return std::isfinite(x) && x > 0.0;
}

// The window rectangle of a sane desktop: positive size, position within reach.
constexpr int32_t MaxWindowCoordinate = 32767;

} // namespace

void InstallViewRenderLink()
{
    RENDER_VIEW_LINK link;
    link.Read = ReadRenderSwitches;
    link.SetDisplayMode = StoreDisplayMode;
    SetRenderViewLink(link);
}

bool IsNanVector(CVec3 v)
{
    return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z);
}

void SetDefaultViewColors(VIEW& view)
{
    SetColor4(view.BackgroundColor, 49.0 / 255.0, 191.0 / 255.0, 67.0 / 255.0, 1.0);
    SetColor3(view.ReservedColor522, 0, 0, 0);
    SetColor3(view.BoundingCylinderColor, 1, 1, 1);
    SetColor3(view.ToolPathColor, 0, 0, 0);
    SetColor3(view.ScanColor, 0.9, 0.9, 0.9);
    SetColor3(view.ReservedColor618, 0, 0, 1);
    SetColor3(view.ReservedColor642, 1, 0, 0);
    SetColor3(view.ReservedColor666, 0, 0, 0);
    SetColor4(view.ReservedColor690, 0.5, 1, 1, 0.3);
    SetColor4(view.StopCylinderColor, 1, 0.5, 0.5, 0.3);
    SetColor4(view.ReservedColor754, 1, 1, 1, 0.3);
    SetColor4(view.RawstockColor, 1, 1, 0.5, 0.4);
    SetColor4(view.GridColor, 1, 1, 1, 0.2);
    SetColor4(view.ReservedColor1245, 1, 1, 1, 0.2);
    SetColor3(view.ReservedColor1277, 1, 0, 0);
    SetColor3(view.ReservedColor1301, 0, 0, 0);
    SetColor4(view.ReservedColor1327, 0.5, 1, 0.5, 0.3);
    SetColor4(view.ReservedColor1361, 196.0 / 255.0, 169.0 / 255.0, 132.0 / 255.0, 0.5);
}

void SetViewDefaults(VIEW& view)
{
    std::memcpy(view.Magic, "INFO", 5);
    // The header and its zero; the bytes after the zero stay as they were.
    std::memcpy(view.Header, ViewHeaderText, std::strlen(ViewHeaderText) + 1);
    view.Version = 2;
    view.Panning = 0;
    view.Rotating = 0;
    view.Zooming = 0;
    view.ZoomWindowArmed = 0;
    view.Resizing = 0;
    view.FastRendering = 1;
    view.DynamicRendering = 1;
    view.ShowBoundingCylinder = 1;
    view.ShowGrid = 0;
    view.GridMajor = 100.0;
    view.GridMinor = 20.0;
    view.ShowAxis = 1;
    view.AxisLength = 100.0f;
    view.WindowState = 0;
    view.WindowWidth = 800;
    view.WindowHeight = 600;
    view.WindowLeft = 10;
    view.WindowTop = 10;
    view.PickingEnabled = 1;
    view.Reserved483 = 1;
    view.Reserved485 = 0;

    const CVec3 eye(0, -1000, 0);
    const CVec3 target(0, 0, 0);
    CVec3 direction = target - eye;
    direction.Normalize();
    view.Camera.Eye = eye;
    view.Camera.Target = target;
    view.Camera.Up = CVec3(0, 0, 1);
    view.ViewDirection = direction;
    view.Camera.Fov = 5.0;
    view.Camera.Near = eye.z - 100.0;
    view.Camera.Far = eye.z + 100.0;

    view.DisplayMode = VIEW_SHADED;
    view.Perspective = 1;
    view.ShadeModel = VIEW_FLAT;
    view.ShowScan = 1;
    view.ShowPath = 1;
    view.ShowPathPoints = 1;
    view.Reserved488 = 0;
    view.ShowRawstock = 0;
    view.Reserved1394 = 1;
    view.ShowStopDiameter = 0;
    view.Reserved1240 = 1;
    view.Reserved1359 = 1;
    view.Reserved1226[3] = 0; // bytes 1229 and 1230
    view.Reserved1226[4] = 0;
    view.Reserved1244 = 1;
    view.MouseScheme = 1;
    view.WheelFactor = -1;
    view.Reserved1325 = 0;
    view.Reserved1393 = 1;
    view.Reserved1326 = 1;
    SetDefaultViewColors(view);
}

void SetViewDefaults()
{
    SetViewDefaults(View);
}

void SetViewFileName(const std::string& name)
{
    g_viewFileName = name.empty() ? std::string(DefaultViewFileName) : name;
}

std::string ViewFilePath()
{
    return ProgramFolder() + g_viewFileName;
}

bool IsViewDamaged(const VIEW& view)
{
    const VIEW_PARAMETERS& cam = view.Camera; // VIEW_PARAMETERS has alignment 1 inside the pack
    const CVec3 eye = cam.Eye, target = cam.Target, up = cam.Up;
    if (!IsFiniteVector(eye) || !IsFiniteVector(target) || !IsFiniteVector(up))
        return true;
    if ((target - eye).Length() <= 0.0 || up.Length() <= 0.0)
        return true;
    const double fov = cam.Fov, nearDist = cam.Near, farDist = cam.Far;
    if (!std::isfinite(fov) || fov <= 0.0 || fov >= 180.0)
        return true;
    if (!std::isfinite(nearDist) || !std::isfinite(farDist))
        return true;
    if (view.DisplayMode != VIEW_POINTS && view.DisplayMode != VIEW_OUTLINE &&
        view.DisplayMode != VIEW_SHADED)
        return true;
    if (view.Perspective > 1)
        return true;
    if (view.ShadeModel != VIEW_FLAT && view.ShadeModel != VIEW_SMOOTH)
        return true;
    if (!IsPositiveFinite(view.GridMajor) || !IsPositiveFinite(view.GridMinor))
        return true;
    if (!IsPositiveFinite(view.AxisLength))
        return true;
    if (view.WindowState > 2)
        return true;
    if (view.WindowWidth < 1 || view.WindowWidth > MaxWindowCoordinate || view.WindowHeight < 1 ||
        view.WindowHeight > MaxWindowCoordinate)
        return true;
    if (view.WindowLeft < -MaxWindowCoordinate || view.WindowLeft > MaxWindowCoordinate ||
        view.WindowTop < -MaxWindowCoordinate || view.WindowTop > MaxWindowCoordinate)
        return true;
    return false;
}

void ReadViewFile()
{
    // The file is read into a scratch record and taken whole only when it passes every check,
    // so a refused file never leaves its bytes in the current record.
    VIEW read;
    bool good = false;
    ReadOpen why = ReadOpen::Ok;
    if (FILE* f = OpenRegularFile(ViewFilePath(), &why)) {
        good = std::fread(&read, sizeof(VIEW), 1, f) == 1;
        std::fclose(f);
    } else if (why == ReadOpen::NotRegular) {
        NotRegularFileError(ViewFilePath()); // the defaults are used
    }
    good = good && FieldEqualsNoCase(read.Magic, sizeof read.Magic, "INFO") &&
           FieldEqualsNoCase(read.Header, sizeof read.Header, ViewHeaderText) &&
           !IsViewDamaged(read);
    if (!good) {
        SetViewDefaults(View);
        return;
    }
    View = read;
    // A record saved in the middle of an interaction must not start the run in it.
    View.Rotating = 0;
    View.Panning = 0;
    View.Zooming = 0;
    View.WheelZooming = 0;
    View.ZoomWindowArmed = 0;
    View.Resizing = 0;
    View.Painting = 0;
    View.GlReady = 0;
}

void StartViewState()
{
    ReadViewFile();
    if (View.WheelFactor != 1 && View.WheelFactor != -1)
        View.WheelFactor = 1;
    View.GlReady = 0;
    View.PickingEnabled = 1;
    View.Reserved1360 = 0;
}

int WriteViewFile()
{
    CSafeFile file;
    if (!file.Open(ViewFilePath(), "wb"))
        return WriteFailedError(ViewFilePath(), file.OpenResult());
    if (std::fwrite(&View, sizeof(VIEW), 1, file.File()) != 1) {
        file.Discard();
        return WriteFailedError(ViewFilePath(), WriteTarget::Failed);
    }
    return file.Commit() ? 0 : WriteFailedError(ViewFilePath(), WriteTarget::Failed);
}

void CopyViewSettings(VIEW& dest, const VIEW& src)
{
    if (&dest == &src)
        return;
    struct Range {
        size_t from, to; // byte range [from, to)
    };
    // The run-time state of the destination, kept across the copy.
    static constexpr Range keep[] = {
        {offsetof(VIEW, GlVersion), offsetof(VIEW, DisplayMode)},    // GL texts, pixel format, GlReady, window
        {offsetof(VIEW, Rotating), offsetof(VIEW, DynamicRendering)}, // mouse interaction flags, Resizing
        {offsetof(VIEW, RedrawRequest), offsetof(VIEW, RedrawRequest) + 1},
        {offsetof(VIEW, Reserved308), offsetof(VIEW, ShowAxis)},      // start byte 308, Painting
        {offsetof(VIEW, PickPoint), offsetof(VIEW, ViewDirection)},   // pick points
        {offsetof(VIEW, LastMouseX), offsetof(VIEW, Reserved483)},    // mouse and zoom-window pixels
        {offsetof(VIEW, PickingEnabled), offsetof(VIEW, Reserved485)},
        {offsetof(VIEW, Viewport), offsetof(VIEW, Reserved1218)},     // viewport and matrices
        {offsetof(VIEW, MouseScheme), offsetof(VIEW, ShadeModel)},     // the mouse's settings
        {offsetof(VIEW, Reserved1325), offsetof(VIEW, ReservedColor1327)},
        {offsetof(VIEW, Reserved1360), offsetof(VIEW, ReservedColor1361)},
        {offsetof(VIEW, Reserved1393), offsetof(VIEW, Reserved1394)},
    };
    unsigned char saved[sizeof(VIEW)];
    std::memcpy(saved, &dest, sizeof(VIEW));
    std::memcpy(&dest, &src, sizeof(VIEW));
    unsigned char* out = reinterpret_cast<unsigned char*>(&dest);
    for (const Range& r : keep)
        std::memcpy(out + r.from, saved + r.from, r.to - r.from);
}

int GridLineCount(double spacing, double extent)
{
    if (!IsPositiveFinite(spacing) || !std::isfinite(extent) || extent < spacing)
        return 0;
    const double n = std::floor(extent / spacing);
    return n >= MaxGridLines ? MaxGridLines : static_cast<int>(n);
}
