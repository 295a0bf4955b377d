// Depth layers of a path compensated over a real mesh, with the links compensated by the
// calculation's own compensation: every point stays on or above the compensated surface and
// within its layer.

#include "lathe/Lathelayer.h"

#include "TriMesh/CTriangleMesh.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathepath.h"
#include "tests/lathe/LayerTestKit.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/MeshFingerprint.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

class LayerCompTest : public ::testing::Test {
protected:
    ScriptedUserInterface ui;
    TempFolder tmp{"kl_layercomp"};
    EnvScope tmpdir{"TMPDIR", tmp.path.string()}; // the layer files go there
    CTriangleMesh mesh;
    Cnc savedCnc;
    T_STRATEGY savedStrategy{};

    void SetUp() override
    {
        savedCnc = CncRecord;
        std::memcpy(&savedStrategy, &Strategy, sizeof(T_STRATEGY));
        SetLayerLinkCompensation(nullptr); // the real compensation

        mesh.EnableCylinderBox();

        Cnc& c = CncRecord;
        c.SetDefaults();
        c.toolType = 'R';
        c.toolRadius = 3.0;
        c.materialLeft = 0.2;
        c.stopRadius = 2.0;
        c.startHeight = 3.0;
        c.boxStock = 0;
        c.stockAllowance = 5.0;
        c.dataReduction = 0;
        c.finishing = 0;
        c.gougeCheck = 0;
        SetDefaultStrategy(Strategy);
        Strategy.direction = MS_ALONG_V;
        Strategy.stepAlong = 0.5;
        Strategy.stepAcross = 1.0;
        Strategy.layers = 1;
        Strategy.firstSectionOnly = 0;
        Strategy.layerDepth = 4.0;
        Strategy.directionMode = 0;
    }
    void TearDown() override
    {
        EndLayering();
        FreeRadiusComp();
        static_cast<PARM&>(CncRecord) = savedCnc;
        std::memcpy(&Strategy, &savedStrategy, sizeof(T_STRATEGY));
    }
    int LayerFiles() const
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path))
            if (e.path().filename().string().rfind("VLX", 0) == 0) ++n;
        return n;
    }
};

TEST_F(LayerCompTest, LayersOfACompensatedSphereStayOnTheSurfaceAndInTheirLayers)
{
    BuildSphere(mesh, CVec3(0, 0, 0), 15.0, 48, 24);
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    // Passes along V, both ways, at Z = -14 .. 14; the raw path lies far outside.
    DistrVector<DPOLARf3> path;
    const int steps = 90;
    for (int z = -14; z <= 14; ++z)
        for (int i = 0; i <= steps; ++i) {
            const double t = 2.0 * kPi * i / steps;
            const double V = (z % 2 == 0) ? t : 2.0 * kPi - t;
            const unsigned char f = i == 0 ? DP_PASS_START : (i == steps ? DP_PASS_END : 0);
            path.PushBack(DPOLARf3{V, 100.0, static_cast<double>(z), f});
        }
    ASSERT_EQ(RadiusCompSingleJob(path, 0), 0);
    const int compensated = path.Size();
    ASSERT_GT(compensated, 29 * steps);

    const double S = mesh.GetCylBoxMax().x + 5.0;
    ASSERT_EQ(BeginLayerMilling(&mesh, Strategy, CncRecord), 0);
    const int L = LayeringCount();
    const double ld = LayerThickness();
    ASSERT_EQ(L, static_cast<int>(std::ceil((S - 2.0) / 4.0)));
    ASSERT_EQ(LayerToolPath(path), 0);
    EXPECT_EQ(LayerFiles(), 0);

    int layer = -1, links = 0, cut = 0;
    for (int i = 0; i < path.Size(); ++i) {
        const DPOLARf3 p = path.At(i);
        if (p.flags & DP_LAYER_START) ++layer;
        if (p.flags & DP_LINK) ++links;
        if (p.flags & DP_PASS_START) continue; // approach points, start height above the next
        SCOPED_TRACE(i);
        ASSERT_GE(layer, 0);
        ++cut;
        // On or above the compensated surface (the chords of the compensated path are at most
        // one step along the path long, so they may dip a little between their ends).
        EXPECT_GE(double(p.R), CompensatedRadius(p.V, p.Z) + 0.2 - 0.02);
        // Never below the layer's bottom.
        EXPECT_GE(double(p.R), S - (layer + 1) * ld - 1e-9);
    }
    EXPECT_GE(layer, 2);
    EXPECT_LT(layer, L);
    EXPECT_GT(links, 0);
    EXPECT_GT(cut, compensated / 2);
    EXPECT_TRUE(ui.Messages().empty());
}

