// Calculations at the largest coordinates the readers accept, with fine steps: the compensation
// (flat end, ball end, core drill, saw blade), its jobs, the layers with their links, the first
// section and the core-drill plunges all end. Far from the origin the doubles lie further apart
// than the step along the path; the path there is as fine as the doubles allow, and its radii
// are still those the tool's shape gives over the part.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/CVec3.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/Hcyltcomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathelayer.h"
#include "lathe/Lathepath.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

using Path = DistrVector<DPOLARf3>;

constexpr double kTop = MAX_MESH_COORDINATE;
constexpr double kScanZ = std::numeric_limits<double>::quiet_NaN(); // the Z range of the scan

// One calculation: the part is the block x0 + 5 <= x <= x0 + 15, -30 <= y <= 30,
// z0 <= z <= z0 + 10, whose face x = x0 + 15 the tool meets at V = 0.
struct Case {
    const char* name;
    char tool;       // 'E' flat end, 'R' ball end, 'C' core drill, 'S' saw blade
    double x0, z0;   // placement of the block
    uint8_t direction;
    double du, dv;
    double zFrom, zTo; // the strategy's Z range (kScanZ: the scan's)
    bool layers, firstOnly;
    double layerDepth;
    int jobs;          // 1: the single job on this thread
    double stop;       // stop radius
};

constexpr double kToolRadius = 4.0; // disc radius of the flat end and the core drill, blade radius
constexpr double kSawWidth = 3.0;

const Case kCases[] = {
    // The compensation where the doubles are spaced 0.125 apart (and 0.0156 at 1e14).
    {"flat end along V at Z 1e15 - 20, du 0.01", 'E', 0, kTop - 20, MS_ALONG_V, 0.01, 1.0, kScanZ, kScanZ, false, false, 5, 1, 2},
    {"flat end along Z at Z 1e15 - 20, du 0.1", 'E', 0, kTop - 20, MS_ALONG_Z, 0.1, 1.0, kTop - 28, kTop - 2, false, false, 5, 1, 2},
    {"flat end along V at Z -1e15 + 10, du 0.01", 'E', 0, -kTop + 10, MS_ALONG_V, 0.01, 1.0, kScanZ, kScanZ, false, false, 5, 1, 2},
    {"ball end along V at Z 1e15 - 20, du 0.01", 'R', 0, kTop - 20, MS_ALONG_V, 0.01, 1.0, kScanZ, kScanZ, false, false, 5, 1, 2},
    {"saw across the axis at Z 1e15 - 20, du 0.01", 'S', 0, kTop - 20, MS_ALONG_V, 0.01, 1.0, kTop - 28, kTop - 2, false, false, 5, 1, 2},
    {"saw along Z at Z 1e15 - 20, du 0.01", 'S', 0, kTop - 20, MS_ALONG_Z, 0.01, 1.0, kTop - 28, kTop - 2, false, false, 5, 1, 2},
    {"Z range 1e14 .. 1e14 + 1 along V, du 0.01, dv 0.05", 'E', 0, 0, MS_ALONG_V, 0.01, 0.05, 1e14, 1e14 + 1, false, false, 5, 1, 2},
    {"Z range 1e14 .. 1e14 + 1 along Z, du 0.01, dv 0.05", 'E', 0, 0, MS_ALONG_Z, 0.01, 0.05, 1e14, 1e14 + 1, false, false, 5, 1, 2},
    {"four jobs at Z 1e15 - 20, du 0.01", 'E', 0, kTop - 20, MS_ALONG_V, 0.01, 1.0, kScanZ, kScanZ, false, false, 5, 4, 2},
    {"saw in three jobs at Z 1e15 - 20", 'S', 0, kTop - 20, MS_ALONG_Z, 0.01, 1.0, kTop - 28, kTop - 2, false, false, 5, 3, 2},
    // The layers, their links, the first section and the plunges after such a compensation.
    {"layers with links at Z 1e15 - 20", 'E', 0, kTop - 20, MS_ALONG_V, 0.01, 1.0, kScanZ, kScanZ, true, false, 5, 1, 2},
    {"first section at Z 1e15 - 20", 'E', 0, kTop - 20, MS_ALONG_V, 0.01, 1.0, kScanZ, kScanZ, true, true, 5, 1, 2},
    {"core drill pecking at Z 1e15 - 20", 'C', 0, kTop - 20, MS_ALONG_V, 1.0, 1.0, kScanZ, kScanZ, true, false, 2, 1, 2},
    // Layers, sweeps and pecks where the rawstock radius is 1e15: the doubles there lie 0.125 apart,
    // so layers of 0.1 repeat radii.
    {"layers at radius 1e15, layer depth 0.1", 'E', kTop - 15, 0, MS_ALONG_V, 1e13, 2.0, kScanZ, kScanZ, true, false, 0.1, 1, kTop - 12},
    {"first section at radius 1e15, layer depth 0.1", 'E', kTop - 15, 0, MS_ALONG_V, 1e13, 2.0, kScanZ, kScanZ, true, true, 0.1, 1, kTop - 12},
    {"core drill at radius 1e15, layer depth 0.1", 'C', kTop - 15, 0, MS_ALONG_V, 1e13, 2.0, kScanZ, kScanZ, true, false, 0.1, 1, kTop - 12},
};

