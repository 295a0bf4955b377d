#pragma once
// The ray-box test of the search-grid cells that the picking walks.

#include "TriMesh/CVec3.h"

class CVoxel;

// Slab test of one grid cell, also reporting boxes behind the origin (negative t). A cell
// without faces is never hit. t is 0 when the origin lies inside the box.
bool RayHitsBox(const CVoxel& cell, const CVec3& origin, const CVec3& dir, double& t);
// The same slab test of the box lo-hi, for a cell known to hold faces.
bool RayHitsBoxBounds(const CVec3& lo, const CVec3& hi, const CVec3& origin, const CVec3& dir, double& t);
