// Depth layers, pass linking, the temporary layer file, first-section layers and core-drill
// plunging. Expected paths are worked out by hand from the layer geometry: a cylinder scan of
// radius 20 (cylinder rawstock radius 20 + allowance), stop radius 8, layer depth 5 -> 3 layers
// of 4 mm, start height 3.

#include "lathe/Lathelayer.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Progressbar.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathepath.h"
#include "tests/lathe/LayerTestKit.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRandom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- Stand-in link compensation: records its calls and puts one low point in the middle ----

std::vector<std::pair<DPOLARf3, DPOLARf3>> g_links;
double g_linkMidR = 5.0;
int g_linkResult = 0;

int StandInLink(DistrVector<DPOLARf3>& link, int showProgress)
{
    EXPECT_EQ(showProgress, 0);
    EXPECT_EQ(link.Size(), 2);
    const DPOLARf3 a = link.At(0), b = link.At(1);
    g_links.emplace_back(a, b);
    if (g_linkResult != 0) return g_linkResult;
    link.Clear();
    link.PushBack(DPOLARf3{a.V, a.R, a.Z, DP_PASS_START});
    link.PushBack(DPOLARf3{(a.V + b.V) / 2, g_linkMidR, (a.Z + b.Z) / 2, 0});
    link.PushBack(b);
    return 0;
}

struct Pt {
    double V, R, Z;
    int flags;
    bool operator==(const Pt&) const = default;
};

DistrVector<DPOLARf3> PathOf(const std::vector<Pt>& pts)
{
    DistrVector<DPOLARf3> p;
    for (const Pt& q : pts) p.PushBack(DPOLARf3{q.V, q.R, q.Z, static_cast<unsigned char>(q.flags)});
    return p;
}

std::vector<Pt> PointsOf(const DistrVector<DPOLARf3>& p)
{
    std::vector<Pt> v;
    for (int i = 0; i < p.Size(); ++i) v.push_back(Pt{p.At(i).V, p.At(i).R, p.At(i).Z, p.At(i).flags});
    return v;
}

void ExpectPath(const DistrVector<DPOLARf3>& got, const std::vector<Pt>& want, double tol = 1e-9)
{
    ASSERT_EQ(got.Size(), static_cast<int>(want.size()));
    for (int i = 0; i < got.Size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_NEAR(got.At(i).V, want[i].V, tol);
        EXPECT_NEAR(got.At(i).R, want[i].R, tol);
        EXPECT_NEAR(got.At(i).Z, want[i].Z, tol);
        EXPECT_EQ(got.At(i).flags, want[i].flags);
    }
}

class LayerTest : public ::testing::Test {
protected:
    ScriptedUserInterface ui;
    TempFolder tmp{"kl_layer"};
    EnvScope tmpdir{"TMPDIR", tmp.path.string()}; // the layer files go there
    CTriangleMesh mesh;
    Cnc cnc;
    T_STRATEGY st{};

    void SetUp() override
    {
        mesh.EnableCylinderBox();
        // Four sides: the corners lie on radius 20 exactly, so the stock radius is exactly 20.
        BuildCylinder(mesh, 20.0, 0.0, 10.0, 4, 2, true);
        ASSERT_EQ(mesh.GetCylBoxMax().x, 20.0);
        cnc.toolType = 'R';
        cnc.boxStock = 0;
        cnc.stockAllowance = 0.0;
        cnc.addX = 0.0;
        cnc.addY = 0.0;
        cnc.stopRadius = 8.0;
        cnc.startHeight = 3.0;
        cnc.drillDepth = 2.0;
        SetDefaultStrategy(st);
        st.direction = MS_ALONG_V;
        st.layers = 1;
        st.firstSectionOnly = 0;
        st.layerDepth = 5.0;
        st.directionMode = 0;
        st.stepAcross = 0.5;
        g_links.clear();
        g_linkMidR = 5.0;
        g_linkResult = 0;
        SetLayerLinkCompensation(&StandInLink);
    }
    void TearDown() override
    {
        EndLayering();
        SetLayerLinkCompensation(nullptr);
    }
    // Temporary layer files in the temporary folder.
    int LayerFiles() const
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("VLX", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".TMP") ++n;
        }
        return n;
    }
};

// ---- Layer count and thickness, rawstock ----

TEST_F(LayerTest, LayerCountAndThickness)
{
    struct {
        double allowance, stop, depth;
        int L;
        double ld;
    } const table[] = {
        {0.0, 8.0, 5.0, 3, 4.0},    // 12 mm in layers of at most 5: 3 of 4
        {0.0, 10.0, 5.0, 2, 5.0},   // exactly two layers
        {0.0, 17.0, 5.0, 1, 3.0},   // less than one layer depth: one layer
        {0.0, 20.0, 5.0, 1, 0.0},   // no depth: still one layer
        {0.0, 25.0, 5.0, 1, -5.0},  // stop beyond the stock: one layer
        {2.5, 8.0, 0.5, 29, 0.5},   // 14.5 mm in half millimetres
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.stop);
        cnc.stockAllowance = c.allowance;
        cnc.stopRadius = c.stop;
        st.layerDepth = c.depth;
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        EXPECT_EQ(LayeringCount(), c.L);
        EXPECT_NEAR(LayerThickness(), c.ld, 1e-9);
        EXPECT_EQ(LayerFiles(), 1);
        EndLayering();
        EXPECT_EQ(LayerFiles(), 0);
    }
    // Box rawstock: the diagonal of the scan's box corner radius plus half the additions.
    cnc.boxStock = 1;
    cnc.addX = 2.0;
    cnc.addY = 4.0;
    cnc.stopRadius = 8.0;
    st.layerDepth = 5.0;
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    const double M = mesh.MaxRadius();
    const double depth = std::hypot(M + 1.0, M + 2.0) - 8.0;
    EXPECT_EQ(LayeringCount(), static_cast<int>(std::ceil(depth / 5.0)));
    EXPECT_NEAR(LayerThickness(), depth / LayeringCount(), 1e-9);
}

