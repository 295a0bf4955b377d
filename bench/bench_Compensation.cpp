// Tool-path compensation: compensated points per second for a ball end, a bull nose and a saw
// over a tessellated sphere of 200,000 triangles and a bust-like relief of 100,000 and 1 million
// triangles at a step of 0.1 mm, with 1 to 32 jobs; and the build of the search structure
// (time, memory, entries).
//
//   ./bench_Compensation --benchmark_filter=Bust100k

#include "TriMesh/CTriangleMesh.h"
#include "core/Reg.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/Hcylsawtcomp.h"
#include "lathe/Hcyltcomp.h"
#include "lathe/LatheMillingStrategy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <thread>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A latitude-longitude sphere about the turning axis.
void BuildSphere(CTriangleMesh& m, double zc, double r, int slices, int stacks)
{
    m.AddVertex(0, 0, zc + r);
    for (int k = 1; k < stacks; ++k) {
        const double t = kPi * k / stacks;
        for (int i = 0; i < slices; ++i) {
            const double p = 2 * kPi * i / slices;
            m.AddVertex(r * std::sin(t) * std::cos(p), r * std::sin(t) * std::sin(p), zc + r * std::cos(t));
        }
    }
    const int south = m.AddVertex(0, 0, zc - r);
    // Number of vertex i on ring k, with k counted from 1 below the north pole. The modulo closes
    // the ring without a second seam vertex: with 400 slices, ring(1, 400) is vertex 1 again.
    auto ring = [&](int k, int i) { return 1 + (k - 1) * slices + (i % slices); };
    for (int i = 0; i < slices; ++i) m.AddFace(0, ring(1, i), ring(1, i + 1));
    for (int k = 1; k + 1 < stacks; ++k)
        for (int i = 0; i < slices; ++i) {
            // Both halves of the quad are wound so that their normals point away from the axis, as
            // in the two pole fans.
            m.AddFace(ring(k, i), ring(k + 1, i), ring(k + 1, i + 1));
            m.AddFace(ring(k, i), ring(k + 1, i + 1), ring(k, i + 1));
        }
    for (int i = 0; i < slices; ++i) m.AddFace(ring(stacks - 1, i), south, ring(stacks - 1, i + 1));
}

// A head-like relief around the axis: radius over (angle, height), nt x nz quads.
void BuildBust(CTriangleMesh& m, int nt, int nz, double height)
{
    auto radius = [height](double t, double z) {
        const double u = z / height;
        double r = 40.0 + 18.0 * std::sin(kPi * u) + 4.0 * std::sin(3.0 * t) * std::cos(5.0 * u);
        auto bump = [](double dt, double dz, double w, double a) {
            // Wraps the angle difference into -pi to pi, so a bump centred at -pi/2 also appears
            // at t = 3pi/2 and the radius agrees on both sides of the seam.
            dt = std::remainder(dt, 2.0 * kPi);
            // The factor 400 is 20 squared: 0.1 rad from the centre weighs as much as 2 mm of
            // height.
            return a * std::exp(-(dt * dt * 400.0 + dz * dz) / (w * w));
        };
        r += bump(t, z - 0.6 * height, 12.0, 9.0) + bump(t - kPi / 2, z - 0.62 * height, 10.0, 5.0) +
             bump(t + kPi / 2, z - 0.62 * height, 10.0, 5.0);
        // A ring-shaped groove up to 10 mm deep, centred at 15 % of the height, which is z = 37.5
        // for a height of 250.
        r -= 10.0 * std::exp(-((u - 0.15) * (u - 0.15)) / 0.004);
        return r;
    };
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nt; ++i) {
            const double t = 2 * kPi * i / nt, z = height * j / nz, r = radius(t, z);
            m.AddVertex(r * std::cos(t), r * std::sin(t), z);
        }
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nt; ++i) {
            const int a = j * (nt + 1) + i, b = a + 1, c = a + nt + 1, d = c + 1;
            m.AddFace(a, b, d);
            m.AddFace(a, d, c);
        }
}

// Builds a mesh on first request and keeps it until the program ends, so benchmarks with the same
// name share it and a filtered run builds only what it uses. Any name other than the two tested
// gives the bust of 1 million triangles.
CTriangleMesh& Mesh(const std::string& name)
{
    static std::map<std::string, std::unique_ptr<CTriangleMesh>> meshes;
    auto& slot = meshes[name];
    if (!slot) {
        slot = std::make_unique<CTriangleMesh>();
        slot->EnableCylinderBox();
        if (name == "Sphere200k")
            BuildSphere(*slot, 60.0, 50.0, 400, 251);
        else if (name == "Bust100k")
            BuildBust(*slot, 250, 200, 250.0);
        else
            BuildBust(*slot, 800, 625, 250.0);
        slot->UpdateTriangleList();
        slot->UpdateDerivedData();
    }
    return *slot;
}

// The tool and strategy reach the compensation through the globals CncRecord and Strategy, so this
// must run before PrepareRadiusComp. Both are reset first so that nothing carries over from the
// previous benchmark. Any letter but R and U gets the saw's dimensions.
void SetTool(char tool)
{
    CncRecord = Cnc();
    CncRecord.toolType = tool;
    CncRecord.materialLeft = 0.0;
    CncRecord.stopRadius = 2.0;
    CncRecord.gougeCheck = 0;
    CncRecord.dataReduction = 0;
    CncRecord.finishing = 0;
    if (tool == 'R') {
        CncRecord.toolRadius = 4.0; // 8 mm ball end
    } else if (tool == 'U') {
        CncRecord.toolRadius = 5.0; // 10 mm bull nose, 1.5 mm corners
        CncRecord.secondRadius = 1.5;
    } else {
        CncRecord.toolRadius = 40.0; // saw blade 80 mm, 3 mm wide
        CncRecord.sawWidth = 3.0;
    }
    SetDefaultStrategy(Strategy);
    Strategy.stepAlong = 0.1;
    Strategy.layers = 0;
    Strategy.direction = MS_ALONG_V;
}

