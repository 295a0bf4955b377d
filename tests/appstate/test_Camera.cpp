// The camera: matrices checked against the closed forms of the look-at, perspective and
// orthographic transforms, Zoom All and the preset views against hand-worked camera positions,
// the spin step and the fifteen-slot view history.

#include "appstate/Camera.h"
#include "TriMesh/Matrixop.h"
#include "appstate/VIEW.h"
#include "tests/support/MeshBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Deg = Pi / 180.0;

// World point through model-view and projection of the current record to normalised device
// coordinates, worked out here row by row.
CVec3 ToNdc(const CVec3& p)
{
    double mv[16], pr[16];
    std::memcpy(mv, View.ModelView, sizeof mv);
    std::memcpy(pr, View.Projection, sizeof pr);
    const double in[4] = {p.x, p.y, p.z, 1.0};
    double e[4], c[4];
    for (int r = 0; r < 4; ++r)
        e[r] = mv[r] * in[0] + mv[4 + r] * in[1] + mv[8 + r] * in[2] + mv[12 + r] * in[3];
    for (int r = 0; r < 4; ++r)
        c[r] = pr[r] * e[0] + pr[4 + r] * e[1] + pr[8 + r] * e[2] + pr[12 + r] * e[3];
    return CVec3(c[0] / c[3], c[1] / c[3], c[2] / c[3]);
}

void ExpectVec(CVec3 got, CVec3 want, double tol = 1e-9)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

void ExpectMatrix(const double* got, const double (&want)[16], double tol = 1e-12)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(got[i], want[i], tol) << "entry " << i;
}

void SetCamera(CVec3 eye, CVec3 target, CVec3 up, double fov, double zNear, double zFar)
{
    View.Camera.Eye = eye;
    View.Camera.Target = target;
    View.Camera.Up = up;
    View.Camera.Fov = fov;
    View.Camera.Near = zNear;
    View.Camera.Far = zFar;
}

class Camera : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&View, 0, sizeof View);
        SetViewDefaults();
        SetViewClientSize(800, 600);
        SetViewScreenWidth(0);
        ClearViewHistory();
    }
    void TearDown() override
    {
        SetViewClientSize(0, 0);
        ClearViewHistory();
    }
};

TEST(CameraMatrices, ClosedForms)
{
    double m[16];
    // Default camera: eye on -Y looking at the origin with Z up. Rows (1,0,0), (0,0,1),
    // (0,-1,0) and the eye 1000 in front.
    LookAtMatrix(CVec3(0, -1000, 0), CVec3(0, 0, 0), CVec3(0, 0, 1), m);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, -1000, 1});
    // Eye at (3, 4, 5) looking down -Z with Y up: a pure translation by -eye.
    LookAtMatrix(CVec3(3, 4, 5), CVec3(3, 4, -7), CVec3(0, 1, 0), m);
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, -4, -5, 1});
    // An up vector that is not at right angles is straightened; its length does not count.
    LookAtMatrix(CVec3(0, 0, 0), CVec3(10, 0, 0), CVec3(5, 0, 7), m);
    ExpectMatrix(m, {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1});

    // Perspective of 90 degrees, aspect 2, near 1, far 3: cot 45 = 1.
    PerspectiveMatrix(90, 2, 1, 3, m);
    ExpectMatrix(m, {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0});
    // Orthographic box -4..4, -2..2, 1..5.
    OrthoMatrix(-4, 4, -2, 2, 1, 5, m);
    ExpectMatrix(m, {0.25, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, -0.5, 0, 0, 0, -1.5, 1});

    // Degenerate inputs leave the identity, as GLU and OpenGL leave the matrix unchanged.
    const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    PerspectiveMatrix(5, 0, 1, 3, m);
    ExpectMatrix(m, id);
    OrthoMatrix(0, 0, -1, 1, 1, 2, m);
    ExpectMatrix(m, id);
    LookAtMatrix(CVec3(1, 2, 3), CVec3(1, 2, 3), CVec3(0, 0, 1), m);
    ExpectMatrix(m, id);
}