TEST_F(LayerTest, LayerDepthOfZeroOrLessIsRefusedWithoutAFile)
{
    for (double d : {0.0, -1.0, double(NAN), double(INFINITY)}) {
        SCOPED_TRACE(d);
        for (int firstOnly : {0, 1}) {
            st.layerDepth = d;
            st.firstSectionOnly = static_cast<uint8_t>(firstOnly);
            ui.ExpectMessage("Not valid layer depth!");
            EXPECT_EQ(BeginLayerMilling(&mesh, st, cnc), 1);
            EXPECT_EQ(LayerFiles(), 0);
            EXPECT_TRUE(LayerTempFileName().empty());
        }
    }
    // The first-section routine refuses it too when reached without the start.
    st.layerDepth = 0.0;
    st.firstSectionOnly = 1;
    ui.ExpectMessage("Not valid layer depth!");
    BeginLayerMilling(&mesh, st, cnc);
    DistrVector<DPOLARf3> path = PathOf({{0, 10, 0, 1}, {1, 10, 0, 8}});
    ui.ExpectMessage("Not valid layer depth!");
    EXPECT_EQ(LayerToolPathAlt(path), 1);
    EXPECT_EQ(path.Size(), 2);
}

TEST_F(LayerTest, LinksOnlyBothWaysWithoutSawAndNotFirstSectionOnly)
{
    struct {
        int mode;
        char tool;
        int firstOnly;
        bool links;
        int files;
    } const table[] = {
        {0, 'R', 0, true, 1}, {1, 'R', 0, false, 1}, {2, 'R', 0, false, 1},
        {0, 'S', 0, false, 1}, {0, 'R', 1, false, 0},
    };
    for (const auto& c : table) {
        st.directionMode = static_cast<uint8_t>(c.mode);
        st.firstSectionOnly = static_cast<uint8_t>(c.firstOnly);
        st.stepAcross = 0.7;
        cnc.toolType = c.tool;
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        EXPECT_EQ(LayerLinksOn(), c.links);
        EXPECT_EQ(LayerPasses() != nullptr, c.links);
        if (c.links) {
            EXPECT_NEAR(LayerLinkLimit(), 2.1 * 2.1, 1e-12);
        }
        EXPECT_EQ(LayerFiles(), c.files);
        EndLayering();
    }
}

TEST_F(LayerTest, StockRadiusAtAngle)
{
    // Cylinder rawstock: the same radius at every angle.
    cnc.stockAllowance = 1.5;
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    for (double V : {0.0, 1.0, -2.0, 7.0}) EXPECT_NEAR(StockRadiusAtAngle(V), 21.5, 1e-9);
    EndLayering();

    // Box rawstock over a box scan: x -11 .. 21, y -7 .. 17 with the additions.
    CTriangleMesh box;
    BuildCube(box, CVec3(-10, -5, 0), CVec3(20, 15, 10));
    cnc.boxStock = 1;
    cnc.addX = 2.0;
    cnc.addY = 4.0;
    ASSERT_EQ(BeginLayerMilling(&box, st, cnc), 0);
    struct {
        double V, R;
    } const table[] = {
        {0.0, 21.0},                       // +x
        {kPi, 11.0},                       // -x
        {kPi / 2, 17.0},                   // +y
        {-kPi / 2, 7.0},                   // -y
        {kPi / 4, 17.0 * std::sqrt(2.0)},  // the y side comes first
        {-kPi / 4, 7.0 * std::sqrt(2.0)},
        {3 * kPi / 4, 11.0 * std::sqrt(2.0)},
        {std::atan2(17.0, 21.0), std::hypot(17.0, 21.0)}, // the corner
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.V);
        EXPECT_NEAR(StockRadiusAtAngle(c.V), c.R, 1e-9);
    }
}

TEST_F(LayerTest, IntersectSegmentLevel)
{
    struct {
        double la, lb, pa, pb;  // level and path radii at A and B
        bool crosses;
        double t;
    } const table[] = {
        {10, 10, 12, 8, true, 0.5},
        {10, 10, 14, 9, true, 0.8},
        {10, 12, 14, 8, true, 0.5},       // a sloping level
        {10, 10, 12, 11, false, 0},       // both above
        {10, 10, 8, 9, false, 0},         // both below
        {10, 10, 10, 8, false, 0},        // starts on the level: t = 0
        {10, 10, 12, 10, false, 0},       // ends on the level: t = 1
        {10, 10, 10.000001, 9.999999, false, 0}, // both within 1e-5
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.pa);
        const DPOLARf3 LA{1, c.la, 2, 0}, LB{3, c.lb, 6, 0}, PA{1, c.pa, 2, 1}, PB{3, c.pb, 6, 8};
        DPOLARf3 out{};
        ASSERT_EQ(IntersectSegmentLevel(LA, LB, PA, PB, out), c.crosses);
        if (!c.crosses) continue;
        EXPECT_NEAR(out.V, 1 + 2 * c.t, 1e-12);
        EXPECT_NEAR(out.Z, 2 + 4 * c.t, 1e-12);
        EXPECT_NEAR(out.R, c.la + c.t * (c.lb - c.la), 1e-12);
        EXPECT_EQ(out.flags, 0);
    }
}

// ---- Whole layering, worked out by hand ----

// One pass along V at Z 5, 6 mm below the stop... R = 10 throughout: deeper than layers 0 and
// 1 (clamped to their bottoms 16 and 12), inside layer 2 (12 .. 8).
std::vector<Pt> FlatPass() { return {{0, 10, 5, 1}, {0.25, 10, 5, 0}, {0.5, 10, 5, 0}, {0.75, 10, 5, 0}, {1, 10, 5, 8}}; }

