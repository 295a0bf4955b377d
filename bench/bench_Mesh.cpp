// Derived data of large meshes: UpdateDerivedData (box, face normals, cylinder box, render
// arrays, search grid) and UpdateTriangleList on a tessellated sphere and on a height field of
// about 1 and 4 million triangles, plus the search grid and the face normals on their own.
// BM_FinishNewMesh is the finishing of a mesh that was just read (UpdateTriangleList and
// UpdateDerivedData on a fresh copy, whose arrays are all new), BM_DeleteUnusedVertices the
// removal of the vertices no face uses (every tenth vertex, or none) after UpdateTriangleList.
//
// Run: ./build/bench_Mesh --benchmark_counters_tabular=true

#include "TriMesh/CTriangleMesh.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

namespace {

std::unique_ptr<CTriangleMesh> Sphere(int slices, int stacks)
{
    auto m = std::make_unique<CTriangleMesh>();
    const double pi = std::numbers::pi, r = 50.0;
    m->AddVertex(0, 0, r);
    for (int k = 1; k < stacks; ++k) {
        const double t = pi * k / stacks;
        for (int i = 0; i < slices; ++i) {
            const double p = 2 * pi * i / slices;
            m->AddVertex(r * std::sin(t) * std::cos(p), r * std::sin(t) * std::sin(p), r * std::cos(t));
        }
    }
    const int south = m->AddVertex(0, 0, -r);
    auto ring = [&](int k, int i) { return 1 + (k - 1) * slices + i % slices; };
    for (int i = 0; i < slices; ++i) m->AddFace(0, ring(1, i), ring(1, i + 1));
    for (int k = 1; k + 1 < stacks; ++k)
        for (int i = 0; i < slices; ++i) {
            m->AddFace(ring(k, i), ring(k + 1, i), ring(k + 1, i + 1));
            m->AddFace(ring(k, i), ring(k + 1, i + 1), ring(k, i + 1));
        }
    for (int i = 0; i < slices; ++i) m->AddFace(ring(stacks - 1, i), south, ring(stacks - 1, i + 1));
    return m;
}

std::unique_ptr<CTriangleMesh> HeightField(int n)
{
    auto m = std::make_unique<CTriangleMesh>();
    const double d = 100.0 / n;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            m->AddVertex(i * d - 50, j * d - 50, 5 * std::sin(i * d * 0.2) * std::cos(j * d * 0.15));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, e = c + 1;
            m->AddFace(a, b, e);
            m->AddFace(a, e, c);
        }
    return m;
}

// Meshes are built once per shape and size and kept for every benchmark that uses them.
CTriangleMesh& Mesh(int shape, int millions)
{
    static std::map<std::pair<int, int>, std::unique_ptr<CTriangleMesh>> cache;
    auto& m = cache[{shape, millions}];
    if (!m) {
        if (shape == 0) m = millions == 1 ? Sphere(1000, 501) : Sphere(2000, 1001);
        else m = HeightField(millions == 1 ? 708 : 1415);
        m->EnableCylinderBox();
        m->UpdateTriangleList();
        m->UpdateDerivedData();
    }
    return *m;
}

void Label(benchmark::State& state, const CTriangleMesh& m)
{
    state.SetLabel(state.range(0) == 0 ? "sphere" : "height field");
    state.counters["faces"] = m.FaceCount();
    state.counters["vertices"] = m.VertexCount();
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(m.FaceCount()) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}

void BM_UpdateDerivedData(benchmark::State& state)
{
    CTriangleMesh& m = Mesh(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        m.UpdateDerivedData();
        benchmark::DoNotOptimize(m.m_Parm.BoxMax[0]);
    }
    Label(state, m);
}

void BM_UpdateTriangleList(benchmark::State& state)
{
    CTriangleMesh& m = Mesh(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) m.UpdateTriangleList();
    Label(state, m);
}

void BM_BuildSearchGrid(benchmark::State& state)
{
    CTriangleMesh& m = Mesh(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) BuildSearchGrid(&m);
    Label(state, m);
}

void BM_ComputeFaceNormals(benchmark::State& state)
{
    CTriangleMesh& m = Mesh(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) m.ComputeFaceNormals();
    Label(state, m);
}

// A fresh copy of the mesh (positions and faces, as a reader leaves them) is finished per
// iteration; copying and freeing are not timed.
void BM_FinishNewMesh(benchmark::State& state)
{
    CTriangleMesh& m = Mesh(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double tList = 0, tDerived = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CTriangleMesh> copy(m.Clone());
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        copy->UpdateTriangleList();
        const auto t1 = std::chrono::steady_clock::now();
        copy->UpdateDerivedData();
        const auto t2 = std::chrono::steady_clock::now();
        tList += std::chrono::duration<double>(t1 - t0).count();
        tDerived += std::chrono::duration<double>(t2 - t1).count();
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    Label(state, m);
    state.counters["list_ms"] = 1e3 * tList / static_cast<double>(state.iterations());
    state.counters["derived_ms"] = 1e3 * tDerived / static_cast<double>(state.iterations());
}

// A copy of the mesh with an unused vertex after every tenth one (range 2 = 1) or none
// (range 2 = 0), its face lists built; the removal is timed.
void BM_DeleteUnusedVertices(benchmark::State& state)
{
    CTriangleMesh& m = Mesh(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const bool unused = state.range(2) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<CTriangleMesh>();
        std::vector<int> index(static_cast<size_t>(m.VertexCount()));
        for (int i = 0; i < m.VertexCount(); ++i) {
            if (unused && i % 10 == 9) copy->AddVertex(-1.0, -2.0, -3.0);
            const CVec3 p = m.GetVertexPos(i);
            index[static_cast<size_t>(i)] = copy->AddVertex(p.x, p.y, p.z);
        }
        for (int f = 0; f < m.FaceCount(); ++f)
            copy->AddFace(index[static_cast<size_t>(m.GetFaceCorner(f, 0))], index[static_cast<size_t>(m.GetFaceCorner(f, 1))],
                          index[static_cast<size_t>(m.GetFaceCorner(f, 2))]);
        copy->UpdateTriangleList();
        state.ResumeTiming();
        benchmark::DoNotOptimize(copy->DeleteUnusedVertices());
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
    Label(state, m);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int shape : {0, 1})
        for (int millions : {1, 4}) b->Args({shape, millions});
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

} // namespace

BENCHMARK(BM_UpdateDerivedData)->Apply(Sizes);
BENCHMARK(BM_UpdateTriangleList)->Apply(Sizes);
BENCHMARK(BM_BuildSearchGrid)->Apply(Sizes);
BENCHMARK(BM_ComputeFaceNormals)->Apply(Sizes);
BENCHMARK(BM_FinishNewMesh)->Apply(Sizes);
BENCHMARK(BM_DeleteUnusedVertices)->Args({1, 1, 0})->Args({1, 1, 1})->Args({1, 4, 0})->Args({1, 4, 1})
    ->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
