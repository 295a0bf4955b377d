#include "lathe/Lathepath.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Errorandhelp.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

namespace {

// ---- State of one MakeRawToolPath call, read by its pattern builder ----
T_STRATEGY work;          // working copy of the strategy
double safeRadius = 0.0;  // Rs: every raw point lies at this radius
double largestRadius = 0; // Rmax: largest radius of the scan's cylinder box
bool closedScan = false;  // the scan covers the whole turn
bool separatePasses = false; // saw blade or core drill: every pass starts with a rapid link

// Why the last MakeRawToolPath gave no array; BuildToolPath tells the user.
enum class RawFailure { None, NoPattern, TooManyPoints, NoMemory };
RawFailure rawFailure = RawFailure::None;

// No array: the pattern would exceed MAX_RAW_POINTS.
std::unique_ptr<DPOLARf3[]> TooManyPoints()
{
    rawFailure = RawFailure::TooManyPoints;
    return nullptr;
}

// The most points a path may get (PathPointLimit).
long long pointLimit = MAX_PATH_POINTS;

// Points of one turn of the spiral (72 for the 5-degree step).
int TurnPoints() { return static_cast<int>(std::lround(PATH_TWO_PI / PATH_ANGLE_STEP)); }

// A count from a quotient, truncated toward zero; the minimum when the quotient is not finite or
// gives less. Quotients beyond the largest pattern give MAX_RAW_POINTS + 1, which no builder
// allocates. Only quotients within those bounds are converted to an integer.
long long CountOf(double q, long long minimum)
{
    if (!std::isfinite(q) || q < static_cast<double>(minimum)) return minimum;
    if (q > static_cast<double>(MAX_RAW_POINTS)) return MAX_RAW_POINTS + 1;
    const long long c = static_cast<long long>(q);
    return c < minimum ? minimum : c;
}

// The count of passes or turns over a range for the step across (dv), from the quotient q of the
// range by the step: the minimum when the step is 0 or less, whatever the range (a reversed range
// would otherwise give a positive quotient). Any positive step is a step, however small: over a
// finite range above 0 its quotient is positive, so one that comes out infinite (the division
// overflowed, or a step subnormal enough to vanish in the angle step along Z) lies beyond every
// pattern and gives MAX_RAW_POINTS + 1, like a finite quotient beyond the largest pattern. A
// range that is itself not finite keeps the minimum; its positions are refused afterwards.
long long AcrossCount(double q, double range, double step, long long minimum)
{
    if (!(step > 0.0)) return minimum;
    if (std::isinf(q) && q > 0.0 && range > 0.0 && std::isfinite(range)) return MAX_RAW_POINTS + 1;
    return CountOf(q, minimum);
}

std::unique_ptr<DPOLARf3[]> Allocate(long long n)
{
    if (n < 1 || n > MAX_RAW_POINTS) return TooManyPoints();
    std::unique_ptr<DPOLARf3[]> a(new (std::nothrow) DPOLARf3[static_cast<std::size_t>(n)]);
    if (!a) rawFailure = RawFailure::NoMemory;
    return a;
}

// Where the passes of the V and Z patterns begin and which way they go, by start corner.
struct Corner {
    double z0, v0;   // Z start, V start
    bool zDown, vDown;
};

Corner StartCorner()
{
    switch (work.startCorner) {
    case 1: return {work.zEnd, work.vStart, true, false};
    case 2: return {work.zEnd, work.vEnd, true, true};
    case 3: return {work.zStart, work.vEnd, false, true};
    default: return {work.zStart, work.vStart, false, false};
    }
}

DPOLARf3 Point(double V, double R, double Z, unsigned char flags) { return DPOLARf3{V, R, Z, flags}; }

// Passes along V: P passes at constant Z, N points each.
std::unique_ptr<DPOLARf3[]> AlongV(bool zigzag, int& count)
{
    count = 0;
    const Corner c = StartCorner();
    const double zRange = work.zEnd - work.zStart;
    const double vRange = work.vEnd - work.vStart;
    const long long P = AcrossCount(std::ceil(zRange / work.stepAcross + 1.0), zRange, work.stepAcross, 2);
    const long long N = CountOf(vRange / PATH_ANGLE_STEP + 1.0, 2);
    if (P > MAX_RAW_POINTS || N > MAX_RAW_POINTS || P * N > MAX_RAW_POINTS) return TooManyPoints();
    auto a = Allocate(P * N);
    if (!a) return nullptr;
    double dz = zRange / static_cast<double>(P - 1);
    if (c.zDown) dz = -dz;
    double dV = vRange / static_cast<double>(N - 1);
    if (c.vDown) dV = -dV;
    int n = 0;
    for (long long i = 0; i < P; ++i) {
        const double Z = c.z0 + static_cast<double>(i) * dz;
        const bool back = zigzag && (i % 2 == 1);
        for (long long k = 0; k < N; ++k) {
            const long long j = back ? N - 1 - k : k;
            unsigned char f = 0;
            if (zigzag) {
                if (j == 0 || j == N - 1) f = DP_PASS_END;
                if (k == 0 && separatePasses) f |= DP_PASS_START;
            } else {
                if (j == 0) f = DP_PASS_START | DP_PASS_END;
                else if (j == N - 1) f = DP_PASS_END;
            }
            a[n++] = Point(c.v0 + static_cast<double>(j) * dV, safeRadius, Z, f);
        }
    }
    a[0].flags |= DP_PASS_START;
    count = n;
    return a;
}

// Passes along Z: P passes at constant V, two points each (the ends of the Z range).
std::unique_ptr<DPOLARf3[]> AlongZ(bool zigzag, int& count)
{
    count = 0;
    if (zigzag && !(safeRadius > 0.0)) safeRadius = 1000.0;
    const Corner c = StartCorner();
    const double z1 = c.zDown ? work.zStart : work.zEnd; // the other end of the Z range
    const double vRange = work.vEnd - work.vStart;
    const double a = 2.0 * work.stepAcross / largestRadius;
    long long P = AcrossCount(vRange / a + 1.0, vRange, work.stepAcross, 2);
    if (P > MAX_RAW_POINTS / 2) return TooManyPoints();
    double dV = vRange / static_cast<double>(P - 1);
    if (c.vDown) dV = -dV;
    if (closedScan && work.allV) P -= 1; // the last pass would repeat the first one at 2 pi
    auto arr = Allocate(2 * P);
    if (!arr) return nullptr;
    int n = 0;
    for (long long i = 0; i < P; ++i) {
        const double V = c.v0 + static_cast<double>(i) * dV;
        const bool back = zigzag && (i % 2 == 1);
        const double za = back ? z1 : c.z0;
        const double zb = back ? c.z0 : z1;
        unsigned char f0 = DP_PASS_START | DP_PASS_END;
        if (zigzag) f0 = separatePasses ? (DP_PASS_START | DP_PASS_END) : DP_PASS_END;
        arr[n++] = Point(V, safeRadius, za, f0);
        arr[n++] = Point(V, safeRadius, zb, DP_PASS_END);
    }
    arr[0].flags |= DP_PASS_START;
    count = n;
    return arr;
}

} // namespace

