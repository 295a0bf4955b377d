// The mesh block of the project file: byte layout, round trip, write failures and a table of
// malformed blocks, each of which must fail with its message and leave an empty mesh.

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/Matrixop.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the raw bytes of v to offset, first growing the block with zero bytes if it is too short.
// An offset equal to b.size() therefore appends: on a block of 2226 bytes a double lands at 2226
// and the size becomes 2234.
template <class T>
void Put(Bytes& b, size_t offset, T v)
{
    if (b.size() < offset + sizeof v) b.resize(offset + sizeof v);
    // The fields are packed, so many sit at offsets that are not aligned for their type, such as
    // the double at 10. Copying bytes avoids a misaligned access.
    std::memcpy(b.data() + offset, &v, sizeof v);
}

// There is no range check here: offset + sizeof(T) must not exceed b.size(), so check the size of
// the block before reading from it.
template <class T>
T Get(const Bytes& b, size_t offset)
{
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

// A hand-made block: header fields at their offsets, then the given vertices and faces.
struct Fixture {
    // The counts are written to the header as they stand and are not derived from the lists below.
    // Whoever changes a list must change its count too, unless the mismatch is what the test
    // wants.
    uint32_t numVertices, numFaces;
    std::vector<double> vertices;   // 3 per vertex
    std::vector<int32_t> faces;     // 3 per face
};

// The header takes 2226 bytes. The vertices follow at once with 24 bytes each and then the faces
// with 12 bytes each, so the faces begin at 2226 + 24 * numVertices. The tests compute the offsets
// they patch from this layout.
Bytes MakeBlock(const Fixture& fx)
{
    Bytes b(2226, 0);
    Put<uint8_t>(b, 0, 1);
    Put<uint8_t>(b, 1, 7);
    Put<uint32_t>(b, 2, fx.numVertices);
    Put<uint32_t>(b, 6, fx.numFaces);
    Put<double>(b, 10, 0.0);
    Put<double>(b, 18, 0.0);
    Put<double>(b, 26, -1.0);                        // direction (0, 0, -1)
    // These values are exact in binary, so a test can compare the loaded colour with == instead of
    // a tolerance.
    const float colour[4] = {0.5f, 0.25f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i) Put<float>(b, 34 + 4 * i, colour[i]);
    // Placement: turn by 90 degrees about Z, then move by (10, 20, 30).
    const double M[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    for (int i = 0; i < 16; ++i) Put<double>(b, 50 + 8 * i, M[i]);
    // The real placed box of the small fixture runs from 9 to 10 in x, so -5 and 5 cannot be
    // mistaken for a recomputed result.
    for (int i = 0; i < 3; ++i) Put<double>(b, 178 + 8 * i, -5.0);   // stale boxes: recomputed
    for (int i = 0; i < 3; ++i) Put<double>(b, 202 + 8 * i, 5.0);
    Put<uint8_t>(b, 226, 2);                                          // State
    Put<uint8_t>(b, 227, 0);                                          // CylBoxOn
    for (int i = 0; i < 3; ++i) Put<double>(b, 228 + 8 * i, 0.5 * i);
    for (int i = 0; i < 3; ++i) Put<double>(b, 252 + 8 * i, 1.5 * i);
    Put<int32_t>(b, 276, 0);                                          // RenderSkip
    // The factor 7 is odd, so 256 consecutive bytes of this pattern all differ, and a reserved
    // area read or written a few bytes off is noticed. Byte 1943, for example, holds 13604 modulo
    // 256 = 36.
    for (int i = 0; i < 1944; ++i) Put<uint8_t>(b, 280 + i, static_cast<uint8_t>(i * 7 + 3));
    Put<uint16_t>(b, 2224, 0xBEEF);
    // The offset is the current size, taken anew for each value, so the loops append. Vertices
    // must go first, as the block has no other mark of where the faces begin.
    for (double d : fx.vertices) Put<double>(b, b.size(), d);
    for (int32_t i : fx.faces) Put<int32_t>(b, b.size(), i);
    return b;
}

// Two triangles on four vertices.
Fixture SmallFixture()
{
    // The faces share the edge from 0 to 2, so vertices 0 and 2 belong to two faces and vertices 1
    // and 3 to one. The last vertex has z = 2 to give the box some height.
    return Fixture{4, 2, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 2}, {0, 1, 2, 0, 2, 3}};
}

// Owns the handle and closes it when the test leaves its scope, also after a failed ASSERT. The
// load and save calls borrow the handle, and tests go on using it afterwards.
struct TempFile {
    FILE* f = std::tmpfile();
    ~TempFile()
    {
        if (f) std::fclose(f);
    }
};

// The returned handle still belongs to t and stands at byte 0, ready for LoadMesh. An empty block
// skips the write, which the truncation test needs for length 0.
FILE* WriteTemp(TempFile& t, const Bytes& b)
{
    if (!b.empty()) {
        // ASSERT_EQ cannot be used here, since it returns without a value and this function
        // returns a handle.
        EXPECT_EQ(std::fwrite(b.data(), 1, b.size(), t.f), b.size());
    }
    std::rewind(t.f);
    return t.f;
}

// The rewind also serves as the positioning call that C requires between writing to a stream and
// reading from it. Afterwards the position is at the end, so a caller that loads from the file
// must rewind again.
Bytes ReadAll(FILE* f)
{
    std::rewind(f);
    Bytes b;
    // An int keeps the byte 0xFF apart from EOF. The reserved pattern does contain it: i = 36
    // gives 36 * 7 + 3 = 255.
    int c;
    while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<uint8_t>(c));
    return b;
}

