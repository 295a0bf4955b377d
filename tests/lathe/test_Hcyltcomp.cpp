// Milling-tool compensation, checked from outside: the search structure against testing every
// face, a ball end against the exact distance to analytic meshes, and every tool shape against
// dense samples of a mesh (no sample may lie inside the placed tool).

#include "lathe/Hcyltcomp.h"

#include "TriMesh/CTriangleMesh.h"
#include "lathe/Tooldefinition.h"
#include "tests/lathe/CompTestKit.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace comptest;

namespace {

struct ToolCase {
    const char* name;
    std::function<T_TOOLPROFILE()> build;
};

std::vector<ToolCase> Tools()
{
    return {
        {"ball 8", [] { return BuildBallEndProfile(4.0, 0.0, 0.05); }},
        {"ball 8 m0.5", [] { return BuildBallEndProfile(4.0, 0.5, 0.05); }},
        {"bull nose 10 r1", [] { return BuildBullNoseProfile(5.0, 1.0, 0.0, 0.05); }},
        {"flat 6", [] { return BuildFlatEndProfile(3.0, 0.0); }},
        {"conic flat", [] { return BuildConicFlatProfile(4.0, 1.0, 10.0, 0.0); }},
        {"engraving", [] { return BuildConicFlatProfile(3.0, 0.1, 8.0, 0.0); }},
        {"conic ball", [] { return BuildConicBallProfile(1.0, 4.0, 12.0, 0.0, 0.05); }},
        {"conic bull nose", [] { return BuildConicBullNoseProfile(5.0, 2.0, 0.5, 8.0, 0.0, 0.05); }},
        {"core drill", [] { return BuildCoreDrillProfile(2.0); }},
        {"ball 4 gouge", [] { return AddGougeCheckToProfile(BuildBallEndProfile(2.0, 0.0, 0.05), 6.0, 8.0); }},
        {"bull nose gouge", [] { return AddGougeCheckToProfile(BuildBullNoseProfile(3.0, 1.0, 0.0, 0.05), 5.0, 9.0); }},
    };
}

Outline OutlineOf(const T_TOOLPROFILE& p)
{
    Outline o;
    for (int i = 0; i < p.count; ++i) {
        o.r.push_back(p.radius[i]);
        o.h.push_back(p.height[i]);
    }
    return o;
}

class Hcyltcomp : public ::testing::Test {
protected:
    ScriptedUserInterface ui;
    void TearDown() override
    {
        FreeCylToolComp();
        SetCompSupports(nullptr, 0);
        FreeToolProfile();
    }
    static void Prepare(const T_TOOLPROFILE& p, double stop, const CTriangleMesh& mesh)
    {
        FreeCylToolComp();
        ASSERT_GT(p.count, 1);
        ASSERT_EQ(SetupCylToolComp(p, stop, &mesh), 0);
        ASSERT_EQ(BuildCylSearchBuckets(), 0);
        ASSERT_TRUE(CylToolCompBuilt());
    }
};

// The compensated radius by its definition: every face of the mesh (read through the mesh's
// own accessors), then the supports.
double EveryFace(const CTriangleMesh& mesh, double V, double Z, double stop, double reach,
                 const std::vector<COMP_SUPPORT>& supports)
{
    double rho = stop;
    const double sV = std::sin(V), cV = std::cos(V);
    for (int f = 0; f < mesh.FaceCount(); ++f) {
        if (std::fabs(mesh.TransformVector(mesh.GetFaceNormal(f)).z) == 1.0) continue;
        double a[3], b[3], c[3];
        for (int k = 0; k < 3; ++k) {
            const CVec3 p = Placed(mesh, f, k);
            a[k] = p.x * sV - p.y * cV;
            b[k] = p.z - Z;
            c[k] = p.x * cV + p.y * sV;
        }
        if (b[0] <= -reach && b[1] <= -reach && b[2] <= -reach) continue;
        if (b[0] >= reach && b[1] >= reach && b[2] >= reach) continue;
        if (a[0] <= -reach && a[1] <= -reach && a[2] <= -reach) continue;
        if (a[0] >= reach && a[1] >= reach && a[2] >= reach) continue;
        if (c[0] > rho || c[1] > rho || c[2] > rho) {
            const double v =
                -ToolTriangleContact(CVec3(a[0], b[0], c[0]), CVec3(a[1], b[1], c[1]), CVec3(a[2], b[2], c[2]));
            if (v > rho) rho = v;
        }
    }
    for (const COMP_SUPPORT& s : supports) {
        const double v = -ToolTriangleContact(CVec3(s.a.x, s.a.y - Z, s.a.z), CVec3(s.b.x, s.b.y - Z, s.b.z),
                                              CVec3(s.c.x, s.c.y - Z, s.c.z));
        if (v > rho) rho = v;
    }
    return rho;
}

bool SameBits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// A bust turned and moved by its placement, a sphere off the axis and a tilted plane crossing
// the axis: every kind of face position the buckets must get right.
struct MeshCase {
    const char* name;
    std::function<void(CTriangleMesh&)> build;
};
std::vector<MeshCase> Meshes()
{
    return {
        {"placed bust",
         [](CTriangleMesh& m) {
             BuildBust(m, 60, 40, 120.0);
             double M[16] = {std::cos(0.3), std::sin(0.3), 0, 0, -std::sin(0.3), std::cos(0.3), 0, 0,
                             0, 0, 1, 0, 0.7, -0.4, 15.0, 1};
             m.SetMatrix(M);
             m.UpdateDerivedData();
         }},
        {"sphere off the axis", [](CTriangleMesh& m) { BuildSphere(m, CVec3(12, -5, 30), 20.0, 40, 20); }},
        {"tilted plane through the axis",
         [](CTriangleMesh& m) {
             BuildHeightField(m, CVec3(-30, -30, 0), 30, 30, 2.0, 2.0,
                              [](double x, double y) { return 20.0 + 0.4 * x + 0.2 * y + 3 * std::sin(x / 5); });
         }},
        {"box", [](CTriangleMesh& m) { BuildCube(m, CVec3(-10, 5, 0), CVec3(25, 30, 40)); }},
    };
}

} // namespace

