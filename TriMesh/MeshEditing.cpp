// Building and changing a mesh: appending, merging coincident vertices, deleting faces and
// vertices while keeping every vertex's face list consistent, topology queries, smoothing,
// mirroring, reversing the orientation and copying for undo.

#include "TriMesh/CTriangleMesh.h"

#include "core/Diverse.h"
#include "core/Progressbar.h"

#include "TriMesh/ParallelParts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

const char* const kEditing = "during editing Mesh";
const char* const kBuilding = "during building Mesh";

} // namespace

double SnapToGrid(double x, double step)
{
    const double g = std::fabs(step);
    if (g == 0.0) return x;
    if (x >= 0.0) return g * std::floor(x / g + 0.5);
    return g * std::ceil(x / g - 0.5);
}

// ---- Building ----

int CTriangleMesh::AddVertex(double x, double y, double z)
{
    try {
        m_Vertices.PushBack(CVertex(x, y, z));
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kBuilding);
    }
    return m_Vertices.Size() - 1;
}

void CTriangleMesh::AddFace(int a, int b, int c)
{
    try {
        m_Faces.PushBack(CFace3(a, b, c));
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kBuilding);
    }
}

bool CTriangleMesh::IsCollapsedTriangle(int a, int b, int c) const
{
    const CVec3 pa = GetVertexPos(a), pb = GetVertexPos(b), pc = GetVertexPos(c);
    return (pa - pb).Length() <= 1e-8 || (pb - pc).Length() <= 1e-8 || (pc - pa).Length() <= 1e-8;
}

bool CTriangleMesh::CoincidentCorners(int a, int b, int c, CIndexList* list) const
{
    const CVec3 pa = GetVertexPos(a), pb = GetVertexPos(b), pc = GetVertexPos(c);
    const bool ab = (pa - pb).SquaredLength() <= 1e-16;
    const bool bc = (pb - pc).SquaredLength() <= 1e-16;
    const bool ca = (pc - pa).SquaredLength() <= 1e-16;
    if (!ab && !bc && !ca) return false;
    if (!list) return true;
    list->Clear();
    if (ab && bc && ca) {
        int v[3] = {a, b, c};
        std::sort(v, v + 3);
        list->AppendUnordered(v[0]);
        list->AppendUnordered(v[1]);
        list->AppendUnordered(v[2]);
        return true;
    }
    int p, q;
    if (ab) { p = a; q = b; }
    else if (bc) { p = b; q = c; }
    else { p = c; q = a; }
    list->AppendUnordered(std::min(p, q));
    list->AppendUnordered(std::max(p, q));
    return true;
}

bool CTriangleMesh::AddFaceOrCollapse(int a, int b, int c, CIndexList& list)
{
    try {
        list.Clear();
        if (CoincidentCorners(a, b, c, &list)) return true;
        AddFace(a, b, c);
        return false;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kBuilding);
    }
}

bool CTriangleMesh::FilterMesh(const std::vector<CIndexList>& lists, bool* aborted)
{
    if (aborted) *aborted = false;
    if (lists.empty()) return false;
    // Every face goes through the entries in their order; an entry re-points the first corner
    // that is one of its duplicates to its representative. Rather than testing every entry
    // against every face, each vertex index knows the entries that name it as a duplicate
    // (ascending), and a face jumps from one entry that concerns one of its corners to the next:
    // the entries in between change nothing, so the result is the same, in time linear in the
    // faces and entries.
    const int nv = VertexCount();
    const int ne = static_cast<int>(lists.size());
    auto duplicates = [&](const CIndexList& e, int32_t d[2]) {
        if (e.Size() < 2) return 0;
        d[0] = e[1];
        if (e.Size() < 3 || e[2] == e[1]) return 1;
        d[1] = e[2];
        return 2;
    };
    std::vector<int32_t> start(static_cast<size_t>(nv) + 1, 0);
    for (const CIndexList& e : lists) {
        int32_t d[2];
        const int k = duplicates(e, d);
        for (int i = 0; i < k; ++i)
            if (d[i] >= 0 && d[i] < nv) ++start[static_cast<size_t>(d[i]) + 1];
    }
    for (int v = 0; v < nv; ++v) start[static_cast<size_t>(v) + 1] += start[static_cast<size_t>(v)];
    std::vector<int32_t> entries(static_cast<size_t>(start[static_cast<size_t>(nv)]));
    {
        std::vector<int32_t> next(start.begin(), start.end() - 1);
        for (int n = 0; n < ne; ++n) {
            int32_t d[2];
            const int k = duplicates(lists[static_cast<size_t>(n)], d);
            for (int i = 0; i < k; ++i)
                if (d[i] >= 0 && d[i] < nv) entries[static_cast<size_t>(next[static_cast<size_t>(d[i])]++)] = n;
        }
    }
    // The first entry from t on that names v as a duplicate; ne when there is none.
    auto nextEntry = [&](int32_t v, int t) {
        if (v < 0 || v >= nv) return ne;
        const int32_t* b = entries.data() + start[static_cast<size_t>(v)];
        const int32_t* e = entries.data() + start[static_cast<size_t>(v) + 1];
        const int32_t* at = std::lower_bound(b, e, t);
        return at == e ? ne : static_cast<int>(*at);
    };

    const int nf = FaceCount();
    StartProgress("Filtering Mesh...", nf);
    const int step = nf / 50 + 1;
    for (int f = 0; f < nf; ++f) {
        if ((f + 1) % step == 0 && StepProgress(f)) {
            EndProgress();
            if (aborted) *aborted = true;
            return false;
        }
        CFace3& face = m_Faces.At(f);
        int t = 0;
        for (;;) {
            int best = ne, corner = -1;
            for (int c = 0; c < 3; ++c) {
                const int e = nextEntry(face.m_Corners[c], t);
                if (e < best) {
                    best = e;
                    corner = c;
                }
            }
            if (corner < 0) break;
            face.m_Corners[corner] = lists[static_cast<size_t>(best)][0];
            t = best + 1;
        }
    }
    EndProgress();
    return true;
}

