/*
 * Turns cylindrical tool-path points into blocks that place the head's pivot around a standing
 * workpiece. OpenNcProgram resets FiveAxis and runs SetUpFiveAxis before it installs
 * Write5AxisMove as the move writer; CloseNcProgram ends with CloseFiveAxis. Write5AxisMove
 * decides which points go out, Write5AxisBlock does the geometry and the output. Two memories run
 * side by side: NcWriter.last keeps the tool-path point for the skip test, feed and length, while
 * FiveAxis keeps the pivot position and angles that decide which words a block needs.
 */
#include "post/Fiveaxispostprocessor.h"

#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathepath.h"
#include "post/Lathepostprocessor.h"
#include "post/Machinedefinition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

T_FIVEAXISSTATE FiveAxis;

namespace {

constexpr double kUnset = -987654321.0;
// Serves for millimetres and degrees alike.
constexpr double kSame = 0.00001;
constexpr double kPi = std::numbers::pi;

double RoundHalfAway(double v)
{
    return v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
}

double Round2(double x)
{
    return RoundHalfAway(x * 100.0) / 100.0;
}

double Round3(double x)
{
    return RoundHalfAway(x * 1000.0) / 1000.0;
}

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }

// Takes millimetres whatever the output unit: 25.4 goes out as count 2540 with 2 decimals, or in
// inches as 10000 with 4.
void PutLengthWord(char letter, double mm)
{
    NcWriter.out.Put(letter);
    NcWriter.out.PutScaled(LengthCount(mm), LengthDecimals());
}

} // namespace

void ResetFiveAxisState()
{
    FiveAxis = T_FIVEAXISSTATE{};
    FiveAxis.lastX = FiveAxis.lastY = FiveAxis.lastZ = kUnset;
    FiveAxis.lastTilt = FiveAxis.lastC = kUnset;
}

// Reads NcWriter.tool and NcWriter.strategy, so both must be set first; without a strategy the
// direction counts as 0.
int SetUpFiveAxis()
{
    const Cnc& tool = *NcWriter.tool;
    const int direction = NcWriter.strategy ? NcWriter.strategy->direction : 0;
    if (tool.toolType == 'S' && MachineDef.sawCover != 0 && direction == 1)
        return ErrorMessage("Not possible to Saw along Z with Saw Cover mounted!");
    if (!IsTiltAngleOutOfRange(90))
        FiveAxis.tiltSide = 90;
    else if (!IsTiltAngleOutOfRange(-90))
        FiveAxis.tiltSide = -90;
    else
        return ErrorMessage("Tilt axis out of range");
    const double tolerance = tool.arcTolerance;
    FiveAxis.chordTolerance = tolerance > 0 && std::isfinite(tolerance) ? tolerance : 0.1;
    FiveAxis.firstBlock = true;
    FiveAxis.closing = false;
    FiveAxis.holding = false;
    return 0;
}

void Write5AxisMove(bool rapid, double R, double V, double Z)
{
    T_FIVEAXISSTATE& s = FiveAxis;
    // When closing, the arguments are ignored; clearing holding keeps a second close from writing
    // the point again.
    if (s.closing) {
        if (s.holding)
            Write5AxisBlock(true, s.held);
        s.holding = false;
        return;
    }
    DPOLARf3 q{};
    q.V = V;
    q.R = R;
    q.Z = Z;
    if (!s.holding) {
        s.held = q;
        s.heldRapid = rapid;
        s.holding = true;
        // The first point goes out at once and also stays held; the next call's write of it is
        // dropped by the skip test in Write5AxisBlock.
        Write5AxisBlock(rapid, s.held);
        return;
    }
    const DPOLARf3 h = s.held;
    const double r = (h.R + q.R) / 2;
    // NaN (t / r beyond 2, r = 0 or below): no split.
    const double maxStep = ChordAngle(r, s.chordTolerance);
    const double dV = std::fabs(h.V - q.V);
    Write5AxisBlock(s.heldRapid, h);
    if (dV > maxStep) {
        const double chords = std::ceil(dV / maxStep);
        // Compared as a double before the cast, so a huge or infinite quotient ends at the limit
        // instead of overflowing int.
        const int n = chords < MAX_CHORDS_PER_MOVE ? static_cast<int>(chords) : MAX_CHORDS_PER_MOVE;
        // Only inner points are written: dV 0.5 with maxStep 0.2 gives n = 3 and points at 1/3 and
        // 2/3. The end point q becomes the held one.
        for (int i = 1; i < n; ++i) {
            const double f = static_cast<double>(i) / n;
            DPOLARf3 p{};
            p.V = (1 - f) * h.V + f * q.V;
            p.R = (1 - f) * h.R + f * q.R;
            p.Z = (1 - f) * h.Z + f * q.Z;
            Write5AxisBlock(rapid, p);
        }
    }
    s.held = q;
    s.heldRapid = rapid;
}

void CloseFiveAxis()
{
    FiveAxis.closing = true;
    Write5AxisMove(true, 0, 0, 0);
}

