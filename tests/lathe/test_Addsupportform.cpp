// Support cylinders: the block against a hand-made byte image, the project round trip, every
// truncation and a table of damaged blocks (refused, block unchanged), the settings, and the
// supports placed on analytic meshes.

#include "lathe/Addsupportform.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Reg.h"
#include "tests/lathe/RecordTestKit.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <unistd.h>

namespace {

// A packed record's field by value (never bound to a reference).
double Val(double v)
{
    // The block's fields start at odd offsets such as 5 and 13, and the gtest macros take their
    // arguments by const reference. The copy made here hands them an ordinary aligned double.
    return v;
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Restores the job's block after each test.
class SupportTest : public ::testing::Test {
protected:
    // The tests write straight into the global Support, so it is copied before each test and put
    // back after. The placed cylinders that SupportShape returns are not part of this copy, which
    // is why a test that looks at a revision compares it with one it took itself.
    void SetUp() override { m_saved = Support; }
    void TearDown() override { Support = m_saved; }
    T_SUPPORT m_saved{};
};

// A block image made by hand at the offsets of the layout.
Bytes HandMadeBlock()
{
    // Each cylinder takes 45 bytes: a 4-byte reserved number, a 1-byte switch and five doubles.
    // Two of them end at 90, and 1000 reserved bytes bring the block to 1090.
    Bytes b(1090, 0);
    // The reserved numbers are not zero, so a reader or writer that dropped them would fail the
    // byte comparisons below.
    PutInt(b, 0, 0x11223344);  // upper: reserved
    b[4] = 1;                  // on
    PutDouble(b, 5, 12.5);     // radius
    PutDouble(b, 13, 30.0);    // inside
    PutDouble(b, 21, 80.0);    // outside
    PutDouble(b, 29, 170.0);   // z low
    PutDouble(b, 37, 280.0);   // z high
    PutInt(b, 45, -7);         // lower: reserved
    // The lower support is off but still has sizes. They have to survive the round trip, and the
    // damage table relies on them being checked even so.
    b[49] = 0;
    PutDouble(b, 50, 4.0);
    PutDouble(b, 58, 10.0);
    PutDouble(b, 66, 20.0);
    PutDouble(b, 74, -20.0);
    PutDouble(b, 82, 10.0);
    // The pattern changes from byte to byte, starting with 90 * 7 = 630, stored as 118, so
    // reserved bytes that were lost or shifted by one place would show.
    for (int i = 90; i < 1090; ++i)
        b[i] = static_cast<unsigned char>(i * 7); // reserved bytes travel unchanged
    return b;
}

Bytes CurrentBytes()
{
    // Takes the whole block with its reserved parts, so a comparison of two such copies finds a
    // change in fields that no test names.
    return BytesOf(Support);
}

// A cylinder scan about the Z axis from z0 to z1 whose cylinder box is maintained.
std::unique_ptr<CTriangleMesh> CylinderScan(double radius, double z0, double z1)
{
    // The cylinder box is enabled before the triangle list and the derived data are updated. The
    // sphere test below keeps the same order, because UpdateSupports takes the Z range of a mesh
    // prepared this way.
    auto m = std::make_unique<CTriangleMesh>();
    BuildCylinder(*m, radius, z0, z1, 24, 4, false, false);
    m->EnableCylinderBox();
    m->UpdateTriangleList();
    m->UpdateDerivedData();
    return m;
}

// Reading is checked against offsets written by hand and writing against the same image. A round
// trip alone would not notice a field that is misplaced in the same way in both directions.
TEST_F(SupportTest, ReadsTheHandMadeBlockAndWritesItBackByteForByte)
{
    ScriptedUserInterface ui;
    const Bytes image = HandMadeBlock();
    std::FILE* f = MemoryFile(image);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ReadSupportFromProject(f), 0);
    // The position must stand at the end of the block, reserved tail included, because whatever
    // follows in a project is read from there.
    EXPECT_EQ(std::ftell(f), 1090);
    std::fclose(f);
    EXPECT_TRUE(IsUpperSupportOn());
    EXPECT_FALSE(IsLowerSupportOn());
    const T_SUPPORTCYL up = Support.upper, lo = Support.lower;
    EXPECT_EQ(Val(up.radius), 12.5);
    EXPECT_EQ(Val(up.inside), 30.0);
    EXPECT_EQ(Val(up.outside), 80.0);
    EXPECT_EQ(Val(up.zLow), 170.0);
    EXPECT_EQ(Val(up.zHigh), 280.0);
    EXPECT_EQ(Val(lo.radius), 4.0);
    EXPECT_EQ(Val(lo.inside), 10.0);
    EXPECT_EQ(Val(lo.outside), 20.0);
    EXPECT_EQ(Val(lo.zLow), -20.0);

    std::FILE* out = std::tmpfile();
    ASSERT_EQ(WriteSupportToProject(out), 0);
    std::rewind(out);
    // The buffer is larger than the block, so a writer that put out too many bytes gives a longer
    // result instead of having the surplus cut off unseen.
    Bytes written(1200);
    written.resize(std::fread(written.data(), 1, written.size(), out));
    std::fclose(out);
    EXPECT_EQ(written, image);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SupportTest, BlockIsReadInPlaceOfTheProjectFilesFifthBlockAndReadingGoesOn)
{
    ScriptedUserInterface ui;
    // The block between other bytes: the reader takes exactly its 1090 bytes.
    Bytes file = {1, 2, 3};
    const Bytes image = HandMadeBlock();
    file.insert(file.end(), image.begin(), image.end());
    file.push_back(0xAB);
    std::FILE* f = MemoryFile(file);
    // Starting at offset 3 shows that the block is taken from the current position and not from
    // the start of the file. It then ends at 3 + 1090 = 1093, where the marker byte lies.
    std::fseek(f, 3, SEEK_SET);
    ASSERT_EQ(ReadSupportFromProject(f), 0);
    EXPECT_EQ(std::fgetc(f), 0xAB);
    std::fclose(f);
}

TEST_F(SupportTest, EveryTruncationIsRefusedAndLeavesTheBlock)
{
    const Bytes image = HandMadeBlock();
    const Bytes before = CurrentBytes();
    for (std::size_t n : TruncatedLengths(image.size())) {
        // A new scripted interface for each length ties the expected message to that one read.
        ScriptedUserInterface ui;
        ui.ExpectMessage("ends inside its support block");
        std::FILE* f = MemoryFile(Bytes(image.begin(), image.begin() + static_cast<long>(n)));
        EXPECT_EQ(ReadSupportFromProject(f), 1) << n;
        std::fclose(f);
        // All lengths share the one copy in before, so a changed block would spoil the comparisons
        // that follow. That is why this check ends the test, while a wrong return value above is
        // just recorded.
        ASSERT_EQ(CurrentBytes(), before) << "length " << n;
    }
}

TEST_F(SupportTest, DamagedBlocksAreRefusedAndLeaveTheBlock)
{
    // Each case spoils a fresh hand-made image and names a piece of text that the message has to
    // contain, so a block refused for another reason does not pass.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* reason;
    };
    // The image has its lower support switched off, yet bad sizes in it are refused too: the check
    // does not depend on the switch. Radius, inside and outside may not be negative, whereas a Z
    // end may, as the image's own lower end of -20 shows.
    const Case cases[] = {
        {"upper switch 2", [](Bytes& b) { b[4] = 2; }, "upper support's switch"},
        {"lower switch 255", [](Bytes& b) { b[49] = 255; }, "lower support's switch"},
        {"upper radius NaN", [](Bytes& b) { PutDouble(b, 5, kNaN); }, "not finite"},
        {"upper inside inf", [](Bytes& b) { PutDouble(b, 13, kInf); }, "not finite"},
        {"upper outside -inf", [](Bytes& b) { PutDouble(b, 21, -kInf); }, "not finite"},
        {"upper z low NaN", [](Bytes& b) { PutDouble(b, 29, kNaN); }, "not finite"},
        {"upper z high inf", [](Bytes& b) { PutDouble(b, 37, kInf); }, "not finite"},
        {"lower radius NaN", [](Bytes& b) { PutDouble(b, 50, kNaN); }, "lower support holds"},
        {"lower z high NaN", [](Bytes& b) { PutDouble(b, 82, kNaN); }, "lower support holds"},
        {"upper radius negative", [](Bytes& b) { PutDouble(b, 5, -1.0); }, "upper support has a negative size"},
        {"lower inside negative", [](Bytes& b) { PutDouble(b, 58, -0.5); }, "lower support has a negative size"},
        {"lower outside negative", [](Bytes& b) { PutDouble(b, 66, -100.0); }, "negative size"},
    };
    const Bytes before = CurrentBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = HandMadeBlock();
        c.damage(image);
        ScriptedUserInterface ui;
        ui.ExpectMessage(c.reason);
        std::FILE* f = MemoryFile(image);
        EXPECT_EQ(ReadSupportFromProject(f), 1);
        std::fclose(f);
        EXPECT_EQ(CurrentBytes(), before);
        // Besides the particular reason, the message has to say that it is the support block that
        // is damaged.
        EXPECT_NE(ui.LastMessage().find("support block of the project file is damaged"), std::string::npos);
    }
    // Reserved fields are never interpreted: any bytes there are accepted.
    Bytes image = HandMadeBlock();
    PutInt(image, 0, -1);
    PutDouble(image, 90, kNaN);
    ScriptedUserInterface ui;
    std::FILE* f = MemoryFile(image);
    EXPECT_EQ(ReadSupportFromProject(f), 0);
    std::fclose(f);
    // Compared as bytes because the reserved part now holds a NaN, which would not compare equal
    // to itself as a double.
    EXPECT_EQ(CurrentBytes(), image);
}

