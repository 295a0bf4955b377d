// Cutting meshes with planes: the plane tests by hand-worked cases, small fixtures whose result
// is known face by face, and closed analytic meshes cut between two planes, checked from
// outside: every edge is shared by exactly two faces (once in each direction) except the new
// rim edges, and those lie in the planes and close into loops.

#include "scan/Cropmesh.h"
#include "scan/Planes.h"

#include "TriMesh/CTriangleMesh.h"
#include "scan/Objlib.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

const CVec3 Up(0, 0, 1), Down(0, 0, -1);

// Crops like the crop window: keeps what lies between lo and hi, then deletes the flagged faces.
void CropBetween(CTriangleMesh& m, double lo, double hi)
{
    CropMeshByPlane(&m, CVec3(0, 0, lo), Up);
    CropMeshByPlane(&m, CVec3(0, 0, hi), Down);
    m.DeleteSelected();
}

CVec3 Placed(const CTriangleMesh& m, int v)
{
    return m.TransformPoint(m.GetVertexPos(v));
}

struct EdgeReport {
    int faces = 0;
    int badEdges = 0;       // used by more than two faces, or twice in the same direction
    int unmatchedOffRim = 0; // border edges that do not lie in one of the planes
    int rimEdges = 0;
    int rimVertexOddDegree = 0;
};

// Border edges (used once) must lie in a plane z = lo or z = hi (within tol) and every rim
// vertex must have exactly two rim edges (the rims close).
EdgeReport CheckEdges(const CTriangleMesh& m, const std::vector<double>& planes, double tol)
{
    EdgeReport r;
    r.faces = m.FaceCount();
    std::map<std::pair<int, int>, int> directed;
    for (int f = 0; f < m.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) ++directed[{m.GetFaceCorner(f, c), m.GetFaceCorner(f, (c + 1) % 3)}];
    std::map<int, int> rimDegree;
    for (const auto& [e, count] : directed) {
        const auto back = directed.find({e.second, e.first});
        const int reverse = back == directed.end() ? 0 : back->second;
        if (count != 1 || reverse > 1) {
            ++r.badEdges;
            continue;
        }
        if (reverse == 1) continue;
        ++r.rimEdges;
        const double za = Placed(m, e.first).z, zb = Placed(m, e.second).z;
        bool inPlane = false;
        for (double z : planes)
            if (std::fabs(za - z) <= tol && std::fabs(zb - z) <= tol) inPlane = true;
        if (!inPlane) ++r.unmatchedOffRim;
        ++rimDegree[e.first];
        ++rimDegree[e.second];
    }
    for (const auto& [v, d] : rimDegree)
        if (d != 2) ++r.rimVertexOddDegree;
    return r;
}

} // namespace

TEST(Planes, SideTestsAndClassificationCodes)
{
    const CVec3 P(0, 0, 0);
    auto at = [](double z0, double z1, double z2) {
        return ClassifyTriangleToPlane(CVec3(0, 0, 0), Up, CVec3(0, 0, z0), CVec3(1, 0, z1), CVec3(0, 1, z2));
    };
    EXPECT_EQ(at(1, 2, 0.0004), 3);   // counts as on the plane at 3 decimals
    EXPECT_EQ(at(1, 2, -0.0006), 7);
    const struct { double z[3]; int code; } table[] = {
        {{1, 2, 3}, 0}, {{-1, -2, -3}, 1}, {{0, 0, 0}, 2}, {{1, 0, 2}, 3}, {{0, 1, 0}, 4},
        {{-1, -2, 0}, 5}, {{0, 0, -1}, 6}, {{1, -1, 2}, 7}, {{-1, 1, -2}, 8}, {{1, 0, -1}, 9},
        {{0, -1, 1}, 9}};
    for (const auto& t : table) EXPECT_EQ(at(t.z[0], t.z[1], t.z[2]), t.code) << t.z[0] << " " << t.z[1] << " " << t.z[2];

    EXPECT_EQ(PointSideOfPlane(P, Up, CVec3(5, 5, 1e-9)), 1);
    EXPECT_EQ(PointSideOfPlane(P, Up, CVec3(5, 5, 1e-12)), 0);
    EXPECT_EQ(PointSideOfPlane(P, Up, CVec3(5, 5, -1e-9)), -1);

    CVec3 X;
    ASSERT_TRUE(IntersectSegmentPlane(CVec3(0, 0, 4), Up, CVec3(1, 2, 0), CVec3(3, 2, 10), X));
    EXPECT_NEAR(X.x, 1.8, 1e-12);
    EXPECT_NEAR(X.z, 4.0, 1e-12);
    EXPECT_FALSE(IntersectSegmentPlane(CVec3(0, 0, 4), Up, CVec3(0, 0, 0), CVec3(5, 0, 0), X));  // parallel
    EXPECT_FALSE(IntersectSegmentPlane(CVec3(0, 0, 4), Up, CVec3(0, 0, 5), CVec3(0, 0, 10), X)); // beyond the ends
}

