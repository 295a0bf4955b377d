/*
 * Checks a linear solver and a filter that cuts short spikes out of a row of section points,
 * mostly with tables of worked cases. The solver returns true when it fails, so only a false
 * result comes with a solution. SolveLinearSystem works on the global LinearSystemMatrix, while
 * the other two forms take the caller's matrix, with right-hand sides in the columns after the n
 * coefficients. The filter compacts the points in place, so the tests read back only the surviving
 * count.
 */
#include "TriMesh/Scannerfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {
// Fills the first n rows of m from a row-major list of n x (n + 1) numbers.
void Fill(LinearSystemRow* m, int n, const std::vector<double>& rows)
{
    // Column n is the right-hand side, so row r starts at r * (n + 1) in the list: for n = 2 the
    // second equation begins at element 3. Elements outside these n rows and n + 1 columns stay
    // unset.
    for (int r = 0; r < n; ++r)
        for (int c = 0; c <= n; ++c) m[r][c] = rows[r * (n + 1) + c];
}

// x is the point's index, which shows after compaction which original point a survivor was.
std::vector<SECTION_POINT> Section(const std::vector<double>& ys, const std::vector<int>& flags = {})
{
    std::vector<SECTION_POINT> p;
    for (size_t i = 0; i < ys.size(); ++i)
        p.push_back(SECTION_POINT{static_cast<float>(i), static_cast<float>(ys[i]),
                                  static_cast<std::int8_t>(flags.empty() ? 0 : flags[i])});
    return p;
}
std::vector<double> Ys(const std::vector<SECTION_POINT>& p, int n)
{
    std::vector<double> y;
    for (int i = 0; i < n; ++i) y.push_back(float(p[i].y));
    return y;
}
} // namespace

TEST(SolveLinearSystem, SmallSystemsTable)
{
    struct Case {
        const char* what;
        int n;
        std::vector<double> rows;
        bool singular;
        std::vector<double> x;
    };
    // Pivots are judged against a small threshold, not against zero. {1, 2, 3} and {2, 4, 6} leave
    // 4 - 2 * 2 = 0 as the last pivot; 1e-9 counts as zero too, so even the last system, which has
    // the solution (0, 1), is reported as singular.
    const Case cases[] = {
        {"needs a row exchange", 2, {0, 1, 2, /**/ 1, 1, 3}, false, {1, 2}},
        {"second row vanishes", 2, {1, 2, 3, /**/ 2, 4, 6}, true, {}},
        {"no row to exchange with", 2, {0, 1, 2, /**/ 0, 3, 3}, true, {}},
        {"last pivot exactly zero", 2, {1, 2, 3, /**/ 0, 0, 1}, true, {}},
        {"last pivot below the threshold", 2, {1, 2, 3, /**/ 0, 1e-9, 1}, true, {}},
        {"row below a tiny pivot element is left alone", 2, {1, 1, 1, /**/ 1e-9, 0, 1}, true, {}},
        {"3 x 3", 3, {2, 1, -1, 8, /**/ -3, -1, 2, -11, /**/ -2, 1, 2, -3}, false, {2, 3, -1}},
        {"exchange brings a tiny pivot", 2, {1e-9, 1, 1, /**/ 2e-9, 1, 1}, true, {}},
    };
    for (const Case& c : cases) {
        LinearSystemRow m[LINSYS_MAX];
        Fill(m, c.n, c.rows);
        double x[LINSYS_MAX];
        const bool singular = SolveLinearSystemIn(m, c.n, x);
        EXPECT_EQ(singular, c.singular) << c.what;
        // Singular cases have an empty x list, which must not be indexed.
        if (!singular && !c.singular) {
            for (int i = 0; i < c.n; ++i) EXPECT_NEAR(x[i], c.x[i], 1e-12) << c.what << " x" << i;
        }
    }
}

