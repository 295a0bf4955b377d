#pragma once
// DistrVector: a growable array that keeps its elements in heap chunks of 3000.
//
// Growing never moves or copies the elements already stored, so a reference or a pointer to an
// element stays valid while elements are appended, and no allocation is larger than one chunk.
// Every chunk except the last holds exactly 3000 elements; the last holds m_Last (0..3000) and
// may be empty. With no chunk at all m_Last is 3000, so the first PushBack starts a chunk by the
// same rule as every later one.
//
// Element i lies in chunk i / 3000 at slot i % 3000 (unsigned arithmetic; the division by the
// constant compiles to a multiplication). Access is not bounds-tested.

#include <cstddef>
#include <cstdint>
#include <compare>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
class DistrVector {
public:
    static constexpr int CHUNK = 3000;

    template <bool Const>
    class Iter;
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;

    DistrVector() = default;

    // n default-valued elements (zero for numbers): n / 3000 full chunks and one more chunk of
    // n % 3000 elements, so there is always a last chunk, possibly empty.
    explicit DistrVector(int n)
    {
        if (n < 0) n = 0;
        const unsigned full = static_cast<unsigned>(n) / CHUNK;
        const int rest = static_cast<int>(static_cast<unsigned>(n) % CHUNK);
        m_Chunks.reserve(full + 1);
        m_Bias.reserve(full + 1);
        for (unsigned c = 0; c < full; ++c) AppendChunk(CHUNK);
        AppendChunk(rest);
        m_Last = rest;
    }

    DistrVector(const DistrVector& o)
    {
        try {
            CopyFrom(o);
        } catch (...) {
            Clear();
            throw;
        }
    }
    DistrVector(DistrVector&& o) noexcept
        : m_Chunks(std::move(o.m_Chunks)), m_Bias(std::move(o.m_Bias)), m_Last(o.m_Last)
    {
        o.m_Chunks.clear();
        o.m_Bias.clear();
        o.m_Last = CHUNK;
    }
    DistrVector& operator=(const DistrVector& o)
    {
        if (this != &o) {
            DistrVector tmp(o);
            Swap(tmp);
        }
        return *this;
    }
    DistrVector& operator=(DistrVector&& o) noexcept
    {
        if (this != &o) {
            Clear();
            Swap(o);
        }
        return *this;
    }
    ~DistrVector() { Clear(); }

    void Swap(DistrVector& o) noexcept
    {
        m_Chunks.swap(o.m_Chunks);
        m_Bias.swap(o.m_Bias);
        std::swap(m_Last, o.m_Last);
    }

    // Frees every chunk; the container is empty with m_Last = 3000.
    void Clear() noexcept
    {
        const std::size_t n = m_Chunks.size();
        for (std::size_t c = 0; c < n; ++c)
            FreeChunk(m_Chunks[c], c + 1 == n ? m_Last : CHUNK);
        m_Chunks.clear();
        m_Bias.clear();
        m_Last = CHUNK;
    }

    int Size() const
    {
        return m_Chunks.empty() ? 0 : static_cast<int>(m_Chunks.size()) * CHUNK + m_Last - CHUNK;
    }
    bool Empty() const { return Size() == 0; }

    // (chunk number, slot) of index i.
    static std::pair<unsigned, unsigned> SplitIndex(int i)
    {
        const unsigned u = static_cast<unsigned>(i);
        return {u / CHUNK, u % CHUNK};
    }

    // Element i: chunk i / 3000, slot i % 3000. The slot offset is folded into the chunk's
    // biased address, so an access is one multiplication, two loads and no remainder.
    T& At(int i)
    {
        const unsigned u = static_cast<unsigned>(i);
        return *reinterpret_cast<T*>(m_Bias[u / CHUNK] + static_cast<std::uintptr_t>(u) * sizeof(T));
    }
    const T& At(int i) const
    {
        const unsigned u = static_cast<unsigned>(i);
        return *reinterpret_cast<const T*>(m_Bias[u / CHUNK] + static_cast<std::uintptr_t>(u) * sizeof(T));
    }
    T& operator[](int i) { return At(i); }
    const T& operator[](int i) const { return At(i); }

