// Depth layering (BeginLayerMilling, then LayerToolPath) of realistic compensated tool paths:
// passes along V over generated shapes, compensated for a ball end by the calculation's own
// compensation, then layered with links (both ways) or one way, links compensated by the
// calculation's single job on the same search structure.
//
//   Bust100k     a life-size head-and-shoulders bust of about 100 k faces, 380 mm tall, shoulders
//                340 mm across, in a cylinder rawstock 12 mm over it; ball of 3 mm radius, du
//                0.25, dv 0.5 (about 2.4 M compensated points); depth 5 mm (37 layers) and 20 mm
//                both ways, and depth 20 mm in a box rawstock (61 layers of 5 mm would be 30 M
//                records; at 20 mm some 8 M)
//   Bust1M       the same bust of about 1 M faces: depth 5 and 20 mm both ways
//   Teapot       a body of revolution with spout, handle and lid knob, about 150 mm across and
//                120 mm tall, of about 29 k faces, in a cylinder rawstock just over it; ball of 4 mm
//                radius, du 1, dv 2 (about 29 k points); depth 0.01 mm both ways and one way (8 k
//                layers) and 0.003 mm both ways (27 k layers, some 5 M records). These stand for
//                the depths of 0.001 and 0.0003 mm users layer such a path in (80 k and 270 k
//                layers, minutes a run, mostly compensating the links): the counting of the layers
//                before they are written still holds (some 4 N L/2 > the limit of a path).
//   Heavy/...    the bust at du 0.1, dv 0.2 (about 14.5 M points): depth 20 mm both ways and one
//                way; about 1.1 GB. Left out with --benchmark_filter=-Heavy
//
// Each path is built and compensated once per process (outside the timing); every iteration
// layers a fresh copy of it (the copy is made outside the timing too). Reported per case:
//   in         compensated points layered
//   records    records of the layered path
//   layers     the layer count of the run
//   peakMB     peak resident memory of the process
//   layerMB    peak resident memory while the layering ran (the input path included)
//   label      fp=<hash of every byte of the layered path> in=<hash of the compensated input>
// The hashes let two builds be compared bit for bit (tools/bench_side_by_side.sh). The program
// uses only calls that older and newer layerings share.
//
//   ./bench_LayeringPaths --benchmark_filter=Bust100k/Depth5
#include "TriMesh/CTriangleMesh.h"
#include "core/Reg.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathelayer.h"
#include "lathe/Lathepath.h"
#include "tests/support/PeakMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr double kPi = 3.14159265358979323846;

double Sq(double x) { return x * x; }
double SmoothStep(double a, double b, double x)
{
    const double t = std::fmin(1.0, std::fmax(0.0, (x - a) / (b - a)));
    return t * t * (3.0 - 2.0 * t);
}
// A bump of height a centred on angle t0 and height z0, w mm wide along the circumference at
// radius r and h mm high.
double Bump(double t, double z, double r, double t0, double z0, double w, double h, double a)
{
    const double dt = std::remainder(t - t0, 2.0 * kPi);
    return a * std::exp(-Sq(dt * r / w) - Sq((z - z0) / h));
}
// Radius of an ellipse with half-axes a (along x) and b (along y) in the direction t.
double Ellipse(double a, double b, double t) { return a * b / std::sqrt(Sq(b * std::cos(t)) + Sq(a * std::sin(t))); }