// The radius the tool's shape gives over the block at (V, Z): the stop radius where the block
// lies beyond the tool's reach, across the axis or behind it, the contact with the face
// x = x0 + 15 where the tool meets it well inside its y range; nullopt where the tool may meet
// another face or a point lies so close to the end of the tool's reach that rounding may decide.
std::optional<double> ExpectedRadius(const Case& c, double V, double Z)
{
    const double X = c.x0 + 15, lo = c.z0, hi = c.z0 + 10;
    const double b = Z < lo ? lo - Z : (Z > hi ? Z - hi : 0.0); // axial distance to the block
    const double sV = std::sin(V), cV = std::cos(V), s = std::fabs(sV);
    const bool sawAcross = c.tool == 'S' && c.direction != MS_ALONG_Z;
    const bool sawAlong = c.tool == 'S' && c.direction == MS_ALONG_Z;
    const double axial = sawAcross ? kSawWidth / 2 : kToolRadius;
    const double lateral = sawAlong ? kSawWidth / 2 : kToolRadius;
    if (std::fabs(b - axial) < 1e-6) return std::nullopt;
    if (b > axial) return c.stop;
    // The block's corners in the tool's frame: lateral a, radial r.
    double aMin = INFINITY, aMax = -INFINITY, rMax = -INFINITY;
    for (double x : {c.x0 + 5, c.x0 + 15})
        for (double y : {-30.0, 30.0}) {
            const double a = x * sV - y * cV;
            aMin = std::min(aMin, a);
            aMax = std::max(aMax, a);
            rMax = std::max(rMax, x * cV + y * sV);
        }
    if (aMin > lateral + 1 || aMax < -lateral - 1 || rMax < c.stop - 1) return c.stop;
    if (!(std::fabs(V) < 0.5) || std::fabs(X * std::tan(V)) + kToolRadius + 1 > 30) return std::nullopt;
    double R;
    if (c.tool == 'E' || c.tool == 'C') // a flat disc meets the face with its edge at distance b
        R = (X + std::sqrt(kToolRadius * kToolRadius - b * b) * s) / cV;
    else if (sawAcross) // the blade's plane is across the axis: a disc tangent to the face
        R = (X + kToolRadius) / cV - kToolRadius;
    else if (sawAlong) // the blade's plane holds the axis: its rim at distance b, its side at width / 2
        R = (X + kSawWidth / 2 * s) / cV - kToolRadius + std::sqrt(kToolRadius * kToolRadius - b * b);
    else
        return std::nullopt;
    return R > c.stop ? R : c.stop;
}

bool Finite(const DPOLARf3& p) { return std::isfinite(p.V) && std::isfinite(p.R) && std::isfinite(p.Z); }

// No double lies strictly between a and b.
bool Neighbours(double a, double b) { return a == b || std::nextafter(a, b) == b; }

