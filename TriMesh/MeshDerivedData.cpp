// What the mesh derives from its vertices and faces: the vertices' face lists, the placed box,
// the face normals, the cylinder box and the search grid. The render arrays are built in
// MeshRenderArrays.cpp.

#include "TriMesh/CTriangleMesh.h"

#include "core/Progressbar.h"

#include "TriMesh/ParallelParts.h"
#include "TriMesh/RenderPreparation.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace {

// Items per part below which a loop is not worth a thread of its own.
constexpr int64_t kMinPerPart = 32768;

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

namespace {

// The (vertex, face) pairs of the corners, sorted into groups of 2^shift vertices: either two
// numbers, or (when the face numbers leave room for shift bits) one word of the face number
// and the vertex's place in its group.
struct WidePair {
    int32_t v, f;
    static WidePair Make(int32_t v, int32_t f, int) { return WidePair{v, f}; }
    int32_t Vertex(int32_t, int) const { return v; }
    int32_t Face(int) const { return f; }
};
struct PackedPair {
    uint32_t w;
    static PackedPair Make(int32_t v, int32_t f, int shift)
    {
        return PackedPair{(static_cast<uint32_t>(f) << shift) | (static_cast<uint32_t>(v) & ((1u << shift) - 1u))};
    }
    int32_t Vertex(int32_t groupFirst, int shift) const
    {
        return groupFirst | static_cast<int32_t>(w & ((1u << shift) - 1u));
    }
    int32_t Face(int shift) const { return static_cast<int32_t>(w >> shift); }
};

// The face lists of all vertices. The (vertex, face) pairs of all corners are first sorted by
// groups of vertices: each part of the faces counts its corners per group, the pairs go to their
// group's segment behind those of the parts before (so in ascending face order), and then each
// group, whose vertices fit in the cache, fills its vertices' lists. A face is added to a list
// only once, also when its corners repeat: the lists are those that adding the faces one by one
// in ascending order gives.
template <class Pair>
void FillFaceLists(CTriangleMesh& m, int shift)
{
    const int nf = m.FaceCount();
    const int nv = m.VertexCount();
    const int groups = (nv >> shift) + 1;
    const int parts = WorkParts(nf, kMinPerPart);
    std::vector<int64_t> counts(static_cast<size_t>(parts) * groups, 0);   // [part][group]
    std::vector<int64_t> offset(static_cast<size_t>(parts) * groups, 0);   // [group][part]
    RunParts(nf, parts, [&](int part, int64_t b, int64_t e) {
        int64_t* cnt = &counts[static_cast<size_t>(part) * groups];
        for (int f = static_cast<int>(b); f < e; ++f) {
            const CFace3& face = m.m_Faces.At(f);
            for (int c = 0; c < 3; ++c) ++cnt[face.m_Corners[c] >> shift];
        }
    });
    for (int p = 0; p < parts; ++p)
        for (int g = 0; g < groups; ++g)
            offset[static_cast<size_t>(g) * parts + p] = counts[static_cast<size_t>(p) * groups + g];
    std::vector<int64_t> groupStart(static_cast<size_t>(groups) + 1);
    int64_t sum = 0;
    for (int g = 0; g < groups; ++g) {
        groupStart[static_cast<size_t>(g)] = sum;
        for (int p = 0; p < parts; ++p) {
            int64_t& o = offset[static_cast<size_t>(g) * parts + p];
            const int64_t t = o;
            o = sum;
            sum += t;
        }
    }
    groupStart[static_cast<size_t>(groups)] = sum;
    StepProgress(nf / 4);
    std::unique_ptr<Pair[]> pairs(new Pair[static_cast<size_t>(sum > 0 ? sum : 1)]);
    RunParts(nf, parts, [&](int part, int64_t b, int64_t e) {
        for (int f = static_cast<int>(b); f < e; ++f) {
            const CFace3& face = m.m_Faces.At(f);
            for (int c = 0; c < 3; ++c) {
                const int32_t v = face.m_Corners[c];
                pairs[static_cast<size_t>(offset[static_cast<size_t>(v >> shift) * parts + part]++)] =
                    Pair::Make(v, f, shift);
            }
        }
    });
    StepProgress(nf / 2);
    std::atomic<bool> noMemory{false};
    const int groupParts = FineParts(groups, 8);
    std::vector<int32_t> perVertex((size_t(1) << shift) * static_cast<size_t>(groupParts), 0);
    RunParts(groups, groupParts, [&](int part, int64_t gb, int64_t ge) {
        int32_t* count = &perVertex[(size_t(1) << shift) * static_cast<size_t>(part)];
        try {
            for (int64_t g = gb; g < ge; ++g) {
                const int v0 = static_cast<int>(g << shift);
                const int v1 = static_cast<int>(std::min<int64_t>((g + 1) << shift, nv));
                const Pair* p = pairs.get() + groupStart[static_cast<size_t>(g)];
                const Pair* pe = pairs.get() + groupStart[static_cast<size_t>(g) + 1];
                for (const Pair* q = p; q != pe; ++q) ++count[q->Vertex(v0, shift) - v0];
                for (int v = v0; v < v1; ++v) {
                    CIndexList& l = m.m_Vertices.At(v).m_Faces;
                    l.Clear();
                    l.ResizeForOverwrite(count[v - v0]);
                    l.SetSize(0);
                    count[v - v0] = 0;
                }
                for (const Pair* q = p; q != pe; ++q) {
                    CIndexList& l = m.m_Vertices.At(q->Vertex(v0, shift)).m_Faces;
                    const int32_t f = q->Face(shift);
                    const int n = l.Size();
                    int32_t* d = l.Storage();
                    if (n > 0 && d[n - 1] == f) continue;   // a corner repeated in its face
                    d[n] = f;
                    l.SetSize(n + 1);
                }
            }
        } catch (const std::bad_alloc&) {
            noMemory = true;
        }
    });
    if (noMemory) throw std::bad_alloc();
}

} // namespace

