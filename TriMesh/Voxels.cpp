// Ray against one cell of the mesh's search grid.

#include "TriMesh/Voxels.h"

#include "TriMesh/CVoxel.h"

// Tests a ray against an axis-aligned box by picking the one box plane through which it could
// enter and checking that the point on that plane lies within the other two axes' ranges. This
// entry rejects cells without faces before their bounds are read, then leaves the geometry to
// RayHitsBoxBounds.
bool RayHitsBox(const CVoxel& cell, const CVec3& o, const CVec3& d, double& t)
{
    if (cell.FaceCount() == 0)
        return false;
    return RayHitsBoxBounds(cell.GetMin(), cell.GetMax(), o, d, t);
}

bool RayHitsBoxBounds(const CVec3& lo, const CVec3& hi, const CVec3& o, const CVec3& d, double& t)
{
    t = 0.0;
    enum { Inside, Below, Above };
    int side[3];
    double cand[3] = {0.0, 0.0, 0.0};
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
        if (o[a] < lo[a]) {
            side[a] = Below;
            cand[a] = lo[a];
            inside = false;
        } else if (o[a] > hi[a]) {
            side[a] = Above;
            cand[a] = hi[a];
            inside = false;
        } else {
            side[a] = Inside;
        }
    }
    if (inside)
        return true;
    double T[3];
    for (int a = 0; a < 3; ++a)
        T[a] = (side[a] != Inside && d[a] != 0.0) ? (cand[a] - o[a]) / d[a] : -1.0;
    int w = 0;
    // The ray is within all three slabs only after crossing the last entry plane, so the largest T
    // decides. For the box 0 to 1 on each axis, origin (-2, -0.5, 0.5) and direction (1, 0.5, 0),
    // T is 2, 1, -1: x wins, c is (0, 0.5, 0.5) and t is about 2.24.
    for (int a = 1; a < 3; ++a)
        if (T[a] > T[w])
            w = a;
    if (side[w] == Inside)
        return false;
    const double sign = T[w] < 0.0 ? -1.0 : 1.0;
    CVec3 c;
    for (int a = 0; a < 3; ++a) {
        if (a == w) {
            // Taken straight from the bound, so rounding cannot move the point off its own plane.
            c[a] = cand[a];
            continue;
        }
        c[a] = o[a] + T[w] * d[a];
        if (c[a] < lo[a] || c[a] > hi[a])
            return false;
    }
    // A distance in model units, not a multiple of d, so d need not have unit length.
    t = Length(o - c) * sign;
    return true;
}
