// The triangulation applied to a mesh: projection along the scan direction, faces replaced,
// settings, progress texts and ESC.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "TriMesh/CTriangleMesh.h"
#include "core/Progressbar.h"
#include "core/Reg.h"
#include "scan/Delauney/Delauney2D.h"
#include "tests/scan/TriangulationCheck.h"
#include "tests/support/ScriptedUserInterface.h"

using namespace PlanarGeometry;

namespace {

// Keeps both the record order and the corner each face starts at, so a comparison with the result
// fails on a rotated face too, not only on a wrong set of faces.
std::vector<std::array<int, 3>> Faces(const CTriangleMesh& m)
{
    std::vector<std::array<int, 3>> f;
    for (int i = 0; i < m.FaceCount(); ++i) f.push_back({m.GetFaceCorner(i, 0), m.GetFaceCorner(i, 1), m.GetFaceCorner(i, 2)});
    return f;
}

// Counts pumps and reports ESC at pump number `escAt` (1-based); 0 never.
class EscAt : public ScriptedUserInterface {
public:
    // The global progress bar (not the member of the same name): progress text in panel 5.
    explicit EscAt(int at) : m_at(at) { ::AttachProgressBar(nullptr, 4, false, true); }
    // The count is raised before the comparison, so the first call compares 1. ESC is reported on
    // that one call and not again, which lets a test read from Calls() whether work went on after
    // it.
    bool Pump() override { return ++m_calls == m_at; }
    int Calls() const { return m_calls; }
    std::vector<std::string> texts;
    void SetPanelText(int panel, const std::string& text) override
    {
        ScriptedUserInterface::SetPanelText(panel, text);
        // Repeats in a row collapse into one entry and cleared panels are skipped, so texts lists
        // the stages in order, however often each one refreshes its text.
        if (!text.empty() && (texts.empty() || texts.back() != text)) texts.push_back(text);
    }

private:
    int m_at;
    int m_calls = 0;
};

// Empties the settings on both sides of a test, so values set by one test cannot reach the next,
// even when a failed ASSERT returns early.
struct RegGuard {
    RegGuard() { RegClear(); }
    ~RegGuard() { RegClear(); }
};

}   // namespace

TEST(Delauney2DMesh, PlaneBasis)
{
    CVec3 u, v;
    // Worked case: (0, -1, 0) x (1, 0, 0) = (0, 0, 1), so u, v and the normal form a right-handed
    // frame.
    MakePlaneBasis(CVec3(0, 0, 1), u, v);
    EXPECT_EQ(u, CVec3(0, -1, 0));
    EXPECT_EQ(v, CVec3(1, 0, 0));
    std::mt19937_64 rng(1);
    std::normal_distribution<double> g;
    for (int i = 0; i < 200; ++i) {
        // The normal goes in with a random length and is scaled to 1 only afterwards for the
        // checks: the basis must be of unit length for any nonzero input.
        CVec3 n(g(rng), g(rng), g(rng));
        MakePlaneBasis(n, u, v);
        n.Normalize();
        EXPECT_NEAR(Length(u), 1.0, 1e-12);
        EXPECT_NEAR(Length(v), 1.0, 1e-12);
        EXPECT_NEAR(Dot(u, n), 0.0, 1e-12);
        EXPECT_NEAR(Dot(v, n), 0.0, 1e-12);
        EXPECT_NEAR(Dot(CrossProduct(u, v), n), 1.0, 1e-12);   // right-handed
    }
}