void CTriangleMesh::UpdateTriangleList()
{
    try {
        const int nf = FaceCount();
        const int nv = VertexCount();
        StartProgress("Updating triangle list..", nf);
        // About 1024 groups of vertices; a pair fits one word when the face numbers leave room
        // for the vertex's place in its group (with smaller groups, of at least 2^6 vertices,
        // when that keeps them below 65536).
        int shift = 0;
        while ((nv >> shift) > 1023) ++shift;
        int faceBits = 0;
        while (faceBits < 31 && (int64_t(1) << faceBits) < nf) ++faceBits;
        const int packedShift = std::min(shift, 32 - faceBits);
        if (packedShift >= 6 && (nv >> packedShift) < 65536) FillFaceLists<PackedPair>(*this, packedShift);
        else FillFaceLists<WidePair>(*this, shift);
        EndProgress();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during updating triangle list");
    }
}

namespace {

// The unit normal of the triangle p0 p1 p2 in n and false; true for a degenerate one (n the
// zero vector). The one formula of ComputeFaceNormal and of the bulk update.
inline bool NormalOf(const CVec3& p0, const CVec3& p1, const CVec3& p2, CVec3& n)
{
    n = CrossProduct(p1 - p0, p2 - p0);
    const double len = n.Length();
    if (len != 0.0) {
        n /= len;
        return false;
    }
    return true;
}

// TransformPoint with the matrix copied out of the header: the same arithmetic, inline.
inline CVec3 Placed(const double* M, const CVec3& p)
{
    return CVec3(M[0] * p.x + M[4] * p.y + M[8] * p.z + M[12], M[1] * p.x + M[5] * p.y + M[9] * p.z + M[13],
                 M[2] * p.x + M[6] * p.y + M[10] * p.z + M[14]);
}

// Cell index of offset d (from the grid's low corner) in cells of size s, within 0 to 19.
inline int CellIndex(double d, double s)
{
    double q = std::floor(d / s);
    if (!(q >= 0.0)) q = 0.0;   // also NaN
    if (q >= MESH_GRID_CELLS - 1) q = MESH_GRID_CELLS - 1;
    return static_cast<int>(q);
}

constexpr int kCells = MESH_GRID_CELLS * MESH_GRID_CELLS * MESH_GRID_CELLS;

// The search grid in three steps: the cells of every vertex (from its placed position); then,
// per part of the faces, the number of faces each cell receives (a face reaches the cells of
// the box of its corners) and the number of faces that reach more than MESH_GRID_SHARED_CELLS
// cells, which go to the shared list instead; then every part writes its faces behind those of
// the parts before it, so each cell, and the shared list, lists its faces in ascending order.
struct GridPlan {
    struct Range {
        uint32_t i0[3], i1[3];
    };
    CVec3 lo, hi, s;
    int parts = 1;
    std::unique_ptr<uint32_t[]> cells;   // per vertex: VertexCells
    std::vector<int32_t> counts;         // per part and cell
    std::vector<int32_t> sharedCounts;   // per part: faces for the shared list
    uint32_t startCell[3], endCell[3];   // the cells of +MESH_BOX_START and -MESH_BOX_START

