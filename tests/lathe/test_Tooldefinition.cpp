// Tool outlines: the worked examples by hand, the arcs checked against their circles and
// tangents, the chord counts against the sagitta, and the degenerate sizes that must give no
// outline (never a number that is not finite, never more points than the tables hold).

#include "lathe/Tooldefinition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using Pts = std::vector<std::pair<double, double>>;

Pts PointsOf(const T_TOOLPROFILE& p)
{
    Pts v;
    for (int i = 0; i < p.count; ++i)
        v.emplace_back(p.radius[i], p.height[i]);
    return v;
}

void ExpectPoints(const T_TOOLPROFILE& p, const Pts& want, double tol)
{
    ASSERT_EQ(p.count, static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(p.radius[i], want[i].first, tol) << "point " << i;
        EXPECT_NEAR(p.height[i], want[i].second, tol) << "point " << i;
    }
}

// The outline is sound: tip first, every number finite, radii never decreasing.
void ExpectSoundOutline(const T_TOOLPROFILE& p)
{
    ASSERT_GE(p.count, 2);
    ASSERT_LE(p.count, TOOLPROFILE_POINTS);
    EXPECT_EQ(p.radius[0], 0.0);
    EXPECT_EQ(p.height[0], 0.0);
    for (int i = 0; i < p.count; ++i) {
        ASSERT_TRUE(std::isfinite(p.radius[i]) && std::isfinite(p.height[i])) << i;
        if (i > 0) {
            EXPECT_GE(p.radius[i], p.radius[i - 1] - 1e-9) << i;
        }
    }
}

// Sagitta of a chord between two points of a circle of radius f.
double Sagitta(double f, double r0, double h0, double r1, double h1)
{
    const double half = 0.5 * std::hypot(r1 - r0, h1 - h0);
    return f - std::sqrt(std::max(0.0, f * f - half * half));
}

// Points first..last lie on the circle (cr, ch, f); every chord's sagitta is within tol, and the
// chords are as few as the tolerance allows: one chord fewer over the same sweep would exceed it.
void ExpectArc(const T_TOOLPROFILE& p, int first, int last, double cr, double ch, double f, double tol)
{
    double sweep = 0.0;
    for (int i = first; i <= last; ++i)
        EXPECT_NEAR(std::hypot(p.radius[i] - cr, p.height[i] - ch), f, 1e-9) << "point " << i << " on the arc";
    for (int i = first; i < last; ++i) {
        EXPECT_LE(Sagitta(f, p.radius[i], p.height[i], p.radius[i + 1], p.height[i + 1]), tol + 1e-12);
        const double a0 = std::atan2(p.height[i] - ch, p.radius[i] - cr);
        const double a1 = std::atan2(p.height[i + 1] - ch, p.radius[i + 1] - cr);
        EXPECT_GT(a1, a0) << "the arc runs upwards from the bottom";
        sweep += a1 - a0;
    }
    const int chords = last - first;
    if (chords > 1) {
        EXPECT_GT(f * (1.0 - std::cos(sweep / (2.0 * (chords - 1)))), tol) << "one chord fewer would do";
    }
}

// ---- Chord counts ------------------------------------------------------------------------

TEST(ArcChordCount, QuarterCircleCountsOfTheRule)
{
    // Radius -> number of chords for a quarter circle at 0.05 mm.
    const std::pair<double, int> cases[] = {
        {0.1707, 1}, {0.17, 1}, {0.171, 2}, {0.5, 2}, {1.0, 3}, {3.0, 5}, {5.0, 6}, {10.0, 8}, {100.0, 25},
    };
    for (auto [f, n] : cases)
        EXPECT_EQ(ArcChordCount(f, kPi / 2, 0.05, 1000), n) << "radius " << f;
}