TEST(Delauney2DMesh, SquareExampleAndZeroDirection)
{
    RegGuard reg;
    ScriptedUserInterface ui;
    // A zero direction must give the same faces as (0, 0, -1). On the axes u = (0, -1, 0), v = (1,
    // 0, 0) the four vertices fall on (0, 0), (0, 1), (1, 0), (1, 1).
    for (CVec3 dir : {CVec3(0, 0, -1), CVec3(0, 0, 0)}) {
        CTriangleMesh m;
        m.AddVertex(0, 0, 0);
        m.AddVertex(1, 0, 0);
        m.AddVertex(0, -1, 0);
        m.AddVertex(1, -1, 0);
        // Any nonzero flag would do here: it proves that the 0 expected below was written by the
        // triangulation.
        m.SetStateFlag(3);
        ASSERT_EQ(Delauney2DTriangulate(m, dir, 0), 0);
        ASSERT_EQ(m.FaceCount(), 2);
        EXPECT_EQ(Faces(m)[0], (std::array<int, 3>{2, 3, 0}));
        EXPECT_EQ(Faces(m)[1], (std::array<int, 3>{1, 0, 3}));
        EXPECT_EQ(m.GetStateFlag(), 0);
        // Vertex 0 lies on the diagonal 0-3 and belongs to both faces, vertex 1 to one, so the
        // face lists of the vertices must have been rebuilt as well.
        EXPECT_EQ(m.GetVertex(0)->GetFaceList().Size(), 2);
        EXPECT_EQ(m.GetVertex(1)->GetFaceList().Size(), 1);
        // The faces look against the scan direction (0, 0, -1): normals point to +z.
        for (int f = 0; f < 2; ++f) EXPECT_GT(m.GetFaceNormal(f).z, 0.99);
    }
}

TEST(Delauney2DMesh, FacesLookAgainstTheDirectionAndDuplicatesStayUnused)
{
    RegGuard reg;
    ScriptedUserInterface ui;
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> uni(-10, 10);
    const CVec3 dir = CVec3(0.3, -0.5, 0.8).Normalize();
    CVec3 a, b;
    MakePlaneBasis(-dir, a, b);
    CTriangleMesh m;
    std::vector<tricheck::P> plane;
    for (int i = 0; i < 500; ++i) {
        // The relief h runs along dir and vanishes in the projection, leaving (s, t). Over the
        // plane it is single-valued, so every face that is counterclockwise there looks to the
        // same side in space.
        const double s = uni(rng), t = uni(rng), h = 0.05 * std::sin(s) * std::cos(t);
        const CVec3 p = s * a + t * b + h * dir;
        m.AddVertex(p.x, p.y, p.z);
        plane.push_back({s, t});
    }
    // Exact copies, and a point that differs only along the direction.
    for (int i = 0; i < 20; ++i) {
        const CVec3 p = m.GetVertexPos(i * 7);
        m.AddVertex(p.x, p.y, p.z);
    }
    // Trimming could take away the only faces of a border vertex, and the count of used vertices
    // below would then be 0 instead of 1.
    RegSetBool("Triangulate.TrimEdges", false);
    ASSERT_EQ(Delauney2DTriangulate(m, dir, 0), 0);
    // 500 distinct points give 2 * 500 - 2 - b = 998 - b faces with b points on the hull, so the
    // bound holds for up to 97 hull points.
    ASSERT_GT(m.FaceCount(), 900);
    for (int f = 0; f < m.FaceCount(); ++f) EXPECT_LT(Dot(m.GetFaceNormal(f), dir), 0.0) << f;
    for (int i = 0; i < 20; ++i) {
        const int used = (m.GetVertex(i * 7)->GetFaceList().Size() > 0) + (m.GetVertex(500 + i)->GetFaceList().Size() > 0);
        EXPECT_EQ(used, 1) << "exactly one of two equal points is used";
    }
}

