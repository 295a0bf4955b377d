/*
 * Checks the 44886-byte tool record in the two places it is stored: as a tool file of its own and
 * as a block inside a project file. A valid image is built by hand from field offsets, then
 * damaged, shortened or given another version text, and read into a record that differs from the
 * defaults. A copy of that record's bytes taken before the read shows whether a refused read left
 * it alone. Both readers share one table of damaged records, except for the version case, which a
 * project block accepts. The scripted user interface has to exist before the call whose messages
 * it collects.
 */
#include "lathe/Cnc.h"

#include "tests/lathe/RecordTestKit.h"
#include "tests/support/ScriptedUserInterface.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace {

// The text contains its own line breaks, and with its closing NUL it has to fit the 80 bytes from
// offset 4 to the file name at 84.
const char* kHeader = "\nVelmarix (C) 1989-2009 - CNC-file Version 7.1\n";

// A valid tool file image made by hand, field by field at the offsets of the file layout.
Bytes HandMadeToolFile()
{
    // Starting from a default record gives the fields not set below values that pass the record
    // check, so a test that damages the image begins with a valid one.
    Cnc defaults;
    Bytes b = BytesOf<PARM>(defaults); // reserved fields as the defaults write them
    PutText(b, 0, "CNC");
    PutText(b, 4, kHeader);
    PutText(b, 84, "/jobs/vase.CNC");
    // The radii below are chosen for this type: the tip radius 0.5 may not exceed the bottom
    // radius 2.5, nor that one the tool radius 6, and the conical length has to be above zero. The
    // damage table breaks these rules one by one.
    b[536] = 'W';
    PutDouble(b, 538, 6.0);   // toolRadius
    PutDouble(b, 546, 2.5);   // secondRadius
    PutDouble(b, 554, 0.5);   // cornerRadius
    PutDouble(b, 570, 12.0);  // conicalLength
    // A negative amount of material left is valid. The damage table has just an infinite one
    // refused.
    PutDouble(b, 610, -0.25); // materialLeft
    PutDouble(b, 643, 0.05);  // reduction K
    PutDouble(b, 671, 1500.0);
    PutDouble(b, 679, 700.0);
    PutDouble(b, 687, 120.0);
    PutDouble(b, 762, 30.0);  // safetyHeight
    PutText(b, 835, "G21 G90");
    PutText(b, 32835, "M30");
    PutDouble(b, 42859, 0.02); // arcTolerance
    b[42886] = 1;              // boxStock
    PutDouble(b, 42887, 7.5);  // stopRadius
    PutDouble(b, 42960, 4.0);  // addY
    // The last reserved field starts at 42968 and has 1918 bytes, so its index 1917 lies at 44885,
    // the final byte of the file. A read that stopped short would lose it.
    b[44885] = 0x5a;           // last reserved byte, kept as read
    return b;
}

// A current record that differs from the defaults, to see that refused reads leave it alone.
std::unique_ptr<Cnc> DistinctRecord()
{
    // The values differ from both the defaults and the hand-made image: the type is 'V' against
    // 'R' and 'W', the radius 4 against 5 and 6. So a record that was reset or partly overwritten
    // can be told from one left alone.
    auto c = std::make_unique<Cnc>();
    c->toolType = 'V';
    c->toolRadius = 4.0;
    c->secondRadius = 1.0;
    c->feedRadial = 321.0;
    std::strcpy(c->fileName, "current tool");
    std::strcpy(c->headText, "(current head)");
    // A mark deep in the reserved bytes, so the comparison also notices a read that overwrote the
    // tail of the record.
    c->reserved42968[100] = 7;
    return c;
}

} // namespace