// ---- Raw patterns ----

double RawstockRadius(const Cnc& cnc, double radius)
{
    if (cnc.boxStock) {
        const double ax = radius + cnc.addX / 2.0;
        const double ay = radius + cnc.addY / 2.0;
        return std::sqrt(ax * ax + ay * ay);
    }
    return radius + cnc.stockAllowance;
}

void AddFullTurn(DPOLARf3* array, int& count, double R, double Z, double s)
{
    const int T = TurnPoints();
    double V = array[count - 1].V;
    for (int k = 0; k < T; ++k) {
        V += s;
        array[count++] = Point(V, R, Z, DP_PASS_END);
    }
}

std::unique_ptr<DPOLARf3[]> MakeAlongVZigZagPath(int& count) { return AlongV(true, count); }
std::unique_ptr<DPOLARf3[]> MakeAlongVOneWayPath(int& count) { return AlongV(false, count); }
std::unique_ptr<DPOLARf3[]> MakeAlongZZigZagPath(int& count) { return AlongZ(true, count); }
std::unique_ptr<DPOLARf3[]> MakeAlongZOneWayPath(int& count) { return AlongZ(false, count); }

std::unique_ptr<DPOLARf3[]> MakeSpiralPath(int& count)
{
    count = 0;
    const double Z0 = work.spiralZStart, Z1 = work.spiralZEnd;
    const long long U = AcrossCount((Z1 - Z0) / work.stepAcross, Z1 - Z0, work.stepAcross, 1);
    const long long T = TurnPoints();
    if (U > MAX_RAW_POINTS / T) return TooManyPoints();
    const long long C = T * U + 1 < 2 ? 2 : T * U + 1;
    double s = static_cast<double>(U) * PATH_TWO_PI / static_cast<double>(C - 1);
    double dZ = (Z1 - Z0) / static_cast<double>(C - 1);
    if (work.spiralClockwise) s = -s;
    double start = Z0;
    if (!work.spiralStartLowZ) {
        start = Z1;
        dZ = -dZ;
    }

    // A limit below 2 turns has no sound meaning (with 1 every point of the first turn would
    // reverse, with less the allowed turns are negative): it counts as no limit.
    const long long limit = static_cast<long long>(work.maxRotations) - 1;
    const bool limited = work.limitRotation && limit >= 1 && U > limit;

    // Room for every point: the spiral, the flat first turn and one flat turn per reversal.
    long long total = C;
    if (work.spiralLayers) total += T;
    if (limited) total += T * (U / limit + 1);
    auto a = Allocate(total);
    if (!a) return nullptr;

    int n = 0;
    a[n++] = Point(0.0, safeRadius, start, DP_PASS_START | DP_PASS_END);
    if (work.spiralLayers) {
        AddFullTurn(a.get(), n, safeRadius, start, s);
        for (int k = 1; k < n - 1; ++k) a[k].flags = 0;
    }
    long long counted = 0;
    for (long long i = 1; i < C; ++i) {
        const double Z = start + static_cast<double>(i) * dZ;
        a[n] = Point(a[n - 1].V + s, safeRadius, Z, DP_PASS_END);
        ++n;
        if (limited && i < C - 1 && i / T - counted == limit) {
            counted += limit;
            AddFullTurn(a.get(), n, safeRadius, Z, s);
            s = -s;
        }
    }
    count = n;
    return a;
}

