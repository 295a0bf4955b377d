/*
 * Pins down the post-processor options record, 2403 bytes without gaps, held in the global
 * PostOptions and stored in its own file, in a project block and as the default file.
 * HandMadeOptionsFile gives valid bytes at fixed offsets, and DistinctOptions gives a current
 * record that differs from them, so a load shows clearly whether it took the values or left them
 * alone. BadOptionRecords drives both the refusal test and the test of foreign version texts in a
 * project. PostOptions is shared by the tests, so they fill or reset it before relying on its
 * contents.
 */
#include "post/Postprocessoroptions.h"

#include "tests/lathe/RecordTestKit.h"
#include "tests/support/ScriptedUserInterface.h"

#include <functional>
#include <limits>

namespace {

// The leading line feed is part of the text. The table below passes kHeader + 1 to drop it, and a
// file with that shorter text is refused.
const char* kHeader = "\nVelmarix (C) 1989-2010 - Post processor option PPO-file Version 10.0\n";

// A valid options file made by hand at the offsets of the file layout.
Bytes HandMadeOptionsFile()
{
    // The texts have fixed widths: 10 bytes for the extension at 84, 256 for the comment at 95 and
    // 10 each for prefix and suffix at 351 and 361. The numbers behind them therefore start at odd
    // offsets such as 371, which a struct with alignment padding would not match.
    Bytes b(2403, 0);
    PutText(b, 0, "PPO");
    PutText(b, 4, kHeader);
    PutText(b, 84, "TAP");
    b[94] = 1;
    PutText(b, 95, "vase, second try");
    PutText(b, 351, ";");
    PutText(b, 361, "");
    PutDouble(b, 371, 1.25);
    b[379] = 0;
    b[380] = 1;
    PutDouble(b, 381, 0.05);
    b[389] = 1;
    b[390] = 1;
    PutInt(b, 391, 5);
    PutInt(b, 395, 100);
    PutInt(b, 399, 9995);
    // The reserved area starts at 403, after the block limit at 399 to 402, and has 2000 bytes.
    // This byte is reserved[1999], the last of the record.
    b[2402] = 0x44; // reserved, kept as read
    return b;
}

// "CUR" and 2.0 are neither the defaults ("NC", 1.0) nor the fixture's values ("TAP", 1.25), and
// the fixture has 0 in reserved[3]. A refused load that wrote defaults or part of the file is
// caught by comparing bytes.
T_PPOPTIONS DistinctOptions()
{
    T_PPOPTIONS o{};
    SetDefaultPostOptions(o);
    std::strcpy(o.extension, "CUR");
    o.durationFactor = 2.0;
    o.reserved[3] = 1;
    return o;
}

} // namespace

TEST(PostOptionsDefaults, EveryFieldOfTheTable)
{
    T_PPOPTIONS& o = PostOptions;
    std::memset(&o, 0, sizeof o);
    // The old text shows how the comment is cleared: its first byte becomes NUL while the rest
    // stays. A test that compares whole records after a reset must reckon with such leftovers.
    std::strcpy(o.comment, "old comment");
    o.reserved[1999] = 6;
    SetDefaultPostOptions();
    EXPECT_STREQ(o.magic, "PPO");
    EXPECT_STREQ(o.header, kHeader);
    EXPECT_STREQ(o.extension, "NC");
    EXPECT_EQ(V(o.askComment), 0);
    EXPECT_STREQ(o.comment, "");
    EXPECT_EQ(V(o.comment[1]), 'l'); // the bytes after the NUL stay
    EXPECT_STREQ(o.commentPrefix, "(");
    EXPECT_STREQ(o.commentSuffix, ")");
    EXPECT_EQ(V(o.durationFactor), 1.0);
    EXPECT_EQ(V(o.compact), 1);
    EXPECT_EQ(V(o.radiusOutput), 1);
    EXPECT_EQ(V(o.maxChordError), 0.1);
    EXPECT_EQ(V(o.incremental), 0);
    EXPECT_EQ(V(o.blockNumbers), 0);
    EXPECT_EQ(V(o.blockStep), 10);
    EXPECT_EQ(V(o.blockStart), 10);
    EXPECT_EQ(V(o.blockLimit), 50000);
    EXPECT_EQ(V(o.reserved[1999]), 6);
    // Null stands for a record without a fault, so the defaults must satisfy the program's own
    // check.
    EXPECT_EQ(CheckPostOptions(o), nullptr);
}