    void PushBack(const T& e)
    {
        if (m_Last == CHUNK) {
            AppendChunk(0);
            m_Last = 0;
        }
        ::new (static_cast<void*>(m_Chunks.back() + m_Last)) T(e);
        ++m_Last;
    }
    void PushBack(T&& e)
    {
        if (m_Last == CHUNK) {
            AppendChunk(0);
            m_Last = 0;
        }
        ::new (static_cast<void*>(m_Chunks.back() + m_Last)) T(std::move(e));
        ++m_Last;
    }

    // Removes the last element. When the last chunk is empty it is freed first, so a chunk
    // emptied by one PopBack stays until the next PopBack. The container must not be empty.
    void PopBack()
    {
        if (m_Last == 0) {
            PopChunk(0);
            m_Last = CHUNK;
        }
        --m_Last;
        m_Chunks.back()[m_Last].~T();
    }

    T& Back() { return At(Size() - 1); }
    const T& Back() const { return At(Size() - 1); }

    // Makes the size n; new elements are default-valued (zero for numbers). A size that is a
    // multiple of 3000 ends with an empty last chunk; Resize(0) leaves one empty chunk.
    void Resize(int n)
    {
        if (n < 0) n = 0;
        if (n == Size()) return;
        if (m_Chunks.empty()) {
            AppendChunk(0);
            m_Last = 0;
        }
        const auto [c, s] = SplitIndex(n);
        const std::ptrdiff_t d =
            static_cast<std::ptrdiff_t>(c) + 1 - static_cast<std::ptrdiff_t>(m_Chunks.size());
        if (d > 0) {
            m_Chunks.reserve(c + 1);
            m_Bias.reserve(c + 1);
            T* last = m_Chunks.back();
            for (int k = m_Last; k < CHUNK; ++k) ::new (static_cast<void*>(last + k)) T();
            m_Last = CHUNK;
            for (std::ptrdiff_t k = 1; k < d; ++k) AppendChunk(CHUNK);
            AppendChunk(static_cast<int>(s));
            m_Last = static_cast<int>(s);
            return;
        }
        if (d < 0) {
            PopChunk(m_Last);
            while (m_Chunks.size() > c + 1) PopChunk(CHUNK);
            m_Last = CHUNK;
        }
        // Same chunk count: grow or shrink the last chunk to s.
        T* last = m_Chunks.back();
        const int ns = static_cast<int>(s);
        for (int k = m_Last; k < ns; ++k) ::new (static_cast<void*>(last + k)) T();
        for (int k = ns; k < m_Last; ++k) last[k].~T();
        m_Last = ns;
    }

    // Empties the container and makes its size n, chunked as Resize(n) would, with the elements
    // left unset: the caller writes every one of them (trivial element types only).
    void ResizeForOverwrite(int n)
        requires(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>)
    {
        Clear();
        if (n < 0) n = 0;
        const auto [c, s] = SplitIndex(n);
        m_Chunks.reserve(c + 1);
        m_Bias.reserve(c + 1);
        for (unsigned k = 0; k <= c; ++k) AppendChunk(0);
        m_Last = static_cast<int>(s);
    }

    // A hint only; chunks are allocated as they are needed.
    void Reserve(int) {}

    // Chunk access for code that walks the storage chunk by chunk.
    int ChunkCount() const { return static_cast<int>(m_Chunks.size()); }
    int ChunkLength(int c) const { return c + 1 == ChunkCount() ? m_Last : CHUNK; }
    T* ChunkData(int c) { return m_Chunks[c]; }
    const T* ChunkData(int c) const { return m_Chunks[c]; }
    int LastCount() const { return m_Last; }