// A record is filled by its constructor alone. These values are what a user gets when there is no
// default file, so changing one changes the behaviour of a fresh installation.
TEST(CncDefaults, EveryFieldOfTheTable)
{
    Cnc c;
    EXPECT_STREQ(c.magic, "CNC");
    EXPECT_STREQ(c.header, kHeader);
    EXPECT_STREQ(c.fileName, "Default values - Not Saved");
    EXPECT_EQ(V(c.reserved344[2]), 1e10);
    EXPECT_EQ(V(c.reserved368[0]), -1e10);
    // Ones at 0, 4 and 8 and zeros between them, the pattern of a 3 by 3 identity matrix.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(V(c.reserved464[i]), i % 4 == 0 ? 1.0 : 0.0) << i;
    EXPECT_EQ(V(c.toolType), 'R');
    EXPECT_EQ(V(c.sawAxis), 'y');
    EXPECT_EQ(V(c.toolRadius), 5.0);
    EXPECT_EQ(V(c.secondRadius), 3.0);
    EXPECT_EQ(V(c.cornerRadius), 1.0);
    EXPECT_EQ(V(c.sawWidth), 5.0);
    EXPECT_EQ(V(c.conicalLength), 20.0);
    EXPECT_EQ(V(c.drillDepth), 5.0);
    EXPECT_EQ(V(c.materialLeft), 0.0);
    EXPECT_EQ(V(c.sawAngle), 0.0);
    EXPECT_EQ(V(c.dataReduction), 1);
    EXPECT_EQ(V(c.reduction.K), 0.1);
    EXPECT_EQ(V(c.reduction.D), 2.0);
    EXPECT_EQ(V(c.reduction.W), 2.0);
    EXPECT_EQ(V(c.feedTangential), 1000.0);
    EXPECT_EQ(V(c.feedRadial), 500.0);
    EXPECT_EQ(V(c.feedPlunge), 100.0);
    EXPECT_EQ(V(c.reserved703), 8000.0);
    EXPECT_EQ(V(c.reserved711), 1);
    EXPECT_EQ(V(c.stockAllowance), 0.0);
    EXPECT_EQ(V(c.startHeight), 5.0);
    EXPECT_EQ(V(c.safetyHeight), 20.0);
    EXPECT_EQ(V(c.reserved772), 10.0);
    EXPECT_EQ(V(c.reserved782), 10.0);
    EXPECT_EQ(V(c.gougeCheck), 0);
    EXPECT_EQ(V(c.gougeRadius), 25.0);
    EXPECT_EQ(V(c.gougeHeight), 50.0);
    EXPECT_EQ(V(c.gougeWidth), 50.0);
    EXPECT_EQ(V(c.gougeLength), 300.0);
    EXPECT_EQ(V(c.fiveAxisOutput), 0);
    EXPECT_STREQ(c.headText, "(Type your Post processor header information here)");
    EXPECT_STREQ(c.tailText, "(Type your Post processor tail information here)");
    EXPECT_EQ(V(c.pivotToSaw), 200.0);
    EXPECT_EQ(V(c.pivotToTool), 180.0);
    EXPECT_EQ(V(c.toolLength), 100.0);
    EXPECT_EQ(V(c.arcTolerance), 0.1);
    // Seven single-byte fields in a row, compared in one go. The next field starts right behind
    // them at 42874.
    const uint8_t flags[7] = {1, 0, 1, 0, 1, 0, 0};
    EXPECT_EQ(std::memcmp(c.reserved42867, flags, 7), 0);
    EXPECT_EQ(V(c.reserved42874), 10000.0);
    EXPECT_EQ(V(c.finishing), 0);
    EXPECT_EQ(V(c.reserved42883[0]), 1);
    EXPECT_EQ(V(c.reserved42883[2]), 1);
    EXPECT_EQ(V(c.boxStock), 0);
    EXPECT_EQ(V(c.stopRadius), 5.0);
    EXPECT_EQ(V(c.reserved42943), 0.2);
    EXPECT_EQ(V(c.reserved42951), 1);
    EXPECT_EQ(V(c.addX), 0.0);
    EXPECT_EQ(V(c.addY), 0.0);
    // Fields without a default are zero in a new record, and the defaults pass the record check.
    EXPECT_EQ(V(c.reserved695), 0.0);
    EXPECT_EQ(V(c.reserved42883[1]), 0);
    EXPECT_EQ(V(c.reserved42968[0]), 0);
    // A null result means no complaint. The defaults have to pass, since a record saved with them
    // must load again.
    EXPECT_EQ(CheckToolRecord(c), nullptr);
}

// SetDefaults writes the fields that have a default and nothing else. A used record that is reset
// may therefore differ in its bytes from a new one, although its settings are the same.
TEST(CncDefaults, LeaveUntouchedFieldsAndTheBytesBehindTextEnds)
{
    Cnc c;
    c.reserved695 = 3.5;
    c.reserved42968[10] = 9;
    // Fills more of the field than the default text needs. That text has 50 characters, so after
    // the reset its NUL stands at index 50 and the old 'h' is still found at 51.
    std::memset(c.headText, 'h', 200);
    c.toolRadius = 8.0;
    c.SetDefaults();
    EXPECT_EQ(V(c.reserved695), 3.5);
    EXPECT_EQ(V(c.reserved42968[10]), 9);
    EXPECT_EQ(V(c.toolRadius), 5.0);
    const size_t n = std::strlen(CNC_DEFAULT_HEAD);
    EXPECT_EQ(V(c.headText[n]), '\0');
    EXPECT_EQ(c.headText[n + 1], 'h'); // the rest of the field stays as it was
}

