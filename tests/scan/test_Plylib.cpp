/*
 * Writes PLY files as text, loads them with LoadPlyFile and compares the resulting triangles,
 * messages and return codes with values worked out by hand; SavePlyFile is tested for its exact
 * output, a round trip and failed writes. Most tests put a string into a temporary folder,
 * register a ScriptedUserInterface that records messages, and then load. The last tests generate
 * larger files from a seed with MakePly and load them with different part sizes, expecting the
 * same mesh or the same single message each time. Success is 0 and failure 1 throughout, and a
 * failed load must leave the target mesh as it was.
 */
#include "scan/Plylib.h"

#include "TriMesh/CTriangleMesh.h"
#include "tests/scan/MeshFileTestKit.h"
#include "tests/scan/TextPartsTestKit.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace meshfile;

namespace {

// Messages are compared by substring, so these two hold just the stretch that several tests share.
// kTruncated covers a file that stops early as well as a count larger than the file could hold.
const std::string kTooBig = "Can't read file due to error in Triangle list: Point index too big";
const std::string kTruncated = "ends before its last vertex or face.";

// Loads text that must be accepted and returns its triangles for comparison with a Sorted list, so
// callers test which triangles exist and not the order in which the file gives them. The mesh is
// the caller's, so that counts, normals and direction can be inspected afterwards.
std::vector<Triangle> ReadText(const std::string& text, CTriangleMesh& mesh)
{
    TempFolder dir;
    WriteBytes(dir.File("m.ply"), text);
    ScriptedUserInterface ui;
    // An empty message list has no last message, hence the test before LastMessage; the text is
    // only there to explain a failed load.
    EXPECT_EQ(LoadPlyFile(dir.File("m.ply"), &mesh), 0) << (ui.Messages().empty() ? "" : ui.LastMessage());
    EXPECT_EQ(CheckMeshConsistency(mesh), "");
    EXPECT_FALSE(ui.ProgressVisible());
    return Triangles(mesh);
}

void ExpectPlyRefused(const std::string& text, const std::string& messagePart)
{
    TempFolder dir;
    WriteBytes(dir.File("r.ply"), text);
    ExpectRefused(LoadPlyFile, dir.File("r.ply"), messagePart);
}

// A header of the usual form for nv vertices (x y z and what follows) and nf faces.
std::string Header(long long nv, long long nf, const std::string& vertexExtra = "",
                   const std::string& faceProperty = "property list uchar int vertex_indices\n")
{
    return "ply\nformat ascii 1.0\ncomment made by hand\nelement vertex " + std::to_string(nv) +
           "\nproperty float x\nproperty float y\nproperty float z\n" + vertexExtra + "element face " +
           std::to_string(nf) + "\n" + faceProperty + "end_header\n";
}

// The corners of a unit square in the order P0 to P3, so index i in a face line stands for point
// Pi in the expected triangles.
const std::string kSquare = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
const Point P0{0, 0, 0}, P1{1, 0, 0}, P2{1, 1, 0}, P3{0, 1, 0};

} // namespace

TEST(Plylib, PolygonsVertexPropertiesAndCommas)
{
    // A quad is the fan (0, 1, 2), (0, 2, 3); identity placement, direction (0, 0, -1).
    CTriangleMesh quad;
    // The expected fan shares corner 0: "4 0 1 2 3" gives n - 2 = 2 triangles, which is also the
    // number of face normals tested below.
    EXPECT_EQ(ReadText(Header(4, 1) + kSquare + "4 0 1 2 3\n", quad), Sorted({{P0, P1, P2}, {P0, P2, P3}}));
    EXPECT_EQ(quad.GetDirection().z, -1.0);
    EXPECT_EQ(quad.m_FaceNormals.Size(), 2);

    // Colours after x, y, z are ignored; "," is the decimal point of every coordinate; comments
    // between vertex and face lines; tabs and CR LF; several faces on one line and a face across
    // lines; polygons of fewer than three indices add nothing.
    const std::string text = "ply\r\nformat ascii 1.0\r\nelement vertex 4\r\nproperty float x\r\n"
                             "property float y\r\nproperty float z\r\nproperty uchar red\r\nproperty uchar green\r\n"
                             "property uchar blue\r\nelement face 4\r\nproperty list uchar int vertex_indices\r\n"
                             "end_header\r\n"
                             "0 0 0 255 0 0\r\n"
                             "comment between vertices\r\n"
                             "1,5\t0 0 0 255 0\r\n"
                             "1,5 1,25 -0,5 1 2 3\r\n"
                             "0 1 0 9 9 9\r\n"
                             "COMMENT between faces\r\n"
                             "3 0 1 2 2 0 1\r\n"
                             "3\t0 2\r\n 3\r\n"
                             "1 0\r\n";
    CTriangleMesh mesh;
    const Point a{0, 0, 0}, b{1.5, 0, 0}, c{1.5, 1.25, -0.5}, d{0, 1, 0};
    // The four face records are (0, 1, 2), then (0, 1) on the same line, then (0, 2, 3) continued
    // on the next line, and last the single index 0. Two of them have three corners, so two
    // triangles remain although the header counts four faces.
    EXPECT_EQ(ReadText(text, mesh), Sorted({{a, b, c}, {a, c, d}}));
}

