/*
 * Finds the signs of the orientation and in-circle determinants when rounding could matter, going
 * from cheaper to costlier arithmetic. Coordinate differences within the range limits go first to
 * interval arithmetic, if the context asks for robust mode, and then to floating expansions,
 * provided the differences themselves are free of rounding error. Everything left undecided is
 * evaluated with ExtDouble from the original coordinates. The stages return values of different
 * scale, so only the sign of a result has a meaning common to them.
 */
#include "scan/Delauney/Predicates.h"

#include <cfloat>

namespace PlanarGeometry {

// ---------------------------------------------------------------------------------------------
// Interval arithmetic in round-to-nearest, every result widened by one unit in the last place.

void Widen(Interval& i)
{
    constexpr double down = 0.9999999999999998;   // 1 - 2^-52
    constexpr double up = 1.0000000000000002;     // 1 + 2^-52
    // Each bound moves outwards, so the factor depends on its sign: -1 as a lower bound is
    // multiplied by `up`, +1 by `down`. A bound of zero stays zero, which suits sums and
    // differences, since one that rounds to zero is exact.
    i.lo = i.lo < 0 ? i.lo * up : i.lo * down;
    i.hi = i.hi < 0 ? i.hi * down : i.hi * up;
}

Interval operator-(const Interval& a, const Interval& b)
{
    // The lowest difference pairs the low end of a with the high end of b: [1, 2] - [0, 3] gives
    // [-2, 2] before widening.
    Interval r(a.lo - b.hi, a.hi - b.lo);
    Widen(r);
    return r;
}

Interval operator+(const Interval& a, const Interval& b)
{
    Interval r(a.lo + b.lo, a.hi + b.hi);
    Widen(r);
    return r;
}

Interval operator*(const Interval& a, const Interval& b)
{
    // Signs decide which ends give the extremes, so all four products are compared: [-1, 2] * [3,
    // 4] yields -3, -4, 6, 8 and thus [-4, 8] before widening.
    const double p1 = a.lo * b.lo, p2 = a.lo * b.hi, p3 = a.hi * b.lo, p4 = a.hi * b.hi;
    Interval r(std::fmin(std::fmin(p1, p2), std::fmin(p3, p4)), std::fmax(std::fmax(p1, p2), std::fmax(p3, p4)));
    Widen(r);
    return r;
}

Interval& operator-=(Interval& a, const Interval& b) { return a = a - b; }
Interval& operator+=(Interval& a, const Interval& b) { return a = a + b; }
Interval& operator*=(Interval& a, const Interval& b) { return a = a * b; }

int IntervalSign(const Interval& i)
{
    if (i.lo > 0) return 1;
    if (i.hi < 0) return -1;
    // The interval touches or contains zero: this means undecided, not collinear or cocircular,
    // and the callers go on to exact arithmetic.
    return 0;
}

Interval IntervalOrient(double ax, double ay, double bx, double by, double cx, double cy)
{
    const Interval Ax = Interval(ax) - Interval(cx);
    const Interval Ay = Interval(ay) - Interval(cy);
    const Interval By = Interval(by) - Interval(cy);
    const Interval Bx = Interval(bx) - Interval(cx);
    // Positive when a, b, c turn counterclockwise: (0,0), (1,0), (0,1) gives 0 * -1 - (-1 * 1) =
    // 1. The other evaluations must keep this sign.
    return (Ax * By) - (Ay * Bx);
}

Interval IntervalDet3(const Interval& a1, const Interval& a2, const Interval& a3, const Interval& b1,
                      const Interval& b2, const Interval& b3, const Interval& c1, const Interval& c2,
                      const Interval& c3)
{
    return ((((a1 * b2 * c3 + a2 * b3 * c1) + a3 * b1 * c2) - a1 * b3 * c2) - a2 * b1 * c3) - a3 * b2 * c1;
}

Interval IntervalInCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                          double dy)
{
    const Interval Dx(dx), Dy(dy);
    const Interval adx = Interval(ax) - Dx, ady = Interval(ay) - Dy;
    const Interval bdx = Interval(bx) - Dx, bdy = Interval(by) - Dy;
    const Interval cdx = Interval(cx) - Dx, cdy = Interval(cy) - Dy;
    // Moving d to the origin leaves a 3x3 determinant with the squared distances in the third
    // column. It is positive when d lies inside the circle through counterclockwise a, b, c.
    const Interval alift = adx * adx + ady * ady;
    const Interval blift = bdx * bdx + bdy * bdy;
    const Interval clift = cdx * cdx + cdy * cdy;
    return IntervalDet3(adx, ady, alift, bdx, bdy, blift, cdx, cdy, clift);
}

