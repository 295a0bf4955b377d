#include "scan/Objlib.h"

#include "scan/CTextFileReader.h"

#include "TriMesh/CTriangleMesh.h"
#include "tests/scan/MeshFileTestKit.h"
#include "tests/scan/TextPartsTestKit.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// ---- Reading in parts ----
//
// The reader cuts the file into parts of whole lines that are parsed side by side and taken in
// file order. With tiny parts every line border becomes a part border; the mesh and every
// message must be those of the line by line reading, and the mesh that of adding the file's
// vertices and triangles one after the other.

namespace {

using namespace textparts;

// A generated OBJ text and its vertices and triangles (0-based) as a plain reading takes them.
struct ObjFixture {
    std::string text;
    std::vector<CVec3> vertices;
    std::vector<std::array<int, 3>> triangles;
    std::vector<size_t> lineStarts;   // byte offset of every line
};

// A height field of (n + 1)^2 vertices written with numbers of many forms, the faces of each
// row after its vertices with absolute, relative and "/" references, polygons of up to 40
// corners, keyword lines, comments, blank lines and a line longer than the small parts; "\r\n"
// line ends when crlf, and no line end after the last line.
ObjFixture MakeObj(int n, bool crlf, uint64_t seed)
{
    ObjFixture fx;
    const char* eol = crlf ? "\r\n" : "\n";
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    auto line = [&](const std::string& s) {
        fx.lineStarts.push_back(fx.text.size());
        fx.text += s + eol;
    };
    auto number = [&](double v) {
        char b[64];
        switch (next() % 6) {
        case 0: std::snprintf(b, sizeof b, "%.6f", v); break;
        case 1: std::snprintf(b, sizeof b, "%.17g", v); break;
        case 2: std::snprintf(b, sizeof b, "%.4e", v); break;
        case 3: std::snprintf(b, sizeof b, "%+.3f", v); break;
        case 4: std::snprintf(b, sizeof b, "%.20f", v); break;
        default: std::snprintf(b, sizeof b, "%.15g", v); break;
        }
        return std::string(b);
    };
    auto vertex = [&](double x, double y, double z, const std::string& extra = "") {
        const std::string sx = number(x), sy = number(y), sz = number(z);
        fx.vertices.push_back(CVec3(std::strtod(sx.c_str(), nullptr), std::strtod(sy.c_str(), nullptr),
                                    std::strtod(sz.c_str(), nullptr)));
        return (next() % 5 ? "v " : "v\t ") + sx + " " + sy + "  " + sz + extra;
    };
    // A reference to vertex v (0-based) written after count vertices.
    auto ref = [&](int v) {
        const int count = static_cast<int>(fx.vertices.size());
        switch (next() % 5) {
        case 0: return std::to_string(v - count);   // relative
        case 1: return std::to_string(v + 1) + "/" + std::to_string(v + 1) + "/1";
        case 2: return std::to_string(v - count) + "//3";
        default: return std::to_string(v + 1);
        }
    };
    const char* junk[] = {"# a comment", "vn 0 0 1", "vt 0.25 0.75", "g part", "o piece seven", "s 1", "",
                          "   \t ", "usemtl steel", "#v 9 9 9"};
    line("# generated");
    line("#" + std::string(3000, '-'));
    auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            const double z = static_cast<double>(next() % 20000) / 1000.0 - 10.0;
            line(vertex(i * 0.125, j * 0.375, z, next() % 9 == 0 ? " 1.0" : ""));
            if (next() % 7 == 0) line(junk[next() % 10]);
        }
        if (j == 0) continue;
        for (int i = 0; i < n; ++i) {
            const int a = at(i, j - 1), b = a + 1, c = at(i, j), d = c + 1;
            if (next() % 3 == 0) {
                line("f " + ref(a) + " " + ref(b) + " " + ref(d) + " " + ref(c));   // a quad: a fan of two
                fx.triangles.push_back({a, b, d});
                fx.triangles.push_back({a, d, c});
            } else {
                line("F " + ref(a) + "\t" + ref(b) + " " + ref(d) + (next() % 4 ? "" : " # lower"));
                line("f " + ref(a) + " " + ref(d) + " " + ref(c) + " ");
                fx.triangles.push_back({a, b, d});
                fx.triangles.push_back({a, d, c});
            }
        }
        if (j == n / 2) {
            // A vertex within 1e-8 of another (its triangle collapses), a face reaching back to the
            // very first vertex by a relative reference, a vertex and a face on one line, and a
            // polygon of 40 corners.
            const CVec3 p = fx.vertices[static_cast<size_t>(at(1, j))];
            fx.vertices.push_back(CVec3(p.x + 1e-9, p.y, p.z));
            char b[128];
            std::snprintf(b, sizeof b, "v %.17g %.17g %.17g", p.x + 1e-9, p.y, p.z);
            const double check = std::strtod(b + 2, nullptr);
            fx.vertices.back().x = check;
            line(b);
            const int twin = static_cast<int>(fx.vertices.size()) - 1;
            line("f " + std::to_string(at(0, j) + 1) + " " + std::to_string(at(1, j) + 1) + " " + std::to_string(twin + 1));
            fx.triangles.push_back({at(0, j), at(1, j), twin});
            const int count = static_cast<int>(fx.vertices.size());
            line("f -" + std::to_string(count) + " " + std::to_string(at(1, 0) + 1) + " " + std::to_string(at(1, 1) + 1));
            fx.triangles.push_back({0, at(1, 0), at(1, 1)});
            line(vertex(-1, -1, -1, " f 1 2 -1"));
            fx.triangles.push_back({0, 1, static_cast<int>(fx.vertices.size()) - 1});
            std::string poly = "f";
            for (int k = 0; k < 40; ++k) poly += " " + std::to_string(at(k % (n + 1), k / (n + 1)) + 1);
            line(poly);
            for (int k = 1; k + 1 < 40; ++k)
                fx.triangles.push_back({at(0, 0), at(k % (n + 1), k / (n + 1)), at((k + 1) % (n + 1), (k + 1) / (n + 1))});
        }
    }
    fx.text.resize(fx.text.size() - std::strlen(eol));   // no line end after the last line
    return fx;
}