// ReadSupportBlock fills the block it is given, while ReadSupportFromProject fills the global one.
// A caller can therefore read a project's supports without touching the job.
TEST_F(SupportTest, ReadIntoATemporaryBlockLeavesTheJobsBlock)
{
    ScriptedUserInterface ui;
    const Bytes before = CurrentBytes();
    T_SUPPORT temp{};
    std::FILE* f = MemoryFile(HandMadeBlock());
    ASSERT_EQ(ReadSupportBlock(f, temp), 0);
    std::fclose(f);
    EXPECT_EQ(BytesOf(temp), HandMadeBlock());
    EXPECT_EQ(CurrentBytes(), before);
}

TEST_F(SupportTest, WriteThatFailsGivesOne)
{
    // mkstemp writes the name it chose over the X's, so the path has to be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/klsupXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Just the name is needed from here on. The file must exist, because opening with "rb" does
    // not create one.
    close(fd);
    std::FILE* f = std::fopen(path, "rb"); // a stream that cannot be written
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(WriteSupportToProject(f), 1);
    std::fclose(f);
    std::remove(path);
}

TEST_F(SupportTest, SettingsGiveTheSizesAndAreWrittenBack)
{
    // The settings are shared state, so they are emptied here to make the defaults apply, and
    // again at the end so that nothing stays behind for later tests.
    RegClear();
    // Defaults when the settings hold nothing.
    Support.upper.radius = Support.lower.radius = 1.0;
    LoadSupportSettings();
    EXPECT_EQ(Val(Support.upper.outside), 100.0);
    EXPECT_EQ(Val(Support.upper.inside), 50.0);
    EXPECT_EQ(Val(Support.upper.radius), 50.0);
    EXPECT_EQ(Val(Support.lower.outside), 100.0);
    EXPECT_EQ(Val(Support.lower.inside), 50.0);
    EXPECT_EQ(Val(Support.lower.radius), 50.0);
    EXPECT_EQ(RegCount(), 0) << "reading the defaults stores nothing";

    // The values are stored under literal key texts, so loading is held to these exact names. The
    // checks after saving go through RegKeys.
    RegSetFloat("SupUp", 120.0);
    RegSetFloat("SupInsUp", 25.0);
    RegSetFloat("SupUpR", -7.5);  // negative: its absolute value
    RegSetFloat("SupLo", kNaN);   // not finite: the default
    RegSetFloat("SupInsLo", 15.0);
    RegSetFloat("SupLoR", 9.0);
    // Both switches are turned off first, otherwise a load that switched a support on could not be
    // seen.
    Support.upper.on = Support.lower.on = 0;
    LoadSupportSettings();
    EXPECT_EQ(Val(Support.upper.outside), 120.0);
    EXPECT_EQ(Val(Support.upper.inside), 25.0);
    EXPECT_EQ(Val(Support.upper.radius), 7.5);
    EXPECT_EQ(Val(Support.lower.outside), 100.0);
    EXPECT_EQ(Val(Support.lower.inside), 15.0);
    EXPECT_EQ(Val(Support.lower.radius), 9.0);
    EXPECT_FALSE(IsUpperSupportOn()) << "the settings never switch a support on";

    // Six different numbers, so two sizes saved under each other's key would be noticed.
    Support.upper.outside = 1.0;
    Support.upper.inside = 2.0;
    Support.upper.radius = 3.0;
    Support.lower.outside = 4.0;
    Support.lower.inside = 5.0;
    Support.lower.radius = 6.0;
    SaveSupportSettings();
    EXPECT_EQ(RegGet(RegKeys::SupUp), 1.0);
    EXPECT_EQ(RegGet(RegKeys::SupInsUp), 2.0);
    EXPECT_EQ(RegGet(RegKeys::SupUpR), 3.0);
    EXPECT_EQ(RegGet(RegKeys::SupLo), 4.0);
    EXPECT_EQ(RegGet(RegKeys::SupInsLo), 5.0);
    EXPECT_EQ(RegGet(RegKeys::SupLoR), 6.0);
    RegClear();
}

