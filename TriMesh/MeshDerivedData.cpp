// What the mesh derives from its vertices and faces: the vertices' face lists, the placed box,
// the face normals, the cylinder box and the search grid. The render arrays are built in
// MeshRenderArrays.cpp.

#include "TriMesh/CTriangleMesh.h"

#include "core/Progressbar.h"

#include "TriMesh/ParallelParts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

// Items per part below which a loop is not worth a thread of its own.
constexpr int64_t kMinPerPart = 32768;

// Ascending order of a face list filled out of order (short lists by insertion).
void SortShortList(int32_t* a, int n)
{
    if (n > 32) {
        std::sort(a, a + n);
        return;
    }
    for (int i = 1; i < n; ++i) {
        const int32_t x = a[i];
        int j = i;
        for (; j > 0 && x < a[j - 1]; --j) a[j] = a[j - 1];
        a[j] = x;
    }
}

// Per axis: the smallest and largest of a run of values in the order of the update's loop
// (min: a value replaces the minimum when it is not >= it; max: when it is greater), and
// whether a value was not a number.
struct BoxPart {
    double mn[3] = {MESH_BOX_START, MESH_BOX_START, MESH_BOX_START};
    double mx[3] = {-MESH_BOX_START, -MESH_BOX_START, -MESH_BOX_START};
    bool nan = false;
    void Add(const CVec3& p)
    {
        for (int a = 0; a < 3; ++a) {
            if (!(p[a] >= mn[a])) mn[a] = p[a];
            if (p[a] > mx[a]) mx[a] = p[a];
        }
    }
};

} // namespace

void CTriangleMesh::UpdateTriangleList()
{
    try {
        const int nf = FaceCount();
        const int nv = VertexCount();
        StartProgress("Updating triangle list..", nf);
        // Every list is filled at once: the corners are counted, each list gets its length,
        // the faces are written into their corners' lists (in parts, on several cores), and
        // each list is put in ascending order with repeats removed, which is the list that
        // adding the faces one by one in ascending order gives.
        std::vector<int32_t> count(static_cast<size_t>(nv), 0);
        const int faceParts = WorkParts(nf, kMinPerPart);
        RunParts(nf, faceParts, [&](int, int64_t b, int64_t e) {
            for (int f = static_cast<int>(b); f < e; ++f) {
                const CFace3& face = m_Faces.At(f);
                for (int c = 0; c < 3; ++c)
                    std::atomic_ref<int32_t>(count[static_cast<size_t>(face.m_Corners[c])])
                        .fetch_add(1, std::memory_order_relaxed);
            }
        });
        StepProgress(nf / 4);
        const int vertexParts = WorkParts(nv, kMinPerPart);
        std::atomic<bool> noMemory{false};
        RunParts(nv, vertexParts, [&](int, int64_t b, int64_t e) {
            try {
                for (int v = static_cast<int>(b); v < e; ++v) {
                    CIndexList& l = m_Vertices.At(v).m_Faces;
                    l.Clear();
                    l.ResizeForOverwrite(count[static_cast<size_t>(v)]);
                    count[static_cast<size_t>(v)] = 0;
                }
            } catch (const std::bad_alloc&) {
                noMemory = true;
            }
        });
        if (noMemory) throw std::bad_alloc();
        StepProgress(nf / 2);
        RunParts(nf, faceParts, [&](int, int64_t b, int64_t e) {
            for (int f = static_cast<int>(b); f < e; ++f) {
                const CFace3& face = m_Faces.At(f);
                for (int c = 0; c < 3; ++c) {
                    const int32_t v = face.m_Corners[c];
                    const int32_t k = std::atomic_ref<int32_t>(count[static_cast<size_t>(v)])
                                          .fetch_add(1, std::memory_order_relaxed);
                    // The list's storage was fixed above; only its entries are written here.
                    m_Vertices.At(v).m_Faces.Storage()[k] = f;
                }
            }
        });
        StepProgress(3 * (nf / 4));
        RunParts(nv, vertexParts, [&](int, int64_t b, int64_t e) {
            for (int v = static_cast<int>(b); v < e; ++v) {
                CIndexList& l = m_Vertices.At(v).m_Faces;
                const int n = l.Size();
                if (n < 2) continue;
                int32_t* a = l.Storage();
                if (faceParts > 1) SortShortList(a, n);
                // A face whose corners repeat is listed once.
                l.Truncate(static_cast<int>(std::unique(a, a + n) - a));
            }
        });
        EndProgress();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during updating triangle list");
    }
}