// ---------------------------------------------------------------------------------------------
// ExtDouble evaluations: exact for every finite input.

ExtDouble ExactOrient(double ax, double ay, double bx, double by, double cx, double cy)
{
    const ExtDouble Ax(ax), Ay(ay), Bx(bx), By(by), Cx(cx), Cy(cy);
    // The orientation determinant multiplied out, where the two Cx * Cy terms cancel. It starts
    // from the raw coordinates, so no rounded difference enters.
    return ((((Ax * By + Ay * Cx) + Bx * Cy) - Ax * Cy) - Ay * Bx) - By * Cx;
}

ExtDouble ExactDet3(const ExtDouble& a1, const ExtDouble& a2, const ExtDouble& a3, const ExtDouble& b1,
                    const ExtDouble& b2, const ExtDouble& b3, const ExtDouble& c1, const ExtDouble& c2,
                    const ExtDouble& c3)
{
    return ((((a1 * b2 * c3 + a2 * b3 * c1) + a3 * b1 * c2) - a1 * b3 * c2) - a2 * b1 * c3) - a3 * b2 * c1;
}

ExtDouble ExactInCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                        double dy)
{
    const ExtDouble Ax(ax), Ay(ay), Bx(bx), By(by), Cx(cx), Cy(cy), Dx(dx), Dy(dy);
    const ExtDouble Al = Ay * Ay + Ax * Ax, Bl = By * By + Bx * Bx, Cl = Cy * Cy + Cx * Cx,
                    Dl = Dy * Dy + Dx * Dx;
    const ExtDouble M1 = ExactDet3(Bx, By, Bl, Cx, Cy, Cl, Dx, Dy, Dl);
    const ExtDouble M2 = ExactDet3(Ax, Ay, Al, Cx, Cy, Cl, Dx, Dy, Dl);
    const ExtDouble M3 = ExactDet3(Ax, Ay, Al, Bx, By, Bl, Dx, Dy, Dl);
    const ExtDouble M4 = ExactDet3(Ax, Ay, Al, Bx, By, Bl, Cx, Cy, Cl);
    const ExtDouble minusOne(-1.0);
    // Expansion of the 4x4 determinant along its column of ones, with alternating signs. For a =
    // (1,0), b = (0,1), c = (-1,0), d = (0,0) only M4 is non-zero and gives 2, the same sign as
    // the interval form.
    return ((M4 + minusOne * M3) + M2) + minusOne * M1;
}

// ---------------------------------------------------------------------------------------------
// Error-free floating expansions (sums of non-overlapping doubles, smallest first). They are
// exact while no component underflows, which the range test on the differences guarantees.