// UpdateSupports derives the ends from the scan's Z range and the sizes, and SupportShape and
// GetSupportAxis then report the placed cylinder. With Z from 0 to 200, the upper support runs
// from 200 - 50 = 150 to 200 + 100 = 300 and the lower one from 0 - 30 = -30 to 0 + 10 = 10.
TEST_F(SupportTest, SupportsStandOnTheScansZRange)
{
    Support = T_SUPPORT{};
    Support.upper.radius = 50.0;
    Support.upper.inside = 50.0;
    Support.upper.outside = 100.0;
    Support.lower.radius = 20.0;
    Support.lower.inside = 10.0;
    Support.lower.outside = 30.0;
    Support.upper.on = 1;
    Support.lower.on = 1;
    auto scan = CylinderScan(40.0, 0.0, 200.0);
    // Taken before the update, because the revision is how a placed cylinder shows that it has
    // changed. The check below needs the old number.
    const uint32_t revision = SupportShape(true).revision;
    UpdateSupports(scan.get());
    // Upper: from Zmax - inside to Zmax + outside.
    EXPECT_DOUBLE_EQ(Val(Support.upper.zLow), 150.0);
    EXPECT_DOUBLE_EQ(Val(Support.upper.zHigh), 300.0);
    // Lower: from Zmin - outside to Zmin + inside.
    EXPECT_DOUBLE_EQ(Val(Support.lower.zLow), -30.0);
    EXPECT_DOUBLE_EQ(Val(Support.lower.zHigh), 10.0);
    const SUPPORT_SHAPE up = SupportShape(true), lo = SupportShape(false);
    EXPECT_EQ(up.radius, 50.0);
    // The length is the distance between the two ends: 300 - 150 = 150 here, and 10 - (-30) = 40
    // for the lower support.
    EXPECT_DOUBLE_EQ(up.length, 150.0);
    EXPECT_DOUBLE_EQ(up.zLow, 150.0);
    EXPECT_NE(up.revision, revision);
    EXPECT_EQ(lo.radius, 20.0);
    EXPECT_DOUBLE_EQ(lo.length, 40.0);
    EXPECT_DOUBLE_EQ(lo.zLow, -30.0);

    // The compensation's triangle: first point at the inner end, the other two at the outer end.
    CVec3 a, b, c;
    EXPECT_EQ(GetSupportAxis(true, a, b, c), 0);
    // In these points y holds the position along the scan's Z axis and z holds the radius, while x
    // is 0 or one unit to either side. The inner end is the low end of the upper support but the
    // high end of the lower one.
    EXPECT_EQ(a, CVec3(0, 150, 50));
    EXPECT_EQ(b, CVec3(1, 300, 50));
    EXPECT_EQ(c, CVec3(-1, 300, 50));
    EXPECT_EQ(GetSupportAxis(false, a, b, c), 0);
    EXPECT_EQ(a, CVec3(0, 10, 20));
    EXPECT_EQ(b, CVec3(1, -30, 20));
    EXPECT_EQ(c, CVec3(-1, -30, 20));

    // Moving the scan along Z moves both supports with it at the next update.
    scan->Translate(CVec3(0, 0, -75.0));
    UpdateSupports(scan.get());
    EXPECT_DOUBLE_EQ(Val(Support.upper.zLow), 75.0);
    EXPECT_DOUBLE_EQ(Val(Support.upper.zHigh), 225.0);
    EXPECT_DOUBLE_EQ(Val(Support.lower.zLow), -105.0);
    EXPECT_DOUBLE_EQ(Val(Support.lower.zHigh), -65.0);
}

