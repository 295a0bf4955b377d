#include "scan/Objlib.h"

#include "TriMesh/CTriangleMesh.h"
#include "tests/scan/MeshFileTestKit.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace meshfile;

namespace {

const std::string kTooBig = "Can't read file due to error in Triangle list: Point index too big";

// Reads text as an OBJ file; expects success and returns the mesh's triangles.
std::vector<Triangle> ReadText(const std::string& text, CTriangleMesh& mesh)
{
    TempFolder dir;
    WriteBytes(dir.File("m.obj"), text);
    ScriptedUserInterface ui;
    EXPECT_EQ(LoadObjFile(dir.File("m.obj"), &mesh), 0) << (ui.Messages().empty() ? "" : ui.LastMessage());
    EXPECT_EQ(CheckMeshConsistency(mesh), "");
    EXPECT_FALSE(ui.ProgressVisible());
    return Triangles(mesh);
}

void ExpectObjRefused(const std::string& text, const std::string& messagePart)
{
    TempFolder dir;
    WriteBytes(dir.File("r.obj"), text);
    ExpectRefused(LoadObjFile, dir.File("r.obj"), messagePart);
}

const std::string kFourVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
const Point P0{0, 0, 0}, P1{1, 0, 0}, P2{1, 1, 0}, P3{0, 1, 0};

} // namespace

TEST(Objlib, FacesAreFansOfTheirReferences)
{
    struct Case {
        const char* face;
        std::vector<Triangle> expected;
    };
    const std::vector<Case> cases = {
        {"f 1 2 3 4", {{P0, P1, P2}, {P0, P2, P3}}},
        {"f 1/1/1 2/2/2 3/3/3", {{P0, P1, P2}}},
        {"f 1//7 2//7 3//7", {{P0, P1, P2}}},
        {"f -3 -2 -1", {{P1, P2, P3}}},
        {"f 4 -4 2", {{P3, P0, P1}}},
        {"f 1 2 3 4 # a comment", {{P0, P1, P2}, {P0, P2, P3}}},
        {"f 1 2\nf 1 2 3", {{P0, P1, P2}}},   // fewer than three references give no triangle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        CTriangleMesh mesh;
        EXPECT_EQ(ReadText(kFourVertices + c.face + "\n", mesh), Sorted(c.expected));
        // Identity placement, scan direction (0, 0, -1), derived data built.
        double M[16];
        mesh.GetMatrix(M);
        EXPECT_EQ(M[12], 0.0);
        EXPECT_EQ(mesh.GetDirection().z, -1.0);
        EXPECT_EQ(mesh.GetStateFlag(), 0);
        EXPECT_EQ(mesh.m_FaceNormals.Size(), mesh.FaceCount());
    }
}

TEST(Objlib, KeywordsCommentsAndSeparators)
{
    // Capital keywords count; vn, vt, g, usemtl, s, mtllib and "#" lines are skipped, "o" and its
    // name token by token; tabs and CR LF separate like blanks; a "v" line may carry more numbers.
    const std::string text =
        "# made by hand\r\n"
        "#v 9 9 9 (a comment glued to its mark)\r\n"
        "mtllib parts.mtl\r\n"
        "o\tpart one\r\n"
        "V\t0 0 0\r\n"
        "v 2 0 0 1.0 0.5 0.5 0.5\r\n"
        "  v   0\t\t3   0  \r\n"
        "vn 0 0 1\r\nvt 0.5 0.5\r\ng group\r\nusemtl steel\r\ns off\r\n"
        "F 1/1/1\t2/2/1  3/3/1\r\n";
    CTriangleMesh mesh;
    EXPECT_EQ(ReadText(text, mesh), Sorted({{Point{0, 0, 0}, Point{2, 0, 0}, Point{0, 3, 0}}}));
    EXPECT_EQ(mesh.VertexCount(), 3);

    // Lines ended by "\r" alone read as one line of tokens: each "v" takes its three numbers.
    CTriangleMesh cr;
    EXPECT_EQ(ReadText("v 0 0 0\rv 4 0 0\rv 0 4 0\rf 1 2 3\r", cr),
              Sorted({{Point{0, 0, 0}, Point{4, 0, 0}, Point{0, 4, 0}}}));

    // Without a final line end, with "+" signs and exponents.
    CTriangleMesh other;
    EXPECT_EQ(ReadText("v +1e0 0 0\nv 0 2.5E+0 0\nv 0 0 -.5\nf 1 2 3", other),
              Sorted({{Point{1, 0, 0}, Point{0, 2.5, 0}, Point{0, 0, -0.5}}}));
}

