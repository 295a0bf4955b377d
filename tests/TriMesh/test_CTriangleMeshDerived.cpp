// Derived data of the mesh against analytic shapes: placed boxes, face normals, the cylinder
// box, the vertices' face lists and the search grid (checked cell by cell by brute force, with
// the faces that reach many cells in the shared list), whose size follows the number of faces
// rather than their size.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/MeshRenderArrays.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/PeakMemory.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

void ExpectNear(const CVec3& a, const CVec3& b, double tol)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// The faces whose placed box overlaps the box of cell (i, j, k), computed without the grid code.
std::vector<int> FacesReachingCell(const CTriangleMesh& m, int i, int j, int k)
{
    const CVec3 lo = m.GetBoxMin() - CVec3(1, 1, 1), hi = m.GetBoxMax();
    const CVec3 s = (hi - lo) / 20.0;
    const int idx[3] = {i, j, k};
    std::vector<int> r;
    for (int f = 0; f < m.FaceCount(); ++f) {
        bool reaches = true;
        for (int a = 0; a < 3 && reaches; ++a) {
            double fmin = 1e300, fmax = -1e300;
            for (int c = 0; c < 3; ++c) {
                const double p = m.TransformPoint(m.GetFaceVertexPos(f, c))[a];
                fmin = std::min(fmin, p);
                fmax = std::max(fmax, p);
            }
            const double cmin = lo[a] + idx[a] * s[a];
            const double cmax = lo[a] + (idx[a] + 1) * s[a];
            // A cell is half-open [cmin, cmax); the last one also takes the grid's high end.
            reaches = fmax >= cmin && (fmin < cmax || idx[a] == 19);
        }
        if (reaches) r.push_back(f);
    }
    return r;
}

// The faces the grid gives for cell (i, j, k).
std::vector<int> GridFaces(const CTriangleMesh& m, int i, int j, int k)
{
    std::vector<int32_t> faces;
    m.GetGridCellFaces(i, j, k, faces);
    return faces;
}

// Entries of all cells' own lists and of the shared list.
long long GridEntries(const CTriangleMesh& m)
{
    long long n = m.m_GridShared.Count();
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int k = 0; k < 20; ++k) n += m.m_Grid[i][j][k].FaceCount();
    return n;
}

} // namespace

TEST(MeshDerivedData, CubeBoxAndNormals)
{
    CTriangleMesh m;
    BuildCube(m, CVec3(-1, 2, 3), CVec3(4, 5, 9));
    ExpectNear(m.GetBoxMin(), CVec3(-1, 2, 3), 0);
    ExpectNear(m.GetBoxMax(), CVec3(4, 5, 9), 0);
    ASSERT_EQ(m.m_FaceNormals.Size(), 12);
    const double lo[3] = {-1, 2, 3}, hi[3] = {4, 5, 9};
    int perSide[3][2] = {};
    for (int f = 0; f < 12; ++f) {
        const CVec3 n = m.GetFaceNormal(f);
        EXPECT_NEAR(n.Length(), 1.0, 1e-15);
        // Axis-aligned and outward: every corner lies on the side the normal points to.
        int axis = -1;
        for (int a = 0; a < 3; ++a)
            if (std::fabs(n[a]) > 0.5) axis = a;
        ASSERT_GE(axis, 0);
        const bool plus = n[axis] > 0;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(m.GetFaceVertexPos(f, c)[axis], plus ? hi[axis] : lo[axis]) << "face " << f;
        ++perSide[axis][plus];
    }
    for (auto& side : perSide) {
        EXPECT_EQ(side[0], 2);
        EXPECT_EQ(side[1], 2);
    }
}

