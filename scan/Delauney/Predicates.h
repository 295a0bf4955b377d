#pragma once
// Orientation and in-circle tests of the 2-D triangulation, with exact signs.
//
// Each test first evaluates its determinant in floating point together with a bound on the
// rounding error of that evaluation (the adaptive-filter scheme). A result whose magnitude
// exceeds the bound has the right sign and is returned as it is. Otherwise the sign is settled
// exactly: in robust mode an interval evaluation may decide first (+1 or -1), and then exact
// arithmetic decides (an error-free expansion of the determinant when the coordinate
// differences are exact and of moderate size, else ExtDouble numbers). So both modes give the
// exact sign; robust mode only adds the interval stage in between.
//
// Only the sign of a result is meant to be used.

#include <cmath>

#include "scan/Delauney/ExtDouble.h"
#include "scan/Delauney/Vertex2.h"

namespace PlanarGeometry {

struct PredicateContext {
    double maxAbs = 0.0;                        // largest plane coordinate of the current point set
    double epsOrient = 0x1p-49;                 // historic factors of the coarse filters; the
    double epsInCircle = 46.0 * 0x1p-52;        // filters now use the error bounds below
    bool robust = true;                         // interval stage before the exact stage
    // Set by the triangulation when every coordinate is 0 or between 2^-80 and 2^100 in
    // magnitude: all differences are then 0 or inside the safe range below, and the in-circle
    // test skips its per-call range check.
    bool safeRange = false;
};

// Closed range of doubles.
struct Interval {
    double lo = 0.0;
    double hi = 0.0;
    Interval() = default;
    explicit Interval(double x) : lo(x), hi(x) {}
    Interval(double l, double h) : lo(l), hi(h) {}
};

void Widen(Interval& i);
Interval operator-(const Interval& a, const Interval& b);
Interval operator+(const Interval& a, const Interval& b);
Interval operator*(const Interval& a, const Interval& b);
Interval& operator-=(Interval& a, const Interval& b);
Interval& operator+=(Interval& a, const Interval& b);
Interval& operator*=(Interval& a, const Interval& b);
int IntervalSign(const Interval& i);

Interval IntervalOrient(double ax, double ay, double bx, double by, double cx, double cy);
Interval IntervalInCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                          double dy);
Interval IntervalDet3(const Interval& a1, const Interval& a2, const Interval& a3, const Interval& b1,
                      const Interval& b2, const Interval& b3, const Interval& c1, const Interval& c2,
                      const Interval& c3);

ExtDouble ExactOrient(double ax, double ay, double bx, double by, double cx, double cy);
ExtDouble ExactDet3(const ExtDouble& a1, const ExtDouble& a2, const ExtDouble& a3, const ExtDouble& b1,
                    const ExtDouble& b2, const ExtDouble& b3, const ExtDouble& c1, const ExtDouble& c2,
                    const ExtDouble& c3);
ExtDouble ExactInCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                        double dy);

// Error bounds of the floating evaluations (relative to the sum of the magnitudes of the terms).
namespace PredicateBounds {
constexpr double eps = 0x1p-53;
constexpr double orient = (3.0 + 16.0 * eps) * eps;
constexpr double inCircle = (10.0 + 96.0 * eps) * eps;
// Coordinate differences between these magnitudes (or zero) cannot underflow or overflow in any
// stage; outside them only the ExtDouble stage is used.
constexpr double diffLow = 0x1p-140;
constexpr double diffHigh = 0x1p140;
// Coordinates 0 or between these magnitudes have differences in that range.
constexpr double coordLow = 0x1p-80;
constexpr double coordHigh = 0x1p100;
}   // namespace PredicateBounds

// The undecided cases (out of line, rare).
double Orient2DExact(const PredicateContext& ctx, const CVertex2& a, const CVertex2& b, const CVertex2& c);
double InCircleExact(const PredicateContext& ctx, const CVertex2& a, const CVertex2& b, const CVertex2& c,
                     const CVertex2& d);

// Positive when a, b, c turn counterclockwise, negative when clockwise, zero when collinear.
inline double Orient2D(const PredicateContext& ctx, const CVertex2& a, const CVertex2& b, const CVertex2& c)
{
    const double acx = a.x - c.x, bcy = b.y - c.y, bcx = b.x - c.x, acy = a.y - c.y;
    const double detleft = acx * bcy;
    const double detright = bcx * acy;
    const double det = detleft - detright;
    // A product that underflows is off by at most 2^-1075; the absolute term covers it. An
    // overflow makes the bound infinite, and the strict test then fails.
    const double bound = PredicateBounds::orient * (std::fabs(detleft) + std::fabs(detright)) + 0x1p-1070;
    if (std::fabs(det) > bound) return det;
    return Orient2DExact(ctx, a, b, c);
}

// With a, b, c counterclockwise: positive when d lies strictly inside their circumcircle,
// negative when outside, zero when on it (the sign flips when a, b, c turn clockwise).
inline double InCircle(const PredicateContext& ctx, const CVertex2& a, const CVertex2& b, const CVertex2& c,
                       const CVertex2& d)
{
    const double adx = a.x - d.x, ady = a.y - d.y;
    const double bdx = b.x - d.x, bdy = b.y - d.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    if (std::fabs(det) > PredicateBounds::inCircle * permanent) {
        if (ctx.safeRange) return det;
        // The bound assumes no underflow: every difference zero or not tiny, none huge.
        constexpr double lo = PredicateBounds::diffLow, hi = PredicateBounds::diffHigh;
        const double t[6] = {std::fabs(adx), std::fabs(ady), std::fabs(bdx),
                             std::fabs(bdy), std::fabs(cdx), std::fabs(cdy)};
        bool ok = true;
        for (double v : t) ok &= (v <= hi) & ((v >= lo) | (v == 0.0));
        if (ok) return det;
    }
    return InCircleExact(ctx, a, b, c, d);
}

}   // namespace PlanarGeometry
