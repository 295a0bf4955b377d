#pragma once
// MVec: chunked storage for the float arrays handed to OpenGL piece by piece. Each chunk is
// contiguous, so a chunk's first element and its element count can be passed to OpenGL as one
// array. The chunk length is chosen per use (SetChunkSize) to fit the driver's recommended
// array size.
//
// Memory: PushBack gives every chunk a block of its own; ResizeForOverwrite, which sizes the
// whole container at once, puts all chunks one after the other into one block (or, when that
// block cannot be had, a block per chunk), so sizing costs one allocation and the memory is
// first touched where the elements are written. A block that a container gave up (GiveChunks)
// can serve the next ResizeForOverwrite.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template <class T>
class MVec {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    MVec() = default;
    ~MVec() { Clear(); }
    MVec(const MVec&) = delete;
    MVec& operator=(const MVec&) = delete;

    // Blocks of memory kept for use again, with their sizes in elements.
    struct Spare {
        std::vector<std::pair<std::unique_ptr<T[]>, int64_t>> blocks;
    };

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
    // after SetChunkSize would leave them, for the caller to overwrite each one (At). The block
    // comes from spare (when given) if it has one of about the size needed.
    void ResizeForOverwrite(int64_t n, Spare* spare = nullptr)
    {
        Clear();
        const int64_t chunks = n > 0 ? (n + m_ChunkLength - 1) / m_ChunkLength : 1;
        const int64_t room = chunks * m_ChunkLength;
        T* base = nullptr;
        if (spare) {
            // A block that holds the chunks without wasting more than an eighth of itself; when
            // there is none, the spare blocks are freed before the new block is allocated.
            for (size_t i = 0; i < spare->blocks.size(); ++i)
                if (spare->blocks[i].second >= room && spare->blocks[i].second - room <= room / 8) {
                    base = spare->blocks[i].first.get();
                    m_Blocks.push_back(std::move(spare->blocks[i]));
                    spare->blocks.erase(spare->blocks.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            if (!base) spare->blocks.clear();
        }
        if (!base) {
            try {
                m_Blocks.emplace_back(std::unique_ptr<T[]>(new T[static_cast<size_t>(room)]), room);
                base = m_Blocks.back().first.get();
            } catch (const std::bad_alloc&) {
                base = nullptr;   // a block per chunk (may throw in turn)
            }
        }
        m_Chunks.reserve(static_cast<size_t>(chunks));
        int64_t left = n;
        for (int64_t k = 0; k < chunks; ++k) {
            if (base) m_Chunks.push_back(Chunk{base + k * m_ChunkLength, 0});
            else AddChunk();
            Chunk& c = m_Chunks.back();
            c.size = static_cast<int>(left < m_ChunkLength ? left : m_ChunkLength);
            left -= c.size;
        }
    }
    // Empties the container and hands its memory to spare.
    void GiveChunks(Spare& spare)
    {
        for (auto& b : m_Blocks) spare.blocks.push_back(std::move(b));
        m_Blocks.clear();
        m_Chunks.clear();
    }

    // Element e of the whole sequence.
    T& At(int64_t e) { return m_Chunks[static_cast<size_t>(e / m_ChunkLength)].data[e % m_ChunkLength]; }

    int ChunkCount() const { return static_cast<int>(m_Chunks.size()); }
    int ChunkLength(int i) const { return m_Chunks[i].size; }
    T* ChunkData(int i) { return m_Chunks[i].data; }
    const T* ChunkData(int i) const { return m_Chunks[i].data; }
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
    void Clear()
    {
        m_Chunks.clear();
        m_Blocks.clear();
    }

private:
    struct Chunk {
        T* data;
        int size = 0;
    };
    void AddChunk()
    {
        m_Blocks.emplace_back(std::unique_ptr<T[]>(new T[static_cast<std::size_t>(m_ChunkLength)]), m_ChunkLength);
        m_Chunks.push_back(Chunk{m_Blocks.back().first.get(), 0});
    }

    std::vector<Chunk> m_Chunks;
    std::vector<std::pair<std::unique_ptr<T[]>, int64_t>> m_Blocks;   // the memory of the chunks
    int m_ChunkLength = 3000;
};