TEST(ArcChordCount, DegenerateArgumentsGiveNoCount)
{
    // A radius smaller than half the tolerance would take acos out of its range: clamped to one chord.
    EXPECT_EQ(ArcChordCount(0.01, kPi / 2, 0.05, 1000), 1);
    EXPECT_EQ(ArcChordCount(0.0, kPi / 2, 0.05, 1000), -1);
    EXPECT_EQ(ArcChordCount(-1.0, kPi / 2, 0.05, 1000), -1);
    EXPECT_EQ(ArcChordCount(kNaN, kPi / 2, 0.05, 1000), -1);
    EXPECT_EQ(ArcChordCount(5.0, kPi / 2, 0.0, 1000), -1);
    EXPECT_EQ(ArcChordCount(5.0, kPi / 2, kNaN, 1000), -1);
    EXPECT_EQ(ArcChordCount(5.0, kInf, 0.05, 1000), -1);
    // A tolerance far below the double's resolution of 1 - tol / f: no step, no count.
    EXPECT_EQ(ArcChordCount(1e6, kPi / 2, 1e-30, 1000), -1);
    // The limit refuses counts above it.
    EXPECT_EQ(ArcChordCount(100.0, kPi / 2, 0.05, 24), -1);
    EXPECT_EQ(ArcChordCount(100.0, kPi / 2, 0.05, 25), 25);
}

// ---- Ball end and bull nose --------------------------------------------------------------

TEST(BallEnd, SixMillimetreBallOfTheWorkedExample)
{
    const T_TOOLPROFILE p = BuildBallEndProfile(3.0, 0.0, 0.05);
    ExpectPoints(p, {{0, 0}, {0.9271, 0.1468}, {1.7634, 0.5729}, {2.4271, 1.2366}, {2.8532, 2.0729}, {3, 3}}, 5e-5);
    ExpectSoundOutline(p);
    ExpectArc(p, 0, 5, 0.0, 3.0, 3.0, 0.05);
}

TEST(BullNose, TenMillimetreToolWithOneMillimetreTipOfTheWorkedExample)
{
    const T_TOOLPROFILE p = BuildBullNoseProfile(5.0, 1.0, 0.0, 0.05);
    ExpectPoints(p, {{0, 0}, {4, 0}, {4.5, 1 - std::sqrt(3.0) / 2}, {4 + std::sqrt(3.0) / 2, 0.5}, {5, 1}}, 1e-12);
    ExpectArc(p, 1, 4, 4.0, 1.0, 1.0, 0.05);
}

TEST(BullNose, MaterialLeftEnlargesTheArcAboutTheSameCentre)
{
    // Tool radius 5, tip radius 1, material left 0.5: arc of radius 1.5 centred at (4, 1.5)
    // (the tool's centre (4, 1) raised by m, since the enlarged tip lies m below the real one).
    const T_TOOLPROFILE p = BuildBullNoseProfile(5.0, 1.0, 0.5, 0.05);
    ExpectSoundOutline(p);
    const int n = ArcChordCount(1.5, kPi / 2, 0.05, 1000);
    ASSERT_EQ(p.count, n + 2);
    EXPECT_DOUBLE_EQ(p.radius[1], 4.0);
    EXPECT_DOUBLE_EQ(p.height[1], 0.0);
    EXPECT_DOUBLE_EQ(p.radius[p.count - 1], 5.5);
    EXPECT_DOUBLE_EQ(p.height[p.count - 1], 1.5);
    ExpectArc(p, 1, p.count - 1, 4.0, 1.5, 1.5, 0.05);

    // A negative material left shrinks it: the ball of radius 3 with m = -1 is the ball of radius 2.
    const Pts shrunk = PointsOf(BuildBallEndProfile(3.0, -1.0, 0.05));
    const Pts plain = PointsOf(BuildBallEndProfile(2.0, 0.0, 0.05));
    ASSERT_EQ(shrunk.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_NEAR(shrunk[i].first, plain[i].first, 1e-12);
        EXPECT_NEAR(shrunk[i].second, plain[i].second, 1e-12);
    }
}

TEST(BallEnd, SmallestBallsAroundTheTwoChordLimit)
{
    EXPECT_EQ(BuildBallEndProfile(0.17, 0.0, 0.05).count, 0);
    const T_TOOLPROFILE p = BuildBallEndProfile(0.171, 0.0, 0.05);
    ASSERT_EQ(p.count, 3); // tip, one arc point, top of the arc
    ExpectArc(p, 0, 2, 0.0, 0.171, 0.171, 0.05);
    // The same radius reached through the material left.
    EXPECT_EQ(BuildBallEndProfile(0.1, 0.07, 0.05).count, 0);
    EXPECT_EQ(BuildBallEndProfile(0.1, 0.071, 0.05).count, 3);
}

