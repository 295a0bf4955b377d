// Curvature thinning of a tool path of one million points: a spiral over a sphere-like radius,
// as the spiral pattern gives it, with the limits callers derive from a step of 0.1 mm.
#include "TriMesh/Kappa.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {
DistrVector<DPOLARf3> SpiralOverSphere(int n)
{
    // Radius 50 sphere, Z from -45 to 45, 400 turns: about 0.1 mm between points along the
    // path, with a ripple of 0.2 mm on the radius so that the curvature varies.
    DistrVector<DPOLARf3> path;
    const double turns = 400;
    for (int i = 0; i < n; ++i) {
        const double f = static_cast<double>(i) / n;
        const double z = -45 + 90 * f;
        const double r = std::sqrt(50.0 * 50.0 - z * z) + 0.2 * std::sin(40 * f * turns);
        path.PushBack(DPOLARf3{2 * 3.14159265358979 * turns * f, r, z,
                               static_cast<unsigned char>(i == 0 ? DP_PASS_START | DP_PASS_END : 0)});
    }
    return path;
}

void BM_ReducePolarPath_1M(benchmark::State& st)
{
    const int n = 1'000'000;
    const DistrVector<DPOLARf3> source = SpiralOverSphere(n);
    const KAPPA_PARAM lim{0.1, 0.2, 0.2};
    int kept = 0;
    for (auto _ : st) {
        st.PauseTiming();
        DistrVector<DPOLARf3> path = source;
        st.ResumeTiming();
        benchmark::DoNotOptimize(ReducePolarPath(path, lim, 0));
        kept = path.Size();
    }
    st.counters["kept"] = kept;
    st.SetItemsProcessed(st.iterations() * n);
}
} // namespace

BENCHMARK(BM_ReducePolarPath_1M)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