TEST_F(Hcyltcomp, BucketsGiveBitForBitTheResultOfEveryFace)
{
    const auto tools = Tools();
    for (const MeshCase& mc : Meshes()) {
        CTriangleMesh mesh;
        mc.build(mesh);
        const CVec3 lo = mesh.GetBoxMin(), hi = mesh.GetBoxMax();
        for (const ToolCase& tc : {tools[0], tools[2], tools[3], tools[7], tools[9]}) {
            for (double stop : {0.0, 22.0}) {
                std::vector<COMP_SUPPORT> supports;
                if (stop > 0) {
                    supports.push_back({CVec3(0, hi.z - 10, 15), CVec3(1, hi.z + 60, 15), CVec3(-1, hi.z + 60, 15)});
                }
                SetCompSupports(supports.data(), static_cast<int>(supports.size()));
                Prepare(tc.build(), stop, mesh);
                const double reach = ToolReach();
                int contacts = 0;
                for (int i = 0; i < 19; ++i)
                    for (int j = 0; j < 11; ++j) {
                        const double V = -7.0 + i * 1.0873;
                        const double Z = lo.z - 6.0 + (hi.z - lo.z + 12.0) * j / 10.0;
                        const double got = CylToolCompRadius(V, Z);
                        const double want = EveryFace(mesh, V, Z, stop, reach, supports);
                        ASSERT_TRUE(SameBits(got, want))
                            << mc.name << ", " << tc.name << ", stop " << stop << ": V " << V << " Z " << Z
                            << " got " << got << " want " << want;
                        if (got > stop) ++contacts;
                    }
                EXPECT_GT(contacts, 15) << mc.name << ", " << tc.name;
            }
        }
    }
}