// The mesh of adding the fixture's vertices and its triangles one after the other.
Outcome HandMade(const ObjFixture& fx)
{
    CTriangleMesh mesh;
    for (const CVec3& v : fx.vertices) mesh.AddVertex(v.x, v.y, v.z);
    for (const auto& t : fx.triangles)
        if (!mesh.IsCollapsedTriangle(t[0], t[1], t[2])) mesh.AddFace(t[0], t[1], t[2]);
    Outcome o = Arrays(mesh);
    o.result = 0;
    return o;
}

} // namespace

TEST(Objlib, ReadInPartsGivesTheMeshOfTheLineByLineReading)
{
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        const ObjFixture fx = MakeObj(10, crlf, crlf ? 7 : 3);
        TempFolder dir;
        WriteBytes(dir.File("m.obj"), fx.text);
        const Outcome read = ExpectSameInEveryPartSize(ReadObjVerticesAndFaces, dir.File("m.obj"));
        EXPECT_TRUE(read == HandMade(fx)) << Describe(read);
        const Outcome loaded = ExpectSameInEveryPartSize(LoadObjFile, dir.File("m.obj"));
        EXPECT_EQ(loaded.result, 0);
    }
}

TEST(Objlib, LargeFileReadInPartsOfTheUsualSize)
{
    // About 7 MB: many parts and more than one window of the usual sizes.
    const ObjFixture fx = MakeObj(330, false, 11);
    ASSERT_GT(fx.text.size(), size_t(6) << 20);
    TempFolder dir;
    WriteBytes(dir.File("m.obj"), fx.text);
    const Outcome read = Load(ReadObjVerticesAndFaces, dir.File("m.obj"));
    EXPECT_TRUE(read == HandMade(fx)) << Describe(read);
    Outcome lineByLine;
    {
        PartSizes sizes(0, 0, true);
        lineByLine = Load(LoadObjFile, dir.File("m.obj"));
    }
    EXPECT_TRUE(Load(LoadObjFile, dir.File("m.obj")) == lineByLine);
    {
        PartSizes sizes(4000, 100000);
        EXPECT_TRUE(Load(LoadObjFile, dir.File("m.obj")) == lineByLine);
    }
}