void Write5AxisBlock(bool rapid, const DPOLARf3& point)
{
    NcWriterState& w = NcWriter;
    T_FIVEAXISSTATE& s = FiveAxis;
    const double V = point.V, R = point.R, Z = point.Z;
    if (SameAsLastWritten(R, V, Z))
        return;
    NcOutput& out = w.out;
    const T_MACHINE& m = MachineDef;
    const Cnc& tool = *w.tool;

    PutBlockNumber(false);
    if (rapid) {
        out.Put("G0");
        w.lastRapid = true;
    } else {
        // G1 is modal and written only after a rapid, so lastRapid must follow every block.
        if (w.lastRapid)
            out.Put("G1");
        w.lastRapid = false;
    }

    const double cv = std::cos(V), sv = std::sin(V);
    const Vec P{R * cv, R * sv, Z};
    // A points radially outwards at angle V, B along increasing V, K along the axis.
    const Vec A{cv, sv, 0};
    const Vec B{-sv, cv, 0};
    const Vec K{0, 0, 1};
    const double o = m.spindleOffset;
    double C = RoundDecimals(V * 180.0 / kPi, 3);

    Vec M{};
    double t = 0;
    const bool saw = tool.toolType == 'S';
    const int direction = w.strategy ? w.strategy->direction : 0;
    if (saw) {
        const double rs = tool.toolRadius;
        const double d = tool.sawWidth * 0.5 + tool.pivotToSaw;
        if (direction != 1) {
            if (m.sawCover > 0) {
                M = P + rs * A + o * B + d * K;
                if (m.sawCover == 90)
                    C += -180;
            } else {
                M = P + rs * A + (-o) * B + d * K;
            }
            t = 0;
        } else {
            // Along Z the blade stands on the side the offset points to; an offset of 0 counts
            // with the positive ones for the pivot and for the C turn alike.
            const bool plus = s.tiltSide == 90;
            // Both branches move the pivot out by rs + |o|: rs 100 with o -20 gives 120 along A.
            // The sign of o decides the side of d and the C turn, which must change together.
            if (o >= 0) {
                M = P + rs * A + (plus ? d : -d) * B + o * A;
                C += 90;
            } else {
                M = P + rs * A + (plus ? -d : d) * B + (-o) * A;
                C += -90;
            }
            t = s.tiltSide;
        }
    } else {
        const double q = tool.toolLength + tool.pivotToTool;
        // With V 0, R 50, Z 10, q 200 and o 5, side +90 gives (250, -5, 10) and C 0; side -90
        // gives (250, 5, 10) and C -180.
        if (s.tiltSide == 90) {
            M = P + q * A + (-o) * B;
        } else {
            M = P + q * A + o * B;
            C += -180;
        }
        t = s.tiltSide;
    }
    // Rounded before the comparisons below, so a coordinate either repeats exactly or differs by
    // at least 0.01 mm.
    M.x = Round2(M.x);
    M.y = Round2(M.y);
    M.z = Round2(M.z);

    const double cm = CAngleToMachine(C);
    const double tm = TiltAngleToMachine(t);

    // The first block writes every axis without comparing, in three lines: X and Y, then the two
    // angles, then Z.
    if (s.firstBlock) {
        PutLengthWord(m.xLetter, M.x);
        PutLengthWord(m.yLetter, M.y);
        out.Put("\nG0");
        out.Put(m.cLetter);
        out.PutScaled(RoundHalfAway(cm * 1000.0), 3);
        out.Put(m.tiltLetter);
        out.PutGeneral(tm);
        out.Put("\nG0");
        PutLengthWord(m.zLetter, M.z);
        s.firstBlock = false;
    } else {
        if (std::fabs(M.x - s.lastX) > kSame)
            PutLengthWord(m.xLetter, M.x);
        if (std::fabs(M.y - s.lastY) > kSame)
            PutLengthWord(m.yLetter, M.y);
        if (std::fabs(M.z - s.lastZ) > kSame)
            PutLengthWord(m.zLetter, M.z);
        // Compares angles before machine conversion, as lastC and lastTilt are stored that way.
        if (std::fabs(Round3(s.lastC) - Round3(C)) > kSame) {
            out.Put(m.cLetter);
            out.PutScaled(RoundHalfAway(cm * 1000.0), 3);
        }
        if (std::fabs(t - s.lastTilt) > kSame) {
            out.Put(m.tiltLetter);
            out.PutGeneral(tm);
        }
    }

    // Must run before CountMove, which overwrites w.last with this point.
    const int feed = FeedForMove(w.last, R, V, Z);
    // Measured against the last feed written, so slow drift still gets through: with 1000 in
    // force, 1008 is left out and 1011 written.
    if (!rapid && std::llabs(static_cast<long long>(feed) - w.feedInForce) > 10) {
        PutFeedWord(feed);
        w.feedInForce = feed;
    }
    out.Put('\n');
    CountMove(rapid, feed, R, V, Z);
    s.lastX = M.x;
    s.lastY = M.y;
    s.lastZ = M.z;
    s.lastTilt = t;
    s.lastC = C;
}
