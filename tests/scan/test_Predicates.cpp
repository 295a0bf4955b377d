#include "scan/Delauney/Predicates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/scan/ExactCheck.h"

using namespace PlanarGeometry;

namespace {

int Sign(double v) { return (v > 0) - (v < 0); }

PredicateContext Context(bool robust, double maxAbs = 0.0)
{
    PredicateContext c;
    c.robust = robust;
    c.maxAbs = maxAbs;
    return c;
}

int OrientBoth(const CVertex2& a, const CVertex2& b, const CVertex2& c)
{
    const int s1 = Sign(Orient2D(Context(false), a, b, c));
    const int s2 = Sign(Orient2D(Context(true), a, b, c));
    EXPECT_EQ(s1, s2);
    return s1;
}

int InCircleBoth(const CVertex2& a, const CVertex2& b, const CVertex2& c, const CVertex2& d)
{
    const int s1 = Sign(InCircle(Context(false), a, b, c, d));
    const int s2 = Sign(InCircle(Context(true), a, b, c, d));
    EXPECT_EQ(s1, s2);
    return s1;
}

int ExactOrientSign(const CVertex2& a, const CVertex2& b, const CVertex2& c)
{
    return exactcheck::OrientSign(a.x, a.y, b.x, b.y, c.x, c.y);
}
int ExactInCircleSign(const CVertex2& a, const CVertex2& b, const CVertex2& c, const CVertex2& d)
{
    return exactcheck::InCircleSign(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y);
}

// Checks all sign tests of a quadruple (and its orientation triples) against the exact checker.
void CheckQuad(const CVertex2& a, const CVertex2& b, const CVertex2& c, const CVertex2& d)
{
    ASSERT_EQ(OrientBoth(a, b, c), ExactOrientSign(a, b, c))
        << a.x << "," << a.y << " " << b.x << "," << b.y << " " << c.x << "," << c.y;
    ASSERT_EQ(OrientBoth(a, b, d), ExactOrientSign(a, b, d));
    ASSERT_EQ(InCircleBoth(a, b, c, d), ExactInCircleSign(a, b, c, d))
        << a.x << "," << a.y << " " << b.x << "," << b.y << " " << c.x << "," << c.y << " " << d.x << "," << d.y;
}

double Snap(double v, double step) { return std::round(v / step) * step; }

}   // namespace

TEST(Predicates, SmallIntegerDegeneraciesGiveZero)
{
    const CVertex2 a(0, 0, 0), b(1, 1, 1), c(3, 3, 2), d(1, 0, 3), e(0, 1, 4), f(1, 1, 5);
    EXPECT_EQ(Orient2D(Context(false), a, b, c), 0.0);
    EXPECT_EQ(Orient2D(Context(true), a, b, c), 0.0);
    // Corners of a square are cocircular.
    EXPECT_EQ(InCircle(Context(false), a, d, f, e), 0.0);
    EXPECT_EQ(InCircle(Context(true), a, d, f, e), 0.0);
    // Orientation and swapping.
    EXPECT_GT(Orient2D(Context(false), a, d, e), 0.0);
    EXPECT_LT(Orient2D(Context(false), a, e, d), 0.0);
    const CVertex2 inside(0.5, 0.5, 6), outside(2, 2, 7);
    EXPECT_GT(InCircle(Context(true), a, d, e, inside), 0.0);
    EXPECT_LT(InCircle(Context(true), a, e, d, inside), 0.0);
    EXPECT_LT(InCircle(Context(false), a, d, e, outside), 0.0);
    // -0.0 behaves like 0.0.
    const CVertex2 mz(-0.0, -0.0, 8);
    EXPECT_EQ(Orient2D(Context(true), mz, b, c), 0.0);
    EXPECT_EQ(InCircle(Context(false), mz, d, f, e), 0.0);
}