TEST(Plylib, CoincidentCornersAreMerged)
{
    // Vertex 4 lies where vertex 1 lies. The triangle (1, 4, 2) is not added, the face (4, 2, 3)
    // is re-pointed to vertex 1, and vertex 4 is removed.
    CTriangleMesh mesh;
    // Line by line: "3 0 1 2" stays, "3 1 4 2" becomes (1, 1, 2) and drops out, "3 4 2 3" becomes
    // (1, 2, 3). Five vertices less the merged one give the 4 tested below.
    const std::string text = Header(5, 3) + kSquare + "1 0 0\n3 0 1 2\n3 1 4 2\n3 4 2 3\n";
    EXPECT_EQ(ReadText(text, mesh), Sorted({{P0, P1, P2}, {P1, P2, P3}}));
    EXPECT_EQ(mesh.VertexCount(), 4);
    // The coordinates compared above can't tell two corners with the same index from two vertices
    // at the same place, so the corner indices are compared pair by pair.
    for (int f = 0; f < mesh.FaceCount(); ++f) {
        const CFace3* face = mesh.GetFace(f);
        EXPECT_NE(face->m_Corners[0], face->m_Corners[1]);
        EXPECT_NE(face->m_Corners[1], face->m_Corners[2]);
        EXPECT_NE(face->m_Corners[2], face->m_Corners[0]);
    }
    // Two merges into the same vertex never leave a face with a repeated corner: 5 and 6 both lie
    // within 1e-8 of vertex 1 but 1.6e-8 apart, so the face (5, 6, 3) is kept until both are merged.
    CTriangleMesh chain;
    // Counting from 0 as the face lines do, x = 1.000000008 is vertex 4, x = 0.999999992 is vertex
    // 5 and (0, 2, 0) is vertex 6. Once 4 and 5 both point to vertex 1, "3 1 4 3", "3 1 5 3" and
    // "3 4 5 6" each have corner 1 twice, which leaves just (0, 1, 2).
    const std::string text2 = Header(7, 4) + kSquare + "1.000000008 0 0\n0.999999992 0 0\n0 2 0\n" +
                              "3 0 1 2\n3 1 4 3\n3 1 5 3\n3 4 5 6\n";
    EXPECT_EQ(ReadText(text2, chain), Sorted({{P0, P1, P2}}));
}

TEST(Plylib, ElementsInOtherOrders)
{
    // Every layout below describes the same two triangles of the square, so a single expected list
    // serves all the blocks.
    const std::vector<Triangle> expected = Sorted({{P0, P1, P2}, {P0, P2, P3}});
    // Faces before vertices.
    {
        // The index lines come before any vertex has been read, so their range can't be judged
        // against vertices read so far.
        const std::string text = "ply\nformat ascii 1.0\nelement face 2\nproperty list uchar int vertex_indices\n"
                                 "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                                 "end_header\n3 0 1 2\n3 0 2 3\n" +
                                 kSquare;
        CTriangleMesh mesh;
        EXPECT_EQ(ReadText(text, mesh), expected);
    }
    // Another element before them (with a list), properties in another order, a list before the
    // coordinates, a face with properties around its index list, and elements after the faces
    // that are not read (here they would not even parse).
    {
        // How a vertex line is taken apart: "2 9 9 1 0 0 1" is a list of two tags (9 9), nz = 1,
        // then z = 0, y = 0, x = 1, which is P1. A face line "7 3 0 1 2 2 0.5 0.5 255" is flags 7,
        // the index list 0 1 2, two texture values and red 255. Skipping a list by a fixed width
        // would misplace everything after it. The index list is named vertex_index here and
        // vertex_indices elsewhere, and both must be recognised.
        const std::string text =
            "ply\nformat ascii 1.0\nobj_info scanned\n"
            "element material 2\nproperty list uchar float values\nproperty uchar id\n"
            "element vertex 4\nproperty list uchar int tags\nproperty float nz\nproperty float z\nproperty float y\n"
            "property float x\n"
            "element face 2\nproperty uchar flags\nproperty list uchar uint vertex_index\nproperty list uchar "
            "float texcoord\nproperty uchar red\n"
            "element edge 1\nproperty int vertex1\nproperty int vertex2\nend_header\n"
            "3 0.5 0.5\n0.5 7\n"   // a material across two lines
            "0\n"                  // and the second one: a list of 0 entries is only its count ...
            "5\n"                  // ... and the id
            "0 1 0 0 0\n2 9 9 1 0 0 1\n0 1 0 1 1\n1 5 1 0 1 0\n"
            "7 3 0 1 2 2 0.5 0.5 255\n"
            "7 3 0 2 3 0 128\n"
            "this is not an edge\n";
        CTriangleMesh mesh;
        EXPECT_EQ(ReadText(text, mesh), expected);
    }
    // Without declared properties: x, y, z first, a face is a count and its indices.
    {
        // No property lines at all, so the number of values in a record has to come from the
        // default layout.
        const std::string text = "ply\nformat ascii 1.0\nelement vertex 4\nelement face 2\nend_header\n" + kSquare +
                                 "3 0 1 2\n3 0 2 3\n";
        CTriangleMesh mesh;
        EXPECT_EQ(ReadText(text, mesh), expected);
    }
    // Vertex properties of other names: the first three numbers.
    {
        const std::string text = Header(4, 2, "", "property list uchar int vertex_indices\n");
        std::string renamed = text;
        // Seven characters are replaced, "float x" by "float p", and the newline stays. It is part
        // of the search text so that the match is the whole property name. All three properties
        // end up with the same name p, so none can be found as x, y or z.
        for (const char* n : {"x\n", "y\n", "z\n"}) renamed.replace(renamed.find(std::string("float ") + n), 7, "float p");
        CTriangleMesh mesh;
        EXPECT_EQ(ReadText(renamed + kSquare + "3 0 1 2\n3 0 2 3\n", mesh), expected);
    }
}