// The state of a new mesh: nothing to draw, pick or machine.
void ExpectEmptyMesh(const CTriangleMesh& m)
{
    EXPECT_EQ(m.VertexCount(), 0);
    EXPECT_EQ(m.FaceCount(), 0);
    EXPECT_EQ(m.m_FaceNormals.Size(), 0);
    EXPECT_EQ(m.m_Render.Valid, 0);
    EXPECT_EQ(m.m_Render.Triangles.ChunkCount(), 0);
    EXPECT_EQ(m.m_GridBox.FaceCount(), 0);
    int cells = 0;
    // One sum over the 20 x 20 x 20 cells is enough, as a leftover face in a single cell makes it
    // nonzero.
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j)
            for (int k = 0; k < 20; ++k) cells += m.m_Grid[i][j][k].FaceCount();
    EXPECT_EQ(cells, 0);
    EXPECT_EQ(m.m_GridShared.Count(), 0);
    CTriangleMesh fresh;
    // Comparing the whole header with that of a new mesh catches any field a failed load has left
    // behind, including counts, placement and colour, without naming each one.
    EXPECT_EQ(std::memcmp(&m.m_Parm, &fresh.m_Parm, sizeof(MESHPARM)), 0);
}

// A writer that accepts the first limit bytes and then fails every write.
struct LimitedSink {
    // Counts the bytes accepted so far. It starts at 0 when a test initialises the limit alone.
    size_t limit, written = 0;
};

// A write that would pass the limit is refused as a whole and not counted, so written stays at or
// below limit and tells afterwards how much really went through.
ssize_t LimitedWrite(void* cookie, const char*, size_t n)
{
    auto* s = static_cast<LimitedSink*>(cookie);
    if (s->written + n > s->limit) return -1;
    s->written += n;
    return static_cast<ssize_t>(n);
}

// Without a buffer each write of SaveMesh reaches the sink at once, so a failure shows up in the
// part being written. With buffering it could appear later, under another part's message or not
// before fclose. The sink must outlive the returned handle, which the caller closes.
FILE* OpenLimited(LimitedSink& sink)
{
    cookie_io_functions_t io = {};
    io.write = LimitedWrite;
    FILE* f = fopencookie(&sink, "w", io);
    if (f) setvbuf(f, nullptr, _IONBF, 0);
    return f;
}

} // namespace

