// Speed of the 2-D Delaunay triangulation: random points and a square grid (all cocircular).
// Each case reports the time per point and the peak resident memory of the process (ru_maxrss);
// run one case per process (--benchmark_filter) for a peak that belongs to that case alone.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <random>
#include <vector>

#include "scan/Delauney/Delauney2D.h"

using namespace PlanarGeometry;

namespace {

std::vector<CVertex2> RandomPoints(int n)
{
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::vector<CVertex2> p;
    p.reserve(n);
    for (int i = 0; i < n; ++i) p.emplace_back(u(rng), u(rng), i);
    return p;
}

std::vector<CVertex2> GridPoints(int side, double step)
{
    std::vector<CVertex2> p;
    p.reserve(static_cast<size_t>(side) * side);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) p.emplace_back(i * step, j * step, i * side + j);
    std::mt19937_64 rng(7);
    std::shuffle(p.begin(), p.end(), rng);   // scan order must not matter
    return p;
}

void Run(benchmark::State& state, const std::vector<CVertex2>& pts, bool robust)
{
    DelauneyPredicates.robust = robust;
    long faces = 0;
    for (auto _ : state) {
        CTriangleMesh2 ws;
        for (const CVertex2& p : pts) ws.points.PushBack(p);
        ws.Triangulate(0);
        faces = 0;
        for (const CTri2& t : ws.triangles) faces += t.v[2] != nullptr;
        benchmark::DoNotOptimize(faces);
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["ns/point"] = benchmark::Counter(static_cast<double>(pts.size()) * 1e-9,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.counters["peakMB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_Random(benchmark::State& state)
{
    const auto pts = RandomPoints(static_cast<int>(state.range(0)));
    Run(state, pts, state.range(1) != 0);
}

void BM_Grid(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const auto pts = GridPoints(side, state.range(1) ? 0.005 : 1.0);
    Run(state, pts, state.range(2) != 0);
}

}   // namespace

// Arguments: point count, robust mode.
BENCHMARK(BM_Random)->Args({100000, 0})->Args({1000000, 0})->Args({4000000, 0})->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
// Arguments: side, 0.005 mm spacing (else 1), robust mode.
BENCHMARK(BM_Grid)->Args({1000, 0, 0})->Args({2000, 0, 0})->Args({2000, 1, 0})->Args({2000, 0, 1})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