TEST_F(SupportTest, DefaultUpperSupportOnAScanFromZeroTo200)
{
    // With no stored settings the sizes are the defaults: radius 50, inside 50 and outside 100.
    RegClear();
    Support = T_SUPPORT{};
    LoadSupportSettings();
    Support.upper.on = 1;
    // A sphere from Z = 0 to Z = 200: only the Z range counts, not the shape.
    auto scan = std::make_unique<CTriangleMesh>();
    BuildSphere(*scan, CVec3(0, 0, 100), 100.0, 24, 12, false);
    scan->EnableCylinderBox();
    scan->UpdateTriangleList();
    scan->UpdateDerivedData();
    UpdateSupports(scan.get());
    EXPECT_NEAR(Val(Support.upper.zLow), 150.0, 1e-9);
    EXPECT_NEAR(Val(Support.upper.zHigh), 300.0, 1e-9);
    EXPECT_EQ(SupportShape(true).radius, 50.0);
    // The lower end still has the zero of the fresh block. Had the support been placed, it would
    // be 0 - 100 = -100.
    EXPECT_EQ(Val(Support.lower.zLow), 0.0) << "an off support is not placed";
}

TEST_F(SupportTest, OffSupportKeepsItsLastCylinderAndNoScanChangesNothing)
{
    Support = T_SUPPORT{};
    Support.lower.on = 1;
    Support.lower.radius = 5.0;
    Support.lower.inside = 5.0;
    Support.lower.outside = 5.0;
    auto scan = CylinderScan(10.0, 0.0, 50.0);
    UpdateSupports(scan.get());
    const SUPPORT_SHAPE placed = SupportShape(false);
    EXPECT_DOUBLE_EQ(placed.zLow, -5.0);

    Support.lower.on = 0;
    auto other = CylinderScan(10.0, 100.0, 150.0);
    // Placed on this scan, the support would start at 100 - 5 = 95. Being off, it keeps -5 and its
    // revision.
    UpdateSupports(other.get());
    EXPECT_EQ(SupportShape(false).revision, placed.revision);
    EXPECT_DOUBLE_EQ(Val(Support.lower.zLow), -5.0);

    // Switched on again, since an off support would stay unchanged whatever scan is passed and the
    // null and empty cases would prove nothing.
    Support.lower.on = 1;
    const Bytes before = CurrentBytes();
    UpdateSupports(nullptr);
    CTriangleMesh empty;
    UpdateSupports(&empty);
    EXPECT_EQ(CurrentBytes(), before);
    EXPECT_EQ(SupportShape(false).revision, placed.revision);
}

