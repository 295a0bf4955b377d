// Every kind of NC program the writer makes, read by an independent G-code interpreter
// (LinuxCNC's rs274): the program must be accepted as a controller would accept it, and the
// moves the interpreter makes must be the tool path handed to the writer, point by point.
//
// The tool paths are real ones: a bust-like body 200 mm tall is built here (and cubes at the
// largest coordinates a scan may have), the raw pattern is compensated for a ball end mill (or a
// core drill), and layered, first-section-layered or plunged as the calculation does it.

#include "tests/post_rs274/Rs274.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Units.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathelayer.h"
#include "lathe/Lathepath.h"
#include "post/Lathepostprocessor.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"
#include "tests/lathe/CompTestKit.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = 180.0 / kPi;
constexpr double kPrint = 0.00005; // rs274 prints four decimals

double RoundTo(double v, double unit)
{
    const double q = v / unit;
    return (q >= 0 ? std::floor(q + 0.5) : std::ceil(q - 0.5)) * unit;
}

bool IsPassStart(const DPOLARf3& p)
{
    return (p.flags & DP_PASS_START) != 0;
}

// ---- The job ----

enum class PathKind { AlongV, AlongVOneWay, AlongZ, RLayers, RLayersOneWay, FirstSection, SpiralFirstSection, CoreDrill };

const char* PathName(PathKind k)
{
    switch (k) {
    case PathKind::AlongV: return "along V";
    case PathKind::AlongVOneWay: return "along V, one way";
    case PathKind::AlongZ: return "along Z";
    case PathKind::RLayers: return "R layers";
    case PathKind::RLayersOneWay: return "R layers, one way";
    case PathKind::FirstSection: return "first-section layers";
    case PathKind::SpiralFirstSection: return "spiral, first section in layers";
    case PathKind::CoreDrill: return "core drill, pecking";
    }
    return "";
}

// The scan: a head on a neck with nose and ears, 200 mm tall, about 130 mm across.
const CTriangleMesh& Bust()
{
    static std::unique_ptr<CTriangleMesh> mesh;
    if (!mesh) {
        mesh = std::make_unique<CTriangleMesh>();
        mesh->EnableCylinderBox();
        comptest::BuildBust(*mesh, 120, 100, 200.0);
    }
    return *mesh;
}

// The largest distance of a scan from the turning axis, from its vertices.
double ScanRadius(const CTriangleMesh& m = Bust())
{
    double r = 0;
    for (int i = 0; i < m.VertexCount(); ++i) {
        const CVec3 p = m.GetVertexPos(i);
        r = std::max(r, std::hypot(p.x, p.y));
    }
    return r;
}

// The tool record and strategy of a path kind, set into the calculation's globals.
void SetUpJob(PathKind kind)
{
    Cnc& c = CncRecord;
    c.SetDefaults();
    c.toolType = 'R';
    c.toolRadius = 3.0;
    c.materialLeft = 0.0;
    c.stopRadius = 5.0;
    c.startHeight = 5.0;
    c.safetyHeight = 20.0;
    c.boxStock = 0;
    c.stockAllowance = 2.0;
    c.gougeCheck = 0;
    c.dataReduction = 0;
    c.finishing = 0;
    c.fiveAxisOutput = 0;
    SetDefaultStrategy(Strategy);
    Strategy.stepAlong = 1.0;
    Strategy.stepAcross = 4.0;
    Strategy.directionMode = 0;
    Strategy.layers = 0;
    Strategy.firstSectionOnly = 0;
    switch (kind) {
    case PathKind::AlongV:
        Strategy.direction = MS_ALONG_V;
        break;
    case PathKind::AlongVOneWay: // every turn from 0 to 360 degrees, back at the safe radius
        Strategy.direction = MS_ALONG_V;
        Strategy.directionMode = 1;
        Strategy.stepAcross = 8.0;
        break;
    case PathKind::AlongZ:
        Strategy.direction = MS_ALONG_Z;
        break;
    case PathKind::RLayers:
        Strategy.direction = MS_ALONG_Z;
        Strategy.stepAcross = 8.0;
        Strategy.layers = 1;
        Strategy.layerDepth = 8.0;
        break;
    case PathKind::RLayersOneWay: // no links: every pass from the safe radius
        Strategy.direction = MS_ALONG_V;
        Strategy.directionMode = 1;
        Strategy.stepAcross = 8.0;
        Strategy.layers = 1;
        Strategy.layerDepth = 10.0;
        break;
    case PathKind::FirstSection:
        Strategy.direction = MS_ALONG_V;
        Strategy.layers = 1;
        Strategy.firstSectionOnly = 1;
        Strategy.layerDepth = 6.0;
        break;
    case PathKind::SpiralFirstSection:
        Strategy.direction = MS_SPIRAL;
        Strategy.spiralLayers = 1;
        Strategy.spiralLayerDepth = 6.0;
        Strategy.layerDepth = 6.0;
        break;
    case PathKind::CoreDrill:
        c.toolType = 'C';
        c.toolRadius = 4.0;
        c.secondRadius = 2.0;
        c.drillDepth = 3.0;
        Strategy.direction = MS_ALONG_Z;
        Strategy.stepAlong = 4.0;
        Strategy.stepAcross = 10.0;
        Strategy.layers = 1; // pecking in steps of the layer depth
        Strategy.layerDepth = 10.0;
        break;
    }
}

