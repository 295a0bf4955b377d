// Binary STL reading with corner welding, on generated files of 1 and 4 million triangles: a
// finely tessellated sphere (about 6 corners per point) and a height field (whole columns share
// their x). Beside it: a plain read of the file's bytes, the mesh's own UpdateTriangleList and
// UpdateDerivedData, and the peak memory of one load measured in a fresh child process.
// ASCII STL reading on the sphere of 1 million triangles, written as exporters write it
// ("%e", six decimals) and with the shortest text that gives the float back ("%.9g").
//
// Run: bench_Stl [--benchmark_filter=...]. The files go to the temporary folder and are removed
// at the end.

#include "TriMesh/CTriangleMesh.h"
#include "scan/Stl.h"

#include "bench/ChildPeak.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes triangles as binary STL, or as ASCII STL with numbers in the given printf format.
struct Writer {
    FILE* f;
    const char* format = nullptr;   // null: binary
    void Tri(const float* a, const float* b, const float* c)
    {
        if (format) {
            float n[3] = {0, 0, 0};
            std::fputs("  facet normal", f);
            Numbers(n);
            std::fputs("\n    outer loop\n", f);
            for (const float* p : {a, b, c}) {
                std::fputs("      vertex", f);
                Numbers(p);
                std::fputc('\n', f);
            }
            std::fputs("    endloop\n  endfacet\n", f);
            return;
        }
        float r[12] = {0, 0, 0, a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]};
        std::fwrite(r, 4, 12, f);
        const uint16_t attr = 0;
        std::fwrite(&attr, 2, 1, f);
    }
    void Numbers(const float* p)
    {
        for (int i = 0; i < 3; ++i) {
            std::fputc(' ', f);
            std::fprintf(f, format, static_cast<double>(p[i]));
        }
    }
    void Begin(uint32_t n)
    {
        if (format) {
            std::fputs("solid generated\n", f);
            return;
        }
        char h[80] = "generated";
        std::fwrite(h, 1, 80, f);
        std::fwrite(&n, 4, 1, f);
    }
    void End()
    {
        if (format) std::fputs("endsolid generated\n", f);
        std::fclose(f);
    }
};

// Latitude-longitude sphere of radius 50: 2 * slices * (stacks - 1) triangles.
void WriteSphere(const std::string& path, int slices, int stacks, const char* format = nullptr)
{
    Writer w{std::fopen(path.c_str(), "wb"), format};
    w.Begin(static_cast<uint32_t>(2 * slices * (stacks - 1)));
    auto P = [&](int i, int j, float* out) {
        // Ring j (0 = north pole, stacks = south pole), slice i.
        if (j == 0 || j == stacks) {
            out[0] = 0;
            out[1] = 0;
            out[2] = j == 0 ? 50.0f : -50.0f;
            return;
        }
        const double th = M_PI * j / stacks, ph = 2 * M_PI * (i % slices) / slices;
        out[0] = static_cast<float>(50 * std::sin(th) * std::cos(ph));
        out[1] = static_cast<float>(50 * std::sin(th) * std::sin(ph));
        out[2] = static_cast<float>(50 * std::cos(th));
    };
    float a[3], b[3], c[3], d[3];
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            P(i, j, a);
            P(i + 1, j, b);
            P(i, j + 1, c);
            P(i + 1, j + 1, d);
            if (j == 0) {
                w.Tri(a, c, d);   // north pole fan
            } else if (j == stacks - 1) {
                w.Tri(a, c, b);   // south pole fan
            } else {
                w.Tri(a, c, d);
                w.Tri(a, d, b);
            }
        }
    w.End();
}

// Height field over an n x n grid: 2 n^2 triangles.
void WriteHeightField(const std::string& path, int n)
{
    Writer w{std::fopen(path.c_str(), "wb")};
    w.Begin(static_cast<uint32_t>(2 * n * n));
    auto P = [&](int i, int j, float* out) {
        out[0] = static_cast<float>(i * 0.05);
        out[1] = static_cast<float>(j * 0.05);
        out[2] = static_cast<float>(3 * std::sin(i * 0.01) * std::cos(j * 0.013));
    };
    float a[3], b[3], c[3], d[3];
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            P(i, j, a);
            P(i + 1, j, b);
            P(i, j + 1, c);
            P(i + 1, j + 1, d);
            w.Tri(a, b, d);
            w.Tri(a, d, c);
        }
    w.End();
}

// The test files, made once: "sphere1M", "sphere4M", "height1M", "height4M", and the sphere of
// 1 million triangles in ASCII, "asciiE1M" ("%e") and "asciiG1M" ("%.9g").
const std::string& File(const std::string& name)
{
    static std::map<std::string, std::string> files;
    auto it = files.find(name);
    if (it != files.end()) return it->second;
    const std::string path = (fs::temp_directory_path() / ("kl_bench_" + name + ".stl")).string();
    if (name == "sphere1M") WriteSphere(path, 1000, 501);
    else if (name == "sphere4M") WriteSphere(path, 2000, 1001);
    else if (name == "height1M") WriteHeightField(path, 707);
    else if (name == "asciiE1M") WriteSphere(path, 1000, 501, "%e");
    else if (name == "asciiG1M") WriteSphere(path, 1000, 501, "%.9g");
    else WriteHeightField(path, 1414);
    return files[name] = path;
}

void RemoveFiles()
{
    for (const char* n : {"sphere1M", "sphere4M", "height1M", "height4M", "asciiE1M", "asciiG1M"}) {
        std::error_code ec;
        fs::remove(fs::temp_directory_path() / (std::string("kl_bench_") + n + ".stl"), ec);
    }
}