TEST_F(Hcyltcomp, BucketsHoldOnlyTheNeighbourhoodOfEachSector)
{
    CTriangleMesh mesh;
    BuildBust(mesh, 200, 150, 250.0);
    Prepare(BuildBallEndProfile(4.0, 0.0, 0.05), 0.0, mesh);
    const CCylSearchBuckets& b = CylToolBuckets();
    EXPECT_EQ(b.Slices(), static_cast<int>((mesh.GetBoxMax().z - mesh.GetBoxMin().z) / 8.0) + 1);
    EXPECT_EQ(b.AxialReach(), 4.0); // the ball's radius, above and below the slice
    // Each face lies in a few slices and sectors, never in the sectors across the axis.
    const double perFace = double(b.Entries()) / mesh.FaceCount();
    EXPECT_GT(perFace, 1.0);
    EXPECT_LT(perFace, 8.0);
}

TEST_F(Hcyltcomp, BallEndTouchesASphereWithinTheChordError)
{
    CTriangleMesh mesh;
    BuildSphere(mesh, CVec3(0, 0, 50), 30.0, 96, 48);
    for (double m : {0.0, 0.4}) {
        const double R = 4.0;
        Prepare(BuildBallEndProfile(R, m, 0.05), 0.0, mesh);
        for (int i = 0; i < 12; ++i)
            for (int j = 0; j < 9; ++j) {
                const double V = -1.0 + i * 0.61;
                const double Z = 18.0 + j * 8.0;
                // The emitted radius adds the material left back; the real ball's centre lies R
                // above that tip and must stand R + m from the mesh.
                const double tip = CylToolCompRadius(V, Z) + m;
                const CVec3 centre((tip + R) * std::cos(V), (tip + R) * std::sin(V), Z);
                const double d = MeshDistance(mesh, centre);
                EXPECT_LE(d, R + m + 1e-9) << "V " << V << " Z " << Z;
                EXPECT_GE(d, R + m - 0.05 - 1e-9) << "V " << V << " Z " << Z;
            }
    }
}

TEST_F(Hcyltcomp, BallEndOnAPrismFacetLandsWhereThePlaneSays)
{
    // A hexagonal prism: its facets face the angles 30 + 60 k degrees at the apothem a.
    CTriangleMesh mesh;
    BuildCylinder(mesh, 30.0, 0.0, 100.0, 6, 4, true);
    const double a = 30.0 * std::cos(kPi / 6);
    const double R = 4.0;
    Prepare(BuildBallEndProfile(R, 0.0, 0.05), 0.0, mesh);
    for (int k = 0; k < 6; ++k) {
        const double facing = kPi / 6 + k * kPi / 3;
        // Straight at the facet the tip lands on the plane.
        EXPECT_NEAR(CylToolCompRadius(facing, 50.0), a, 1e-9);
        EXPECT_NEAR(CylToolCompRadius(facing + 2 * kPi, 37.0), a, 1e-9);
        // At an angle the ball is tangent to the plane: (rho + R) cos(delta) = a + R; the chords
        // of the outline may let it sink by at most the chord error.
        for (double delta : {0.05, -0.09, 0.15}) {
            const double want = (a + R) / std::cos(delta) - R;
            const double got = CylToolCompRadius(facing + delta, 60.0);
            EXPECT_LE(got, want + 1e-9);
            EXPECT_GE(got, want - 0.05 / std::cos(delta) - 1e-9);
        }
    }
}