TEST(MeshBlock, HandMadeFixtureLoadsFieldByField)
{
    ScriptedUserInterface ui;
    const Bytes block = MakeBlock(SmallFixture());
    ASSERT_EQ(block.size(), 2226u + 24 * 4 + 12 * 2);
    TempFile t;
    CTriangleMesh m;
    ASSERT_EQ(m.LoadMesh(WriteTemp(t, block)), 0);
    EXPECT_EQ(std::ftell(t.f), static_cast<long>(block.size()));   // left behind the block
    ASSERT_EQ(m.VertexCount(), 4);
    ASSERT_EQ(m.FaceCount(), 2);
    EXPECT_EQ(m.GetVertexPos(3).z, 2.0);
    EXPECT_EQ(m.GetFaceCorner(1, 2), 3);
    EXPECT_EQ(m.GetDirection().z, -1.0);
    float c[4];
    m.GetColor(c);
    EXPECT_EQ(c[1], 0.25f);
    double M[16];
    m.GetMatrix(M);
    EXPECT_EQ(M[4], -1.0);
    EXPECT_EQ(M[14], 30.0);
    EXPECT_EQ(m.GetStateFlag(), 2);
    EXPECT_EQ(m.m_Parm.Byte1, 7);
    EXPECT_EQ(m.m_Parm.Reserved[1943], static_cast<uint8_t>(1943 * 7 + 3));
    EXPECT_EQ(+m.m_Parm.ReservedWord, 0xBEEF);
    // Derived data rebuilt from the placed vertices: (x, y, z) -> (10 - y, 20 + x, 30 + z).
    EXPECT_EQ(m.GetBoxMin().x, 9.0);
    EXPECT_EQ(m.GetBoxMax().x, 10.0);
    EXPECT_EQ(m.GetBoxMin().y, 20.0);
    EXPECT_EQ(m.GetBoxMax().y, 21.0);
    EXPECT_EQ(m.GetBoxMax().z, 32.0);
    EXPECT_EQ(m.GetCylBoxMax().y, 1.5);   // not maintained: as stored
    EXPECT_EQ(CheckMeshConsistency(m), "");
    EXPECT_EQ(m.m_GridBox.FaceCount(), 1);

    // Saved again, the block is the same bytes except the recomputed box.
    TempFile out;
    ASSERT_EQ(m.SaveMesh(out.f), 0);
    Bytes again = ReadAll(out.f);
    ASSERT_EQ(again.size(), block.size());
    // Offset 178 is the x of the box minimum and 218 = 202 + 16 the z of the box maximum.
    EXPECT_EQ(Get<double>(again, 178), 9.0);
    EXPECT_EQ(Get<double>(again, 218), 32.0);
    // Bytes 178 to 225 are the six doubles of the placed box, the part that load replaced. The
    // cylinder box from 228 on is compared as well, because with CylBoxOn at 0 it must come back
    // as stored.
    for (size_t i = 0; i < block.size(); ++i)
        if (i < 178 || i >= 226) {
            ASSERT_EQ(again[i], block[i]) << "byte " << i;
        }
}

