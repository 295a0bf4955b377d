// Raw tool-path patterns: passes along V and along Z over open and closed scans, the spiral with
// its flat turns, start corners and flags, and the densifying of BuildToolPath.
#include "lathe/Lathepath.h"

#include "TriMesh/CTriangleMesh.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kStep = 0.0872664626; // 5 degrees, as the patterns have it
constexpr double kTwoPi = 6.283185308;
constexpr double kDeg = M_PI / 180.0;

using Points = std::vector<DPOLARf3>;

class Patterns : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultStrategy(st);
        st.allV = 0;
        st.allZ = 0;
        st.spiralAllZ = 0;
        st.directionMode = 1;
        cnc.toolType = 'R';
        cnc.boxStock = 0;
        cnc.stockAllowance = 2.0;
        ScanBox(50.0, 0.0, kTwoPi, -20.0, 30.0);
    }

    // The scan's boxes: cylinder box radius rmax, angles v0..v1, heights z0..z1; the placed box
    // the square around it.
    void ScanBox(double rmax, double v0, double v1, double z0, double z1)
    {
        mesh.m_Parm.CylBoxMin[0] = 0.0;
        mesh.m_Parm.CylBoxMin[1] = v0;
        mesh.m_Parm.CylBoxMin[2] = z0;
        mesh.m_Parm.CylBoxMax[0] = rmax;
        mesh.m_Parm.CylBoxMax[1] = v1;
        mesh.m_Parm.CylBoxMax[2] = z1;
        mesh.m_Parm.BoxMin[0] = mesh.m_Parm.BoxMin[1] = -rmax;
        mesh.m_Parm.BoxMax[0] = mesh.m_Parm.BoxMax[1] = rmax;
        mesh.m_Parm.BoxMin[2] = z0;
        mesh.m_Parm.BoxMax[2] = z1;
    }

    Points Raw()
    {
        int n = -1;
        auto a = MakeRawToolPath(mesh, st, cnc, n);
        if (!a) {
            EXPECT_EQ(n, 0);
            return {};
        }
        return Points(a.get(), a.get() + n);
    }

    // Indices of the pass starts.
    static std::vector<int> Starts(const Points& p)
    {
        std::vector<int> s;
        for (int i = 0; i < static_cast<int>(p.size()); ++i)
            if (p[i].flags & DP_PASS_START) s.push_back(i);
        return s;
    }

    CTriangleMesh mesh;
    T_STRATEGY st{};
    Cnc cnc;
};

// ---- Passes along V ----

struct AlongVCase {
    const char* what;
    double v0, v1;          // cylinder box angles (closed when 2 pi)
    bool allV;
    double vStart, vEnd;    // strategy, degrees
    double zStart, zEnd, dv;
    int passes, perPass;
    double firstV, lastV;   // of the first pass, radians
    double dz;
};

TEST_F(Patterns, AlongVPassesAndPointsPerPass)
{
    const AlongVCase table[] = {
        {"9 degrees", 0, kTwoPi, false, 0, 9, 0, 10, 5, 3, 2, 0, 9 * kDeg, 5},
        {"92 degrees", 0, kTwoPi, false, 0, 92, 0, 10, 4, 4, 19, 0, 92 * kDeg, 10.0 / 3},
        {"Z range 0", 0, kTwoPi, false, 0, 32, 7, 7, 5, 2, 7, 0, 32 * kDeg, 0},
        {"closed, all V", 0, kTwoPi, true, 0, 0, 0, 10, 5, 3, 73, 0, kTwoPi, 5},
        {"open, all V", 0.5, 3.5, true, 0, 0, 0, 10, 5, 3, 35, 0.5, 3.5, 5},
        {"V range across 0", 0, kTwoPi, false, 350, 12, 0, 10, 5, 3, 5, 350 * kDeg - kTwoPi, 12 * kDeg, 5},
        {"step across 0", 0, kTwoPi, false, 0, 22, 0, 10, 0, 2, 5, 0, 22 * kDeg, 10},
        {"step across negative", 0, kTwoPi, false, 0, 22, 0, 10, -3, 2, 5, 0, 22 * kDeg, 10},
        {"step across -1e300", 0, kTwoPi, false, 0, 22, 0, 10, -1e300, 2, 5, 0, 22 * kDeg, 10},
        {"step across -1e-300", 0, kTwoPi, false, 0, 22, 0, 10, -1e-300, 2, 5, 0, 22 * kDeg, 10},
        // A reversed Z range over a negative step: the fewest passes all the same, from start to end.
        {"reversed Z range, step across negative", 0, kTwoPi, false, 0, 22, 10, 0, -3, 2, 5, 0, 22 * kDeg, -10},
        {"reversed Z range, step across -1e-300", 0, kTwoPi, false, 0, 22, 10, 0, -1e-300, 2, 5, 0, 22 * kDeg, -10},
    };
    for (const AlongVCase& c : table) {
        SCOPED_TRACE(c.what);
        ScanBox(50, c.v0, c.v1, -20, 30);
        st.direction = MS_ALONG_V;
        st.allV = c.allV;
        st.vStart = c.vStart * kDeg;
        st.vEnd = c.vEnd * kDeg;
        st.zStart = c.zStart;
        st.zEnd = c.zEnd;
        st.stepAcross = c.dv;
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode == 0 ? "zig-zag" : "one way");
            st.directionMode = static_cast<uint8_t>(mode);
            const Points p = Raw();
            ASSERT_EQ(static_cast<int>(p.size()), c.passes * c.perPass);
            for (int i = 0; i < c.passes; ++i) {
                const bool back = mode == 0 && i % 2 == 1;
                for (int j = 0; j < c.perPass; ++j) {
                    const DPOLARf3 q = p[i * c.perPass + j];
                    const int k = back ? c.perPass - 1 - j : j;
                    EXPECT_NEAR(q.V, c.firstV + k * (c.lastV - c.firstV) / (c.perPass - 1), 1e-9);
                    EXPECT_NEAR(q.Z, c.zStart + i * c.dz, 1e-9);
                    EXPECT_EQ(+q.R, 52.0);
                }
            }
        }
    }
}

