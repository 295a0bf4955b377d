// STL reading and writing.
//
// Welding. Every corner of a kept triangle becomes a key of three 32-bit integers, one per
// coordinate, whose unsigned order is the order of the floats (-0 is folded onto +0 first, so
// the two zeros are one point; non-finite coordinates never get here). The keys go through a
// hash table (open addressing, linear probing) that gives every distinct point a number in the
// order of first appearance; each face is stored at once with the point numbers of its corners.
// The distinct points, far fewer than the corners, are then sorted by a radix sort on their
// keys, which gives each point its vertex number in the lexicographic order of positions, and
// the faces' corners are renumbered. The result is the one of sorting all corners and numbering
// the runs of equal positions, at a fraction of the cost; besides the mesh's own arrays the
// work needs only the table, 16 bytes per slot with at most 0.7 of the slots used.
//
// Binary files are welded by CBinaryWelder, which gives the same result on several cores: the
// corners are spread over tables by their hash, and the points are sorted in ranges.
//
// ASCII files are read twice: the first pass counts the facets and checks every word, looking at
// a number only as far as it takes to know that it gives a usable coordinate (most numbers are
// plainly small enough); the second converts the numbers, once each, for the welder.

#include "scan/Stl.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/ParallelParts.h"
#include "core/CUserInterface.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "core/SafeFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <bit>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Files are little-endian; records are taken over byte for byte.
static_assert(std::endian::native == std::endian::little);

namespace {

const char* const kMemoryWhere = "during reading STL file";

// Triangles whose corners may be numbered with 32-bit signed vertex indices.
constexpr uint64_t kMaxTriangles = static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) / 3;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using RawArray = std::unique_ptr<T[], FreeDeleter>;

// n zeroed elements; the pages are taken from the system as they are first touched. Ends the
// program when memory runs out.
template <class T>
RawArray<T> AllocateArray(size_t n)
{
    void* p = std::calloc(n ? n : 1, sizeof(T));
    if (!p) ReportOutOfMemory(kMemoryWhere);
    return RawArray<T>(static_cast<T*>(p));
}

// n zeroed elements. A large array is mapped straight from the system, asking for large pages:
// it is filled on several cores at once, and its pages are then met far fewer times. Ends the
// program when memory runs out.
template <class T>
class LargeArray {
public:
    LargeArray() = default;
    explicit LargeArray(size_t n)
        : m_Size(n)
    {
        constexpr size_t kLargePage = size_t(2) << 20;
        const size_t bytes = (n ? n : 1) * sizeof(T);
        if (bytes < 2 * kLargePage) {
            m_Data = static_cast<T*>(std::calloc(1, bytes));
            if (!m_Data) ReportOutOfMemory(kMemoryWhere);
            return;
        }
        const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        m_MapBytes = rounded + kLargePage;
        m_Map = mmap(nullptr, m_MapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_Map == MAP_FAILED) {
            m_Map = nullptr;
            ReportOutOfMemory(kMemoryWhere);
        }
        const uintptr_t at = (reinterpret_cast<uintptr_t>(m_Map) + kLargePage - 1) / kLargePage * kLargePage;
        m_Data = reinterpret_cast<T*>(at);
        madvise(m_Data, rounded, MADV_HUGEPAGE);
    }
    LargeArray(LargeArray&& o) noexcept { Take(o); }
    LargeArray& operator=(LargeArray&& o) noexcept
    {
        if (this != &o) {
            reset();
            Take(o);
        }
        return *this;
    }
    ~LargeArray() { reset(); }

    T* get() const { return m_Data; }
    T& operator[](size_t i) const { return m_Data[i]; }
    size_t size() const { return m_Size; }
    void reset()
    {
        if (m_Map) munmap(m_Map, m_MapBytes);
        else std::free(m_Data);
        m_Map = nullptr;
        m_Data = nullptr;
        m_Size = m_MapBytes = 0;
    }

private:
    void Take(LargeArray& o)
    {
        m_Map = o.m_Map;
        m_MapBytes = o.m_MapBytes;
        m_Data = o.m_Data;
        m_Size = o.m_Size;
        o.m_Map = nullptr;
        o.m_Data = nullptr;
        o.m_Size = o.m_MapBytes = 0;
    }
    void* m_Map = nullptr;
    size_t m_MapBytes = 0;
    T* m_Data = nullptr;
    size_t m_Size = 0;
};

// Runs fn(thread part, item) for every item of [0, n) on up to WorkParts(n, 1) threads, each
// taking the next item not taken yet, so that a core held up by other programs takes fewer.
// fn writes its results by item, so they do not depend on which thread ran it.
template <class Fn>
void RunItems(int64_t n, Fn&& fn)
{
    std::atomic<int64_t> next{0};
    const int parts = WorkParts(n, 1);
    RunParts(parts, parts, [&](int p, int64_t, int64_t) {
        for (int64_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) fn(p, i);
    });
}

inline uint32_t FloatBits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// True when the float is a finite number within the coordinate limit of every mesh reader.
inline bool IsUsableFloat(float f) { return IsUsableCoordinate(static_cast<double>(f)); }

