#include "scan/Stl.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Execute.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/MeshFingerprint.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Tri = std::array<float, 9>;   // x, y, z of corners 0, 1, 2

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        std::string t = (fs::temp_directory_path() / "kl_stl_XXXXXX").string();
        path = mkdtemp(t.data());
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
    size_t Count() const
    {
        return static_cast<size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }
};

std::string ReadBytes(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteBytes(const std::string& p, const std::string& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void PutU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutF32(std::string& s, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(s, u);
}

// A binary STL made byte by byte: the given header text, the count (the number of triangles
// unless given) and one record per triangle with a zero normal and attribute 0x1234.
std::string BinaryStl(const std::vector<Tri>& tris, const std::string& headerText = "binary test",
                      long long count = -1)
{
    std::string s(80, '\0');
    std::memcpy(s.data(), headerText.data(), std::min<size_t>(80, headerText.size()));
    PutU32(s, static_cast<uint32_t>(count < 0 ? tris.size() : count));
    for (const Tri& t : tris) {
        for (int i = 0; i < 3; ++i) PutF32(s, 0.0f);
        for (float f : t) PutF32(s, f);
        s.push_back(0x34);
        s.push_back(0x12);
    }
    return s;
}

std::string Num(float f)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.17g", static_cast<double>(f));
    return b;
}

std::string AsciiStl(const std::vector<Tri>& tris)
{
    std::string s = "solid test part\n";
    for (const Tri& t : tris) {
        s += "  facet normal 0 0 1\n    outer loop\n";
        for (int c = 0; c < 3; ++c)
            s += "      vertex " + Num(t[3 * c]) + " " + Num(t[3 * c + 1]) + " " + Num(t[3 * c + 2]) + "\n";
        s += "    endloop\n  endfacet\n";
    }
    s += "endsolid test part\n";
    return s;
}

// The welding as described for the format, done the plain way: every corner of a kept triangle
// is a record (x, y, z, face, corner), the records are sorted by (x, y, z) and every run of equal
// positions becomes one vertex.
struct Welded {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<int, 3>> faces;
};
Welded ReferenceWeld(const std::vector<Tri>& tris)
{
    struct Rec {
        float x, y, z;
        int face, corner;
    };
    std::vector<Rec> recs;
    Welded w;
    for (const Tri& t : tris) {
        auto sq = [&t](int a, int b) {
            double s = 0;
            for (int i = 0; i < 3; ++i) {
                const double d = double(t[3 * a + i]) - double(t[3 * b + i]);
                s += d * d;
            }
            return s;
        };
        if (sq(0, 1) <= 1e-16 || sq(1, 2) <= 1e-16 || sq(2, 0) <= 1e-16) continue;
        const int f = static_cast<int>(w.faces.size());
        w.faces.push_back({0, 0, 0});
        for (int c = 0; c < 3; ++c) recs.push_back({t[3 * c], t[3 * c + 1], t[3 * c + 2], f, c});
    }
    std::sort(recs.begin(), recs.end(), [](const Rec& a, const Rec& b) {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    });
    for (size_t i = 0; i < recs.size(); ++i) {
        const Rec& r = recs[i];
        if (i == 0 || r.x != recs[i - 1].x || r.y != recs[i - 1].y || r.z != recs[i - 1].z)
            w.vertices.push_back({r.x, r.y, r.z});
        w.faces[static_cast<size_t>(r.face)][static_cast<size_t>(r.corner)] = static_cast<int>(w.vertices.size()) - 1;
    }
    return w;
}

void ExpectMeshIs(const CTriangleMesh& mesh, const Welded& w)
{
    ASSERT_EQ(mesh.VertexCount(), static_cast<int>(w.vertices.size()));
    ASSERT_EQ(mesh.FaceCount(), static_cast<int>(w.faces.size()));
    for (int i = 0; i < mesh.VertexCount(); ++i) {
        const CVec3 p = mesh.GetVertexPos(i);
        // Exact comparison; -0 and +0 are the same point.
        ASSERT_TRUE(p.x == w.vertices[i][0] && p.y == w.vertices[i][1] && p.z == w.vertices[i][2]) << "vertex " << i;
    }
    for (int f = 0; f < mesh.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) ASSERT_EQ(mesh.GetFaceCorner(f, c), w.faces[f][c]) << "face " << f;
    EXPECT_EQ(CheckMeshConsistency(mesh), "");
}

void ExpectEmpty(const CTriangleMesh& mesh)
{
    EXPECT_EQ(mesh.VertexCount(), 0);
    EXPECT_EQ(mesh.FaceCount(), 0);
    EXPECT_EQ(CheckMeshConsistency(mesh), "");
}

// Loads file into mesh (a new one). With message empty the load must succeed without a message;
// otherwise it must fail with exactly that one message and leave the mesh empty. Neither leaves
// the progress bar up.
void LoadExpecting(const std::string& file, const std::string& message, CTriangleMesh& mesh)
{
    ScriptedUserInterface ui;
    ui.AllowAnyMessage();
    const int result = LoadSTLFile(&mesh, file);
    EXPECT_FALSE(ui.ProgressVisible());
    if (message.empty()) {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(ui.Messages().empty());
        return;
    }
    EXPECT_EQ(result, 1);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, message);
    ExpectEmpty(mesh);
}

const Tri kA = {0, 0, 0, 1, 0, 0, 0, 1, 0};
const Tri kB = {1, 0, 0, 1, 1, 0, 0, 1, 0};   // shares the edge (1,0,0)-(0,1,0) with kA

} // namespace

// ---- Reading: the weld -------------------------------------------------------------------

TEST(Stl, WeldMatchesSortedCornersInBothForms)
{
    // Corners drawn from a few values, so that many coincide, with -0, denormals, neighbours in
    // the last bit and far magnitudes; degenerate triangles are among them.
    const float values[] = {0.0f, -0.0f, 1.0f, std::nextafter(1.0f, 2.0f), 2.5f, -3.0f, 1e-30f,
                            -1e14f, 1e-45f, 123456.789f, -0.5f};
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(values)) - 1);
    std::vector<Tri> tris(3000);
    for (Tri& t : tris)
        for (float& f : t) f = values[pick(rng)];
    const Welded ref = ReferenceWeld(tris);
    ASSERT_GT(ref.faces.size(), 1000u);
    ASSERT_LT(ref.vertices.size(), 3 * ref.faces.size() / 4);

    TempFolder dir;
    WriteBytes(dir.File("b.stl"), BinaryStl(tris));
    WriteBytes(dir.File("a.stl"), AsciiStl(tris));
    for (const char* name : {"b.stl", "a.stl"}) {
        SCOPED_TRACE(name);
        ScriptedUserInterface ui;
        CTriangleMesh mesh;
        ASSERT_EQ(LoadSTLFile(&mesh, dir.File(name)), 0);
        ExpectMeshIs(mesh, ref);
        EXPECT_EQ(mesh.GetDirection().z, -1.0);
        EXPECT_EQ(mesh.GetDirection().x, 0.0);
        EXPECT_EQ(mesh.GetStateFlag(), 0);
        double M[16];
        mesh.GetMatrix(M);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(M[i], i % 5 == 0 ? 1.0 : 0.0);
        EXPECT_EQ(mesh.m_FaceNormals.Size(), mesh.FaceCount());
        EXPECT_FALSE(ui.ProgressVisible());
        EXPECT_TRUE(ui.Messages().empty());
    }
}