TEST_F(Hcyltcomp, BallEndOnACylinderAndPastItsEnd)
{
    CTriangleMesh mesh;
    BuildCylinder(mesh, 25.0, 0.0, 100.0, 128, 10, true);
    const double R = 4.0;
    Prepare(BuildBallEndProfile(R, 0.0, 0.05), 3.0, mesh);
    for (double Z : {10.0, 45.5, 90.0, 99.0, 101.0, 102.5, 103.9, -3.0}) {
        for (double V : {0.0, 1.234, 4.0, -2.5}) {
            const double tip = CylToolCompRadius(V, Z);
            ASSERT_GT(tip, 3.0) << "Z " << Z;
            const CVec3 centre((tip + R) * std::cos(V), (tip + R) * std::sin(V), Z);
            const double d = MeshDistance(mesh, centre);
            EXPECT_LE(d, R + 1e-9) << "V " << V << " Z " << Z;
            EXPECT_GE(d, R - 0.05 - 1e-9) << "V " << V << " Z " << Z;
        }
    }
    // Beyond the reach of the ball past either end only the stop radius holds it.
    EXPECT_EQ(CylToolCompRadius(0.5, 104.01), 3.0);
    EXPECT_EQ(CylToolCompRadius(0.5, -4.01), 3.0);
}

TEST_F(Hcyltcomp, NoMeshPointLiesInsideAnyToolShape)
{
    CTriangleMesh mesh;
    BuildBust(mesh, 72, 40, 120.0);
    const std::vector<CVec3> samples = SampleMesh(mesh, 8);
    for (const ToolCase& tc : Tools()) {
        const T_TOOLPROFILE profile = tc.build();
        ASSERT_GT(profile.count, 1) << tc.name;
        const Outline tool = OutlineOf(profile);
        Prepare(profile, 5.0, mesh);
        int touched = 0;
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 7; ++j) {
                const double V = 0.05 + i * 0.71;
                const double Z = 8.0 + j * 17.3;
                const double rho = CylToolCompRadius(V, Z);
                const Penetration p = ToolPenetration(samples, tool, V, rho, Z);
                EXPECT_LE(p.deepest, 1e-7) << tc.name << " V " << V << " Z " << Z << " rho " << rho;
                if (rho > 5.0) {
                    // It touches: some sample comes close (samples are about 0.5 mm apart).
                    EXPECT_LE(p.nearest, 0.6) << tc.name << " V " << V << " Z " << Z;
                    ++touched;
                }
            }
        EXPECT_GT(touched, 40) << tc.name;
    }
}

TEST_F(Hcyltcomp, GougeHolderIsFoundBehindTheBallContact)
{
    // A steep flank rises away from where the ball touches; the holder disc (radius 8 at height
    // 6 over the tip) reaches the plateau behind it before the ball can touch the flank.
    CTriangleMesh mesh;
    BuildRadial(mesh, 90, 120, 60.0, [](double, double z) {
        return z <= 25.0 ? 30.0 : (z <= 31.0 ? 30.0 + 2.5 * (z - 25.0) : 45.0);
    });
    const T_TOOLPROFILE p = AddGougeCheckToProfile(BuildBallEndProfile(2.0, 0.0, 0.05), 6.0, 8.0);
    Prepare(p, 0.0, mesh);
    // On a vertex column the plateau lies at radius 45 within the holder: 45 - 6.
    EXPECT_NEAR(CylToolCompRadius(0.0, 25.0), 39.0, 1e-9);
    const std::vector<CVec3> samples = SampleMesh(mesh, 6);
    const Outline tool = OutlineOf(p);

    // One large face rising 2.5 mm per mm along the axis, every edge starting at the ball: the
    // clearance along an edge falls in the ball, rises up the step to the holder and falls
    // again under the holder disc. The holder's rim over the face decides: 30 + 2.5 (8 + 1) - 6.
    EXPECT_NEAR(SegmentContact(CVec3(0, 0, 30), CVec3(0, 10, 55)), 6.0 - 50.0, 1e-9);
    CTriangleMesh face;
    face.AddVertex(30, 1, 24);
    face.AddVertex(30, -1, 24);
    face.AddVertex(57.5, 0, 35);
    face.AddFace(0, 1, 2);
    face.UpdateTriangleList();
    face.UpdateDerivedData();
    Prepare(p, 0.0, face);
    EXPECT_NEAR(CylToolCompRadius(0.0, 25.0), 46.5, 1e-9);
    EXPECT_LE(ToolPenetration(SampleMesh(face, 40), tool, 0.0, CylToolCompRadius(0.0, 25.0), 25.0).deepest, 1e-7);
    Prepare(p, 0.0, mesh);
    for (double V : {0.0, 0.03, 1.0})
        for (double Z : {20.0, 24.0, 25.0, 26.5}) {
            const double rho = CylToolCompRadius(V, Z);
            EXPECT_LE(ToolPenetration(samples, tool, V, rho, Z).deepest, 1e-7) << "V " << V << " Z " << Z;
        }
}