TEST_F(Patterns, StartCornersChooseTheFirstPointAndTheDirections)
{
    struct {
        int corner;
        double firstV, firstZ, secondV, secondPassZ;
    } const table[] = {
        {0, 0, 0, 5.5, 5},
        {1, 0, 10, 5.5, 5},
        {2, 22, 10, 16.5, 5},
        {3, 22, 0, 16.5, 5},
    };
    st.direction = MS_ALONG_V;
    st.vStart = 0;
    st.vEnd = 22 * kDeg; // 22 / 5 + 1 = 5.4: 5 points per pass
    st.zStart = 0;
    st.zEnd = 10;
    st.stepAcross = 5;
    for (const auto& c : table) {
        SCOPED_TRACE(c.corner);
        st.startCorner = static_cast<uint8_t>(c.corner);
        const Points p = Raw();
        ASSERT_EQ(p.size(), 15u);
        EXPECT_NEAR(p[0].V, c.firstV * kDeg, 1e-12);
        EXPECT_NEAR(p[0].Z, c.firstZ, 1e-12);
        EXPECT_NEAR(p[1].V, c.secondV * kDeg, 1e-12);
        EXPECT_NEAR(p[5].Z, c.secondPassZ, 1e-12);
        EXPECT_NEAR(p[14].Z, 10 - c.firstZ, 1e-12);
    }
}

TEST_F(Patterns, AlongVFlagsByModeAndTool)
{
    st.direction = MS_ALONG_V;
    st.vStart = 0;
    st.vEnd = 22 * kDeg; // 5 points per pass
    st.zStart = 0;
    st.zEnd = 10;
    st.stepAcross = 5; // 3 passes
    // One way: 0x09 at the first point of every pass, 0x08 at the last.
    st.directionMode = 1;
    Points p = Raw();
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(p[i].flags, i % 5 == 0 ? 0x09 : (i % 5 == 4 ? 0x08 : 0)) << i;

    // Zig-zag: the ends of each pass 0x08; a pass start only at the first point for a mill,
    // at the first point of every pass for a saw blade or a core drill.
    st.directionMode = 0;
    for (char tool : {'R', 'S', 'C'}) {
        SCOPED_TRACE(tool);
        cnc.toolType = tool;
        p = Raw();
        const bool separate = tool != 'R';
        for (int i = 0; i < 15; ++i) {
            unsigned char want = (i % 5 == 0 || i % 5 == 4) ? 0x08 : 0;
            if (i == 0 || (separate && i % 5 == 0)) want |= DP_PASS_START;
            EXPECT_EQ(p[i].flags, want) << i;
        }
        EXPECT_GT(+p[5].V, +p[6].V); // the second pass runs back
    }
}

// ---- Passes along Z ----

struct AlongZCase {
    const char* what;
    double rmax, v0, v1;
    bool allV;
    double vStart, vEnd, dv;
    int passes;
    double dV;
};

TEST_F(Patterns, AlongZPassCountsOverOpenAndClosedScans)
{
    const AlongZCase table[] = {
        // a = 2 dv / Rmax = 0.2: 2 pi / 0.2 + 1 = 32.4 gives 32 passes; closed with All V drops
        // the last one, which would lie on the first at 2 pi.
        {"closed, all V", 50, 0, kTwoPi, true, 0, 0, 5, 31, kTwoPi / 31},
        {"closed, range 0..2 pi", 50, 0, kTwoPi, false, 0, kTwoPi, 5, 32, kTwoPi / 31},
        {"open, all V", 50, 0.5, 3.5, true, 0, 0, 5, 16, 0.2},
        {"open, part range", 50, 0.5, 3.5, false, 1.0, 2.0, 5, 6, 0.2},
        {"step across 0", 50, 0, kTwoPi, false, 0, 1, 0, 2, 1},
        {"step across negative", 50, 0, kTwoPi, false, 0, 1, -2, 2, 1},
        {"step across -1e300", 50, 0, kTwoPi, false, 0, 1, -1e300, 2, 1},
        {"step across -1e-300", 50, 0, kTwoPi, false, 0, 1, -1e-300, 2, 1},
        {"closed, all V, step across negative", 50, 0, kTwoPi, true, 0, 0, -2, 1, kTwoPi},
        {"radius 0", 0, 0, kTwoPi, false, 0, 1, 5, 2, 1},
    };
    st.direction = MS_ALONG_Z;
    st.zStart = -5;
    st.zEnd = 15;
    for (const AlongZCase& c : table) {
        SCOPED_TRACE(c.what);
        ScanBox(c.rmax, c.v0, c.v1, -20, 30);
        st.allV = c.allV;
        st.vStart = c.vStart;
        st.vEnd = c.vEnd;
        st.stepAcross = c.dv;
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode == 0 ? "zig-zag" : "one way");
            st.directionMode = static_cast<uint8_t>(mode);
            const Points p = Raw();
            ASSERT_EQ(static_cast<int>(p.size()), 2 * c.passes);
            const double v0 = c.allV ? (c.v1 - c.v0 > 6.2 ? 0.0 : c.v0) : c.vStart;
            for (int i = 0; i < c.passes; ++i) {
                const bool back = mode == 0 && i % 2 == 1;
                EXPECT_NEAR(p[2 * i].V, v0 + i * c.dV, 1e-9);
                EXPECT_EQ(+p[2 * i + 1].V, +p[2 * i].V);
                EXPECT_EQ(+p[2 * i].Z, back ? 15.0 : -5.0);
                EXPECT_EQ(+p[2 * i + 1].Z, back ? -5.0 : 15.0);
            }
            if (c.allV) {
                EXPECT_LT(+p.back().V, kTwoPi - 0.1 * c.dV);
            }
        }
    }
}