    GridPlan(const CVec3& boxMin, const CVec3& boxMax, int vertexCount, int faceParts)
        : lo(boxMin - CVec3(1.0, 1.0, 1.0)), hi(boxMax), s((hi - lo) / static_cast<double>(MESH_GRID_CELLS)),
          parts(faceParts), cells(new uint32_t[static_cast<size_t>(vertexCount > 0 ? vertexCount : 1)]),
          counts(static_cast<size_t>(faceParts) * kCells, 0), sharedCounts(static_cast<size_t>(faceParts), 0)
    {
        for (int a = 0; a < 3; ++a) {
            startCell[a] = static_cast<uint32_t>(CellIndex(MESH_BOX_START - lo[a], s[a]));
            endCell[a] = static_cast<uint32_t>(CellIndex(-MESH_BOX_START - lo[a], s[a]));
        }
    }

    // The cell index of every coordinate of a placed vertex, one byte per axis (x in the lowest);
    // kNoCell for a coordinate that is not a number.
    static constexpr uint32_t kNoCell = 255;
    void SetVertex(int v, const CVec3& p)
    {
        uint32_t w = 0;
        for (int a = 0; a < 3; ++a) {
            const uint32_t c = std::isnan(p[a]) ? kNoCell : static_cast<uint32_t>(CellIndex(p[a] - lo[a], s[a]));
            w |= c << (8 * a);
        }
        cells[static_cast<size_t>(v)] = w;
    }

    // The cells of a face: per axis from the cell of its smallest to that of its largest placed
    // coordinate, where the search for the smallest starts at +MESH_BOX_START, that for the
    // largest at -MESH_BOX_START, and a coordinate that is not a number is passed over. The cell
    // index only grows with the coordinate (subtraction, division, floor and the clamps are
    // monotonic, and equal values give equal cells), so the cell of the smallest coordinate is
    // the smallest of the corners' cells.
    Range FaceRange(const CFace3& face) const
    {
        const uint32_t c0 = cells[static_cast<size_t>(face.m_Corners[0])];
        const uint32_t c1 = cells[static_cast<size_t>(face.m_Corners[1])];
        const uint32_t c2 = cells[static_cast<size_t>(face.m_Corners[2])];
        Range r;
        for (int a = 0; a < 3; ++a) {
            const uint32_t x0 = (c0 >> (8 * a)) & 255u, x1 = (c1 >> (8 * a)) & 255u, x2 = (c2 >> (8 * a)) & 255u;
            r.i0[a] = std::min({startCell[a], x0, x1, x2});   // kNoCell is never the least
            r.i1[a] = std::max({endCell[a], x0 == kNoCell ? 0u : x0, x1 == kNoCell ? 0u : x1, x2 == kNoCell ? 0u : x2});
        }
        return r;
    }

    // Whether the cells of r are more than a face may take in the cells' lists (none when the
    // range is empty along an axis: all of the face's coordinates there are not numbers).
    static bool Shared(const Range& r)
    {
        int64_t cells = 1;
        for (int a = 0; a < 3; ++a) cells *= r.i1[a] >= r.i0[a] ? int64_t(r.i1[a]) - r.i0[a] + 1 : 0;
        return cells > MESH_GRID_SHARED_CELLS;
    }