TEST(Objlib, FirstErrorInFileOrderIsReportedWhenReadInParts)
{
    // Two bad lines go into a good file, one early and one late; whatever the parts, the early
    // one is reported, with its line number, as by the line by line reading.
    struct Kind {
        std::string line;   // "@" stands for one more than the vertices before the line
        std::string message;   // "#" stands for the line number
    };
    const std::vector<Kind> kinds = {
        {"v 1 2", "line # of \"%f\" does not hold three numbers after \"v\""},
        {"v 1 2 1e999", "line # of \"%f\" has a coordinate that is not a finite number or out of range"},
        {"v 1 2 3e15", "line # of \"%f\" has a coordinate that is not a finite number or out of range"},
        {"f 1 2 x7", "\"x7\" in line # is not a point index"},
        {"f 1 2 @", "Triangle list: Point index too big"},
        {"f -@ 1 2", "lies before the first point"},
        {"f 0 1 2", "Point index 0 in line # lies before the first point"},
        {"f 1 2 3 99999999999", "Triangle list: Point index too big"},
    };
    const ObjFixture fx = MakeObj(8, false, 5);
    std::vector<std::string> lines;
    for (size_t k = 0; k < fx.lineStarts.size(); ++k) {
        const size_t b = fx.lineStarts[k], e = k + 1 < fx.lineStarts.size() ? fx.lineStarts[k + 1] - 1 : fx.text.size();
        lines.push_back(fx.text.substr(b, e - b));
    }
    // Vertices before line k.
    auto verticesBefore = [&](size_t k) {
        int n = 0;
        for (size_t i = 0; i < k; ++i) {
            const std::string& l = lines[i];
            const size_t p = l.find_first_not_of(" \t");
            if (p != std::string::npos && (l[p] == 'v' || l[p] == 'V') && p + 1 < l.size() &&
                (l[p + 1] == ' ' || l[p + 1] == '\t'))
                ++n;
        }
        return n;
    };
    const size_t early = lines.size() * 3 / 10, late = lines.size() * 8 / 10;
    TempFolder dir;
    const std::string path = dir.File("bad.obj");
    for (size_t a = 0; a < kinds.size(); ++a) {
        const size_t b = (a + 3) % kinds.size();
        SCOPED_TRACE(kinds[a].line + " early, " + kinds[b].line + " late");
        std::vector<std::string> bad = lines;
        auto fill = [&](std::string s, size_t k) {
            const size_t at = s.find('@');
            if (at != std::string::npos) s.replace(at, 1, std::to_string(verticesBefore(k) + 1));
            return s;
        };
        bad.insert(bad.begin() + static_cast<std::ptrdiff_t>(late), fill(kinds[b].line, late));
        bad.insert(bad.begin() + static_cast<std::ptrdiff_t>(early), fill(kinds[a].line, early));
        std::string text;
        for (const std::string& l : bad) text += l + "\n";
        WriteBytes(path, text);
        const Outcome o = ExpectSameInEveryPartSize(LoadObjFile, path);
        EXPECT_EQ(o.result, 1);
        ASSERT_EQ(o.messages.size(), 1u);
        std::string expected = kinds[a].message;
        if (const size_t at = expected.find('#'); at != std::string::npos)
            expected.replace(at, 1, std::to_string(early + 1));
        if (const size_t at = expected.find("%f"); at != std::string::npos) expected.replace(at, 2, path);
        EXPECT_NE(o.messages[0].find(expected), std::string::npos) << o.messages[0] << "\nexpected: " << expected;
    }
}

