// Depth layering of a compensated path: passes along V, both ways, over a wavy surface 30 mm
// deep in a cylinder rawstock of radius 50, in layers of 5 mm, with links (a stand-in link
// compensation that adds the midpoint) or one way without. Includes writing every layer to the
// temporary file and reading it back. Also the worst case of the pass linking: a layer of many
// passes of which none can be joined.
#include "TriMesh/CTriangleMesh.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathelayer.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

void Scan(CTriangleMesh& mesh)
{
    mesh.m_Parm.CylBoxMin[0] = 0;
    mesh.m_Parm.CylBoxMin[1] = 0;
    mesh.m_Parm.CylBoxMin[2] = 0;
    mesh.m_Parm.CylBoxMax[0] = 50;
    mesh.m_Parm.CylBoxMax[1] = 6.283185307179586;
    mesh.m_Parm.CylBoxMax[2] = 300;
    mesh.m_Parm.BoxMin[0] = mesh.m_Parm.BoxMin[1] = -50;
    mesh.m_Parm.BoxMax[0] = mesh.m_Parm.BoxMax[1] = 50;
}

double Surface(double V, double Z) { return 35.0 + 10.0 * std::sin(3.0 * V) * std::cos(0.2 * Z); }

int MidpointLink(DistrVector<DPOLARf3>& link, int)
{
    const DPOLARf3 a = link.At(0), b = link.At(1);
    const double V = (a.V + b.V) / 2, Z = (a.Z + b.Z) / 2;
    link.Clear();
    link.PushBack(a);
    link.PushBack(DPOLARf3{V, Surface(V, Z), Z, 0});
    link.PushBack(b);
    return 0;
}

// range(0): points per pass; range(1): direction mode.
void BM_LayerToolPath(benchmark::State& state)
{
    CTriangleMesh mesh;
    Scan(mesh);
    Cnc cnc;
    cnc.toolType = 'R';
    cnc.boxStock = 0;
    cnc.stockAllowance = 0;
    cnc.stopRadius = 20;
    cnc.startHeight = 2;
    T_STRATEGY st{};
    SetDefaultStrategy(st);
    st.layers = 1;
    st.layerDepth = 5;
    st.stepAcross = 1;
    st.directionMode = static_cast<uint8_t>(state.range(1));
    SetLayerLinkCompensation(&MidpointLink);
    const int perPass = static_cast<int>(state.range(0));
    DistrVector<DPOLARf3> raw;
    for (int z = 0; z < 300; ++z)
        for (int i = 0; i < perPass; ++i) {
            const double t = 6.283185307179586 * i / (perPass - 1);
            const double V = z % 2 == 0 ? t : 6.283185307179586 - t;
            const unsigned char f = i == 0 ? 1 : (i == perPass - 1 ? 8 : 0);
            raw.PushBack(DPOLARf3{V, Surface(V, z), static_cast<double>(z), f});
        }
    int out = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DistrVector<DPOLARf3> path = raw;
        state.ResumeTiming();
        if (BeginLayerMilling(&mesh, st, cnc) != 0 || LayerToolPath(path) != 0) state.SkipWithError("failed");
        out = path.Size();
    }
    SetLayerLinkCompensation(nullptr);
    state.counters["in"] = raw.Size();
    state.counters["out"] = out;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(raw.Size()));
}
BENCHMARK(BM_LayerToolPath)->Args({1000, 0})->Args({1000, 1})->Args({4000, 0})->Unit(benchmark::kMillisecond);

// range(0): passes of two points in one layer, none close enough to another to be linked.
void BM_LinkPassesNoneJoined(benchmark::State& state)
{
    CTriangleMesh mesh;
    Scan(mesh);
    Cnc cnc;
    cnc.toolType = 'R';
    T_STRATEGY st{};
    SetDefaultStrategy(st);
    st.layers = 1;
    st.layerDepth = 5;
    st.stepAcross = 0.1;
    st.directionMode = 0;
    const int passes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        BeginLayerMilling(&mesh, st, cnc);
        DistrVector<DPOLARf3>& layer = LayerPath();
        layer.Clear();
        for (int k = 0; k < passes; ++k) {
            layer.PushBack(DPOLARf3{0, 40, k * 10.0, 1});
            layer.PushBack(DPOLARf3{0.001, 40, k * 10.0 + 5, 0});
        }
        state.ResumeTiming();
        if (CollectPasses() != 0) state.SkipWithError("too many passes");
        LinkPasses();
        state.PauseTiming();
        EndLayering();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LinkPassesNoneJoined)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