    void CountFace(int part, const CFace3& face)
    {
        const Range r = FaceRange(face);
        if (Shared(r)) {
            ++sharedCounts[static_cast<size_t>(part)];
            return;
        }
        int32_t* cnt = &counts[static_cast<size_t>(part) * kCells];
        for (uint32_t i = r.i0[0]; i <= r.i1[0]; ++i)
            for (uint32_t j = r.i0[1]; j <= r.i1[1]; ++j)
                for (uint32_t k = r.i0[2]; k <= r.i1[2]; ++k) ++cnt[(i * MESH_GRID_CELLS + j) * MESH_GRID_CELLS + k];
    }

    // Sets the grid's cells and fills their face lists.
    void Fill(CTriangleMesh& m, int faceCount)
    {
        for (int a = 0; a < 3; ++a) m.m_GridCells[a] = MESH_GRID_CELLS;
        m.m_GridBox.SetMin(lo);
        m.m_GridBox.SetMax(hi);
        m.m_GridBox.Clear();
        m.m_GridBox.AddFace(0);
        CVoxel* grid = &m.m_Grid[0][0][0];
        for (int i = 0; i < MESH_GRID_CELLS; ++i)
            for (int j = 0; j < MESH_GRID_CELLS; ++j)
                for (int k = 0; k < MESH_GRID_CELLS; ++k) {
                    CVoxel& cell = m.m_Grid[i][j][k];
                    cell.SetMin(lo + CVec3(i * s.x, j * s.y, k * s.z));
                    cell.SetMax(lo + CVec3((i + 1) * s.x, (j + 1) * s.y, (k + 1) * s.z));
                }
        // counts become each part's first slot in each cell.
        std::vector<int32_t> total(static_cast<size_t>(kCells));
        for (int c = 0; c < kCells; ++c) {
            int32_t sum = 0;
            for (int p = 0; p < parts; ++p) {
                int32_t& n = counts[static_cast<size_t>(p) * kCells + c];
                const int32_t t = n;
                n = sum;
                sum += t;
            }
            total[static_cast<size_t>(c)] = sum;
        }
        // The cells' lists are sized by parts of the cells (their memory is cleared where it is
        // used first). A part that runs out of memory lets the caller report it.
        std::atomic<bool> noMemory{false};
        RunParts(kCells, FineParts(faceCount > 0 ? kCells : 0, 128), [&](int, int64_t b, int64_t e) {
            try {
                for (int64_t c = b; c < e; ++c) {
                    grid[c].m_Faces.clear();
                    grid[c].m_Faces.resize(static_cast<size_t>(total[static_cast<size_t>(c)]));
                }
            } catch (const std::bad_alloc&) {
                noMemory = true;
            }
        });
        if (noMemory) throw std::bad_alloc();
        // sharedCounts become each part's first slot in the shared list.
        int32_t shared = 0;
        for (int32_t& n : sharedCounts) {
            const int32_t t = n;
            n = shared;
            shared += t;
        }
        CSharedFaces& sh = m.m_GridShared;
        sh.Release();
        sh.m_Faces.resize(static_cast<size_t>(shared));
        sh.m_Ranges.resize(static_cast<size_t>(shared));
        RunParts(faceCount, parts, [&](int part, int64_t b, int64_t e) {
            int32_t* next = &counts[static_cast<size_t>(part) * kCells];
            int32_t& nextShared = sharedCounts[static_cast<size_t>(part)];
            for (int f = static_cast<int>(b); f < e; ++f) {
                const Range r = FaceRange(m.m_Faces.At(f));
                if (Shared(r)) {
                    CELL_RANGE& c = sh.m_Ranges[static_cast<size_t>(nextShared)];
                    for (int a = 0; a < 3; ++a) {
                        c.i0[a] = static_cast<uint8_t>(r.i0[a]);
                        c.i1[a] = static_cast<uint8_t>(r.i1[a]);
                    }
                    sh.m_Faces[static_cast<size_t>(nextShared++)] = f;
                    continue;
                }
                for (uint32_t i = r.i0[0]; i <= r.i1[0]; ++i)
                    for (uint32_t j = r.i0[1]; j <= r.i1[1]; ++j)
                        for (uint32_t k = r.i0[2]; k <= r.i1[2]; ++k) {
                            const uint32_t c = (i * MESH_GRID_CELLS + j) * MESH_GRID_CELLS + k;
                            grid[c].m_Faces[static_cast<size_t>(next[c]++)] = f;
                        }
            }
        });
        CountSharedPerCell(sh);
    }