TEST(Plylib, LongLinesAndTokens)
{
    // A comment of 9 MB, a coordinate of 300000 digits, one polygon of 100000 indices.
    const int n = 100000;
    // 9 << 20 is 9437184 characters in a single line, more than a fixed line buffer would be
    // likely to hold.
    std::string text = Header(n, 1) + "comment " + std::string(9 << 20, 'c') + "\n";
    // The 1 stands at decimal place 300001 and the exponent is 300001, so the value is exactly 1.
    // Cutting the token short or reading its digits without the exponent would give 0. This is
    // vertex 0 of the circle, at angle 0, which is why the loop starts at 1.
    text += "0." + std::string(300000, '0') + "1e300001 0 0\n";   // 1
    for (int i = 1; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        // Neighbours are about 6.3e-5 apart, so the six decimals of std::to_string keep them
        // distinct: vertex 1 has y = 0.000063. Were they to coincide, merging would remove
        // triangles and the count below would not hold.
        text += std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
    }
    text += std::to_string(n);
    for (int i = 0; i < n; ++i) text += " " + std::to_string(i);
    CTriangleMesh mesh;
    // The returned triangles are left unused; the load and its checks inside ReadText are what
    // matters here. The last newline ends the polygon's line of 100000 indices.
    ReadText(text + "\n", mesh);
    // A fan of n corners has n - 2 triangles, here 99998; a polygon cut off at some buffer size
    // would give fewer.
    EXPECT_EQ(mesh.FaceCount(), n - 2);
    // Corner 0 of the first fan triangle is vertex 0, so this tests the value of the 300000 digit
    // coordinate.
    EXPECT_EQ(mesh.GetFaceVertexPos(0, 0).x, 1.0);
}

