#include "TriMesh/Kappa.h"

#include "core/Progressbar.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {
const double kPi = 3.14159265358979323846;

std::vector<int> Keep(const std::vector<KAPPA_POINT>& pts, double K, double D, double W)
{
    std::vector<int> idx(pts.size() + 1, -1);
    const int n = CurvatureKeepIndices(pts.data(), static_cast<int>(pts.size()), K, D, W, 0, idx.data());
    idx.resize(n);
    return idx;
}

// n points 1 mm apart along the direction (dx, dy, dz) (a unit vector), starting at origin o.
std::vector<KAPPA_POINT> Line(int n, double dx = 1, double dy = 0, double dz = 0, double o = 0)
{
    std::vector<KAPPA_POINT> p;
    for (int i = 0; i < n; ++i) p.push_back(KAPPA_POINT{o + i * dx, o + i * dy, o + i * dz, 0});
    return p;
}

// A straight lead-in of `lead` points h apart along +y ending at (R, 0, 0), then a circular arc
// of radius R about the origin (counter-clockwise, tangent to the lead-in) with points h apart
// in arc length.
std::vector<KAPPA_POINT> LeadInAndArc(int lead, int arc, double R, double h)
{
    std::vector<KAPPA_POINT> p;
    for (int i = lead; i > 0; --i) p.push_back(KAPPA_POINT{R, -i * h, 0, 0});
    for (int i = 0; i < arc; ++i) {
        const double t = i * h / R;
        p.push_back(KAPPA_POINT{R * std::cos(t), R * std::sin(t), 0, 0});
    }
    return p;
}

DistrVector<DPOLARf3> ToPolar(const std::vector<KAPPA_POINT>& pts)
{
    DistrVector<DPOLARf3> path;
    for (const KAPPA_POINT& q : pts)
        path.PushBack(DPOLARf3{std::atan2(q.y, q.x), std::hypot(q.x, q.y), q.z, q.flags});
    return path;
}

// Gaps between consecutive kept indices that lie inside [from, to].
std::vector<int> GapsWithin(const std::vector<int>& kept, int from, int to)
{
    std::vector<int> g;
    for (size_t k = 1; k < kept.size(); ++k)
        if (kept[k - 1] >= from && kept[k] <= to) g.push_back(kept[k] - kept[k - 1]);
    return g;
}
} // namespace

TEST(Kappa, SixPointsOrFewerAreAllKept)
{
    for (int n = 1; n <= KAPPA_MIN_WINDOW; ++n) {
        std::vector<KAPPA_POINT> zig;
        for (int i = 0; i < n; ++i) zig.push_back(KAPPA_POINT{static_cast<double>(i), (i % 2) * 0.001, 0, 0});
        std::vector<int> all;
        for (int i = 0; i < n; ++i) all.push_back(i);
        EXPECT_EQ(Keep(zig, 0.1, 1000, 2), all) << n;
    }
}

TEST(Kappa, StraightLinesKeepByDistanceOnly)
{
    struct Case {
        const char* what;
        std::vector<KAPPA_POINT> pts;
        double K, D, W;
        std::vector<int> expected;
    };
    const double r = 1 / std::sqrt(3.0);
    const Case cases[] = {
        {"seven points, long gap limit", Line(7), 0.1, 1000, 2, {0, 6}},
        {"twenty points, D = W = 2", Line(20), 0.1, 2, 2, {0, 3, 6, 9, 12, 15, 18, 19}},
        {"twenty points on a space diagonal", Line(20, r, r, r), 0.1, 2, 2, {0, 3, 6, 9, 12, 15, 18, 19}},
        {"twenty points far from the origin", Line(20, 0, 0, 1, 5e4), 0.1, 2, 2, {0, 3, 6, 9, 12, 15, 18, 19}},
    };
    for (const Case& c : cases) EXPECT_EQ(Keep(c.pts, c.K, c.D, c.W), c.expected) << c.what;
}

TEST(Kappa, PassStartsTheirPredecessorsAndPassEndsAreKept)
{
    std::vector<KAPPA_POINT> p = Line(30);
    p[10].flags = DP_PASS_START;
    p[20].flags = DP_PASS_END;
    p[25].flags = DP_LAYER_START | DP_KEEP | DP_MARK10 | DP_LINK;   // bits that do not count here
    EXPECT_EQ(Keep(p, 0.1, 1000, 2), (std::vector<int>{0, 9, 10, 20, 29}));
}

