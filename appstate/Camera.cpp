// The camera of the 3-D view, its matrices, the preset views and the view history.

#include "appstate/Camera.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/Matrixop.h"
#include "appstate/VIEW.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr double Pi = 3.14159265358979323846;

// SetProjection reads these sizes only when it runs, so a resize shows in the matrices after the
// next SetProjection, not at once.
int g_clientWidth = 0;
int g_clientHeight = 0;
int g_screenWidth = 0;

// The count is the index of the newest record, not a number of free slots. The first push fills
// slot 1, and going back stops at slot 1, so slot 0 only receives what the shift in
// PushViewHistory drops into it.
VIEW g_history[ViewHistorySlots];
int g_historyCount = 0;

bool IsFiniteVector(const CVec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The unit vector of v, or fallback when v has no length.
CVec3 UnitOr(const CVec3& v, const CVec3& fallback)
{
    const double l = v.Length();
    // Written as !(l > 0.0) so that a NaN length also takes the fallback; a plain l <= 0.0 would
    // let it through.
    if (!(l > 0.0) || !std::isfinite(l))
        return fallback;
    return v / l;
}

// Model-view from the camera of the current record, and the viewing direction.
void MakeModelView()
{
    const CVec3 eye = View.Camera.Eye;
    const CVec3 target = View.Camera.Target;
    const CVec3 up = View.Camera.Up;
    double m[16];
    LookAtMatrix(eye, target, up, m);
    std::memcpy(View.ModelView, m, sizeof m);
    const CVec3 dir = target - eye;
    // When eye and target coincide, LookAtMatrix leaves the identity and ViewDirection keeps its
    // last value instead of becoming NaN.
    const double l = dir.Length();
    if (l > 0.0)
        View.ViewDirection = dir / l;
}

} // namespace

// ---- Matrices -----------------------------------------------------------------------------------

