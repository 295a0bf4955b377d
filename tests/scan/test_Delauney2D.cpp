#include "scan/Delauney/Delauney2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/scan/TriangulationCheck.h"

using namespace PlanarGeometry;
using tricheck::Face;
using tricheck::P;

namespace {

// Triangulates pts (index = position in the vector) in a workspace of its own, the points added
// from the last to the first as the mesh projection does, and returns the faces in record order.
std::vector<Face> Triangulate(const std::vector<P>& pts, bool trim, bool robust = false)
{
    DelauneyPredicates.robust = robust;
    CTriangleMesh2 ws;
    for (int i = static_cast<int>(pts.size()); i-- > 0;) ws.points.PushBack(CVertex2(pts[i].x, pts[i].y, i));
    EXPECT_FALSE(ws.Triangulate(trim ? 1 : 0));
    std::vector<Face> faces;
    for (const CTri2& t : ws.triangles)
        if (t.v[2] != nullptr) faces.push_back({t.v[0]->index, t.v[1]->index, t.v[2]->index});
    return faces;
}

double Snap(double v, double step) { return std::round(v / step) * step; }

}   // namespace

TEST(Delauney2D, SquareGivesTheDocumentedFaces)
{
    // Plane points of the vertices 0..3 of a unit square: the four are cocircular and the
    // diagonal joins the first and the last point in (x, y) order.
    const std::vector<P> pts = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (bool robust : {false, true}) {
        const std::vector<Face> f = Triangulate(pts, true, robust);
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(f[0], (Face{2, 3, 0}));
        EXPECT_EQ(f[1], (Face{1, 0, 3}));
    }
}

TEST(Delauney2D, SmallAndDegenerateSets)
{
    // Three points: one counterclockwise face whatever their order.
    EXPECT_EQ(Triangulate({{0, 0}, {0, 1}, {1, 0}}, false), (std::vector<Face>{{0, 2, 1}}));
    EXPECT_EQ(Triangulate({{0, 0}, {1, 0}, {0, 1}}, false), (std::vector<Face>{{0, 1, 2}}));
    // No face: nothing, one point, two distinct points (also repeated), collinear points.
    EXPECT_TRUE(Triangulate({}, true).empty());
    EXPECT_TRUE(Triangulate({{1, 2}}, true).empty());
    EXPECT_TRUE(Triangulate({{1, 2}, {1, 2}, {1, 2}}, true).empty());
    EXPECT_TRUE(Triangulate({{1, 2}, {3, 4}}, true).empty());
    EXPECT_TRUE(Triangulate({{1, 2}, {3, 4}, {1, 2}, {3, 4}, {3, 4}}, true).empty());
    EXPECT_TRUE(Triangulate({{0, 0}, {1, 1}, {2, 2}}, false).empty());
    std::vector<P> line;
    for (int i = 0; i < 1000; ++i) line.push_back({0.25 * (i * 7919 % 1000), 0.75 * (i * 7919 % 1000)});
    EXPECT_TRUE(Triangulate(line, false).empty());
    for (auto& p : line) std::swap(p.x, p.y);
    EXPECT_TRUE(Triangulate(line, false).empty());
    std::vector<P> vertical;
    for (int i = 0; i < 257; ++i) vertical.push_back({5.0, 0.005 * (i * 31 % 257)});
    EXPECT_TRUE(Triangulate(vertical, false).empty());
    // Duplicates: only one index per position is used.
    std::vector<P> dup = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {0.5, 0.4}, {1, 0}};
    tricheck::CheckDelaunay(dup, Triangulate(dup, false), true);
    // A line with one point off it.
    std::vector<P> fan;
    for (int i = 0; i < 50; ++i) fan.push_back({static_cast<double>(i), 0.0});
    fan.push_back({20.5, 3.0});
    const auto ff = Triangulate(fan, false);
    EXPECT_EQ(ff.size(), 49u);
    tricheck::CheckDelaunay(fan, ff, true);
}

