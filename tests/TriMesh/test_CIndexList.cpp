// The ascending index list and the face record.

#include "TriMesh/CFace3.h"
#include "TriMesh/CIndexList.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

// Builds the list through Add, so the order and repeats in the braces do not matter to the result.
CIndexList L(std::initializer_list<int> v)
{
    CIndexList l;
    for (int i : v) l.Add(i);
    return l;
}

// Copies the list into a vector, which EXPECT_EQ can compare and print as a whole.
std::vector<int> V(const CIndexList& l) { return std::vector<int>(l.begin(), l.end()); }

} // namespace

TEST(CIndexList, AddKeepsAscendingOrderWithoutRepeats)
{
    CIndexList l = L({1, 4, 9});
    l.Add(5);
    EXPECT_EQ(V(l), (std::vector<int>{1, 4, 5, 9}));
    l.Add(4);
    EXPECT_EQ(V(l), (std::vector<int>{1, 4, 5, 9}));
    // 0 and 12 go in at the two ends, before the first and after the last entry.
    l.Add(0);
    l.Add(12);
    l.Add(12);
    EXPECT_EQ(V(l), (std::vector<int>{0, 1, 4, 5, 9, 12}));
    // Any insertion order gives the same list.
    EXPECT_EQ(V(L({9, 3, 3, 7, 1, 9, 0})), (std::vector<int>{0, 1, 3, 7, 9}));
}

TEST(CIndexList, RemoveAndReplace)
{
    struct Case {
        int a, b;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {9, 2, {1, 2, 4}},  // a taken out, b put in its ascending place
        {1, 4, {4, 9}},     // b already present: a only removed
        {7, 2, {1, 4, 9}},  // a absent: unchanged
        {4, 4, {1, 4, 9}},  // a by itself
    };
    for (const Case& c : cases) {
        // Each case needs a fresh list, since Replace changes it in place.
        CIndexList l = L({1, 4, 9});
        l.Replace(c.a, c.b);
        EXPECT_EQ(V(l), c.expected) << "Replace(" << c.a << ", " << c.b << ")";
    }
    CIndexList l = L({1, 4, 9});
    l.Remove(4);
    // 5 is not in the list, so this removal must change nothing.
    l.Remove(5);
    EXPECT_EQ(V(l), (std::vector<int>{1, 9}));
}

TEST(CIndexList, MergeIntersectCountCommon)
{
    CIndexList a = L({1, 3, 5, 7}), b = L({2, 3, 7, 8});
    EXPECT_EQ(V(CIndexList::Intersect(a, b)), (std::vector<int>{3, 7}));
    EXPECT_EQ(a.CountCommon(b), 2);
    EXPECT_EQ(a.CountCommon(CIndexList()), 0);
    // Merge comes last because it changes a, which the checks above still need as it was.
    a.Merge(b);
    EXPECT_EQ(V(a), (std::vector<int>{1, 2, 3, 5, 7, 8}));
}

TEST(CFace3, CornerQueries)
{
    const CFace3 f(7, 3, 5);
    EXPECT_EQ(f.m_Flags, 0);
    EXPECT_EQ(f.m_Mark, 0);
    EXPECT_EQ(f.IndexOf(7), 0);
    EXPECT_EQ(f.IndexOf(3), 1);
    EXPECT_EQ(f.IndexOf(5), 2);
    EXPECT_EQ(f.IndexOf(4), -1);
    EXPECT_EQ(f.OtherCorner(7, 3), 5);
    EXPECT_EQ(f.OtherCorner(5, 3), 7);
    EXPECT_EQ(f.OtherCorner(7, 5), 3);
    EXPECT_EQ(V(f.GetCornerList()), (std::vector<int>{3, 5, 7}));
    // A face that repeats a corner lists it once.
    EXPECT_EQ(V(CFace3(4, 4, 2).GetCornerList()), (std::vector<int>{2, 4}));
}

TEST(CFace3DeathTest, ProgrammingErrorsAreCaughtByAssertions)
{
    // The threadsafe style runs the test program anew for each death check instead of only forking
    // it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CFace3 f(1, 2, 3);
    EXPECT_DEATH(f[3] = 0, "i>=0 && i <=2");
    // The pattern is a regular expression, hence the escaped brackets. In the face (1, 2, 2) the
    // corner left over beside 1 and 2 is again 2, which the assertion forbids.
    EXPECT_DEATH(CFace3(1, 2, 2).OtherCorner(1, 2), "m_Corners\\[2\\]!=v1 && m_Corners\\[2\\]!=v2");
}