// Order-preserving key of a finite float: a < b (as floats) exactly when key(a) < key(b);
// -0 and +0 get the same key.
inline uint32_t FloatKey(uint32_t u)
{
    if (u == 0x80000000u) u = 0;
    return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

inline float KeyFloat(uint32_t k)
{
    const uint32_t u = (k & 0x80000000u) ? (k & 0x7FFFFFFFu) : ~k;
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// True when an edge of the triangle (9 floats), widened to doubles, has a squared length of at
// most 1e-16.
inline bool IsDegenerate(const float* p)
{
    auto sq = [p](int a, int b) {
        const double dx = static_cast<double>(p[a]) - static_cast<double>(p[b]);
        const double dy = static_cast<double>(p[a + 1]) - static_cast<double>(p[b + 1]);
        const double dz = static_cast<double>(p[a + 2]) - static_cast<double>(p[b + 2]);
        return dx * dx + dy * dy + dz * dz;
    };
    return sq(0, 3) <= 1e-16 || sq(3, 6) <= 1e-16 || sq(6, 0) <= 1e-16;
}

inline bool SameWord(std::string_view w, std::string_view keyword)
{
    const size_t n = keyword.size();
    if (w.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(w[i]), b = static_cast<unsigned char>(keyword[i]);
        if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// White space between words: blank, tab, line feed, vertical tab, form feed, carriage return.
constexpr std::array<bool, 256> kBlank = [] {
    std::array<bool, 256> t{};
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) t[static_cast<size_t>(c)] = true;
    return t;
}();

inline bool IsBlank(char c) { return kBlank[static_cast<unsigned char>(c)]; }

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number word in the plain decimal form: an optional sign, digits with at most one "." or ","
// among them (at least one digit), an optional exponent ("e" or "E", an optional sign, at least
// one digit), and nothing else. For other words plain is false.
struct PlainNumber {
    bool plain = false;
    int64_t below = 0;   // the magnitude of the value is below 10^below
};

PlainNumber ScanPlainNumber(std::string_view w)
{
    const size_t n = w.size();
    size_t i = 0;
    if (i < n && (w[i] == '+' || w[i] == '-')) ++i;
    bool digits = false;
    int64_t whole = 0;   // digits before the decimal point, leading zeros left out
    for (; i < n && IsDigit(w[i]); ++i) {
        digits = true;
        if (whole > 0 || w[i] != '0') ++whole;
    }
    if (i < n && (w[i] == '.' || w[i] == ',')) {
        for (++i; i < n && IsDigit(w[i]); ++i) digits = true;
    }
    if (!digits) return {};
    int64_t exponent = 0;
    if (i < n && (w[i] == 'e' || w[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
        if (i == n || !IsDigit(w[i])) return {};
        for (; i < n && IsDigit(w[i]); ++i)
            if (exponent < 1000000) exponent = exponent * 10 + (w[i] - '0');
        if (negative) exponent = -exponent;
    }
    if (i != n) return {};
    return {true, whole + exponent};
}

// The value of a number word as BufferToDouble gives it, as a float. from_chars reads the same
// numbers as strtod, correctly rounded too, except for a leading "+" and "," as the decimal point:
// a word it reads whole, once they are mended, is converted where it lies (or, with a ",", in a
// short copy); any other through BufferToDouble on a copy in scratch.
float WordToFloat(std::string_view w, std::string& scratch)
{
    constexpr size_t kShort = 64;
    char text[kShort];
    const char* first = w.data();
    const char* last = first + w.size();
    if (w.find(',') != std::string_view::npos) {
        if (w.size() > kShort) {
            first = last;
        } else {
            for (size_t i = 0; i < w.size(); ++i) text[i] = w[i] == ',' ? '.' : w[i];
            first = text;
            last = text + w.size();
        }
    }
    if (last - first > 1 && *first == '+' && (IsDigit(first[1]) || first[1] == '.')) ++first;
    if (first != last) {
        double v;
        const std::from_chars_result r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) return static_cast<float>(v);
    }
    scratch.assign(w);
    return static_cast<float>(BufferToDouble(scratch.data()));
}

// True when the number word gives a finite float within the coordinate limit. A plain word of a
// magnitude below 1e14 is one without being converted.
bool IsUsableWord(std::string_view w, std::string& scratch)
{
    const PlainNumber p = ScanPlainNumber(w);
    if (p.plain && p.below <= 14) return true;
    return IsUsableFloat(WordToFloat(w, scratch));
}

long long FileSize(FILE* f)
{
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

// Hash of a point's three float keys (both welders place points by it).
inline uint64_t KeyHash(uint32_t kx, uint32_t ky, uint32_t kz)
{
    const uint64_t a = (uint64_t(kx) << 32 | ky) ^ (uint64_t(kz) * 0xC2B2AE3D27D4EB4Full);
    return a * 0x9E3779B97F4A7C15ull;
}

// Moves the used slots (id != 0) of a hash table of oldSize slots into an empty larger one by
// linear probing from slotOf(hash).
template <class Slot, class SlotOfFn>
void Reinsert(const Slot* old, size_t oldSize, Slot* table, size_t mask, SlotOfFn slotOf)
{
    for (size_t i = 0; i < oldSize; ++i) {
        const Slot& s = old[i];
        if (s.id == 0) continue;
        size_t j = slotOf(KeyHash(s.k[0], s.k[1], s.k[2]));
        while (table[j].id != 0) j = (j + 1) & mask;
        table[j] = s;
    }
}

// counts[p * groups + g], the items of part p in group g, become the first place of those items
// when all are ordered by group and, within a group, by part; start[g] becomes the first place
// of group g and start[groups] the total.
template <class Count, class Start>
void GroupOffsets(Count* counts, int parts, int groups, Start* start)
{
    Start sum = 0;
    for (int g = 0; g < groups; ++g) {
        start[g] = sum;
        for (int p = 0; p < parts; ++p) {
            Count& c = counts[size_t(p) * groups + g];
            const Count t = c;
            c = static_cast<Count>(sum);
            sum += t;
        }
    }
    start[groups] = sum;
}

// Sorts the n points of src by (key x, key y, key z), dst serving as the second buffer: a radix
// sort on digits of 11, 11 and 10 bits per key, from z's lowest to x's highest, that skips a
// digit which is the same for every point.
template <class Point>
void RadixSortPoints(Point* src, Point* dst, size_t n)
{
    struct Digit {
        int word, shift;
        uint32_t mask;
    };
    static const Digit digits[9] = {{2, 0, 0x7FF}, {2, 11, 0x7FF}, {2, 22, 0x3FF}, {1, 0, 0x7FF}, {1, 11, 0x7FF},
                                    {1, 22, 0x3FF}, {0, 0, 0x7FF}, {0, 11, 0x7FF}, {0, 22, 0x3FF}};
    if (n < 2) return;
    uint32_t diff[3] = {0, 0, 0};
    for (size_t i = 1; i < n; ++i)
        for (int w = 0; w < 3; ++w) diff[w] |= src[i].k[w] ^ src[0].k[w];
    uint32_t count[2048];
    Point* s = src;
    Point* d = dst;
    for (const Digit& g : digits) {
        if (((diff[g.word] >> g.shift) & g.mask) == 0) continue;
        std::fill(count, count + g.mask + 1, 0u);
        for (size_t i = 0; i < n; ++i) ++count[(s[i].k[g.word] >> g.shift) & g.mask];
        uint32_t sum = 0;
        for (uint32_t v = 0; v <= g.mask; ++v) {
            const uint32_t t = count[v];
            count[v] = sum;
            sum += t;
        }
        for (size_t i = 0; i < n; ++i) d[count[(s[i].k[g.word] >> g.shift) & g.mask]++] = s[i];
        std::swap(s, d);
    }
    if (s != src) std::memcpy(static_cast<void*>(src), s, n * sizeof(Point));
}

// ---------------------------------------------------------------------------------------------
// The welder: collects the corners of the kept triangles and builds the mesh from them.

class CCornerWelder {
public:
    // Room for up to maxTriangles triangles (checked against the file by the caller).
    explicit CCornerWelder(uint64_t maxTriangles)
        : m_MaxTriangles(maxTriangles)
    {
        int bits = 10;
        while (bits < 31 && (uint64_t(1) << bits) < maxTriangles) ++bits;
        AllocateTable(bits);
    }

    uint64_t TriangleCount() const { return m_Triangles; }
    uint64_t PointCount() const { return m_Points; }

    // Adds n triangles of 9 finite floats each (x, y, z of corners 0, 1, 2).
    void AddTriangles(const float* coords, int n);

    // Replaces the vertices and faces of mesh by the welded ones (no face lists or derived
    // data). progressTotal is the number of triangles of the file, for the progress bar.
    void Build(CTriangleMesh* mesh, uint64_t progressTotal);

private:
    struct Slot {
        uint32_t k[3];   // keys of x, y, z
        uint32_t id;     // point number + 1; 0 for an empty slot
    };
    static_assert(sizeof(Slot) == 16);

    void AllocateTable(int bits)
    {
        m_Bits = bits;
        m_Mask = (size_t(1) << bits) - 1;
        m_Limit = (size_t(1) << bits) / 10 * 7;
        m_Table = AllocateArray<Slot>(size_t(1) << bits);
    }
    size_t SlotOf(uint64_t h) const { return static_cast<size_t>(h >> (64 - m_Bits)); }
    void Grow();
    // The distinct points sorted by key, in m_Table[0 .. m_Points); the table is no longer a
    // hash table afterwards.
    void SortPoints();

    uint64_t m_MaxTriangles;
    uint64_t m_Triangles = 0;
    uint64_t m_Points = 0;
    // The kept triangles as faces, their corners holding point numbers until Build.
    DistrVector<CFace3> m_Faces;
    RawArray<Slot> m_Table;
    static constexpr int kRecentBits = 14;
    RawArray<Slot> m_Recent = AllocateArray<Slot>(size_t(1) << kRecentBits);   // recent points
    int m_Bits = 0;
    size_t m_Mask = 0;
    size_t m_Limit = 0;          // points allowed before the table grows
};

void CCornerWelder::AddTriangles(const float* coords, int n)
{
    // Files list the triangles of a region together, so most corners repeat a point met a short
    // while before: a small table of recent points (it stays in the cache) answers those. The
    // others go to the main table, whose slots are fetched ahead of their use: it is far larger
    // than the caches and is visited at random.
    constexpr int kBatch = 1023;   // corners, whole triangles
    constexpr int kAhead = 48;
    uint32_t keys[kBatch][3];
    uint64_t hashes[kBatch];
    int misses[kBatch];
    uint32_t out[kBatch];

    const int corners = 3 * n;
    assert(m_Triangles + static_cast<uint64_t>(n) <= m_MaxTriangles);
    Slot* recent = m_Recent.get();
    for (int b0 = 0; b0 < corners; b0 += kBatch) {
        const int m = std::min(kBatch, corners - b0);
        const float* p = coords + 3 * b0;
        int nm = 0;
        for (int j = 0; j < m; ++j) {
            const uint32_t kx = FloatKey(FloatBits(p[3 * j]));
            const uint32_t ky = FloatKey(FloatBits(p[3 * j + 1]));
            const uint32_t kz = FloatKey(FloatBits(p[3 * j + 2]));
            const uint64_t h = KeyHash(kx, ky, kz);
            const Slot& r = recent[h >> (64 - kRecentBits)];
            if (r.id != 0 && r.k[0] == kx && r.k[1] == ky && r.k[2] == kz) {
                out[j] = r.id - 1;
                continue;
            }
            keys[j][0] = kx;
            keys[j][1] = ky;
            keys[j][2] = kz;
            hashes[j] = h;
            misses[nm++] = j;
        }
        for (int q = 0; q < std::min(kAhead, nm); ++q) __builtin_prefetch(&m_Table[SlotOf(hashes[misses[q]])]);
        for (int q = 0; q < nm; ++q) {
            if (q + kAhead < nm) __builtin_prefetch(&m_Table[SlotOf(hashes[misses[q + kAhead]])]);
            const int j = misses[q];
            const uint32_t kx = keys[j][0], ky = keys[j][1], kz = keys[j][2];
            Slot& r = recent[hashes[j] >> (64 - kRecentBits)];
            if (r.id != 0 && r.k[0] == kx && r.k[1] == ky && r.k[2] == kz) {
                out[j] = r.id - 1;   // met earlier in this batch
                continue;
            }
            size_t i = SlotOf(hashes[j]);
            for (;;) {
                Slot& s = m_Table[i];
                if (s.id == 0) {
                    s.k[0] = kx;
                    s.k[1] = ky;
                    s.k[2] = kz;
                    s.id = static_cast<uint32_t>(++m_Points);
                    r = s;
                    if (m_Points > m_Limit) Grow();
                    break;
                }
                if (s.k[0] == kx && s.k[1] == ky && s.k[2] == kz) {
                    r = s;
                    break;
                }
                i = (i + 1) & m_Mask;
            }
            out[j] = r.id - 1;
        }
        try {
            for (int j = 0; j < m; j += 3)
                m_Faces.PushBack(CFace3(static_cast<int32_t>(out[j]), static_cast<int32_t>(out[j + 1]),
                                        static_cast<int32_t>(out[j + 2])));
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory(kMemoryWhere);
        }
    }
    m_Triangles += static_cast<uint64_t>(n);
}

void CCornerWelder::Grow()
{
    RawArray<Slot> old = std::move(m_Table);
    const size_t oldSize = m_Mask + 1;
    AllocateTable(m_Bits + 1);
    Reinsert(old.get(), oldSize, m_Table.get(), m_Mask, [this](uint64_t h) { return SlotOf(h); });
}

void CCornerWelder::SortPoints()
{
    // Gather the used slots at the front of the table.
    const size_t n = static_cast<size_t>(m_Points);
    Slot* a = m_Table.get();
    size_t w = 0;
    for (size_t i = 0; i <= m_Mask && w < n; ++i)
        if (a[i].id != 0) a[w++] = a[i];
    if (n < 2) return;

    // The unused part of the table serves as the second buffer when it is large enough.
    RawArray<Slot> tmp;
    Slot* dst;
    if (2 * n <= m_Mask + 1) {
        dst = a + n;
    } else {
        tmp = AllocateArray<Slot>(n);
        dst = tmp.get();
    }
    RadixSortPoints(a, dst, n);
}

void CCornerWelder::Build(CTriangleMesh* mesh, uint64_t progressTotal)
{
    StartProgress("Sorting...", 100);
    StepProgress(50);
    SortPoints();

    const size_t nv = static_cast<size_t>(m_Points);
    const int corners3 = static_cast<int>(3 * progressTotal);
    StartProgress("V2v rule...", corners3);

    // Vertex number of every point.
    // (in the table behind the sorted points when there is room)
    RawArray<uint32_t> rankArray;
    uint32_t* rank;
    if (nv + nv / 4 + 1 <= m_Mask + 1) {
        rank = reinterpret_cast<uint32_t*>(m_Table.get() + nv);
    } else {
        rankArray = AllocateArray<uint32_t>(nv);
        rank = rankArray.get();
    }
    RunParts(static_cast<int64_t>(nv), WorkParts(static_cast<int64_t>(nv), 32768), [&](int, int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) rank[m_Table[static_cast<size_t>(i)].id - 1] = static_cast<uint32_t>(i);
    });

    try {
        // The vertices at their points, and the faces with their vertex numbers (in parts, on
        // several cores; every element is written by one part).
        DistrVector<CVertex> vertices;
        vertices.Resize(static_cast<int>(nv));
        RunParts(static_cast<int64_t>(nv), WorkParts(static_cast<int64_t>(nv), 32768), [&](int, int64_t b, int64_t e) {
            for (int64_t v = b; v < e; ++v) {
                const Slot& s = m_Table[static_cast<size_t>(v)];
                vertices.At(static_cast<int>(v)).m_Pos = CVec3(KeyFloat(s.k[0]), KeyFloat(s.k[1]), KeyFloat(s.k[2]));
            }
        });
        StepProgress(corners3 / 2);
        const int chunks = m_Faces.ChunkCount();
        RunParts(chunks, WorkParts(chunks, 12), [&](int, int64_t b, int64_t e) {
            for (int64_t c = b; c < e; ++c) {
                CFace3* chunk = m_Faces.ChunkData(static_cast<int>(c));
                const int len = m_Faces.ChunkLength(static_cast<int>(c));
                for (int k = 0; k < len; ++k) {
                    int32_t* corner = chunk[k].m_Corners;
                    corner[0] = static_cast<int32_t>(rank[static_cast<uint32_t>(corner[0])]);
                    corner[1] = static_cast<int32_t>(rank[static_cast<uint32_t>(corner[1])]);
                    corner[2] = static_cast<int32_t>(rank[static_cast<uint32_t>(corner[2])]);
                }
            }
        });
        m_Table.reset();
        rankArray.reset();
        // Into the mesh; what it held before goes with the locals.
        mesh->m_Vertices.Swap(vertices);
        mesh->m_Faces.Swap(m_Faces);
        mesh->m_FaceNormals.Clear();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kMemoryWhere);
    }
    EndProgress();
}

// ---------------------------------------------------------------------------------------------
// The welder of binary files, on several cores. The records are taken in rounds of up to
// kMaxRound, about an eighth of the file. In a round, pieces of the records are read and checked at once and the corners of
// their kept triangles get their keys; the corners are then grouped by the top bits of their
// hash into buckets. Every bucket has a hash table of its own, and every table is filled by one
// thread alone, so no two cores ever touch the same table. Points are numbered in the order the
// rounds and buckets meet them (any numbering does: it is replaced at the end), and the corners
// of the kept triangles take these numbers. At the end the distinct points are sorted by their
// keys (spread over ranges of keys, each range sorted on its own) and numbered in that order, as
// CCornerWelder does, and the faces are made with those numbers. The result depends on the set
// of distinct points and on the file order of the triangles only, whatever the number of threads
// and whichever thread did which piece. Of memory it needs, besides the mesh's arrays, about
// what CCornerWelder needs, and 12 bytes per kept triangle for the corners' numbers.

class CBinaryWelder {
public:
    enum class Outcome { Ok, NotFinite, ReadError };

    CBinaryWelder(int fd, uint64_t count);

    // Reads, checks and welds the records [first, first + n) of the file, n <= RoundSize().
    // NotFinite gives the number (from 1) of the first triangle of the round with an unusable
    // coordinate in *triangle.
    Outcome AddRound(uint32_t first, uint32_t n, uint64_t* triangle);
    uint64_t TriangleCount() const { return m_Triangles; }
    void Build(CTriangleMesh* mesh, uint64_t progressTotal)
    {
        try {
            BuildMesh(mesh, progressTotal);
        } catch (const std::bad_alloc&) {
            ReportOutOfMemory(kMemoryWhere);
        }
    }

    // Records per round: a power of two from 65536 to kMaxRound.
    uint32_t RoundSize() const { return m_Round; }

private:
    static constexpr int kBucketBits = 8;
    static constexpr int kBuckets = 1 << kBucketBits;
    static constexpr uint32_t kReadBlock = 2048;   // records per read
    static constexpr uint32_t kPiece = 8192;       // records per piece of work of a round
    static constexpr uint32_t kMaxRound = 1u << 19;
    static constexpr int kMaxPieces = kMaxRound / kPiece;
    // A flag and a read block per part of a loop: as many as a loop has parts at most.
    static constexpr int kMaxParts = MAX_LOOP_PROCESSORS;

    struct Point {
        uint32_t k[3];   // keys of x, y, z
        uint32_t id;     // in a table: local number + 1 (0 empty); sorted: point number
    };
    static_assert(sizeof(Point) == 16);
    struct Corner {
        uint32_t k[3];
        uint32_t ref;   // 3 * (kept face of the round) + corner
    };

    // The table of one bucket: open addressing, linear probing, local numbers in the order of
    // insertion, and the point number of every local number.
    struct Table {
        Point* slots = nullptr;   // the first slots lie in the welder's m_Slots, grown ones in own
        RawArray<Point> own;
        int bits = 0;
        size_t mask = 0, limit = 0;
        uint32_t count = 0, roundStart = 0, base = 0;
        std::vector<uint32_t> global;

        void Use(Point* s, int b)
        {
            slots = s;
            bits = b;
            mask = (size_t(1) << b) - 1;
            limit = (size_t(1) << b) / 10 * 7;
        }
        bool Allocate(int b)
        {
            void* p = std::calloc(size_t(1) << b, sizeof(Point));
            if (!p) return false;
            own.reset(static_cast<Point*>(p));
            Use(own.get(), b);
            return true;
        }
        size_t SlotOf(uint64_t h) const { return static_cast<size_t>(h >> (64 - kBucketBits - bits)) & mask; }
        bool Grow()
        {
            RawArray<Point> oldOwn = std::move(own);
            const Point* old = slots;
            const size_t oldSize = mask + 1;
            if (!Allocate(bits + 1)) {
                own = std::move(oldOwn);
                slots = const_cast<Point*>(old);
                return false;
            }
            Reinsert(old, oldSize, slots, mask, [this](uint64_t h) { return SlotOf(h); });
            return true;
        }
        // Local number of the point; a new point is added. UINT32_MAX when memory ran out.
        uint32_t Find(const uint32_t* k, uint64_t h)
        {
            size_t i = SlotOf(h);
            for (;;) {
                Point& s = slots[i];
                if (s.id == 0) {
                    s.k[0] = k[0];
                    s.k[1] = k[1];
                    s.k[2] = k[2];
                    s.id = ++count;
                    if (count > limit && !Grow()) return UINT32_MAX;
                    return count - 1;
                }
                if (s.k[0] == k[0] && s.k[1] == k[1] && s.k[2] == k[2]) return s.id - 1;
                i = (i + 1) & mask;
            }
        }
    };

    struct PieceState {
        Outcome outcome = Outcome::Ok;
        uint64_t at = 0;     // triangle number of the outcome
        uint32_t kept = 0;   // kept triangles
        uint32_t keptBefore = 0;
    };

    static int BucketOf(uint64_t h) { return static_cast<int>(h >> (64 - kBucketBits)); }
    void BuildMesh(CTriangleMesh* mesh, uint64_t progressTotal);

    int m_File;
    uint32_t m_Round = kMaxRound;
    uint64_t m_Triangles = 0;   // kept so far
    uint64_t m_Points = 0;
    LargeArray<uint32_t> m_Ids;         // point numbers of the corners of the kept triangles
    std::vector<Table> m_Tables;
    LargeArray<uint32_t> m_Keys;        // 9 per record of a round
    LargeArray<Corner> m_Corners;       // 3 per record of a round, by bucket
    LargeArray<uint32_t> m_Local;       // local number of every element of m_Corners
    LargeArray<unsigned char> m_Read;   // read buffer of every thread
    LargeArray<Point> m_Slots;          // the first slots of every table
    std::vector<uint32_t> m_Offsets;    // per piece and bucket: count, then place in m_Corners
    uint32_t m_BucketStart[kBuckets + 1] = {};
};

CBinaryWelder::CBinaryWelder(int fd, uint64_t count)
    : m_File(fd)
{
    while (m_Round > (1u << 16) && m_Round / 2 >= count / 8) m_Round /= 2;
    const size_t round = static_cast<size_t>(std::min<uint64_t>(count, m_Round));
    m_Ids = LargeArray<uint32_t>(3 * static_cast<size_t>(count));
    m_Keys = LargeArray<uint32_t>(9 * round);
    m_Corners = LargeArray<Corner>(3 * round);
    m_Local = LargeArray<uint32_t>(3 * round);
    m_Read = LargeArray<unsigned char>(size_t(kMaxParts) * kReadBlock * STL_RECORD_SIZE);
    int bits = 6;
    while (bits < 30 && (uint64_t(kBuckets) << bits) < count) ++bits;
    try {
        m_Offsets.assign(size_t(kMaxPieces) * kBuckets, 0);
        m_Tables.resize(kBuckets);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kMemoryWhere);
    }
    // The tables' first slots, as many as the single table of CCornerWelder would have; a page is
    // met first by the thread that fills its table.
    const size_t perTable = size_t(1) << bits;
    m_Slots = LargeArray<Point>(perTable * kBuckets);
    for (int bk = 0; bk < kBuckets; ++bk) m_Tables[bk].Use(m_Slots.get() + perTable * bk, bits);
}

CBinaryWelder::Outcome CBinaryWelder::AddRound(uint32_t first, uint32_t n, uint64_t* triangle)
{
    assert(n <= m_Round);
    const int pieces = static_cast<int>((n + kPiece - 1) / kPiece);
    PieceState states[kMaxPieces];

    // Read and check the records, keys of the kept corners (piece q's at 9 * its first record).
    RunItems(pieces, [&](int p, int64_t q) {
        const int64_t b = q * kPiece, e = std::min<int64_t>(n, b + kPiece);
        PieceState& st = states[q];
        uint32_t* hist = &m_Offsets[size_t(q) * kBuckets];
        std::fill(hist, hist + kBuckets, 0u);
        unsigned char* buf = m_Read.get() + size_t(p) * kReadBlock * STL_RECORD_SIZE;
        uint32_t* out = m_Keys.get() + 9 * b;
        uint32_t kept = 0;
        for (int64_t r0 = b; r0 < e; r0 += kReadBlock) {
            const size_t m = static_cast<size_t>(std::min<int64_t>(kReadBlock, e - r0));
            // Byte position of the record; the file holds them all (checked by the caller).
            off_t pos = static_cast<off_t>(84 + (uint64_t(first) + uint64_t(r0)) * STL_RECORD_SIZE);
            size_t want = m * STL_RECORD_SIZE;
            unsigned char* dst = buf;
            while (want > 0) {
                const ssize_t got = pread(m_File, dst, want, pos);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) break;
                dst += got;
                want -= static_cast<size_t>(got);
                pos += got;
            }
            if (want > 0) {
                st.outcome = Outcome::ReadError;
                st.at = uint64_t(first) + uint64_t(r0) + 1;
                break;
            }
            bool stop = false;
            for (size_t r = 0; r < m; ++r) {
                float v[9];
                std::memcpy(v, buf + r * STL_RECORD_SIZE + 12, 36);
                bool bad = false;
                for (int i = 0; i < 9; ++i) bad |= !IsUsableFloat(v[i]);
                if (bad) {
                    st.outcome = Outcome::NotFinite;
                    st.at = uint64_t(first) + uint64_t(r0) + r + 1;
                    stop = true;
                    break;
                }
                if (IsDegenerate(v)) continue;
                uint32_t* k = out + 9 * size_t(kept);
                for (int c = 0; c < 3; ++c) {
                    k[3 * c] = FloatKey(FloatBits(v[3 * c]));
                    k[3 * c + 1] = FloatKey(FloatBits(v[3 * c + 1]));
                    k[3 * c + 2] = FloatKey(FloatBits(v[3 * c + 2]));
                    ++hist[BucketOf(KeyHash(k[3 * c], k[3 * c + 1], k[3 * c + 2]))];
                }
                ++kept;
            }
            if (stop) break;
        }
        st.kept = kept;
    });
    // The first piece that stopped holds the first failure of the round.
    for (int q = 0; q < pieces; ++q)
        if (states[q].outcome != Outcome::Ok) {
            *triangle = states[q].at;
            return states[q].outcome;
        }

    // Where every piece puts the corners of every bucket (corners of a bucket in file order).
    uint32_t kept = 0;
    for (int q = 0; q < pieces; ++q) {
        states[q].keptBefore = kept;
        kept += states[q].kept;
    }
    GroupOffsets(m_Offsets.data(), pieces, kBuckets, m_BucketStart);

    RunItems(pieces, [&](int, int64_t q) {
        uint32_t* off = &m_Offsets[size_t(q) * kBuckets];
        const uint32_t* k = m_Keys.get() + 9 * q * kPiece;
        const uint32_t refBase = 3 * states[q].keptBefore;
        const uint32_t corners = 3 * states[q].kept;
        Corner* out = m_Corners.get();
        for (uint32_t i = 0; i < corners; ++i, k += 3) {
            Corner& c = out[off[BucketOf(KeyHash(k[0], k[1], k[2]))]++];
            c.k[0] = k[0];
            c.k[1] = k[1];
            c.k[2] = k[2];
            c.ref = refBase + i;
        }
    });

    // Every bucket into its table.
    bool failed[kMaxParts] = {};
    RunItems(kBuckets, [&](int p, int64_t bk) {
        if (failed[p]) return;
        Table& t = m_Tables[static_cast<size_t>(bk)];
        t.roundStart = t.count;
        constexpr uint32_t kAhead = 16;
        const uint32_t j0 = m_BucketStart[bk], j1 = m_BucketStart[bk + 1];
        for (uint32_t j = j0; j < j1; ++j) {
            if (j + kAhead < j1) {
                const Corner& a = m_Corners[j + kAhead];
                __builtin_prefetch(&t.slots[t.SlotOf(KeyHash(a.k[0], a.k[1], a.k[2]))]);
            }
            const Corner& c = m_Corners[j];
            const uint32_t local = t.Find(c.k, KeyHash(c.k[0], c.k[1], c.k[2]));
            if (local == UINT32_MAX) {
                failed[p] = true;
                break;
            }
            m_Local[j] = local;
        }
    });
    for (bool f : failed)
        if (f) ReportOutOfMemory(kMemoryWhere);

    // Point numbers for the new points, bucket after bucket; the corners take them.
    for (Table& t : m_Tables) {
        t.base = static_cast<uint32_t>(m_Points);
        m_Points += t.count - t.roundStart;
    }
    RunItems(kBuckets, [&](int p, int64_t bk) {
        Table& t = m_Tables[static_cast<size_t>(bk)];
        try {
            t.global.resize(t.count);
        } catch (const std::bad_alloc&) {
            failed[p] = true;
            return;
        }
        for (uint32_t i = t.roundStart; i < t.count; ++i) t.global[i] = t.base + (i - t.roundStart);
        uint32_t* ids = m_Ids.get() + 3 * m_Triangles;
        const uint32_t j0 = m_BucketStart[bk], j1 = m_BucketStart[bk + 1];
        for (uint32_t j = j0; j < j1; ++j) ids[m_Corners[j].ref] = t.global[m_Local[j]];
    });
    for (bool f : failed)
        if (f) ReportOutOfMemory(kMemoryWhere);
    m_Triangles += kept;
    return Outcome::Ok;
}

// Makes out (empty) n default elements, in parts of whole chunks on several cores, and calls
// fill(chunk data, index of its first element, its length) for every chunk on the core that
// made it. False when memory ran out.
template <class T, class Fill>
bool MakeInParts(DistrVector<T>& out, int n, Fill&& fill)
{
    constexpr int chunk = DistrVector<T>::CHUNK;
    constexpr int kChunksPerPiece = 8;
    const int chunks = n / chunk + 1;
    const int count = (chunks + kChunksPerPiece - 1) / kChunksPerPiece;
    std::vector<DistrVector<T>> pieces;
    std::vector<char> failed;
    try {
        pieces.resize(static_cast<size_t>(count));
        failed.assign(static_cast<size_t>(count), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    RunItems(count, [&](int, int64_t q) {
        const int first = static_cast<int>(q) * kChunksPerPiece * chunk;
        const int last = static_cast<int>(std::min<int64_t>(n, (q + 1) * kChunksPerPiece * int64_t(chunk)));
        DistrVector<T>& piece = pieces[static_cast<size_t>(q)];
        try {
            piece.Resize(last - first);
        } catch (const std::bad_alloc&) {
            failed[static_cast<size_t>(q)] = 1;
            return;
        }
        for (int c = 0; c < piece.ChunkCount(); ++c) fill(piece.ChunkData(c), first + c * chunk, piece.ChunkLength(c));
    });
    for (char f : failed)
        if (f) return false;
    out.Clear();
    for (DistrVector<T>& piece : pieces) out.Splice(piece);
    return true;
}

// Sorts n points with distinct keys by (key x, key y, key z) on several cores: the points are
// spread over ranges of keys whose bounds are taken from an evenly spaced sample, and every
// range is sorted on its own. The keys being distinct, the order is the one and only sorted
// order, whatever the ranges. Gives the buffer that holds the result, a or tmp.
template <class Point>
Point* SortByKeys(Point* a, Point* tmp, size_t n)
{
    auto less = [](const Point& p, const Point& q) {
        const uint64_t hp = uint64_t(p.k[0]) << 32 | p.k[1], hq = uint64_t(q.k[0]) << 32 | q.k[1];
        return hp < hq || (hp == hq && p.k[2] < q.k[2]);
    };
    constexpr size_t kRanges = 256, kOversample = 16;
    if (n < kRanges * kOversample * 4) {
        RadixSortPoints(a, tmp, n);
        return a;
    }
    std::vector<Point> sample(kRanges * kOversample);
    for (size_t i = 0; i < sample.size(); ++i) sample[i] = a[i * n / sample.size() + n / sample.size() / 2];
    std::sort(sample.begin(), sample.end(), less);
    std::vector<Point> bounds(kRanges - 1);   // range r holds the points from bounds[r - 1] on
    for (size_t r = 1; r < kRanges; ++r) bounds[r - 1] = sample[r * kOversample];

    const int parts = WorkParts(static_cast<int64_t>(n), 1 << 16);
    LargeArray<uint8_t> rangeOf(n);
    std::vector<uint32_t> counts(size_t(parts) * kRanges, 0);
    RunParts(static_cast<int64_t>(n), parts, [&](int p, int64_t b, int64_t e) {
        uint32_t* c = &counts[size_t(p) * kRanges];
        for (int64_t i = b; i < e; ++i) {
            const size_t r = static_cast<size_t>(std::upper_bound(bounds.begin(), bounds.end(), a[i], less) - bounds.begin());
            rangeOf[i] = static_cast<uint8_t>(r);
            ++c[r];
        }
    });
    std::vector<size_t> start(kRanges + 1, 0);
    GroupOffsets(counts.data(), parts, static_cast<int>(kRanges), start.data());
    RunParts(static_cast<int64_t>(n), parts, [&](int p, int64_t b, int64_t e) {
        uint32_t* c = &counts[size_t(p) * kRanges];
        for (int64_t i = b; i < e; ++i) tmp[c[rangeOf[i]]++] = a[i];
    });
    RunItems(kRanges, [&](int, int64_t r) { RadixSortPoints(tmp + start[r], a + start[r], start[r + 1] - start[r]); });
    return tmp;
}

void CBinaryWelder::BuildMesh(CTriangleMesh* mesh, uint64_t progressTotal)
{
    StartProgress("Sorting...", 100);
    StepProgress(50);
    m_Keys.reset();
    m_Corners.reset();
    m_Local.reset();
    m_Read.reset();

    // The distinct points with their numbers, bucket after bucket.
    const size_t nv = static_cast<size_t>(m_Points);
    LargeArray<Point> points(nv);
    {
        std::vector<size_t> start(kBuckets + 1, 0);
        for (int bk = 0; bk < kBuckets; ++bk) start[bk + 1] = start[bk] + m_Tables[bk].count;
        RunItems(kBuckets, [&](int, int64_t bk) {
            Table& t = m_Tables[static_cast<size_t>(bk)];
            Point* out = points.get() + start[bk];
            for (size_t i = 0; i <= t.mask; ++i) {
                const Point& s = t.slots[i];
                if (s.id == 0) continue;
                Point& q = out[s.id - 1];
                q = s;
                q.id = t.global[s.id - 1];
            }
            t.own.reset();
            t.slots = nullptr;
            std::vector<uint32_t>().swap(t.global);
        });
        std::vector<Table>().swap(m_Tables);
    }
    Point* sorted;
    {
        // The second buffer of the sort is the first slots of the tables when they are enough.
        LargeArray<Point> tmp = std::move(m_Slots);
        if (tmp.size() < nv) tmp = LargeArray<Point>(nv);
        sorted = SortByKeys(points.get(), tmp.get(), nv);
        if (sorted == tmp.get()) std::swap(points, tmp);
        sorted = points.get();
    }

    const int corners3 = static_cast<int>(3 * progressTotal);
    StartProgress("V2v rule...", corners3);
    LargeArray<uint32_t> rank(nv);
    RunParts(static_cast<int64_t>(nv), WorkParts(static_cast<int64_t>(nv), 32768), [&](int, int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) rank[sorted[i].id] = static_cast<uint32_t>(i);
    });

    // The vertices at their points, and the faces with their vertex numbers, each made in parts.
    DistrVector<CVertex> vertices;
    const bool madeVertices = MakeInParts(vertices, static_cast<int>(nv), [&](CVertex* v, int first, int len) {
        for (int i = 0; i < len; ++i) {
            const Point& s = sorted[first + i];
            v[i].m_Pos = CVec3(KeyFloat(s.k[0]), KeyFloat(s.k[1]), KeyFloat(s.k[2]));
        }
    });
    if (!madeVertices) ReportOutOfMemory(kMemoryWhere);
    points.reset();
    StepProgress(corners3 / 2);
    DistrVector<CFace3> faces;
    const bool madeFaces = MakeInParts(faces, static_cast<int>(m_Triangles), [&](CFace3* f, int first, int len) {
        const uint32_t* ids = m_Ids.get() + 3 * size_t(first);
        for (int i = 0; i < len; ++i, ids += 3) {
            f[i].m_Corners[0] = static_cast<int32_t>(rank[ids[0]]);
            f[i].m_Corners[1] = static_cast<int32_t>(rank[ids[1]]);
            f[i].m_Corners[2] = static_cast<int32_t>(rank[ids[2]]);
        }
    });
    if (!madeFaces) ReportOutOfMemory(kMemoryWhere);
    rank.reset();
    m_Ids.reset();
    // Into the mesh; what it held before goes with the locals.
    mesh->m_Vertices.Swap(vertices);
    mesh->m_Faces.Swap(faces);
    mesh->m_FaceNormals.Clear();
    EndProgress();
}

// The end of both readers: the welded mesh, its face lists and derived data.
template <class Welder>
void FinishMesh(CTriangleMesh* mesh, Welder& welder, uint64_t fileTriangles, bool derived)
{
    welder.Build(mesh, fileTriangles);
    if (derived) mesh->UpdateTriangleList();
    mesh->SetStateFlag(0);
    if (derived) mesh->UpdateDerivedData();
    mesh->SetDirection(CVec3(0.0, 0.0, -1.0));
}

int SyntaxError(std::string_view keyword, std::string_view got)
{
    // The word as read, cut when it is very long (the box must stay readable).
    std::string word(got.substr(0, 200));
    if (got.size() > 200) word += "...";
    std::string text = "Expected \"";
    text += keyword;
    text += "\" got \"";
    text += word;
    text += "\"\n\nFile aborted!";
    UI().MessageBox("Syntax error in STL file", text, MsgIcon::Error, MsgButtons::Ok);
    return 1;
}

int NotFiniteError(const std::string& fileName, uint64_t triangle)
{
    return ErrorMessage("Triangle %llu of STL file \"%s\" has a coordinate that is not a finite number "
                        "or out of range (beyond %g).\n\nFile aborted!",
                        static_cast<unsigned long long>(triangle), fileName.c_str(), MAX_MESH_COORDINATE);
}

// A file whose every triangle was dropped as degenerate has none either.
int NoTrianglesError()
{
    return ErrorMessage("Number of triangles in STL-file is <=0");
}

int TooManyError(const std::string& fileName)
{
    return ErrorMessage("STL file \"%s\" holds more triangles than a mesh can take.", fileName.c_str());
}

int ReadError(const std::string& fileName)
{
    return ErrorMessage("Can't read from file \"%s\"", fileName.c_str());
}

// Reads one facet after its word "facet": 0 when its words are right, 1 after a syntax error
// (shown, file closed). finite tells whether every corner coordinate is a finite number within
// the coordinate limit. With v, the corners are converted into v as floats; without, they are
// only checked.
int ParseFacet(CStlWordReader& r, float* v, bool& finite, std::string& scratch)
{
    std::string_view w;
    if (!ExpectSTLKeyword(r, "normal")) return 1;
    for (int i = 0; i < 3; ++i) r.NextWord(w);
    if (!ExpectSTLKeyword(r, "outer") || !ExpectSTLKeyword(r, "loop")) return 1;
    finite = true;
    for (int c = 0; c < 3; ++c) {
        if (!ExpectSTLKeyword(r, "vertex")) return 1;
        for (int i = 0; i < 3; ++i) {
            r.NextWord(w);
            if (v) {
                const float x = WordToFloat(w, scratch);
                if (!IsUsableFloat(x)) finite = false;
                v[3 * c + i] = x;
            } else if (finite) {
                finite = IsUsableWord(w, scratch);
            }
        }
    }
    if (!ExpectSTLKeyword(r, "endloop") || !ExpectSTLKeyword(r, "endfacet")) return 1;
    return 0;
}

// Looks for the next "facet": 1 facet, 0 the end of the last solid, -1 the file ended first or
// could not be read (reported). The words before a "facet" or an "endsolid" are skipped. After an
// "endsolid" and the rest of its line (its name), the word "solid" begins another solid of the
// file; anything else ends the facets, and what follows is not read.
int NextFacet(CStlWordReader& r, const std::string& fileName)
{
    std::string_view w;
    for (;;) {
        if (!r.NextWord(w)) {
            if (r.Failed()) {
                ReadError(fileName);
                return -1;
            }
            SyntaxError("endsolid", std::string_view());
            return -1;
        }
        if (SameWord(w, "facet")) return 1;
        if (SameWord(w, "endsolid")) {
            r.SkipLine();
            if (r.NextWord(w) && SameWord(w, "solid")) continue;
            if (r.Failed()) {
                ReadError(fileName);
                return -1;
            }
            return 0;
        }
    }
}

// Progress positions of the ASCII reader: twice the file size, scaled into an int.
struct TextProgress {
    long long size = 0;
    int shift = 0;
    long long next = 0, step = 1;
    void Start(long long fileSize)
    {
        size = fileSize;
        shift = 0;
        while ((2 * size >> shift) > std::numeric_limits<int>::max() / 2) ++shift;
        step = std::max<long long>(1, 2 * size / 200);
        next = 0;
        StartProgress("Loading STL ASCII file...", static_cast<int>(2 * size >> shift));
    }
    void At(long long pos)
    {
        if (pos < next) return;
        StepProgress(static_cast<int>(pos >> shift));
        next = pos + step;
    }
};

int ReadBinary(CTriangleMesh* mesh, const std::string& fileName, bool derived)
{
    if (!mesh) return 1;
    ReadOpen why = ReadOpen::Ok;
    FILE* f = OpenRegularFile(fileName, &why);
    if (!f && why == ReadOpen::NotRegular) return NotRegularFileError(fileName);
    unsigned char head[84];
    if (!f || std::fread(head, 1, 84, f) != 84) {
        if (f) std::fclose(f);
        return ErrorMessage("Can't read from file\"%s\"", fileName.c_str());
    }
    uint32_t count;
    std::memcpy(&count, head + 80, 4);
    if (count == 0) {
        std::fclose(f);
        return NoTrianglesError();
    }
    // The records the count announces must be in the file before anything is allocated for them.
    const long long size = FileSize(f);
    if (size < 84 || static_cast<uint64_t>(size - 84) / STL_RECORD_SIZE < count) {
        std::fclose(f);
        return ErrorMessage("Error reading file!");
    }
    if (count > kMaxTriangles) {
        std::fclose(f);
        return TooManyError(fileName);
    }

    CBinaryWelder welder(fileno(f), count);
    StartProgress("Loading STL binary file...", static_cast<int>(count));
    const uint32_t step = count / 50 + 1;
    uint32_t nextStep = 0;

    constexpr uint32_t kBlock = 8192;   // records per step of the progress bar
    for (uint32_t done = 0; done < count;) {
        const uint32_t m = std::min(welder.RoundSize(), count - done);
        for (uint32_t d = done; d < done + m; d += kBlock)
            if (d >= nextStep) {
                StepProgress(static_cast<int>(d));
                nextStep = d - d % step + step;
            }
        uint64_t triangle = 0;
        const CBinaryWelder::Outcome outcome = welder.AddRound(done, m, &triangle);
        if (outcome != CBinaryWelder::Outcome::Ok) {
            std::fclose(f);
            EndProgress();
            if (outcome == CBinaryWelder::Outcome::NotFinite) return NotFiniteError(fileName, triangle);
            return ErrorMessage("Error reading file!");
        }
        done += m;
    }
    std::fclose(f);
    EndProgress();
    if (welder.TriangleCount() == 0) return NoTrianglesError();   // every triangle was degenerate
    FinishMesh(mesh, welder, count, derived);
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool CStlWordReader::Open(const std::string& fileName)
{
    Close();
    m_File = OpenRegularFile(fileName, &m_OpenResult);
    m_Start = 0;
    m_Error = false;
    return m_File != nullptr;
}

void CStlWordReader::Close()
{
    if (m_File) std::fclose(m_File);
    m_File = nullptr;
    m_Pos = m_Len = 0;
}

bool CStlWordReader::Rewind()
{
    if (!m_File) return false;
    m_Pos = m_Len = 0;
    m_Start = 0;
    m_Error = false;
    std::clearerr(m_File);
    return std::fseek(m_File, 0, SEEK_SET) == 0;
}

bool CStlWordReader::Fill()
{
    if (!m_File) return false;
    m_Start += static_cast<long long>(m_Len);
    m_Pos = 0;
    m_Len = std::fread(m_Buffer, 1, sizeof m_Buffer, m_File);
    if (m_Len == 0 && std::ferror(m_File)) m_Error = true;
    return m_Len > 0;
}

void CStlWordReader::SkipLine()
{
    for (;;) {
        if (m_Pos == m_Len && !Fill()) return;
        while (m_Pos < m_Len) {
            const char c = m_Buffer[m_Pos++];
            if (c == '\n' || c == '\r') return;
        }
    }
}

bool CStlWordReader::NextWord(std::string_view& word)
{
    // Leading white space.
    for (;;) {
        while (m_Pos < m_Len && IsBlank(m_Buffer[m_Pos])) ++m_Pos;
        if (m_Pos < m_Len) break;
        if (!Fill()) {
            word = {};
            return false;
        }
    }
    const size_t start = m_Pos;
    while (m_Pos < m_Len && !IsBlank(m_Buffer[m_Pos])) ++m_Pos;
    if (m_Pos < m_Len) {
        word = std::string_view(m_Buffer + start, m_Pos - start);
        return true;
    }
    // The word runs to the end of the buffer: gathered across as many as it takes.
    m_Long.assign(m_Buffer + start, m_Pos - start);
    while (Fill()) {
        while (m_Pos < m_Len && !IsBlank(m_Buffer[m_Pos])) ++m_Pos;
        m_Long.append(m_Buffer, m_Pos);
        if (m_Pos < m_Len) break;
    }
    word = m_Long;
    return true;
}

bool ExpectSTLKeyword(CStlWordReader& file, std::string_view keyword)
{
    std::string_view w;
    file.NextWord(w);
    if (SameWord(w, keyword)) return true;
    SyntaxError(keyword, w);
    file.Close();
    return false;
}

namespace {
// True when text, the characters after the word "solid", holds the words "facet normal" or the
// word "endsolid". A word that text ends in counts only when the file ends there too (atEnd).
bool FacetSyntaxFollows(std::string_view text, bool atEnd)
{
    std::string_view previous;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        if (i == text.size() && !atEnd) break;   // a word the window may cut off
        const std::string_view word = text.substr(start, i - start);
        if (SameWord(word, "endsolid") || (SameWord(previous, "facet") && SameWord(word, "normal"))) return true;
        previous = word;
    }
    return false;
}
} // namespace

bool IsBinarySTL(const std::string& fileName)
{
    FILE* f = OpenRegularFile(fileName);
    if (!f) return true;
    // A file whose size fits its triangle count exactly is binary, whatever its header says.
    const long long size = FileSize(f);
    if (size >= 84) {
        unsigned char c[4];
        if (std::fseek(f, 80, SEEK_SET) == 0 && std::fread(c, 1, 4, f) == 4) {
            const uint64_t count = uint64_t(c[0]) | uint64_t(c[1]) << 8 | uint64_t(c[2]) << 16 | uint64_t(c[3]) << 24;
            if (84 + 50 * count == static_cast<uint64_t>(size)) {
                std::fclose(f);
                return true;
            }
        }
    }
    // Otherwise a file that does not start with the word "solid" is binary.
    auto words = std::make_unique<CStlWordReader>();
    std::string_view w;
    if (!words->Open(fileName) || !words->NextWord(w) || !SameWord(w, "solid")) {
        std::fclose(f);
        return true;
    }
    // A "solid" whose line (its name) is followed by a facet, or by the end of the solid, is ASCII,
    // whatever bytes its name holds (letters of any code page).
    const long long afterSolid = words->Position();
    words->SkipLine();
    if (words->NextWord(w) && (SameWord(w, "facet") || SameWord(w, "endsolid"))) {
        std::fclose(f);
        return false;
    }
    words.reset();
    // Anything else starting with "solid" is binary when a byte of 128 or more follows within 2000
    // characters (a binary header may begin with "solid" too).
    unsigned char next[2000];
    size_t n = 0;
    if (std::fseek(f, static_cast<long>(afterSolid), SEEK_SET) == 0) n = std::fread(next, 1, sizeof next, f);
    std::fclose(f);
    // The name may be followed by the facets on its own line (a file written on one line).
    if (FacetSyntaxFollows(std::string_view(reinterpret_cast<const char*>(next), n), n < sizeof next)) return false;
    return std::any_of(next, next + n, [](unsigned char ch) { return ch >= 128; });
}

int LoadSTLFile(CTriangleMesh* mesh, const std::string& fileName)
{
    if (fileName.empty() || !mesh) return 1;
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0) return ErrorMessage("Can't open file \"%s\"", fileName.c_str());
    if (!S_ISREG(st.st_mode)) return NotRegularFileError(fileName);
    if (IsBinarySTL(fileName)) return LoadSTLBinary(mesh, fileName);
    return LoadSTLAscii(mesh, fileName);
}

int LoadSTLBinary(CTriangleMesh* mesh, const std::string& fileName)
{
    return ReadBinary(mesh, fileName, true);
}

int LoadSTLBinaryWelded(CTriangleMesh* mesh, const std::string& fileName)
{
    return ReadBinary(mesh, fileName, false);
}

int LoadSTLAscii(CTriangleMesh* mesh, const std::string& fileName)
{
    if (!mesh) return 1;
    auto reader = std::make_unique<CStlWordReader>();
    CStlWordReader& r = *reader;
    if (!r.Open(fileName)) {
        if (r.OpenResult() == ReadOpen::NotRegular) return NotRegularFileError(fileName);
        return ReadError(fileName);
    }
    long long size = 0;
    {
        struct stat st;
        if (::stat(fileName.c_str(), &st) == 0) size = static_cast<long long>(st.st_size);
    }
    TextProgress progress;
    progress.Start(size);
    std::string scratch;
    float v[9];
    bool finite = true;

    // First pass: count the facets of every solid, and find every syntax error and every unusable
    // number before anything is allocated. The numbers are only checked here, not converted.
    uint64_t count = 0;
    for (;;) {
        progress.At(r.Position());
        const int k = NextFacet(r, fileName);
        if (k < 0) return EndProgress();
        if (k == 0) break;
        if (ParseFacet(r, nullptr, finite, scratch) != 0) return EndProgress();
        if (!finite) {
            EndProgress();
            return NotFiniteError(fileName, count + 1);
        }
        ++count;
    }
    if (count == 0) {
        EndProgress();
        return NoTrianglesError();
    }
    if (count > kMaxTriangles) {
        EndProgress();
        return TooManyError(fileName);
    }
    if (!r.Rewind()) {
        EndProgress();
        return ReadError(fileName);
    }

    // Second pass: the corners of at most count facets, of all solids. The count came from the
    // file's own words, so it is bounded by its size.
    CCornerWelder welder(count);
    constexpr int kBatch = 256;
    std::vector<float> kept(size_t(kBatch) * 9);
    int n = 0;
    for (uint64_t i = 0; i < count; ++i) {
        progress.At(r.Position() + size);
        const int k = NextFacet(r, fileName);
        if (k < 0) return EndProgress();
        if (k == 0) break;
        if (ParseFacet(r, v, finite, scratch) != 0) return EndProgress();
        if (!finite) {
            EndProgress();
            return NotFiniteError(fileName, i + 1);
        }
        if (IsDegenerate(v)) continue;
        std::memcpy(&kept[size_t(n) * 9], v, sizeof v);
        if (++n == kBatch) {
            welder.AddTriangles(kept.data(), n);
            n = 0;
        }
    }
    welder.AddTriangles(kept.data(), n);
    r.Close();
    EndProgress();
    if (welder.TriangleCount() == 0) return NoTrianglesError();   // every facet was degenerate
    FinishMesh(mesh, welder, count, true);
    return 0;
}

// ---------------------------------------------------------------------------------------------

// True when the reader keeps the face as the writer writes it: its placed corners as floats,
// with no edge that IsDegenerate drops.
bool StlFaceKeptAsWritten(const CTriangleMesh& mesh, int face)
{
    float v[9];
    for (int c = 0; c < 3; ++c) {
        const CVec3 p = mesh.TransformPoint(mesh.GetFaceVertexPos(face, c));
        v[3 * c] = static_cast<float>(p.x);
        v[3 * c + 1] = static_cast<float>(p.y);
        v[3 * c + 2] = static_cast<float>(p.z);
    }
    return !IsDegenerate(v);
}

// True when the reader takes every coordinate the writer writes: the placed corners of the faces
// (points of no face are not written), each as the float the file holds, within the limit. A
// placed coordinate a little beyond the limit may round to a float within it, and is taken.
bool StlCoordinatesFitAsWritten(const CTriangleMesh& mesh)
{
    const int n = mesh.FaceCount();
    for (int face = 0; face < n; ++face) {
        for (int c = 0; c < 3; ++c) {
            const CVec3 p = mesh.TransformPoint(mesh.GetFaceVertexPos(face, c));
            if (!IsUsableFloat(static_cast<float>(p.x)) || !IsUsableFloat(static_cast<float>(p.y)) ||
                !IsUsableFloat(static_cast<float>(p.z)))
                return false;
        }
    }
    return true;
}

int SaveStlBinaryFile(const std::string& fileName, const CTriangleMesh* mesh)
{
    if (!mesh || fileName.empty()) return 1;
    CSafeFile out;
    if (!out.Open(fileName, "wb")) return CreateFailedError(fileName, out.OpenResult());
    FILE* f = out.File();

    const int n = mesh->FaceCount();
    unsigned char head[84] = {};
    head[0] = 'S';
    head[1] = 'T';
    head[2] = 'L';
    std::memcpy(head + 3, STL_HEADER_TEXT, 22);   // byte 25 stays 0
    head[54] = 1;
    const uint32_t count = static_cast<uint32_t>(n);
    std::memcpy(head + 80, &count, 4);
    bool ok = std::fwrite(head, 1, 84, f) == 84;

    StartProgress("Writing STL Binary file...", n);
    const int step = n / 50 + 1;
    constexpr int kBlock = 4096;
    std::vector<unsigned char> buf(size_t(kBlock) * STL_RECORD_SIZE);
    int used = 0;
    for (int face = 0; face < n && ok; ++face) {
        if (face % step == 0) StepProgress(face);
        CVec3 p[3];
        for (int c = 0; c < 3; ++c) p[c] = mesh->TransformPoint(mesh->GetFaceVertexPos(face, c));
        // The unit normal of the corners as written; a face without area gets (0, 0, 0).
        CVec3 nrm = CrossProduct(p[1] - p[0], p[2] - p[0]);
        const double len = nrm.Length();
        if (len > 0.0 && std::isfinite(len)) nrm /= len;
        else nrm = CVec3(0.0, 0.0, 0.0);
        float rec[12] = {static_cast<float>(nrm.x),  static_cast<float>(nrm.y),  static_cast<float>(nrm.z),
                         static_cast<float>(p[0].x), static_cast<float>(p[0].y), static_cast<float>(p[0].z),
                         static_cast<float>(p[1].x), static_cast<float>(p[1].y), static_cast<float>(p[1].z),
                         static_cast<float>(p[2].x), static_cast<float>(p[2].y), static_cast<float>(p[2].z)};
        unsigned char* dst = buf.data() + size_t(used) * STL_RECORD_SIZE;
        std::memcpy(dst, rec, 48);
        dst[48] = dst[49] = 0;
        if (++used == kBlock) {
            ok = std::fwrite(buf.data(), STL_RECORD_SIZE, used, f) == static_cast<size_t>(used);
            used = 0;
        }
    }
    if (ok && used > 0) ok = std::fwrite(buf.data(), STL_RECORD_SIZE, used, f) == static_cast<size_t>(used);
    EndProgress();
    if (!ok || !out.Commit()) {
        out.Discard();
        return ErrorMessage("Error writing file \"%s\"", fileName.c_str());
    }
    return 0;
}
