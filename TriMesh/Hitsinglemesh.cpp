// Picking: ray through the view, search-grid cells, then the faces of the crossed cells.

#include "TriMesh/Hitsinglemesh.h"
#include "TriMesh/Matrixop.h"
#include "TriMesh/Voxels.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/CVoxel.h"

#include <algorithm>
#include <cmath>

// ---- Hit list -----------------------------------------------------------------------------------

void CHitList::AddCellHit(int i, int j, int k, double dist)
{
    SHitRecord r;
    r.i = i;
    r.j = j;
    r.k = k;
    r.dist = dist;
    m_Hits.push_back(r);
}

void CHitList::AddFaceHit(int face, const CVec3& point, double dist)
{
    SHitRecord r;
    r.face = face;
    r.point = point;
    r.dist = dist;
    m_Hits.push_back(r);
}

void CHitList::Sort() { std::sort(m_Hits.begin(), m_Hits.end()); }

// ---- Unprojection -------------------------------------------------------------------------------


bool UnprojectWindowPoint(const PICK_MATRICES& m, double winX, double winY, double winZ, CVec3& out)
{
    double o[3];
    if (!MatUnproject(winX, winY, winZ, m.modelView, m.projection, m.viewport, o))
        return false;
    out = CVec3(o[0], o[1], o[2]);
    return true;
}

// ---- Ray tests ----------------------------------------------------------------------------------

bool CTriangleMesh::RayHitsFace(int f, const CVec3& o, const CVec3& d, CVec3& point, double& t) const
{
    CVec3 n;
    if (ComputeFaceNormal(f, n))
        return false; // degenerate
    const CVec3 q0 = TransformPoint(GetFaceVertexPos(f, 0));
    const CVec3 q1 = TransformPoint(GetFaceVertexPos(f, 1));
    const CVec3 q2 = TransformPoint(GetFaceVertexPos(f, 2));
    // The normal of the placed face: the same as the turned object normal for a rotation, and
    // still normal to the face when the placement scales or shears.
    n = CrossProduct(q1 - q0, q2 - q0);
    const double len = n.Length();
    if (!(len > 0.0))
        return false;
    n /= len;
    const double c = Dot(n, d);
    if (c == 0.0)
        return false;
    t = Dot(n, q0 - o) / c;
    point = o + t * d;
    // Tested in the plane that drops the axis of the largest normal component (the first of
    // equal ones): that projection of a non-degenerate face always has an area.
    int drop = 0;
    const double an[3] = {std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    for (int a = 1; a < 3; ++a)
        if (an[a] > an[drop])
            drop = a;
    const int r = drop == 0 ? 1 : 0;
    const int s = drop == 2 ? 1 : 2;
    const CVec3 u = point - q0, e1 = q1 - q0, e2 = q2 - q0;
    const double D = e1[r] * e2[s] - e1[s] * e2[r];
    if (D == 0.0)
        return false;
    const double beta = (e1[r] * u[s] - e1[s] * u[r]) / D;
    if (beta < 0.0 || beta > 1.0)
        return false;
    const double alpha = (u[r] * e2[s] - u[s] * e2[r]) / D;
    return alpha >= 0.0 && beta >= 0.0 && alpha + beta <= 1.0;
}

int RayCastMesh(const CTriangleMesh& mesh, const CVec3& origin, const CVec3& dir, CVec3& point, int& face)
{
    if (!mesh.m_Grid)
        return 0;
    double t = 0.0;
    if (!RayHitsBox(mesh.m_GridBox, origin, dir, t) || t < 0.0)
        return 0;
    const int ni = std::clamp(mesh.m_GridCells[0], 0, MESH_GRID_CELLS);
    const int nj = std::clamp(mesh.m_GridCells[1], 0, MESH_GRID_CELLS);
    const int nk = std::clamp(mesh.m_GridCells[2], 0, MESH_GRID_CELLS);
    CHitList cells;
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j)
            for (int k = 0; k < nk; ++k)
                if (RayHitsBox(mesh.m_Grid[i][j][k], origin, dir, t) && t >= 0.0)
                    cells.AddCellHit(i, j, k, t);
    if (cells.Count() == 0)
        return 0;
    cells.Sort();
    CHitList faces;
    const int faceCount = mesh.FaceCount();
    for (int h = 0; h < cells.Count(); ++h) {
        const SHitRecord c = cells.Get(h);
        const CVoxel& cell = mesh.m_Grid[c.i][c.j][c.k];
        for (int n = 0; n < cell.FaceCount(); ++n) {
            const int f = cell.Face(n);
            if (f < 0 || f >= faceCount)
                continue;
            CVec3 p;
            double ft = 0.0;
            if (mesh.RayHitsFace(f, origin, dir, p, ft) && ft >= 0.0)
                faces.AddFaceHit(f, p, ft);
        }
    }
    if (faces.Count() == 0)
        return 0;
    faces.Sort();
    const SHitRecord best = faces.First();
    point = best.point;
    face = best.face;
    return 1;
}

int PickMeshPoint(const CTriangleMesh& mesh, double x, double y, const PICK_MATRICES& m, CVec3& point,
                  int& face)
{
    if (m.unusable)
        return 0;
    const double h = m.viewport[3];
    CVec3 nearP, farP;
    if (!UnprojectWindowPoint(m, x, h - y - 1.0, 0.0, nearP) || !UnprojectWindowPoint(m, x, h - y - 1.0, 1.0, farP))
        return 0;
    CVec3 dir = farP - nearP;
    const double len = dir.Length();
    if (len == 0.0 || !std::isfinite(len))
        return 0;
    dir /= len;
    return RayCastMesh(mesh, nearP, dir, point, face);
}