TEST(Predicates, NearlyCollinearPointsGetExactSigns)
{
    // Points on the line y = x nudged by a few units in the last place: the plain determinant
    // is often wrong here; both modes must agree with exact arithmetic.
    std::mt19937_64 rng(1);
    int plainWrong = 0;
    for (int i = 0; i < 20000; ++i) {
        const double base = 0.5 + (rng() % 1000) * 1e-3;
        CVertex2 a(base, base, 0), b(12.0 + (rng() % 7), 0, 1), c(24.0 + (rng() % 5), 0, 2);
        b.y = b.x;
        c.y = c.x;
        for (int k = 0; k < static_cast<int>(rng() % 4); ++k) a.x = std::nextafter(a.x, (rng() & 1) ? 1e9 : -1e9);
        for (int k = 0; k < static_cast<int>(rng() % 4); ++k) a.y = std::nextafter(a.y, (rng() & 1) ? 1e9 : -1e9);
        const int exact = ExactOrientSign(a, b, c);
        const double plain = (a.x - c.x) * (b.y - c.y) - (b.x - c.x) * (a.y - c.y);
        if (Sign(plain) != exact) ++plainWrong;
        ASSERT_EQ(OrientBoth(a, b, c), exact) << i;
        ASSERT_EQ(OrientBoth(b, c, a), exact) << i;
    }
    EXPECT_GT(plainWrong, 0);   // the test really reaches the cases a plain determinant gets wrong
}

TEST(Predicates, PointsOnACircleAndOnGrids)
{
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> ang(0.0, 2 * M_PI);
    // Rounded points of one circle, centre and radius large and small.
    for (double scale : {1.0, 1e3, 1e6}) {
        for (int i = 0; i < 3000; ++i) {
            const double cx = scale * 0.37, cy = -scale * 0.21, r = scale * 0.013;
            CVertex2 p[4];
            for (int k = 0; k < 4; ++k) {
                const double t = ang(rng);
                p[k] = CVertex2(cx + r * std::cos(t), cy + r * std::sin(t), k);
            }
            CheckQuad(p[0], p[1], p[2], p[3]);
        }
    }
    // Points on a 0.005 mm grid with coordinates up to 1e6: exactly-grid squares, rectangles and
    // near-collinear triples, which are all (nearly) degenerate in binary.
    for (double origin : {0.0, 17.305, 1234.5, 999999.0, -500000.0}) {
        for (int i = 0; i < 4000; ++i) {
            const double step = 0.005;
            const double x0 = Snap(origin + (rng() % 200) * step, step), y0 = Snap(origin * 0.5 + (rng() % 200) * step, step);
            const int w = 1 + static_cast<int>(rng() % 5), h = 1 + static_cast<int>(rng() % 5);
            CVertex2 a(x0, y0, 0), b(Snap(x0 + w * step, step), y0, 1), c(Snap(x0 + w * step, step), Snap(y0 + h * step, step), 2),
                d(x0, Snap(y0 + h * step, step), 3);
            CheckQuad(a, b, c, d);
            CheckQuad(a, c, b, d);
            // a third point on (or next to) the line through two grid points
            const int m = 1 + static_cast<int>(rng() % 4);
            CVertex2 e(Snap(x0 + m * w * step, step), Snap(y0 + m * h * step, step), 4);
            CVertex2 f(Snap(x0 + 2 * m * w * step, step), Snap(y0 + 2 * m * h * step, step), 5);
            ASSERT_EQ(OrientBoth(a, e, f), ExactOrientSign(a, e, f));
            ASSERT_EQ(OrientBoth(e, a, f), ExactOrientSign(e, a, f));
        }
    }
}

TEST(Predicates, TinyAndHugeCoordinatesUseExactArithmetic)
{
    // Outside the range where the floating stages are safe (underflow, overflow) the sign still
    // comes out exactly.
    std::mt19937_64 rng(4);
    for (double scale : {1e-200, 1e-160, 1e150, 1e250}) {
        for (int i = 0; i < 300; ++i) {
            auto coord = [&] { return scale * static_cast<double>(static_cast<int>(rng() % 9) - 4); };
            CVertex2 a(coord(), coord(), 0), b(coord(), coord(), 1), c(coord(), coord(), 2), d(coord(), coord(), 3);
            ASSERT_EQ(OrientBoth(a, b, c), ExactOrientSign(a, b, c)) << scale;
            ASSERT_EQ(InCircleBoth(a, b, c, d), ExactInCircleSign(a, b, c, d)) << scale;
        }
    }
    // Nearly collinear points with tiny coordinates: products underflow in floating point.
    const CVertex2 a(1e-170, 1e-170, 0), b(3e-170, 3e-170, 1), c(std::nextafter(2e-170, 1.0), 2e-170, 2);
    EXPECT_EQ(OrientBoth(a, b, c), ExactOrientSign(a, b, c));
    EXPECT_NE(ExactOrientSign(a, b, c), 0);
}