TEST(Stl, WeldOfLargerMeshIsExact)
{
    // A sphere written by the program and read back: every vertex comes back once, and the
    // numbering is the sorted order of the positions (reference weld of the written triangles).
    CTriangleMesh sphere;
    BuildSphere(sphere, CVec3(1, -2, 3), 10.0, 120, 80);
    TempFolder dir;
    const std::string file = dir.File("sphere.stl");
    ScriptedUserInterface ui;
    ASSERT_EQ(SaveStlBinaryFile(file, &sphere), 0);
    const std::string bytes = ReadBytes(file);
    std::vector<Tri> tris(static_cast<size_t>(sphere.FaceCount()));
    for (size_t i = 0; i < tris.size(); ++i) std::memcpy(tris[i].data(), bytes.data() + 84 + 50 * i + 12, 36);
    CTriangleMesh mesh;
    ASSERT_EQ(LoadSTLFile(&mesh, file), 0);
    EXPECT_EQ(mesh.VertexCount(), sphere.VertexCount());
    ExpectMeshIs(mesh, ReferenceWeld(tris));
}

TEST(Stl, EdgeCasesOfTheWeld)
{
    TempFolder dir;
    ScriptedUserInterface ui;
    struct Case {
        const char* what;
        std::vector<Tri> tris;
        std::vector<std::array<float, 3>> vertices;
        std::vector<std::array<int, 3>> faces;
    };
    const float up = std::nextafter(1.0f, 2.0f);
    const std::vector<Case> cases = {
        {"shared edge", {kA, kB}, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 2, 1}, {2, 3, 1}}},
        {"last bit apart",
         {kA, {up, 0, 0, 1, 1, 0, 0, 1, 0}},
         {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {up, 0, 0}},
         {{0, 2, 1}, {4, 3, 1}}},
        {"degenerate dropped, later faces keep their corners",
         {{0, 0, 0, 1e-9f, 0, 0, 1, 0, 0}, kB, {5, 5, 5, 6, 5, 5, 5, 6, 5}},
         {{0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 5}, {5, 6, 5}, {6, 5, 5}},
         {{1, 2, 0}, {3, 5, 4}}},
        {"minus zero is zero", {{-0.0f, 0, 0, 1, 0, 0, 0, 1, -0.0f}, {0, -0.0f, 0, 0, 1, 0, 0, 0, 1}},
         {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}}, {{0, 3, 2}, {0, 2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir.File("e.stl"), BinaryStl(c.tris));
        CTriangleMesh mesh;
        ASSERT_EQ(LoadSTLFile(&mesh, dir.File("e.stl")), 0);
        ExpectMeshIs(mesh, Welded{c.vertices, c.faces});
        EXPECT_FALSE(std::signbit(mesh.GetVertexPos(0).x));
    }
}

TEST(Stl, AsciiFormsAndDegenerateTestOnStoredFloats)
{
    TempFolder dir;
    ScriptedUserInterface ui;
    // Capitals, decimal commas, tabs and CR LF line ends, no name after "solid".
    const std::string text =
        "SOLID\r\n FACET NORMAL 0 0 1\r\n\tOUTER LOOP\r\n\tVERTEX 0,5 0 0\r\n\tVertex 1,25 0 0\r\n"
        "\tvertex 0 2,5 0\r\n\tENDLOOP\r\n ENDFACET\r\n"
        // 1000.00001 and 1000.00002 differ as doubles but are the same float: dropped.
        " facet normal 0 0 1 outer loop vertex 0 0 0 vertex 1000.00001 0 0 vertex 1000.00002 0 0 "
        "endloop endfacet\r\nENDSOLID\r\n";
    WriteBytes(dir.File("caps.stl"), text);
    EXPECT_FALSE(IsBinarySTL(dir.File("caps.stl")));
    CTriangleMesh mesh;
    ASSERT_EQ(LoadSTLFile(&mesh, dir.File("caps.stl")), 0);
    ExpectMeshIs(mesh, Welded{{{0, 2.5f, 0}, {0.5f, 0, 0}, {1.25f, 0, 0}}, {{1, 2, 0}}});

}

TEST(Stl, BinaryOrAscii)
{
    // Files made byte by byte, and how they are read: the form, the result, the mesh or the one
    // message. Binary files whose header starts with "solid": of exact size; with bytes after
    // the last triangle and a byte of 128 or more (1.0f is 00 00 80 3F); with bytes after the
    // last triangle and no such byte. ASCII files whose solid name holds such bytes (UTF-8 and
    // Latin-1), plain ones, and ones with a fault.
    const Tri low = {0, 0, 0, 2, 0, 0, 0, 8, 0};
    const Tri low2 = {0, 0, 0, 0, 8, 0, 0, 0, 32};
    const std::string lowBinary = BinaryStl({low, low2}, "solid part exported");
    for (unsigned char ch : lowBinary) ASSERT_LT(ch, 128);
    const std::string highBinary = BinaryStl({kA, kB}, "solid part exported");
    ASSERT_NE(highBinary.find('\x80'), std::string::npos);
    std::string blankHeader = "solid part exported" + std::string(60, ' ') + "\n";
    const std::string blankBinary = BinaryStl({kA, kB}, blankHeader);
    ASSERT_EQ(blankBinary.substr(0, 80), blankHeader);
    const Welded lowMesh{{{0, 0, 0}, {0, 0, 32}, {0, 8, 0}, {2, 0, 0}}, {{0, 3, 2}, {0, 2, 1}}};
    const Welded abMesh{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 2, 1}, {2, 3, 1}}};
    const std::string ascii = AsciiStl({kA, kB});   // "solid test part" ... "endsolid test part"
    auto named = [&ascii](const std::string& name) {
        std::string t = ascii;
        t.replace(t.find("test part"), 9, name);
        t.replace(t.rfind("test part"), 9, name);
        return t;
    };
    const std::string utf8 = "W\xC3\xBCrfel", latin1 = "W\xFCrfel \xA9 2024";
    auto OneLine = [](std::string t) {
        std::replace(t.begin(), t.end(), '\n', ' ');
        return t;
    };
    auto misspell = [](std::string t) { return t.replace(t.rfind("vertex"), 6, "vertx"); };
    const std::string syntax = "Expected \"vertex\" got \"vertx\"\n\nFile aborted!";
    struct Case {
        const char* what;
        std::string bytes;
        bool binary;
        std::string message;   // empty: read into mesh
        Welded mesh;
    };
    const std::vector<Case> cases = {
        {"binary of exact size, solid header, no high byte", lowBinary, true, "", lowMesh},
        {"binary, solid header, high byte, two bytes after", highBinary + std::string(2, '\0'), true, "", abMesh},
        {"binary, solid header, high byte, one byte after", highBinary + "!", true, "", abMesh},
        {"binary, solid header line of blanks, bytes after", blankBinary + "\r\n", true, "", abMesh},
        {"binary, solid header, no high byte, bytes after", lowBinary + "!", false,
         "Expected \"endsolid\" got \"\"\n\nFile aborted!", {}},
        {"UTF-8 name", named(utf8), false, "", abMesh},
        {"Latin-1 name", named(latin1), false, "", abMesh},
        {"Latin-1 name, CR LF", "solid " + latin1 + "\r\n" + ascii.substr(ascii.find("  facet")), false, "", abMesh},
        {"Latin-1 name of 3000 bytes", named(std::string(3000, '\xFC')), false, "", abMesh},
        {"Latin-1 name, syntax error", misspell(named(latin1)), false, syntax, {}},
        {"Latin-1 name, facets on its line", "solid " + latin1 + " " + OneLine(ascii.substr(ascii.find("  facet"))),
         false, "", abMesh},
        {"UTF-8 name, one facet and the end on its line",
         "solid " + utf8 + " " + OneLine(AsciiStl({kA}).substr(AsciiStl({kA}).find("  facet"))), false, "",
         {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 2, 1}}}},
        {"Latin-1 name, no facet", "solid " + latin1 + "\nendsolid " + latin1 + "\n", false,
         "Number of triangles in STL-file is <=0", {}},
        {"plain", ascii, false, "", abMesh},
        {"plain, one facet", AsciiStl({kA}), false, "", {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 2, 1}}}},
        {"plain, syntax error", misspell(ascii), false, syntax, {}},
    };
    TempFolder dir;
    const std::string file = dir.File("k.stl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(file, c.bytes);
        EXPECT_EQ(IsBinarySTL(file), c.binary);
        CTriangleMesh mesh;
        LoadExpecting(file, c.message, mesh);
        if (c.message.empty()) ExpectMeshIs(mesh, c.mesh);
    }
    // A first word longer than any buffer; no file.
    WriteBytes(dir.File("long.stl"), "solid" + std::string(100000, 'x') + "\nfacet");
    EXPECT_TRUE(IsBinarySTL(dir.File("long.stl")));
    EXPECT_TRUE(IsBinarySTL(dir.File("missing.stl")));
}

