/*
 * Pins down the machine definition record: 1135 bytes without gaps, held in the global MachineDef
 * and stored in a file of its own, as a block of a project file and as the default file.
 * HandMadeMachineFile supplies bytes at literal offsets, and DistinctMachine supplies a record
 * that differs from both those bytes and the defaults, so a refused load that touched anything
 * shows up. The table from BadMachineRecords drives two tests, because a foreign version text
 * fails as a file but is taken from a project. MachineDef outlives a test, so tests that depend on
 * its contents set them first. The last tests cover the axis angles and paths that are no regular
 * files.
 */
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"
#include "tests/support/TestFiles.h"

#include "tests/lathe/RecordTestKit.h"
#include "tests/support/ScriptedUserInterface.h"

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <limits>

namespace {

// The text has 37 characters and starts at file offset 4, so its NUL is at offset 41. The 80-byte
// field runs on to offset 83, which leaves room for the stray byte that some tests put at offset
// 60.
const char* kHeader = "Velmarix (C) 1989-2009 Mac-file v2.0\n";

// A valid machine file made by hand at the offsets of the file layout.
Bytes HandMadeMachineFile()
{
    // Offsets are written as numbers rather than taken from T_MACHINE. A field that moved in the
    // struct would still survive a save and a load, but it would no longer match these bytes. The
    // integers start at odd offsets such as 89, so the layout has no alignment padding.
    Bytes b(1135, 0);
    PutText(b, 0, "MAC");
    PutText(b, 4, kHeader);
    b[84] = 'U';
    b[85] = 'V';
    b[86] = 'W';
    b[87] = 'A';
    b[88] = 'C';
    PutInt(b, 89, 0);    // A axis
    PutInt(b, 93, 0);    // tilt clockwise
    PutInt(b, 97, -90);  // zero point right
    PutInt(b, 101, -45);
    PutInt(b, 105, 120);
    PutInt(b, 109, 0);   // C clockwise
    PutInt(b, 113, -360);
    PutInt(b, 117, 360);
    b[121] = 0;
    PutDouble(b, 122, -12.5);
    PutInt(b, 130, -90);
    b[134] = 1;
    b[135] = 'Y';
    b[136] = 'B';
    b[137] = 'Z';
    b[138] = 1;
    b[139] = 1;
    b[140] = 0;
    // The reserved area starts at 141, right after the last flag at 140, and holds 994 bytes. This
    // last one is therefore reserved[993], and a nonzero value here proves that the read reaches
    // the end of the record.
    b[1134] = 0x77; // reserved, kept as read
    return b;
}

// The three changed values differ from the defaults ('Z', 0.0) and from the hand-made file ('Y',
// -12.5, 0). A failed load that reset the record or copied part of the file over it would change
// at least one of them. The record starts zeroed because SetDefaultMachine leaves the reserved
// bytes alone.
T_MACHINE DistinctMachine()
{
    T_MACHINE m{};
    SetDefaultMachine(m);
    m.rLetter = 'Q';
    m.spindleOffset = 3.0;
    m.reserved[17] = 5;
    return m;
}

} // namespace

TEST(MachineDefaults, EveryFieldOfTheTable)
{
    T_MACHINE& m = MachineDef;
    // Zeroing first means that a nonzero default can only come from SetDefaultMachine. The two
    // marks set next test opposite rules: the changed mark must be cleared, while the reserved
    // byte must survive.
    std::memset(&m, 0, sizeof m);
    m.reserved[0] = 8;
    m.changedMark = 1;
    SetDefaultMachine();
    EXPECT_STREQ(m.magic, "MAC");
    EXPECT_STREQ(m.header, kHeader);
    EXPECT_EQ(V(m.xLetter), 'X');
    EXPECT_EQ(V(m.yLetter), 'Y');
    EXPECT_EQ(V(m.zLetter), 'Z');
    EXPECT_EQ(V(m.tiltLetter), 'B');
    EXPECT_EQ(V(m.cLetter), 'C');
    EXPECT_EQ(V(m.tiltAxisKind), 1);
    EXPECT_EQ(V(m.tiltDirection), 1);
    EXPECT_EQ(V(m.tiltZeroPoint), 0);
    EXPECT_EQ(V(m.tiltRangeFrom), -100);
    EXPECT_EQ(V(m.tiltRangeTo), 100);
    EXPECT_EQ(V(m.cDirection), 1);
    EXPECT_EQ(V(m.cRangeFrom), -270);
    EXPECT_EQ(V(m.cRangeTo), 270);
    EXPECT_EQ(V(m.cLimited), 1);
    EXPECT_EQ(V(m.spindleOffset), 0.0);
    EXPECT_EQ(V(m.sawCover), 0);
    EXPECT_EQ(V(m.changedMark), 0);
    EXPECT_EQ(V(m.rLetter), 'Z');
    EXPECT_EQ(V(m.vLetter), 'A');
    EXPECT_EQ(V(m.latheZLetter), 'X');
    EXPECT_EQ(V(m.negateZ), 0);
    EXPECT_EQ(V(m.reverseV), 0);
    EXPECT_EQ(V(m.negateR), 0);
    EXPECT_EQ(V(m.reserved[0]), 8); // reserved bytes stay
    // A null result means that no fault was found, so the defaults must pass the same check that
    // is available for other records.
    EXPECT_EQ(CheckMachine(m), nullptr);
}

