// OBJ and PLY reading and writing on generated height fields of about 1 million triangles
// (707 x 707 quads: 999698 triangles, 501264 vertices) and 4 million triangles (1414 x 1414
// quads: 3998792 triangles, 2002225 vertices), written by the program's own writers.
// Beside the readers: a plain read of the file's bytes, the whole load as the program calls it
// (with the peak memory of one load in a fresh process), and the mesh's own work that the load
// ends with (face lists, removal of unused vertices, derived data), timed alone.
//
// Run: bench_ObjPly [--benchmark_filter=...]. The files go to the temporary folder and are
// removed at the end. The second argument of a case is the size: 0 for 1 M, 1 for 4 M triangles.

#include "TriMesh/CTriangleMesh.h"
#include "scan/Objlib.h"
#include "scan/Plylib.h"

#include "bench/ChildPeak.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kGrid = 707;
constexpr int kGrids[2] = {707, 1414};

void BuildHeightField(CTriangleMesh& mesh, int n)
{
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            mesh.AddVertex(i * 0.05, j * 0.05, 3 * std::sin(i * 0.01) * std::cos(j * 0.013));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            mesh.AddFace(a, b, d);
            mesh.AddFace(a, d, c);
        }
    mesh.UpdateTriangleList();
    mesh.UpdateDerivedData();
}

// The height field of size 0 (1 M triangles) or 1 (4 M triangles), built once; the 4 M one is
// freed once its files are written.
CTriangleMesh* g_Source[2] = {nullptr, nullptr};
const CTriangleMesh& SourceMesh(int size = 0)
{
    if (!g_Source[size]) {
        g_Source[size] = new CTriangleMesh;
        BuildHeightField(*g_Source[size], kGrids[size]);
    }
    return *g_Source[size];
}

std::string PathOf(const char* ext) { return (fs::temp_directory_path() / (std::string("kl_bench_hf1M.") + ext)).string(); }
std::string PathOf(int size, bool ply)
{
    return (fs::temp_directory_path() / (std::string(size ? "kl_bench_hf4M." : "kl_bench_hf1M.") + (ply ? "ply" : "obj")))
        .string();
}

// The files, written once.
const std::string& File(bool ply, int size = 0)
{
    static std::string paths[2][2];
    std::string& p = paths[size][ply];
    if (p.empty()) {
        p = PathOf(size, ply);
        const int r = ply ? SavePlyFile(p, &SourceMesh(size)) : SaveObjFile(p, &SourceMesh(size));
        if (r != 0) std::fprintf(stderr, "cannot write %s\n", p.c_str());
        if (size == 1 && !paths[1][!ply].empty()) {
            delete g_Source[1];
            g_Source[1] = nullptr;
        }
    }
    return p;
}

const double kTriangles = 2.0 * kGrid * kGrid;
double Triangles(int size) { return 2.0 * kGrids[size] * kGrids[size]; }

// The child process of ChildPeakMB: one load, then its peak memory.
int ChildMain(const std::string& mode, const std::string& path)
{
    int r = 0;
    if (mode != "none") {
        CTriangleMesh mesh;
        r = mode == "ply" ? LoadPlyFile(path, &mesh) : LoadObjFile(path, &mesh);
    }
    return PrintOwnPeak(r);
}