// ---- Reading: refused files ------------------------------------------------------------------

namespace {

// Loads file into a mesh that already holds a cube; the failed load must leave it as it was.
void ExpectRefused(const std::string& file, const std::string& messagePart, const std::string& caption = "")
{
    ScriptedUserInterface ui;
    ui.AllowAnyMessage();
    CTriangleMesh mesh;
    BuildCube(mesh, CVec3(0, 0, 0), CVec3(1, 2, 3));
    EXPECT_EQ(LoadSTLFile(&mesh, file), 1);
    ASSERT_EQ(ui.Messages().size(), 1u) << "one message per failed load";
    EXPECT_NE(ui.Messages()[0].text.find(messagePart), std::string::npos) << ui.Messages()[0].text;
    if (!caption.empty()) {
        EXPECT_EQ(ui.Messages()[0].caption, caption);
    }
    EXPECT_FALSE(ui.ProgressVisible());
    EXPECT_EQ(mesh.VertexCount(), 8);
    EXPECT_EQ(mesh.FaceCount(), 12);
    EXPECT_EQ(mesh.GetVertexPos(7).z, 3.0);
    EXPECT_EQ(CheckMeshConsistency(mesh), "");
}

const std::string kSyntax = "Syntax error in STL file";

} // namespace

TEST(Stl, EveryTruncationFailsCleanly)
{
    TempFolder dir;
    const std::string file = dir.File("t.stl");
    const std::string bin = BinaryStl({kA, kB, {3, 3, 3, 4, 3, 3, 3, 4, 3}});
    for (size_t len = 0; len < bin.size(); ++len) {
        SCOPED_TRACE("binary length " + std::to_string(len));
        WriteBytes(file, bin.substr(0, len));
        ExpectRefused(file, len < 84 ? "Can't read from file\"" + file + "\"" : "Error reading file!");
    }
    const std::string text = AsciiStl({kA, kB});
    const size_t whole = text.rfind("endsolid") + 8;   // the name after it may be missing
    for (size_t len = 0; len < text.size(); ++len) {
        SCOPED_TRACE("ascii length " + std::to_string(len));
        WriteBytes(file, text.substr(0, len));
        if (len >= whole) {
            ScriptedUserInterface ui;
            CTriangleMesh mesh;
            EXPECT_EQ(LoadSTLFile(&mesh, file), 0);
            EXPECT_EQ(mesh.FaceCount(), 2);
        } else if (len < 5) {
            ExpectRefused(file, "Can't read from file\"");   // too short for "solid": binary
        } else {
            ExpectRefused(file, "\"\n\nFile aborted!", kSyntax);
        }
    }
}

TEST(Stl, RefusedFiles)
{
    TempFolder dir;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::string longWord(300000, '7');
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
        std::string caption;
    };
    std::string ascii = AsciiStl({kA});
    const std::vector<Case> cases = {
        {"count above the records", BinaryStl({kA, kB}, "b", 3), "Error reading file!", ""},
        {"count far above the size", BinaryStl({kA}, "b", 0xFFFFFFFFll), "Error reading file!", ""},
        {"count 0", BinaryStl({kA}, "b", 0), "Number of triangles in STL-file is <=0", ""},
        {"NaN corner", BinaryStl({kA, {0, 0, 0, 1, nan, 0, 0, 1, 0}}), "Triangle 2 of STL file", ""},
        {"infinite corner", BinaryStl({{-inf, 0, 0, 1, 0, 0, 0, 1, 0}}), "not a finite number", ""},
        {"ascii NaN", AsciiStl({{0, 0, 0, 1, 0, 0, 0, 1, nan}}), "Triangle 1 of STL file", ""},
        {"ascii beyond float range", "solid\nfacet normal 0 0 0 outer loop vertex 1e39 0 0 vertex 0 1 0 "
                                     "vertex 0 0 1 endloop endfacet endsolid",
         "not a finite number", ""},
        {"ascii inf word", "solid\nfacet normal 0 0 0 outer loop vertex 0 0 0 vertex INF 1 0 "
                           "vertex 0 0 1 endloop endfacet endsolid",
         "not a finite number", ""},
        {"misspelt vertex", "solid x\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertx 1 0 0 vertex 0 1 0 "
                            "endloop endfacet\nendsolid x\n",
         "Expected \"vertex\" got \"vertx\"\n\nFile aborted!", kSyntax},
        {"no facets", "solid empty\nendsolid empty\n", "Number of triangles in STL-file is <=0", ""},
        {"no endsolid", "solid x\n", "Expected \"endsolid\" got \"\"", kSyntax},
        {"long keyword", "solid x\nfacet normal 0 0 1 " + std::string(300000, 'o') + " loop",
         "Expected \"outer\" got \"ooooo", kSyntax},
        {"long word in the search", "solid " + longWord + "\n" + longWord, "Expected \"endsolid\"", kSyntax},
        // Every facet degenerate: none is left after they are dropped (134 bytes, and ASCII).
        {"one collapsed binary facet", BinaryStl({{1, 1, 1, 1, 1, 1, 2, 2, 2}}),
         "Number of triangles in STL-file is <=0", ""},
        {"two collapsed binary facets", BinaryStl({{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1e-9f, 0, 0, 1, 0, 0}}),
         "Number of triangles in STL-file is <=0", ""},
        {"collapsed ascii facet", AsciiStl({{1, 1, 1, 1, 1, 1, 2, 2, 2}}), "Number of triangles in STL-file is <=0",
         ""},
        // Finite corners whose squares would overflow: beyond the limit of every mesh reader.
        {"huge binary corner", BinaryStl({kA, {0, 0, 0, 1, 0, 0, 0, 3e38f, 0}}), "Triangle 2 of STL file", ""},
        {"binary corner just beyond 1e15", BinaryStl({{0, 0, 0, 1, 0, 0, 0, 0, -1.0001e15f}}), "out of range", ""},
        {"huge ascii corner", "solid\nfacet normal 0 0 0 outer loop vertex 1e20 0 0 vertex 0 1 0 "
                              "vertex 0 0 1 endloop endfacet endsolid",
         "out of range", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(dir.File("r.stl"), c.bytes);
        ExpectRefused(dir.File("r.stl"), c.message, c.caption);
    }
    // The box text of a very long word stays short.
    {
        WriteBytes(dir.File("r.stl"), cases[11].bytes);
        ScriptedUserInterface ui;
        ui.ExpectMessage("Expected \"outer\"");
        CTriangleMesh mesh;
        EXPECT_EQ(LoadSTLFile(&mesh, dir.File("r.stl")), 1);
        EXPECT_LT(ui.LastMessage().size(), 400u);
    }
    // A long number is read whole.
    {
        const std::string text = "solid\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertex 1." +
                                 std::string(100000, '0') + "1e0 0 0 vertex 0 1 0 endloop endfacet endsolid";
        WriteBytes(dir.File("n.stl"), text);
        ScriptedUserInterface ui;
        CTriangleMesh mesh;
        ASSERT_EQ(LoadSTLFile(&mesh, dir.File("n.stl")), 0);
        EXPECT_EQ(mesh.GetVertexPos(2).x, 1.0);
    }
    // Missing file and empty name.
    {
        ScriptedUserInterface ui;
        ui.ExpectMessage("Can't open file \"" + dir.File("none.stl") + "\"");
        CTriangleMesh mesh;
        EXPECT_EQ(LoadSTLFile(&mesh, dir.File("none.stl")), 1);
        EXPECT_EQ(LoadSTLFile(&mesh, ""), 1);
        ExpectEmpty(mesh);
    }
}

