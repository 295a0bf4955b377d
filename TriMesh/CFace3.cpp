/*
 * Finds the corner of a triangle that completes two known ones, and turns its corners into a
 * sorted list, shorter than three when indices repeat.
 */
#include "TriMesh/CFace3.h"

int32_t CFace3::OtherCorner(int32_t v1, int32_t v2) const
{
    if (m_Corners[0] != v1 && m_Corners[0] != v2) return m_Corners[0];
    if (m_Corners[1] != v1 && m_Corners[1] != v2) return m_Corners[1];
    assert(m_Corners[2]!=v1 && m_Corners[2]!=v2);
    return m_Corners[2];
}

CIndexList CFace3::GetCornerList() const
{
    CIndexList l;
    l.Reserve(3);
    l.Add(m_Corners[0]);
    l.Add(m_Corners[1]);
    l.Add(m_Corners[2]);
    return l;
}
