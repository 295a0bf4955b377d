#pragma once
// The NC program writer: turns the calculated tool path into the NC program for the machine's
// controller. The main window runs it in three calls, stopping at the first that fails:
//
//   OpenNcProgram     head: the tool record's header text, the comment line, the unit line
//   PostProcessToolPath   one block for every move of the path
//   CloseNcProgram    the tool record's tail text; the report lines
//
// The program is written to a temporary file beside the target and renamed over it only when
// CloseNcProgram has written everything: a failed run leaves the old file (or none)
// and no partial program. Every failure has been reported when a call returns non-zero, and
// after it the writer is idle again (no further call is needed to clean up).
//
// Three move writers make the blocks: the spaced and the compact lathe writer (here) and the
// 5-axis writer (Fiveaxispostprocessor). They share the writer state below.
//
// Reads the machine definition (MachineDef), the post-processor options (PostOptions) and the
// display units (MetricUnits). GUI thread only.

#include "TriMesh/DPOLARf3.h"
#include "TriMesh/DistrVector.h"
#include "core/SafeFile.h"
#include "post/NcOutput.h"

#include <string>

class CTriangleMesh;
class Cnc;
struct T_STRATEGY;

// Lines for the main window's report, filled by CloseNcProgram: line 0 the tool-path length,
// line 1 the estimated milling duration.
struct T_REPORTLINES {
    static constexpr int MAX_LINES = 10;
    int count = 0;
    std::string lines[MAX_LINES];
};
extern T_REPORTLINES PostReportLines;

// Opens the NC program fileName for the tool path over mesh (null: a scan of radius 0) with the
// given strategy and tool record, and writes its head. 0 open; otherwise the error has been
// shown, no file was left behind, and the result is 1.
int OpenNcProgram(const CTriangleMesh* mesh, const T_STRATEGY& strategy, const Cnc& tool,
                  const std::string& fileName);
// Writes every move of the path. R and Z of every point are rounded to 2 decimals in place and
// stay so. 0 written. 1 when a write failed (reported); the program is then discarded. ESC does
// not stop the writing.
int PostProcessToolPath(DistrVector<DPOLARf3>& path);
// Writes the tail, puts the finished program in place of the target and fills PostReportLines.
// 0 done; otherwise the error has been shown, the program discarded, and the result is 1.
int CloseNcProgram();
// True between a successful OpenNcProgram and the end of the run.
bool IsNcProgramOpen();

// Fills the writer's feed factor table: for every 0.1 degree of descent angle the factor on
// the tangential feed that gives the radius of the ellipse with semi-axes tangential feed
// (along the path) and radial feed (towards the axis).
void BuildFeedTable(double radialFeed, double tangentialFeed);
// The feed (mm/min, whole) for a move from last to (R, V, Z), in tool-path values.
int FeedForMove(const DPOLARf3& last, double R, double V, double Z);
// Writes the strategy's between-layers text (carriage returns left out, a final line feed added).
void WriteLayerText();

// The tool-path length text of the report for L millimetres in the display units
// ("523 mm", "12.3 meter", "5'3\"", "11.99\"").
std::string PathLengthText(double mm);

// ---- Shared by the move writers ------------------------------------------------------------

using MoveWriter = void (*)(bool rapid, double R, double V, double Z);

struct NcWriterState {
    const CTriangleMesh* mesh = nullptr;
    const T_STRATEGY* strategy = nullptr;
    const Cnc* tool = nullptr;
    std::string fileName;
    bool open = false;
    CSafeFile safeFile;       // the temporary file of the program
    NcOutput out;

    double safeRadius = 0;
    MoveWriter moveWriter = nullptr;
    DPOLARf3 last{};          // last written point (V, R, Z in tool-path values)
    int feedInForce = 0;
    bool lastRapid = false;
    bool firstMove = true;
    int blockNumber = 0;
    double pathLength = 0;
    double millingTime = 0;   // minutes
    double feedTable[900] = {};

    // Options read once per program.
    bool metric = true;
    bool incremental = false;
    bool blockNumbers = false;
    int blockStep = 10, blockStart = 10, blockLimit = 50000;
    double feedTangential = 1000, feedRadial = 500, feedPlunge = 100;

    // The position the machine was last sent for each lathe axis, as output counts (hundredths
    // of mm or ten-thousandths of an inch, thousandths of a degree) in output signs. Incremental
    // words are differences of these, so rounding never adds up.
    double outR = 0, outV = 0, outZ = 0;
};
extern NcWriterState NcWriter;

// The next block number "N<n>", followed by a blank when spaced; nothing when numbers are off.
void PutBlockNumber(bool spaced);
// True when (R, V, Z) equals the last written point within 0.00001 in each.
bool SameAsLastWritten(double R, double V, double Z);
// The feed word "F<feed>" (inches: feed in inch per minute with one decimal).
void PutFeedWord(int feed);
// Adds a written block to the length and the time and makes (R, V, Z) the last written point.
void CountMove(bool rapid, int feed, double R, double V, double Z);
// Output counts: a length in display units rounded (mm to 2, inches to 4 decimals), an angle in
// degrees rounded to 3 decimals. Halves away from zero.
double LengthCount(double mm);
int LengthDecimals();
double DegreeCount(double degrees);