// ---- Layer depths far too small for the job ----

// A 10 mm cube standing on the turning axis, its path along V compensated by the calculation's
// own compensation: stock radius sqrt(50) + 1 (the cylinder box and the allowance), stop radius
// chosen so that the layers reach 6 mm deep.
class SmallCubeLayerTest : public LayerCompTest {
protected:
    DistrVector<DPOLARf3> compensated;
    double stock = 0.0;

    void SetUp() override
    {
        LayerCompTest::SetUp();
        BuildCube(mesh, CVec3(-5, -5, 0), CVec3(5, 5, 10));
        Cnc& c = CncRecord;
        c.toolRadius = 1.0;
        c.materialLeft = 0.0;
        c.stockAllowance = 1.0;
        c.drillDepth = 0.5;
        stock = mesh.GetCylBoxMax().x + 1.0;
        c.stopRadius = stock - 6.0;
        Strategy.stepAlong = 0.5;
        Strategy.stepAcross = 1.0;
        ASSERT_EQ(BuildToolPath(mesh, Strategy, CncRecord, compensated), 0);
        ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
        ASSERT_EQ(RadiusCompSingleJob(compensated, 0), 0);
        ASSERT_GT(compensated.Size(), 1000);
    }

    // The roads after the compensation: layers both ways (linked), one way, only the first
    // section, and the core drill's pecks (R layers on) and plunges (off: no layer depth used).
    struct Road {
        const char* what;
        char tool;
        int layers, firstSection, directionMode;
    };
    static constexpr Road kRoads[] = {
        {"layers both ways", 'R', 1, 0, 0}, {"layers one way", 'R', 1, 0, 1}, {"first section", 'R', 1, 1, 0},
        {"pecks", 'C', 1, 0, 0},            {"plunges", 'C', 0, 0, 0},
    };
    int Run(const Road& r, double layerDepth, DistrVector<DPOLARf3>& path)
    {
        CncRecord.toolType = r.tool;
        Strategy.layers = static_cast<uint8_t>(r.layers);
        Strategy.firstSectionOnly = static_cast<uint8_t>(r.firstSection);
        Strategy.directionMode = static_cast<uint8_t>(r.directionMode);
        Strategy.layerDepth = layerDepth;
        if (r.tool == 'C') {
            if (BeginPlunging(&mesh, Strategy, CncRecord) != 0) return 1;
            return PlungeToolPath(path);
        }
        if (BeginLayerMilling(&mesh, Strategy, CncRecord) != 0) return 1;
        return LayerToolPath(path);
    }
    static std::vector<unsigned char> Bytes(const DistrVector<DPOLARf3>& p)
    {
        std::vector<unsigned char> b(static_cast<std::size_t>(p.Size()) * sizeof(DPOLARf3));
        for (int i = 0; i < p.Size(); ++i) std::memcpy(&b[i * sizeof(DPOLARf3)], &p.At(i), sizeof(DPOLARf3));
        return b;
    }
    static std::string FingerprintOf(const DistrVector<DPOLARf3>& p)
    {
        Fingerprint h;
        h.Int(p.Size());
        for (int i = 0; i < p.Size(); ++i) {
            const DPOLARf3 q = p.At(i);
            h.Double(q.V);
            h.Double(q.R);
            h.Double(q.Z);
            h.Int(q.flags);
        }
        return h.Text();
    }
    bool TempFolderEmpty() const { return std::filesystem::is_empty(tmp.path); }
    static std::string TooSmall(const char* depth, long long limit)
    {
        return std::string("The layer depth of ") + depth + " mm is too small for this tool path: it would get more than " +
               std::to_string(limit) + " points";
    }
};

