/*
 * Checks how a lathe milling strategy travels between a packed 2209-byte record and its three
 * sources: a strategy file, a block inside a project file and the default file. Most cases start
 * from one valid image built by hand, change a few bytes, load it and compare the whole record
 * byte for byte. Loading from a project or the default file also works on the shared Strategy and
 * strategyName, so those tests set both to known values before the call. A refused load must leave
 * the record and its name as they were, except for the default file, where the defaults take over.
 * The last two tests cover the angle at which a scan counts as closed.
 */
#include "lathe/LatheMillingStrategy.h"

#include "core/Reg.h"
#include "TriMesh/CTriangleMesh.h"
#include "tests/lathe/RecordTestKit.h"
#include "tests/support/ScriptedUserInterface.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The leading line feed belongs to the compared text: the table of bad records passes kHeader + 1
// to drop just that character. The text is 68 characters long, so at offset 4 it fills bytes 4 to
// 71 and its NUL is byte 72 of the file.
const char* kHeader = "\nVelmarix (C) 1989-2006 - Lathe Machining Strategy file Version 4.0\n";

// A valid strategy file image made by hand at the offsets of the file layout.
Bytes HandMadeStrategyFile()
{
    // The zero fill supplies the NUL after each text and the value of each byte not set below,
    // such as 158 (firstSectionOnly) and 168 (limitRotation).
    Bytes b(2209, 0);
    PutText(b, 0, "MS");
    PutText(b, 4, kHeader);
    b[104] = 0;                // along V
    PutDouble(b, 105, 0.5);    // du
    PutDouble(b, 113, 2.0);    // dv
    b[121] = 0;                // allV
    b[122] = 1;                // allZ
    PutDouble(b, 123, 1.0);    // vStart
    PutDouble(b, 131, 4.5);    // vEnd
    PutDouble(b, 139, -10.0);  // zStart
    PutDouble(b, 147, 80.0);   // zEnd
    b[155] = 2;                // start corner
    b[156] = 1;                // positive direction
    b[157] = 1;                // layers
    // Doubles sit at odd offsets because the record is packed: the one-byte flags at 155 to 158
    // push this value to 159 with no padding.
    PutDouble(b, 159, 3.0);    // layer depth
    b[167] = 1;
    PutInt(b, 169, 7);         // maxRotations
    PutDouble(b, 173, 5.0);
    PutDouble(b, 181, 6.0);
    b[189] = 1;
    b[190] = 0;
    PutText(b, 209, "M00 (layer)");
    b[1209] = 0;
    PutDouble(b, 1210, 2.0);
    // This is the final byte of the record. The reserved tail starts at 1218, so it is element 990
    // there, and a reader that stops early would lose it.
    b[2208] = 0x33; // reserved, kept as read
    return b;
}

// Gives a record that differs from both the defaults and the hand-made image, so a test can tell
// which one it holds: stepAlong is 0.25 here, 1.0 by default and 0.5 in the image. It also serves
// as the state that a refused load must preserve.
T_STRATEGY DistinctStrategy()
{
    T_STRATEGY s{};
    SetDefaultStrategy(s);
    s.stepAlong = 0.25;
    s.direction = MS_SPIRAL;
    // The shorter text overwrites just the first ten bytes of the default text, so the old
    // characters stay behind the NUL. Byte comparisons therefore also cover what lies after the
    // end of a text.
    std::strcpy(s.layerText, "(current)");
    s.reserved1218[5] = 9;
    return s;
}

} // namespace