TEST(CameraMatrices, InverseTimesMatrixIsIdentity)
{
    double a[16], b[16], m[16], inv[16], prod[16];
    LookAtMatrix(CVec3(12, -700, 40), CVec3(1, 2, 3), CVec3(0.1, 0.2, 1), a);
    PerspectiveMatrix(7, 1.3, 500, 900, b);
    MultiplyMatrix(b, a, m);
    ASSERT_TRUE(MatInvert(m, inv));
    MultiplyMatrix(m, inv, prod);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(prod[i], i % 5 == 0 ? 1.0 : 0.0, 1e-9) << i;
    const double singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FALSE(MatInvert(singular, inv));
}

// Zoom All of a 100 mm cube from the default camera: the worked example.
TEST_F(Camera, ZoomToBoxOfTheStartCube)
{
    ZoomToStartBox();
    const double r = 50.0 * std::sqrt(3.0);
    const double dist = r / std::tan(2.5 * Deg);
    EXPECT_NEAR(r, 86.6025403784, 1e-9);
    EXPECT_NEAR(dist, 1983.524, 1e-3);
    EXPECT_NEAR(View.Camera.Near, 1550.511, 1e-3);
    EXPECT_NEAR(View.Camera.Far, 2416.536, 1e-3);
    EXPECT_EQ(double(View.Camera.Fov), 5.0);
    ExpectVec(View.Camera.Target, CVec3(0, 0, 0));
    ExpectVec(View.Camera.Eye, CVec3(0, -dist, 0), 1e-9);
    ExpectVec(View.Camera.Up, CVec3(0, 0, 1));
    ExpectVec(View.ViewDirection, CVec3(0, 1, 0));
    EXPECT_EQ(ViewHistoryCount(), 1); // the fit enters the history

    // The half diagonal fills the view vertically: a point r above the target on the screen's
    // vertical lies on the top edge, the target in the centre.
    ExpectVec(ToNdc(CVec3(0, 0, r)), CVec3(0, 1, ToNdc(CVec3(0, 0, r)).z), 1e-9);
    const CVec3 centre = ToNdc(CVec3(0, 0, 0));
    EXPECT_NEAR(centre.x, 0.0, 1e-12);
    EXPECT_NEAR(centre.y, 0.0, 1e-12);
    // The horizontal edge is 4/3 as far out (800 x 600).
    EXPECT_NEAR(ToNdc(CVec3(r * 4.0 / 3.0, 0, 0)).x, 1.0, 1e-9);
    // Near and far planes at depth -1 and 1.
    EXPECT_NEAR(ToNdc(CVec3(0, -dist + View.Camera.Near, 0)).z, -1.0, 1e-9);
    EXPECT_NEAR(ToNdc(CVec3(0, -dist + View.Camera.Far, 0)).z, 1.0, 1e-9);
    double vp[4] = {double(View.Viewport[0]), double(View.Viewport[1]), double(View.Viewport[2]),
                    double(View.Viewport[3])};
    EXPECT_EQ(vp[0], 0);
    EXPECT_EQ(vp[1], 0);
    EXPECT_EQ(vp[2], 800);
    EXPECT_EQ(vp[3], 600);
}

TEST_F(Camera, ZoomToBoxKeepsTheViewingDirection)
{
    SetCamera(CVec3(100, 200, 300), CVec3(100, 200, 200), CVec3(0, 1, 0), 20, 1, 1000);
    ZoomToBox(CVec3(0, 0, 0), CVec3(20, 40, 40));
    const double r = 30.0;
    const double dist = r / std::tan(2.5 * Deg);
    ExpectVec(View.Camera.Target, CVec3(10, 20, 20));
    ExpectVec(View.Camera.Eye, CVec3(10, 20, 20 + dist), 1e-9);
    EXPECT_NEAR(View.Camera.Near, dist - 150, 1e-9);
    EXPECT_NEAR(View.Camera.Far, dist + 150, 1e-9);
    ExpectVec(View.Camera.Up, CVec3(0, 1, 0));
}