TEST(CncFile, HandMadeFixtureIsReadAtTheLayoutOffsets)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    const Bytes image = HandMadeToolFile();
    // The offsets used throughout hold for a record of exactly this size. A field added or padded
    // would change it, and the test stops here before any value is compared.
    ASSERT_EQ(image.size(), 44886u);
    WriteAll(dir / "fixture.CNC", image);
    Cnc c;
    ASSERT_EQ(c.LoadFile(dir / "fixture.CNC"), 0);
    EXPECT_EQ(V(c.toolType), 'W');
    EXPECT_EQ(V(c.toolRadius), 6.0);
    EXPECT_EQ(V(c.secondRadius), 2.5);
    EXPECT_EQ(V(c.cornerRadius), 0.5);
    EXPECT_EQ(V(c.conicalLength), 12.0);
    EXPECT_EQ(V(c.materialLeft), -0.25);
    EXPECT_EQ(V(c.reduction.K), 0.05);
    EXPECT_EQ(V(c.feedTangential), 1500.0);
    EXPECT_EQ(V(c.feedRadial), 700.0);
    EXPECT_EQ(V(c.feedPlunge), 120.0);
    EXPECT_EQ(V(c.safetyHeight), 30.0);
    EXPECT_STREQ(c.headText, "G21 G90");
    EXPECT_STREQ(c.tailText, "M30");
    EXPECT_EQ(V(c.arcTolerance), 0.02);
    EXPECT_EQ(V(c.boxStock), 1);
    EXPECT_EQ(V(c.stopRadius), 7.5);
    EXPECT_EQ(V(c.addY), 4.0);
    EXPECT_EQ(V(c.reserved42968[1917]), 0x5a);
    // The image itself names /jobs/vase.CNC, but the stored name is replaced by the path of the
    // file that was opened.
    EXPECT_EQ(std::string(c.fileName), dir / "fixture.CNC"); // the path it was read from
}

// The counterpart of the test above: fields are set by name and looked up by offset. Together the
// two catch a misplaced field that a save followed by a load would hide.
TEST(CncFile, SavedBytesLieAtTheLayoutOffsets)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    Cnc c;
    c.toolType = 'S';
    c.sawWidth = 3.25;
    c.feedPlunge = 80.0;
    c.addX = 1.5;
    std::strcpy(c.tailText, "M05");
    ASSERT_EQ(c.SaveFile(dir / "out.CNC"), 0);
    const Bytes b = ReadAll(dir / "out.CNC");
    ASSERT_EQ(b.size(), 44886u);
    EXPECT_EQ(GetText(b, 0, 4), "CNC");
    EXPECT_EQ(GetText(b, 4, 80), kHeader);
    EXPECT_EQ(GetText(b, 84, 256), dir / "out.CNC"); // fileName := path before writing
    EXPECT_EQ(b[536], 'S');
    EXPECT_EQ(GetDouble(b, 562), 3.25);
    EXPECT_EQ(GetDouble(b, 687), 80.0);
    EXPECT_EQ(GetDouble(b, 42952), 1.5);
    EXPECT_EQ(GetText(b, 32835, 10000), "M05");
    // Not set in this test, so the default must have been written at its place.
    EXPECT_EQ(GetDouble(b, 42887), 5.0);
}

TEST(CncFile, RoundTripKeepsEveryByte)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    Cnc a;
    a.toolType = 'C';
    a.secondRadius = 2.0;
    // Zero is the lowest depth a core drill may have. A negative one is in the damage table, as is
    // an inner radius of zero, which is why secondRadius is set above it.
    a.drillDepth = 0.0;
    a.gougeCheck = 1;
    a.fiveAxisOutput = 1;
    // This field has no default, so its value can reach the second record just through the file.
    a.reserved695 = 42.0;
    for (int i = 0; i < 1918; ++i)
        a.reserved42968[i] = static_cast<uint8_t>(i * 7);
    // The longest text that fits: 31999 characters and the NUL fill the 32000 bytes of the field.
    // One character more would leave it without an end, and such a field is refused.
    std::memset(a.headText, 'A', 31999);
    a.headText[31999] = '\0';
    ASSERT_EQ(a.SaveFile(dir / "t.CNC"), 0);
    Cnc b;
    ASSERT_EQ(b.LoadFile(dir / "t.CNC"), 0);
    // The file names agree as well, because saving put the path into the first record and loading
    // put the same path into the second.
    EXPECT_EQ(BytesOf<PARM>(a), BytesOf<PARM>(b));
}

