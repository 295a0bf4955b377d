#pragma once
// MVec: chunked storage for the float arrays handed to OpenGL piece by piece. Each chunk is
// contiguous, so a chunk's first element and its element count can be passed to OpenGL as one
// array. The chunk length is chosen per use (SetChunkSize) to fit the driver's recommended
// array size.

#include <vector>

template <class T>
class MVec {
public:
    MVec() = default;
    ~MVec() { Clear(); }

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
        if (m_Chunks.empty() || static_cast<int>(m_Chunks.back().size()) >= m_ChunkLength) AddChunk();
        m_Chunks.back().push_back(v);
    }

    int ChunkCount() const { return static_cast<int>(m_Chunks.size()); }
    int ChunkLength(int i) const { return static_cast<int>(m_Chunks[i].size()); }
    T* ChunkData(int i) { return m_Chunks[i].data(); }
    const T* ChunkData(int i) const { return m_Chunks[i].data(); }
    // The chunk length set by SetChunkSize (3000 after construction).
    int ChunkSize() const { return m_ChunkLength; }

    // Total number of elements over all chunks.
    int Size() const
    {
        int n = 0;
        for (const auto& c : m_Chunks) n += static_cast<int>(c.size());
        return n;
    }

    // Empties every chunk and removes them all.
    void Clear()
    {
        for (auto& c : m_Chunks) c.clear();
        m_Chunks.clear();
    }

private:
    void AddChunk()
    {
        m_Chunks.emplace_back();
        m_Chunks.back().reserve(static_cast<std::size_t>(m_ChunkLength));
    }

    std::vector<std::vector<T>> m_Chunks;
    int m_ChunkLength = 3000;
};
