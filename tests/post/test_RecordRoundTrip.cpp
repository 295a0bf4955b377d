// Every record of this library that the program saves (machine definition, post-processor
// options), with valid but unusual values, loads back byte for byte from its own file, from the
// default file and from a project block. Values the 5-axis output or the NC writer give a
// meaning (any saw cover, any tilt zero point, reversed angle ranges, any block numbering) must
// not make a saved machine file or job impossible to reopen.

#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"

#include "tests/lathe/RecordTestKit.h"
#include "tests/support/ScriptedUserInterface.h"

#include <climits>
#include <functional>

namespace {

// Saves the current record through the file, the default file and a project block, reloading
// it each time over another record; every load must give the saved bytes.
template <class T>
void ExpectRoundTrip(T& current, const T& saved, const std::string& file, int (*save)(const std::string&),
                     int (*load)(const std::string&), int (*saveDefault)(), int (*loadDefault)(),
                     int (*writeBlock)(std::FILE*), int (*readBlock)(std::FILE*), void (*reset)())
{
    ScriptedUserInterface ui;
    current = saved;
    ASSERT_EQ(save(file), 0);
    EXPECT_EQ(ReadAll(file), BytesOf(saved));
    reset();
    ASSERT_EQ(load(file), 0);
    EXPECT_EQ(BytesOf(current), BytesOf(saved));

    ASSERT_EQ(saveDefault(), 0);
    reset();
    loadDefault();
    EXPECT_EQ(BytesOf(current), BytesOf(saved));

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(writeBlock(f), 0);
    std::rewind(f);
    reset();
    EXPECT_EQ(readBlock(f), 0);
    EXPECT_EQ(std::ftell(f), static_cast<long>(sizeof(T)));
    std::fclose(f);
    EXPECT_EQ(BytesOf(current), BytesOf(saved));
    EXPECT_TRUE(ui.Messages().empty());
}

void ResetMachine()
{
    T_MACHINE m{};
    SetDefaultMachine(m);
    MachineDef = m;
}

void ResetOptions()
{
    T_PPOPTIONS o{};
    SetDefaultPostOptions(o);
    PostOptions = o;
}

int LoadOptionsFile(const std::string& path)
{
    return LoadPostOptionsFile(path);
}

} // namespace

TEST(RecordRoundTrip, MachineDefinitionLoadsBackByteForByte)
{
    ScratchFolder dir;
    const std::pair<const char*, std::function<void(T_MACHINE&)>> cases[] = {
        {"saw cover 45", [](T_MACHINE& m) { m.sawCover = 45; }},
        {"saw cover -1", [](T_MACHINE& m) { m.sawCover = -1; }},
        {"saw cover at the int limits", [](T_MACHINE& m) { m.sawCover = INT_MIN; m.changedMark = 1; }},
        {"saw cover INT_MAX", [](T_MACHINE& m) { m.sawCover = INT_MAX; }},
        {"tilt zero point 720", [](T_MACHINE& m) { m.tiltZeroPoint = 720; }},
        {"tilt zero point -181", [](T_MACHINE& m) { m.tiltZeroPoint = -181; }},
        {"tilt zero point at the int limits",
         [](T_MACHINE& m) { m.tiltZeroPoint = INT_MIN; m.tiltRangeFrom = INT_MIN; m.tiltRangeTo = INT_MAX; }},
        {"reversed tilt and C ranges",
         [](T_MACHINE& m) { m.tiltRangeFrom = 100; m.tiltRangeTo = -100; m.cRangeFrom = 9; m.cRangeTo = -9; m.cLimited = 0; }},
        {"A axis, clockwise, huge spindle offset",
         [](T_MACHINE& m) { m.tiltAxisKind = 0; m.tiltDirection = 0; m.cDirection = 0; m.spindleOffset = -1e300; }},
        {"lathe letters and switches",
         [](T_MACHINE& m) { m.rLetter = 'A'; m.vLetter = 'Z'; m.latheZLetter = 'Q'; m.negateZ = m.reverseV = m.negateR = 1; }},
    };
    for (const auto& [what, set] : cases) {
        SCOPED_TRACE(what);
        T_MACHINE saved{};
        MarkBytes(saved, offsetof(T_MACHINE, reserved), sizeof saved, 11, 1);
        SetDefaultMachine(saved);
        MarkBytes(saved, 4 + 40, 84, 11, 1); // bytes after the header text's NUL
        set(saved);
        ExpectRoundTrip(MachineDef, saved, dir / "m.MAC", SaveMachineFile, LoadMachineFile, SaveDefaultMachine,
                        LoadDefaultMachine, WriteMachineToProject, ReadMachineFromProject, ResetMachine);
    }
}

TEST(RecordRoundTrip, PostProcessorOptionsLoadBackByteForByte)
{
    ScratchFolder dir;
    const std::pair<const char*, std::function<void(T_PPOPTIONS&)>> cases[] = {
        {"no extension, empty delimiters",
         [](T_PPOPTIONS& o) { o.extension[0] = 0; o.commentPrefix[0] = 0; o.commentSuffix[0] = 0; }},
        {"longest texts",
         [](T_PPOPTIONS& o) {
             std::strcpy(o.extension, "ngc.tap.9");
             std::memset(o.comment, 'c', sizeof o.comment - 1);
             o.comment[sizeof o.comment - 1] = 0;
             std::strcpy(o.commentPrefix, "; (((((((");
             std::strcpy(o.commentSuffix, "))))))) ;");
             o.askComment = 1;
         }},
        {"duration factor 0 and negative chord error",
         [](T_PPOPTIONS& o) { o.durationFactor = 0.0; o.maxChordError = -1.0; }},
        {"spaced diameter incremental output", [](T_PPOPTIONS& o) { o.compact = 0; o.radiusOutput = 0; o.incremental = 1; }},
        {"block step 0", [](T_PPOPTIONS& o) { o.blockNumbers = 1; o.blockStep = 0; }},
        {"block step negative", [](T_PPOPTIONS& o) { o.blockNumbers = 1; o.blockStep = -10; }},
        {"block start negative", [](T_PPOPTIONS& o) { o.blockNumbers = 1; o.blockStart = -1; }},
        {"block limit below the start", [](T_PPOPTIONS& o) { o.blockNumbers = 1; o.blockStart = 100; o.blockLimit = 50; }},
        {"block numbers at the int limits",
         [](T_PPOPTIONS& o) { o.blockNumbers = 1; o.blockStep = INT_MAX; o.blockStart = INT_MIN; o.blockLimit = INT_MAX; }},
    };
    for (const auto& [what, set] : cases) {
        SCOPED_TRACE(what);
        T_PPOPTIONS saved{};
        MarkBytes(saved, offsetof(T_PPOPTIONS, reserved), sizeof saved, 11, 1);
        SetDefaultPostOptions(saved);
        set(saved);
        ExpectRoundTrip(PostOptions, saved, dir / "o.PPO", SavePostOptionsFile, LoadOptionsFile,
                        SaveDefaultPostOptions, LoadDefaultPostOptions, WritePostOptionsToProject,
                        ReadPostOptionsFromProject, ResetOptions);
    }
}