// Pins each default value, and also that vStart and the reserved tail are not written. Callers
// that need a fully known record must clear it first, as the braces do here.
TEST(StrategyDefaults, EveryFieldOfTheTable)
{
    T_STRATEGY s{};
    s.vStart = 1.25; // untouched by the defaults
    s.reserved1218[0] = 4;
    SetDefaultStrategy(s);
    EXPECT_STREQ(s.magic, "MS");
    EXPECT_STREQ(s.header, kHeader);
    EXPECT_EQ(V(s.direction), 1);
    EXPECT_EQ(V(s.stepAlong), 1.0);
    EXPECT_EQ(V(s.stepAcross), 5.0);
    EXPECT_EQ(V(s.allV), 1);
    EXPECT_EQ(V(s.allZ), 1);
    EXPECT_EQ(V(s.startCorner), 0);
    EXPECT_EQ(V(s.directionMode), 0);
    EXPECT_EQ(V(s.layers), 0);
    EXPECT_EQ(V(s.firstSectionOnly), 0);
    EXPECT_EQ(V(s.layerDepth), 5.0);
    EXPECT_EQ(V(s.spiralClockwise), 1);
    EXPECT_EQ(V(s.limitRotation), 0);
    EXPECT_EQ(V(s.maxRotations), 100);
    EXPECT_EQ(V(s.spiralAllZ), 1);
    EXPECT_EQ(V(s.spiralStartLowZ), 1);
    EXPECT_EQ(V(s.reserved191), 0);
    EXPECT_EQ(V(s.reserved192), 5.0);
    EXPECT_EQ(V(s.reserved200), 0.5);
    EXPECT_EQ(V(s.reserved208), 0);
    EXPECT_STREQ(s.layerText, "(Insert Post processor information here)");
    EXPECT_EQ(V(s.spiralLayers), 0);
    EXPECT_EQ(V(s.spiralLayerDepth), 5.0);
    EXPECT_EQ(V(s.vStart), 1.25);
    EXPECT_EQ(V(s.reserved1218[0]), 4);
    T_STRATEGY fresh{};
    SetDefaultStrategy(fresh);
    // CheckStrategy returns null for a usable record. A cleared record plus the defaults must
    // pass, although its V and Z limits are all zero.
    EXPECT_EQ(CheckStrategy(fresh), nullptr);
}

TEST(StrategyFile, HandMadeFixtureIsReadAtTheLayoutOffsets)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    WriteAll(dir / "area.MS", HandMadeStrategyFile());
    // Starting from other values shows that the load really writes the fields: allV, for instance,
    // goes from the default 1 to the 0 of the image.
    T_STRATEGY s = DistinctStrategy();
    std::string name = "old";
    ASSERT_EQ(LoadStrategyFile(s, dir / "area.MS", name), 0);
    EXPECT_EQ(name, "area.MS");
    EXPECT_EQ(V(s.direction), 0);
    EXPECT_EQ(V(s.stepAlong), 0.5);
    EXPECT_EQ(V(s.stepAcross), 2.0);
    EXPECT_EQ(V(s.allV), 0);
    EXPECT_EQ(V(s.vStart), 1.0);
    EXPECT_EQ(V(s.vEnd), 4.5);
    EXPECT_EQ(V(s.zStart), -10.0);
    EXPECT_EQ(V(s.zEnd), 80.0);
    EXPECT_EQ(V(s.startCorner), 2);
    EXPECT_EQ(V(s.directionMode), 1);
    EXPECT_EQ(V(s.layers), 1);
    EXPECT_EQ(V(s.layerDepth), 3.0);
    EXPECT_EQ(V(s.maxRotations), 7);
    EXPECT_EQ(V(s.spiralStartLowZ), 0);
    EXPECT_STREQ(s.layerText, "M00 (layer)");
    EXPECT_EQ(V(s.spiralLayerDepth), 2.0);
    // Index 990 is file offset 2208 minus the tail's start at 1218.
    EXPECT_EQ(V(s.reserved1218[990]), 0x33);
}

// Saves to a missing folder first, then to the created one, and loads the result into a cleared
// record. The folder name contains a dot, so the short name must be cut at the last slash and not
// be confused by an earlier dot.
TEST(StrategyFile, SaveAndLoadKeepEveryByte)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    T_STRATEGY a = DistinctStrategy();
    a.maxRotations = -3; // stored as it is
    a.spiralLayers = 1;
    a.spiralLayerDepth = 0.5;
    std::string name;
    // Lets the message through without failing the test, so that its exact text can be compared
    // below. The permission is withdrawn straight after the call so that later messages count
    // again.
    ui.AllowAnyMessage();
    ASSERT_EQ(SaveStrategyFile(a, dir / "x.v1/mine.MS", name), 1); // the folder is missing
    ui.AllowAnyMessage(false);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "Can't write to file \"" + (dir / "x.v1/mine.MS") + "\"");
    // A failed save must not set the name, since the caller would then show a file that does not
    // exist.
    EXPECT_EQ(name, "");
    std::filesystem::create_directory(dir / "x.v1");
    ASSERT_EQ(SaveStrategyFile(a, dir / "x.v1/mine.MS", name), 0);
    EXPECT_EQ(name, "mine.MS");
    const Bytes b = ReadAll(dir / "x.v1/mine.MS");
    // The file is the record's raw bytes with nothing before or after. The next two checks tie
    // this to fixed offsets, because a changed struct layout would still agree with itself in a
    // round trip.
    EXPECT_EQ(b, BytesOf(a));
    EXPECT_EQ(GetDouble(b, 105), 0.25);
    EXPECT_EQ(b[104], 2);
    T_STRATEGY c{};
    std::string name2;
    ASSERT_EQ(LoadStrategyFile(c, dir / "x.v1/mine.MS", name2), 0);
    EXPECT_EQ(BytesOf(c), BytesOf(a));
    EXPECT_EQ(name2, "mine.MS");
}