// ---- Reading: large binary files -------------------------------------------------------------

namespace {

// The weld done with an ordered map of positions: -0 is stored as +0 (the map's comparison
// already takes the two zeros as one key), the map's order numbers the vertices, and the faces
// take the numbers of their corners; a triangle with an edge whose squared length (in doubles)
// is at most 1e-16 is dropped.
Welded MapWeld(const std::vector<Tri>& tris)
{
    using Pos = std::array<float, 3>;
    std::map<Pos, int> points;
    std::vector<std::array<Pos, 3>> kept;
    for (const Tri& t : tris) {
        std::array<Pos, 3> c;
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i) c[k][i] = t[3 * k + i] == 0.0f ? 0.0f : t[3 * k + i];
        bool degenerate = false;
        for (int k = 0; k < 3; ++k) {
            double s = 0;
            for (int i = 0; i < 3; ++i) {
                const double d = double(c[k][i]) - double(c[(k + 1) % 3][i]);
                s += d * d;
            }
            degenerate |= s <= 1e-16;
        }
        if (degenerate) continue;
        kept.push_back(c);
        for (const Pos& p : c) points.emplace(p, 0);
    }
    Welded w;
    for (auto& [p, number] : points) {
        number = static_cast<int>(w.vertices.size());
        w.vertices.push_back(p);
    }
    for (const auto& c : kept) w.faces.push_back({points.at(c[0]), points.at(c[1]), points.at(c[2])});
    return w;
}