void CTriangleMesh::UpdateDerivedData()
{
    try {
        const int nv = VertexCount();
        // Placed positions, for the box, the cylinder box and the grid.
        std::unique_ptr<CVec3[]> placed(new CVec3[static_cast<size_t>(nv > 0 ? nv : 1)]);
        const int vertexParts = WorkParts(nv, kMinPerPart);
        std::vector<BoxPart> boxes(static_cast<size_t>(vertexParts));
        RunParts(nv, vertexParts, [&](int part, int64_t b, int64_t e) {
            BoxPart& box = boxes[static_cast<size_t>(part)];
            for (int i = static_cast<int>(b); i < e; ++i) {
                const CVec3 p = TransformPoint(m_Vertices.At(i).m_Pos);
                placed[static_cast<size_t>(i)] = p;
                box.Add(p);
                box.nan |= std::isnan(p.x) | std::isnan(p.y) | std::isnan(p.z);
            }
        });
        // 1. Placed bounding box: the parts' results in part order give the result of one loop
        //    over all vertices, unless a coordinate is not a number (then the loop decides).
        BoxPart all;
        bool nan = false;
        for (const BoxPart& box : boxes) {
            nan |= box.nan;
            for (int a = 0; a < 3; ++a) {
                if (!(box.mn[a] >= all.mn[a])) all.mn[a] = box.mn[a];
                if (box.mx[a] > all.mx[a]) all.mx[a] = box.mx[a];
            }
        }
        if (nan) {
            all = BoxPart();
            for (int i = 0; i < nv; ++i) all.Add(placed[static_cast<size_t>(i)]);
        }
        for (int a = 0; a < 3; ++a) {
            m_Parm.BoxMin[a] = all.mn[a];
            m_Parm.BoxMax[a] = all.mx[a];
        }
        // 2. Face normals.
        ComputeFaceNormals();
        // 3. Cylinder box.
        if (m_Parm.CylBoxOn == 1) CylinderBoxOf(placed.get());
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
        BuildSearchGridCells(placed.get());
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
    const int nf = FaceCount();
    if (m_FaceNormals.Size() != nf) m_FaceNormals.ResizeForOverwrite(nf);
    RunParts(nf, WorkParts(nf, kMinPerPart), [&](int, int64_t b, int64_t e) {
        for (int f = static_cast<int>(b); f < e; ++f) {
            CVec3 n;
            ComputeFaceNormal(f, n);
            m_FaceNormals.At(f) = n;
        }
    });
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
    const int nv = VertexCount();
    std::unique_ptr<CVec3[]> placed(new CVec3[static_cast<size_t>(nv > 0 ? nv : 1)]);
    RunParts(nv, WorkParts(nv, kMinPerPart), [&](int, int64_t b, int64_t e) {
        for (int i = static_cast<int>(b); i < e; ++i) placed[static_cast<size_t>(i)] = TransformPoint(m_Vertices.At(i).m_Pos);
    });
    CylinderBoxOf(placed.get());
}

void CTriangleMesh::CylinderBoxOf(const CVec3* placed)
{
    struct Part {
        double rmax = -MESH_BOX_START, zmin = MESH_BOX_START, zmax = -MESH_BOX_START;
    };
    const int nv = VertexCount();
    const int parts = WorkParts(nv, kMinPerPart);
    std::vector<Part> result(static_cast<size_t>(parts));
    RunParts(nv, parts, [&](int part, int64_t b, int64_t e) {
        Part r;
        for (int64_t i = b; i < e; ++i) {
            const CVec3& p = placed[i];
            const double rad = std::sqrt(p.x * p.x + p.y * p.y);
            if (rad > r.rmax) r.rmax = rad;
            if (p.z < r.zmin) r.zmin = p.z;
            if (p.z > r.zmax) r.zmax = p.z;
        }
        result[static_cast<size_t>(part)] = r;
    });
    // In part order, with the loop's own comparisons: the result of one loop over all vertices.
    Part all;
    for (const Part& r : result) {
        if (r.rmax > all.rmax) all.rmax = r.rmax;
        if (r.zmin < all.zmin) all.zmin = r.zmin;
        if (r.zmax > all.zmax) all.zmax = r.zmax;
    }
    m_Parm.CylBoxMin[0] = 0.0;   // the minimum's radius is always 0
    m_Parm.CylBoxMin[1] = 0.0;
    m_Parm.CylBoxMin[2] = all.zmin;
    m_Parm.CylBoxMax[0] = all.rmax;
    m_Parm.CylBoxMax[1] = MESH_TWO_PI;
    m_Parm.CylBoxMax[2] = all.zmax;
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
    const int nv = mesh->VertexCount();
    std::unique_ptr<CVec3[]> placed(new CVec3[static_cast<size_t>(nv > 0 ? nv : 1)]);
    RunParts(nv, WorkParts(nv, kMinPerPart), [&](int, int64_t b, int64_t e) {
        for (int i = static_cast<int>(b); i < e; ++i)
            placed[static_cast<size_t>(i)] = mesh->TransformPoint(mesh->m_Vertices.At(i).m_Pos);
    });
    mesh->BuildSearchGridCells(placed.get());
}

void CTriangleMesh::BuildSearchGridCells(const CVec3* placed)
{
    const int nf = FaceCount();
    StartProgress("Building search structure...", nf);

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

    // Each face's range of cells (from its placed box), and per part the number of faces each
    // cell receives; then every part writes its faces behind those of the parts before it, so
    // each cell lists its faces in ascending order.
    constexpr int kCells = MESH_GRID_CELLS * MESH_GRID_CELLS * MESH_GRID_CELLS;
    struct Range {
        uint8_t i0[3], i1[3];
    };
    std::unique_ptr<Range[]> ranges(new Range[static_cast<size_t>(nf > 0 ? nf : 1)]);
    const int parts = WorkParts(nf, kMinPerPart);
    std::vector<int32_t> counts(static_cast<size_t>(parts) * kCells, 0);
    RunParts(nf, parts, [&](int part, int64_t b, int64_t e) {
        int32_t* cnt = &counts[static_cast<size_t>(part) * kCells];
        for (int f = static_cast<int>(b); f < e; ++f) {
            const CFace3& face = m_Faces.At(f);
            double fmin[3] = {MESH_BOX_START, MESH_BOX_START, MESH_BOX_START};
            double fmax[3] = {-MESH_BOX_START, -MESH_BOX_START, -MESH_BOX_START};
            for (int c = 0; c < 3; ++c) {
                const CVec3& p = placed[face.m_Corners[c]];
                for (int a = 0; a < 3; ++a) {
                    if (p[a] < fmin[a]) fmin[a] = p[a];
                    if (p[a] > fmax[a]) fmax[a] = p[a];
                }
            }
            Range& r = ranges[static_cast<size_t>(f)];
            for (int a = 0; a < 3; ++a) {
                r.i0[a] = static_cast<uint8_t>(CellIndex(fmin[a] - lo[a], s[a]));
                r.i1[a] = static_cast<uint8_t>(CellIndex(fmax[a] - lo[a], s[a]));
            }
            for (int i = r.i0[0]; i <= r.i1[0]; ++i)
                for (int j = r.i0[1]; j <= r.i1[1]; ++j)
                    for (int k = r.i0[2]; k <= r.i1[2]; ++k)
                        ++cnt[(i * MESH_GRID_CELLS + j) * MESH_GRID_CELLS + k];
        }
    });
    StepProgress(nf / 2);
    // counts become each part's first slot in each cell.
    for (int c = 0; c < kCells; ++c) {
        int32_t sum = 0;
        for (int p = 0; p < parts; ++p) {
            int32_t& n = counts[static_cast<size_t>(p) * kCells + c];
            const int32_t t = n;
            n = sum;
            sum += t;
        }
        CVoxel& cell = (&m_Grid[0][0][0])[c];
        cell.m_Faces.clear();
        cell.m_Faces.resize(static_cast<size_t>(sum));
    }
    RunParts(nf, parts, [&](int part, int64_t b, int64_t e) {
        int32_t* next = &counts[static_cast<size_t>(part) * kCells];
        CVoxel* cells = &m_Grid[0][0][0];
        for (int f = static_cast<int>(b); f < e; ++f) {
            const Range& r = ranges[static_cast<size_t>(f)];
            for (int i = r.i0[0]; i <= r.i1[0]; ++i)
                for (int j = r.i0[1]; j <= r.i1[1]; ++j)
                    for (int k = r.i0[2]; k <= r.i1[2]; ++k) {
                        const int c = (i * MESH_GRID_CELLS + j) * MESH_GRID_CELLS + k;
                        cells[c].m_Faces[static_cast<size_t>(next[c]++)] = f;
                    }
        }
    });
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
