#pragma once
// One cell of a mesh's search grid: its box in placed coordinates and the faces whose box
// reaches it, in the order added.

#include "TriMesh/CVec3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CVoxel {
public:
    CVec3 m_Min{0.0, 0.0, 0.0};
    CVec3 m_Max{0.0, 0.0, 0.0};
    std::vector<int32_t> m_Faces;

    void Clear() { m_Faces.clear(); }
    // Clears and gives the memory back.
    void Release() { std::vector<int32_t>().swap(m_Faces); }
    void AddFace(int32_t f) { m_Faces.push_back(f); }
    int FaceCount() const { return static_cast<int>(m_Faces.size()); }
    int32_t Face(int i) const { return m_Faces[static_cast<size_t>(i)]; }
    void SetMin(const CVec3& p) { m_Min = p; }
    void SetMax(const CVec3& p) { m_Max = p; }
    const CVec3& GetMin() const { return m_Min; }
    const CVec3& GetMax() const { return m_Max; }
};
