// Fingerprints of what the mesh work produces on real-sized meshes: finishing a mesh (face lists
// in their order, normals, boxes, cylinder box, search grid, render arrays), the mesh readers
// (binary STL, OBJ, PLY), the decimation and the whole triangulation call. The expected values
// were taken from the straightforward implementation this program started with; any change of
// the work's data structures, threading or arithmetic must leave every bit of the results as
// it was. The meshes are generated here with plain IEEE arithmetic only (no library sine), so
// they are the same on every machine.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/MeshRenderArrays.h"
#include "core/Reg.h"
#include "scan/CDecimate3Mesh.h"
#include "scan/Delauney/Delauney2D.h"
#include "scan/Objlib.h"
#include "scan/Plylib.h"
#include "scan/Stl.h"
#include "tests/scan/MeshFileTestKit.h"
#include "tests/support/MeshFingerprint.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

namespace {

// Vertices (flags, position, face list in order) and faces (flags, mark, corners).
void AddTopology(Fingerprint& h, const CTriangleMesh& m)
{
    AddVertices(h, m);
    h.Int(m.FaceCount());
    for (int f = 0; f < m.FaceCount(); ++f) {
        const CFace3* face = m.GetFace(f);
        h.Int(face->m_Flags);
        h.Int(face->m_Mark);
        h.Int(face->m_Corners[0]);
        h.Int(face->m_Corners[1]);
        h.Int(face->m_Corners[2]);
    }
}

std::string Whole(const CTriangleMesh& m)
{
    Fingerprint h;
    AddTopology(h, m);
    AddDerived(h, m);
    return h.Text();
}

// ---- Generated shapes, plain arithmetic only ----

// A smooth periodic wave with period 2 pi (a polynomial after range reduction): the shapes'
// bumps, with no dependence on the platform's sine.
double Wave(double t)
{
    const double twoPi = 2.0 * std::numbers::pi;
    t -= twoPi * std::floor(t / twoPi + 0.5);   // -pi .. pi
    const double x = t / std::numbers::pi;      // -1 .. 1
    return 4.0 * x * (1.0 - std::fabs(x)) * (0.775 + 0.225 * std::fabs(x) * (1.0 - std::fabs(x)) * 4.0);
}
double WaveC(double t) { return Wave(t + 0.5 * std::numbers::pi); }


// A bust-like bumpy surface of revolution about Z: nz rings of na vertices, closed around,
// open at both ends; 2 na (nz - 1) faces. Every unusedEvery'th vertex index (0: none) is a
// vertex that no face uses.
void BuildBust(CTriangleMesh& m, int na, int nz, int unusedEvery = 0)
{
    std::vector<int> index(static_cast<size_t>(na) * nz);
    int count = 0;
    for (int j = 0; j < nz; ++j) {
        const double z = 200.0 * j / (nz - 1);
        const double profile = 40.0 + 18.0 * Wave(z / 23.0) + 6.0 * Wave(z / 7.3 + 1.0) + 0.02 * z;
        for (int i = 0; i < na; ++i) {
            if (unusedEvery > 0 && count % unusedEvery == unusedEvery - 1) {
                m.AddVertex(1000.0 + count, -3.0 * count, 0.5);
                ++count;
            }
            const double a = 2.0 * std::numbers::pi * i / na;
            const double r = profile + 3.0 * Wave(5.0 * a + z / 9.0) * Wave(z / 13.0) + 1.5 * Wave(11.0 * a);
            index[static_cast<size_t>(j) * na + i] = m.AddVertex(r * WaveC(a), r * Wave(a), z + 0.8 * Wave(3.0 * a));
            ++count;
        }
    }
    for (int j = 0; j + 1 < nz; ++j)
        for (int i = 0; i < na; ++i) {
            const int a = index[static_cast<size_t>(j) * na + i];
            const int b = index[static_cast<size_t>(j) * na + (i + 1) % na];
            const int c = index[static_cast<size_t>(j + 1) * na + i];
            const int d = index[static_cast<size_t>(j + 1) * na + (i + 1) % na];
            m.AddFace(a, b, d);
            m.AddFace(a, d, c);
        }
}

// A fine latitude-longitude sphere of radius 60 with a pole vertex at each end.
void BuildFineSphere(CTriangleMesh& m, int slices, int stacks)
{
    const int north = m.AddVertex(0.0, 0.0, 60.0);
    for (int j = 1; j < stacks; ++j) {
        const double th = std::numbers::pi * j / stacks;
        for (int i = 0; i < slices; ++i) {
            const double ph = 2.0 * std::numbers::pi * i / slices;
            m.AddVertex(60.0 * Wave(th) * WaveC(ph), 60.0 * Wave(th) * Wave(ph), 60.0 * WaveC(th));
        }
    }
    const int south = m.AddVertex(0.0, 0.0, -60.0);
    auto ring = [&](int j, int i) { return 1 + (j - 1) * slices + (i % slices); };
    for (int i = 0; i < slices; ++i) m.AddFace(north, ring(1, i), ring(1, i + 1));
    for (int j = 1; j + 1 < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            m.AddFace(ring(j, i), ring(j + 1, i), ring(j + 1, i + 1));
            m.AddFace(ring(j, i), ring(j + 1, i + 1), ring(j, i + 1));
        }
    for (int i = 0; i < slices; ++i) m.AddFace(ring(stacks - 1, i), south, ring(stacks - 1, i + 1));
}

// A height field of n x n quads in steps of 0.1 mm.
void BuildRelief(CTriangleMesh& m, int n)
{
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = 0.1 * i, y = 0.1 * j;
            m.AddVertex(x, y, 3.0 * Wave(x / 8.0) * WaveC(y / 11.0) + 0.5 * Wave(x / 1.7 + y / 2.3));
        }
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            m.AddFace(a, b, d);
            m.AddFace(a, d, c);
        }
}

