// The search grid on meshes whose faces are large against the grid's cells: binary STL files of
// random triangles whose corners lie anywhere in a 100 mm cube ("large"), beside files of the same
// number of triangles of about 1 mm ("small"). Each file is a soup (no corner is shared), so both
// meshes have the same vertex and face counts and differ only in the size of their faces.
// The load (LoadSTLFile: read, weld, face lists, derived data with the grid) with its peak memory
// measured in a fresh child process and the grid's entries per face; and one pick through the
// middle of each mesh.
//
// Run: bench_SearchGrid [--benchmark_filter=...]. The files go to the temporary folder and are
// removed at the end.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/Hitsinglemesh.h"
#include "scan/Stl.h"

#include "bench/ChildPeak.h"
#include "tests/support/TestRandom.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

struct FileKind {
    const char* name;
    int triangles;
    bool large;
};
const FileKind kFiles[] = {
    {"small300k", 300000, false},
    {"large300k", 300000, true},
    {"small3M", 3000000, false},
    {"large3M", 3000000, true},
};

// n triangles in a 100 mm cube: corners anywhere in it (large) or within 1 mm of a point (small).
void WriteSoup(const std::string& path, int n, bool large)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    char header[80] = "generated";
    std::fwrite(header, 1, 80, f);
    const uint32_t count = static_cast<uint32_t>(n);
    std::fwrite(&count, 4, 1, f);
    TestRandom r{large ? 7u : 8u};
    for (int t = 0; t < n; ++t) {
        float rec[12] = {};
        const double c[3] = {100 * r.Next(), 100 * r.Next(), 100 * r.Next()};
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                rec[3 + 3 * k + a] = static_cast<float>(large ? 100 * r.Next() : c[a] + r.Next() - 0.5);
        std::fwrite(rec, 4, 12, f);
        const uint16_t attr = 0;
        std::fwrite(&attr, 2, 1, f);
    }
    std::fclose(f);
}

std::string PathOf(const FileKind& k) { return (fs::temp_directory_path() / (std::string("kl_grid_") + k.name + ".stl")).string(); }

const std::string& File(int index)
{
    static std::map<int, std::string> made;
    auto it = made.find(index);
    if (it != made.end()) return it->second;
    const FileKind& k = kFiles[index];
    WriteSoup(PathOf(k), k.triangles, k.large);
    return made[index] = PathOf(k);
}

// Entries of the grid's face lists: the cells' own and the shared list.
double GridEntries(const CTriangleMesh& m)
{
    double n = m.m_GridShared.Count();
    for (int i = 0; i < MESH_GRID_CELLS; ++i)
        for (int j = 0; j < MESH_GRID_CELLS; ++j)
            for (int k = 0; k < MESH_GRID_CELLS; ++k) n += m.m_Grid[i][j][k].FaceCount();
    return n;
}

int ChildMain(const std::string& mode, const std::string& path)
{
    int r = 0;
    if (mode != "none") {
        CTriangleMesh mesh;
        r = LoadSTLFile(&mesh, path);
    }
    return PrintOwnPeak(r);
}

// The load as the program runs it; wall time (the work runs on several cores).
void BM_LoadStl(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    const std::string& path = File(index);
    double entries = 0;
    int faces = 0;
    for (auto _ : state) {
        CTriangleMesh mesh;
        if (LoadSTLFile(&mesh, path) != 0) state.SkipWithError("load failed");
        state.PauseTiming();
        entries = GridEntries(mesh);
        faces = mesh.FaceCount();
        mesh.MakeEmpty();
        state.ResumeTiming();
    }
    state.SetLabel(kFiles[index].name);
    const double base = ChildPeakMB("--grid-child", "none", path);
    state.counters["peak_MB"] = ChildPeakMB("--grid-child", "load", path) - base;
    state.counters["grid_entries/face"] = faces > 0 ? entries / faces : 0;
}

// One ray along -X through the middle of the cube.
void BM_Pick(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    CTriangleMesh mesh;
    if (LoadSTLFile(&mesh, File(index)) != 0) {
        state.SkipWithError("load failed");
        return;
    }
    int found = 0;
    for (auto _ : state) {
        CVec3 p;
        int face = -1;
        found += RayCastMesh(mesh, CVec3(200, 50.3, 49.7), CVec3(-1, 0, 0), p, face);
        benchmark::DoNotOptimize(p);
    }
    if (found == 0) state.SkipWithError("no hit");
    state.SetLabel(kFiles[index].name);
}

BENCHMARK(BM_LoadStl)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pick)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--grid-child") == 0) return ChildMain(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const FileKind& k : kFiles) {
        std::error_code ec;
        fs::remove(PathOf(k), ec);
    }
    return 0;
}