// The compensated (and layered or plunged) path of a kind, made as the calculation makes it, on
// the bust or another scan; adjust changes the job's records before the raw path is built.
DistrVector<DPOLARf3> MakePath(PathKind kind, std::string& problem, const CTriangleMesh& mesh = Bust(),
                               const std::function<void()>& adjust = {})
{
    SetUpJob(kind);
    if (adjust)
        adjust();
    DistrVector<DPOLARf3> path;
    if (BuildToolPath(mesh, Strategy, CncRecord, path) != 0) {
        problem = "no raw path";
        return path;
    }
    if (PrepareRadiusComp(&mesh) != 0 || RadiusCompSingleJob(path, 0) != 0) {
        FreeRadiusComp();
        problem = "the compensation failed";
        return path;
    }
    int r = 0;
    if (kind == PathKind::CoreDrill) {
        r = BeginPlunging(&mesh, Strategy, CncRecord);
        if (r == 0)
            r = PlungeToolPath(path);
    } else if (Strategy.layers) {
        r = BeginLayerMilling(&mesh, Strategy, CncRecord);
        if (r == 0)
            r = LayerToolPath(path);
    } else if (Strategy.spiralLayers) {
        r = BeginLayerMilling(&mesh, Strategy, CncRecord);
        if (r == 0)
            r = LayerFirstSection(path);
    }
    FreeRadiusComp();
    if (r != 0)
        problem = "the layering failed";
    return path;
}

// ---- The programs ----

struct ProgramCase {
    const char* name;
    PathKind path;
    bool metric = true;
    bool compact = false;
    bool incremental = false;
    bool blockNumbers = false;
    int blockLimit = 50000;
    bool negateR = false, negateZ = false, reverseV = false;
    const char* comment = nullptr; // asked for and given
    const char* layerText = "";
    const char* head = "%";
    const char* tail = "M30\n%";
    int tilt = 0; // 5-axis output at tilt side +90 or -90; 0 lathe output
    double spindleOffset = 0;
};

std::ostream& operator<<(std::ostream& os, const ProgramCase& c)
{
    return os << c.name;
}

const ProgramCase kPrograms[] = {
    {.name = "SpacedMillimetresNumberedWithCommentAndLayerText", .path = PathKind::RLayers, .blockNumbers = true,
     .comment = "bust, roughing", .layerText = "(NEXT LAYER)\r\n", .head = "%\r\nO0001\r\n", .tail = "M30\r\n%"},
    {.name = "CompactInchNegatedRAndZReversedV", .path = PathKind::AlongV, .metric = false, .compact = true,
     .negateR = true, .negateZ = true, .reverseV = true, .head = "%\nO0002"},
    {.name = "CompactIncrementalWrappingBlockNumbers", .path = PathKind::AlongZ, .compact = true,
     .incremental = true, .blockNumbers = true, .blockLimit = 20000, .head = "", .tail = "M30"},
    {.name = "SpacedIncremental", .path = PathKind::AlongV, .incremental = true, .tail = ""},
    {.name = "CompactLayeredPath", .path = PathKind::RLayersOneWay, .compact = true, .comment = "layers",
     .layerText = "; next layer"},
    {.name = "SpacedFirstSectionLayers", .path = PathKind::FirstSection, .blockNumbers = true},
    {.name = "CompactSpiralFirstSectionInLayers", .path = PathKind::SpiralFirstSection, .compact = true,
     .blockNumbers = true},
    {.name = "CompactCoreDrillPecking", .path = PathKind::CoreDrill, .compact = true},
    // What the program writes with the default texts of the tool record and the strategy.
    {.name = "CompactDefaultTexts", .path = PathKind::RLayers, .compact = true, .layerText = MS_DEFAULT_LAYER_TEXT,
     .head = CNC_DEFAULT_HEAD, .tail = CNC_DEFAULT_TAIL},
    {.name = "FiveAxisTiltPlus90", .path = PathKind::AlongVOneWay, .blockNumbers = true, .tilt = 90},
    {.name = "FiveAxisTiltMinus90", .path = PathKind::AlongZ, .tilt = -90, .spindleOffset = 3.0},
};