const char* kNames[] = {"sphere1M", "sphere4M", "height1M", "height4M"};
const char* kAsciiNames[] = {"asciiE1M", "asciiG1M"};

constexpr double kAsciiTriangles = 2 * 1000 * 500;   // of the sphere WriteSphere(1000, 501)

uint32_t TriangleCount(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    uint32_t n = 0;
    std::fseek(f, 80, SEEK_SET);
    if (std::fread(&n, 4, 1, f) != 1) n = 0;
    std::fclose(f);
    return n;
}

// The child process of ChildPeakMB: one load, then its peak memory.
int ChildMain(const std::string& mode, const std::string& path)
{
    int r = 0;
    if (mode != "none") {
        CTriangleMesh mesh;
        r = mode == "weld" ? LoadSTLBinaryWelded(&mesh, path) : LoadSTLFile(&mesh, path);
    }
    return PrintOwnPeak(r);
}

double ArraysMB(const CTriangleMesh& mesh)
{
    return (double(mesh.VertexCount()) * sizeof(CVertex) + double(mesh.FaceCount()) * sizeof(CFace3)) / (1024.0 * 1024.0);
}

void BM_PlainFileRead(benchmark::State& state)
{
    const std::string& path = File(kNames[state.range(0)]);
    std::vector<char> buf(1 << 20);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        size_t total = 0, n;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["triangles/s"] =
        benchmark::Counter(double(TriangleCount(path)) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_StlReadWeld(benchmark::State& state)
{
    const std::string& path = File(kNames[state.range(0)]);
    int vertices = 0;
    double arrays = 0;
    for (auto _ : state) {
        CTriangleMesh mesh;
        if (LoadSTLBinaryWelded(&mesh, path) != 0) state.SkipWithError("load failed");
        vertices = mesh.VertexCount();
        arrays = ArraysMB(mesh);
        state.PauseTiming();   // freeing the mesh is not the reader's work
        {
            CTriangleMesh gone;
            mesh.m_Vertices.Swap(gone.m_Vertices);
            mesh.m_Faces.Swap(gone.m_Faces);
        }
        state.ResumeTiming();
    }
    state.SetLabel(kNames[state.range(0)]);
    state.counters["triangles/s"] =
        benchmark::Counter(double(TriangleCount(path)) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["vertices"] = vertices;
    const double base = ChildPeakMB("--stl-child", "none", path);
    const double peak = ChildPeakMB("--stl-child", "weld", path) - base;
    state.counters["arrays_MB"] = arrays;
    state.counters["peak_MB"] = peak;
    state.counters["peak/arrays"] = peak / arrays;
}

// LoadSTLFile of the file as the program calls it (read, weld, face lists, derived data), timed;
// the rate counts the given number of triangles per load.
void TimeLoads(benchmark::State& state, const std::string& path, const char* label, double triangles)
{
    for (auto _ : state) {
        CTriangleMesh mesh;
        if (LoadSTLFile(&mesh, path) != 0) state.SkipWithError("load failed");
        state.PauseTiming();
        mesh.MakeEmpty();
        state.ResumeTiming();
    }
    state.SetLabel(label);
    state.counters["triangles/s"] = benchmark::Counter(triangles * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_StlLoadFull(benchmark::State& state)
{
    const std::string& path = File(kNames[state.range(0)]);
    TimeLoads(state, path, kNames[state.range(0)], double(TriangleCount(path)));
    const double base = ChildPeakMB("--stl-child", "none", path);
    state.counters["peak_MB"] = ChildPeakMB("--stl-child", "full", path) - base;
}

// The same for an ASCII file: both passes over the text, then as above.
void BM_StlLoadAscii(benchmark::State& state)
{
    const std::string& path = File(kAsciiNames[state.range(0)]);
    TimeLoads(state, path, kAsciiNames[state.range(0)], kAsciiTriangles);
    state.counters["MB"] = double(fs::file_size(path)) / (1024.0 * 1024.0);
}

// The mesh's own work after the weld, each part alone.
// Timed by the clock (UseRealTime): the work runs on the worker threads, the calling thread may
// wait for most of it.
void BM_MeshUpdates(benchmark::State& state)
{
    const std::string& path = File(kNames[state.range(0)]);
    CTriangleMesh mesh;
    LoadSTLBinaryWelded(&mesh, path);
    double tList = 0, tDerived = 0, tNormals = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        mesh.UpdateTriangleList();
        auto t1 = Clock::now();
        mesh.UpdateDerivedData();
        auto t2 = Clock::now();
        mesh.ComputeFaceNormals();
        auto t3 = Clock::now();
        tList += std::chrono::duration<double>(t1 - t0).count();
        tDerived += std::chrono::duration<double>(t2 - t1).count();
        tNormals += std::chrono::duration<double>(t3 - t2).count();
    }
    state.SetLabel(kNames[state.range(0)]);
    const double n = double(state.iterations());
    state.counters["UpdateTriangleList_s"] = tList / n;
    state.counters["UpdateDerivedData_s"] = tDerived / n;
    state.counters["ComputeFaceNormals_s"] = tNormals / n;
}

// The loads run on several cores: times and rates are taken from the wall clock.
BENCHMARK(BM_PlainFileRead)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StlReadWeld)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_StlLoadFull)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StlLoadAscii)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshUpdates)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--stl-child") == 0) return ChildMain(argv[2], argv[3]);
    // --stl-make <name>: writes the test file <name> (see File) and prints its path, for profiling
    // a single load with "--stl-child weld <path>".
    if (argc == 3 && std::strcmp(argv[1], "--stl-make") == 0) {
        std::printf("%s\n", File(argv[2]).c_str());
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveFiles();
    return 0;
}