TEST(CncFile, MagicAndVersionAreComparedWithoutCase)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    Bytes b = HandMadeToolFile();
    // Both texts change case here while their characters stay the same otherwise. The tool type
    // gets no such leeway: the damage table has a lower-case 'r' refused.
    PutText(b, 0, "cnc");
    PutText(b, 4, "\nVELMARIX (c) 1989-2009 - cnc-FILE version 7.1\n");
    WriteAll(dir / "case.CNC", b);
    Cnc c;
    EXPECT_EQ(c.LoadFile(dir / "case.CNC"), 0);
    EXPECT_EQ(V(c.toolType), 'W');
}

TEST(CncFile, AnotherVersionIsReportedWithBothTextsAndChangesNothing)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    Bytes b = HandMadeToolFile();
    PutText(b, 4, "\nVelmarix (C) 1989-2005 - CNC-file Version 6.0\n");
    WriteAll(dir / "old.CNC", b);
    auto c = DistinctRecord();
    const Bytes before = BytesOf<PARM>(*c);
    // The expected message is announced before the load, since the interface has to know about it
    // when it is shown.
    ui.ExpectMessage("Sorry the tool definition file has not the correct version:");
    EXPECT_EQ(c->LoadFile(dir / "old.CNC"), 1);
    ASSERT_EQ(ui.Messages().size(), 1u);
    const auto& m = ui.Messages()[0];
    EXPECT_EQ(V(m.caption), "Not compatible tool definition file");
    EXPECT_EQ(V(m.buttons), MsgButtons::Ok);
    // The whole text is compared, with the version found in the file first and the one wanted
    // after it. Both bring their own line breaks, so the surrounding pieces add few.
    EXPECT_EQ(V(m.text), std::string("Sorry the tool definition file has not the correct version:\n") +
                          "\nVelmarix (C) 1989-2005 - CNC-file Version 6.0\n" + "\nShould have been:\n" + kHeader +
                          "\nPlease delete old files of type *.CNC to avoid this message again\nYou can also "
                          "press the button \"Set as default\" in Tool setup to\noverwrite old default file");
    EXPECT_EQ(BytesOf<PARM>(*c), before);
}

// A tool taken from a project of another version and stored as a tool file ("Set as default",
// "Export tool parameters") gets this program's version text, so the file loads back with its
// values; every other byte is the block's, but the file name the record now names.
TEST(CncFile, AToolOfAnotherVersionFromAProjectIsSavedSoItLoadsBack)
{
    ScratchFolder dir;
    ScriptedUserInterface ui; // a message would fail the test
    Bytes b = HandMadeToolFile();
    PutText(b, 4, "\nVelmarix (C) 1989-2005 - CNC-file Version 6.0\n");
    // The version text is 47 characters long and starts at 4, so its NUL lies at 51 and offset 70
    // is still inside the field. The byte must come back from the saved file, which means that
    // saving replaces the text without clearing what lies behind it.
    b[70] = 'j'; // after the version text's NUL
    std::FILE* f = MemoryFile(b);
    ASSERT_NE(f, nullptr);
    auto c = DistinctRecord();
    // Unlike LoadFile, the project reader does not compare the version, so the record now carries
    // the old text. SaveFile has to replace it, or the file it writes would be refused by the next
    // load.
    ASSERT_EQ(c->ReadFromProject(f), 0); // taken, silently
    std::fclose(f);
    const std::string path = dir / "taken.CNC";
    ASSERT_EQ(c->SaveFile(path), 0);
    // The expected file is the block with two changes, the version text and the file name. Being
    // compared in full, it shows any further byte that saving would alter.
    Bytes expected = b;
    PutText(expected, 4, kHeader);
    PutText(expected, 84, path.c_str());
    EXPECT_EQ(ReadAll(path), expected);
    auto back = DistinctRecord();
    EXPECT_EQ(back->LoadFile(path), 0);
    EXPECT_EQ(BytesOf<PARM>(*back), expected);
    EXPECT_TRUE(ui.Messages().empty());
}

// Damaged tool records: each is refused by the file reader and by the project block reader.
struct BadTool {
    const char* what;
    // Changes a fresh hand-made image in place, so the cases do not build on each other.
    std::function<void(Bytes&)> damage;
    bool fileOnly = false; // refused in a tool file; a project block makes no version check
};

