#include "post/Lathepostprocessor.h"

#include "tests/post/NcTestKit.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <cstdlib>
#include <sstream>

using namespace nctest;

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

} // namespace

// ---- Whole programs against files worked out by hand ----

TEST(LathePostProcessor, SpacedMillimetresWithBlockNumbersCommentAndLayerText)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    PostOptions.blockNumbers = 1;
    PostOptions.askComment = 1;
    std::strcpy(PostOptions.comment, "vase (first)\ntry");
    PostOptions.durationFactor = 1500;
    job.strategy.layers = 1;
    job.SetLayerText("(NEXT LAYER)\r\n");
    job.SetHead("%\r\nO0001");
    DistrVector<DPOLARf3> path = LathePathA();

    ASSERT_EQ(job.Run(path, dir / "part.nc"), 0);
    EXPECT_EQ(ReadFileText(dir / "part.nc"), Expected("lathe_spaced_mm.nc"));
    EXPECT_EQ(dir.Count(), 1u); // no temporary file left

    // Length 5 + 8 x 10deg + 10 + rapid link + 2 + 7 x 10deg + rapid link = 35.37 mm; time
    // 0.036571 min x 1500.
    ASSERT_EQ(PostReportLines.count, 2);
    EXPECT_EQ(PostReportLines.lines[0], "Tool path length is 35 mm");
    EXPECT_EQ(PostReportLines.lines[1], "Milling duration  54 min");
    EXPECT_EQ(static_cast<int>(PostOptions.radiusOutput), 1);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST(LathePostProcessor, CompactInchesNegatedAxesAndReversedV)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    MetricUnits = false;
    PostOptions.compact = 1;
    MachineDef.negateR = 1;
    MachineDef.negateZ = 1;
    MachineDef.reverseV = 1;
    job.strategy.layers = 1;
    job.SetLayerText("(NEXT LAYER)");
    job.SetHead("%\r\nO0001\r\n");
    DistrVector<DPOLARf3> path = LathePathA();
    const DistrVector<DPOLARf3> before = LathePathA();

    ASSERT_EQ(job.Run(path, dir / "part.nc"), 0);
    // The plunge keeps the plunge feed (F3.9) although R is written negated.
    EXPECT_EQ(ReadFileText(dir / "part.nc"), Expected("lathe_compact_inch_negated.nc"));

    // V is back as it was; R and Z stay rounded to 2 decimals.
    for (int i = 0; i < path.Size(); ++i) {
        const DPOLARf3 now = path[i], was = before[i]; // packed: compared by value
        EXPECT_EQ(double(now.V), double(was.V)) << i;
        EXPECT_EQ(double(now.R), std::round(was.R * 100) / 100) << i;
        EXPECT_EQ(double(now.Z), std::round(was.Z * 100) / 100) << i;
    }
    const double r4 = path[4].R;
    EXPECT_EQ(r4, 7.5);
    // 35.37 mm = 1.39 inches.
    EXPECT_EQ(PostReportLines.lines[0], "Tool path length is 1.39\"");
}

TEST(LathePostProcessor, CompactIncrementalWithWrappingBlockNumbers)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    PostOptions.compact = 1;
    PostOptions.incremental = 1;
    PostOptions.blockNumbers = 1;
    PostOptions.blockLimit = 60; // 10 20 30 40 50 10 ...
    job.strategy.layers = 1;
    job.SetLayerText("(NEXT LAYER)");
    job.SetHead("");
    job.SetTail("M30");
    DistrVector<DPOLARf3> path = LathePathA();

    ASSERT_EQ(job.Run(path, dir / "part.nc"), 0);
    EXPECT_EQ(ReadFileText(dir / "part.nc"), Expected("lathe_compact_incremental_wrap.nc"));
}

TEST(LathePostProcessor, EmptyPathWritesHeadAndTailOnly)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    DistrVector<DPOLARf3> path;
    ASSERT_EQ(job.Run(path, dir / "empty.nc"), 0);
    EXPECT_EQ(ReadFileText(dir / "empty.nc"), "%\nG21 (METRIC)\nM30\n%\n");
    EXPECT_EQ(PostReportLines.lines[0], "Tool path length is 0 mm");
}

