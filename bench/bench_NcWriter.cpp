// The NC program of a 5 million point tool path: Open, PostProcessToolPath and Close into a file
// in the temporary folder (written through its temporary file and renamed into place, synced).
// Items are tool-path points; nearly every point gives one block.
#include "TriMesh/CTriangleMesh.h"
#include "core/Units.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "post/Lathepostprocessor.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr int kPoints = 5'000'000;

// A spiral over a wavy surface of radius about 40: 50 passes of 100,000 points, V growing by
// 0.1 degree and Z by 0.003 mm per point, R going up and down so the feed changes now and then.
const DistrVector<DPOLARf3>& BenchPath()
{
    static DistrVector<DPOLARf3> path = [] {
        DistrVector<DPOLARf3> p;
        for (int i = 0; i < kPoints; ++i) {
            DPOLARf3 q{};
            q.V = i * 0.0017453292519943296;
            q.R = 40 + 2 * std::sin(i * 0.013) + std::sin(i * 0.0007);
            q.Z = i * 0.003;
            q.flags = i % 100000 == 0 ? DP_PASS_START : 0;
            p.PushBack(q);
        }
        return p;
    }();
    return path;
}

// range(0): 0 spaced, 1 compact, 2 5-axis; range(1): incremental; range(2): block numbers.
void BM_WriteNcProgram(benchmark::State& state)
{
    CTriangleMesh mesh;
    mesh.m_Parm.CylBoxMax[0] = 45;
    Cnc tool;
    tool.fiveAxisOutput = state.range(0) == 2;
    T_STRATEGY strategy{};
    SetDefaultStrategy(strategy);
    MetricUnits = true;
    SetDefaultMachine();
    SetDefaultPostOptions();
    PostOptions.compact = state.range(0) != 0;
    PostOptions.incremental = static_cast<uint8_t>(state.range(1));
    PostOptions.blockNumbers = static_cast<uint8_t>(state.range(2));
    tool.arcTolerance = 0.1;

    const std::string file = (std::filesystem::temp_directory_path() / "kl_bench_ncwriter.nc").string();
    DistrVector<DPOLARf3> path = BenchPath();
    for (auto _ : state) {
        if (OpenNcProgram(&mesh, strategy, tool, file) != 0 || PostProcessToolPath(path) != 0 ||
            CloseNcProgram() != 0) {
            state.SkipWithError("the NC program was not written");
            break;
        }
    }
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(file, ec);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["points"] = path.Size();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(path.Size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    std::filesystem::remove(file, ec);
}

BENCHMARK(BM_WriteNcProgram)
    ->ArgNames({"writer", "incr", "N"})
    ->Args({1, 0, 0})  // compact, absolute
    ->Args({1, 1, 1})  // compact, incremental, block numbers
    ->Args({0, 0, 1})  // spaced, block numbers
    ->Args({2, 0, 0})  // 5-axis
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
