/*
 * Checks how a tool path is split into passes and how it is reversed. A pass begins where bit 0 of
 * a point's flags is set; the index functions list those points and add a terminator, so pass k
 * runs from entry k up to, but not including, entry k + 1. Reversing must also move the start
 * flags, because the old end of a pass becomes its start. V holds the original index, so points
 * can be followed separately from their flags.
 */
#include "TriMesh/ToolPathHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {
// A path whose point i has V = i and the given flags.
DistrVector<DPOLARf3> PathWithFlags(const std::vector<int>& flags)
{
    // Z is the negative of V, so a reversal that moved only one of the two fields would show.
    DistrVector<DPOLARf3> p;
    for (size_t i = 0; i < flags.size(); ++i)
        p.PushBack(DPOLARf3{static_cast<double>(i), 10.0, -static_cast<double>(i), static_cast<unsigned char>(flags[i])});
    return p;
}
std::vector<int> Flags(const DistrVector<DPOLARf3>& p)
{
    std::vector<int> f;
    for (const DPOLARf3& q : p) f.push_back(q.flags);
    return f;
}
// Lengths of the passes of a path (a pass begins at every DP_PASS_START and at point 0).
std::vector<int> PassLengths(const DistrVector<DPOLARf3>& p)
{
    std::vector<int> len;
    for (int i = 0; i < p.Size(); ++i) {
        // Point 0 opens a pass even without the flag, so len is never empty when back() is used.
        if (i == 0 || (p.At(i).flags & DP_PASS_START)) len.push_back(0);
        ++len.back();
    }
    return len;
}
} // namespace

TEST(SegmentStartIndices, IndicesOfPassStartsWithTheCountAsTerminator)
{
    struct Case {
        std::vector<int> flags;
        std::vector<int> expected;   // with terminator
    };
    const Case cases[] = {
        {{}, {0}},
        {{0, 0, 0x08, 0x02}, {4}},              // no pass start: the terminator alone
        {{1, 0, 0, 1, 0}, {0, 3, 5}},
        {{0x03, 0x09, 0x48, 0x01}, {0, 1, 3, 4}},   // only bit 0 counts
        {{0xFE, 0xFF}, {1, 2}},
    };
    for (const Case& c : cases) {
        int count = -1;
        const std::vector<int> got = SegmentStartIndices(PathWithFlags(c.flags), count);
        EXPECT_EQ(got, c.expected);
        // The count leaves out the terminator: it is 0 for an empty path and for one without a
        // pass start.
        EXPECT_EQ(count, static_cast<int>(c.expected.size()) - 1);
    }
}

TEST(SegmentStartIndices, InRangeLooksAtFirstToLastInclusive)
{
    const DistrVector<DPOLARf3> p = PathWithFlags({1, 0, 1, 1, 0, 0, 1, 0});
    struct Case {
        int first, last;
        std::vector<int> expected;
    };
    // The terminator is last + 1, whether or not a pass starts there: 4..5 holds no start and
    // gives {6} alone. With last = 100 it is 101 although the path has 8 points, so it cannot be
    // used as a point index without a check.
    const Case cases[] = {
        {0, 7, {0, 2, 3, 6, 8}},
        {1, 5, {2, 3, 6}},
        {3, 3, {3, 4}},
        {4, 5, {6}},
        {6, 6, {6, 7}},
        {5, 4, {5}},             // empty range
        {-3, 100, {0, 2, 3, 6, 101}},   // limited to the path, terminator as given
    };
    for (const Case& c : cases) {
        int count = -1;
        EXPECT_EQ(SegmentStartIndicesInRange(p, c.first, c.last, count), c.expected) << c.first << ".." << c.last;
        EXPECT_EQ(count, static_cast<int>(c.expected.size()) - 1);
    }
}

TEST(ReverseToolPath, ReversesPointsAndRepairsPassStarts)
{
    struct Case {
        const char* what;
        std::vector<int> flags, expected;
    };
    // In the second case the points come out as E D C B A. C now starts a pass and its 0x08 is
    // replaced by the full 0x09, while the former starts D and A drop to 0. The first point gets
    // plain 1 whatever it held, as the single point with 0x08 also shows.
    const Case cases[] = {
        {"[A B C][D E] -> [E D][C B A]", {1, 0, 0, 1, 0}, {1, 0, 1, 0, 0}},
        {"whole flag byte moves with the start", {0x09, 0, 0x08, 0x09, 0x08}, {1, 0, 0x09, 0, 0}},
        {"one pass", {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"two points", {1, 0}, {1, 0}},
        {"one point", {0x08}, {1}},
        {"one-point pass first: [A][B C] -> [C B][A]", {1, 1, 0}, {1, 0, 1}},
        {"one-point pass inside: [A B][C][D E] -> [E D][C][B A]", {1, 0, 1, 1, 0}, {1, 0, 1, 1, 0}},
        {"one-point pass last: [A B][C] -> [C][B A]", {1, 0, 1}, {1, 1, 0}},
        {"every point a pass (drilling)", {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
        {"two one-point passes: [A][B]", {1, 1}, {1, 1}},
    };
    for (const Case& c : cases) {
        DistrVector<DPOLARf3> p = PathWithFlags(c.flags);
        ReverseToolPath(p);
        EXPECT_EQ(Flags(p), c.expected) << c.what;
        const int n = static_cast<int>(c.flags.size());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(+p.At(i).V, n - 1 - i) << c.what;
            EXPECT_EQ(+p.At(i).Z, -(n - 1 - i)) << c.what;
        }
    }
    DistrVector<DPOLARf3> empty;
    ReverseToolPath(empty);
    EXPECT_EQ(empty.Size(), 0);
}

TEST(ReverseToolPath, PassesComeBackInReverseOrderAcrossChunks)
{
    // Random passes, many of one point, over several chunks: reversing gives the reversed list
    // of pass lengths, and reversing again the original path.
    std::mt19937 rng(99);
    std::vector<int> flags;
    while (flags.size() < 9500) {
        const int len = (rng() % 4 == 0) ? 1 : 1 + static_cast<int>(rng() % 40);
        for (int k = 0; k < len; ++k) flags.push_back(k == 0 ? DP_PASS_START : 0);
    }
    DistrVector<DPOLARf3> p = PathWithFlags(flags);
    const std::vector<int> before = PassLengths(p);
    ReverseToolPath(p);
    std::vector<int> expected(before.rbegin(), before.rend());
    EXPECT_EQ(PassLengths(p), expected);
    EXPECT_EQ(+p.At(0).V, static_cast<double>(flags.size() - 1));
    ReverseToolPath(p);
    // The flags return unchanged because they are just 0 or 1 here and point 0 starts a pass;
    // other bits on an end point would be lost on the way.
    EXPECT_EQ(Flags(p), flags);
    EXPECT_EQ(+p.At(5000).V, 5000.0);
}