TEST_F(Patterns, AlongZFlagsByModeAndTool)
{
    st.direction = MS_ALONG_Z;
    st.vStart = 0;
    st.vEnd = 0.65;
    st.zStart = 0;
    st.zEnd = 10;
    st.stepAcross = 5; // a = 0.2: 0.65 / 0.2 + 1 = 4.25, 4 passes
    st.directionMode = 1;
    Points p = Raw();
    ASSERT_EQ(p.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i].flags, i % 2 == 0 ? 0x09 : 0x08) << i;

    st.directionMode = 0;
    for (char tool : {'R', 'U', 'S', 'C'}) {
        SCOPED_TRACE(tool);
        cnc.toolType = tool;
        p = Raw();
        ASSERT_EQ(p.size(), 8u);
        const bool separate = tool == 'S' || tool == 'C';
        EXPECT_EQ(Starts(p), separate ? std::vector<int>({0, 2, 4, 6}) : std::vector<int>({0}));
        for (const DPOLARf3& q : p) EXPECT_TRUE(q.flags & DP_PASS_END);
    }
}

TEST_F(Patterns, ZigZagAlongZAtRadiusZeroUsesRadius1000)
{
    ScanBox(0, 0, kTwoPi, -20, 30);
    cnc.stockAllowance = 0;
    st.direction = MS_ALONG_Z;
    st.vStart = 0;
    st.vEnd = 1;
    st.directionMode = 0;
    for (const DPOLARf3& q : Raw()) EXPECT_EQ(+q.R, 1000.0);
    st.directionMode = 1;
    for (const DPOLARf3& q : Raw()) EXPECT_EQ(+q.R, 0.0);
}

TEST_F(Patterns, SafeRadiusOfCylinderAndBoxRawstock)
{
    st.direction = MS_ALONG_Z;
    st.vStart = 0;
    st.vEnd = 1;
    EXPECT_EQ(+Raw()[0].R, 52.0); // 50 + allowance 2
    cnc.boxStock = 1;
    cnc.addX = 10;
    cnc.addY = 4;
    // MaxRadius of the square box of half-width 50 is 50 sqrt 2.
    const double M = 50 * std::sqrt(2.0);
    EXPECT_NEAR(Raw()[0].R, std::hypot(M + 5, M + 2), 1e-9);
}

TEST_F(Patterns, AllZTakesTheScanRange)
{
    st.direction = MS_ALONG_Z;
    st.allZ = 1;
    st.vStart = 0;
    st.vEnd = 1;
    const Points p = Raw();
    EXPECT_EQ(+p[0].Z, -20.0);
    EXPECT_EQ(+p[1].Z, 30.0);
}

// ---- Spiral ----

TEST_F(Patterns, SpiralOverTenMillimetresWithPitchThree)
{
    st.direction = MS_SPIRAL;
    st.spiralZStart = 0;
    st.spiralZEnd = 10;
    st.stepAcross = 3;
    struct {
        bool clockwise, lowZ;
    } const table[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    for (const auto& c : table) {
        SCOPED_TRACE(testing::Message() << "clockwise " << c.clockwise << " low Z " << c.lowZ);
        st.spiralClockwise = c.clockwise;
        st.spiralStartLowZ = c.lowZ;
        const Points p = Raw();
        ASSERT_EQ(p.size(), 217u); // 3 turns of 3.333 mm, 72 points each, and the start
        const double s = (c.clockwise ? -1 : 1) * kTwoPi / 72; // 3 turns over 216 steps
        const double dZ = (c.lowZ ? 1 : -1) * 10.0 / 216;
        for (int i = 0; i < 217; ++i) {
            EXPECT_EQ(p[i].flags, i == 0 ? 0x09 : 0x08);
            EXPECT_NEAR(p[i].V, i * s, 1e-9);
            EXPECT_NEAR(p[i].Z, (c.lowZ ? 0 : 10) + i * dZ, 1e-9);
            EXPECT_EQ(+p[i].R, 52.0);
        }
        EXPECT_NEAR(p[72].Z - p[0].Z, (c.lowZ ? 1 : -1) * 10.0 / 3, 1e-9);
    }
}

TEST_F(Patterns, SpiralPitchOfZeroOrLessMakesOneTurn)
{
    // One turn of 72 steps of 5 degrees (clockwise: V decreases) from the start of the range to
    // its end, whichever way the stored range runs.
    struct {
        const char* what;
        double z0, z1, pitch;
    } const table[] = {
        {"pitch 0", 0, 10, 0},
        {"pitch -3", 0, 10, -3},
        {"pitch -1e300", 0, 10, -1e300},
        {"pitch -1e-300", 0, 10, -1e-300},
        {"reversed range, pitch -3", 10, 0, -3},
        {"reversed range, pitch -1e-300", 10, 0, -1e-300},
    };
    st.direction = MS_SPIRAL;
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        st.spiralZStart = c.z0;
        st.spiralZEnd = c.z1;
        st.stepAcross = c.pitch;
        const Points p = Raw();
        ASSERT_EQ(p.size(), 73u);
        for (int i = 0; i < 73; ++i) {
            EXPECT_NEAR(p[i].V, -i * kTwoPi / 72, 1e-9);
            EXPECT_NEAR(p[i].Z, c.z0 + i * (c.z1 - c.z0) / 72, 1e-9);
            EXPECT_EQ(+p[i].R, 52.0);
            EXPECT_EQ(p[i].flags, i == 0 ? 0x09 : 0x08);
        }
    }
}

TEST_F(Patterns, SpiralOnAnOpenScanIsBuiltAlongZ)
{
    ScanBox(50, 0, 3.0, -20, 30);
    st.direction = MS_SPIRAL;
    st.layers = 1;
    st.vStart = 0;
    st.vEnd = 1;
    st.zStart = 0;
    st.zEnd = 10;
    const Points p = Raw();
    ASSERT_EQ(p.size(), 12u); // 6 passes of 2 points: 1 / 0.2 + 1
    EXPECT_EQ(+p[0].V, +p[1].V);
    EXPECT_EQ(st.layers, 1); // not a spiral: the caller's R layers stay
}

TEST_F(Patterns, SpiralSwitchesTheCallersLayersOff)
{
    st.direction = MS_SPIRAL;
    st.layers = 1;
    st.spiralZStart = 0;
    st.spiralZEnd = 10;
    Raw();
    EXPECT_EQ(st.layers, 0);
}