TEST_F(Camera, ZoomToBoxRefusesBoxesWithoutSize)
{
    SetCamera(CVec3(1, 2, 3), CVec3(4, 5, 6), CVec3(0, 0, 1), 12, 7, 8);
    const VIEW before = View;
    ZoomToBox(CVec3(5, 5, 5), CVec3(5, 5, 5));
    ZoomToBox(CVec3(0, 0, 0), CVec3(NAN, 1, 1));
    ZoomToBox(CVec3(0, 0, 0), CVec3(INFINITY, 1, 1));
    EXPECT_EQ(std::memcmp(&before, &View, sizeof View), 0);
    EXPECT_EQ(ViewHistoryCount(), 0);

    // A camera whose eye sits on its target still gets a usable view.
    SetCamera(CVec3(0, 0, 0), CVec3(0, 0, 0), CVec3(0, 0, 1), 5, 1, 2);
    ZoomToBox(CVec3(-1, -1, -1), CVec3(1, 1, 1));
    const CVec3 eye = View.Camera.Eye;
    EXPECT_FALSE(IsNanVector(eye));
    EXPECT_NEAR(eye.y, -std::sqrt(3.0) / std::tan(2.5 * Deg), 1e-9);
    EXPECT_FALSE(FetchMatrices());
}

// Zoom All on a scan of radius 30 and height 0 to 80 fits the box (-30, -30, 0) to (30, 30, 80).
TEST_F(Camera, ZoomAllFitsTheScansCylinderBox)
{
    CTriangleMesh scan;
    scan.EnableCylinderBox();
    BuildCylinder(scan, 30.0, 0.0, 80.0, 36, 4, true);
    ASSERT_NEAR(scan.GetCylBoxMax().x, 30.0, 1e-9);
    ASSERT_TRUE(ZoomToScan(&scan));
    const double r = std::sqrt(30.0 * 30.0 * 2 + 40.0 * 40.0);
    const double dist = r / std::tan(2.5 * Deg);
    ExpectVec(View.Camera.Target, CVec3(0, 0, 40));
    ExpectVec(View.Camera.Eye, CVec3(0, -dist, 40), 1e-9);
    EXPECT_NEAR(View.Camera.Near, dist - 5 * r, 1e-9);
    EXPECT_NEAR(View.Camera.Far, dist + 5 * r, 1e-9);

    const VIEW before = View;
    EXPECT_FALSE(ZoomToScan(nullptr));
    CTriangleMesh empty;
    EXPECT_FALSE(ZoomToScan(&empty));
    EXPECT_EQ(std::memcmp(&before, &View, sizeof View), 0);
}

