// Building and editing operations of the mesh, on small hand-built fixtures.

#include "TriMesh/CTriangleMesh.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace {

std::vector<int> V(const CIndexList& l) { return std::vector<int>(l.begin(), l.end()); }

// A hexagon around a centre vertex 0: vertices 1..6 on the rim, faces (0, i, i+1).
void BuildFan(CTriangleMesh& m, int faces)
{
    m.AddVertex(0, 0, 0);
    for (int i = 0; i < 6; ++i) m.AddVertex(std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0);
    for (int i = 0; i < faces; ++i) m.AddFace(0, 1 + i, 1 + (i + 1) % 6);
    m.UpdateTriangleList();
    m.UpdateDerivedData();
}

using Tri = std::array<double, 9>;

// The faces as sorted corner-position triples, independent of indices.
std::multiset<Tri> FaceShapes(const CTriangleMesh& m)
{
    std::multiset<Tri> s;
    for (int f = 0; f < m.FaceCount(); ++f) {
        std::array<std::array<double, 3>, 3> c;
        for (int k = 0; k < 3; ++k) {
            const CVec3 p = m.GetFaceVertexPos(f, k);
            c[k] = {p.x, p.y, p.z};
        }
        // Rotate so the smallest corner comes first (keeps the orientation).
        const int first = static_cast<int>(std::min_element(c.begin(), c.end()) - c.begin());
        Tri t;
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a) t[3 * k + a] = c[(first + k) % 3][a];
        s.insert(t);
    }
    return s;
}

} // namespace