TEST(Cropmesh, UprightRectangleCutAtFourKeepsTheUpperPartWithOneVertexPerCutEdge)
{
    ScriptedUserInterface ui;
    CTriangleMesh m;
    // x from 0 to 10 in the XZ plane, z from 0 to 10; the diagonal 0-2 is shared.
    m.AddVertex(0, 0, 0);
    m.AddVertex(10, 0, 0);
    m.AddVertex(10, 0, 10);
    m.AddVertex(0, 0, 10);
    m.AddFace(0, 1, 2);
    m.AddFace(0, 2, 3);
    m.UpdateTriangleList();
    m.UpdateDerivedData();
    CropMeshByPlane(&m, CVec3(0, 0, 4), Up);
    m.DeleteSelected();
    EXPECT_EQ(m.VertexCount(), 5);   // two upper corners and three cut points
    EXPECT_EQ(CheckMeshConsistency(m), "");
    double area = 0;
    for (int f = 0; f < m.FaceCount(); ++f) {
        double lowest = 1e9;
        for (int c = 0; c < 3; ++c) lowest = std::min(lowest, m.GetFaceVertexPos(f, c).z);
        EXPECT_NEAR(lowest, 4.0, 1e-12);
        const CVec3 a = m.GetFaceVertexPos(f, 0), b = m.GetFaceVertexPos(f, 1), c = m.GetFaceVertexPos(f, 2);
        const CVec3 u = b - a, v = c - a;
        const double cy = u.z * v.x - u.x * v.z;   // y of u x v: the winding stays towards -Y
        EXPECT_LT(cy, 0.0);
        area += std::fabs(cy) * 0.5;
    }
    EXPECT_NEAR(area, 60.0, 1e-9);
}

TEST(Cropmesh, ThroughACornerAndInThePlane)
{
    ScriptedUserInterface ui;
    // Code 9: corner 0 on the plane, 1 above, 2 below: one kept face and one flagged face.
    CTriangleMesh m;
    m.AddVertex(0, 0, 0);
    m.AddVertex(10, 0, 5);
    m.AddVertex(0, 10, -5);
    m.AddFace(0, 1, 2);
    m.UpdateTriangleList();
    m.UpdateDerivedData();
    CropMeshByPlane(&m, CVec3(0, 0, 0), Up);
    int flagged = 0, kept = 0;
    for (int f = 0; f < m.FaceCount(); ++f) (m.GetFaceFlags(f) & 1) ? ++flagged : ++kept;
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(flagged, 2);   // the cut-off half and the face that was split
    m.DeleteSelected();
    ASSERT_EQ(m.FaceCount(), 1);
    EXPECT_EQ(m.VertexCount(), 3);
    for (int c = 0; c < 3; ++c) EXPECT_GE(m.GetFaceVertexPos(0, c).z, -1e-12);

    // Code 2: a face lying in the plane is kept.
    CTriangleMesh flat;
    BuildGrid(flat, CVec3(0, 0, 3), 2, 2, 1, 1);
    CropMeshByPlane(&flat, CVec3(0, 0, 3), Up);
    flat.DeleteSelected();
    EXPECT_EQ(flat.FaceCount(), 8);
}