TEST(Predicates, IntervalStageAndExactValues)
{
    // Interval arithmetic widens every result and decides only when zero is excluded.
    Interval i(1.0);
    Widen(i);
    EXPECT_LT(i.lo, 1.0);
    EXPECT_GT(i.hi, 1.0);
    Interval z(0.0);
    Widen(z);
    EXPECT_EQ(z.lo, 0.0);
    EXPECT_EQ(z.hi, 0.0);
    EXPECT_EQ(IntervalSign(Interval(-2.0, -1.0)), -1);
    EXPECT_EQ(IntervalSign(Interval(1.0, 2.0)), 1);
    EXPECT_EQ(IntervalSign(Interval(-1.0, 2.0)), 0);
    EXPECT_EQ(IntervalSign(IntervalOrient(0, 0, 1, 1, 3, 3)), 0);
    EXPECT_EQ(IntervalSign(IntervalOrient(0, 0, 1, 0, 0, 1)), 1);
    EXPECT_EQ(IntervalSign(IntervalInCircle(0, 0, 1, 0, 0, 1, 0.25, 0.25)), 1);
    EXPECT_EQ(IntervalSign(IntervalInCircle(0, 0, 1, 0, 0, 1, 1, 1)), 0);

    // The ExtDouble determinants equal the exact values.
    EXPECT_EQ(ExactOrient(0, 0, 1, 0, 0, 1).ToDouble(), 1.0);
    EXPECT_TRUE(ExactOrient(0.1, 0.1, 0.3, 0.3, 0.7, 0.7).IsZero() ==
                (exactcheck::OrientSign(0.1, 0.1, 0.3, 0.3, 0.7, 0.7) == 0));
    EXPECT_TRUE(ExactInCircle(0, 0, 1, 0, 1, 1, 0, 1).IsZero());
    // Unit circle points a, b, c with d at the centre: det = r^2 * 2 * area = 1 * (orient) = 2.
    EXPECT_EQ(ExactInCircle(1, 0, 0, 1, -1, 0, 0, 0).ToDouble(), 2.0);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1000.0, 1000.0);
    for (int i = 0; i < 300; ++i) {
        double v[8];
        for (double& x : v) x = u(rng);
        const ExtDouble o = ExactOrient(v[0], v[1], v[2], v[3], v[4], v[5]);
        EXPECT_EQ(o.IsZero() ? 0 : o.sign, exactcheck::OrientSign(v[0], v[1], v[2], v[3], v[4], v[5]));
        const ExtDouble c = ExactInCircle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
        EXPECT_EQ(c.IsZero() ? 0 : c.sign, exactcheck::InCircleSign(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
    }
}

TEST(Predicates, RandomNearDegenerateQuadruplesAgreeWithExactChecker)
{
    // Four points of which the fourth is the mirror of a point on the circle, nudged by ulps.
    std::mt19937_64 rng(6);
    for (int i = 0; i < 20000; ++i) {
        const double s = std::ldexp(1.0, static_cast<int>(rng() % 40) - 20);
        const int ax = static_cast<int>(rng() % 9), ay = static_cast<int>(rng() % 9);
        // integer points on the circle x^2 + y^2 = 25 around (ax, ay)
        static const int pts[12][2] = {{5, 0}, {4, 3}, {3, 4}, {0, 5}, {-3, 4}, {-4, 3}, {-5, 0}, {-4, -3}, {-3, -4}, {0, -5}, {3, -4}, {4, -3}};
        CVertex2 p[4];
        for (int k = 0; k < 4; ++k) {
            const int* q = pts[rng() % 12];
            p[k] = CVertex2((ax + q[0]) * s + 0.1, (ay + q[1]) * s - 0.3, k);
            if (rng() % 3 == 0) p[k].x = std::nextafter(p[k].x, (rng() & 1) ? 1e9 : -1e9);
        }
        CheckQuad(p[0], p[1], p[2], p[3]);
    }
}
