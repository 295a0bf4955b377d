#pragma once
// Helpers of the tests of the text readers' reading in parts: small part sizes for a test's
// time, the line by line reading as the reference, and a load's whole outcome (result, messages,
// vertex and face arrays bit for bit) for comparing.

#include "TriMesh/CTriangleMesh.h"
#include "scan/TextParts.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace textparts {

// Part and window sizes (bytes) for the time of a scope; lineByLine: no parts at all.
struct PartSizes {
    PartSizes(size_t part, size_t window, bool lineByLine = false)
    {
        SetTextPartSizesForTest(part, window);
        SetLineByLineForTest(lineByLine);
    }
    ~PartSizes()
    {
        SetTextPartSizesForTest(0, 0);
        SetLineByLineForTest(false);
    }
};

using LoadFn = std::function<int(const std::string&, CTriangleMesh*)>;

// What a load gave: its result, the messages shown, and the mesh's vertices (position bits,
// flags) and faces (corners, flags) in their order.
struct Outcome {
    int result = -1;
    std::vector<std::string> messages;
    std::vector<uint64_t> vertices;   // x, y, z bits and flags per vertex
    std::vector<int64_t> faces;       // corners and flags per face
    bool progressLeft = false;

    bool operator==(const Outcome&) const = default;
};

inline uint64_t Bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

inline Outcome Arrays(const CTriangleMesh& mesh)
{
    Outcome o;
    for (int i = 0; i < mesh.VertexCount(); ++i) {
        const CVec3 p = mesh.GetVertexPos(i);
        o.vertices.insert(o.vertices.end(), {Bits(p.x), Bits(p.y), Bits(p.z), mesh.GetVertexFlags(i)});
    }
    for (int f = 0; f < mesh.FaceCount(); ++f)
        o.faces.insert(o.faces.end(), {mesh.GetFaceCorner(f, 0), mesh.GetFaceCorner(f, 1), mesh.GetFaceCorner(f, 2),
                                       mesh.GetFaceFlags(f)});
    return o;
}

inline Outcome Load(const LoadFn& load, const std::string& path)
{
    ScriptedUserInterface ui;
    ui.AllowAnyMessage();
    CTriangleMesh mesh;
    const int r = load(path, &mesh);
    Outcome o = Arrays(mesh);
    o.result = r;
    for (const auto& m : ui.Messages()) o.messages.push_back(m.text);
    o.progressLeft = ui.ProgressVisible();
    return o;
}

inline std::string Describe(const Outcome& o)
{
    std::string s = "result " + std::to_string(o.result) + ", " + std::to_string(o.vertices.size() / 4) +
                    " vertices, " + std::to_string(o.faces.size() / 4) + " faces";
    for (const std::string& m : o.messages) s += "\n  message: " + m.substr(0, 300);
    return s;
}

// The part sizes the comparisons run through (part bytes, window bytes): parts of a line or
// less, a few lines, many lines; windows of one part and of many.
struct Sizes {
    size_t part, window;
};
inline const std::vector<Sizes>& PartSizeTable()
{
    static const std::vector<Sizes> t = {{1, 1}, {1, 40}, {7, 7}, {7, 90}, {64, 200}, {200, 5000}, {4096, 1 << 16}};
    return t;
}

// Loads path line by line and then in parts of every size of the table: the outcomes must be
// equal. Returns the line by line outcome.
inline Outcome ExpectSameInEveryPartSize(const LoadFn& load, const std::string& path)
{
    Outcome reference;
    {
        PartSizes lineByLine(0, 0, true);
        reference = Load(load, path);
    }
    for (const Sizes& s : PartSizeTable()) {
        SCOPED_TRACE("parts of " + std::to_string(s.part) + " bytes, windows of " + std::to_string(s.window));
        PartSizes sizes(s.part, s.window);
        const Outcome o = Load(load, path);
        EXPECT_TRUE(o == reference) << "in parts: " << Describe(o) << "\nline by line: " << Describe(reference);
    }
    return reference;
}

} // namespace textparts
