// Every mesh the export's check lets through gives a file that the format's own reader reads
// again; a mesh that would not (no faces at all, a coordinate beyond the readers' limit as the
// file holds it, or faces that all vanish at the precision of the file) is refused with its
// message (RefuseExportThatCannotBeRead with each format's tests of the coordinates and of a
// face). That the export then writes nothing is checked on the command itself.

#include "TriMesh/CTriangleMesh.h"
#include "tests/scan/MeshWriters.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

namespace {

// One triangle with the corners given (object coordinates), finished.
void Triangle(CTriangleMesh& m, const CVec3& a, const CVec3& b, const CVec3& c)
{
    const int i = m.VertexCount();
    m.AddVertex(a.x, a.y, a.z);
    m.AddVertex(b.x, b.y, b.z);
    m.AddVertex(c.x, c.y, c.z);
    m.AddFace(i, i + 1, i + 2);
    m.UpdateTriangleList();
    m.UpdateDerivedData();
}

// Places the mesh by M directly, as an earlier release could (the edits of this one refuse a
// placement beyond the coordinate limit).
void PlaceDirectly(CTriangleMesh& m, const double M[16])
{
    m.SetMatrix(M);
    m.UpdateDerivedData();
}

// Moved by t directly.
void MoveDirectly(CTriangleMesh& m, const CVec3& t)
{
    const double M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t.x, t.y, t.z, 1};
    PlaceDirectly(m, M);
}

// A triangle of 1e9 mm (large enough to keep its shape as floats at 1e15) with one corner whose
// placed x is 5e14 + x: its object x is x, and it is moved by 5e14 in x. Sums near 1e15 are exact
// for the x used here (multiples of 1/8).
void FarCorner(CTriangleMesh& m, double x)
{
    Triangle(m, CVec3(x, 0, 0), CVec3(0, 1e9, 0), CVec3(0, 0, 1e9));
    MoveDirectly(m, CVec3(x >= 0 ? 5e14 : -5e14, 0, 0));
}

struct Case {
    const char* name;
    std::function<void(CTriangleMesh&)> build;
    // Per writer (STL, OBJ, PLY): the faces its reader finds in the file, or -1 when the writer
    // refuses the mesh: as too small for the file, or else as a mesh without faces.
    int faces[3];
    bool tooSmall = false;
    bool beyondLimit = false;   // refused for a coordinate beyond the limit of the readers
};

} // namespace