class LargeCoordinates : public ::testing::TestWithParam<Case> {
protected:
    ScriptedUserInterface ui;
    TempFolder tmp{"kl_large"};
    EnvScope tmpdir{"TMPDIR", tmp.path.string()}; // the layer files go there
    Cnc savedCnc;
    T_STRATEGY savedStrategy{};
    CTriangleMesh mesh;

    void SetUp() override
    {
        savedCnc = CncRecord;
        std::memcpy(&savedStrategy, &Strategy, sizeof(T_STRATEGY));
        SetLayerLinkCompensation(nullptr);
        SetCompSupports(nullptr, 0);
        Support.upper.on = 0;
        Support.lower.on = 0;
    }
    void TearDown() override
    {
        EndLayering();
        FreeRadiusComp();
        RegSetInt("UseTask", DefaultTaskCount());
        static_cast<PARM&>(CncRecord) = savedCnc;
        std::memcpy(&Strategy, &savedStrategy, sizeof(T_STRATEGY));
    }

    void SetUpJob(const Case& c)
    {
        mesh.EnableCylinderBox();
        BuildCube(mesh, CVec3(c.x0 + 5, -30, c.z0), CVec3(c.x0 + 15, 30, c.z0 + 10));
        Cnc& t = CncRecord;
        t.SetDefaults();
        t.toolType = c.tool;
        t.toolRadius = kToolRadius;
        t.sawWidth = kSawWidth;
        t.materialLeft = 0.0;
        t.stopRadius = c.stop;
        t.startHeight = 3.0;
        t.boxStock = 0;
        t.stockAllowance = 2.0;
        t.drillDepth = 0.0;
        t.dataReduction = 0;
        t.finishing = 0;
        t.gougeCheck = 0;
        t.fiveAxisOutput = 0;
        SetDefaultStrategy(Strategy);
        Strategy.direction = c.direction;
        Strategy.directionMode = 0;
        Strategy.stepAlong = c.du;
        Strategy.stepAcross = c.dv;
        Strategy.allV = 1;
        Strategy.allZ = std::isnan(c.zFrom) ? 1 : 0;
        if (!Strategy.allZ) {
            Strategy.zStart = c.zFrom;
            Strategy.zEnd = c.zTo;
        }
        Strategy.layers = c.layers;
        Strategy.firstSectionOnly = c.firstOnly;
        Strategy.layerDepth = c.layerDepth;
        Strategy.spiralLayers = 0;
    }

    // The compensation as the calculation driver runs it: on this thread or in jobs.
    int Compensate(Path& path, int jobs)
    {
        if (jobs <= 1) return RadiusCompSingleJob(path, 0);
        RegSetInt("UseTask", jobs);
        if (StartRadiusCompJobs(path) != 0) return 1;
        while (!RadiusCompJobsFinished()) {
            bool esc = false;
            UpdateRadiusCompProgress(esc);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!RadiusCompJobsAllOk()) {
            AbortRadiusCompJobs();
            return 1;
        }
        return ConcatenateRadiusCompJobs(path);
    }

    // The driver's road after the compensation: plunges, layers or the first section.
    int Finish(Path& path)
    {
        int r = 0;
        if (CncRecord.toolType == 'C') {
            r = BeginPlunging(&mesh, Strategy, CncRecord);
            if (r == 0) r = PlungeToolPath(path);
        } else if (Strategy.layers) {
            r = BeginLayerMilling(&mesh, Strategy, CncRecord);
            if (r == 0) r = LayerToolPath(path);
        }
        return r;
    }
};