// ---- Deleting ----

void CTriangleMesh::ReplaceFaceIndex(int a, int b)
{
    const CFace3& face = m_Faces.At(a);
    for (int c = 0; c < 3; ++c) m_Vertices.At(face.m_Corners[c]).m_Faces.Replace(a, b);
}

void CTriangleMesh::ReplaceVertexIndex(int a, int b)
{
    // Only face corners change here, never a face list, so the list can be walked directly.
    // A face may name a twice (two corners merged into one vertex): its list names the face
    // once, and every corner that held a is re-pointed, or the face would keep an index that
    // no longer exists once the moved vertex is removed.
    for (int32_t f : m_Vertices.At(a).m_Faces) {
        CFace3& face = m_Faces.At(f);
        for (int32_t& corner : face.m_Corners)
            if (corner == a) corner = b;
    }
}

void CTriangleMesh::SwapFaces(int a, int b)
{
    ReplaceFaceIndex(a, b);
    ReplaceFaceIndex(b, a);
    std::swap(m_Faces.At(a), m_Faces.At(b));
}

void CTriangleMesh::SwapVertices(int a, int b)
{
    ReplaceVertexIndex(a, b);
    ReplaceVertexIndex(b, a);
    std::swap(m_Vertices.At(a), m_Vertices.At(b));
}

void CTriangleMesh::DeleteFace(int f)
{
    const int last = FaceCount() - 1;
    SwapFaces(f, last);
    const CFace3& gone = m_Faces.At(last);
    for (int c = 0; c < 3; ++c) m_Vertices.At(gone.m_Corners[c]).m_Faces.Remove(last);
    StateDeleted();
    m_Faces.PopBack();
}

bool CTriangleMesh::DeleteFlaggedFaces()
{
    bool any = false;
    try {
        for (;;) {
            bool pass = false;
            for (int i = 0; i < FaceCount(); ++i)
                if (m_Faces.At(i).m_Flags & 1) {
                    DeleteFace(i);
                    pass = true;
                }
            if (!pass) break;
            any = true;
        }
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kEditing);
    }
    return any;
}

bool CTriangleMesh::DeleteUnusedVertices()
{
    bool any = false;
    try {
        // Passes up the vertices until one changes nothing: a vertex without faces is swapped
        // with the last vertex, which is then removed. Which vertices have no face is looked up
        // once, in parallel, into one byte per vertex that moves along with its vertex, so a
        // pass skips the vertices with faces without reading them.
        const int nv = VertexCount();
        std::unique_ptr<uint8_t[]> unused(new uint8_t[static_cast<size_t>(nv > 0 ? nv : 1)]);
        RunParts(nv, FineParts(nv, 32768), [&](int, int64_t b, int64_t e) {
            for (int i = static_cast<int>(b); i < e; ++i)
                unused[static_cast<size_t>(i)] = m_Vertices.At(i).m_Faces.Empty() ? 1 : 0;
        });
        for (;;) {
            bool pass = false;
            for (int i = 0; i < VertexCount(); ++i) {
                const void* at = std::memchr(unused.get() + i, 1, static_cast<size_t>(VertexCount() - i));
                if (!at) break;
                i = static_cast<int>(static_cast<const uint8_t*>(at) - unused.get());
                const int last = VertexCount() - 1;
                SwapVertices(i, last);
                std::swap(unused[static_cast<size_t>(i)], unused[static_cast<size_t>(last)]);
                m_Vertices.PopBack();
                StateDeleted();
                pass = true;
            }
            if (!pass) break;
            any = true;
        }
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kEditing);
    }
    return any;
}

