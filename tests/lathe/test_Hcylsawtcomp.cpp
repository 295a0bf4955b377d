// Saw-blade compensation: the blade's contact by hand, the search structure against testing
// every face, and dense samples of a mesh that must stay outside the placed blade and below its
// gouge box, for both blade directions.

#include "lathe/Hcylsawtcomp.h"

#include "TriMesh/CTriangleMesh.h"
#include "lathe/Cnc.h"
#include "lathe/Hcyltcomp.h"
#include "tests/lathe/CompTestKit.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <numeric>
#include <vector>

using namespace comptest;

namespace {

struct SawCase {
    const char* name;
    double W, Rs, angle;
    bool gouge;
    double gougeWidth, gougeLength, gougeHeight;
};

const SawCase kSaws[] = {
    {"groove blade", 3.0, 30.0, 0.0, false, 0, 0, 0},
    {"blade along Z", 3.0, 30.0, 90.0, false, 0, 0, 0},
    // The gouge box is smaller than the blade: the blade must still meet every face it reaches.
    {"groove blade, small box", 3.0, 30.0, 0.0, true, 4.0, 10.0, 12.0},
    {"blade along Z, small box", 3.0, 30.0, 90.0, true, 4.0, 10.0, 12.0},
    // A box wider than the blade.
    {"groove blade, wide box", 2.0, 10.0, 0.0, true, 30.0, 40.0, 6.0},
};

class Hcylsawtcomp : public ::testing::Test {
protected:
    ScriptedUserInterface ui;
    Cnc tool;
    void TearDown() override
    {
        FreeCylSawComp();
        SetCompSupports(nullptr, 0);
    }
    void Prepare(const SawCase& s, double stop, const CTriangleMesh& mesh)
    {
        FreeCylSawComp();
        tool.sawAngle = s.angle;
        tool.gougeCheck = s.gouge ? 1 : 0;
        tool.gougeWidth = s.gougeWidth;
        tool.gougeLength = s.gougeLength;
        tool.gougeHeight = s.gougeHeight;
        tool.stopRadius = stop;
        ASSERT_EQ(SetupCylSawComp(s.W, s.Rs, tool, &mesh), 0);
        ASSERT_EQ(BuildSawSearchBuckets(), 0);
    }
};

// The definition: every face, the supports, then the gouge box over every face.
double EveryFace(double V, double Z, const std::vector<int32_t>& all)
{
    const SAW_GEOMETRY g = SawGeometry();
    const CCylSearchBuckets& b = SawBuckets();
    double rho = g.stop;
    const double sV = std::sin(V), cV = std::cos(V);
    for (int32_t f : all) {
        const COMP_FACE& F = b.Face(f);
        double a[3], z[3], c[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = F.x[k] * sV - F.y[k] * cV;
            z[k] = F.z[k] - Z;
            c[k] = F.x[k] * cV + F.y[k] * sV;
        }
        const double ar = g.axialReach, lr = g.lateralReach;
        if ((z[0] <= -ar && z[1] <= -ar && z[2] <= -ar) || (z[0] >= ar && z[1] >= ar && z[2] >= ar)) continue;
        if ((a[0] <= -lr && a[1] <= -lr && a[2] <= -lr) || (a[0] >= lr && a[1] >= lr && a[2] >= lr)) continue;
        if (c[0] > rho || c[1] > rho || c[2] > rho) {
            const double v = -SawTriangleContact(CVec3(a[0], z[0], c[0]), CVec3(a[1], z[1], c[1]), CVec3(a[2], z[2], c[2]));
            if (v > rho) rho = v;
        }
    }
    if (g.gouge) rho = SawGougeRadius(all.data(), all.data() + all.size(), V, Z, rho);
    return rho;
}

// How deep the blade (tip at radius R) and its gouge box reach into the samples.
struct SawPenetration {
    double blade = -1e300, box = -1e300, nearest = 1e300;
};
SawPenetration Penetrate(const std::vector<CVec3>& samples, double V, double R, double Z)
{
    const SAW_GEOMETRY g = SawGeometry();
    SawPenetration p;
    const double s = std::sin(V), c = std::cos(V);
    for (const CVec3& q : samples) {
        const double a = q.x * s - q.y * c, b = q.z - Z, rad = q.x * c + q.y * s - R;
        const double a2 = g.cosb * a + g.sinb * b, b2 = -g.sinb * a + g.cosb * b;
        if (std::fabs(b2) <= g.W / 2 && std::fabs(a2) < g.Rs) {
            // Inside the disc when closer than Rs to its centre at Rs above the tip.
            const double depth = g.Rs - std::hypot(a2, rad - g.Rs);
            p.blade = std::max(p.blade, depth);
            p.nearest = std::min(p.nearest, -depth);
        }
        if (g.gouge && std::fabs(a) <= g.gougeLateral && std::fabs(b) <= g.gougeAxial)
            p.box = std::max(p.box, rad - g.gougeHeight);
    }
    return p;
}

} // namespace

