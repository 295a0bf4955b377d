// DistrVector beside std::vector in the same run: sequential and random reads, appending
// 10 million elements, and iteration.
#include "TriMesh/DistrVector.h"
#include "TriMesh/DPOLARf3.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {
// Element count of every container here and also the modulus for the random indices, so each index
// is valid in both containers.
constexpr int kN = 10'000'000;

// Filled on the first call and kept until the program ends. The benchmarks call it before their
// timed loop, so the filling is never measured.
const std::vector<double>& StdData()
{
    static std::vector<double> v = [] {
        std::vector<double> r(kN);
        for (int i = 0; i < kN; ++i) r[i] = i * 0.5;
        return r;
    }();
    return v;
}
// Holds the same values as StdData, so both containers do the same additions. Multiples of 0.5 add
// up exactly here: the full sum is 24,999,997,500,000, far below the limit of a double's
// precision.
const DistrVector<double>& ChunkedData()
{
    static DistrVector<double> v = [] {
        DistrVector<double> r;
        for (int i = 0; i < kN; ++i) r.PushBack(i * 0.5);
        return r;
    }();
    return v;
}
// The fixed seed gives both containers the same access order in every run. Indices may repeat and
// some elements may never be read, so the sum differs from that of a sequential pass.
const std::vector<int>& RandomIndices()
{
    static std::vector<int> idx = [] {
        std::mt19937 rng(7);
        std::vector<int> r(kN);
        for (int& i : r) i = static_cast<int>(rng() % kN);
        return r;
    }();
    return idx;
}

void BM_SequentialRead_StdVector(benchmark::State& st)
{
    const auto& v = StdData();
    for (auto _ : st) {
        double s = 0;
        // The size is read once per pass, so the loop condition compares against a local value.
        const int n = static_cast<int>(v.size());
        for (int i = 0; i < n; ++i) s += v[i];
        // Without a use of the sum the compiler could drop the whole loop.
        benchmark::DoNotOptimize(s);
    }
    st.SetItemsProcessed(st.iterations() * kN);
}
void BM_SequentialRead_DistrVector(benchmark::State& st)
{
    const auto& v = ChunkedData();
    for (auto _ : st) {
        double s = 0;
        const int n = v.Size();
        for (int i = 0; i < n; ++i) s += v.At(i);
        benchmark::DoNotOptimize(s);
    }
    st.SetItemsProcessed(st.iterations() * kN);
}
void BM_RandomRead_StdVector(benchmark::State& st)
{
    const auto& v = StdData();
    const auto& idx = RandomIndices();
    for (auto _ : st) {
        double s = 0;
        // The index array is itself read in order, and its cost is part of the time in both random
        // benchmarks.
        for (int i : idx) s += v[i];
        benchmark::DoNotOptimize(s);
    }
    st.SetItemsProcessed(st.iterations() * kN);
}
void BM_RandomRead_DistrVector(benchmark::State& st)
{
    const auto& v = ChunkedData();
    const auto& idx = RandomIndices();
    for (auto _ : st) {
        double s = 0;
        for (int i : idx) s += v.At(i);
        benchmark::DoNotOptimize(s);
    }
    st.SetItemsProcessed(st.iterations() * kN);
}
void BM_Iterate_StdVector(benchmark::State& st)
{
    const auto& v = StdData();
    for (auto _ : st) {
        double s = 0;
        for (double x : v) s += x;
        benchmark::DoNotOptimize(s);
    }
    st.SetItemsProcessed(st.iterations() * kN);
}
void BM_Iterate_DistrVector(benchmark::State& st)
{
    const auto& v = ChunkedData();
    for (auto _ : st) {
        double s = 0;
        // Goes through the container's iterators instead of At, so it can differ from the indexed
        // loop over the same data.
        for (double x : v) s += x;
        benchmark::DoNotOptimize(s);
    }
    st.SetItemsProcessed(st.iterations() * kN);
}
void BM_PushBack_StdVector(benchmark::State& st)
{
    for (auto _ : st) {
        // A new vector for each iteration, with no reserve: the time includes the moves to larger
        // storage as it grows, and the release at the end of the loop body.
        std::vector<DPOLARf3> v;
        for (int i = 0; i < kN; ++i) v.push_back(DPOLARf3{i * 0.001, 10.0, i * 0.01, 0});
        benchmark::DoNotOptimize(v.data());
    }
    st.SetItemsProcessed(st.iterations() * kN);
}
void BM_PushBack_DistrVector(benchmark::State& st)
{
    for (auto _ : st) {
        DistrVector<DPOLARf3> v;
        for (int i = 0; i < kN; ++i) v.PushBack(DPOLARf3{i * 0.001, 10.0, i * 0.01, 0});
        // Passing out the address of the first element keeps the stored data observable. At(0) is
        // valid because kN is above zero.
        benchmark::DoNotOptimize(&v.At(0));
    }
    st.SetItemsProcessed(st.iterations() * kN);
}
// Tool-path records: reading one field of every point, the typical pass over a path.
void BM_SequentialReadPath_StdVector(benchmark::State& st)
{
    // Built ahead of the timed loop, and local rather than static: the records are freed on return
    // and built again whenever the library calls this function anew.
    std::vector<DPOLARf3> v;
    for (int i = 0; i < kN; ++i) v.push_back(DPOLARf3{i * 0.001, 10.0, i * 0.01, 0});
    for (auto _ : st) {
        double s = 0;
        const int n = static_cast<int>(v.size());
        // Only Z is used, so consecutive reads lie a whole record apart, unlike the packed doubles
        // of the plain sequential read.
        for (int i = 0; i < n; ++i) s += v[i].Z;
        benchmark::DoNotOptimize(s);
    }
    st.SetItemsProcessed(st.iterations() * kN);
}
void BM_SequentialReadPath_DistrVector(benchmark::State& st)
{
    DistrVector<DPOLARf3> v;
    for (int i = 0; i < kN; ++i) v.PushBack(DPOLARf3{i * 0.001, 10.0, i * 0.01, 0});
    for (auto _ : st) {
        double s = 0;
        const int n = v.Size();
        for (int i = 0; i < n; ++i) s += v.At(i).Z;
        benchmark::DoNotOptimize(s);
    }
    st.SetItemsProcessed(st.iterations() * kN);
}
} // namespace

// Each std::vector case is registered right before its DistrVector counterpart, so by default the
// two run one after the other and their results stand side by side.
BENCHMARK(BM_SequentialRead_StdVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialRead_DistrVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialReadPath_StdVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequentialReadPath_DistrVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomRead_StdVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RandomRead_DistrVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iterate_StdVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iterate_DistrVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushBack_StdVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushBack_DistrVector)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
