// Render arrays built without OpenGL: chunk lengths from the driver's limits, three corners and
// three equal normals per face, points mode, meshes without faces, the fast-rendering switch,
// unusable limits and the link to the view's switches.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/MeshRenderArrays.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A flat grid of nx by ny unit squares in the plane z = 0.5, each square split into two faces
// (counter-clockwise seen from +z): 2 * nx * ny faces, (nx + 1) * (ny + 1) vertices.
std::unique_ptr<CTriangleMesh> MakeGrid(int nx, int ny, bool faces = true)
{
    auto m = std::make_unique<CTriangleMesh>();
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            m->AddVertex(i, j, 0.5);
    if (faces) {
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const int a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
                m->AddFace(a, b, d);
                m->AddFace(a, d, c);
            }
    }
    m->UpdateTriangleList();
    m->ComputeFaceNormals();
    return m;
}

std::vector<int> ChunkLengths(const MVec<FVECTOR3>& v)
{
    std::vector<int> out;
    for (int i = 0; i < v.ChunkCount(); ++i)
        out.push_back(v.ChunkLength(i));
    return out;
}

FVECTOR3 At(const MVec<FVECTOR3>& v, int index)
{
    const int length = v.ChunkSize();
    return v.ChunkData(index / length)[index % length];
}

// Records every text written to the hint panel.
class HintRecorder : public ScriptedUserInterface {
public:
    void SetPanelText(int panel, const std::string& text) override
    {
        ScriptedUserInterface::SetPanelText(panel, text);
        if (panel == 5)
            hints.push_back(text);
    }
    std::vector<std::string> hints;
};

// A stand-in for the view record's switches.
struct FakeView {
    static inline bool fast = true;
    static inline int32_t mode = 4;
    static inline int stores = 0;
};

class RenderArrays : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetRenderLimits(3000, 3000);
        FakeView::fast = true;
        FakeView::mode = 4;
        FakeView::stores = 0;
        RENDER_VIEW_LINK link;
        link.Read = [](bool& fast, int32_t& mode) {
            fast = FakeView::fast;
            mode = FakeView::mode;
        };
        link.SetDisplayMode = [](int32_t mode) {
            FakeView::mode = mode;
            ++FakeView::stores;
        };
        SetRenderViewLink(link);
    }
    void TearDown() override
    {
        SetRenderViewLink(RENDER_VIEW_LINK{});
        SetRenderLimits(3000, 3000);
    }
};

} // namespace

