#pragma once
// One mesh vertex: flag word, work mark, the faces around it and its position in object
// coordinates (unplaced; the mesh's placement matrix gives the placed position).

#include "TriMesh/CIndexList.h"
#include "TriMesh/CVec3.h"

#include <cstdint>

class CVertex {
public:
    // Bit 0: selected. Scan readers keep border codes here while they build a mesh.
    uint16_t m_Flags = 0;
    // Free for an algorithm's bookkeeping; 0 when created.
    int32_t m_Mark = 0;
    // The faces that have this vertex as a corner, ascending.
    CIndexList m_Faces;
    // Position in object coordinates; unset by the default constructor.
    CVec3 m_Pos;

    CVertex() = default;
    CVertex(double x, double y, double z) : m_Pos(x, y, z) {}

    const CIndexList& GetFaceList() const { return m_Faces; }
    CIndexList& GetFaceList() { return m_Faces; }
    void AddFace(int32_t f) { m_Faces.Add(f); }
    void RemoveFace(int32_t f) { m_Faces.Remove(f); }
    void ClearFaces() { m_Faces.Clear(); }
    void ReserveFaces(int n) { m_Faces.Reserve(n); }

    const CVec3& GetPos() const { return m_Pos; }
    void SetPos(const CVec3& p) { m_Pos = p; }
    int32_t GetMark() const { return m_Mark; }
    void SetMark(int32_t m) { m_Mark = m; }
    uint16_t GetFlags() const { return m_Flags; }
    void SetFlags(uint16_t w) { m_Flags = w; }
};
