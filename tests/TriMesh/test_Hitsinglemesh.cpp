// Picking against analytic geometry: planes, boxes, a face at 45 degrees, placed meshes and a
// ray made from a hand-built orthographic view; and on scenes with large faces (those the grid
// lists once for all cells), against a brute-force search of every face and against the picks
// as they have always been, to the bit.

#include "TriMesh/Hitsinglemesh.h"
#include "TriMesh/Voxels.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/CVoxel.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/MeshFingerprint.h"
#include "tests/support/TestRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

namespace {

// Scenes of the kind a user picks on: a sphere, a capped cylinder and a flat grid, with large
// triangles across all of them (some reach most of the grid's cells), one of them lying in the
// grid's plane over part of it. Placed as built or turned and moved.
void BuildScene(CTriangleMesh& m, bool placed, uint64_t seed)
{
    // Large faces before and after the others, so that in a cell they come before and after
    // the faces listed there.
    TestRandom r{seed};
    auto corner = [&] { return m.AddVertex(-35 + 70 * r.Next(), -35 + 70 * r.Next(), -35 + 65 * r.Next()); };
    auto largeFaces = [&](int n) {
        for (int k = 0; k < n; ++k) {
            const int a = corner(), b = corner(), c = corner();
            m.AddFace(a, b, c);
        }
    };
    auto flatFace = [&](double x0, double y0, double x1, double y1, double x2, double y2) {
        const int a = m.AddVertex(x0, y0, -35);
        const int b = m.AddVertex(x1, y1, -35);
        const int c = m.AddVertex(x2, y2, -35);
        m.AddFace(a, b, c);
    };
    largeFaces(30);
    // In the grid's plane, over two corners of it.
    flatFace(-30, -30, 15, -30, -30, 15);
    BuildSphere(m, CVec3(12, -5, 8), 15.0, 40, 21, false);
    const int cylFirst = m.VertexCount();
    BuildCylinder(m, 8.0, -30.0, 25.0, 48, 30, true, false);
    for (int i = cylFirst; i < m.VertexCount(); ++i) m.SetVertexPos(i, m.GetVertexPos(i) + CVec3(-15, 10, 0));
    BuildGrid(m, CVec3(-30, -30, -35), 40, 40, 1.5, 1.5, false);
    largeFaces(30);
    flatFace(30, 30, 30, -15, -15, 30);
    if (placed) {
        m.Rotate(CVec3(21, -13, 34));
        m.Translate(CVec3(3.25, -7.5, 11));
    }
    m.UpdateTriangleList();
    m.UpdateDerivedData();
}

// The rays of a scene: from far outside towards points inside its box, from points inside in
// any direction, and straight up onto the grid's vertices and edges from below (where several
// faces, also the large one in the grid's plane, are equally near).
struct Ray {
    CVec3 o, d;
};
std::vector<Ray> SceneRays(const CTriangleMesh& m, uint64_t seed, bool up)
{
    TestRandom r{seed};
    const CVec3 lo = m.GetBoxMin(), hi = m.GetBoxMax(), mid = (lo + hi) / 2.0;
    auto inside = [&] {
        return CVec3(lo.x + (hi.x - lo.x) * r.Next(), lo.y + (hi.y - lo.y) * r.Next(), lo.z + (hi.z - lo.z) * r.Next());
    };
    auto unit = [&] {
        for (;;) {
            const CVec3 v(2 * r.Next() - 1, 2 * r.Next() - 1, 2 * r.Next() - 1);
            const double l = v.Length();
            if (l > 0.1 && l < 1) return v / l;
        }
    };
    std::vector<Ray> rays;
    for (int k = 0; k < 400; ++k) {
        const CVec3 o = mid + 200.0 * unit();
        const CVec3 d = inside() - o;
        rays.push_back({o, d / d.Length()});
    }
    for (int k = 0; k < 200; ++k) rays.push_back({inside(), unit()});
    if (up)
        for (int k = 0; k < 200; ++k) {
            const double x = -30 + 1.5 * r.Below(41), y = -30 + 0.75 * r.Below(81);
            rays.push_back({CVec3(x, y, -100), CVec3(0, 0, 1)});
        }
    return rays;
}

} // namespace

