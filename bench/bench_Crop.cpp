// Cropping a closed latitude-longitude sphere between two planes as the crop window does:
// both cuts, then the deletion of the flagged faces. Reported: faces of the input per second.

#include "TriMesh/CTriangleMesh.h"
#include "scan/Cropmesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

// Builds vertices in the order north pole (index 0), stacks - 1 rings of `slices` points, south
// pole, and the faces rely on that numbering. The result has 2 * slices * (stacks - 1) faces: 200
// slices and 100 stacks give 39,600.
std::unique_ptr<CTriangleMesh> Sphere(int slices, int stacks, double r)
{
    auto m = std::make_unique<CTriangleMesh>();
    m->AddVertex(0, 0, r);
    for (int i = 1; i < stacks; ++i) {
        const double phi = std::numbers::pi * i / stacks;
        for (int j = 0; j < slices; ++j) {
            const double th = 2 * std::numbers::pi * j / slices;
            m->AddVertex(r * std::sin(phi) * std::cos(th), r * std::sin(phi) * std::sin(th), r * std::cos(phi));
        }
    }
    m->AddVertex(0, 0, -r);
    const int south = m->VertexCount() - 1;
    // Ring i runs from 1 to stacks - 1. The modulo closes the seam: with 200 slices, ring(1, 200)
    // is vertex 1 again, the same as ring(1, 0).
    auto ring = [&](int i, int j) { return 1 + (i - 1) * slices + (j % slices); };
    for (int j = 0; j < slices; ++j) m->AddFace(0, ring(1, j), ring(1, j + 1));
    for (int i = 1; i < stacks - 1; ++i)
        for (int j = 0; j < slices; ++j) {
            m->AddFace(ring(i, j), ring(i + 1, j), ring(i + 1, j + 1));
            m->AddFace(ring(i, j), ring(i + 1, j + 1), ring(i, j + 1));
        }
    // The ring corners come in reverse order compared with the north cap, so that these faces also
    // wind outwards.
    for (int j = 0; j < slices; ++j) m->AddFace(south, ring(stacks - 1, j + 1), ring(stacks - 1, j));
    m->EnableCylinderBox();
    m->UpdateTriangleList();
    m->UpdateDerivedData();
    return m;
}

void BM_CropBetweenTwoPlanes(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    int64_t faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The crop changes the mesh, so each iteration needs a fresh one, built off the clock.
        auto m = Sphere(n, n / 2, 50.0);
        faces = m->FaceCount();
        state.ResumeTiming();
        // The two normals point at each other, into the band from z = -20.3 to z = 31.7.
        CropMeshByPlane(m.get(), CVec3(0, 0, -20.3), CVec3(0, 0, 1));
        CropMeshByPlane(m.get(), CVec3(0, 0, 31.7), CVec3(0, 0, -1));
        m->DeleteSelected();
        benchmark::DoNotOptimize(m->FaceCount());
        state.PauseTiming();
        // Freed while the clock is stopped, otherwise the mesh's destruction would count as
        // cropping time.
        m.reset();
        state.ResumeTiming();
    }
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["faces/s"] = benchmark::Counter(static_cast<double>(faces) * state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_CropBetweenTwoPlanes)->Arg(200)->Arg(600)->Arg(1400)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