TEST(MeshDerivedData, SphereBoxNormalsAndPlacedBox)
{
    CTriangleMesh m;
    const CVec3 c(3, -2, 7);
    BuildSphere(m, c, 10.0, 32, 16);
    ExpectNear(m.GetBoxMin(), c - CVec3(10, 10, 10), 1e-12);
    ExpectNear(m.GetBoxMax(), c + CVec3(10, 10, 10), 1e-12);
    // Every face normal points outwards, close to the radius through the face's centroid.
    for (int f = 0; f < m.FaceCount(); ++f) {
        CVec3 radial = m.FaceCentroid(f) - c;
        radial.Normalize();
        EXPECT_GT(Dot(m.GetFaceNormal(f), radial), std::cos(12.0 * M_PI / 180.0)) << "face " << f;
        ExpectNear(m.UnitFaceNormal(f), m.GetFaceNormal(f), 1e-15);
    }
    // The box is taken over placed positions: turned by 90 degrees about X and moved.
    m.Rotate(CVec3(90, 0, 0));
    m.Translate(CVec3(0, 0, 100));
    const CVec3 pc(3, -7, -2 + 100);   // (x, y, z) -> (x, -z, y), then moved
    ExpectNear(m.GetBoxMin(), pc - CVec3(10, 10, 10), 1e-9);
    ExpectNear(m.GetBoxMax(), pc + CVec3(10, 10, 10), 1e-9);
    // Normals stay in object coordinates.
    EXPECT_GT(Dot(m.GetFaceNormal(0), CVec3(0, 0, 1)), 0.9);
}

TEST(MeshDerivedData, CylinderBoxFollowsPlacedVerticesOnlyWhenMaintained)
{
    CTriangleMesh m;
    BuildCylinder(m, 5.0, 1.0, 9.0, 24, 4, true);
    const CVec3 before = m.GetCylBoxMax();
    m.Translate(CVec3(0, 0, 2));
    m.UpdateDerivedData();
    ExpectNear(m.GetCylBoxMax(), before, 0);   // not maintained: unchanged

    m.EnableCylinderBox();
    m.UpdateDerivedData();
    ExpectNear(m.GetCylBoxMin(), CVec3(0, 0, 3), 1e-12);
    ExpectNear(m.GetCylBoxMax(), CVec3(5, 6.283185307179586, 11), 1e-12);
    // Off the axis: the largest radius grows with the offset.
    m.Translate(CVec3(0, 5, 0));
    EXPECT_NEAR(m.GetCylBoxMax().x, 10.0, 1e-12);   // the vertex at 90 degrees
    EXPECT_EQ(m.GetCylBoxMin().x, 0.0);
}

TEST(MeshDerivedData, DegenerateFaceAndEmptyMesh)
{
    CTriangleMesh m;
    m.AddVertex(0, 0, 0);
    m.AddVertex(1, 0, 0);
    m.AddVertex(0, 1, 0);
    m.AddFace(0, 1, 2);
    m.AddFace(0, 1, 1);   // two equal corners
    m.AddFace(0, 2, 1);
    m.UpdateTriangleList();
    m.UpdateDerivedData();
    CVec3 n;
    EXPECT_TRUE(m.ComputeFaceNormal(1, n));
    ExpectNear(n, CVec3(0, 0, 0), 0);
    ExpectNear(m.GetFaceNormal(0), CVec3(0, 0, 1), 0);
    ExpectNear(m.GetFaceNormal(1), CVec3(0, 0, 0), 0);
    ExpectNear(m.GetFaceNormal(2), CVec3(0, 0, -1), 0);
    ExpectNear(m.FaceCentroid(0), CVec3(1.0 / 3, 1.0 / 3, 0), 1e-15);

    CTriangleMesh e;
    e.UpdateTriangleList();
    e.UpdateDerivedData();
    ExpectNear(e.GetBoxMin(), CVec3(MESH_BOX_START, MESH_BOX_START, MESH_BOX_START), 0);
    ExpectNear(e.GetBoxMax(), CVec3(-MESH_BOX_START, -MESH_BOX_START, -MESH_BOX_START), 0);
    EXPECT_EQ(e.m_FaceNormals.Size(), 0);
}

TEST(MeshDerivedData, FaceListsAreRebuiltInAscendingOrder)
{
    CTriangleMesh m;
    for (int i = 0; i < 12; ++i) m.AddVertex(i, i * i, 0);
    // Vertex 0 is a corner of faces 2, 7 and 9 only.
    const int faces[10][3] = {{1, 2, 3}, {2, 3, 4}, {5, 0, 6}, {3, 4, 5}, {6, 7, 8},
                              {7, 8, 9}, {8, 9, 10}, {9, 10, 0}, {10, 11, 1}, {0, 11, 1}};
    for (const auto& f : faces) m.AddFace(f[0], f[1], f[2]);
    m.UpdateTriangleList();
    const CIndexList& l = m.GetVertex(0)->GetFaceList();
    EXPECT_EQ(std::vector<int>(l.begin(), l.end()), (std::vector<int>{2, 7, 9}));
    EXPECT_EQ(CheckMeshConsistency(m), "");

    CTriangleMesh s;
    BuildSphere(s, CVec3(0, 0, 0), 1, 12, 7);
    EXPECT_EQ(CheckMeshConsistency(s), "");
    EXPECT_EQ(s.GetVertex(0)->GetFaceList().Size(), 12);   // the pole's fan
}