TEST(MeshEditing, SnapToGrid)
{
    struct Case {
        double x, step, expected;
    };
    const Case cases[] = {
        {0.25, 0.5, 0.5}, {-0.25, 0.5, -0.5}, {0.2, -0.5, 0.0}, {1.234, 0.0, 1.234},
        {0.0074, 0.005, 0.005}, {-0.0076, 0.005, -0.01}, {3.0, 1.0, 3.0}, {-2.5, 1.0, -3.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(SnapToGrid(c.x, c.step), c.expected) << c.x << " " << c.step;
}

TEST(MeshEditing, AddFaceOrCollapse)
{
    struct Case {
        CVec3 pa, pb, pc;
        int a, b, c;
        bool collapsed;
        std::vector<int> list;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 0, 1, 2, false, {}},
        {{0, 0, 0}, {1e-9, 0, 0}, {5, 5, 0}, 4, 1, 2, true, {1, 4}},           // ab short
        {{5, 5, 0}, {0, 0, 0}, {0, 1e-9, 0}, 0, 3, 1, true, {1, 3}},           // bc short
        {{0, 0, 0}, {5, 5, 0}, {0, 0, 1e-9}, 2, 0, 1, true, {1, 2}},           // ca short
        {{0, 0, 0}, {1e-9, 0, 0}, {0, 1e-9, 0}, 7, 2, 5, true, {2, 5, 7}},     // collapsed
        {{0, 0, 0}, {1e-9, 0, 0}, {1e-9, 1e-9, 0}, 3, 1, 0, true, {0, 1, 3}},
    };
    for (const Case& c : cases) {
        CTriangleMesh m;
        for (int i = 0; i < 8; ++i) m.AddVertex(100 + i, 0, 0);
        m.SetVertexPos(c.a, c.pa);
        m.SetVertexPos(c.b, c.pb);
        m.SetVertexPos(c.c, c.pc);
        CIndexList list;
        list.Add(99);
        EXPECT_EQ(m.AddFaceOrCollapse(c.a, c.b, c.c, list), c.collapsed);
        EXPECT_EQ(V(list), c.list);
        EXPECT_EQ(m.FaceCount(), c.collapsed ? 0 : 1);
        EXPECT_EQ(m.IsCollapsedTriangle(c.a, c.b, c.c), c.collapsed);
    }
}

TEST(MeshEditing, FilterMeshMergesCoincidentVertices)
{
    CTriangleMesh m;
    EXPECT_FALSE(m.FilterMesh({}));

    // A strip of two quads whose middle column was read twice: vertices 4 and 5 duplicate 1 and
    // 2; the faces on the right use the duplicates. A slim triangle and a collapsed one name them.
    m.AddVertex(0, 0, 0);   // 0
    m.AddVertex(1, 0, 0);   // 1
    m.AddVertex(1, 1, 0);   // 2
    m.AddVertex(0, 1, 0);   // 3
    m.AddVertex(1, 0, 0);   // 4 = 1
    m.AddVertex(1, 1, 0);   // 5 = 2
    m.AddVertex(2, 0, 0);   // 6
    m.AddVertex(2, 1, 0);   // 7
    m.AddFace(0, 1, 2);
    m.AddFace(0, 2, 3);
    m.AddFace(4, 6, 7);
    m.AddFace(4, 7, 5);
    std::vector<CIndexList> lists(2);
    EXPECT_TRUE(m.AddFaceOrCollapse(1, 4, 6, lists[0]));   // slim: (1, 4)
    EXPECT_TRUE(m.AddFaceOrCollapse(5, 2, 2, lists[1]));   // collapsed: (2, 2, 5) -> 2 stays, 5 goes
    EXPECT_EQ(V(lists[0]), (std::vector<int>{1, 4}));
    EXPECT_EQ(m.FaceCount(), 4);

    const auto before = FaceShapes(m);
    EXPECT_TRUE(m.FilterMesh(lists));
    EXPECT_EQ(m.GetFaceCorner(2, 0), 1);
    EXPECT_EQ(m.GetFaceCorner(3, 0), 1);
    EXPECT_EQ(m.GetFaceCorner(3, 2), 2);
    m.UpdateTriangleList();
    EXPECT_TRUE(m.DeleteUnusedVertices());
    m.UpdateDerivedData();
    EXPECT_EQ(m.VertexCount(), 6);
    EXPECT_EQ(CheckMeshConsistency(m), "");
    EXPECT_EQ(FaceShapes(m), before);   // same geometry, shared vertices now
    EXPECT_EQ(m.GetVertexNeighbours(1).Size(), 4);
}

TEST(MeshEditing, BorderVertices)
{
    CTriangleMesh closed;
    BuildFan(closed, 6);
    EXPECT_FALSE(closed.IsBorderVertex(0));   // inside a closed fan of six
    EXPECT_TRUE(closed.IsBorderVertex(1));    // on the rim

    CTriangleMesh open;
    BuildFan(open, 4);                        // faces (0,1,2) .. (0,4,5)
    EXPECT_TRUE(open.IsBorderVertex(0));
    EXPECT_TRUE(open.IsBorderVertex(1));      // end of the open fan
    EXPECT_TRUE(open.IsBorderVertex(5));      // the neighbour met once is the largest index
    EXPECT_FALSE(open.IsBorderVertex(6));     // no faces
    CTriangleMesh one;
    BuildFan(one, 1);
    EXPECT_TRUE(one.IsBorderVertex(2));

    CTriangleMesh s;
    BuildSphere(s, CVec3(0, 0, 0), 1, 16, 8);
    for (int v = 0; v < s.VertexCount(); ++v) ASSERT_FALSE(s.IsBorderVertex(v)) << v;   // closed
    CTriangleMesh g;
    BuildGrid(g, CVec3(0, 0, 0), 4, 3, 1, 1);
    int border = 0;
    for (int v = 0; v < g.VertexCount(); ++v) border += g.IsBorderVertex(v);
    EXPECT_EQ(border, 2 * (4 + 3));
}

TEST(MeshEditing, DeleteFaceKeepsFaceListsConsistent)
{
    CTriangleMesh m;
    BuildGrid(m, CVec3(0, 0, 0), 3, 2, 1, 1);   // 12 faces
    const int last = m.FaceCount() - 1;
    const CFace3 lastFace = *m.GetFace(last);
    m.DeleteFace(last);   // only popped
    EXPECT_EQ(m.FaceCount(), last);
    for (int c = 0; c < 3; ++c) EXPECT_FALSE(m.GetVertex(lastFace[c])->GetFaceList().Contains(last));
    EXPECT_EQ(CheckMeshConsistency(m), "");

    auto shapes = FaceShapes(m);
    CTriangleMesh ref;
    BuildGrid(ref, CVec3(0, 0, 0), 3, 2, 1, 1);
    for (int f : {4, 0, 3}) {
        // Remove the shape of the face being deleted from the expectation.
        CTriangleMesh single;
        for (int c = 0; c < 3; ++c) {
            const CVec3 p = m.GetFaceVertexPos(f, c);
            single.AddVertex(p.x, p.y, p.z);
        }
        single.AddFace(0, 1, 2);
        shapes.erase(shapes.find(*FaceShapes(single).begin()));
        m.DeleteFace(f);
        ASSERT_EQ(CheckMeshConsistency(m), "");
    }
    EXPECT_EQ(FaceShapes(m), shapes);
}

TEST(MeshEditing, DeleteSelectedRemovesFacesAndOrphans)
{
    CTriangleMesh m;
    BuildGrid(m, CVec3(0, 0, 0), 3, 2, 1, 1);   // 12 vertices, 12 faces
    // Vertex (1, 0) is a corner of exactly three faces.
    ASSERT_EQ(m.GetVertex(1)->GetFaceList().Size(), 3);
    auto expected = FaceShapes(m);
    for (int f : m.GetVertex(1)->GetFaceList()) {
        CTriangleMesh single;
        for (int c = 0; c < 3; ++c) {
            const CVec3 p = m.GetFaceVertexPos(f, c);
            single.AddVertex(p.x, p.y, p.z);
        }
        single.AddFace(0, 1, 2);
        expected.erase(expected.find(*FaceShapes(single).begin()));
    }
    m.SetStateFlag(2);
    m.ChangeVertexFlags(1, 1, 1);
    EXPECT_TRUE(m.DeleteSelected());
    EXPECT_EQ(m.FaceCount(), 9);
    EXPECT_EQ(m.VertexCount(), 11);   // (1, 0) only: (0, 0) and (2, 0) keep a face
    EXPECT_EQ(FaceShapes(m), expected);
    EXPECT_EQ(CheckMeshConsistency(m), "");
    EXPECT_EQ(m.m_FaceNormals.Size(), 9);   // derived data updated
    EXPECT_EQ(m.GetStateFlag(), 0);
    for (int v = 0; v < m.VertexCount(); ++v) EXPECT_NE(m.GetVertexPos(v).x + 10 * m.GetVertexPos(v).y, 1.0);

    // Selecting a corner vertex orphans its neighbours on the border too.
    CTriangleMesh c;
    BuildGrid(c, CVec3(0, 0, 0), 1, 1, 1, 1);   // one quad
    c.SetStateFlag(1);
    c.ChangeVertexFlags(0, 1, 1);
    EXPECT_TRUE(c.DeleteSelected());
    EXPECT_EQ(c.FaceCount(), 0);
    EXPECT_EQ(c.VertexCount(), 0);
    EXPECT_EQ(c.GetStateFlag(), 1);   // 1 is kept

    // Nothing selected: nothing happens.
    CTriangleMesh n;
    BuildGrid(n, CVec3(0, 0, 0), 2, 2, 1, 1);
    EXPECT_FALSE(n.DeleteSelected());
    EXPECT_EQ(n.FaceCount(), 8);
}

TEST(MeshEditing, DeleteSelectedVerticesOfAPointCloud)
{
    CTriangleMesh m;
    for (int i = 0; i < 10; ++i) m.AddVertex(i, 0, 0);
    for (int i : {0, 3, 4, 9}) m.ChangeVertexFlags(i, 1, 1);
    EXPECT_TRUE(m.DeleteSelected());
    ASSERT_EQ(m.VertexCount(), 6);
    std::set<double> xs;
    for (int v = 0; v < 6; ++v) xs.insert(m.GetVertexPos(v).x);
    EXPECT_EQ(xs, (std::set<double>{1, 2, 5, 6, 7, 8}));
    EXPECT_DOUBLE_EQ(m.GetBoxMin().x, 1);
    EXPECT_DOUBLE_EQ(m.GetBoxMax().x, 8);

    CTriangleMesh f;
    BuildGrid(f, CVec3(0, 0, 0), 1, 1, 1, 1);
    f.ChangeVertexFlags(0, 1, 1);
    EXPECT_FALSE(f.DeleteSelectedVertices());   // only for meshes without faces
    EXPECT_EQ(f.VertexCount(), 4);
}

TEST(MeshEditing, DeleteUnusedVerticesAndBorderFaces)
{
    CTriangleMesh m;
    m.AddVertex(9, 9, 9);   // unused, first
    BuildGrid(m, CVec3(0, 0, 0), 2, 1, 1, 1, false);
    m.AddVertex(8, 8, 8);   // unused, last
    m.UpdateTriangleList();
    const auto shapes = FaceShapes(m);
    EXPECT_TRUE(m.DeleteUnusedVertices());
    EXPECT_EQ(m.VertexCount(), 6);
    EXPECT_EQ(FaceShapes(m), shapes);
    EXPECT_EQ(CheckMeshConsistency(m), "");
    EXPECT_FALSE(m.DeleteUnusedVertices());

    // A face that names the last vertex twice (two corners merged) follows it with both corners
    // when it moves into the slot of an unused vertex.
    CTriangleMesh d;
    d.AddVertex(9, 9, 9);   // 0: unused
    d.AddVertex(0, 0, 0);   // 1
    d.AddVertex(1, 0, 0);   // 2
    d.AddVertex(0, 1, 0);   // 3: last, named twice by the second face
    d.AddFace(1, 2, 3);
    d.AddFace(2, 3, 3);
    d.UpdateTriangleList();
    EXPECT_TRUE(d.DeleteUnusedVertices());
    ASSERT_EQ(d.VertexCount(), 3);
    for (int c : {1, 2}) EXPECT_EQ(d.GetFaceCorner(1, c), 0) << c;
    EXPECT_EQ(d.GetVertexPos(0).y, 1.0);

    // Border codes: faces whose three corners carry the same non-zero code go.
    CTriangleMesh b;
    BuildGrid(b, CVec3(0, 0, 0), 2, 2, 1, 1);
    // Code 1 on the bottom row and on (1, 1), (2, 1); code 2 on the top row. Faces (0, 1, 4),
    // (1, 2, 5) and (1, 5, 4) have three corners coded 1; no face has three coded 2.
    for (int v : {0, 1, 2, 4, 5}) b.SetVertexFlags(v, 1);
    for (int v : {6, 7, 8}) b.SetVertexFlags(v, 2);
    int expectedCount = 0;
    for (int f = 0; f < b.FaceCount(); ++f) {
        const int w0 = b.GetVertexFlags(b.GetFaceCorner(f, 0));
        expectedCount += w0 != 0 && w0 == b.GetVertexFlags(b.GetFaceCorner(f, 1)) &&
                         w0 == b.GetVertexFlags(b.GetFaceCorner(f, 2));
    }
    ASSERT_EQ(expectedCount, 3);
    b.SetStateFlag(3);
    EXPECT_EQ(b.DeleteBorderFaces(), 3);
    EXPECT_EQ(b.FaceCount(), 5);
    EXPECT_EQ(b.GetStateFlag(), 0);
    for (int v = 0; v < b.VertexCount(); ++v) EXPECT_EQ(b.GetVertexFlags(v), 0);
    EXPECT_EQ(CheckMeshConsistency(b), "");
}

TEST(MeshEditing, QueriesAndStatistics)
{
    CTriangleMesh g;
    BuildGrid(g, CVec3(0, 0, 0), 3, 3, 2, 2);   // squares of 2 x 2: faces of area 2
    EXPECT_DOUBLE_EQ(g.MeanTriangleArea(), 2.0);
    // Vertex 5 = (1, 1) is interior: six faces, six neighbours.
    EXPECT_EQ(g.GetVertex(5)->GetFaceList().Size(), 6);
    EXPECT_EQ(V(g.GetVertexNeighbours(5)), (std::vector<int>{0, 1, 4, 6, 9, 10}));
    EXPECT_EQ(g.GetEdgeFaces(5, 10).Size(), 2);   // the diagonal (a, d) of quad (1, 1)
    EXPECT_EQ(g.GetEdgeFaces(0, 1).Size(), 1);    // a border edge
    EXPECT_EQ(g.GetEdgeFaces(0, 15).Size(), 0);
    // Valence of vertices 0, 3, 6, 9, 12, 15: 2, 1, 6, 6, 1, 2 faces.
    EXPECT_DOUBLE_EQ(g.MeanValence(), 3.0);

    CTriangleMesh e;
    EXPECT_EQ(e.MeanTriangleArea(), 0.0);
    EXPECT_EQ(e.MeanValence(), 0.0);
}

TEST(MeshEditing, SmoothMovesInteriorVerticesOnly)
{
    auto bumped = [](CTriangleMesh& m) {
        BuildGrid(m, CVec3(0, 0, 0), 4, 4, 1, 1, false);
        m.SetVertexPos(6, CVec3(1, 1, 3));   // the first interior vertex, raised
        m.UpdateTriangleList();
        m.UpdateDerivedData();
    };
    CTriangleMesh locked;
    bumped(locked);
    locked.SetStateFlag(1);
    locked.Smooth(0.0);
    EXPECT_EQ(locked.GetVertexPos(6).z, 3.0);

    CTriangleMesh keep;
    bumped(keep);
    keep.Smooth(1.0);
    for (int v = 0; v < keep.VertexCount(); ++v) ASSERT_EQ(keep.GetVertexPos(v).z, v == 6 ? 3.0 : 0.0);

    CTriangleMesh m;
    bumped(m);
    m.Smooth(0.25);
    // Its six faces each have the centroid height 3/3, and its earlier neighbours lie on the border.
    EXPECT_NEAR(m.GetVertexPos(6).z, 0.25 * 3 + 0.75 * 1.0, 1e-12);
    EXPECT_NEAR(m.GetVertexPos(6).x, 1.0, 1e-12);
    EXPECT_NEAR(m.GetVertexPos(6).y, 1.0, 1e-12);
    for (int v = 0; v < m.VertexCount(); ++v)
        if (m.IsBorderVertex(v)) {
            ASSERT_EQ(m.GetVertexPos(v).z, 0.0) << v;
        }
    EXPECT_GT(m.GetVertexPos(7).z, 0.0);   // later interior vertices see the raised one
    EXPECT_NEAR(m.GetBoxMax().z, m.GetVertexPos(6).z, 1e-12);   // derived data updated
}

TEST(MeshEditing, FlipAndMirror)
{
    CTriangleMesh s;
    BuildSphere(s, CVec3(0, 0, 5), 3, 12, 6);
    s.FlipFaces();
    for (int f = 0; f < s.FaceCount(); ++f)
        ASSERT_LT(Dot(s.GetFaceNormal(f), s.FaceCentroid(f) - CVec3(0, 0, 5)), 0) << f;

    // A triangle with a corner at 30 degrees, placed by a turn of 10 degrees about Z.
    CTriangleMesh m;
    const double r = 7.0;
    m.AddVertex(r * std::cos(20 * M_PI / 180), r * std::sin(20 * M_PI / 180), 4);   // placed at 30
    m.AddVertex(0, 0, 0);
    m.AddVertex(0, 0, 8);
    m.AddFace(0, 1, 2);
    m.Rotate(CVec3(0, 0, 10));
    m.EnableCylinderBox();
    m.UpdateTriangleList();
    m.UpdateDerivedData();
    const CVec3 n0 = m.GetFaceNormal(0);
    m.MirrorAngle();
    const CVec3 p = m.TransformPoint(m.GetVertexPos(0));
    const double angle = std::atan2(p.y, p.x) * 180 / M_PI;
    EXPECT_NEAR(angle, -30.0, 0.0025);   // 330 degrees, on the grid of 0.005 degrees
    EXPECT_NEAR(std::remainder(angle, 0.005), 0.0, 1e-6);
    EXPECT_NEAR(std::hypot(p.x, p.y), r, 1e-12);
    EXPECT_NEAR(p.z, 4, 1e-12);
    EXPECT_EQ(m.GetFaceCorner(0, 0), 2);   // reversed
    EXPECT_EQ(m.GetFaceCorner(0, 2), 0);
    EXPECT_LT(Dot(m.GetFaceNormal(0), n0), 1.0);
}

TEST(MeshEditing, CloneCopiesWhatUndoNeeds)
{
    CTriangleMesh m;
    BuildSphere(m, CVec3(1, 2, 3), 4, 8, 5);
    m.SetColor(0.1f, 0.2f, 0.3f, 0.4f);
    m.Rotate(CVec3(10, 20, 30));
    m.m_Parm.Reserved[100] = 0xAB;
    m.m_Parm.ReservedWord = 0x1234;
    m.m_FileName = "part.stl";
    m.SetVertexFlags(3, 5);
    m.GetVertex(4)->SetMark(9);
    m.GetFace(2)->SetMark(11);
    m.SetFaceFlags(2, 1);

    std::unique_ptr<CTriangleMesh> c(m.Clone());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->VertexCount(), m.VertexCount());
    EXPECT_EQ(c->FaceCount(), m.FaceCount());
    EXPECT_EQ(std::memcmp(&c->m_Parm, &m.m_Parm, sizeof(MESHPARM)), 0);
    EXPECT_EQ(c->m_FileName, "part.stl");
    for (int v = 0; v < m.VertexCount(); ++v) {
        ASSERT_EQ(c->GetVertexPos(v).x, m.GetVertexPos(v).x);
        ASSERT_EQ(c->GetVertexPos(v).z, m.GetVertexPos(v).z);
        ASSERT_EQ(c->GetVertexFlags(v), m.GetVertexFlags(v));
        ASSERT_EQ(c->GetVertex(v)->GetMark(), 0);
        ASSERT_EQ(c->GetVertex(v)->GetFaceList().Size(), 0);   // until UpdateTriangleList
    }
    for (int f = 0; f < m.FaceCount(); ++f)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(c->GetFaceCorner(f, k), m.GetFaceCorner(f, k));
    EXPECT_EQ(c->GetFace(2)->GetMark(), 11);
    EXPECT_EQ(c->GetFaceFlags(2), 1);
    EXPECT_EQ(c->m_FaceNormals.Size(), m.FaceCount());
    EXPECT_EQ(c->m_GridBox.FaceCount(), 0);
    c->UpdateTriangleList();
    c->UpdateDerivedData();
    EXPECT_EQ(CheckMeshConsistency(*c), "");
    EXPECT_EQ(c->GetBoxMax().x, m.GetBoxMax().x);
}