// Triangles over a grid of n x n points, two per cell, in shuffled order, so that a point's
// corners lie far apart in the file as well as close together. The column and the row at 0 give
// corners at -0 and at +0 (chosen at random); every 613th triangle is followed by a collapsed one.
std::vector<Tri> ShuffledGrid(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    auto coord = [](int i, float step) { return static_cast<float>(i - 37) * step; };
    auto point = [&](int i, int j, float* out) {
        out[0] = coord(i, 0.25f);
        out[1] = coord(j, 0.1f);
        out[2] = static_cast<float>((i * 7 + j * 3) % 11) * 0.5f - 2.5f;   // many equal heights
        for (int k = 0; k < 3; ++k)
            if (out[k] == 0.0f && (rng() & 1)) out[k] = -0.0f;
    };
    std::vector<Tri> tris;
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            Tri a, b;
            point(i, j, &a[0]);
            point(i + 1, j, &a[3]);
            point(i + 1, j + 1, &a[6]);
            point(i, j, &b[0]);
            point(i + 1, j + 1, &b[3]);
            point(i, j + 1, &b[6]);
            tris.push_back(a);
            tris.push_back(b);
        }
    std::shuffle(tris.begin(), tris.end(), rng);
    std::vector<Tri> out;
    for (size_t k = 0; k < tris.size(); ++k) {
        out.push_back(tris[k]);
        if (k % 613 == 0) {
            Tri c = tris[k];
            if (k % 2) {
                for (int i = 0; i < 3; ++i) c[3 + i] = c[i];   // corners 0 and 1 at one point
            } else {
                c[6] = c[3] + 1e-9f * (1.0f + std::fabs(c[3]));   // corners 1 and 2 closer than 1e-8
                c[7] = c[4];
                c[8] = c[5];
                if (c[6] == c[3]) c[6] = std::nextafter(c[3], 1e30f);
            }
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

TEST(Stl, WeldOfLargeFilesMatchesAMapOfPositions)
{
    // More records than one round of the binary reader takes, so the work is split in several
    // rounds, parts and buckets: once a shuffled mesh (a point's corners in many parts and
    // rounds), once a file whose first rounds hold collapsed triangles only.
    std::vector<Tri> shuffled = ShuffledGrid(700, 11);
    ASSERT_GT(shuffled.size(), 970000u);   // near 3 million corners
    std::vector<Tri> lateStart;
    const Tri flat = {1, 1, 1, 1, 1, 1, 2, 2, 2};
    lateStart.assign(600000, flat);
    for (int k = 0; k < 2000; ++k) lateStart.push_back(shuffled[static_cast<size_t>(k) * 97]);
    lateStart.push_back(flat);

    TempFolder dir;
    for (const auto* tris : {&shuffled, &lateStart}) {
        SCOPED_TRACE(tris->size());
        const Welded ref = MapWeld(*tris);
        ASSERT_GT(ref.faces.size(), 1000u);
        WriteBytes(dir.File("big.stl"), BinaryStl(*tris));
        ScriptedUserInterface ui;
        CTriangleMesh mesh;
        ASSERT_EQ(LoadSTLFile(&mesh, dir.File("big.stl")), 0);
        EXPECT_TRUE(ui.Messages().empty());
        EXPECT_FALSE(ui.ProgressVisible());
        ExpectMeshIs(mesh, ref);
        for (int v = 0; v < mesh.VertexCount(); ++v) {
            const CVec3 p = mesh.GetVertexPos(v);
            ASSERT_FALSE(std::signbit(p.x) && p.x == 0.0) << v;
            ASSERT_FALSE(std::signbit(p.y) && p.y == 0.0) << v;
            ASSERT_FALSE(std::signbit(p.z) && p.z == 0.0) << v;
        }
    }
}

TEST(Stl, FirstUnusableCoordinateOfALargeFileIsReported)
{
    // 1.2 million triangles: the reader takes them in rounds and parts, and an unusable value in
    // a later round or part must not hide one before it.
    constexpr uint32_t kCount = 1200000;
    std::vector<Tri> tris(kCount);
    for (uint32_t k = 0; k < kCount; ++k) {
        const float x = static_cast<float>(k % 1000), y = static_cast<float>(k / 1000);
        tris[k] = {x, y, 0, x + 1, y, 0, x, y + 1, 1};
    }
    std::string bytes = BinaryStl(tris);
    auto floatAt = [](uint32_t triangle, int i) { return 84 + 50 * size_t(triangle) + 12 + 4 * size_t(i); };
    auto bitsOf = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    const uint32_t payloadNaN = 0x7FC12345u, negativeNaN = 0xFFC00000u;
    const uint32_t inf = bitsOf(std::numeric_limits<float>::infinity()), far = bitsOf(-1.0001e15f);
    struct Bad {
        uint32_t triangle;
        int coordinate;
        uint32_t bits;
    };
    struct Case {
        const char* what;
        std::vector<Bad> bad;
        uint32_t reported;   // triangle number from 1
    };
    const std::vector<Case> cases = {
        {"late round only", {{1100000, 4, payloadNaN}}, 1100001},
        {"late round, then an earlier round", {{1100000, 0, inf}, {600000, 8, payloadNaN}}, 600001},
        {"two parts of one round", {{1000000, 2, negativeNaN}, {600123, 6, far}}, 600124},
        {"first record, last record", {{kCount - 1, 0, inf}, {0, 5, negativeNaN}}, 1},
        {"early and late in the first round and in the last", {{500000, 1, far}, {7, 3, inf}, {1199999, 8, inf}}, 8},
        {"last record", {{kCount - 1, 8, far}}, kCount},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string b = bytes;
        for (const Bad& bad : c.bad) {
            const size_t at = floatAt(bad.triangle, bad.coordinate);
            for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((bad.bits >> (8 * i)) & 0xFF);
        }
        WriteBytes(dir.File("bad.stl"), b);
        ExpectRefused(dir.File("bad.stl"), "Triangle " + std::to_string(c.reported) + " of STL file \"" +
                                               dir.File("bad.stl") + "\" has a coordinate that is not a finite number");
    }
    // One record short of the count, and the count beyond the records of a large file.
    WriteBytes(dir.File("short.stl"), bytes.substr(0, bytes.size() - 1));
    ExpectRefused(dir.File("short.stl"), "Error reading file!");
    std::string more = bytes;
    const uint32_t count = kCount + 1;
    std::memcpy(more.data() + 80, &count, 4);
    WriteBytes(dir.File("short.stl"), more);
    ExpectRefused(dir.File("short.stl"), "Error reading file!");
}

// ---- Reading: ASCII numbers, and which fault of a file is reported ---------------------------

namespace {

// One facet whose corner 0 is (x, 0, 5), x the given word; the other corners (0, 1, 0) and
// (0, 0, 1).
std::string OneFacet(const std::string& x)
{
    return "facet normal 0 0 1\n outer loop\n  vertex " + x + " 0 5\n  vertex 0 1 0\n  vertex 0 0 1\n endloop\nendfacet\n";
}

std::string NotFiniteText(const std::string& file, int triangle)
{
    return "Triangle " + std::to_string(triangle) + " of STL file \"" + file +
           "\" has a coordinate that is not a finite number or out of range (beyond 1e+15).\n\nFile aborted!";
}

} // namespace

TEST(Stl, AsciiNumberWords)
{
    // How a word where a number stands is read: its leading number, "," as the decimal point,
    // hexadecimal numbers as such, 0 for a word that starts with no number; the value as a
    // float. The expected floats are written out by hand.
    struct Case {
        std::string word;
        float x;
    };
    const std::vector<Case> cases = {
        {"1.5", 1.5f},
        {"-2.25", -2.25f},
        {"+3", 3.0f},
        {"1,25", 1.25f},
        {"-,5", -0.5f},
        {".5", 0.5f},
        {"5.", 5.0f},
        {"1.5E+02", 150.0f},
        {"1,5e1", 15.0f},
        {"2.5e-1", 0.25f},
        {"0x10", 16.0f},
        {"0x1p-2", 0.25f},
        {"0X1.8P1", 3.0f},
        {"abc", 0.0f},
        {"1.5abc", 1.5f},
        {"1e", 1.0f},
        {"1e+", 1.0f},
        {"1.5.5", 1.5f},
        {"1,5,5", 1.5f},
        {"--1", 0.0f},
        {"+-1", 0.0f},
        {".", 0.0f},
        {"e5", 0.0f},
        {"-0", 0.0f},
        {"1e-50", 0.0f},
        {"-1e-50", 0.0f},
        {"1e-40", 1e-40f},
        {"1e-99999999999", 0.0f},
        {"0000000000000000000000000012.5", 12.5f},
        {"123456789012.5", 123456790528.0f},
        {"99999999999999e0", 99999998951424.0f},
        {"1e15", 999999986991104.0f},
        {"-1000000000000001", -999999986991104.0f},
        {"0.000000000000000000000000000000000000000000000000001e51", 1.0f},
        {"1" + std::string(40, '0') + "e-40", 1.0f},
        {"1e00000000000000000000000000000001", 10.0f},
        {"0.1", 0.1f},
        {"16777217", 16777216.0f},
        // Rounded to a double first, then to a float: a word just above the midpoint of 1 and
        // the next float becomes the midpoint as a double, which rounds to 1.
        {"1.000000059604644775390625001", 1.0f},
        {"1.00000005960464477539062499", 1.0f},
        {"1.0000000596046448", 1.0f},
        {"1.00000006", 1.00000012f},
        {"1," + std::string(70, '0') + "1", 1.0f},
        {"+1," + std::string(70, '0') + "1e1", 10.0f},
        {"+,5", 0.5f},
        {"+.", 0.0f},
    };
    TempFolder dir;
    const std::string file = dir.File("n.stl");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        WriteBytes(file, "solid numbers\n" + OneFacet(c.word) + "endsolid numbers\n");
        ScriptedUserInterface ui;
        CTriangleMesh mesh;
        ASSERT_EQ(LoadSTLFile(&mesh, file), 0);
        EXPECT_TRUE(ui.Messages().empty());
        ASSERT_EQ(mesh.FaceCount(), 1);
        ASSERT_EQ(mesh.VertexCount(), 3);
        int found = 0;
        for (int v = 0; v < 3; ++v) {
            const CVec3 p = mesh.GetVertexPos(v);
            if (p.z != 5.0) continue;
            ++found;
            EXPECT_EQ(p.x, static_cast<double>(c.x));
            if (p.x == 0.0) {
                EXPECT_FALSE(std::signbit(p.x)) << "-0 is welded as +0";
            }
            EXPECT_EQ(p.y, 0.0);
        }
        EXPECT_EQ(found, 1);
    }
    // Words whose value, as a float, is not finite or lies beyond 1e15.
    for (const std::string& word : std::vector<std::string>{"nan", "NaN(12)", "-inf", "INFINITY", "1e39", "3.4028234e38", "-1e16",
                                   "10000000000000000", "1.0000001e15", "0x1p60", "1e99999999999",
                                   "1" + std::string(300, '0')}) {
        SCOPED_TRACE(word);
        WriteBytes(file, "solid numbers\n" + OneFacet("1") + OneFacet(word) + "endsolid numbers\n");
        ScriptedUserInterface ui;
        ui.ExpectMessage(NotFiniteText(file, 2));
        CTriangleMesh mesh;
        EXPECT_EQ(LoadSTLFile(&mesh, file), 1);
        EXPECT_EQ(ui.Messages().size(), 1u);
        ExpectEmpty(mesh);
    }
}

TEST(Stl, FirstFaultOfAnAsciiFileIsReported)
{
    // Of several faults the one met first is reported; a syntax error within a facet comes
    // before a bad number of the same facet (the facet's words are all read first), and the
    // numbers of the normal are never looked at.
    const std::string good = OneFacet("1");
    const std::string nan = OneFacet("nan");
    const std::string misspelt = "facet normal 0 0 1 outer loop vertex 1 0 0 vertx 0 1 0 vertex 0 0 1 endloop endfacet\n";
    const std::string nanThenMisspelt =
        "facet normal 0 0 1 outer loop vertex nan 0 0 vertex 0 1 0 vertex 0 0 1 endlop endfacet\n";
    const std::string collapsedNan = "facet normal 0 0 1 outer loop vertex 1 1 1 vertex 1 1 1 vertex inf 1 1 endloop endfacet\n";
    const std::string collapsed = "facet normal 0 0 1 outer loop vertex 1 1 1 vertex 1 1 1 vertex 2 2 2 endloop endfacet\n";
    const std::string badNormal = "facet normal nan 1e99999 x outer loop vertex 1 0 0 vertex 0 1 0 vertex 0 0 1 endloop endfacet\n";
    TempFolder dir;
    const std::string file = dir.File("f.stl");
    const std::string vertx = "Expected \"vertex\" got \"vertx\"\n\nFile aborted!";
    const std::string endloop = "Expected \"endloop\" got \"endlop\"\n\nFile aborted!";
    const std::string endsolid = "Expected \"endsolid\" got \"\"\n\nFile aborted!";
    const std::string none = "Number of triangles in STL-file is <=0";
    struct Case {
        const char* what;
        std::string text;
        std::string message;   // empty: read, with faces
        int faces;
    };
    const std::vector<Case> cases = {
        {"bad number, then syntax error", "solid\n" + good + nan + misspelt + "endsolid\n", NotFiniteText(file, 2), 0},
        {"syntax error, then bad number", "solid\n" + good + misspelt + nan + "endsolid\n", vertx, 0},
        {"bad number, then no endsolid", "solid\n" + nan + good, NotFiniteText(file, 1), 0},
        {"bad number before a syntax error of its facet", "solid\n" + good + nanThenMisspelt + "endsolid\n", endloop, 0},
        {"collapsed facets count", "solid\n" + collapsed + good + collapsedNan + "endsolid\n", NotFiniteText(file, 3), 0},
        {"normal not read", "solid\n" + badNormal + good + "endsolid\n", "", 2},
        {"only collapsed facets", "solid\n" + collapsed + collapsed + "endsolid\n", none, 0},
        {"no endsolid", "solid\n" + good + good, endsolid, 0},
        {"words before a facet are skipped", "solid a b c\n1 2 3 " + good + " x y " + good + "endsolid\n", "", 2},
        {"what follows endsolid is not read", "solid\n" + good + "endsolid\n" + misspelt + nan, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(file, c.text);
        CTriangleMesh mesh;
        LoadExpecting(file, c.message, mesh);
        EXPECT_EQ(mesh.FaceCount(), c.faces);
    }
}

namespace {

// The facet of the corners given as words, three per corner.
std::string FacetOf(const std::array<const char*, 9>& w)
{
    std::string s = "  facet normal 0 0 0\n    outer loop\n";
    for (int c = 0; c < 3; ++c)
        s += std::string("      vertex ") + w[3 * c] + " " + w[3 * c + 1] + " " + w[3 * c + 2] + "\n";
    return s + "    endloop\n  endfacet\n";
}

} // namespace

TEST(Stl, EverySolidOfAnAsciiFileIsRead)
{
    // Solid A: two facets sharing an edge. Solid B: a facet sharing the corner (1, 1, 0) with A
    // (written in other forms: "1.000", "1e0", "-0"), and one apart. Solid C: a facet sharing the
    // edge (0, 0, 0)-(1, 0, 0) with A. Vertices and faces worked out by hand.
    const std::string a = FacetOf({"0", "0", "0", "1", "0", "0", "0", "1", "0"}) +
                          FacetOf({"1", "0", "0", "1", "1", "0", "0", "1", "0"});
    const std::string b = FacetOf({"1.000", "1e0", "-0", "2", "1", "0", "1", "2", "0"}) +
                          FacetOf({"5", "5", "5", "6", "5", "5", "5", "6", "5"});
    const std::string c = FacetOf({"0,0", "0", "0", "+1", "0", "0", "0", "0", "1"});
    const Welded ab{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {2, 1, 0}, {5, 5, 5}, {5, 6, 5}, {6, 5, 5}},
                    {{0, 2, 1}, {2, 3, 1}, {3, 5, 4}, {6, 8, 7}}};
    const Welded abc{{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {2, 1, 0}, {5, 5, 5}, {5, 6, 5},
                      {6, 5, 5}},
                     {{0, 3, 2}, {3, 4, 2}, {4, 6, 5}, {7, 9, 8}, {0, 3, 1}}};
    const std::string latin1 = "W\xFCrfel";
    struct Case {
        const char* what;
        std::string text;
        const Welded* mesh;
        std::string oneSolid;   // the same facets in one solid
    };
    const std::vector<Case> cases = {
        {"two solids", "solid a\n" + a + "endsolid a\nsolid b\n" + b + "endsolid b\n", &ab, a + b},
        {"two solids without names", "solid\n" + a + "endsolid\nsolid\n" + b + "endsolid\n", &ab, a + b},
        {"capitals, CR LF, blank lines", "SOLID A\r\n" + a + "ENDSOLID A\r\n\r\n\r\nSolid B\r\n" + b + "EndSolid B", &ab,
         a + b},
        {"names with bytes of 128 or more", "solid " + latin1 + "\n" + a + "endsolid " + latin1 + "\nsolid " + latin1 +
                                                "\n" + b + "endsolid " + latin1 + "\n",
         &ab, a + b},
        {"three solids", "solid a\n" + a + "endsolid a\nsolid b\n" + b + "endsolid b\nsolid c\n" + c + "endsolid c\n",
         &abc, a + b + c},
        {"three solids, one of them empty",
         "solid a\n" + a + "endsolid a\nsolid e\nendsolid e\nsolid b\n" + b + "endsolid b\nsolid c\n" + c + "endsolid c\n",
         &abc, a + b + c},
        {"what follows the last solid is not read", "solid a\n" + a + "endsolid a\nsolid b\n" + b + "endsolid b\n" +
                                                        "facet normal 0 0 1 outer loop vertx nan\n",
         &ab, a + b},
    };
    TempFolder dir;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const std::string& text : {k.text, "solid one\n" + k.oneSolid + "endsolid one\n"}) {
            WriteBytes(dir.File("s.stl"), text);
            EXPECT_FALSE(IsBinarySTL(dir.File("s.stl")));
            ScriptedUserInterface ui;
            CTriangleMesh mesh;
            ASSERT_EQ(LoadSTLFile(&mesh, dir.File("s.stl")), 0);
            EXPECT_TRUE(ui.Messages().empty());
            EXPECT_FALSE(ui.ProgressVisible());
            ExpectMeshIs(mesh, *k.mesh);
        }
    }
}

