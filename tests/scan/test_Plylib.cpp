#include "scan/Plylib.h"

#include "TriMesh/CTriangleMesh.h"
#include "tests/scan/MeshFileTestKit.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace meshfile;

namespace {

const std::string kTooBig = "Can't read file due to error in Triangle list: Point index too big";
const std::string kTruncated = "ends before its last vertex or face.";

std::vector<Triangle> ReadText(const std::string& text, CTriangleMesh& mesh)
{
    TempFolder dir;
    WriteBytes(dir.File("m.ply"), text);
    ScriptedUserInterface ui;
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

const std::string kSquare = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
const Point P0{0, 0, 0}, P1{1, 0, 0}, P2{1, 1, 0}, P3{0, 1, 0};

} // namespace

TEST(Plylib, PolygonsVertexPropertiesAndCommas)
{
    // A quad is the fan (0, 1, 2), (0, 2, 3); identity placement, direction (0, 0, -1).
    CTriangleMesh quad;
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
    EXPECT_EQ(ReadText(text, mesh), Sorted({{a, b, c}, {a, c, d}}));
}

TEST(Plylib, CoincidentCornersAreMerged)
{
    // Vertex 4 lies where vertex 1 lies. The triangle (1, 4, 2) is not added, the face (4, 2, 3)
    // is re-pointed to vertex 1, and vertex 4 is removed.
    CTriangleMesh mesh;
    const std::string text = Header(5, 3) + kSquare + "1 0 0\n3 0 1 2\n3 1 4 2\n3 4 2 3\n";
    EXPECT_EQ(ReadText(text, mesh), Sorted({{P0, P1, P2}, {P1, P2, P3}}));
    EXPECT_EQ(mesh.VertexCount(), 4);
    for (int f = 0; f < mesh.FaceCount(); ++f) {
        const CFace3* face = mesh.GetFace(f);
        EXPECT_NE(face->m_Corners[0], face->m_Corners[1]);
        EXPECT_NE(face->m_Corners[1], face->m_Corners[2]);
        EXPECT_NE(face->m_Corners[2], face->m_Corners[0]);
    }
    // Two merges into the same vertex never leave a face with a repeated corner: 5 and 6 both lie
    // within 1e-8 of vertex 1 but 1.6e-8 apart, so the face (5, 6, 3) is kept until both are merged.
    CTriangleMesh chain;
    const std::string text2 = Header(7, 4) + kSquare + "1.000000008 0 0\n0.999999992 0 0\n0 2 0\n" +
                              "3 0 1 2\n3 1 4 3\n3 1 5 3\n3 4 5 6\n";
    EXPECT_EQ(ReadText(text2, chain), Sorted({{P0, P1, P2}}));
}

TEST(Plylib, ElementsInOtherOrders)
{
    const std::vector<Triangle> expected = Sorted({{P0, P1, P2}, {P0, P2, P3}});
    // Faces before vertices.
    {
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
        const std::string text = "ply\nformat ascii 1.0\nelement vertex 4\nelement face 2\nend_header\n" + kSquare +
                                 "3 0 1 2\n3 0 2 3\n";
        CTriangleMesh mesh;
        EXPECT_EQ(ReadText(text, mesh), expected);
    }
    // Vertex properties of other names: the first three numbers.
    {
        const std::string text = Header(4, 2, "", "property list uchar int vertex_indices\n");
        std::string renamed = text;
        for (const char* n : {"x\n", "y\n", "z\n"}) renamed.replace(renamed.find(std::string("float ") + n), 7, "float p");
        CTriangleMesh mesh;
        EXPECT_EQ(ReadText(renamed + kSquare + "3 0 1 2\n3 0 2 3\n", mesh), expected);
    }
}

TEST(Plylib, LongLinesAndTokens)
{
    // A comment of 9 MB, a coordinate of 300000 digits, one polygon of 100000 indices.
    const int n = 100000;
    std::string text = Header(n, 1) + "comment " + std::string(9 << 20, 'c') + "\n";
    text += "0." + std::string(300000, '0') + "1e300001 0 0\n";   // 1
    for (int i = 1; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        text += std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
    }
    text += std::to_string(n);
    for (int i = 0; i < n; ++i) text += " " + std::to_string(i);
    CTriangleMesh mesh;
    ReadText(text + "\n", mesh);
    EXPECT_EQ(mesh.FaceCount(), n - 2);
    EXPECT_EQ(mesh.GetFaceVertexPos(0, 0).x, 1.0);
}

TEST(Plylib, RefusedFiles)
{
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::string tri = "3 0 1 2\n";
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
        if (std::string(c.what) == "count not a number") text.replace(text.find("face 1"), 6, "face 1x");
        if (std::string(c.what) == "counts beyond 64 bits")
            text.replace(text.find("vertex 4"), 8, "vertex 99999999999999999999999");
        ExpectPlyRefused(text, c.message);
    }
    {
        TempFolder dir;
        ExpectRefused(LoadPlyFile, dir.File("none.ply"), "Can't open file \"" + dir.File("none.ply") + "\"");
        ScriptedUserInterface ui;
        CTriangleMesh mesh;
        EXPECT_EQ(LoadPlyFile("", &mesh), 1);
        EXPECT_EQ(LoadPlyFile(dir.File("none.ply"), nullptr), 1);
        EXPECT_TRUE(ui.Messages().empty());
    }
}