void SetText(char* field, std::size_t size, const char* text)
{
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

// Sets the writer's globals for a program and restores them afterwards.
struct WriterSetUp {
    bool savedMetric = MetricUnits;
    T_MACHINE savedMachine = MachineDef;
    T_PPOPTIONS savedOptions = PostOptions;

    explicit WriterSetUp(const ProgramCase& c)
    {
        MetricUnits = c.metric;
        SetDefaultMachine();
        SetDefaultPostOptions();
        // The letters the interpreter reads as the lathe's axes.
        MachineDef.rLetter = 'X';
        MachineDef.vLetter = 'A';
        MachineDef.latheZLetter = 'Z';
        MachineDef.negateR = c.negateR;
        MachineDef.negateZ = c.negateZ;
        MachineDef.reverseV = c.reverseV;
        if (c.tilt == -90)
            MachineDef.tiltRangeTo = 80; // +90 out of range: the writer takes -90
        MachineDef.spindleOffset = c.spindleOffset;
        PostOptions.compact = c.compact;
        PostOptions.incremental = c.incremental;
        PostOptions.blockNumbers = c.blockNumbers;
        PostOptions.blockLimit = c.blockLimit;
        PostOptions.askComment = c.comment != nullptr;
        SetText(PostOptions.comment, sizeof PostOptions.comment, c.comment ? c.comment : "");
        CncRecord.fiveAxisOutput = c.tilt != 0;
        SetText(CncRecord.headText, sizeof CncRecord.headText, c.head);
        SetText(CncRecord.tailText, sizeof CncRecord.tailText, c.tail);
        SetText(Strategy.layerText, sizeof Strategy.layerText, c.layerText);
    }
    ~WriterSetUp()
    {
        MetricUnits = savedMetric;
        MachineDef = savedMachine;
        PostOptions = savedOptions;
    }
};

// ---- Following the interpreter's moves along the path ----

// How a program's moves are read back into tool-path terms.
struct Reading {
    // The move lands on the point (within the output's rounding).
    std::function<bool(const rs274::Move&, const DPOLARf3&)> onPoint;
    // The move lies on the straight move (in V, R and Z) from a to b, strictly between them: the
    // 5-axis writer splits large turns. Null: never.
    std::function<bool(const rs274::Move&, const DPOLARf3&, const DPOLARf3&)> between;
    std::function<bool(const rs274::Move&)> atSafeRadius;
    // The deviation of the move from the point: length (mm) and angle (degrees).
    std::function<void(const rs274::Move&, const DPOLARf3&, double&, double&)> deviation;
    int setUpTraverses = 0; // leading traverses that only position the head
    // The largest deviation the rounding of the written numbers allows (mm).
    double tolerance = 0;
};

struct Followed {
    std::string fault; // empty: every point reached in order, every traverse as it should be
    int feeds = 0, traverses = 0, splits = 0, skipped = 0;
    double deviation = 0, angle = 0;          // against the path as the writer left it
    double deviationHanded = 0;               // against the path as it was handed to the writer
};

std::string Describe(const rs274::Move& m)
{
    char s[200];
    std::snprintf(s, sizeof s, "%s(%.4f, %.4f, %.4f, %.4f, %.4f, %.4f) at canon line %d",
                  m.feed ? "STRAIGHT_FEED" : "STRAIGHT_TRAVERSE", m.x, m.y, m.z, m.a, m.b, m.c, m.line);
    return s;
}

std::string Describe(const DPOLARf3& p, int i)
{
    char s[160];
    std::snprintf(s, sizeof s, "point %d (V %.5f deg, R %.4f, Z %.4f, flags 0x%02x)", i, p.V * kDeg, p.R, p.Z,
                  p.flags);
    return s;
}

Followed Follow(const std::vector<rs274::Move>& moves, const DistrVector<DPOLARf3>& path,
                const DistrVector<DPOLARf3>& handed, const Reading& rd)
{
    Followed f;
    const int n = path.Size();
    int next = 0;         // the next point to be reached
    int lastReached = -1; // the point reached last
    const rs274::Move* at = nullptr;
    auto fail = [&](const std::string& why, const rs274::Move& m) {
        std::ostringstream s;
        s << why << ": " << Describe(m);
        if (next < n)
            s << "; next expected " << Describe(path[next], next);
        if (lastReached >= 0)
            s << "; last reached " << Describe(path[lastReached], lastReached);
        f.fault = s.str();
    };
    for (std::size_t k = 0; k < moves.size() && f.fault.empty(); ++k) {
        const rs274::Move& m = moves[k];
        m.feed ? ++f.feeds : ++f.traverses;
        if (static_cast<int>(k) < rd.setUpTraverses) {
            if (m.feed)
                fail("a feed move while the head is set up", m);
            continue;
        }
        for (;;) {
            if (next < n && rd.onPoint(m, path[next])) {
                const DPOLARf3& p = path[next];
                if (m.feed == IsPassStart(p)) {
                    fail(m.feed ? "a pass start reached by a feed move" : "a point within a pass reached by a traverse", m);
                    break;
                }
                double d = 0, a = 0;
                rd.deviation(m, p, d, a);
                f.deviation = std::max(f.deviation, d);
                f.angle = std::max(f.angle, a);
                rd.deviation(m, handed[next], d, a);
                f.deviationHanded = std::max(f.deviationHanded, d);
                lastReached = next++;
                at = &m;
                break;
            }
            if (m.feed && rd.between && lastReached >= 0 && next < n && !IsPassStart(path[next]) &&
                rd.between(m, path[lastReached], path[next])) {
                ++f.splits;
                at = &m;
                break;
            }
            // A point where the machine already is gets no block of its own.
            if (next < n && at && rd.onPoint(*at, path[next])) {
                ++f.skipped;
                lastReached = next++;
                continue;
            }
            if (!m.feed && rd.atSafeRadius(m)) {
                at = &m;
                break;
            }
            fail(m.feed ? "a feed move off the path" : "a traverse neither at the safe radius nor to a pass start", m);
            break;
        }
    }
    while (f.fault.empty() && next < n && at && rd.onPoint(*at, path[next])) {
        ++f.skipped;
        ++next;
    }
    if (f.fault.empty() && next < n)
        f.fault = "the interpreter never reached " + Describe(path[next], next) + " (of " + std::to_string(n) + ")";
    if (f.fault.empty() && !moves.empty() && (moves.back().feed || !rd.atSafeRadius(moves.back())))
        f.fault = "the program does not end at the safe radius: " + Describe(moves.back());
    return f;
}

// What the doubles themselves leave open at coordinates up to `largest` (mm): two or three units
// in the last place; nothing at the bust's size, under half a millimetre around 1e15.
double Slack(double largest)
{
    return 2 * std::numeric_limits<double>::epsilon() * largest;
}

// A lathe program: X = R, A = V in degrees, Z = Z, each with the sign the machine gives it; the
// compact form writes V negated. Every landing is exact: the value the writer rounds to (within
// the spacing of doubles at the largest coordinate of the program).
Reading LatheReading(const ProgramCase& c, double safeRadius, double largest = 1000)
{
    const double sR = c.negateR ? -1 : 1, sZ = c.negateZ ? -1 : 1;
    const double sV = (c.reverseV ? -1 : 1) * (c.compact ? -1 : 1);
    const double unit = c.metric ? 0.01 : 0.0001; // of the written lengths, in mm or inches
    const double scale = c.metric ? 1.0 : 1.0 / 25.4;
    const double slack = Slack(largest);
    auto same = [=](double got, double want) { return std::fabs(got - want) <= kPrint + 1e-9 + slack; };
    auto lengthOut = [=](double mm) { return RoundTo(mm * scale, unit); };
    Reading rd;
    // Millimetres are written with the path's own 2 decimals; inches rounded to 4 decimals.
    rd.tolerance = (c.metric ? 1e-6 : 0.0013) + slack;
    rd.onPoint = [=](const rs274::Move& m, const DPOLARf3& p) {
        return same(m.x * scale, sR * lengthOut(p.R)) && same(m.z * scale, sZ * lengthOut(p.Z)) &&
               same(m.a, sV * RoundTo(p.V * kDeg, 0.001)) && m.y == 0 && m.b == 0 && m.c == 0;
    };
    rd.atSafeRadius = [=](const rs274::Move& m) { return same(m.x * scale, sR * lengthOut(safeRadius)); };
    rd.deviation = [=](const rs274::Move& m, const DPOLARf3& p, double& d, double& a) {
        d = std::max(std::fabs(sR * m.x - p.R), std::fabs(sZ * m.z - p.Z));
        a = std::fabs(sV * m.a - p.V * kDeg);
    };
    return rd;
}

// A 5-axis program (milling tool, tilt kind B, C and tilt counter-clockwise, zero point 0): the
// machine gives the pivot point M = P + q A -/+ o B (tilt +90 / -90) with P the tool-path point,
// A = (cos V, sin V, 0), B = (-sin V, cos V, 0), q = tool length + pivot distance, o the spindle
// offset, and C = V (tilt +90) or V - 180 degrees (tilt -90). The move is turned back into P.
struct FiveAxisGeometry {
    double q = 0, o = 0;
    int tilt = 90;
    double tolerance = 0;

    // V (radians) and P of a move.
    void Back(const rs274::Move& m, double& V, CVec3& P) const
    {
        V = (tilt == 90 ? m.c : m.c + 180.0) / kDeg;
        const double cv = std::cos(V), sv = std::sin(V);
        const double ob = tilt == 90 ? o : -o; // P = M - q A + o B at +90, M - q A - o B at -90
        P = CVec3(m.x - q * cv - ob * sv, m.y - q * sv + ob * cv, m.z);
    }
    static CVec3 Cartesian(double V, double R, double Z) { return CVec3(R * std::cos(V), R * std::sin(V), Z); }
};

Reading FiveAxisReading(const ProgramCase& c, double safeRadius, double largest = 1000)
{
    FiveAxisGeometry g;
    g.q = CncRecord.toolLength + CncRecord.pivotToTool;
    g.o = c.spindleOffset;
    g.tilt = c.tilt;
    // Pivot rounded to 2 decimals in each axis, C to 3 decimals (the lever q + |o| turns that
    // into a length), and the interpreter's four printed decimals.
    g.tolerance = std::sqrt(3.0) * 0.005 + (g.q + std::fabs(g.o)) * 0.0005 / kDeg + 2 * kPrint + Slack(largest);
    auto tiltOk = [g](const rs274::Move& m) { return std::fabs(m.b - g.tilt) <= kPrint && m.a == 0; };
    auto dist = [g](const rs274::Move& m, double V, double R, double Z, double& d, double& a) {
        double mv;
        CVec3 P;
        g.Back(m, mv, P);
        const CVec3 want = FiveAxisGeometry::Cartesian(V, R, Z);
        d = std::sqrt((P.x - want.x) * (P.x - want.x) + (P.y - want.y) * (P.y - want.y) + (P.z - want.z) * (P.z - want.z));
        a = std::fabs(mv - V) * kDeg;
    };
    Reading rd;
    rd.tolerance = g.tolerance;
    rd.setUpTraverses = 2; // X and Y, then C and tilt; the third traverse lowers Z onto the first point
    rd.onPoint = [=](const rs274::Move& m, const DPOLARf3& p) {
        double d, a;
        dist(m, p.V, p.R, p.Z, d, a);
        return tiltOk(m) && d <= g.tolerance && a <= 0.0005 + kPrint;
    };
    rd.between = [=](const rs274::Move& m, const DPOLARf3& s, const DPOLARf3& e) {
        if (!tiltOk(m) || std::fabs(e.V - s.V) < 1e-9)
            return false;
        double mv;
        CVec3 P;
        g.Back(m, mv, P);
        const double t = (mv - s.V) / (e.V - s.V);
        if (!(t > 0 && t < 1))
            return false;
        double d, a;
        dist(m, s.V + t * (e.V - s.V), s.R + t * (e.R - s.R), s.Z + t * (e.Z - s.Z), d, a);
        return d <= g.tolerance + 0.001;
    };
    rd.atSafeRadius = [=](const rs274::Move& m) {
        double V;
        CVec3 P;
        g.Back(m, V, P);
        return tiltOk(m) && std::fabs(std::hypot(P.x, P.y) - safeRadius) <= g.tolerance;
    };
    rd.deviation = [=](const rs274::Move& m, const DPOLARf3& p, double& d, double& a) { dist(m, p.V, p.R, p.Z, d, a); };
    return rd;
}

class Rs274Program : public ::testing::TestWithParam<ProgramCase> {
protected:
    ScriptedUserInterface ui;
    TempFolder dir{"kl_rs274"};
    Cnc savedCnc = CncRecord;
    T_STRATEGY savedStrategy = Strategy;

    void TearDown() override
    {
        EndLayering();
        FreeRadiusComp();
        static_cast<PARM&>(CncRecord) = savedCnc;
        std::memcpy(&Strategy, &savedStrategy, sizeof(T_STRATEGY));
    }
};

} // namespace

