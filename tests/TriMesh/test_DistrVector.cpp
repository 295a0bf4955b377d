/*
 * Checks containers that keep their elements in chunks, mostly DistrVector with its fixed 3000 per
 * chunk, and MVec, whose chunk length can be set. The tests compare the chunk layout as well as
 * the values, because PushBack, Resize, PopBack and Clear can leave different layouts for the same
 * size. The main difference is whether an empty chunk stays at the end, which iterators, sorting
 * and Splice must all cope with. Sizes therefore cluster around multiples of 3000.
 */
#include "TriMesh/DistrVector.h"
#include "TriMesh/MVec.h"
#include "TriMesh/CVec3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

// std::ranges::sort below accepts the container only if its iterator meets this concept.
static_assert(std::random_access_iterator<DistrVector<int>::iterator>);
static_assert(std::random_access_iterator<DistrVector<int>::const_iterator>);

namespace {
// Fills v with 0..n-1 through PushBack.
DistrVector<int> Counting(int n)
{
    DistrVector<int> v;
    // Filling by PushBack leaves no empty last chunk: 3000 elements give one full chunk, where
    // growing to 3000 by Resize gives a second, empty one.
    for (int i = 0; i < n; ++i) v.PushBack(i);
    return v;
}
} // namespace

TEST(DistrVector, PushBackStartsChunksAtThe3000Border)
{
    DistrVector<int> v;
    EXPECT_EQ(v.Size(), 0);
    EXPECT_EQ(v.ChunkCount(), 0);
    // With no chunk at all the last count reads as full, the same as at the border, and in both
    // states the next PushBack starts a chunk.
    EXPECT_EQ(v.LastCount(), 3000);
    v.PushBack(7);
    EXPECT_EQ(v.ChunkCount(), 1);
    EXPECT_EQ(v.LastCount(), 1);
    for (int i = 1; i < 3000; ++i) v.PushBack(i);
    EXPECT_EQ(v.ChunkCount(), 1);
    EXPECT_EQ(v.LastCount(), 3000);
    const int* first = &v.At(0);
    v.PushBack(3000);
    EXPECT_EQ(v.ChunkCount(), 2);
    EXPECT_EQ(v.LastCount(), 1);
    EXPECT_EQ(v.Size(), 3001);
    EXPECT_EQ(&v.At(0), first);   // growth never moves stored elements
    EXPECT_EQ(v.At(0), 7);
    EXPECT_EQ(v.At(3000), 3000);
    // 5999 = 1 * 3000 + 2999, the last slot of the second chunk.
    const auto [c, s] = DistrVector<int>::SplitIndex(5999);
    EXPECT_EQ(c, 1u);
    EXPECT_EQ(s, 2999u);
}

TEST(DistrVector, ResizeTable)
{
    struct Case {
        int from, to;
        std::vector<int> chunks;   // expected chunk lengths afterwards
    };
    // A change of size to n leaves n / 3000 full chunks and then one with the remainder, even when
    // that is 0. So 7001 gives 3000, 3000, 1001, and 6000 gives 3000, 3000, 0. An equal size
    // returns the layout untouched, which is why 3000 to 3000 still has one chunk.
    const Case cases[] = {
        {0, 0, {}},                         // equal size: nothing happens
        {0, 1, {1}},
        {0, 2999, {2999}},
        {0, 3000, {3000, 0}},
        {0, 6000, {3000, 3000, 0}},
        {0, 7001, {3000, 3000, 1001}},
        {7001, 0, {0}},                     // one empty chunk is left
        {7001, 3001, {3000, 1}},
        {7001, 6000, {3000, 3000, 0}},
        {3000, 3000, {3000}},               // PushBack-built: no empty chunk is added
        {3000, 2999, {2999}},
        {10, 3000, {3000, 0}},
        {2500, 9100, {3000, 3000, 3000, 100}},
    };
    for (const Case& c : cases) {
        DistrVector<int> v = Counting(c.from);
        v.Resize(c.to);
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        ASSERT_EQ(v.Size(), c.to);
        // This must stop the test on a mismatch, since the loop below indexes the expected lengths
        // by the actual chunk count.
        ASSERT_EQ(v.ChunkCount(), static_cast<int>(c.chunks.size()));
        for (int k = 0; k < v.ChunkCount(); ++k) EXPECT_EQ(v.ChunkLength(k), c.chunks[k]);
        // Kept elements keep their values, new ones are zero.
        for (int i = 0; i < c.to; ++i) ASSERT_EQ(v.At(i), i < c.from ? i : 0) << i;
        // Iteration visits every element once, in index order, also past an empty last chunk.
        int n = 0;
        for (int x : v) {
            ASSERT_EQ(x, n < c.from ? n : 0);
            ++n;
        }
        EXPECT_EQ(n, c.to);
        EXPECT_EQ(v.End() - v.Begin(), c.to);
    }
}

