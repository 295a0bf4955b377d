#pragma once
// MVec: chunked storage for the float arrays handed to OpenGL piece by piece. Each chunk is
// contiguous, so a chunk's first element and its element count can be passed to OpenGL as one
// array. The chunk length is chosen per use (SetChunkSize) to fit the driver's recommended
// array size.

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

template <class T>
class MVec {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    MVec() = default;
    ~MVec() { Clear(); }
    MVec(const MVec&) = delete;
    MVec& operator=(const MVec&) = delete;

    // Sets the chunk length, empties the container and leaves one empty chunk.
    void SetChunkSize(int n)
    {
        m_ChunkLength = n > 0 ? n : 1;
        Clear();
        if (m_Chunks.empty()) AddChunk();
    }

    // Appends v to the last chunk; a full last chunk is followed by a new one first.
    void PushBack(const T& v)
    {
        if (m_Chunks.empty() || m_Chunks.back().size >= m_ChunkLength) AddChunk();
        Chunk& c = m_Chunks.back();
        c.data[c.size++] = v;
    }

    // Makes the container hold n elements of unspecified value, chunked as n PushBack calls
    // after SetChunkSize would leave them, for the caller to overwrite each one (At).
    void ResizeForOverwrite(int64_t n)
    {
        Clear();
        AddChunk();
        for (int64_t left = n;;) {
            Chunk& c = m_Chunks.back();
            c.size = static_cast<int>(left < m_ChunkLength ? left : m_ChunkLength);
            left -= c.size;
            if (left == 0) break;
            AddChunk();
        }
    }
    // Element e of the whole sequence.
    T& At(int64_t e) { return m_Chunks[static_cast<size_t>(e / m_ChunkLength)].data[e % m_ChunkLength]; }

    int ChunkCount() const { return static_cast<int>(m_Chunks.size()); }
    int ChunkLength(int i) const { return m_Chunks[i].size; }
    T* ChunkData(int i) { return m_Chunks[i].data.get(); }
    const T* ChunkData(int i) const { return m_Chunks[i].data.get(); }
    // The chunk length set by SetChunkSize (3000 after construction).
    int ChunkSize() const { return m_ChunkLength; }

    // Total number of elements over all chunks.
    int Size() const
    {
        int n = 0;
        for (const auto& c : m_Chunks) n += c.size;
        return n;
    }

    // Empties every chunk and removes them all.
    void Clear() { m_Chunks.clear(); }

private:
    struct Chunk {
        std::unique_ptr<T[]> data;
        int size = 0;
    };
    void AddChunk()
    {
        Chunk c;
        c.data.reset(new T[static_cast<std::size_t>(m_ChunkLength)]);
        m_Chunks.push_back(std::move(c));
    }

    std::vector<Chunk> m_Chunks;
    int m_ChunkLength = 3000;
};