TEST_F(Hcyltcomp, EdgeCasesOfTheSearchStructure)
{
    CTriangleMesh mesh;
    BuildCube(mesh, CVec3(20, -5, 0), CVec3(30, 5, 50)); // a block on the +x side only
    Prepare(BuildBallEndProfile(3.0, 0.0, 0.05), 7.5, mesh);
    // Nothing at the other side: the stop radius.
    EXPECT_EQ(CylToolCompRadius(kPi, 25.0), 7.5);
    // The tool comes from outside: the block's outer face at x = 30 is met straight on.
    EXPECT_NEAR(CylToolCompRadius(0.0, 25.0), 30.0, 1e-12);
    // Z below and above the mesh use the first and the last slice.
    const CCylSearchBuckets& b = CylToolBuckets();
    EXPECT_EQ(b.SliceOf(-100.0), 0);
    EXPECT_EQ(b.SliceOf(1e9), b.Slices() - 1);
    // Below the block the ball's flank rests on its lower edge, 2 mm off the tool axis.
    const double edge = 30.0 - 3.0 + std::sqrt(9.0 - 4.0);
    EXPECT_LE(CylToolCompRadius(0.0, -2.0), edge + 1e-12);
    EXPECT_GE(CylToolCompRadius(0.0, -2.0), edge - 0.05);
    // V = -0.1 is 6.183185308; 2 pi itself falls into the last sector.
    EXPECT_EQ(CCylSearchBuckets::SectorOf(-0.1), CCylSearchBuckets::SectorOf(6.183185308));
    EXPECT_EQ(CCylSearchBuckets::SectorOf(6.283185308), 59);
    EXPECT_EQ(CCylSearchBuckets::SectorOf(0.0), 0);
    EXPECT_EQ(CCylSearchBuckets::SectorOf(1000.0 * 6.283185308 + 0.01), 0);
    EXPECT_EQ(CylToolCompRadius(6.283185308 * 3, 25.0), CylToolCompRadius(0.0, 25.0));
}