TEST_F(Patterns, SpiralLayersStartWithAFlatTurn)
{
    st.direction = MS_SPIRAL;
    st.spiralZStart = 0;
    st.spiralZEnd = 10;
    st.stepAcross = 3;
    st.spiralClockwise = 0;
    st.spiralLayers = 1;
    const Points p = Raw();
    ASSERT_EQ(p.size(), 1u + 72u + 216u);
    EXPECT_EQ(p[0].flags, 0x09);
    for (int i = 1; i < 72; ++i) EXPECT_EQ(p[i].flags, 0) << i;
    EXPECT_EQ(p[72].flags, 0x08);
    for (int i = 0; i <= 72; ++i) {
        EXPECT_EQ(+p[i].Z, 0.0);
        EXPECT_NEAR(p[i].V, i * kTwoPi / 72, 1e-9);
    }
    // The spiral goes on from the end of the flat turn.
    EXPECT_NEAR(p[73].V, 73 * kTwoPi / 72, 1e-9);
    EXPECT_NEAR(p[73].Z, 10.0 / 216, 1e-9);
    EXPECT_EQ(p[73].flags, 0x08);
    EXPECT_NEAR(p.back().Z, 10.0, 1e-9);
}

TEST_F(Patterns, SpiralWithLimitedRotationReversesAfterFlatTurns)
{
    st.direction = MS_SPIRAL;
    st.spiralZStart = 0;
    st.spiralZEnd = 10;
    st.stepAcross = 1; // 10 turns
    st.spiralClockwise = 0;
    st.limitRotation = 1;
    st.maxRotations = 4;
    const Points p = Raw();
    ASSERT_EQ(p.size(), 721u + 3u * 72u);
    // Runs of constant Z are the flat turns (72 moves each, plus the point they start from).
    std::vector<int> flatStarts;
    for (std::size_t i = 1; i + 72 < p.size(); ++i)
        if (p[i].Z == p[i - 1].Z) {
            flatStarts.push_back(static_cast<int>(i) - 1);
            for (int k = 0; k < 72; ++k) EXPECT_EQ(+p[i + k].Z, +p[i - 1].Z);
            i += 72;
        }
    // After 3, 6 and 9 turns of the spiral.
    EXPECT_EQ(flatStarts, (std::vector<int>{216, 216 + 72 + 216, 216 + 72 + 216 + 72 + 216}));
    for (std::size_t k = 0; k < flatStarts.size(); ++k)
        EXPECT_NEAR(p[flatStarts[k]].Z, 3.0 * (k + 1), 1e-9);
    // The turning direction flips after each flat turn, and V stays within 4 turns.
    int flips = 0;
    double vmin = 0, vmax = 0;
    for (std::size_t i = 2; i < p.size(); ++i) {
        if ((p[i].V - p[i - 1].V) * (p[i - 1].V - p[i - 2].V) < 0) ++flips;
        vmin = std::min(vmin, +p[i].V);
        vmax = std::max(vmax, +p[i].V);
    }
    EXPECT_EQ(flips, 3);
    EXPECT_GE(vmin, -1e-9);
    EXPECT_LE(vmax, 4 * kTwoPi + 1e-9);
    EXPECT_NEAR(p.back().Z, 10.0, 1e-9);
    for (std::size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i].flags, 0x08);
}

TEST_F(Patterns, RotationLimitBelowTwoCountsAsNoLimit)
{
    st.direction = MS_SPIRAL;
    st.spiralZStart = 0;
    st.spiralZEnd = 10;
    st.stepAcross = 1;
    st.limitRotation = 1;
    for (int limit : {1, 0, -5, std::numeric_limits<int32_t>::min()}) {
        st.maxRotations = limit;
        EXPECT_EQ(Raw().size(), 721u) << limit;
    }
    st.maxRotations = 11; // more than the spiral has: no reversal
    EXPECT_EQ(Raw().size(), 721u);
}

// Ranges stored reversed (start above end) are read as they are: V takes the step back by 2 pi,
// Z and the spiral run from start to end with the minimum counts. Every pattern stays small and
// finite.
TEST_F(Patterns, ReversedRangesGiveSmallFinitePatterns)
{
    st.vStart = 1.5;
    st.vEnd = 0.5;
    st.zStart = 30.0;
    st.zEnd = -20.0;
    st.spiralZStart = 10.0;
    st.spiralZEnd = 0.0;
    st.stepAcross = 3.0;
    for (int direction : {MS_ALONG_V, MS_ALONG_Z, MS_SPIRAL}) {
        for (int mode : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "direction " << direction << " mode " << mode);
            st.direction = static_cast<uint8_t>(direction);
            st.directionMode = static_cast<uint8_t>(mode);
            const Points p = Raw();
            ASSERT_GE(p.size(), 2u);
            for (const DPOLARf3& q : p) {
                ASSERT_TRUE(std::isfinite(q.V) && std::isfinite(q.R) && std::isfinite(q.Z));
                if (direction == MS_SPIRAL) {
                    EXPECT_GE(+q.Z, 0.0 - 1e-9);
                    EXPECT_LE(+q.Z, 10.0 + 1e-9);
                } else {
                    EXPECT_GE(+q.V, 1.5 - kTwoPi - 1e-9); // vStart - 2 pi
                    EXPECT_LE(+q.V, 0.5 + 1e-9);
                    EXPECT_TRUE(q.Z == 30.0 || q.Z == -20.0) << q.Z; // two passes or pass ends
                }
            }
            if (direction == MS_SPIRAL) {
                EXPECT_EQ(p.size(), 73u); // one turn from the low end to the high one
                EXPECT_EQ(+p.front().Z, 10.0);
                EXPECT_NEAR(p.back().Z, 0.0, 1e-9);
            } else {
                EXPECT_NEAR(p.front().V, 1.5 - kTwoPi, 1e-9);
                EXPECT_EQ(+p.front().Z, 30.0);
            }
            DistrVector<DPOLARf3> path;
            st.stepAlong = 1.0;
            EXPECT_EQ(BuildToolPath(mesh, st, cnc, path), 0);
            EXPECT_GE(path.Size(), static_cast<int>(p.size()));
        }
    }
}