// Closed analytic meshes cut between two planes, also planes through rings of vertices and a
// placement that is not the identity.
TEST(Cropmesh, ClosedMeshesCutBetweenTwoPlanesLeaveNoHoles)
{
    ScriptedUserInterface ui;
    struct Case {
        const char* name;
        int shape;    // 0 sphere r 10, 1 capped cylinder r 8 z 0..30
        double lo, hi;
        bool placed;
    };
    // Sphere rings (12 stacks) lie at z = 10 cos(15 deg i): 0 is the equator, 5 = 10 cos 60.
    const Case cases[] = {
        {"sphere general", 0, -3.3, 6.1, false},
        {"sphere through the equator ring", 0, 0.0, 5.0, false},
        {"sphere one plane only", 0, -20.0, 2.2, false},
        {"sphere placed", 0, -4.0, 7.5, true},
        {"cylinder general", 1, 4.3, 21.7, false},
        {"cylinder through rings", 1, 7.5, 22.5, false},   // rings every 7.5
        {"cylinder at its caps", 1, 0.0, 30.0, false},
        {"cylinder placed", 1, 3.0, 12.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTriangleMesh m;
        if (c.shape == 0)
            BuildSphere(m, CVec3(0, 0, 0), 10.0, 24, 12);
        else
            BuildCylinder(m, 8.0, 0.0, 30.0, 20, 4, true);
        if (c.placed) {
            m.Rotate(CVec3(30, 20, 10));
            m.Translate(CVec3(3, -2, 1.5));
            m.UpdateDerivedData();
        }
        const double zmin = m.GetCylBoxMin().z, zmax = m.GetCylBoxMax().z;
        (void)zmin;
        (void)zmax;
        CropBetween(m, c.lo, c.hi);
        ASSERT_GT(m.FaceCount(), 0);
        EXPECT_EQ(CheckMeshConsistency(m), "");
        for (int v = 0; v < m.VertexCount(); ++v) {
            const double z = Placed(m, v).z;
            EXPECT_GE(z, c.lo - 0.0005);
            EXPECT_LE(z, c.hi + 0.0005);
        }
        const EdgeReport r = CheckEdges(m, {c.lo, c.hi}, 0.0005);
        EXPECT_EQ(r.badEdges, 0);
        EXPECT_EQ(r.unmatchedOffRim, 0);
        EXPECT_EQ(r.rimVertexOddDegree, 0);
        if (c.shape == 1 && c.lo <= 0.0 && c.hi >= 30.0) EXPECT_EQ(r.rimEdges, 0);   // still closed
        else EXPECT_GT(r.rimEdges, 0);
    }
}

// A face whose two cut corners merge into one vertex names that vertex twice; when the vertex
// later moves into the slot of a removed one, both corners follow it (before, the second one
// kept the old index, past the end of the shortened vertex array).
TEST(Cropmesh, RemoveDoubleVerticesKeepsFacesWithAMergedCornerWhole)
{
    ScriptedUserInterface ui;
    CTriangleMesh m;
    m.AddVertex(0, 0, 0);          // 0
    m.AddVertex(1, 0, 0);          // 1
    m.AddVertex(5, 5, 5);          // 2
    m.AddVertex(5, 5, 5 + 1e-7);   // 3: merged into 2
    m.AddVertex(7, 7, 7);          // 4
    m.AddVertex(7, 7, 7 + 1e-7);   // 5: merged into 4, which then moves into slot 3
    m.AddFace(1, 2, 3);
    m.AddFace(0, 4, 5);
    m.UpdateTriangleList();
    RemoveDoubleVertices(&m, 2);
    ASSERT_EQ(m.VertexCount(), 4);
    ASSERT_EQ(m.FaceCount(), 2);
    const double expected[2][3][3] = {{{1, 0, 0}, {5, 5, 5}, {5, 5, 5}}, {{0, 0, 0}, {7, 7, 7}, {7, 7, 7}}};
    for (int f = 0; f < 2; ++f)
        for (int c = 0; c < 3; ++c) {
            const int v = m.GetFaceCorner(f, c);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, m.VertexCount()) << "face " << f << " corner " << c;
            const CVec3 p = m.GetVertexPos(v);
            EXPECT_EQ(p.x, expected[f][c][0]);
            EXPECT_EQ(p.y, expected[f][c][1]);
            EXPECT_EQ(p.z, expected[f][c][2]);
        }
    m.UpdateDerivedData();   // reads every corner's vertex
}