TEST(Delauney2D, ThinBorderTrianglesAreTrimmed)
{
    // A sliver on the border: 4*sqrt(3)*area/perimeter = 0.00173 < 0.01.
    const std::vector<P> sliver = {{0, 0}, {10, 0}, {5, 0.001}};
    EXPECT_TRUE(Triangulate(sliver, true).empty());
    EXPECT_EQ(Triangulate(sliver, false).size(), 1u);
    // A sliver on the bottom edge with a second one behind it: removing the first exposes the
    // second, which goes too; the border left over has no thin face.
    const std::vector<P> pts = {{0, 0}, {10, 0}, {5, 0.001}, {2.5, 0.0015}, {0, 5}, {10, 5}, {5, 5}};
    auto quality = [&](const Face& f) {
        const P &a = pts[f[0]], &b = pts[f[1]], &c = pts[f[2]];
        const double area = 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
        const double per = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y) + std::hypot(a.x - c.x, a.y - c.y);
        return 4 * std::sqrt(3.0) * area / per;
    };
    const auto all = Triangulate(pts, false);
    tricheck::CheckDelaunay(pts, all, true);
    const auto trimmed = Triangulate(pts, true);
    const Face first{0, 1, 2}, second{0, 2, 3};
    auto has = [](const std::vector<Face>& fs, const Face& f) {
        for (const Face& g : fs)
            for (int r = 0; r < 3; ++r)
                if (g[r] == f[0] && g[(r + 1) % 3] == f[1] && g[(r + 2) % 3] == f[2]) return true;
        return false;
    };
    EXPECT_TRUE(has(all, first));
    EXPECT_TRUE(has(all, second));
    EXPECT_FALSE(has(trimmed, first));
    EXPECT_FALSE(has(trimmed, second));
    EXPECT_EQ(trimmed.size(), all.size() - 2);
    for (const Face& f : trimmed) {
        EXPECT_TRUE(has(all, f));
        EXPECT_GT(quality(f), 0.01);
    }
}

class Delauney2DSets : public ::testing::TestWithParam<bool> {};

