#pragma once
// Centring a scan on the turning axis: the placed scan is moved in X and Y so that the
// area-weighted centroid of its surface lies on the Z axis. Z and the rotation of the placement
// stay as they are; the vertex positions are not touched.

#include "TriMesh/CTriangleMesh.h"

// 0 when the scan was moved (its placement translated, its derived data rebuilt); 1 when it
// could not be: no faces, a total area of 0, or a centroid that is not a finite number. Then the
// mesh is unchanged and nothing is shown to the user. 2 when the move would put the scan beyond
// the coordinate limit of the readers (a scan reaching far to both sides of the centroid): the
// refusal is shown and the mesh is unchanged. beforeChange (the caller's undo copy) runs first
// unless the move is refused.
int CenterOnPrincipalAxis(CTriangleMesh* mesh, const MeshChangeHook& beforeChange = {});