// Head and shoulders, life size: 350 mm tall, facing +y. Chest and shoulders an ellipse 340 x
// 200 mm that rounds off into a neck, a head of 150 x 190 mm closed at the top, with nose, chin,
// ears, brows, hair, chest and shoulder blades.
double BustRadius(double t, double z)
{
    const double H = 380.0, u = z / H;
    const double chest = Ellipse(170.0 - 20.0 * u, 110.0 - 10.0 * u, t) * (1.0 - SmoothStep(0.26, 0.46, u));
    const double neck = 50.0 * (1.0 - SmoothStep(0.55, 0.75, u));
    const double hu = (u - 0.7) / 0.3;
    const double cap = hu * hu < 1.0 ? std::sqrt(1.0 - hu * hu) : 0.0;
    const double head = Ellipse(75.0, 95.0, t) * cap;
    double r = std::pow(std::pow(chest, 6) + std::pow(neck, 6) + std::pow(head, 6), 1.0 / 6.0);
    const double rh = 85.0; // circumference scale of the head's features
    r += Bump(t, z, rh, kPi / 2, 0.68 * H, 12.0, 22.0, 24.0);                                        // nose
    r += Bump(t, z, rh, kPi / 2, 0.55 * H, 30.0, 12.0, 10.0);                                        // chin
    r += Bump(t, z, rh, 0.0, 0.71 * H, 10.0, 22.0, 14.0) + Bump(t, z, rh, kPi, 0.71 * H, 10.0, 22.0, 14.0); // ears
    r += Bump(t, z, rh, kPi / 2 - 0.3, 0.76 * H, 18.0, 6.0, 5.0) + Bump(t, z, rh, kPi / 2 + 0.3, 0.76 * H, 18.0, 6.0, 5.0);
    r += 3.0 * SmoothStep(0.74, 0.84, u) * cap * std::sin(11.0 * t) * std::sin(9.0 * kPi * u);        // hair
    r += Bump(t, z, 110.0, kPi / 2 - 0.45, 0.2 * H, 50.0, 30.0, 12.0) +
         Bump(t, z, 110.0, kPi / 2 + 0.45, 0.2 * H, 50.0, 30.0, 12.0);                                 // chest
    r += Bump(t, z, 110.0, -kPi / 2 - 0.5, 0.28 * H, 50.0, 25.0, 8.0) +
         Bump(t, z, 110.0, -kPi / 2 + 0.5, 0.28 * H, 50.0, 25.0, 8.0);                                 // shoulder blades
    return std::fmax(r, 0.0);
}

// A teapot about 150 mm across and 120 mm tall: a round body, a lid with a knob, a spout at
// angle 0 rising outwards and a handle-like ridge at pi.
double TeapotRadius(double t, double z)
{
    const double H = 120.0;
    double body = 0.0;
    if (z < 96.0) {
        const double u = z / 96.0;
        body = 40.0 + 32.0 * std::sin(kPi * std::pow(u, 0.8)) - 8.0 * u;
        body *= z < 3.0 ? std::sqrt(z / 3.0) * 0.1 + 0.9 : 1.0;
    }
    const double lid = z >= 90.0 && z < 110.0 ? 34.0 * std::sqrt(std::fmax(0.0, 1.0 - Sq((z - 90.0) / 20.0))) : 0.0;
    const double knob = z >= 104.0 ? 9.0 * std::sqrt(std::fmax(0.0, 1.0 - Sq((z - 113.0) / 7.5))) : 0.0;
    double r = std::fmax(body, std::fmax(lid, knob));
    (void)H;
    // Spout: from the body at 25 mm up to its tip, 80 mm out at 85 mm high.
    if (z > 15.0 && z < 92.0) {
        const double s = (z - 15.0) / 70.0;
        const double reach = 22.0 * std::sin(kPi * std::fmin(s, 1.0) / 2.0) * (z < 85.0 ? 1.0 : (92.0 - z) / 7.0);
        const double width = 14.0 - 6.0 * std::fmin(s, 1.0);
        r += Bump(t, z, r, 0.0, z, width, 1.0, reach);
    }
    // Handle: a ridge at pi from 28 to 82 mm high, 14 mm out.
    if (z > 28.0 && z < 82.0) r += Bump(t, z, r, kPi, z, 9.0, 1.0, 14.0 * std::sin(kPi * (z - 28.0) / 54.0));
    return std::fmax(r, 0.0);
}

// A closed surface r(t, z) over 0 <= z <= height: nt x nz quads (rings 0 .. nz-1, the top ring
// replaced by a pole), a flat bottom; 2 nt nz faces.
template <class Radius>
void BuildRevolved(CTriangleMesh& m, int nt, int nz, double height, Radius radius)
{
    const int bottom = m.AddVertex(0, 0, 0);
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nt; ++i) {
            const double t = 2 * kPi * i / nt, z = height * j / nz, r = radius(t, z);
            m.AddVertex(r * std::cos(t), r * std::sin(t), z);
        }
    const int top = m.AddVertex(0, 0, height);
    auto at = [&](int j, int i) { return 1 + j * nt + (i % nt); };
    for (int i = 0; i < nt; ++i) m.AddFace(bottom, at(0, i + 1), at(0, i));
    for (int j = 0; j + 1 < nz; ++j)
        for (int i = 0; i < nt; ++i) {
            m.AddFace(at(j, i), at(j, i + 1), at(j + 1, i + 1));
            m.AddFace(at(j, i), at(j + 1, i + 1), at(j + 1, i));
        }
    for (int i = 0; i < nt; ++i) m.AddFace(at(nz - 1, i), at(nz - 1, i + 1), top);
}