// Every pick against a brute-force test of every face (Moller-Trumbore on the placed corners):
// a hit where some face is clearly hit, nothing where no face comes near, and the face found is
// one of the nearest (within rounding), at its distance along the ray.
TEST(Hitsinglemesh, PicksAreTheNearestFaceOfABruteForceSearch)
{
    for (bool placed : {false, true}) {
        CTriangleMesh m;
        BuildScene(m, placed, 5);
        ASSERT_GT(m.m_GridShared.Count(), 0);   // the large triangles
        const std::vector<Ray> rays = SceneRays(m, 6, !placed);   // (placed, the grid is turned)
        int hits = 0;
        for (size_t n = 0; n < rays.size(); ++n) {
            const Ray& ray = rays[n];
            // Brute force: the nearest face clearly hit (barycentric margins above 1e-7) and the
            // nearest face hit or touched within that margin.
            double clear = INFINITY, loose = INFINITY;
            std::vector<double> faceT(static_cast<size_t>(m.FaceCount()), INFINITY);
            for (int f = 0; f < m.FaceCount(); ++f) {
                const CVec3 q0 = m.TransformPoint(m.GetFaceVertexPos(f, 0));
                const CVec3 e1 = m.TransformPoint(m.GetFaceVertexPos(f, 1)) - q0;
                const CVec3 e2 = m.TransformPoint(m.GetFaceVertexPos(f, 2)) - q0;
                const CVec3 pv = CrossProduct(ray.d, e2);
                const double det = Dot(e1, pv);
                if (std::fabs(det) < 1e-12) continue;
                const CVec3 tv = ray.o - q0;
                const double u = Dot(tv, pv) / det;
                const CVec3 qv = CrossProduct(tv, e1);
                const double v = Dot(ray.d, qv) / det;
                const double t = Dot(e2, qv) / det;
                if (t < -1e-9) continue;
                const double eps = 1e-7;
                if (u >= -eps && v >= -eps && u + v <= 1 + eps) {
                    loose = std::min(loose, t);
                    faceT[static_cast<size_t>(f)] = t;
                    if (u > eps && v > eps && u + v < 1 - eps && t > 1e-9) clear = std::min(clear, t);
                }
            }
            CVec3 p(0, 0, 0);
            int face = -1;
            const int found = RayCastMesh(m, ray.o, ray.d, p, face);
            if (std::isinf(loose)) {
                EXPECT_EQ(found, 0) << "ray " << n;
                continue;
            }
            if (!std::isinf(clear)) {
                ASSERT_EQ(found, 1) << "ray " << n;
            }
            if (found == 0) continue;   // only faces touched at their edges
            ++hits;
            ASSERT_GE(face, 0);
            ASSERT_LT(face, m.FaceCount());
            const double t = Dot(p - ray.o, ray.d);
            const double tol = 1e-7 * (1 + std::fabs(t));
            EXPECT_NEAR(Length(p - (ray.o + t * ray.d)), 0.0, tol) << "ray " << n;
            EXPECT_NEAR(faceT[static_cast<size_t>(face)], t, tol) << "ray " << n << " face " << face;
            EXPECT_GE(t, loose - tol) << "ray " << n;
            EXPECT_LE(t, clear + tol) << "ray " << n;
        }
        EXPECT_GT(hits, 200) << placed;
    }
}

// The picks of the scenes, face and point to the last bit, as the picking has always given them
// (also where several faces are equally near: then the nearest hits are ordered as a whole).
TEST(Hitsinglemesh, PicksKeepTheirFacesAndPoints)
{
    std::string all;
    for (bool placed : {false, true}) {
        CTriangleMesh m;
        BuildScene(m, placed, 5);
        Fingerprint h;
        for (const Ray& ray : SceneRays(m, 6, true)) {
            CVec3 p(0, 0, 0);
            int face = -1;
            h.Int(RayCastMesh(m, ray.o, ray.d, p, face));
            h.Int(face);
            h.Vec(p);
        }
        all += h.Text().substr(0, 16);
    }
    EXPECT_EQ(all, "85a2ae49b7d0969e5fcd1013f3ffacda");
}
