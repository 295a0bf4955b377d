#include "TriMesh/CIndexList.h"

#include <algorithm>
#include <iterator>

bool CIndexList::Contains(int32_t i) const
{
    return std::binary_search(m_Items.begin(), m_Items.end(), i);
}

void CIndexList::Add(int32_t i)
{
    // Appending in ascending order is the common case (face lists are built face by face).
    if (m_Items.empty() || m_Items.back() < i) {
        m_Items.push_back(i);
        return;
    }
    const auto at = std::lower_bound(m_Items.begin(), m_Items.end(), i);
    if (at != m_Items.end() && *at == i) return;   // already present: kept once
    m_Items.insert(at, i);
}

void CIndexList::Remove(int32_t i)
{
    const auto at = std::lower_bound(m_Items.begin(), m_Items.end(), i);
    if (at != m_Items.end() && *at == i) m_Items.erase(at);
}

void CIndexList::Replace(int32_t a, int32_t b)
{
    const auto at = std::lower_bound(m_Items.begin(), m_Items.end(), a);
    if (at == m_Items.end() || *at != a) return;
    m_Items.erase(at);
    Add(b);
}

void CIndexList::Merge(const CIndexList& other)
{
    std::vector<int32_t> out;
    out.reserve(m_Items.size() + other.m_Items.size());
    std::set_union(m_Items.begin(), m_Items.end(), other.m_Items.begin(), other.m_Items.end(),
                   std::back_inserter(out));
    m_Items.swap(out);
}

CIndexList CIndexList::Intersect(const CIndexList& a, const CIndexList& b)
{
    CIndexList r;
    std::set_intersection(a.m_Items.begin(), a.m_Items.end(), b.m_Items.begin(), b.m_Items.end(),
                          std::back_inserter(r.m_Items));
    return r;
}

int CIndexList::CountCommon(const CIndexList& other) const
{
    int n = 0;
    auto i = m_Items.begin(), j = other.m_Items.begin();
    while (i != m_Items.end() && j != other.m_Items.end()) {
        if (*i < *j) ++i;
        else if (*j < *i) ++j;
        else { ++n; ++i; ++j; }
    }
    return n;
}

void CIndexList::RemoveDuplicates()
{
    m_Items.erase(std::unique(m_Items.begin(), m_Items.end()), m_Items.end());
}

void CIndexList::SortUnique()
{
    std::sort(m_Items.begin(), m_Items.end());
    RemoveDuplicates();
}