TEST(StrategyFile, MagicAndVersionAreComparedWithoutCase)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    Bytes b = HandMadeStrategyFile();
    PutText(b, 0, "ms");
    PutText(b, 4, "\nVELMARIX (c) 1989-2006 - LATHE machining strategy FILE version 4.0\n");
    // The magic field has four bytes: "ms" takes 0 and 1, the NUL is byte 2, and byte 3 lies
    // beyond the end of the text.
    b[3] = 'z'; // bytes after the NUL do not matter
    WriteAll(dir / "case.MS", b);
    T_STRATEGY s{};
    std::string name;
    EXPECT_EQ(LoadStrategyFile(s, dir / "case.MS", name), 0);
}

// One way to spoil the valid image, shared by the strategy file and project block tests. The
// damage function changes the image in place, and what names the case in a failure report.
struct BadStrategy {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool fileOnly = false; // refused in a strategy file; a project block takes it (result 1)
};

// Each entry breaks one rule of an otherwise valid image. An unterminated version text is refused
// everywhere, while a readable but different one is refused just in a strategy file. The last
// entry turns ordinary layers off and spiral layers on: the depth at 159 must then still be above
// 0, even though the spiral's own depth at 1210 is a valid 2.0.
std::vector<BadStrategy> BadStrategyRecords()
{
    // The functions below capture these two values by copy, because they run after this function
    // has returned.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    return {
        {"wrong magic", [](Bytes& b) { PutText(b, 0, "SM"); }},
        {"magic without NUL", [](Bytes& b) { FillField(b, 0, 4, 'M'); }},
        {"other version", [](Bytes& b) { PutText(b, 4, "\nVelmarix (C) 1989-2006 - Lathe Machining Strategy file Version 3.0\n"); }, true},
        {"version without leading line feed", [](Bytes& b) { PutText(b, 4, kHeader + 1); }, true},
        {"version without NUL", [](Bytes& b) { FillField(b, 4, 100); }},
        {"layer text without NUL", [](Bytes& b) { FillField(b, 209, 1000); }},
        {"pattern 4", [](Bytes& b) { b[104] = 4; }},
        {"start corner 4", [](Bytes& b) { b[155] = 4; }},
        {"direction mode 3", [](Bytes& b) { b[156] = 3; }},
        {"all V 2", [](Bytes& b) { b[121] = 2; }},
        {"spiral layers 9", [](Bytes& b) { b[1209] = 9; }},
        {"du 0", [](Bytes& b) { PutDouble(b, 105, 0.0); }},
        {"du negative", [](Bytes& b) { PutDouble(b, 105, -1.0); }},
        {"du NaN", [nan](Bytes& b) { PutDouble(b, 105, nan); }},
        {"dv infinite", [inf](Bytes& b) { PutDouble(b, 113, inf); }},
        {"V end NaN", [nan](Bytes& b) { PutDouble(b, 131, nan); }},
        {"layer depth 0 with layers", [](Bytes& b) { PutDouble(b, 159, 0.0); }},
        {"layer depth negative with layers", [](Bytes& b) { PutDouble(b, 159, -5.0); }},
        {"spiral layer depth NaN", [nan](Bytes& b) { PutDouble(b, 1210, nan); }},
        {"spiral layers on with layer depth 0", [](Bytes& b) { b[157] = 0; b[1209] = 1; PutDouble(b, 159, 0.0); }},
    };
}

