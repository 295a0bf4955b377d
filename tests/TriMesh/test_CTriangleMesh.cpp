// The mesh model: a new mesh, accessors and flags, the placement matrix and its transforms.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/Matrixop.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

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

namespace {

const double Limit = MAX_MESH_COORDINATE;

// A flat hexagonal fan standing in the plane x = Limit.
void FanAtTheLimit(CTriangleMesh& m)
{
    BuildHexagonFan(m, Limit);
}

// A small triangle whose far corners lie at x, with the cylinder box on.
void SlantedTriangle(CTriangleMesh& m, double x)
{
    m.EnableCylinderBox();
    BuildSlantedTriangle(m, x, 10);
}

} // namespace

// Every edit of the placement or of the positions at values just inside and just beyond the
// coordinate limit of the readers. Inside, the edit is made after its hook (the caller's undo
// copy) and the mesh block reads back; beyond, it is refused with its message, the hook never
// runs and the mesh stays bit for bit as it was. The block reader is the judge.
TEST(CTriangleMesh, EditsKeepTheScanWithinTheCoordinateLimitOfTheReaders)
{
    using Edit = std::function<bool(CTriangleMesh&, const MeshChangeHook&)>;
    struct Case {
        const char* name;
        std::function<void(CTriangleMesh&)> build;
        Edit edit;
        bool refused;
        bool hook = true;   // the edit takes the caller's hook
    };
    const auto cube = [](CVec3 lo, CVec3 hi) { return [=](CTriangleMesh& m) { BuildCube(m, lo, hi); }; };
    const auto move = [](CVec3 v) { return [=](CTriangleMesh& m, const MeshChangeHook& h) { return m.Translate(v, h); }; };
    const auto turn = [](CVec3 a) { return [=](CTriangleMesh& m, const MeshChangeHook& h) { return m.Rotate(a, h); }; };
    const auto scale = [](CVec3 f) {
        return [=](CTriangleMesh& m, const MeshChangeHook& h) { return m.Scale(CVec3(0, 0, 0), f, h); };
    };
    const auto place = [](std::array<double, 16> M) {
        return [=](CTriangleMesh& m, const MeshChangeHook& h) { return m.ChangePlacement(M.data(), h); };
    };
    const Edit mirror = [](CTriangleMesh& m, const MeshChangeHook& h) { return m.MirrorAngle(h); };
    const auto smooth = [](int strength) {
        return [=](CTriangleMesh& m, const MeshChangeHook&) { return m.Smooth((100 - strength) * 0.01); };
    };
    const double s = 7.07e14, S = 7.072e14;   // sides whose diagonal is just below / above the limit
    const Case cases[] = {
        {"move x onto the limit", cube({0, 0, 0}, {10, 10, 10}), move({Limit - 10, 0, 0}), false},
        {"move x 1 mm past the limit", cube({0, 0, 0}, {10, 10, 10}), move({Limit - 9, 0, 0}), true},
        {"move z by 2e15", cube({0, 0, 0}, {10, 10, 10}), move({0, 0, 2e15}), true},
        {"move y down onto the limit", cube({0, 0, 0}, {10, 10, 10}), move({0, -Limit, 0}), false},
        {"move whose placement entry passes the limit", cube({-Limit, 0, 0}, {-Limit + 10, 1, 1}),
         move({1.5e15, 0, 0}), true},
        {"rotate a diagonal just inside onto the Y axis", cube({0, 0, 0}, {s, s, 1}), turn({0, 0, 45}), false},
        {"rotate a diagonal just beyond onto the Y axis", cube({0, 0, 0}, {S, S, 1}), turn({0, 0, 45}), true},
        {"scale onto the limit", cube({-5, -5, -5}, {5, 5, 5}), scale({2e14, 2e14, 2e14}), false},
        {"scale by 1e20", cube({-5, -5, -5}, {5, 5, 5}), scale({1e20, 1e20, 1e20}), true},
        {"scale z just past the limit", cube({-5, -5, -5}, {5, 5, 5}), scale({1, 1, 2.000000002e14}), true},
        {"placement entry beyond the limit", cube({0, 0, 0}, {1e-3, 1e-3, 1e-3}),
         place({2e15, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), true},
        {"placement entry at the limit", cube({0, 0, 0}, {1e-3, 1e-3, 1e-3}),
         place({Limit, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), false},
        {"mirror a radius inside onto the X axis", [](CTriangleMesh& m) { SlantedTriangle(m, Limit - 1000); }, mirror,
         false},
        {"mirror a radius beyond onto the X axis", [](CTriangleMesh& m) { SlantedTriangle(m, Limit); }, mirror, true},
        {"smooth at the limit, 50 %", FanAtTheLimit, smooth(50), false, false},
        // 0.42 * 1e15 + 0.58 * 1e15 rounds to 1e15 + 0.125.
        {"smooth at the limit, 58 %: rounding crosses it", FanAtTheLimit, smooth(58), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUserInterface ui;
        CTriangleMesh m;
        c.build(m);
        ASSERT_TRUE(m.FitsCoordinateLimit());
        const SavedMeshState before = SavedMeshState::Of(m);
        int hooks = 0;
        bool unchangedAtHook = false;
        const MeshChangeHook hook = [&] {
            ++hooks;
            unchangedAtHook = SavedMeshState::Of(m) == before;
        };
        if (c.refused) ui.ExpectMessage("beyond the largest coordinate that project and scan files can hold (1e+15 mm)");
        const bool made = c.edit(m, hook);
        EXPECT_EQ(made, !c.refused);
        if (c.refused) {
            EXPECT_TRUE(SavedMeshState::Of(m) == before) << "the scan stays as it was";
            EXPECT_EQ(hooks, 0);
        } else {
            EXPECT_EQ(ui.Messages().size(), 0u) << ui.LastMessage();
            if (c.hook) {
                EXPECT_EQ(hooks, 1);
                EXPECT_TRUE(unchangedAtHook) << "the hook runs before the change";
            }
            EXPECT_FALSE(SavedMeshState::Of(m) == before) << "the edit was made";
        }
        CTriangleMesh back;
        ASSERT_EQ(ReadBackThroughProjectBlock(m, back), 0) << ui.LastMessage();
        EXPECT_TRUE(SavedMeshState::Of(back).positions == SavedMeshState::Of(m).positions);
        EXPECT_EQ(std::memcmp(SavedMeshState::Of(back).matrix, SavedMeshState::Of(m).matrix, sizeof(double) * 16), 0);
    }
}

// A scan that lies beyond the limit already was made by no reader; it is not kept from being
// edited (a refusal would not make it any more savable), and an edit that brings it back inside
// is of course taken.
TEST(CTriangleMesh, AScanBeyondTheLimitAlreadyMayStillBeEdited)
{
    ScriptedUserInterface ui;
    for (const double far : {2e15, double(NAN)}) {
        CTriangleMesh m;
        BuildCube(m, CVec3(0, 0, 0), CVec3(10, 10, 10));
        m.SetVertexPos(7, CVec3(far, 10, 10));
        m.UpdateDerivedData();
        ASSERT_FALSE(m.FitsCoordinateLimit());
        EXPECT_TRUE(m.Translate(CVec3(1, 0, 0)));
        EXPECT_TRUE(m.Rotate(CVec3(0, 0, 10)));
        EXPECT_EQ(ui.Messages().size(), 0u) << ui.LastMessage();
    }
    CTriangleMesh m;
    BuildCube(m, CVec3(0, 0, 0), CVec3(10, 10, 10));
    const double far[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2e15, 0, 0, 1};
    m.SetMatrix(far);
    m.UpdateDerivedData();
    ASSERT_FALSE(m.FitsCoordinateLimit());
    EXPECT_TRUE(m.Translate(CVec3(-2e15, 0, 0)));
    EXPECT_TRUE(m.FitsCoordinateLimit());
    EXPECT_EQ(m.GetBoxMax().x, 10);
}

// A scan whose placed positions lie beyond the limit while its placement entries and object
// positions do not (an earlier release turned scans so) still reads back from its mesh block. It
// may be edited, as long as the edit keeps it so: an edit that would put an object position or a
// placement entry beyond is refused, since the result could no longer be opened; one that brings
// it within the limit is taken.
TEST(CTriangleMesh, AnEditOfAScanPlacedBeyondTheLimitKeepsItReopening)
{
    const double a = 9e14;   // the diagonal of the square of side a, turned onto an axis, is 1.27e15
    const double c = std::sqrt(0.5);
    const double turned[16] = {c, c, 0, 0, -c, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const auto build = [&](CTriangleMesh& m) {
        BuildCube(m, CVec3(0, 0, 0), CVec3(a, a, 10));
        m.SetMatrix(turned);
        m.UpdateDerivedData();
    };
    using Edit = std::function<bool(CTriangleMesh&)>;
    const double entryBeyond[16] = {c, c, 0, 0, -c, c, 0, 0, 0, 0, 1, 0, 2e15, 0, 0, 1};
    double identity[16];
    MatIdentity(identity);
    struct Case {
        const char* name;
        Edit edit;
        bool refused;
    } const cases[] = {
        {"move a little", [](CTriangleMesh& m) { return m.Translate(CVec3(1, 0, 0)); }, false},
        {"scale the object positions beyond",
         [](CTriangleMesh& m) { return m.Scale(CVec3(0, 0, 0), CVec3(1e20, 1e20, 1e20)); }, true},
        {"scale x by 2", [](CTriangleMesh& m) { return m.Scale(CVec3(0, 0, 0), CVec3(2, 1, 1)); }, true},
        {"a placement entry beyond", [&](CTriangleMesh& m) { return m.ChangePlacement(entryBeyond); }, true},
        {"turn back within", [&](CTriangleMesh& m) { return m.ChangePlacement(identity); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedUserInterface ui;
        CTriangleMesh m;
        build(m);
        ASSERT_EQ(m.CoordinateLimitLevel(), MeshLimit::Reopens);
        CTriangleMesh first;
        ASSERT_EQ(ReadBackThroughProjectBlock(m, first), 0) << "the mesh block takes it";
        const SavedMeshState before = SavedMeshState::Of(m);
        if (k.refused) ui.ExpectMessage("beyond the largest coordinate that project and scan files can hold (1e+15 mm)");
        EXPECT_EQ(k.edit(m), !k.refused);
        if (k.refused) EXPECT_TRUE(SavedMeshState::Of(m) == before) << "the scan stays as it was";
        else EXPECT_EQ(ui.Messages().size(), 0u) << ui.LastMessage();
        CTriangleMesh back;
        EXPECT_EQ(ReadBackThroughProjectBlock(m, back), 0) << ui.LastMessage();
    }
}

// What the limit covers: each of the 16 placement entries, each object position, each placed
// position; exactly the limit is inside, anything beyond or not a number outside.
TEST(CTriangleMesh, FitsCoordinateLimitCoversEntriesObjectAndPlacedPositions)
{
    CTriangleMesh m;
    BuildCube(m, CVec3(0, 0, 0), CVec3(10, 10, 10));
    double I[16];
    MatIdentity(I);
    struct Case {
        const char* name;
        int entry;      // entry of the identity set to value, -1 none
        double value;
        CVec3 corner;   // position of vertex 7
        CVec3 others;   // position of every other vertex
        bool fits;
    };
    const CVec3 o(0, 0, 0);
    const Case cases[] = {
        {"identity", -1, 0, CVec3(10, 10, 10), o, true},
        {"object x at the limit", -1, 0, CVec3(Limit, 10, 10), o, true},
        {"object z beyond", -1, 0, CVec3(10, 10, -Limit - 1), o, false},
        {"object y not a number", -1, 0, CVec3(10, NAN, 10), o, false},
        {"translation at the limit, placed beyond", 12, Limit, CVec3(10, 10, 10), o, false},
        {"translation at the limit, placed onto it", 12, Limit, CVec3(0, 10, 10), o, true},
        {"translation entry beyond, every point placed inside", 13, 2e15, CVec3(10, -Limit, 10),
         CVec3(0, -Limit, 0), false},
        {"translation entry at the limit, every point placed inside", 13, Limit, CVec3(10, -Limit, 10),
         CVec3(0, -Limit, 0), true},
        {"scale entry beyond", 10, 2e15, CVec3(10, 10, 0), o, false},
        {"bottom row entry beyond", 3, 2e15, CVec3(10, 10, 10), o, false},
        {"scale entry at the limit, placed at 1e16", 0, Limit, CVec3(10, 10, 10), o, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double M[16];
        std::memcpy(M, I, sizeof M);
        if (c.entry >= 0) M[c.entry] = c.value;
        for (int i = 0; i < 7; ++i) m.SetVertexPos(i, c.others);
        m.SetVertexPos(7, c.corner);
        EXPECT_EQ(m.FitsCoordinateLimit(M), c.fits);
        // The same as candidate positions, with the mesh's own ones out of the way.
        std::vector<CVec3> candidate(8, c.others);
        candidate[7] = c.corner;
        for (int i = 0; i < 8; ++i) m.SetVertexPos(i, CVec3(1, 1, 1));
        EXPECT_EQ(m.FitsCoordinateLimit(M, candidate.data()), c.fits) << "candidate positions";
    }
}