// A placement that is neither the identity nor orthonormal in its numbers' last bits.
void Place(CTriangleMesh& m)
{
    m.Rotate(CVec3(12.5, -31.0, 77.0));
    m.Translate(CVec3(3.25, -7.5, 11.0));
}

void Finish(CTriangleMesh& m)
{
    m.UpdateTriangleList();
    m.UpdateDerivedData();
}

struct Params {
    double maxError, cosLimit, borderWeight, minQuality;
};
Params CommandParams(const CTriangleMesh& mesh, double e)
{
    const double area = mesh.MeanTriangleArea();
    const double valence = mesh.MeanValence();
    return {e * e * 2.0 * (valence - 1.0) * area, std::cos(30.0 * std::numbers::pi / 180.0), 100.0 * area, 0.08};
}

// Decimates as the Decimate command does and finishes the mesh.
void Decimate(CTriangleMesh& m, double e)
{
    const Params p = CommandParams(m, e);
    const int before = m.FaceCount();
    {
        CDecimate3Mesh engine(&m);
        ASSERT_EQ(engine.Decimate(p.maxError, p.cosLimit, p.borderWeight, p.minQuality), 0);
    }
    m.UpdateDerivedData();
    EXPECT_LT(m.FaceCount(), before * 4 / 5);
    EXPECT_GT(m.FaceCount(), 0);
}

class IdenticalResults : public ::testing::Test {
protected:
    void SetUp() override { SetRenderLimits(3000, 3000); }
    void TearDown() override { SetRenderLimits(3000, 3000); }
    ScriptedUserInterface ui;
};

// ---- Finishing ----

TEST_F(IdenticalResults, FinishingABust)
{
    CTriangleMesh m;
    BuildBust(m, 300, 240);
    m.EnableCylinderBox();
    Place(m);
    Finish(m);
    EXPECT_EQ(m.FaceCount(), 143400);
    EXPECT_EQ(Whole(m), "0610f448608c43dd9f9e6b3425a4363d");
    // Points mode and other driver limits.
    RENDER_SETTINGS s;
    s.DisplayMode = 0;
    ASSERT_EQ(BuildRenderArrays(m, s), RENDER_ARRAYS_OK);
    Fingerprint h;
    AddFloats(h, m.m_Render.Points);
    EXPECT_EQ(h.Text(), "b9afcb04ea10656d308a90bb43a2328e");
    SetRenderLimits(30000, 4096);
    Finish(m);
    EXPECT_EQ(Whole(m), "844527ed464ba3c62409c45da4721f4e");
}