TEST(LathePostProcessor, OnePointPassAndFeedChangeOfExactlyTen)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    job.tool.feedPlunge = 990; // a plunge after a tangential cut changes the feed by exactly 10
    DistrVector<DPOLARf3> path = MakePath({Pt(0, 10, 0, DP_PASS_START), Pt(0, 10, 4), Pt(0, 9, 4),
                                           Pt(90, 5, 2, DP_PASS_START)});
    ASSERT_EQ(job.Run(path, dir / "p.nc"), 0);
    EXPECT_EQ(ReadFileText(dir / "p.nc"), "%\nG21 (METRIC)\n"
                                          "G0 Z25A0X0\n"
                                          "G0 Z10\n"
                                          "F1000\n"
                                          "G1 X4\n"
                                          "G1 Z9\n"
                                          "G0 Z25\n"
                                          "G0 A90X2\n"
                                          "G0 Z5\n"
                                          "G0 Z25\n"
                                          "M30\n%\n");
}

// ---- Feeds ----

TEST(LathePostProcessor, FeedFollowsTheCutDirectionAlsoWithNegatedR)
{
    ScriptedUserInterface ui;
    for (int negate = 0; negate <= 1; ++negate) {
        NcJob job;
        TempFolder dir;
        MachineDef.negateR = static_cast<uint8_t>(negate);
        // Down 45 degrees (632), straight in (plunge 100), out again (tangential 1000).
        DistrVector<DPOLARf3> path =
            MakePath({Pt(0, 10, 0, DP_PASS_START), Pt(0, 8, 2), Pt(0, 6, 2), Pt(0, 9, 2)});
        ASSERT_EQ(job.Run(path, dir / "f.nc"), 0);
        std::vector<std::string> feeds;
        for (const std::string& l : Lines(ReadFileText(dir / "f.nc")))
            if (!l.empty() && l[0] == 'F')
                feeds.push_back(l);
        EXPECT_EQ(feeds, (std::vector<std::string>{"F632", "F100", "F1000"})) << "negate R " << negate;
    }
}

TEST(LathePostProcessor, FeedForMoveFollowsTheEllipseOfFeeds)
{
    NcJob job;
    TempFolder dir;
    ScriptedUserInterface ui;
    ASSERT_EQ(OpenNcProgram(&job.mesh, job.strategy, job.tool, dir / "x.nc"), 0);
    BuildFeedTable(500, 1000);
    const DPOLARf3 last = Pt(0, 10, 0);
    EXPECT_EQ(FeedForMove(last, 10, 0, 5), 1000);              // level
    EXPECT_EQ(FeedForMove(last, 12, 0, 0), 1000);              // away from the axis
    EXPECT_EQ(FeedForMove(last, 8, 0.000005, 0.000005), 100);  // straight towards it
    EXPECT_EQ(FeedForMove(last, 8, 0, 2), 632);                // 45 degrees: 500000 / sqrt(625000)
    EXPECT_EQ(FeedForMove(last, 9.5, 0, 10), 996);             // 2.9 degrees
    EXPECT_EQ(FeedForMove(last, 0, 0, 1e-9), 100);             // within 0.00001: plunge
    EXPECT_EQ(FeedForMove(last, 9, 0, 1e-3), 500);             // 89.94 degrees: the last entry, 899
    EXPECT_EQ(FeedForMove(last, 9, 0, 1e-4), 1000);            // 89.994 degrees: index 900 is tangential
    EXPECT_EQ(CloseNcProgram(), 0);
}

// ---- Texts ----