TEST(MeshBlock, RoundTripKeepsGeometryHeaderAndFilePosition)
{
    ScriptedUserInterface ui;
    CTriangleMesh m;
    BuildSphere(m, CVec3(1, 2, 3), 5, 80, 40);   // more than one batch of 3000 records
    m.Rotate(CVec3(10, 20, 30));
    m.Translate(CVec3(-4, 5, 6));
    m.SetColor(0.1f, 0.2f, 0.3f, 0.5f);
    m.SetDirection(CVec3(0, 0, 1));
    // Both boxes have to be current before the save: loading recomputes them from the placed
    // vertices, and the header comparison at the end demands identical bits.
    m.EnableCylinderBox();
    m.UpdateDerivedData();
    m.m_Parm.Reserved[17] = 0x5A;
    const int V = m.VertexCount(), F = m.FaceCount();
    ASSERT_GT(V, 3000);
    ASSERT_GT(F, 3000);

    TempFile t;
    ASSERT_EQ(m.SaveMesh(t.f), 0);
    // Stands for the data that follows a mesh block in a larger file. If LoadMesh read too much or
    // stopped too early, the four bytes read after it would differ.
    ASSERT_GE(std::fputs("NEXT", t.f), 0);
    EXPECT_EQ(std::ftell(t.f), static_cast<long>(2226 + 24 * V + 12 * F + 4));
    std::rewind(t.f);
    EXPECT_EQ(+m.m_Parm.NumVertices, static_cast<uint32_t>(V));
    EXPECT_EQ(+m.m_Parm.NumFaces, static_cast<uint32_t>(F));

    CTriangleMesh r;
    ASSERT_EQ(r.LoadMesh(t.f), 0);
    char next[5] = {};
    ASSERT_EQ(std::fread(next, 1, 4, t.f), 4u);   // the next block follows directly
    EXPECT_STREQ(next, "NEXT");
    ASSERT_EQ(r.VertexCount(), V);
    ASSERT_EQ(r.FaceCount(), F);
    for (int v = 0; v < V; ++v) {
        // Exact equality is intended: coordinates are stored as doubles, so a round trip loses
        // nothing.
        ASSERT_EQ(r.GetVertexPos(v).x, m.GetVertexPos(v).x);
        ASSERT_EQ(r.GetVertexPos(v).y, m.GetVertexPos(v).y);
        ASSERT_EQ(r.GetVertexPos(v).z, m.GetVertexPos(v).z);
    }
    for (int f = 0; f < F; ++f)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(r.GetFaceCorner(f, k), m.GetFaceCorner(f, k));
    EXPECT_EQ(std::memcmp(&r.m_Parm, &m.m_Parm, sizeof(MESHPARM)), 0);
    EXPECT_EQ(CheckMeshConsistency(r), "");
    EXPECT_EQ(r.m_FaceNormals.Size(), F);
}

TEST(MeshBlock, DarkColoursAreReplacedOnLoad)
{
    ScriptedUserInterface ui;
    struct Case {
        float in[4];
        float out[4];
    };
    // The four channels add up to 0.9 in the first case, which is replaced, and to exactly 1.0 in
    // the second, which is kept. The third shows that one NaN channel replaces the whole colour,
    // the sound channels included.
    const Case cases[] = {
        {{0.2f, 0.2f, 0.2f, 0.3f}, {1.0f, 0.9095f, 0.7421f, 1.0f}},
        {{0.25f, 0.25f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {{NAN, 1.0f, 1.0f, 1.0f}, {1.0f, 0.9095f, 0.7421f, 1.0f}},
    };
    for (const Case& c : cases) {
        Bytes b = MakeBlock(SmallFixture());
        for (int i = 0; i < 4; ++i) Put<float>(b, 34 + 4 * i, c.in[i]);
        TempFile t;
        CTriangleMesh m;
        ASSERT_EQ(m.LoadMesh(WriteTemp(t, b)), 0);
        float got[4];
        m.GetColor(got);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], c.out[i]) << i;
    }
}

TEST(MeshBlock, VerticesWithoutFacesAndRenderSkip)
{
    ScriptedUserInterface ui;
    Fixture fx = SmallFixture();
    // No faces is a valid block, whereas a vertex count of 0 is refused in the table of malformed
    // blocks.
    fx.numFaces = 0;
    fx.faces.clear();
    Bytes b = MakeBlock(fx);
    Put<int32_t>(b, 276, MESH_RENDER_SKIP);
    TempFile t;
    CTriangleMesh m;
    ASSERT_EQ(m.LoadMesh(WriteTemp(t, b)), 0);
    EXPECT_EQ(m.VertexCount(), 4);
    EXPECT_EQ(m.FaceCount(), 0);
    EXPECT_EQ(m.m_GridBox.FaceCount(), 0);   // no grid while RenderSkip is set
    EXPECT_EQ(m.m_Render.Valid, 0);
}