std::vector<BadTool> BadToolRecords()
{
    // The lambdas below capture these two by copy because they are called after this function has
    // returned.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Entries for another tool type set the type byte before they spoil a size, because the radii
    // and lengths are judged by type. Likewise the gouge and five-axis sizes are spoiled with
    // their switch on. A version text without its NUL is refused by both readers, whereas a
    // readable text of another version is refused just in a tool file.
    return {
        {"wrong magic", [](Bytes& b) { PutText(b, 0, "CNX"); }},
        {"magic without NUL", [](Bytes& b) { FillField(b, 0, 4, 'C'); }},
        {"other version", [](Bytes& b) { PutText(b, 4, "\nVelmarix (C) 1989-2009 - CNC-file Version 7.2\n"); }, true},
        {"version without NUL", [](Bytes& b) { FillField(b, 4, 80); }},
        {"file name without NUL", [](Bytes& b) { FillField(b, 84, 256); }},
        {"head text without NUL", [](Bytes& b) { FillField(b, 835, 32000); }},
        {"tail text without NUL", [](Bytes& b) { FillField(b, 32835, 10000); }},
        {"tool type a digit", [](Bytes& b) { b[536] = '5'; }},
        {"tool type lower case", [](Bytes& b) { b[536] = 'r'; }},
        {"tool type NUL", [](Bytes& b) { b[536] = 0; }},
        {"tool radius 0", [](Bytes& b) { PutDouble(b, 538, 0.0); }},
        {"tool radius negative", [](Bytes& b) { PutDouble(b, 538, -6.0); }},
        {"tool radius NaN", [nan](Bytes& b) { PutDouble(b, 538, nan); }},
        {"bottom radius above tool radius (W)", [](Bytes& b) { PutDouble(b, 546, 6.5); }},
        {"tip radius above bottom radius (W)", [](Bytes& b) { PutDouble(b, 554, 3.0); }},
        {"conical length 0 (W)", [](Bytes& b) { PutDouble(b, 570, 0.0); }},
        {"material left infinite", [inf](Bytes& b) { PutDouble(b, 610, -inf); }},
        {"saw angle NaN", [nan](Bytes& b) { PutDouble(b, 634, nan); }},
        {"data reduction 2", [](Bytes& b) { b[642] = 2; }},
        {"thinning K NaN", [nan](Bytes& b) { PutDouble(b, 643, nan); }},
        {"tangential feed 0", [](Bytes& b) { PutDouble(b, 671, 0.0); }},
        {"radial feed negative", [](Bytes& b) { PutDouble(b, 679, -500.0); }},
        {"plunge feed NaN", [nan](Bytes& b) { PutDouble(b, 687, nan); }},
        {"stock allowance negative", [](Bytes& b) { PutDouble(b, 737, -1.0); }},
        {"start height NaN", [nan](Bytes& b) { PutDouble(b, 745, nan); }},
        {"safety height negative", [](Bytes& b) { PutDouble(b, 762, -20.0); }},
        {"gouge check 7", [](Bytes& b) { b[790] = 7; }},
        {"gouge on with diameter 0", [](Bytes& b) { b[790] = 1; PutDouble(b, 791, 0.0); }},
        {"five-axis 2", [](Bytes& b) { b[834] = 2; }},
        {"five-axis on with tool length 0", [](Bytes& b) { b[834] = 1; PutDouble(b, 42851, 0.0); }},
        {"arc tolerance infinite", [inf](Bytes& b) { PutDouble(b, 42859, inf); }},
        {"finishing 255", [](Bytes& b) { b[42882] = 255; }},
        {"box stock 3", [](Bytes& b) { b[42886] = 3; }},
        {"stop radius NaN", [nan](Bytes& b) { PutDouble(b, 42887, nan); }},
        {"add X negative", [](Bytes& b) { PutDouble(b, 42952, -2.0); }},
        {"add Y infinite", [inf](Bytes& b) { PutDouble(b, 42960, inf); }},
        {"saw blade of width 0", [](Bytes& b) { b[536] = 'S'; PutDouble(b, 562, 0.0); }},
        {"core drill with inner radius 0", [](Bytes& b) { b[536] = 'C'; PutDouble(b, 546, 0.0); }},
        {"core drill with negative depth", [](Bytes& b) { b[536] = 'C'; PutDouble(b, 586, -1.0); }},
        {"bull nose with tip radius = radius", [](Bytes& b) { b[536] = 'U'; PutDouble(b, 546, 6.0); }},
    };
}

TEST(CncFile, DamagedFilesAreRefusedAndChangeNothing)
{
    ScratchFolder dir;
    for (const BadTool& bad : BadToolRecords()) {
        SCOPED_TRACE(bad.what);
        Bytes b = HandMadeToolFile();
        bad.damage(b);
        WriteAll(dir / "bad.CNC", b);
        // A new interface for each case lets the count below mean one message for this file, not
        // for all the files so far.
        ScriptedUserInterface ui;
        // The wording varies with the damage, so any text is accepted here. The check is that the
        // user hears about it exactly once.
        ui.AllowAnyMessage();
        auto c = DistinctRecord();
        const Bytes before = BytesOf<PARM>(*c);
        EXPECT_EQ(c->LoadFile(dir / "bad.CNC"), 1);
        EXPECT_EQ(ui.Messages().size(), 1u);
        EXPECT_EQ(BytesOf<PARM>(*c), before);
    }
}