std::unique_ptr<DPOLARf3[]> MakeRawToolPath(const CTriangleMesh& mesh, T_STRATEGY& strategy,
                                            const Cnc& cnc, int& count)
{
    count = 0;
    rawFailure = RawFailure::None;
    std::memcpy(&work, &strategy, sizeof work);
    if (work.direction > MS_SPIRAL) { // 3: no pattern
        rawFailure = RawFailure::NoPattern;
        return nullptr;
    }

    const CVec3 cylMin = mesh.GetCylBoxMin();
    const CVec3 cylMax = mesh.GetCylBoxMax();
    largestRadius = cylMax.x;
    safeRadius = RawstockRadius(cnc, cnc.boxStock ? mesh.MaxRadius() : largestRadius);
    closedScan = IsClosedCylinderScan(mesh);
    separatePasses = cnc.toolType == 'S' || cnc.toolType == 'C';

    if (!closedScan && work.direction == MS_SPIRAL) work.direction = MS_ALONG_Z;
    // The spiral has its own first-section layering; R layers are switched off in the caller's
    // record.
    if (work.direction == MS_SPIRAL) strategy.layers = 0;
    if (work.allZ) {
        work.zStart = cylMin.z;
        work.zEnd = cylMax.z;
    }
    if (work.spiralAllZ) {
        work.spiralZStart = cylMin.z;
        work.spiralZEnd = cylMax.z;
    }
    if (work.allV) {
        if (closedScan) {
            work.vStart = 0.0;
            work.vEnd = PATH_TWO_PI;
        } else {
            work.vStart = cylMin.y;
            work.vEnd = cylMax.y;
        }
    } else if (work.vStart > work.vEnd) {
        work.vStart = work.vStart - PATH_TWO_PI;
    }

    switch (work.direction) {
    case MS_ALONG_V:
        return work.directionMode == 0 ? MakeAlongVZigZagPath(count) : MakeAlongVOneWayPath(count);
    case MS_ALONG_Z:
        return work.directionMode == 0 ? MakeAlongZZigZagPath(count) : MakeAlongZOneWayPath(count);
    default:
        return MakeSpiralPath(count);
    }
}