void Rate(benchmark::State& state, const std::string& path, double triangles = kTriangles)
{
    state.counters["triangles/s"] = benchmark::Counter(triangles * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["MB/s"] = benchmark::Counter(double(fs::file_size(path)) / 1e6 * state.iterations(),
                                                benchmark::Counter::kIsRate);
}

void FreeUntimed(benchmark::State& state, CTriangleMesh& mesh)
{
    state.PauseTiming();
    mesh.MakeEmpty();
    state.ResumeTiming();
}

void BM_PlainFileRead(benchmark::State& state)
{
    const std::string& path = File(state.range(0) != 0);
    std::vector<char> buf(4 << 20);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        size_t total = 0, n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetLabel(state.range(0) ? "PLY" : "OBJ");
    Rate(state, path);
}

const char* Label(bool ply, int size) { return ply ? (size ? "PLY 4M" : "PLY 1M") : (size ? "OBJ 4M" : "OBJ 1M"); }

// The reader's own work: parsing and putting the vertices and triangles into the mesh.
void BM_Read(benchmark::State& state)
{
    const bool ply = state.range(0) != 0;
    const int size = static_cast<int>(state.range(1));
    const std::string& path = File(ply, size);
    for (auto _ : state) {
        CTriangleMesh mesh;
        const int r = ply ? ReadPlyVerticesAndFaces(path, &mesh) : ReadObjVerticesAndFaces(path, &mesh);
        if (r != 0 || mesh.FaceCount() != int(Triangles(size))) state.SkipWithError("read failed");
        FreeUntimed(state, mesh);
    }
    state.SetLabel(Label(ply, size));
    Rate(state, path, Triangles(size));
}

// The whole load as the program calls it.
void BM_Load(benchmark::State& state)
{
    const bool ply = state.range(0) != 0;
    const int size = static_cast<int>(state.range(1));
    const std::string& path = File(ply, size);
    for (auto _ : state) {
        CTriangleMesh mesh;
        const int r = ply ? LoadPlyFile(path, &mesh) : LoadObjFile(path, &mesh);
        if (r != 0 || mesh.FaceCount() != int(Triangles(size))) state.SkipWithError("load failed");
        FreeUntimed(state, mesh);
    }
    state.SetLabel(Label(ply, size));
    Rate(state, path, Triangles(size));
    const double base = ChildPeakMB("--load-child", "none", path);
    state.counters["peak_MB"] = ChildPeakMB("--load-child", ply ? "ply" : "obj", path) - base;
}

// The mesh's work at the end of a load: UpdateTriangleList, DeleteUnusedVertices, UpdateDerivedData.
void BM_MeshFinish(benchmark::State& state)
{
    const std::string& path = File(false);
    for (auto _ : state) {
        state.PauseTiming();
        CTriangleMesh mesh;
        ReadObjVerticesAndFaces(path, &mesh);
        state.ResumeTiming();
        mesh.UpdateTriangleList();
        mesh.DeleteUnusedVertices();
        mesh.UpdateDerivedData();
        FreeUntimed(state, mesh);
    }
    state.counters["triangles/s"] = benchmark::Counter(kTriangles * state.iterations(), benchmark::Counter::kIsRate);
}

// An ASCII PLY grid of about 1 million faces in which a tenth of the vertices were written twice:
// the faces on one side of such a vertex use the copy, and a slim face joins each vertex with its
// copy. Loading it merges every pair (FilterMesh) and removes the copies.
const std::string& DuplicatesFile()
{
    static std::string path;
    if (!path.empty()) return path;
    path = PathOf("dup.ply");
    const int n = kGrid;
    const int nv = (n + 1) * (n + 1);
    std::vector<int> copyOf(static_cast<size_t>(nv), -1);
    uint64_t seed = 5;
    int copies = 0;
    for (int v = 0; v < nv; ++v) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        if ((seed >> 33) % 10 == 0) copyOf[static_cast<size_t>(v)] = nv + copies++;
    }
    FILE* f = std::fopen(path.c_str(), "w");
    const long faces = 2L * n * n + copies;
    std::fprintf(f, "ply\nformat ascii 1.0\nelement vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face %ld\nproperty list uchar int vertex_indices\nend_header\n",
                 nv + copies, faces);
    auto z = [](int i, int j) { return 3 * std::sin(i * 0.01) * std::cos(j * 0.013); };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) std::fprintf(f, "%.6f %.6f %.6f\n", i * 0.05, j * 0.05, z(i, j));
    for (int v = 0; v < nv; ++v)
        if (copyOf[static_cast<size_t>(v)] >= 0) {
            const int i = v % (n + 1), j = v / (n + 1);
            std::fprintf(f, "%.6f %.6f %.6f\n", i * 0.05, j * 0.05, z(i, j));
        }
    auto use = [&](int v, bool copy) { return copy && copyOf[static_cast<size_t>(v)] >= 0 ? copyOf[static_cast<size_t>(v)] : v; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            std::fprintf(f, "3 %d %d %d\n", use(a, i & 1), use(b, i & 1), use(d, i & 1));
            std::fprintf(f, "3 %d %d %d\n", use(a, j & 1), use(d, j & 1), use(c, j & 1));
        }
    for (int v = 0; v < nv; ++v)
        if (copyOf[static_cast<size_t>(v)] >= 0)
            std::fprintf(f, "3 %d %d %d\n", v, copyOf[static_cast<size_t>(v)], v + 1 < nv ? v + 1 : v - 1);
    std::fclose(f);
    return path;
}

// The whole load of that file, and the bare read beside it.
void BM_LoadPlyDuplicates(benchmark::State& state)
{
    const std::string& path = DuplicatesFile();
    const bool whole = state.range(0) != 0;
    int vertices = 0;
    for (auto _ : state) {
        CTriangleMesh mesh;
        const int r = whole ? LoadPlyFile(path, &mesh) : ReadPlyVerticesAndFaces(path, &mesh);
        if (r != 0) state.SkipWithError("load failed");
        vertices = mesh.VertexCount();
        FreeUntimed(state, mesh);
    }
    state.SetLabel(whole ? "LoadPlyFile" : "read only");
    state.counters["vertices"] = vertices;
    state.counters["triangles/s"] = benchmark::Counter(kTriangles * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_Write(benchmark::State& state)
{
    const bool ply = state.range(0) != 0;
    const std::string path = PathOf(ply ? "w.ply" : "w.obj");
    for (auto _ : state) {
        const int r = ply ? SavePlyFile(path, &SourceMesh()) : SaveObjFile(path, &SourceMesh());
        if (r != 0) state.SkipWithError("write failed");
    }
    state.SetLabel(ply ? "PLY" : "OBJ");
    Rate(state, path);
    std::error_code ec;
    fs::remove(path, ec);
}

BENCHMARK(BM_PlainFileRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshFinish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPlyDuplicates)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--load-child") == 0) return ChildMain(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* ext : {"obj", "ply", "dup.ply"}) {
        std::error_code ec;
        fs::remove(PathOf(ext), ec);
    }
    for (int size = 0; size < 2; ++size)
        for (bool ply : {false, true}) {
            std::error_code ec;
            fs::remove(PathOf(size, ply), ec);
        }
    return 0;
}
