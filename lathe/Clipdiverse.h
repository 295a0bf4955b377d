#pragma once
// Rectangle clipping for the saw blade's gouge check: Cohen-Sutherland line clipping and the
// highest point of a segment over a rectangle.

#include "TriMesh/CVec3.h"

// Outcode bits of a point against a rectangle.
inline constexpr int CLIP_BELOW = 1; // y < ymin
inline constexpr int CLIP_LEFT = 2;  // x < xmin
inline constexpr int CLIP_ABOVE = 4; // y > ymax
inline constexpr int CLIP_RIGHT = 8; // x > xmax

// "Nothing over the rectangle": the largest single-precision value, negated.
inline constexpr double CLIP_NOTHING = -3.4028234663852886e38;

// Outcode of (x, y); the vertical bits are decided first, then the horizontal ones.
int ClipOutcode(double xmin, double ymin, double xmax, double ymax, double x, double y);

// Clips the segment (x1, y1)-(x2, y2) to the rectangle. True when some part lies in it; the end
// points are then moved onto the part inside. False when it lies wholly outside (the end points
// may have been moved).
bool ClipSegmentToRect(double xmin, double ymin, double xmax, double ymax, double& x1, double& y1, double& x2,
                       double& y2);

// The highest third coordinate of the part of segment PQ whose first two coordinates lie over
// the rectangle; CLIP_NOTHING when no part does.
double SegmentMaxHeightInRect(double xmin, double ymin, double xmax, double ymax, const CVec3& P, const CVec3& Q);