TEST(RenderChunkLength, FromTheDriverLimits)
{
    const struct {
        int vertices, indices, expected;
    } cases[] = {
        {3000, 3000, 3000}, {30000, 4096, 4095}, {4096, 30000, 4095}, {5000000, 2000000, 999999},
        {4, 100, 3},        {3, 3, 3},           {2, 100, 0},         {0, 0, 0},
        {-7, 3000, -6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenderChunkLength(c.vertices, c.indices), c.expected)
            << c.vertices << ", " << c.indices;
}

TEST_F(RenderArrays, FacesFillCornersAndNormalsInChunksOfTheLimit)
{
    auto mesh = MakeGrid(50, 30); // 3000 faces
    ASSERT_EQ(mesh->FaceCount(), 3000);
    RENDER_SETTINGS s;
    s.MaxElementsVertices = 30000;
    s.MaxElementsIndices = 4096;
    ASSERT_EQ(BuildRenderArrays(*mesh, s), RENDER_ARRAYS_OK);
    const OPENGL_VECTORS& r = mesh->m_Render;
    EXPECT_EQ(r.Valid, 1);
    EXPECT_EQ(s.DisplayMode, 4);
    EXPECT_EQ(ChunkLengths(r.Triangles), (std::vector<int>{4095, 4095, 810}));
    EXPECT_EQ(ChunkLengths(r.Normals), (std::vector<int>{4095, 4095, 810}));
    EXPECT_EQ(r.Points.Size(), 0) << "points are filled only in points mode";

    // Every face's three corners in corner order, and its normal three times.
    for (int f = 0; f < mesh->FaceCount(); ++f) {
        for (int c = 0; c < 3; ++c) {
            const CVec3 p = mesh->GetFaceVertexPos(f, c);
            const FVECTOR3 t = At(r.Triangles, 3 * f + c);
            ASSERT_EQ(t.x, static_cast<float>(p.x)) << "face " << f << " corner " << c;
            ASSERT_EQ(t.y, static_cast<float>(p.y));
            ASSERT_EQ(t.z, 0.5f);
            const FVECTOR3 n = At(r.Normals, 3 * f + c);
            ASSERT_EQ(n.x, 0.0f);
            ASSERT_EQ(n.y, 0.0f);
            ASSERT_EQ(n.z, 1.0f) << "the grid faces +z";
        }
    }
    // Chunks hold whole triangles, and chunk i of the normals belongs to chunk i of the corners.
    for (int i = 0; i < r.Triangles.ChunkCount(); ++i)
        EXPECT_EQ(r.Triangles.ChunkLength(i) % 3, 0);
}

TEST_F(RenderArrays, NormalsAreTheStoredOnesAsFloats)
{
    auto mesh = std::make_unique<CTriangleMesh>();
    mesh->AddVertex(0, 0, 0);
    mesh->AddVertex(1, 0, 0);
    mesh->AddVertex(0, 1, 1);
    mesh->AddFace(0, 1, 2);
    mesh->UpdateTriangleList();
    mesh->ComputeFaceNormals();
    RENDER_SETTINGS s;
    ASSERT_EQ(BuildRenderArrays(*mesh, s), RENDER_ARRAYS_OK);
    // (1,0,0) x (0,1,1) = (0,-1,1), normalised.
    const float h = static_cast<float>(1.0 / std::sqrt(2.0));
    for (int k = 0; k < 3; ++k) {
        const FVECTOR3 n = At(mesh->m_Render.Normals, k);
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_FLOAT_EQ(n.y, -h);
        EXPECT_FLOAT_EQ(n.z, h);
    }
    const FVECTOR3 c2 = At(mesh->m_Render.Triangles, 2);
    EXPECT_EQ(c2.y, 1.0f);
    EXPECT_EQ(c2.z, 1.0f);
}

TEST_F(RenderArrays, PointsModeFillsOnePointPerVertex)
{
    auto mesh = MakeGrid(60, 60); // 3721 vertices
    RENDER_SETTINGS s;
    s.DisplayMode = 0;
    ASSERT_EQ(BuildRenderArrays(*mesh, s), RENDER_ARRAYS_OK);
    const OPENGL_VECTORS& r = mesh->m_Render;
    EXPECT_EQ(r.Valid, 1);
    EXPECT_EQ(ChunkLengths(r.Points), (std::vector<int>{3000, 721}));
    EXPECT_EQ(r.Triangles.Size(), 0);
    EXPECT_EQ(r.Normals.Size(), 0);
    for (int i = 0; i < mesh->VertexCount(); ++i) {
        const CVec3 p = mesh->GetVertexPos(i);
        const FVECTOR3 q = At(r.Points, i);
        ASSERT_EQ(q.x, static_cast<float>(p.x));
        ASSERT_EQ(q.y, static_cast<float>(p.y));
    }
    EXPECT_TRUE(RenderArraysMatch(*mesh, 0));
    EXPECT_FALSE(RenderArraysMatch(*mesh, 4)) << "points arrays cannot draw faces";
}

TEST_F(RenderArrays, MeshWithoutFacesSwitchesTheViewToPoints)
{
    auto mesh = MakeGrid(3, 3, false);
    HintRecorder ui; // only the hints of the preparation, not those of building the grid
    ASSERT_EQ(mesh->FaceCount(), 0);
    EXPECT_EQ(mesh->PrepareRendering(), 0);
    EXPECT_EQ(FakeView::mode, 0) << "the view's display mode is set to points";
    EXPECT_EQ(FakeView::stores, 1);
    EXPECT_EQ(mesh->m_Render.Points.Size(), 16);
    EXPECT_TRUE(RenderArraysMatch(*mesh, 0));
    EXPECT_EQ(ui.hints, (std::vector<std::string>{"Preparing for rendering...", ""}));
}

TEST_F(RenderArrays, PrepareRenderingFollowsTheViewsSwitches)
{
    HintRecorder ui;
    auto mesh = MakeGrid(4, 4);

    // Shaded: faces are built and the display mode stays.
    EXPECT_EQ(mesh->PrepareRendering(), 0);
    EXPECT_TRUE(RenderArraysMatch(*mesh, 4));
    EXPECT_EQ(FakeView::stores, 0);

    // Points: points are built.
    FakeView::mode = 0;
    EXPECT_EQ(mesh->PrepareRendering(), 0);
    EXPECT_TRUE(RenderArraysMatch(*mesh, 0));
    EXPECT_EQ(mesh->m_Render.Points.Size(), 25);
    EXPECT_EQ(mesh->m_Render.Triangles.Size(), 0);

    // Fast rendering off: nothing is built, no hint is shown.
    mesh->FreeRenderArrays();
    ui.hints.clear();
    FakeView::fast = false;
    FakeView::mode = 4;
    EXPECT_EQ(mesh->PrepareRendering(), 0);
    EXPECT_EQ(mesh->m_Render.Valid, 0);
    EXPECT_EQ(mesh->m_Render.Triangles.ChunkCount(), 0);
    EXPECT_EQ(mesh->m_Render.Points.ChunkCount(), 0);
    EXPECT_TRUE(ui.hints.empty());
}

TEST_F(RenderArrays, UnusableLimitsAreReportedAndLeaveNoArrays)
{
    ScriptedUserInterface ui;
    auto mesh = MakeGrid(2, 2);
    SetRenderLimits(2, 3000);
    ui.ExpectMessage("OpenGL Error: VecLength<=0!");
    EXPECT_EQ(mesh->PrepareRendering(), 1);
    EXPECT_EQ(mesh->m_Render.Valid, 0);
    EXPECT_EQ(mesh->m_Render.Triangles.Size(), 0);

    // Through the derived-data update the program goes on with a usable mesh.
    ui.ExpectMessage("OpenGL Error: VecLength<=0!");
    mesh->UpdateDerivedData();
    EXPECT_EQ(mesh->m_Render.Valid, 0);
    EXPECT_EQ(mesh->FaceCount(), 8);

    // Once the limits are good, the arrays come back.
    SetRenderLimits(3000, 3000);
    mesh->UpdateDerivedData();
    EXPECT_TRUE(RenderArraysMatch(*mesh, 4));
}

TEST_F(RenderArrays, FreeLeavesNoChunk)
{
    auto mesh = MakeGrid(2, 2);
    RENDER_SETTINGS s;
    ASSERT_EQ(BuildRenderArrays(*mesh, s), RENDER_ARRAYS_OK);
    mesh->FreeRenderArrays();
    EXPECT_EQ(mesh->m_Render.Valid, 0);
    EXPECT_EQ(mesh->m_Render.Points.ChunkCount(), 0);
    EXPECT_EQ(mesh->m_Render.Normals.ChunkCount(), 0);
    EXPECT_EQ(mesh->m_Render.Triangles.ChunkCount(), 0);
    EXPECT_FALSE(RenderArraysMatch(*mesh, 4));
    EXPECT_FALSE(RenderArraysMatch(*mesh, 0));
}

TEST_F(RenderArrays, WithoutALinkArraysAreBuiltForShadedFaces)
{
    SetRenderViewLink(RENDER_VIEW_LINK{});
    const RENDER_SETTINGS s = CurrentRenderSettings();
    EXPECT_TRUE(s.FastRendering);
    EXPECT_EQ(s.DisplayMode, 4);
    EXPECT_EQ(s.MaxElementsVertices, 3000);
    auto mesh = MakeGrid(2, 2);
    EXPECT_EQ(mesh->PrepareRendering(), 0);
    EXPECT_TRUE(RenderArraysMatch(*mesh, 4));
}