TEST(Objlib, CollapsedTrianglesAndUnusedVerticesGo)
{
    // Vertex 5 lies within 1e-8 of vertex 1; the triangle using both is dropped, and vertex 5,
    // which only it used, goes with it. Vertex 6 is used by nothing.
    const std::string text = kFourVertices + "v 1.000000001 0 0\nv 7 7 7\nf 1 2 3\nf 1 3 4\nf 2 5 3\n";
    CTriangleMesh mesh;
    EXPECT_EQ(ReadText(text, mesh), Sorted({{P0, P1, P2}, {P0, P2, P3}}));
    EXPECT_EQ(mesh.VertexCount(), 4);
}

TEST(Objlib, LongLinesTokensAndFaces)
{
    // A number of 300000 digits is read exactly; a comment line of 9 MB (longer than a read block);
    // one face of 100000 vertices gives 99998 triangles.
    std::string text = "# " + std::string(9 << 20, 'c') + "\n";
    text += "v 0." + std::string(300000, '0') + "1e300000 0 0\n";   // 1e-1 after the long mantissa
    text += "v 1 0 0\nv 0 1 0\nf 1 2 3\n";
    CTriangleMesh mesh;
    ReadText(text, mesh);
    ASSERT_EQ(mesh.FaceCount(), 1);
    EXPECT_EQ(mesh.GetFaceVertexPos(0, 0).x, 0.1);

    std::string fan;
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        fan += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
    }
    fan += "f";
    for (int i = 1; i <= n; ++i) fan += " " + std::to_string(i);
    CTriangleMesh big;
    ReadText(fan + "\n", big);
    EXPECT_EQ(big.FaceCount(), n - 2);
}