TEST(Rs274, InterpreterIsThere)
{
    EXPECT_EQ(rs274::Unavailable(), "");
}

// The fault the interpreter found first, kept as a fixture: a program whose "%" start follows a
// comment is refused, so the refusal is seen by the check, and the same program with the start
// first is accepted.
TEST(Rs274, RefusesAProgramStartAfterAComment)
{
    ASSERT_EQ(rs274::Unavailable(), "");
    TempFolder dir("kl_rs274");
    const rs274::Result refused = rs274::Run("(vase first try)\n%\nG21\nG0 X10 Z5\nM30\n%\n", dir.path);
    EXPECT_TRUE(refused.started);
    EXPECT_NE(refused.refusal, "");
    EXPECT_NE(refused.err.find("Bad character '%' used"), std::string::npos) << refused.err;

    const rs274::Result accepted = rs274::Run("%\n(vase first try)\nG21\nG0 X10 Z5\nM30\n%\n", dir.path);
    EXPECT_EQ(accepted.refusal, "");
    ASSERT_EQ(accepted.moves.size(), 1u);
    EXPECT_EQ(accepted.moves[0].x, 10.0);
    EXPECT_EQ(accepted.moves[0].z, 5.0);
}

TEST(Rs274, ProgramEndIsAddedOnlyWhereItIsMissing)
{
    EXPECT_EQ(rs274::WithProgramEnd("G0 X1\nM30\n%\n"), "G0 X1\nM30\n%\n");
    EXPECT_EQ(rs274::WithProgramEnd("G0 X1\nN20 M02 (end)\n\n"), "G0 X1\nN20 M02 (end)\n\n");
    EXPECT_EQ(rs274::WithProgramEnd("%\nG0 X1\n%\n"), "%\nG0 X1\nM2\n%\n");
    EXPECT_EQ(rs274::WithProgramEnd("G0 X1\n"), "G0 X1\nM2\n");
    EXPECT_EQ(rs274::WithProgramEnd("G0 X1\nM3\n(done)\n"), "G0 X1\nM3\n(done)\nM2\n");
}