TEST(LathePostProcessor, CommentStaysBetweenItsDelimiters)
{
    struct Case {
        const char* prefix;
        const char* suffix;
        const char* comment;
        const char* line; // expected comment line (after the head "%"), null: no comment line
    } cases[] = {
        {"(", ")", "plain", "(plain)"},
        {"(", ")", "a) G0 X0 (b", "(a G0 X0 b)"},
        {"(", ")", "one\r\ntwo\nthree", "(one  two three)"},
        {";", "", "x;y", ";xy"},
        {"(MSG,", ")", "Mind, the gap", "(MSG,Mind the gap)"},
        {"(", ")", "()", nullptr},
    };
    for (const Case& c : cases) {
        ScriptedUserInterface ui;
        NcJob job;
        TempFolder dir;
        PostOptions.askComment = 1;
        std::strcpy(PostOptions.commentPrefix, c.prefix);
        std::strcpy(PostOptions.commentSuffix, c.suffix);
        std::strcpy(PostOptions.comment, c.comment);
        DistrVector<DPOLARf3> path;
        ASSERT_EQ(job.Run(path, dir / "c.nc"), 0);
        const std::vector<std::string> lines = Lines(ReadFileText(dir / "c.nc"));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "%") << c.comment;
        if (c.line)
            EXPECT_EQ(lines[1], c.line) << c.comment;
        else
            EXPECT_EQ(lines[1], "G21 (METRIC)") << c.comment;
    }
}

TEST(LathePostProcessor, HeaderTextComesBeforeTheComment)
{
    // A controller refuses a program whose "%" start follows anything, a comment included: the
    // header text is the program's first line, the comment comes after it, then the units.
    struct Case {
        const char* head;
        const char* start; // the program's first lines, up to the unit line
    } cases[] = {
        {"%", "%\n(part 7)\nG21 (METRIC)\n"},
        {"%\r\nO0001\r\n", "%\nO0001\n(part 7)\nG21 (METRIC)\n"},
        {"%\nG17 G40", "%\nG17 G40\n(part 7)\nG21 (METRIC)\n"},
        {"", "\n(part 7)\nG21 (METRIC)\n"},
    };
    for (const Case& c : cases) {
        ScriptedUserInterface ui;
        NcJob job;
        TempFolder dir;
        PostOptions.askComment = 1;
        std::strcpy(PostOptions.comment, "part 7");
        job.SetHead(c.head);
        DistrVector<DPOLARf3> path = MakePath({Pt(0, 10, 0, DP_PASS_START), Pt(0, 10, 5)});
        ASSERT_EQ(job.Run(path, dir / "h.nc"), 0);
        const std::string text = ReadFileText(dir / "h.nc");
        EXPECT_EQ(text.substr(0, std::strlen(c.start)), c.start) << c.head;
        EXPECT_EQ(text.find("(part 7)"), text.rfind("(part 7)")) << c.head; // written once
    }
}

TEST(LathePostProcessor, CommentOnlyWhenAskedFor)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    std::strcpy(PostOptions.comment, "kept but not asked");
    job.SetHead("");
    DistrVector<DPOLARf3> path;
    ASSERT_EQ(job.Run(path, dir / "c.nc"), 0);
    EXPECT_EQ(ReadFileText(dir / "c.nc"), "\nG21 (METRIC)\nM30\n%\n");
}

TEST(LathePostProcessor, PathLengthTexts)
{
    struct Case {
        bool metric;
        double mm;
        const char* text;
    } cases[] = {
        {true, 523.4, "523 mm"},
        {true, 999.6, "1000 mm"},
        {true, 1049, "1 meter"},
        {true, 12345, "12.3 meter"},
        {false, 11.994 / 0.0393700787, "11.99\""},
        {false, 24.5 / 0.0393700787, "2'"},
        {false, 63.5 / 0.0393700787, "5'3\""},
    };
    const bool saved = MetricUnits;
    for (const Case& c : cases) {
        MetricUnits = c.metric;
        EXPECT_EQ(PathLengthText(c.mm), c.text) << c.mm;
    }
    MetricUnits = saved;
}