void IdentityMatrix(double m[16])
{
    // In a 4 x 4 array the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void MultiplyMatrix(const double a[16], const double b[16], double out[16])
{
    // The product is collected in r because out may be a or b; writing straight to out would
    // overwrite factors still needed for later entries.
    double r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    std::memcpy(out, r, sizeof r);
}

void LookAtMatrix(const CVec3& eye, const CVec3& target, const CVec3& up, double m[16])
{
    // The identity is set first so that both early returns below leave a valid matrix.
    IdentityMatrix(m);
    CVec3 forward = target - eye;
    const double fl = forward.Length();
    if (!(fl > 0.0))
        return;
    forward /= fl;
    CVec3 side = CrossProduct(forward, up);
    const double sl = side.Length();
    if (!(sl > 0.0))
        return;
    side /= sl;
    // No normalising is needed here: side and forward are perpendicular unit vectors, so their
    // product already has length 1.
    const CVec3 u = CrossProduct(side, forward);
    // Rows side, up, -forward; then the translation by -eye.
    m[0] = side.x;  m[4] = side.y;  m[8] = side.z;
    m[1] = u.x;     m[5] = u.y;     m[9] = u.z;
    m[2] = -forward.x; m[6] = -forward.y; m[10] = -forward.z;
    m[12] = -Dot(side, eye);
    m[13] = -Dot(u, eye);
    // The sign is positive because this row holds -forward, and the translation negates it again.
    // With eye (0, -10, 0) and target at the origin, forward is (0, 1, 0) and m[14] is -10, which
    // puts the target 10 in front of the eye on -z.
    m[14] = Dot(forward, eye);
}

void PerspectiveMatrix(double fovy, double aspect, double zNear, double zFar, double m[16])
{
    IdentityMatrix(m);
    const double radians = fovy / 2.0 * Pi / 180.0;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    // These are the divisors used below; a drawing area of width 0 arrives here as aspect 0.
    if (deltaZ == 0.0 || sine == 0.0 || aspect == 0.0)
        return;
    const double cotangent = std::cos(radians) / sine;
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -(zFar + zNear) / deltaZ;
    // This entry makes the clip w equal to the distance in front of the eye, which gives the
    // foreshortening. The 1 that the identity left in m[15] must therefore be cleared below.
    m[11] = -1.0;
    m[14] = -2.0 * zNear * zFar / deltaZ;
    m[15] = 0.0;
}

void OrthoMatrix(double left, double right, double bottom, double top, double zNear, double zFar,
                 double m[16])
{
    IdentityMatrix(m);
    // A drawing area of width 0 arrives here with left equal to right, since SetProjection
    // multiplies both by the aspect.
    if (left == right || bottom == top || zNear == zFar)
        return;
    m[0] = 2.0 / (right - left);
    m[5] = 2.0 / (top - bottom);
    m[10] = -2.0 / (zFar - zNear);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(zFar + zNear) / (zFar - zNear);
}

// ---- The drawing area -------------------------------------------------------------------------

void SetViewClientSize(int width, int height)
{
    g_clientWidth = width < 0 ? 0 : width;
    g_clientHeight = height < 0 ? 0 : height;
}

void GetViewClientSize(int& width, int& height)
{
    width = g_clientWidth;
    height = g_clientHeight;
}

void SetViewScreenWidth(int width) { g_screenWidth = width < 0 ? 0 : width; }

// ---- Projection and matrices ----------------------------------------------------------------

void SetProjection(int push)
{
    const int w = g_clientWidth;
    // A height of 0 is raised to 1 so that the aspect below never divides by zero.
    const int h = g_clientHeight == 0 ? 1 : g_clientHeight;
    View.Viewport[0] = 0;
    View.Viewport[1] = 0;
    View.Viewport[2] = w;
    View.Viewport[3] = h;

    const double fov = View.Camera.Fov;
    const double zNear = View.Camera.Near;
    const double zFar = View.Camera.Far;
    const double aspect = static_cast<double>(w) / h;
    double p[16];
    if (View.Perspective) {
        PerspectiveMatrix(fov, aspect, zNear, zFar, p);
    } else {
        // The tangent of the whole angle, not of its half.
        const double d = std::tan(fov * Pi / 180.0) * 0.64 * zNear;
        // With the start box, Near is about 1550.5, so d = tan 5° * 0.64 * 1550.5 = 86.8. The half
        // diagonal is 86.6, so the box keeps about the same size when the projection is toggled.
        OrthoMatrix(-d * aspect, d * aspect, -d, d, zNear, zFar, p);
    }
    std::memcpy(View.Projection, p, sizeof p);
    MakeModelView();
    // The push comes last so that the stored record already holds the new viewport and matrices.
    // PopViewHistory passes 0, otherwise going back would record itself as a new view.
    if (push == 1)
        PushViewHistory();
}

bool FetchMatrices()
{
    int32_t vp[4];
    std::memcpy(vp, View.Viewport, sizeof vp);
    // All four viewport numbers are compared with the screen width, the height included.
    if (g_screenWidth > 0)
        for (int32_t v : vp)
            if (v > g_screenWidth)
                return true;
    if (vp[2] <= 0 || vp[3] <= 0)
        return true;
    double p[16], mv[16];
    std::memcpy(p, View.Projection, sizeof p);
    std::memcpy(mv, View.ModelView, sizeof mv);
    bool allZeroP = true, allZeroMv = true;
    for (int i = 0; i < 16; ++i) {
        // One bad entry in either matrix is enough to reject both, while the zero test below needs
        // all 16 entries of one matrix to be 0.
        if (!std::isfinite(p[i]) || !std::isfinite(mv[i]))
            return true;
        allZeroP = allZeroP && p[i] == 0.0;
        allZeroMv = allZeroMv && mv[i] == 0.0;
    }
    return allZeroP || allZeroMv;
}

bool UnprojectPoint(double winX, double winY, double winZ, CVec3& out)
{
    int32_t vp[4];
    double p[16], mv[16], o[3];
    std::memcpy(vp, View.Viewport, sizeof vp);
    std::memcpy(p, View.Projection, sizeof p);
    std::memcpy(mv, View.ModelView, sizeof mv);
    // On failure out is left untouched, so callers must test the result before using it.
    if (!MatUnproject(winX, winY, winZ, mv, p, vp, o))
        return false;
    out = CVec3(o[0], o[1], o[2]);
    return true;
}

double PixelSize(double n)
{
    if (FetchMatrices())
        return n;
    const int32_t h = View.Viewport[3];
    CVec3 a, b;
    // Window y counts from the bottom, so h - 1 is the top row. Depth 0 puts both points on the
    // near plane, n pixels apart.
    const bool ok = UnprojectPoint(0.0, h - 1.0, 0.0, a) && UnprojectPoint(n, h - 1.0, 0.0, b);
    if (!ok || IsNanVector(a) || IsNanVector(b))
        return 30.0;
    return (a - b).Length();
}

// ---- Camera commands --------------------------------------------------------------------------

void ZoomToBox(const CVec3& boxMin, const CVec3& boxMax)
{
    if (!IsFiniteVector(boxMin) || !IsFiniteVector(boxMax))
        return;
    const CVec3 c = (boxMin + boxMax) / 2.0;
    // r is half the box diagonal, the radius of the sphere around the box, so the fit holds from
    // any viewing direction.
    const double r = (c - boxMax).Length();
    if (!(r > 0.0))
        return;
    CVec3 eye = View.Camera.Eye;
    const CVec3 target = View.Camera.Target;
    eye += c - target; // parallel move of the camera
    View.Camera.Target = c;
    View.Camera.Fov = 5.0;
    // The viewing direction stays; a camera whose eye sits on its target looks along +Y as the
    // default camera does.
    const CVec3 a = UnitOr(eye - c, CVec3(0, -1, 0));
    // For the start box r is 86.6 and tan 2.5° is 0.04366, so dist is about 1983.5. Near and Far
    // become about 1550.5 and 2416.5. Near stays positive because dist is about 22.9 r, well over
    // the 5 r taken off; changing the angle or the factor 5 must keep it so.
    const double dist = r / std::tan(View.Camera.Fov / 2.0 * Pi / 180.0);
    View.Camera.Eye = c + a * dist;
    View.Camera.Near = dist - 5.0 * r;
    View.Camera.Far = dist + 5.0 * r;
    SetProjection(1);
}

bool ZoomAllBox(const CTriangleMesh* scan, CVec3& boxMin, CVec3& boxMax)
{
    if (scan == nullptr || scan->VertexCount() <= 0)
        return false;
    const CVec3 lo = scan->GetCylBoxMin();
    const CVec3 hi = scan->GetCylBoxMax();
    // Only the radius is taken from x, and it is used on both sides of the axis. A radius of 40
    // with Z from -10 to 90 gives the box (-40, -40, -10) to (40, 40, 90).
    const double r = hi.x;
    boxMin = CVec3(-r, -r, lo.z);
    boxMax = CVec3(r, r, hi.z);
    return true;
}

bool ZoomToScan(const CTriangleMesh* scan)
{
    CVec3 lo, hi;
    if (!ZoomAllBox(scan, lo, hi))
        return false;
    ZoomToBox(lo, hi);
    return true;
}

void ZoomToStartBox() { ZoomToBox(CVec3(-50, -50, -50), CVec3(50, 50, 50)); }

void ViewAlongAxis(int code)
{
    View.LastAxisView = code;
    const CVec3 target = View.Camera.Target;
    const CVec3 eye = View.Camera.Eye;
    const double d = (target - eye).Length();
    constexpr double e = 0.0001;
    CVec3 offset, up;
    switch (code) {
    // The eye goes to the side opposite to the viewing direction: to look along -X it sits at +d
    // on X. Up must not be parallel to the offset, or LookAtMatrix returns the identity.
    case VIEW_ALONG_XN: offset = CVec3(d, 0, 0);  up = CVec3(e, e, 1); break;
    case VIEW_ALONG_XP: offset = CVec3(-d, 0, 0); up = CVec3(e, e, 1); break;
    case VIEW_ALONG_YN: offset = CVec3(0, d, 0);  up = CVec3(e, e, 1); break;
    case VIEW_ALONG_YP: offset = CVec3(0, -d, 0); up = CVec3(e, e, 1); break;
    case VIEW_ALONG_ZN: offset = CVec3(0, 0, d);  up = CVec3(e, 1, e); break;
    case VIEW_ALONG_ZP: offset = CVec3(0, 0, -d); up = CVec3(e, 1, e); break;
    default: return;
    }
    View.Camera.Eye = target + offset;
    View.Camera.Up = up;
    SetProjection(1);
}

void ViewAlongDirection(const CVec3& dir)
{
    const double l = dir.Length();
    if (!(l > 0.0))
        return;
    const CVec3 u = dir / l;
    const CVec3 target = View.Camera.Target;
    const double d = (target - CVec3(View.Camera.Eye)).Length();
    // Looking straight along Z, an up of (0, 0, 1) would be parallel to the view and leave
    // LookAtMatrix without a side vector.
    if (u == CVec3(0, 0, 1) || u == CVec3(0, 0, -1))
        View.Camera.Up = CVec3(0, 1, 0);
    else
        View.Camera.Up = CVec3(0, 0, 1);
    View.Camera.Eye = target + u * d;
    SetProjection(1);
}

void SetLatheView()
{
    const CVec3 target = View.Camera.Target;
    const double d = (target - CVec3(View.Camera.Eye)).Length();
    // With the eye on +Y and X up, the side vector comes out as +Z, so Z runs to the right on the
    // screen.
    View.Camera.Up = CVec3(1, 0, 0);
    View.Camera.Eye = target + CVec3(0, d, 0);
    SetProjection(1);
}

bool ToggleProjection()
{
    View.Perspective = View.Perspective ? 0 : 1;
    SetProjection(1);
    return View.Perspective != 0;
}

void RotateAboutAxis(const CVec3& axis, const CVec3& centre, const CVec3& point, double angle,
                     CVec3& out)
{
    const double x = axis.x, y = axis.y, z = axis.z;
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const CVec3 p = point - centre;
    const CVec3 o = centre; // copied: out may be centre as well as point
    // The signs of the sine terms make the turn clockwise: axis (0, 0, 1) and 90 degrees take (1,
    // 0, 0) about the origin to (0, -1, 0). The axis is used as given, so a length other than 1
    // would distort the result.
    out.x = o.x + (x * x * t + c) * p.x + (x * y * t + z * s) * p.y + (x * z * t - y * s) * p.z;
    out.y = o.y + (x * y * t - z * s) * p.x + (y * y * t + c) * p.y + (y * z * t + x * s) * p.z;
    out.z = o.z + (x * z * t + y * s) * p.x + (y * z * t - x * s) * p.y + (z * z * t + c) * p.z;
}

void SpinStep(double degrees)
{
    const CVec3 up = View.Camera.Up;
    const CVec3 target = View.Camera.Target;
    CVec3 eye = View.Camera.Eye;
    // Up serves as the axis without normalising, so Camera.Up must have unit length; the preset
    // views set it so to within about 1e-8.
    RotateAboutAxis(up, target, eye, degrees * Pi / 180.0, eye);
    View.Camera.Eye = eye;
    MakeModelView();
}

// ---- View history -------------------------------------------------------------------------------

void PushViewHistory()
{
    // At count 14 the records move down one slot, the count drops to 13, and the increment below
    // puts the new view into slot 14 again.
    if (g_historyCount >= ViewHistorySlots - 1) {
        for (int i = 0; i < ViewHistorySlots - 1; ++i)
            g_history[i] = g_history[i + 1];
        g_historyCount = ViewHistorySlots - 2;
    }
    ++g_historyCount;
    g_history[g_historyCount] = View;
}

bool PopViewHistory()
{
    // Slot count holds the last recorded view itself, so going back needs a second record below
    // it. With A in slot 1 and B in slot 2, one call restores A and the next returns false.
    if (g_historyCount <= 1)
        return false;
    --g_historyCount;
    CopyViewSettings(View, g_history[g_historyCount]);
    SetProjection(0);
    return true;
}

int ViewHistoryCount() { return g_historyCount; }

// Only the count is reset; the old records stay in their slots until pushes overwrite them.
void ClearViewHistory() { g_historyCount = 0; }

const VIEW& ViewHistorySlot(int slot)
{
    // Slots out of range are clamped to the nearest end, so the reference returned is always to an
    // existing record.
    if (slot < 0)
        slot = 0;
    if (slot >= ViewHistorySlots)
        slot = ViewHistorySlots - 1;
    return g_history[slot];
}