TEST_F(Hcylsawtcomp, DiscOverASegmentByHand)
{
    // A level segment under the blade centre touches at the disc's lowest point.
    EXPECT_DOUBLE_EQ(DiscSegmentContact(10.0, -1.0, 4.0, 1.0, 4.0), -10.0 - 4.0);
    EXPECT_DOUBLE_EQ(DiscSegmentContact(10.0, 1.0, 4.0, -1.0, 4.0), -10.0 - 4.0);
    // Beyond Rs - 0.001 on either side: no contact.
    EXPECT_EQ(DiscSegmentContact(10.0, 9.9995, 0.0, 12.0, 5.0), COMP_NO_CONTACT);
    EXPECT_EQ(DiscSegmentContact(10.0, -12.0, 0.0, -9.9995, 5.0), COMP_NO_CONTACT);
    // A segment off to the side: its nearer end.
    EXPECT_DOUBLE_EQ(DiscSegmentContact(10.0, 6.0, 1.0, 8.0, 1.0), -std::sqrt(100.0 - 36.0) - 1.0);
    // Sloped like the disc at 45 degrees: tangent at x = Rs / sqrt(2).
    const double v = DiscSegmentContact(10.0, 0.0, 0.0, 9.0, 9.0);
    EXPECT_NEAR(v, -10.0 / std::sqrt(2.0) - 10.0 / std::sqrt(2.0), 1e-12);
}

TEST_F(Hcylsawtcomp, BladeOverATriangleByHand)
{
    CTriangleMesh none;
    Prepare(kSaws[0], 0.0, none); // W 3, Rs 30, tilt 0: the blade is the slab |b| <= 1.5
    // A triangle wholly beside the slab cannot be touched.
    EXPECT_EQ(SawTriangleContact(CVec3(-1, 2, 5), CVec3(1, 2, 5), CVec3(0, 4, 9)), COMP_NO_CONTACT);
    EXPECT_EQ(SawTriangleContact(CVec3(-1, -2, 5), CVec3(1, -2, 5), CVec3(0, -4, 9)), COMP_NO_CONTACT);
    // A level face across the blade: clearance -c (the tip lands on it).
    EXPECT_DOUBLE_EQ(SawTriangleContact(CVec3(-5, -5, 7), CVec3(5, -5, 7), CVec3(0, 5, 7)), -7.0);
    // A face whose section with the slab is a single edge: both orders give the same.
    const double one = SawTriangleContact(CVec3(-2, 1.5, 6), CVec3(2, 1.5, 6), CVec3(0, 6, 9));
    const double two = SawTriangleContact(CVec3(2, 1.5, 6), CVec3(-2, 1.5, 6), CVec3(0, 6, 9));
    EXPECT_DOUBLE_EQ(one, two);
    EXPECT_DOUBLE_EQ(one, -6.0);
}

TEST_F(Hcylsawtcomp, PointInTriangleChoosesItsPlane)
{
    const CVec3 A(0, 0, 0), B(4, 0, 0), C(0, 4, 0);
    EXPECT_TRUE(PointInTriangle(A, B, C, CVec3(0, 0, 1), CVec3(1, 1, 0)));
    EXPECT_FALSE(PointInTriangle(A, B, C, CVec3(0, 0, 1), CVec3(3, 3, 0)));
    const CVec3 D(0, 0, 0), E(0, 4, 0), F(0, 0, 4);
    EXPECT_TRUE(PointInTriangle(D, E, F, CVec3(1, 0, 0), CVec3(0, 1, 1)));
    EXPECT_FALSE(PointInTriangle(D, E, F, CVec3(1, 0, 0), CVec3(0, -1, 1)));
}