TEST(PostOptionsFile, HandMadeFixtureIsReadAtTheLayoutOffsets)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    WriteAll(dir / "o.PPO", HandMadeOptionsFile());
    ASSERT_EQ(LoadPostOptionsFile(dir / "o.PPO"), 0);
    const T_PPOPTIONS& o = PostOptions;
    EXPECT_STREQ(o.extension, "TAP");
    EXPECT_EQ(V(o.askComment), 1);
    EXPECT_STREQ(o.comment, "vase, second try");
    EXPECT_STREQ(o.commentPrefix, ";");
    // An empty suffix is a valid value, as with a ';' comment that simply runs to the end of the
    // line. It must not be replaced by the default ")".
    EXPECT_STREQ(o.commentSuffix, "");
    EXPECT_EQ(V(o.durationFactor), 1.25);
    EXPECT_EQ(V(o.compact), 0);
    EXPECT_EQ(V(o.maxChordError), 0.05);
    EXPECT_EQ(V(o.incremental), 1);
    EXPECT_EQ(V(o.blockNumbers), 1);
    EXPECT_EQ(V(o.blockStep), 5);
    EXPECT_EQ(V(o.blockStart), 100);
    EXPECT_EQ(V(o.blockLimit), 9995);
    EXPECT_EQ(V(o.reserved[1999]), 0x44);
}

TEST(PostOptionsFile, SavedAndReloadedRecordIsByteIdentical)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    PostOptions = DistinctOptions();
    std::strcpy(PostOptions.comment, "with its comment text");
    PostOptions.durationFactor = -1.0; // counts as 1.0, stored as it is
    // The copy includes the factor of -1.0. The load below accepts it, since a negative factor is
    // still a finite number; the NaN row of the table is refused.
    const T_PPOPTIONS a = PostOptions;
    ASSERT_EQ(SavePostOptionsFile(dir / "a.PPO"), 0);
    const Bytes b = ReadAll(dir / "a.PPO");
    EXPECT_EQ(b, BytesOf(a));
    EXPECT_EQ(GetText(b, 84, 10), "CUR");
    EXPECT_EQ(GetText(b, 95, 256), "with its comment text");
    // The reset brings back "NC" and 1.0, so the equality at the end can only come from the file.
    SetDefaultPostOptions();
    ASSERT_EQ(LoadPostOptionsFile(dir / "a.PPO"), 0);
    EXPECT_EQ(BytesOf(PostOptions), BytesOf(a));
}

// Case is ignored in the magic and in the version text, but the leading line feed is still there.
// The ten bytes past 2403 are nonzero and must be ignored.
TEST(PostOptionsFile, CaseAndExtraLengthDoNotMatter)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    Bytes b = HandMadeOptionsFile();
    PutText(b, 0, "ppo");
    PutText(b, 4, "\nVELMARIX (c) 1989-2010 - POST PROCESSOR OPTION ppo-file VERSION 10.0\n");
    b.resize(2403 + 10, 0x01);
    WriteAll(dir / "c.PPO", b);
    EXPECT_EQ(LoadPostOptionsFile(dir / "c.PPO"), 0);
    EXPECT_STREQ(PostOptions.extension, "TAP");
}

// A row changes a fresh copy of the valid fixture, so it stands for one fault and does not depend
// on the rows before it.
struct BadOptions {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool fileOnly = false; // refused in an options file; a project block takes it (result 1)
};

// The rows without NUL fill a field to its full width. With ten 'N' in bytes 84 to 93, for
// instance, reading the extension as a C string would run on into byte 94, which is 1, and then
// into the comment. The check has to search for the NUL within the field's width. The two fileOnly
// rows have a proper text that is just not the expected one.
std::vector<BadOptions> BadOptionRecords()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {
        {"wrong magic", [](Bytes& b) { PutText(b, 0, "PP"); }},
        {"magic without NUL", [](Bytes& b) { FillField(b, 0, 4, 'P'); }},
        {"header without its leading line feed", [](Bytes& b) { PutText(b, 4, kHeader + 1); }, true},
        {"header of another version",
         [](Bytes& b) { PutText(b, 4, "\nVelmarix (C) 1989-2008 - Post processor option PPO-file Version 9.0\n"); }, true},
        {"header without NUL", [](Bytes& b) { FillField(b, 4, 80); }},
        {"extension without NUL", [](Bytes& b) { FillField(b, 84, 10, 'N'); }},
        {"extension leading into a folder", [](Bytes& b) { PutText(b, 84, "/../x"); }},
        {"extension with a line feed", [](Bytes& b) { PutText(b, 84, "N\nC"); }},
        {"comment without NUL", [](Bytes& b) { FillField(b, 95, 256); }},
        {"prefix without NUL", [](Bytes& b) { FillField(b, 351, 10, '('); }},
        {"suffix without NUL", [](Bytes& b) { FillField(b, 361, 10, ')'); }},
        {"prefix with a line break", [](Bytes& b) { PutText(b, 351, "(\r\n"); }},
        {"ask for a comment 2", [](Bytes& b) { b[94] = 2; }},
        {"compact 9", [](Bytes& b) { b[379] = 9; }},
        {"radius output 2", [](Bytes& b) { b[380] = 2; }},
        {"incremental 128", [](Bytes& b) { b[389] = 128; }},
        {"block numbers 2", [](Bytes& b) { b[390] = 2; }},
        {"duration factor NaN", [nan](Bytes& b) { PutDouble(b, 371, nan); }},
        {"chord error infinite", [](Bytes& b) { PutDouble(b, 381, std::numeric_limits<double>::infinity()); }},
    };
}