TEST(Stl, AFaultInALaterSolidIsReportedAsInTheFirst)
{
    // The same fault in the first and in a later solid gives the same message (a triangle is
    // numbered from the start of the file), and the mesh stays as it was.
    const std::string good = OneFacet("1") + OneFacet("2");
    const std::string vertx = "facet normal 0 0 1 outer loop vertex 1 0 0 vertx 0 1 0 vertex 0 0 1 endloop endfacet\n";
    struct Fault {
        const char* what;
        std::string facets;   // the faulty solid's facets, after one good facet
        bool ends;            // the faulty solid has its "endsolid"
        std::string message;
    };
    TempFolder dir;
    const std::string file = dir.File("f.stl");
    const std::vector<Fault> faults = {
        {"misspelt vertex", vertx, true, "Expected \"vertex\" got \"vertx\"\n\nFile aborted!"},
        {"misspelt outer", "facet normal 0 0 1 outr loop\n", true, "Expected \"outer\" got \"outr\"\n\nFile aborted!"},
        {"no endsolid", "", false, "Expected \"endsolid\" got \"\"\n\nFile aborted!"},
        {"cut in a facet", "facet normal 0 0 1 outer loop vertex 1", false, "Expected \"vertex\" got \"\"\n\nFile aborted!"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        const std::string faulty = OneFacet("3") + f.facets + (f.ends ? "endsolid\n" : "");
        for (const std::string& text : {"solid first\n" + faulty, "solid first\n" + good + "endsolid first\nsolid second\n" + faulty,
                                        "solid 1\n" + good + "endsolid 1\nsolid 2\n" + good + "endsolid 2\nsolid 3\n" + faulty}) {
            WriteBytes(file, text);
            ScriptedUserInterface ui;
            ui.AllowAnyMessage();
            CTriangleMesh mesh;
            BuildCube(mesh, CVec3(0, 0, 0), CVec3(1, 2, 3));
            EXPECT_EQ(LoadSTLFile(&mesh, file), 1);
            ASSERT_EQ(ui.Messages().size(), 1u);
            EXPECT_EQ(ui.Messages()[0].caption, kSyntax);
            EXPECT_EQ(ui.Messages()[0].text, f.message);
            EXPECT_EQ(mesh.FaceCount(), 12);
            EXPECT_FALSE(ui.ProgressVisible());
        }
    }
    // Bad numbers are numbered from the start of the file: the 6th facet is the second of the
    // third solid.
    WriteBytes(file, "solid 1\n" + good + "endsolid 1\nsolid 2\n" + good + "endsolid 2\nsolid 3\n" + OneFacet("3") +
                         OneFacet("inf") + "endsolid 3\n");
    {
        ScriptedUserInterface ui;
        ui.ExpectMessage(NotFiniteText(file, 6));
        CTriangleMesh mesh;
        EXPECT_EQ(LoadSTLFile(&mesh, file), 1);
    }
    // Only empty solids: no triangles.
    WriteBytes(file, "solid 1\nendsolid 1\nsolid 2\nendsolid 2\n");
    ScriptedUserInterface ui;
    ui.ExpectMessage("Number of triangles in STL-file is <=0");
    CTriangleMesh mesh;
    EXPECT_EQ(LoadSTLFile(&mesh, file), 1);
}

namespace {

// A large ASCII file in the many ways other programs write numbers, keywords and line ends,
// with the corners on a grid (so that points repeat) and every number written in a way drawn at
// random. Gives the triangles as the words read back with strtod (a "," taken as ".").
std::string MixedAsciiStl(int facets, std::vector<Tri>& read)
{
    TestRandom rnd{12345};
    const char* formats[] = {"%e", "%.9g", "%f", "%.3f", "%+.4E", "%.7e", "%g", "%a", "%.0f", "%.12f"};
    const char* keywords[][2] = {{"facet", "FACET"}, {"normal", "Normal"}, {"outer", "OUTER"}, {"loop", "loop"},
                                 {"vertex", "VERTEX"}, {"endloop", "EndLoop"}, {"endfacet", "ENDFACET"}};
    auto blank = [&rnd]() {
        const char* b[] = {" ", "\t", "\r\n", "\n  ", "  "};
        return std::string(b[rnd.Below(5)]);
    };
    auto word = [&](int k) { return std::string(keywords[k][rnd.Below(2)]); };
    auto number = [&](double v, float& back) {
        char buf[128];
        std::snprintf(buf, sizeof buf, formats[rnd.Below(static_cast<int>(std::size(formats)))], v);
        std::string t = buf;
        if (rnd.Below(4) == 0)
            for (char& ch : t)
                if (ch == '.') ch = ',';
        if (rnd.Below(8) == 0 && t[0] != '-' && t[0] != '+') t = "000" + t;
        std::string dot = t;
        for (char& ch : dot)
            if (ch == ',') ch = '.';
        back = static_cast<float>(std::strtod(dot.c_str(), nullptr));
        return t;
    };
    std::string s = "solid mixed numbers\n";
    read.clear();
    for (int f = 0; f < facets; ++f) {
        const int i = rnd.Below(60), j = rnd.Below(60);
        const int di[3] = {0, 1, 1}, dj[3] = {0, 0, 1};
        const bool flip = rnd.Below(2) == 1;
        s += word(0) + blank() + word(1);
        float ignored;
        for (int k = 0; k < 3; ++k) s += blank() + number(rnd.Next() - 0.5, ignored);
        s += blank() + word(2) + blank() + word(3);
        Tri t;
        for (int c = 0; c < 3; ++c) {
            const int a = i + di[flip ? 2 - c : c], b = j + dj[flip ? 2 - c : c];
            const double p[3] = {a * 0.37 - 11.0, b * 1.25e-3 + 100.0, std::sin(a * 0.3) * std::cos(b * 0.2) * 1e4};
            s += blank() + word(4);
            for (int k = 0; k < 3; ++k) s += blank() + number(p[k], t[3 * c + k]);
        }
        s += blank() + word(5) + blank() + word(6) + blank();
        read.push_back(t);
    }
    s += "endsolid mixed numbers\n";
    return s;
}

} // namespace

TEST(Stl, LargeAsciiFileReadsAsAlways)
{
    // The mesh of a large file with numbers in every common form: the weld of the numbers as
    // strtod reads them, and a fingerprint of the mesh as this reader has always made it.
    std::vector<Tri> tris;
    const std::string text = MixedAsciiStl(120000, tris);
    TempFolder dir;
    WriteBytes(dir.File("mixed.stl"), text);
    ScriptedUserInterface ui;
    CTriangleMesh mesh;
    ASSERT_EQ(LoadSTLFile(&mesh, dir.File("mixed.stl")), 0);
    EXPECT_TRUE(ui.Messages().empty());
    ExpectMeshIs(mesh, MapWeld(tris));
    Fingerprint h;
    h.Int(mesh.VertexCount());
    for (int v = 0; v < mesh.VertexCount(); ++v) h.Vec(mesh.GetVertexPos(v));
    h.Int(mesh.FaceCount());
    for (int f = 0; f < mesh.FaceCount(); ++f)
        for (int c = 0; c < 3; ++c) h.Int(mesh.GetFaceCorner(f, c));
    EXPECT_EQ(mesh.VertexCount(), 81144);
    EXPECT_EQ(mesh.FaceCount(), 120000);
    EXPECT_EQ(h.Text(), "f228892364ffaa99fe9c388f1966abe2");
}

// ---- Writing ---------------------------------------------------------------------------------

namespace {

std::string ExpectedHeader(uint32_t count)
{
    std::string h(80, '\0');
    const char* text = "STLVELM technology (C) v2";
    std::memcpy(h.data(), text, std::strlen(text));
    h[54] = 1;
    PutU32(h, count);
    return h;
}

} // namespace

TEST(Stl, WrittenBytes)
{
    TempFolder dir;
    ScriptedUserInterface ui;
    // No faces: the header alone, count 0 (the export refuses such a scan before it gets here).
    CTriangleMesh empty;
    ASSERT_EQ(SaveStlBinaryFile(dir.File("empty.stl"), &empty), 0);
    EXPECT_EQ(ReadBytes(dir.File("empty.stl")), ExpectedHeader(0));

    // Two faces, placed with a translation of (10, 0, 0): corners in placed coordinates.
    CTriangleMesh mesh;
    mesh.AddVertex(0, 0, 0);
    mesh.AddVertex(2, 0, 0);
    mesh.AddVertex(0, 0, 4);
    mesh.AddVertex(0.1, 0, 0);
    mesh.AddFace(0, 1, 2);   // normal -y
    mesh.AddFace(0, 3, 1);   // no area: normal 0
    mesh.UpdateTriangleList();
    mesh.UpdateDerivedData();
    mesh.Translate(CVec3(10, 0, 0));
    ASSERT_EQ(SaveStlBinaryFile(dir.File("two.stl"), &mesh), 0);
    std::string expected = ExpectedHeader(2);
    for (float f : {0.0f, -1.0f, 0.0f, 10.0f, 0.0f, 0.0f, 12.0f, 0.0f, 0.0f, 10.0f, 0.0f, 4.0f}) PutF32(expected, f);
    expected += std::string(2, '\0');
    for (float f : {0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.1f, 0.0f, 0.0f, 12.0f, 0.0f, 0.0f}) PutF32(expected, f);
    expected += std::string(2, '\0');
    EXPECT_EQ(ReadBytes(dir.File("two.stl")), expected);
    EXPECT_EQ(dir.Count(), 2u) << "no temporary file is left";

    // Read back: the placed positions, welded.
    CTriangleMesh back;
    ASSERT_EQ(LoadSTLFile(&back, dir.File("two.stl")), 0);
    EXPECT_EQ(back.FaceCount(), 2);
    EXPECT_EQ(back.GetVertexPos(0).x, 10.0);
}

TEST(Stl, RotatedAndScaledPlacementWritesUnitNormals)
{
    TempFolder dir;
    ScriptedUserInterface ui;
    CTriangleMesh mesh;
    BuildCube(mesh, CVec3(-1, -1, -1), CVec3(1, 1, 1));
    mesh.Rotate(CVec3(30, 10, 70));
    mesh.Scale(CVec3(0, 0, 0), CVec3(3, 1, 0.5));
    ASSERT_EQ(SaveStlBinaryFile(dir.File("c.stl"), &mesh), 0);
    const std::string bytes = ReadBytes(dir.File("c.stl"));
    ASSERT_EQ(bytes.size(), 84u + 50u * 12u);
    for (int f = 0; f < 12; ++f) {
        float r[12];
        std::memcpy(r, bytes.data() + 84 + 50 * f, 48);
        CVec3 n(r[0], r[1], r[2]);
        CVec3 p0(r[3], r[4], r[5]), p1(r[6], r[7], r[8]), p2(r[9], r[10], r[11]);
        EXPECT_NEAR(n.Length(), 1.0, 1e-6);
        CVec3 e = CrossProduct(p1 - p0, p2 - p0);
        EXPECT_NEAR(Dot(n, e) / e.Length(), 1.0, 1e-5) << "face " << f;
        for (int c = 0; c < 3; ++c) {
            const CVec3 q = mesh.TransformPoint(mesh.GetFaceVertexPos(f, c));
            EXPECT_EQ(r[3 + 3 * c], static_cast<float>(q.x));
            EXPECT_EQ(r[5 + 3 * c], static_cast<float>(q.z));
        }
    }
}

namespace {

// Limits the size of files this process writes, so writes fail (even as root) until destroyed.
struct FileSizeLimit {
    rlimit saved{};
    void (*oldHandler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit r = saved;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
};

} // namespace

TEST(Stl, FailedWriteKeepsTheOldFile)
{
    TempFolder dir;
    CTriangleMesh mesh;
    BuildSphere(mesh, CVec3(0, 0, 0), 5.0, 40, 20);   // 1520 faces, 76084 bytes
    const std::string file = dir.File("old.stl");
    WriteBytes(file, "the old file");
    {
        ScriptedUserInterface ui;
        ui.ExpectMessage("Error writing file \"" + file + "\"");
        FileSizeLimit limit(20000);
        EXPECT_EQ(SaveStlBinaryFile(file, &mesh), 1);
        EXPECT_FALSE(ui.ProgressVisible());
    }
    EXPECT_EQ(ReadBytes(file), "the old file");
    EXPECT_EQ(dir.Count(), 1u) << "the temporary file is removed";
    {
        ScriptedUserInterface ui;
        const std::string missing = dir.File("no/such/folder.stl");
        ui.ExpectMessage("Can't create file \"" + missing + "\"");
        EXPECT_EQ(SaveStlBinaryFile(missing, &mesh), 1);
    }
    // A good write replaces the old file whole.
    ScriptedUserInterface ui;
    ASSERT_EQ(SaveStlBinaryFile(file, &mesh), 0);
    EXPECT_EQ(ReadBytes(file).size(), 84u + 50u * 1520u);
}

// In a process started like the program (SIGXFSZ ignored at start-up, its default would end the
// process), an export beyond the file-size limit fails, is reported, and leaves the old file and
// no temporary file.
TEST(Stl, AnExportBeyondTheFileSizeLimitIsReportedNotFatal)
{
    TempFolder dir;
    const std::string file = dir.File("old.stl");
    WriteBytes(file, "the old file");
    const int code = RunInChild([&file] {
        std::signal(SIGXFSZ, SIG_DFL);
        InitProcessSignals();
        CTriangleMesh mesh;
        BuildSphere(mesh, CVec3(0, 0, 0), 5.0, 40, 20);
        rlimit r{};
        getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = 20000;
        setrlimit(RLIMIT_FSIZE, &r);
        ScriptedUserInterface ui;
        ui.AllowAnyMessage();
        if (SaveStlBinaryFile(file, &mesh) != 1)
            return 10;
        return ui.Messages().size() == 1 && ui.Messages()[0].text.find("Error writing file") != std::string::npos ? 0 : 11;
    });
    EXPECT_EQ(code, 0) << "-2: the signal ended the process; 10: no failure; 11: not reported";
    EXPECT_EQ(ReadBytes(file), "the old file");
    EXPECT_EQ(dir.Count(), 1u);
}