TEST(Objlib, RefusedFiles)
{
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::string tri = "f 1 2 3\n";
    const std::vector<Case> cases = {
        {"empty", "", "No points in OBJ-file!"},
        {"only comments", "# nothing\n\n", "No points in OBJ-file!"},
        {"only vertices", kFourVertices, "No triangles in OBJ-file!"},
        {"faces of fewer than three", kFourVertices + "f 1 2\n", "No triangles in OBJ-file!"},
        {"every triangle collapsed", "v 0 0 0\nv 0 0 0\nv 1 1 1\n" + tri, "No triangles in OBJ-file!"},
        {"index n + 1", kFourVertices + "f 1 2 5\n", kTooBig},
        {"index of a later vertex", kFourVertices + "f 1 2 5\nv 5 5 5\n", kTooBig},
        {"index above 32 bits", kFourVertices + "f 1 2 4294967297\n", kTooBig},
        {"index above 64 bits", kFourVertices + "f 1 2 99999999999999999999999\n", kTooBig},
        {"index 0", kFourVertices + "f 0 1 2\n", "Point index 0 in line 5 lies before the first point"},
        {"relative before the first", kFourVertices + "f -5 1 2\n", "Point index -5 in line 5 lies before"},
        {"relative far below 64 bits", kFourVertices + "f -99999999999999999999999 1 2\n", "lies before the first"},
        {"index not a number", kFourVertices + "f 1 2 x3\n", "\"x3\" in line 5 is not a point index"},
        {"index with a fraction", kFourVertices + "f 1 2 3.0\n", "\"3.0\" in line 5 is not a point index"},
        {"empty index before slash", kFourVertices + "f 1 2 /3\n", "\"/3\" in line 5 is not a point index"},
        {"two numbers", "v 1 2\nv 0 0 0\nv 1 1 1\n" + tri, "line 1 of"},
        {"vertex number missing at the end", "v 0 0 0\nv 1 0 0\nv 0 1", "does not hold three numbers after \"v\""},
        {"decimal comma", "v 1,5 2 3\nv 0 0 0\nv 1 1 1\n" + tri, "does not hold three numbers"},
        {"text for a number", "v 1 2 three\nv 0 0 0\nv 1 1 1\n" + tri, "does not hold three numbers"},
        {"NaN", "v 0 0 0\nv nan 0 0\nv 1 1 1\n" + tri, "line 2 of"},
        {"infinity", "v 0 0 0\nv 1 -inf 0\nv 1 1 1\n" + tri, "not a finite number"},
        {"beyond the double range", "v 0 0 0\nv 1 0 1e400\nv 1 1 1\n" + tri, "not a finite number"},
        // Finite, but its square would overflow: beyond the limit of every mesh reader.
        {"huge but finite", "v 1e200 0 0\nv 1 0 0\nv 1 1 1\n" + tri, "out of range"},
        {"just beyond the limit", "v 0 0 0\nv 1 -1.000001e15 0\nv 1 1 1\n" + tri, "line 2 of"},
        {"long bad token", kFourVertices + "f 1 2 " + std::string(100000, 'q') + "\n", "\"qqqq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectObjRefused(c.text, c.message);
    }
    // Messages for bad numbers name the line and stay short.
    {
        TempFolder dir;
        WriteBytes(dir.File("q.obj"), cases.back().text);
        ScriptedUserInterface ui;
        ui.AllowAnyMessage();
        CTriangleMesh mesh;
        EXPECT_EQ(LoadObjFile(dir.File("q.obj"), &mesh), 1);
        EXPECT_LT(ui.LastMessage().size(), 200u);
    }
    // A number below the smallest double is 0, not a refusal.
    {
        CTriangleMesh mesh;
        ReadText("v 1e-400 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", mesh);
        EXPECT_EQ(mesh.FaceCount(), 1);
    }
    // The limit itself is taken.
    {
        CTriangleMesh mesh;
        ReadText("v 1e15 0 0\nv -1e15 0 0\nv 0 1 -1e15\nf 1 2 3\n", mesh);
        EXPECT_EQ(mesh.FaceCount(), 1);
    }
    // A missing file, a folder, an empty name, no mesh.
    {
        TempFolder dir;
        ExpectRefused(LoadObjFile, dir.File("none.obj"), "Can't open file \"" + dir.File("none.obj") + "\"");
        ExpectRefused(LoadObjFile, dir.path.string(), "is not a regular file");
        ScriptedUserInterface ui;
        CTriangleMesh mesh;
        EXPECT_EQ(LoadObjFile("", &mesh), 1);
        EXPECT_EQ(LoadObjFile(dir.File("none.obj"), nullptr), 1);
        EXPECT_TRUE(ui.Messages().empty());
    }
}

namespace {

// A small mesh as the program writes it: a unit cube from (0,0,0) to (1,2,3), moved by (10,0,0).
void SmallMesh(CTriangleMesh& mesh)
{
    BuildCube(mesh, CVec3(0, 0, 0), CVec3(1, 2, 3));
    mesh.Translate(CVec3(10, 0, 0));
}

} // namespace

TEST(Objlib, EveryTruncationFailsCleanlyOrReadsAPrefix)
{
    TempFolder dir;
    CTriangleMesh source;
    SmallMesh(source);
    {
        ScriptedUserInterface ui;
        ASSERT_EQ(SaveObjFile(dir.File("full.obj"), &source), 0);
    }
    const std::string text = ReadBytes(dir.File("full.obj"));
    const size_t lastFace = text.rfind("\nf ");
    const size_t whole = text.find('\n', lastFace + 1);   // end of the last face line
    const std::vector<std::string> allowed = {"No points in OBJ-file!", "No triangles in OBJ-file!",
                                              "does not hold three numbers after \"v\""};
    const std::string file = dir.File("t.obj");
    for (size_t len = 0; len < text.size(); ++len) {
        SCOPED_TRACE("length " + std::to_string(len));
        WriteBytes(file, text.substr(0, len));
        ScriptedUserInterface ui;
        ui.AllowAnyMessage();
        TargetMesh target;
        const int r = LoadObjFile(file, &target.mesh);
        if (r == 0) {
            // A prefix that is itself a valid file: a whole mesh of at most the written faces.
            EXPECT_TRUE(ui.Messages().empty());
            EXPECT_EQ(CheckMeshConsistency(target.mesh), "");
            EXPECT_GE(target.mesh.FaceCount(), 1);
            EXPECT_LE(target.mesh.FaceCount(), 12);
            if (len >= whole) {
                EXPECT_EQ(target.mesh.FaceCount(), 12);
            }
        } else {
            EXPECT_LT(len, whole);
            ASSERT_EQ(ui.Messages().size(), 1u);
            bool known = false;
            for (const std::string& a : allowed) known |= ui.LastMessage().find(a) != std::string::npos;
            EXPECT_TRUE(known) << ui.LastMessage();
            EXPECT_TRUE(target.Untouched());
        }
        EXPECT_FALSE(ui.ProgressVisible());
    }
}

TEST(Objlib, WrittenText)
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
    mesh.Translate(CVec3(10, 0, 0));   // written x coordinates are 10 larger than stored
    ASSERT_EQ(SaveObjFile(dir.File("out.obj"), &mesh), 0);
    EXPECT_EQ(ReadBytes(dir.File("out.obj")),
              "# OBJ-file by KivoLathe\n"
              "\n"
              "#   Vertices: 3\n"
              "#      Faces: 2\n"
              "\n"
              "# Vertex list:\n"
              "v 10.000000 0.000000 0.000000\n"
              "v 10.333333 -2.500000 1000000.000000\n"
              "v -0.000000 0.000001 123.456790\n"
              "\n"
              "# Face list:\n"
              "f 1 2 3\n"
              "f 3 2 1\n"
              "\n"
              "# End of file\n");
    EXPECT_EQ(dir.Count(), 1u);
    EXPECT_FALSE(ui.ProgressVisible());
}

