#include "scan/CDecimate3Mesh.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/Matrixop.h"
#include "core/Progressbar.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace {

const double kCos30 = std::cos(30.0 * std::numbers::pi / 180.0);

// The parameters the Decimate command derives from the error e (millimetres).
struct Params {
    double maxError, cosLimit, borderWeight, minQuality;
};
Params CommandParams(const CTriangleMesh& mesh, double e)
{
    const double area = mesh.MeanTriangleArea();
    const double valence = mesh.MeanValence();
    return {e * e * 2.0 * (valence - 1.0) * area, kCos30, 100.0 * area, 0.08};
}

// Builds the engine, runs it and destroys it (which compacts the mesh); returns Decimate's result.
int RunDecimate(CTriangleMesh& mesh, const Params& p)
{
    CDecimate3Mesh engine(&mesh);
    return engine.Decimate(p.maxError, p.cosLimit, p.borderWeight, p.minQuality);
}

// ---- Distances between meshes, independent of the engine ----

using Tri = std::array<CVec3, 3>;

CVec3 ClosestOnTriangle(const CVec3& p, const Tri& t)
{
    const CVec3 &a = t[0], &b = t[1], &c = t[2];
    const CVec3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const CVec3 bp = p - b;
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const CVec3 cp = p - c;
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// The triangles of a mesh in a uniform grid of cubes; distances are searched up to a cap.
class TriangleGrid {
public:
    TriangleGrid(const CTriangleMesh& mesh, double cell) : m_Cell(cell)
    {
        m_Lo = CVec3(1e300, 1e300, 1e300);
        CVec3 hi(-1e300, -1e300, -1e300);
        for (int f = 0; f < mesh.FaceCount(); ++f) {
            Tri t{mesh.GetFaceVertexPos(f, 0), mesh.GetFaceVertexPos(f, 1), mesh.GetFaceVertexPos(f, 2)};
            m_Tris.push_back(t);
            for (const CVec3& p : t)
                for (int k = 0; k < 3; ++k) {
                    m_Lo[k] = std::min(m_Lo[k], p[k]);
                    hi[k] = std::max(hi[k], p[k]);
                }
        }
        for (int k = 0; k < 3; ++k) m_N[k] = std::max(1, static_cast<int>((hi[k] - m_Lo[k]) / cell) + 1);
        m_Cells.resize(static_cast<size_t>(m_N[0]) * m_N[1] * m_N[2]);
        for (int i = 0; i < static_cast<int>(m_Tris.size()); ++i) {
            int lo[3], up[3];
            for (int k = 0; k < 3; ++k) {
                const double mn = std::min({m_Tris[i][0][k], m_Tris[i][1][k], m_Tris[i][2][k]});
                const double mx = std::max({m_Tris[i][0][k], m_Tris[i][1][k], m_Tris[i][2][k]});
                lo[k] = Index(mn, k);
                up[k] = Index(mx, k);
            }
            for (int x = lo[0]; x <= up[0]; ++x)
                for (int y = lo[1]; y <= up[1]; ++y)
                    for (int z = lo[2]; z <= up[2]; ++z) m_Cells[Flat(x, y, z)].push_back(i);
        }
    }
    // Distance from p to the nearest triangle, or cap when none is nearer.
    double Distance(const CVec3& p, double cap) const
    {
        double best = cap * cap;
        int lo[3], up[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = Index(p[k] - cap, k);
            up[k] = Index(p[k] + cap, k);
        }
        for (int x = lo[0]; x <= up[0]; ++x)
            for (int y = lo[1]; y <= up[1]; ++y)
                for (int z = lo[2]; z <= up[2]; ++z)
                    for (int i : m_Cells[Flat(x, y, z)])
                        best = std::min(best, SquaredLength(p - ClosestOnTriangle(p, m_Tris[i])));
        return std::sqrt(best);
    }

private:
    int Index(double v, int k) const
    {
        return std::clamp(static_cast<int>(std::floor((v - m_Lo[k]) / m_Cell)), 0, m_N[k] - 1);
    }
    size_t Flat(int x, int y, int z) const { return (static_cast<size_t>(z) * m_N[1] + y) * m_N[0] + x; }
    double m_Cell;
    CVec3 m_Lo;
    int m_N[3];
    std::vector<Tri> m_Tris;
    std::vector<std::vector<int>> m_Cells;
};

// Largest distance from the vertices and face points (centroids, edge midpoints, points near
// the corners) of `from` to the surface of `to`, searched up to cap.
double OneSidedDistance(const CTriangleMesh& from, const CTriangleMesh& to, double cell, double cap)
{
    const TriangleGrid grid(to, cell);
    double worst = 0.0;
    for (int v = 0; v < from.VertexCount(); ++v) worst = std::max(worst, grid.Distance(from.GetVertexPos(v), cap));
    for (int f = 0; f < from.FaceCount(); ++f) {
        const CVec3 a = from.GetFaceVertexPos(f, 0), b = from.GetFaceVertexPos(f, 1), c = from.GetFaceVertexPos(f, 2);
        const CVec3 samples[] = {(a + b + c) / 3.0, (a + b) / 2.0, (b + c) / 2.0, (c + a) / 2.0,
                                 a * 0.6 + b * 0.2 + c * 0.2, a * 0.2 + b * 0.6 + c * 0.2,
                                 a * 0.2 + b * 0.2 + c * 0.6};
        for (const CVec3& p : samples) worst = std::max(worst, grid.Distance(p, cap));
    }
    return worst;
}

// ---- Topology, independent of the engine ----

struct Topology {
    int borderEdges = 0, manifoldEdges = 0, overfullEdges = 0, misoriented = 0;
    int duplicateFaces = 0, repeatedCorners = 0;
    int vertices = 0, edges = 0, faces = 0;
};

Topology Inspect(const CTriangleMesh& mesh)
{
    Topology t;
    std::map<std::pair<int, int>, std::vector<int>> edges;   // (low, high) -> +1 / -1 per face
    std::set<std::array<int, 3>> corners;
    for (int f = 0; f < mesh.FaceCount(); ++f) {
        int c[3] = {mesh.GetFaceCorner(f, 0), mesh.GetFaceCorner(f, 1), mesh.GetFaceCorner(f, 2)};
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) ++t.repeatedCorners;
        for (int k = 0; k < 3; ++k) {
            const int a = c[k], b = c[(k + 1) % 3];
            edges[{std::min(a, b), std::max(a, b)}].push_back(a < b ? 1 : -1);
        }
        std::array<int, 3> s{c[0], c[1], c[2]};
        std::sort(s.begin(), s.end());
        if (!corners.insert(s).second) ++t.duplicateFaces;
    }
    for (const auto& [e, dirs] : edges) {
        if (dirs.size() == 1) ++t.borderEdges;
        else if (dirs.size() == 2) {
            ++t.manifoldEdges;
            if (dirs[0] == dirs[1]) ++t.misoriented;
        } else ++t.overfullEdges;
    }
    t.vertices = mesh.VertexCount();
    t.edges = static_cast<int>(edges.size());
    t.faces = mesh.FaceCount();
    return t;
}