TEST_F(LayerTest, LayersClampToTheirBottomAndAlternateDirection)
{
    struct {
        int mode;
        std::vector<Pt> want;
    } const table[] = {
        {0,  // both ways: layer 1 runs backwards
         {{0, 23, 5, 3}, {0, 20, 5, 0}, {0, 16, 5, 0}, {1, 16, 5, 8},
          {1, 19, 5, 3}, {1, 16, 5, 0}, {1, 12, 5, 0}, {0, 12, 5, 8},
          {0, 15, 5, 3}, {0, 12, 5, 0}, {0, 10, 5, 0}, {1, 10, 5, 8}}},
        {1,  // one way
         {{0, 23, 5, 3}, {0, 20, 5, 0}, {0, 16, 5, 0}, {1, 16, 5, 8},
          {0, 19, 5, 3}, {0, 16, 5, 0}, {0, 12, 5, 0}, {1, 12, 5, 8},
          {0, 15, 5, 3}, {0, 12, 5, 0}, {0, 10, 5, 0}, {1, 10, 5, 8}}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.mode);
        st.directionMode = static_cast<uint8_t>(c.mode);
        DistrVector<DPOLARf3> path = PathOf(FlatPass());
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        ASSERT_EQ(LayeringCount(), 3);
        const std::string file = LayerTempFileName();
        EXPECT_TRUE(std::filesystem::exists(file));
        ASSERT_EQ(LayerToolPath(path), 0);
        ExpectPath(path, c.want);
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(LayerFiles(), 0);
        EXPECT_EQ(ui.ProgressVisible(), false);
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(LayerTest, SegmentsBelowTheBottomGiveClampedPointsWithoutFlags)
{
    // A bent pass with a kept point (0x04) in the middle: below layers 0 and 1 it is clamped
    // with flags 0; inside layer 2 it is cut as it is, with its flags.
    st.directionMode = 1;
    DistrVector<DPOLARf3> path = PathOf({{0, 10, 5, 1}, {0.5, 10, 6, 4}, {1, 10, 5, 8}});
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    ASSERT_EQ(LayerToolPath(path), 0);
    ExpectPath(path, {{0, 23, 5, 3}, {0, 20, 5, 0}, {0, 16, 5, 0}, {0.5, 16, 6, 0}, {1, 16, 5, 8},
                      {0, 19, 5, 3}, {0, 16, 5, 0}, {0, 12, 5, 0}, {0.5, 12, 6, 0}, {1, 12, 5, 8},
                      {0, 15, 5, 3}, {0, 12, 5, 0}, {0, 10, 5, 0}, {0.5, 10, 6, 4}, {1, 10, 5, 8}});
}

TEST_F(LayerTest, PartsAboveALayerTopAreLeftOut)
{
    // A ridge: up to 18 (inside layer 0 only), down to 10 between. Layer 0 sees it whole;
    // layers 1 and 2 only the two flanks that reach below their tops, as two passes.
    st.directionMode = 1;
    DistrVector<DPOLARf3> path = PathOf({{0, 10, 5, 1}, {1, 18, 5, 0}, {2, 10, 5, 8}});
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    ASSERT_EQ(LayerToolPath(path), 0);
    // Layer 1: top 16, bottom 12. Up the first flank the path leaves the layer bottom at
    // V = 0.25 and its top at V = 0.75; the second flank comes back in at V = 1.25 (a new pass,
    // entered from its approach point) and reaches the bottom at V = 1.75.
    // Layer 0: top 20, bottom 16; the ridge above 16 lies between V = 0.75 and 1.25.
    ExpectPath(path, {{0, 23, 5, 3}, {0, 20, 5, 0}, {0, 16, 5, 0}, {0.75, 16, 5, 0}, {1, 18, 5, 0},
                      {1.25, 16, 5, 0}, {2, 16, 5, 8},
                      {0, 19, 5, 3}, {0, 16, 5, 0}, {0, 12, 5, 0}, {0.25, 12, 5, 0}, {0.75, 16, 5, 8},
                      {1.25, 19, 5, 1}, {1.25, 16, 5, 0}, {1.75, 12, 5, 0}, {2, 12, 5, 8},
                      {0, 15, 5, 3}, {0, 12, 5, 0}, {0, 10, 5, 0}, {0.25, 12, 5, 8},
                      {1.75, 15, 5, 1}, {1.75, 12, 5, 0}, {2, 10, 5, 8}});
}

TEST_F(LayerTest, TinyLayerDepthOverAShallowPathLayersOnlyTheLayersItReaches)
{
    // 12 mm in layers of 1e-12 mm are 1.2e13 layers, far more than a path may hold, but a pass
    // lying 1e-9 mm below the stock reaches only the first thousand of them: those are layered,
    // at once, each clamped to its bottom and none below the pass.
    const double R = 20.0 - 1e-9;
    st.layerDepth = 1e-12;
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        st.directionMode = static_cast<uint8_t>(mode);
        DistrVector<DPOLARf3> path = PathOf({{0, R, 5, 1}, {0.5, R, 5, 0}, {1, R, 5, 8}});
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        EXPECT_NEAR(static_cast<double>(LayeringCount()), 1.2e13, 2.0);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(LayerToolPath(path), 0);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
        int layers = 0;
        for (int i = 0; i < path.Size(); ++i) {
            const DPOLARf3 p = path.At(i);
            if (p.flags & DP_LAYER_START) ++layers;
            if (p.flags & DP_PASS_START) continue; // the approach, start height above
            EXPECT_GE(double(p.R), R);
            EXPECT_LE(double(p.R), 20.0);
        }
        EXPECT_GE(layers, 999);
        EXPECT_LE(layers, 1001);
        EXPECT_EQ(LayerFiles(), 0);
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(LayerTest, PathAboveTheStockGivesNoPoints)
{
    DistrVector<DPOLARf3> path = PathOf({{0, 25, 5, 1}, {0.5, 21, 5, 0}, {1, 30, 5, 8}});
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    ASSERT_EQ(LayerToolPath(path), 0);
    EXPECT_EQ(path.Size(), 0);
    EXPECT_EQ(LayerFiles(), 0);
}

TEST_F(LayerTest, NoLayerGoesBelowItsBottom)
{
    // A pass that dives steeply from far above straight into a deep point: the entry from above
    // and every crossing stay within the layer.
    st.directionMode = 1;
    DistrVector<DPOLARf3> path = PathOf({{0, 1, 5, 1}, {0.1, 1, 5, 0}, {0.2, 30, 5, 8},
                                         {0.3, 0.5, 5, 1}, {0.4, 3, 7, 8}});
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    ASSERT_EQ(LayerToolPath(path), 0);
    int layer = -1;
    for (int i = 0; i < path.Size(); ++i) {
        const DPOLARf3 p = path.At(i);
        if (p.flags & DP_LAYER_START) ++layer;
        if (p.flags & DP_PASS_START) continue; // approach points
        SCOPED_TRACE(i);
        EXPECT_GE(double(p.R), 20.0 - (layer + 1) * 4.0 - 1e-9);
        EXPECT_LE(double(p.R), 20.0 - layer * 4.0 + 1e-9);
    }
    EXPECT_EQ(layer, 2);
}

// ---- Passes and links ----

// Two passes of three points in one layer, written through the file and read back.
TEST_F(LayerTest, ClosePassesAreLinked)
{
    const std::vector<Pt> A = {{0, 16, 5, 1}, {0.5, 16, 5, 0}, {1, 16, 5, 8}};
    struct {
        const char* name;
        std::vector<Pt> B;
        std::vector<double> order;  // V of the written points, approach and link included
        std::vector<int> flags;
        bool link;
    } const table[] = {
        {"as is", {{1.02, 16, 5.5, 1}, {1.5, 16, 5.5, 0}, {2, 16, 5.5, 8}},
         {0, 0, 0.5, 1, 1.01, 1.02, 1.5, 2}, {3, 0, 0, 8, 0, 0x48, 0, 8}, true},
        {"second reversed", {{2, 16, 5.5, 1}, {1.5, 16, 5.5, 0}, {1.02, 16, 5.5, 8}},
         {0, 0, 0.5, 1, 1.01, 1.02, 1.5, 2}, {3, 0, 0, 8, 0, 0x48, 0, 8}, true},
        {"first reversed", {{-0.02, 16, 5.5, 1}, {-0.5, 16, 5.5, 0}, {-1, 16, 5.5, 8}},
         {1, 1, 0.5, 0, -0.01, -0.02, -0.5, -1}, {0x0B, 8, 0, 8, 0, 0x48, 0, 8}, true},
        {"both reversed", {{-1, 16, 5.5, 1}, {-0.5, 16, 5.5, 0}, {-0.02, 16, 5.5, 8}},
         {1, 1, 0.5, 0, -0.01, -0.02, -0.5, -1}, {0x0B, 8, 0, 8, 0, 0x48, 0, 8}, true},
        {"far apart", {{1.2, 16, 5, 1}, {1.5, 16, 5, 0}, {2, 16, 5, 8}},
         {0, 0, 0.5, 1, 1.2, 1.2, 1.5, 2}, {3, 0, 0, 8, 1, 0, 0, 8}, false},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        g_links.clear();
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        ASSERT_TRUE(LayerLinksOn());
        std::vector<Pt> pts = A;
        pts.insert(pts.end(), c.B.begin(), c.B.end());
        LayerPath() = PathOf(pts);
        ASSERT_EQ(WriteLayerPasses(), 0);
        DistrVector<DPOLARf3> out;
        ASSERT_EQ(ReadBackToolPath(out), 0);
        EXPECT_EQ(LayerFiles(), 0);
        ASSERT_EQ(out.Size(), static_cast<int>(c.order.size()));
        for (int i = 0; i < out.Size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(out.At(i).V, c.order[i], 1e-12);
            EXPECT_EQ(out.At(i).flags, c.flags[i]);
        }
        EXPECT_NEAR(out.At(0).R, 19.0, 1e-12); // the approach point, start height above
        ASSERT_EQ(g_links.size(), c.link ? 1u : 0u);
        if (!c.link) continue;
        // The link runs from the last written point to the linked one; its low middle point is
        // lifted to the higher end.
        EXPECT_NEAR(g_links[0].first.V, out.At(3).V, 1e-12);
        EXPECT_NEAR(g_links[0].second.V, out.At(5).V, 1e-12);
        EXPECT_NEAR(out.At(4).R, 16.0, 1e-12);
    }
}

// The joins as a plain scan over every later pass, in table order.
void LinkPassesByScan(double limit)
{
    LAYER_PASS* t = LayerPasses();
    const int n = LayerPassCount();
    for (int i = 0; i + 1 < n; ++i) {
        if (t[i].count <= 1) continue;
        for (int j = i + 1; j < n; ++j) {
            if (t[j].count <= 1) continue;
            const DistrVector<DPOLARf3>& p = LayerPath();
            const DPOLARf3 si = p.At(t[i].start), ei = p.At(t[i].start + t[i].count - 1);
            const DPOLARf3 sj = p.At(t[j].start), ej = p.At(t[j].start + t[j].count - 1);
            if (PassEndDistanceSq(ei, sj) < limit)
                LinkPassAsIs(i, j);
            else if (PassEndDistanceSq(ei, ej) < limit)
                LinkPassReversed(i, j);
            else if (PassEndDistanceSq(si, sj) < limit)
                LinkPassReverseCurrent(i, j);
            else if (PassEndDistanceSq(si, ej) < limit)
                LinkPassReverseBoth(i, j);
            else
                continue;
            break;
        }
    }
}

TEST_F(LayerTest, LinkingFindsTheSameJoinsAsAScanOfEveryLaterPass)
{
    // Random layers of short passes crowded together, at ordinary radii and near the axis.
    unsigned seed = 12345;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) & 0xFFFF) / 65536.0;
    };
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        st.stepAcross = 0.1 + rnd() * 0.5;
        const double rLow = round % 4 == 0 ? 0.0 : 5.0;
        std::vector<Pt> pts;
        const int passes = 50 + static_cast<int>(rnd() * 300);
        for (int k = 0; k < passes; ++k) {
            const int count = 1 + static_cast<int>(rnd() * 4);
            double V = rnd() * 3.0, Z = rnd() * 20.0;
            for (int q = 0; q < count; ++q) {
                pts.push_back(Pt{V, rLow + rnd() * 20.0, Z, q == 0 ? DP_PASS_START : 0});
                V += (rnd() - 0.5) * 0.2;
                Z += (rnd() - 0.5) * 2.0;
            }
        }
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        LayerPath() = PathOf(pts);
        ASSERT_EQ(CollectPasses(), 0);
        LinkPassesByScan(LayerLinkLimit());
        const std::vector<Pt> want = PointsOf(LayerPath());
        std::vector<std::pair<int, int>> wantTable;
        for (int k = 0; k < LayerPassCount(); ++k) {
            const int start = LayerPasses()[k].start, count = LayerPasses()[k].count;
            wantTable.emplace_back(start, count);
        }

        LayerPath() = PathOf(pts);
        ASSERT_EQ(CollectPasses(), 0);
        LinkPasses();
        ExpectPath(LayerPath(), want, 0.0);
        for (int k = 0; k < LayerPassCount(); ++k) {
            const int start = LayerPasses()[k].start, count = LayerPasses()[k].count;
            const int spare = LayerPasses()[k].spare;
            EXPECT_EQ(start, wantTable[static_cast<std::size_t>(k)].first);
            EXPECT_EQ(count, wantTable[static_cast<std::size_t>(k)].second);
            EXPECT_EQ(spare, 0);
        }
        int links = 0;
        for (const Pt& q : want) links += (q.flags & DP_LINK) ? 1 : 0;
        if (round % 4 != 0) {
            EXPECT_GT(links, 0);
        }
        EndLayering();
    }
}