namespace {

inline void TwoSum(double a, double b, double& x, double& y)
{
    // Afterwards x + y equals a + b exactly, whichever operand is larger: 1 and 2^-60 give x = 1,
    // y = 2^-60. The order of operations is the algorithm; a compiler setting that lets
    // floating-point sums be regrouped would turn the error term into 0.
    x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    y = (a - av) + (b - bv);
}

inline void FastTwoSum(double a, double b, double& x, double& y)   // |a| >= |b|
{
    // Shorter than TwoSum, but y is the exact error only under the stated size condition.
    x = a + b;
    y = b - (x - a);
}

inline void Split(double a, double& hi, double& lo)
{
    // Cuts the 53-bit significand into two halves short enough that products of halves are exact.
    // The multiplication must not overflow, one reason for the upper range limit.
    const double c = 134217729.0 * a;   // 2^27 + 1
    const double big = c - a;
    hi = c - big;
    lo = a - hi;
}

inline void TwoProductPresplit(double a, double b, double bhi, double blo, double& x, double& y)
{
    x = a * b;
    double ahi, alo;
    Split(a, ahi, alo);
    // Takes the four exact partial products away from the rounded product, largest first, so y
    // ends as its exact rounding error. The halves of b are passed in so that a loop with a fixed
    // factor splits it only once.
    const double e1 = x - ahi * bhi;
    const double e2 = e1 - alo * bhi;
    const double e3 = e2 - ahi * blo;
    y = alo * blo - e3;
}

inline void TwoProduct(double a, double b, double& x, double& y)
{
    double bhi, blo;
    Split(b, bhi, blo);
    TwoProductPresplit(a, b, bhi, blo, x, y);
}

inline double TwoDiffTail(double a, double b, double x)
{
    // Recovers what rounding lost in x = a - b: for a = 1, b = 2^-60, x is 1 and the tail is
    // -2^-60. Zero means the difference is exact.
    const double bv = a - x;
    const double av = x + bv;
    return (a - av) + (bv - b);
}

// h = e * b; returns the length of h (at most 2 * elen).
int ScaleExpansion(int elen, const double* e, double b, double* h)
{
    double bhi, blo;
    Split(b, bhi, blo);
    double Q, hh;
    TwoProductPresplit(e[0], b, bhi, blo, Q, hh);
    int n = 0;
    if (hh != 0.0) h[n++] = hh;
    for (int i = 1; i < elen; ++i) {
        double p1, p0, sum;
        TwoProductPresplit(e[i], b, bhi, blo, p1, p0);
        TwoSum(Q, p0, sum, hh);
        if (hh != 0.0) h[n++] = hh;
        FastTwoSum(p1, sum, Q, hh);
        if (hh != 0.0) h[n++] = hh;
    }
    // Zero components are dropped on the way, but at least one is always stored, because
    // ExpansionSum reads the first element unconditionally. As up to two values are written per
    // component read, h must not be the array e.
    if (Q != 0.0 || n == 0) h[n++] = Q;
    return n;
}

// h = e + f; returns the length of h (at most elen + flen).
int ExpansionSum(int elen, const double* e, int flen, const double* f, double* h)
{
    int ei = 0, fi = 0, n = 0;
    double enow = e[0], fnow = f[0];
    double Q, Qnew, hh;
    // Compares magnitudes without fabs: for e = 3, f = -5 both tests are false, hence equal, and e
    // is taken. On equal magnitudes the signs decide which goes first, and either order will do.
    auto takeE = [&] { return (fnow > enow) == (fnow > -enow); };   // |e| <= |f|
    if (takeE()) {
        Q = enow;
        if (++ei < elen) enow = e[ei];
    } else {
        Q = fnow;
        if (++fi < flen) fnow = f[fi];
    }
    if (ei < elen && fi < flen) {
        if (takeE()) {
            // The merge runs by growing magnitude, so the second component is at least as large as
            // Q and the short sum is allowed. Later Q is an accumulated sum without that
            // guarantee, so TwoSum is used.
            FastTwoSum(enow, Q, Qnew, hh);
            if (++ei < elen) enow = e[ei];
        } else {
            FastTwoSum(fnow, Q, Qnew, hh);
            if (++fi < flen) fnow = f[fi];
        }
        Q = Qnew;
        if (hh != 0.0) h[n++] = hh;
        while (ei < elen && fi < flen) {
            if (takeE()) {
                TwoSum(Q, enow, Qnew, hh);
                if (++ei < elen) enow = e[ei];
            } else {
                TwoSum(Q, fnow, Qnew, hh);
                if (++fi < flen) fnow = f[fi];
            }
            Q = Qnew;
            if (hh != 0.0) h[n++] = hh;
        }
    }
    // One input is used up; at most one of the two remaining loops runs and carries Q through the
    // rest of the other.
    while (ei < elen) {
        TwoSum(Q, enow, Qnew, hh);
        if (++ei < elen) enow = e[ei];
        Q = Qnew;
        if (hh != 0.0) h[n++] = hh;
    }
    while (fi < flen) {
        TwoSum(Q, fnow, Qnew, hh);
        if (++fi < flen) fnow = f[fi];
        Q = Qnew;
        if (hh != 0.0) h[n++] = hh;
    }
    // The last component is the largest and carries the sign of the whole sum, which is why
    // callers read h[n - 1]. A sum of exactly zero is stored as one 0.
    if (Q != 0.0 || n == 0) h[n++] = Q;
    return n;
}

// x*y - z*w as an expansion of up to four components.
int TwoTwoDiff(double x, double y, double z, double w, double* h)
{
    double p[2], q[2];
    // Index 1 gets the rounded product and index 0 its error, the smallest-first order
    // ExpansionSum expects. Negating both parts is exact, so 3*5 - 2*7 becomes {0, 15} + {0, -14}
    // and leaves the single component 1.
    TwoProduct(x, y, p[1], p[0]);
    TwoProduct(z, w, q[1], q[0]);
    q[0] = -q[0];
    q[1] = -q[1];
    return ExpansionSum(2, p, 2, q, h);
}

bool InRange(double d)
{
    const double t = std::fabs(d);
    // The upper limit guards against overflow, the lower one against error terms lost to
    // underflow. Zero is allowed because its products are exact; a NaN fails the comparison.
    return t <= PredicateBounds::diffHigh && (t >= PredicateBounds::diffLow || t == 0.0);
}

// The exact value rounded to a double; a non-zero value never becomes 0.
double ExtToDouble(const ExtDouble& e)
{
    if (e.IsZero()) return 0.0;
    const double d = e.ToDouble();
    // The smallest subnormal stands in, so a tiny determinant is not mistaken for a degenerate
    // one.
    if (d == 0.0) return e.sign * DBL_TRUE_MIN;
    return d;
}

}   // namespace