TEST(MeshDerivedData, SingleTriangleGrid)
{
    CTriangleMesh m;
    m.AddVertex(0, 0, 0);
    m.AddVertex(10, 0, 0);
    m.AddVertex(0, 10, 0);
    m.AddFace(0, 1, 2);
    m.UpdateTriangleList();
    m.UpdateDerivedData();
    ExpectNear(m.m_GridBox.GetMin(), CVec3(-1, -1, -1), 0);
    ExpectNear(m.m_GridBox.GetMax(), CVec3(10, 10, 0), 0);
    ASSERT_EQ(m.m_GridBox.FaceCount(), 1);
    EXPECT_EQ(m.m_GridBox.Face(0), 0);
    EXPECT_EQ(m.m_GridCells[0], 20);
    EXPECT_EQ(m.m_GridCells[1], 20);
    EXPECT_EQ(m.m_GridCells[2], 20);
    ExpectNear(m.m_Grid[1][2][3].GetMin(), CVec3(-1 + 0.55, -1 + 1.1, -1 + 0.15), 1e-12);
    ExpectNear(m.m_Grid[1][2][3].GetMax(), CVec3(-1 + 1.1, -1 + 1.65, -1 + 0.2), 1e-12);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int k = 0; k < 20; ++k) {
                const bool in = i >= 1 && j >= 1 && k == 19;
                ASSERT_EQ(GridFaces(m, i, j, k), in ? std::vector<int>{0} : std::vector<int>{}) << i << " " << j << " " << k;
                // Reaching 19 x 19 cells, the face is listed once, in the shared list.
                ASSERT_EQ(m.m_Grid[i][j][k].FaceCount(), 0);
            }
    EXPECT_EQ(m.m_GridShared.m_Faces, std::vector<int32_t>{0});
}

TEST(MeshDerivedData, SearchGridListsEveryFaceInExactlyTheCellsItsBoxReaches)
{
    CTriangleMesh m;
    BuildSphere(m, CVec3(1.3, -0.7, 2.1), 10.0, 24, 13);
    BuildCube(m, CVec3(12.1, -3.3, 0.37), CVec3(14.9, 1.7, 4.2));
    m.Rotate(CVec3(17, -23, 41));
    m.Translate(CVec3(5.5, 0.25, -3.125));
    const CVec3 lo = m.GetBoxMin() - CVec3(1, 1, 1), hi = m.GetBoxMax();
    const CVec3 s = (hi - lo) / 20.0;
    ExpectNear(m.m_GridBox.GetMin(), lo, 1e-12);
    ExpectNear(m.m_GridBox.GetMax(), hi, 1e-12);
    // The cells each face reaches, counted cell by cell.
    std::vector<int> reached(static_cast<size_t>(m.FaceCount()), 0);
    std::vector<std::vector<int>> reaching(8000);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int k = 0; k < 20; ++k) {
                const CVoxel& cell = m.m_Grid[i][j][k];
                ExpectNear(cell.GetMin(), lo + CVec3(i * s.x, j * s.y, k * s.z), 1e-9);
                ExpectNear(cell.GetMax(), lo + CVec3((i + 1) * s.x, (j + 1) * s.y, (k + 1) * s.z), 1e-9);
                std::vector<int>& r = reaching[static_cast<size_t>((i * 20 + j) * 20 + k)];
                r = FacesReachingCell(m, i, j, k);
                ASSERT_EQ(GridFaces(m, i, j, k), r) << "cell " << i << " " << j << " " << k;
                for (int f : r) ++reached[static_cast<size_t>(f)];
            }
    // A face of at most 32 cells is in each cell's own list, a face of more only in the shared list.
    std::vector<int32_t> shared;
    long long own = 0;
    for (int f = 0; f < m.FaceCount(); ++f)
        if (reached[static_cast<size_t>(f)] > 32) shared.push_back(f);
        else own += reached[static_cast<size_t>(f)];
    ASSERT_FALSE(shared.empty());
    ASSERT_LT(shared.size(), static_cast<size_t>(m.FaceCount()));
    EXPECT_EQ(m.m_GridShared.m_Faces, shared);
    for (int c = 0; c < 8000; ++c) {
        std::vector<int> mine;
        for (int f : reaching[static_cast<size_t>(c)])
            if (reached[static_cast<size_t>(f)] <= 32) mine.push_back(f);
        ASSERT_EQ(m.m_Grid[c / 400][c / 20 % 20][c % 20].m_Faces, mine) << "cell " << c;
        // The count of shared faces per cell, by which a cell without faces of its own is hit.
        ASSERT_EQ(m.m_GridShared.ReachingCell(CTriangleMesh::GridCellNumber(c / 400, c / 20 % 20, c % 20)),
                  static_cast<int>(reaching[static_cast<size_t>(c)].size() - mine.size())) << "cell " << c;
    }
    EXPECT_EQ(GridEntries(m), own + static_cast<long long>(shared.size()));
}