TEST_P(LargeCoordinates, CalculationEndsWithThePathTheGeometryGives)
{
    const Case& c = GetParam();
    SetUpJob(c);
    Path raw;
    ASSERT_EQ(BuildToolPath(mesh, Strategy, CncRecord, raw), 0) << ui.LastMessage();
    ASSERT_GT(raw.Size(), 1);
    double zMin = INFINITY, zMax = -INFINITY;
    for (int i = 0; i < raw.Size(); ++i) {
        const double z = raw.At(i).Z; // the points are packed: read by value
        zMin = std::min(zMin, z);
        zMax = std::max(zMax, z);
    }

    ASSERT_EQ(PrepareRadiusComp(&mesh), 0) << ui.LastMessage();
    Path path = raw;
    ASSERT_EQ(Compensate(path, c.jobs), 0) << ui.LastMessage();
    ASSERT_GT(path.Size(), raw.Size() / 2);
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();

    // Approach points (two before every pass start, unless layers or the core drill) are left
    // out of the checks of the surface.
    const bool approach = !c.layers && c.tool != 'C';
    int checked = 0, skip = 0;
    for (int i = 0; i < path.Size(); ++i) {
        const DPOLARf3 p = path.At(i);
        ASSERT_TRUE(Finite(p)) << i;
        const double pz = p.Z, pr = p.R; // the points are packed: read by value
        EXPECT_GE(pz, zMin) << i;
        EXPECT_LE(pz, zMax) << i;
        if (approach && (p.flags & DP_PASS_START)) skip = 2;
        if (skip > 0) {
            --skip;
            continue;
        }
        // As fine as the step or as the doubles allow: neighbours whose chord is longer than du
        // have no double between them (or lie within the 0.001 that is never halved).
        if (i > 0 && !(p.flags & DP_PASS_START)) {
            const DPOLARf3 q = path.At(i - 1);
            const double dx = p.R * std::cos(p.V) - q.R * std::cos(q.V);
            const double dy = p.R * std::sin(p.V) - q.R * std::sin(q.V);
            const double dz = p.Z - q.Z;
            const double chord = std::sqrt(dx * dx + dy * dy + dz * dz);
            const double dv = p.V - q.V;
            EXPECT_TRUE(chord <= c.du * (1 + 1e-9) || dv * dv + dz * dz <= 1e-6 ||
                        (Neighbours(q.V, p.V) && Neighbours(q.Z, p.Z)))
                << c.name << ": points " << i - 1 << " and " << i << " lie " << chord << " apart";
        }
        const std::optional<double> want = ExpectedRadius(c, p.V, p.Z);
        if (!want) continue;
        // Far out, a few steps of the doubles there.
        const double tolerance = 1e-7 + 8 * (std::nextafter(std::fabs(*want), INFINITY) - std::fabs(*want));
        EXPECT_NEAR(pr, *want, tolerance)
            << c.name << ": point " << i << " at V " << p.V << ", Z " << p.Z - c.z0 << " from the block";
        ++checked;
    }
    if (c.tool != 'R') {
        EXPECT_GT(checked, 10) << c.name;
    }

    // The layers, the first section or the plunges of that path end as well.
    const Path compensated = path;
    ASSERT_EQ(Finish(path), 0) << c.name << ": " << ui.LastMessage();
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
    ASSERT_GT(path.Size(), 0);
    for (int i = 0; i < path.Size(); ++i) ASSERT_TRUE(Finite(path.At(i))) << i;
    if (c.tool == 'C') {
        // Every plunge ends at its compensated point; nothing of the plunge lies below it.
        int plunges = 0;
        for (int i = 0; i < path.Size(); ++i) {
            if (!(path.At(i).flags & DP_PASS_START)) continue;
            int e = i + 1;
            while (e + 1 < path.Size() && !(path.At(e + 1).flags & DP_PASS_START)) ++e;
            const DPOLARf3 bottom = path.At(e);
            const double low = bottom.R;
            for (int k = i; k <= e; ++k) {
                const double R = path.At(k).R;
                EXPECT_GE(R, low) << k;
            }
            ++plunges;
            i = e;
        }
        EXPECT_GT(plunges, 10);
    } else if (c.layers && !c.firstOnly) {
        // No layer point lies below the compensated surface of its place: the deepest compensated
        // radius is the floor of every layer.
        double floor = INFINITY;
        for (int i = 0; i < compensated.Size(); ++i) {
            const double R = compensated.At(i).R;
            floor = std::min(floor, R);
        }
        for (int i = 0; i < path.Size(); ++i) {
            const double R = path.At(i).R;
            EXPECT_GE(R, floor - 1e-6) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LargeCoordinates, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::to_string(info.index); });

} // namespace