TEST(Plylib, RefusedFiles)
{
    // One refused file: what names it in the trace and also selects the two cases whose text is
    // changed in the loop, so these names can't be reworded on their own.
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::string tri = "3 0 1 2\n";
    // Line numbers in the messages follow from Header: ten header lines, four vertices in 11 to
    // 14, the face in 15. With "more vertex lines than counted", the fourth vertex line "0 1 0" is
    // read as the one face, a list of 0 indices, so the file is valid as far as it is read but has
    // no triangle. In "every triangle collapsed" vertices 0 and 1 coincide. A comma is a decimal
    // point here too, so "1,5e15" is the number 1.5e15 and is refused for its size, not for its
    // form.
    const std::vector<Case> cases = {
        {"binary", "ply\nformat binary_little_endian 1.0\nelement vertex 3\nend_header\n",
         "Only ASCII version of PLY-format is currently supported, sorry"},
        {"format without encoding", "ply\nformat\n", "Only ASCII version of PLY-format is currently supported"},
        {"empty", "", "No points in PLY-file!"},
        {"no vertex element", "ply\nformat ascii 1.0\nelement face 1\nend_header\n3 0 1 2\n", "No points in PLY-file!"},
        {"no vertices, no faces", Header(0, 0), "No points in PLY-file!"},
        {"no faces", Header(4, 0) + kSquare, "No triangles in PLY-file!"},
        {"vertex count missing", "ply\nformat ascii 1.0\nelement vertex\nelement face 1\nend_header\n",
         "No points in PLY-file!"},
        {"every triangle collapsed", Header(3, 1) + "0 0 0\n0 0 0\n1 1 1\n" + tri, "No triangles in PLY-file!"},
        {"negative count", Header(-4, 1) + kSquare + tri, "element \"vertex\" has an invalid count \"-4\""},
        {"count not a number", Header(4, 1) + kSquare + tri, "\"face\" has an invalid count \"1x\""},
        {"count above the bytes", Header(4000000000000LL, 1) + kSquare + tri, kTruncated},
        {"face count above the bytes", Header(4, 100) + kSquare + tri, kTruncated},
        {"counts beyond 64 bits", Header(4, 1) + kSquare + tri, kTruncated},
        {"header without end", "ply\nformat ascii 1.0\nelement vertex 4\nelement face 1\n", kTruncated},
        {"vertices cut short", Header(4, 1) + "0 0 0\n1 0 0\n", kTruncated},
        {"faces cut short", Header(4, 2) + kSquare + "3 0 1 2\n3 0 2", kTruncated},
        {"index equal to the count", Header(4, 1) + kSquare + "3 0 1 4\n", kTooBig},
        {"index above 32 bits", Header(4, 1) + kSquare + "3 0 1 4294967296\n", kTooBig},
        {"index above 64 bits", Header(4, 1) + kSquare + "3 0 1 99999999999999999999999\n", kTooBig},
        {"negative index", Header(4, 1) + kSquare + "3 0 -1 2\n", "Point index -1 in line 15 is negative"},
        {"index not a number", Header(4, 1) + kSquare + "3 0 1 two\n", "\"two\" in line 15 is not a number"},
        {"index count not a number", Header(4, 1) + kSquare + "three 0 1 2\n", "\"three\" in line 15 is not a number"},
        {"negative index count", Header(4, 1) + kSquare + "-3 0 1 2\n", "\"-3\" in line 15 is not a number"},
        {"more vertex lines than counted", Header(3, 1) + kSquare + tri, "No triangles in PLY-file!"},
        {"two numbers", Header(4, 1) + "0 0\n1 0 0\n1 1 0\n0 1 0\n" + tri,
         "vertex 0 in line 11 of"},
        {"text for a number", Header(4, 1) + "0 0 0\n1 0 0\n1 one 0\n0 1 0\n" + tri,
         "does not hold three numbers x, y and z"},
        {"NaN", Header(4, 1) + "0 0 0\n1 0 NaN\n1 1 0\n0 1 0\n" + tri, "vertex 1 in line 12"},
        {"infinity", Header(4, 1) + "0 0 0\n1 0 0\n1 1 0\n-inf 1 0\n" + tri, "not a finite number"},
        {"beyond the double range", Header(4, 1) + "0 0 0\n1e999 0 0\n1 1 0\n0 1 0\n" + tri, "not a finite number"},
        {"huge but finite", Header(4, 1) + "0 0 0\n1e200 0 0\n1 1 0\n0 1 0\n" + tri, "out of range"},
        {"just beyond the limit", Header(4, 1) + "0 0 0\n1 0 0\n1 1 0\n0 1 1,5e15\n" + tri, "vertex 3 in line"},
        {"faces without an index list", Header(4, 1, "", "property int a\n") + kSquare + "7\n",
         "the faces have no list of vertex indices"},
        {"long bad token", Header(4, 1) + kSquare + "3 0 1 " + std::string(100000, '9') + "x\n",
         "\"9999999999"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        std::string text = c.text;
        // Header takes its counts as long long, so a count that is no number, or one of 23 digits,
        // can't be passed to it and is put into the finished text instead.
        if (std::string(c.what) == "count not a number") text.replace(text.find("face 1"), 6, "face 1x");
        if (std::string(c.what) == "counts beyond 64 bits")
            text.replace(text.find("vertex 4"), 8, "vertex 99999999999999999999999");
        ExpectPlyRefused(text, c.message);
    }
    {
        TempFolder dir;
        // A file that can't be opened is reported with its name. The calls after it, with an empty
        // name and with no mesh, return 1 as well but must show no message.
        ExpectRefused(LoadPlyFile, dir.File("none.ply"), "Can't open file \"" + dir.File("none.ply") + "\"");
        ScriptedUserInterface ui;
        CTriangleMesh mesh;
        EXPECT_EQ(LoadPlyFile("", &mesh), 1);
        EXPECT_EQ(LoadPlyFile(dir.File("none.ply"), nullptr), 1);
        EXPECT_TRUE(ui.Messages().empty());
    }
}

// Cuts a saved file after every possible length. A cut before the last face index must fail with
// one known message and leave the target alone; any later cut loses nothing but trailing text and
// must still load all 12 triangles.
TEST(Plylib, EveryTruncationFailsCleanly)
{
    TempFolder dir;
    CTriangleMesh source;
    // The one-digit indices matter for the cuts: a two-digit index cut after its first digit would
    // read as another valid index, and the shortened file would load with a wrong face.
    BuildCube(source, CVec3(0, 0, 0), CVec3(1, 2, 3));   // indices 0 to 7: one digit each
    source.Translate(CVec3(10, 0, 0));
    {
        ScriptedUserInterface ui;
        ASSERT_EQ(SavePlyFile(dir.File("full.ply"), &source), 0);
    }
    const std::string text = ReadBytes(dir.File("full.ply"));
    // 28 is the length of the searched text with its newline, so faces is where the first face
    // line begins.
    const size_t faces = text.find("comment Number of Faces: 12\n") + 28;
    size_t whole = faces;   // just past the last index
    for (int i = 0; i < 12; ++i) whole = text.find('\n', whole) + 1;
    // The loop ends behind the newline of the twelfth face. One less makes whole the length that
    // includes the last index but not its newline, the shortest text that holds the complete mesh.
    whole -= 1;
    // Which message appears depends on the place of the cut: in the format line the encoding is
    // incomplete, in a vertex line a number is missing, and before the elements are declared there
    // are no points.
    const std::vector<std::string> allowed = {"No points in PLY-file!", "No triangles in PLY-file!", kTruncated,
                                              "Only ASCII version", "does not hold three numbers x, y and z",
                                              // a comment keyword cut short where a face starts
                                              "Can't read file due to error in Triangle list: \"c"};
    const std::string file = dir.File("t.ply");
    for (size_t len = 0; len < text.size(); ++len) {
        SCOPED_TRACE("length " + std::to_string(len));
        WriteBytes(file, text.substr(0, len));
        ScriptedUserInterface ui;
        // The message differs from length to length, so it can't be announced beforehand; it is
        // compared with the allowed list after the load.
        ui.AllowAnyMessage();
        TargetMesh target;
        const int r = LoadPlyFile(file, &target.mesh);
        if (len >= whole) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(target.mesh.FaceCount(), 12);
            EXPECT_EQ(CheckMeshConsistency(target.mesh), "");
        } else {
            EXPECT_EQ(r, 1);
            // ASSERT and not EXPECT, since LastMessage below needs a message to be there.
            ASSERT_EQ(ui.Messages().size(), 1u);
            bool known = false;
            for (const std::string& a : allowed) known |= ui.LastMessage().find(a) != std::string::npos;
            EXPECT_TRUE(known) << ui.LastMessage();
            // The mesh had contents before the load, and a failed load must not have replaced or
            // emptied them, however far the reading got.
            EXPECT_TRUE(target.Untouched());
        }
        EXPECT_FALSE(ui.ProgressVisible());
    }
}

// Compares the saved file byte for byte, so any change of the format, even in a comment line,
// shows here.
TEST(Plylib, WrittenText)
{
    TempFolder dir;
    ScriptedUserInterface ui;
    CTriangleMesh mesh;
    mesh.AddVertex(0, 0, 0);
    // The values test rounding to six decimals after the placement is applied: 1/3 + 10 gives
    // 10.333333, -10.0000004 + 10 is -0.0000004 and prints as -0.000000 with its sign, 0.0000006
    // rounds up to 0.000001, and 123.4567896 rounds to 123.456790.
    mesh.AddVertex(1.0 / 3.0, -2.5, 1e6);
    mesh.AddVertex(-10.0000004, 0.0000006, 123.4567896);
    mesh.AddFace(0, 1, 2);
    mesh.AddFace(2, 1, 0);
    mesh.UpdateTriangleList();
    mesh.UpdateDerivedData();
    mesh.Translate(CVec3(10, 0, 0));
    ASSERT_EQ(SavePlyFile(dir.File("out.ply"), &mesh), 0);
    EXPECT_EQ(ReadBytes(dir.File("out.ply")),
              "ply\n"
              "comment PLY-file by KivoLathe\n"
              "comment Header list:\n"
              "format ascii 1.0\n"
              "element vertex 3\n"
              "property float x\n"
              "property float y\n"
              "property float z\n"
              "element face 2\n"
              "property list uchar int vertex_indices\n"
              "end_header\n"
              "comment Vertex list:\n"
              "comment Number of Vertex: 3\n"
              "10.000000 0.000000 0.000000\n"
              "10.333333 -2.500000 1000000.000000\n"
              "-0.000000 0.000001 123.456790\n"
              "comment Face list:\n"
              "comment Number of Faces: 2\n"
              "3 0 1 2\n"
              "3 2 1 0\n"
              "\n"
              "comment End of file\n");
    // Just the finished file may remain in the folder, with no temporary one beside it.
    EXPECT_EQ(dir.Count(), 1u);
    EXPECT_FALSE(ui.ProgressVisible());
}

