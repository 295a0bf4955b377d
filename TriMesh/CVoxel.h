#pragma once
// One cell of a mesh's search grid: its box in placed coordinates and the faces whose box
// reaches it, in the order added. And the grid's shared list: the faces whose box reaches so
// many cells that listing them in each would make the grid's memory follow the faces' size
// rather than their number.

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

// The grid cells from i0 to i1 along each axis (both included).
struct CELL_RANGE {
    uint8_t i0[3], i1[3];
    bool Holds(int i, int j, int k) const
    {
        return i >= i0[0] && i <= i1[0] && j >= i0[1] && j <= i1[1] && k >= i0[2] && k <= i1[2];
    }
};

// The faces of the grid that no cell lists: each once, in ascending order, with the cells its
// box reaches; and per cell (numbered (i * cells + j) * cells + k) how many of them reach it.
// A cell's faces are its own list and these faces that reach it, merged in ascending order.
class CSharedFaces {
public:
    std::vector<int32_t> m_Faces;
    std::vector<CELL_RANGE> m_Ranges;   // one per entry of m_Faces
    std::vector<int32_t> m_PerCell;     // empty while no grid is built

    int Count() const { return static_cast<int>(m_Faces.size()); }
    int ReachingCell(int cell) const { return m_PerCell.empty() ? 0 : m_PerCell[static_cast<size_t>(cell)]; }
    // Empties the lists and gives the memory back.
    void Release()
    {
        std::vector<int32_t>().swap(m_Faces);
        std::vector<CELL_RANGE>().swap(m_Ranges);
        std::vector<int32_t>().swap(m_PerCell);
    }
};
