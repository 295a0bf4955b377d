#pragma once
// The mesh's own update builds the render arrays in its pass over the faces (TriMesh only).

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/MeshRenderArrays.h"

#include <cstdint>

// PrepareRendering in two steps around a pass of the caller that writes the elements itself
// (the mesh's update fills the arrays in its pass over the faces): the constructor reads the
// settings, ends the present arrays (their memory serves the new ones), shows the hint and
// sizes the arrays; the caller writes every element FillFaces or
// FillPoints asks for (from any thread, each element once); Finish marks the arrays valid,
// hands a changed display mode back to the view and shows the hint or message of the result.
class RenderPreparation {
public:
    explicit RenderPreparation(CTriangleMesh& mesh);
    RenderPreparation(const RenderPreparation&) = delete;
    RenderPreparation& operator=(const RenderPreparation&) = delete;

    // Normals and Triangles are to be filled face by face.
    bool FillFaces() const { return m_Faces; }
    // Points are to be filled vertex by vertex.
    bool FillPoints() const { return m_Points; }
    // Where the entries of a face go; SlotOf(f) for face f, then each PutFace moves on to the
    // next face.
    struct FaceSlot {
        int chunk, slot;
    };
    FaceSlot SlotOf(int64_t f) const
    {
        return FaceSlot{static_cast<int>(3 * f / m_Length3), static_cast<int>(3 * f % m_Length3)};
    }
    // The face's three corners and its normal (three times).
    void PutFace(FaceSlot& at, const FVECTOR3& normal, const FVECTOR3 corners[3])
    {
        FVECTOR3* nrm = m_Mesh.m_Render.Normals.ChunkData(at.chunk) + at.slot;
        FVECTOR3* tri = m_Mesh.m_Render.Triangles.ChunkData(at.chunk) + at.slot;
        for (int c = 0; c < 3; ++c) {
            nrm[c] = normal;
            tri[c] = corners[c];
        }
        at.slot += 3;
        if (at.slot == m_Length3) {   // a multiple of 3: a face never spans two chunks
            ++at.chunk;
            at.slot = 0;
        }
    }
    void PutPoint(int64_t i, const FVECTOR3& p) { m_Mesh.m_Render.Points.At(i) = p; }
    // 0 when built or not needed; 1 when the arrays could not be built (as PrepareRendering).
    int Finish();

private:
    CTriangleMesh& m_Mesh;
    RENDER_SETTINGS m_Settings;
    bool m_Active = true;
    bool m_Faces = false;
    bool m_Points = false;
    int32_t m_ModeBefore = 0;
    int m_Length3 = 3;
    RenderArrayResult m_Result = RENDER_ARRAYS_OK;
};