// Any step across (the spiral's pitch) above 0 is a step, however small: subnormal, tiny normal or
// 1e-300, over a range above 0 it would make more passes or turns than a raw path may hold, and
// the path is refused with the message that says so (also where the quotient of the range by the
// step overflows, or along Z the angle step 2 dv / Rmax vanishes). Over a reversed range or a
// range of 0 it gives the fewest passes and one turn, as a step of 0 or below does everywhere:
// along V 2 passes (of 12 points over 1 radian in steps of 5 degrees, of 2 over a V range that is
// reversed or 0), along Z 2 passes of 2 points, the spiral one turn of 73 points.
TEST_F(Patterns, APositiveStepAcrossTooSmallForThePatternIsRefusedAndZeroOrBelowGivesTheFewest)
{
    const double subnormal = std::numeric_limits<double>::denorm_min();
    struct Step {
        double dv;
        const char* shown; // in the message; null: no step, the fewest passes
    } const steps[] = {
        {subnormal, "4.94066e-324"}, {1e-310, "1e-310"}, {3e-308, "3e-308"}, {1e-300, "1e-300"},
        {0.0, nullptr},              {-0.0, nullptr},    {-subnormal, nullptr}, {-1e-300, nullptr},
    };
    struct Ranges {
        const char* what;
        double v0, v1, z0, z1; // V (radians) and Z ranges of the strategy, also the spiral's Z
        bool forward;          // the ranges the pattern counts over run forward and are above 0
        std::size_t alongV;    // points of a pass along V
    } const ranges[] = {
        {"forward", 0.0, 1.0, 0.0, 10.0, true, 12},
        // V from 10 to 0 stays reversed after the step back by 2 pi: 3.717 .. 0.
        {"reversed", 10.0, 0.0, 10.0, 0.0, false, 2},
        {"of 0", 1.0, 1.0, 5.0, 5.0, false, 2},
    };
    struct Pattern {
        const char* what;
        uint8_t direction, mode;
    } const patterns[] = {
        {"along V zig-zag", MS_ALONG_V, 0}, {"along V one way", MS_ALONG_V, 1},
        {"along Z zig-zag", MS_ALONG_Z, 0}, {"along Z one way", MS_ALONG_Z, 1},
        {"spiral", MS_SPIRAL, 0},
    };
    for (const Pattern& pattern : patterns) {
        for (const Ranges& r : ranges) {
            for (const Step& step : steps) {
                SCOPED_TRACE(testing::Message() << pattern.what << ", range " << r.what << ", dv " << step.dv);
                ScanBox(50.0, 0.0, kTwoPi, -20.0, 30.0);
                SetDefaultStrategy(st);
                st.direction = pattern.direction;
                st.directionMode = pattern.mode;
                st.allV = st.allZ = st.spiralAllZ = 0;
                st.vStart = r.v0;
                st.vEnd = r.v1;
                st.zStart = st.spiralZStart = r.z0;
                st.zEnd = st.spiralZEnd = r.z1;
                st.stepAcross = step.dv;
                const bool refused = step.shown != nullptr && r.forward;
                DistrVector<DPOLARf3> path;
                path.PushBack(DPOLARf3{1, 2, 3, DP_PASS_START});
                ScriptedUserInterface ui;
                if (refused) {
                    const std::string message = std::string("The raw tool path cannot be made: with a step across of ") +
                                                step.shown +
                                                " mm it would get more than 50000000 points over this scan and these "
                                                "ranges.";
                    ui.ExpectMessage(message);
                    EXPECT_TRUE(Raw().empty());
                    EXPECT_EQ(BuildToolPath(mesh, st, cnc, path), 1);
                    EXPECT_EQ(ui.Messages().size(), 1u);
                    if (!ui.Messages().empty()) {
                        EXPECT_EQ(ui.Messages()[0].text, message);
                        EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
                    }
                    EXPECT_EQ(path.Size(), 1);
                    EXPECT_EQ(+path[0].Z, 3.0);
                    continue;
                }
                const Points p = Raw();
                // The fewest passes or turns.
                const std::size_t fewest = pattern.direction == MS_ALONG_V ? 2 * r.alongV
                                           : pattern.direction == MS_ALONG_Z ? 2 * 2
                                                                             : 73;
                ASSERT_EQ(p.size(), fewest);
                // From the start of each range to its end: the first and the last point.
                if (pattern.direction == MS_SPIRAL) {
                    EXPECT_EQ(+p.front().Z, r.z0); // the default starts at the spiral's Z start
                    EXPECT_NEAR(p.back().Z, r.z1, 1e-9);
                } else {
                    const double v0 = r.v0 > r.v1 ? r.v0 - kTwoPi : r.v0;
                    EXPECT_NEAR(p.front().V, v0, 1e-9);
                    EXPECT_EQ(+p.front().Z, r.z0);
                    const DPOLARf3& last = p.back();
                    const bool backAlongV = pattern.direction == MS_ALONG_V && pattern.mode == 0;
                    EXPECT_NEAR(last.V, backAlongV ? v0 : r.v1, 1e-9);
                    EXPECT_EQ(+last.Z, pattern.direction == MS_ALONG_Z && pattern.mode == 0 ? r.z0 : r.z1);
                }
                EXPECT_EQ(BuildToolPath(mesh, st, cnc, path), 0);
                EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
                EXPECT_GE(path.Size(), static_cast<int>(p.size()));
            }
        }
    }
}

TEST_F(Patterns, NoPatternForDirectionThree)
{
    st.direction = MS_NO_PATTERN;
    EXPECT_TRUE(Raw().empty());
    DistrVector<DPOLARf3> path;
    path.PushBack(DPOLARf3{1, 2, 3, 1});
    EXPECT_EQ(BuildToolPath(mesh, st, cnc, path), 1);
    ASSERT_EQ(path.Size(), 1);
    EXPECT_EQ(+path[0].Z, 3.0);
}

