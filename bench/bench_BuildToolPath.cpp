// BuildToolPath for a step along the path of 0.05 mm over a scan 300 mm long all round (radius
// 50 mm): the raw pattern and its densifying into the chunked path. The core drill inserts a
// point every du, so its path has millions of points; a milling tool inserts one every 100 du.
#include "TriMesh/CTriangleMesh.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathepath.h"

#include <benchmark/benchmark.h>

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

// range(0): pattern (0 along V, 1 along Z, 2 spiral); range(1): tool letter; range(2): dv in
// hundredths of a millimetre.
void BM_BuildToolPath(benchmark::State& state)
{
    CTriangleMesh mesh;
    Scan(mesh);
    Cnc cnc;
    cnc.toolType = static_cast<char>(state.range(1));
    cnc.stockAllowance = 2;
    T_STRATEGY st{};
    SetDefaultStrategy(st);
    st.direction = static_cast<uint8_t>(state.range(0));
    st.stepAlong = 0.05;
    st.stepAcross = static_cast<double>(state.range(2)) / 100.0;
    st.allV = 1;
    st.allZ = 1;
    st.spiralAllZ = 1;
    DistrVector<DPOLARf3> path;
    for (auto _ : state) {
        T_STRATEGY s = st;
        if (BuildToolPath(mesh, s, cnc, path) != 0) state.SkipWithError("no path");
        benchmark::DoNotOptimize(path.Size());
    }
    state.counters["points"] = path.Size();
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(path.Size()));
}

BENCHMARK(BM_BuildToolPath)
    ->ArgNames({"pattern", "tool", "dv"})
    ->Args({1, 'C', 25})  // core drill along Z: 6000 points per pass, 628 passes
    ->Args({2, 'C', 50})  // core drill spiral with a pitch of 0.5 mm
    ->Args({1, 'R', 5})   // ball mill along Z, passes 0.05 mm apart
    ->Args({0, 'R', 5})   // ball mill along V, passes 0.05 mm apart
    ->Args({2, 'R', 5})   // ball mill spiral with a pitch of 0.05 mm
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