namespace {

// The merge as first written: every face against every entry, in entry order.
void FilterMeshReference(CTriangleMesh& m, const std::vector<CIndexList>& lists)
{
    for (int f = 0; f < m.FaceCount(); ++f) {
        CFace3& face = *m.GetFace(f);
        for (const CIndexList& e : lists) {
            if (e.Size() < 2) continue;
            const int r = e[0], d1 = e[1], d2 = e.Size() >= 3 ? e[2] : d1;
            for (int c = 0; c < 3; ++c)
                if (face.m_Corners[c] == d1 || face.m_Corners[c] == d2) {
                    face.m_Corners[c] = r;
                    break;
                }
        }
    }
}

} // namespace

// Random entries over few vertices, so that entries chain (a representative is another entry's
// duplicate), repeat, name two corners of one face, or have a duplicate equal to the
// representative: the merge gives the face corners of the entry-by-entry routine.
TEST(MeshEditing, FilterMeshEqualsTheEntryByEntryMerge)
{
    uint64_t seed = 99;
    auto next = [&](int n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((seed >> 33) % static_cast<uint64_t>(n));
    };
    for (int round = 0; round < 200; ++round) {
        const int nv = 4 + next(30);
        CTriangleMesh a, b;
        for (int v = 0; v < nv; ++v) {
            a.AddVertex(v, 0, 0);
            b.AddVertex(v, 0, 0);
        }
        const int nf = 1 + next(60);
        for (int f = 0; f < nf; ++f) {
            const int x = next(nv), y = next(nv), z = next(nv);
            a.AddFace(x, y, z);
            b.AddFace(x, y, z);
        }
        std::vector<CIndexList> lists(static_cast<size_t>(1 + next(25)));
        for (CIndexList& e : lists) {
            const int k = 2 + next(2);
            for (int i = 0; i < k; ++i) e.AppendUnordered(next(nv));
            if (next(4) == 0) e.SortUnique();   // also entries of one index
        }
        FilterMeshReference(a, lists);
        EXPECT_TRUE(b.FilterMesh(lists));
        for (int f = 0; f < nf; ++f)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(b.GetFaceCorner(f, c), a.GetFaceCorner(f, c)) << round << " " << f;
    }
}

// ESC at the first progress step ends the merge.
TEST(MeshEditing, FilterMeshStopsOnEscape)
{
    ScriptedUserInterface ui;
    CTriangleMesh m;
    BuildGrid(m, CVec3(0, 0, 0), 40, 40, 1.0, 1.0);
    std::vector<CIndexList> lists(1);
    lists[0].AppendUnordered(0);
    lists[0].AppendUnordered(1);
    ui.QueueEscape();
    bool aborted = false;
    EXPECT_FALSE(m.FilterMesh(lists, &aborted));
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(ui.ProgressVisible());
}