TEST(PostOptionsFile, DamagedFilesAndBlocksAreRefusedAndChangeNothing)
{
    ScratchFolder dir;
    for (const BadOptions& bad : BadOptionRecords()) {
        SCOPED_TRACE(bad.what);
        Bytes b = HandMadeOptionsFile();
        bad.damage(b);
        WriteAll(dir / "bad.PPO", b);
        // The script is made anew for each row, so a message left over from one row cannot satisfy
        // the next.
        ScriptedUserInterface ui;
        ui.ExpectMessage("The post processor options file \"" + (dir / "bad.PPO") + "\" cannot be used");
        PostOptions = DistinctOptions();
        const Bytes before = BytesOf(PostOptions);
        EXPECT_EQ(LoadPostOptionsFile(dir / "bad.PPO"), 1); // failure, not success
        EXPECT_EQ(BytesOf(PostOptions), before);
        // A project block with such a text is taken and changes the record, so the refusal check
        // below does not apply to it.
        if (bad.fileOnly)
            continue;
        // Both forms of the reader are tried, the one that fills PostOptions and the one that
        // fills a record passed in, which is why the name appears twice.
        ExpectBlockRefusedByBothReaders(b, ui, "The post processor options block of the project file is damaged",
                                        DistinctOptions(), PostOptions, before, ReadPostOptionsFromProject,
                                        ReadPostOptionsFromProject);
    }
}

// A project reads on whatever its blocks hold: an options block of another version is taken when
// its values are sound (its tag still counts), silently, with result 1 as for a strategy block.
TEST(PostOptionsProject, AnotherVersionTextIsTakenWithResultOne)
{
    // Only the rows refused solely for their version text belong here; the others must be refused
    // in a project as well.
    for (const BadOptions& other : BadOptionRecords()) {
        if (!other.fileOnly)
            continue;
        SCOPED_TRACE(other.what);
        Bytes b = HandMadeOptionsFile();
        other.damage(b);
        PostOptions = DistinctOptions();
        ExpectTakenAsAnotherVersion(b, PostOptions, ReadPostOptionsFromProject);
        // The record held "CUR" and the default block start of 10 before the read, so "TAP" and
        // 100 show that the block was copied despite result 1.
        EXPECT_STREQ(PostOptions.extension, "TAP"); // the values of the hand-made block
        EXPECT_EQ(V(PostOptions.blockStart), 100);
    }
}

// Saved as the default file at exit, options taken from a project of another version get this
// program's version text, so the next start reads them back with their values.
TEST(PostOptionsDefaultFile, OptionsOfAnotherVersionAreSavedSoTheyLoadBack)
{
    ScratchFolder dir;
    Bytes b = HandMadeOptionsFile();
    // The rest of the block stays valid, so the version text alone decides. Saved unchanged, it
    // would make the next load fail, as the row "header of another version" shows for a file.
    PutText(b, 4, "\nVelmarix (C) 1989-2008 - Post processor option PPO-file Version 9.0\n");
    ExpectAnotherVersionSavedAsOurs(b, kHeader, PostOptions, dir / "KivoLathe.PPO", ReadPostOptionsFromProject,
                                    SaveDefaultPostOptions, LoadDefaultPostOptions, SetDefaultPostOptions);
}

TEST(PostOptionsFile, BlockNumberValuesDoNotMatterWhileBlockNumbersAreOff)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    Bytes b = HandMadeOptionsFile();
    // Byte 390 switches block numbers off, and the step at 391 then becomes 0 instead of 5. The
    // check of the numbering values has to look at the switch first, or a file with unused values
    // would be refused.
    b[390] = 0;
    PutInt(b, 391, 0);
    WriteAll(dir / "off.PPO", b);
    EXPECT_EQ(LoadPostOptionsFile(dir / "off.PPO"), 0);
}