TEST(DistrVector, ResizeToZeroLeavesAChunkThatPushBackUses)
{
    DistrVector<int> v = Counting(5000);
    v.Resize(0);
    EXPECT_EQ(v.Size(), 0);
    EXPECT_EQ(v.ChunkCount(), 1);
    v.PushBack(42);
    EXPECT_EQ(v.ChunkCount(), 1);
    EXPECT_EQ(v.Size(), 1);
    EXPECT_EQ(v.At(0), 42);
}

TEST(DistrVector, PopBackKeepsAnEmptiedChunkUntilTheNextPop)
{
    DistrVector<int> v = Counting(3001);
    // Takes element 3000, the only one in the second chunk. The second pop then drops that empty
    // chunk and takes element 2999 from the first, leaving 2999 elements.
    v.PopBack();
    EXPECT_EQ(v.ChunkCount(), 2);
    EXPECT_EQ(v.LastCount(), 0);
    EXPECT_EQ(v.Size(), 3000);
    v.PopBack();
    EXPECT_EQ(v.ChunkCount(), 1);
    EXPECT_EQ(v.LastCount(), 2999);
    EXPECT_EQ(v.Size(), 2999);
    EXPECT_EQ(v.At(2998), 2998);
    // Pushing refills the emptied chunk rather than adding one.
    DistrVector<int> w = Counting(3001);
    w.PopBack();
    w.PushBack(-1);
    EXPECT_EQ(w.ChunkCount(), 2);
    EXPECT_EQ(w.At(3000), -1);
    while (w.Size() > 0) w.PopBack();
    // Popping everything keeps one empty chunk, unlike Clear, which leaves none.
    EXPECT_EQ(w.ChunkCount(), 1);
    EXPECT_EQ(w.LastCount(), 0);
}

TEST(DistrVector, SizedConstructorAndClear)
{
    DistrVector<float> f(6001);
    EXPECT_EQ(f.Size(), 6001);
    EXPECT_EQ(f.ChunkCount(), 3);
    EXPECT_EQ(f.At(6000), 0.0f);
    // The constructor lays chunks out as a growing Resize does, but size 0 still makes one empty
    // chunk, whereas Resize(0) on a new container makes none.
    DistrVector<int> e(3000);
    EXPECT_EQ(e.ChunkCount(), 2);
    EXPECT_EQ(e.LastCount(), 0);
    DistrVector<int> z(0);
    EXPECT_EQ(z.ChunkCount(), 1);
    EXPECT_EQ(z.Size(), 0);
    f.Clear();
    EXPECT_EQ(f.Size(), 0);
    EXPECT_EQ(f.ChunkCount(), 0);
    EXPECT_EQ(f.LastCount(), 3000);
    EXPECT_EQ(f.Begin(), f.End());
}

TEST(DistrVector, ElementsWithOwnStorageAreCopiedAndFreed)
{
    // Runs under the address sanitizer too: copies, pops, resizes and clears must not leak.
    DistrVector<std::string> v;
    // 40 characters exceed the usual inline string buffer, so each element owns heap memory.
    for (int i = 0; i < 7000; ++i) v.PushBack(std::string(40, static_cast<char>('a' + i % 26)));
    DistrVector<std::string> copy = v;
    // Shrinking v must leave copy alone; the checks below would fail if the two shared chunks.
    v.Resize(3100);
    v.PopBack();
    EXPECT_EQ(copy.Size(), 7000);
    EXPECT_EQ(copy.At(6999), std::string(40, static_cast<char>('a' + 6999 % 26)));
    DistrVector<std::string> moved = std::move(copy);
    EXPECT_EQ(copy.Size(), 0);
    EXPECT_EQ(moved.Size(), 7000);
    // Assigns over a container that still holds 3099 strings, so the old ones have to be released.
    v = moved;
    EXPECT_EQ(v.Size(), 7000);
    v.Resize(9000);
    EXPECT_TRUE(v.At(8999).empty());
}

