/*
 * Moves the collected segments into the mesh in two passes, vertices first and then faces. Running
 * sums over the segments tell each one where its entries start, so all can be written at once
 * without locks and still land in file order. The vertices must be in the mesh before the faces
 * are judged, because the collapse tests work on corner indices of the mesh. Arrays grown ahead on
 * a thread are filled and swapped in when the mesh is empty; otherwise the mesh's own arrays are
 * extended.
 */
#include "scan/MeshFromParts.h"

#include "TriMesh/CTriangleMesh.h"
#include "scan/CTextFileReader.h"
#include "scan/TextParts.h"

#include <algorithm>
#include <new>

// A request that arrives while a growth runs is dropped, not queued: a later call brings larger
// counts, and the final Resize makes up whatever is still lacking.
void CMeshArraysAhead::GrowTo(int64_t nv, int64_t nf)
{
    if (m_Running.load(std::memory_order_acquire)) return;
    // A finished thread stays joinable until joined, and assigning a new one to m_Thread in that
    // state would terminate the program.
    if (m_Thread.joinable()) m_Thread.join();
    // The sizes and m_Failed belong to the thread while it runs, so they are read only after the
    // join. One failure ends all further attempts.
    if (m_Failed || (nv <= vertices.Size() && nf <= faces.Size())) return;
    m_Running.store(true, std::memory_order_relaxed);
    auto grow = [this, nv, nf] {
        try {
            if (nv > vertices.Size()) vertices.Resize(static_cast<int>(nv));
            if (nf > faces.Size()) faces.Resize(static_cast<int>(nf));
        } catch (...) {
            // An exception that left the thread's function would end the program, so it is kept as
            // a flag that Wait turns into its result.
            m_Failed = true;
        }
        // Comes last, with release order, so that whoever sees the flag cleared also sees the new
        // sizes and m_Failed.
        m_Running.store(false, std::memory_order_release);
    };
    try {
        m_Thread = std::thread(grow);
    } catch (...) {
        m_Running.store(false, std::memory_order_relaxed);   // no thread: the arrays grow at the end
    }
}

// May be called repeatedly: after the first join the thread is no longer joinable, so the
// destructor's call passes straight through.
bool CMeshArraysAhead::Wait()
{
    if (m_Thread.joinable()) m_Thread.join();
    if (m_Failed) {
        vertices.Clear();
        faces.Clear();
    }
    return !m_Failed;
}

namespace {

// Segment s's first vertex and face: the counts of the segments before it.
struct Offsets {
    // One entry more than there are segments, the last being the total: segments of 3, 0 and 5
    // vertices give 0, 3, 3, 8.
    std::vector<int64_t> vertex, face;
    explicit Offsets(const MeshSegments& c) : vertex(c.segments.size() + 1, 0), face(c.segments.size() + 1, 0)
    {
        for (size_t s = 0; s < c.segments.size(); ++s) {
            vertex[s + 1] = vertex[s] + static_cast<int64_t>(c.segments[s].vertices.size());
            face[s + 1] = face[s] + static_cast<int64_t>(c.segments[s].faces.size());
        }
    }
};

// Whether the arrays made ahead become the mesh's: when the mesh starts empty.
bool UseAhead(MeshSegments& c, const CTriangleMesh* mesh)
{
    // The wait comes before the mesh is looked at, so that no growth is still running whichever
    // arrays are chosen.
    const bool ok = c.ahead.Wait();
    return ok && mesh->VertexCount() == 0 && mesh->FaceCount() == 0;
}

void PutVertices(MeshSegments& c, const Offsets& at, CTriangleMesh* mesh, bool ahead)
{
    DistrVector<CVertex>& to = ahead ? c.ahead.vertices : mesh->m_Vertices;
    const int base = ahead ? 0 : to.Size();
    // Sized once before the parts start; they then only write elements, each within its segment's
    // own range.
    to.Resize(base + static_cast<int>(at.vertex.back()));
    RunEachPart(static_cast<int>(c.segments.size()), [&](int s, int) {
        const std::vector<T_VERTEX>& v = c.segments[static_cast<size_t>(s)].vertices;
        const int first = base + static_cast<int>(at.vertex[static_cast<size_t>(s)]);
        for (size_t j = 0; j < v.size(); ++j) to.At(first + static_cast<int>(j)).m_Pos = CVec3(v[j].x, v[j].y, v[j].z);
    });
    // Hands the filled array over without copying; the mesh's empty one goes back in exchange.
    if (ahead) mesh->m_Vertices.Swap(c.ahead.vertices);
}

// The faces kept, written from the first free face on: keep(segment, face) decides, the segments counted
// first (kept[s]) and then written side by side.
template <class Keep>
void PutFaces(MeshSegments& c, CTriangleMesh* mesh, bool ahead, const std::vector<int64_t>& kept, Keep keep)
{
    const int n = static_cast<int>(c.segments.size());
    std::vector<int64_t> at(static_cast<size_t>(n) + 1, 0);
    // Sums the kept counts, not the read ones, so the faces close up without gaps: kept 2, 0, 3
    // gives starts 0, 2, 2 and a size of 5.
    for (int s = 0; s < n; ++s) at[static_cast<size_t>(s) + 1] = at[static_cast<size_t>(s)] + kept[static_cast<size_t>(s)];
    DistrVector<CFace3>& to = ahead ? c.ahead.faces : mesh->m_Faces;
    const int base = ahead ? 0 : to.Size();
    to.Resize(base + static_cast<int>(at.back()));
    RunEachPart(n, [&](int s, int) {
        const std::vector<T_FACE>& f = c.segments[static_cast<size_t>(s)].faces;
        // keep must accept exactly kept[s] faces of segment s; one more would overwrite the first
        // face of the next segment.
        int j = base + static_cast<int>(at[static_cast<size_t>(s)]);
        for (size_t i = 0; i < f.size(); ++i)
            if (keep(s, i)) to.At(j++).SetCorners(f[i].v[0], f[i].v[1], f[i].v[2]);
    });
    if (ahead) mesh->m_Faces.Swap(c.ahead.faces);
}

} // namespace