// The check itself, on moves made by hand: a path of two passes and what a faulty writer could
// make of it instead.
TEST(Rs274Follow, FindsMovesThatLeaveThePath)
{
    auto pt = [](double vDeg, double r, double z, unsigned char flags = 0) {
        DPOLARf3 p{};
        p.V = vDeg / kDeg;
        p.R = r;
        p.Z = z;
        p.flags = flags;
        return p;
    };
    DistrVector<DPOLARf3> path;
    for (const DPOLARf3& p : {pt(0, 10, 0, DP_PASS_START), pt(0, 10, 5), pt(10, 9, 5), pt(20, 9, 0, DP_PASS_START),
                              pt(20, 8, 0)})
        path.PushBack(p);
    auto mv = [](bool feed, double r, double vDeg, double z) {
        rs274::Move m;
        m.feed = feed;
        m.x = r;
        m.a = vDeg;
        m.z = z;
        return m;
    };
    const bool T = false, F = true;
    const std::vector<rs274::Move> good = {mv(T, 30, 0, 0), mv(T, 10, 0, 0),  mv(F, 10, 0, 5),  mv(F, 9, 10, 5),
                                           mv(T, 30, 10, 5), mv(T, 30, 20, 0), mv(T, 9, 20, 0), mv(F, 8, 20, 0),
                                           mv(T, 30, 20, 0)};
    struct Case {
        const char* what;
        std::function<void(std::vector<rs274::Move>&)> change;
        const char* fault; // the start of the fault; null: none
    } cases[] = {
        {"as written", [](auto&) {}, nullptr},
        {"R off by 0.01", [](auto& m) { m[3].x = 9.01; }, "a feed move off the path"},
        {"V off by 0.001 degrees", [](auto& m) { m[3].a = 10.001; }, "a feed move off the path"},
        {"a point left out", [](auto& m) { m.erase(m.begin() + 2); }, "a feed move off the path"},
        {"two points swapped", [](auto& m) { std::swap(m[2], m[3]); }, "a feed move off the path"},
        {"a retract below the safe radius", [](auto& m) { m[4].x = 25; }, "a traverse neither"},
        {"a pass started with a feed move", [](auto& m) { m[6].feed = true; }, "a pass start reached by a feed"},
        {"a cut made as a traverse", [](auto& m) { m[7].feed = false; }, "a point within a pass reached by a"},
        {"the last pass cut short", [](auto& m) { m.erase(m.begin() + 7); }, "the interpreter never reached"},
        {"no final retract", [](auto& m) { m.pop_back(); }, "the program does not end"},
    };
    const ProgramCase c{.name = "hand-made", .path = PathKind::AlongV};
    const Reading rd = LatheReading(c, 30);
    for (const Case& k : cases) {
        std::vector<rs274::Move> moves = good;
        k.change(moves);
        const Followed f = Follow(moves, path, path, rd);
        if (k.fault)
            EXPECT_EQ(f.fault.substr(0, std::strlen(k.fault)), k.fault) << k.what << ": " << f.fault;
        else
            EXPECT_EQ(f.fault, "") << k.what;
    }

    // A point that rounds to where the machine already is gets no block: it is passed over.
    DistrVector<DPOLARf3> twice;
    for (int i = 0; i < path.Size(); ++i) {
        twice.PushBack(path[i]);
        if (i == 1)
            twice.PushBack(pt(0, 10.004, 5));
    }
    const Followed f = Follow(good, twice, twice, rd);
    EXPECT_EQ(f.fault, "");
    EXPECT_EQ(f.skipped, 1);
}