double Orient2DExact(const PredicateContext& ctx, const CVertex2& a, const CVertex2& b, const CVertex2& c)
{
    const double acx = a.x - c.x, bcy = b.y - c.y, bcx = b.x - c.x, acy = a.y - c.y;
    const bool inRange = InRange(acx) && InRange(bcy) && InRange(bcx) && InRange(acy);
    if (inRange) {
        if (ctx.robust) {
            // Works on the coordinates, not on the differences above, so their rounding is covered
            // by the interval widths. A decided sign is returned as plain +1 or -1.
            const int s = IntervalSign(IntervalOrient(a.x, a.y, b.x, b.y, c.x, c.y));
            if (s != 0) return s;
        }
        // The expansion is exact only for the differences it is given, so one non-zero tail is
        // enough to send the case to ExtDouble.
        if (TwoDiffTail(a.x, c.x, acx) == 0.0 && TwoDiffTail(b.y, c.y, bcy) == 0.0 &&
            TwoDiffTail(b.x, c.x, bcx) == 0.0 && TwoDiffTail(a.y, c.y, acy) == 0.0) {
            double h[4];
            const int n = TwoTwoDiff(acx, bcy, bcx, acy, h);
            return h[n - 1];
        }
    }
    return ExtToDouble(ExactOrient(a.x, a.y, b.x, b.y, c.x, c.y));
}

double InCircleExact(const PredicateContext& ctx, const CVertex2& a, const CVertex2& b, const CVertex2& c,
                     const CVertex2& d)
{
    const double adx = a.x - d.x, ady = a.y - d.y;
    const double bdx = b.x - d.x, bdy = b.y - d.y;
    const double cdx = c.x - d.x, cdy = c.y - d.y;
    const bool inRange = InRange(adx) && InRange(ady) && InRange(bdx) && InRange(bdy) && InRange(cdx) &&
                         InRange(cdy);
    if (inRange) {
        if (ctx.robust) {
            const int s = IntervalSign(IntervalInCircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y));
            if (s != 0) return s;
        }
        if (TwoDiffTail(a.x, d.x, adx) == 0.0 && TwoDiffTail(a.y, d.y, ady) == 0.0 &&
            TwoDiffTail(b.x, d.x, bdx) == 0.0 && TwoDiffTail(b.y, d.y, bdy) == 0.0 &&
            TwoDiffTail(c.x, d.x, cdx) == 0.0 && TwoDiffTail(c.y, d.y, cdy) == 0.0) {
            // The differences are exact: expand alift*bc + blift*ca + clift*ab without rounding.
            double bc[4], ca[4], ab[4];
            // The three minors follow the cyclic order bc, ca, ab, so the lifted terms below can
            // all be added without changing a sign.
            const int nbc = TwoTwoDiff(bdx, cdy, cdx, bdy, bc);
            const int nca = TwoTwoDiff(cdx, ady, adx, cdy, ca);
            const int nab = TwoTwoDiff(adx, bdy, bdx, ady, ab);
            // Sizes follow the worst case: 4 components double with each scaling to 8 and 16, two
            // of 16 add to 32, and three of 32 to 96. The t arrays are reused by each call of
            // `lifted`, which writes its sum to `out` before it returns.
            double t1[8], t2[16], t3[8], t4[16];
            double adet[32], bdet[32], cdet[32], abdet[64], fin[96];
            auto lifted = [&](int n, const double* m, double dx, double dy, double* out) {
                // Scaling twice by dx, and separately twice by dy, yields m * (dx*dx + dy*dy)
                // without ever rounding the squared length.
                const int n1 = ScaleExpansion(n, m, dx, t1);
                const int n2 = ScaleExpansion(n1, t1, dx, t2);
                const int n3 = ScaleExpansion(n, m, dy, t3);
                const int n4 = ScaleExpansion(n3, t3, dy, t4);
                return ExpansionSum(n2, t2, n4, t4, out);
            };
            const int na = lifted(nbc, bc, adx, ady, adet);
            const int nb = lifted(nca, ca, bdx, bdy, bdet);
            const int nc = lifted(nab, ab, cdx, cdy, cdet);
            const int nab2 = ExpansionSum(na, adet, nb, bdet, abdet);
            const int nfin = ExpansionSum(nab2, abdet, nc, cdet, fin);
            return fin[nfin - 1];
        }
    }
    // Reached when a difference is out of range or inexact; ExtDouble needs neither condition,
    // only finite coordinates.
    return ExtToDouble(ExactInCircle(a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y));
}

}   // namespace PlanarGeometry