// The expected values repeat the literals of HandMadeMachineFile, most of them unlike the
// defaults. A field read from a neighbouring offset, or left at its default, would give another
// value.
TEST(MachineFile, HandMadeFixtureIsReadAtTheLayoutOffsets)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    WriteAll(dir / "m.MAC", HandMadeMachineFile());
    ASSERT_EQ(LoadMachineFile(dir / "m.MAC"), 0);
    const T_MACHINE& m = MachineDef;
    EXPECT_EQ(V(m.xLetter), 'U');
    EXPECT_EQ(V(m.cLetter), 'C');
    EXPECT_EQ(V(m.tiltAxisKind), 0);
    EXPECT_EQ(V(m.tiltZeroPoint), -90);
    EXPECT_EQ(V(m.tiltRangeFrom), -45);
    EXPECT_EQ(V(m.tiltRangeTo), 120);
    EXPECT_EQ(V(m.cRangeFrom), -360);
    EXPECT_EQ(V(m.cLimited), 0);
    EXPECT_EQ(V(m.spindleOffset), -12.5);
    EXPECT_EQ(V(m.sawCover), -90);
    EXPECT_EQ(V(m.changedMark), 1); // left as read
    EXPECT_EQ(V(m.rLetter), 'Y');
    EXPECT_EQ(V(m.vLetter), 'B');
    EXPECT_EQ(V(m.latheZLetter), 'Z');
    EXPECT_EQ(V(m.negateZ), 1);
    EXPECT_EQ(V(m.reverseV), 1);
    EXPECT_EQ(V(m.negateR), 0);
    EXPECT_EQ(V(m.reserved[993]), 0x77);
}

TEST(MachineFile, SaveAndLoadKeepEveryByte)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    MachineDef = DistinctMachine();
    MachineDef.rLetter = 'R';
    // The copy is taken before the save, so the comparisons below would also notice a save that
    // altered its own record.
    const T_MACHINE a = MachineDef;
    ASSERT_EQ(SaveMachineFile(dir / "a.MAC"), 0);
    const Bytes b = ReadAll(dir / "a.MAC");
    // The file is the record's memory image, reserved bytes included. The two checks that follow
    // tie that image to fixed offsets, which comparing the struct with itself could not do.
    EXPECT_EQ(b, BytesOf(a));
    EXPECT_EQ(b[135], 'R');
    EXPECT_EQ(GetDouble(b, 122), 3.0);
    // Resetting changes the R letter from 'R' to 'Z' and the spindle offset from 3.0 to 0.0.
    // Without this step a load that did nothing would pass.
    SetDefaultMachine();
    ASSERT_EQ(LoadMachineFile(dir / "a.MAC"), 0);
    EXPECT_EQ(BytesOf(MachineDef), BytesOf(a));
}

