// Picking against analytic geometry: planes, boxes, a face at 45 degrees, placed meshes and a
// ray made from a hand-built orthographic view.

#include "TriMesh/Hitsinglemesh.h"
#include "TriMesh/Voxels.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/CVoxel.h"
#include "tests/support/MeshBuilders.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectNear(const CVec3& a, const CVec3& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// A mesh of the given triangles (object coordinates), derived data built.
void BuildTriangles(CTriangleMesh& m, const std::vector<CVec3>& corners)
{
    const int n = static_cast<int>(corners.size());
    m.ResizeVertices(n);
    for (int i = 0; i < n; ++i) {
        m.SetVertexPos(i, corners[i]);
        m.SetVertexFlags(i, 0);
    }
    m.ResizeFaces(n / 3);
    for (int f = 0; f < n / 3; ++f)
        m.SetFace(f, 3 * f, 3 * f + 1, 3 * f + 2);
    m.UpdateTriangleList();
    m.UpdateDerivedData();
}

CVoxel Cell(const CVec3& lo, const CVec3& hi, bool withFace = true)
{
    CVoxel c;
    c.SetMin(lo);
    c.SetMax(hi);
    if (withFace)
        c.AddFace(0);
    return c;
}

} // namespace

TEST(Hitsinglemesh, RayHitsBoxCases)
{
    const CVoxel box = Cell(CVec3(0, 0, 0), CVec3(1, 1, 1));
    double t = 99;
    // Origin inside: hit at distance 0.
    EXPECT_TRUE(RayHitsBox(box, CVec3(0.5, 0.5, 0.5), CVec3(1, 0, 0), t));
    EXPECT_EQ(t, 0.0);
    // In front: the entry point on the face x = 0, 2 away.
    EXPECT_TRUE(RayHitsBox(box, CVec3(-2, 0.5, 0.5), CVec3(1, 0, 0), t));
    EXPECT_NEAR(t, 2.0, 1e-12);
    // Oblique entry through the top face: from (0.5, 0.5, 3) along (0.6, 0, -0.8) meets z = 1 after 2.5.
    EXPECT_TRUE(RayHitsBox(box, CVec3(-1.0, 0.5, 3.0), CVec3(0.6, 0, -0.8), t));
    EXPECT_NEAR(t, 2.5, 1e-12);
    // Just behind the origin: reported with a negative distance.
    EXPECT_TRUE(RayHitsBox(box, CVec3(1.5, 0.5, 0.5), CVec3(1, 0, 0), t));
    EXPECT_NEAR(t, -0.5, 1e-12);
    // Passing beside, and parallel outside.
    EXPECT_FALSE(RayHitsBox(box, CVec3(-2, 1.5, 0.5), CVec3(1, 0, 0), t));
    EXPECT_FALSE(RayHitsBox(box, CVec3(-2, 0.5, 2.0), CVec3(1, 0, 0), t));
    // A cell without faces is never hit, not even from inside.
    EXPECT_FALSE(RayHitsBox(Cell(CVec3(0, 0, 0), CVec3(1, 1, 1), false), CVec3(0.5, 0.5, 0.5),
                            CVec3(1, 0, 0), t));
}

TEST(Hitsinglemesh, RayThroughPlaneHitsTheComputedPointAndFace)
{
    CTriangleMesh m;
    BuildGrid(m, CVec3(0, 0, 5), 10, 10, 1.0, 1.0); // 10 x 10 squares at z = 5
    struct Case {
        double x, y;
    } cases[] = {{0.3, 0.2}, {4.25, 7.5}, {9.9, 0.05}, {2.0, 2.0} /* on a shared corner */};
    for (const Case& c : cases) {
        CVec3 p(-1, -1, -1);
        int face = -1;
        ASSERT_EQ(RayCastMesh(m, CVec3(c.x, c.y, 100), CVec3(0, 0, -1), p, face), 1) << c.x << "," << c.y;
        ExpectNear(p, CVec3(c.x, c.y, 5));
        // The face found contains the point: its quad is the one under (x, y) (a corner may be
        // shared by several quads).
        const int quad = face / 2;
        const int qi = quad % 10, qj = quad / 10;
        EXPECT_GE(c.x, qi - 1e-9);
        EXPECT_LE(c.x, qi + 1 + 1e-9);
        EXPECT_GE(c.y, qj - 1e-9);
        EXPECT_LE(c.y, qj + 1 + 1e-9);
    }
    // From below, upwards, too (the back of the faces can be picked).
    CVec3 p;
    int face = -1;
    ASSERT_EQ(RayCastMesh(m, CVec3(3.5, 6.5, -20), CVec3(0, 0, 1), p, face), 1);
    ExpectNear(p, CVec3(3.5, 6.5, 5));
    // A slanted ray: from (0, 0, 15) along (0.6, 0.0, -0.8) reaches z = 5 at x = 7.5.
    ASSERT_EQ(RayCastMesh(m, CVec3(0, 0.5, 15), CVec3(0.6, 0, -0.8), p, face), 1);
    ExpectNear(p, CVec3(7.5, 0.5, 5));
}