// Passes around the part every 2 mm in Z, 360 raw points a turn; the compensation halves them
// down to 0.1 mm.
DistrVector<DPOLARf3> RawPath(const CTriangleMesh& mesh)
{
    DistrVector<DPOLARf3> p;
    const double z0 = mesh.GetCylBoxMin().z + 1.0, z1 = mesh.GetCylBoxMax().z - 1.0;
    for (double z = z0; z <= z1; z += 2.0)
        for (int i = 0; i <= 360; ++i)
            p.PushBack(DPOLARf3{2 * kPi * i / 360, 200.0, z, static_cast<unsigned char>(i == 0 ? DP_PASS_START : 0)});
    // Each pass has 361 points, since the turn is closed by a point at 2 pi, and only its first
    // carries DP_PASS_START. The radius of 200 lies outside both shapes. For the sphere, z runs
    // from 11 to 109, which makes 50 passes and 18,050 points.
    return p;
}

// Preparation and the raw path stay outside the timed loop; an iteration covers starting the jobs,
// waiting for them and joining their results.
void Compensate(benchmark::State& state, const char* meshName, char tool)
{
    const int jobs = static_cast<int>(state.range(0));
    CTriangleMesh& mesh = Mesh(meshName);
    SetTool(tool);
    if (PrepareRadiusComp(&mesh) != 0) {
        state.SkipWithError("preparation failed");
        return;
    }
    const DistrVector<DPOLARf3> raw = RawPath(mesh);
    RegSetInt("UseTask", jobs);
    long long points = 0;
    for (auto _ : state) {
        if (StartRadiusCompJobs(raw) != 0) {
            state.SkipWithError("jobs did not start");
            break;
        }
        while (!RadiusCompJobsFinished()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Results are joined only after all jobs report finished. The 200 microsecond polling
        // sleep is part of the measured time.
        DistrVector<DPOLARf3> out;
        ConcatenateRadiusCompJobs(out);
        points += out.Size();
        benchmark::DoNotOptimize(out.Size());
    }
    // The sum covers all iterations, so it is divided to give the points of one run, while the
    // rate below uses the whole sum over the elapsed time.
    state.counters["points"] = benchmark::Counter(double(points) / state.iterations());
    state.counters["pts/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
    // Also reached when the loop breaks off because the jobs did not start.
    FreeRadiusComp();
}

// Here the preparation itself is timed, together with its release.
void BuildBuckets(benchmark::State& state, const char* meshName, char tool)
{
    CTriangleMesh& mesh = Mesh(meshName);
    SetTool(tool);
    std::size_t bytes = 0;
    long long entries = 0;
    for (auto _ : state) {
        if (PrepareRadiusComp(&mesh) != 0) {
            state.SkipWithError("preparation failed");
            break;
        }
        const CCylSearchBuckets& b = tool == 'S' ? SawBuckets() : CylToolBuckets();
        // The sizes are read before FreeRadiusComp, while the structure still exists.
        bytes = b.Bytes();
        entries = b.Entries();
        FreeRadiusComp();
    }
    state.counters["MB"] = double(bytes) / (1024.0 * 1024.0);
    state.counters["entries/face"] = double(entries) / mesh.FaceCount();
}

void JobArgs(benchmark::internal::Benchmark* b)
{
    // Each value becomes a run of its own and arrives as state.range(0).
    for (int j : {1, 2, 4, 8, 16, 32}) b->Arg(j);
    // Wall-clock time is needed because the measuring thread mostly sleeps while the jobs work.
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

} // namespace

BENCHMARK_CAPTURE(Compensate, Bust100k_Ball8, "Bust100k", 'R')->Apply(JobArgs);
BENCHMARK_CAPTURE(Compensate, Bust100k_BullNose10, "Bust100k", 'U')->Apply(JobArgs);
BENCHMARK_CAPTURE(Compensate, Bust100k_Saw, "Bust100k", 'S')->Apply(JobArgs);
BENCHMARK_CAPTURE(Compensate, Sphere200k_Ball8, "Sphere200k", 'R')->Apply(JobArgs);
BENCHMARK_CAPTURE(Compensate, Sphere200k_BullNose10, "Sphere200k", 'U')->Apply(JobArgs);
BENCHMARK_CAPTURE(Compensate, Sphere200k_Saw, "Sphere200k", 'S')->Apply(JobArgs);
BENCHMARK_CAPTURE(Compensate, Bust1M_Ball8, "Bust1M", 'R')->Apply(JobArgs);
BENCHMARK_CAPTURE(Compensate, Bust1M_BullNose10, "Bust1M", 'U')->Apply(JobArgs);
BENCHMARK_CAPTURE(Compensate, Bust1M_Saw, "Bust1M", 'S')->Apply(JobArgs);
BENCHMARK_CAPTURE(BuildBuckets, Bust100k_Ball8, "Bust100k", 'R')->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BuildBuckets, Sphere200k_Ball8, "Sphere200k", 'R')->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BuildBuckets, Bust1M_Ball8, "Bust1M", 'R')->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BuildBuckets, Bust1M_Saw, "Bust1M", 'S')->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