TEST(SolveLinearSystem, CubicNormalEquationsRecoverTheCubic)
{
    // Points s = 0..6 with v = s^3: the normal equations give (0, 0, 0, 1).
    double* m = &LinearSystemMatrix[0][0];
    // The sums below are added onto a global matrix that an earlier call may have filled, so it is
    // cleared first.
    std::memset(m, 0, sizeof LinearSystemMatrix);
    for (int s = 0; s <= 6; ++s)
        for (int r = 0; r < 4; ++r) {
            // pow(0, 0) is 1, so s = 0 still counts in element [0][0], which becomes 7. The
            // right-hand side sums s^3 * s^r, the same as coefficient column 3, hence the solution
            // (0, 0, 0, 1).
            for (int c = 0; c < 4; ++c) LinearSystemMatrix[r][c] += std::pow(s, r + c);
            LinearSystemMatrix[r][4] += std::pow(s, 3) * std::pow(s, r);
        }
    double x[4];
    ASSERT_FALSE(SolveLinearSystem(4, x));
    EXPECT_NEAR(x[0], 0, 1e-9);
    EXPECT_NEAR(x[1], 0, 1e-9);
    EXPECT_NEAR(x[2], 0, 1e-9);
    EXPECT_NEAR(x[3], 1, 1e-10);
}

TEST(SolveLinearSystem, TenUnknownsAgainstAKnownSolution)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    LinearSystemRow m[LINSYS_MAX];
    double want[10];
    for (double& w : want) w = u(rng) * 10;
    for (int r = 0; r < 10; ++r) {
        m[r][10] = 0;
        for (int c = 0; c < 10; ++c) {
            // With 20 added, a diagonal element is at least 19 while the nine others in its row
            // sum to at most 9 in magnitude, so the matrix cannot be singular.
            m[r][c] = u(rng) + (r == c ? 20 : 0);
            m[r][10] += m[r][c] * want[c];
        }
    }
    double x[10];
    ASSERT_FALSE(SolveLinearSystemIn(m, 10, x));
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(x[i], want[i], 1e-10);
}

TEST(RemoveSpikes, RunsThatJumpAndComeBackTable)
{
    struct Case {
        const char* what;
        std::vector<double> y;
        double tolerance;
        std::vector<double> expected;
    };
    // A run goes when it jumps by at least twice the tolerance and comes back after at most five
    // points: 1.75 at tolerance 0.9 stays because the limit is 1.8. Removed points are taken out,
    // not flattened, so the runs of one and three points shorten ten points to six.
    const Case cases[] = {
        {"single peak", {0, 0, 0, 5, 0, 0, 0}, 1, {0, 0, 0, 0, 0, 0}},
        {"peak below twice the tolerance", {0, 0, 0, 5, 0, 0, 0}, 3, {0, 0, 0, 5, 0, 0, 0}},
        {"dip", {0, 0, -5, 0, 0}, 1, {0, 0, 0, 0}},
        {"step is kept", {0, 0, 0, 5, 5, 5, 5}, 1, {0, 0, 0, 5, 5, 5, 5}},
        {"plateau of five goes", {0, 0, 5, 5, 5, 5, 5, 0, 0}, 1, {0, 0, 0, 0}},
        {"plateau of six stays", {0, 0, 5, 5, 5, 5, 5, 5, 0, 0}, 1, {0, 0, 5, 5, 5, 5, 5, 5, 0, 0}},
        {"jump of exactly twice the tolerance", {0, 0, 2, 0, 0}, 1, {0, 0, 0, 0}},
        {"jump just below", {0, 0, 1.75, 0, 0}, 0.9, {0, 0, 1.75, 0, 0}},
        {"staircase is kept", {0, 0, 5, 10, 10}, 1, {0, 0, 5, 10, 10}},
        {"first point never removed", {5, 0, 0, 0}, 1, {5, 0, 0, 0}},
        {"last point never removed", {0, 0, 0, 5}, 1, {0, 0, 0, 5}},
        {"two spikes of different widths", {0, 0, 4, 0, 0, -6, -6, -6, 0, 0}, 1, {0, 0, 0, 0, 0, 0}},
        {"too short to test", {0, 9}, 1, {0, 9}},
        {"empty", {}, 1, {}},
    };
    for (const Case& c : cases) {
        std::vector<SECTION_POINT> p = Section(c.y);
        // The extra element keeps the buffer non-empty for the case without points.
        std::vector<SECTION_POINT> scratch(p.size() + 1);
        std::int16_t count = static_cast<std::int16_t>(p.size());
        RemoveSpikes(p.data(), scratch.data(), &count, c.tolerance);
        EXPECT_EQ(Ys(p, count), c.expected) << c.what;
    }
}