TEST_F(IdenticalResults, FinishingASphereAndAHeightField)
{
    CTriangleMesh sphere;
    BuildFineSphere(sphere, 400, 250);
    Place(sphere);
    Finish(sphere);
    EXPECT_EQ(sphere.FaceCount(), 199200);
    EXPECT_EQ(Whole(sphere), "1535d19ac686aefb657de9c4ea4882e4");

    CTriangleMesh relief;
    BuildRelief(relief, 300);
    relief.EnableCylinderBox();
    Finish(relief);
    EXPECT_EQ(Whole(relief), "1be1b2308f5db9d34020d17d3db00d28");
    // Faces whose corners repeat, a vertex used by no face, and the render-skip value.
    CTriangleMesh odd;
    BuildRelief(odd, 40);
    odd.AddVertex(1.0, 2.0, 3.0);
    odd.AddFace(5, 5, 6);
    odd.AddFace(7, 7, 7);
    odd.AddFace(8, 50, 8);
    Finish(odd);
    EXPECT_EQ(Whole(odd), "77ee55ae33cf8c865e9ad998e9437b0c");
    odd.m_Parm.RenderSkip = MESH_RENDER_SKIP;
    Finish(odd);
    EXPECT_EQ(Whole(odd), "904fbdbf1b51e028ce286751e52c3e18");
}

TEST_F(IdenticalResults, FinishingRemovesUnusedVertices)
{
    CTriangleMesh m;
    BuildBust(m, 200, 150, 37);
    m.UpdateTriangleList();
    EXPECT_TRUE(m.DeleteUnusedVertices());
    m.UpdateDerivedData();
    EXPECT_EQ(Whole(m), "edea1451713b939a84ab96a53a1358a5");
}

// ---- Readers ----

TEST_F(IdenticalResults, Readers)
{
    meshfile::TempFolder dir;
    CTriangleMesh source;
    BuildBust(source, 220, 160, 53);
    Finish(source);
    Place(source);
    ASSERT_EQ(SaveStlBinaryFile(dir.File("b.stl"), &source), 0);
    ASSERT_EQ(SaveObjFile(dir.File("b.obj"), &source), 0);
    ASSERT_EQ(SavePlyFile(dir.File("b.ply"), &source), 0);
    CTriangleMesh stl, obj, ply;
    ASSERT_EQ(LoadSTLFile(&stl, dir.File("b.stl")), 0);
    ASSERT_EQ(LoadObjFile(dir.File("b.obj"), &obj), 0);
    ASSERT_EQ(LoadPlyFile(dir.File("b.ply"), &ply), 0);
    EXPECT_EQ(Whole(stl), "0e8b259fdde8e25da57070831e4e7509");
    EXPECT_EQ(Whole(obj), "b50444ae6cfad95e065f06f2c0de2054");
    EXPECT_EQ(Whole(ply), "b50444ae6cfad95e065f06f2c0de2054");
}

