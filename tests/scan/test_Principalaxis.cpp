#include "scan/Principalaxis.h"

#include "TriMesh/CTriangleMesh.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

void Matrix(const CTriangleMesh& mesh, double M[16]) { mesh.GetMatrix(M); }

CVec3 Translation(const CTriangleMesh& mesh)
{
    double M[16];
    mesh.GetMatrix(M);
    return CVec3(M[12], M[13], M[14]);
}

// A triangle in the plane z = 0 with corners (cx - k, -k/3), (cx + 2k, -k/3), (cx - k, 2k/3):
// centroid (cx, 0), area 1.5 k².
void AddTriangle(CTriangleMesh& mesh, double cx, double area)
{
    const double k = std::sqrt(area / 1.5);
    const int a = mesh.AddVertex(cx - k, -k / 3.0, 0);
    const int b = mesh.AddVertex(cx + 2.0 * k, -k / 3.0, 0);
    const int c = mesh.AddVertex(cx - k, 2.0 * k / 3.0, 0);
    mesh.AddFace(a, b, c);
}

void Finish(CTriangleMesh& mesh)
{
    mesh.UpdateTriangleList();
    mesh.UpdateDerivedData();
}

} // namespace

TEST(Principalaxis, CylinderAroundAnotherAxisMovesOntoZ)
{
    // A closed cylinder about x = 10, y = -5 in object coordinates, identity placement.
    CTriangleMesh mesh;
    BuildCylinder(mesh, 3.0, 0.0, 20.0, 36, 8, true, false);
    for (int i = 0; i < mesh.VertexCount(); ++i) mesh.SetVertexPos(i, mesh.GetVertexPos(i) + CVec3(10, -5, 0));
    Finish(mesh);
    const CVec3 first = mesh.GetVertexPos(0);
    const CVec3 boxMin = mesh.GetBoxMin();
    ASSERT_EQ(CenterOnPrincipalAxis(&mesh), 0);
    const CVec3 t = Translation(mesh);
    EXPECT_NEAR(t.x, -10.0, 1e-9);
    EXPECT_NEAR(t.y, 5.0, 1e-9);
    EXPECT_EQ(t.z, 0.0);
    // The vertices stay where they are; the derived data follows the placement.
    EXPECT_EQ(mesh.GetVertexPos(0).x, first.x);
    EXPECT_NEAR(mesh.GetBoxMin().x, boxMin.x - 10.0, 1e-9);
    EXPECT_NEAR(mesh.GetBoxMin().y, boxMin.y + 5.0, 1e-9);
    EXPECT_NEAR(mesh.GetBoxMin().z, boxMin.z, 1e-12);
}

TEST(Principalaxis, TiltedCylinderOffTheAxisComesBack)
{
    // Cylinder of radius 3 from z = 0 to 20 (caps closed), turned and moved off the axis. It is
    // symmetric about its centre, object (0, 0, 10), so that is its area-weighted centroid.
    CTriangleMesh mesh;
    BuildCylinder(mesh, 3.0, 0.0, 20.0, 48, 10, true);
    mesh.Rotate(CVec3(25, -15, 40));
    mesh.Translate(CVec3(7, -4, 3));
    double before[16];
    Matrix(mesh, before);
    const CVec3 centre = mesh.TransformPoint(CVec3(0, 0, 10));
    ASSERT_GT(std::hypot(centre.x, centre.y), 5.0);

    ASSERT_EQ(CenterOnPrincipalAxis(&mesh), 0);
    double after[16];
    Matrix(mesh, after);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(after[i], before[i]) << "rotation element " << i;
    EXPECT_EQ(after[14], before[14]);
    const CVec3 c = mesh.TransformPoint(CVec3(0, 0, 10));
    EXPECT_NEAR(c.x, 0.0, 1e-9);
    EXPECT_NEAR(c.y, 0.0, 1e-9);
    EXPECT_NEAR(c.z, centre.z, 1e-12);
    // The placed box of the centrally symmetric mesh is centred on the axis too.
    const CVec3 mid = (mesh.GetBoxMin() + mesh.GetBoxMax()) * 0.5;
    EXPECT_NEAR(mid.x, 0.0, 1e-9);
    EXPECT_NEAR(mid.y, 0.0, 1e-9);

    // Centring again moves it by nothing (up to rounding).
    ASSERT_EQ(CenterOnPrincipalAxis(&mesh), 0);
    const CVec3 again = Translation(mesh);
    EXPECT_NEAR(again.x, after[12], 1e-12);
    EXPECT_NEAR(again.y, after[13], 1e-12);
}

