#pragma once
// Plane tests of the crop: a plane is a point P on it and its normal n (any length). The side of
// a point is +1 on the side n points to, 0 on the plane, -1 on the other side.

#include "TriMesh/CVec3.h"

// X = p0 + t (p1 - p0) where the segment meets the plane; false when the segment is parallel
// to the plane (n . (p1 - p0) exactly 0) or meets it outside 0 <= t <= 1.
bool IntersectSegmentPlane(const CVec3& P, const CVec3& n, const CVec3& p0, const CVec3& p1, CVec3& X);

// Side of p with n . (P - p) rounded to 3 decimals: a point within 0.0005 of the plane (for a
// unit normal) counts as on it. The crop classifies and splits with this one test.
int CropSideOfPlane(const CVec3& P, const CVec3& n, const CVec3& p);

// Code of a triangle by the sides of its corners (in any order):
// 0 + + +, 1 - - -, 2 0 0 0, 3 + + 0, 4 + 0 0, 5 - - 0, 6 - 0 0, 7 + + -, 8 - - +, 9 + - 0.
int ClassifyTriangleToPlane(const CVec3& P, const CVec3& n, const CVec3& c0, const CVec3& c1, const CVec3& c2);
// The same code from three sides already taken.
int ClassifySides(int s0, int s1, int s2);

// Side of p with n . (P - p) rounded to 10 decimals.
int PointSideOfPlane(const CVec3& P, const CVec3& n, const CVec3& p);