TEST(BullNose, DegenerateSizesGiveNoOutline)
{
    struct Case {
        double R, r, m, tol;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0.05},   // no tool
        {3.0, 1.0, -3.0, 0.05},  // material left eats the tool
        {3.0, 1.0, -1.0, 0.05},  // tip radius 0
        {3.0, -1.0, 0.0, 0.05},  // negative tip radius
        {3.0, 4.0, 0.0, 0.05},   // tip radius beyond the tool radius: the arc would cross the axis
        {kNaN, 1.0, 0.0, 0.05},  // numbers that are not finite
        {3.0, kNaN, 0.0, 0.05},
        {3.0, 1.0, kNaN, 0.05},
        {kInf, 1.0, 0.0, 0.05},
        {3.0, 1.0, 0.0, 0.0},    // no tolerance: no chord count
        {3.0, 1.0, 0.0, -0.05},
        {3.0, 1.0, 0.0, kNaN},
        {0.01, 0.01, 0.0, 0.05}, // far below half the tolerance (acos argument below -1)
    };
    for (const Case& c : cases) {
        BuildBallEndProfile(3.0, 0.0, 0.05); // a valid outline first: it must not survive
        const T_TOOLPROFILE p = BuildBullNoseProfile(c.R, c.r, c.m, c.tol);
        EXPECT_EQ(p.count, 0) << c.R << " " << c.r << " " << c.m << " " << c.tol;
        EXPECT_EQ(CurrentToolProfile().count, 0);
    }
}

TEST(BullNose, OutlinesBeyondTheTablesAreRefusedNotWrittenPast)
{
    // Chord count for a quarter circle grows like sqrt(f): find radii on both sides of the
    // table's limit (ball: n + 1 points, bull nose: n + 2).
    auto chords = [](double f) { return ArcChordCount(f, kPi / 2, 0.05, 1 << 30); };
    double lo = 100.0, hi = 1e9; // chords(lo) small, chords(hi) huge
    while (hi - lo > 1e-6 * hi) {
        const double mid = 0.5 * (lo + hi);
        (chords(mid) <= TOOLPROFILE_POINTS - 1 ? lo : hi) = mid;
    }
    ASSERT_EQ(chords(lo), TOOLPROFILE_POINTS - 1);
    // The largest ball that fits fills the tables exactly.
    const T_TOOLPROFILE full = BuildBallEndProfile(lo, 0.0, 0.05);
    ASSERT_EQ(full.count, TOOLPROFILE_POINTS);
    ExpectSoundOutline(full);
    EXPECT_DOUBLE_EQ(full.radius[TOOLPROFILE_POINTS - 1], lo);
    // One chord more does not fit; nor does the bull nose of the same corner (one point more).
    EXPECT_EQ(BuildBallEndProfile(hi, 0.0, 0.05).count, 0);
    EXPECT_EQ(BuildBullNoseProfile(lo + 1.0, lo, 0.0, 0.05).count, 0);
    EXPECT_EQ(BuildBallEndProfile(1e12, 0.0, 0.05).count, 0);
}

// ---- Flat end, core drill, conic flat end --------------------------------------------------

TEST(FlatEnd, WidthGrowsByRootTwoTimesTheMaterialLeft)
{
    ExpectPoints(BuildFlatEndProfile(3.0, 0.0), {{0, 0}, {3, 0}}, 0.0);
    ExpectPoints(BuildFlatEndProfile(3.0, 0.5), {{0, 0}, {3 + 0.5 * std::sqrt(2.0), 0}}, 1e-15);
    ExpectPoints(BuildFlatEndProfile(3.0, -1.0), {{0, 0}, {3 - std::sqrt(2.0), 0}}, 1e-15);
    EXPECT_EQ(BuildFlatEndProfile(3.0, -3.0).count, 0); // 3 - 4.243 < 0
    EXPECT_EQ(BuildFlatEndProfile(0.0, 0.0).count, 0);
    EXPECT_EQ(BuildFlatEndProfile(kNaN, 0.0).count, 0);
    EXPECT_EQ(BuildFlatEndProfile(3.0, kInf).count, 0);
}