void PutIntoMeshSkippingCollapsed(MeshSegments& c, CTriangleMesh* mesh, CLongProgress& progress)
{
    const Offsets at(c);
    const bool ahead = UseAhead(c, mesh);
    PutVertices(c, at, mesh, ahead);
    progress.At(at.vertex.back());
    // Which faces stay, segment by segment; then the kept ones are written.
    const int n = static_cast<int>(c.segments.size());
    std::vector<int64_t> kept(static_cast<size_t>(n), 0);
    std::vector<std::vector<uint8_t>> keepFlags(static_cast<size_t>(n));
    // char, not bool: vector<bool> packs its elements into shared words, which parts running at
    // once could not write independently.
    std::vector<char> shortOfMemory(static_cast<size_t>(n), 0);
    RunEachPart(n, [&](int s, int) {
        const std::vector<T_FACE>& faces = c.segments[static_cast<size_t>(s)].faces;
        try {
            std::vector<uint8_t>& flags = keepFlags[static_cast<size_t>(s)];
            flags.resize(faces.size());
            int64_t k = 0;
            for (size_t j = 0; j < faces.size(); ++j) {
                const T_FACE& t = faces[j];
                flags[j] = !mesh->IsCollapsedTriangle(t.v[0], t.v[1], t.v[2]);
                k += flags[j];
            }
            kept[static_cast<size_t>(s)] = k;
        } catch (const std::bad_alloc&) {
            shortOfMemory[static_cast<size_t>(s)] = 1;
        }
    });
    // Thrown on the calling thread after the parts have run. The vertices are in the mesh by then,
    // but no face has been added.
    if (std::find(shortOfMemory.begin(), shortOfMemory.end(), 1) != shortOfMemory.end()) throw std::bad_alloc();
    PutFaces(c, mesh, ahead, kept, [&](int s, size_t j) { return keepFlags[static_cast<size_t>(s)][j] != 0; });
    // Counts the dropped faces too, so the progress reaches its end however many collapsed.
    progress.At(at.vertex.back() + at.face.back());
}

void PutIntoMeshCollectingCollapsed(MeshSegments& c, CTriangleMesh* mesh, CLongProgress& progress,
                                    std::vector<CIndexList>& collapsed)
{
    const Offsets at(c);
    const bool ahead = UseAhead(c, mesh);
    PutVertices(c, at, mesh, ahead);
    progress.At(at.vertex.back());
    const CTriangleMesh* m = mesh;
    // The test of AddFaceOrCollapse: false for a proper triangle, else the coincident corners in list.
    auto collapse = [m](const T_FACE& t, CIndexList* list) { return m->CoincidentCorners(t.v[0], t.v[1], t.v[2], list); };
    const int n = static_cast<int>(c.segments.size());
    std::vector<int64_t> kept(static_cast<size_t>(n), 0);
    // One group of lists per segment, so that no part waits for another and joining them by
    // segment number restores file order.
    std::vector<std::vector<CIndexList>> lists(static_cast<size_t>(n));
    std::vector<std::vector<uint8_t>> keepFlags(static_cast<size_t>(n));
    std::vector<char> shortOfMemory(static_cast<size_t>(n), 0);
    RunEachPart(n, [&](int s, int) {
        int64_t k = 0;
        try {
            const std::vector<T_FACE>& faces = c.segments[static_cast<size_t>(s)].faces;
            std::vector<uint8_t>& flags = keepFlags[static_cast<size_t>(s)];
            flags.resize(faces.size());
            CIndexList list;
            for (size_t j = 0; j < faces.size(); ++j) {
                flags[j] = !collapse(faces[j], &list);
                if (flags[j]) ++k;
                else lists[static_cast<size_t>(s)].push_back(list);
            }
        } catch (const std::bad_alloc&) {
            shortOfMemory[static_cast<size_t>(s)] = 1;
        }
        kept[static_cast<size_t>(s)] = k;
    });
    if (std::find(shortOfMemory.begin(), shortOfMemory.end(), 1) != shortOfMemory.end()) throw std::bad_alloc();
    PutFaces(c, mesh, ahead, kept, [&](int s, size_t j) { return keepFlags[static_cast<size_t>(s)][j] != 0; });
    size_t total = 0;
    for (const auto& l : lists) total += l.size();
    // Lists the caller already holds in collapsed stay in front; the new ones follow.
    collapsed.reserve(collapsed.size() + total);
    for (auto& l : lists)
        for (CIndexList& e : l) collapsed.push_back(std::move(e));
    progress.At(at.vertex.back() + at.face.back());
}