TEST(RemoveSpikes, OnePassLowersFlagsByTwoAndMovesSurvivorsToTheFront)
{
    // The peak at 2 carries flag 2: one detection brings it to 0, so it survives one pass.
    std::vector<SECTION_POINT> p = Section({0, 0, 5, 0, 0, 7, 0}, {1, 0, 2, 0, 0, 0, 3});
    std::vector<SECTION_POINT> scratch(p.size());
    // The last two arguments are the run width and the tolerance. The 7 at index 5 has flag 0 and
    // goes at once, so the end point moves from index 6 to 5 and keeps its flag 3.
    const int n = RemoveSpikeRuns(p.data(), scratch.data(), static_cast<int>(p.size()), 1, 1);
    ASSERT_EQ(n, 6);
    EXPECT_EQ(Ys(p, n), (std::vector<double>{0, 0, 5, 0, 0, 0}));
    EXPECT_EQ(+p[2].flag, 0);
    EXPECT_EQ(+p[0].flag, 1);
    EXPECT_EQ(+p[5].flag, 3);
    EXPECT_EQ(+p[5].x, 6.0f);   // whole records move
    // The next pass removes it.
    EXPECT_EQ(RemoveSpikeRuns(p.data(), scratch.data(), n, 1, 1), 5);
    // Width 2 on a width-1 spike: the run would need both its points out; nothing happens.
    std::vector<SECTION_POINT> q = Section({0, 0, 5, 0, 0});
    EXPECT_EQ(RemoveSpikeRuns(q.data(), scratch.data(), 5, 2, 1), 5);
}

TEST(SolveLinearSystem, SeveralRightHandSidesGiveTheSingleSolutionsBitForBit)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-3, 3);
    for (int n : {2, 4, 7}) {
        LinearSystemRow multi[LINSYS_MAX];
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n + 3; ++c) multi[r][c] = u(rng);
        multi[0][0] = 0;   // forces a row exchange
        LinearSystemRow copy[LINSYS_MAX];
        // Saved before the call, so that the single solves start from the original numbers
        // whatever the elimination does to multi.
        std::memcpy(copy, multi, sizeof copy);
        double x[3 * LINSYS_MAX];
        ASSERT_FALSE(SolveLinearSystemMulti(multi, n, 3, x));
        for (int rhs = 0; rhs < 3; ++rhs) {
            LinearSystemRow single[LINSYS_MAX];
            for (int r = 0; r < n; ++r) {
                for (int c = 0; c < n; ++c) single[r][c] = copy[r][c];
                single[r][n] = copy[r][n + rhs];
            }
            double y[LINSYS_MAX];
            ASSERT_FALSE(SolveLinearSystemIn(single, n, y));
            // Solutions lie one after the other, n values each: for n = 4 the third starts at
            // x[8]. Exact equality needs the same operations in the same order in both forms.
            for (int i = 0; i < n; ++i) EXPECT_EQ(x[rhs * n + i], y[i]) << n << " " << rhs << " " << i;
        }
    }
    // Singular stays singular, and too many columns are refused.
    LinearSystemRow s[LINSYS_MAX] = {{1, 2, 3, 4}, {2, 4, 6, 8}};
    // Room for two solutions of two unknowns. The last call asks for 9 + 3 = 12 columns and 27
    // results, so it must be refused before x is written; true reports that as well.
    double x[4];
    EXPECT_TRUE(SolveLinearSystemMulti(s, 2, 2, x));
    EXPECT_TRUE(SolveLinearSystemMulti(s, 9, 3, x));
}