TEST(StrategyFile, DamagedFilesAreRefusedAndChangeNothing)
{
    ScratchFolder dir;
    for (const BadStrategy& bad : BadStrategyRecords()) {
        SCOPED_TRACE(bad.what);
        Bytes b = HandMadeStrategyFile();
        bad.damage(b);
        WriteAll(dir / "bad.MS", b);
        // A new interface for each case ties the expected message to that case, so one bad record
        // cannot use up or supply the message of another.
        ScriptedUserInterface ui;
        ui.ExpectMessage("The strategy file \"" + (dir / "bad.MS") + "\" cannot be used");
        T_STRATEGY s = DistinctStrategy();
        const Bytes before = BytesOf(s);
        std::string name = "kept";
        EXPECT_EQ(LoadStrategyFile(s, dir / "bad.MS", name), 1);
        EXPECT_EQ(BytesOf(s), before);
        EXPECT_EQ(name, "kept");
    }
}

// The project counterpart of the file test. The one-argument reader fills the shared Strategy and
// strategyName, so both are set again for each case and checked after it.
TEST(StrategyProject, DamagedBlocksAreRefusedAndChangeNothing)
{
    for (const BadStrategy& bad : BadStrategyRecords()) {
        if (bad.fileOnly)
            continue;
        SCOPED_TRACE(bad.what);
        Bytes b = HandMadeStrategyFile();
        bad.damage(b);
        std::FILE* f = MemoryFile(b);
        ASSERT_NE(f, nullptr);
        ScriptedUserInterface ui;
        ui.ExpectMessage("The machining strategy block of the project file is damaged");
        Strategy = DistinctStrategy();
        strategyName = "kept";
        const Bytes before = BytesOf(Strategy);
        EXPECT_EQ(ReadStrategyFromProject(f), 1);
        std::fclose(f);
        EXPECT_EQ(BytesOf(Strategy), before);
        EXPECT_EQ(strategyName, "kept");
    }
}

// Result 1 has two meanings for a project block: refused with nothing changed, or taken although
// its version text differs. Here the record and the name do change and no message appears, so a
// caller cannot treat 1 as proof that the old strategy is still in place.
TEST(StrategyProject, AnotherVersionTextIsTakenWithResultOne)
{
    for (const BadStrategy& other : BadStrategyRecords()) {
        if (!other.fileOnly)
            continue;
        SCOPED_TRACE(other.what);
        Bytes b = HandMadeStrategyFile();
        other.damage(b);
        // Five extra bytes stand behind the block. The position check below shows that the reader
        // consumes exactly 2209 bytes and does not run into them.
        b.resize(b.size() + 5, 0x77); // the next block follows
        std::FILE* f = MemoryFile(b);
        ASSERT_NE(f, nullptr);
        ScriptedUserInterface ui; // silently
        Strategy = DistinctStrategy();
        strategyName = "kept";
        EXPECT_EQ(ReadStrategyFromProject(f), 1);
        EXPECT_EQ(std::ftell(f), 2209); // the project file reads on from here
        std::fclose(f);
        // The foreign version text is kept in memory as it was read; it is not replaced at this
        // point.
        EXPECT_EQ(BytesOf(Strategy), Bytes(b.begin(), b.begin() + 2209));
        EXPECT_EQ(strategyName, "From LPJ-File");
    }
}

// A strategy taken from a project of another version and stored as a strategy file gets this
// program's version text, so the file loads back with its values; every other byte is the block's.
TEST(StrategyFile, AStrategyOfAnotherVersionFromAProjectIsSavedSoItLoadsBack)
{
    ScratchFolder dir;
    ScriptedUserInterface ui; // a message would fail the test
    Bytes b = HandMadeStrategyFile();
    PutText(b, 4, "\nVelmarix (C) 1989-2004 - Lathe Machining Strategy file Version 3.0\n");
    // The version text ends with its NUL at byte 72, so byte 80 is in the unused rest of the
    // 100-byte field. It must survive the save, which shows that just the text is replaced and the
    // field is not cleared.
    b[80] = 'j'; // after the version text's NUL
    std::FILE* f = MemoryFile(b);
    ASSERT_NE(f, nullptr);
    T_STRATEGY rec{};
    ASSERT_EQ(ReadStrategyFromProject(f, rec), 1);
    std::fclose(f);
    const std::string path = dir / "taken.MS";
    std::string name;
    ASSERT_EQ(SaveStrategyFile(rec, path, name), 0);
    // The expected file is the block with this program's version text put over the old one. Both
    // texts have the same length, so the NUL stays at byte 72 and the marker at byte 80 is
    // untouched.
    Bytes expected = b;
    PutText(expected, 4, kHeader);
    EXPECT_EQ(ReadAll(path), expected);
    T_STRATEGY back{};
    EXPECT_EQ(LoadStrategyFile(back, path, name), 0);
    EXPECT_EQ(BytesOf(back), expected);
    EXPECT_TRUE(ui.Messages().empty());
}

