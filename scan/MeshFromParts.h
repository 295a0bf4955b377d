#pragma once
// The vertices and triangles a text mesh reader collected, in segments in file order, and how
// they go into the mesh: arrays made at their final size and filled side by side, giving the
// mesh that adding them one after the other gives.

#include "TriMesh/CTriangleMesh.h"
#include "scan/Objlib.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

class CLongProgress;

// The arrays of a mesh that starts empty, made ahead on a thread of their own while the file is
// still being read: as many default vertices and faces as have been read so far. They become
// the mesh's arrays once the file has been read whole; a refused file just drops them.
class CMeshArraysAhead {
public:
    CMeshArraysAhead() = default;
    CMeshArraysAhead(const CMeshArraysAhead&) = delete;
    CMeshArraysAhead& operator=(const CMeshArraysAhead&) = delete;
    ~CMeshArraysAhead() { Wait(); }

    // Grows the arrays towards these counts on the thread, unless a growth is still running.
    void GrowTo(int64_t vertices, int64_t faces);
    // Waits for the thread; false when a growth failed (the arrays are then empty).
    bool Wait();

    DistrVector<CVertex> vertices;
    DistrVector<CFace3> faces;

private:
    std::thread m_Thread;
    std::atomic<bool> m_Running{false};
    bool m_Failed = false;
};

struct MeshSegment {
    std::vector<T_VERTEX> vertices;
    std::vector<T_FACE> faces;
    bool open = false;   // the line by line reading may still add to it
};

struct MeshSegments {
    std::vector<MeshSegment> segments;
    int64_t vertexCount = 0, faceCount = 0;

    // The segment the line by line reading adds to: a new one after a segment read in parts, or
    // when the last one is full (so no array grows far beyond its contents).
    MeshSegment& Open()
    {
        constexpr size_t kFull = size_t(1) << 16;
        if (segments.empty() || !segments.back().open || segments.back().vertices.size() >= kFull ||
            segments.back().faces.size() >= kFull) {
            segments.emplace_back();
            segments.back().open = true;
        }
        return segments.back();
    }
    void PushVertex(const T_VERTEX& v)
    {
        Open().vertices.push_back(v);
        ++vertexCount;
    }
    void PushFace(const T_FACE& f)
    {
        Open().faces.push_back(f);
        ++faceCount;
    }
    // The mesh's arrays grow ahead to the counts read so far.
    void GrowAhead() { ahead.GrowTo(vertexCount, faceCount); }
    CMeshArraysAhead ahead;

    // Appends a segment read in parts.
    void Append(std::vector<T_VERTEX>&& vertices, std::vector<T_FACE>&& faces)
    {
        vertexCount += static_cast<int64_t>(vertices.size());
        faceCount += static_cast<int64_t>(faces.size());
        MeshSegment s;
        s.vertices = std::move(vertices);
        s.faces = std::move(faces);
        segments.push_back(std::move(s));
    }
};

// Appends the vertices to the mesh (AddVertex one after the other), then the triangles that
// IsCollapsedTriangle does not refuse (AddFace). The progress runs over vertices and faces.
void PutIntoMeshSkippingCollapsed(MeshSegments& contents, CTriangleMesh* mesh, CLongProgress& progress);

// Appends the vertices to the mesh, then the triangles as AddFaceOrCollapse one after the
// other: a triangle with coincident corners is not added, and its list goes to collapsed.
void PutIntoMeshCollectingCollapsed(MeshSegments& contents, CTriangleMesh* mesh, CLongProgress& progress,
                                    std::vector<CIndexList>& collapsed);
