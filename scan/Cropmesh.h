#pragma once
// Cutting a mesh with a plane. CropMeshByPlane keeps the part on the side the normal points to:
// faces wholly on the other side are flagged (flag bit 0) and every face that crosses the plane
// is split so that the new border lies in the plane. The faces that were split are flagged too;
// the caller deletes every flagged face with CTriangleMesh::DeleteSelected.
//
// Corners are classified once, by one side test (Planes.h, CropSideOfPlane) that both the
// classification and the splitting use, and an edge that crosses the plane is cut once for all
// faces that share it: neighbouring faces always agree, so the cut leaves no holes.

#include "TriMesh/CVec3.h"

class CTriangleMesh;

// P a point of the plane, n its normal (placed coordinates). Faces already flagged are left
// alone (they are deleted anyway). Always 0.
int CropMeshByPlane(CTriangleMesh* mesh, const CVec3& P, const CVec3& n);

// Merges every vertex from index first on into an earlier one of those whose object position
// differs by less than 1e-6 in x, y and z; the merged vertices are removed. Vertices below
// first are not touched.
void RemoveDoubleVertices(CTriangleMesh* mesh, int first);

// Appends the face (a, b, c) with bit 0 of the source face's flag word and enters it in the
// face lists of its corners; returns its index.
int AddSplitFace(CTriangleMesh* mesh, int a, int b, int c, int source);

// Appends a vertex at the placed point X (object position InverseTransformPoint(X)), flags 0,
// no faces; returns its index.
int AddCutVertex(CTriangleMesh* mesh, const CVec3& X);