void ExpectClosed(const CTriangleMesh& mesh)
{
    const Topology t = Inspect(mesh);
    EXPECT_EQ(t.borderEdges, 0);
    EXPECT_EQ(t.overfullEdges, 0);
    EXPECT_EQ(t.misoriented, 0);
    EXPECT_EQ(t.duplicateFaces, 0);
    EXPECT_EQ(t.repeatedCorners, 0);
    EXPECT_EQ(t.vertices - t.edges + t.faces, 2);   // still a sphere
    EXPECT_EQ(CheckMeshConsistency(mesh), "");
}

double Height(double x, double y) { return 1.5 * std::sin(x / 2.0) * std::cos(y / 3.0) + 0.3 * std::sin(x + 0.7 * y); }

// An ESC answered at the given pump (0 = the first step).
class EscapeAt : public ScriptedUserInterface {
public:
    explicit EscapeAt(int at) : m_At(at) {}
    bool Pump() override { return ScriptedUserInterface::Pump() || PumpCount() - 1 == m_At; }

private:
    int m_At;
};

} // namespace

// ---- Geometry ----

// The error limit bounds an area-weighted sum of squared distances from quadrics that are taken
// from the faces as they are when a vertex is first tested, so after earlier collapses nearby; the
// largest distance from the original surface can therefore pass e somewhat where e is not much
// above the tessellation's own deviation (up to about 1.55 e on these meshes at e = 0.005).
// kSlack bounds that; the coarser limits stay within e itself.
const double kSlack = 2.0;

TEST(CDecimate3Mesh, SphereStaysWithinTheErrorBothWays)
{
    ScriptedUserInterface ui;
    struct Case {
        double e, bound;
    };
    for (const Case& c : {Case{0.005, kSlack * 0.005}, Case{0.05, 0.05}}) {
        CTriangleMesh original, mesh;
        BuildSphere(original, CVec3(1, -2, 3), 10.0, 160, 80);
        BuildSphere(mesh, CVec3(1, -2, 3), 10.0, 160, 80);
        ASSERT_EQ(RunDecimate(mesh, CommandParams(mesh, c.e)), 0);
        mesh.UpdateDerivedData();
        EXPECT_LT(mesh.FaceCount(), original.FaceCount() / 2) << "the sphere was hardly reduced";
        EXPECT_LE(OneSidedDistance(mesh, original, 0.5, 4 * c.bound), c.bound) << c.e;
        EXPECT_LE(OneSidedDistance(original, mesh, 0.5, 4 * c.bound), c.bound) << c.e;
        ExpectClosed(mesh);
    }
}

TEST(CDecimate3Mesh, HeightFieldStaysWithinTheErrorBothWays)
{
    ScriptedUserInterface ui;
    struct Case {
        double e, bound;
    };
    for (const Case& c : {Case{0.002, kSlack * 0.002}, Case{0.01, kSlack * 0.01}, Case{0.02, 0.02}}) {
        const double e = c.e;
        CTriangleMesh original, mesh;
        BuildHeightField(original, CVec3(0, 0, 0), 150, 120, 0.1, 0.1, Height);
        BuildHeightField(mesh, CVec3(0, 0, 0), 150, 120, 0.1, 0.1, Height);
        ASSERT_EQ(RunDecimate(mesh, CommandParams(mesh, e)), 0);
        mesh.UpdateDerivedData();
        EXPECT_LT(mesh.FaceCount(), original.FaceCount() / 3) << e;
        EXPECT_LE(OneSidedDistance(mesh, original, 0.3, 4 * c.bound), c.bound) << e;
        EXPECT_LE(OneSidedDistance(original, mesh, 0.3, 4 * c.bound), c.bound) << e;
        const Topology t = Inspect(mesh);
        EXPECT_EQ(t.overfullEdges + t.misoriented + t.duplicateFaces + t.repeatedCorners, 0) << e;
        EXPECT_EQ(t.vertices - t.edges + t.faces, 1) << e;   // still one disk
        EXPECT_EQ(CheckMeshConsistency(mesh), "") << e;
    }
}

