#include "scan/CQError.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Squared distance of p from the plane through a with unit normal n.
double PlaneDistance2(const CVec3& p, const CVec3& a, CVec3 n)
{
    n.Normalize();
    const double d = Dot(p - a, n);
    return d * d;
}

} // namespace

TEST(CQError, PlaneQuadricIsAreaTimesSquaredDistance)
{
    // A tilted triangle: area and normal worked out from its corners outside the class.
    const CVec3 p0(1, 2, 3), p1(4, 2.5, 2), p2(2, 5, 4.5);
    const CVec3 n = CrossProduct(p1 - p0, p2 - p0);
    const double area = 0.5 * n.Length();
    const CQError q(p0, p1, p2);
    const CVec3 probes[] = {CVec3(0, 0, 0), CVec3(1, 2, 3), CVec3(-7, 3, 11), CVec3(2.5, 3, 3.1)};
    for (const CVec3& p : probes)
        EXPECT_NEAR(q.Evaluate(p), area * PlaneDistance2(p, p0, n), 1e-9 * (1 + q.Evaluate(p)));
    // Every corner and the centroid lie on the plane.
    EXPECT_NEAR(q.Evaluate(p1), 0.0, 1e-10);
    EXPECT_NEAR(q.Evaluate((p0 + p1 + p2) / 3.0), 0.0, 1e-10);

    // In the plane z = 2, area 6: the error is 6 (z - 2)^2 wherever x and y are.
    const CQError flat(CVec3(0, 0, 2), CVec3(4, 0, 2), CVec3(0, 3, 2));
    EXPECT_DOUBLE_EQ(flat.Evaluate(CVec3(10, -4, 5)), 6.0 * 9.0);
    EXPECT_DOUBLE_EQ(flat.Evaluate(CVec3(-1, 1, 2)), 0.0);
}

TEST(CQError, DegenerateInputsGiveTheZeroQuadric)
{
    const CVec3 a(1, 1, 1), b(2, 3, 4), c(3, 5, 7);   // c on the line a b
    const CQError cases[] = {
        CQError(a, b, c),               // collinear corners: no area
        CQError(a, a, b),               // repeated corner
        CQError(a, a, b, 5.0),          // zero-length border edge
        CQError(a, b, c, 5.0),          // third corner on the edge's line
        CQError(a, b, a + (b - a) * 0.25, 5.0),
    };
    for (const CQError& q : cases)
        for (double v : q.m_Q) EXPECT_EQ(v, 0.0);
}

TEST(CQError, BorderQuadricChargesTheWeightAwayFromTheEdgeLine)
{
    // Edge along x in the plane z = 0, triangle towards +y: the plane is y = 0.
    const double w = 7.5;
    const CQError q(CVec3(0, 0, 0), CVec3(3, 0, 0), CVec3(1, 2, 0), w);
    EXPECT_NEAR(q.Evaluate(CVec3(5, 0.4, 0)), w * 0.16, 1e-12);   // within the triangle's plane
    EXPECT_NEAR(q.Evaluate(CVec3(-2, -0.4, 0)), w * 0.16, 1e-12);
    EXPECT_NEAR(q.Evaluate(CVec3(8, 0, 3)), 0.0, 1e-12);          // along the edge or out of plane
    // A slanted triangle: the plane holds the edge and is at right angles to the triangle.
    const CVec3 p0(1, 1, 0), p1(1, 1, 4), p2(3, 2, 1);            // edge along z
    const CQError s(p0, p1, p2, 2.0);
    const CVec3 m = CVec3(2, 1, 0) / std::sqrt(5.0);              // in-plane, perpendicular to the edge
    for (double d : {0.1, 0.5, -1.3})
        EXPECT_NEAR(s.Evaluate(p0 + m * d + CVec3(0, 0, 2.5)), 2.0 * d * d, 1e-12);
}