TEST(Kappa, CoincidentPointsAreAllKept)
{
    std::vector<KAPPA_POINT> p(10, KAPPA_POINT{3, -2, 7, 0});
    EXPECT_EQ(Keep(p, 0.1, 1000, 2), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(Kappa, ArcKeepsPointsByAccumulatedTurning)
{
    // Radius 7.5, points 0.1 apart: curvature x step = 1/75 per point, so the sum passes
    // K = 0.1 at the 8th point after a kept one. The arc follows a lead-in of 2 m, so its arc
    // lengths are large compared with the window: the fit must not depend on them.
    const int lead = 20000, arc = 400;
    const std::vector<KAPPA_POINT> pts = LeadInAndArc(lead, arc, 7.5, 0.1);
    const std::vector<int> kept = Keep(pts, 0.1, 1e6, 0.2);
    const std::vector<int> gaps = GapsWithin(kept, lead + 20, lead + arc - 20);
    ASSERT_GE(gaps.size(), 40u);
    for (int g : gaps) EXPECT_EQ(g, 8);
    // The straight lead-in drops everything but its end.
    EXPECT_EQ(GapsWithin(kept, 0, lead - 20).size(), 0u);
}

TEST(Kappa, HelixCurvatureIsMeasuredInSpace)
{
    // Helix (5 cos t, 5 sin t, 2 t): curvature 5 / 29; with steps of 0.1 in arc length the sum
    // passes 0.1 at the 6th point (0.0862 after 5, 0.1034 after 6).
    const double a = 5, b = 2, c = std::sqrt(a * a + b * b);
    std::vector<KAPPA_POINT> pts;
    for (int i = 0; i < 600; ++i) {
        const double t = i * 0.1 / c;
        pts.push_back(KAPPA_POINT{a * std::cos(t), a * std::sin(t), b * t, 0});
    }
    const std::vector<int> gaps = GapsWithin(Keep(pts, 0.1, 1e6, 0.2), 20, 580);
    ASSERT_GE(gaps.size(), 80u);
    for (int g : gaps) EXPECT_EQ(g, 6);
}

TEST(Kappa, FitCubicRecoversPolynomials)
{
    std::vector<double> s, cube, quad;
    for (int k = 0; k <= 6; ++k) {
        s.push_back(k);
        cube.push_back(k * k * k);
        quad.push_back(2 - k + 0.5 * k * k);
    }
    double c[4];
    ASSERT_FALSE(FitCubic(7, s.data(), cube.data(), c));
    EXPECT_NEAR(c[0], 0, 1e-9); EXPECT_NEAR(c[1], 0, 1e-9); EXPECT_NEAR(c[2], 0, 1e-9); EXPECT_NEAR(c[3], 1, 1e-10);
    ASSERT_FALSE(FitCubic(7, s.data(), quad.data(), c));
    EXPECT_NEAR(c[0], 2, 1e-9); EXPECT_NEAR(c[1], -1, 1e-9); EXPECT_NEAR(c[2], 0.5, 1e-9); EXPECT_NEAR(c[3], 0, 1e-10);
    // Three distinct abscissae cannot fix a cubic.
    const double s3[] = {0, 0, 1, 1, 2, 2}, v3[] = {1, 1, 2, 2, 3, 3};
    EXPECT_TRUE(FitCubic(6, s3, v3, c));
}

TEST(Kappa, ReduceSection2DMovesWholeRecordsToTheFront)
{
    std::vector<SECTION_POINT> p;
    for (int i = 0; i < 20; ++i) p.push_back(SECTION_POINT{static_cast<float>(i), 3.0f, static_cast<std::int8_t>(i == 7 ? 8 : 0)});
    const std::vector<SECTION_POINT> before = p;
    const KAPPA_PARAM lim{0.1, 2, 2};
    const int n = ReduceSection2D(p.data(), 20, lim);
    // 7 carries bit 3 (kept without touching the distance count), so the run is 0,3,6,7,9,...
    const std::vector<int> expected{0, 3, 6, 7, 9, 12, 15, 18, 19};
    ASSERT_EQ(n, static_cast<int>(expected.size()));
    for (int k = 0; k < n; ++k) EXPECT_EQ(std::memcmp(&p[k], &before[expected[k]], sizeof(SECTION_POINT)), 0) << k;
    for (int k = n; k < 20; ++k) EXPECT_EQ(std::memcmp(&p[k], &before[k], sizeof(SECTION_POINT)), 0) << k;
}

TEST(Kappa, ReducePolarSectionShowsProgressAndAgreesWithTheCore)
{
    ScriptedUserInterface ui;
    AttachProgressBar(nullptr, 4, false, true);
    const DistrVector<DPOLARf3> path = ToPolar(LeadInAndArc(50, 100, 7.5, 0.1));
    std::vector<DPOLARf3> recs(path.begin(), path.end());
    const std::vector<DPOLARf3> before = recs;
    std::vector<KAPPA_POINT> cart;
    for (const DPOLARf3& p : recs) cart.push_back(KAPPA_POINT{p.R * std::cos(p.V), p.R * std::sin(p.V), p.Z, p.flags});
    const KAPPA_PARAM lim{0.1, 0.25, 0.2};
    const int n = ReducePolarSection(recs.data(), static_cast<int>(recs.size()), lim, 1);
    const std::vector<int> expected = Keep(cart, lim.K, lim.D, lim.W);
    ASSERT_EQ(n, static_cast<int>(expected.size()));
    for (int k = 0; k < n; ++k) EXPECT_EQ(std::memcmp(&recs[k], &before[expected[k]], sizeof(DPOLARf3)), 0) << k;
    EXPECT_GE(ui.PumpCount(), static_cast<int>(before.size()) - 1);   // a step per point
    EXPECT_EQ(ui.PanelText(5), "");                                     // ended
    EXPECT_FALSE(ui.ProgressVisible());
}

TEST(Kappa, ReducePolarPathThinsInPlaceAcrossChunks)
{
    // A spiral over a sphere-like radius, 12000 points (four chunks), with a pass start inside.
    DistrVector<DPOLARf3> path;
    for (int i = 0; i < 12000; ++i) {
        const double z = -30 + 60.0 * i / 12000;
        path.PushBack(DPOLARf3{i * 0.01, std::sqrt(40 * 40 - z * z), z, static_cast<unsigned char>(i == 5000 ? DP_PASS_START : 0)});
    }
    const DistrVector<DPOLARf3> before = path;
    std::vector<KAPPA_POINT> cart;
    for (const DPOLARf3& p : before) cart.push_back(KAPPA_POINT{p.R * std::cos(p.V), p.R * std::sin(p.V), p.Z, p.flags});
    const KAPPA_PARAM lim{0.1, 2, 2};
    const std::vector<int> expected = Keep(cart, lim.K, lim.D, lim.W);

    ASSERT_EQ(ReducePolarPath(path, lim, 0), 0);
    ASSERT_EQ(path.Size(), static_cast<int>(expected.size()));
    EXPECT_LT(path.Size(), 12000 / 2);
    for (int k = 0; k < path.Size(); ++k)
        ASSERT_EQ(std::memcmp(&path.At(k), &before.At(expected[k]), sizeof(DPOLARf3)), 0) << k;
}

namespace {
// Answers ESC at the given pump step (1-based), not before.
class EscapeAtStep : public ScriptedUserInterface {
public:
    explicit EscapeAtStep(int step) : m_step(step) {}
    bool Pump() override
    {
        const bool esc = ScriptedUserInterface::Pump();
        return esc || PumpCount() == m_step;
    }

private:
    int m_step;
};
} // namespace

TEST(Kappa, ReducePolarPathEscapeLeavesThePathUnchanged)
{
    DistrVector<DPOLARf3> path;
    for (int i = 0; i < 4000; ++i) path.PushBack(DPOLARf3{i * 0.01, 20, i * 0.05, 0});
    const DistrVector<DPOLARf3> before = path;
    const KAPPA_PARAM lim{0.1, 2, 2};
    auto unchanged = [&] {
        if (path.Size() != before.Size()) return false;
        for (int k = 0; k < path.Size(); ++k)
            if (std::memcmp(&path.At(k), &before.At(k), sizeof(DPOLARf3)) != 0) return false;
        return true;
    };
    {
        // ESC pending at the first step.
        ScriptedUserInterface ui;
        AttachProgressBar(nullptr, 4, false, true);
        ui.QueueEscape();
        EXPECT_EQ(ReducePolarPath(path, lim, 1), 1);
        EXPECT_EQ(ui.PumpCount(), 1);
        EXPECT_TRUE(unchanged());
        EXPECT_FALSE(ui.ProgressVisible());
        EXPECT_EQ(ui.PanelText(5), "");
    }
    {
        // ESC in the middle of the work (steps come every 4000 / 500 + 1 = 9 points).
        EscapeAtStep ui(200);
        AttachProgressBar(nullptr, 4, false, true);
        EXPECT_EQ(ReducePolarPath(path, lim, 1), 1);
        EXPECT_EQ(ui.PumpCount(), 200);
        EXPECT_EQ(ui.ProgressPosition(), static_cast<int>(199 * 9 * (10000.0 / 4000)));
        EXPECT_TRUE(unchanged());
        EXPECT_FALSE(ui.ProgressVisible());
    }
    {
        // Without ESC the run steps at every 9th point and thins.
        ScriptedUserInterface ui;
        AttachProgressBar(nullptr, 4, false, true);
        DistrVector<DPOLARf3> copy = path;
        ASSERT_EQ(ReducePolarPath(copy, lim, 1), 0);
        EXPECT_EQ(ui.PumpCount(), 445);   // i = 0, 9, ..., 3996
        EXPECT_EQ(ui.ProgressMaximum(), static_cast<int>((4000 - 1) * (10000.0 / 4000)));
        EXPECT_LT(copy.Size(), path.Size());
        EXPECT_FALSE(ui.ProgressVisible());
    }
    DistrVector<DPOLARf3> empty;
    EXPECT_EQ(ReducePolarPath(empty, lim, 0), 1);
    EXPECT_EQ(empty.Size(), 0);
}