TEST(Hitsinglemesh, MissesMiss)
{
    CTriangleMesh m;
    BuildGrid(m, CVec3(0, 0, 5), 10, 10, 1.0, 1.0);
    CVec3 p(7, 7, 7);
    int face = 42;
    // Beside the mesh, away from it, parallel to it, and hitting the grid box but no face.
    EXPECT_EQ(RayCastMesh(m, CVec3(12, 5, 100), CVec3(0, 0, -1), p, face), 0);
    EXPECT_EQ(RayCastMesh(m, CVec3(5, 5, 100), CVec3(0, 0, 1), p, face), 0);
    EXPECT_EQ(RayCastMesh(m, CVec3(-5, 5, 5), CVec3(1, 0, 0), p, face), 0);
    CTriangleMesh tri;
    BuildTriangles(tri, {CVec3(0, 0, 0), CVec3(10, 0, 0), CVec3(0, 10, 0)});
    EXPECT_EQ(RayCastMesh(tri, CVec3(8, 8, 10), CVec3(0, 0, -1), p, face), 0); // beyond the hypotenuse
    ExpectNear(p, CVec3(7, 7, 7));
    EXPECT_EQ(face, 42);
    // A mesh without faces has nothing to pick.
    CTriangleMesh empty;
    EXPECT_EQ(RayCastMesh(empty, CVec3(0, 0, 10), CVec3(0, 0, -1), p, face), 0);
}

TEST(Hitsinglemesh, NearestOfSeveralFacesWins)
{
    // Two parallel squares, at z = 10 and z = 20: from either side the nearer one is found.
    CTriangleMesh m;
    BuildGrid(m, CVec3(0, 0, 10), 2, 2, 5.0, 5.0, false);
    BuildGrid(m, CVec3(0, 0, 20), 2, 2, 5.0, 5.0, false);
    m.UpdateTriangleList();
    m.UpdateDerivedData();
    CVec3 p;
    int face = -1;
    ASSERT_EQ(RayCastMesh(m, CVec3(3, 4, 0), CVec3(0, 0, 1), p, face), 1);
    ExpectNear(p, CVec3(3, 4, 10));
    EXPECT_LT(face, 8);
    ASSERT_EQ(RayCastMesh(m, CVec3(3, 4, 30), CVec3(0, 0, -1), p, face), 1);
    ExpectNear(p, CVec3(3, 4, 20));
    EXPECT_GE(face, 8);
    // A cube hit along x from outside: the entry face, not the exit face.
    CTriangleMesh cube;
    BuildCube(cube, CVec3(-1, -2, -3), CVec3(4, 5, 6));
    ASSERT_EQ(RayCastMesh(cube, CVec3(-50, 1, 1), CVec3(1, 0, 0), p, face), 1);
    ExpectNear(p, CVec3(-1, 1, 1));
    // From inside the cube the ray leaves through the face ahead.
    ASSERT_EQ(RayCastMesh(cube, CVec3(0, 1, 1), CVec3(0, 0, 1), p, face), 1);
    ExpectNear(p, CVec3(0, 1, 6));
}

TEST(Hitsinglemesh, FacesAtFortyFiveDegreesArePicked)
{
    // Faces whose normals have two equal largest components, and one with three equal ones.
    struct Case {
        std::vector<CVec3> corners;
        CVec3 origin, dir, expected;
    };
    const double s = std::sqrt(0.5);
    const Case cases[] = {
        // Plane x + y = 1, normal (1, 1, 0) / sqrt 2: |n.x| = |n.y| > |n.z|.
        {{CVec3(1, 0, 0), CVec3(0, 1, 0), CVec3(0, 1, 1)}, CVec3(2, 2, 0.3), CVec3(-s, -s, 0), CVec3(0.5, 0.5, 0.3)},
        // Plane y + z = 1.
        {{CVec3(0, 1, 0), CVec3(0, 0, 1), CVec3(1, 0, 1)}, CVec3(0.3, 2, 2), CVec3(0, -s, -s), CVec3(0.3, 0.5, 0.5)},
        // Plane x = z, hit along x.
        {{CVec3(0, 0, 0), CVec3(1, 0, 1), CVec3(1, 1, 1)}, CVec3(-3, 0.2, 0.6), CVec3(1, 0, 0), CVec3(0.6, 0.2, 0.6)},
        // Plane x + y + z = 1.
        {{CVec3(1, 0, 0), CVec3(0, 1, 0), CVec3(0, 0, 1)}, CVec3(0.2, 0.3, 5), CVec3(0, 0, -1), CVec3(0.2, 0.3, 0.5)},
    };
    for (const Case& c : cases) {
        CTriangleMesh m;
        BuildTriangles(m, c.corners);
        CVec3 p, q;
        int face = -1;
        double t = 0;
        EXPECT_TRUE(m.RayHitsFace(0, c.origin, c.dir, q, t));
        ExpectNear(q, c.expected);
        EXPECT_NEAR(t, Length(c.expected - c.origin), 1e-9);
        ASSERT_EQ(RayCastMesh(m, c.origin, c.dir, p, face), 1);
        ExpectNear(p, c.expected);
        EXPECT_EQ(face, 0);
    }
}