enum class Shape { Bust100k, Bust1M, Teapot };

struct Case {
    Shape shape;
    double toolRadius;
    double du, dv;
    double depth;
    int directionMode; // 0 both ways (links), 1 one way
    int boxStock;
    double stockAllowance = 12.0;
    double stopRadius = 0.0;
    double zStart = 0.0, zEnd = 0.0; // the Z range of the passes; the whole scan when equal
};

// The one mesh of this process (a process layers one shape at a time).
CTriangleMesh& MeshOf(Shape shape)
{
    static std::unique_ptr<CTriangleMesh> mesh;
    static Shape built{};
    if (!mesh || built != shape) {
        mesh.reset();
        mesh = std::make_unique<CTriangleMesh>();
        mesh->EnableCylinderBox();
        if (shape == Shape::Bust100k)
            BuildRevolved(*mesh, 400, 125, 380.0, BustRadius);
        else if (shape == Shape::Bust1M)
            BuildRevolved(*mesh, 1000, 500, 380.0, BustRadius);
        else
            BuildRevolved(*mesh, 180, 80, 120.0, TeapotRadius);
        mesh->UpdateTriangleList();
        mesh->UpdateDerivedData();
        built = shape;
    }
    return *mesh;
}

void SetRecords(const Case& c)
{
    CncRecord = Cnc();
    CncRecord.toolType = 'R';
    CncRecord.toolRadius = c.toolRadius;
    CncRecord.materialLeft = 0.0;
    CncRecord.gougeCheck = 0;
    CncRecord.dataReduction = 0;
    CncRecord.finishing = 0;
    CncRecord.boxStock = static_cast<uint8_t>(c.boxStock);
    CncRecord.stockAllowance = c.stockAllowance;
    CncRecord.addX = 10.0;
    CncRecord.addY = 10.0;
    CncRecord.stopRadius = c.stopRadius;
    CncRecord.startHeight = 2.0;
    SetDefaultStrategy(Strategy);
    Strategy.direction = MS_ALONG_V;
    Strategy.stepAlong = c.du;
    Strategy.stepAcross = c.dv;
    Strategy.allV = 1;
    Strategy.allZ = c.zStart == c.zEnd ? 1 : 0;
    Strategy.zStart = c.zStart;
    Strategy.zEnd = c.zEnd;
    Strategy.directionMode = static_cast<uint8_t>(c.directionMode);
    Strategy.layers = 1;
    Strategy.firstSectionOnly = 0;
    Strategy.layerDepth = c.depth;
}

// Order-dependent 64-bit hash of every byte of the path.
uint64_t Fingerprint(const DistrVector<DPOLARf3>& path)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(path.Size());
    auto mix = [&h](uint64_t x) {
        h ^= x;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    };
    for (int i = 0; i < path.Size(); ++i) {
        const DPOLARf3 p = path.At(i);
        uint64_t v, r, z;
        std::memcpy(&v, &p.V, 8);
        std::memcpy(&r, &p.R, 8);
        std::memcpy(&z, &p.Z, 8);
        mix(v);
        mix(r);
        mix(z);
        mix(p.flags);
    }
    return h;
}

// Everything of a case that its compensated path depends on (all but the layer depth).
std::string PathKey(const Case& c)
{
    char key[200];
    std::snprintf(key, sizeof key, "%s-ball%g-du%g-dv%g-mode%d-box%d-allow%g-stop%g-z%g-%g",
                  c.shape == Shape::Bust100k ? "Bust100k" : c.shape == Shape::Bust1M ? "Bust1M" : "Teapot",
                  c.toolRadius, c.du, c.dv, c.directionMode, c.boxStock, c.stockAllowance, c.stopRadius, c.zStart,
                  c.zEnd);
    return key;
}