    // Appends the elements of o after the last one and leaves o empty. o's chunks are taken over
    // as they are (no element moves), so the size must be a multiple of 3000 unless o is empty;
    // an empty last chunk is freed first. Lets parts of a large container be made on several
    // threads and joined in order.
    void Splice(DistrVector& o)
    {
        if (o.m_Chunks.empty()) return;
        const std::size_t keep = m_Chunks.empty() ? 0 : m_Chunks.size() - (m_Last == 0 ? 1 : 0);
        m_Chunks.reserve(keep + o.m_Chunks.size());
        m_Bias.reserve(keep + o.m_Chunks.size());
        if (keep < m_Chunks.size()) PopChunk(0);
        for (std::size_t c = 0; c < o.m_Chunks.size(); ++c) {
            T* p = o.m_Chunks[c];
            m_Bias.push_back(reinterpret_cast<std::uintptr_t>(p) -
                             static_cast<std::uintptr_t>(m_Chunks.size()) * CHUNK * sizeof(T));
            m_Chunks.push_back(p);
        }
        m_Last = o.m_Last;
        o.m_Chunks.clear();
        o.m_Bias.clear();
        o.m_Last = CHUNK;
    }

    // Random-access iterator: chunk position, element pointer and the container. Within a
    // chunk it walks the pointer; it changes chunk only at a chunk border.
    template <bool Const>
    class Iter {
        using Owner = std::conditional_t<Const, const DistrVector, DistrVector>;

    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;

        Iter() = default;
        Iter(Owner* v, int chunk, pointer p) : m_Vec(v), m_Chunk(chunk), m_Ptr(p)
        {
            m_Base = (v && chunk < v->ChunkCount()) ? v->m_Chunks[chunk] : nullptr;
        }
        // A mutable iterator converts to a const one.
        template <bool C>
            requires(Const && !C)
        Iter(const Iter<C>& o) : m_Vec(o.m_Vec), m_Chunk(o.m_Chunk), m_Ptr(o.m_Ptr), m_Base(o.m_Base)
        {
        }

        reference operator*() const { return *m_Ptr; }
        pointer operator->() const { return m_Ptr; }
        reference operator[](difference_type n) const { return *(*this + n); }

        Iter& operator++()
        {
            ++m_Ptr;
            if (m_Ptr == m_Base + CHUNK && m_Chunk + 1 < m_Vec->ChunkCount()) {
                ++m_Chunk;
                m_Base = m_Ptr = m_Vec->m_Chunks[m_Chunk];
            }
            return *this;
        }
        Iter operator++(int) { Iter t = *this; ++*this; return t; }
        Iter& operator--()
        {
            if (m_Ptr == m_Base && m_Chunk > 0) {
                --m_Chunk;
                m_Base = m_Vec->m_Chunks[m_Chunk];
                m_Ptr = m_Base + CHUNK;
            }
            --m_Ptr;
            return *this;
        }
        Iter operator--(int) { Iter t = *this; --*this; return t; }

        Iter& operator+=(difference_type n)
        {
            const difference_type t = (m_Ptr - m_Base) + n;
            if (t >= 0 && t < CHUNK) {
                m_Ptr += n;
                return *this;
            }
            difference_type q = t / CHUNK, r = t % CHUNK;
            if (r < 0) { r += CHUNK; --q; }   // quotient towards minus infinity
            const int chunk = m_Chunk + static_cast<int>(q);
            const int count = m_Vec->ChunkCount();
            if (chunk == count && r == 0 && m_Vec->m_Last == CHUNK) {
                // One past a full last chunk is End(): the last chunk's end, not a missing chunk.
                m_Chunk = count - 1;
                m_Base = m_Vec->m_Chunks[m_Chunk];
                m_Ptr = m_Base + CHUNK;
                return *this;
            }
            m_Chunk = chunk;
            m_Base = m_Vec->m_Chunks[m_Chunk];
            m_Ptr = m_Base + r;
            return *this;
        }
        Iter& operator-=(difference_type n) { return *this += -n; }
        friend Iter operator+(Iter it, difference_type n) { return it += n; }
        friend Iter operator+(difference_type n, Iter it) { return it += n; }
        friend Iter operator-(Iter it, difference_type n) { return it += -n; }
        friend difference_type operator-(const Iter& a, const Iter& b)
        {
            return static_cast<difference_type>(a.m_Chunk - b.m_Chunk) * CHUNK + (a.m_Ptr - a.m_Base) -
                   (b.m_Ptr - b.m_Base);
        }