TEST(DistrVectorIterator, ArithmeticAcrossChunkBorders)
{
    // The first two sizes end on a full chunk with nothing after it, the third on a partly filled
    // one.
    for (int n : {3000, 6000, 7500}) {
        DistrVector<int> v = Counting(n);
        SCOPED_TRACE(n);
        const auto b = v.Begin(), e = v.End();
        ASSERT_EQ(e - b, n);
        struct Step {
            int from, by;
        };
        const Step steps[] = {{0, 2999}, {0, 3000}, {2999, 1}, {3000, -1}, {2999, -2999}, {3001, -3001},
                              {n - 1, -(n - 1)}, {1500, 3000 > n - 1500 ? 0 : 3000}, {n - 1, 0}, {4, n - 5}};
        for (const Step& s : steps) {
            // Steps that start or land at n or beyond are skipped, because both ends are
            // dereferenced. For n = 3000 this drops {2999, 1}, which would land on End().
            if (s.from + s.by >= n || s.from >= n) continue;
            auto it = b + s.from;
            ASSERT_EQ(*it, s.from);
            it += s.by;
            EXPECT_EQ(*it, s.from + s.by) << s.from << " + " << s.by;
            EXPECT_EQ(it - b, s.from + s.by);
            EXPECT_EQ(b[s.from + s.by], s.from + s.by);
            auto back = it - s.by;
            EXPECT_EQ(back, b + s.from);
        }
        // One past the last element is End(), however it is reached.
        EXPECT_EQ(b + n, e);
        EXPECT_EQ((e - n), b);
        auto last = e;
        --last;
        EXPECT_EQ(*last, n - 1);
        EXPECT_EQ(e - 1, last);
        EXPECT_EQ(++last, e);
        // -1 from the first element of the second chunk is slot 2999 of the first.
        auto second = b + 3000;
        // With n = 3000, second is End() and there is no second chunk to step back from.
        if (n > 3000) {
            EXPECT_EQ(second.ChunkPosition(), 1);
            auto prev = second;
            --prev;
            EXPECT_EQ(prev.ChunkPosition(), 0);
            EXPECT_EQ(*prev, 2999);
            EXPECT_EQ(second + -1, prev);
        }
        EXPECT_TRUE(b < e);
        // Slot 2999 of one chunk comes before slot 0 of the next, so the order cannot rest on the
        // slot alone.
        EXPECT_TRUE(b + 2999 < b + 3000);
        if (n > 3001) {
            EXPECT_TRUE(b + 3001 > b + 2999);
        }
        EXPECT_LE(b + 17, b + 17);
    }
}

TEST(DistrVectorIterator, WalksForwardAndBackwardElementByElement)
{
    DistrVector<int> v = Counting(6500);
    int expected = 0;
    for (auto it = v.Begin(); it != v.End(); ++it) ASSERT_EQ(*it, expected++);
    EXPECT_EQ(expected, 6500);
    auto it = v.End();
    // expected starts at 6500 and is lowered before each comparison, so the first value checked is
    // 6499.
    while (it != v.Begin()) {
        --it;
        ASSERT_EQ(*it, --expected);
    }
    EXPECT_EQ(expected, 0);
    const DistrVector<int>& cv = v;
    EXPECT_EQ(std::accumulate(cv.begin(), cv.end(), 0LL), 6499LL * 6500 / 2);
    DistrVector<int> empty;
    EXPECT_EQ(empty.begin(), empty.end());
    // The body fails the test if it is entered even once; this container has no chunk at all.
    for ([[maybe_unused]] int x : empty) FAIL();
}

TEST(DistrVectorIterator, SortMatchesSortOfAStdVector)
{
    // The fixed seed makes each run sort the same numbers. Values below 1000 force duplicates in
    // the larger sizes, and equal ints cannot be told apart, so an unstable sort still has one
    // right answer.
    std::mt19937 rng(12345);
    for (int n : {0, 1, 17, 2999, 3000, 3001, 6000, 20011}) {
        std::vector<int> ref(n);
        DistrVector<int> v;
        for (int i = 0; i < n; ++i) {
            ref[i] = static_cast<int>(rng() % 1000);
            v.PushBack(ref[i]);
        }
        std::sort(ref.begin(), ref.end());
        std::sort(v.begin(), v.end());
        ASSERT_EQ(v.Size(), n);
        for (int i = 0; i < n; ++i) ASSERT_EQ(v.At(i), ref[i]) << "n " << n << " i " << i;
        // The ranges algorithm takes the same iterator.
        std::ranges::sort(v, std::greater<>());
        std::sort(ref.begin(), ref.end(), std::greater<>());
        for (int i = 0; i < n; ++i) ASSERT_EQ(v.At(i), ref[i]);
    }
    // A size that is a multiple of 3000 after Resize (empty last chunk).
    DistrVector<int> r;
    r.Resize(6000);
    // 7919 shares no factor with 6000, so the products modulo 6000 hit each of 0 to 5999 once and
    // the sorted value at i must be i. The largest product, about 47.5 million, fits an int.
    for (int i = 0; i < 6000; ++i) r.At(i) = (i * 7919) % 6000;
    std::sort(r.begin(), r.end());
    for (int i = 0; i < 6000; ++i) ASSERT_EQ(r.At(i), i);
}