TEST(CoreDrill, MaterialLeftIsNotApplied)
{
    ExpectPoints(BuildCoreDrillProfile(12.5), {{0, 0}, {12.5, 0}}, 0.0);
    EXPECT_EQ(BuildCoreDrillProfile(0.0).count, 0);
    EXPECT_EQ(BuildCoreDrillProfile(-2.0).count, 0);
    EXPECT_EQ(BuildCoreDrillProfile(kNaN).count, 0);
}

TEST(ConicFlat, ThreePointOutlineAndItsRefusals)
{
    // Top radius 5, bottom radius 1, length 20, material left 0.5: L is not enlarged.
    ExpectPoints(BuildConicFlatProfile(5.0, 1.0, 20.0, 0.5), {{0, 0}, {1.5, 0}, {5.5, 20}}, 0.0);
    // Engraving tool: bottom radius 0.1.
    ExpectPoints(BuildConicFlatProfile(3.0, 0.1, 10.0, 0.0), {{0, 0}, {0.1, 0}, {3, 10}}, 0.0);
    // A straight side (equal radii) is still an outline.
    ExpectPoints(BuildConicFlatProfile(2.0, 2.0, 5.0, 0.0), {{0, 0}, {2, 0}, {2, 5}}, 0.0);
    const double refused[][4] = {
        {1.0, 1.5, 20.0, 0.0},  // bottom wider than top
        {5.0, 1.0, 0.0, 0.0},   // no length
        {5.0, 1.0, -3.0, 0.0},
        {5.0, 1.0, 20.0, -1.0}, // bottom radius plus material left is 0
        {5.0, 1.0, kNaN, 0.0},
        {kInf, 1.0, 20.0, 0.0},
    };
    for (const auto& c : refused)
        EXPECT_EQ(BuildConicFlatProfile(c[0], c[1], c[2], c[3]).count, 0) << c[0] << " " << c[1] << " " << c[2];
}

// ---- Conic bull nose ---------------------------------------------------------------------

// Checks a conic bull nose of top radius R', bottom radius r2', corner radius rc', length L
// against its geometry: the flat bottom, the corner arc tangent to the bottom and to the cone
// side, the tangent point on the side, then the top point.
void ExpectConicBullNose(const T_TOOLPROFILE& p, double Rp, double r2p, double rcp, double L)
{
    ExpectSoundOutline(p);
    ASSERT_GE(p.count, 5);
    const int last = p.count - 1;
    EXPECT_DOUBLE_EQ(p.radius[last], Rp);
    EXPECT_DOUBLE_EQ(p.height[last], L);
    // The arc starts at the bottom, straight below its centre.
    const double xc = p.radius[1];
    EXPECT_NEAR(p.height[1], 0.0, 1e-12);
    // The centre is rc' away from the cone side (the line through (r2', 0) and (R', L)), inside it.
    const double dr = Rp - r2p;
    const double dist = (L * (xc - r2p) - dr * rcp) / std::hypot(dr, L);
    EXPECT_NEAR(dist, -rcp, 1e-9) << "corner arc tangent to the cone side";
    ExpectArc(p, 1, last - 1, xc, rcp, rcp, TOOLPROFILE_TOLERANCE);
    // The tangent point lies on the side, where the radius from the centre is perpendicular to it.
    const double tr = p.radius[last - 1], th = p.height[last - 1];
    EXPECT_NEAR(L * (tr - r2p) - dr * th, 0.0, 1e-9 * std::hypot(dr, L));
    EXPECT_NEAR((tr - xc) * dr + (th - rcp) * L, 0.0, 1e-9 * std::hypot(dr, L));
}

TEST(ConicBullNose, ArcMeetsBottomAndConeSide)
{
    struct Case {
        double R, r2, rc, L, m;
    };
    const Case cases[] = {
        {5.0, 3.0, 1.0, 10.0, 0.0},
        {5.0, 3.0, 1.0, 10.0, 0.3},
        {10.0, 2.0, 1.5, 40.0, 0.0},
        {4.0, 1.0, 0.8, 6.0, -0.2},
        {3.0, 2.5, 2.0, 25.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.R << " " << c.r2 << " " << c.rc << " " << c.L << " " << c.m);
        const T_TOOLPROFILE p = BuildConicBullNoseProfile(c.R, c.r2, c.rc, c.L, c.m, 0.05);
        ExpectConicBullNose(p, c.R + c.m, c.r2 + c.m, c.rc + c.m, c.L);
    }
}

