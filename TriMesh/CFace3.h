#pragma once
// One mesh triangle: flag word, work mark and three vertex indices whose order gives the
// orientation (normal = (P1 - P0) x (P2 - P0)).

#include "TriMesh/CIndexList.h"

#include <cassert>
#include <cstdint>

class CFace3 {
public:
    // Bit 0: marked for deletion or selected.
    uint16_t m_Flags = 0;
    // Work mark of the decimation; 0 when created.
    int32_t m_Mark = 0;
    // Vertex indices of corners 0, 1, 2; unset by the default constructor.
    int32_t m_Corners[3];

    CFace3() = default;
    CFace3(int32_t a, int32_t b, int32_t c) : m_Corners{a, b, c} {}

    int32_t& operator[](int i)
    {
        assert(i>=0 && i <=2);
        return m_Corners[i];
    }
    const int32_t& operator[](int i) const
    {
        assert(i>=0 && i <=2);
        return m_Corners[i];
    }

    void SetCorners(int32_t a, int32_t b, int32_t c)
    {
        m_Corners[0] = a;
        m_Corners[1] = b;
        m_Corners[2] = c;
    }
    // 0, 1 or 2 for the first corner equal to v; -1 when v is not a corner.
    int IndexOf(int32_t v) const
    {
        if (m_Corners[0] == v) return 0;
        if (m_Corners[1] == v) return 1;
        if (m_Corners[2] == v) return 2;
        return -1;
    }
    // The corner that is neither v1 nor v2 (two corners of a proper triangle).
    int32_t OtherCorner(int32_t v1, int32_t v2) const;
    // The corners as an ascending list without repeats.
    CIndexList GetCornerList() const;

    int32_t GetMark() const { return m_Mark; }
    void SetMark(int32_t m) { m_Mark = m; }
    uint16_t GetFlags() const { return m_Flags; }
    void SetFlags(uint16_t w) { m_Flags = w; }
};
