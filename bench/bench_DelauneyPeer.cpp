// The whole triangulation call beside CGAL's Delaunay_triangulation_2 with vertex info, on the
// same random points in one process. Ours is Delauney2DTriangulate as a scan reader calls it:
// project the mesh's vertices, triangulate, fill the mesh's faces and finish the mesh (face
// lists, normals, boxes, render arrays, search grid); the mesh with its vertices is made
// untimed. CGAL's is the construction of the triangulation from the (point, index) pairs, which
// it sorts spatially first. Every iteration times both; the counters give each one's fastest
// iteration, their ratio (ours / theirs) and the ratio of the medians.
//
// Run: bench_DelauneyPeer --benchmark_counters_tabular=true

#include "TriMesh/CTriangleMesh.h"
#include "scan/Delauney/Delauney2D.h"
#include "tests/support/TestRandom.h"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<unsigned, K>;
using Tds = CGAL::Triangulation_data_structure_2<Vb>;
using Delaunay = CGAL::Delaunay_triangulation_2<K, Tds>;

// n scattered scan points over 1000 x 1000 mm with a gentle relief.
std::vector<CVec3> Points(int n)
{
    TestRandom r{42};
    std::vector<CVec3> p(static_cast<size_t>(n));
    for (CVec3& q : p) {
        const double x = 1000.0 * r.Next(), y = 1000.0 * r.Next();
        q = CVec3(x, y, 0.01 * x - 0.02 * y);
    }
    return p;
}

std::unique_ptr<CTriangleMesh> MeshOf(const std::vector<CVec3>& pts)
{
    auto m = std::make_unique<CTriangleMesh>();
    for (const CVec3& p : pts) m->AddVertex(p.x, p.y, p.z);
    m->SetDirection(CVec3(0.0, 0.0, -1.0));
    return m;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_Pair(benchmark::State& state)
{
    const auto pts = Points(static_cast<int>(state.range(0)));
    std::vector<std::pair<K::Point_2, unsigned>> cgalInput;
    cgalInput.reserve(pts.size());
    // The plane coordinates ours uses for direction (0, 0, -1) are (-y, x).
    for (size_t i = 0; i < pts.size(); ++i) cgalInput.emplace_back(K::Point_2(-pts[i].y, pts[i].x), unsigned(i));
    std::vector<double> ours, theirs;
    double ourFaces = 0, theirFaces = 0;
    for (auto _ : state) {
        auto mesh = MeshOf(pts);
        auto t0 = std::chrono::steady_clock::now();
        PlanarGeometry::Delauney2DTriangulate(*mesh, mesh->GetDirection(), 0);
        auto t1 = std::chrono::steady_clock::now();
        ours.push_back(std::chrono::duration<double>(t1 - t0).count());
        ourFaces = mesh->FaceCount();
        mesh.reset();

        t0 = std::chrono::steady_clock::now();
        {
            Delaunay dt(cgalInput.begin(), cgalInput.end());
            theirFaces = static_cast<double>(dt.number_of_faces());
            t1 = std::chrono::steady_clock::now();
        }
        theirs.push_back(std::chrono::duration<double>(t1 - t0).count());
        state.SetIterationTime(ours.back() + theirs.back());
    }
    const double oursMin = *std::min_element(ours.begin(), ours.end());
    const double theirsMin = *std::min_element(theirs.begin(), theirs.end());
    state.counters["ourFaces"] = ourFaces;
    state.counters["theirFaces"] = theirFaces;
    state.counters["ours_s"] = oursMin;
    state.counters["theirs_s"] = theirsMin;
    state.counters["ratio_min"] = oursMin / theirsMin;
    state.counters["ratio_median"] = Median(ours) / Median(theirs);
}

} // namespace

BENCHMARK(BM_Pair)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

BENCHMARK_MAIN();
