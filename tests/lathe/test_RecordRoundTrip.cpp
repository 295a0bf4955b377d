// Every record of this library that the program saves (tool, strategy, supports), with valid but
// unusual values, loads back byte for byte: from its own file, from the default file and from a
// project block. Values the dialogs never write but the computation handles (reversed ranges, a
// tool letter of no known type, an unread saw axis, another version text in a project) must not
// make a saved job impossible to reopen.

#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"

#include "core/Reg.h"
#include "lathe/RecordFile.h"
#include "tests/lathe/RecordTestKit.h"
#include "tests/support/ScriptedUserInterface.h"

#include <functional>
#include <memory>

namespace {

// Puts records with odd but valid values through save and load and compares them as raw bytes, so
// a field that is dropped, corrected or reset shows up. Tables of cases supply a label and a
// function that edits a prepared record; the builders mark the reserved bytes first and apply the
// edit last. Tools and strategies go through their own file and the default file, then a project
// block; a case with sameVersion false skips straight to the block. Supports have only the block.
// The strategy and support tests work on the globals Strategy and Support, which must be reset
// between writing and reading.
struct ToolCase {
    const char* what;
    std::function<void(Cnc&)> set;
    bool sameVersion = true; // false: only a project block may carry another version text
};

// The edits run on a newly constructed tool, so fields a row does not name keep their constructor
// values.
std::vector<ToolCase> UnusualTools()
{
    return {
        {"saw axis never set", [](Cnc& c) { c.sawAxis = 0; }},
        {"saw axis of an old file", [](Cnc& c) { c.sawAxis = 'q'; }},
        {"tool letter of no known type", [](Cnc& c) { c.toolType = 'Q'; }},
        {"saw along 45 degrees", [](Cnc& c) { c.toolType = 'S'; c.sawAngle = 45.0; c.sawWidth = 0.01; }},
        {"core drill of depth 0", [](Cnc& c) { c.toolType = 'C'; c.secondRadius = 0.001; c.drillDepth = 0.0; }},
        {"undersize cut, tiny feeds, heights 0",
         [](Cnc& c) {
             c.materialLeft = -4.999;
             c.feedTangential = c.feedRadial = c.feedPlunge = 1e-6;
             c.startHeight = c.safetyHeight = c.stopRadius = 0.0;
         }},
        {"box rawstock, 5-axis saw, gouge on",
         [](Cnc& c) {
             c.toolType = 'S';
             c.boxStock = 1;
             c.addX = 1e6;
             c.fiveAxisOutput = 1;
             c.pivotToSaw = 1e-3;
             c.gougeCheck = 1;
             c.gougeHeight = c.gougeLength = c.gougeWidth = 1e-3;
         }},
        {"full texts",
         [](Cnc& c) {
             // Fills all but the last byte, which holds the terminator: the longest text the field
             // can take.
             std::memset(c.headText, 'H', sizeof c.headText - 1);
             c.headText[sizeof c.headText - 1] = 0;
             std::memset(c.tailText, 'T', sizeof c.tailText - 1);
             c.tailText[sizeof c.tailText - 1] = 0;
         }},
        {"another version", [](Cnc& c) { std::strcpy(c.header, "\nVelmarix (C) 1989-2012 - CNC-file Version 8.0\n"); },
         false},
    };
}

// Kept on the heap because the record is more than 42968 bytes long.
std::unique_ptr<Cnc> UnusualTool(const ToolCase& t)
{
    auto c = std::make_unique<Cnc>();
    MarkBytes(*c, 42968, sizeof(PARM), 7, 3); // the last reserved bytes
    c->reserved42883[1] = 0xa5;
    // Runs after the marking, so a case has the last word on any byte it sets.
    t.set(*c);
    return c;
}

// Here sameVersion also decides the result expected from the project read: 0 when true, 1 when
// false.
struct StrategyCase {
    const char* what;
    std::function<void(T_STRATEGY&)> set;
    bool sameVersion = true;
};

// The first rows switch allV, allZ or spiralAllZ off along with the reversed range. The row kept
// under 'all' leaves those flags at their defaults and changes only the limits.
std::vector<StrategyCase> UnusualStrategies()
{
    return {
        {"V range reversed", [](T_STRATEGY& s) { s.allV = 0; s.vStart = 1.5; s.vEnd = 0.5; }},
        {"Z range reversed", [](T_STRATEGY& s) { s.allZ = 0; s.zStart = 80.0; s.zEnd = -10.0; }},
        {"spiral range reversed",
         [](T_STRATEGY& s) { s.direction = MS_SPIRAL; s.spiralAllZ = 0; s.spiralZStart = 6.0; s.spiralZEnd = 5.0; }},
        {"reversed ranges kept under 'all'",
         [](T_STRATEGY& s) { s.vStart = 6.0; s.vEnd = -6.0; s.zStart = 1e9; s.zEnd = -1e9; }},
        {"spiral layers with a spiral depth of 0",
         [](T_STRATEGY& s) { s.spiralLayers = 1; s.layerDepth = 2.0; s.spiralLayerDepth = 0.0; }},
        {"no pattern, turn limit below 2",
         [](T_STRATEGY& s) { s.direction = MS_NO_PATTERN; s.limitRotation = 1; s.maxRotations = -5; }},
        {"tiny steps", [](T_STRATEGY& s) { s.stepAlong = 1e-9; s.stepAcross = 1e-300; }},
        {"full layer text",
         [](T_STRATEGY& s) {
             std::memset(s.layerText, 'L', sizeof s.layerText - 1);
             s.layerText[sizeof s.layerText - 1] = 0;
         }},
        {"another version",
         [](T_STRATEGY& s) {
             // strcpy stops at its terminator, so bytes of a longer earlier header may remain
             // behind it. The comparison covers them too.
             std::strcpy(s.header, "\nVelmarix (C) 1989-2006 - Lathe Machining Strategy file Version 3.0\n");
         },
         false},
    };
}

T_STRATEGY UnusualStrategy(const StrategyCase& c)
{
    // Zeroed before the defaults are set, so bytes that SetDefaultStrategy might not write still
    // have a known value for the byte comparison.
    T_STRATEGY s{};
    SetDefaultStrategy(s);
    // Marks from reserved1218 to the end of the record, so a load that stops early or clears the
    // tail is noticed.
    MarkBytes(s, offsetof(T_STRATEGY, reserved1218), sizeof s, 7, 3);
    c.set(s);
    return s;
}

// These edits start from a zeroed record, not from defaults; the row with both off therefore needs
// no edit at all.
std::vector<std::pair<const char*, std::function<void(T_SUPPORT&)>>> UnusualSupports()
{
    return {
        {"both off", [](T_SUPPORT&) {}},
        {"both on, radius 0 and lengths 0",
         [](T_SUPPORT& s) {
             s.upper.on = s.lower.on = 1;
             s.upper.radius = s.upper.inside = s.upper.outside = 0.0;
             s.lower.radius = 0.05;
         }},
        {"ends far away, huge sizes",
         [](T_SUPPORT& s) {
             s.upper.on = 1;
             s.upper.radius = 1e12;
             s.upper.zLow = -1e300;
             s.upper.zHigh = -2e300; // stale ends of an earlier scan, recomputed before use
             s.lower.reserved = -1;
         }},
    };
}

} // namespace