TEST_F(Patterns, PatternTooLargeToHoldGivesNone)
{
    st.direction = MS_ALONG_V;
    st.stepAcross = 1e-12;
    st.zStart = 0;
    st.zEnd = 100;
    EXPECT_TRUE(Raw().empty());
    st.direction = MS_SPIRAL;
    st.spiralZStart = 0;
    st.spiralZEnd = 100;
    EXPECT_TRUE(Raw().empty());
}

// ---- Densifying ----

class Densify : public Patterns {
protected:
    DistrVector<DPOLARf3> Build()
    {
        DistrVector<DPOLARf3> path;
        EXPECT_EQ(BuildToolPath(mesh, st, cnc, path), 0);
        return path;
    }
};

TEST_F(Densify, LongMoveAlongZGetsPointsInBetween)
{
    st.direction = MS_ALONG_Z;
    st.directionMode = 1;
    st.vStart = 0;
    st.vEnd = 0.2; // 2 passes
    st.zStart = 0;
    st.zEnd = 250;
    st.stepAcross = 5;
    st.stepAlong = 1;
    // A mill: L = 100, m = 2, one point in the middle of each pass.
    DistrVector<DPOLARf3> p = Build();
    ASSERT_EQ(p.Size(), 6);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(p[3 * pass].flags, 0x09);
        EXPECT_EQ(+p[3 * pass + 1].Z, 125.0);
        EXPECT_EQ(+p[3 * pass + 1].V, +p[3 * pass].V);
        EXPECT_EQ(+p[3 * pass + 1].R, 52.0);
        EXPECT_EQ(p[3 * pass + 1].flags, 0);
        EXPECT_EQ(p[3 * pass + 2].flags, 0x08);
    }
    // The core drill: L = du, 249 points per pass, and every point is a plunge of its own.
    cnc.toolType = 'C';
    p = Build();
    ASSERT_EQ(p.Size(), 2 * 251);
    for (int i = 0; i < p.Size(); ++i) {
        EXPECT_EQ(p[i].flags, DP_PASS_START) << i;
        EXPECT_NEAR(p[i].Z, i % 251, 1e-9) << i;
    }
}

TEST_F(Densify, InsertedPointsFollowTheArcInV)
{
    // Radius 2000: a 5-degree step is a chord of 174.4 mm; with du = 0.5 (L = 50) m = 3.
    ScanBox(1998, 0, kTwoPi, -20, 30);
    st.direction = MS_ALONG_V;
    st.directionMode = 1;
    st.vStart = 0;
    st.vEnd = 10 * kDeg;
    st.zStart = 0;
    st.zEnd = 0;
    st.stepAlong = 0.5;
    const DistrVector<DPOLARf3> p = Build();
    ASSERT_EQ(p.Size(), 2 * (3 + 2 * 2));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(+p[i].R, 2000.0);
        EXPECT_NEAR(p[i].V, i * 5 * kDeg / 3, 1e-9);
        EXPECT_EQ(p[i].flags, i == 0 ? 0x09 : (i == 6 ? 0x08 : 0)) << i;
    }
}

struct DensifyCase {
    const char* what;
    uint8_t direction, mode;
    char tool;
    bool closed;
    double rmax, du;
};

// For every pattern, tool and scan: the raw points appear in order, between two raw points of a
// pass lie the m - 1 points at t = j / m (m = distance / L rounded down), a pass start never gets
// points in front of it, and the core drill's points are all pass starts.
TEST_F(Densify, PathHoldsTheRawPointsAndTheEvenlySpacedOnesBetween)
{
    const DensifyCase table[] = {
        {"along V zig-zag, mill, closed", MS_ALONG_V, 0, 'R', true, 1500, 0.3},
        {"along V one way, saw, open", MS_ALONG_V, 1, 'S', false, 1500, 0.2},
        {"along V zig-zag, core drill, open", MS_ALONG_V, 0, 'C', false, 60, 2},
        {"along Z zig-zag, mill, closed", MS_ALONG_Z, 0, 'R', true, 40, 0.05},
        {"along Z one way, core drill, closed", MS_ALONG_Z, 1, 'C', true, 40, 0.5},
        {"along Z zig-zag, saw, open", MS_ALONG_Z, 0, 'S', false, 40, 0.1},
        {"spiral, mill", MS_SPIRAL, 0, 'R', true, 1500, 0.1},
        {"spiral, core drill", MS_SPIRAL, 0, 'C', true, 30, 0.4},
    };
    for (const DensifyCase& c : table) {
        SCOPED_TRACE(c.what);
        ScanBox(c.rmax, 0, c.closed ? kTwoPi : 2.0, -50, 60);
        SetDefaultStrategy(st);
        st.direction = c.direction;
        st.directionMode = c.mode;
        st.stepAlong = c.du;
        st.stepAcross = 7;
        cnc.toolType = c.tool;
        const Points raw = Raw();
        ASSERT_FALSE(raw.empty());
        const DistrVector<DPOLARf3> p = Build();
        const bool drill = c.tool == 'C';
        const double L = drill ? c.du : 100 * c.du;

        int at = 0;
        for (std::size_t k = 0; k < raw.size(); ++k) {
            ASSERT_LT(at, p.Size());
            const DPOLARf3 q = p[at];
            EXPECT_EQ(+q.V, +raw[k].V);
            EXPECT_EQ(+q.R, +raw[k].R);
            EXPECT_EQ(+q.Z, +raw[k].Z);
            EXPECT_EQ(q.flags, drill ? DP_PASS_START : raw[k].flags);
            ++at;
            if (k + 1 == raw.size()) break;
            const DPOLARf3 a = raw[k], b = raw[k + 1];
            int m = 1;
            if (!(b.flags & DP_PASS_START)) {
                const double d = std::sqrt(std::pow(b.R * std::cos(b.V) - a.R * std::cos(a.V), 2) +
                                           std::pow(b.R * std::sin(b.V) - a.R * std::sin(a.V), 2) +
                                           std::pow(b.Z - a.Z, 2));
                if (d > L) m = static_cast<int>(d / L);
            }
            for (int j = 1; j < m; ++j, ++at) {
                ASSERT_LT(at, p.Size());
                const DPOLARf3 q2 = p[at];
                const double t = static_cast<double>(j) / m;
                ASSERT_NEAR(q2.V, a.V + t * (b.V - a.V), 1e-9);
                ASSERT_NEAR(q2.R, a.R + t * (b.R - a.R), 1e-9);
                ASSERT_NEAR(q2.Z, a.Z + t * (b.Z - a.Z), 1e-9);
                ASSERT_EQ(q2.flags, drill ? DP_PASS_START : 0);
            }
        }
        EXPECT_EQ(at, p.Size());
        EXPECT_GT(p.Size(), static_cast<int>(raw.size())); // every case inserts somewhere
    }
}

