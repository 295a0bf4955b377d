/*
 * Takes the sign of n . (P - p) after rounding, so each caller's decimals set how thick the plane
 * counts as.
 */
#include "scan/Planes.h"

#include "core/Diverse.h"

namespace {

int SideOf(double roundedDistance)
{
    // The distance runs from point to plane, hence the flipped sign: n = (0,0,1), P = 0, p =
    // (0,0,2) gives -2, side 1.
    if (roundedDistance < 0.0) return 1;
    if (roundedDistance > 0.0) return -1;
    return 0;
}

} // namespace

bool IntersectSegmentPlane(const CVec3& P, const CVec3& n, const CVec3& p0, const CVec3& p1, CVec3& X)
{
    const CVec3 d = p1 - p0;
    const double nd = Dot(n, d);
    // Also catches p0 == p1 before the division; X keeps its old value whenever the result is
    // false.
    if (nd == 0.0) return false;
    const double t = Dot(n, P - p0) / nd;
    if (t < 0.0 || t > 1.0) return false;
    X = p0 + d * t;
    return true;
}

int CropSideOfPlane(const CVec3& P, const CVec3& n, const CVec3& p)
{
    return SideOf(RoundDecimals(Dot(n, P - p), 3));
}

int ClassifySides(int s0, int s1, int s2)
{
    const int s = s0 + s1 + s2;
    const bool anyZero = s0 == 0 || s1 == 0 || s2 == 0;
    switch (s) {
    case 3: return 0;
    case -3: return 1;
    case 2: return 3;
    case -2: return 5;
    // Both + 0 0 and + + - sum to 1; only the first has a zero.
    case 1: return anyZero ? 4 : 7;
    case -1: return anyZero ? 6 : 8;
    default: return (s0 == 0 && s1 == 0 && s2 == 0) ? 2 : 9;
    }
}

int ClassifyTriangleToPlane(const CVec3& P, const CVec3& n, const CVec3& c0, const CVec3& c1, const CVec3& c2)
{
    return ClassifySides(CropSideOfPlane(P, n, c0), CropSideOfPlane(P, n, c1), CropSideOfPlane(P, n, c2));
}

int PointSideOfPlane(const CVec3& P, const CVec3& n, const CVec3& p)
{
    return SideOf(RoundDecimals(Dot(n, P - p), 10));
}