TEST_P(Delauney2DSets, RandomClusteredGridAndCollinearSets)
{
    const bool robust = GetParam();
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> u(-100.0, 100.0);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<std::pair<const char*, std::vector<P>>> sets;
    {
        std::vector<P> p;
        for (int i = 0; i < 3000; ++i) p.push_back({u(rng), u(rng)});
        sets.push_back({"random", p});
    }
    {
        std::vector<P> p;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 45; ++j) p.push_back({static_cast<double>(i), static_cast<double>(j)});
        std::shuffle(p.begin(), p.end(), rng);
        sets.push_back({"integer grid", p});
    }
    {
        std::vector<P> p;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 40; ++j) p.push_back({Snap(1000.0 + 0.005 * i, 0.005), Snap(-3.2 + 0.005 * j, 0.005)});
        sets.push_back({"0.005 grid", p});
    }
    {
        std::vector<P> p;
        for (int c = 0; c < 20; ++c) {
            const double cx = u(rng), cy = u(rng), s = std::pow(10.0, -static_cast<double>(rng() % 4));
            for (int i = 0; i < 150; ++i) p.push_back({cx + s * g(rng), cy + s * g(rng)});
            for (int i = 0; i < 5; ++i) p.push_back(p[p.size() - 1 - rng() % 100]);   // duplicates
        }
        sets.push_back({"clustered", p});
    }
    {
        std::vector<P> p;
        for (int i = 0; i < 400; ++i) {
            const double t = u(rng);
            switch (rng() % 4) {
            case 0: p.push_back({t, 3.0}); break;
            case 1: p.push_back({-7.0, t}); break;
            case 2: p.push_back({t, t}); break;
            default: p.push_back({Snap(t, 0.5), Snap(0.5 * t + 1.0, 0.25)}); break;
            }
        }
        for (int i = 0; i < 30; ++i) p.push_back({u(rng), u(rng)});
        sets.push_back({"collinear-heavy", p});
    }
    {
        // Points of a few circles, rounded: many nearly cocircular quadruples.
        std::vector<P> p;
        for (int c = 0; c < 5; ++c) {
            const double cx = u(rng), cy = u(rng), r = 1 + c;
            for (int i = 0; i < 64; ++i) p.push_back({cx + r * std::cos(i * M_PI / 32), cy + r * std::sin(i * M_PI / 32)});
        }
        sets.push_back({"circles", p});
    }
    for (const auto& [name, pts] : sets) {
        SCOPED_TRACE(name);
        const auto faces = Triangulate(pts, false, robust);
        tricheck::CheckDelaunay(pts, faces, pts.size() <= 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, Delauney2DSets, ::testing::Values(false, true));

TEST(Delauney2D, ScanLikeCylinderUnrolled)
{
    // Profiles of a turned part scanned on a cylinder: angle steps of 0.5 degrees snapped to
    // 0.005 degrees, heights and radii snapped to 0.005 mm, unrolled to (arc length, height).
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> noise(-0.02, 0.02);
    std::vector<P> pts;
    for (int k = 0; k < 720; ++k) {
        const double deg = Snap(k * 0.5 + noise(rng), 0.005);
        for (int j = 0; j < 60; ++j) {
            const double z = Snap(j * 0.25 + 0.3 * noise(rng), 0.005);
            const double r = Snap(40.0 + 2.0 * std::sin(z * 0.3) + noise(rng), 0.005);
            pts.push_back({Snap(r * deg * M_PI / 180.0, 0.005), z});
        }
    }
    const auto faces = Triangulate(pts, false);
    tricheck::CheckDelaunay(pts, faces);
    const auto trimmed = Triangulate(pts, true);
    EXPECT_LE(trimmed.size(), faces.size());
    EXPECT_GT(trimmed.size(), faces.size() * 9 / 10);
}

// The same point sets at coordinate scales where squared distances overflow (1e200) or vanish
// (1e-200) in doubles: each must still give a Delaunay triangulation of every point, with
// 2n - 2 - b faces (b points on the hull). The checker's in-circle and orientation tests fall
// back to exact integer arithmetic wherever doubles cannot decide.
TEST_P(Delauney2DSets, AnyCoordinateScaleGivesADelaunayTriangulation)
{
    const bool robust = GetParam();
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<std::pair<const char*, std::vector<P>>> sets;
    for (int k = 0; k < 10; ++k) {
        std::vector<P> p;
        for (int i = 0; i < 40; ++i) p.push_back({u(rng), u(rng)});
        sets.push_back({"40 random points", p});
    }
    {
        std::vector<P> p;
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 15; ++j) p.push_back({0.125 * i - 0.7, 0.0625 * j - 0.4});
        std::shuffle(p.begin(), p.end(), rng);
        sets.push_back({"grid", p});
    }
    {
        std::vector<P> p;
        for (int i = 0; i < 120; ++i) {
            const double t = u(rng);
            switch (rng() % 3) {
            case 0: p.push_back({t, 0.375}); break;
            case 1: p.push_back({-0.5, t}); break;
            default: p.push_back({Snap(t, 0.125), Snap(0.5 * t + 0.25, 0.0625)}); break;
            }
        }
        for (int i = 0; i < 10; ++i) p.push_back({u(rng), u(rng)});
        sets.push_back({"collinear-heavy", p});
    }
    for (double scale : {1.0, 1e200, 1e-200}) {
        SCOPED_TRACE(scale);
        for (const auto& [name, unit] : sets) {
            SCOPED_TRACE(name);
            std::vector<P> pts = unit;
            for (P& q : pts) q = {q.x * scale, q.y * scale};
            const auto faces = Triangulate(pts, false, robust);
            tricheck::CheckDelaunay(pts, faces, true);
            // Border triangles are thin below 0.01 mm: at the large scale none is.
            if (scale > 1.0) EXPECT_EQ(Triangulate(pts, true, robust), faces);
        }
    }
}