bool CTriangleMesh::DeleteSelectedVertices()
{
    if (FaceCount() > 0) return false;
    bool any = false;
    for (;;) {
        bool pass = false;
        for (int i = 0; i < VertexCount(); ++i)
            if (m_Vertices.At(i).m_Flags & 1) {
                SwapVertices(i, VertexCount() - 1);
                m_Vertices.PopBack();
                StateDeleted();
                pass = true;
            }
        if (!pass) break;
        any = true;
    }
    return any;
}

bool CTriangleMesh::DeleteSelected()
{
    bool deleted;
    if (FaceCount() > 0) {
        for (const CVertex& v : m_Vertices)
            if (v.m_Flags & 1)
                for (int32_t f : v.m_Faces) ChangeFaceFlags(f, 1, 1);
        const bool faces = DeleteFlaggedFaces();
        const bool vertices = DeleteUnusedVertices();
        deleted = faces || vertices;
    } else {
        deleted = DeleteSelectedVertices();
    }
    if (deleted) UpdateDerivedData();
    return deleted;
}

int CTriangleMesh::DeleteBorderFaces()
{
    int count = 0;
    const int nf = FaceCount();
    for (int f = 0; f < nf; ++f) {
        const CFace3& face = m_Faces.At(f);
        const uint16_t w0 = m_Vertices.At(face.m_Corners[0]).m_Flags;
        const uint16_t w1 = m_Vertices.At(face.m_Corners[1]).m_Flags;
        const uint16_t w2 = m_Vertices.At(face.m_Corners[2]).m_Flags;
        if (w0 != 0 && w0 == w1 && w1 == w2) {
            ChangeFaceFlags(f, 1, 1);
            ++count;
        }
    }
    ClearVertexFlags();
    if (count > 0) DeleteFlaggedFaces();
    return count;
}

// ---- Queries ----

CIndexList CTriangleMesh::GetVertexNeighbours(int v) const
{
    CIndexList r;
    const CIndexList& faces = m_Vertices.At(v).m_Faces;
    r.Reserve(3 * faces.Size());
    for (int32_t f : faces) {
        const CFace3& face = m_Faces.At(f);
        for (int c = 0; c < 3; ++c)
            if (face.m_Corners[c] != v) r.AppendUnordered(face.m_Corners[c]);
    }
    r.SortUnique();
    return r;
}

CIndexList CTriangleMesh::GetEdgeFaces(int a, int b) const
{
    return CIndexList::Intersect(m_Vertices.At(a).m_Faces, m_Vertices.At(b).m_Faces);
}

bool CTriangleMesh::IsBorderVertex(int v) const
{
    const CIndexList& faces = m_Vertices.At(v).m_Faces;
    if (faces.Empty()) return false;
    int corners[21];
    std::vector<int> more;   // only for vertices with more than seven faces
    int* all = corners;
    const int n = 3 * faces.Size();
    if (n > 21) {
        more.resize(static_cast<size_t>(n));
        all = more.data();
    }
    int k = 0;
    for (int32_t f : faces) {
        const CFace3& face = m_Faces.At(f);
        all[k++] = face.m_Corners[0];
        all[k++] = face.m_Corners[1];
        all[k++] = face.m_Corners[2];
    }
    std::sort(all, all + n);
    int run = 1;
    for (int i = 1; i <= n; ++i) {
        if (i < n && all[i] == all[i - 1]) {
            ++run;
            continue;
        }
        if (run == 1) return true;
        run = 1;
    }
    return false;
}

double CTriangleMesh::MeanTriangleArea() const
{
    const int nf = FaceCount();
    if (nf == 0) return 0.0;
    double sum = 0.0;
    int n = 0;
    for (int f = 0; f < nf; f += 4) {
        const CVec3 p0 = GetFaceVertexPos(f, 0);
        sum += 0.5 * CrossProduct(GetFaceVertexPos(f, 1) - p0, GetFaceVertexPos(f, 2) - p0).Length();
        ++n;
    }
    return sum / n;
}