TEST(Plylib, RoundTrip)
{
    TempFolder dir;
    ScriptedUserInterface ui;
    CTriangleMesh mesh;
    BuildSphere(mesh, CVec3(1, 2, 3), 5.0, 24, 12);
    mesh.Rotate(CVec3(10, 20, 30));
    ASSERT_EQ(SavePlyFile(dir.File("s.ply"), &mesh), 0);
    CTriangleMesh back;
    ASSERT_EQ(LoadPlyFile(dir.File("s.ply"), &back), 0);
    // These are ASSERTs because the loops below use the indices of one mesh on the other.
    ASSERT_EQ(back.VertexCount(), mesh.VertexCount());
    ASSERT_EQ(back.FaceCount(), mesh.FaceCount());
    for (int i = 0; i < mesh.VertexCount(); ++i) {
        // Saving writes the placed positions, so the rotated source points are compared with the
        // plain coordinates of the loaded mesh, which has identity placement.
        const CVec3 p = mesh.TransformPoint(mesh.GetVertexPos(i)), q = back.GetVertexPos(i);
        // 5e-7 is half of the last written decimal, the largest error that rounding to six
        // decimals can cause.
        EXPECT_NEAR(p.x, q.x, 5e-7);
        EXPECT_NEAR(p.y, q.y, 5e-7);
        EXPECT_NEAR(p.z, q.z, 5e-7);
    }
    // Compared index by index, so the order of the faces, their first corners and their
    // orientation must all survive, not just the shape.
    for (int f = 0; f < mesh.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(back.GetFaceCorner(f, c), mesh.GetFaceCorner(f, c));
    EXPECT_EQ(CheckMeshConsistency(back), "");
}

// Three ways for a save to fail: in the middle of the data, at its very end, and before a file
// exists. In the first two the previous contents of the target must still be there.
TEST(Plylib, FailedWriteKeepsTheOldFile)
{
    TempFolder dir;
    CTriangleMesh mesh;
    BuildSphere(mesh, CVec3(0, 0, 0), 5.0, 40, 20);
    const std::string file = dir.File("old.ply");
    WriteBytes(file, "the old file");
    {
        ScriptedUserInterface ui;
        ui.ExpectMessage("Error writing file \"" + file + "\"");
        // Declared in its own block so that the limit ends there; the next block has to write the
        // whole mesh once without it.
        FileSizeLimit limit(20000);
        EXPECT_EQ(SavePlyFile(file, &mesh), 1);
        EXPECT_FALSE(ui.ProgressVisible());
    }
    EXPECT_EQ(ReadBytes(file), "the old file");
    EXPECT_EQ(dir.Count(), 1u) << "the temporary file is removed";
    {
        ScriptedUserInterface ui;
        ui.ExpectMessage("Error writing file");
        const std::string full = dir.File("full.ply");
        ASSERT_EQ(SavePlyFile(full, &mesh), 0);
        // One byte less than the complete file, measured from an unlimited save. Such an error may
        // not show until buffered output is flushed, so a save that looks at the stream only while
        // writing records would miss it and replace the old file.
        FileSizeLimit limit(ReadBytes(full).size() - 1);
        EXPECT_EQ(SavePlyFile(file, &mesh), 1);
    }
    EXPECT_EQ(ReadBytes(file), "the old file");
    {
        // The folder doesn't exist, so the save fails when it creates the file, which has a
        // message of its own with the full path.
        ScriptedUserInterface ui;
        const std::string missing = dir.File("no/such/folder.ply");
        ui.ExpectMessage("Can't create file \"" + missing + "\"");
        EXPECT_EQ(SavePlyFile(missing, &mesh), 1);
    }
}

// ---- Reading in parts ----
//
// The records of the vertices and the faces are cut into parts of whole lines that are parsed
// side by side; a part is taken only when each of its record lines is one whole record that
// reads without an error. With tiny parts every line border becomes a part border; the mesh and
// every message must be those of the record by record reading.

namespace {

using namespace textparts;

// Switches for MakePly; with all of them off the file has one record to a line, vertices first.
// The tests set them with designated initializers, which must follow the order of declaration, so
// moving a field breaks those lists.
struct PlyOptions {
    bool crlf = false;
    bool oddRecords = false;     // faces two to a line and across lines, comment lines among records
    bool commas = false;         // "," as the decimal point of some coordinates
    bool extras = false;         // vertex properties after x, y, z; a face property after the list
    bool coincident = false;     // vertices written twice, faces on both copies
    bool facesFirst = false;     // the face element before the vertex element
    bool elementBefore = false;  // an element of other records before them
};

// A generated file together with what it says. Vertices and triangles are listed as written,
// before coincident vertices are merged. With oddRecords a line of two faces has one entry in
// bodyLines and a face across two lines has two, so entry k belongs to record k only without that
// option. Lines of the element placed before the others have no entry.
struct PlyFixture {
    std::string text;
    std::vector<CVec3> vertices;
    std::vector<std::array<int, 3>> triangles;
    std::vector<size_t> bodyLines;   // line number (from 1) of every record line of the body
    size_t headerLines = 0;
};

// Builds a grid of n by n cells with (n + 1) * (n + 1) vertices and two triangles to a cell: n = 9
// gives 100 vertices and 162 triangles. The seed fixes every choice, so the same arguments give
// the same text. One more or one less call of next changes all that follows it.
PlyFixture MakePly(int n, const PlyOptions& o, uint64_t seed)
{
    PlyFixture fx;
    const std::string eol = o.crlf ? "\r\n" : "\n";
    // A linear congruential generator modulo 2^64, by unsigned overflow. The low bits of such a
    // generator repeat after short periods, so the upper 31 bits are returned; without the shift,
    // tests like % 2 would simply alternate. The seed is a copy, so the caller's value isn't
    // changed.
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    std::vector<std::string> vertexLines, faceLines;
    // Appends v in one of four notations and returns the value of the written text, not v itself:
    // 3999/997 in "%.5e" is 4.01103e+00, and the loader can give back no more than that.
    auto number = [&](double v, std::string& text) {
        char b[64];
        switch (next() % 4) {
        case 0: std::snprintf(b, sizeof b, "%.6f", v); break;
        case 1: std::snprintf(b, sizeof b, "%.17g", v); break;
        case 2: std::snprintf(b, sizeof b, "%.5e", v); break;
        default: std::snprintf(b, sizeof b, "%.9f", v); break;
        }
        // Must come before the comma is put in, because strtod stops at a character it doesn't
        // take for the decimal point.
        const double value = std::strtod(b, nullptr);
        std::string s = b;
        // "%.17g" writes whole numbers without a point, for example "1", so there may be nothing
        // to replace.
        if (o.commas && next() % 3 == 0 && s.find('.') != std::string::npos) s[s.find('.')] = ',';
        text += s;
        return value;
    };
    const int grid = (n + 1) * (n + 1);
    // For each grid vertex the index of its copy, or -1. Copies are numbered from grid on in the
    // order of v, and the loop that appends their lines runs in the same order; otherwise faces
    // would refer to other vertices.
    std::vector<int> copyOf(static_cast<size_t>(grid), -1);
    int extra = 0;
    if (o.coincident)
        for (int v = 0; v < grid; ++v)
            if (next() % 6 == 0) copyOf[static_cast<size_t>(v)] = grid + extra++;
    std::vector<std::string> coords(static_cast<size_t>(grid));
    for (int v = 0; v < grid; ++v) {
        std::string t;
        // Columns are 0.25 and rows 0.5 apart, so two grid vertices can't coincide whatever z is
        // drawn; the only coincident ones are the copies made on purpose.
        const double x = number((v % (n + 1)) * 0.25, t);
        t += next() % 4 ? " " : "\t";
        const double y = number((v / (n + 1)) * 0.5, t);
        t += " ";
        const double z = number(static_cast<double>(next() % 4000) / 997.0, t);
        fx.vertices.push_back(CVec3(x, y, z));
        // The text is kept so that a copy can repeat it exactly. Writing the value again could
        // choose another notation and round it differently, and the copy might no longer coincide.
        coords[static_cast<size_t>(v)] = t;
    }
    for (int v = 0; v < grid; ++v) vertexLines.push_back(coords[static_cast<size_t>(v)]);
    for (int v = 0; v < grid; ++v)
        if (copyOf[static_cast<size_t>(v)] >= 0) {
            vertexLines.push_back(coords[static_cast<size_t>(v)]);
            fx.vertices.push_back(fx.vertices[static_cast<size_t>(v)]);
        }
    if (o.extras)
        for (std::string& l : vertexLines) l += " " + std::to_string(next() % 256) + " 0,5";
    // Picks the vertex or its copy at random, so that neighbouring faces meet at different indices
    // of the same point and are joined only by merging.
    auto use = [&](int v) {
        const int c = copyOf[static_cast<size_t>(v)];
        return c >= 0 && next() % 2 ? c : v;
    };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            // For n = 9 the first cell has a = 0, b = 1, c = 10, d = 11. The quad a b d c goes
            // round the cell, and its fan (a, b, d), (a, d, c) is the same split that the other
            // branch writes as two faces.
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            if (next() % 3 == 0) {
                // Drawn once for the whole quad, as both triangles of its fan come from the same
                // four written indices. Separate declarations also fix the order of the draws,
                // which the arguments of a function call would not.
                const int ua = use(a), ub = use(b), ud = use(d), uc = use(c);
                faceLines.push_back("4 " + std::to_string(ua) + " " + std::to_string(ub) + " " + std::to_string(ud) +
                                    " " + std::to_string(uc));
                fx.triangles.push_back({ua, ub, ud});
                fx.triangles.push_back({ua, ud, uc});
            } else {
                for (const auto& t : {std::array<int, 3>{a, b, d}, std::array<int, 3>{a, d, c}}) {
                    const std::array<int, 3> u = {use(t[0]), use(t[1]), use(t[2])};
                    // The two spaces before the last index are intended: runs of blanks have to
                    // count as one separator.
                    faceLines.push_back("3 " + std::to_string(u[0]) + " " + std::to_string(u[1]) + "  " +
                                        std::to_string(u[2]));
                    fx.triangles.push_back(u);
                }
            }
        }
    if (o.coincident)
        for (int v = 0; v < grid; ++v)
            if (copyOf[static_cast<size_t>(v)] >= 0) {
                // A slim face joining a vertex and its copy: it collapses.
                const int w = v + 1 < grid ? v + 1 : v - 1;
                faceLines.push_back("3 " + std::to_string(v) + " " + std::to_string(copyOf[static_cast<size_t>(v)]) +
                                    " " + std::to_string(w));
                fx.triangles.push_back({v, copyOf[static_cast<size_t>(v)], w});
            }
    if (o.extras)
        for (std::string& l : faceLines) l += " " + std::to_string(next() % 3);

    std::vector<std::string> header = {"ply", "format ascii 1.0", "comment generated"};
    const std::string vertexElement = "element vertex " + std::to_string(vertexLines.size());
    const std::vector<std::string> vertexProps = o.extras ? std::vector<std::string>{"property float x", "property float y",
                                                                                    "property float z", "property uchar red",
                                                                                    "property float quality"}
                                                          : std::vector<std::string>{"property float x", "property float y",
                                                                                    "property float z"};
    const std::string faceElement = "element face " + std::to_string(faceLines.size());
    std::vector<std::string> faceProps = {"property list uchar int vertex_indices"};
    if (o.extras) faceProps.push_back("property uchar flags");
    std::vector<std::string> before;
    // Three records with lists of 2, 0 and 1 entries. They have different lengths, so the reader
    // must follow the list counts to find where the next element starts.
    if (o.elementBefore) {
        header.push_back("element material 3");
        header.push_back("property list uchar float values");
        before = {"2 0.5 0.25", "0", "1 7"};
    }
    auto addElement = [&](const std::string& e, const std::vector<std::string>& props) {
        header.push_back(e);
        header.insert(header.end(), props.begin(), props.end());
    };
    // The order of the elements in the header must be the one in which their records are written
    // at the end, since the header is all that tells the reader which records come first.
    if (o.facesFirst) {
        addElement(faceElement, faceProps);
        addElement(vertexElement, vertexProps);
    } else {
        addElement(vertexElement, vertexProps);
        addElement(faceElement, faceProps);
    }
    header.push_back("end_header");
    for (const std::string& h : header) fx.text += h + eol;
    fx.headerLines = header.size();
    size_t line = header.size();
    auto body = [&](const std::string& l, bool record) {
        fx.text += l + eol;
        ++line;
        if (record) fx.bodyLines.push_back(line);
    };
    for (const std::string& l : before) body(l, false);
    auto writeVertices = [&] {
        for (const std::string& l : vertexLines) {
            body(l, true);
            // A comment or an empty line, which is no record: it must be skipped, yet counted in
            // line numbers.
            if (o.oddRecords && next() % 11 == 0) body(next() % 2 ? "comment among vertices" : "", false);
        }
    };
    auto writeFaces = [&] {
        for (size_t k = 0; k < faceLines.size(); ++k) {
            // Joins this face with the next, so there must be a next one; the additional ++k keeps
            // that one from being written again.
            if (o.oddRecords && next() % 13 == 0 && k + 1 < faceLines.size()) {
                body(faceLines[k] + " " + faceLines[k + 1], true);   // two records on one line
                ++k;
                continue;
            }
            if (o.oddRecords && next() % 17 == 0) {
                const std::string& l = faceLines[k];
                // The search starts at the first index, behind the count and its blank, so the cut
                // comes after that index: "3 0 1  11" becomes "3 0" and "1  11". A part border can
                // then fall inside a record.
                const size_t cut = l.find(' ', 2);
                body(l.substr(0, cut), true);   // one record across two lines
                body(l.substr(cut + 1), true);
                continue;
            }
            body(faceLines[k], true);
            if (o.oddRecords && next() % 11 == 0) body("comment among faces", false);
        }
    };
    if (o.facesFirst) {
        writeFaces();
        writeVertices();
    } else {
        writeVertices();
        writeFaces();
    }
    return fx;
}

// The expected outcome, built straight from the fixture without the loader. It holds unmerged
// vertices and all listed triangles, so the tests compare it only for files without coincident
// vertices.
Outcome HandMade(const PlyFixture& fx)
{
    CTriangleMesh mesh;
    for (const CVec3& v : fx.vertices) mesh.AddVertex(v.x, v.y, v.z);
    for (const auto& t : fx.triangles) mesh.AddFace(t[0], t[1], t[2]);
    Outcome o = Arrays(mesh);
    // Set to the code of a successful load, so that the outcome as a whole can equal one that came
    // from reading.
    o.result = 0;
    return o;
}

} // namespace

