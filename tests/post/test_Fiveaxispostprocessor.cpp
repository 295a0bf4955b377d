#include "post/Fiveaxispostprocessor.h"

#include "tests/post/NcTestKit.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace nctest;

namespace {

// A job for 5-axis output: milling tool with tool length 100 and pivot distance 180 (q = 280),
// chord tolerance 0.1, default machine (B axis, counter-clockwise, range -100 to 100).
struct FiveAxisJob : NcJob {
    FiveAxisJob()
    {
        tool.fiveAxisOutput = 1;
        tool.toolType = 'R';
        tool.toolLength = 100;
        tool.pivotToTool = 180;
        tool.arcTolerance = 0.1;
        PostOptions.compact = 1;
    }
};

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

TEST(FiveAxisOutput, TiltSidePlus90WithBlockNumbersAndASplitTurn)
{
    ScriptedUserInterface ui;
    FiveAxisJob job;
    TempFolder dir;
    PostOptions.blockNumbers = 1;
    DistrVector<DPOLARf3> path = FiveAxisPathB();
    ASSERT_EQ(job.Run(path, dir / "five.nc"), 0);
    EXPECT_EQ(ReadFileText(dir / "five.nc"), Expected("fiveaxis_tilt_plus90.nc"));
    EXPECT_EQ(FiveAxis.tiltSide, 90);
    EXPECT_EQ(dir.Count(), 1u);
}

TEST(FiveAxisOutput, TiltSideMinus90WithTiltKindAClockwiseCAndSpindleOffset)
{
    ScriptedUserInterface ui;
    FiveAxisJob job;
    TempFolder dir;
    MachineDef.tiltAxisKind = 0;  // A
    MachineDef.tiltLetter = 'A';
    MachineDef.cDirection = 0;    // clockwise: C 30 is written C-120
    MachineDef.tiltRangeTo = 80;  // +90 is out of reach
    MachineDef.spindleOffset = 5;
    DistrVector<DPOLARf3> path = FiveAxisPathB();
    ASSERT_EQ(job.Run(path, dir / "five.nc"), 0);
    EXPECT_EQ(ReadFileText(dir / "five.nc"), Expected("fiveaxis_tilt_minus90.nc"));
    EXPECT_EQ(FiveAxis.tiltSide, -90);
    EXPECT_DOUBLE_EQ(CAngleToMachine(30), -120);
}

TEST(FiveAxisOutput, ChordToleranceOfZeroOrLessCountsAsPointOne)
{
    for (double tolerance : {0.0, -1.0, std::nan("")}) {
        ScriptedUserInterface ui;
        FiveAxisJob job;
        TempFolder dir;
        PostOptions.blockNumbers = 1;
        job.tool.arcTolerance = tolerance;
        DistrVector<DPOLARf3> path = FiveAxisPathB();
        ASSERT_EQ(job.Run(path, dir / "five.nc"), 0);
        EXPECT_EQ(ReadFileText(dir / "five.nc"), Expected("fiveaxis_tilt_plus90.nc")) << tolerance;
    }
}

TEST(FiveAxisOutput, ChordsPerMoveAreCapped)
{
    ScriptedUserInterface ui;
    FiveAxisJob job;
    TempFolder dir;
    job.tool.arcTolerance = 1e-12; // would ask for about 1.8 million chords of a quarter turn
    DistrVector<DPOLARf3> path = MakePath({Pt(0, 10, 0, DP_PASS_START), Pt(90, 10, 0)});
    ASSERT_EQ(job.Run(path, dir / "five.nc"), 0);
    const std::vector<std::string> lines = Lines(ReadFileText(dir / "five.nc"));
    // Head 2, first block 3 lines, down to R 10, the chords' inner points, the turn's end,
    // the retract, tail 2.
    EXPECT_EQ(lines.size(), 2u + 3 + 1 + (MAX_CHORDS_PER_MOVE - 1) + 1 + 1 + 2);
    EXPECT_EQ(lines[lines.size() - 4], "X0C90"); // the end of the turn; Y is 290 already at the last chord
}

TEST(FiveAxisOutput, TurnsAtTheLargestRadiiGetNoMoreChordsThanTheirToleranceNeeds)
{
    // At a radius of 1e15 a turn of 1e-8 degrees bends by far less than the tolerance and needs
    // no chord; one of 1e-5 degrees needs dV / (2 sqrt(2 t / R)) of them (each with a sagitta
    // R dV^2 / 8 of at most t), and a whole degree more than the most a move gets. Every move goes
    // 100 along Z as well, so its chords are points of their own.
    const double R = 1e15 - 10, Z = 1e15 - 5000;
    for (double tolerance : {0.1, 1e-3}) {
        ScriptedUserInterface ui;
        FiveAxisJob job;
        TempFolder dir;
        job.tool.arcTolerance = tolerance;
        const double step = 2 * std::sqrt(2 * tolerance / R); // radians
        std::vector<DPOLARf3> points{Pt(0, R, Z, DP_PASS_START)};
        double V = 0.0;
        size_t most = 0;
        const int moves = 41;
        for (int i = 1; i <= moves; ++i) {
            const double turn = i == moves ? 1.0 : (i % 2 == 0 ? 1e-5 : 1e-8); // degrees
            V += turn;
            points.push_back(Pt(V, R, Z + 100.0 * i));
            const double chords = std::ceil(Deg(turn) / step * (1 + 1e-9));
            most += static_cast<size_t>(std::min(chords, double(MAX_CHORDS_PER_MOVE)));
        }
        DistrVector<DPOLARf3> path = MakePath(points);
        ASSERT_EQ(job.Run(path, dir / "five.nc"), 0) << tolerance;
        const std::vector<std::string> lines = Lines(ReadFileText(dir / "five.nc"));
        // Head 2, first block 3 lines, the blocks of the moves, the retract, tail 2.
        EXPECT_GE(lines.size(), 2u + 3 + moves + 1 + 2) << tolerance;
        EXPECT_LE(lines.size(), 2u + 3 + most + 1 + 2) << tolerance;
    }
}

TEST(FiveAxisOutput, EmptyPathWritesNoBlock)
{
    ScriptedUserInterface ui;
    FiveAxisJob job;
    TempFolder dir;
    DistrVector<DPOLARf3> path;
    ASSERT_EQ(job.Run(path, dir / "five.nc"), 0);
    EXPECT_EQ(ReadFileText(dir / "five.nc"), "%\nG21 (METRIC)\nM30\n%\n");
}

TEST(FiveAxisOutput, LastPointIsWrittenByCloseAsARapid)
{
    ScriptedUserInterface ui;
    FiveAxisJob job;
    TempFolder dir;
    DistrVector<DPOLARf3> path = MakePath({Pt(0, 10, 0, DP_PASS_START), Pt(0, 10, 5)});
    ASSERT_EQ(OpenNcProgram(&job.mesh, job.strategy, job.tool, dir / "five.nc"), 0);
    ASSERT_EQ(PostProcessToolPath(path), 0);
    // The retract over the last point is held until the program is closed.
    ASSERT_EQ(CloseNcProgram(), 0);
    EXPECT_EQ(ReadFileText(dir / "five.nc"), "%\nG21 (METRIC)\n"
                                             "G0X305Y0\nG0C0B90\nG0Z0\n"
                                             "G0X290\n"
                                             "G1Z5F1000\n"
                                             "G0X305\n"
                                             "M30\n%\n");
}

TEST(FiveAxisOutput, SawAlongZWithZeroOffsetTurnsToTheSideOfItsPivot)
{
    ScriptedUserInterface ui;
    FiveAxisJob job;
    TempFolder dir;
    job.tool.toolType = 'S';
    job.tool.toolRadius = 50; // blade radius
    job.tool.sawWidth = 4;
    job.tool.pivotToSaw = 200; // d = 202
    job.strategy.direction = 1;
    DistrVector<DPOLARf3> path = MakePath({Pt(0, 10, 0, DP_PASS_START)});
    ASSERT_EQ(job.Run(path, dir / "saw.nc"), 0);
    const std::vector<std::string> lines = Lines(ReadFileText(dir / "saw.nc"));
    ASSERT_GE(lines.size(), 5u);
    // Pivot P + rs A + d B at (25 + 50, 202), C turned by +90 with it.
    EXPECT_EQ(lines[2], "G0X75Y202");
    EXPECT_EQ(lines[3], "G0C90B90");
    EXPECT_EQ(lines[4], "G0Z0");
}

TEST(FiveAxisOutput, SetUpRefusals)
{
    struct Case {
        const char* message;
        void (*arrange)(FiveAxisJob&);
    } cases[] = {
        {"Not possible to Saw along Z with Saw Cover mounted!",
         [](FiveAxisJob& j) {
             j.tool.toolType = 'S';
             j.strategy.direction = 1;
             MachineDef.sawCover = 90;
         }},
        {"Tilt axis out of range",
         [](FiveAxisJob&) {
             MachineDef.tiltRangeFrom = -80;
             MachineDef.tiltRangeTo = 80;
         }},
    };
    for (const Case& c : cases) {
        ScriptedUserInterface ui;
        FiveAxisJob job;
        TempFolder dir;
        const std::string target = dir / "five.nc";
        WriteFileText(target, "OLD PROGRAM\n");
        c.arrange(job);
        ui.ExpectMessage(c.message);
        EXPECT_EQ(OpenNcProgram(&job.mesh, job.strategy, job.tool, target), 1) << c.message;
        EXPECT_FALSE(IsNcProgramOpen());
        EXPECT_EQ(ReadFileText(target), "OLD PROGRAM\n");
        EXPECT_EQ(dir.Count(), 1u);
    }
}

// A pivot far out (X 1e15 + 280, Z 1e16 and -9.99e14 mm) is written in plain decimals, digit for
// digit.
TEST(FiveAxisOutput, NumbersFarOutAreWrittenAsPlainDecimals)
{
    ScriptedUserInterface ui;
    FiveAxisJob job;
    TempFolder dir;
    DistrVector<DPOLARf3> path = MakePath({Pt(0, 1e15, 1e16, DP_PASS_START), Pt(0, 1e15, -9.99e14)});
    ASSERT_EQ(job.Run(path, dir / "far.nc"), 0);
    EXPECT_EQ(ReadFileText(dir / "far.nc"), "%\nG21 (METRIC)\n"
                                            "G0X305Y0\nG0C0B90\nG0Z10000000000000000\n"
                                            "G0X1000000000000280\n"
                                            "G1Z-999000000000000F1000\n"
                                            "G0X305\n"
                                            "M30\n%\n");
    EXPECT_TRUE(ui.Messages().empty());
}