TEST(CDecimate3Mesh, FlatGridStaysPlanarWithItsOutline)
{
    ScriptedUserInterface ui;
    const int nx = 40, ny = 30;
    const double dx = 0.5, dy = 0.25;
    CTriangleMesh mesh;
    BuildGrid(mesh, CVec3(2, 3, 7), nx, ny, dx, dy);
    // Tag every vertex and face with its index (the flag words travel with them).
    for (int v = 0; v < mesh.VertexCount(); ++v) mesh.SetVertexFlags(v, static_cast<uint16_t>(v));
    for (int f = 0; f < mesh.FaceCount(); ++f) mesh.SetFaceFlags(f, static_cast<uint16_t>(f));
    const double area = nx * dx * ny * dy;
    ASSERT_EQ(RunDecimate(mesh, CommandParams(mesh, 0.05)), 0);
    mesh.UpdateDerivedData();
    EXPECT_LT(mesh.FaceCount(), 2 * nx * ny / 4);

    // Every vertex is still one of the grid's points (an end of each collapsed edge); the
    // remaining vertices and faces keep their relative order.
    for (int v = 0; v < mesh.VertexCount(); ++v) {
        const CVec3 p = mesh.GetVertexPos(v);
        EXPECT_EQ(p.z, 7.0);
        const double i = (p.x - 2) / dx, j = (p.y - 3) / dy;
        ASSERT_NEAR(i, std::round(i), 1e-9);
        ASSERT_NEAR(j, std::round(j), 1e-9);
        if (v > 0) {
            EXPECT_GT(mesh.GetVertexFlags(v), mesh.GetVertexFlags(v - 1));
        }
    }
    for (int f = 1; f < mesh.FaceCount(); ++f) EXPECT_GT(mesh.GetFaceFlags(f), mesh.GetFaceFlags(f - 1));
    // All faces face up, none is degenerate, and together they cover the rectangle once.
    double sum = 0.0;
    for (int f = 0; f < mesh.FaceCount(); ++f) {
        const CVec3 a = mesh.GetFaceVertexPos(f, 0);
        const CVec3 n = CrossProduct(mesh.GetFaceVertexPos(f, 1) - a, mesh.GetFaceVertexPos(f, 2) - a);
        EXPECT_GT(n.z, 1e-9);
        sum += 0.5 * n.z;
    }
    EXPECT_NEAR(sum, area, 1e-9 * area);
    // The open border is the rectangle: every border edge lies on one of its sides, their length
    // adds up to the perimeter, and the four corners are still there.
    const Topology t = Inspect(mesh);
    EXPECT_EQ(t.overfullEdges + t.misoriented + t.duplicateFaces + t.repeatedCorners, 0);
    double perimeter = 0.0;
    std::map<std::pair<int, int>, int> count;
    for (int f = 0; f < mesh.FaceCount(); ++f)
        for (int k = 0; k < 3; ++k) {
            const int a = mesh.GetFaceCorner(f, k), b = mesh.GetFaceCorner(f, (k + 1) % 3);
            ++count[{std::min(a, b), std::max(a, b)}];
        }
    const double x1 = 2 + nx * dx, y1 = 3 + ny * dy;
    auto onSide = [&](const CVec3& p, int side) {
        const double v[4] = {p.x - 2, p.x - x1, p.y - 3, p.y - y1};
        return std::fabs(v[side]) < 1e-9;
    };
    for (const auto& [e, n] : count) {
        if (n != 1) continue;
        const CVec3 a = mesh.GetVertexPos(e.first), b = mesh.GetVertexPos(e.second);
        bool side = false;
        for (int s = 0; s < 4; ++s) side = side || (onSide(a, s) && onSide(b, s));
        EXPECT_TRUE(side) << "border edge off the outline";
        perimeter += (a - b).Length();
    }
    EXPECT_NEAR(perimeter, 2 * (nx * dx + ny * dy), 1e-9);
    for (const CVec3& corner : {CVec3(2, 3, 7), CVec3(x1, 3, 7), CVec3(2, y1, 7), CVec3(x1, y1, 7)}) {
        bool found = false;
        for (int v = 0; v < mesh.VertexCount(); ++v) found = found || mesh.GetVertexPos(v) == corner;
        EXPECT_TRUE(found);
    }
    EXPECT_EQ(CheckMeshConsistency(mesh), "");
}