// Writes the path handed with the settings of c for the scan (the bust unless named), has the
// interpreter read the program and follows its moves along the path; largest is the largest
// coordinate of the program (mm).
void WriteAndFollow(const ProgramCase& c, const DistrVector<DPOLARf3>& handed, const TempFolder& dir,
                    std::string& program, Followed& f, const CTriangleMesh& scan = Bust(), double largest = 1000)
{
    DistrVector<DPOLARf3> path = handed;
    WriterSetUp writer(c);
    const std::string file = dir / "program.nc";
    ASSERT_EQ(OpenNcProgram(&scan, Strategy, CncRecord, file), 0);
    ASSERT_EQ(PostProcessToolPath(path), 0);
    ASSERT_EQ(CloseNcProgram(), 0);
    program = ReadFileText(file);

    // The head: the header text's first line comes first, the comment after the header text.
    const std::string head = c.head;
    EXPECT_EQ(program.substr(0, program.find('\n')), head.substr(0, head.find_first_of("\r\n"))) << c.name;
    if (c.comment) {
        EXPECT_NE(program.find(std::string("(") + c.comment + ")\n"), std::string::npos) << c.name;
    }

    const rs274::Result run = rs274::Run(program, dir.path);
    std::string begins;
    for (std::size_t at = 0, k = 0; k < 8 && at < program.size(); ++k) {
        const std::size_t e = program.find('\n', at);
        begins += "    " + program.substr(at, e - at) + "\n";
        at = e == std::string::npos ? program.size() : e + 1;
    }
    ASSERT_EQ(run.refusal, "") << c.name << " refused; the program begins:\n" << begins;

    const double safe = ScanRadius(scan) + CncRecord.stockAllowance + CncRecord.safetyHeight;
    const Reading rd = c.tilt ? FiveAxisReading(c, safe, largest) : LatheReading(c, safe, largest);
    f = Follow(run.moves, path, handed, rd);
    EXPECT_EQ(f.fault, "") << c.name;

    // Within the rounding of the written numbers: 2 decimals of mm, 4 of inches, 3 of degrees;
    // for the 5-axis output the pivot's rounding seen at the tool tip.
    EXPECT_LE(f.deviation, rd.tolerance) << c.name;
    EXPECT_LE(f.angle, 0.0005 + kPrint + 1e-9) << c.name;
    // Against the path before the writer rounded its R and Z to 2 decimals in place.
    EXPECT_LE(f.deviationHanded, rd.tolerance + 0.005 + 1e-9) << c.name;
}