TEST(LathePostProcessor, DurationFactorOfZeroCountsAsOneAndIsStored)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    PostOptions.durationFactor = 0;
    job.tool.feedTangential = 10; // 150 mm at 10 mm/min: 15 minutes
    DistrVector<DPOLARf3> path = MakePath({Pt(0, 10, 0, DP_PASS_START), Pt(0, 10, 150)});
    ASSERT_EQ(job.Run(path, dir / "d.nc"), 0);
    const double factor = PostOptions.durationFactor; // packed: by value
    EXPECT_EQ(factor, 1.0);
    EXPECT_EQ(PostReportLines.lines[0], "Tool path length is 150 mm");
    EXPECT_EQ(PostReportLines.lines[1], "Milling duration  15 min");
}

// ---- Incremental output never drifts ----

// Follows a lathe program the way a controller does: G90/G91 switch between absolute and
// incremental words (modal), each word moves its axis. Positions in counts of the last decimal.
struct Follower {
    long long r = 0, v = 0, z = 0;
    bool incremental = false;
    void Block(const std::string& line)
    {
        std::size_t i = 0;
        while (i < line.size()) {
            const char letter = line[i++];
            std::size_t j = i;
            while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == '.' ||
                                       line[j] == '-'))
                ++j;
            const std::string number = line.substr(i, j - i);
            i = j;
            while (i < line.size() && line[i] == ' ')
                ++i;
            if (letter == 'G') {
                if (number == "90")
                    incremental = false;
                if (number == "91")
                    incremental = true;
                continue;
            }
            const double x = std::strtod(number.c_str(), nullptr);
            long long* axis = letter == 'Z' ? &r : letter == 'A' ? &v : letter == 'X' ? &z : nullptr;
            if (!axis)
                continue;
            const long long c = std::llround(x * (letter == 'A' ? 1000 : 100));
            *axis = incremental ? *axis + c : c;
        }
    }
};

TEST(LathePostProcessor, IncrementalSpiralReturnsExactlyToItsAbsoluteEnd)
{
    for (int compact = 0; compact <= 1; ++compact) {
        ScriptedUserInterface ui;
        NcJob job;
        TempFolder dir;
        PostOptions.incremental = 1;
        PostOptions.compact = static_cast<uint8_t>(compact);
        job.SetHead("");
        job.SetTail("");
        // 10,000 points of a spiral with steps that never fall on the output grid.
        DistrVector<DPOLARf3> path;
        for (int i = 0; i < 10000; ++i) {
            DPOLARf3 p{};
            p.V = i * 0.0123456789;
            p.R = 30 - i * 0.0010037;
            p.Z = i * 0.0137777;
            p.flags = i == 0 ? DP_PASS_START : 0;
            path.PushBack(p);
        }
        ASSERT_EQ(job.Run(path, dir / "s.nc"), 0);
        std::vector<std::string> lines = Lines(ReadFileText(dir / "s.nc"));
        // Drop the tail and the final retract (absolute) and follow every block up to the last cut.
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        ASSERT_GT(lines.size(), 3u);
        lines.pop_back();
        Follower f;
        for (std::size_t k = 2; k < lines.size(); ++k)
            f.Block(lines[k]);
        const DPOLARf3 end = path[9999];
        EXPECT_EQ(f.r, std::llround(end.R * 100)) << "compact " << compact;
        EXPECT_EQ(f.z, std::llround(end.Z * 100)) << "compact " << compact;
        const long long v = std::llround(end.V * 180 / std::numbers::pi * 1000);
        EXPECT_EQ(f.v, compact ? -v : v) << "compact " << compact;
        const std::string all = ReadFileText(dir / "s.nc");
        EXPECT_EQ(all.find("-0\n"), std::string::npos);
        EXPECT_EQ(all.find("-0X"), std::string::npos);
        EXPECT_EQ(all.find("-0A"), std::string::npos);
    }
}

// ---- Failures leave no partial NC file ----

