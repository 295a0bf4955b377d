// What the mesh derives from its vertices and faces: the vertices' face lists, the placed box,
// the face normals, the cylinder box and the search grid. The render arrays are built in
// MeshRenderArrays.cpp.

#include "TriMesh/CTriangleMesh.h"

#include "core/Progressbar.h"

#include <cmath>
#include <new>

void CTriangleMesh::UpdateTriangleList()
{
    try {
        const int nf = FaceCount();
        StartProgress("Updating triangle list..", nf);
        for (CVertex& v : m_Vertices) {
            v.m_Faces.Clear();
            v.m_Faces.Reserve(7);
        }
        const int step = nf / 50 + 1;
        int f = 0;
        for (const CFace3& face : m_Faces) {
            if (f % step == 0) StepProgress(f);
            // Faces come in ascending order, so each addition is an append.
            m_Vertices.At(face.m_Corners[0]).m_Faces.Add(f);
            m_Vertices.At(face.m_Corners[1]).m_Faces.Add(f);
            m_Vertices.At(face.m_Corners[2]).m_Faces.Add(f);
            ++f;
        }
        EndProgress();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during updating triangle list");
    }
}

void CTriangleMesh::UpdateDerivedData()
{
    try {
        // 1. Placed bounding box.
        double mn[3] = {MESH_BOX_START, MESH_BOX_START, MESH_BOX_START};
        double mx[3] = {-MESH_BOX_START, -MESH_BOX_START, -MESH_BOX_START};
        for (const CVertex& v : m_Vertices) {
            const CVec3 p = TransformPoint(v.m_Pos);
            for (int a = 0; a < 3; ++a) {
                if (!(p[a] >= mn[a])) mn[a] = p[a];
                if (p[a] > mx[a]) mx[a] = p[a];
            }
        }
        for (int a = 0; a < 3; ++a) {
            m_Parm.BoxMin[a] = mn[a];
            m_Parm.BoxMax[a] = mx[a];
        }
        // 2. Face normals.
        ComputeFaceNormals();
        // 3. Cylinder box.
        if (m_Parm.CylBoxOn == 1) UpdateCylinderBox();
        // 4. Render arrays.
        FreeRenderArrays();
        // 5. A mesh that asks to be skipped gets neither render arrays nor a grid (and keeps no
        //    grid of an earlier shape that could name faces it no longer has).
        if (m_Parm.RenderSkip == MESH_RENDER_SKIP) {
            ClearSearchGrid();
            return;
        }
        // 6. Arrays that cannot be built leave the mesh to be drawn without them; the program
        //    goes on (PrepareRendering has shown its own message where it has one).
        if (PrepareRendering() != 0) FreeRenderArrays();
        // 7. Search grid.
        BuildSearchGrid(this);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during setup rendering");
    }
}

bool CTriangleMesh::ComputeFaceNormal(int f, CVec3& n) const
{
    const CFace3& face = m_Faces.At(f);
    const CVec3 p0 = m_Vertices.At(face.m_Corners[0]).m_Pos;
    const CVec3 p1 = m_Vertices.At(face.m_Corners[1]).m_Pos;
    const CVec3 p2 = m_Vertices.At(face.m_Corners[2]).m_Pos;
    n = CrossProduct(p1 - p0, p2 - p0);
    const double len = n.Length();
    if (len != 0.0) {
        n /= len;
        return false;
    }
    return true;
}

void CTriangleMesh::ComputeFaceNormals()
{
    m_FaceNormals.Clear();
    const int nf = FaceCount();
    for (int f = 0; f < nf; ++f) {
        CVec3 n;
        ComputeFaceNormal(f, n);
        m_FaceNormals.PushBack(n);
    }
}

CVec3 CTriangleMesh::UnitFaceNormal(int f) const
{
    const CVec3 p0 = GetFaceVertexPos(f, 0);
    CVec3 n = CrossProduct(GetFaceVertexPos(f, 1) - p0, GetFaceVertexPos(f, 2) - p0);
    return n.Normalize();
}

CVec3 CTriangleMesh::FaceCentroid(int f) const
{
    return (GetFaceVertexPos(f, 0) + GetFaceVertexPos(f, 1) + GetFaceVertexPos(f, 2)) / 3.0;
}

void CTriangleMesh::UpdateCylinderBox()
{
    double rmin = MESH_BOX_START, rmax = -MESH_BOX_START;
    double zmin = MESH_BOX_START, zmax = -MESH_BOX_START;
    for (const CVertex& v : m_Vertices) {
        const CVec3 p = TransformPoint(v.m_Pos);
        const double r = std::sqrt(p.x * p.x + p.y * p.y);
        if (r < rmin) rmin = r;
        if (r > rmax) rmax = r;
        if (p.z < zmin) zmin = p.z;
        if (p.z > zmax) zmax = p.z;
    }
    (void)rmin;   // the minimum's radius is always 0
    m_Parm.CylBoxMin[0] = 0.0;
    m_Parm.CylBoxMin[1] = 0.0;
    m_Parm.CylBoxMin[2] = zmin;
    m_Parm.CylBoxMax[0] = rmax;
    m_Parm.CylBoxMax[1] = MESH_TWO_PI;
    m_Parm.CylBoxMax[2] = zmax;
}