TEST(Delauney2DMesh, SettingsDecideTrimmingAndProgressText)
{
    RegGuard reg;
    // A sliver on the border of a square.
    auto build = [](CTriangleMesh& m) {
        // Four of the five points are on the hull, which gives 2 * 5 - 2 - 4 = 4 faces. Face 0, 1,
        // 2 has 4*sqrt(3)*area/perimeter = 0.00173, below the limit of 0.01, and is the one that
        // trimming removes.
        const double pts[][2] = {{0, 0}, {10, 0}, {5, 0.001}, {0, 5}, {10, 5}};
        for (auto& p : pts) m.AddVertex(p[0], p[1], 0);
    };
    {
        EscAt ui(0);
        CTriangleMesh m;
        build(m);
        ASSERT_EQ(Delauney2DTriangulate(m, CVec3(0, 0, -1), 0), 0);
        EXPECT_EQ(m.FaceCount(), 3);   // trimmed by default
        EXPECT_NE(std::find(ui.texts.begin(), ui.texts.end(), "Delauney 2D triangulation..."), ui.texts.end());
    }
    {
        RegSetBool("Triangulate.TrimEdges", false);
        RegSetBool("Triangulation.Robust", true);
        EscAt ui(0);
        CTriangleMesh m;
        build(m);
        ASSERT_EQ(Delauney2DTriangulate(m, CVec3(0, 0, -1), 0), 0);
        EXPECT_EQ(m.FaceCount(), 4);
        // The setting has to arrive in the global predicates object, which the geometric tests
        // share.
        EXPECT_TRUE(DelauneyPredicates.robust);
        EXPECT_NE(std::find(ui.texts.begin(), ui.texts.end(), "Robust Delauney 2D triangulation..."), ui.texts.end());
        EXPECT_NE(std::find(ui.texts.begin(), ui.texts.end(), "Initializing Delauney..."), ui.texts.end());
    }
}

TEST(Delauney2DMesh, DegenerateInputLeavesNoFaces)
{
    RegGuard reg;
    ScriptedUserInterface ui;
    for (int n : {0, 1, 2, 3, 50}) {
        CTriangleMesh m;
        // Steps of 0.5 and 0.25 are exact in binary, so the points are collinear without any
        // rounding error.
        for (int i = 0; i < n; ++i) m.AddVertex(0.5 * i, 0.25 * i, 7.0);   // on one line
        m.AddFace(0, 0, 0);                                                 // an old face to be replaced
        // A result without faces still counts as success: 0 is returned and the old face is gone.
        ASSERT_EQ(Delauney2DTriangulate(m, CVec3(0, 0, -1), 0), 0) << n;
        EXPECT_EQ(m.FaceCount(), 0) << n;
    }
}

TEST(Delauney2DMesh, EscapeLeavesTheFacesUntouched)
{
    RegGuard reg;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> uni(0, 100);
    // rng is captured by reference, so each call continues the sequence and builds a mesh with
    // other points; the checks below do not depend on the positions.
    auto build = [&](CTriangleMesh& m) {
        for (int i = 0; i < 30000; ++i) m.AddVertex(uni(rng), uni(rng), 0);
        m.AddFace(0, 1, 2);
        m.UpdateTriangleList();
    };
    // ESC at the first step of the projection, and at the first step of the divide stage (the
    // projection steps every 601st vertex: 49 steps for 30000 vertices).
    for (int at : {1, 50}) {
        CTriangleMesh m;
        build(m);
        EscAt ui(at);
        // A cancelled run returns 1 and must not have touched the old face, so faces may be
        // replaced only after the last point where ESC is polled.
        EXPECT_EQ(Delauney2DTriangulate(m, CVec3(0, 0, -1), 0), 1) << at;
        ASSERT_EQ(m.FaceCount(), 1);
        EXPECT_EQ(Faces(m)[0], (std::array<int, 3>{0, 1, 2}));
        EXPECT_FALSE(ui.ProgressVisible());
        // No further pump may follow the one that reported ESC.
        EXPECT_EQ(ui.Calls(), at);
    }
    // Without ESC the same scan is triangulated.
    CTriangleMesh m;
    build(m);
    EscAt ui(0);
    EXPECT_EQ(Delauney2DTriangulate(m, CVec3(0, 0, -1), 0), 0);
    // About 60000 faces are expected (2n - 2 - b); the margin covers the hull and the trimmed
    // border.
    EXPECT_GT(m.FaceCount(), 50000);
}