TEST_F(Densify, StepAlongThatIsNotAboveZeroIsRefused)
{
    st.direction = MS_ALONG_Z;
    st.layers = 1;
    for (double du : {0.0, -1.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(du);
        st.stepAlong = du;
        DistrVector<DPOLARf3> path;
        path.PushBack(DPOLARf3{1, 2, 3, 1});
        ScriptedUserInterface ui;
        ui.ExpectMessage("step along the path");
        EXPECT_EQ(BuildToolPath(mesh, st, cnc, path), 1);
        EXPECT_EQ(path.Size(), 1);
    }
    EXPECT_EQ(st.layers, 1);
}

TEST_F(Densify, StepAlongTooSmallForThePathIsRefusedBeforeBuilding)
{
    st.direction = MS_ALONG_Z;
    st.zStart = 0;
    st.zEnd = 100;
    st.vStart = 0;
    st.vEnd = 1;
    cnc.toolType = 'C';
    st.stepAlong = 1e-9; // 1e11 points per pass
    DistrVector<DPOLARf3> path;
    ScriptedUserInterface ui;
    ui.ExpectMessage("too small");
    EXPECT_EQ(BuildToolPath(mesh, st, cnc, path), 1);
    EXPECT_EQ(path.Size(), 0);
}

// A lowered limit of a path holds for the densifying as for the compensation and the layers:
// the core drill's path (a point every du) is built up to a limit of its own size, refused with
// the message below it (also where the raw points alone pass it), and the path is left as it was.
TEST_F(Densify, LoweredLimitOfAPathHoldsForTheDensifiedPath)
{
    struct RestoreLimit {
        ~RestoreLimit() { SetPathPointLimit(0); }
    } restore;
    st.direction = MS_ALONG_Z;
    st.allV = 1;
    st.allZ = 1;
    st.stepAlong = 1;
    cnc.toolType = 'C';
    const long long raw = static_cast<long long>(Raw().size());
    const long long n = Build().Size();
    ASSERT_GT(n, raw + 100);
    EXPECT_EQ(SetPathPointLimit(n), MAX_PATH_POINTS);
    EXPECT_EQ(Build().Size(), n);
    for (const long long limit : {n - 1, raw - 1}) {
        SCOPED_TRACE(limit);
        SetPathPointLimit(limit);
        DistrVector<DPOLARf3> path;
        path.PushBack(DPOLARf3{1, 2, 3, 1});
        ScriptedUserInterface ui;
        ui.ExpectMessage("The step along the path (du) of 1 mm is too small for this tool path: it would get more "
                         "than " +
                         std::to_string(limit) + " points");
        EXPECT_EQ(BuildToolPath(mesh, st, cnc, path), 1);
        ASSERT_EQ(path.Size(), 1);
        EXPECT_EQ(+path[0].Z, 3.0);
    }
}

} // namespace

// The boxes of a scan without points (the empty boxes, radius and heights of -3.4e38 and
// +3.4e38) and far out ones: quotients far below or above the range of a count are never
// converted to an integer (the sanitizer build checks the conversions); the builder makes no
// path, or one of finite points within its limits, and never crashes.
TEST_F(Patterns, EmptyAndExtremeBoxesGiveNoCountOutOfRange)
{
    const double big = 3.4028234663852886e38;
    struct Box {
        const char* what;
        double rmax, v0, v1, z0, z1;
    } boxes[] = {
        {"empty scan", -big, 0, kTwoPi, big, -big},
        {"empty scan, open", -big, big, -big, big, -big},
        {"radius far out", big, 0, 1, -big, big},
        {"tiny radius", 1e-300, 0, 1, 0, 10},
    };
    for (const Box& b : boxes) {
        for (int direction : {MS_ALONG_V, MS_ALONG_Z, MS_SPIRAL}) {
            for (int all : {0, 1}) {
                SCOPED_TRACE(std::string(b.what) + " direction " + std::to_string(direction) + " all " +
                             std::to_string(all));
                ScanBox(b.rmax, b.v0, b.v1, b.z0, b.z1);
                SetDefaultStrategy(st);
                st.direction = static_cast<uint8_t>(direction);
                st.allV = st.allZ = st.spiralAllZ = static_cast<uint8_t>(all);
                st.vStart = -1e300;
                st.vEnd = 1e300;
                st.zStart = -big;
                st.zEnd = big;
                ScriptedUserInterface ui;
                ui.AllowAnyMessage();
                DistrVector<DPOLARf3> path;
                const int r = BuildToolPath(mesh, st, cnc, path);
                if (r != 0) {
                    EXPECT_EQ(path.Size(), 0);
                    continue;
                }
                EXPECT_LE(path.Size(), MAX_PATH_POINTS);
            }
        }
    }
}