TEST(LathePostProcessor, IncrementalWithFiveAxisOutputIsRefusedWithoutAFile)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    PostOptions.incremental = 1;
    job.tool.fiveAxisOutput = 1;
    ui.ExpectMessage("Incremental mode only possible by turning lathe, sorry");
    EXPECT_EQ(OpenNcProgram(&job.mesh, job.strategy, job.tool, dir / "i.nc"), 1);
    EXPECT_EQ(dir.Count(), 0u);
    EXPECT_FALSE(IsNcProgramOpen());
}

TEST(LathePostProcessor, FileThatCannotBeCreated)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    const std::string missing = dir / "no such folder/part.nc";
    ui.ExpectMessage("Can't open file \"" + missing + "\"");
    EXPECT_EQ(OpenNcProgram(&job.mesh, job.strategy, job.tool, missing), 1);
    // A folder is never replaced by a program.
    std::filesystem::create_directory(dir / "folder.nc");
    ui.ExpectMessage("\"" + (dir / "folder.nc") + "\" is not a regular file");
    EXPECT_EQ(OpenNcProgram(&job.mesh, job.strategy, job.tool, dir / "folder.nc"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.nc"));
    EXPECT_EQ(dir.Count(), 1u);
}

// A program goes only into a regular file: a folder, a pipe (whose open would wait for a reader),
// a device or a loop of links is refused with its own message before anything is opened, and
// the target stays as it was.
TEST(LathePostProcessor, TargetsThatAreNoRegularFileAreRefused)
{
    TempFolder dir;
    NotRegularTargets targets(dir.path, ".nc");
    targets.ExpectEachRefused([&](const NotRegularTargets::Target& t, ScriptedUserInterface&) {
        NcJob job;
        const int result = OpenNcProgram(&job.mesh, job.strategy, job.tool, t.path);
        EXPECT_FALSE(IsNcProgramOpen());
        EXPECT_EQ(dir.Count(), targets.Entries());
        return result;
    });
}

TEST(LathePostProcessor, WriteFailuresKeepTheOldProgram)
{
    // Where the disk fills up: in the head, among the blocks, or only when the tail is written.
    struct Case {
        const char* where;
        rlim_t limit;
        int points;
        int failingCall; // 0 open, 1 blocks, 2 close
    } cases[] = {
        {"head", 10, 2, 0},
        {"blocks", 4096, 200000, 1},
        {"tail", 200, 20, 2},
    };
    for (const Case& c : cases) {
        ScriptedUserInterface ui;
        NcJob job;
        TempFolder dir;
        const std::string target = dir / "part.nc";
        WriteFileText(target, "OLD PROGRAM\n");
        DistrVector<DPOLARf3> path;
        for (int i = 0; i < c.points; ++i)
            path.PushBack(Pt(i * 0.01, 10 + (i % 7) * 0.1, i * 0.01, i == 0 ? DP_PASS_START : 0));
        int results[3] = {-1, -1, -1};
        {
            FileSizeLimit limit(c.limit);
            ui.ExpectMessage("Can't write to file");
            results[0] = OpenNcProgram(&job.mesh, job.strategy, job.tool, target);
            if (results[0] == 0)
                results[1] = PostProcessToolPath(path);
            if (results[0] == 0 && results[1] == 0)
                results[2] = CloseNcProgram();
        }
        EXPECT_EQ(results[c.failingCall], 1) << c.where;
        for (int k = 0; k < c.failingCall; ++k)
            EXPECT_EQ(results[k], 0) << c.where;
        EXPECT_EQ(ReadFileText(target), "OLD PROGRAM\n") << c.where;
        EXPECT_EQ(dir.Count(), 1u) << c.where;
        EXPECT_FALSE(IsNcProgramOpen()) << c.where;
    }
}

TEST(LathePostProcessor, EscapeDoesNotStopTheWriting)
{
    // The progress steps keep the window alive but do not look at ESC: a stray ESC must neither
    // leave the old program in place nor throw the calculated path away.
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    PostOptions.blockNumbers = 1;
    PostOptions.askComment = 1;
    std::strcpy(PostOptions.comment, "vase (first)\ntry");
    job.strategy.layers = 1;
    job.SetLayerText("(NEXT LAYER)\r\n");
    job.SetHead("%\r\nO0001");
    const std::string target = dir / "part.nc";
    WriteFileText(target, "OLD PROGRAM\n");
    DistrVector<DPOLARf3> path = LathePathA();
    ASSERT_EQ(OpenNcProgram(&job.mesh, job.strategy, job.tool, target), 0);
    ui.QueueEscape(100);
    EXPECT_EQ(PostProcessToolPath(path), 0);
    EXPECT_EQ(CloseNcProgram(), 0);
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_FALSE(ui.ProgressVisible());
    EXPECT_EQ(ReadFileText(target), Expected("lathe_spaced_mm.nc"));
    EXPECT_EQ(dir.Count(), 1u);
    EXPECT_EQ(PostReportLines.count, 2);
}

TEST(LathePostProcessor, ProgressIsSteppedAboutAHundredTimes)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    DistrVector<DPOLARf3> path;
    for (int i = 0; i < 1000; ++i)
        path.PushBack(Pt(i * 0.1, 10, 0, i == 0 ? DP_PASS_START : 0));
    const int before = ui.PumpCount();
    ASSERT_EQ(job.Run(path, dir / "p.nc"), 0);
    // Every 11th point (1000 / 100 + 1) of 1000: 90 steps.
    EXPECT_EQ(ui.PumpCount() - before, 90);
    EXPECT_FALSE(ui.ProgressVisible());
}