TEST(CDecimate3Mesh, ClosedMeshesStayClosed)
{
    ScriptedUserInterface ui;
    for (double e : {0.01, 0.1, 1.0}) {
        CTriangleMesh sphere;
        BuildSphere(sphere, CVec3(0, 0, 0), 5.0, 48, 24);
        ASSERT_EQ(RunDecimate(sphere, CommandParams(sphere, e)), 0);
        ExpectClosed(sphere);
        CTriangleMesh can;
        BuildCylinder(can, 3.0, -4.0, 4.0, 36, 20, true);
        ASSERT_EQ(RunDecimate(can, CommandParams(can, e)), 0);
        ExpectClosed(can);
        EXPECT_LT(can.FaceCount(), 2 * 36 * 20 + 2 * 36);
    }
}

// ---- Meshes and collapses left alone ----

TEST(CDecimate3Mesh, MeshWithoutFacesIsLeftUnchanged)
{
    ScriptedUserInterface ui;
    CTriangleMesh mesh;
    for (int i = 0; i < 10; ++i) mesh.AddVertex(i, 2 * i, 0);
    mesh.UpdateTriangleList();
    {
        CDecimate3Mesh engine(&mesh);
        EXPECT_EQ(engine.Decimate(1.0, kCos30, 1.0, 0.08), 0);
    }
    ASSERT_EQ(mesh.VertexCount(), 10);
    EXPECT_EQ(mesh.GetVertexPos(9).y, 18.0);
    CTriangleMesh empty;
    { CDecimate3Mesh engine(&empty); EXPECT_EQ(engine.Decimate(1.0, kCos30, 1.0, 0.08), 0); }
    EXPECT_EQ(empty.VertexCount(), 0);
}

TEST(CDecimate3Mesh, CollapseThatWouldDuplicateAFaceIsRefused)
{
    // A closed bag of four triangles flattened into one plane: every quadric is that plane, so
    // every error is 0, and merging vertex 3 into 0 passes the shape tests but would leave faces
    // (0, 1, 2) and (2, 1, 0) on the same corners.
    ScriptedUserInterface ui;
    CTriangleMesh mesh;
    mesh.AddVertex(0, 0, 0);
    mesh.AddVertex(4, 0, 0);
    mesh.AddVertex(2, 3, 0);
    mesh.AddVertex(2, 1, 0);
    mesh.AddFace(0, 1, 2);
    mesh.AddFace(1, 0, 3);
    mesh.AddFace(0, 2, 3);
    mesh.AddFace(2, 1, 3);
    mesh.UpdateTriangleList();
    mesh.UpdateDerivedData();
    {
        CDecimate3Mesh engine(&mesh);
        engine.MarkSharedFaces(0, 3);
        EXPECT_FALSE(engine.IsCollapseBad(0, CVec3(0, 0, 0)));
        EXPECT_FALSE(engine.IsCollapseBad(3, CVec3(0, 0, 0)));
        EXPECT_TRUE(engine.BreaksTopology(0, 3));
        EXPECT_EQ(engine.Decimate(1e6, kCos30, 1.0, 0.08), 0);
    }
    EXPECT_EQ(mesh.FaceCount(), 4);
    ExpectClosed(mesh);
}

TEST(CDecimate3Mesh, CollapseThatWouldOverfillAnEdgeIsRefused)
{
    // A hexagonal fan around vertex 0 with ring 1..6, plus a face joining ring vertices 1 and 4
    // through a vertex above: 4 is a neighbour of both 0 and 1 without a face of the edge 0-1,
    // so merging 1 into 0 would give the edge 0-4 three faces. Without that face it is fine.
    ScriptedUserInterface ui;
    for (bool bridge : {false, true}) {
        CTriangleMesh mesh;
        mesh.AddVertex(0, 0, 0);
        for (int i = 0; i < 6; ++i)
            mesh.AddVertex(std::cos(i * std::numbers::pi / 3), std::sin(i * std::numbers::pi / 3), 0);
        mesh.AddVertex(0, 0, 5);
        for (int i = 0; i < 6; ++i) mesh.AddFace(0, 1 + i, 1 + (i + 1) % 6);
        if (bridge) mesh.AddFace(1, 4, 7);
        mesh.UpdateTriangleList();
        CDecimate3Mesh engine(&mesh);
        engine.MarkSharedFaces(0, 1);
        EXPECT_EQ(engine.BreaksTopology(0, 1), bridge);
    }
}

// ---- Edge cases of the sweep ----

TEST(CDecimate3Mesh, ZeroErrorLimitCollapsesNothingButDropsLooseVertices)
{
    ScriptedUserInterface ui;
    CTriangleMesh mesh;
    BuildGrid(mesh, CVec3(0, 0, 0), 6, 5, 1, 1, false);
    const int loose = mesh.AddVertex(50, 50, 50);   // no face
    mesh.AddVertex(1.5, 2.5, 0);                    // no face, after it
    mesh.UpdateTriangleList();
    mesh.UpdateDerivedData();
    const int faces = mesh.FaceCount();
    ASSERT_EQ(RunDecimate(mesh, Params{0.0, kCos30, 1.0, 0.08}), 0);
    EXPECT_EQ(mesh.FaceCount(), faces);
    EXPECT_EQ(mesh.VertexCount(), loose);
    EXPECT_EQ(CheckMeshConsistency(mesh), "");
    for (int f = 0; f < mesh.FaceCount(); ++f) EXPECT_EQ(mesh.GetFace(f)->m_Mark, 0);
}