TEST_P(Rs274Program, IsAcceptedAndMovesAlongThePath)
{
    const ProgramCase& c = GetParam();
    ASSERT_EQ(rs274::Unavailable(), "");

    std::string problem;
    const DistrVector<DPOLARf3> handed = MakePath(c.path, problem);
    ASSERT_EQ(problem, "");
    ASSERT_GT(handed.Size(), 100);
    if (c.path == PathKind::SpiralFirstSection) {
        const double lastV = handed[handed.Size() - 1].V;
        ASSERT_GT(std::fabs(lastV), 20 * 2 * kPi) << "a spiral of many turns";
    }

    std::string program;
    Followed f;
    WriteAndFollow(c, handed, dir, program, f);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(ui.Messages().empty());

    if (*c.layerText && (c.path == PathKind::RLayers || c.path == PathKind::RLayersOneWay)) {
        // The text between layers stands before every layer but the first.
        int layers = 0;
        for (int i = 1; i < handed.Size(); ++i)
            if ((handed[i].flags & (DP_PASS_START | DP_LAYER_START)) == (DP_PASS_START | DP_LAYER_START))
                ++layers;
        std::string text = c.layerText;
        text = text.substr(0, text.find_first_of("\r\n")) + "\n";
        int written = 0;
        for (std::size_t at = 0; (at = program.find(text, at)) != std::string::npos; at += text.size())
            ++written;
        EXPECT_GE(layers, 3);
        EXPECT_EQ(written, layers);
    }
    if (c.blockNumbers && c.blockLimit < 50000) {
        // Numbered blocks start again at 10 after the limit.
        int wraps = 0;
        for (std::size_t at = 0; (at = program.find("\nN10", at + 1)) != std::string::npos;)
            if (at + 4 < program.size() && !std::isdigit(static_cast<unsigned char>(program[at + 4])))
                ++wraps;
        EXPECT_GE(wraps, 3) << "block numbers should wrap several times";
    }

    std::printf("rs274 %-50s %s: accepted; %d points (%s), %d feed moves, %d traverses, %d split, %d skipped; "
                "largest deviation %.5f mm and %.5f deg (from the path as handed: %.5f mm)\n",
                c.name, c.metric ? "mm" : "inch", handed.Size(), PathName(c.path), f.feeds, f.traverses, f.splits,
                f.skipped, f.deviation, f.angle, f.deviationHanded);
}