// The link limit is (3 dv)^2 for a step across of any sign: 0 (or one too small to square)
// joins nothing, a negative step joins as its size does, and one too large to square joins every
// pass to the next. Three passes along Z at one angle: the first ends 1 mm before the second
// starts, the second ends 51 mm before the third starts.
TEST_F(LayerTest, LinkLimitOfAStepAcrossOfAnySign)
{
    struct {
        double dv, limit;
        bool firstJoined, secondJoined;
    } const table[] = {
        {0.0, 0.0, false, false},
        {-1e-300, 0.0, false, false},
        {-0.3, 0.81, false, false},
        {-0.5, 2.25, true, false},
        {-2.0, 36.0, true, false},
        {-17.5, 2756.25, true, true},
        {-1e300, INFINITY, true, true},
        {1e300, INFINITY, true, true},
    };
    const std::vector<Pt> passes = {{0, 10, 0, 1}, {0, 10, 4, 8}, {0, 10, 5, 1},
                                    {0, 10, 9, 8}, {0, 10, 60, 1}, {0, 10, 70, 8}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.dv);
        st.stepAcross = c.dv;
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        ASSERT_TRUE(LayerLinksOn());
        EXPECT_DOUBLE_EQ(LayerLinkLimit(), c.limit);
        LayerPath() = PathOf(passes);
        ASSERT_EQ(CollectPasses(), 0);
        ASSERT_EQ(LayerPassCount(), 3);
        LinkPasses();
        // Joined as they lie: the next pass's first point becomes a link; the order stays.
        std::vector<Pt> want = passes;
        if (c.firstJoined) want[2].flags = DP_LINK | DP_PASS_END;
        if (c.secondJoined) want[4].flags = DP_LINK | DP_PASS_END;
        ExpectPath(LayerPath(), want, 0.0);
        EndLayering();
    }
}

