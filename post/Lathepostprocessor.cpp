#include "post/Lathepostprocessor.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/ToolPathHelpers.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "core/Units.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "post/Fiveaxispostprocessor.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>
#include <vector>

T_REPORTLINES PostReportLines;
NcWriterState NcWriter;

namespace {

constexpr double kUnset = -987654321.0;
constexpr int kUnsetFeed = -987654321;
constexpr double kSame = 0.00001;
constexpr double kInchPerMm = 1.0 / 25.4;
constexpr double kFeedToInch = 0.0393700787;
constexpr double kPi = std::numbers::pi;

double RoundHalfAway(double v)
{
    return v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
}

// RoundDecimals(x, 2) without the power: the tool path is rounded point by point.
double Round2(double x)
{
    return RoundHalfAway(x * 100.0) / 100.0;
}

// A text field of a record: its characters up to the NUL or the end of the field.
std::string_view Field(const char* text, std::size_t width)
{
    return std::string_view(text, strnlen(text, width));
}

// Writes a text of a record with every carriage return left out, then a line feed when the
// text is empty or does not end with one.
void PutTextBlock(std::string_view text)
{
    NcOutput& out = NcWriter.out;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t cr = text.find('\r', from);
        if (cr == std::string_view::npos)
            cr = text.size();
        out.Put(text.substr(from, cr - from));
        from = cr + 1;
    }
    if (text.empty() || text.back() != '\n')
        out.Put('\n');
}

// The comment as it may stand between its delimiters: line breaks and other control characters
// become blanks, and the punctuation characters of the delimiters are left out, so the comment
// can neither end early nor open another comment.
std::string CleanComment(std::string_view comment, std::string_view prefix, std::string_view suffix)
{
    std::string clean;
    clean.reserve(comment.size());
    for (char c : comment) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            clean += ' ';
            continue;
        }
        if (std::ispunct(u) && (prefix.find(c) != std::string_view::npos || suffix.find(c) != std::string_view::npos))
            continue;
        clean += c;
    }
    return clean;
}

// A delimiter without control characters (so the comment stays one line).
std::string CleanDelimiter(std::string_view text)
{
    std::string clean;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f)
            clean += c;
    }
    return clean;
}

int ClampFeed(double f)
{
    if (!(f > -1e9))
        return -1000000000;
    if (f > 1e9)
        return 1000000000;
    return static_cast<int>(RoundHalfAway(f));
}

// Ends the run: the temporary file is closed and removed, and nothing is put in place.
void Abandon()
{
    NcWriter.out.Detach();
    NcWriter.safeFile.Discard();
    NcWriter.open = false;
}

// Refuses the program because a number of it is not finite: nothing is put in place. 1.
int RefuseNotFinite()
{
    Abandon();
    return ErrorMessage("The NC program \"%s\" was not written: a position of the tool path or the safe "
                        "radius is not a finite number.",
                        NcWriter.fileName.c_str());
}

// True when V, R and Z of every point and the safe radius are finite numbers.
bool PathIsFinite(const DistrVector<DPOLARf3>& path)
{
    if (!std::isfinite(NcWriter.safeRadius))
        return false;
    for (const DPOLARf3& p : path) {
        const double V = p.V, R = p.R, Z = p.Z;
        if (!std::isfinite(V) || !std::isfinite(R) || !std::isfinite(Z))
            return false;
    }
    return true;
}

// Creates the output: a temporary file beside a regular (or new) target. A folder, a device, a
// pipe or a loop of links never becomes an NC program. False when it cannot be opened.
bool CreateOutput(const std::string& fileName)
{
    if (!NcWriter.safeFile.Open(fileName, "w"))
        return false;
    NcWriter.out.Attach(NcWriter.safeFile.File());
    return true;
}