TEST(MeshExport, OnlyWhatItsReaderReadsAgainIsWritten)
{
    const Case cases[] = {
        {"points without faces (a triangulation stopped by ESC)",
         [](CTriangleMesh& m) {
             m.AddVertex(1.5, -2.0, 0.25);
             m.AddVertex(3.0, 4.0, 5.0);
             m.AddVertex(6.0, 8.0, 10.0);
             m.UpdateDerivedData();
             m.Translate(CVec3(10, 0, 0));
         },
         {-1, -1, -1}},
        {"nothing at all", [](CTriangleMesh&) {}, {-1, -1, -1}},
        // Corners 1e-7 apart: floats keep them apart, six decimals write them all as 0.
        {"a triangle of 1e-7 mm at the origin",
         [](CTriangleMesh& m) { Triangle(m, CVec3(0, 0, 0), CVec3(1e-7, 0, 0), CVec3(0, 1e-7, 0)); },
         {1, -1, -1}, true},
        // At x = 1000 a float steps by 6.1e-5: the first two corners become one point in STL.
        {"a triangle at x = 1000 with an edge of 1e-5 mm",
         [](CTriangleMesh& m) { Triangle(m, CVec3(1000, 0, 0), CVec3(1000.00001, 0, 0), CVec3(1000, 1, 0)); },
         {-1, 1, 1}, true},
        // What is written are the placed corners.
        {"a triangle of 1 mm placed a billion times smaller",
         [](CTriangleMesh& m) {
             Triangle(m, CVec3(0, 0, 0), CVec3(1, 0, 0), CVec3(0, 1, 0));
             ASSERT_TRUE(m.Scale(CVec3(0, 0, 0), CVec3(1e-9, 1e-9, 1e-9)));
         },
         {-1, -1, -1}, true},
        {"a triangle of 1e-9 mm placed a million times larger",
         [](CTriangleMesh& m) {
             Triangle(m, CVec3(0, 0, 0), CVec3(1e-9, 0, 0), CVec3(0, 1e-9, 0));
             ASSERT_TRUE(m.Scale(CVec3(0, 0, 0), CVec3(1e6, 1e6, 1e6)));
         },
         {1, 1, 1}},
        // One face that vanishes among others is only lost in the file; the rest reads back.
        {"a cube and a triangle of 1e-9 mm",
         [](CTriangleMesh& m) {
             BuildCube(m, CVec3(0, 0, 0), CVec3(1, 2, 3));
             Triangle(m, CVec3(5, 5, 5), CVec3(5 + 1e-9, 5, 5), CVec3(5, 5 + 1e-9, 5));
         },
         {12, 12, 12}},
        // Placed beyond the limit of the readers (1e15) while its placement and its object
        // positions each lie within it. The STL writer writes floats: a coordinate beyond the
        // limit that rounds to a float within it (the float next below 1e15 is 999999986991104,
        // the one above 1000000054099968, the midpoint 1000000020545536) is read again. OBJ and
        // PLY write the coordinate itself.
        {"a triangle moved to x = 1.1e15",
         [](CTriangleMesh& m) {
             Triangle(m, CVec3(2e14, 0, 0), CVec3(2e14, 1e9, 0), CVec3(2e14, 0, 1e9));
             MoveDirectly(m, CVec3(9e14, 0, 0));
         },
         {-1, -1, -1}, false, true},
        {"a square of side 9e14 turned by 45 degrees, its corner at 1.27e15",
         [](CTriangleMesh& m) {
             BuildCube(m, CVec3(0, 0, 0), CVec3(9e14, 9e14, 10));
             const double c = std::sqrt(0.5);
             const double turned[16] = {c, c, 0, 0, -c, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             PlaceDirectly(m, turned);
         },
         {-1, -1, -1}, false, true},
        {"a corner placed at x = 1e15", [](CTriangleMesh& m) { FarCorner(m, 5e14); }, {1, 1, 1}},
        {"a corner placed at x = -1e15", [](CTriangleMesh& m) { FarCorner(m, -5e14); }, {1, 1, 1}},
        {"a corner placed at x = 1e15 + 1/8", [](CTriangleMesh& m) { FarCorner(m, 5e14 + 0.125); }, {1, -1, -1},
         false, true},
        {"a corner placed at x = -1e15 - 1/8", [](CTriangleMesh& m) { FarCorner(m, -5e14 - 0.125); }, {1, -1, -1},
         false, true},
        {"a corner placed 1/8 below the float midpoint beyond 1e15",
         [](CTriangleMesh& m) { FarCorner(m, 500000020545535.875); }, {1, -1, -1}, false, true},
        {"a corner placed at the float midpoint beyond 1e15, rounding up to 1000000054099968",
         [](CTriangleMesh& m) { FarCorner(m, 500000020545536.0); }, {-1, -1, -1}, false, true},
        // STL writes the faces only; OBJ and PLY write every point.
        {"a cube and a point of no face at x = 1.1e15",
         [](CTriangleMesh& m) {
             BuildCube(m, CVec3(-5e14, 0, 0), CVec3(-5e14 + 1, 2, 3));   // placed at x = 0 .. 1
             m.AddVertex(6e14, 0, 0);
             MoveDirectly(m, CVec3(5e14, 0, 0));
         },
         {12, -1, -1}, false, true},
    };
    for (const Case& c : cases) {
        CTriangleMesh mesh;
        c.build(mesh);
        ASSERT_FALSE(::testing::Test::HasFatalFailure()) << c.name;
        for (size_t w = 0; w < MeshWriters().size(); ++w) {
            const MeshWriter& writer = MeshWriters()[w];
            SCOPED_TRACE(std::string(c.name) + " as " + writer.name);
            TempFolder dir;
            const std::string fresh = dir / (std::string("new") + writer.extension);
            const std::string old = dir / (std::string("old") + writer.extension);
            const std::string oldBytes = "an existing file\n\x01\x02\xff";
            WriteFileText(old, oldBytes);
            const int faces = c.faces[w];
            if (faces >= 0) {
                ScriptedUserInterface ui;
                ASSERT_EQ(RefuseExportThatCannotBeRead(mesh, writer.name, writer.fits, writer.kept), 0);
                ASSERT_EQ(writer.write(mesh, fresh), 0);
                ASSERT_EQ(writer.write(mesh, old), 0);
                CTriangleMesh back;
                ASSERT_EQ(writer.read(back, fresh), 0) << ui.LastMessage();
                EXPECT_EQ(back.FaceCount(), faces);
                EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
                EXPECT_EQ(ReadFileText(old), ReadFileText(fresh));
                continue;
            }
            const std::string message = c.beyondLimit ? ExportBeyondLimitText(writer.name)
                                        : c.tooSmall  ? ExportFacesTooSmallText(writer.name)
                                                      : kExportWithoutFacesText;
            {
                ScriptedUserInterface ui;
                ui.AllowAnyMessage();
                EXPECT_EQ(RefuseExportThatCannotBeRead(mesh, writer.name, writer.fits, writer.kept), 1);
                ASSERT_EQ(ui.Messages().size(), 1u);
                EXPECT_EQ(ui.Messages()[0].text, message);
            }
            // What the writer alone would make of it: a file its reader refuses.
            ScriptedUserInterface ui;
            ui.AllowAnyMessage();
            if (writer.write(mesh, fresh) == 0) {
                CTriangleMesh back;
                EXPECT_NE(writer.read(back, fresh), 0) << "the check refuses only what does not read back";
            }
        }
    }
}