    // How many shared faces reach each cell: +1 and -1 at the corners of every face's range in
    // a table one larger along each axis (the sign by the number of high corners), then summed
    // up along the three axes.
    static void CountSharedPerCell(CSharedFaces& sh)
    {
        constexpr int n = MESH_GRID_CELLS + 1;
        std::vector<int32_t> d(static_cast<size_t>(n) * n * n, 0);
        auto at = [&](int i, int j, int k) -> int32_t& { return d[static_cast<size_t>((i * n + j) * n + k)]; };
        for (const CELL_RANGE& r : sh.m_Ranges)
            for (int corner = 0; corner < 8; ++corner) {
                const int hi[3] = {corner & 1, (corner >> 1) & 1, (corner >> 2) & 1};
                at(hi[0] ? r.i1[0] + 1 : r.i0[0], hi[1] ? r.i1[1] + 1 : r.i0[1], hi[2] ? r.i1[2] + 1 : r.i0[2]) +=
                    (hi[0] + hi[1] + hi[2]) % 2 == 1 ? -1 : 1;
            }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 1; k < n; ++k) at(i, j, k) += at(i, j, k - 1);
        for (int i = 0; i < n; ++i)
            for (int j = 1; j < n; ++j)
                for (int k = 0; k < n; ++k) at(i, j, k) += at(i, j - 1, k);
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) at(i, j, k) += at(i - 1, j, k);
        sh.m_PerCell.assign(static_cast<size_t>(kCells), 0);
        for (int i = 0; i < MESH_GRID_CELLS; ++i)
            for (int j = 0; j < MESH_GRID_CELLS; ++j)
                for (int k = 0; k < MESH_GRID_CELLS; ++k)
                    sh.m_PerCell[static_cast<size_t>(CTriangleMesh::GridCellNumber(i, j, k))] = at(i, j, k);
    }
};

} // namespace

