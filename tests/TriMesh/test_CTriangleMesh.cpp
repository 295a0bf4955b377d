// The mesh model: a new mesh, accessors and flags, the placement matrix and its transforms.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/Matrixop.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

void ExpectNear(const CVec3& a, const CVec3& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

std::unique_ptr<CTriangleMesh> Cube(const CVec3& lo, const CVec3& hi)
{
    auto m = std::make_unique<CTriangleMesh>();
    BuildCube(*m, lo, hi);
    return m;
}

} // namespace

TEST(CTriangleMesh, NewMeshIsEmptyWithDefaultHeader)
{
    CTriangleMesh m;
    EXPECT_EQ(m.VertexCount(), 0);
    EXPECT_EQ(m.FaceCount(), 0);
    double M[16], I[16];
    m.GetMatrix(M);
    MatIdentity(I);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(M[i], I[i]) << i;
    float c[4];
    m.GetColor(c);
    EXPECT_FLOAT_EQ(c[0], 0.9f);
    EXPECT_FLOAT_EQ(c[1], 0.9f);
    EXPECT_FLOAT_EQ(c[2], 0.9f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    EXPECT_EQ(m.m_Parm.Byte0, 1);
    EXPECT_EQ(m.m_Parm.Byte1, 0);
    EXPECT_EQ(m.GetStateFlag(), 0);
    EXPECT_EQ(m.m_Parm.CylBoxOn, 0);
    EXPECT_EQ(+m.m_Parm.RenderSkip, 0);
    ExpectNear(m.GetDirection(), CVec3(0, 0, 0), 0);
    for (uint8_t b : m.m_Parm.Reserved) ASSERT_EQ(b, 0);
    EXPECT_EQ(+m.m_Parm.ReservedWord, 0);
    EXPECT_EQ(m.m_Render.Valid, 0);
    EXPECT_TRUE(m.m_FileName.empty());
    EXPECT_EQ(m.m_GridBox.FaceCount(), 0);   // nothing to pick
}

TEST(CTriangleMesh, AccessorsAndFlags)
{
    CTriangleMesh m;
    EXPECT_EQ(m.AddVertex(0, 0, 0), 0);
    EXPECT_EQ(m.AddVertex(1, 0, 0), 1);
    EXPECT_EQ(m.AddVertex(0, 1, 0), 2);
    m.AddFace(0, 1, 2);
    m.SetVertexPos(2, CVec3(0, 2, 0));
    ExpectNear(m.GetFaceVertexPos(0, 2), CVec3(0, 2, 0), 0);
    m.SetFaceCorner(0, 1, 2);
    EXPECT_EQ(m.GetFaceCorner(0, 1), 2);
    m.SetFace(0, 0, 1, 2);
    EXPECT_EQ(m.GetFace(0)->IndexOf(1), 1);

    EXPECT_EQ(m.ChangeVertexFlags(1, 1, 0x5), 0x5);
    EXPECT_EQ(m.ChangeVertexFlags(1, 0, 0x1), 0x4);
    EXPECT_EQ(m.GetVertexFlags(1), 0x4);
    EXPECT_EQ(m.ChangeFaceFlags(0, 1, 0x3), 0x3);
    EXPECT_EQ(m.ChangeFaceFlags(0, 0, 0x2), 0x1);
    m.GetFace(0)->SetMark(7);
    m.ClearVertexFlags();
    m.ClearFaceMarks();
    EXPECT_EQ(m.GetVertexFlags(1), 0);
    EXPECT_EQ(m.GetFace(0)->GetMark(), 0);
    EXPECT_EQ(m.GetFaceFlags(0), 0x1);   // marks cleared, flags kept
    m.ClearFaceFlags();
    EXPECT_EQ(m.GetFaceFlags(0), 0);

    m.ResizeFaces(5);
    EXPECT_EQ(m.FaceCount(), 5);
    EXPECT_EQ(m.m_FaceNormals.Size(), 5);
    m.ResizeVertices(4);
    EXPECT_EQ(m.VertexCount(), 4);
    EXPECT_EQ(m.GetVertexFlags(3), 0);
}

TEST(CTriangleMesh, TransformsFollowTheColumnMajorMatrix)
{
    CTriangleMesh m;
    // Rotation by 90 degrees about Z, then translation (1, 2, 3), written out by hand.
    const double M[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    m.SetMatrix(M);
    ExpectNear(m.TransformPoint(CVec3(1, 0, 0)), CVec3(1, 3, 3));
    ExpectNear(m.TransformPoint(CVec3(0, 1, 5)), CVec3(0, 2, 8));
    ExpectNear(m.TransformVector(CVec3(1, 0, 0)), CVec3(0, 1, 0));
    ExpectNear(m.InverseTransformPoint(CVec3(1, 3, 3)), CVec3(1, 0, 0));
    m.ResetMatrix();
    ExpectNear(m.TransformPoint(CVec3(4, 5, 6)), CVec3(4, 5, 6), 0);
}

TEST(CTriangleMesh, InverseTransformPointInvertsNonOrthonormalPlacements)
{
    // Scan coordinate systems may have axes of squared length 0.81 to 1.21 that are not
    // orthogonal: the inverse must still undo the placement.
    CTriangleMesh m;
    // Rows of R: (2, 1, 0), (0, 1, 0), (0, 0, 0.9); t = (1, 1, 1).
    const double M[16] = {2, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0.9, 0, 1, 1, 1, 1};
    m.SetMatrix(M);
    ExpectNear(m.TransformPoint(CVec3(1, 2, 3)), CVec3(5, 3, 3.7));
    ExpectNear(m.InverseTransformPoint(CVec3(5, 3, 3.7)), CVec3(1, 2, 3), 1e-12);

    // Skewed axes from SetMatrixFromAxes, checked both ways on a few points.
    m.SetMatrixFromAxes(CVec3(10, -20, 5), CVec3(1.05, 0.1, 0), CVec3(0.2, 0.95, 0.1),
                        CVec3(0, -0.1, 0.92));
    for (const CVec3& p : {CVec3(0, 0, 0), CVec3(1, 2, 3), CVec3(-40, 7.5, 120)}) {
        ExpectNear(m.InverseTransformPoint(m.TransformPoint(p)), p, 1e-10);
        ExpectNear(m.TransformPoint(m.InverseTransformPoint(p)), p, 1e-10);
    }
    // The rows of the rotation are the axes: p is placed at (X.p, Y.p, Z.p) + origin.
    ExpectNear(m.TransformPoint(CVec3(1, 2, 3)),
               CVec3(1.05 + 0.2 + 0, 0.2 + 1.9 + 0.3, 0 - 0.2 + 2.76) + CVec3(10, -20, 5));
}

TEST(CTriangleMesh, TranslateMovesPlacementBoxAndGrid)
{
    auto m = Cube(CVec3(0, 0, 0), CVec3(2, 4, 6));
    m->EnableCylinderBox();
    m->UpdateDerivedData();
    const CVec3 cell0 = m->m_Grid[3][4][5].GetMin();
    const CVec3 gridLo = m->m_GridBox.GetMin();

    m->Translate(CVec3(0, 0, 0));
    ExpectNear(m->GetBoxMin(), CVec3(0, 0, 0), 0);
    ExpectNear(m->m_Grid[3][4][5].GetMin(), cell0, 0);

    m->Translate(CVec3(5, -1, 2));
    double M[16];
    m->GetMatrix(M);
    EXPECT_DOUBLE_EQ(M[12], 5);
    EXPECT_DOUBLE_EQ(M[13], -1);
    EXPECT_DOUBLE_EQ(M[14], 2);
    ExpectNear(m->GetBoxMin(), CVec3(5, -1, 2));
    ExpectNear(m->GetBoxMax(), CVec3(7, 3, 8));
    ExpectNear(m->m_GridBox.GetMin(), gridLo + CVec3(5, -1, 2));
    ExpectNear(m->m_Grid[3][4][5].GetMin(), cell0 + CVec3(5, -1, 2));
    // Positions stay in object coordinates; the cylinder box follows the placed vertices.
    ExpectNear(m->GetVertexPos(7), CVec3(2, 4, 6), 0);
    EXPECT_NEAR(m->GetCylBoxMax().x, std::sqrt(7.0 * 7 + 3 * 3), 1e-12);
    EXPECT_NEAR(m->GetCylBoxMin().z, 2, 1e-12);
    EXPECT_NEAR(m->GetCylBoxMax().z, 8, 1e-12);
}

TEST(CTriangleMesh, RotateTurnsAboutTheWorldOrigin)
{
    auto m = Cube(CVec3(-1, -1, -1), CVec3(1, 1, 1));
    m->Translate(CVec3(10, 0, 0));
    m->Rotate(CVec3(0, 0, 90));
    double M[16];
    m->GetMatrix(M);
    EXPECT_NEAR(M[12], 0, 1e-12);
    EXPECT_NEAR(M[13], 10, 1e-12);
    EXPECT_NEAR(M[14], 0, 1e-12);
    ExpectNear(m->GetBoxMin(), CVec3(-1, 9, -1), 1e-12);
    ExpectNear(m->GetBoxMax(), CVec3(1, 11, 1), 1e-12);

    // X, then Y, then Z: (1, 0, 0) turned 90 about X stays, 90 about Y goes to (0, 0, -1),
    // 90 about Z stays there.
    CTriangleMesh r;
    r.Rotate(CVec3(90, 90, 90));
    ExpectNear(r.TransformPoint(CVec3(1, 0, 0)), CVec3(0, 0, -1), 1e-12);
    ExpectNear(r.TransformPoint(CVec3(0, 1, 0)), CVec3(0, 1, 0), 1e-12);
}

TEST(CTriangleMesh, ScaleWorksInWorldAxesAndKeepsTheMatrix)
{
    for (const CVec3& bad : {CVec3(0, 1, 1), CVec3(1, -1, 1), CVec3(1, 1, 0), CVec3(NAN, 1, 1)}) {
        auto m = Cube(CVec3(0, 0, 0), CVec3(2, 2, 2));
        m->Scale(CVec3(1, 1, 1), bad);
        ExpectNear(m->GetBoxMax(), CVec3(2, 2, 2), 0);
        ExpectNear(m->GetVertexPos(7), CVec3(2, 2, 2), 0);
    }
    // A placed cube with a skewed placement: the world box doubles about its centre.
    auto m = Cube(CVec3(0, 0, 0), CVec3(2, 2, 2));
    const double M[16] = {1, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 1.1, 0, 3, 4, 5, 1};
    m->SetMatrix(M);
    m->UpdateDerivedData();
    const CVec3 lo = m->GetBoxMin(), hi = m->GetBoxMax();
    const CVec3 c = (lo + hi) * 0.5;
    m->Scale(c, CVec3(2, 2, 2));
    ExpectNear(m->GetBoxMin(), c + (lo - c) * 2.0, 1e-9);
    ExpectNear(m->GetBoxMax(), c + (hi - c) * 2.0, 1e-9);
    double after[16];
    m->GetMatrix(after);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], M[i]);
    // Per axis: x only.
    auto n = Cube(CVec3(0, 0, 0), CVec3(2, 2, 2));
    n->Scale(CVec3(0, 0, 0), CVec3(3, 1, 0.5));
    ExpectNear(n->GetBoxMax(), CVec3(6, 2, 1), 1e-12);
}

TEST(CTriangleMesh, MaxRadiusIsTheFarthestBoxCornerFromTheZAxis)
{
    EXPECT_DOUBLE_EQ(Cube(CVec3(-3, -4, 0), CVec3(1, 1, 7))->MaxRadius(), 5.0);
    EXPECT_DOUBLE_EQ(Cube(CVec3(-1, -1, 0), CVec3(6, 8, 1))->MaxRadius(), 10.0);
    EXPECT_DOUBLE_EQ(Cube(CVec3(2, -7, 0), CVec3(3, -1, 1))->MaxRadius(), std::sqrt(58.0));
}

TEST(CTriangleMeshDeathTest, OutOfMemoryShowsItsBoxAndEndsWithCode1)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReportOutOfMemory("during loading Mesh"), ::testing::ExitedWithCode(1),
                "\\[Out of memory\\] No more memory available! \\(during loading Mesh\\)\n\n\nTry disable "
                "memory for fast rendering and try again.\n\nHow to do it: Go to menu View \\| Settings \\| "
                "Rendering and disable \"Fast rendering\"");
}