TEST(CDecimate3Mesh, FacesWithARepeatedCornerAreRenumberedWhole)
{
    // A project file may bring faces such as (a, b, a). When the vertices move up because one in
    // front of them goes, every corner of such a face must get the new index, not only the first.
    for (const double maxError : {0.0, 1e6}) {
        ScriptedUserInterface ui;
        CTriangleMesh mesh;
        mesh.AddVertex(50, 50, 50);   // no face: dropped by the compaction
        BuildGrid(mesh, CVec3(0, 0, 0), 4, 4, 1, 1, false);
        mesh.AddFace(1, 2, 1);
        mesh.AddFace(7, 7, 8);
        mesh.UpdateTriangleList();
        mesh.UpdateDerivedData();
        RunDecimate(mesh, Params{maxError, kCos30, 1.0, 0.08});
        EXPECT_EQ(CheckMeshConsistency(mesh), "") << maxError;
        for (int f = 0; f < mesh.FaceCount(); ++f)
            for (int c = 0; c < 3; ++c) {
                const int v = mesh.GetFaceCorner(f, c);
                ASSERT_TRUE(v >= 0 && v < mesh.VertexCount()) << "face " << f << " corner " << c;
            }
        if (maxError == 0.0) {
            const int n = mesh.FaceCount();
            ASSERT_EQ(n, 2 * 16 + 2);
            EXPECT_EQ(mesh.GetFaceCorner(n - 2, 0), 0);
            EXPECT_EQ(mesh.GetFaceCorner(n - 2, 1), 1);
            EXPECT_EQ(mesh.GetFaceCorner(n - 2, 2), 0);
            EXPECT_EQ(mesh.GetFaceCorner(n - 1, 0), 6);
            EXPECT_EQ(mesh.GetFaceCorner(n - 1, 1), 6);
            EXPECT_EQ(mesh.GetFaceCorner(n - 1, 2), 7);
        }
    }
}

