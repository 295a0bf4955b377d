// Picking: ray through the view, search-grid cells, then the faces of the crossed cells.

#include "TriMesh/Hitsinglemesh.h"
#include "TriMesh/Matrixop.h"
#include "TriMesh/ParallelParts.h"
#include "TriMesh/Voxels.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/CVoxel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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
    const CSharedFaces& shared = mesh.m_GridShared;
    // A cell holds faces when its own list or a shared face reaches it.
    CHitList cells;
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j)
            for (int k = 0; k < nk; ++k) {
                const CVoxel& cell = mesh.m_Grid[i][j][k];
                if ((cell.FaceCount() > 0 || shared.ReachingCell(CTriangleMesh::GridCellNumber(i, j, k)) > 0) &&
                    RayHitsBoxBounds(cell.GetMin(), cell.GetMax(), origin, dir, t) && t >= 0.0)
                    cells.AddCellHit(i, j, k, t);
            }
    if (cells.Count() == 0)
        return 0;
    cells.Sort();
    const int faceCount = mesh.FaceCount();
    // The shared faces that reach a crossed cell and that the ray hits, each tested once (the
    // test gives the same in every cell).
    struct Cell {
        int i, j, k;
    };
    std::vector<Cell> crossed;
    crossed.reserve(static_cast<size_t>(cells.Count()));
    for (int h = 0; h < cells.Count(); ++h) {
        const SHitRecord c = cells.Get(h);
        crossed.push_back({c.i, c.j, c.k});
    }
    auto reachesCrossedCell = [&](const CELL_RANGE& r) {
        for (const Cell& c : crossed)
            if (r.Holds(c.i, c.j, c.k))
                return true;
        return false;
    };
    struct SharedHit {
        int32_t face;
        CELL_RANGE range;
        CVec3 point;
        double dist;
    };
    // In parts of the list on several cores, joined in part order: in ascending face order.
    const int sharedParts = WorkParts(shared.Count(), 8192);
    std::vector<std::vector<SharedHit>> partHits(static_cast<size_t>(sharedParts));
    RunParts(shared.Count(), sharedParts, [&](int part, int64_t b, int64_t e) {
        std::vector<SharedHit>& out = partHits[static_cast<size_t>(part)];
        for (int64_t n = b; n < e; ++n) {
            const int f = shared.m_Faces[static_cast<size_t>(n)];
            const CELL_RANGE& r = shared.m_Ranges[static_cast<size_t>(n)];
            if (f < 0 || f >= faceCount || !reachesCrossedCell(r))
                continue;
            CVec3 p;
            double ft = 0.0;
            if (mesh.RayHitsFace(f, origin, dir, p, ft) && ft >= 0.0)
                out.push_back({f, r, p, ft});
        }
    });
    std::vector<SharedHit> sharedHits;
    for (const std::vector<SharedHit>& h : partHits)
        sharedHits.insert(sharedHits.end(), h.begin(), h.end());
    // The nearest hit. The hits of one face are all alike (the same test of the same face), so
    // when a single face is nearest it is the result, whatever the order of the hits.
    int bestFace = -1;
    CVec3 bestPoint;
    double bestDist = 0.0;
    bool tie = false;
    auto nearest = [&](int f, const CVec3& p, double d) {
        if (bestFace < 0 || d < bestDist) {
            bestFace = f;
            bestPoint = p;
            bestDist = d;
            tie = false;
        } else if (d == bestDist && f != bestFace) {
            tie = true;
        }
    };
    auto testFace = [&](int f, auto&& add) {
        if (f < 0 || f >= faceCount)
            return;
        CVec3 p;
        double ft = 0.0;
        if (mesh.RayHitsFace(f, origin, dir, p, ft) && ft >= 0.0)
            add(f, p, ft);
    };
    for (const Cell& c : crossed) {
        const CVoxel& cell = mesh.m_Grid[c.i][c.j][c.k];
        for (int n = 0; n < cell.FaceCount(); ++n)
            testFace(cell.Face(n), nearest);
    }
    for (const SharedHit& s : sharedHits)
        nearest(s.face, s.point, s.dist);
    if (bestFace < 0)
        return 0;
    // When several faces are equally near, the order of the hits decides: then every hit is
    // listed as the cells give them (nearest cell first; in each cell its faces in ascending
    // order, its own list merged with the shared faces that reach it; a face reaching several
    // crossed cells once in each), sorted by distance, and the first is taken.
    if (tie) {
        CHitList faces;
        auto add = [&](int f, const CVec3& p, double d) { faces.AddFaceHit(f, p, d); };
        for (const Cell& c : crossed) {
            const CVoxel& cell = mesh.m_Grid[c.i][c.j][c.k];
            size_t s = 0;
            for (int n = 0;; ++n) {
                const int f = n < cell.FaceCount() ? cell.Face(n) : INT32_MAX;
                for (; s < sharedHits.size() && sharedHits[s].face < f; ++s)
                    if (sharedHits[s].range.Holds(c.i, c.j, c.k))
                        add(sharedHits[s].face, sharedHits[s].point, sharedHits[s].dist);
                if (n == cell.FaceCount())
                    break;
                testFace(f, add);
            }
        }
        faces.Sort();
        const SHitRecord best = faces.First();
        bestPoint = best.point;
        bestFace = best.face;
    }
    point = bestPoint;
    face = bestFace;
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