TEST(Cropmesh, RemoveDoubleVerticesMergesOnlyFromTheFirstIndexOn)
{
    ScriptedUserInterface ui;
    CTriangleMesh m;
    m.AddVertex(0, 0, 0);   // 0
    m.AddVertex(0, 0, 0);   // 1: a double below first stays
    m.AddVertex(1, 0, 0);   // 2
    m.AddVertex(1, 0, 0);   // 3: merged into 2
    m.AddVertex(0, 1, 0);   // 4
    m.AddFace(0, 2, 4);
    m.AddFace(1, 3, 4);
    m.UpdateTriangleList();
    RemoveDoubleVertices(&m, 2);
    EXPECT_EQ(m.VertexCount(), 4);
    EXPECT_EQ(m.GetFaceCorner(1, 0), 1);
    EXPECT_EQ(m.GetFaceCorner(1, 1), 2);
    EXPECT_EQ(CheckMeshConsistency(m), "");
}

// An edge that spans almost the whole coordinate range and crosses the plane a hair's breadth
// from its far end: the intersection is computed with t = 1, and the rounding of (end - start)
// alone would put the cut point 0.125 mm past the end of the edge, beyond the readers' limit.
// Worked by hand: start x = -1.5e14 - 0.375, end x = 1e15; end - start = 1.15e15 + 0.375 rounds
// to 1.15e15 + 0.5, and start + that is 1e15 + 0.125. The cut point stays on its edge, so the
// cropped scan saves into a project block that reads back and exports to an OBJ file that reads
// back, both checked by their readers.
TEST(Cropmesh, ACutPointStaysOnItsEdgeAtTheCoordinateLimit)
{
    ScriptedUserInterface ui;
    const double L = MAX_MESH_COORDINATE;
    const double hair = 1.0 / 64;   // the spacing of doubles at 1e14
    struct Case {
        const char* name;
        double startX, endX;        // x at the kept and at the cut end of the long edge
        double keptZ, cutZ, plane;  // z at those ends, and the plane
        CVec3 normal;               // towards the kept side
    };
    const Case cases[] = {
        {"upper plane, cut at +limit", -1.5e14 - 0.375, L, -9e14, 1e14, 1e14 - hair, Down},
        {"upper plane, cut at -limit", 1.5e14 + 0.375, -L, -9e14, 1e14, 1e14 - hair, Down},
        {"lower plane, cut at +limit", -1.5e14 - 0.375, L, 9e14, -1e14, -1e14 + hair, Up},
    };
    TempFolder dir;
    const std::string obj = dir / "crop_at_the_limit.obj";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTriangleMesh m;
        // The kept end first: the cut runs from the lower index to the higher.
        m.AddVertex(c.startX, 0.0, c.keptZ);
        m.AddVertex(c.endX, 0.0, c.cutZ);
        m.AddVertex(0.0, 10.0, c.keptZ);
        m.AddFace(0, 1, 2);
        m.UpdateTriangleList();
        m.UpdateDerivedData();
        CropMeshByPlane(&m, CVec3(0, 0, c.plane), c.normal);
        m.DeleteSelected();
        ASSERT_EQ(m.FaceCount(), 2);
        for (int v = 0; v < m.VertexCount(); ++v) {
            const CVec3 p = m.GetVertexPos(v);
            for (int a = 0; a < 3; ++a) EXPECT_LE(std::fabs(p[a]), L) << v << " " << a;
        }
        CTriangleMesh back;
        EXPECT_EQ(ReadBackThroughProjectBlock(m, back), 0) << ui.LastMessage();
        EXPECT_EQ(back.VertexCount(), m.VertexCount());
        ASSERT_EQ(SaveObjFile(obj, &m), 0);
        CTriangleMesh imported;
        EXPECT_EQ(LoadObjFile(obj, &imported), 0) << ui.LastMessage();
        EXPECT_EQ(imported.FaceCount(), 2);
    }
}