TEST(LathePostProcessor, NoWordIsWrittenAsMinusZero)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    PostOptions.compact = 1;
    MachineDef.negateZ = 1;
    job.tool.safetyHeight = 5.001; // safe radius 10.001
    // V a hair below 0 (compact: +0.0003 degrees), Z -0.001 (rounds to -0); then a cut in to
    // R 0.004 (rounds to 0) at V a hair above 0 (compact: -0.0005 degrees, rounds to -0).
    DPOLARf3 a = Pt(0, 10, -0.001, DP_PASS_START);
    a.V = -5e-6;
    DPOLARf3 b = Pt(0, 0.004, 0.004);
    b.V = 8e-6;
    DistrVector<DPOLARf3> path = MakePath({a, b});
    ASSERT_EQ(job.Run(path, dir / "z.nc"), 0);
    EXPECT_EQ(ReadFileText(dir / "z.nc"), "%\nG21 (METRIC)\n"
                                          "G0Z10A0X0\n"
                                          "G0Z10\n"
                                          "G1Z0A0F1000\n"
                                          "G0Z10\n"
                                          "M30\n%\n");
}

TEST(LathePostProcessor, SafeRadiusOverBoxStock)
{
    ScriptedUserInterface ui;
    NcJob job;
    TempFolder dir;
    job.tool.boxStock = 1;
    job.tool.addX = 2;
    job.tool.addY = 4;
    job.tool.stockAllowance = 7; // not used for box stock
    // Box corner radius 5: sqrt((5 + 1)^2 + (5 + 2)^2) + 20 = 29.2195...
    DistrVector<DPOLARf3> path = MakePath({Pt(0, 10, 0, DP_PASS_START)});
    ASSERT_EQ(job.Run(path, dir / "b.nc"), 0);
    EXPECT_EQ(ReadFileText(dir / "b.nc"), "%\nG21 (METRIC)\nG0 Z29.22A0X0\nG0 Z10\nG0 Z29.22\nM30\n%\n");
}