TEST_F(LayerTest, LinkNeverBelowEitherEnd)
{
    // Ends at different radii; the compensated middle lies low (5), high (30) or between.
    for (double mid : {5.0, 14.0, 30.0}) {
        SCOPED_TRACE(mid);
        g_linkMidR = mid;
        g_links.clear();
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        LayerPath() = PathOf({{0, 13, 5, 1}, {1, 13, 5, 8}, {1.01, 17, 5.2, 1}, {2, 17, 5.2, 8}});
        ASSERT_EQ(WriteLayerPasses(), 0);
        DistrVector<DPOLARf3> out;
        ASSERT_EQ(ReadBackToolPath(out), 0);
        ASSERT_EQ(out.Size(), 6);
        ASSERT_EQ(g_links.size(), 1u);
        EXPECT_EQ(out.At(4).flags, 0x48);
        EXPECT_NEAR(out.At(3).R, std::max(mid, 17.0), 1e-12);
    }
}

TEST_F(LayerTest, PassDistanceUsesTheMeanRadius)
{
    struct {
        DPOLARf3 a, b;
        double d2;
    } const table[] = {
        {{0, 10, 0, 0}, {0.1, 30, 0, 0}, 4.0},       // (20 * 0.1)^2
        {{0, 10, 0, 0}, {0, 10, 3, 0}, 9.0},
        {{1, 16, 2, 0}, {0.5, 16, 5, 0}, 64.0 + 9.0},
    };
    for (const auto& c : table) EXPECT_NEAR(PassEndDistanceSq(c.a, c.b), c.d2, 1e-12);
}

TEST_F(LayerTest, TwentyThousandPassesAndNoMore)
{
    for (int passes : {LAYER_MAX_PASSES, LAYER_MAX_PASSES + 1}) {
        SCOPED_TRACE(passes);
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        DistrVector<DPOLARf3> layer;
        // One-point passes, and a last point that ends the last pass.
        for (int i = 0; i < passes; ++i) layer.PushBack(DPOLARf3{i * 0.001, 12, 5, DP_PASS_START});
        layer.PushBack(DPOLARf3{passes * 0.001, 12, 5, 0});
        LayerPath() = std::move(layer);
        if (passes > LAYER_MAX_PASSES) {
            ui.ExpectMessage("Too many links in data, max 20000");
            EXPECT_EQ(WriteLayerPasses(), 1);
            EndLayering();
            continue;
        }
        ASSERT_EQ(WriteLayerPasses(), 0);
        EXPECT_EQ(LayerPassCount(), LAYER_MAX_PASSES);
        EXPECT_EQ(LayerPointCounter(), 2 * LAYER_MAX_PASSES + 1); // an approach point before each
        EndLayering();
    }
    EXPECT_EQ(LayerFiles(), 0);
}

TEST_F(LayerTest, TooManyPassesFailTheLayeringAndLeaveNoFile)
{
    // 20001 dips below the stock surface in every layer.
    DistrVector<DPOLARf3> path;
    const int dips = LAYER_MAX_PASSES + 1;
    for (int i = 0; i < dips; ++i) {
        path.PushBack(DPOLARf3{i * 0.01, 10, 5, static_cast<unsigned char>(i == 0 ? DP_PASS_START : 0)});
        path.PushBack(DPOLARf3{i * 0.01 + 0.005, 25, 5, 0});
    }
    const std::vector<Pt> before = PointsOf(path);
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    ui.ExpectMessage("Too many links in data, max 20000");
    EXPECT_EQ(LayerToolPath(path), 1);
    EXPECT_EQ(LayerFiles(), 0);
    EXPECT_TRUE(LayerTempFileName().empty());
    EXPECT_EQ(LayerPasses(), nullptr);
    ExpectPath(path, before, 0.0);
}

TEST_F(LayerTest, FailedLinkCompensationFailsTheLayer)
{
    g_linkResult = 1;
    st.directionMode = 0;
    // Two dips close together: the second pass is linked to the first.
    DistrVector<DPOLARf3> path = PathOf({{0, 10, 5, 1}, {0.1, 10, 5, 0}, {0.12, 25, 5, 0}, {0.14, 10, 5, 0},
                                         {0.3, 10, 5, 8}});
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    EXPECT_EQ(LayerToolPath(path), 1);
    EXPECT_EQ(g_links.size(), 1u);
    EXPECT_EQ(LayerFiles(), 0);
}

TEST_F(LayerTest, ReversedLayersLeaveTheInputPathAsItWas)
{
    // Odd layers of direction mode 0 work on the reversed path; afterwards the input, flags and
    // all, is the same again, also when the layer fails.
    std::vector<Pt> pts = {{0, 10, 5, 1}, {0.5, 11, 5, 4}, {1, 10, 5, 8}, {1, 12, 6, 1}, {0, 9, 6, 8}};
    DistrVector<DPOLARf3> path = PathOf(pts);
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    ASSERT_EQ(LayerOnePass(1, path), 0);
    ExpectPath(path, pts, 0.0);
    EndLayering();
}

// ---- A compensated path over a surface ----

