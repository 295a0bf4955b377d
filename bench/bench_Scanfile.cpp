// Reading scan files: a closed CYL scan of a grooved cylinder (rings of 1800 points) and a ZYL
// scan (profiles of 1800 points along the axis), each at about 0.2 and 0.7 million points, with
// and without the curvature thinning. The time covers the whole reader: the file, snapping,
// thinning, the triangulation, the border faces, the mapping and the derived data.
//
// Run: bench_Scanfile [--benchmark_filter=...]. The files go to the temporary folder and are
// removed at the end.

#include "TriMesh/CTriangleMesh.h"
#include "scan/Cylscan.h"
#include "scan/Scanfile.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double Radius(double z) { return 40.0 - (std::fabs(z - 50.0) < 5.0 ? 3.0 * (1.0 - (z - 50.0) * (z - 50.0) / 25.0) : 0.0); }

// profiles of n points; cyl: rings at z = 100 j / profiles, else profiles at angles 2 pi j / profiles.
std::string WriteScan(bool cyl, int profiles, int n)
{
    const std::string path =
        (fs::temp_directory_path() / ("kl_bench_" + std::to_string(cyl) + "_" + std::to_string(profiles) + ".scan")).string();
    T_SCANHEADER h{};
    std::memcpy(h.Magic, SCAN_MAGIC, 3);
    std::strcpy(h.HeaderText, SCAN_HEADER_TEXT);
    h.ScanType = cyl ? SCAN_TYPE_CYL_CLOSED : SCAN_TYPE_ZYL;
    h.NumProfiles = static_cast<uint16_t>(profiles);
    h.NumPoints = profiles * n;
    h.PointsPerProfile = static_cast<uint16_t>(n);
    const double lo[3] = {-40, -40, 0}, hi[3] = {40, 40, 100};
    std::memcpy(h.ScanMin, lo, sizeof lo);
    std::memcpy(h.ScanMax, hi, sizeof hi);
    const double cs[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(&h.CoordSys, cs, sizeof cs);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(&h, sizeof h, 1, f);
    std::vector<SECTION_POINT> pts(static_cast<size_t>(n));
    for (int j = 0; j < profiles; ++j) {
        T_SCANPROFILE p{};
        p.NumPoints = static_cast<int16_t>(n);
        p.ProfileAngle = cyl ? 0.0 : 2 * std::numbers::pi * j / profiles;
        p.ProfilePosition = cyl ? 100.0 * j / profiles : 0.0;
        for (int i = 0; i < n; ++i) {
            if (cyl) {
                const double a = 2 * std::numbers::pi * i / n;
                pts[i] = {static_cast<float>(a), static_cast<float>(Radius(p.ProfilePosition) + 0.2 * std::sin(9 * a)), 0};
            } else {
                const double z = 100.0 * i / n;
                pts[i] = {static_cast<float>(Radius(z)), static_cast<float>(z), 0};
            }
        }
        std::fwrite(&p, sizeof p, 1, f);
        std::fwrite(pts.data(), sizeof(SECTION_POINT), pts.size(), f);
    }
    std::fclose(f);
    return path;
}

void BM_Read(benchmark::State& state, bool cyl)
{
    const int profiles = static_cast<int>(state.range(0));
    const bool thin = state.range(1) != 0;
    const std::string path = WriteScan(cyl, profiles, 1800);
    ImportOptions = T_IMPORTOPTIONS{};
    ImportOptions.ReducePoints = thin;
    int vertices = 0, faces = 0;
    for (auto _ : state) {
        CTriangleMesh mesh;
        const int rc = cyl ? LoadCylScan(mesh, path) : LoadZylScan(mesh, path);
        if (rc != 0) state.SkipWithError("read failed");
        vertices = mesh.VertexCount();
        faces = mesh.FaceCount();
        benchmark::DoNotOptimize(faces);
    }
    state.counters["vertices"] = vertices;
    state.counters["faces"] = faces;
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(profiles) * 1800 * state.iterations(),
                                                    benchmark::Counter::kIsRate);
    ImportOptions = T_IMPORTOPTIONS{};
    fs::remove(path);
}

void BM_ReadCyl(benchmark::State& state) { BM_Read(state, true); }
void BM_ReadZyl(benchmark::State& state) { BM_Read(state, false); }

} // namespace

BENCHMARK(BM_ReadCyl)->ArgsProduct({{100, 400}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadZyl)->ArgsProduct({{100, 400}, {0, 1}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