TEST(Hitsinglemesh, RayHitsFaceWritesThePlanePointAlsoOnAMiss)
{
    CTriangleMesh m;
    BuildTriangles(m, {CVec3(0, 0, 2), CVec3(1, 0, 2), CVec3(0, 1, 2),    // face 0
                       CVec3(0, 0, 0), CVec3(1, 1, 1), CVec3(2, 2, 2)});  // face 1: collinear corners
    CVec3 p;
    double t = 0;
    EXPECT_FALSE(m.RayHitsFace(0, CVec3(5, 5, 10), CVec3(0, 0, -1), p, t));
    ExpectNear(p, CVec3(5, 5, 2));
    EXPECT_NEAR(t, 8.0, 1e-12);
    // Parallel: never hit.
    EXPECT_FALSE(m.RayHitsFace(0, CVec3(0.2, 0.2, 2), CVec3(1, 0, 0), p, t));
    // Degenerate face: never hit.
    EXPECT_FALSE(m.RayHitsFace(1, CVec3(1, 1, 5), CVec3(0, 0, -1), p, t));
    // Corners and edges count as inside.
    EXPECT_TRUE(m.RayHitsFace(0, CVec3(1, 0, 5), CVec3(0, 0, -1), p, t));
    EXPECT_TRUE(m.RayHitsFace(0, CVec3(0.5, 0.5, 5), CVec3(0, 0, -1), p, t));
}

TEST(Hitsinglemesh, PlacedMeshesArePickedWhereTheyAreDrawn)
{
    // A unit square at z = 0 in object coordinates, turned 90 degrees about X (it becomes the
    // plane y = 0), scaled by 3 along Z and moved by (10, 20, 30).
    CTriangleMesh m;
    BuildGrid(m, CVec3(0, 0, 0), 1, 1, 1.0, 1.0, false);
    const double M[16] = {1, 0, 0, 0, /**/ 0, 0, 3, 0, /**/ 0, -1, 0, 0, /**/ 10, 20, 30, 1};
    m.SetMatrix(M);
    m.UpdateTriangleList();
    m.UpdateDerivedData();
    // Placed square: x 10..11, y = 20, z 30..33.
    CVec3 p;
    int face = -1;
    ASSERT_EQ(RayCastMesh(m, CVec3(10.4, -5, 32.5), CVec3(0, 1, 0), p, face), 1);
    ExpectNear(p, CVec3(10.4, 20, 32.5));
    EXPECT_EQ(RayCastMesh(m, CVec3(10.4, -5, 33.5), CVec3(0, 1, 0), p, face), 0);
    // A slanted ray meets the stretched face where the plane is, not where the unscaled
    // normal would put it.
    const CVec3 d = CVec3(0.1, 1, 0.2) / Length(CVec3(0.1, 1, 0.2));
    ASSERT_EQ(RayCastMesh(m, CVec3(10.1, 15, 30.5), d, p, face), 1);
    ExpectNear(p, CVec3(10.1 + 0.5, 20, 31.5));
}

TEST(Hitsinglemesh, PickMeshPointUnprojectsTheWindowPosition)
{
    // Eye at the origin looking down -Z; orthographic box 20 x 20 mm, near 1, far 100;
    // a 200 x 200 pixel viewport: 0.1 mm per pixel.
    PICK_MATRICES m;
    m.unusable = false;
    m.viewport[2] = m.viewport[3] = 200;
    for (int i = 0; i < 16; ++i)
        m.modelView[i] = m.projection[i] = (i % 5 == 0) ? 1.0 : 0.0;
    const double l = -10, r = 10, b = -10, t = 10, n = 1, f = 100;
    m.projection[0] = 2 / (r - l);
    m.projection[5] = 2 / (t - b);
    m.projection[10] = -2 / (f - n);
    m.projection[14] = -(f + n) / (f - n);
    CTriangleMesh mesh;
    BuildGrid(mesh, CVec3(-5, -5, -50), 10, 10, 1.0, 1.0);
    CVec3 p;
    int face = -1;
    // Pixel (140, 59) from the top-left: window y = 200 - 59 - 1 = 140, i.e. (4, 4) mm.
    ASSERT_EQ(PickMeshPoint(mesh, 140, 59, m, p, face), 1);
    ExpectNear(p, CVec3(4, 4, -50), 1e-9);
    ASSERT_EQ(PickMeshPoint(mesh, 100, 99, m, p, face), 1);
    ExpectNear(p, CVec3(0, 0, -50), 1e-9);
    // Outside the scan, and with unusable matrices: nothing, outputs untouched.
    p = CVec3(1, 2, 3);
    face = 7;
    EXPECT_EQ(PickMeshPoint(mesh, 190, 10, m, p, face), 0);
    m.unusable = true;
    EXPECT_EQ(PickMeshPoint(mesh, 100, 99, m, p, face), 0);
    ExpectNear(p, CVec3(1, 2, 3));
    EXPECT_EQ(face, 7);
}
