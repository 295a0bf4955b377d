// Finishing meshes at the edges of the parallel work, against fingerprints taken with the
// straightforward sequential implementation: coordinates that are not numbers, infinite or
// beyond the box search's start value (the search grid per vertex), long face lists with
// repeated corners (the lists' room and order), meshes with fewer items than the work has parts,
// updates that reuse the render arrays' memory at another size or mode, the grid built on its
// own, and the removal of unused vertices where the swaps need several passes.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/MeshRenderArrays.h"
#include "tests/support/MeshFingerprint.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Vertices (flags, position, face list), faces, normals, boxes, render arrays and grid.
std::string Whole(const CTriangleMesh& m)
{
    Fingerprint h;
    AddVertices(h, m);
    h.Int(m.FaceCount());
    for (int f = 0; f < m.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) h.Int(m.GetFaceCorner(f, c));
    AddDerived(h, m);
    return h.Text();
}

void Finish(CTriangleMesh& m)
{
    m.UpdateTriangleList();
    m.UpdateDerivedData();
}

// n vertices scattered about a lattice in a box of size `size` (vertices of near indices lie
// near each other) and f faces, most of them small (corners of near indices), one in fifty
// spanning the box; some corners repeat unless repeats is false.
void BuildScatter(CTriangleMesh& m, int n, int f, double size, uint64_t seed, bool repeats = true)
{
    TestRandom r{seed};
    const double step = size / 20.0;
    for (int i = 0; i < n; ++i)
        m.AddVertex(step * (i % 20 + r.Next()) - 0.5 * size, step * (i / 20 % 20 + r.Next()),
                    step * (i / 400 + r.Next()) * (400.0 / (n > 400 ? n : 400)) * 20.0 - 0.5 * size);
    for (int k = 0; k < f; ++k) {
        const int a = r.Below(n);
        const bool wide = r.Below(50) == 0;
        auto near = [&] { return wide ? r.Below(n) : std::min(n - 1, std::max(0, a + r.Below(43) - 21)); };
        int b = near(), c = repeats && r.Below(8) == 0 ? a : near();
        while (!repeats && (b == a || c == a || c == b)) {
            b = near();
            c = near();
        }
        m.AddFace(a, b, c);
    }
}

// The display mode the view reports through the link (faces unless set).
int32_t g_viewMode = 4;
bool g_fast = true;
void ReadView(bool& fast, int32_t& mode)
{
    fast = g_fast;
    mode = g_viewMode;
}

class FinishingIdentical : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRenderLimits(3000, 3000);
        g_viewMode = 4;
        g_fast = true;
        RENDER_VIEW_LINK link;
        link.Read = ReadView;
        SetRenderViewLink(link);
    }
    void TearDown() override
    {
        SetRenderLimits(3000, 3000);
        SetRenderViewLink(RENDER_VIEW_LINK());
    }
    ScriptedUserInterface ui;
};

// Coordinates that are not numbers, infinite, or beyond the start value of the box search: the
// box, the normals and each face's grid cells.
TEST_F(FinishingIdentical, OddCoordinates)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double x, y, z;   // the odd vertex's position
        const char* expected;
        const char* grid;   // the grid built on its own after a move
    };
    const Case cases[] = {
        {"nan x", nan, 5.0, 5.0, "bdfac97c84690709247c3de595637a45", "ffd7a1d633f0f36979367edbc9b2b839"},
        {"nan all", nan, nan, nan, "f560b9656fe6d19703333f161fec6002", "ffd7a1d633f0f36979367edbc9b2b839"},
        {"inf z", 1.0, 2.0, inf, "0cb0a03755125122dc15c7596990fd59", "e079ad074e385fbfd721ab865f0bd6c9"},
        {"-inf y", 1.0, -inf, 2.0, "5633f9f9731f43666f7a39ea407725ed", "7211a9922bdf205f1872366617b9ae54"},
        {"huge", 1e39, -1e39, 4e38, "227bf2e8b447792ebdbe06157c0322d8", "ef5c640373d0bd171bb13753c67d59b7"},
        {"huge negative", -5e38, 2.0, -1e300, "daf8b5e81cb131e6b8f2be8fad41236d", "5662f1fd0c2b91ce91175c485e6c0b17"},
    };
    for (const Case& c : cases) {
        CTriangleMesh m;
        BuildScatter(m, 50000, 140000, 40.0, 11);
        // The odd vertex is a corner of some faces; two more faces have only odd corners.
        const int odd = m.AddVertex(c.x, c.y, c.z);
        const int odd2 = m.AddVertex(c.y, c.z, c.x);
        for (int k = 0; k < 40; ++k) m.AddFace(odd, 17 * k, 17 * k + 5);
        m.AddFace(odd, odd2, odd);
        m.AddFace(odd2, odd, 7);
        m.EnableCylinderBox();
        Finish(m);
        EXPECT_EQ(Whole(m), c.expected) << c.name;
        m.Translate(CVec3(0.5, -0.25, 2.0));
        BuildSearchGrid(&m);
        Fingerprint h;
        AddGrid(h, m);
        EXPECT_EQ(h.Text(), c.grid) << c.name;
    }
    // A placement moves a vertex beyond the start value of the box search.
    CTriangleMesh m;
    BuildScatter(m, 40000, 100000, 10.0, 12);
    m.AddVertex(3e38, -3e38, 1.0);
    m.AddFace(40000, 3, 4);
    const double M[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    m.SetMatrix(M);
    Finish(m);
    EXPECT_EQ(Whole(m), "69b62ed6dab58f73e5942fd8c06ad853");
}

