#pragma once
// Picking: the scan point under the mouse pointer. A window position becomes a ray through the
// view's matrices; the ray is tested against the cells of the mesh's search grid, then against
// the faces of the cells it crosses (each cell's own list and the grid's shared faces that reach
// it), and the nearest face hit is the result.
//
// No OpenGL and no view here: the caller passes the view's viewport and matrices as plain data.

#include "TriMesh/CVec3.h"

#include <cstdint>
#include <vector>

class CTriangleMesh;
class CVoxel;

// One hit: a grid cell (i, j, k) or a face with its point, at a distance along the ray.
struct SHitRecord {
    int32_t i = 0, j = 0, k = 0; // grid cell (cell hits)
    double dist = 0.0;           // distance from the ray's origin (the direction is a unit vector)
    int32_t face = -1;           // face index (face hits)
    CVec3 point{0.0, 0.0, 0.0};  // hit point in placed coordinates (face hits)

    bool operator<(const SHitRecord& b) const { return dist < b.dist; }
};

class CHitList {
public:
    void AddCellHit(int i, int j, int k, double dist);
    void AddFaceHit(int face, const CVec3& point, double dist);
    int Count() const { return static_cast<int>(m_Hits.size()); }
    SHitRecord Get(int n) const { return m_Hits[static_cast<size_t>(n)]; }
    SHitRecord First() const { return m_Hits.front(); }
    // Ascending distance; the order among equal distances is unspecified.
    void Sort();
    void Clear() { m_Hits.clear(); }

private:
    std::vector<SHitRecord> m_Hits;
};

// The view's matrices as the picking needs them (OpenGL layout, column-major).
struct PICK_MATRICES {
    bool unusable = true;  // the view could not give usable matrices
    int32_t viewport[4] = {0, 0, 0, 0};
    double modelView[16] = {};
    double projection[16] = {};
};

// gluUnProject: window x, y (pixels from the bottom-left corner) and depth (0 near, 1 far) to
// world coordinates. False when the matrices cannot be inverted or the point is at infinity.
bool UnprojectWindowPoint(const PICK_MATRICES& m, double winX, double winY, double winZ, CVec3& out);

// The nearest hit of origin + t dir, t >= 0 (dir a unit vector, placed coordinates): 1 with the
// point and the face, else 0 and the outputs untouched.
int RayCastMesh(const CTriangleMesh& mesh, const CVec3& origin, const CVec3& dir, CVec3& point, int& face);

// The scan point under window position x, y (y counted downwards from the top of the view):
// 1 with the placed point and its face, 0 (outputs untouched) when nothing is hit or the
// matrices are unusable.
int PickMeshPoint(const CTriangleMesh& mesh, double x, double y, const PICK_MATRICES& m, CVec3& point,
                  int& face);