TEST_F(SmallCubeLayerTest, FarTooSmallLayerDepthsEndAtOnceWithTheirMessage)
{
    // 6 mm in layers of 2e-9 mm: 3e9 layers, more than an int counts. In layers of 1e-7 mm the
    // path reaches 2e7 layers, fewer than a path may hold points, but its passes start in them
    // far more often.
    struct {
        double depth;
        const char* shown;
    } const depths[] = {{1e-8, "1e-08"}, {1e-12, "1e-12"}, {1e-300, "1e-300"}, {5e-324, "4.94066e-324"},
                        {2e-9, "2e-09"}, {1e-7, "1e-07"}};
    DistrVector<DPOLARf3> plunged = compensated;
    ASSERT_EQ(Run(kRoads[4], 1.0, plunged), 0);
    for (const Road& r : kRoads) {
        for (const auto& d : depths) {
            SCOPED_TRACE(std::string(r.what) + " " + d.shown);
            DistrVector<DPOLARf3> path = compensated;
            const bool usesDepth = r.layers != 0;
            if (usesDepth) ui.ExpectMessage(TooSmall(d.shown, MAX_PATH_POINTS));
            const auto start = std::chrono::steady_clock::now();
            int rc;
            {
                // Nothing worth the name reaches the temporary file before the refusal.
                FileSizeLimit limit(256 * 1024);
                rc = Run(r, d.depth, path);
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            EXPECT_LT(seconds, 10.0);
            EXPECT_TRUE(TempFolderEmpty());
            EXPECT_FALSE(ui.ProgressVisible());
            if (usesDepth) {
                EXPECT_EQ(rc, 1);
                EXPECT_EQ(Bytes(path), Bytes(compensated));
            } else {
                // Plunges without R layers do not look at the layer depth.
                EXPECT_EQ(rc, 0);
                EXPECT_EQ(Bytes(path), Bytes(plunged));
            }
            EndLayering();
        }
    }
    for (const auto& m : ui.Messages()) EXPECT_EQ(m.text.find("Not valid layer depth!"), std::string::npos) << m.text;
}

// Ordinary layer depths give the paths they always gave, point for point (fingerprints of the
// layered paths as the layering made them before far too small depths were refused up front).
TEST_F(SmallCubeLayerTest, OrdinaryLayerDepthsLayerAsBefore)
{
    struct {
        int road;
        double depth;
        const char* fingerprint;
    } const table[] = {
        // Layers both ways, linked by the calculation's own compensation.
        {0, 4.0, "6ec1ddd6f53ad10f5f1d3ba2e5217e84"},
        {0, 0.7, "4b5a1d8bc168a3b074d450361c12aa04"},
        {0, 0.05, "d1eab63001b701ed57c1a52b45d4ecde"},
        {0, 0.02, "fda27d234b6d6354bc2b96f56c108623"},
        // One way.
        {1, 4.0, "069c223059825745b7596b6a7b3ad83f"},
        {1, 0.7, "c9e34b779477dbcf6bff55e8323b13b2"},
        {1, 0.05, "f7851d00326d9f8590b74c81efa6165b"},
        {1, 0.02, "0146c5473496507d70daea21457d62c3"},
        // Only the first section.
        {2, 4.0, "ff7d028ad437dbd921f49cbb3bc39ca7"},
        {2, 0.7, "90ab5eb10469d85b3216c8044402633a"},
        {2, 0.05, "22aab08d826e05de105adb039ae7ac18"},
        {2, 0.02, "0a90e07887ab839b9292f0450eef2448"},
        // Pecks; a layer depth deeper than every point gives no peck: the plunges without R layers.
        {3, 4.0, "24e0a213379ee9684ab446d28b4e4ab4"},
        {3, 0.7, "3d6845d235efe3384cf8a5a030adeea0"},
        {3, 0.05, "87927b2dde23e1eacdd5cca1bc1ad428"},
        {3, 0.02, "5998a52330874e19a4295369c2ae1cbc"},
        {4, 4.0, "24e0a213379ee9684ab446d28b4e4ab4"},
    };
    for (const auto& c : table) {
        const Road& r = kRoads[c.road];
        SCOPED_TRACE(std::string(r.what) + " " + std::to_string(c.depth));
        DistrVector<DPOLARf3> path = compensated;
        ASSERT_EQ(Run(r, c.depth, path), 0);
        EXPECT_EQ(FingerprintOf(path), c.fingerprint);
        EXPECT_TRUE(TempFolderEmpty());
    }
    EXPECT_TRUE(ui.Messages().empty());
}

// At the limit of a path (lowered to the points a small depth gives) the path is the same; one
// point below it the depth is refused with its message, the path stays and no file is left. The
// first section and the pecks count their points exactly, so their temporary file gets nothing;
// the full layering, whose sure count lies below the real one here, stops writing the moment the
// records pass the limit: its file never holds more records than the limit.
TEST_F(SmallCubeLayerTest, DepthsAtTheLimitOfAPathPassAndBeyondItEndWithTheirMessage)
{
    struct RestoreLimit {
        ~RestoreLimit() { SetPathPointLimit(0); }
    } restore;
    struct {
        double depth;
        const char* shown;
    } const depths[] = {{0.02, "0.02"}, {0.005, "0.005"}};
    for (const auto& d : depths) {
        for (int road : {0, 1, 2, 3}) {
            const Road& r = kRoads[road];
            SCOPED_TRACE(std::string(r.what) + " " + d.shown);
            DistrVector<DPOLARf3> whole = compensated;
            ASSERT_EQ(Run(r, d.depth, whole), 0);
            const long long n = whole.Size();
            ASSERT_GT(n, 15000); // more than the file may take below

            SetPathPointLimit(n);
            DistrVector<DPOLARf3> atLimit = compensated;
            EXPECT_EQ(Run(r, d.depth, atLimit), 0);
            EXPECT_EQ(Bytes(atLimit), Bytes(whole));

            SetPathPointLimit(n - 1);
            ui.ExpectMessage(TooSmall(d.shown, n - 1));
            DistrVector<DPOLARf3> beyond = compensated;
            {
                const bool counted = road >= 2;
                FileSizeLimit limit(static_cast<rlim_t>(counted ? 256 * 1024 : (n - 1) * static_cast<long long>(sizeof(DPOLARf3))));
                EXPECT_EQ(Run(r, d.depth, beyond), 1);
            }
            EXPECT_EQ(Bytes(beyond), Bytes(compensated));
            EXPECT_TRUE(TempFolderEmpty());
            EXPECT_FALSE(ui.ProgressVisible());
            EndLayering();
            SetPathPointLimit(0);
        }
    }
    EXPECT_EQ(ui.Messages().size(), 8u);
}

// ESC ends a long layering: no message, the compensated path as it was, no file.
TEST_F(SmallCubeLayerTest, EscapeEndsALongLayering)
{
    for (int road : {0, 1}) {
        const Road& r = kRoads[road];
        SCOPED_TRACE(r.what);
        DistrVector<DPOLARf3> path = compensated;
        ui.QueueEscape(1);
        EXPECT_EQ(Run(r, 0.05, path), 1);
        EXPECT_EQ(Bytes(path), Bytes(compensated));
        EXPECT_TRUE(TempFolderEmpty());
        EXPECT_FALSE(ui.ProgressVisible());
    }
    EXPECT_TRUE(ui.Messages().empty());
}

// The sure count that refuses a depth at once never says more than the layering then writes,
// whatever the rawstock, the direction mode or the depth; and for the small depths where it
// matters it lies close to what is written.
TEST_F(SmallCubeLayerTest, SureCountOfTheRecordsNeverPassesTheRecordsWritten)
{
    const double depths[] = {6.0, 4.0, 1.0, 0.7, 0.3, 0.05, 0.02, 0.01, 3e-3, 1e-3};
    for (int boxStock : {0, 1}) {
        for (int road : {0, 1}) {
            const Road& r = kRoads[road];
            for (double d : depths) {
                SCOPED_TRACE(std::string(r.what) + (boxStock ? " box stock " : " cylinder stock ") + std::to_string(d));
                CncRecord.boxStock = static_cast<uint8_t>(boxStock);
                CncRecord.toolType = r.tool;
                Strategy.layers = 1;
                Strategy.firstSectionOnly = 0;
                Strategy.directionMode = static_cast<uint8_t>(r.directionMode);
                Strategy.layerDepth = d;
                const SureAndWritten w = LayerSureAndWritten(mesh, Strategy, CncRecord, compensated);
                ASSERT_GE(w.written, 0);
                const double sure = w.sure, written = static_cast<double>(w.written);
                EXPECT_LE(sure, written);
                EXPECT_GE(sure, 1.0);
                // Without links most records are kept points or approaches the count sees. (The box
                // rawstock hugs the cube: the path lies mostly outside it and gets few records.)
                if (!boxStock && road == 1 && d <= 1e-3) EXPECT_GE(sure, 0.55 * written);
                if (!boxStock && road == 0 && d <= 1e-3) EXPECT_GE(sure, 0.3 * written);
            }
        }
    }
    EXPECT_TRUE(ui.Messages().empty());
}

// Depths whose records only just pass the limit of a path, with links on or off, are refused
// before the first layer is made: no progress is shown, no file is written, the path stays. Both
// ways at 1e-6 mm and one way at 2e-6 mm the cube's records number 1.9 to 5.9 times 10^8.
TEST_F(SmallCubeLayerTest, DepthsWhoseRecordsPassTheLimitAreRefusedBeforeAnyLayerIsMade)
{
    struct {
        int road;
        double depth;
        const char* shown;
    } const cases[] = {{0, 1e-6, "1e-06"}, {1, 2e-6, "2e-06"}, {1, 1e-6, "1e-06"}};
    for (const auto& c : cases) {
        const Road& r = kRoads[c.road];
        SCOPED_TRACE(std::string(r.what) + " " + c.shown);
        ScriptedUserInterface fresh; // a progress bar never shown before
        fresh.ExpectMessage(TooSmall(c.shown, MAX_PATH_POINTS));
        DistrVector<DPOLARf3> path = compensated;
        {
            FileSizeLimit limit(256 * 1024);
            EXPECT_EQ(Run(r, c.depth, path), 1);
        }
        EXPECT_EQ(fresh.ProgressMaximum(), 0);
        EXPECT_EQ(fresh.ProgressPosition(), 0);
        EXPECT_FALSE(fresh.ProgressVisible());
        EXPECT_EQ(Bytes(path), Bytes(compensated));
        EXPECT_TRUE(TempFolderEmpty());
        EndLayering();
    }
}

// Where the sure count cannot decide at once (the links add points it does not see), the layering
// stops as soon as the records written and those sure to come from the layers still to be made
// pass the limit of a path, well before the records written reach it (the cube at 0.001 mm, both
// ways, writes 775 000 records; a limit of 400 000 is found out after about 200 000).
TEST_F(SmallCubeLayerTest, LayeringStopsWhenTheRecordsWrittenAndThoseSureToComePassTheLimit)
{
    struct RestoreLimit {
        ~RestoreLimit() { SetPathPointLimit(0); }
    } restore;
    DistrVector<DPOLARf3> whole = compensated;
    ASSERT_EQ(Run(kRoads[0], 1e-3, whole), 0);
    ASSERT_GT(whole.Size(), 700000);
    const long long limit = 400000;
    SetPathPointLimit(limit);
    ui.ExpectMessage(TooSmall("0.001", limit));
    DistrVector<DPOLARf3> path = compensated;
    {
        FileSizeLimit fileLimit(static_cast<rlim_t>(limit * 6 / 10 * static_cast<long long>(sizeof(DPOLARf3))));
        EXPECT_EQ(Run(kRoads[0], 1e-3, path), 1);
    }
    EXPECT_LT(LayerPointCounter(), limit * 6 / 10);
    EXPECT_GT(ui.ProgressPosition(), 0); // decided while the layers were made, not before
    EXPECT_EQ(Bytes(path), Bytes(compensated));
    EXPECT_TRUE(TempFolderEmpty());
    EXPECT_FALSE(ui.ProgressVisible());
}

} // namespace