// Ranges stored reversed (start above end) are read from a file, a project block and the
// default file: the raw patterns go from start to end whichever way that runs.
TEST(StrategyFile, ReversedRangesAreAccepted)
{
    ScratchFolder dir;
    // The stored settings outlive a single test, so they are cleared here and again at the end to
    // keep LoadDefaultStrategy independent of what ran before or after.
    RegClear();
    ScriptedUserInterface ui;
    Bytes b = HandMadeStrategyFile();
    PutDouble(b, 123, 1.5); // vStart
    PutDouble(b, 131, 0.5); // vEnd
    PutDouble(b, 139, 80.0);
    PutDouble(b, 147, -10.0);
    // The pair of doubles at 173 and 181 is reversed as well, 6.0 to 5.0, so that no pair of
    // limits in the record is still in rising order.
    PutDouble(b, 173, 6.0);
    PutDouble(b, 181, 5.0);
    WriteAll(dir / "reversed.MS", b);
    WriteAll(dir / "KivoLathe.MS", b);
    T_STRATEGY s{};
    std::string name;
    EXPECT_EQ(LoadStrategyFile(s, dir / "reversed.MS", name), 0);
    EXPECT_EQ(BytesOf(s), b);
    LoadDefaultStrategy();
    EXPECT_EQ(BytesOf(Strategy), b);
    EXPECT_EQ(strategyName, "KivoLathe.MS");
    std::FILE* f = MemoryFile(b);
    ASSERT_NE(f, nullptr);
    // Puts other values into Strategy first. Without this, the comparison after the project read
    // would pass on what the default file had left there.
    SetDefaultStrategy(Strategy);
    EXPECT_EQ(ReadStrategyFromProject(f), 0);
    std::fclose(f);
    EXPECT_EQ(BytesOf(Strategy), b);
    EXPECT_TRUE(ui.Messages().empty());
    RegClear();
}