TEST(MeshBlock, EveryTruncationFailsCleanly)
{
    const Bytes block = MakeBlock(SmallFixture());
    for (size_t n = 0; n < block.size(); ++n) {
        ScriptedUserInterface ui;
        // The first part that is incomplete decides the message. Of the 2346 bytes, lengths up to
        // 2225 break the header, 2226 to 2321 the vertices, and 2322 to 2345 the faces. At 2322
        // the vertices are complete and no face has begun.
        const char* expected = n < 2226 ? "Cant read triangle mesh file header"
                               : n < 2226 + 24 * 4 ? "Can't read vertices"
                                                    : "Can't read faces";
        ui.ExpectMessage(expected);
        TempFile t;
        CTriangleMesh m;
        BuildCube(m, CVec3(0, 0, 0), CVec3(1, 1, 1));   // a mesh with content: nothing of it may stay
        EXPECT_EQ(m.LoadMesh(WriteTemp(t, Bytes(block.begin(), block.begin() + n))), 1) << n;
        ExpectEmptyMesh(m);
        // Stops at the first bad length, so one defect does not repeat its failures for thousands
        // of others.
        if (::testing::Test::HasFailure()) FAIL() << "at length " << n;
    }
}

TEST(MeshBlock, MalformedBlocksFailWithTheirMessage)
{
    struct Case {
        const char* name;
        void (*edit)(Bytes&);
        std::string message;
    };
    // The counts are picked for what lies behind the header: 96 bytes of vertices and 24 of faces.
    // Six vertices need 144 bytes and fail as vertices, while five would take exactly 120 and
    // swallow the faces. 0x40000000 faces times 12 bytes is 0 modulo 2^32, so a size computed in
    // 32 bits would let it pass. Corner 4 is the smallest index that is too big for four vertices.
    const Case cases[] = {
        {"no vertices", [](Bytes& b) { Put<uint32_t>(b, 2, 0); }, "Vertices missing for mesh"},
        {"more vertices than bytes", [](Bytes& b) { Put<uint32_t>(b, 2, 6); }, "Can't read vertices"},
        {"huge vertex count", [](Bytes& b) { Put<uint32_t>(b, 2, 0xFFFFFFFFu); }, "Can't read vertices"},
        {"negative vertex count", [](Bytes& b) { Put<int32_t>(b, 2, -2); }, "Can't read vertices"},
        {"more faces than bytes", [](Bytes& b) { Put<uint32_t>(b, 6, 3); }, "Can't read faces"},
        {"huge face count", [](Bytes& b) { Put<uint32_t>(b, 6, 0x40000000u); }, "Can't read faces"},
        {"negative face count", [](Bytes& b) { Put<int32_t>(b, 6, -1); }, "Can't read faces"},
        {"NaN coordinate", [](Bytes& b) { Put<double>(b, 2226 + 24 * 2 + 8, std::nan("")); },
         "Point[2] is not a finite number"},
        {"infinite coordinate",
         [](Bytes& b) { Put<double>(b, 2226, -std::numeric_limits<double>::infinity()); },
         "Point[0] is not a finite number"},
        {"NaN in the placement", [](Bytes& b) { Put<double>(b, 50 + 8 * 13, std::nan("")); },
         "error in mesh header"},
        {"infinite direction",
         [](Bytes& b) { Put<double>(b, 18, std::numeric_limits<double>::infinity()); },
         "error in mesh header"},
        {"NaN in a cylinder box kept as stored", [](Bytes& b) { Put<double>(b, 252 + 8, std::nan("")); },
         "error in mesh header"},
        {"negative corner",
         [](Bytes& b) { Put<int32_t>(b, 2226 + 24 * 4 + 12 + 8, -1); },
         "Can't read file due to error in Triangle list: Point index <0 for Triangle[1][2]=-1!"},
        {"corner too big",
         [](Bytes& b) { Put<int32_t>(b, 2226 + 24 * 4 + 4, 4); },
         "Can't read file due to error in Triangle list: Point index too big for Triangle[0][1]=4!, max index is 3"},
        {"corner far too big",
         [](Bytes& b) { Put<int32_t>(b, 2226 + 24 * 4, 0x7FFFFFFF); },
         "Point index too big for Triangle[0][0]=2147483647!, max index is 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUserInterface ui;
        ui.ExpectMessage(c.message);
        Bytes b = MakeBlock(SmallFixture());
        // Each edit spoils a block that is otherwise sound, so the message can be traced to that
        // one defect.
        c.edit(b);
        TempFile t;
        CTriangleMesh m;
        EXPECT_EQ(m.LoadMesh(WriteTemp(t, b)), 1);
        ExpectEmptyMesh(m);
        // One message per failed load: a second one from a later step would mean that reading went
        // on after the error.
        ASSERT_EQ(ui.Messages().size(), 1u);
        EXPECT_NE(ui.Messages()[0].text.find(c.message), std::string::npos) << ui.Messages()[0].text;
    }
}

// Header values the load recomputes from the vertices are not checked: a maintained cylinder
// box (and the placed box) that holds infinities or NaN loads and is replaced by the real one.
TEST(MeshBlock, RecomputedBoxesMayHoldAnyNumber)
{
    ScriptedUserInterface ui;
    Bytes b = MakeBlock(SmallFixture());
    // This byte makes the difference from the malformed block with a NaN in its cylinder box:
    // there it is 0, the stored box would be kept, and the load is refused.
    Put<uint8_t>(b, 227, 1); // CylBoxOn: maintained
    const double inf = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i) {
        Put<double>(b, 178 + 8 * i, std::nan(""));
        Put<double>(b, 202 + 8 * i, inf);
        Put<double>(b, 228 + 8 * i, -inf);
        Put<double>(b, 252 + 8 * i, std::nan(""));
    }
    TempFile t;
    CTriangleMesh m;
    ASSERT_EQ(m.LoadMesh(WriteTemp(t, b)), 0);
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_EQ(m.VertexCount(), 4);
    EXPECT_EQ(m.FaceCount(), 2);
    // Placed vertices: (x, y, z) -> (10 - y, 20 + x, 30 + z), so (10, 20, 30), (10, 21, 30),
    // (9, 21, 30) and (9, 20, 32); the largest radius is that of (10, 21).
    EXPECT_DOUBLE_EQ(m.GetCylBoxMax().x, std::sqrt(10.0 * 10.0 + 21.0 * 21.0));
    EXPECT_EQ(m.GetCylBoxMin().z, 30.0);
    EXPECT_EQ(m.GetCylBoxMax().z, 32.0);
    EXPECT_EQ(m.GetBoxMin().x, 9.0);
    EXPECT_EQ(m.GetBoxMax().y, 21.0);
}