// Every way the raw path builder can fail to make a path is said in a message, and the path is
// left as it was.
TEST_F(Patterns, EveryRefusalOfThePathBuilderIsReported)
{
    const char* tooMany = "The raw tool path cannot be made: with a step across of ";
    const char* notFinite = "The raw tool path cannot be made: its positions are not finite numbers (the ranges of "
                            "the machining strategy or the rawstock are too large).";
    struct Case {
        const char* what;
        uint8_t direction, mode;
        double rmax; // the scan's largest radius
        std::function<void(T_STRATEGY&, Cnc&)> set;
        std::string message;
    } cases[] = {
        {"along V zig-zag, step across 1e-6", MS_ALONG_V, 0, 50.0, [](T_STRATEGY& s, Cnc&) { s.stepAcross = 1e-6; },
         std::string(tooMany) + "1e-06 mm it would get more than 50000000 points over this scan and these ranges."},
        {"along V one way, step across 1e-6", MS_ALONG_V, 1, 50.0, [](T_STRATEGY& s, Cnc&) { s.stepAcross = 1e-6; },
         std::string(tooMany) + "1e-06 mm"},
        {"along V, V range of 1e300 radians", MS_ALONG_V, 1, 50.0,
         [](T_STRATEGY& s, Cnc&) { s.allV = 0; s.vStart = 0; s.vEnd = 1e300; }, tooMany},
        {"along Z, step across 1e-6", MS_ALONG_Z, 0, 50.0, [](T_STRATEGY& s, Cnc&) { s.stepAcross = 1e-6; },
         std::string(tooMany) + "1e-06 mm"},
        {"along Z one way on a scan 1.13e15 from the axis", MS_ALONG_Z, 1, 8e14 * std::sqrt(2.0),
         [](T_STRATEGY&, Cnc&) {},
         std::string(tooMany) + "5 mm"},
        {"spiral, step across 1e-6", MS_SPIRAL, 0, 50.0, [](T_STRATEGY& s, Cnc&) { s.stepAcross = 1e-6; },
         std::string(tooMany) + "1e-06 mm"},
        {"spiral on a scan 1.13e15 from the axis, step along 1", MS_SPIRAL, 0, 8e14 * std::sqrt(2.0),
         [](T_STRATEGY&, Cnc&) {},
         "The step along the path (du) of 1 mm is too small for this tool path: it would get more than 150000000 "
         "points"},
        {"along V, Z range beyond the doubles", MS_ALONG_V, 1, 50.0,
         [](T_STRATEGY& s, Cnc&) { s.allZ = 0; s.zStart = -1e308; s.zEnd = 1e308; }, notFinite},
        {"spiral, Z range beyond the doubles", MS_SPIRAL, 0, 50.0,
         [](T_STRATEGY& s, Cnc&) { s.spiralAllZ = 0; s.spiralZStart = -1e308; s.spiralZEnd = 1e308; },
         notFinite},
        {"along Z, box rawstock beyond the doubles", MS_ALONG_Z, 0, 50.0,
         [](T_STRATEGY&, Cnc& c) { c.boxStock = 1; c.addX = 1e308; c.addY = 1e308; }, notFinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanBox(c.rmax, 0.0, kTwoPi, -20.0, 30.0);
        SetDefaultStrategy(st);
        st.direction = c.direction;
        st.directionMode = c.mode;
        cnc.boxStock = 0;
        c.set(st, cnc);
        DistrVector<DPOLARf3> path;
        path.PushBack(DPOLARf3{1, 2, 3, DP_PASS_START});
        ScriptedUserInterface ui;
        ui.ExpectMessage(c.message);
        EXPECT_EQ(BuildToolPath(mesh, st, cnc, path), 1);
        ASSERT_EQ(ui.Messages().size(), 1u);
        EXPECT_EQ(ui.Messages()[0].text.rfind(c.message, 0), 0u) << ui.Messages()[0].text;
        EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
        ASSERT_EQ(path.Size(), 1);
        EXPECT_EQ(+path[0].Z, 3.0);
    }
}

// Ranges far out where the spacing of doubles (1/64 mm at 1e14, 1/8 mm at 1e15) is above the steps
// across and along: every pattern is made by counted loops and ends with the hand-counted number
// of raw points, all finite and within the range.
TEST_F(Patterns, PatternsFarOutWhereTheStepsAreBelowTheSpacingOfDoublesEnd)
{
    struct Range {
        double z0, z1;
    } ranges[] = {{1e14, 1e14 + 1}, {1e15 - 1, 1e15}, {-1e15, -1e15 + 1}};
    struct Pattern {
        uint8_t direction, mode;
        std::size_t rawPoints;
    } patterns[] = {
        // 21 passes of 73 points (Z range 1 / 0.05 + 1, 360 degrees in steps of 5).
        {MS_ALONG_V, 0, 21 * 73},
        {MS_ALONG_V, 1, 21 * 73},
        // 6.283185308 / (2 * 0.05 / 50) + 1 = 3142 passes, the one at 2 pi left out, 2 points each.
        {MS_ALONG_Z, 0, 2 * 3141},
        {MS_ALONG_Z, 1, 2 * 3141},
        // 20 turns of 72 points and the start point.
        {MS_SPIRAL, 0, 20 * 72 + 1},
    };
    for (const Range& r : ranges) {
        for (const Pattern& p : patterns) {
            SCOPED_TRACE(testing::Message() << "Z " << r.z0 << " direction " << int(p.direction) << " mode "
                                            << int(p.mode));
            ScanBox(50.0, 0.0, kTwoPi, r.z0, r.z1);
            SetDefaultStrategy(st);
            st.direction = p.direction;
            st.directionMode = p.mode;
            st.stepAlong = 0.01;
            st.stepAcross = 0.05;
            const Points raw = Raw();
            ASSERT_EQ(raw.size(), p.rawPoints);
            ScriptedUserInterface ui;
            DistrVector<DPOLARf3> path;
            ASSERT_EQ(BuildToolPath(mesh, st, cnc, path), 0);
            EXPECT_TRUE(ui.Messages().empty());
            ASSERT_GE(path.Size(), static_cast<int>(raw.size()));
            for (int i = 0; i < path.Size(); ++i) {
                const DPOLARf3 q = path[i];
                ASSERT_TRUE(std::isfinite(q.V) && std::isfinite(q.R) && std::isfinite(q.Z)) << i;
                ASSERT_GE(q.Z, r.z0) << i;
                ASSERT_LE(q.Z, r.z1) << i;
                ASSERT_EQ(q.R, 52.0) << i;
            }
        }
    }
}