TEST(Objlib, NumbersAreTheDoublesOfFromChars)
{
    // The coordinates of the text readers are exact: for every token the double std::from_chars
    // gives (the integer of the plain digits), whichever way the parser takes. Random tokens of
    // the plain form with up to 20 digits, with signs, points, commas, exponents and stray
    // characters, and the edges of the plain form.
    uint64_t seed = 99;
    auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return seed >> 33;
    };
    auto reference = [](std::string tok, bool comma, double& v) {
        // Sign "+" allowed once; with comma, "," is the point.
        if (comma) std::replace(tok.begin(), tok.end(), ',', '.');
        const char* p = tok.data();
        const char* e = p + tok.size();
        if (p < e && *p == '+') {
            ++p;
            if (p < e && (*p == '+' || *p == '-')) return false;
        }
        const auto r = std::from_chars(p, e, v, std::chars_format::general);
        return r.ec == std::errc() && r.ptr == e && p != e;
    };
    std::vector<std::string> tokens = {"0", "-0", "+0", "0.0", "-0.000", "1.", ".5", "-.5", "+-1", "-", "+", "",
                                       "999999999999999", "9999999999999999", "0.000000000000001",
                                       "123456789012345.", "1234567890.12345", "1e5", "1,5", "1.5,", "1..5",
                                       "0x10", "1 ", " 1", "12a", "007", "-123456789.012345"};
    const char digits[] = "0123456789";
    for (int k = 0; k < 200000; ++k) {
        std::string t;
        if (next() % 3 == 0) t += "+-"[next() % 2];
        const int before = static_cast<int>(next() % 12), after = static_cast<int>(next() % 12);
        for (int i = 0; i < before; ++i) t += digits[next() % 10];
        if (next() % 4) t += next() % 5 ? '.' : ',';
        for (int i = 0; i < after; ++i) t += digits[next() % 10];
        if (next() % 20 == 0) t += "e" + std::to_string(static_cast<int>(next() % 40) - 20);
        if (next() % 50 == 0) t.insert(next() % (t.size() + 1), 1, "x.,-+ "[next() % 6]);
        tokens.push_back(t);
    }
    for (const std::string& t : tokens)
        for (bool comma : {false, true}) {
            double expected = 0;
            const bool ok = reference(t, comma, expected);
            double got = 0;
            const NumberResult r = ParseCoordinate(t, got, comma);
            ASSERT_EQ(r == NumberResult::Ok, ok) << '"' << t << "\" comma " << comma;
            if (ok) {
                uint64_t a, b;
                std::memcpy(&a, &expected, 8);
                std::memcpy(&b, &got, 8);
                ASSERT_EQ(a, b) << '"' << t << "\" comma " << comma << ": " << got << " instead of " << expected;
            }
        }
    // Integers: the plain digits, with the cut at the 64-bit range beyond it.
    for (const std::string t : {"0", "-0", "+7", "-123456789012345678", "999999999999999999", "9223372036854775807",
                                "9223372036854775808", "-9223372036854775808", "123456789012345678901234", "12x",
                                "", "-", "1/2"}) {
        int64_t v = 42;
        const bool ok = ParseInteger(t, v);
        const bool digitsOnly = t.find_first_not_of("+-0123456789") == std::string::npos &&
                                t.find_first_of("0123456789") != std::string::npos;
        EXPECT_EQ(ok, digitsOnly) << t;
        if (!ok) continue;
        long double expected = std::strtold(t.c_str(), nullptr);
        expected = std::clamp<long double>(expected, -9223372036854775807.0L, 9223372036854775807.0L);
        EXPECT_EQ(static_cast<long double>(v), expected) << t;
    }
}
