#include "lathe/Tooldefinition.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2.0;
// Rounding slack when the outline's radii are checked to grow.
constexpr double kRadiusSlack = 1e-9;

std::unique_ptr<double[]> s_radius;
std::unique_ptr<double[]> s_height;
int32_t s_count = 0;

T_TOOLPROFILE Current()
{
    T_TOOLPROFILE p;
    p.radius = s_radius.get();
    p.height = s_height.get();
    p.count = s_count;
    return p;
}

// Starts a new outline: the tables exist and the count is 0.
void Begin()
{
    InitToolProfile();
}

T_TOOLPROFILE Invalid()
{
    s_count = 0;
    return Current();
}

void Put(int& n, double r, double h)
{
    s_radius[n] = r;
    s_height[n] = h;
    ++n;
}

// Ends an outline of n points: valid only when every number is finite and the radii do not
// decrease (the outline must describe the cutter's height as a function of the radius).
T_TOOLPROFILE Finish(int n)
{
    if (n < 2 || n > TOOLPROFILE_POINTS)
        return Invalid();
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(s_radius[i]) || !std::isfinite(s_height[i]))
            return Invalid();
        if (i > 0 && s_radius[i] < s_radius[i - 1] - kRadiusSlack)
            return Invalid();
    }
    s_count = n;
    return Current();
}

double Clamp1(double x)
{
    return std::clamp(x, -1.0, 1.0);
}

// The sweep of the arc of radius f about (xc, f) from its lowest point to the tangent point of
// the line from the top point (R, L): asin((sqrt(disc) - p) / (2 D^2)). NaN when there is no
// tangent (disc <= 0).
double TangentSweep(double A, double B, double f)
{
    const double D2 = A * A + B * B;
    const double p = -2.0 * f * A;
    const double q = f * f - B * B;
    const double disc = p * p - 4.0 * D2 * q;
    if (!(disc > 0.0) || !(D2 > 0.0) || !std::isfinite(disc))
        return std::nan("");
    return std::asin(Clamp1((std::sqrt(disc) - p) / (2.0 * D2)));
}

} // namespace

void InitToolProfile()
{
    if (!s_radius)
        s_radius = std::make_unique<double[]>(TOOLPROFILE_POINTS);
    if (!s_height)
        s_height = std::make_unique<double[]>(TOOLPROFILE_POINTS);
    s_count = 0;
}

void FreeToolProfile()
{
    s_radius.reset();
    s_height.reset();
    s_count = 0;
}

T_TOOLPROFILE CurrentToolProfile()
{
    return Current();
}

int ArcChordCount(double f, double phi, double tol, int limit)
{
    if (!(f > 0.0) || !(tol > 0.0) || !std::isfinite(f) || !std::isfinite(tol) || !std::isfinite(phi))
        return -1;
    const double step = 2.0 * std::acos(Clamp1(1.0 - tol / f));
    if (!(step > 0.0))
        return -1; // a tolerance too small against the radius to give a step
    const double n = std::ceil(phi / step);
    if (!std::isfinite(n) || n > limit)
        return -1;
    if (n < 0.0)
        return 0;
    return static_cast<int>(n);
}

T_TOOLPROFILE BuildBallEndProfile(double R, double m, double tol)
{
    return BuildBullNoseProfile(R, R, m, tol);
}

T_TOOLPROFILE BuildBullNoseProfile(double R, double r, double m, double tol)
{
    Begin();
    const double Rp = R + m, rp = r + m;
    // A corner radius beyond the tool radius would put the arc behind the tool axis.
    if (!(Rp > 0.0) || !(rp > 0.0) || !(rp <= Rp))
        return Invalid();
    const bool skipFirst = (Rp == rp);
    // Points: the tip, n arc points (the first left out on a ball), the end of the arc.
    const int n = ArcChordCount(rp, kHalfPi, tol, TOOLPROFILE_POINTS - (skipFirst ? 1 : 2));
    if (n < 2)
        return Invalid();
    int k = 0;
    Put(k, 0.0, 0.0);
    for (int i = skipFirst ? 1 : 0; i < n; ++i) {
        const double a = i * kHalfPi / n - kHalfPi;
        Put(k, Rp - rp + rp * std::cos(a), rp + rp * std::sin(a));
    }
    Put(k, Rp, rp);
    return Finish(k);
}

T_TOOLPROFILE BuildFlatEndProfile(double R, double m)
{
    Begin();
    const double w = R + std::sqrt(2.0) * m;
    if (!(w > 0.0))
        return Invalid();
    int k = 0;
    Put(k, 0.0, 0.0);
    Put(k, w, 0.0);
    return Finish(k);
}

T_TOOLPROFILE BuildCoreDrillProfile(double R)
{
    Begin();
    int k = 0;
    Put(k, 0.0, 0.0);
    Put(k, R, 0.0);
    // A radius that is not a finite, positive number gives no outline.
    if (!(R > 0.0))
        return Invalid();
    return Finish(k);
}

