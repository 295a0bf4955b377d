// The layer index of the tool path, the range the view draws of it, and the splitting of arcs in
// the drawing.
#include "lathe/Lathepath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A path from a flag string: 'L' a layer start (with the pass start, as layering writes it),
// 'p' a pass start, '.' nothing.
DistrVector<DPOLARf3> PathOf(const std::string& flags)
{
    DistrVector<DPOLARf3> p;
    for (char c : flags)
        p.PushBack(DPOLARf3{0, 10, 0,
                            static_cast<unsigned char>(c == 'L' ? DP_LAYER_START | DP_PASS_START
                                                                : (c == 'p' ? DP_PASS_START : 0))});
    return p;
}

class LayerIndexTest : public ::testing::Test {
protected:
    void TearDown() override { ClearLayerIndex(); }
};

TEST_F(LayerIndexTest, EntriesFromLayerStarts)
{
    struct {
        const char* flags;
        std::vector<int> index;
    } const table[] = {
        {"", {0, 0}},
        {"p...p..", {0, 7}},             // no layer start: one layer
        {"L..L...L.", {0, 3, 7, 9}},      // a start at 0 adds nothing
        {".L..L..", {0, 1, 4, 7}},
        {"L.LL..", {0, 2, 6}},           // two starts in a row begin one layer, at the first
        {"p..LLL.L", {0, 3, 7, 8}},
        {"...L", {0, 3, 4}},             // a last point that starts a layer of its own
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.flags);
        BuildLayerIndex(PathOf(c.flags));
        EXPECT_EQ(LayerIndex(), c.index);
        EXPECT_EQ(LayerCount(), static_cast<int>(c.index.size()) - 1);
        EXPECT_EQ(ShownLayer(), -1);
    }
}

TEST_F(LayerIndexTest, ShownLayerSelectsItsRange)
{
    const DistrVector<DPOLARf3> path = PathOf("L..L...L.");
    BuildLayerIndex(path);
    ASSERT_EQ(LayerCount(), 3);
    struct {
        int shown;
        int first, last;
        int stored;
    } const table[] = {
        {-1, 0, 8, -1}, {0, 0, 2, 0}, {1, 3, 6, 1}, {2, 7, 8, 2}, {3, 0, 8, -1}, {-7, 0, 8, -1},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.shown);
        SetShownLayer(c.shown);
        EXPECT_EQ(ShownLayer(), c.stored);
        int first = -5, last = -5;
        EXPECT_TRUE(ShownRange(path.Size(), first, last));
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
    // An index older than a shorter path is cut to the path.
    SetShownLayer(2);
    int first = 0, last = 0;
    EXPECT_TRUE(ShownRange(8, first, last));
    EXPECT_EQ(last, 7);
    EXPECT_FALSE(ShownRange(7, first, last)); // layer 2 lies beyond the path
    EXPECT_FALSE(ShownRange(0, first, last));

    // Rebuilding and clearing show every layer again.
    BuildLayerIndex(path);
    EXPECT_EQ(ShownLayer(), -1);
    SetShownLayer(1);
    ClearLayerIndex();
    EXPECT_EQ(ShownLayer(), -1);
    EXPECT_EQ(LayerCount(), 0);
    EXPECT_TRUE(LayerIndex().empty());
    SetShownLayer(0); // nothing to show: all
    EXPECT_EQ(ShownLayer(), -1);
    FreeLayerIndex();
    EXPECT_EQ(LayerCount(), 0);
}

// The largest distance between an arc of radius r over the angle d and its chord.
double Sagitta(double r, double d) { return r * (1 - std::cos(d / 2)); }

TEST(ArcPieces, FewestPiecesWithinTheChordTolerance)
{
    struct {
        double R0, R1, dV;
    } const table[] = {
        {50, 50, M_PI / 2}, {50, 50, -3.0}, {100, 20, 1.0}, {1, 1, 6.0}, {500, 500, 0.5}, {20, 20, 40.0},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << c.R0 << " " << c.R1 << " " << c.dV);
        const int n = ArcPieceCount(c.R0, c.R1, c.dV);
        const double Rm = (c.R0 + c.R1) / 2;
        ASSERT_GE(n, 2);
        EXPECT_LE(Sagitta(Rm, std::fabs(c.dV) / n), 0.1 + 1e-12);
        EXPECT_GT(Sagitta(Rm, std::fabs(c.dV) / (n - 1)), 0.1 - 1e-12);
    }
}

// The sagitta in a form without the cancellation of 1 - cos: 2 r sin^2(d / 4).
double FarSagitta(double r, double d)
{
    const double s = std::sin(d / 4);
    return 2 * r * s * s;
}

TEST(ArcPieces, FarOutArcsGetOnlyThePiecesTheToleranceNeeds)
{
    // Where tol / r lies below the spacing of the doubles near 1, a short move still gets a few
    // pieces, not the most.
    struct {
        double R, dV;
    } const table[] = {{1e16, 3e-8}, {1e17, 1e-8}, {1e20, 1e-9}, {1e100, 1e-49}};
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << c.R << " " << c.dV);
        const int n = ArcPieceCount(c.R, c.R, c.dV);
        ASSERT_GE(n, 2);
        EXPECT_LT(n, 100);
        EXPECT_LE(FarSagitta(c.R, c.dV / n), 0.1 * (1 + 1e-9));
        EXPECT_GT(FarSagitta(c.R, c.dV / (n - 1)), 0.1 * (1 - 1e-9));
    }
}

TEST(ArcPieces, SmallMovesAndSmallRadiiAreOneLine)
{
    EXPECT_EQ(ArcPieceCount(50, 50, 0.0), 1);
    EXPECT_EQ(ArcPieceCount(50, 50, 0.1), 1);      // within 2 acos(1 - 0.1/50) = 0.1265
    EXPECT_EQ(ArcPieceCount(50, 50, -0.1), 1);
    // At a mean radius of 0.05 or less the largest step is a whole turn.
    EXPECT_EQ(ArcPieceCount(0.05, 0.05, 6.2), 1);
    EXPECT_EQ(ArcPieceCount(0, 0, 6.2), 1);
    EXPECT_EQ(ArcPieceCount(0.1, 0, 6.2), 1);
    EXPECT_EQ(ArcPieceCount(0, 0, 7.0), 2);
    EXPECT_EQ(ArcPieceCount(0, 0, 13.0), 3);
    EXPECT_EQ(ArcPieceCount(-5, -5, 7.0), 2);      // a negative radius counts as none
    // Nonsense never runs away.
    EXPECT_EQ(ArcPieceCount(1e30, 1e30, 1.0), 100000);
    EXPECT_EQ(ArcPieceCount(50, 50, std::nan("")), 1);
    EXPECT_EQ(ArcPieceCount(50, 50, 1e300), 100000);
}

} // namespace
