// Depth layers of a path compensated over a real mesh, with the links compensated by the
// calculation's own compensation: every point stays on or above the compensated surface and
// within its layer.

#include "lathe/Lathelayer.h"

#include "TriMesh/CTriangleMesh.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "tests/support/EnvScope.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

class LayerCompTest : public ::testing::Test {
protected:
    ScriptedUserInterface ui;
    TempFolder tmp{"kl_layercomp"};
    EnvScope tmpdir{"TMPDIR", tmp.path.string()}; // the layer files go there
    CTriangleMesh mesh;
    Cnc savedCnc;
    T_STRATEGY savedStrategy{};

    void SetUp() override
    {
        savedCnc = CncRecord;
        std::memcpy(&savedStrategy, &Strategy, sizeof(T_STRATEGY));
        SetLayerLinkCompensation(nullptr); // the real compensation

        mesh.EnableCylinderBox();
        BuildSphere(mesh, CVec3(0, 0, 0), 15.0, 48, 24);

        Cnc& c = CncRecord;
        c.SetDefaults();
        c.toolType = 'R';
        c.toolRadius = 3.0;
        c.materialLeft = 0.2;
        c.stopRadius = 2.0;
        c.startHeight = 3.0;
        c.boxStock = 0;
        c.stockAllowance = 5.0;
        c.dataReduction = 0;
        c.finishing = 0;
        c.gougeCheck = 0;
        SetDefaultStrategy(Strategy);
        Strategy.direction = MS_ALONG_V;
        Strategy.stepAlong = 0.5;
        Strategy.stepAcross = 1.0;
        Strategy.layers = 1;
        Strategy.firstSectionOnly = 0;
        Strategy.layerDepth = 4.0;
        Strategy.directionMode = 0;
    }
    void TearDown() override
    {
        EndLayering();
        FreeRadiusComp();
        static_cast<PARM&>(CncRecord) = savedCnc;
        std::memcpy(&Strategy, &savedStrategy, sizeof(T_STRATEGY));
    }
    int LayerFiles() const
    {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(tmp.path))
            if (e.path().filename().string().rfind("VLX", 0) == 0) ++n;
        return n;
    }
};

TEST_F(LayerCompTest, LayersOfACompensatedSphereStayOnTheSurfaceAndInTheirLayers)
{
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    // Passes along V, both ways, at Z = -14 .. 14; the raw path lies far outside.
    DistrVector<DPOLARf3> path;
    const int steps = 90;
    for (int z = -14; z <= 14; ++z)
        for (int i = 0; i <= steps; ++i) {
            const double t = 2.0 * kPi * i / steps;
            const double V = (z % 2 == 0) ? t : 2.0 * kPi - t;
            const unsigned char f = i == 0 ? DP_PASS_START : (i == steps ? DP_PASS_END : 0);
            path.PushBack(DPOLARf3{V, 100.0, static_cast<double>(z), f});
        }
    ASSERT_EQ(RadiusCompSingleJob(path, 0), 0);
    const int compensated = path.Size();
    ASSERT_GT(compensated, 29 * steps);

    const double S = mesh.GetCylBoxMax().x + 5.0;
    ASSERT_EQ(BeginLayerMilling(&mesh, Strategy, CncRecord), 0);
    const int L = LayeringCount();
    const double ld = LayerThickness();
    ASSERT_EQ(L, static_cast<int>(std::ceil((S - 2.0) / 4.0)));
    ASSERT_EQ(LayerToolPath(path), 0);
    EXPECT_EQ(LayerFiles(), 0);

    int layer = -1, links = 0, cut = 0;
    for (int i = 0; i < path.Size(); ++i) {
        const DPOLARf3 p = path.At(i);
        if (p.flags & DP_LAYER_START) ++layer;
        if (p.flags & DP_LINK) ++links;
        if (p.flags & DP_PASS_START) continue; // approach points, start height above the next
        SCOPED_TRACE(i);
        ASSERT_GE(layer, 0);
        ++cut;
        // On or above the compensated surface (the chords of the compensated path are at most
        // one step along the path long, so they may dip a little between their ends).
        EXPECT_GE(double(p.R), CompensatedRadius(p.V, p.Z) + 0.2 - 0.02);
        // Never below the layer's bottom.
        EXPECT_GE(double(p.R), S - (layer + 1) * ld - 1e-9);
    }
    EXPECT_GE(layer, 2);
    EXPECT_LT(layer, L);
    EXPECT_GT(links, 0);
    EXPECT_GT(cut, compensated / 2);
    EXPECT_TRUE(ui.Messages().empty());
}

} // namespace