TEST(CncProject, DamagedBlocksAreRefusedAndChangeNothing)
{
    for (const BadTool& bad : BadToolRecords()) {
        // These records are sound apart from their version, and the project reader would take
        // them.
        if (bad.fileOnly)
            continue;
        SCOPED_TRACE(bad.what);
        Bytes b = HandMadeToolFile();
        bad.damage(b);
        std::FILE* f = MemoryFile(b);
        ASSERT_NE(f, nullptr);
        ScriptedUserInterface ui;
        ui.AllowAnyMessage();
        auto c = DistinctRecord();
        const Bytes before = BytesOf<PARM>(*c);
        EXPECT_EQ(c->ReadFromProject(f), 1);
        std::fclose(f);
        EXPECT_EQ(ui.Messages().size(), 1u);
        // A project holds other blocks too, so the message has to say which one is bad.
        EXPECT_NE(ui.LastMessage().find("tool block"), std::string::npos) << ui.LastMessage();
        EXPECT_EQ(BytesOf<PARM>(*c), before);
    }
}

TEST(CncFile, EveryTruncationIsRefusedAndChangesNothing)
{
    ScratchFolder dir;
    const Bytes whole = HandMadeToolFile();
    // The added lengths cut the file where fields meet, for example at 340, where the file name
    // ends (84 + 256), and at 42835, where the tail text ends (32835 + 10000). At such a cut the
    // fields before it are complete, and the file still has to be refused.
    for (size_t n : TruncatedLengths(whole.size(), {4, 84, 340, 536, 835, 32835, 42835, 42968})) {
        SCOPED_TRACE(n);
        WriteAll(dir / "short.CNC", whole.data(), n);
        ScriptedUserInterface ui;
        ui.AllowAnyMessage();
        auto c = DistinctRecord();
        const Bytes before = BytesOf<PARM>(*c);
        EXPECT_EQ(c->LoadFile(dir / "short.CNC"), 1);
        EXPECT_EQ(ui.Messages().size(), 1u);
        EXPECT_EQ(BytesOf<PARM>(*c), before);
    }
}

TEST(CncFile, ALongerFileIsReadFromItsFirstBytes)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    Bytes b = HandMadeToolFile();
    // A file that is too long is treated differently from one that is too short: the 100 surplus
    // bytes are ignored and the record is read as usual.
    b.resize(b.size() + 100, 0xee);
    WriteAll(dir / "long.CNC", b);
    Cnc c;
    EXPECT_EQ(c.LoadFile(dir / "long.CNC"), 0);
    EXPECT_EQ(V(c.toolType), 'W');
}

TEST(CncFile, MissingFileAndFolderAreRefused)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    ui.AllowAnyMessage();
    auto c = DistinctRecord();
    const Bytes before = BytesOf<PARM>(*c);
    EXPECT_EQ(c->LoadFile(dir / "none.CNC"), 1);
    // Opening a folder for reading can succeed on Linux and fail at the first read, so this takes
    // another path than the missing file above.
    EXPECT_EQ(c->LoadFile(dir.Path()), 1); // a folder
    EXPECT_EQ(ui.Messages().size(), 2u);
    EXPECT_EQ(BytesOf<PARM>(*c), before);
}

TEST(CncProject, RoundTripMarksTheRecordAsFromTheProject)
{
    ScriptedUserInterface ui;
    Cnc a;
    a.toolType = 'I';
    a.secondRadius = 0.1;
    a.feedTangential = 2222.0;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(a.WriteToProject(f), 0);
    // Two blocks one after the other make 89772 bytes. The second read below can succeed just if
    // the first one stops at 44886.
    ASSERT_EQ(a.WriteToProject(f), 0);
    EXPECT_EQ(std::ftell(f), 2 * 44886);
    std::rewind(f);
    Cnc b, c;
    ASSERT_EQ(b.ReadFromProject(f), 0);
    EXPECT_EQ(std::ftell(f), 44886); // the position is left after the block
    ASSERT_EQ(c.ReadFromProject(f), 0);
    std::fclose(f);
    EXPECT_STREQ(b.fileName, "\"From LPJ-File\"");
    EXPECT_EQ(std::strlen(b.fileName), 15u);
    // Reading from a project replaces the name by the marker, so the original gets it too before
    // the comparison. strcpy leaves the bytes behind the NUL alone, the " Not Saved" of the
    // default name, and as the whole records are compared, the reader must leave them as well.
    std::strcpy(a.fileName, b.fileName);
    EXPECT_EQ(BytesOf<PARM>(a), BytesOf<PARM>(b));
    EXPECT_EQ(BytesOf<PARM>(a), BytesOf<PARM>(c));
}