void CTriangleMesh::UpdateDerivedData()
{
    try {
        const int nv = VertexCount();
        const int nf = FaceCount();
        // One pass over the vertices: from the placed positions the parts of the box and of the
        // cylinder box.
        struct VertexPart {
            BoxPart box;
            double rmax = -MESH_BOX_START, zmin = MESH_BOX_START, zmax = -MESH_BOX_START;
        };
        double M[16];
        GetMatrix(M);
        const int vertexParts = FineParts(nv, kMinPerPart);
        std::vector<VertexPart> vparts(static_cast<size_t>(vertexParts));
        const bool cyl = m_Parm.CylBoxOn == 1;
        RunParts(nv, vertexParts, [&](int part, int64_t b, int64_t e) {
            VertexPart& r = vparts[static_cast<size_t>(part)];
            for (int i = static_cast<int>(b); i < e; ++i) {
                const CVec3 p = Placed(M, m_Vertices.At(i).m_Pos);
                r.box.Add(p);
                r.box.nan |= std::isnan(p.x) | std::isnan(p.y) | std::isnan(p.z);
                if (cyl) {
                    const double rad = std::sqrt(p.x * p.x + p.y * p.y);
                    if (rad > r.rmax) r.rmax = rad;
                    if (p.z < r.zmin) r.zmin = p.z;
                    if (p.z > r.zmax) r.zmax = p.z;
                }
            }
        });
        // The parts' results, taken in part order with the loop's own comparisons, are the
        // results of one loop over all vertices (for the box unless a coordinate is not a
        // number: then the loop itself decides).
        BoxPart box;
        VertexPart all;
        bool nan = false;
        for (const VertexPart& r : vparts) {
            nan |= r.box.nan;
            for (int a = 0; a < 3; ++a) {
                if (!(r.box.mn[a] >= box.mn[a])) box.mn[a] = r.box.mn[a];
                if (r.box.mx[a] > box.mx[a]) box.mx[a] = r.box.mx[a];
            }
            if (r.rmax > all.rmax) all.rmax = r.rmax;
            if (r.zmin < all.zmin) all.zmin = r.zmin;
            if (r.zmax > all.zmax) all.zmax = r.zmax;
        }
        if (nan) {
            box = BoxPart();
            for (int i = 0; i < nv; ++i) box.Add(TransformPoint(m_Vertices.At(i).m_Pos));
        }
        // 1. Placed bounding box.
        for (int a = 0; a < 3; ++a) {
            m_Parm.BoxMin[a] = box.mn[a];
            m_Parm.BoxMax[a] = box.mx[a];
        }
        // 2. The grid depends on the box only: a second pass over the vertices finds their cells.
        const bool grid = m_Parm.RenderSkip != MESH_RENDER_SKIP;
        const int faceParts = FineParts(nf, kMinPerPart);
        std::unique_ptr<GridPlan> plan;
        if (grid) {
            plan = std::make_unique<GridPlan>(GetBoxMin(), GetBoxMax(), nv, faceParts);
            RunParts(nv, vertexParts, [&](int, int64_t b, int64_t e) {
                for (int i = static_cast<int>(b); i < e; ++i) plan->SetVertex(i, Placed(M, m_Vertices.At(i).m_Pos));
            });
        }
        if (m_FaceNormals.Size() != nf) m_FaceNormals.ResizeForOverwrite(nf);
        // 3. The render arrays are sized here (reusing the memory of the present ones) and filled
        //    in the pass over the faces (in points mode from the vertices after it).
        std::unique_ptr<RenderPreparation> render;
        if (grid) render = std::make_unique<RenderPreparation>(*this);
        else FreeRenderArrays();
        const bool fillFaces = render && render->FillFaces();
        // 4. Face normals, the number of faces each grid cell receives and the faces' render
        //    array entries.
        RunParts(nf, faceParts, [&](int part, int64_t b, int64_t e) {
            RenderPreparation::FaceSlot slot = fillFaces ? render->SlotOf(b) : RenderPreparation::FaceSlot{0, 0};
            for (int f = static_cast<int>(b); f < e; ++f) {
                const CFace3& face = m_Faces.At(f);
                const CVec3& p0 = m_Vertices.At(face.m_Corners[0]).m_Pos;
                const CVec3& p1 = m_Vertices.At(face.m_Corners[1]).m_Pos;
                const CVec3& p2 = m_Vertices.At(face.m_Corners[2]).m_Pos;
                CVec3 n;
                NormalOf(p0, p1, p2, n);
                m_FaceNormals.At(f) = n;
                if (grid) {
                    plan->CountFace(part, face);
                    if (fillFaces) {
                        const FVECTOR3 corners[3] = {ToFVECTOR3(p0), ToFVECTOR3(p1), ToFVECTOR3(p2)};
                        render->PutFace(slot, ToFVECTOR3(n), corners);
                    }
                }
            }
        });
        // 5. Cylinder box.
        if (cyl) {
            m_Parm.CylBoxMin[0] = 0.0;   // the minimum's radius is always 0
            m_Parm.CylBoxMin[1] = 0.0;
            m_Parm.CylBoxMin[2] = all.zmin;
            m_Parm.CylBoxMax[0] = all.rmax;
            m_Parm.CylBoxMax[1] = MESH_TWO_PI;
            m_Parm.CylBoxMax[2] = all.zmax;
        }
        // 6. A mesh that asks to be skipped gets neither render arrays nor a grid (and keeps no
        //    grid of an earlier shape that could name faces it no longer has).
        if (!grid) {
            ClearSearchGrid();
            return;
        }
        // 7. Arrays that cannot be built leave the mesh to be drawn without them; the program
        //    goes on (the preparation has shown its own message where it has one).
        if (render->FillPoints())
            RunParts(nv, vertexParts, [&](int, int64_t b, int64_t e) {
                for (int64_t i = b; i < e; ++i)
                    render->PutPoint(i, ToFVECTOR3(m_Vertices.At(static_cast<int>(i)).m_Pos));
            });
        if (render->Finish() != 0) FreeRenderArrays();
        render.reset();
        // 8. Search grid.
        StartProgress("Building search structure...", nf);
        plan->Fill(*this, nf);
        EndProgress();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during setup rendering");
    }
}