TEST(CDecimate3Mesh, EscapeAtTheFirstStepChangesNothingButLooseVertices)
{
    CTriangleMesh mesh;
    BuildSphere(mesh, CVec3(0, 0, 0), 5.0, 24, 12, false);
    mesh.AddVertex(9, 9, 9);
    mesh.UpdateTriangleList();
    mesh.UpdateDerivedData();
    CTriangleMesh copy;
    BuildSphere(copy, CVec3(0, 0, 0), 5.0, 24, 12);
    {
        ScriptedUserInterface ui;
        ui.QueueEscape(1);
        CDecimate3Mesh engine(&mesh);
        EXPECT_EQ(engine.Decimate(1e6, kCos30, 1.0, 0.08), 1);
        EXPECT_FALSE(ui.ProgressVisible());
        EXPECT_EQ(ui.PumpCount(), 1);
        EXPECT_EQ(engine.QuadricCount(), 0);
    }
    ASSERT_EQ(mesh.VertexCount(), copy.VertexCount());
    ASSERT_EQ(mesh.FaceCount(), copy.FaceCount());
    for (int v = 0; v < mesh.VertexCount(); ++v) EXPECT_EQ(mesh.GetVertexPos(v), copy.GetVertexPos(v));
    for (int f = 0; f < mesh.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(mesh.GetFaceCorner(f, c), copy.GetFaceCorner(f, c));
    EXPECT_EQ(CheckMeshConsistency(mesh), "");
}

TEST(CDecimate3Mesh, EscapeMidwayKeepsTheCollapsesMadeAndAConsistentMesh)
{
    CTriangleMesh full, aborted;
    BuildSphere(full, CVec3(0, 0, 0), 5.0, 100, 50);
    BuildSphere(aborted, CVec3(0, 0, 0), 5.0, 100, 50);
    {
        ScriptedUserInterface ui;
        ASSERT_EQ(RunDecimate(full, CommandParams(full, 0.05)), 0);
    }
    {
        EscapeAt ui(25);   // about half-way through the sweep
        ASSERT_EQ(RunDecimate(aborted, CommandParams(aborted, 0.05)), 1);
        EXPECT_EQ(ui.PumpCount(), 26);
        EXPECT_FALSE(ui.ProgressVisible());
    }
    EXPECT_LT(aborted.FaceCount(), 2 * 100 * 49);
    EXPECT_GT(aborted.FaceCount(), full.FaceCount());
    ExpectClosed(aborted);
}

TEST(CDecimate3Mesh, ProgressTextAndSteps)
{
    struct Case {
        std::string file, text;
    };
    for (const Case& c : {Case{"", "Reducing mesh..."}, Case{"/scans/relief 1.stl", "Reducing \"/scans/relief 1.stl\"..."}}) {
        ScriptedUserInterface ui;
        CTriangleMesh mesh;
        BuildGrid(mesh, CVec3(0, 0, 0), 20, 20, 1, 1);   // 441 vertices: a step every 9
        mesh.m_FileName = c.file;
        const int pumps = ui.PumpCount();
        ASSERT_EQ(RunDecimate(mesh, Params{1.0, kCos30, 1.0, 0.08}), 0);
        EXPECT_EQ(std::string(ProgressText()), c.text);
        EXPECT_EQ(ProgressTotal(), 441);
        EXPECT_EQ(ui.PumpCount() - pumps, 49);   // q = 0, 9, ..., 432
        EXPECT_FALSE(ui.ProgressVisible());
    }
}

// ---- Steps of the sweep ----

TEST(CDecimate3Mesh, BorderVertexQuadricChargesTheBorderWeight)
{
    // Grid 4 x 3 of unit squares; vertex 2 lies on the border y = 0 between two border edges.
    ScriptedUserInterface ui;
    CTriangleMesh mesh;
    BuildGrid(mesh, CVec3(0, 0, 0), 4, 3, 1, 1);
    CDecimate3Mesh engine(&mesh);
    const double bw = 100 * mesh.MeanTriangleArea();   // 50
    engine.Decimate(0.0, kCos30, bw, 0.08);            // stores the parameters, collapses nothing
    const CQError q = engine.ComputeVertexQuadric(2);
    const CVec3 p = mesh.GetVertexPos(2);
    double faceArea = 0.0;
    for (int32_t f : mesh.GetVertex(2)->m_Faces) {
        const CVec3 a = mesh.GetFaceVertexPos(f, 0);
        faceArea += 0.5 * CrossProduct(mesh.GetFaceVertexPos(f, 1) - a, mesh.GetFaceVertexPos(f, 2) - a).Length();
    }
    for (double d : {0.1, 0.3}) {
        EXPECT_NEAR(q.Evaluate(p + CVec3(0, d, 0)), 2 * bw * d * d, 1e-9);   // off the border line, in plane
        EXPECT_NEAR(q.Evaluate(p + CVec3(0, 0, d)), faceArea * d * d, 1e-9);  // out of the plane
        EXPECT_NEAR(q.Evaluate(p + CVec3(d, 0, 0)), 0.0, 1e-12);              // along the border
    }
    // 100 times what a face of mean area charges for the same distance out of its plane.
    EXPECT_NEAR(CQError(p, p + CVec3(1, 0, 0), p + CVec3(0, 1, 0), bw).Evaluate(p + CVec3(0, 0.2, 0)),
                100 * CQError(p, p + CVec3(1, 0, 0), p + CVec3(0, 1, 0)).Evaluate(p + CVec3(0, 0, 0.2)), 1e-9);
    // An interior vertex has no border part.
    const CQError inner = engine.ComputeVertexQuadric(6);
    EXPECT_NEAR(inner.Evaluate(mesh.GetVertexPos(6) + CVec3(0.3, 0.2, 0)), 0.0, 1e-12);
}

TEST(CDecimate3Mesh, FoldsTurnsAndSliversAreBad)
{
    // Centre 0 of a flat hexagonal fan of unit radius; IsCollapseBad looks at all its faces
    // (none shared with vertex 8, which is far away and has none).
    ScriptedUserInterface ui;
    CTriangleMesh mesh;
    mesh.AddVertex(0, 0, 0);
    for (int i = 0; i < 6; ++i)
        mesh.AddVertex(std::cos(i * std::numbers::pi / 3), std::sin(i * std::numbers::pi / 3), 0);
    mesh.AddVertex(30, 30, 0);
    for (int i = 0; i < 6; ++i) mesh.AddFace(0, 1 + i, 1 + (i + 1) % 6);
    mesh.AddVertex(31, 30, 0);
    mesh.AddVertex(30, 31, 0);
    mesh.AddFace(7, 8, 9);
    mesh.UpdateTriangleList();
    CDecimate3Mesh engine(&mesh);
    engine.Decimate(0.0, kCos30, 1.0, 0.08);   // parameters only
    engine.MarkSharedFaces(0, 7);
    struct Case {
        CVec3 n;
        bool bad;
        const char* what;
    };
    const Case cases[] = {
        {CVec3(0, 0, 0), false, "no move"},
        {CVec3(0.3, 0.1, 0), false, "within the fan"},
        {CVec3(1.2, 0, 0), true, "across the opposite edges: folds"},
        {CVec3(0.7275, 0.42, 0), true, "close to an opposite edge: a sliver"},
        {CVec3(0.6, 0.346, 0), false, "less close: quality above 0.08"},
        // The opposite edges are 0.866 from the centre: a lift of 0.5 turns them by 30 degrees.
        {CVec3(0, 0, 0.45), false, "lifted: normals turn by less than 30 degrees"},
        {CVec3(0, 0, 0.55), true, "lifted: normals turn by more than 30 degrees"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine.IsCollapseBad(0, c.n), c.bad) << c.what;
}

// A triangle soup (separate triangles, as an STL-like PLY gives them) and pieces of two faces
// keep a face each at any limit: a collapse never removes the last faces of its piece. A
// connected mesh beside them is still reduced.
TEST(CDecimate3Mesh, PiecesNeverVanish)
{
    CTriangleMesh m;
    BuildGrid(m, CVec3(0, 0, 0), 30, 30, 1.0, 1.0, false);
    const int gridFaces = m.FaceCount();
    for (int i = 0; i < 300; ++i) {
        const double x = 100.0 + 3.0 * (i % 20), y = 3.0 * (i / 20);
        const int a = m.AddVertex(x, y, 0.1 * (i % 7));
        const int b = m.AddVertex(x + 1.0, y + 0.2, 0.0);
        const int c = m.AddVertex(x + 0.3, y + 1.1, 0.05 * (i % 3));
        m.AddFace(a, b, c);
        if (i % 5 == 0) {
            // A second face across the edge a-b: a piece of two faces.
            const int d = m.AddVertex(x + 0.6, y - 0.9, 0.0);
            m.AddFace(b, a, d);
        }
    }
    m.UpdateTriangleList();
    m.UpdateDerivedData();
    const int pieceFaces = m.FaceCount() - gridFaces;
    EXPECT_EQ(RunDecimate(m, Params{1e12, -1.0, 0.0, 0.0}), 0);
    m.UpdateDerivedData();
    EXPECT_EQ(CheckMeshConsistency(m), "");
    // Every separate triangle stays; each piece of two keeps at least one face; the grid shrinks.
    int kept = 0;
    for (int f = 0; f < m.FaceCount(); ++f)
        if (m.GetFaceVertexPos(f, 0).x >= 99.0) ++kept;
    EXPECT_GE(kept, 300);
    EXPECT_LE(kept, pieceFaces);
    EXPECT_LT(m.FaceCount() - kept, gridFaces / 4);
    EXPECT_GT(m.FaceCount() - kept, 0);
}

// ---- Results stay as they were ----

namespace {

// A smooth bump with period 2 pi from plain arithmetic (no library sine), so the meshes below
// are the same on every machine.
double Bump(double t)
{
    const double twoPi = 2.0 * std::numbers::pi;
    t -= twoPi * std::floor(t / twoPi + 0.5);
    const double x = t / std::numbers::pi;
    return 4.0 * x * (1.0 - std::fabs(x));
}

// A mesh with every kind of part a scan may bring, all coordinates times `scale`: a bumpy open
// height field (with its border), vertices used by no face in between, a fin (a third face on
// an inner edge), two faces with a repeated corner, a face given twice and a soup of separate
// triangles.
void BuildMixed(CTriangleMesh& m, double scale)
{
    const int nx = 48, ny = 36;
    auto add = [&](double x, double y, double z) { return m.AddVertex(x * scale, y * scale, z * scale); };
    std::vector<int> id(static_cast<size_t>((nx + 1) * (ny + 1)));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            const double x = 0.5 * i, y = 0.5 * j;
            const double z = 2.0 * Bump(x / 3.1) * Bump(y / 4.3 + 0.7) + 0.3 * Bump(x / 0.9 + y / 1.3);
            id[static_cast<size_t>(j * (nx + 1) + i)] = add(x, y, z);
            if ((i * 7 + j * 3) % 97 == 5) add(x + 0.1, y, 9.0);   // used by no face
        }
    auto at = [&](int i, int j) { return id[static_cast<size_t>(j * (nx + 1) + i)]; };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            m.AddFace(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            m.AddFace(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    const int fin = add(10.25, 8.25, 6.0);
    m.AddFace(at(20, 16), at(21, 17), fin);
    m.AddFace(at(30, 20), at(31, 20), at(30, 20));
    m.AddFace(at(5, 30), at(5, 30), at(6, 31));
    m.AddFace(at(40, 10), at(41, 10), at(41, 11));
    for (int k = 0; k < 24; ++k) {
        const double x = 30.0 + 1.5 * (k % 6), y = 25.0 + 1.7 * (k / 6);
        const int a = add(x, y, 3.0), b = add(x + 0.9, y + 0.1, 3.2), c = add(x + 0.2, y + 0.8, 2.9 + 0.05 * k);
        m.AddFace(a, b, c);
    }
    m.UpdateTriangleList();
}

// FNV-1a over everything the decimation leaves in the mesh: positions (bits), face lists,
// corners, marks and flags.
std::string MeshPrint(const CTriangleMesh& m)
{
    uint64_t h = 1469598103934665603ull;
    auto word = [&](uint64_t w) {
        for (int k = 0; k < 8; ++k) {
            h ^= (w >> (8 * k)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    auto real = [&](double d) {
        uint64_t u;
        std::memcpy(&u, &d, 8);
        word(u);
    };
    word(static_cast<uint64_t>(m.VertexCount()));
    word(static_cast<uint64_t>(m.FaceCount()));
    for (int v = 0; v < m.VertexCount(); ++v) {
        const CVertex& vx = m.m_Vertices.At(v);
        real(vx.m_Pos.x);
        real(vx.m_Pos.y);
        real(vx.m_Pos.z);
        word(static_cast<uint64_t>(vx.m_Faces.Size()));
        for (int32_t f : vx.m_Faces) word(static_cast<uint64_t>(f));
    }
    for (int f = 0; f < m.FaceCount(); ++f) {
        const CFace3& face = m.m_Faces.At(f);
        for (int c = 0; c < 3; ++c) word(static_cast<uint64_t>(face.m_Corners[c]));
        word(static_cast<uint64_t>(face.m_Mark));
        word(face.m_Flags);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

} // namespace

TEST(CDecimate3Mesh, ResultsStayAsTheyWere)
{
    // Taken from the first implementation: faster work must leave every bit as it was, also on
    // borders, fins, soups, loose vertices, at a tiny scale and after an abort.
    struct Case {
        double scale, e;
        int escapeAt;   // -1: none
        const char* print;
    };
    const Case cases[] = {
        {1.0, 0.05, -1, "ee39a49d404066d8"},
        {1.0, 0.3, -1, "b6bdb9c4cb6431f5"},
        {1e-45, 0.3e-45, -1, "598625e5295e6004"},
        {1e45, 0.3e45, -1, "bc2f064d5c8cb429"},
        {1.0, 0.3, 20, "a1206048c3d10d54"},
    };
    for (const Case& c : cases) {
        CTriangleMesh mesh;
        BuildMixed(mesh, c.scale);
        const int before = mesh.FaceCount();
        const Params p = CommandParams(mesh, c.e);
        EscapeAt ui(c.escapeAt);
        EXPECT_EQ(RunDecimate(mesh, p), c.escapeAt < 0 ? 0 : 1);
        EXPECT_EQ(MeshPrint(mesh), c.print) << c.scale << " " << c.e << " " << c.escapeAt;
        EXPECT_EQ(CheckMeshConsistency(mesh), "");
        EXPECT_LT(mesh.FaceCount(), before * 3 / 4);
    }
}

namespace {

// Spheres of radius r whose pole or equator touches the coordinate limit, decimated with error e;
// out: the direction away from the origin in which the sphere touches the limit.
struct SphereAtTheLimit {
    const char* name;
    CVec3 centre;
    double r, e;
    CVec3 out;
};
const SphereAtTheLimit kSpheresAtTheLimit[] = {
    {"top pole at +limit", CVec3(0, 0, MAX_MESH_COORDINATE - 50), 50, 2.0, CVec3(0, 0, 1)},
    {"bottom pole at -limit", CVec3(0, 0, -MAX_MESH_COORDINATE + 50), 50, 2.0, CVec3(0, 0, -1)},
    {"equator at +limit in x", CVec3(MAX_MESH_COORDINATE - 200, 0, 0), 200, 5.0, CVec3(1, 0, 0)},
    {"equator at -limit in y", CVec3(0, -MAX_MESH_COORDINATE + 200, 0), 200, 5.0, CVec3(0, -1, 0)},
};

} // namespace

// A scan that reaches the coordinate limit of the readers, decimated with a large error: the
// optimal point of a collapse may lie outside the surface, but never beyond the limit, so the
// decimated scan saves into a project block that reads back. Checked with the block reader and
// by the coordinates themselves.
TEST(CDecimate3Mesh, AScanAtTheCoordinateLimitStaysWithinIt)
{
    ScriptedUserInterface ui;
    const double L = MAX_MESH_COORDINATE;
    for (const SphereAtTheLimit& c : kSpheresAtTheLimit) {
        SCOPED_TRACE(c.name);
        CTriangleMesh mesh;
        BuildSphere(mesh, c.centre, c.r, 48, 24);
        double reach = 0;
        for (int i = 0; i < mesh.VertexCount(); ++i)
            for (int a = 0; a < 3; ++a) reach = std::max(reach, std::fabs(mesh.GetVertexPos(i)[a]));
        ASSERT_EQ(reach, L) << "the sphere touches the limit";
        const int before = mesh.FaceCount();
        ASSERT_EQ(RunDecimate(mesh, CommandParams(mesh, c.e)), 0);
        mesh.UpdateDerivedData();
        EXPECT_LT(mesh.FaceCount(), before / 2);
        double worst = 0;
        for (int i = 0; i < mesh.VertexCount(); ++i)
            for (int a = 0; a < 3; ++a) worst = std::max(worst, std::fabs(mesh.GetVertexPos(i)[a]));
        EXPECT_LE(worst, L);
        CTriangleMesh back;
        EXPECT_EQ(ReadBackThroughProjectBlock(mesh, back), 0) << ui.LastMessage();
        EXPECT_EQ(back.VertexCount(), mesh.VertexCount());
    }
}

// The same spheres, placed so that they lie beyond the limit while their object positions reach
// it (an earlier release turned and moved scans so, and the project block takes them): decimated,
// their object positions stay within the limit, so they still save and reopen.
TEST(CDecimate3Mesh, AScanPlacedBeyondTheLimitKeepsItsPositionsWithinIt)
{
    ScriptedUserInterface ui;
    for (const SphereAtTheLimit& c : kSpheresAtTheLimit) {
        SCOPED_TRACE(c.name);
        CTriangleMesh mesh;
        BuildSphere(mesh, c.centre, c.r, 48, 24);
        double M[16];
        MatIdentity(M);
        for (int a = 0; a < 3; ++a) M[12 + a] = 5e14 * c.out[a]; // moved 5e14 outwards
        mesh.SetMatrix(M);
        mesh.UpdateDerivedData();
        ASSERT_EQ(mesh.CoordinateLimitLevel(), MeshLimit::Reopens);
        const int before = mesh.FaceCount();
        ASSERT_EQ(RunDecimate(mesh, CommandParams(mesh, c.e)), 0);
        EXPECT_LT(mesh.FaceCount(), before / 2);
        // The block reader refuses any object position beyond the limit.
        CTriangleMesh back;
        EXPECT_EQ(ReadBackThroughProjectBlock(mesh, back), 0) << ui.LastMessage();
        EXPECT_EQ(back.VertexCount(), mesh.VertexCount());
        EXPECT_EQ(back.CoordinateLimitLevel(), MeshLimit::Reopens);
    }
}