// Finishes the output: everything written, closed, and the temporary file renamed over the
// target. False on any failure; then nothing has been put in place.
bool FinishOutput()
{
    bool ok = NcWriter.out.Flush();
    NcWriter.out.Detach();
    if (!ok) {
        NcWriter.safeFile.Discard();
        return false;
    }
    return NcWriter.safeFile.Commit();
}

// ---- Lathe move writers ----

// The axis words R, V, Z of a lathe block. Absolute words follow the last written point's test;
// incremental words are the difference between the target's output count and the count the
// machine was last sent, written when not zero.
void PutLatheWords(bool absolute, bool compact, double R, double V, double Z)
{
    const T_MACHINE& m = MachineDef;
    NcWriterState& w = NcWriter;
    NcOutput& out = w.out;
    const int dec = LengthDecimals();
    const double rCount = LengthCount(m.negateR ? -R : R);
    const double zCount = LengthCount(m.negateZ ? -Z : Z);
    double vCount = DegreeCount(V * 180.0 / kPi);
    if (compact)
        vCount = -vCount;

    auto word = [&](char letter, double count, double& sent, int decimals, double value, double lastValue) {
        if (absolute) {
            if (!(std::fabs(value - lastValue) > kSame))
                return;
            out.Put(letter);
            out.PutScaled(count, decimals);
        } else {
            const double d = count - sent;
            if (d == 0)
                return;
            out.Put(letter);
            out.PutScaled(d, decimals);
        }
        sent = count;
    };
    word(m.rLetter, rCount, w.outR, dec, R, w.last.R);
    word(m.vLetter, vCount, w.outV, 3, V, w.last.V);
    word(m.latheZLetter, zCount, w.outZ, dec, Z, w.last.Z);
}

void WriteLatheMoveSpaced(bool rapid, double R, double V, double Z)
{
    NcWriterState& w = NcWriter;
    if (SameAsLastWritten(R, V, Z))
        return;
    const int feed = FeedForMove(w.last, R, V, Z);
    if (!rapid && std::llabs(static_cast<long long>(feed) - w.feedInForce) > 10) {
        PutBlockNumber(true);
        PutFeedWord(feed);
        w.out.Put('\n');
        w.feedInForce = feed;
    }
    PutBlockNumber(true);
    if (rapid)
        w.out.Put(w.incremental ? "G0 G90 " : "G0 ");
    else
        w.out.Put(w.incremental ? "G1 G91 " : "G1 ");
    PutLatheWords(rapid || !w.incremental, false, R, V, Z);
    w.out.Put('\n');
    CountMove(rapid, feed, R, V, Z);
    w.lastRapid = rapid;
}

void WriteLatheMoveCompact(bool rapid, double R, double V, double Z)
{
    NcWriterState& w = NcWriter;
    if (SameAsLastWritten(R, V, Z))
        return;
    const int feed = FeedForMove(w.last, R, V, Z);
    PutBlockNumber(false);
    if (rapid) {
        w.out.Put("G0");
        if (w.incremental && !w.lastRapid)
            w.out.Put("G90");
    } else if (w.lastRapid) {
        w.out.Put("G1");
        if (w.incremental)
            w.out.Put("G91");
    }
    PutLatheWords(rapid || !w.incremental, true, R, V, Z);
    if (!rapid && std::llabs(static_cast<long long>(feed) - w.feedInForce) > 10) {
        PutFeedWord(feed);
        w.feedInForce = feed;
    }
    w.out.Put('\n');
    CountMove(rapid, feed, R, V, Z);
    w.lastRapid = rapid;
}

// The report's length in inches: feet and whole inches above a foot, else inches to 2 decimals.
std::string InchText(double inch)
{
    if (inch > 12) {
        const double feet = std::floor(inch / 12);
        const double rest = std::floor(inch - 12 * feet);
        std::string text = DoubleToText(feet) + "'";
        if (rest != 0)
            text += DoubleToText(rest) + "\"";
        return text;
    }
    return DoubleToText(RoundDecimals(inch, 2)) + "\"";
}

} // namespace

