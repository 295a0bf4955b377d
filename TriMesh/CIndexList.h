#pragma once
// An ascending list of 32-bit indices without repeats: the faces around a vertex, the
// corners of a face, the neighbours of a vertex.

#include <cstddef>
#include <cstdint>
#include <vector>

class CIndexList {
public:
    using const_iterator = std::vector<int32_t>::const_iterator;

    CIndexList() = default;

    int Size() const { return static_cast<int>(m_Items.size()); }
    bool Empty() const { return m_Items.empty(); }
    int32_t operator[](int i) const { return m_Items[static_cast<size_t>(i)]; }
    const_iterator Begin() const { return m_Items.begin(); }
    const_iterator End() const { return m_Items.end(); }
    const_iterator begin() const { return m_Items.begin(); }
    const_iterator end() const { return m_Items.end(); }
    void Clear() { m_Items.clear(); }
    void Reserve(int n) { m_Items.reserve(static_cast<size_t>(n)); }
    // Gives the memory of an emptied list back.
    void Release() { std::vector<int32_t>().swap(m_Items); }

    bool Contains(int32_t i) const;
    // Inserts i in its ascending place; a value already present is kept once.
    // Adding in ascending order costs only the append.
    void Add(int32_t i);
    // Removes i when present.
    void Remove(int32_t i);
    // When a is present it is taken out and b put in its place (unless b is present already);
    // when a is absent nothing changes.
    void Replace(int32_t a, int32_t b);
    // This list becomes the ascending union of both lists.
    void Merge(const CIndexList& other);
    // The values present in both a and b.
    static CIndexList Intersect(const CIndexList& a, const CIndexList& b);
    // The number of values present in both lists.
    int CountCommon(const CIndexList& other) const;
    // Removes repeats of equal neighbours, keeping the first of each run.
    void RemoveDuplicates();

    // Appends without keeping the order; the caller sorts or knows the order holds.
    void AppendUnordered(int32_t i) { m_Items.push_back(i); }
    // Sorts and removes repeats (after AppendUnordered).
    void SortUnique();

    const std::vector<int32_t>& Items() const { return m_Items; }
    bool operator==(const CIndexList& o) const { return m_Items == o.m_Items; }

private:
    std::vector<int32_t> m_Items;
};
