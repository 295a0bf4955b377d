#pragma once
// An ascending list of 32-bit indices without repeats: the faces around a vertex, the
// corners of a face, the neighbours of a vertex.
//
// Storage: up to eight entries are held inside the list itself, so the face list of a vertex
// of an ordinary mesh (about six faces) needs no allocation of its own and lies in the vertex
// record, one after the other in the vertex array. A longer list moves to one heap block.
// Copies are deep; the list is a plain value.

#include <cstddef>
#include <cstdint>
#include <utility>

class CIndexList {
public:
    using const_iterator = const int32_t*;
    // Entries held without an allocation.
    static constexpr int kInline = 8;

    CIndexList() noexcept : m_Size(0), m_Cap(kInline) {}
    CIndexList(const CIndexList& o) : CIndexList() { Assign(o.Data(), o.m_Size); }
    CIndexList(CIndexList&& o) noexcept : CIndexList() { Take(o); }
    CIndexList& operator=(const CIndexList& o)
    {
        if (this != &o) Assign(o.Data(), o.m_Size);
        return *this;
    }
    CIndexList& operator=(CIndexList&& o) noexcept
    {
        if (this != &o) {
            Release();
            Take(o);
        }
        return *this;
    }
    ~CIndexList() { FreeHeap(); }
    void Swap(CIndexList& o) noexcept
    {
        CIndexList t(std::move(o));
        o = std::move(*this);
        *this = std::move(t);
    }

    int Size() const { return m_Size; }
    bool Empty() const { return m_Size == 0; }
    int32_t operator[](int i) const { return Data()[i]; }
    const_iterator Begin() const { return Data(); }
    const_iterator End() const { return Data() + m_Size; }
    const_iterator begin() const { return Data(); }
    const_iterator end() const { return Data() + m_Size; }
    // Empties the list; its room stays.
    void Clear() { m_Size = 0; }
    // Room for n entries.
    void Reserve(int n)
    {
        if (n > m_Cap) Grow(n);
    }
    // Empties the list and gives the memory of a long one back.
    void Release() noexcept
    {
        FreeHeap();
        m_Size = 0;
        m_Cap = kInline;
    }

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
    void AppendUnordered(int32_t i)
    {
        if (m_Size == m_Cap) Grow(m_Size + 1);
        Data()[m_Size++] = i;
    }
    // Sorts and removes repeats (after AppendUnordered).
    void SortUnique();

    // For builders that fill a list in one go: the list gets n entries of unspecified value and
    // their storage is returned for writing; SetSize then sets how many are used (within that room).
    int32_t* ResizeForOverwrite(int n)
    {
        if (n > m_Cap) Grow(n, false);
        m_Size = n;
        return Data();
    }
    void SetSize(int n) { m_Size = n; }
    // The entries for writing (builders that know what they do).
    int32_t* Storage() { return Data(); }

    bool operator==(const CIndexList& o) const;

private:
    bool OnHeap() const { return m_Cap > kInline; }
    int32_t* Data() { return OnHeap() ? m_Heap : m_Inline; }
    const int32_t* Data() const { return OnHeap() ? m_Heap : m_Inline; }
    void FreeHeap() noexcept
    {
        if (OnHeap()) delete[] m_Heap;
    }
    // Room for at least n entries; keep: copy the present entries along.
    void Grow(int n, bool keep = true);
    void Assign(const int32_t* p, int n);
    void Take(CIndexList& o) noexcept;

    int32_t m_Size;
    int32_t m_Cap;   // kInline: the entries are in m_Inline; more: in m_Heap
    union {
        int32_t m_Inline[kInline];
        int32_t* m_Heap;
    };
};