// Long face lists (a fan around one vertex, more than the list holds inside and more than a
// short sort takes), faces whose corners repeat, vertices used by no face; updating again after
// faces were added keeps the lists right.
TEST_F(FinishingIdentical, LongFaceLists)
{
    CTriangleMesh m;
    BuildScatter(m, 50000, 0, 30.0, 21);
    const int hub = m.AddVertex(0.0, 0.0, 0.0);
    TestRandom r{22};
    for (int k = 0; k < 150000; ++k) {
        const int a = r.Below(50000);
        const int b = std::min(49999, a + 1 + r.Below(20)), c = std::max(0, a - 1 - r.Below(20));
        if (k % 500 == 0) m.AddFace(hub, a, b);   // the hub's faces in every part of the faces
        else if (k % 997 == 0) m.AddFace(a, hub, a);   // a repeated corner
        else m.AddFace(a, b, r.Below(9) == 0 ? b : c);
    }
    m.AddVertex(5.0, 5.0, 5.0);   // no face
    Finish(m);
    EXPECT_GT(m.GetVertex(hub)->GetFaceList().Size(), 400);
    EXPECT_EQ(Whole(m), "d1901ef200c2748b21b6c890b67bccd2");
    for (int k = 0; k < 40; ++k) m.AddFace(hub, 2 * k, 499 - k);
    m.AddFace(50001, 50001, 3);
    Finish(m);
    EXPECT_EQ(Whole(m), "ae07371ae649eb5eada580665047d6ac");
}

// Meshes smaller than the work's parts: none, one vertex, one face, a few faces.
TEST_F(FinishingIdentical, TinyMeshes)
{
    std::string all;
    for (int n : {0, 1, 3, 7, 40}) {
        CTriangleMesh m;
        if (n > 0) BuildScatter(m, n, n == 1 ? 0 : n, 3.0, 31 + n);
        Finish(m);
        all += Whole(m).substr(0, 8);
    }
    EXPECT_EQ(all, "6b761fb2be028dbcf2146aa1dfb03887cbbbe40e");
}

// Updates on the same mesh with other sizes, modes and limits: the render arrays take the memory
// of the ones before.
TEST_F(FinishingIdentical, RepeatedUpdates)
{
    CTriangleMesh m;
    // (Deleting faces and vertices keeps the corners right only where no corner repeats.)
    BuildScatter(m, 40000, 100000, 100.0, 41, false);
    Finish(m);
    EXPECT_EQ(Whole(m), "ad8c7133758f6ee224eb318d146f2574");
    for (int f = 0; f < 3000; ++f) m.SetFaceFlags(f * 7 % m.FaceCount(), 1);
    m.DeleteFlaggedFaces();
    m.DeleteUnusedVertices();
    Finish(m);
    EXPECT_EQ(Whole(m), "40ae1c550a33b27b00b511fa773d0493");
    g_viewMode = 0;   // points
    m.UpdateDerivedData();
    EXPECT_EQ(Whole(m), "bb4a768eaa15383c61fb7c61caf085bf");
    g_viewMode = 4;
    SetRenderLimits(4097, 60000);
    for (int k = 0; k < 3000; ++k) m.AddFace(k, k + 1, k + 2);
    Finish(m);
    EXPECT_EQ(Whole(m), "44ce78c63cb13e83bba2a434618d8ce9");
    g_fast = false;   // no arrays
    m.UpdateDerivedData();
    EXPECT_EQ(Whole(m), "d0c5a7622640f0827257bde59281d73f");
    g_fast = true;
    SetRenderLimits(2, 2);   // unusable limits
    ui.ExpectMessage("VecLength<=0");
    m.UpdateDerivedData();
    EXPECT_EQ(Whole(m), "d0c5a7622640f0827257bde59281d73f");
}

// Unused vertices at the start, spread and in a run at the end (swapped in from the end, so the
// removal needs several passes), and a face whose corner repeats.
TEST_F(FinishingIdentical, UnusedVerticesInRuns)
{
    CTriangleMesh m;
    TestRandom r{51};
    const int n = 90000;
    std::vector<int> used;
    for (int i = 0; i < n; ++i) {
        const bool unused = i < 3 || i % 13 == 5 || i >= n - 2000 || (i >= 40000 && i < 40500);
        const int v = m.AddVertex(r.Next(), r.Next(), r.Next());
        if (!unused) used.push_back(v);
    }
    for (size_t k = 0; k + 2 < used.size(); ++k) m.AddFace(used[k], used[k + 1], used[k + 2]);
    m.AddFace(used[10], used[10], used[11]);
    m.UpdateTriangleList();
    EXPECT_TRUE(m.DeleteUnusedVertices());
    EXPECT_FALSE(m.DeleteUnusedVertices());
    m.UpdateDerivedData();
    EXPECT_EQ(Whole(m), "e991cba2b6062fe158ebc24aa70db679");
}

} // namespace