TEST(Plylib, ReadInPartsGivesTheMeshOfTheRecordByRecordReading)
{
    struct Case {
        const char* what;
        PlyOptions options;
    };
    const std::vector<Case> cases = {
        {"plain", {}},
        {"CR LF, commas, more properties", {.crlf = true, .commas = true, .extras = true}},
        {"records two to a line and across lines", {.oddRecords = true, .extras = true}},
        {"coincident vertices", {.coincident = true}},
        {"faces first, an element before", {.crlf = true, .oddRecords = true, .facesFirst = true, .elementBefore = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PlyFixture fx = MakePly(9, c.options, 17);
        TempFolder dir;
        WriteBytes(dir.File("m.ply"), fx.text);
        // Reads the raw vertices and faces first, then the test runs the complete LoadPlyFile as
        // well, so a difference can be traced to the reading or to what follows it.
        const Outcome read = ExpectSameInEveryPartSize(ReadPlyVerticesAndFaces, dir.File("m.ply"));
        // With coincident vertices only the agreement between part sizes is tested here, not the
        // contents.
        if (!c.options.coincident) {
            EXPECT_TRUE(read == HandMade(fx)) << Describe(read);
        }
        EXPECT_EQ(ExpectSameInEveryPartSize(LoadPlyFile, dir.File("m.ply")).result, 0);
    }
}

TEST(Plylib, LargeFileReadInPartsOfTheUsualSize)
{
    // Several MB: many parts and more than one window of the usual sizes.
    for (bool odd : {false, true}) {
        SCOPED_TRACE(odd ? "with odd records" : "one record a line");
        // 301 * 301 = 90601 grid vertices and 180000 triangles. The odd run combines irregular
        // lines with coincident vertices, the plain run has neither and can be compared with
        // HandMade.
        const PlyFixture fx = MakePly(300, {.oddRecords = odd, .coincident = odd}, 23);
        // Guards the purpose of the test: a smaller file might fit into a few parts and pass
        // without testing their borders.
        ASSERT_GT(fx.text.size(), size_t(5) << 20);
        TempFolder dir;
        WriteBytes(dir.File("m.ply"), fx.text);
        const Outcome read = Load(ReadPlyVerticesAndFaces, dir.File("m.ply"));
        if (!odd) {
            EXPECT_TRUE(read == HandMade(fx)) << Describe(read);
        }
        Outcome lineByLine;
        {
            // Gives the reference result. The block ends this setting, so the load after it uses
            // the usual sizes again, and the smaller ones set further down cover many more
            // borders.
            PartSizes sizes(0, 0, true);
            lineByLine = Load(LoadPlyFile, dir.File("m.ply"));
            EXPECT_TRUE(Load(ReadPlyVerticesAndFaces, dir.File("m.ply")) == read);
        }
        EXPECT_TRUE(Load(LoadPlyFile, dir.File("m.ply")) == lineByLine);
        PartSizes sizes(3000, 50000);
        EXPECT_TRUE(Load(LoadPlyFile, dir.File("m.ply")) == lineByLine);
    }
}

TEST(Plylib, FirstErrorInFileOrderIsReportedWhenReadInParts)
{
    // A bad record replaces a good one early and another one late; whatever the parts, the early
    // one is reported, with its record and line numbers, as by the record by record reading. A
    // file that also ends early reports the bad record too.
    struct Kind {
        bool vertex;
        std::string record;
        std::string message;   // "#" stands for the line number, "%v" for the vertex number
    };
    const std::vector<Kind> kinds = {
        {true, "1 2", "vertex %v in line # of \"%f\" does not hold three numbers x, y and z"},
        {true, "1 2 inf", "vertex %v in line # of \"%f\" has a coordinate that is not a finite number"},
        {true, "1 2 5e15", "vertex %v in line # of \"%f\" has a coordinate that is not a finite number"},
        {false, "3 0 1 100000", "Triangle list: Point index too big"},
        {false, "3 0 -1 2", "Point index -1 in line # is negative"},
        {false, "3 0 1 x2", "\"x2\" in line # is not a number"},
        {false, "-3 0 1 2", "\"-3\" in line # is not a number"},
    };
    // Without options each record has its own line, so entry k of bodyLines is vertex k for k < 81
    // and a face from 81 on. The replacements below depend on this.
    const PlyFixture fx = MakePly(8, {}, 29);
    std::vector<std::string> lines;
    // Splits at the newlines, which are left out here and added again when the text is put
    // together. Every line of the fixture ends with one, so the search always finds it.
    for (size_t b = 0; b < fx.text.size();) {
        const size_t e = fx.text.find('\n', b);
        lines.push_back(fx.text.substr(b, e - b));
        b = e + 1;
    }
    const size_t vertices = fx.vertices.size();
    // Record line k of the body: a vertex for k < vertices, else a face.
    auto lineOf = [&](size_t k) { return fx.bodyLines[k]; };
    const size_t records = fx.bodyLines.size();
    TempFolder dir;
    const std::string path = dir.File("bad.ply");
    for (size_t a = 0; a < kinds.size(); ++a)
        for (bool truncated : {false, true}) {
            const size_t b = (a + 2) % kinds.size();
            SCOPED_TRACE(kinds[a].record + " early, " + kinds[b].record + " late" + (truncated ? ", ends early" : ""));
            // The early one among its element's first records, the late one among the last faces.
            const size_t early = kinds[a].vertex ? vertices / 3 : vertices + (records - vertices) / 4;
            const size_t late = records - 3;
            std::vector<std::string> bad = lines;
            // bodyLines counts from 1 and the vector from 0, hence the - 1.
            bad[lineOf(early) - 1] = kinds[a].record;
            bad[lineOf(late) - 1] = kinds[b].vertex ? "1 2" : kinds[b].record;
            // Drops the last face line, which lies behind both replaced records, so the header
            // counts one face more than there is. The early record must be reported all the same,
            // not the missing end.
            if (truncated) bad.pop_back();
            std::string text;
            for (const std::string& l : bad) text += l + "\n";
            WriteBytes(path, text);
            const Outcome o = ExpectSameInEveryPartSize(LoadPlyFile, path);
            EXPECT_EQ(o.result, 1);
            ASSERT_EQ(o.messages.size(), 1u);
            std::string expected = kinds[a].message;
            if (const size_t at = expected.find('#'); at != std::string::npos)
                expected.replace(at, 1, std::to_string(lineOf(early)));
            if (const size_t at = expected.find("%v"); at != std::string::npos) expected.replace(at, 2, std::to_string(early));
            // The path is put in last, so that a "#" or "%v" occurring in it can't be taken for a
            // placeholder.
            if (const size_t at = expected.find("%f"); at != std::string::npos) expected.replace(at, 2, path);
            EXPECT_NE(o.messages[0].find(expected), std::string::npos) << o.messages[0] << "\nexpected: " << expected;
        }
    // Only the end missing: the truncation is reported.
    std::string text;
    // Leaves out the last line, a face, with no record replaced, so nothing but the missing end
    // can be reported.
    for (size_t k = 0; k + 1 < lines.size(); ++k) text += lines[k] + "\n";
    WriteBytes(path, text);
    const Outcome o = ExpectSameInEveryPartSize(LoadPlyFile, path);
    ASSERT_EQ(o.messages.size(), 1u);
    EXPECT_NE(o.messages[0].find(kTruncated), std::string::npos) << o.messages[0];
}