double CTriangleMesh::MeanValence() const
{
    const int nv = VertexCount();
    if (nv == 0) return 0.0;
    double sum = 0.0;
    int n = 0;
    for (int v = 0; v < nv; v += 3) {
        sum += m_Vertices.At(v).m_Faces.Size();
        ++n;
    }
    return sum / n;
}

// ---- Shape and orientation ----

bool CTriangleMesh::Smooth(double factor)
{
    if (m_Parm.State != 0) return true;
    const int nv = VertexCount();
    // The smoothed positions go into a copy first, so a result beyond the coordinate limit leaves
    // every vertex where it was. A vertex sees the new positions of the vertices before it.
    std::vector<CVec3> pos;
    try {
        pos.reserve(static_cast<size_t>(nv));
        for (const CVertex& v : m_Vertices) pos.push_back(v.m_Pos);
        StartProgress("Smoothing mesh...", nv);
        const int step = nv / 50 + 1;
        const auto centroid = [&](int32_t f) {
            const CFace3& face = m_Faces.At(f);
            return (pos[static_cast<size_t>(face[0])] + pos[static_cast<size_t>(face[1])] +
                    pos[static_cast<size_t>(face[2])]) /
                   3.0;
        };
        for (int v = 0; v < nv; ++v) {
            if (v % step == 0) StepProgress(v);
            const CIndexList& faces = m_Vertices.At(v).m_Faces;
            const int n = faces.Size();
            if (n <= 0 || IsBorderVertex(v)) continue;
            CVec3 m(0.0, 0.0, 0.0);
            for (int32_t f : faces) m += centroid(f);
            m /= static_cast<double>(n);
            CVec3& p = pos[static_cast<size_t>(v)];
            p = p * factor + m * (1.0 - factor);
        }
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kEditing);
    }
    EndProgress();
    double M[16];
    GetMatrix(M);
    if (!CheckEditWithinLimit(M, pos.data())) return false;
    int i = 0;
    for (CVertex& v : m_Vertices) v.m_Pos = pos[static_cast<size_t>(i++)];
    UpdateDerivedData();
    return true;
}

void CTriangleMesh::FlipFaces()
{
    for (CFace3& f : m_Faces) std::swap(f.m_Corners[0], f.m_Corners[2]);
    UpdateDerivedData();
}

bool CTriangleMesh::MirrorAngle(const MeshChangeHook& beforeChange)
{
    const double amin = m_Parm.CylBoxMin[1];
    const double amax = m_Parm.CylBoxMax[1];
    const double shift = amin - (6.283185308 - amax);
    std::vector<CVec3> mirrored;
    try {
        mirrored.reserve(static_cast<size_t>(VertexCount()));
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kEditing);
    }
    for (const CVertex& v : m_Vertices) {
        CVec3 p = TransformPoint(v.m_Pos);
        const double r = std::sqrt(p.x * p.x + p.y * p.y);
        const double alpha = PolarAngle(p.x, p.y);
        const double a = SnapToGrid((6.283185307179586 - alpha) + shift, 8.726646259971648e-05);
        p.x = r * std::cos(a);
        p.y = r * std::sin(a);
        mirrored.push_back(InverseTransformPoint(p));
    }
    // The snapping to the angle grid can turn a point of a radius beyond the limit onto an axis,
    // and the placement can carry a mirrored point out of it.
    double M[16];
    GetMatrix(M);
    if (!CheckEditWithinLimit(M, mirrored.data())) return false;
    if (beforeChange) beforeChange();
    size_t i = 0;
    for (CVertex& v : m_Vertices) v.m_Pos = mirrored[i++];
    FlipFaces();
    return true;
}

CTriangleMesh* CTriangleMesh::Clone() const
{
    CTriangleMesh* m = nullptr;
    try {
        m = new CTriangleMesh;
        m->m_Parm = m_Parm;
        m->m_FileName = m_FileName;
        for (const CVertex& v : m_Vertices) {
            CVertex c(v.m_Pos.x, v.m_Pos.y, v.m_Pos.z);
            c.m_Flags = v.m_Flags;
            m->m_Vertices.PushBack(c);
        }
        m->m_Faces = m_Faces;
        m->m_FaceNormals.Resize(m_Faces.Size());
        return m;
    } catch (const std::bad_alloc&) {
        delete m;
        return nullptr;
    }
}