TEST(CQError, SumsAndOptimalPoint)
{
    // Three planes x = 1, y = 2, z = 3 (unit triangles, area 2 each): the optimum is their corner.
    const CQError px(CVec3(1, 0, 0), CVec3(1, 2, 0), CVec3(1, 0, 2));
    const CQError py(CVec3(0, 2, 0), CVec3(0, 2, 2), CVec3(2, 2, 0));
    const CQError pz(CVec3(0, 0, 3), CVec3(2, 0, 3), CVec3(0, 2, 3));
    CQError sum = px;
    sum += py;
    const CQError all = sum + pz;
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(all.m_Q[i], px.m_Q[i] + py.m_Q[i] + pz.m_Q[i]);
    EXPECT_NEAR(all.Determinant(), 8.0, 1e-12);   // diag(2, 2, 2)
    CVec3 p(0, 0, 0);
    ASSERT_TRUE(all.OptimalPoint(p));
    EXPECT_NEAR(p.x, 1.0, 1e-12);
    EXPECT_NEAR(p.y, 2.0, 1e-12);
    EXPECT_NEAR(p.z, 3.0, 1e-12);
    CVec3 c;
    EXPECT_NEAR(all.ChooseCollapsePoint(CVec3(0, 0, 0), CVec3(5, 5, 5), c), 0.0, 1e-12);
    EXPECT_NEAR(c.z, 3.0, 1e-12);

    // Two planes only: singular, no optimum; p stays as it was.
    CVec3 keep(9, 9, 9);
    EXPECT_FALSE(sum.OptimalPoint(keep));
    EXPECT_EQ(keep.x, 9.0);
    // A regular but tiny quadric (determinant below 1e-10) has no optimum either.
    CQError tiny = all;
    for (double& v : tiny.m_Q) v *= 1e-4;
    EXPECT_LT(tiny.Determinant(), 1e-10);
    EXPECT_FALSE(tiny.OptimalPoint(keep));
    // A zero first pivot with a positive determinant: no row exchange, so no optimum.
    CQError pivot;
    pivot.m_Q[1] = 1.0;   // ab
    pivot.m_Q[7] = -1.0;  // c2: det = -ab^2 c2 = 1
    EXPECT_GT(pivot.Determinant(), 0.0);
    EXPECT_FALSE(pivot.OptimalPoint(keep));
}

TEST(CQError, ChooseCollapsePointFallsBackToTheBetterEnd)
{
    // One plane z = 0 (area 2): the ends' errors are 2 z^2.
    const CQError q(CVec3(0, 0, 0), CVec3(2, 0, 0), CVec3(0, 2, 0));
    CVec3 p;
    EXPECT_DOUBLE_EQ(q.ChooseCollapsePoint(CVec3(0, 0, 1), CVec3(5, 5, 0.5), p), 0.5);
    EXPECT_EQ(p.x, 5.0);   // q2 is better
    EXPECT_DOUBLE_EQ(q.ChooseCollapsePoint(CVec3(0, 0, 0.5), CVec3(5, 5, 1), p), 0.5);
    EXPECT_EQ(p.x, 0.0);   // q1 is better
    EXPECT_DOUBLE_EQ(q.ChooseCollapsePoint(CVec3(1, 1, -1), CVec3(3, 3, 1), p), 2.0);
    EXPECT_EQ(p.x, 1.0);   // a tie goes to q1
}

TEST(CQError, OptimalPointSolvesTheBlockLikeCramersRule)
{
    // Sums of plane quadrics of random triangles: the optimum, worked out by Cramer's rule, has
    // zero gradient, and ChooseCollapsePoint returns its error.
    unsigned seed = 12345;
    auto rnd = [&]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xffff) / 65536.0 * 10.0 - 5.0;
    };
    for (int trial = 0; trial < 50; ++trial) {
        CQError q;
        for (int k = 0; k < 4; ++k) q += CQError(CVec3(rnd(), rnd(), rnd()), CVec3(rnd(), rnd(), rnd()), CVec3(rnd(), rnd(), rnd()));
        const double* m = q.m_Q;
        const double A[3][3] = {{m[0], m[1], m[2]}, {m[1], m[4], m[5]}, {m[2], m[5], m[7]}};
        const double r[3] = {-m[3], -m[6], -m[8]};
        auto det = [](const double M[3][3]) {
            return M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) - M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                   M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]);
        };
        const double D = det(A);
        EXPECT_NEAR(q.Determinant(), D, 1e-9 * std::fabs(D));
        if (D < 1e-6) continue;
        double x[3];
        for (int c = 0; c < 3; ++c) {
            double M[3][3];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) M[i][j] = j == c ? r[i] : A[i][j];
            x[c] = det(M) / D;
        }
        CVec3 p;
        ASSERT_TRUE(q.OptimalPoint(p));
        const double scale = 1.0 + std::fabs(x[0]) + std::fabs(x[1]) + std::fabs(x[2]);
        EXPECT_NEAR(p.x, x[0], 1e-7 * scale);
        EXPECT_NEAR(p.y, x[1], 1e-7 * scale);
        EXPECT_NEAR(p.z, x[2], 1e-7 * scale);
        CVec3 c;
        EXPECT_DOUBLE_EQ(q.ChooseCollapsePoint(CVec3(0, 0, 0), CVec3(1, 1, 1), c), q.Evaluate(p));
        // No point nearby does better.
        for (const CVec3& d : {CVec3(1e-3, 0, 0), CVec3(0, -1e-3, 0), CVec3(0, 0, 1e-3)})
            EXPECT_GE(q.Evaluate(p + d), q.Evaluate(p) - 1e-12);
    }
}
