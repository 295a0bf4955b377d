// Speed of the quadric-error decimation: a height field of about one million triangles reduced
// to about a tenth, the way the Decimate command drives it (error limit from the mean triangle
// area and valence, 30 degrees, border weight 100 x area, quality 0.08). The time covers the
// engine's whole life: construction, the sweep and the compaction in the destructor; building
// the mesh is not timed.
//
// Run: ./build-xxx/bench/bench_Decimate --benchmark_counters_tabular=true
// peakMB is the process's peak resident memory (mesh included); run one case per process
// (--benchmark_filter) for a peak that belongs to that case alone.

#include "TriMesh/CTriangleMesh.h"
#include "scan/CDecimate3Mesh.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// (n + 1)^2 vertices in steps of 0.1 mm, 2 n^2 faces; a smooth relief with finer ripples.
std::unique_ptr<CTriangleMesh> HeightField(int n)
{
    auto m = std::make_unique<CTriangleMesh>();
    const double step = 0.1;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = i * step, y = j * step;
            const double z = 3.0 * std::sin(x / 8.0) * std::cos(y / 11.0) + 0.5 * std::sin(x / 1.7 + y / 2.3);
            m->AddVertex(x, y, z);
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            m->AddFace(a, b, d);
            m->AddFace(a, d, c);
        }
    m->UpdateTriangleList();
    return m;
}

void BM_DecimateHeightField(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const double e = static_cast<double>(state.range(1)) / 1000.0;   // micrometres to mm
    long inFaces = 0, outFaces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = HeightField(n);
        inFaces = mesh->FaceCount();
        const double area = mesh->MeanTriangleArea();
        const double valence = mesh->MeanValence();
        const double maxErr = e * e * 2.0 * (valence - 1.0) * area;
        state.ResumeTiming();
        {
            CDecimate3Mesh engine(mesh.get());
            benchmark::DoNotOptimize(engine.Decimate(maxErr, std::cos(30.0 * std::numbers::pi / 180.0),
                                                     100.0 * area, 0.08));
        }
        state.PauseTiming();
        outFaces = mesh->FaceCount();
        mesh.reset();
        state.ResumeTiming();
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["peakMB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
    state.counters["inFaces"] = static_cast<double>(inFaces);
    state.counters["outFaces"] = static_cast<double>(outFaces);
    state.counters["kept%"] = 100.0 * static_cast<double>(outFaces) / static_cast<double>(inFaces);
    state.counters["Mtri/s"] = benchmark::Counter(static_cast<double>(inFaces) * 1e-6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

// 707 x 707 quads: 999,698 triangles; error limit 5 um keeps about 9 %, 2 um about 20 %.
BENCHMARK(BM_DecimateHeightField)->Args({707, 5})->Args({707, 2})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