// ---- Shared pieces ----

double LengthCount(double mm)
{
    return NcWriter.metric ? RoundHalfAway(mm * 100.0) : RoundHalfAway(mm * kInchPerMm * 10000.0);
}

int LengthDecimals()
{
    return NcWriter.metric ? 2 : 4;
}

double DegreeCount(double degrees)
{
    return RoundHalfAway(degrees * 1000.0);
}

void PutBlockNumber(bool spaced)
{
    NcWriterState& w = NcWriter;
    if (!w.blockNumbers)
        return;
    long long next = static_cast<long long>(w.blockNumber) + w.blockStep;
    if (next >= w.blockLimit)
        next = w.blockStart;
    w.blockNumber = static_cast<int>(std::clamp<long long>(next, INT_MIN, INT_MAX));
    w.out.Put('N');
    w.out.PutInt(w.blockNumber);
    if (spaced)
        w.out.Put(' ');
}

bool SameAsLastWritten(double R, double V, double Z)
{
    const DPOLARf3& l = NcWriter.last;
    return std::fabs(R - l.R) <= kSame && std::fabs(V - l.V) <= kSame && std::fabs(Z - l.Z) <= kSame;
}

void PutFeedWord(int feed)
{
    NcOutput& out = NcWriter.out;
    out.Put('F');
    if (NcWriter.metric)
        out.PutInt(feed);
    else
        out.PutOneDecimal(feed * kFeedToInch);
}

void CountMove(bool rapid, int feed, double R, double V, double Z)
{
    NcWriterState& w = NcWriter;
    if (w.firstMove) {
        w.firstMove = false;
        w.pathLength = 0;
        w.millingTime = 0;
    } else {
        const double dz = Z - w.last.Z;
        const double arc = std::fabs(V - w.last.V) * (R + w.last.R) / 2;
        const double s = std::sqrt(dz * dz + arc * arc);
        w.pathLength += s;
        const double rate = rapid ? w.feedTangential : static_cast<double>(feed);
        if (rate > 0)
            w.millingTime += s / rate;
    }
    w.last.V = V;
    w.last.R = R;
    w.last.Z = Z;
}

void BuildFeedTable(double a, double b)
{
    double* table = NcWriter.feedTable;
    if (!(a > 0) || !(b > 0)) {
        std::fill(table, table + 900, 1.0);
        return;
    }
    const double e = a * a / (b * b);
    for (int i = 0; i < 900; ++i) {
        const double theta = i * kPi / 1800;
        const double t = std::tan(theta);
        const double l = std::sqrt(e / (e + t * t));
        table[i] = std::sqrt(l * l + (t * l) * (t * l));
    }
}

int FeedForMove(const DPOLARf3& last, double R, double V, double Z)
{
    const NcWriterState& w = NcWriter;
    const double lastR = last.R, lastV = last.V, lastZ = last.Z;
    if (lastR <= R)
        return ClampFeed(w.feedTangential);
    if (std::fabs(V - lastV) <= kSame && std::fabs(Z - lastZ) <= kSame)
        return ClampFeed(w.feedPlunge);
    const double arc = (V - lastV) * (R + lastR) / 2;
    const double h = std::sqrt((Z - lastZ) * (Z - lastZ) + arc * arc);
    const double theta = std::atan((lastR - R) / h);
    const double index = RoundHalfAway(theta / (kPi / 1800));
    if (!(index < 900))
        return ClampFeed(w.feedTangential);
    return ClampFeed(w.feedTangential * w.feedTable[static_cast<int>(index)]);
}

void WriteLayerText()
{
    if (!NcWriter.strategy)
        return;
    const std::string_view text = Field(NcWriter.strategy->layerText, sizeof NcWriter.strategy->layerText);
    if (text.empty())
        return;
    PutTextBlock(text);
}