// The compensated surface of the stand-in: radius over (V, Z), between 8 and 17.6.
double Surface(double V, double Z) { return 12.0 + 4.0 * std::sin(2.0 * V) + 0.2 * Z; }

// Compensates a link onto the surface: halved until neighbouring points lie at most 0.5 apart.
int SurfaceLink(DistrVector<DPOLARf3>& link, int)
{
    const DPOLARf3 a = link.At(0), b = link.At(1);
    const double len = std::hypot((a.R + b.R) / 2 * (b.V - a.V), b.Z - a.Z);
    const int n = std::max(1, static_cast<int>(std::ceil(len / 0.5)));
    link.Clear();
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double V = a.V + t * (b.V - a.V), Z = a.Z + t * (b.Z - a.Z);
        link.PushBack(DPOLARf3{V, Surface(V, Z), Z, static_cast<unsigned char>(i == 0 ? DP_PASS_START : 0)});
    }
    return 0;
}

TEST_F(LayerTest, LayeredPathStaysOnOrAboveTheSurfaceAndWithinItsLayers)
{
    SetLayerLinkCompensation(&SurfaceLink);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        st.directionMode = static_cast<uint8_t>(mode);
        st.stepAcross = 1.0;
        // Passes along V at Z = 0 .. 8, both ways, on the surface.
        DistrVector<DPOLARf3> path;
        const int steps = 314;
        for (int z = 0; z <= 8; ++z) {
            for (int i = 0; i <= steps; ++i) {
                const double V = (z % 2 == 0 ? i : steps - i) * 0.02;
                const unsigned char f = i == 0 ? DP_PASS_START : (i == steps ? DP_PASS_END : 0);
                path.PushBack(DPOLARf3{V, Surface(V, z), static_cast<double>(z), f});
            }
        }
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        ASSERT_EQ(LayeringCount(), 3);
        ASSERT_EQ(LayerToolPath(path), 0);
        int layer = -1, approaches = 0, links = 0;
        for (int i = 0; i < path.Size(); ++i) {
            const DPOLARf3 p = path.At(i);
            if (p.flags & DP_LAYER_START) ++layer;
            if (p.flags & DP_LINK) ++links;
            if (p.flags & DP_PASS_START) {
                // An approach point lies start height above the point after it.
                ++approaches;
                ASSERT_LT(i + 1, path.Size());
                EXPECT_NEAR(p.R - path.At(i + 1).R, 3.0, 1e-9);
                continue;
            }
            SCOPED_TRACE(i);
            ASSERT_GE(layer, 0);
            // 2 h^2 bounds how far a chord between samples 0.02 apart dips below the surface.
            EXPECT_GE(double(p.R), Surface(p.V, p.Z) - 1e-3);
            EXPECT_GE(double(p.R), 20.0 - (layer + 1) * 4.0 - 1e-9);
        }
        EXPECT_EQ(layer, 2);
        EXPECT_GT(approaches, 3);
        if (mode == 0)
            EXPECT_GT(links, 0);
        else
            EXPECT_EQ(links, 0);
    }
}

// ---- The temporary file on every road ----

TEST_F(LayerTest, DiskFullIsReportedAndLeavesNoFile)
{
    // A long pass: a few kilobytes per layer (the failure shows when the file is closed) or
    // more than the file's buffer (it shows while writing).
    for (int points : {400, 6000}) {
        SCOPED_TRACE(points);
        DistrVector<DPOLARf3> path;
        for (int i = 0; i < points; ++i)
            path.PushBack(DPOLARf3{i * 0.01, 10, 5 + (i % 2) * 0.1,
                                   static_cast<unsigned char>(i == 0 ? DP_PASS_START : 0)});
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        ui.ExpectMessage("Disk is full!");
        {
            FileSizeLimit limit(2000);
            EXPECT_EQ(LayerToolPath(path), 1);
        }
        EXPECT_EQ(LayerFiles(), 0);
        EXPECT_FALSE(ui.ProgressVisible());
    }
    EXPECT_EQ(ui.Messages().size(), 2u);
}