// Sizes so large that the ends of a placed support would not be finite numbers (a project may hold
// any finite size): the support keeps its last ends and cylinder, so the block the job then saves
// still reads back. Sizes that give finite ends are placed as ever.
TEST_F(SupportTest, SupportWhoseEndsWouldNotBeFiniteKeepsItsLastEnds)
{
    ScriptedUserInterface ui;
    // Ends near 1e308 and -1e308 each fit a double, but the length between them, 2e308, is beyond
    // the largest one, about 1.8e308. With the largest double inside and 1 outside the length
    // still fits, so that case is placed.
    const double big = std::numeric_limits<double>::max();
    struct Case {
        double inside, outside;
        bool placed;
    } cases[] = {{big, big, false}, {1e308, 1e308, false}, {big, 1.0, true}, {1e300, 1e300, true}};
    for (const Case& c : cases) {
        Support = T_SUPPORT{};
        Support.upper.on = 1;
        Support.lower.on = 1;
        Support.upper.radius = Support.lower.radius = 5.0;
        Support.upper.inside = Support.lower.inside = 1.0;
        Support.upper.outside = Support.lower.outside = 2.0;
        auto scan = CylinderScan(10.0, 0.0, 50.0);
        // A first placement with small sizes gives known ends to fall back on: 50 - 1 = 49 and 50
        // + 2 = 52 for the upper support, 0 - 2 = -2 and 0 + 1 = 1 for the lower one.
        UpdateSupports(scan.get());
        const SUPPORT_SHAPE upper = SupportShape(true), lower = SupportShape(false);
        Support.upper.inside = Support.lower.inside = c.inside;
        Support.upper.outside = Support.lower.outside = c.outside;
        UpdateSupports(scan.get());
        // A null result means that the check finds nothing to refuse. It has to hold in the
        // refused cases too, where the block keeps the huge sizes next to the old ends.
        EXPECT_EQ(CheckSupportBlock(Support), nullptr) << c.inside << " " << c.outside;
        if (c.placed) {
            EXPECT_DOUBLE_EQ(Val(Support.upper.zLow), 50.0 - c.inside);
            EXPECT_NE(SupportShape(true).revision, upper.revision);
        } else {
            EXPECT_DOUBLE_EQ(Val(Support.upper.zLow), 49.0);
            EXPECT_DOUBLE_EQ(Val(Support.upper.zHigh), 52.0);
            EXPECT_DOUBLE_EQ(Val(Support.lower.zLow), -2.0);
            EXPECT_DOUBLE_EQ(Val(Support.lower.zHigh), 1.0);
            // An unchanged revision shows that the cylinder itself was left alone as well, not
            // just the two ends in the block.
            EXPECT_EQ(SupportShape(true).revision, upper.revision);
            EXPECT_EQ(SupportShape(false).revision, lower.revision);
        }
        // What the job saves reads back.
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(WriteSupportToProject(f), 0);
        std::rewind(f);
        T_SUPPORT back{};
        EXPECT_EQ(ReadSupportBlock(f, back), 0);
        std::fclose(f);
        EXPECT_EQ(std::memcmp(&back, &Support, sizeof back), 0);
    }
    EXPECT_TRUE(ui.Messages().empty());
}

} // namespace