bool CTriangleMesh::ComputeFaceNormal(int f, CVec3& n) const
{
    const CFace3& face = m_Faces.At(f);
    return NormalOf(m_Vertices.At(face.m_Corners[0]).m_Pos, m_Vertices.At(face.m_Corners[1]).m_Pos,
                    m_Vertices.At(face.m_Corners[2]).m_Pos, n);
}

void CTriangleMesh::ComputeFaceNormals()
{
    const int nf = FaceCount();
    if (m_FaceNormals.Size() != nf) m_FaceNormals.ResizeForOverwrite(nf);
    RunParts(nf, FineParts(nf, kMinPerPart), [&](int, int64_t b, int64_t e) {
        for (int f = static_cast<int>(b); f < e; ++f) {
            const CFace3& face = m_Faces.At(f);
            CVec3 n;
            NormalOf(m_Vertices.At(face.m_Corners[0]).m_Pos, m_Vertices.At(face.m_Corners[1]).m_Pos,
                     m_Vertices.At(face.m_Corners[2]).m_Pos, n);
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
    struct Part {
        double rmax = -MESH_BOX_START, zmin = MESH_BOX_START, zmax = -MESH_BOX_START;
    };
    const int nv = VertexCount();
    const int parts = FineParts(nv, kMinPerPart);
    std::vector<Part> result(static_cast<size_t>(parts));
    RunParts(nv, parts, [&](int part, int64_t b, int64_t e) {
        Part r;
        for (int i = static_cast<int>(b); i < e; ++i) {
            const CVec3 p = TransformPoint(m_Vertices.At(i).m_Pos);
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
    m_GridShared.Release();
    m_GridBox.Release();
}

void CTriangleMesh::GetGridCellFaces(int i, int j, int k, std::vector<int32_t>& faces) const
{
    faces.clear();
    const std::vector<int32_t>& own = m_Grid[i][j][k].m_Faces;
    size_t n = 0;
    for (size_t s = 0; s < m_GridShared.m_Faces.size(); ++s) {
        if (!m_GridShared.m_Ranges[s].Holds(i, j, k)) continue;
        const int32_t f = m_GridShared.m_Faces[s];
        for (; n < own.size() && own[n] < f; ++n) faces.push_back(own[n]);
        faces.push_back(f);
    }
    faces.insert(faces.end(), own.begin() + static_cast<std::ptrdiff_t>(n), own.end());
}

void BuildSearchGrid(CTriangleMesh* mesh)
{
    if (!mesh) return;
    const int nv = mesh->VertexCount();
    const int nf = mesh->FaceCount();
    StartProgress("Building search structure...", nf);
    const int parts = FineParts(nf, kMinPerPart);
    GridPlan plan(mesh->GetBoxMin(), mesh->GetBoxMax(), nv, parts);
    RunParts(nv, FineParts(nv, kMinPerPart), [&](int, int64_t b, int64_t e) {
        for (int i = static_cast<int>(b); i < e; ++i) plan.SetVertex(i, mesh->TransformPoint(mesh->GetVertexPos(i)));
    });
    RunParts(nf, parts, [&](int part, int64_t b, int64_t e) {
        for (int f = static_cast<int>(b); f < e; ++f) plan.CountFace(part, *mesh->GetFace(f));
    });
    StepProgress(nf / 2);
    plan.Fill(*mesh, nf);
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