std::string PathLengthText(double L)
{
    if (!MetricUnits)
        return InchText(L * kFeedToInch);
    if (L < 1000)
        return DoubleToText(RoundHalfAway(L)) + " mm";
    return DoubleToText(RoundHalfAway(L * 0.01) * 0.1) + " meter";
}

bool IsNcProgramOpen()
{
    return NcWriter.open;
}

// ---- The three calls ----

int OpenNcProgram(const CTriangleMesh* mesh, const T_STRATEGY& strategy, const Cnc& tool,
                  const std::string& fileName)
{
    NcWriterState& w = NcWriter;
    if (w.open)
        Abandon(); // a run that was never closed

    w.mesh = mesh;
    w.strategy = &strategy;
    w.tool = &tool;
    w.fileName = fileName;

    if (PostOptions.incremental && tool.fiveAxisOutput)
        return ErrorMessage("Incremental mode only possible by turning lathe, sorry");

    // Safe radius: every retract and link runs there.
    const double safety = tool.safetyHeight;
    if (tool.boxStock) {
        const double m = mesh ? mesh->MaxRadius() : 0.0;
        const double ax = m + tool.addX * 0.5, ay = m + tool.addY * 0.5;
        w.safeRadius = std::sqrt(ax * ax + ay * ay) + safety;
    } else {
        const double m = mesh ? mesh->GetCylBoxMax().x : 0.0;
        w.safeRadius = m + tool.stockAllowance + safety;
    }

    // Writer state.
    w.last.V = w.last.R = w.last.Z = kUnset;
    w.last.flags = 0;
    w.feedInForce = kUnsetFeed;
    w.lastRapid = false;
    w.firstMove = true;
    w.pathLength = 0;
    w.millingTime = 0;
    w.outR = w.outV = w.outZ = 0;
    w.metric = MetricUnits;
    w.incremental = PostOptions.incremental != 0;
    w.blockNumbers = PostOptions.blockNumbers != 0;
    w.blockStep = PostOptions.blockStep;
    w.blockStart = PostOptions.blockStart;
    w.blockLimit = PostOptions.blockLimit;
    w.blockNumber = static_cast<int>(std::clamp<long long>(
        static_cast<long long>(w.blockStart) - w.blockStep, INT_MIN, INT_MAX));
    w.feedTangential = tool.feedTangential;
    w.feedRadial = tool.feedRadial;
    w.feedPlunge = tool.feedPlunge;
    ResetFiveAxisState();
    PostReportLines.count = 0;

    if (!CreateOutput(fileName)) {
        if (NcWriter.safeFile.Refused())
            return NcWriter.safeFile.ReportRefusal();
        return ErrorMessage("Can't open file \"%s\"", fileName.c_str());
    }
    w.open = true;

    // The header text comes first: a controller wants a program start such as "%" on the
    // first line. The comment follows it.
    PutTextBlock(Field(tool.headText, sizeof tool.headText));
    if (PostOptions.askComment) {
        const std::string prefix = CleanDelimiter(Field(PostOptions.commentPrefix, sizeof PostOptions.commentPrefix));
        const std::string suffix = CleanDelimiter(Field(PostOptions.commentSuffix, sizeof PostOptions.commentSuffix));
        const std::string comment =
            CleanComment(Field(PostOptions.comment, sizeof PostOptions.comment), prefix, suffix);
        if (!comment.empty()) {
            w.out.Put(prefix);
            w.out.Put(comment);
            w.out.Put(suffix);
            w.out.Put('\n');
        }
    }
    w.out.Put(w.metric ? "G21 (METRIC)\n" : "G20 (IMPERIAL)\n");
    if (!w.out.Flush()) {
        Abandon();
        return ErrorMessage("Can't write to file %s", fileName.c_str());
    }

    BuildFeedTable(tool.feedRadial, tool.feedTangential);

    if (tool.fiveAxisOutput) {
        if (SetUpFiveAxis() != 0) {
            Abandon();
            return 1;
        }
        w.moveWriter = Write5AxisMove;
    } else {
        w.moveWriter = PostOptions.compact ? WriteLatheMoveCompact : WriteLatheMoveSpaced;
    }
    PostOptions.radiusOutput = 1;
    return 0;
}