// Magic and version text are compared as C strings without regard to case, and a file may be
// longer than the record. The 50 extra bytes are 0xff, so they would be noticeable if they were
// taken for content.
TEST(MachineFile, CaseBytesAfterTheNulAndExtraLengthDoNotMatter)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    Bytes b = HandMadeMachineFile();
    PutText(b, 0, "mac");
    PutText(b, 4, "VELMARIX (c) 1989-2009 MAC-FILE V2.0\n");
    b[60] = 'j'; // after the header's NUL
    b.resize(1135 + 50, 0xff);
    WriteAll(dir / "odd.MAC", b);
    EXPECT_EQ(LoadMachineFile(dir / "odd.MAC"), 0);
    // File offset 60 less the header's start at 4 gives index 56. Accepting the text must not tidy
    // up the bytes behind its NUL.
    EXPECT_EQ(V(MachineDef.header[56]), 'j'); // kept as read
}

// A row is one way to spoil a valid record. The damage is applied to a fresh copy of the fixture,
// so rows do not build on one another and their order is free.
struct BadMachine {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool fileOnly = false; // refused in a machine file; a project block takes it (result 1)
};

// A row spoils a single field, so a refusal can be put down to the check of that field. The
// fileOnly rows hold a terminated text that merely differs from the expected one. A header without
// NUL is not among them: it has no end inside its field, so it is damage in a project block too.
std::vector<BadMachine> BadMachineRecords()
{
    return {
        {"wrong magic", [](Bytes& b) { PutText(b, 0, "MAK"); }},
        {"magic without NUL", [](Bytes& b) { FillField(b, 0, 4, 'M'); }},
        {"header with a leading line feed", [](Bytes& b) { PutText(b, 4, "\nVelmarix (C) 1989-2009 Mac-file v2.0\n"); },
         true},
        {"header of another version", [](Bytes& b) { PutText(b, 4, "Velmarix (C) 1989-2009 Mac-file v1.0\n"); }, true},
        {"empty header", [](Bytes& b) { PutText(b, 4, ""); }, true},
        {"header without NUL", [](Bytes& b) { FillField(b, 4, 80); }},
        {"5-axis X letter lower case", [](Bytes& b) { b[84] = 'x'; }},
        {"tilt letter a digit", [](Bytes& b) { b[87] = '1'; }},
        {"C letter NUL", [](Bytes& b) { b[88] = 0; }},
        {"R letter '['", [](Bytes& b) { b[135] = '['; }},
        {"V letter '@'", [](Bytes& b) { b[136] = '@'; }},
        {"lathe Z letter 200", [](Bytes& b) { b[137] = static_cast<unsigned char>(200); }},
        {"tilt axis kind 2", [](Bytes& b) { PutInt(b, 89, 2); }},
        {"tilt direction -1", [](Bytes& b) { PutInt(b, 93, -1); }},
        {"C direction 5", [](Bytes& b) { PutInt(b, 109, 5); }},
        {"C limited 2", [](Bytes& b) { b[121] = 2; }},
        {"spindle offset NaN", [](Bytes& b) { PutDouble(b, 122, std::numeric_limits<double>::quiet_NaN()); }},
        {"spindle offset infinite", [](Bytes& b) { PutDouble(b, 122, std::numeric_limits<double>::infinity()); }},
        {"negate Z 2", [](Bytes& b) { b[138] = 2; }},
        {"reverse V 255", [](Bytes& b) { b[139] = 255; }},
        {"negate R 3", [](Bytes& b) { b[140] = 3; }},
    };
}

TEST(MachineFile, DamagedFilesAndBlocksAreRefusedAndChangeNothing)
{
    ScratchFolder dir;
    for (const BadMachine& bad : BadMachineRecords()) {
        SCOPED_TRACE(bad.what);
        Bytes b = HandMadeMachineFile();
        bad.damage(b);
        WriteAll(dir / "bad.MAC", b);
        // A new script for each row keeps the expected message of one row from serving another.
        // The message must also name the path, so it is built from the same expression as the load
        // below.
        ScriptedUserInterface ui;
        ui.ExpectMessage("The machine definition file \"" + (dir / "bad.MAC") + "\" cannot be used");
        // The record is set again for each row, so a row that wrongly changed it cannot spoil the
        // comparison for the next.
        MachineDef = DistinctMachine();
        const Bytes before = BytesOf(MachineDef);
        EXPECT_EQ(LoadMachineFile(dir / "bad.MAC"), 1);
        EXPECT_EQ(BytesOf(MachineDef), before);
        // For these rows the project reader returns 1 and does take the values, so the refusal
        // check below would fail. The next test covers them.
        if (bad.fileOnly)
            continue;
        // The reader's name is passed twice because it has two forms, one filling MachineDef and
        // one filling a record handed in. RoundTripIntoTheCurrentOrAnotherRecord calls both
        // directly.
        ExpectBlockRefusedByBothReaders(b, ui, "The machine definition block of the project file is damaged",
                                        DistinctMachine(), MachineDef, before, ReadMachineFromProject,
                                        ReadMachineFromProject);
    }
}