TEST(MeshDerivedData, RenderSkipLeavesNoRenderArraysAndNoGrid)
{
    CTriangleMesh m;
    BuildCube(m, CVec3(0, 0, 0), CVec3(1, 1, 1));
    ASSERT_GT(m.m_GridShared.Count(), 0);   // the cube's faces reach many cells
    ASSERT_EQ(GridFaces(m, 0, 0, 0), std::vector<int>{});
    ASSERT_GT(GridFaces(m, 19, 19, 19).size(), 0u);
    m.m_Parm.RenderSkip = MESH_RENDER_SKIP;
    m.UpdateDerivedData();
    EXPECT_EQ(m.m_Render.Valid, 0);
    EXPECT_EQ(m.m_Render.Triangles.ChunkCount(), 0);
    EXPECT_EQ(m.m_GridBox.FaceCount(), 0);
    EXPECT_EQ(GridEntries(m), 0);
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int k = 0; k < 20; ++k) ASSERT_EQ(GridFaces(m, i, j, k), std::vector<int>{});
    // Box and normals are still brought up to date.
    EXPECT_EQ(m.m_FaceNormals.Size(), 12);
    ExpectNear(m.GetBoxMax(), CVec3(1, 1, 1), 0);
}

TEST(MeshDerivedData, RenderArrayFailureLeavesTheMeshUsable)
{
    // Limits that give no chunk length: the arrays cannot be built. The update reports that
    // once, does not end the program, and still builds the grid.
    ScriptedUserInterface ui;
    ui.ExpectMessage("OpenGL Error: VecLength<=0!");
    int v0, i0;
    GetRenderLimits(v0, i0);
    SetRenderLimits(2, 2);
    CTriangleMesh m;
    BuildCube(m, CVec3(0, 0, 0), CVec3(1, 1, 1));
    SetRenderLimits(v0, i0);
    EXPECT_EQ(m.m_Render.Valid, 0);
    EXPECT_EQ(m.m_Render.Triangles.ChunkCount(), 0);
    EXPECT_EQ(m.m_GridBox.FaceCount(), 1);
    EXPECT_EQ(m.m_FaceNormals.Size(), 12);
    EXPECT_EQ(ui.Messages().size(), 1u);
}