TEST_F(LayerTest, EscapeEndsTheLayeringAndLeavesNoFile)
{
    // ESC while the layers are made ends the layering without a word: the path as it was, no
    // file, no progress; both ways (links, counted before they are written) and one way.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        st.directionMode = static_cast<uint8_t>(mode);
        DistrVector<DPOLARf3> path = PathOf(FlatPass());
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        ui.QueueEscape(1);
        EXPECT_EQ(LayerToolPath(path), 1);
        EXPECT_EQ(PointsOf(path), FlatPass());
        EXPECT_EQ(LayerFiles(), 0);
        EXPECT_FALSE(ui.ProgressVisible());
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(LayerTest, ShortFileFailsTheReadBack)
{
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    LayerPath() = PathOf(FlatPass());
    ASSERT_EQ(WriteLayerPasses(), 0);
    // Someone cuts the file after its second record.
    std::fflush(nullptr);
    std::filesystem::resize_file(LayerTempFileName(), 2 * sizeof(DPOLARf3) + 5);
    DistrVector<DPOLARf3> path = PathOf(FlatPass());
    ui.ExpectMessage("Disk is full!");
    EXPECT_EQ(ReadBackToolPath(path), 1);
    EXPECT_EQ(path.Size(), 0);
    EXPECT_EQ(LayerFiles(), 0);
}

TEST_F(LayerTest, UnopenableTemporaryFolderIsReported)
{
    setenv("TMPDIR", (tmp.path / "missing").c_str(), 1);
    ui.ExpectMessage("Program not able to open temporary file. Free more space on your disk drive");
    EXPECT_EQ(BeginLayerMilling(&mesh, st, cnc), 1);
    ui.ExpectMessage("Program not able to open temporary file");
    cnc.toolType = 'C';
    EXPECT_EQ(BeginPlunging(&mesh, st, cnc), 1);
}

TEST_F(LayerTest, TheFileHoldsRawRecords)
{
    // The file is read back exactly as written: 25 packed little-endian bytes per point.
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    st.directionMode = 1;
    LayerPath() = PathOf({{0.5, 12.25, -3, 0}, {1, 11, 2, 0}});
    ASSERT_EQ(WriteLayerPasses(), 0);
    ASSERT_EQ(LayerPointCounter(), 3);
    std::fflush(nullptr);
    const std::vector<unsigned char> bytes = ReadFileBytes(LayerTempFileName());
    ASSERT_EQ(bytes.size(), 75u);
    double v;
    std::memcpy(&v, bytes.data(), 8);
    EXPECT_EQ(v, 0.5);
    std::memcpy(&v, bytes.data() + 8, 8);
    EXPECT_EQ(v, 15.25); // the approach point, start height above
    std::memcpy(&v, bytes.data() + 16, 8);
    EXPECT_EQ(v, -3.0);
    EXPECT_EQ(bytes[24], 0x03);
    EXPECT_EQ(bytes[49], 0x00);
    EXPECT_EQ(bytes[74], 0x08);
}

// ---- First section ----

TEST_F(LayerTest, FirstSectionSweepsBackAndForth)
{
    st.firstSectionOnly = 1;
    // The first section ends at the first pass end (V = 1); its lowest point lies 9 below the
    // stock: e = 2 -> 3 sweeps at depths 3, 6 and 9, each point no lower than its own R.
    DistrVector<DPOLARf3> path = PathOf({{0, 11, 0, 1}, {0.5, 12, 0, 0}, {1, 15, 0, 8}, {1.5, 10, 0, 0}, {2, 10, 0, 8}});
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    EXPECT_EQ(LayerFiles(), 0);
    ASSERT_EQ(LayerToolPath(path), 0);
    ExpectPath(path, {{0, 23, 0, 1}, {0, 20, 0, 0},
                      {0, 17, 0, 0}, {0.5, 17, 0, 0}, {1, 17, 0, 0},
                      {1, 15, 0, 0}, {0.5, 14, 0, 0}, {0, 14, 0, 0},
                      {0, 11, 0, 0}, {0.5, 12, 0, 0}, {1, 15, 0, 0},
                      {1.5, 10, 0, 0}, {2, 10, 0, 8}});
    EXPECT_EQ(LayerFiles(), 0);
}

TEST_F(LayerTest, FirstSectionCounts)
{
    st.firstSectionOnly = 1;
    struct {
        double lowest, depth;
        int sweeps;  // 0: unchanged
    } const table[] = {
        {16, 5, 0},    // within one layer depth: unchanged
        {15, 5, 0},    // exactly one layer depth
        {11, 5, 3},    // e = 2 -> 3
        {5, 5, 3},     // e = 3
        {4, 5, 5},     // e = 4 -> 5
        {11, 1, 9},
        {25, 5, 0},    // above the stock
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.lowest);
        st.layerDepth = c.depth;
        ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        const std::vector<Pt> pts = {{0, c.lowest, 0, 1}, {1, 19, 0, 8}, {2, 10, 0, 0}};
        DistrVector<DPOLARf3> path = PathOf(pts);
        ASSERT_EQ(LayerToolPath(path), 0);
        if (c.sweeps == 0) {
            ExpectPath(path, pts, 0.0);
            continue;
        }
        ASSERT_EQ(path.Size(), 2 + 2 * c.sweeps + 1);
        // The last sweep reaches the first section's own radii.
        EXPECT_NEAR(path.At(2 + 2 * (c.sweeps - 1)).R, c.lowest, 1e-9);
        EXPECT_NEAR(path.At(2).R, std::max(c.lowest, 20.0 - (20.0 - c.lowest) / c.sweeps), 1e-9);
    }
}

TEST_F(LayerTest, SpiralFirstSectionFreesTheFileOfTheFullLayering)
{
    DistrVector<DPOLARf3> path = PathOf({{0, 11, 0, 9}, {0.5, 11, 0, 8}, {1, 11, 0, 8}});
    ASSERT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
    EXPECT_EQ(LayerFiles(), 1);
    ASSERT_EQ(LayerFirstSection(path), 0);
    EXPECT_EQ(LayerFiles(), 0);
    EXPECT_EQ(LayerPasses(), nullptr);
    EXPECT_EQ(path.Size(), 2 + 3 * 2 + 1); // sweeps over points 0 .. 1 (the first pass end)
}

// ---- Core-drill plunging ----

TEST_F(LayerTest, Plunges)
{
    cnc.toolType = 'C';
    const std::vector<Pt> input = {{0, 8, 1, 1}, {0.5, 19, 1, 1}, {1, 18, 2, 1}};
    struct {
        int layers;
        std::vector<Pt> want;
    } const table[] = {
        // Without R layers: approach, stock surface, bottom; the 1 mm point is too shallow.
        {0, {{0, 23, 1, 1}, {0, 20, 1, 0}, {0, 8, 1, 0}, {1, 23, 2, 1}, {1, 20, 2, 0}, {1, 18, 2, 0}}},
        // Pecking: 12 mm in 3 steps of 4, each followed by a retreat of half a step.
        {1,
         {{0, 23, 1, 1}, {0, 20, 1, 0}, {0, 16, 1, 0}, {0, 18, 1, 0}, {0, 12, 1, 0}, {0, 14, 1, 0}, {0, 8, 1, 0},
          {1, 23, 2, 1}, {1, 20, 2, 0}, {1, 18, 2, 0}}},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.layers);
        st.layers = static_cast<uint8_t>(c.layers);
        DistrVector<DPOLARf3> path = PathOf(input);
        ASSERT_EQ(BeginPlunging(&mesh, st, cnc), 0);
        EXPECT_FALSE(LayerLinksOn());
        EXPECT_EQ(LayerFiles(), 1);
        ASSERT_EQ(PlungeToolPath(path), 0);
        ExpectPath(path, c.want);
        EXPECT_EQ(LayerFiles(), 0);
    }
}

TEST_F(LayerTest, PlungingRefusesALayerDepthOfZeroOrLess)
{
    cnc.toolType = 'C';
    for (double d : {0.0, -2.0, double(NAN)}) {
        st.layerDepth = d;
        DistrVector<DPOLARf3> path = PathOf({{0, 8, 1, 1}});
        ASSERT_EQ(BeginPlunging(&mesh, st, cnc), 0);
        ui.ExpectMessage("Not valid layer depth!");
        EXPECT_EQ(PlungeToolPath(path), 1);
        EXPECT_EQ(LayerFiles(), 0);
    }
    // Without R layers the depth is not used.
    st.layers = 0;
    DistrVector<DPOLARf3> path = PathOf({{0, 8, 1, 1}});
    ASSERT_EQ(BeginPlunging(&mesh, st, cnc), 0);
    EXPECT_EQ(PlungeToolPath(path), 0);
    EXPECT_EQ(path.Size(), 3);
}