// A program is never written with a number that is not finite: a point of the path that is not
// finite, a safe radius that is not, or finite positions whose output counts overflow (R near
// 1e308 in the lathe writers, and in the 5-axis writer, whose machine positions overflow). The
// writer refuses the program with its message: the old program stays and no temporary file is
// left. The same job with ordinary numbers is written.
TEST(LathePostProcessor, ANumberThatIsNotFiniteRefusesTheProgram)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        int writer; // 0 spaced, 1 compact, 2 five-axis
        double r, z;
        double safety;
        bool refused;
    } cases[] = {
        {"ordinary spaced", 0, 8, 5, 20, false},
        {"ordinary five-axis", 2, 8, 5, 20, false},
        {"infinite Z", 0, 8, inf, 20, true},
        {"NaN R compact", 1, nan, 5, 20, true},
        {"NaN R five-axis", 2, nan, 5, 20, true},
        {"infinite safe radius", 0, 8, 5, inf, true},
        {"R near the largest double", 0, 1e308, 5, 20, true},
        {"R near the largest double compact", 1, -1e308, 5, 20, true},
        {"R near the largest double five-axis", 2, 1e308, 5, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedUserInterface ui;
        NcJob job;
        job.tool.safetyHeight = c.safety;
        PostOptions.compact = c.writer == 1 ? 1 : 0;
        if (c.writer == 2) {
            job.tool.fiveAxisOutput = 1;
            job.tool.toolType = 'R';
            job.tool.toolLength = 100;
            job.tool.pivotToTool = 180;
            job.tool.arcTolerance = 0.1;
        }
        TempFolder dir;
        const std::string target = dir / "part.nc";
        WriteFileText(target, "OLD PROGRAM\n");
        DistrVector<DPOLARf3> path =
            MakePath({Pt(0, 10, 0, DP_PASS_START), Pt(5, c.r, c.z), Pt(10, 9, 1), Pt(40, 6, 20, DP_PASS_START)});
        if (c.refused)
            ui.ExpectMessage("was not written: a position of the tool path or the safe radius is not a finite number");
        const int result = job.Run(path, target);
        EXPECT_FALSE(IsNcProgramOpen());
        EXPECT_EQ(dir.Count(), 1u); // no temporary file beside it
        const std::string text = ReadFileText(target);
        if (c.refused) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(text, "OLD PROGRAM\n");
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(ui.Messages().empty());
        EXPECT_NE(text, "OLD PROGRAM\n");
        for (const char* bad : {"INF", "inf", "NAN", "nan", "E+", "e+"})
            EXPECT_EQ(text.find(bad), std::string::npos) << bad;
    }
}

// Positions far out (R 1e15, Z 1e16 and -9.99e14 mm) and small ones (0.01) are written as plain
// decimals, digit for digit: a controller reads an "E" as a word of its own and refuses the
// program.
TEST(LathePostProcessor, NumbersFarOutAreWrittenAsPlainDecimals)
{
    struct Case {
        const char* what;
        bool compact;
        bool blockNumbers;
        const char* expected;
    } cases[] = {
        {"spaced", false, false,
         "%\nG21 (METRIC)\n"
         "G0 Z25A0X-999000000000000\n"
         "G0 Z1000000000000000\n"
         "F1000\n"
         "G1 X10000000000000000\n"
         "G1 A90\n"
         "F100\n"
         "G1 Z0.01\n"
         "G0 Z25\n"
         "M30\n%\n"},
        {"compact, numbered", true, true,
         "%\nG21 (METRIC)\n"
         "N10G0Z25A0X-999000000000000\n"
         "N20G0Z1000000000000000\n"
         "N30G1X10000000000000000F1000\n"
         "N40A-90\n"
         "N50Z0.01F100\n"
         "N60G0Z25\n"
         "M30\n%\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedUserInterface ui;
        NcJob job;
        TempFolder dir;
        PostOptions.compact = c.compact;
        PostOptions.blockNumbers = c.blockNumbers;
        DistrVector<DPOLARf3> path = MakePath({Pt(0, 1e15, -9.99e14, DP_PASS_START), Pt(0, 1e15, 1e16),
                                               Pt(90, 1e15, 1e16), Pt(90, 0.01, 1e16)});
        ASSERT_EQ(job.Run(path, dir / "far.nc"), 0);
        EXPECT_EQ(ReadFileText(dir / "far.nc"), c.expected);
        EXPECT_TRUE(ui.Messages().empty());
    }
}