TEST_F(Hcylsawtcomp, BucketsGiveBitForBitTheResultOfEveryFace)
{
    CTriangleMesh mesh;
    BuildBust(mesh, 60, 40, 120.0);
    std::vector<int32_t> all(static_cast<std::size_t>(mesh.FaceCount()));
    std::iota(all.begin(), all.end(), 0);
    for (const SawCase& s : kSaws) {
        for (double stop : {0.0, 45.0}) {
            Prepare(s, stop, mesh);
            int contacts = 0;
            for (int i = 0; i < 29; ++i)
                for (int j = 0; j < 17; ++j) {
                    const double V = -3.0 + i * 0.4567;
                    const double Z = -5.0 + j * 8.1;
                    const double got = CylSawCompRadius(V, Z);
                    const double want = EveryFace(V, Z, all);
                    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                        << s.name << " stop " << stop << " V " << V << " Z " << Z << ": " << got << " vs " << want;
                    if (got > stop) ++contacts;
                }
            EXPECT_GT(contacts, 40) << s.name;
        }
    }
}

TEST_F(Hcylsawtcomp, SearchStructureReachesAlongTheAxisAsFarAsTheBladeOrItsBox)
{
    CTriangleMesh mesh;
    BuildBust(mesh, 60, 40, 120.0);
    // Half the blade's width across a groove blade, its radius along Z, or half the box's side
    // along the axis where that is more.
    const double want[] = {1.5, 30.0, 2.0, 30.0, 15.0};
    static_assert(std::size(want) == std::size(kSaws));
    for (std::size_t i = 0; i < std::size(kSaws); ++i) {
        Prepare(kSaws[i], 0.0, mesh);
        EXPECT_NEAR(SawBuckets().AxialReach(), want[i], 1e-12) << kSaws[i].name;
        EXPECT_NEAR(SawBuckets().SliceHeight(), 2 * want[i], 1e-12) << kSaws[i].name;
        FreeCylSawComp();
    }
}

TEST_F(Hcylsawtcomp, NoMeshPointInsideTheBladeOrItsBox)
{
    CTriangleMesh mesh;
    BuildBust(mesh, 72, 40, 120.0);
    const std::vector<CVec3> samples = SampleMesh(mesh, 8);
    for (const SawCase& s : kSaws) {
        Prepare(s, 5.0, mesh);
        int boxDecides = 0;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 6; ++j) {
                const double V = 0.1 + i * 0.77;
                const double Z = 10.0 + j * 19.0;
                const double rho = CylSawCompRadius(V, Z);
                const SawPenetration p = Penetrate(samples, V, rho, Z);
                EXPECT_LE(p.blade, 1e-7) << s.name << " V " << V << " Z " << Z;
                if (s.gouge) {
                    EXPECT_LE(p.box, 1e-7) << s.name << " V " << V << " Z " << Z;
                    if (p.box > -1e-6) ++boxDecides;
                }
                // It touches: the blade or the box meets the mesh.
                EXPECT_TRUE(p.nearest <= 0.6 || (s.gouge && p.box > -0.6)) << s.name << " V " << V << " Z " << Z;
            }
        if (s.gouge && s.gougeWidth > 20) {
            EXPECT_GT(boxDecides, 0) << s.name;
        }
    }
}

TEST_F(Hcylsawtcomp, GougeBoxRaisesTheBladeOverAHighPoint)
{
    // A level plate at radius 20 with a post rising to radius 40 beside the blade: the box
    // (height 12) must stand over the post: 40 - 12.
    CTriangleMesh mesh;
    BuildCube(mesh, CVec3(18, -20, 0), CVec3(20, 20, 40), false);
    BuildCube(mesh, CVec3(20, 3, 18), CVec3(40, 4, 19), false);
    mesh.UpdateTriangleList();
    mesh.UpdateDerivedData();
    SawCase s{"box", 2.0, 10.0, 0.0, false, 0, 0, 0};
    Prepare(s, 0.0, mesh);
    EXPECT_DOUBLE_EQ(CylSawCompRadius(0.0, 10.0), 20.0);
    s.gouge = true;
    s.gougeWidth = 20.0;  // axial half 10 (tilt 0)
    s.gougeLength = 10.0; // lateral half 5
    s.gougeHeight = 12.0;
    Prepare(s, 0.0, mesh);
    EXPECT_DOUBLE_EQ(CylSawCompRadius(0.0, 10.0), 40.0 - 12.0);
    EXPECT_DOUBLE_EQ(CylSawCompRadius(0.0, 35.0), 20.0); // the post is outside the box here
}