TEST(Principalaxis, CentroidIsAreaWeighted)
{
    // Equal areas at x = 0 and x = 6: the scan moves by -3; with the second twice as large, by -4.
    for (const auto& [area, shift] : {std::pair{1.0, -3.0}, std::pair{2.0, -4.0}}) {
        CTriangleMesh mesh;
        AddTriangle(mesh, 0.0, 1.0);
        AddTriangle(mesh, 6.0, area);
        Finish(mesh);
        ASSERT_EQ(CenterOnPrincipalAxis(&mesh), 0);
        const CVec3 t = Translation(mesh);
        EXPECT_NEAR(t.x, shift, 1e-12);
        EXPECT_NEAR(t.y, 0.0, 1e-12);
        EXPECT_EQ(t.z, 0.0);
    }
}

TEST(Principalaxis, NothingToCentre)
{
    // No faces at all, and faces without area: 1, and the mesh stays where it is.
    CTriangleMesh points;
    points.AddVertex(5, 5, 5);
    points.UpdateDerivedData();
    points.Translate(CVec3(1, 2, 3));

    CTriangleMesh flat;
    flat.AddVertex(5, 0, 0);
    flat.AddVertex(6, 0, 0);
    flat.AddVertex(7, 0, 0);
    flat.AddFace(0, 1, 2);   // corners on one line
    flat.AddFace(0, 0, 1);
    Finish(flat);

    for (CTriangleMesh* mesh : {&points, &flat}) {
        MESHPARM before;
        std::memcpy(&before, &mesh->m_Parm, sizeof before);
        EXPECT_EQ(CenterOnPrincipalAxis(mesh), 1);
        EXPECT_EQ(std::memcmp(&before, &mesh->m_Parm, sizeof before), 0);
    }
    EXPECT_EQ(CenterOnPrincipalAxis(nullptr), 1);
}

// A heavy triangle at x = 5e14 and a light one far on the other side: centring moves the light
// one by about -5e14. With it at -4e14 it comes to about -9e14 and the centring is made after
// the caller's hook; at -6e14 it would pass -1e15: 2, with the refusal shown, the hook not run
// and the mesh as it was. A mesh with nothing to centre runs the hook and gives 1.
TEST(Principalaxis, ACentringBeyondTheCoordinateLimitIsRefused)
{
    struct Case {
        double light;   // centroid x of the light triangle
        int result;
    };
    for (const Case& c : {Case{-4e14, 0}, Case{-6e14, 2}}) {
        SCOPED_TRACE(c.light);
        ScriptedUserInterface ui;
        CTriangleMesh mesh;
        AddTriangle(mesh, 5e14, 1e20);
        AddTriangle(mesh, c.light, 1.0);
        Finish(mesh);
        MESHPARM before;
        std::memcpy(&before, &mesh.m_Parm, sizeof before);
        int hooks = 0;
        if (c.result == 2) ui.ExpectMessage("beyond the largest coordinate");
        EXPECT_EQ(CenterOnPrincipalAxis(&mesh, [&] { ++hooks; }), c.result);
        EXPECT_EQ(hooks, c.result == 2 ? 0 : 1);
        if (c.result == 2) {
            EXPECT_EQ(std::memcmp(&before, &mesh.m_Parm, sizeof before), 0);
        } else {
            EXPECT_NEAR(Translation(mesh).x, -5e14, 1.0);
            EXPECT_GE(mesh.GetBoxMin().x, -MAX_MESH_COORDINATE);
        }
    }
    CTriangleMesh points;
    points.AddVertex(5, 5, 5);
    points.UpdateDerivedData();
    int hooks = 0;
    EXPECT_EQ(CenterOnPrincipalAxis(&points, [&] { ++hooks; }), 1);
    EXPECT_EQ(hooks, 1);
}
