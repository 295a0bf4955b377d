#pragma once
// Small analytic meshes for tests. Each builder appends to the mesh it is given (normally a new,
// empty one), with every face oriented outwards (or upwards for the flat ones), and by default
// ends with UpdateTriangleList and UpdateDerivedData, so the mesh is ready for use. Positions
// are object coordinates; the placement matrix is left as it is.

#include "TriMesh/CTriangleMesh.h"

#include <functional>
#include <string>
#include <vector>

// Axis-aligned box from lo to hi: 8 vertices (index = x + 2y + 4z, each bit choosing lo or hi),
// 12 faces, two per side.
void BuildCube(CTriangleMesh& mesh, const CVec3& lo, const CVec3& hi, bool update = true);

// Latitude-longitude sphere: a vertex at each pole and stacks - 1 rings of slices vertices;
// 2 + slices * (stacks - 1) vertices and 2 * slices * (stacks - 1) faces. Every vertex lies on
// the sphere. slices >= 3, stacks >= 2.
void BuildSphere(CTriangleMesh& mesh, const CVec3& centre, double radius, int slices, int stacks,
                 bool update = true);

// Cylinder about the Z axis from z0 to z1: rings + 1 rings of segments vertices; with caps, one
// centre vertex per end and a fan of segments faces. 2 * segments * rings side faces.
void BuildCylinder(CTriangleMesh& mesh, double radius, double z0, double z1, int segments, int rings,
                   bool caps, bool update = true);

// Flat grid at height z: (nx + 1) x (ny + 1) vertices from origin in steps dx, dy (vertex
// j * (nx + 1) + i at origin + (i dx, j dy, 0)), 2 nx ny faces with normal +Z. Quad (i, j) gives
// faces 2 (j nx + i) and 2 (j nx + i) + 1.
void BuildGrid(CTriangleMesh& mesh, const CVec3& origin, int nx, int ny, double dx, double dy,
               bool update = true);

// Height field: the grid of BuildGrid with z = origin.z + height(x, y) at every vertex.
void BuildHeightField(CTriangleMesh& mesh, const CVec3& origin, int nx, int ny, double dx, double dy,
                      const std::function<double(double, double)>& height, bool update = true);

// Flat hexagonal fan standing in the plane at x: the rim, vertices 1..6, on radius 100 about the
// X axis, the centre vertex 0 at (x, 10, 0), off the middle, so smoothing moves it; 6 faces.
void BuildHexagonFan(CTriangleMesh& mesh, double x, bool update = true);

// One triangle at a small angle above the X axis, at y = 1e9: corners (x, 0), (x, size) and
// (x - size, 0) in z. The radius of the corners at x is about x + 5e17 / x (x + 500 at 1e15), and
// mirroring snaps their angle onto the axis, so the mirrored x is that radius.
void BuildSlantedTriangle(CTriangleMesh& mesh, double x, double size, bool update = true);

// Checks the mesh's own invariants from outside: every corner is a valid vertex index, and each
// vertex's face list is ascending, without repeats, and names exactly the faces that have the
// vertex as a corner. Returns an empty text when they hold, else the first violation found.
std::string CheckMeshConsistency(const CTriangleMesh& mesh);

// What a project file holds of a scan: object positions, faces, placement and the placed box, to
// be compared bit for bit.
struct SavedMeshState {
    std::vector<CVec3> positions;
    std::vector<int> corners;
    double matrix[16];
    CVec3 boxMin, boxMax;

    static SavedMeshState Of(const CTriangleMesh& mesh);
    bool operator==(const SavedMeshState& other) const;
};

// Writes the mesh's project block and reads it back into back with the block reader, the judge of
// what a project can hold. 0 when it reads; otherwise the reader's result, its message shown.
int ReadBackThroughProjectBlock(CTriangleMesh& mesh, CTriangleMesh& back);
