// Building the tool outlines, once per compensation: a typical ball end and conic bull nose,
// and the largest ball that fills the tables (1000 points).
#include "lathe/Tooldefinition.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BallEnd_6mm(benchmark::State& st)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(BuildBallEndProfile(3.0, 0.2, TOOLPROFILE_TOLERANCE).count);
}
BENCHMARK(BM_BallEnd_6mm);

void BM_ConicBullNose(benchmark::State& st)
{
    for (auto _ : st)
        benchmark::DoNotOptimize(BuildConicBullNoseProfile(5.0, 3.0, 1.0, 10.0, 0.1, TOOLPROFILE_TOLERANCE).count);
}
BENCHMARK(BM_ConicBullNose);

void BM_BallEnd_FullTables(benchmark::State& st)
{
    // Radius whose quarter circle needs 999 chords at 0.05 mm: 1000 outline points.
    int count = 0;
    for (auto _ : st) {
        count = BuildBallEndProfile(161500.0, 0.0, TOOLPROFILE_TOLERANCE).count;
        benchmark::DoNotOptimize(count);
    }
    st.counters["points"] = count;
}
BENCHMARK(BM_BallEnd_FullTables);

} // namespace

BENCHMARK_MAIN();