TEST(CncProject, EveryTruncationIsRefusedAndChangesNothing)
{
    const Bytes whole = HandMadeToolFile();
    // As with tool files, the cuts include field boundaries. Here the one message is the same for
    // each length, so its text is checked instead of just being counted.
    for (size_t n : TruncatedLengths(whole.size(), {4, 84, 536, 835, 32835, 42968})) {
        SCOPED_TRACE(n);
        std::FILE* f = MemoryFile(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
        ASSERT_NE(f, nullptr);
        ScriptedUserInterface ui;
        ui.ExpectMessage("The project file ends inside its tool block");
        auto c = DistinctRecord();
        const Bytes before = BytesOf<PARM>(*c);
        EXPECT_EQ(c->ReadFromProject(f), 1);
        std::fclose(f);
        EXPECT_EQ(BytesOf<PARM>(*c), before);
    }
}

TEST(CncFile, AFailedWriteIsReportedAndLeavesTheOldFileWhole)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    // An earlier file with another radius, so its bytes differ from those of the save that fails
    // below.
    Cnc old;
    old.toolRadius = 2.0;
    ASSERT_EQ(old.SaveFile(dir / "keep.CNC"), 0);
    const Bytes oldBytes = ReadAll(dir / "keep.CNC");

    Cnc c;
    c.toolRadius = 9.0;
    std::strcpy(c.fileName, "before");
    {
        // The limit holds until the end of these braces. Without them it would also apply to the
        // saves that follow, and they would fail for the wrong reason.
        FileSizeLimit limit(1000); // the temporary file cannot grow past 1000 bytes
        ui.ExpectMessage("Can't write to file \"" + (dir / "keep.CNC") + "\"");
        EXPECT_EQ(c.SaveFile(dir / "keep.CNC"), 1);
    }
    // The new record is written to a temporary file first, so running out of room there never
    // touches the file that already exists.
    EXPECT_EQ(ReadAll(dir / "keep.CNC"), oldBytes);
    EXPECT_STREQ(c.fileName, "before"); // not pointed at a file that was not written

    ui.ExpectMessage("Can't write to file");
    EXPECT_EQ(c.SaveFile(dir / "no such folder/t.CNC"), 1);
    std::filesystem::create_directory(dir / "in the way.CNC");
    ui.ExpectMessage("\"" + (dir / "in the way.CNC") + "\" is not a regular file (it is a folder, a device or a pipe) and can't be written.");
    EXPECT_EQ(c.SaveFile(dir / "in the way.CNC"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "in the way.CNC"));
    // No temporary files are left behind.
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++entries;
    }
    // The two are the kept tool file and the folder that stood in the way. A third entry would be
    // a temporary file that a failed save forgot.
    EXPECT_EQ(entries, 2);
}

// A caller that shows a text of its own reads and writes quietly: the failure comes back as the
// result alone, the record and the old file stay as they were; only a wrong version is still
// shown (the user learns which version the file has).
TEST(CncFile, QuietReadsAndWritesLeaveTheMessageToTheCaller)
{
    ScratchFolder dir;
    ScriptedUserInterface ui; // any message not announced fails the test
    Cnc sound;
    ASSERT_EQ(sound.SaveFile(dir / "sound.CNC"), 0);
    Bytes image = ReadAll(dir / "sound.CNC");
    // 100 bytes end inside the file name field, which runs from 84 to 340, so the magic and the
    // version are complete and the length alone is wrong.
    WriteAll(dir / "short.CNC", Bytes(image.begin(), image.begin() + 100));
    Bytes foreign = image;
    foreign[0] = 'X';
    WriteAll(dir / "foreign.CNC", foreign);
    Bytes damaged = image;
    damaged[offsetof(PARM, toolType)] = '?';
    WriteAll(dir / "damaged.CNC", damaged);

    Cnc c;
    c.toolRadius = 4.5;
    std::strcpy(c.fileName, "before");
    // One copy serves all the refused reads below. As none of them may change the record, there is
    // no need to set it up again in between.
    const Bytes before = BytesOf<PARM>(c);
    for (const char* name : {"missing.CNC", "short.CNC", "foreign.CNC", "damaged.CNC"}) {
        EXPECT_EQ(c.LoadFile(dir / name, FailureReport::Quiet), 1) << name;
        EXPECT_EQ(BytesOf<PARM>(c), before) << name;
    }
    EXPECT_EQ(c.SaveFile(dir / "no such folder/t.CNC", FailureReport::Quiet), 1);
    EXPECT_STREQ(c.fileName, "before");
    // The default file is placed beside the program, so pointing the program into a folder that
    // does not exist makes its save fail. The path is kept between calls, hence the change back to
    // the scratch folder right after.
    SetProgramFilePath(dir / "no such folder/KivoLathe");
    EXPECT_EQ(c.SaveDefaultFile(FailureReport::Quiet), 1);
    SetProgramFilePath(dir / "KivoLathe");
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();

    Bytes version = image;
    const std::string header = "\nVelmarix (C) 1989-2008 - CNC-file Version 7.0\n";
    // The extra byte copies the NUL along with the text, so the field is ended properly and the
    // file is refused for its version, not for a text without an end.
    std::memcpy(&version[offsetof(PARM, header)], header.c_str(), header.size() + 1);
    WriteAll(dir / "version.CNC", version);
    ui.ExpectMessage("Sorry the tool definition file has not the correct version:");
    EXPECT_EQ(c.LoadFile(dir / "version.CNC", FailureReport::Quiet), 1);
    EXPECT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(BytesOf<PARM>(c), before);
    // Quiet changes nothing for a sound file.
    EXPECT_EQ(c.LoadFile(dir / "sound.CNC", FailureReport::Quiet), 0);
    EXPECT_EQ(std::string(c.fileName), dir / "sound.CNC");
}