TEST(Objlib, RoundTrip)
{
    TempFolder dir;
    ScriptedUserInterface ui;
    CTriangleMesh mesh;
    BuildSphere(mesh, CVec3(1, 2, 3), 5.0, 24, 12);
    mesh.Rotate(CVec3(10, 20, 30));
    ASSERT_EQ(SaveObjFile(dir.File("s.obj"), &mesh), 0);
    CTriangleMesh back;
    ASSERT_EQ(LoadObjFile(dir.File("s.obj"), &back), 0);
    ASSERT_EQ(back.VertexCount(), mesh.VertexCount());
    ASSERT_EQ(back.FaceCount(), mesh.FaceCount());
    // Same vertex order (all are used), positions placed and rounded to six decimals, same faces.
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

TEST(Objlib, FailedWriteKeepsTheOldFile)
{
    TempFolder dir;
    CTriangleMesh mesh;
    BuildSphere(mesh, CVec3(0, 0, 0), 5.0, 40, 20);
    const std::string file = dir.File("old.obj");
    WriteBytes(file, "the old file");
    {
        ScriptedUserInterface ui;
        ui.ExpectMessage("Error writing file \"" + file + "\"");
        FileSizeLimit limit(20000);
        EXPECT_EQ(SaveObjFile(file, &mesh), 1);
        EXPECT_FALSE(ui.ProgressVisible());
    }
    EXPECT_EQ(ReadBytes(file), "the old file");
    EXPECT_EQ(dir.Count(), 1u) << "the temporary file is removed";
    {
        // A limit that cuts only the last block.
        ScriptedUserInterface ui;
        ui.ExpectMessage("Error writing file");
        const std::string full = dir.File("full.obj");
        ASSERT_EQ(SaveObjFile(full, &mesh), 0);
        const size_t size = ReadBytes(full).size();
        FileSizeLimit limit(size - 1);
        EXPECT_EQ(SaveObjFile(file, &mesh), 1);
    }
    EXPECT_EQ(ReadBytes(file), "the old file");
    {
        ScriptedUserInterface ui;
        const std::string missing = dir.File("no/such/folder.obj");
        ui.ExpectMessage("Can't create file \"" + missing + "\"");
        EXPECT_EQ(SaveObjFile(missing, &mesh), 1);
    }
}

TEST(Objlib, FaceIndexList)
{
    std::vector<int64_t> idx;
    long long count = -1;
    std::string_view bad;
    EXPECT_EQ(ReadObjFaceIndices(" 7/3/2\t7//2 -1\r", idx, count, bad), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(idx, (std::vector<int64_t>{7, 7, -1}));
    EXPECT_EQ(ReadObjFaceIndices("", idx, count, bad), -2);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ReadObjFaceIndices("5 #6 7", idx, count, bad), -1);
    EXPECT_EQ(ReadObjFaceIndices("1 2 3 x", idx, count, bad), -3);
    EXPECT_EQ(bad, "x");
}
