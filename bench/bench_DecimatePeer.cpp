// The decimation beside meshoptimizer's meshopt_simplify, on the same generated scans in one
// process: a bust-like bumpy surface of revolution of about 100,000 faces reduced to about
// 66,000 and to about 12,000 faces, and one of about 268,000 faces reduced to about 43,000. The
// error limit of the program's Decimate command is searched once (untimed) so that the program
// reaches the face count; meshoptimizer then gets that face count as its target, with no error
// bound. Each time covers the whole call: for the program the engine's construction, sweep and
// compaction (the mesh with its face lists is built untimed), for meshoptimizer one
// meshopt_simplify on the index and float position arrays (made untimed).
//
// Run: bench_DecimatePeer --benchmark_counters_tabular=true

#include "TriMesh/CTriangleMesh.h"
#include "scan/CDecimate3Mesh.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace {

double Wave(double t)
{
    const double twoPi = 2.0 * std::numbers::pi;
    t -= twoPi * std::floor(t / twoPi + 0.5);
    const double x = t / std::numbers::pi;
    return 4.0 * x * (1.0 - std::fabs(x)) * (0.775 + 0.225 * std::fabs(x) * (1.0 - std::fabs(x)) * 4.0);
}
double WaveC(double t) { return Wave(t + 0.5 * std::numbers::pi); }

// A bust-like scan: nz rings of na vertices around Z, a head-and-shoulders profile with bumps
// and fine ripples, open at both ends; 2 na (nz - 1) faces.
void BuildBust(CTriangleMesh& m, int na, int nz)
{
    for (int j = 0; j < nz; ++j) {
        const double z = 200.0 * j / (nz - 1);
        const double profile = 40.0 + 18.0 * Wave(z / 23.0) + 6.0 * Wave(z / 7.3 + 1.0) + 0.02 * z;
        for (int i = 0; i < na; ++i) {
            const double a = 2.0 * std::numbers::pi * i / na;
            const double r = profile + 3.0 * Wave(5.0 * a + z / 9.0) * Wave(z / 13.0) + 1.5 * Wave(11.0 * a) +
                             0.15 * Wave(37.0 * a + z / 1.3);
            m.AddVertex(r * WaveC(a), r * Wave(a), z + 0.8 * Wave(3.0 * a));
        }
    }
    for (int j = 0; j + 1 < nz; ++j)
        for (int i = 0; i < na; ++i) {
            const int a = j * na + i, b = j * na + (i + 1) % na, c = a + na, d = b + na;
            m.AddFace(a, b, d);
            m.AddFace(a, d, c);
        }
    m.UpdateTriangleList();
}

struct Case {
    int na, nz, target;
};
// 0: 99,600 faces to about 66,000; 1: the same to about 12,000; 2: 268,000 faces to about 43,000.
const Case kCases[] = {{300, 167, 66000}, {300, 167, 12000}, {600, 224, 43000}};

std::unique_ptr<CTriangleMesh> Mesh(const Case& c)
{
    auto m = std::make_unique<CTriangleMesh>();
    BuildBust(*m, c.na, c.nz);
    return m;
}

int DecimateWith(CTriangleMesh& m, double e)
{
    const double area = m.MeanTriangleArea();
    const double valence = m.MeanValence();
    CDecimate3Mesh engine(&m);
    engine.Decimate(e * e * 2.0 * (valence - 1.0) * area, std::cos(30.0 * std::numbers::pi / 180.0), 100.0 * area,
                    0.08);
    return 0;
}

// The error (mm) of the Decimate command that brings case c nearest its target face count.
double ErrorFor(int index)
{
    static std::map<int, double> found;
    auto it = found.find(index);
    if (it != found.end()) return it->second;
    const Case& c = kCases[index];
    double lo = 1e-4, hi = 10.0;
    for (int k = 0; k < 30; ++k) {
        const double mid = std::sqrt(lo * hi);
        auto m = Mesh(c);
        DecimateWith(*m, mid);
        if (m->FaceCount() > c.target) lo = mid;
        else hi = mid;
    }
    return found[index] = hi;
}