// Cuts the image at a series of lengths and feeds each piece to both readers. They share one
// record and one snapshot, so a partial copy by either of them shows up in the byte comparison.
TEST(StrategyFile, EveryTruncationIsRefusedAndChangesNothing)
{
    ScratchFolder dir;
    const Bytes whole = HandMadeStrategyFile();
    for (size_t n : TruncatedLengths(whole.size())) {
        WriteAll(dir / "short.MS", whole.data(), n);
        std::FILE* f = MemoryFile(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
        ASSERT_NE(f, nullptr);
        ScriptedUserInterface ui;
        // The two messages belong to the two calls below: the first to the strategy file, the
        // second to the project block.
        ui.ExpectMessage("is too short");
        ui.ExpectMessage("The project file ends inside its machining strategy block");
        T_STRATEGY s = DistinctStrategy();
        const Bytes before = BytesOf(s);
        std::string name = "kept";
        EXPECT_EQ(LoadStrategyFile(s, dir / "short.MS", name), 1) << n;
        EXPECT_EQ(ReadStrategyFromProject(f, s), 1) << n;
        std::fclose(f);
        EXPECT_EQ(BytesOf(s), before) << n;
        EXPECT_EQ(name, "kept");
    }
}

// A step across (the spiral's pitch) of 0 or less gives the fewest passes and a single turn, and
// one above 0, however small, is a step: a strategy file and a project block holding either are
// taken as they are, and the file saved again holds the same bytes.
TEST(StrategyFile, AStepAcrossOfZeroOrLessOrTinyLoadsAndSavesBackByteForByte)
{
    ScratchFolder dir;
    ScriptedUserInterface ui; // a message would fail the test
    struct Case {
        const char* what;
        uint8_t pattern;
        double dv;
    } const cases[] = {
        {"along V, dv 0", 0, 0.0},
        {"along Z, dv -0", 1, -0.0},
        {"along Z, dv -3", 1, -3.0},
        {"spiral, pitch 0", 2, 0.0},
        {"spiral, pitch -3", 2, -3.0},
        {"along V, dv -1e300", 0, -1e300},
        {"spiral, pitch -1e-300", 2, -1e-300},
        // Steps above 0 far too small for any pattern: the raw path refuses them, the records
        // keep them.
        {"along V, dv subnormal", 0, std::numeric_limits<double>::denorm_min()},
        {"along Z, dv 1e-310", 1, 1e-310},
        {"spiral, pitch 3e-308", 2, 3e-308},
        {"along V, dv 1e-300", 0, 1e-300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = HandMadeStrategyFile();
        b[104] = c.pattern;
        PutDouble(b, 113, c.dv);
        WriteAll(dir / "across.MS", b);
        T_STRATEGY s = DistinctStrategy();
        std::string name;
        ASSERT_EQ(LoadStrategyFile(s, dir / "across.MS", name), 0);
        EXPECT_EQ(BytesOf(s), b);
        EXPECT_EQ(name, "across.MS");
        // Saving to a second file keeps the first one from being mistaken for the result.
        ASSERT_EQ(SaveStrategyFile(s, dir / "again.MS", name), 0);
        EXPECT_EQ(ReadAll(dir / "again.MS"), b);

        std::FILE* f = MemoryFile(b);
        ASSERT_NE(f, nullptr);
        // The shared record is set to different values so that equality afterwards can come from
        // the project block alone.
        Strategy = DistinctStrategy();
        strategyName = "kept";
        EXPECT_EQ(ReadStrategyFromProject(f), 0);
        std::fclose(f);
        EXPECT_EQ(BytesOf(Strategy), b);
        EXPECT_EQ(strategyName, "From LPJ-File");
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST(StrategyFile, LayerDepthZeroIsAcceptedWhileLayersAreOff)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    Bytes b = HandMadeStrategyFile();
    b[157] = 0;
    PutDouble(b, 159, 0.0); // the dialog stores 0 without a message when layers are off
    // A negative spiral depth is accepted here because the image has spiral layers off (byte 1209
    // is 0). A NaN at the same place is refused even then, as the table of bad records shows.
    PutDouble(b, 1210, -1.0);
    WriteAll(dir / "nolayers.MS", b);
    T_STRATEGY s{};
    std::string name;
    EXPECT_EQ(LoadStrategyFile(s, dir / "nolayers.MS", name), 0);
    EXPECT_EQ(V(s.layerDepth), 0.0);
}

// Writes the shared strategy to a project stream and reads it back. Both directions must move the
// stream by exactly 2209 bytes, or the blocks after this one would be read from the wrong place.
TEST(StrategyProject, RoundTripNamesTheStrategyFromTheProject)
{
    ScriptedUserInterface ui;
    const T_STRATEGY a = DistinctStrategy();
    Strategy = a;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(WriteStrategyToProject(f), 0);
    EXPECT_EQ(std::ftell(f), 2209);
    std::rewind(f);
    // Record and name are changed between writing and reading, so the checks below depend on the
    // read having restored the one and set the other.
    SetDefaultStrategy(Strategy);
    strategyName = "x";
    ASSERT_EQ(ReadStrategyFromProject(f), 0);
    EXPECT_EQ(std::ftell(f), 2209);
    std::fclose(f);
    EXPECT_EQ(BytesOf(Strategy), BytesOf(a));
    EXPECT_EQ(strategyName, "From LPJ-File");
    EXPECT_EQ(StrategyCaption(), "Area Machining Strategy: \"From LPJ-File\"");
}

TEST(StrategyDefaultFile, MissingGivesTheDefaultsSilently)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    RegClear();
    const char* home = std::getenv("HOME");
    Strategy = DistinctStrategy();
    LoadDefaultStrategy();
    // The expected record starts from the same values as Strategy because the defaults leave some
    // fields alone. The 9 in reserved1218[5] survives in both; a cleared record would differ at
    // that byte.
    T_STRATEGY expect = DistinctStrategy();
    SetDefaultStrategy(expect);
    EXPECT_EQ(BytesOf(Strategy), BytesOf(expect));
    EXPECT_EQ(strategyName, "Default values - Not saved");
    EXPECT_EQ(defaultStrategyPath, dir / "KivoLathe.MS");
    // With no folder stored, the strategy folder falls back to one under HOME. An unset HOME
    // counts as empty text, since building a std::string from a null pointer is not allowed.
    EXPECT_EQ(strategyFolder, std::string(home ? home : "") + "/Velmarix");
    EXPECT_EQ(StrategyCaption(), "Area Machining Strategy: \"Default values - Not saved\"");
    EXPECT_TRUE(ui.Messages().empty());

    // Once a folder is stored under "MSDir", loading the default strategy must keep it and not
    // return to the HOME fallback.
    strategyFolder = dir / "strategies";
    StoreStrategyFolder();
    EXPECT_EQ(RegGetString("MSDir", ""), dir / "strategies");
    LoadDefaultStrategy();
    EXPECT_EQ(strategyFolder, dir / "strategies");
    RegClear();
}

// Loads a good default file first and then a damaged one. Unlike the other loads, a refusal here
// does not keep the previous values: stepAlong goes from the file's 0.5 to the default 1.0, and
// the name changes with it.
TEST(StrategyDefaultFile, IsLoadedAndADamagedOneGivesTheDefaultsWithAMessage)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    RegClear();
    WriteAll(dir / "KivoLathe.MS", HandMadeStrategyFile());
    LoadDefaultStrategy();
    EXPECT_EQ(V(Strategy.stepAlong), 0.5);
    EXPECT_EQ(strategyName, "KivoLathe.MS");

    Bytes b = HandMadeStrategyFile();
    PutDouble(b, 105, 0.0);
    WriteAll(dir / "KivoLathe.MS", b);
    ui.ExpectMessage("du");
    LoadDefaultStrategy();
    EXPECT_EQ(V(Strategy.stepAlong), 1.0);
    EXPECT_EQ(strategyName, "Default values - Not saved");
    RegClear();
}

TEST(StrategyFile, AFailedWriteLeavesTheOldFileWhole)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    T_STRATEGY a = DistinctStrategy();
    std::string name;
    ASSERT_EQ(SaveStrategyFile(a, dir / "keep.MS", name), 0);
    const Bytes old = ReadAll(dir / "keep.MS");
    // Makes the new contents differ from the file on disk, so the later comparison can tell the
    // old file from a rewritten one.
    a.stepAlong = 3.0;
    name = "keep.MS";
    {
        // The limit of 1000 bytes is below the record's 2209, so the write cannot finish. The
        // enclosing block lifts the limit before the files are examined and the next save is
        // tried.
        FileSizeLimit limit(1000);
        ui.ExpectMessage("Can't write to file");
        EXPECT_EQ(SaveStrategyFile(a, dir / "keep.MS", name), 1);
    }
    EXPECT_EQ(ReadAll(dir / "keep.MS"), old);
    // A folder in place of the target file must be reported with its own message and, like the
    // failed write, leave the name unchanged.
    std::filesystem::create_directory(dir / "dir.MS");
    ui.ExpectMessage("\"" + (dir / "dir.MS") + "\" is not a regular file (it is a folder, a device or a pipe) and can't be written.");
    EXPECT_EQ(SaveStrategyFile(a, dir / "dir.MS", name), 1);
    EXPECT_EQ(name, "keep.MS");
}