// With KIVO_LAYERBENCH_CACHE set to a folder, the compensated paths are kept there as raw
// records and read back by the next process of the same build (tools/bench_side_by_side.sh gives
// each build a folder of its own): the compensation of the larger paths takes longer than their
// layering. The search structure is prepared all the same, for the links.
std::string CacheFile(const std::string& key)
{
    const char* dir = std::getenv("KIVO_LAYERBENCH_CACHE");
    return dir && *dir ? std::string(dir) + "/" + key + ".path" : std::string();
}

bool ReadCached(const std::string& file, DistrVector<DPOLARf3>& path)
{
    std::FILE* f = file.empty() ? nullptr : std::fopen(file.c_str(), "rb");
    if (!f) return false;
    DPOLARf3 buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, sizeof(DPOLARf3), 4096, f)) > 0)
        for (std::size_t i = 0; i < n; ++i) path.PushBack(buf[i]);
    std::fclose(f);
    return path.Size() > 0;
}

void WriteCached(const std::string& file, const DistrVector<DPOLARf3>& path)
{
    if (file.empty()) return;
    const std::string part = file + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return;
    bool ok = true;
    for (int i = 0; i < path.Size() && ok; ++i) ok = std::fwrite(&path.At(i), sizeof(DPOLARf3), 1, f) == 1;
    ok = std::fclose(f) == 0 && ok;
    if (ok) std::rename(part.c_str(), file.c_str());
    else std::remove(part.c_str());
}

// The compensated path of the case, made once per process (or read from the cache); the
// compensation (its search structure) stays prepared for the links until another path is needed.
struct Compensated {
    std::string key;
    DistrVector<DPOLARf3> path;
    uint64_t fingerprint = 0;
};

const Compensated* CompensatedPath(const Case& c, benchmark::State& state)
{
    static Compensated have;
    SetRecords(c);
    const std::string key = PathKey(c);
    if (have.path.Size() > 0 && have.key == key) return &have;
    FreeRadiusComp();
    have.path.Clear();
    have.key.clear();
    SetPathPointLimit(0);
    CTriangleMesh& mesh = MeshOf(c.shape);
    if (PrepareRadiusComp(&mesh) != 0) {
        state.SkipWithError("the compensation could not be prepared");
        return nullptr;
    }
    const std::string cache = CacheFile(key);
    if (!ReadCached(cache, have.path)) {
        have.path.Clear();
        DistrVector<DPOLARf3> raw;
        T_STRATEGY work = Strategy;
        if (BuildToolPath(mesh, work, CncRecord, raw) != 0) {
            state.SkipWithError("no raw path");
            return nullptr;
        }
        // The jobs give the same path as the single job, sooner.
        RegSetInt("UseTask", 8);
        if (StartRadiusCompJobs(raw) != 0) {
            state.SkipWithError("the compensation jobs did not start");
            return nullptr;
        }
        while (!RadiusCompJobsFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!RadiusCompJobsAllOk() || ConcatenateRadiusCompJobs(have.path) != 0) {
            state.SkipWithError("the compensation failed");
            return nullptr;
        }
        WriteCached(cache, have.path);
    }
    have.key = key;
    have.fingerprint = Fingerprint(have.path);
    return &have;
}