T_TOOLPROFILE BuildConicFlatProfile(double R, double r2, double L, double m)
{
    Begin();
    const double r2p = r2 + m, Rp = R + m;
    if (!(r2p > 0.0) || !(Rp > 0.0) || !(r2p <= Rp) || !(L > 0.0))
        return Invalid();
    int k = 0;
    Put(k, 0.0, 0.0);
    Put(k, r2p, 0.0);
    Put(k, Rp, L);
    return Finish(k);
}

T_TOOLPROFILE BuildConicBullNoseProfile(double R, double r2, double rc, double L, double m, double tol)
{
    Begin();
    const double rcp = rc + m, r2p = r2 + m, Rp = R + m;
    if (!(rcp > 0.0) || !(r2p > 0.0) || !(Rp > 0.0) || !(rcp <= Rp) || !(L > 0.0) || !std::isfinite(L))
        return Invalid();

    // Centre of the corner arc: the point at height rc' of the cone side offset by rc' towards
    // the axis. Equal top and bottom radii make the side vertical; the offset line is then the
    // vertical at R' - rc' (the limit of the general formula, which would divide by zero).
    double xc;
    const double k = L / (Rp - r2p);
    if (Rp == r2p || !std::isfinite(k)) {
        xc = Rp - rcp;
    } else {
        const double t = rcp / std::sqrt(k * k + 1.0);
        const double q1r = r2p - t * k, q1h = t;
        const double q2r = Rp - t * k, q2h = L + t;
        const double k2 = (q2h - q1h) / (q2r - q1r);
        if (!(k2 != 0.0) || !std::isfinite(k2))
            return Invalid();
        xc = (rcp - (q2h - k2 * q2r)) / k2;
    }
    // An arc centre behind the tool axis gives no outline.
    if (!(xc >= 0.0))
        return Invalid();

    // Tangent from the top point to the corner arc.
    const double phi = TangentSweep(Rp - xc, L - rcp, rcp);
    if (!std::isfinite(phi))
        return Invalid();
    const bool skipFirst = (xc == 0.0); // the arc would begin on the tip point
    const int n = ArcChordCount(rcp, phi, tol, std::min(999, TOOLPROFILE_POINTS - (skipFirst ? 2 : 3)));
    if (n < 2)
        return Invalid();
    int cnt = 0;
    Put(cnt, 0.0, 0.0);
    for (int i = skipFirst ? 1 : 0; i < n; ++i) {
        const double a = i * phi / n - kHalfPi;
        Put(cnt, xc + rcp * std::cos(a), rcp + rcp * std::sin(a));
    }
    Put(cnt, xc + rcp * std::sin(phi), rcp - rcp * std::cos(phi));
    Put(cnt, Rp, L);
    return Finish(cnt);
}

T_TOOLPROFILE BuildConicBallProfile(double r, double R, double L, double m, double tol)
{
    Begin();
    const double rp = r + m, Rp = R + m;
    if (!(rp > 0.0) || !(Rp > 0.0) || !(L > 0.0) || !std::isfinite(L))
        return Invalid();
    // Ball centre (0, r'): tangent from the top point (R', L) to the ball.
    const double phi = TangentSweep(Rp, L - rp, rp);
    if (!std::isfinite(phi))
        return Invalid();
    const int n = ArcChordCount(rp, phi, tol, std::min(999, TOOLPROFILE_POINTS - 2));
    if (n < 2)
        return Invalid();
    int cnt = 0;
    Put(cnt, 0.0, 0.0);
    for (int i = 1; i < n; ++i) {
        const double a = i * phi / n - kHalfPi;
        Put(cnt, rp * std::cos(a), rp + rp * std::sin(a));
    }
    Put(cnt, rp * std::sin(phi), rp - rp * std::cos(phi));
    Put(cnt, Rp, L);
    return Finish(cnt);
}

T_SAWPROFILE BuildSawProfile(double R, double w, double m)
{
    T_SAWPROFILE s;
    s.width = w + 2.0 * std::sqrt(2.0) * m;
    s.radius = R + m;
    if (!(s.width > 0.0) || !(s.radius > 0.0) || !std::isfinite(s.width) || !std::isfinite(s.radius))
        s.radius = 0.0;
    return s;
}

T_TOOLPROFILE AddGougeCheckToProfile(T_TOOLPROFILE profile, double H, double Rg)
{
    if (profile.count <= 0 || profile.radius != s_radius.get() || profile.height != s_height.get() ||
        profile.count != s_count)
        return profile; // not the current, valid outline: nothing to extend
    const int last = s_count - 1;
    const double lastR = s_radius[last], lastH = s_height[last];
    if (!(lastH <= H) || !std::isfinite(H))
        return Invalid();
    if (!(lastR <= Rg) || !std::isfinite(Rg))
        return Invalid();
    if (s_count + 2 > TOOLPROFILE_POINTS)
        return Invalid();
    int k = s_count;
    Put(k, lastR + 0.01, H);
    Put(k, Rg, H);
    s_count = k;
    return Current();
}