TEST(RecordRoundTrip, ToolFileAndProjectBlockLoadBackByteForByte)
{
    ScratchFolder dir;
    for (const ToolCase& t : UnusualTools()) {
        SCOPED_TRACE(t.what);
        // A new one for each case, so a message is reported under the case that caused it.
        ScriptedUserInterface ui;
        auto saved = UnusualTool(t);
        if (t.sameVersion) {
            ASSERT_EQ(saved->SaveFile(dir / "t.CNC"), 0);
            // The file must be the bare PARM record with nothing before or after it. BytesOf<PARM>
            // takes only that part of the Cnc object.
            EXPECT_EQ(ReadAll(dir / "t.CNC"), BytesOf<PARM>(*saved));
            // A separate object, so no value can survive from the saved one.
            Cnc loaded;
            ASSERT_EQ(loaded.LoadFile(dir / "t.CNC"), 0);
            EXPECT_EQ(BytesOf<PARM>(loaded), BytesOf<PARM>(*saved));

            ASSERT_EQ(saved->SaveDefaultFile(), 0);
            Cnc byDefault;
            byDefault.LoadDefaultFile();
            EXPECT_EQ(BytesOf<PARM>(byDefault), BytesOf<PARM>(*saved));
        }
        // The project block names the tool as coming from the project; every other byte stays.
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(saved->WriteToProject(f), 0);
        std::rewind(f);
        Cnc fromProject;
        // Also 0 for the case with another version text, unlike the strategy block, which reports
        // 1 for it.
        EXPECT_EQ(fromProject.ReadFromProject(f), 0);
        // The read must stop exactly at the end of its record, since in a project file the next
        // block starts there.
        EXPECT_EQ(std::ftell(f), static_cast<long>(sizeof(PARM)));
        std::fclose(f);
        // Changed only after the block is written, and in the expected record, so that the
        // comparison can still cover every byte including the name.
        CopyTextField(KL_FIELD(saved->fileName), CNC_FROM_PROJECT);
        EXPECT_EQ(BytesOf<PARM>(fromProject), BytesOf<PARM>(*saved));
        EXPECT_TRUE(ui.Messages().empty());
    }
}