TEST(Plylib, EveryTruncationFailsCleanly)
{
    TempFolder dir;
    CTriangleMesh source;
    BuildCube(source, CVec3(0, 0, 0), CVec3(1, 2, 3));   // indices 0 to 7: one digit each
    source.Translate(CVec3(10, 0, 0));
    {
        ScriptedUserInterface ui;
        ASSERT_EQ(SavePlyFile(dir.File("full.ply"), &source), 0);
    }
    const std::string text = ReadBytes(dir.File("full.ply"));
    const size_t faces = text.find("comment Number of Faces: 12\n") + 28;
    size_t whole = faces;   // just past the last index
    for (int i = 0; i < 12; ++i) whole = text.find('\n', whole) + 1;
    whole -= 1;
    const std::vector<std::string> allowed = {"No points in PLY-file!", "No triangles in PLY-file!", kTruncated,
                                              "Only ASCII version", "does not hold three numbers x, y and z",
                                              // a comment keyword cut short where a face starts
                                              "Can't read file due to error in Triangle list: \"c"};
    const std::string file = dir.File("t.ply");
    for (size_t len = 0; len < text.size(); ++len) {
        SCOPED_TRACE("length " + std::to_string(len));
        WriteBytes(file, text.substr(0, len));
        ScriptedUserInterface ui;
        ui.AllowAnyMessage();
        TargetMesh target;
        const int r = LoadPlyFile(file, &target.mesh);
        if (len >= whole) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(target.mesh.FaceCount(), 12);
            EXPECT_EQ(CheckMeshConsistency(target.mesh), "");
        } else {
            EXPECT_EQ(r, 1);
            ASSERT_EQ(ui.Messages().size(), 1u);
            bool known = false;
            for (const std::string& a : allowed) known |= ui.LastMessage().find(a) != std::string::npos;
            EXPECT_TRUE(known) << ui.LastMessage();
            EXPECT_TRUE(target.Untouched());
        }
        EXPECT_FALSE(ui.ProgressVisible());
    }
}

TEST(Plylib, WrittenText)
{
    TempFolder dir;
    ScriptedUserInterface ui;
    CTriangleMesh mesh;
    mesh.AddVertex(0, 0, 0);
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
    ASSERT_EQ(back.VertexCount(), mesh.VertexCount());
    ASSERT_EQ(back.FaceCount(), mesh.FaceCount());
    for (int i = 0; i < mesh.VertexCount(); ++i) {
        const CVec3 p = mesh.TransformPoint(mesh.GetVertexPos(i)), q = back.GetVertexPos(i);
        EXPECT_NEAR(p.x, q.x, 5e-7);
        EXPECT_NEAR(p.y, q.y, 5e-7);
        EXPECT_NEAR(p.z, q.z, 5e-7);
    }
    for (int f = 0; f < mesh.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(back.GetFaceCorner(f, c), mesh.GetFaceCorner(f, c));
    EXPECT_EQ(CheckMeshConsistency(back), "");
}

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
        FileSizeLimit limit(ReadBytes(full).size() - 1);
        EXPECT_EQ(SavePlyFile(file, &mesh), 1);
    }
    EXPECT_EQ(ReadBytes(file), "the old file");
    {
        ScriptedUserInterface ui;
        const std::string missing = dir.File("no/such/folder.ply");
        ui.ExpectMessage("Can't create file \"" + missing + "\"");
        EXPECT_EQ(SavePlyFile(missing, &mesh), 1);
    }
}
