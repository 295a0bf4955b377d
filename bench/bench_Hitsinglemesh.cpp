// Picking the scan point under the pointer: PickMeshPoint on a sphere of radius 50 mm with
// 2 x slices x (stacks - 1) faces, seen from 400 mm through a perspective view of 800 x 600
// pixels; rays through the middle (hits) and through a corner (misses the whole grid).
#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/Hitsinglemesh.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void BuildSphere(CTriangleMesh& m, double r, int slices, int stacks)
{
    const double pi = 3.14159265358979323846;
    const int rings = stacks - 1;
    m.ResizeVertices(2 + slices * rings);
    m.SetVertexPos(0, CVec3(0, 0, r));
    m.SetVertexPos(1, CVec3(0, 0, -r));
    for (int k = 0; k < rings; ++k) {
        const double phi = pi * (k + 1) / stacks;
        for (int s = 0; s < slices; ++s) {
            const double th = 2 * pi * s / slices;
            m.SetVertexPos(2 + k * slices + s, CVec3(r * std::sin(phi) * std::cos(th), r * std::sin(phi) * std::sin(th),
                                                     r * std::cos(phi)));
        }
    }
    for (int i = 0; i < m.VertexCount(); ++i)
        m.SetVertexFlags(i, 0);
    m.ResizeFaces(2 * slices * rings);
    int f = 0;
    auto v = [&](int k, int s) { return 2 + k * slices + (s % slices); };
    for (int s = 0; s < slices; ++s) {
        m.SetFace(f++, 0, v(0, s), v(0, s + 1));
        m.SetFace(f++, 1, v(rings - 1, s + 1), v(rings - 1, s));
    }
    for (int k = 0; k + 1 < rings; ++k)
        for (int s = 0; s < slices; ++s) {
            m.SetFace(f++, v(k, s), v(k + 1, s), v(k + 1, s + 1));
            m.SetFace(f++, v(k, s), v(k + 1, s + 1), v(k, s + 1));
        }
    m.UpdateTriangleList();
    m.UpdateDerivedData();
}

// Eye on +X at 400 mm, 30 degrees, 800 x 600 (the matrices of GLU's look-at and perspective).
PICK_MATRICES View()
{
    PICK_MATRICES m;
    m.unusable = false;
    m.viewport[2] = 800;
    m.viewport[3] = 600;
    // Look-at from (400, 0, 0) to the origin with up +Z: rows right (0, 1, 0), up (0, 0, 1), back (1, 0, 0).
    const double mv[16] = {0, 0, 1, 0, /**/ 1, 0, 0, 0, /**/ 0, 1, 0, 0, /**/ 0, 0, -400, 1};
    for (int i = 0; i < 16; ++i)
        m.modelView[i] = mv[i];
    const double f = 1.0 / std::tan(15.0 * 3.14159265358979323846 / 180.0), n = 100, fa = 1000;
    for (double& p : m.projection)
        p = 0;
    m.projection[0] = f / (800.0 / 600.0);
    m.projection[5] = f;
    m.projection[10] = (fa + n) / (n - fa);
    m.projection[11] = -1;
    m.projection[14] = 2 * fa * n / (n - fa);
    return m;
}

void BM_PickMeshPoint(benchmark::State& state)
{
    CTriangleMesh mesh;
    BuildSphere(mesh, 50, static_cast<int>(state.range(0)), static_cast<int>(state.range(0)) / 2);
    const PICK_MATRICES m = View();
    const bool hit = state.range(1) == 1;
    CVec3 p;
    int face = -1;
    int found = 0;
    for (auto _ : state) {
        found += PickMeshPoint(mesh, hit ? 410 : 5, hit ? 290 : 5, m, p, face);
        benchmark::DoNotOptimize(p);
    }
    if (hit && found == 0)
        state.SkipWithError("no hit");
    state.counters["faces"] = mesh.FaceCount();
}
BENCHMARK(BM_PickMeshPoint)->ArgsProduct({{64, 256, 1024}, {1, 0}})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