TEST_F(Hcyltcomp, ContactGeometryByHand)
{
    ASSERT_TRUE(BuildRingTable(BuildFlatEndProfile(3.0, 0.0)));
    // A flat end over a level segment across its axis: the clearance is minus its height.
    EXPECT_DOUBLE_EQ(SegmentContact(CVec3(-1, 0, 7), CVec3(1, 0, 7)), -7.0);
    // Perpendicular to the tool axis within 0.001 mm: the start of the walk decides.
    EXPECT_NEAR(SegmentContact(CVec3(0, 1, 7), CVec3(0, 2, 7.0005)), -7.0, 1e-12);
    // A segment beyond the reach cannot be touched.
    EXPECT_EQ(SegmentContact(CVec3(-1, 3.5, 7), CVec3(1, 3.5, 7)), COMP_NO_CONTACT);
    // A triangle entirely on one side of the section plane: its edges alone.
    EXPECT_DOUBLE_EQ(ToolTriangleContact(CVec3(1, 0, 2), CVec3(2, 0, 2), CVec3(1.5, 1, 4)), -4.0);
    // A triangle spanning the axis with every edge beyond the reach: its inside counts.
    EXPECT_EQ(SegmentContact(CVec3(-10, -10, 5), CVec3(0, 10, 5)), COMP_NO_CONTACT);
    EXPECT_DOUBLE_EQ(ToolTriangleContact(CVec3(-10, -10, 5), CVec3(10, -10, 5), CVec3(0, 10, 5)), -5.0);

    ASSERT_TRUE(BuildRingTable(BuildBallEndProfile(3.0, 0.0, 0.05)));
    EXPECT_EQ(RingCount(), 6);
    EXPECT_EQ(OutlineHeightAt(0.0), 0.0);
    EXPECT_EQ(OutlineHeightAt(3.0001), COMP_NO_CONTACT);
    // A ball over a plane rising 45 degrees along the axis: tangent where the ball's normal is
    // at 45 degrees, clearance 3 - 3 sqrt(2); the chords may let it sink by their error.
    const double c = ToolTriangleContact(CVec3(-5, -5, -5), CVec3(5, -5, -5), CVec3(0, 5, 5));
    EXPECT_GE(c, 3.0 - 3.0 * std::sqrt(2.0) - 1e-12);
    EXPECT_LE(c, 3.0 - 3.0 * std::sqrt(2.0) + 0.05 * std::sqrt(2.0));
}

TEST_F(Hcyltcomp, NormalPastTheLastRingIsCountedAndClamped)
{
    ASSERT_TRUE(BuildRingTable(BuildBallEndProfile(3.0, 0.0, 0.05)));
    ResetCompOverruns();
    const CVec3 n = HcylTComp(CVec3(10, 0, 0));
    EXPECT_EQ(CompOverruns(), 1);
    EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
    EXPECT_LT(n.z, 0.0);
    HcylTComp(CVec3(1, 0, 0));
    EXPECT_EQ(CompOverruns(), 1);
    ResetCompOverruns();
}

TEST_F(Hcyltcomp, NarrowRingsDoNotEndTheTool)
{
    // A bull nose whose flat bottom is 0.0005 mm wide: read as written the first ring would end
    // the tool at once and nothing would ever be touched.
    CTriangleMesh mesh;
    BuildCylinder(mesh, 20.0, 0.0, 40.0, 64, 4, false);
    const T_TOOLPROFILE p = BuildBullNoseProfile(3.0, 2.9995, 0.0, 0.05);
    ASSERT_GT(p.count, 2);
    Prepare(p, 0.0, mesh);
    const double rho = CylToolCompRadius(0.3, 20.0);
    EXPECT_GT(rho, 19.0);
    EXPECT_LE(ToolPenetration(SampleMesh(mesh, 6), OutlineOf(p), 0.3, rho, 20.0).deepest, 1e-7);
}

TEST_F(Hcyltcomp, SupportHoldsTheToolAtItsRadius)
{
    CTriangleMesh mesh;
    BuildCylinder(mesh, 10.0, 0.0, 50.0, 32, 4, true);
    const COMP_SUPPORT up{CVec3(0, 40, 18), CVec3(1, 150, 18), CVec3(-1, 150, 18)};
    SetCompSupports(&up, 1);
    Prepare(BuildBallEndProfile(3.0, 0.0, 0.05), 0.0, mesh);
    EXPECT_DOUBLE_EQ(CylToolCompRadius(1.0, 100.0), 18.0);
    EXPECT_DOUBLE_EQ(CylToolCompRadius(1.0, 45.0), 18.0);
    // Beside its inner end the ball's flank rests on the support's edge.
    EXPECT_NEAR(CylToolCompRadius(1.0, 38.0), 18.0 - 3.0 + std::sqrt(9.0 - 4.0), 0.05);
    EXPECT_LT(CylToolCompRadius(1.0, 20.0), 11.0);
}