// A PLY grid with duplicated vertices, each coincident pair joined by a slim face: the merge of
// coincident vertices, the removal of the unused ones and the finishing.
TEST_F(IdenticalResults, PlyWithCoincidentVertices)
{
    meshfile::TempFolder dir;
    const std::string path = dir.File("dup.ply");
    const int n = 90;   // n x n quads
    std::string text;
    std::vector<std::string> verts;
    std::vector<std::string> faces;
    std::vector<int> copyOf((n + 1) * (n + 1), -1);
    TestRandom rnd{17};
    char line[128];
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            std::snprintf(line, sizeof line, "%d %d %.6f\n", i, j, 0.25 * Wave(0.3 * i) * WaveC(0.2 * j));
            verts.push_back(line);
        }
    // Every tenth vertex gets a copy at the same place; the quads after it use the copy.
    for (int v = 0; v < (n + 1) * (n + 1); ++v)
        if (rnd.Next() < 0.1) {
            copyOf[v] = static_cast<int>(verts.size());
            verts.push_back(verts[v]);
        }
    auto corner = [&](int v, int i) { return (copyOf[v] >= 0 && (i & 1)) ? copyOf[v] : v; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            std::snprintf(line, sizeof line, "3 %d %d %d\n", corner(a, i), corner(b, i), corner(d, i));
            faces.push_back(line);
            std::snprintf(line, sizeof line, "3 %d %d %d\n", corner(a, j), corner(d, j), corner(c, j));
            faces.push_back(line);
        }
    for (int v = 0; v < (n + 1) * (n + 1); ++v)
        if (copyOf[v] >= 0) {
            // The slim face that joins a vertex and its copy.
            std::snprintf(line, sizeof line, "3 %d %d %d\n", v, copyOf[v], v + 1 <= (n + 1) * (n + 1) - 1 ? v + 1 : v - 1);
            faces.push_back(line);
        }
    text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(verts.size()) +
           "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(faces.size()) +
           "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const auto& s : verts) text += s;
    for (const auto& s : faces) text += s;
    meshfile::WriteBytes(path, text);
    CTriangleMesh m;
    ASSERT_EQ(LoadPlyFile(path, &m), 0);
    EXPECT_EQ(m.VertexCount(), (n + 1) * (n + 1));
    EXPECT_EQ(Whole(m), "004d74bc827eb8a12751e7c0841d10b4");
}

// ---- Decimation ----

TEST_F(IdenticalResults, DecimatingABust)
{
    CTriangleMesh m;
    BuildBust(m, 300, 240);
    Finish(m);
    Decimate(m, 0.05);
    EXPECT_EQ(Whole(m), "9a205198ccc0dba593041b4b7da8f71a");
    Decimate(m, 0.4);
    EXPECT_EQ(Whole(m), "d85ed0d87fa5a09053ff21b4df152e64");
}

TEST_F(IdenticalResults, DecimatingASphereAndAHeightField)
{
    CTriangleMesh sphere;
    BuildFineSphere(sphere, 300, 200);
    Finish(sphere);
    Decimate(sphere, 0.02);
    EXPECT_EQ(Whole(sphere), "d02f2489e1c7f52b193e63146cca0ac3");

    CTriangleMesh relief;
    BuildRelief(relief, 250);
    Finish(relief);
    Decimate(relief, 0.004);
    EXPECT_EQ(Whole(relief), "834b79fb795541fd989f8c2286cfdf47");
}

// ---- The whole triangulation call ----

TEST_F(IdenticalResults, Triangulation)
{
    CTriangleMesh m;
    TestRandom rnd{2024};
    for (int i = 0; i < 120000; ++i) {
        const double x = 300.0 * rnd.Next(), y = 200.0 * rnd.Next();
        m.AddVertex(x, y, 4.0 * Wave(x / 17.0) * WaveC(y / 23.0));
    }
    // A few exact repeats in the plane and a regular patch (cocircular points).
    for (int i = 0; i < 50; ++i) {
        const CVec3 p = m.GetVertexPos(i * 7);
        m.AddVertex(p.x, p.y, p.z + 1.0);
    }
    for (int j = 0; j < 40; ++j)
        for (int i = 0; i < 40; ++i) m.AddVertex(310.0 + 0.5 * i, 0.5 * j, 0.0);
    m.SetDirection(CVec3(0.0, 0.0, -1.0));
    m.EnableCylinderBox();
    ASSERT_EQ(PlanarGeometry::Delauney2DTriangulate(m, m.GetDirection(), 0), 0);
    EXPECT_EQ(Whole(m), "320c2cc2366ac2ceb341d74f5c9f45c4");

    // Along another direction, with robust predicates.
    RegSetBool("Triangulation.Robust", true);
    ASSERT_EQ(PlanarGeometry::Delauney2DTriangulate(m, CVec3(0.3, -0.2, -0.9), 0), 0);
    RegSetBool("Triangulation.Robust", false);
    EXPECT_EQ(Whole(m), "97d031e59010e052ce47162c9f2765df");
}

} // namespace