// A project reads on whatever its blocks hold: a machine block of another version is taken when
// its values are sound (its tag still counts), silently, with result 1 as for a strategy block.
TEST(MachineProject, AnotherVersionTextIsTakenWithResultOne)
{
    // The file test and this one share the table, so a new fileOnly row is checked on both sides
    // without further work.
    for (const BadMachine& other : BadMachineRecords()) {
        if (!other.fileOnly)
            continue;
        SCOPED_TRACE(other.what);
        Bytes b = HandMadeMachineFile();
        other.damage(b);
        MachineDef = DistinctMachine();
        ExpectTakenAsAnotherVersion(b, MachineDef, ReadMachineFromProject);
        // DistinctMachine had 'Q' and a zero point of 0 here, so these values can only have come
        // from the block. Result 1 therefore does not mean that the record stayed as it was.
        EXPECT_EQ(V(MachineDef.rLetter), 'Y'); // the values of the hand-made block
        EXPECT_EQ(V(MachineDef.tiltZeroPoint), -90);
    }
}

// Saved as the default file at exit, a machine definition taken from a project of another version
// gets this program's version text, so the next start reads it back with its values.
TEST(MachineDefaultFile, AMachineOfAnotherVersionIsSavedSoItLoadsBack)
{
    // The default file is looked for in the scratch folder while this object lives, so the save
    // and the load below meet at the path that is passed to the helper.
    ScratchFolder dir;
    Bytes b = HandMadeMachineFile();
    PutText(b, 4, "Velmarix (C) 1989-2009 Mac-file v1.0\n");
    b[60] = 'j'; // after the version text's NUL
    ExpectAnotherVersionSavedAsOurs(b, kHeader, MachineDef, dir / "KivoLathe.MAC", ReadMachineFromProject,
                                    SaveDefaultMachine, LoadDefaultMachine, SetDefaultMachine);
}

TEST(MachineFile, EveryTruncationIsRefusedAndChangesNothing)
{
    ScratchFolder dir;
    const Bytes whole = HandMadeMachineFile();
    // The same cut goes through both readers, once as a file and once as a stream. The length n is
    // printed with a failure because the loop has no trace of its own.
    for (size_t n : TruncatedLengths(whole.size())) {
        WriteAll(dir / "short.MAC", whole.data(), n);
        std::FILE* f = MemoryFile(Bytes(whole.begin(), whole.begin() + static_cast<long>(n)));
        ASSERT_NE(f, nullptr);
        ScriptedUserInterface ui;
        // One message belongs to each of the two calls below, in the same order: first the file,
        // then the project block.
        ui.ExpectMessage("is too short");
        ui.ExpectMessage("The project file ends inside its machine definition block");
        MachineDef = DistinctMachine();
        const Bytes before = BytesOf(MachineDef);
        EXPECT_EQ(LoadMachineFile(dir / "short.MAC"), 1) << n;
        EXPECT_EQ(ReadMachineFromProject(f), 1) << n;
        std::fclose(f);
        EXPECT_EQ(BytesOf(MachineDef), before) << n;
    }
}

TEST(MachineProject, RoundTripIntoTheCurrentOrAnotherRecord)
{
    ScriptedUserInterface ui;
    MachineDef = DistinctMachine();
    MachineDef.rLetter = 'Y';
    const T_MACHINE a = MachineDef;
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(WriteMachineToProject(f), 0);
    // Two equal blocks are written back to back, so the second read below works only if the first
    // stops exactly at the block's end.
    ASSERT_EQ(WriteMachineToProject(f), 0);
    std::rewind(f);
    SetDefaultMachine();
    ASSERT_EQ(ReadMachineFromProject(f), 0);
    // One block is 1135 bytes long. Reading ahead or stopping short would put whatever follows in
    // a project file out of step.
    EXPECT_EQ(std::ftell(f), 1135);
    EXPECT_EQ(BytesOf(MachineDef), BytesOf(a));
    T_MACHINE other{};
    ASSERT_EQ(ReadMachineFromProject(f, other), 0);
    std::fclose(f);
    EXPECT_EQ(BytesOf(other), BytesOf(a));
}