TEST(CncFile, ALongPathIsCutToTheFileNameField)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    std::string sub = dir.Path();
    // Each pass adds 41 characters until the path has at least 300, well past the 256 bytes of the
    // field. Folder names of 40 characters stay within what file systems allow for a single name.
    while (sub.size() < 300)
        sub += "/" + std::string(40, 'd');
    std::filesystem::create_directories(sub);
    Cnc c;
    const std::string path = sub + "/tool.CNC";
    ASSERT_EQ(c.SaveFile(path), 0);
    // The field keeps its last byte for the NUL. The cut name no longer leads to the file, so
    // saving and loading must work with the path they were given and not with this copy.
    EXPECT_EQ(std::strlen(c.fileName), 255u);
    EXPECT_EQ(std::string(c.fileName), path.substr(0, 255));
    Cnc d;
    ASSERT_EQ(d.LoadFile(path), 0);
    EXPECT_EQ(std::string(d.fileName), path.substr(0, 255));
}

TEST(CncDefaultFile, LiesBesideTheProgramAndOnlyItsLastDotCounts)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    std::filesystem::create_directory(dir / "bin.v2");
    SetProgramFilePath(dir / "bin.v2/Prog.exe");
    EXPECT_EQ(Cnc::DefaultFileName(), dir / "bin.v2/Prog.CNC");
    // Without an extension the last dot of the path is the one in the folder name. It must not be
    // taken for an extension, or the result would be bin.CNC one level up.
    SetProgramFilePath(dir / "bin.v2/Prog");
    EXPECT_EQ(Cnc::DefaultFileName(), dir / "bin.v2/Prog.CNC");

    Cnc c;
    c.feedPlunge = 55.0;
    ASSERT_EQ(c.SaveDefaultFile(), 0);
    EXPECT_EQ(std::string(c.fileName), dir / "bin.v2/Prog.CNC");
    Cnc d;
    // A value that is neither the default 100 nor the saved 55, so the check below proves that the
    // file was read and not that the record was merely left alone or reset.
    d.feedPlunge = 1.0;
    d.LoadDefaultFile();
    EXPECT_EQ(V(d.feedPlunge), 55.0);
    EXPECT_EQ(std::string(d.fileName), dir / "bin.v2/Prog.CNC");
}

TEST(CncDefaultFile, MissingGivesTheDefaultsSilentlyAndDamagedWithAMessage)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    auto c = DistinctRecord();
    // The record starts with type 'V' and its own name, so seeing 'R' and the default name
    // afterwards means that it was really reset.
    c->ReloadDefault();
    EXPECT_EQ(V(c->toolType), 'R');
    EXPECT_STREQ(c->fileName, "Default values - Not Saved");
    EXPECT_TRUE(ui.Messages().empty());

    Bytes b = HandMadeToolFile();
    // A negative tangential feed spoils an otherwise valid file, which is then refused as a whole.
    PutDouble(b, 671, -1.0);
    WriteAll(Cnc::DefaultFileName(), b);
    auto d = DistinctRecord();
    ui.ExpectMessage("tool definition file");
    d->LoadDefaultFile();
    // A refused default file does not leave the record as it was, as LoadFile does, but gives the
    // defaults: 'R' and not the file's 'W' or the record's 'V', and a radial feed of 500 and not
    // 700 or 321.
    EXPECT_EQ(V(d->toolType), 'R');
    EXPECT_EQ(V(d->feedRadial), 500.0);
}