TEST(ConicBullNose, HandWorkedExample)
{
    // R = 5, r2 = 3, rc = 1, L = 10. Side slope k = 5, the side's unit normal (10, -2)/sqrt(104);
    // the centre at height 1 lies 1 inside the side: xc = 3 + 1/5 - sqrt(104)/10 = 2.180196...
    // The tangent point is the centre plus the normal: (xc + 10/sqrt(104), 1 - 2/sqrt(104)).
    const double s = std::sqrt(104.0);
    const double xc = 3.0 + 0.2 - s / 10.0;
    const T_TOOLPROFILE p = BuildConicBullNoseProfile(5.0, 3.0, 1.0, 10.0, 0.0, 0.05);
    // Sweep asin(10 / sqrt(104)) = 1.3734 rad: 3 chords of a 1 mm arc (step 0.6351 rad).
    ASSERT_EQ(p.count, 3 + 3);
    EXPECT_NEAR(p.radius[1], xc, 1e-12);
    EXPECT_NEAR(p.radius[4], xc + 10.0 / s, 1e-12);
    EXPECT_NEAR(p.height[4], 1.0 - 2.0 / s, 1e-12);
    EXPECT_EQ(p.radius[5], 5.0);
    EXPECT_EQ(p.height[5], 10.0);
}

TEST(ConicBullNose, StraightSideIsTheBullNoseWithItsShank)
{
    // Equal top and bottom radii divide by zero in the slope; the outline is the bull nose of
    // the same corner followed by the straight side up to L.
    const T_TOOLPROFILE p = BuildConicBullNoseProfile(5.0, 5.0, 1.0, 12.0, 0.0, 0.05);
    ExpectSoundOutline(p);
    const Pts conic = PointsOf(p);
    const Pts bull = PointsOf(BuildBullNoseProfile(5.0, 1.0, 0.0, 0.05));
    ASSERT_EQ(conic.size(), bull.size() + 1);
    for (size_t i = 0; i < bull.size(); ++i) {
        EXPECT_NEAR(conic[i].first, bull[i].first, 1e-12) << i;
        EXPECT_NEAR(conic[i].second, bull[i].second, 1e-12) << i;
    }
    EXPECT_EQ(conic.back(), std::make_pair(5.0, 12.0));
}

TEST(ConicBullNose, DegenerateSizesGiveNoOutline)
{
    struct Case {
        double R, r2, rc, L, m, tol;
    };
    const Case cases[] = {
        {5.0, 3.0, 0.0, 10.0, 0.0, 0.05},   // no corner
        {5.0, 3.0, 6.0, 10.0, 0.0, 0.05},   // corner radius beyond the top radius
        {5.0, 3.0, 1.0, 0.0, 0.0, 0.05},    // no length
        {5.0, 0.0, 1.0, 10.0, 0.0, 0.05},   // no bottom radius
        {5.0, 3.0, 1.0, 10.0, -1.0, 0.05},  // material left eats the corner
        {5.0, 3.0, 0.1, 10.0, 0.0, 0.05},   // one chord only
        {5.0, 3.0, 1.0, kNaN, 0.0, 0.05},
        {5.0, 3.0, 1.0, 10.0, kNaN, 0.05},
        {kInf, 3.0, 1.0, 10.0, 0.0, 0.05},
        {5.0, 3.0, 1.0, 10.0, 0.0, 0.0},
        {5.0, 0.2, 4.9, 10.0, 0.0, 0.05},   // the corner's centre would lie behind the axis
    };
    for (const Case& c : cases) {
        const T_TOOLPROFILE p = BuildConicBullNoseProfile(c.R, c.r2, c.rc, c.L, c.m, c.tol);
        EXPECT_EQ(p.count, 0) << c.R << " " << c.r2 << " " << c.rc << " " << c.L << " " << c.m;
    }
}

// ---- Conic ball end ----------------------------------------------------------------------