TEST(PostOptionsFile, EveryTruncationIsRefusedAndChangesNothing)
{
    ScratchFolder dir;
    const Bytes whole = HandMadeOptionsFile();
    for (size_t n : TruncatedLengths(whole.size())) {
        WriteAll(dir / "short.PPO", whole.data(), n);
        // The stream holds the same first n bytes as the short file, so both readers meet the same
        // cut.
        std::FILE* f = MemoryFile(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
        ASSERT_NE(f, nullptr);
        ScriptedUserInterface ui;
        ui.ExpectMessage("is too short");
        ui.ExpectMessage("The project file ends inside its post processor options block");
        // The record is set inside the loop, so the comparison at its end judges this length
        // alone.
        PostOptions = DistinctOptions();
        const Bytes before = BytesOf(PostOptions);
        EXPECT_EQ(LoadPostOptionsFile(dir / "short.PPO"), 1) << n;
        EXPECT_EQ(ReadPostOptionsFromProject(f), 1) << n;
        std::fclose(f);
        EXPECT_EQ(BytesOf(PostOptions), before) << n;
    }
}

TEST(PostOptionsProject, RoundTripIntoTheCurrentOrAnotherRecord)
{
    ScriptedUserInterface ui;
    PostOptions = DistinctOptions();
    const T_PPOPTIONS a = PostOptions;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(WritePostOptionsToProject(f), 0);
    // The second copy lets the last read start where the first one stopped. If that first read
    // took more or less than 2403 bytes, the second would start at the wrong place.
    ASSERT_EQ(WritePostOptionsToProject(f), 0);
    std::rewind(f);
    SetDefaultPostOptions();
    ASSERT_EQ(ReadPostOptionsFromProject(f), 0);
    EXPECT_EQ(std::ftell(f), 2403);
    EXPECT_EQ(BytesOf(PostOptions), BytesOf(a));
    T_PPOPTIONS other{};
    ASSERT_EQ(ReadPostOptionsFromProject(f, other), 0);
    std::fclose(f);
    EXPECT_EQ(BytesOf(other), BytesOf(a));
}

// LoadDefaultPostOptions returns 1 whenever the defaults had to be used, whether the file is
// missing or damaged, and 0 when the file was read. A missing file is normal and stays silent; a
// damaged one brings a message.
TEST(PostOptionsDefaultFile, MissingGivesDefaultsSilentlyDamagedWithAMessage)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    EXPECT_EQ(DefaultPostOptionsFileName(), dir / "KivoLathe.PPO");
    PostOptions = DistinctOptions();
    EXPECT_EQ(LoadDefaultPostOptions(), 1);
    EXPECT_STREQ(PostOptions.extension, "NC");
    EXPECT_STREQ(PostOptions.commentPrefix, "(");
    EXPECT_EQ(V(PostOptions.blockLimit), 50000);
    EXPECT_TRUE(ui.Messages().empty());

    std::strcpy(PostOptions.extension, "MPF");
    ASSERT_EQ(SaveDefaultPostOptions(), 0);
    SetDefaultPostOptions();
    EXPECT_EQ(LoadDefaultPostOptions(), 0);
    EXPECT_STREQ(PostOptions.extension, "MPF");

    Bytes b = HandMadeOptionsFile();
    // The file keeps its full length, so it passes the length test and fails on the value. The
    // extension then tells what happened: "NC" is the default, "TAP" would be the damaged file and
    // "MPF" the earlier load.
    PutDouble(b, 371, std::numeric_limits<double>::quiet_NaN()); // duration factor
    WriteAll(dir / "KivoLathe.PPO", b);
    ui.ExpectMessage("not finite");
    EXPECT_EQ(LoadDefaultPostOptions(), 1);
    EXPECT_STREQ(PostOptions.extension, "NC");
}

TEST(PostOptionsFile, AFailedWriteIsReportedAndLeavesTheOldFileWhole)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    PostOptions = DistinctOptions();
    ASSERT_EQ(SavePostOptionsFile(dir / "keep.PPO"), 0);
    const Bytes old = ReadAll(dir / "keep.PPO");
    // The extension is changed so that a file overwritten by the failed save would differ from the
    // old bytes.
    std::strcpy(PostOptions.extension, "NEW");
    {
        // 1000 bytes are fewer than the 2403 of the record, so the write breaks off partway. The
        // limit ends with the braces, before the saves that must fail for other reasons.
        FileSizeLimit limit(1000);
        ui.ExpectMessage("Can't write to file \"" + (dir / "keep.PPO") + "\"");
        EXPECT_EQ(SavePostOptionsFile(dir / "keep.PPO"), 1);
    }
    EXPECT_EQ(ReadAll(dir / "keep.PPO"), old);
    ui.ExpectMessage("Can't write to file");
    EXPECT_EQ(SavePostOptionsFile(dir / "missing/keep.PPO"), 1);
    // A folder bearing the file's name gets a message of its own, so the user learns that the
    // target is of the wrong kind rather than that writing failed.
    std::filesystem::create_directory(dir / "d.PPO");
    ui.ExpectMessage("\"" + (dir / "d.PPO") + "\" is not a regular file (it is a folder, a device or a pipe) and can't be written.");
    EXPECT_EQ(SavePostOptionsFile(dir / "d.PPO"), 1);
}
