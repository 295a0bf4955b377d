#pragma once
// CDecimate3Mesh: reduces the triangle count of a scan mesh by collapsing edges.
//
// The sweep visits the vertices in index order. Each vertex q that is still in the mesh becomes
// the centre: its neighbours are tried one by one, and a neighbour s merges into q when the
// summed quadric error of both at the collapse point stays below the limit and no remaining
// triangle around q or s turns by more than the angle limit, folds over or becomes a sliver.
// After every collapse q's new neighbours join the candidates and the scan of the list starts
// over; every neighbour is tried once per centre. Then q is done: no later vertex collapses
// with it. There is no priority queue.
//
// Quadrics are computed when a vertex first takes part in a test (from its faces then, plus a
// border quadric for every open edge) and freed once the vertex is done, so only the quadrics
// of the sweep's front are held; they live in one pool of slots that is reused.
//
// The engine works on its own flat copy of the face corners and work marks and of the vertex
// positions. During the run removed vertices and faces stay in the mesh's arrays, marked only by
// this engine's flags, and the mesh is not consistent; the destructor writes the corners and
// marks back and compacts the mesh (the remaining vertices and faces keep their relative order)
// and leaves the face normals, boxes, search grid and render arrays to the caller's
// UpdateDerivedData. GUI thread only; one engine per run: construct, Decimate once, destroy.

#include "TriMesh/CTriangleMesh.h"
#include "scan/CQError.h"

#include <cstdint>
#include <vector>

class CDecimate3Mesh {
public:
    // Binds the mesh (not owned; its face lists must be built), no quadrics, all flags false.
    explicit CDecimate3Mesh(CTriangleMesh* mesh);
    // Compacts the mesh (also after an aborted run, keeping the collapses made) and frees the
    // quadrics. A mesh without faces is left as it is.
    virtual ~CDecimate3Mesh();
    CDecimate3Mesh(const CDecimate3Mesh&) = delete;
    CDecimate3Mesh& operator=(const CDecimate3Mesh&) = delete;

    // Runs the sweep. 0 when it finished, 1 when it was aborted with ESC.
    int Decimate(double maxError, double cosLimit, double borderWeight, double minQuality);

    // ---- Steps of the sweep (public so that they can be checked one by one) ----
    // The quadric of v from its current faces and open edges.
    CQError ComputeVertexQuadric(int v) const;
    // Work marks: the faces of b 0, those of a 1, then those of b raised by 1, so the faces of
    // both ends carry 2 and the others 1.
    void MarkSharedFaces(int a, int b);
    // True when moving a to n would spoil one of a's faces that carry mark 1 (zero area,
    // quality below the minimum, n across the opposite edge, turn beyond the angle limit).
    bool IsCollapseBad(int a, const CVec3& n) const;
    // IsCollapseBad(a, n) || IsCollapseBad(b, n) (b = -1: a alone), all faces in one go.
    bool IsEitherCollapseBad(int a, int b, const CVec3& n) const;
    // True when merging b into a (after MarkSharedFaces) would give a face with a repeated
    // corner, a second face on the same three corners, or an edge shared by more than two faces.
    // When false, the other corners of b's faces that stay are left in m_BCorners.
    bool BreaksTopology(int a, int b);
    // True when merging b into a would remove the last faces of their
    // connected piece: every face of a, of b and of the other corners of their shared faces is
    // one of the shared faces. A piece never vanishes (a triangle soup stays).
    bool RemovesLastFaces(int a, int b) const;
    // b merges into a, which moves to n.
    void CollapseEdge(int a, int b, const CVec3& n);

    bool IsVertexRemoved(int v) const { return Get(m_VertexRemoved, v); }
    bool IsFaceRemoved(int f) const { return Get(m_FaceRemoved, f); }
    bool IsVertexDone(int v) const { return Get(m_VertexDone, v); }
    bool HasQuadric(int v) const { return m_QuadricSlot[v] >= 0; }
    // Number of quadrics held now.
    int QuadricCount() const { return static_cast<int>(m_QuadricPool.size() - m_FreeSlots.size()); }

private:
    // The corners and the work mark of a face, the engine's own copy for the run: written back
    // to the mesh before the compaction.
    struct WorkFace {
        int32_t m_Corners[3];
        int32_t m_Mark;
        int IndexOf(int32_t v) const
        {
            if (m_Corners[0] == v) return 0;
            if (m_Corners[1] == v) return 1;
            if (m_Corners[2] == v) return 2;
            return -1;
        }
    };
    using Bits = std::vector<uint64_t>;
    static bool Get(const Bits& b, int i) { return (b[static_cast<unsigned>(i) >> 6] >> (i & 63)) & 1u; }
    static void Set(Bits& b, int i) { b[static_cast<unsigned>(i) >> 6] |= uint64_t(1) << (i & 63); }

    bool FacesBad(int a, const void* limits) const;
    bool BatchBad(void* batch, int m, const void* limits) const;
    int EnsureQuadric(int v);   // slot of v's quadric, computed when missing
    void FreeQuadric(int v);
    void RemoveVertex(int v);
    void FinishVertex(int v);
    // The neighbours of v, ascending, into out.
    void CollectNeighbours(int v, std::vector<int32_t>& out) const;
    void Compact();

    // Set by Decimate.
    double m_BorderWeight = 0.0;
    double m_CosLimit = 1.0;
    double m_MinQuality = 0.0;
    MeshLimit m_Limit = MeshLimit::Beyond;   // how far the scan keeps within the coordinate limit
    CTriangleMesh* m_Mesh;
    // Quadric of vertex v: m_QuadricPool[m_QuadricSlot[v]], none while the slot is -1.
    std::vector<int32_t> m_QuadricSlot;
    std::vector<CQError> m_QuadricPool;
    std::vector<int32_t> m_FreeSlots;
    Bits m_VertexRemoved, m_FaceRemoved, m_VertexDone;

    // Work state of the sweep, reused from vertex to vertex.
    int m_VertexCount = 0, m_FaceCount = 0;
    std::vector<CVec3> m_Pos;            // vertex positions, kept equal to the mesh's
    std::vector<WorkFace> m_F;           // the faces' corners and marks during the run
    std::vector<int32_t> m_InListOf;     // centre whose candidate list last held the vertex, -1 none
    std::vector<int32_t> m_Candidates, m_BCorners, m_FaceMerge;
    // Neighbour notes of ComputeVertexQuadric: per vertex (token << 1) | met twice, and the first
    // face met.
    mutable std::vector<uint32_t> m_Note;
    mutable std::vector<int32_t> m_NoteFace, m_Touched, m_Border;
    mutable uint32_t m_NoteToken = 0;
    mutable std::vector<uint32_t> m_Seen;   // CollectNeighbours: m_SeenToken when met
    mutable uint32_t m_SeenToken = 0;
    std::vector<uint32_t> m_Stamp;       // per vertex: (token << 2) | bits of BreaksTopology
    uint32_t m_Token = 0;
};