// The default file has three states here, in an order that matters: absent, then written by the
// program, then cut short. LoadDefaultMachine returns 0 in all three, so its result does not tell
// whether the defaults were used; the record and the messages do.
TEST(MachineDefaultFile, MissingGivesDefaultsSilentlyDamagedWithAMessage)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    EXPECT_EQ(DefaultMachineFileName(), dir / "KivoLathe.MAC");
    MachineDef = DistinctMachine();
    EXPECT_EQ(LoadDefaultMachine(), 0);
    EXPECT_EQ(V(MachineDef.rLetter), 'Z');
    EXPECT_TRUE(ui.Messages().empty());

    MachineDef.vLetter = 'C';
    ASSERT_EQ(SaveDefaultMachine(), 0);
    SetDefaultMachine();
    EXPECT_EQ(LoadDefaultMachine(), 0);
    EXPECT_EQ(V(MachineDef.vLetter), 'C');

    Bytes b = HandMadeMachineFile();
    // One byte less than the record is already too short. The vLetter check below tells the
    // outcomes apart: 'A' is the default, 'B' would come from the damaged file and 'C' from the
    // earlier load.
    b.resize(1134);
    WriteAll(dir / "KivoLathe.MAC", b);
    ui.ExpectMessage("too short");
    EXPECT_EQ(LoadDefaultMachine(), 0);
    EXPECT_EQ(V(MachineDef.vLetter), 'A');
}

TEST(MachineFile, AFailedWriteIsReportedAndLeavesTheOldFileWhole)
{
    ScratchFolder dir;
    ScriptedUserInterface ui;
    MachineDef = DistinctMachine();
    ASSERT_EQ(SaveMachineFile(dir / "keep.MAC"), 0);
    const Bytes old = ReadAll(dir / "keep.MAC");
    // The new record must differ from the saved one, otherwise a file that had been overwritten
    // would still equal the old bytes.
    MachineDef.vLetter = 'W';
    {
        // The limit of 500 bytes is below the 1135 needed, so the write fails partway rather than
        // at opening. The braces end the limit before the later steps.
        FileSizeLimit limit(500);
        ui.ExpectMessage("Can't write to file \"" + (dir / "keep.MAC") + "\"");
        EXPECT_EQ(SaveMachineFile(dir / "keep.MAC"), 1);
    }
    EXPECT_EQ(ReadAll(dir / "keep.MAC"), old);
    ui.ExpectMessage("Can't write to file");
    // The folder "missing" does not exist, so here the failure comes from the path and not from
    // the amount of data.
    EXPECT_EQ(SaveMachineFile(dir / "missing/keep.MAC"), 1);
    std::filesystem::create_directory(dir / "d.MAC");
    ui.ExpectMessage("\"" + (dir / "d.MAC") + "\" is not a regular file (it is a folder, a device or a pipe) and can't be written.");
    EXPECT_EQ(SaveMachineFile(dir / "d.MAC"), 1);
}