// Large turns, which the 5-axis output splits into chords: every chord end lies on the move.
TEST_F(Rs274Program, FiveAxisChordsOfLargeTurnsLieOnTheirMoves)
{
    ASSERT_EQ(rs274::Unavailable(), "");
    SetUpJob(PathKind::AlongV);
    auto pt = [](double vDeg, double r, double z, unsigned char flags = 0) {
        DPOLARf3 p{};
        p.V = vDeg / kDeg;
        p.R = r;
        p.Z = z;
        p.flags = flags;
        return p;
    };
    DistrVector<DPOLARf3> path;
    for (const DPOLARf3& p : {pt(0, 70, 10, DP_PASS_START), pt(40, 68, 12), pt(100, 66.333, 15),
                              pt(200, 70, 30, DP_PASS_START), pt(260, 69, 30), pt(380, 67.5, 31.25)})
        path.PushBack(p);
    for (int tilt : {90, -90}) {
        const ProgramCase c{.name = tilt > 0 ? "chords at tilt +90" : "chords at tilt -90",
                            .path = PathKind::AlongV, .tilt = tilt, .spindleOffset = tilt > 0 ? 0.0 : -2.5};
        std::string program;
        Followed f;
        WriteAndFollow(c, path, dir, program, f);
        // About 6.2 degrees at most per chord at a radius of 69 mm with the tolerance 0.1 mm.
        EXPECT_GE(f.splits, 40) << c.name;
        std::printf("rs274 %-50s mm: accepted; %d chord ends on their moves, largest deviation %.5f mm\n", c.name,
                    f.splits, f.deviation);
    }
    EXPECT_TRUE(ui.Messages().empty());
}

// The largest scans the readers accept (coordinates up to 1e15 mm): a cube of 10 mm whose top
// lies at Z = 1e15, whose Z words therefore reach 1e15 mm, and one whose far corner lies at
// X = Y = 8e14 + 10, machined along Z over the few degrees it covers, whose R words pass 1.13e15
// mm. Each path is calculated as the calculation does it and written by the lathe writers (and
// the 5-axis writer for the first); the interpreter accepts every program and moves along the
// path.
TEST_F(Rs274Program, ScansAtTheLargestCoordinatesAreAcceptedAndMovedAlong)
{
    ASSERT_EQ(rs274::Unavailable(), "");
    CTriangleMesh top, corner;
    top.EnableCylinderBox();
    BuildCube(top, CVec3(-5, -5, MAX_MESH_COORDINATE - 10), CVec3(5, 5, MAX_MESH_COORDINATE));
    corner.EnableCylinderBox();
    BuildCube(corner, CVec3(8e14, 8e14, 0), CVec3(8e14 + 10, 8e14 + 10, 10));
    // Along Z over the angles the corner cube covers (about 9e-15 radians about 45 degrees).
    auto cornerRange = [] {
        Strategy.allV = 0;
        Strategy.vStart = kPi / 4 - 1e-14;
        Strategy.vEnd = kPi / 4 + 1e-14;
    };
    struct Case {
        ProgramCase program;
        const CTriangleMesh* scan;
        bool narrowV;
        double largest; // the largest coordinate of the program, mm
    } cases[] = {
        {{.name = "top at 1e15, along V, spaced, numbered", .path = PathKind::AlongV, .blockNumbers = true}, &top,
         false, 1e15},
        {{.name = "top at 1e15, along Z, compact", .path = PathKind::AlongZ, .compact = true}, &top, false, 1e15},
        {{.name = "top at 1e15, along Z, compact, inches", .path = PathKind::AlongZ, .metric = false,
          .compact = true},
         &top, false, 1e15},
        {{.name = "top at 1e15, along V one way, 5-axis", .path = PathKind::AlongVOneWay, .tilt = 90}, &top, false,
         1e15},
        {{.name = "corner at 8e14, along Z, spaced", .path = PathKind::AlongZ}, &corner, true, 1.2e15},
        {{.name = "corner at 8e14, along Z, compact, incremental", .path = PathKind::AlongZ, .compact = true,
          .incremental = true},
         &corner, true, 1.2e15},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.program.name);
        std::string problem;
        const DistrVector<DPOLARf3> handed =
            MakePath(k.program.path, problem, *k.scan, k.narrowV ? std::function<void()>(cornerRange) : nullptr);
        ASSERT_EQ(problem, "");
        ASSERT_GE(handed.Size(), 4);
        double far = 0;
        for (int i = 0; i < handed.Size(); ++i)
            far = std::max({far, std::fabs(handed[i].R), std::fabs(handed[i].Z)});
        EXPECT_GE(far, 1e15); // the numbers the writer once gave an exponent

        std::string program;
        Followed f;
        WriteAndFollow(k.program, handed, dir, program, f, *k.scan, k.largest);
        if (HasFatalFailure())
            return;
        // No exponent in any block (after the unit line "G21 (METRIC)" or "G20 (IMPERIAL)").
        EXPECT_EQ(program.find_first_of("Ee", program.find(")\n", program.find("G2"))), std::string::npos);
        std::printf("rs274 %-50s %s: accepted; %d points, %d feed moves, %d traverses; largest deviation "
                    "%.5f mm (from the path as handed: %.5f mm)\n",
                    k.program.name, k.program.metric ? "mm" : "inch", handed.Size(), f.feeds, f.traverses,
                    f.deviation, f.deviationHanded);
    }
    EXPECT_TRUE(ui.Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Rs274Program, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<ProgramCase>& i) { return std::string(i.param.name); });