TEST(ConicBall, BallTangentToTheLineToTheTop)
{
    struct Case {
        double r, R, L, m;
    };
    const Case cases[] = {{2.0, 4.0, 10.0, 0.0}, {2.0, 4.0, 10.0, 0.5}, {0.5, 3.0, 30.0, 0.0}, {3.0, 3.0, 20.0, 0.0},
                          {1.0, 1.5, 4.0, -0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.R << " " << c.L << " " << c.m);
        const double rp = c.r + c.m, Rp = c.R + c.m;
        const T_TOOLPROFILE p = BuildConicBallProfile(c.r, c.R, c.L, c.m, 0.05);
        ExpectSoundOutline(p);
        const int last = p.count - 1;
        EXPECT_DOUBLE_EQ(p.radius[last], Rp);
        EXPECT_DOUBLE_EQ(p.height[last], c.L);
        ExpectArc(p, 0, last - 1, 0.0, rp, rp, 0.05);
        const double tr = p.radius[last - 1], th = p.height[last - 1];
        EXPECT_NEAR(tr * (Rp - tr) + (th - rp) * (c.L - th), 0.0, 1e-9 * c.L) << "tangent at T";
    }
}

TEST(ConicBall, HandWorkedExample)
{
    // r = 2, R = 4, L = 10: A = 4, B = 8, D^2 = 80, p = -16, q = -60, disc = 19456,
    // sin(phi) = (sqrt(19456) + 16) / 160.
    const double sphi = (std::sqrt(19456.0) + 16.0) / 160.0;
    const double cphi = std::sqrt(1.0 - sphi * sphi);
    const T_TOOLPROFILE p = BuildConicBallProfile(2.0, 4.0, 10.0, 0.0, 0.05);
    // phi = 1.3324 rad; a 2 mm ball needs steps of 0.4474 rad: 3 chords, points n + 2 = 5.
    ASSERT_EQ(p.count, 5);
    EXPECT_NEAR(p.radius[3], 2.0 * sphi, 1e-12);
    EXPECT_NEAR(p.height[3], 2.0 - 2.0 * cphi, 1e-12);
    EXPECT_NEAR(p.radius[1], 2.0 * std::sin(std::asin(sphi) / 3.0), 1e-12);
    EXPECT_NEAR(p.height[1], 2.0 - 2.0 * std::cos(std::asin(sphi) / 3.0), 1e-12);
}

TEST(ConicBall, DegenerateSizesGiveNoOutline)
{
    const double cases[][5] = {
        {0.0, 4.0, 10.0, 0.0, 0.05},
        {2.0, 0.0, 10.0, 0.0, 0.05},
        {2.0, 4.0, 0.0, 0.0, 0.05},
        {2.0, 4.0, 10.0, -2.0, 0.05},
        {0.1, 4.0, 10.0, 0.0, 0.05},    // one chord only
        {2.0, 4.0, kNaN, 0.0, 0.05},
        {kNaN, 4.0, 10.0, 0.0, 0.05},
        {2.0, 4.0, 10.0, 0.0, 0.0},
        {5.0, 1.0, 1.0, 0.0, 0.05},     // the top point lies inside the ball: no tangent
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildConicBallProfile(c[0], c[1], c[2], c[3], c[4]).count, 0)
            << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
}

// ---- Saw blade ---------------------------------------------------------------------------

TEST(Saw, WidthAndRadiusWithMaterialLeft)
{
    struct Case {
        double R, w, m, width, radius;
    };
    const Case cases[] = {
        {100.0, 3.0, 0.0, 3.0, 100.0},
        {100.0, 3.0, 0.5, 3.0 + std::sqrt(2.0), 100.5},
        {100.0, 3.0, -0.5, 3.0 - std::sqrt(2.0), 99.5},
        {100.0, 3.0, -2.0, 3.0 - 4.0 * std::sqrt(2.0), 0.0}, // width <= 0: invalid, width kept
        {1.0, 3.0, -1.0, 3.0 - 2.0 * std::sqrt(2.0), 0.0},   // radius 0
        {0.0, 3.0, 0.0, 3.0, 0.0},
    };
    for (const Case& c : cases) {
        const T_SAWPROFILE s = BuildSawProfile(c.R, c.w, c.m);
        EXPECT_NEAR(s.width, c.width, 1e-12) << c.R << " " << c.w << " " << c.m;
        EXPECT_EQ(s.radius, c.radius) << c.R << " " << c.w << " " << c.m;
    }
    EXPECT_EQ(BuildSawProfile(kNaN, 3.0, 0.0).radius, 0.0);
    EXPECT_EQ(BuildSawProfile(100.0, kInf, 0.0).radius, 0.0);
}