TEST_F(LayerTest, PlungingDiskFullLeavesNoFile)
{
    cnc.toolType = 'C';
    DistrVector<DPOLARf3> path;
    for (int i = 0; i < 3000; ++i) path.PushBack(DPOLARf3{i * 0.01, 8, 1, DP_PASS_START});
    ASSERT_EQ(BeginPlunging(&mesh, st, cnc), 0);
    ui.ExpectMessage("Disk is full!");
    {
        FileSizeLimit limit(1000);
        EXPECT_EQ(PlungeToolPath(path), 1);
    }
    EXPECT_EQ(LayerFiles(), 0);
}

// ---- The sure count of the records ----

// A link compensation that adds no point: the fewest records a link can give.
int LinkWithoutInnerPoints(DistrVector<DPOLARf3>&, int) { return 0; }

// Random paths of every shape the count reasons about (passes that start anywhere, the angle
// rising, falling, standing or turning back, rings at one Z, radii on a coarse grid so that
// neighbours share a radius exactly and lie exactly in line, points above the stock and on the
// layer tops), cylinder and box rawstock, both direction modes, depths down to a thousandth of the
// layers' height: the count taken from the path alone never says more than the layering
// then writes, even when links add no point.
TEST_F(LayerTest, SureCountNeverPassesTheRecordsOfRandomPaths)
{
    SetLayerLinkCompensation(&LinkWithoutInnerPoints);
    TestRandom rnd{2026};
    const double depths[] = {5.0, 0.7, 0.25, 0.013, 2e-3};
    const double vSteps[] = {0.0, 0.05, 0.3, 0.7853981633974483, 1.0, 1.5707963267948966, 1.6};
    int cases = 0;
    for (int c = 0; c < 100; ++c) {
        const int n = 3 + rnd.Below(c < 80 ? 40 : 400);
        std::vector<Pt> pts;
        double V = rnd.Next() * 6.0, Z = 0.0;
        int sense = rnd.Below(2) ? 1 : -1;
        for (int i = 0; i < n; ++i) {
            int flags = i == 0 || rnd.Below(25) == 0 ? DP_PASS_START : 0;
            if (i > 0) {
                if (rnd.Below(10) == 0) sense = -sense;
                V += sense * vSteps[rnd.Below(7)] * (rnd.Below(3) == 0 ? rnd.Next() : 1.0);
                if (rnd.Below(6) == 0) Z += rnd.Below(3) - 1.0;
            }
            double R;
            switch (rnd.Below(5)) {
            case 0: R = 8.0 + 0.25 * rnd.Below(56); break;          // on a grid, up to above the stock
            case 1: R = pts.empty() ? 15.0 : pts.back().R; break;  // the radius before
            case 2: R = 20.0 - 0.5 * rnd.Below(4); break;           // on or near the layer tops
            default: R = 8.0 + 13.0 * rnd.Next(); break;
            }
            pts.push_back(Pt{V, R, Z, flags});
        }
        const DistrVector<DPOLARf3> input = PathOf(pts);
        for (int boxStock : {0, 1}) {
            for (int mode : {0, 1}) {
                const double d = depths[rnd.Below(n > 43 ? 4 : 5)]; // a long path in few layers
                SCOPED_TRACE("path " + std::to_string(c) + " box " + std::to_string(boxStock) + " mode " +
                             std::to_string(mode) + " depth " + std::to_string(d));
                cnc.boxStock = static_cast<uint8_t>(boxStock);
                cnc.addX = boxStock ? 3.0 : 0.0;
                cnc.addY = boxStock ? 1.0 : 0.0;
                st.directionMode = static_cast<uint8_t>(mode);
                st.layerDepth = d;
                const SureAndWritten r = LayerSureAndWritten(mesh, st, cnc, input);
                ASSERT_GE(r.written, 0);
                EXPECT_LE(r.sure, static_cast<double>(r.written));
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 400);
    EXPECT_TRUE(ui.Messages().empty());
}

} // namespace

// ---- The limit of a path ----

// Layers, a first section and plunges that would give the path more points than a path may have
// end with a message and leave the path and no file behind; at the limit itself nothing changes.
TEST_F(LayerTest, PathsBeyondTheLimitOfAPathEndWithAMessage)
{
    const std::vector<Pt> input = {{0, 11, 0, 1}, {0.5, 12, 0, 0}, {1, 15, 0, 8}, {1.5, 10, 0, 0}, {2, 10, 0, 8}};
    struct Road {
        const char* what;
        char tool;
        int layers, firstSection;
        const char* message;
    } const roads[] = {
        {"layers", 'R', 1, 0, "The layer depth of 5 mm is too small for this tool path: it would get more than "},
        {"first section", 'R', 1, 1, "The layer depth of 5 mm is too small for this tool path: it would get more than "},
        {"pecks", 'C', 1, 0, "The layer depth of 5 mm is too small for this tool path: it would get more than "},
        {"plunges", 'C', 0, 0, "The step along the path (du) of 1 mm is too small for this tool path: it would get more than "},
    };
    auto run = [&](const Road& r, DistrVector<DPOLARf3>& path) {
        cnc.toolType = r.tool;
        st.layers = static_cast<uint8_t>(r.layers);
        st.firstSectionOnly = static_cast<uint8_t>(r.firstSection);
        st.stepAlong = 1.0;
        if (r.tool == 'C') {
            EXPECT_EQ(BeginPlunging(&mesh, st, cnc), 0);
            return PlungeToolPath(path);
        }
        EXPECT_EQ(BeginLayerMilling(&mesh, st, cnc), 0);
        return LayerToolPath(path);
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.what);
        DistrVector<DPOLARf3> whole = PathOf(input);
        ASSERT_EQ(run(r, whole), 0);
        const long long n = whole.Size();
        ASSERT_GT(n, static_cast<long long>(input.size()));

        EXPECT_EQ(SetPathPointLimit(n), MAX_PATH_POINTS);
        DistrVector<DPOLARf3> atLimit = PathOf(input);
        EXPECT_EQ(run(r, atLimit), 0);
        EXPECT_EQ(PointsOf(atLimit), PointsOf(whole));

        SetPathPointLimit(n - 1);
        ui.ExpectMessage(r.message + std::to_string(n - 1) + " points");
        DistrVector<DPOLARf3> beyond = PathOf(input);
        EXPECT_EQ(run(r, beyond), 1);
        EXPECT_EQ(PointsOf(beyond), input);
        EXPECT_EQ(LayerFiles(), 0);
        EXPECT_FALSE(ui.ProgressVisible());
        EndLayering();
        SetPathPointLimit(0);
    }
    EXPECT_EQ(ui.Messages().size(), 4u);
}