// Finite values whose squares overflow (the cylinder box, the NC program) are refused like the
// other mesh readers refuse them: vertices and placement entries beyond 1e15. Up to it they load.
TEST(MeshBlock, CoordinatesAndPlacementBeyondTheLimitAreRefused)
{
    struct Case {
        const char* name;
        size_t at;
        double value;
        const char* message; // empty: loads
    };
    // The limit applies to the stored numbers, not to the placed result. Vertex 2 with x = 1e15 is
    // placed at y = 20 + 1e15, beyond the limit, and still loads. Squares of values up to 1e15
    // stay near 1e30, while that of 1e299 is no longer a finite double.
    const Case cases[] = {
        {"vertex near 1e299", 2226 + 24 * 1, 1e299, "Point[1] is not a finite number or out of range"},
        {"vertex just beyond", 2226 + 24 * 3 + 16, -1.0000001e15, "Point[3] is not a finite number or out of range"},
        {"placement translation near 8e298", 50 + 8 * 12, 8e298, "a placement value is out of range"},
        {"placement rotation entry", 50 + 8 * 5, -2e15, "a placement value is out of range"},
        {"vertex at the limit", 2226 + 24 * 2, 1e15, ""},
        {"translation at the limit", 50 + 8 * 14, -1e15, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUserInterface ui;
        // Cases that load and cases that fail share this loop, so the messages are checked
        // explicitly below: none for the former, exactly one for the latter.
        ui.AllowAnyMessage();
        Bytes b = MakeBlock(SmallFixture());
        Put<double>(b, c.at, c.value);
        TempFile t;
        CTriangleMesh m;
        m.EnableCylinderBox();
        if (*c.message == '\0') {
            ASSERT_EQ(m.LoadMesh(WriteTemp(t, b)), 0);
            EXPECT_TRUE(ui.Messages().empty());
            EXPECT_TRUE(std::isfinite(m.GetCylBoxMax().x));
            continue;
        }
        EXPECT_EQ(m.LoadMesh(WriteTemp(t, b)), 1);
        ExpectEmptyMesh(m);
        ASSERT_EQ(ui.Messages().size(), 1u);
        EXPECT_NE(ui.Messages()[0].text.find(c.message), std::string::npos) << ui.Messages()[0].text;
    }
}

TEST(MeshBlock, NegativeCornerOfTheSpecifiedFace)
{
    // Corner 2 of face 5 holds -1: the message names 5, 2 and -1.
    ScriptedUserInterface ui;
    Fixture fx;
    fx.numVertices = 8;
    fx.numFaces = 6;
    for (int v = 0; v < 8; ++v) fx.vertices.insert(fx.vertices.end(), {double(v), double(v % 3), 0.0});
    // Face 5 is (5, 6, 7), which just fits eight vertices, so the corner overwritten below is the
    // sole bad index in the block.
    for (int f = 0; f < 6; ++f) fx.faces.insert(fx.faces.end(), {f, f + 1, f + 2});
    fx.faces[3 * 5 + 2] = -1;
    ui.ExpectMessage("Can't read file due to error in Triangle list: Point index <0 for Triangle[5][2]=-1!");
    TempFile t;
    CTriangleMesh m;
    EXPECT_EQ(m.LoadMesh(WriteTemp(t, MakeBlock(fx))), 1);
    ExpectEmptyMesh(m);
}

// A face that names one vertex twice (which no reader of the program keeps) is left out when the
// block is read: every loaded face has three corners, the face lists hold each face of a vertex,
// and the mesh saves and reopens to the same document.
TEST(MeshBlock, FacesWithARepeatedCornerAreLeftOut)
{
    ScriptedUserInterface ui;
    // The repeat sits in corners 0 and 1, in corners 0 and 2, and in all three, so a check of
    // neighbouring corners in list order alone would not do.
    const int32_t repeated[][3] = {{2, 2, 3}, {0, 3, 0}, {1, 1, 1}};
    for (const auto& r : repeated) {
        Fixture fx = SmallFixture();
        fx.numFaces = 3;
        // The bad face becomes face 1, so leaving it out must move (0, 2, 3) from index 2 down to
        // 1. Placed last, it could be dropped without testing that.
        fx.faces.insert(fx.faces.begin() + 3, r, r + 3);   // between the two sound faces
        TempFile t;
        CTriangleMesh m;
        ASSERT_EQ(m.LoadMesh(WriteTemp(t, MakeBlock(fx))), 0);
        EXPECT_TRUE(ui.Messages().empty());
        ASSERT_EQ(m.VertexCount(), 4);
        ASSERT_EQ(m.FaceCount(), 2);
        EXPECT_EQ(m.GetFaceCorner(0, 0), 0);
        EXPECT_EQ(m.GetFaceCorner(0, 2), 2);
        EXPECT_EQ(m.GetFaceCorner(1, 0), 0);
        EXPECT_EQ(m.GetFaceCorner(1, 2), 3);
        EXPECT_EQ(m.m_FaceNormals.Size(), 2);
        // The header count has to follow the faces kept, not the 3 that were read, since the saved
        // block is measured for two faces below.
        EXPECT_EQ(+m.m_Parm.NumFaces, 2u);
        // Vertex 2 is in both sound faces and vertex 3 in one. The first bad face names both of
        // them, so an entry left over from it would raise these sizes.
        EXPECT_EQ(m.GetVertex(2)->GetFaceList().Size(), 2);
        EXPECT_EQ(m.GetVertex(3)->GetFaceList().Size(), 1);
        EXPECT_EQ(CheckMeshConsistency(m), "");

        TempFile saved;
        ASSERT_EQ(m.SaveMesh(saved.f), 0);
        EXPECT_EQ(ReadAll(saved.f).size(), 2226u + 24 * 4 + 12 * 2);
        std::rewind(saved.f);
        CTriangleMesh again;
        ASSERT_EQ(again.LoadMesh(saved.f), 0);
        EXPECT_EQ(again.FaceCount(), 2);
        EXPECT_EQ(std::memcmp(&again.m_Parm, &m.m_Parm, sizeof(MESHPARM)), 0);
    }
}

TEST(MeshBlock, HugeCountsFromAStreamThatCannotSeekDoNotAllocate)
{
    // From a pipe the remaining bytes cannot be told: the records are read as they come, so a
    // count of 2^31 - 1 vertices fails at the end of the data instead of allocating for it.
    ScriptedUserInterface ui;
    Bytes b = MakeBlock(SmallFixture());
    Put<uint32_t>(b, 2, 0x7FFFFFFFu);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The block has 2346 bytes, which a Linux pipe buffers, so the write finishes although nobody
    // is reading yet.
    ASSERT_EQ(write(fds[1], b.data(), b.size()), static_cast<ssize_t>(b.size()));
    // The reader sees the end of the data only once the write end is closed; otherwise LoadMesh
    // would wait for more bytes forever.
    close(fds[1]);
    FILE* f = fdopen(fds[0], "rb");
    ASSERT_TRUE(f);
    ui.ExpectMessage("Can't read vertices");
    CTriangleMesh m;
    EXPECT_EQ(m.LoadMesh(f), 1);
    ExpectEmptyMesh(m);
    // This also closes the read end, which the stream took over with fdopen. LoadMesh leaves the
    // stream open even when it fails.
    std::fclose(f);
}

TEST(MeshBlock, WriteFailuresAreReported)
{
    CTriangleMesh m;
    BuildGrid(m, CVec3(0, 0, 0), 2, 2, 1, 1);   // 9 vertices, 8 faces
    struct Case {
        size_t limit;
        const char* message;
    };
    // Each limit ends inside the part named by its message: within the header, after three of nine
    // vertices, and after seven of eight faces. The parts before it fit completely.
    const Case cases[] = {
        {100, "Can't write mesh header to file"},
        {2226 + 24 * 3, "Can't write vertices to file"},
        {2226 + 24 * 9 + 12 * 7, "Can't write faces to file"},
    };
    for (const Case& c : cases) {
        ScriptedUserInterface ui;
        ui.ExpectMessage(c.message);
        LimitedSink sink{c.limit};
        FILE* f = OpenLimited(sink);
        ASSERT_TRUE(f);
        EXPECT_EQ(m.SaveMesh(f), 1) << c.message;
        std::fclose(f);
    }
    ScriptedUserInterface ui;
    // A limit of exactly the block size, 2226 + 216 + 96 = 2538 bytes, must succeed. One byte more
    // from SaveMesh would be refused by the sink.
    LimitedSink sink{2226 + 24 * 9 + 12 * 8};
    FILE* f = OpenLimited(sink);
    EXPECT_EQ(m.SaveMesh(f), 0);
    std::fclose(f);
    EXPECT_EQ(sink.written, 2226u + 24 * 9 + 12 * 8);
}