TEST_F(Camera, ViewAlongAxisTable)
{
    struct Case {
        int code;
        CVec3 offset; // eye - target, for a distance of 1
        CVec3 up;
    };
    const double e = 0.0001;
    const Case cases[] = {
        {VIEW_ALONG_XN, {1, 0, 0}, {e, e, 1}},  {VIEW_ALONG_XP, {-1, 0, 0}, {e, e, 1}},
        {VIEW_ALONG_YN, {0, 1, 0}, {e, e, 1}},  {VIEW_ALONG_YP, {0, -1, 0}, {e, e, 1}},
        {VIEW_ALONG_ZN, {0, 0, 1}, {e, 1, e}},  {VIEW_ALONG_ZP, {0, 0, -1}, {e, 1, e}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const CVec3 target(10, -20, 30);
        SetCamera(CVec3(13, -16, 30), target, CVec3(0, 0, 1), 5, 1, 100); // distance 5
        ClearViewHistory();
        ViewAlongAxis(c.code);
        EXPECT_EQ(+View.LastAxisView, c.code);
        ExpectVec(View.Camera.Eye, target + c.offset * 5.0, 1e-12);
        ExpectVec(View.Camera.Up, c.up, 0);
        ExpectVec(View.ViewDirection, -c.offset, 1e-12);
        EXPECT_EQ(ViewHistoryCount(), 1);
        // The view looks straight at the target: it projects to the centre.
        const CVec3 n = ToNdc(target);
        EXPECT_NEAR(n.x, 0, 1e-12);
        EXPECT_NEAR(n.y, 0, 1e-12);
    }
    // "View along -Z" shows +Y upwards on the screen and +X to the right (looking down).
    SetCamera(CVec3(0, 0, 100), CVec3(0, 0, 0), CVec3(0, 0, 1), 5, 1, 200);
    ViewAlongAxis(VIEW_ALONG_ZN);
    EXPECT_GT(ToNdc(CVec3(0, 1, 0)).y, 0);
    EXPECT_GT(ToNdc(CVec3(1, 0, 0)).x, 0);
}

TEST_F(Camera, IsoAndLatheViews)
{
    const CVec3 target(5, 6, 7);
    const CVec3 starts[] = {{5, 6, 107}, {-300, 2, 9}, {5, -994, 7}};
    for (const CVec3& eye : starts) {
        SetCamera(eye, target, CVec3(0.3, 0.4, 0.5), 5, 1, 100);
        const double d = (target - eye).Length();
        ViewIso();
        ExpectVec(View.Camera.Eye, target + CVec3(1, 1, 1) * (d / std::sqrt(3.0)), 1e-9);
        ExpectVec(View.Camera.Up, CVec3(0, 0, 1), 0);
        ViewIsoBack();
        ExpectVec(View.Camera.Eye, target + CVec3(-1, -1, 1) * (d / std::sqrt(3.0)), 1e-9);
        SetLatheView();
        ExpectVec(View.Camera.Eye, target + CVec3(0, d, 0), 1e-9);
        ExpectVec(View.Camera.Up, CVec3(1, 0, 0), 0);
    }
    // Along Z the up vector becomes +Y; a zero direction changes nothing.
    SetCamera(CVec3(0, -50, 0), CVec3(0, 0, 0), CVec3(0, 0, 1), 5, 1, 100);
    ViewAlongDirection(CVec3(0, 0, -3));
    ExpectVec(View.Camera.Eye, CVec3(0, 0, -50), 1e-12);
    ExpectVec(View.Camera.Up, CVec3(0, 1, 0), 0);
    const int pushed = ViewHistoryCount();
    const VIEW before = View;
    ViewAlongDirection(CVec3(0, 0, 0));
    EXPECT_EQ(std::memcmp(&before, &View, sizeof View), 0);
    EXPECT_EQ(ViewHistoryCount(), pushed);
}

// In parallel projection with Fov 5 and Near 1550 the visible half-height is
// tan(5 deg) * 0.64 * 1550 = 86.788... mm.
TEST_F(Camera, ParallelProjectionHalfHeight)
{
    SetViewClientSize(400, 200);
    SetCamera(CVec3(0, -2000, 0), CVec3(0, 0, 0), CVec3(0, 0, 1), 5, 1550, 2500);
    ASSERT_TRUE(ToggleProjection() == false); // defaults are perspective
    EXPECT_EQ(+View.Perspective, 0);
    const double half = std::tan(5 * Deg) * 0.64 * 1550;
    EXPECT_NEAR(half, 86.788, 1e-3);
    EXPECT_NEAR(ToNdc(CVec3(0, 0, half)).y, 1.0, 1e-12);
    EXPECT_NEAR(ToNdc(CVec3(0, 500, half)).y, 1.0, 1e-12); // no foreshortening
    EXPECT_NEAR(ToNdc(CVec3(2 * half, 0, 0)).x, 1.0, 1e-12); // aspect 2
    EXPECT_EQ(ViewHistoryCount(), 1);
    EXPECT_TRUE(ToggleProjection());
    EXPECT_EQ(+View.Perspective, 1);
    // Perspective again: a point at the half-height moves inwards as it goes away.
    EXPECT_LT(ToNdc(CVec3(0, 500, 10)).y, ToNdc(CVec3(0, 0, 10)).y);
}

TEST(CameraRotation, RotateAboutAxisTurnsClockwiseSeenFromTheTip)
{
    // A quarter turn about +Z, seen from above: (1, 0, 0) goes to (0, -1, 0).
    CVec3 out;
    RotateAboutAxis(CVec3(0, 0, 1), CVec3(0, 0, 0), CVec3(1, 0, 0), Pi / 2, out);
    ExpectVec(out, CVec3(0, -1, 0), 1e-15);

    // Against the right-handed rotation by -angle (Rodrigues), for a skew axis and centre.
    const CVec3 axis = CVec3(1, -2, 2) / 3.0;
    const CVec3 centre(4, 5, -6);
    const CVec3 p(10, -3, 7);
    for (double angle : {0.0, 0.3, 1.0, 2.5, -1.2}) {
        const double th = -angle;
        const CVec3 v = p - centre;
        const CVec3 want = centre + v * std::cos(th) + CrossProduct(axis, v) * std::sin(th) +
                           axis * (Dot(axis, v) * (1 - std::cos(th)));
        RotateAboutAxis(axis, centre, p, angle, out);
        ExpectVec(out, want, 1e-12);
        CVec3 same = p; // out may be the point itself
        RotateAboutAxis(axis, centre, same, angle, same);
        ExpectVec(same, want, 1e-12);
    }
}

// A spin step of 1 degree moves the eye on a circle about the up axis through the target.
TEST_F(Camera, SpinStepKeepsDistanceAndHeight)
{
    ZoomToStartBox();
    const int pushed = ViewHistoryCount();
    double projection[16];
    std::memcpy(projection, View.Projection, sizeof projection);
    const CVec3 target = View.Camera.Target;
    const CVec3 eye0 = View.Camera.Eye;
    const double d = (eye0 - target).Length();
    SpinStep(1.0);
    const CVec3 eye1 = View.Camera.Eye;
    ExpectVec(eye1, CVec3(-d * std::sin(Deg), -d * std::cos(Deg), 0), 1e-9);
    for (int i = 0; i < 359; ++i)
        SpinStep(1.0);
    const CVec3 eye = View.Camera.Eye;
    EXPECT_NEAR((eye - target).Length(), d, 1e-7);
    EXPECT_NEAR(eye.z, 0.0, 1e-9);
    ExpectVec(eye, eye0, 1e-6); // a full turn brings it back
    EXPECT_EQ(ViewHistoryCount(), pushed);
    EXPECT_EQ(std::memcmp(projection, View.Projection, sizeof projection), 0);
    // The model-view follows the eye: the target stays in the centre.
    SpinStep(37.0);
    const CVec3 n = ToNdc(target);
    EXPECT_NEAR(n.x, 0, 1e-12);
    EXPECT_NEAR(n.y, 0, 1e-12);
}

// Pushing 20 views and going back repeatedly restores 13 views, the newest first, then nothing.
TEST_F(Camera, HistoryKeepsFifteenSlots)
{
    for (int i = 1; i <= 20; ++i) {
        View.Camera.Fov = i;
        View.ShowGrid = static_cast<uint8_t>(i % 2);
        SetProjection(1);
    }
    EXPECT_EQ(ViewHistoryCount(), 14);
    EXPECT_EQ(double(ViewHistorySlot(0).Camera.Fov), 6.0); // the oldest views were dropped
    // Run-time state of the current record survives going back.
    View.Rotating = 1;
    View.GlReady = 1;
    View.WindowWidth = 1234;
    View.PickingEnabled = 0;
    int restored = 0;
    while (PopViewHistory()) {
        ++restored;
        const int expected = 20 - restored;
        EXPECT_EQ(double(View.Camera.Fov), double(expected));
        EXPECT_EQ(+View.ShowGrid, expected % 2);
        EXPECT_EQ(+View.Rotating, 1);
        EXPECT_EQ(+View.GlReady, 1);
        EXPECT_EQ(+View.WindowWidth, 1234);
        EXPECT_EQ(+View.PickingEnabled, 0);
    }
    EXPECT_EQ(restored, 13);
    EXPECT_EQ(ViewHistoryCount(), 1);
    EXPECT_FALSE(PopViewHistory());
    EXPECT_EQ(double(View.Camera.Fov), 7.0);
}

TEST_F(Camera, HistoryGoesBackToTheViewBeforeTheLast)
{
    EXPECT_FALSE(PopViewHistory()); // empty
    ZoomToStartBox();
    EXPECT_FALSE(PopViewHistory()); // one view: nothing to go back to
    const CVec3 eyeFit = View.Camera.Eye;
    ViewAlongAxis(VIEW_ALONG_ZN);
    ViewIso();
    EXPECT_EQ(ViewHistoryCount(), 3);
    ASSERT_TRUE(PopViewHistory());
    ExpectVec(View.Camera.Eye, CVec3(0, 0, (eyeFit).Length()), 1e-9);
    ExpectVec(View.Camera.Up, CVec3(0.0001, 1, 0.0001), 0);
    // The matrices were made again from the restored camera (without pushing).
    EXPECT_GT(ToNdc(CVec3(0, 10, 0)).y, 0.0);
    EXPECT_NEAR(ToNdc(CVec3(0, 10, 0)).x, 0.0, 1e-4); // the up vector leans by 0.0001
    EXPECT_EQ(ViewHistoryCount(), 2);
    ASSERT_TRUE(PopViewHistory());
    ExpectVec(View.Camera.Eye, eyeFit, 1e-9);
    EXPECT_FALSE(PopViewHistory());
}

TEST_F(Camera, FetchMatricesReportsUnusableMatrices)
{
    SetViewClientSize(0, 0); // no window size yet
    ZoomToStartBox();
    EXPECT_TRUE(FetchMatrices());
    EXPECT_EQ(PixelSize(7.0), 7.0);

    SetViewClientSize(800, 600);
    SetProjection(0);
    EXPECT_FALSE(FetchMatrices());
    SetViewScreenWidth(700); // the viewport is wider than the screen
    EXPECT_TRUE(FetchMatrices());
    SetViewScreenWidth(1280);
    EXPECT_FALSE(FetchMatrices());

    std::memset(View.Projection, 0, sizeof View.Projection);
    EXPECT_TRUE(FetchMatrices());
    SetProjection(0);
    std::memset(View.ModelView, 0, sizeof View.ModelView);
    EXPECT_TRUE(FetchMatrices());
    SetProjection(0);
    View.ModelView[3] = NAN;
    EXPECT_TRUE(FetchMatrices());
    SetViewScreenWidth(0);
}

TEST_F(Camera, UnprojectAndPixelSize)
{
    ZoomToStartBox();
    // Window point of a world point, worked out here; unprojecting gives the point back.
    const CVec3 world(20, -10, 30);
    const CVec3 n = ToNdc(world);
    const double wx = (n.x + 1) / 2 * 800, wy = (n.y + 1) / 2 * 600, wz = (n.z + 1) / 2;
    CVec3 back;
    ASSERT_TRUE(UnprojectPoint(wx, wy, wz, back));
    ExpectVec(back, world, 1e-6);
    // The window centre at depth 0 lies on the near plane straight ahead.
    ASSERT_TRUE(UnprojectPoint(400, 300, 0, back));
    const double dist = View.Camera.Near;
    const CVec3 eye = View.Camera.Eye;
    ExpectVec(back, eye + CVec3(0, dist, 0), 1e-6);
    // One pixel at the near plane: the near plane's visible height over the window height.
    const double want = 2 * dist * std::tan(2.5 * Deg) / 600;
    EXPECT_NEAR(PixelSize(1), want, 1e-9);
    EXPECT_NEAR(PixelSize(50), 50 * want, 1e-7);
}

} // namespace