// A fingerprint of the result: every face's corners and every vertex position's bits, in order
// (below 2^53, so that a counter shows it exactly).
double Fingerprint(const CTriangleMesh& m)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t x) { h = (h ^ x) * 1099511628211ull; };
    for (int f = 0; f < m.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) mix(static_cast<uint64_t>(m.GetFaceCorner(f, c)));
    for (int v = 0; v < m.VertexCount(); ++v) {
        const CVec3 p = m.GetVertexPos(v);
        for (const double x : {p.x, p.y, p.z}) {
            uint64_t b;
            std::memcpy(&b, &x, sizeof b);
            mix(b);
        }
    }
    return static_cast<double>(h >> 11);
}

// Our engine on a fresh copy of case `index`: seconds of the engine's whole life.
double TimeOurs(int index, double e, int& outFaces, double* fingerprint = nullptr)
{
    auto m = Mesh(kCases[index]);
    const auto t0 = std::chrono::steady_clock::now();
    DecimateWith(*m, e);
    const auto t1 = std::chrono::steady_clock::now();
    outFaces = m->FaceCount();
    if (fingerprint) *fingerprint = Fingerprint(*m);
    return std::chrono::duration<double>(t1 - t0).count();
}

// The two side by side: every iteration times ours, then meshoptimizer, on the same input. The
// machine may be shared, so the counters give each one's fastest iteration and their ratio
// (ours / theirs), and the ratio of the medians.
void BM_Pair(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    const double e = ErrorFor(index);
    int ourFaces = 0;
    TimeOurs(index, e, ourFaces);
    const size_t target = static_cast<size_t>(ourFaces) * 3;
    auto m = Mesh(kCases[index]);
    std::vector<float> pos(static_cast<size_t>(m->VertexCount()) * 3);
    for (int v = 0; v < m->VertexCount(); ++v) {
        const CVec3 p = m->GetVertexPos(v);
        pos[3 * v] = static_cast<float>(p.x);
        pos[3 * v + 1] = static_cast<float>(p.y);
        pos[3 * v + 2] = static_cast<float>(p.z);
    }
    std::vector<unsigned> idx;
    for (int f = 0; f < m->FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) idx.push_back(static_cast<unsigned>(m->GetFaceCorner(f, c)));
    std::vector<unsigned> dst(idx.size());
    std::vector<double> ours, theirs;
    size_t n = 0;
    for (auto _ : state) {
        int faces = 0;
        ours.push_back(TimeOurs(index, e, faces));
        const auto t0 = std::chrono::steady_clock::now();
        n = meshopt_simplify(dst.data(), idx.data(), idx.size(), pos.data(), pos.size() / 3, 12, target, 1.0f, 0,
                             nullptr);
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(n);
        theirs.push_back(std::chrono::duration<double>(t1 - t0).count());
        state.SetIterationTime(ours.back() + theirs.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double oursMin = *std::min_element(ours.begin(), ours.end());
    const double theirsMin = *std::min_element(theirs.begin(), theirs.end());
    state.counters["inFaces"] = static_cast<double>(idx.size() / 3);
    state.counters["ourFaces"] = ourFaces;
    state.counters["theirFaces"] = static_cast<double>(n / 3);
    state.counters["ours_ms"] = 1e3 * oursMin;
    state.counters["theirs_ms"] = 1e3 * theirsMin;
    state.counters["ratio_min"] = oursMin / theirsMin;
    state.counters["ratio_median"] = median(ours) / median(theirs);
    // The median of the iterations' own ratios: ours and theirs of one iteration run within a
    // fraction of a second, so a slower phase of a shared machine touches both alike.
    std::vector<double> pairs;
    for (size_t i = 0; i < ours.size(); ++i) pairs.push_back(ours[i] / theirs[i]);
    state.counters["ratio_pairs_median"] = median(pairs);
}

// Ours alone, for timing one change against another (best of many runs on a loaded machine).
void BM_Ours(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    const double e = ErrorFor(index);
    std::vector<double> ours;
    int faces = 0;
    double fingerprint = 0.0;
    for (auto _ : state) {
        ours.push_back(TimeOurs(index, e, faces, &fingerprint));
        state.SetIterationTime(ours.back());
    }
    std::sort(ours.begin(), ours.end());
    state.counters["ourFaces"] = faces;
    state.counters["result"] = fingerprint;
    state.counters["error_mm"] = e;
    state.counters["ours_min_ms"] = 1e3 * ours.front();
    state.counters["ours_median_ms"] = 1e3 * ours[ours.size() / 2];
}

} // namespace

BENCHMARK(BM_Ours)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(25);
BENCHMARK(BM_Pair)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

BENCHMARK_MAIN();