// The limit of 359 degrees is inclusive and applies to the width of the range, not to its end. The
// range starting at 1.0 must count as closed even if rounding makes the difference of its ends
// slightly inexact. An empty range is open.
TEST(StrategyScan, ClosedFrom359Degrees)
{
    const double deg = M_PI / 180.0;
    EXPECT_FALSE(IsClosedAngleRange(0.0, 358.9 * deg));
    EXPECT_TRUE(IsClosedAngleRange(0.0, 359.0 * deg));
    EXPECT_TRUE(IsClosedAngleRange(1.0, 1.0 + 359.0 * deg));
    EXPECT_TRUE(IsClosedAngleRange(0.0, 2 * M_PI));
    EXPECT_FALSE(IsClosedAngleRange(0.0, 0.0));
}

TEST(StrategyScan, ClosedCylinderScanReadsTheCylinderBox)
{
    CTriangleMesh mesh;
    EXPECT_TRUE(IsClosedCylinderScan(mesh)); // a new mesh's box spans 0 to 2 pi
    // Index 1 of the box corners is the angle, in radians. Setting both ends gives a width of
    // 358.9 degrees, just under the limit; moving the upper end to 359.0 closes the scan again.
    mesh.m_Parm.CylBoxMin[1] = 0.0;
    mesh.m_Parm.CylBoxMax[1] = 358.9 * M_PI / 180.0;
    EXPECT_FALSE(IsClosedCylinderScan(mesh));
    mesh.m_Parm.CylBoxMax[1] = 359.0 * M_PI / 180.0;
    EXPECT_TRUE(IsClosedCylinderScan(mesh));
}