TEST(RecordRoundTrip, StrategyFileAndProjectBlockLoadBackByteForByte)
{
    ScratchFolder dir;
    // Emptied before and after the test, so that stored settings neither steer the default load
    // nor reach other tests.
    RegClear();
    for (const StrategyCase& c : UnusualStrategies()) {
        SCOPED_TRACE(c.what);
        ScriptedUserInterface ui;
        const T_STRATEGY saved = UnusualStrategy(c);
        if (c.sameVersion) {
            std::string name;
            ASSERT_EQ(SaveStrategyFile(saved, dir / "s.MS", name), 0);
            EXPECT_EQ(ReadAll(dir / "s.MS"), BytesOf(saved));
            T_STRATEGY loaded{};
            ASSERT_EQ(LoadStrategyFile(loaded, dir / "s.MS", name), 0);
            EXPECT_EQ(BytesOf(loaded), BytesOf(saved));

            // LoadDefaultStrategy takes no path; it has to find the file under this name in the
            // scratch folder.
            ASSERT_EQ(SaveStrategyFile(saved, dir / "KivoLathe.MS", name), 0);
            // Resets the global first; otherwise a load that did nothing could pass on values from
            // an earlier step.
            SetDefaultStrategy(Strategy);
            LoadDefaultStrategy();
            EXPECT_EQ(BytesOf(Strategy), BytesOf(saved));
            EXPECT_EQ(strategyName, "KivoLathe.MS");
        }
        // A block of another version text is taken as it is; its result says so (1), silently.
        Strategy = saved;
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(WriteStrategyToProject(f), 0);
        std::rewind(f);
        // WriteStrategyToProject took its data from the global, so the global must be overwritten
        // before the read can prove anything.
        SetDefaultStrategy(Strategy);
        // A marker that shows the read sets the name, even when it returns 1.
        strategyName = "before";
        EXPECT_EQ(ReadStrategyFromProject(f), c.sameVersion ? 0 : 1);
        EXPECT_EQ(std::ftell(f), static_cast<long>(sizeof(T_STRATEGY)));
        std::fclose(f);
        EXPECT_EQ(BytesOf(Strategy), BytesOf(saved));
        EXPECT_EQ(strategyName, "From LPJ-File");
        EXPECT_TRUE(ui.Messages().empty());
    }
    RegClear();
}

TEST(RecordRoundTrip, SupportBlockLoadsBackByteForByte)
{
    ScriptedUserInterface ui;
    // The test overwrites this global, so its value is kept here and put back at the end.
    const T_SUPPORT before = Support;
    for (const auto& [what, set] : UnusualSupports()) {
        SCOPED_TRACE(what);
        T_SUPPORT saved{};
        // In the row with both supports off, these marks are what tells a real load from an
        // untouched zeroed record.
        MarkBytes(saved, offsetof(T_SUPPORT, reserved), sizeof saved, 7, 3);
        set(saved);
        Support = saved;
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(WriteSupportToProject(f), 0);
        std::rewind(f);
        // Cleared between writing and reading, so equal bytes must come from the file.
        Support = T_SUPPORT{};
        EXPECT_EQ(ReadSupportFromProject(f), 0);
        std::fclose(f);
        EXPECT_EQ(BytesOf(Support), BytesOf(saved));
    }
    // Checked once after the loop, because one user interface serves all the cases here.
    EXPECT_TRUE(ui.Messages().empty());
    Support = before;
}