TEST(MVec, ChunksOfTheChosenLength)
{
    MVec<FVECTOR3> m;
    EXPECT_EQ(m.ChunkCount(), 0);
    EXPECT_EQ(m.ChunkSize(), 3000);
    // Setting the length makes a first, empty chunk at once, where a new MVec has none.
    m.SetChunkSize(4);
    EXPECT_EQ(m.ChunkCount(), 1);
    EXPECT_EQ(m.ChunkLength(0), 0);
    for (int i = 0; i < 10; ++i) m.PushBack(FVECTOR3{static_cast<float>(i), 0, 0});
    // Ten elements in chunks of 4 split into 4, 4 and 2.
    ASSERT_EQ(m.ChunkCount(), 3);
    EXPECT_EQ(m.ChunkLength(0), 4);
    EXPECT_EQ(m.ChunkLength(1), 4);
    EXPECT_EQ(m.ChunkLength(2), 2);
    EXPECT_EQ(m.Size(), 10);
    // Each chunk is contiguous.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < m.ChunkLength(c); ++k) EXPECT_EQ(m.ChunkData(c)[k].x, static_cast<float>(c * 4 + k));
    // Changing the length discards the ten stored elements and starts again with one empty chunk.
    m.SetChunkSize(3000);
    EXPECT_EQ(m.ChunkCount(), 1);
    EXPECT_EQ(m.ChunkLength(0), 0);
    m.Clear();
    EXPECT_EQ(m.ChunkCount(), 0);
    m.PushBack(FVECTOR3{1, 2, 3});   // without SetChunkSize a first chunk is still made
    EXPECT_EQ(m.ChunkCount(), 1);
}

TEST(DistrVector, SpliceJoinsPartsAsResizeWouldLayThemOut)
{
    // Parts of whole chunks (made by Resize, each with its empty last chunk) and a last part of
    // any length, joined in order: the chunk layout, the elements and the addresses of the parts'
    // elements are those of one container. Elements own storage, so a lost or doubly freed
    // chunk shows under the address sanitizer.
    for (int last : {0, 1, 2999, 3000, 4500}) {
        SCOPED_TRACE(last);
        // All parts before the last are multiples of 3000, so whole chunks can be joined without
        // shifting elements. The part of size 0 has no chunk, as Resize to an equal size does
        // nothing.
        const std::vector<int> sizes = {6000, 0, 3000, last};
        DistrVector<std::string> joined;
        std::vector<const std::string*> addresses;
        int n = 0;
        for (int size : sizes) {
            DistrVector<std::string> part;
            part.Resize(size);
            for (int i = 0; i < size; ++i) {
                part.At(i) = std::to_string(n + i) + std::string(30, 'x');
                addresses.push_back(&part.At(i));
            }
            // The empty last chunk of an earlier part must not remain between full ones, or index
            // and chunk would no longer match. With last = 0 the total is 9000: three full chunks
            // and a single empty one.
            joined.Splice(part);
            // part is destroyed at the end of each pass while addresses still points at its
            // elements, so joined must have taken over the chunks themselves.
            EXPECT_EQ(part.Size(), 0);
            EXPECT_EQ(part.ChunkCount(), 0);
            n += size;
        }
        DistrVector<std::string> reference;
        reference.Resize(n);
        ASSERT_EQ(joined.Size(), n);
        EXPECT_EQ(joined.ChunkCount(), reference.ChunkCount());
        EXPECT_EQ(joined.LastCount(), reference.LastCount());
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(joined.At(i), std::to_string(i) + std::string(30, 'x')) << i;
            ASSERT_EQ(&joined.At(i), addresses[static_cast<size_t>(i)]) << i;
        }
        EXPECT_EQ(std::distance(joined.begin(), joined.end()), n);
        // Appending must go on from the joined end, whether the last chunk is empty (last = 0 or
        // 3000) or partly filled.
        joined.PushBack("next");
        EXPECT_EQ(joined.At(n), "next");
    }
    // Into an empty container, and an empty part into a full one.
    DistrVector<int> a, b = Counting(3000), none;
    // b was built by PushBack, so it hands over one full chunk with no empty one behind it, and
    // the count stays 1 after the empty part.
    a.Splice(b);
    EXPECT_EQ(a.Size(), 3000);
    EXPECT_EQ(a.At(2999), 2999);
    a.Splice(none);
    EXPECT_EQ(a.Size(), 3000);
    EXPECT_EQ(a.ChunkCount(), 1);
}
