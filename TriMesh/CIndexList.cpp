/*
 * Keeps a sorted set of integers in a buffer that starts inside the object and moves to the heap
 * once it outgrows the inline room. Searches and edits use binary search, and unions,
 * intersections and counts walk two lists in step, so they need ascending order; after unordered
 * appends SortUnique has to run first. m_Cap alone tells whether the inline entries or the heap
 * pointer occupy the shared storage, so it must change together with m_Heap.
 */
#include "TriMesh/CIndexList.h"

#include <algorithm>
#include <cstring>

void CIndexList::Grow(int n, bool keep)
{
    int cap = m_Cap;
    while (cap < n) cap = cap < 1024 ? 2 * cap : cap + cap / 2;
    int32_t* p = new int32_t[static_cast<size_t>(cap)];
    if (keep && m_Size > 0) std::memcpy(p, Data(), static_cast<size_t>(m_Size) * sizeof(int32_t));
    // The old block goes only after the copy, while m_Cap still describes it. Storing m_Heap
    // before the copy would overwrite inline entries, which share its bytes.
    FreeHeap();
    m_Heap = p;
    m_Cap = cap;
}

void CIndexList::Assign(const int32_t* p, int n)
{
    if (n > m_Cap) Grow(n, false);
    if (n > 0) std::memmove(Data(), p, static_cast<size_t>(n) * sizeof(int32_t));
    m_Size = n;
}

void CIndexList::Take(CIndexList& o) noexcept
{
    // This list is empty and inline.
    if (o.OnHeap()) {
        m_Heap = o.m_Heap;
        m_Cap = o.m_Cap;
        // Back to inline, so the destructor of o does not delete the block that now belongs here.
        o.m_Cap = kInline;
    } else {
        std::memcpy(m_Inline, o.m_Inline, static_cast<size_t>(o.m_Size) * sizeof(int32_t));
    }
    m_Size = o.m_Size;
    o.m_Size = 0;
}

bool CIndexList::operator==(const CIndexList& o) const
{
    return m_Size == o.m_Size && std::equal(begin(), end(), o.begin());
}

bool CIndexList::Contains(int32_t i) const
{
    return std::binary_search(begin(), end(), i);
}

void CIndexList::Add(int32_t i)
{
    // Appending in ascending order is the common case (face lists are built face by face).
    if (m_Size == 0 || Data()[m_Size - 1] < i) {
        AppendUnordered(i);
        return;
    }
    const int32_t* at = std::lower_bound(begin(), end(), i);
    // at is never end() here: the last entry is at least i, or the append above would have taken
    // it.
    if (*at == i) return;   // already present: kept once
    const int k = static_cast<int>(at - begin());
    if (m_Size == m_Cap) Grow(m_Size + 1);
    // Fetched after Grow, which may have moved the entries; the index k survives that, the pointer
    // at does not.
    int32_t* d = Data();
    std::memmove(d + k + 1, d + k, static_cast<size_t>(m_Size - k) * sizeof(int32_t));
    d[k] = i;
    ++m_Size;
}

void CIndexList::Remove(int32_t i)
{
    int32_t* d = Data();
    const int32_t* at = std::lower_bound(begin(), end(), i);
    if (at == end() || *at != i) return;
    const int k = static_cast<int>(at - begin());
    std::memmove(d + k, d + k + 1, static_cast<size_t>(m_Size - k - 1) * sizeof(int32_t));
    --m_Size;
}

void CIndexList::Replace(int32_t a, int32_t b)
{
    const int32_t* at = std::lower_bound(begin(), end(), a);
    if (at == end() || *at != a) return;
    // With b already present the list gets one shorter: {2, 5, 9} with 5 replaced by 9 becomes {2,
    // 9}.
    Remove(a);
    Add(b);
}

void CIndexList::Merge(const CIndexList& other)
{
    CIndexList out;
    // The union needs at most the sum of both sizes, and std::set_union may not write over its
    // inputs, hence the separate list.
    out.ResizeForOverwrite(m_Size + other.m_Size);
    int32_t* e = std::set_union(begin(), end(), other.begin(), other.end(), out.Data());
    out.m_Size = static_cast<int32_t>(e - out.Data());
    *this = std::move(out);
}

CIndexList CIndexList::Intersect(const CIndexList& a, const CIndexList& b)
{
    CIndexList r;
    r.ResizeForOverwrite(std::min(a.m_Size, b.m_Size));
    int32_t* e = std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), r.Data());
    r.m_Size = static_cast<int32_t>(e - r.Data());
    return r;
}

int CIndexList::CountCommon(const CIndexList& other) const
{
    int n = 0;
    const int32_t *i = begin(), *ie = end(), *j = other.begin(), *je = other.end();
    while (i != ie && j != je) {
        if (*i < *j) ++i;
        else if (*j < *i) ++j;
        else { ++n; ++i; ++j; }
    }
    return n;
}

void CIndexList::RemoveDuplicates()
{
    int32_t* d = Data();
    m_Size = static_cast<int32_t>(std::unique(d, d + m_Size) - d);
}

void CIndexList::SortUnique()
{
    int32_t* d = Data();
    std::sort(d, d + m_Size);
    RemoveDuplicates();
}