int PostProcessToolPath(DistrVector<DPOLARf3>& path)
{
    NcWriterState& w = NcWriter;
    if (!w.open)
        return ErrorMessage("No NC program is open");
    const int n = path.Size();
    if (n == 0)
        return 0;
    // A program is written only from finite numbers.
    if (!PathIsFinite(path))
        return RefuseNotFinite();

    StartProgress("Post processing...", n);
    DispatchPendingMessages();

    for (DPOLARf3& p : path) {
        p.R = Round2(p.R);
        p.Z = Round2(p.Z);
    }
    const bool reverseV = MachineDef.reverseV != 0;
    auto negateV = [&path]() {
        for (DPOLARf3& p : path)
            p.V = -p.V;
    };
    if (reverseV)
        negateV();
    path.At(0).flags |= DP_PASS_START;

    const MoveWriter move = w.moveWriter;
    const double safe = w.safeRadius;
    const bool layers = w.strategy && w.strategy->layers;
    const int every = n / 100 + 1;
    bool aborted = false; // a write failed: the rest is not written

    {
        const DPOLARf3 first = path.At(0);
        move(true, safe, first.V, first.Z);
    }
    int passCount = 0;
    const std::vector<int> starts = SegmentStartIndices(path, passCount);
    DPOLARf3 previous = path.At(0);
    int handed = 0;
    for (int k = 0; k < passCount && !aborted; ++k) {
        const int begin = starts[k], end = starts[k + 1];
        const DPOLARf3 p = path.At(begin);
        move(true, safe, previous.V, previous.Z);
        move(true, safe, p.V, p.Z);
        if (layers && k > 0 && (p.flags & DP_LAYER_START))
            WriteLayerText();
        move(true, p.R, p.V, p.Z);
        for (int i = begin;;) {
            ++handed;
            // The steps keep the window alive; ESC is not looked at: the program is always
            // written whole once started.
            StepProgressEvery(handed, every);
            if (w.out.Failed()) {
                aborted = true;
                break;
            }
            if (++i >= end)
                break;
            const DPOLARf3& q = path.At(i);
            move(false, q.R, q.V, q.Z);
        }
        previous = path.At(end - 1);
    }
    if (!aborted) {
        const DPOLARf3 lastPoint = path.At(n - 1);
        move(true, safe, lastPoint.V, lastPoint.Z);
    }

    EndProgress();
    if (reverseV)
        negateV();

    if (w.out.Failed()) {
        Abandon();
        return ErrorMessage("Can't write to file %s", w.fileName.c_str());
    }
    if (w.out.NotFinite()) // a 5-axis position that came out of range
        return RefuseNotFinite();
    return 0;
}

int CloseNcProgram()
{
    NcWriterState& w = NcWriter;
    if (!w.open)
        return ErrorMessage("No NC program is open");
    if (w.tool && w.tool->fiveAxisOutput)
        CloseFiveAxis();
    if (w.tool)
        PutTextBlock(Field(w.tool->tailText, sizeof w.tool->tailText));
    if (w.out.NotFinite())
        return RefuseNotFinite();
    w.open = false;
    if (!FinishOutput())
        return ErrorMessage("Can't write to file");

    if (!(PostOptions.durationFactor > 0))
        PostOptions.durationFactor = 1.0;
    const double minutes = w.millingTime * PostOptions.durationFactor;
    PostReportLines.count = 2;
    PostReportLines.lines[0] = "Tool path length is " + PathLengthText(w.pathLength);
    PostReportLines.lines[1] = "Milling duration " + FormatMinutes(minutes);
    return 0;
}