        friend bool operator==(const Iter& a, const Iter& b)
        {
            return a.m_Chunk == b.m_Chunk && a.m_Ptr == b.m_Ptr;
        }
        friend std::strong_ordering operator<=>(const Iter& a, const Iter& b)
        {
            if (a.m_Chunk != b.m_Chunk) return a.m_Chunk <=> b.m_Chunk;
            return std::compare_three_way()(a.m_Ptr, b.m_Ptr);
        }

        int ChunkPosition() const { return m_Chunk; }

    private:
        friend class DistrVector;
        template <bool>
        friend class Iter;
        Owner* m_Vec = nullptr;
        int m_Chunk = 0;
        pointer m_Ptr = nullptr;
        pointer m_Base = nullptr;   // first slot of the current chunk
    };

    iterator Begin() { return m_Chunks.empty() ? iterator(this, 0, nullptr) : iterator(this, 0, m_Chunks[0]); }
    iterator End()
    {
        if (m_Chunks.empty()) return iterator(this, 0, nullptr);
        const int c = ChunkCount() - 1;
        return iterator(this, c, m_Chunks[c] + m_Last);
    }
    const_iterator Begin() const
    {
        return m_Chunks.empty() ? const_iterator(this, 0, nullptr) : const_iterator(this, 0, m_Chunks[0]);
    }
    const_iterator End() const
    {
        if (m_Chunks.empty()) return const_iterator(this, 0, nullptr);
        const int c = ChunkCount() - 1;
        return const_iterator(this, c, m_Chunks[c] + m_Last);
    }
    // Standard spellings for range-for and the standard algorithms.
    iterator begin() { return Begin(); }
    iterator end() { return End(); }
    const_iterator begin() const { return Begin(); }
    const_iterator end() const { return End(); }
    const_iterator cbegin() const { return Begin(); }
    const_iterator cend() const { return End(); }

private:
    // A new chunk with room for 3000 elements, the first n of them default-valued.
    void AppendChunk(int n)
    {
        T* p = static_cast<T*>(::operator new(sizeof(T) * CHUNK, std::align_val_t(alignof(T))));
        int k = 0;
        try {
            for (; k < n; ++k) ::new (static_cast<void*>(p + k)) T();
            // Chunk c's address minus c * 3000 elements (modular integer arithmetic): adding
            // i * sizeof(T) gives the address of element i when it lies in chunk c.
            m_Bias.push_back(reinterpret_cast<std::uintptr_t>(p) -
                             static_cast<std::uintptr_t>(m_Chunks.size()) * CHUNK * sizeof(T));
            try {
                m_Chunks.push_back(p);
            } catch (...) {
                m_Bias.pop_back();
                throw;
            }
        } catch (...) {
            FreeChunk(p, k);
            throw;
        }
    }
    static void FreeChunk(T* p, int n) noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (int k = 0; k < n; ++k) p[k].~T();
        ::operator delete(p, std::align_val_t(alignof(T)));
    }
    // Frees the last chunk, which holds n elements, and removes it from the list.
    void PopChunk(int n) noexcept
    {
        FreeChunk(m_Chunks.back(), n);
        m_Chunks.pop_back();
        m_Bias.pop_back();
    }
    void CopyFrom(const DistrVector& o)
    {
        m_Chunks.reserve(o.m_Chunks.size());
        m_Bias.reserve(o.m_Chunks.size());
        const std::size_t n = o.m_Chunks.size();
        for (std::size_t c = 0; c < n; ++c) {
            const int len = c + 1 == n ? o.m_Last : CHUNK;
            AppendChunk(0);
            m_Last = 0;
            T* dst = m_Chunks.back();
            const T* src = o.m_Chunks[c];
            for (int k = 0; k < len; ++k) {
                ::new (static_cast<void*>(dst + k)) T(src[k]);
                m_Last = k + 1;
            }
        }
        if (n == 0) m_Last = CHUNK;
    }

    std::vector<T*> m_Chunks;   // chunk list; each chunk has room for 3000 elements
    std::vector<std::uintptr_t> m_Bias;   // per chunk: its address minus (chunk number) x 3000 elements
    int m_Last = CHUNK;         // elements in the last chunk
};