namespace {

// Appends n unconnected triangles in the 100 mm cube: each corner drawn by corner(r, centre)
// around a centre drawn anywhere in the cube.
void AddSoup(CTriangleMesh& m, int n, uint64_t seed, const std::function<CVec3(TestRandom&, const CVec3&)>& corner)
{
    TestRandom r{seed};
    for (int t = 0; t < n; ++t) {
        const CVec3 c(100 * r.Next(), 100 * r.Next(), 100 * r.Next());
        int v[3];
        for (int k = 0; k < 3; ++k) {
            const CVec3 p = corner(r, c);
            v[k] = m.AddVertex(p.x, p.y, p.z);
        }
        m.AddFace(v[0], v[1], v[2]);
    }
}

// Corners within size / 2 of the centre along each axis.
std::function<CVec3(TestRandom&, const CVec3&)> Around(double size)
{
    return [size](TestRandom& r, const CVec3& c) {
        return c + size * CVec3(r.Next() - 0.5, r.Next() - 0.5, r.Next() - 0.5);
    };
}

// Peak resident memory (kB) of a fresh run of this program that builds and finishes the soup
// of `kind` (the child's part is MeshDerivedData.PeakOfOneFinish); -1 when it failed.
long ChildPeakKB(const std::string& kind)
{
    bool ok = false;
    const std::string out = RunTestProgramAgain("MeshDerivedData.PeakOfOneFinish", kind, {}, ok);
    const size_t at = out.find("peak_kB=");
    return ok && at != std::string::npos ? std::atol(out.c_str() + at + 8) : -1;
}

constexpr int kPeakFaces = 100000;

} // namespace

// Faces of every size, from a tenth of a cell to the whole grid, slivers and plates: the grid
// never holds more than a few entries per face, and still gives every cell the faces whose box
// reaches it.
TEST(MeshDerivedData, GridEntriesStayWithinAFewPerFaceForFacesOfAnySize)
{
    struct Case {
        const char* name;
        std::function<CVec3(TestRandom&, const CVec3&)> corner;
    };
    const Case cases[] = {
        {"a tenth of a cell", Around(0.5)},
        {"about a cell", Around(5.0)},
        {"three cells", Around(15.0)},
        {"six cells", Around(30.0)},
        {"anywhere in the cube", [](TestRandom& r, const CVec3&) { return CVec3(100 * r.Next(), 100 * r.Next(), 100 * r.Next()); }},
        {"slivers along x", [](TestRandom& r, const CVec3& c) { return CVec3(100 * r.Next(), c.y + 0.1 * r.Next(), c.z + 0.1 * r.Next()); }},
        {"plates across x and y", [](TestRandom& r, const CVec3& c) { return CVec3(100 * r.Next(), 100 * r.Next(), c.z); }},
    };
    const int faces = 20000;
    for (const Case& c : cases) {
        CTriangleMesh m;
        AddSoup(m, faces, 3, c.corner);
        m.AddVertex(-0.5, -0.5, -0.5);   // the box: a little more than the cube
        m.AddVertex(100.5, 100.5, 100.5);
        m.UpdateTriangleList();
        m.UpdateDerivedData();
        EXPECT_LE(GridEntries(m), 33LL * faces) << c.name;
        TestRandom r{4};
        for (int n = 0; n < 40; ++n) {
            const int i = r.Below(20), j = r.Below(20), k = r.Below(20);
            ASSERT_EQ(GridFaces(m, i, j, k), FacesReachingCell(m, i, j, k)) << c.name << " cell " << i << " " << j << " " << k;
        }
    }
}

// Finishing a mesh of large random triangles takes about the memory of one of small triangles
// with the same numbers of vertices and faces (each measured in a fresh process).
TEST(MeshDerivedData, LargeFacesFinishWithinAFewTimesThePeakOfSmallOnes)
{
    const long small = ChildPeakKB("small");
    const long large = ChildPeakKB("large");
    ASSERT_GT(small, 0);
    ASSERT_GT(large, 0);
    EXPECT_LE(large, 2 * small) << "small " << small << " kB, large " << large << " kB";
}

// The child's part of the test above (nothing to do unless run by it).
TEST(MeshDerivedData, PeakOfOneFinish)
{
    const char* kind = std::getenv("KL_CHILD_PART");
    if (!kind) GTEST_SKIP() << "run by LargeFacesFinishWithinAFewTimesThePeakOfSmallOnes";
    CTriangleMesh m;
    if (std::string(kind) == "small") AddSoup(m, kPeakFaces, 9, Around(1.0));
    else AddSoup(m, kPeakFaces, 9, [](TestRandom& r, const CVec3&) { return CVec3(100 * r.Next(), 100 * r.Next(), 100 * r.Next()); });
    m.UpdateTriangleList();
    m.UpdateDerivedData();
    const long kb = OwnPeakKB();
    std::printf("peak_kB=%ld\n", kb);
    ASSERT_GT(kb, 0);
}