// With tilt axis kind 0 the C results fit a quarter turn added before the sign: 30 + 90 = 120,
// negated to -120 when cDirection is 0. The tilt angle works the other way round, sign first and
// then the zero point: -90 + -90 = -180. Swapping either order would give other numbers, 60 for C
// and 0 for the tilt.
TEST(MachineAngles, ConversionsOfTheCAndTiltAxes)
{
    SetDefaultMachine();
    EXPECT_EQ(CAngleToMachine(30), 30);
    EXPECT_EQ(TiltAngleToMachine(90), 90);
    EXPECT_FALSE(IsTiltAngleOutOfRange(90));
    EXPECT_FALSE(IsTiltAngleOutOfRange(-90));
    EXPECT_TRUE(IsTiltAngleOutOfRange(100.5));

    MachineDef.tiltAxisKind = 0;
    MachineDef.cDirection = 0;
    EXPECT_EQ(CAngleToMachine(30), -120);
    MachineDef.cDirection = 1;
    EXPECT_EQ(CAngleToMachine(30), 120);

    SetDefaultMachine();
    MachineDef.tiltDirection = 0;
    MachineDef.tiltZeroPoint = -90;
    EXPECT_EQ(TiltAngleToMachine(90), -180);
    // The angle passed in, 90, lies inside the default range of -100 to 100, but its machine angle
    // of -180 does not. The range is thus tested after the conversion.
    EXPECT_TRUE(IsTiltAngleOutOfRange(90));

    SetDefaultMachine();
    MachineDef.tiltRangeFrom = -90;
    MachineDef.tiltRangeTo = 90;
    EXPECT_FALSE(IsTiltAngleOutOfRange(90)); // bounds belong to the range
    EXPECT_FALSE(IsTiltAngleOutOfRange(-90));
    // Fractions count: rounding to whole degrees first would let this angle in.
    EXPECT_TRUE(IsTiltAngleOutOfRange(90.001));
}

// The machine definition and post-processor options files are read only from regular files: a
// folder, /dev/zero or a pipe nobody writes to is refused at once with one message, and the
// records stay.
TEST(MachineDefinition, AFileThatIsNoRegularFileIsRefusedLikeThePostOptions)
{
    TempFolder dir;
    // Opening a pipe for reading normally waits until someone opens it for writing, and /dev/zero
    // never reaches an end. A loader has to look at the kind of file before it opens or reads it.
    const std::string fifo = dir / "pipe.MAC";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir / "folder.PPO";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string& file : {std::string("/dev/zero"), fifo, folder}) {
        for (int which = 0; which < 2; ++which) {
            SCOPED_TRACE(file + (which ? " as options" : " as machine"));
            // The child keeps a load that hangs from stopping the whole test run. The child works
            // on its own copy of the globals, so it must compare the records itself and report the
            // outcome as a number.
            const int code = RunInChild([&file, which] {
                ScriptedUserInterface ui;
                // Messages are let through here and counted below, so that a wrong or second
                // message ends in code 11.
                ui.AllowAnyMessage();
                SetDefaultMachine();
                SetDefaultPostOptions();
                const T_MACHINE machine = MachineDef;
                const T_PPOPTIONS options = PostOptions;
                const int r = which ? LoadPostOptionsFile(file) : LoadMachineFile(file);
                if (r != 1)
                    return 10;
                if (ui.Messages().size() != 1 || ui.Messages()[0].text.find("is not a regular file") == std::string::npos)
                    return 11;
                // Both records are compared whichever loader ran, so a loader that disturbed the
                // other record is noticed too.
                return std::memcmp(&machine, &MachineDef, sizeof machine) == 0 &&
                               std::memcmp(&options, &PostOptions, sizeof options) == 0
                           ? 0
                           : 12;
            });
            EXPECT_EQ(code, 0) << "-1: the read did not return; 10: not refused; 11: not the message; 12: changed";
        }
    }
}

// The machine definition and post-processor options files are written only over regular files:
// a folder, a pipe, a device or a loop of links is refused with its own message before anything
// is opened; the target and the records stay as they were.
TEST(MachineDefinition, SavingOntoATargetThatIsNoRegularFileIsRefusedLikeThePostOptions)
{
    TempFolder dir;
    for (const char* extension : {".MAC", ".PPO"}) {
        NotRegularTargets targets(dir.path, extension);
        MachineDef = DistinctMachine();
        SetDefaultPostOptions();
        const Bytes machine = BytesOf(MachineDef), options = BytesOf(PostOptions);
        // The list needs one common type, so the two save functions must keep the same signature.
        // Both are tried with both extensions, which shows that the refusal depends on the target
        // and not on its name.
        for (auto save : {SaveMachineFile, SavePostOptionsFile})
            targets.ExpectEachRefused([save](const NotRegularTargets::Target& t, ScriptedUserInterface&) {
                return save(t.path);
            });
        EXPECT_EQ(BytesOf(MachineDef), machine);
        EXPECT_EQ(BytesOf(PostOptions), options);
    }
    EXPECT_EQ(dir.Count(), 12u); // the targets of both extensions, no temporary file
}