// ---- Gouge check -------------------------------------------------------------------------

TEST(GougeCheck, AppendsTheHolderStepOrInvalidates)
{
    T_TOOLPROFILE p = BuildBallEndProfile(3.0, 0.0, 0.05);
    p = AddGougeCheckToProfile(p, 20.0, 8.0);
    ASSERT_EQ(p.count, 8);
    EXPECT_DOUBLE_EQ(p.radius[6], 3.01);
    EXPECT_DOUBLE_EQ(p.height[6], 20.0);
    EXPECT_DOUBLE_EQ(p.radius[7], 8.0);
    EXPECT_DOUBLE_EQ(p.height[7], 20.0);

    // Holder exactly at the top of the outline and exactly as wide as the tool: still valid.
    EXPECT_EQ(AddGougeCheckToProfile(BuildBallEndProfile(3.0, 0.0, 0.05), 3.0, 3.0).count, 8);
    // Too low, too narrow, not finite.
    EXPECT_EQ(AddGougeCheckToProfile(BuildBallEndProfile(3.0, 0.0, 0.05), 2.99, 8.0).count, 0);
    EXPECT_EQ(AddGougeCheckToProfile(BuildBallEndProfile(3.0, 0.0, 0.05), 20.0, 2.99).count, 0);
    EXPECT_EQ(AddGougeCheckToProfile(BuildBallEndProfile(3.0, 0.0, 0.05), kNaN, 8.0).count, 0);
    EXPECT_EQ(AddGougeCheckToProfile(BuildBallEndProfile(3.0, 0.0, 0.05), 20.0, kInf).count, 0);
    EXPECT_EQ(CurrentToolProfile().count, 0);
    // An invalid outline stays invalid and gets no points.
    EXPECT_EQ(AddGougeCheckToProfile(BuildBallEndProfile(0.1, 0.0, 0.05), 20.0, 8.0).count, 0);
}

TEST(GougeCheck, FullTablesTakeNoMorePoints)
{
    auto chords = [](double f) { return ArcChordCount(f, kPi / 2, 0.05, 1 << 30); };
    double lo = 100.0, hi = 1e9;
    while (hi - lo > 1e-6 * hi) {
        const double mid = 0.5 * (lo + hi);
        (chords(mid) <= TOOLPROFILE_POINTS - 1 ? lo : hi) = mid;
    }
    T_TOOLPROFILE p = BuildBallEndProfile(lo, 0.0, 0.05);
    ASSERT_EQ(p.count, TOOLPROFILE_POINTS);
    EXPECT_EQ(AddGougeCheckToProfile(p, 2 * lo, 2 * lo).count, 0);
    // Two points below the limit there is room.
    p = BuildFlatEndProfile(3.0, 0.0);
    EXPECT_EQ(AddGougeCheckToProfile(p, 5.0, 5.0).count, 4);
}

// ---- Storage -----------------------------------------------------------------------------

TEST(ToolProfileStorage, InitFreeAndRebuild)
{
    InitToolProfile();
    T_TOOLPROFILE p = CurrentToolProfile();
    EXPECT_NE(p.radius, nullptr);
    EXPECT_NE(p.height, nullptr);
    EXPECT_EQ(p.count, 0);
    FreeToolProfile();
    p = CurrentToolProfile();
    EXPECT_EQ(p.radius, nullptr);
    EXPECT_EQ(p.height, nullptr);
    EXPECT_EQ(p.count, 0);
    // A builder after the tables were freed allocates them again.
    p = BuildFlatEndProfile(2.0, 0.0);
    ASSERT_NE(p.radius, nullptr);
    EXPECT_EQ(p.count, 2);
    // A new outline overwrites the previous one in the same tables.
    const T_TOOLPROFILE q = BuildCoreDrillProfile(7.0);
    EXPECT_EQ(q.radius, p.radius);
    EXPECT_EQ(p.radius[1], 7.0);
    FreeToolProfile();
}

} // namespace