void CTriangleMesh::ClearSearchGrid()
{
    for (int i = 0; i < MESH_GRID_CELLS; ++i)
        for (int j = 0; j < MESH_GRID_CELLS; ++j)
            for (int k = 0; k < MESH_GRID_CELLS; ++k) m_Grid[i][j][k].Release();
    m_GridBox.Release();
}

namespace {

// Cell index of offset d (from the grid's low corner) in cells of size s, within 0 to 19.
inline int CellIndex(double d, double s)
{
    double q = std::floor(d / s);
    if (!(q >= 0.0)) q = 0.0;   // also NaN
    if (q >= MESH_GRID_CELLS - 1) q = MESH_GRID_CELLS - 1;
    return static_cast<int>(q);
}

} // namespace

void BuildSearchGrid(CTriangleMesh* mesh)
{
    if (!mesh) return;
    mesh->BuildSearchGridCells();
}

void CTriangleMesh::BuildSearchGridCells()
{
    const int nf = FaceCount();
    StartProgress("Building search structure...", nf);
    const int step = nf / 50 + 1;

    for (int i = 0; i < MESH_GRID_CELLS; ++i)
        for (int j = 0; j < MESH_GRID_CELLS; ++j)
            for (int k = 0; k < MESH_GRID_CELLS; ++k) m_Grid[i][j][k].Clear();

    for (int a = 0; a < 3; ++a) m_GridCells[a] = MESH_GRID_CELLS;
    const CVec3 lo = GetBoxMin() - CVec3(1.0, 1.0, 1.0);
    const CVec3 hi = GetBoxMax();
    const CVec3 s = (hi - lo) / static_cast<double>(MESH_GRID_CELLS);

    m_GridBox.SetMin(lo);
    m_GridBox.SetMax(hi);
    m_GridBox.Clear();
    m_GridBox.AddFace(0);

    for (int i = 0; i < MESH_GRID_CELLS; ++i)
        for (int j = 0; j < MESH_GRID_CELLS; ++j)
            for (int k = 0; k < MESH_GRID_CELLS; ++k) {
                CVoxel& cell = m_Grid[i][j][k];
                cell.SetMin(lo + CVec3(i * s.x, j * s.y, k * s.z));
                cell.SetMax(lo + CVec3((i + 1) * s.x, (j + 1) * s.y, (k + 1) * s.z));
            }

    int f = 0;
    for (const CFace3& face : m_Faces) {
        if (f % step == 0) StepProgress(f);
        double fmin[3] = {MESH_BOX_START, MESH_BOX_START, MESH_BOX_START};
        double fmax[3] = {-MESH_BOX_START, -MESH_BOX_START, -MESH_BOX_START};
        for (int c = 0; c < 3; ++c) {
            const CVec3 p = TransformPoint(m_Vertices.At(face.m_Corners[c]).m_Pos);
            for (int a = 0; a < 3; ++a) {
                if (p[a] < fmin[a]) fmin[a] = p[a];
                if (p[a] > fmax[a]) fmax[a] = p[a];
            }
        }
        int i0[3], i1[3];
        for (int a = 0; a < 3; ++a) {
            i0[a] = CellIndex(fmin[a] - lo[a], s[a]);
            i1[a] = CellIndex(fmax[a] - lo[a], s[a]);
        }
        for (int i = i0[0]; i <= i1[0]; ++i)
            for (int j = i0[1]; j <= i1[1]; ++j)
                for (int k = i0[2]; k <= i1[2]; ++k) m_Grid[i][j][k].AddFace(f);
        ++f;
    }
    EndProgress();
}

void MoveSearchGrid(CTriangleMesh* mesh, const CVec3& v)
{
    if (!mesh) return;
    mesh->m_GridBox.SetMin(mesh->m_GridBox.GetMin() + v);
    mesh->m_GridBox.SetMax(mesh->m_GridBox.GetMax() + v);
    for (int i = 0; i < MESH_GRID_CELLS; ++i)
        for (int j = 0; j < MESH_GRID_CELLS; ++j)
            for (int k = 0; k < MESH_GRID_CELLS; ++k) {
                CVoxel& cell = mesh->m_Grid[i][j][k];
                cell.SetMin(cell.GetMin() + v);
                cell.SetMax(cell.GetMax() + v);
            }
}