void ResetPeak()
{
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

void Layer(benchmark::State& state, Case c)
{
    const Compensated* in = CompensatedPath(c, state);
    if (!in) return;
    long long records = 0;
    double layers = 0;
    uint64_t fp = 0;
    long layerPeak = 0;
    // The layer count, as the layering divides the rawstock down to the stop radius (its own
    // count is not asked for: not every layering keeps one).
    const CTriangleMesh& mesh = MeshOf(c.shape);
    const double stock = RawstockRadius(CncRecord, c.boxStock ? mesh.MaxRadius() : mesh.GetCylBoxMax().x);
    layers = std::ceil((stock - c.stopRadius) / c.depth);
    for (auto _ : state) {
        state.PauseTiming();
        DistrVector<DPOLARf3> path = in->path;
        ResetPeak();
        state.ResumeTiming();
        const int r = BeginLayerMilling(&MeshOf(c.shape), Strategy, CncRecord) != 0 ? 1 : LayerToolPath(path);
        EndLayering();
        state.PauseTiming();
        layerPeak = std::max(layerPeak, OwnPeakKB());
        if (r != 0) {
            state.SkipWithError("the layering failed");
            state.ResumeTiming();
            break;
        }
        records = path.Size();
        fp = Fingerprint(path);
        path.Clear();
        state.ResumeTiming();
    }
    char label[64];
    std::snprintf(label, sizeof label, "fp=%016llx in=%016llx", static_cast<unsigned long long>(fp),
                  static_cast<unsigned long long>(in->fingerprint));
    state.SetLabel(label);
    state.counters["in"] = in->path.Size();
    state.counters["records"] = static_cast<double>(records);
    state.counters["layers"] = layers;
    state.counters["layerMB"] = layerPeak / 1024.0;
    // The process's whole peak: reset above, so the larger of the layering's and what came before.
    state.counters["peakMB"] = std::max(layerPeak, OwnPeakKB()) / 1024.0;
}

// A layer depth far too small for the path: the time until the layering refuses it (it must
// refuse it; the records it wrote before, if any, are counted).
void Refuse(benchmark::State& state, Case c)
{
    const Compensated* in = CompensatedPath(c, state);
    if (!in) return;
    for (auto _ : state) {
        state.PauseTiming();
        DistrVector<DPOLARf3> path = in->path;
        state.ResumeTiming();
        const int r = BeginLayerMilling(&MeshOf(c.shape), Strategy, CncRecord) != 0 ? 1 : LayerToolPath(path);
        EndLayering();
        if (r == 0) {
            state.SkipWithError("the layer depth was not refused");
            break;
        }
    }
    state.counters["in"] = in->path.Size();
}

void Options(benchmark::internal::Benchmark* b) { b->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond); }

constexpr Shape kB = Shape::Bust100k, kB1M = Shape::Bust1M, kT = Shape::Teapot;

} // namespace

BENCHMARK_CAPTURE(Layer, Bust100k/Depth5/BothWays, Case{kB, 3.0, 0.25, 0.5, 5.0, 0, 0})->Apply(Options);
BENCHMARK_CAPTURE(Layer, Bust100k/Depth20/BothWays, Case{kB, 3.0, 0.25, 0.5, 20.0, 0, 0})->Apply(Options);
BENCHMARK_CAPTURE(Layer, Bust100k/Depth20/BothWays/BoxStock, Case{kB, 3.0, 0.25, 0.5, 20.0, 0, 1})->Apply(Options);
BENCHMARK_CAPTURE(Layer, Bust1M/Depth5/BothWays, Case{kB1M, 3.0, 0.25, 0.5, 5.0, 0, 0})->Apply(Options);
BENCHMARK_CAPTURE(Layer, Bust1M/Depth20/BothWays, Case{kB1M, 3.0, 0.25, 0.5, 20.0, 0, 0})->Apply(Options);
BENCHMARK_CAPTURE(Layer, Teapot/Depth0.01/BothWays, Case{kT, 4.0, 1.0, 2.0, 0.01, 0, 0, 0.0})->Apply(Options);
BENCHMARK_CAPTURE(Layer, Teapot/Depth0.01/OneWay, Case{kT, 4.0, 1.0, 2.0, 0.01, 1, 0, 0.0})->Apply(Options);
BENCHMARK_CAPTURE(Layer, Teapot/Depth0.003/BothWays, Case{kT, 4.0, 1.0, 2.0, 0.003, 0, 0, 0.0})->Apply(Options);
BENCHMARK_CAPTURE(Refuse, Teapot/Depth1e-05/BothWays/Refused, Case{kT, 4.0, 1.0, 2.0, 1e-5, 0, 0, 0.0})->Apply(Options);
BENCHMARK_CAPTURE(Refuse, Teapot/Depth1e-06/BothWays/Refused, Case{kT, 4.0, 1.0, 2.0, 1e-6, 0, 0, 0.0})->Apply(Options);
BENCHMARK_CAPTURE(Layer, Heavy/Bust100k/du0.1/Depth20/BothWays, Case{kB, 3.0, 0.1, 0.2, 20.0, 0, 0})->Apply(Options);
BENCHMARK_CAPTURE(Layer, Heavy/Bust100k/du0.1/Depth20/OneWay, Case{kB, 3.0, 0.1, 0.2, 20.0, 1, 0})->Apply(Options);

BENCHMARK_MAIN();