int BuildToolPath(const CTriangleMesh& mesh, T_STRATEGY& strategy, const Cnc& cnc,
                  DistrVector<DPOLARf3>& path)
{
    const double du = strategy.stepAlong;
    if (!(du > 0.0) || !std::isfinite(du))
        return ErrorMessage("The step along the path (du) must be a number greater than 0");

    int n = 0;
    auto raw = MakeRawToolPath(mesh, strategy, cnc, n);
    if (!raw || n < 1) {
        switch (rawFailure) {
        case RawFailure::TooManyPoints:
            return ErrorMessage("The raw tool path cannot be made: with a step across of %g mm it would get more "
                                "than %lld points over this scan and these ranges.",
                                strategy.stepAcross, MAX_RAW_POINTS);
        case RawFailure::NoMemory:
            return ErrorMessage("%s", PATH_MSG_NO_MEMORY);
        default:
            return 1; // no pattern chosen: nothing to build, nothing to report
        }
    }
    for (int k = 0; k < n; ++k) {
        const DPOLARf3& p = raw[k];
        if (!std::isfinite(p.V) || !std::isfinite(p.R) || !std::isfinite(p.Z))
            return ErrorMessage("The raw tool path cannot be made: its positions are not finite numbers (the "
                                "ranges of the machining strategy or the rawstock are too large).");
    }

    const bool coreDrill = cnc.toolType == 'C';
    const double L = coreDrill ? du : 100.0 * du;
    const unsigned char plunge = DP_PASS_START;

    DistrVector<DPOLARf3> out;
    try {
        // First the number of points to insert in front of each raw point (m - 1 with m the
        // Cartesian distance from the point before rounded down to whole L; none in front of a
        // pass start), so that a step far too small for the pattern is refused before the path
        // is built.
        std::vector<int> extra(static_cast<std::size_t>(n), 0);
        const long long limit = PathPointLimit();
        long long total = n;
        if (total > limit)
            return ErrorMessage(PATH_MSG_TOO_MANY_POINTS, du, limit);
        double px = raw[0].R * std::cos(raw[0].V), py = raw[0].R * std::sin(raw[0].V);
        for (int k = 1; k < n; ++k) {
            const DPOLARf3& b = raw[k];
            const double cx = b.R * std::cos(b.V), cy = b.R * std::sin(b.V);
            if (!(b.flags & DP_PASS_START)) {
                const double dx = cx - px, dy = cy - py, dz = b.Z - raw[k - 1].Z;
                const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
                if (d > L) {
                    const double m = std::floor(d / L);
                    if (!(m <= static_cast<double>(limit)) || (total += static_cast<long long>(m) - 1) > limit)
                        return ErrorMessage(PATH_MSG_TOO_MANY_POINTS, du, limit);
                    extra[static_cast<std::size_t>(k)] = static_cast<int>(m) - 1;
                }
            }
            px = cx;
            py = cy;
        }

        for (int k = 0; k < n; ++k) {
            const int m1 = extra[static_cast<std::size_t>(k)];
            if (m1 > 0) {
                const DPOLARf3 a = raw[k - 1], b = raw[k];
                const double m = static_cast<double>(m1 + 1);
                const unsigned char f = coreDrill ? plunge : 0;
                for (int j = 1; j <= m1; ++j) {
                    const double t = static_cast<double>(j) / m;
                    out.PushBack(DPOLARf3{a.V + t * (b.V - a.V), a.R + t * (b.R - a.R),
                                          a.Z + t * (b.Z - a.Z), f});
                }
            }
            DPOLARf3 p = raw[k];
            if (coreDrill) p.flags = plunge;
            out.PushBack(p);
        }
    } catch (const std::bad_alloc&) {
        return ErrorMessage("%s", PATH_MSG_NO_MEMORY);
    }
    path.Swap(out);
    return 0;
}

long long SetPathPointLimit(long long limit)
{
    const long long old = pointLimit;
    pointLimit = limit > 0 ? std::min(limit, MAX_PATH_POINTS) : MAX_PATH_POINTS;
    return old;
}

long long PathPointLimit() { return pointLimit; }

// ---- Drawing helper ----

double ChordAngle(double r, double tol) { return 4.0 * std::asin(std::sqrt(tol / (2.0 * r))); }

int ArcPieceCount(double R0, double R1, double dV, double tol, int maxPieces)
{
    const double Rm = (R0 + R1) / 2.0;
    // At a mean radius of tol/2 or less (or none) the largest step is a whole turn.
    const double a = Rm > 0.0 && !(tol / Rm > 2.0) ? ChordAngle(Rm, tol) : 2.0 * std::numbers::pi;
    const double d = std::fabs(dV);
    if (!(d > a)) return 1;
    const double q = std::ceil(d / a);
    if (!(q < static_cast<double>(maxPieces))) return maxPieces;
    return static_cast<int>(q);
}

// ---- Layer index ----

namespace {
std::vector<int> layerIndex;
int shownLayer = -1;
} // namespace

void BuildLayerIndex(const DistrVector<DPOLARf3>& path)
{
    ClearLayerIndex();
    const int n = path.Size();
    layerIndex.push_back(0);
    bool prevStart = n > 0 && (path[0].flags & DP_LAYER_START);
    for (int i = 1; i < n; ++i) {
        const bool start = (path[i].flags & DP_LAYER_START) != 0;
        if (start && !prevStart) layerIndex.push_back(i);
        prevStart = start;
    }
    layerIndex.push_back(n);
}

int LayerCount() { return layerIndex.empty() ? 0 : static_cast<int>(layerIndex.size()) - 1; }

const std::vector<int>& LayerIndex() { return layerIndex; }

void SetShownLayer(int k) { shownLayer = (k >= 0 && k < LayerCount()) ? k : -1; }

int ShownLayer() { return shownLayer; }

void ClearLayerIndex()
{
    layerIndex.clear();
    layerIndex.shrink_to_fit();
    shownLayer = -1;
}

void FreeLayerIndex() { ClearLayerIndex(); }

bool ShownRange(int n, int& first, int& last)
{
    first = 0;
    last = n - 1;
    const int k = shownLayer;
    if (k >= 0 && k < LayerCount()) {
        first = layerIndex[k];
        last = layerIndex[k + 1] - 1;
        if (last > n - 1) last = n - 1;
    }
    return n > 0 && first <= last;
}
