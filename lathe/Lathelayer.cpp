#include "lathe/Lathelayer.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/ToolPathHelpers.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathepath.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

// The file holds the points' raw packed bytes, which are the file's little-endian layout.
static_assert(std::endian::native == std::endian::little, "the layer file is written as raw little-endian records");

namespace {

constexpr double kPi = 3.14159265358979323846;
// Radius of the point a pass is entered from: straight above.
constexpr double kAboveAll = 100000.0;
// Tolerances of the level crossings.
constexpr double kLevelEps = 1e-5;
constexpr double kSameEps = 1e-8;
// Buffer of the temporary file.
constexpr std::size_t kFileBuffer = 64 * 1024;

struct LayerState {
    const CTriangleMesh* mesh = nullptr;
    const Cnc* cnc = nullptr;
    T_STRATEGY strategy{};
    long long L = 1;          // layer count (a far too small layer depth gives more than an int holds)
    double ld = 0.0;          // layer thickness
    // Rawstock.
    bool boxStock = false;
    double cylStock = 0.0;    // cylinder rawstock radius
    double stock = 0.0;       // the stock radius S of the first-section and plunge routines
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0; // box rawstock extents
    double startHeight = 0.0;
    double drillDepth = 0.0;
    // Links.
    bool links = false;
    double limit = 0.0;
    std::unique_ptr<LAYER_PASS[]> passes;
    int passCount = 0;
    // One layer at a time.
    DistrVector<DPOLARf3> layer;
    // The flag bytes of the reversed path, kept while every layer is made (the odd layers of the
    // direction mode 0 walk the path backwards), and the path they belong to.
    std::vector<unsigned char> reversedFlags;
    const DistrVector<DPOLARf3>* reversedFlagsOf = nullptr;
    // The temporary file.
    std::string fileName;
    std::FILE* file = nullptr;
    int32_t counter = 0;
};

LayerState g;

LayerLinkCompensation g_LinkComp = nullptr;

int DefaultLinkCompensation(DistrVector<DPOLARf3>& link, int showProgress)
{
    return RadiusCompSingleJob(link, showProgress);
}

LayerLinkCompensation LinkComp() { return g_LinkComp ? g_LinkComp : &DefaultLinkCompensation; }

// Deletes a temporary file left behind when the program ends in the middle of a run.
struct TempFileGuard {
    ~TempFileGuard()
    {
        if (g.file) std::fclose(g.file);
        g.file = nullptr;
        if (!g.fileName.empty()) std::remove(g.fileName.c_str());
    }
} g_Guard;

// Closes the file without deleting it; false when the close failed.
bool CloseFile()
{
    if (!g.file) return true;
    const int rc = std::fclose(g.file);
    g.file = nullptr;
    return rc == 0;
}

void DeleteFile()
{
    CloseFile();
    if (!g.fileName.empty()) std::remove(g.fileName.c_str());
    g.fileName.clear();
}

void FreePassTable()
{
    g.passes.reset();
    g.passCount = 0;
}

// ceil(x) as a layer, sweep or peck count, in a double so that no ratio overflows: 0 for x <= 0
// or not a number; infinite when x is.
double CeilCount(double x)
{
    if (!(x > 0.0)) return 0.0;
    return std::ceil(x);
}

// Layer counts from here on are kept as they are only up to this: a depth that gives more layers
// is refused long before, since every layer that gets a point adds a record to the path.
constexpr long long kMaxLayerCount = 1LL << 62;

double RawStock(const CTriangleMesh& mesh, const Cnc& cnc)
{
    return RawstockRadius(cnc, cnc.boxStock ? mesh.MaxRadius() : mesh.GetCylBoxMax().x);
}

// Keeps the mesh, the tool record and the strategy copy with the rawstock values.
void KeepRecords(const CTriangleMesh* mesh, const T_STRATEGY& strategy, const Cnc& cnc)
{
    g.mesh = mesh;
    g.cnc = &cnc;
    std::memcpy(&g.strategy, &strategy, sizeof(T_STRATEGY));
    g.counter = 0;
    g.boxStock = cnc.boxStock != 0;
    g.cylStock = mesh->GetCylBoxMax().x + cnc.stockAllowance;
    g.stock = RawStock(*mesh, cnc);
    const CVec3 lo = mesh->GetBoxMin(), hi = mesh->GetBoxMax();
    g.xmin = lo.x - cnc.addX / 2.0;
    g.xmax = hi.x + cnc.addX / 2.0;
    g.ymin = lo.y - cnc.addY / 2.0;
    g.ymax = hi.y + cnc.addY / 2.0;
    g.startHeight = cnc.startHeight;
    g.drillDepth = cnc.drillDepth;
}

// The message of a path that would get more points than it may have: by the layer depth when R
// layers are on, else by the step along the path. Returns 1.
int ReportTooManyPoints()
{
    if (g.strategy.layers) return ErrorMessage(LAYER_MSG_TOO_MANY_POINTS, g.strategy.layerDepth, PathPointLimit());
    return ErrorMessage(PATH_MSG_TOO_MANY_POINTS, g.strategy.stepAlong, PathPointLimit());
}

// Appends one record to the file; false with the message when the path would get more points
// than it may have, or "Disk is full!" when it cannot be written.
bool WriteRecord(const DPOLARf3& p)
{
    if (g.counter >= PathPointLimit()) {
        ReportTooManyPoints();
        return false;
    }
    if (!g.file || fwrite_unlocked(&p, sizeof(DPOLARf3), 1, g.file) != 1) { // GUI thread only: no lock
        ErrorMessage("%s", LAYER_MSG_DISK_FULL);
        return false;
    }
    ++g.counter;
    return true;
}

// Minimum and maximum by value: the fields of the packed points may lie unaligned, so they are
// never bound to references.
inline double MinOf(double a, double b) { return b < a ? b : a; }
inline double MaxOf(double a, double b) { return a < b ? b : a; }

bool SamePoint(const DPOLARf3& a, const DPOLARf3& b)
{
    return std::fabs(a.R - b.R) <= kSameEps && std::fabs(a.V - b.V) <= kSameEps && std::fabs(a.Z - b.Z) <= kSameEps;
}

DPOLARf3 At(double V, double R, double Z, unsigned char flags) { return DPOLARf3{V, R, Z, flags}; }

// The flag bytes of the path as ReverseToolPath leaves them, by position in the reversed path: a
// point that started a pass is then the last point of that pass, so its flag byte moves one place
// on (runs of pass starts move as a whole); the old first point's flags are dropped and the new
// first point starts a pass.
void ReversedFlags(const DistrVector<DPOLARf3>& path, std::vector<unsigned char>& flags)
{
    const int n = path.Size();
    flags.resize(static_cast<std::size_t>(n));
    if (n == 0) return;
    for (int j = 0; j < n; ++j) flags[static_cast<std::size_t>(j)] = path.At(n - 1 - j).flags;
    flags[static_cast<std::size_t>(n - 1)] = 0;
    for (int j = n - 2; j >= 0; --j) {
        if (flags[static_cast<std::size_t>(j)] & DP_PASS_START) {
            flags[static_cast<std::size_t>(j + 1)] = flags[static_cast<std::size_t>(j)];
            flags[static_cast<std::size_t>(j)] = 0;
        }
    }
    flags[0] = DP_PASS_START;
}

// The path as a layer walks it: forwards, or reversed as ReverseToolPath would reverse it, without
// moving a point of the path itself.
class LayerWalk {
public:
    LayerWalk(const DistrVector<DPOLARf3>& path, bool reversed) : m_path(path), m_last(path.Size() - 1)
    {
        if (!reversed) return;
        m_reversed = true;
        if (g.reversedFlags.size() != static_cast<std::size_t>(path.Size()) || g.reversedFlagsOf != &path) {
            ReversedFlags(path, m_ownFlags);
            m_flags = m_ownFlags.data();
        } else {
            m_flags = g.reversedFlags.data();
        }
    }
    DPOLARf3 At(int i) const
    {
        if (!m_reversed) return m_path.At(i);
        DPOLARf3 q = m_path.At(m_last - i);
        q.flags = m_flags[i];
        return q;
    }

private:
    const DistrVector<DPOLARf3>& m_path;
    const int m_last;
    bool m_reversed = false;
    const unsigned char* m_flags = nullptr;
    std::vector<unsigned char> m_ownFlags;
};

void ReverseRange(int start, int count)
{
    for (int a = start, b = start + count - 1; a < b; ++a, --b) std::swap(g.layer.At(a), g.layer.At(b));
}

DPOLARf3& FirstOf(const LAYER_PASS& p) { return g.layer.At(p.start); }
DPOLARf3& LastOf(const LAYER_PASS& p) { return g.layer.At(p.start + p.count - 1); }

// Writes a copy of p raised by the start height (flags kept) and clears the two start bits of p.
bool WriteApproach(DPOLARf3& p)
{
    DPOLARf3 a = p;
    a.R += g.startHeight;
    if (!WriteRecord(a)) return false;
    p.flags = static_cast<unsigned char>(p.flags & ~(DP_PASS_START | DP_LAYER_START));
    return true;
}

// The compensated link from from to to; its inner points are written, never below either end.
bool WriteLink(const DPOLARf3& from, const DPOLARf3& to)
{
    DistrVector<DPOLARf3> link;
    link.PushBack(from);
    link.PushBack(to);
    if (LinkComp()(link, 0) != 0) return false;
    const double floorR = MaxOf(from.R, to.R);
    for (int i = 1; i + 1 < link.Size(); ++i) {
        DPOLARf3 q = link.At(i);
        q.R = MaxOf(q.R, floorR);
        if (!WriteRecord(q)) return false;
    }
    return true;
}

void ForgetReversedFlags()
{
    g.reversedFlags.clear();
    g.reversedFlags.shrink_to_fit();
    g.reversedFlagsOf = nullptr;
}

bool EnsurePassTable()
{
    if (g.passes) return true;
    g.passes.reset(new (std::nothrow) LAYER_PASS[LAYER_MAX_PASSES]);
    g.passCount = 0;
    return g.passes != nullptr;
}

} // namespace

// ---- Settings of the link compensation ----

LayerLinkCompensation SetLayerLinkCompensation(LayerLinkCompensation fn)
{
    LayerLinkCompensation old = g_LinkComp ? g_LinkComp : &DefaultLinkCompensation;
    g_LinkComp = fn;
    return old;
}

// ---- State ----

long long LayeringCount() { return g.L; }
double LayerThickness() { return g.ld; }
bool LayerLinksOn() { return g.links; }
double LayerLinkLimit() { return g.limit; }
DistrVector<DPOLARf3>& LayerPath() { return g.layer; }
LAYER_PASS* LayerPasses() { return g.passes.get(); }
int LayerPassCount() { return g.passCount; }
int LayerPointCounter() { return g.counter; }
const std::string& LayerTempFileName() { return g.fileName; }

void EndLayering()
{
    ForgetReversedFlags();
    DeleteFile();
    FreePassTable();
    g.layer.Clear();
}

// ---- Rawstock ----

double StockRadiusAtAngle(double V)
{
    if (!g.boxStock) return g.cylStock;
    const double c = std::cos(V), s = std::sin(V);
    if (c == 0.0) return s > 0.0 ? g.ymax : -g.ymin;
    if (s == 0.0) return c > 0.0 ? g.xmax : -g.xmin;
    const double ty = s > 0.0 ? g.ymax / s : g.ymin / s;
    const double tx = c > 0.0 ? g.xmax / c : g.xmin / c;
    return std::min(ty, tx);
}

// ---- Start ----

int OpenLayerTempFile()
{
    DeleteFile();
    char* name = MakeTempFileName();
    if (!name) return ErrorMessage("%s", LAYER_MSG_TEMPFILE);
    g.fileName = name;
    delete[] name;
    g.file = std::fopen(g.fileName.c_str(), "wb");
    if (!g.file) {
        DeleteFile();
        return ErrorMessage("%s", LAYER_MSG_TEMPFILE);
    }
    std::setvbuf(g.file, nullptr, _IOFBF, kFileBuffer);
    g.counter = 0;
    return 0;
}

int BeginLayerMilling(const CTriangleMesh* mesh, const T_STRATEGY& strategy, const Cnc& cnc)
{
    EndLayering();
    g.links = false;
    g.limit = 0.0;
    g.L = 1;
    g.ld = 0.0;
    if (!mesh) return ErrorMessage("%s", LAYER_MSG_NO_SCAN);
    KeepRecords(mesh, strategy, cnc);

    // Every road divides by the layer depth: a depth of 0 or less is refused here.
    const double layerDepth = g.strategy.layerDepth;
    if (!(layerDepth > 0.0) || !std::isfinite(layerDepth)) return ErrorMessage("%s", LAYER_MSG_BAD_DEPTH);
    // A far too small layer depth gives a count beyond any path (even beyond a double): it is
    // refused by the layering, which knows the points of the path.
    const double depth = g.stock - cnc.stopRadius;
    const double L = CeilCount(depth / layerDepth);
    if (L <= 0.0) {
        g.L = 1;
        g.ld = depth;
    } else if (L < static_cast<double>(kMaxLayerCount)) {
        g.L = static_cast<long long>(L);
        g.ld = depth / static_cast<double>(g.L);
    } else {
        g.L = kMaxLayerCount;
        g.ld = depth / L;
    }

    const bool firstOnly = g.strategy.firstSectionOnly != 0;
    if (!firstOnly && OpenLayerTempFile() != 0) return 1;

    g.links = g.strategy.directionMode == 0 && cnc.toolType != 'S' && !firstOnly;
    if (g.links) {
        const double dv = g.strategy.stepAcross;
        g.limit = (3.0 * dv) * (3.0 * dv);
        if (!EnsurePassTable()) {
            EndLayering();
            return ErrorMessage("%s", LAYER_MSG_NO_LINK_MEMORY);
        }
    }
    return 0;
}

int BeginPlunging(const CTriangleMesh* mesh, const T_STRATEGY& strategy, const Cnc& cnc)
{
    EndLayering();
    g.links = false;
    g.limit = 0.0;
    g.L = 1;
    g.ld = 0.0;
    if (!mesh) return ErrorMessage("%s", LAYER_MSG_NO_SCAN);
    if (OpenLayerTempFile() != 0) return 1;
    KeepRecords(mesh, strategy, cnc);
    return 0;
}

// ---- The roads ----

int LayerToolPath(DistrVector<DPOLARf3>& path)
{
    if (g.strategy.firstSectionOnly) {
        EndLayering();
        return LayerToolPathAlt(path);
    }
    return LayerAllLayers(path);
}

int LayerFirstSection(DistrVector<DPOLARf3>& path)
{
    // The file and the pass table of the full layering are not used on this road.
    EndLayering();
    return LayerToolPathAlt(path);
}

namespace {

// Whether a point of radius R, where the stock radius is S, lies at or below the top of layer k:
// the test of LayerOnePass, in the same arithmetic.
bool AtOrBelowLayerTop(double R, double S, long long k)
{
    const double lo = static_cast<double>(k) * g.ld;
    return R <= S - lo;
}

// The number of layers among the first `top` whose top the point lies at or below, when it is
// known to be at least `known`. They are the first ones: the deeper a layer, the lower its top.
long long LayersReached(double R, double S, long long known, long long top)
{
    if (known >= top || !AtOrBelowLayerTop(R, S, known)) return known;
    if (AtOrBelowLayerTop(R, S, top - 1)) return top;
    long long lo = known, hi = top - 1; // lo reached, hi not
    while (hi - lo > 1) {
        const long long mid = lo + (hi - lo) / 2;
        if (AtOrBelowLayerTop(R, S, mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo + 1;
}

// The layers among [0, top) with the given parity (-1: any) in [kLo, kHi], in a double.
double LayersBetween(double kLo, double kHi, long long top, int parity)
{
    kLo = MaxOf(std::ceil(kLo), 0.0);
    kHi = MinOf(std::floor(kHi), static_cast<double>(top - 1));
    if (!(kHi >= kLo)) return 0.0;
    const double all = kHi - kLo + 1.0;
    if (parity < 0) return all;
    const double even = std::floor(kHi / 2.0) - std::ceil(kLo / 2.0) + 1.0;
    return parity == 0 ? even : all - even;
}

// Layer numbers kept as floats, rounded so that they never say more than the double they stand
// for: a bound from below rounded down, a bound from above rounded up.
constexpr double kLayerNumberCap = 1e30;
float FloatDown(double x)
{
    x = MaxOf(MinOf(x, kLayerNumberCap), -kLayerNumberCap);
    float f = static_cast<float>(x);
    if (static_cast<double>(f) > x) f = std::nextafter(f, -INFINITY);
    return f;
}
float FloatUp(double x)
{
    x = MaxOf(MinOf(x, kLayerNumberCap), -kLayerNumberCap);
    float f = static_cast<float>(x);
    if (static_cast<double>(f) < x) f = std::nextafter(f, INFINITY);
    return f;
}

// Where a point lies against the layers' tops, with a margin well above the crossings' own
// tolerance (1e-5) and the rounding of the coordinates: surely above the top of every layer from
// `above` on, surely below the top of every layer up to `below` (one layer given away at each
// side for the rounding of the quotients, which are products with 1 / ld taken once: a rounding
// more, far below a layer; a layer depth so small that 1 / ld is not finite divides).
struct SureSide {
    double above, below;
};
class SureSides {
public:
    SureSides() : m_inv(1.0 / g.ld), m_byProduct(std::isfinite(m_inv)) {}
    SureSide Of(double R, double S) const
    {
        const double m = 2e-5 + 2e-9 * (std::fabs(S) + std::fabs(R));
        return {std::ceil(Layers(S - R + m)) + 1.0, std::floor(Layers(S - R - m)) - 1.0};
    }

private:
    double Layers(double depth) const { return m_byProduct ? depth * m_inv : depth / g.ld; }
    const double m_inv;
    const bool m_byProduct;
};

// Sure counts of the records of the layers from a layer on, at every `step`-th layer, summed from
// counts over ranges of layers: a range of layers of one parity counts from below as half its
// layers less one half, so that each range adds a straight line and a sum of them is kept in two
// difference arrays.
class LayerSuffix {
public:
    void Reset(long long used)
    {
        m_used = used;
        m_step = used > kBuckets ? (used + kBuckets - 1) / kBuckets : 1;
        m_count = used > 0 ? static_cast<std::size_t>((used + m_step - 1) / m_step) : 0;
        m_flat.assign(m_count + 1, 0.0);
        m_slope.assign(m_count + 1, 0.0);
        m_value.clear();
    }
    // weight records in each layer of [lo, hi] with the given parity (-1: any) among [0, used).
    void Add(double lo, double hi, int parity, double weight)
    {
        lo = MaxOf(std::ceil(lo), 0.0);
        hi = MinOf(std::floor(hi), static_cast<double>(m_used - 1));
        if (!(hi >= lo) || m_count == 0) return;
        const double w = parity < 0 ? weight : weight / 2.0, c = parity < 0 ? 0.0 : weight / 2.0;
        const double step = static_cast<double>(m_step);
        // Boundaries j * step up to lo get the whole range, those in (lo, hi] the part from them on.
        const std::size_t ja = static_cast<std::size_t>(MinOf(std::floor(lo / step) + 1.0, static_cast<double>(m_count)));
        const std::size_t jb = static_cast<std::size_t>(std::floor(hi / step)); // < m_count
        const double whole = w * (hi - lo + 1.0) - c;
        m_flat[0] += whole;
        m_flat[ja] -= whole;
        if (ja <= jb) {
            m_flat[ja] += w * (hi + 1.0) - c;
            m_flat[jb + 1] -= w * (hi + 1.0) - c;
            m_slope[ja] -= w;
            m_slope[jb + 1] += w;
        }
    }
    void Finish()
    {
        m_value.assign(m_count, 0.0);
        double flat = 0.0, slope = 0.0;
        for (std::size_t j = 0; j < m_count; ++j) {
            flat += m_flat[j];
            slope += m_slope[j];
            m_value[j] = MaxOf(flat + slope * static_cast<double>(j) * static_cast<double>(m_step), 0.0);
        }
        m_flat.clear();
        m_slope.clear();
    }
    // The records sure to come from the layers k, k + 1, ... (from the first boundary at or after
    // k; 0 when nothing was counted).
    double From(long long k) const
    {
        if (m_value.empty() || k <= 0) return m_value.empty() ? 0.0 : m_value[0];
        const std::size_t j = static_cast<std::size_t>((k + m_step - 1) / m_step);
        return j < m_value.size() ? m_value[j] : 0.0;
    }

private:
    static constexpr long long kBuckets = 4096;
    long long m_used = 0, m_step = 1;
    std::size_t m_count = 0;
    std::vector<double> m_flat, m_slope, m_value;
};

// The sure counts by layer of the layering under way (empty when none were taken).
LayerSuffix g_Suffix;

// A sure count of the records the layers [0, used) give, from the path alone, without making the
// layers. It counts points the removal of collinear points keeps in every case:
// - a crossing of a layer's top where the path goes down through it starts a pass;
// - a crossing where it goes up through it ends a pass, and is kept when the next point of the
//   layer is the start of a pass (the path next comes down through the top, or a pass starts) or
//   when nothing follows in the layer;
// - where the path runs below a layer's top with its angle rising (or falling) throughout, a point
//   is kept at least every quarter turn: a point is only dropped within a quarter turn of the
//   last one kept. Of two consecutive quarter turns that lie wholly below the top, the second
//   holds a kept point.
// These are distinct points of the layer. Every layer that gets a point gets an approach, and
// without links every pass start gets one. The odd layers of the direction mode 0 walk the path
// backwards, where its passes start at the point before each pass start (and at the last point).
class RecordCount {
public:
    // suffix (may be null) gets the same counts by layer.
    RecordCount(const DistrVector<DPOLARf3>& path, long long used, LayerSuffix* suffix)
        : m_path(path), m_n(path.Size()), m_used(used), m_suffix(suffix)
    {
        if (m_suffix) m_suffix->Reset(used);
    }

    // 0 when memory for the per-point sides is not to be had (nothing is counted then).
    double Records(long long reached)
    {
        if (m_n == 0 || m_used <= 0) return 0.0;
        try {
            m_above.resize(static_cast<std::size_t>(m_n));
            m_below.resize(static_cast<std::size_t>(m_n));
            m_next.resize(static_cast<std::size_t>(m_n));
        } catch (const std::bad_alloc&) {
            return 0.0;
        }
        double sMax = -INFINITY;
        const SureSides sides;
        for (int i = 0; i < m_n; ++i) {
            const DPOLARf3 p = m_path.At(i);
            const double S = StockRadiusAtAngle(p.V);
            const SureSide side = sides.Of(p.R, S);
            m_above[static_cast<std::size_t>(i)] = FloatUp(side.above);
            m_below[static_cast<std::size_t>(i)] = FloatDown(side.below);
            sMax = MaxOf(sMax, S);
        }
        // The tool comes into a pass from straight above its first point. Where that point of
        // entry lies above the top of every layer (any rawstock short of kAboveAll), it ends no
        // pass and lies above the top of every layer that a pass start's crossing counts in.
        m_entryAbove = sides.Of(kAboveAll, sMax).above <= 0.0;
        const bool bothWays = g.strategy.directionMode == 0;
        m_startWeight = g.links ? 1.0 : 2.0;
        if (g.links && m_suffix) m_suffix->Add(0.0, static_cast<double>(reached) - 1.0, -1, 1.0);
        double starts = 0.0, ends = 0.0;
        Crossings(false, bothWays ? 0 : -1, starts, ends);
        if (bothWays) Crossings(true, 1, starts, ends);
        const double points = starts + ends + KeptInsideRuns();
        if (m_suffix) m_suffix->Finish();
        const double r = static_cast<double>(reached);
        if (g.links) return r + MaxOf(r, points);
        return MaxOf(r, points) + MaxOf(r, starts);
    }

private:
    const DistrVector<DPOLARf3>& m_path;
    const int m_n;
    const long long m_used;
    LayerSuffix* m_suffix;
    std::vector<float> m_above, m_below;
    double m_startWeight = 1.0; // records a pass start gives: with an approach (no links) two

    // The layers of [lo, hi] with the given parity; the suffix counts them weight times.
    double Count(double lo, double hi, int parity, double weight = 1.0) const
    {
        const double n = LayersBetween(lo, hi, m_used, parity);
        if (m_suffix && n > 0.0) m_suffix->Add(lo, hi, parity, weight);
        return n;
    }
    std::vector<int> m_next; // by step of the walk: the next step whose point lies deeper (above)
    bool m_entryAbove = false;

    int IndexAt(int step, bool backwards) const { return backwards ? m_n - 1 - step : step; }
    bool StartsPass(int step, bool backwards) const
    {
        if (step == 0) return true;
        const int i = IndexAt(step, backwards);
        return (m_path.At(backwards ? i + 1 : i).flags & DP_PASS_START) != 0;
    }
    double Above(int step, bool backwards) const { return m_above[static_cast<std::size_t>(IndexAt(step, backwards))]; }
    double Below(int step, bool backwards) const { return m_below[static_cast<std::size_t>(IndexAt(step, backwards))]; }

    // The crossings of the tops of the layers of one parity, walking the path forwards or
    // backwards: pass starts and the pass ends that are sure to be kept.
    void Crossings(bool backwards, int parity, double& starts, double& ends)
    {
        // The next step with a larger `above` (a point that stays at or below the top of a
        // deeper layer), by a stack from the end of the walk.
        {
            std::vector<int> stack;
            for (int s = m_n - 1; s >= 0; --s) {
                const double a = Above(s, backwards);
                while (!stack.empty() && Above(stack.back(), backwards) <= a) stack.pop_back();
                m_next[static_cast<std::size_t>(s)] = stack.empty() ? -1 : stack.back();
                stack.push_back(s);
            }
        }
        for (int s = 0; s < m_n; ++s) {
            const double curAbove = Above(s, backwards), curBelow = Below(s, backwards);
            if (StartsPass(s, backwards)) {
                // From straight above: a crossing that starts a pass in every layer whose top the
                // point lies surely below; no pass ends there.
                if (m_entryAbove) starts += Count(0.0, curBelow, parity, m_startWeight);
                continue;
            }
            const double prevAbove = Above(s - 1, backwards), prevBelow = Below(s - 1, backwards);
            if (curBelow >= prevAbove && curBelow >= 0.0) starts += Count(prevAbove, curBelow, parity, m_startWeight);
            if (m_entryAbove && curAbove <= prevBelow && prevBelow >= 0.0) ends += KeptEnds(s, curAbove, prevBelow, backwards, parity);
        }
    }

    // The layers in [lo, hi] (where the segment into step s goes up through the top) in which
    // the crossing is followed in the layer by a pass start, or by nothing. The layer path goes
    // on at the first later point that does not lie surely above the layer's top: the crossing
    // is kept where that point lies surely below it (the path comes down through the top, or a
    // pass starts there), and where there is none. Only the points deeper than all before them
    // decide a layer; the walk over them is bounded.
    double KeptEnds(int s, double lo, double hi, bool backwards, int parity) const
    {
        constexpr int kMostSteps = 256;
        lo = MaxOf(lo, 0.0);
        hi = MinOf(hi, static_cast<double>(m_used - 1));
        double kept = 0.0;
        int e = m_next[static_cast<std::size_t>(s)];
        for (int steps = 0; lo <= hi; ++steps) {
            if (e < 0) return kept + Count(lo, hi, parity);
            if (steps == kMostSteps) return kept;
            const double a = Above(e, backwards);
            kept += Count(lo, MinOf(MinOf(hi, a - 1.0), Below(e, backwards)), parity);
            lo = MaxOf(lo, a);
            e = m_next[static_cast<std::size_t>(e)];
        }
        return kept;
    }

    // Points kept inside the runs of a pass that lie below a layer's top.
    // - A corner: where the path turns in (V, Z) (the removal's own test of three points, in its
    //   own arithmetic, is not 0), its point is kept in the layers whose bottom it and both its
    //   neighbours lie surely below: there the three follow each other in the layer, clamped to
    //   the bottom with their own V and Z.
    // - Between corners, where the angle rises (or falls) throughout, a point is only dropped
    //   within a quarter turn of the last one kept. The run is cut into quarter turns a little
    //   more than a quarter turn wide; of two consecutive ones that lie surely below the top, the
    //   second holds a kept point, in the layer's order and the reverse alike. A chain that starts
    //   at the first point of a pass or at a corner gives nothing for its first two quarter
    //   turns, and a quarter turn that ends at the last point of a pass nothing, so that no point
    //   is counted twice.
    double KeptInsideRuns() const
    {
        constexpr double kQuarter = kPi / 2.0 + 1e-7;
        double sum = 0.0;
        int base = 0;          // the point the current quarter turn starts at
        int dir = 0;           // the sense of the angle in the run (0: not known yet)
        int chained = 0;       // quarter turns completed in the run
        bool anchored = true;  // the chain starts at a pass's first point or a corner
        double minHere = INFINITY, minBefore = INFINITY;
        double pending = -1.0; // a quarter turn's layers, counted once the pass goes on after it
        auto restart = [&](int at, bool anchor) {
            base = at;
            chained = 0;
            anchored = anchor;
            minHere = m_below[static_cast<std::size_t>(at)];
        };
        auto startsPass = [&](int i) { return i == 0 || (m_path.At(i).flags & DP_PASS_START); };
        for (int i = 0; i < m_n; ++i) {
            const DPOLARf3 p = m_path.At(i);
            const double below = m_below[static_cast<std::size_t>(i)];
            const bool start = startsPass(i);
            if (!start && pending >= 0.0) sum += Count(0.0, pending, -1);
            pending = -1.0;
            if (start) {
                dir = 0;
                restart(i, true);
                continue;
            }
            const DPOLARf3 a = m_path.At(i - 1);
            if (i + 1 < m_n && !startsPass(i + 1)) {
                const DPOLARf3 c = m_path.At(i + 1);
                if ((p.V - a.V) * (p.Z - c.Z) + (p.Z - a.Z) * (c.V - p.V) != 0.0) {
                    const double deep = MinOf(MinOf(m_below[static_cast<std::size_t>(i - 1)], below),
                                              m_below[static_cast<std::size_t>(i + 1)]) -
                                        1.0;
                    sum += Count(0.0, deep, -1);
                    dir = 0;
                    restart(i, true);
                    continue;
                }
            }
            const double dV = p.V - a.V;
            const int sense = dV > 0.0 ? 1 : (dV < 0.0 ? -1 : 0);
            if (sense != 0 && dir != 0 && sense != dir) restart(i - 1, false); // the angle turns back
            if (sense != 0) dir = sense;
            minHere = MinOf(minHere, below);
            if (dir != 0 && (p.V - m_path.At(base).V) * dir >= kQuarter) {
                ++chained;
                if (chained >= 2 && !(chained == 2 && anchored)) pending = MinOf(minBefore, minHere);
                minBefore = minHere;
                minHere = below;
                base = i;
            }
        }
        return sum;
    }
};

// The layers that can get points, the layers that get one for sure, and how many records the sure
// count (RecordCount) could say at most: it charges a layer with a pass start or a kept pass end
// only where a segment (or the way in from straight above a pass start, in either direction of
// walking) goes through the layer's top, with a kept point inside a run only at a corner or once a
// quarter turn, and with an approach only where a pass starts. A layer gets points only when a
// segment reaches below its top, its own end or the one the tool comes from (straight above a pass
// start, at kAboveAll), so the layers below all of them are left out.
void LayersOf(const DistrVector<DPOLARf3>& path, long long top, long long& reached, long long& used, double& most)
{
    reached = used = 0;
    most = 0.0;
    const int n = path.Size();
    const double last = static_cast<double>(top - 1);
    auto layersTo = [last](double below) { return below >= 0.0 ? MinOf(below, last) + 1.0 : 0.0; };
    double crossings = 0.0, corners = 0.0, turning = 0.0, runs = 0.0;
    SureSide before{0.0, 0.0};
    int sense = 0;
    const SureSides sides; // as RecordCount takes them, so that nothing here says less
    for (int i = 0; i < n; ++i) {
        const DPOLARf3 p = path.At(i);
        const double S = StockRadiusAtAngle(p.V);
        reached = LayersReached(p.R, S, reached, top);
        used = LayersReached(MinOf(p.R, kAboveAll), S, used, top);
        const SureSide side = sides.Of(p.R, S);
        const bool start = i == 0 || (p.flags & DP_PASS_START);
        const bool lastOfPass = i + 1 == n || (path.At(i + 1).flags & DP_PASS_START);
        // The ways in from above, forwards at a pass start and backwards at a pass's last point.
        if (start) crossings += layersTo(side.below);
        if (lastOfPass) crossings += layersTo(side.below);
        if (start) {
            runs += 1.0;
            sense = 0;
        } else {
            const DPOLARf3 a = path.At(i - 1);
            if (side.below >= before.above && side.below >= 0.0) crossings += LayersBetween(before.above, side.below, top, -1);
            if (before.below >= side.above && before.below >= 0.0) crossings += LayersBetween(side.above, before.below, top, -1);
            const double dV = p.V - a.V;
            turning += std::fabs(dV);
            const int s = dV > 0.0 ? 1 : (dV < 0.0 ? -1 : 0);
            if (s != 0 && sense != 0 && s != sense) runs += 1.0;
            if (s != 0) sense = s;
            if (!lastOfPass) {
                const DPOLARf3 c = path.At(i + 1);
                if ((p.V - a.V) * (p.Z - c.Z) + (p.Z - a.Z) * (c.V - p.V) != 0.0) {
                    corners += layersTo(side.below);
                    runs += 1.0;
                }
            }
        }
        before = side;
    }
    // Every quarter turn of a run, and every run, counts at most once in each layer used.
    const double quarters = (turning / (kPi / 2.0) + runs) * static_cast<double>(used);
    most = 2.0 * static_cast<double>(reached) + 2.0 * crossings + corners + quarters;
}

// Each layer that gets a point gets a record (two with links: the approach and the point).
double RecordsOfLayersReached(long long reached)
{
    return (g.links ? 2.0 : 1.0) * static_cast<double>(reached);
}

// Before anything is written: the layers that can get points, and a sure count of the records
// they give. When the records sure to come are more than a path may hold, the layer depth is
// reported too small and 1 returned: at once, before any layer is made.
int PlanLayers(const DistrVector<DPOLARf3>& path, long long& layers)
{
    layers = 0;
    g_Suffix.Reset(0);
    const long long limit = PathPointLimit();
    long long reached = 0, used = 0;
    double most = 0.0;
    LayersOf(path, std::min(g.L, limit + 1), reached, used, most);
    if (RecordsOfLayersReached(reached) > static_cast<double>(limit) || used > limit) return ReportTooManyPoints();
    layers = used;
    // Where the sure count cannot pass the limit, it is not taken.
    if (most <= static_cast<double>(limit)) return 0;
    if (RecordCount(path, used, &g_Suffix).Records(reached) > static_cast<double>(limit)) return ReportTooManyPoints();
    return 0;
}

} // namespace

double LayerRecordsAtLeast(const DistrVector<DPOLARf3>& path)
{
    long long reached = 0, used = 0;
    double most = 0.0;
    LayersOf(path, std::min(g.L, PathPointLimit() + 1), reached, used, most);
    return MaxOf(RecordsOfLayersReached(reached), RecordCount(path, used, nullptr).Records(reached));
}

int LayerAllLayers(DistrVector<DPOLARf3>& path)
{
    if (!g.file) {
        EndLayering();
        return ErrorMessage("%s", LAYER_MSG_TEMPFILE);
    }
    long long layers = 0;
    if (PlanLayers(path, layers) != 0) {
        EndLayering();
        return 1;
    }
    // Every layer is made once and written as it is made. Where the records pass the limit of a
    // path all the same (the sure count is lower than the real one), the writing stops the moment
    // they do, or the moment the records written and those sure to come from the layers still to
    // be made do, with the message, and the file is deleted.
    const int used = static_cast<int>(layers); // no more layers than a path may hold points
    StartProgress("Layer processing tool path...", used);
    DispatchPendingMessages();
    g.layer.Clear();
    g.counter = 0;
    int rc = 0;
    try {
        if (g.strategy.directionMode == 0 && used > 1) {
            ReversedFlags(path, g.reversedFlags);
            g.reversedFlagsOf = &path;
        }
        const double limit = static_cast<double>(PathPointLimit());
        for (int k = 0; k < used && rc == 0; ++k) {
            if (StepProgress(k + 1)) // ESC ends the layering
                rc = 1;
            else if (LayerOnePass(k, path) != 0)
                rc = 1;
            else if (static_cast<double>(g.counter) + g_Suffix.From(k + 1) > limit)
                rc = ReportTooManyPoints(); // the records written and those sure to come
        }
    } catch (const std::bad_alloc&) {
        rc = 2;
    }
    ForgetReversedFlags();
    if (rc != 0) {
        EndProgress();
        EndLayering();
        return rc == 2 ? ErrorMessage("%s", LAYER_MSG_NO_MEMORY) : 1;
    }
    g.layer.Clear();
    FreePassTable();
    EndProgress();
    return ReadBackToolPath(path);
}

bool IntersectSegmentLevel(const DPOLARf3& LA, const DPOLARf3& LB, const DPOLARf3& PA, const DPOLARf3& PB,
                           DPOLARf3& out)
{
    const double dA = LA.R - PA.R, dB = LB.R - PB.R;
    if (std::fabs(dA) <= kLevelEps && std::fabs(dB) <= kLevelEps) return false;
    if (dA * dB > 0.0) return false;
    const double t = std::fabs(dA) / (std::fabs(dA) + std::fabs(dB));
    if (!(t > 0.0 && t < 1.0)) return false;
    out.V = LA.V + t * (LB.V - LA.V);
    out.R = LA.R + t * (LB.R - LA.R);
    out.Z = LA.Z + t * (LB.Z - LA.Z);
    out.flags = 0;
    out.R = MinOf(out.R, MaxOf(MaxOf(LA.R, PA.R), LB.R));
    out.V = MaxOf(MinOf(out.V, MaxOf(LA.V, LB.V)), MinOf(LA.V, LB.V));
    out.Z = MinOf(out.Z, MaxOf(MaxOf(LA.Z, PA.Z), LB.Z));
    return true;
}

int LayerOnePass(int k, DistrVector<DPOLARf3>& path)
{
    const LayerWalk walk(path, (k % 2) == 1 && g.strategy.directionMode == 0);
    g.layer.Clear();
    const double lo = k * g.ld, hi = (k + 1) * g.ld;
    const int n = path.Size();
    double prevS = 0.0;
    DPOLARf3 lastCrossing{NAN, NAN, NAN, 0};
    bool haveCrossing = false;
    for (int i = 0; i < n; ++i) {
        const DPOLARf3 cur = walk.At(i);
        const double S = StockRadiusAtAngle(cur.V);
        unsigned char flags = cur.flags;
        DPOLARf3 prev;
        if (i == 0 || (cur.flags & DP_PASS_START)) {
            // The tool comes from straight above the point: its levels are the point's own.
            prev = cur;
            prev.R = kAboveAll;
            prevS = S;
            flags = static_cast<unsigned char>(flags & ~DP_PASS_START);
        } else {
            prev = walk.At(i - 1);
        }
        const double prevTop = prevS - lo, prevBottom = prevS - hi;
        const double curTop = S - lo, curBottom = S - hi;
        if (prev.R <= prevTop || cur.R <= curTop) {
            if (prev.R >= prevBottom || cur.R >= curBottom) {
                // The crossings of the layer's top and bottom, in their order along the segment:
                // a rising segment meets the bottom first.
                DPOLARf3 xt, xb;
                const bool hasTop = IntersectSegmentLevel(At(prev.V, prevTop, prev.Z, 0), At(cur.V, curTop, cur.Z, 0),
                                                          prev, cur, xt);
                const bool hasBottom = IntersectSegmentLevel(At(prev.V, prevBottom, prev.Z, 0),
                                                             At(cur.V, curBottom, cur.Z, 0), prev, cur, xb) &&
                                       std::fabs(prev.R - prevBottom) > kLevelEps;
                if (hasTop) xt.flags = (cur.R < curTop && prev.R > prevTop) ? DP_PASS_START : DP_PASS_END;
                if (hasBottom) xb.flags = 0;
                const DPOLARf3* order[2] = {hasTop ? &xt : nullptr, hasBottom ? &xb : nullptr};
                if (hasTop && hasBottom && cur.R > prev.R) std::swap(order[0], order[1]);
                for (const DPOLARf3* x : order) {
                    if (!x) continue;
                    g.layer.PushBack(*x);
                    lastCrossing = *x;
                    haveCrossing = true;
                }
                if (cur.R < curBottom) {
                    const DPOLARf3 q = At(cur.V, curBottom, cur.Z, flags);
                    if (!haveCrossing || !SamePoint(q, lastCrossing)) g.layer.PushBack(q);
                } else if (cur.R <= curTop) {
                    DPOLARf3 q = cur;
                    q.flags = flags;
                    if (!haveCrossing || !SamePoint(q, lastCrossing)) g.layer.PushBack(q);
                }
            } else {
                g.layer.PushBack(At(cur.V, curBottom, cur.Z, 0));
            }
        }
        prevS = S;
    }
    RemoveCollinearPoints(DP_PASS_START);
    return WriteLayerPasses();
}

void RemoveCollinearPoints(unsigned char flags)
{
    DistrVector<DPOLARf3>& p = g.layer;
    const int n = p.Size();
    if (n < 3) return;
    p.At(0).flags = static_cast<unsigned char>(p.At(0).flags | flags);
    std::vector<char> keep(static_cast<std::size_t>(n), 1);
    double lastV = p.At(0).V;
    for (int q = 1; q + 1 < n; ++q) {
        const DPOLARf3& a = p.At(q - 1);
        const DPOLARf3& b = p.At(q);
        const DPOLARf3& c = p.At(q + 1);
        const bool drop = std::fabs(a.R - b.R) < kLevelEps && std::fabs(a.R - c.R) < kLevelEps &&
                          !(b.flags & DP_PASS_START) && !(c.flags & DP_PASS_START) &&
                          (b.V - a.V) * (b.Z - c.Z) + (b.Z - a.Z) * (c.V - b.V) == 0.0 &&
                          std::fabs(b.V - lastV) < kPi / 2.0;
        if (drop)
            keep[static_cast<std::size_t>(q)] = 0;
        else
            lastV = b.V;
    }
    int w = 0;
    for (int q = 0; q < n; ++q) {
        if (!keep[static_cast<std::size_t>(q)]) continue;
        if (w != q) p.At(w) = p.At(q);
        ++w;
    }
    p.Resize(w);
}

// ---- Passes and links ----

int CollectPasses()
{
    g.passCount = 0;
    const int n = g.layer.Size();
    if (n == 0) return 0;
    if (!EnsurePassTable()) return ErrorMessage("%s", LAYER_MSG_NO_LINK_MEMORY);
    g.layer.At(0).flags = static_cast<unsigned char>(g.layer.At(0).flags | DP_PASS_START);
    for (int i = 0; i < n; ++i) {
        if (g.layer.At(i).flags & DP_PASS_START) {
            if (g.passCount == LAYER_MAX_PASSES) return ErrorMessage(LAYER_MSG_TOO_MANY_LINKS, LAYER_MAX_PASSES);
            g.passes[g.passCount] = LAYER_PASS{i, 0, 0};
            ++g.passCount;
        }
        ++g.passes[g.passCount - 1].count;
    }
    return 0;
}

double PassEndDistanceSq(const DPOLARf3& A, const DPOLARf3& B)
{
    const double a = (A.R + B.R) / 2.0 * (A.V - B.V);
    const double b = A.Z - B.Z;
    return a * a + b * b;
}

namespace {

// Which of the four joins links pass i to pass j: 1 as is, 2 j reversed, 3 i reversed, 4 both
// reversed, 0 none (tested in this order).
int JoinKind(int i, int j)
{
    const DPOLARf3 si = FirstOf(g.passes[i]), ei = LastOf(g.passes[i]);
    const DPOLARf3 sj = FirstOf(g.passes[j]), ej = LastOf(g.passes[j]);
    if (PassEndDistanceSq(ei, sj) < g.limit) return 1;
    if (PassEndDistanceSq(ei, ej) < g.limit) return 2;
    if (PassEndDistanceSq(si, sj) < g.limit) return 3;
    if (PassEndDistanceSq(si, ej) < g.limit) return 4;
    return 0;
}

void Join(int kind, int i, int j)
{
    switch (kind) {
    case 1: LinkPassAsIs(i, j); break;
    case 2: LinkPassReversed(i, j); break;
    case 3: LinkPassReverseCurrent(i, j); break;
    case 4: LinkPassReverseBoth(i, j); break;
    default: break;
    }
}

// Pass ends in cells of a grid over (V, Z), so that the passes that may be joined to a pass are
// found without looking at every later pass. Two ends closer than the limit differ by less than
// d = sqrt(limit) in Z and by less than d / Rmin in V (Rmin: the smallest radius of any end), so
// they lie in the same or neighbouring cells.
struct PassGrid {
    double cellZ = 1.0, cellV = 1.0;
    bool oneColumn = false; // no useful bound in V
    struct KeyHash {
        std::size_t operator()(const std::pair<long long, long long>& k) const noexcept
        {
            return std::hash<long long>()(k.first * 1000003LL ^ k.second);
        }
    };
    std::unordered_map<std::pair<long long, long long>, std::vector<int>, KeyHash> cells;

    static long long Index(double x, double cell)
    {
        const double q = std::floor(x / cell);
        if (!(q > -4e18 && q < 4e18)) return 0;
        return static_cast<long long>(q);
    }
    std::pair<long long, long long> Cell(const DPOLARf3& p) const
    {
        return {oneColumn ? 0 : Index(p.V, cellV), Index(p.Z, cellZ)};
    }
    void Add(const DPOLARf3& p, int id)
    {
        std::vector<int>& c = cells[Cell(p)];
        if (c.empty() || c.back() != id) c.push_back(id);
    }
    // Calls f(id) for the ids in the cells around p (an id may come more than once).
    template <class F>
    void Near(const DPOLARf3& p, F&& f) const
    {
        const auto c = Cell(p);
        for (long long dv = -1; dv <= 1; ++dv) {
            if (oneColumn && dv != 0) continue;
            for (long long dz = -1; dz <= 1; ++dz) {
                const auto it = cells.find({c.first + dv, c.second + dz});
                if (it == cells.end()) continue;
                for (int id : it->second) f(id);
            }
        }
    }
};

} // namespace

namespace {

// Joins each pass to the first later pass, in table order, that one of the four joins links,
// looking at every later pass. Quick where the first later pass is joined: when the limit reaches
// past every pass end.
void LinkPassesInTableOrder(int n)
{
    for (int i = 0; i + 1 < n; ++i) {
        if (g.passes[i].count <= 1) continue;
        for (int j = i + 1; j < n; ++j) {
            if (g.passes[j].count <= 1) continue;
            if (const int kind = JoinKind(i, j)) {
                Join(kind, i, j);
                break;
            }
        }
    }
}

} // namespace

void LinkPasses()
{
    const int n = g.passCount;
    if (n < 2 || !(g.limit > 0.0)) return; // nothing lies closer than a limit of 0
    // Table position of every pass (by its position before linking) and back.
    std::vector<int> posOf(static_cast<std::size_t>(n)), idAt(static_cast<std::size_t>(n));
    PassGrid grid;
    const double d = std::sqrt(g.limit);
    double rMin = INFINITY;
    for (int k = 0; k < n; ++k) {
        posOf[static_cast<std::size_t>(k)] = idAt[static_cast<std::size_t>(k)] = k;
        if (g.passes[k].count <= 1) continue;
        rMin = MinOf(rMin, MinOf(FirstOf(g.passes[k]).R, LastOf(g.passes[k]).R));
    }
    // Cells twice the bound, so rounding in the cell index never puts close ends two cells apart.
    grid.cellZ = 2.0 * d;
    grid.oneColumn = !(rMin > 1e-6) || !std::isfinite(d / rMin);
    grid.cellV = grid.oneColumn ? 1.0 : 2.0 * d / rMin;
    for (int k = 0; k < n; ++k) {
        if (g.passes[k].count <= 1) continue;
        grid.Add(FirstOf(g.passes[k]), k);
        grid.Add(LastOf(g.passes[k]), k);
    }
    // A limit as wide as the pass ends (an infinite one for a huge step across puts every end in
    // one cell): the cells tell nothing, and the first later pass is mostly the one joined.
    if (grid.cells.size() <= 1) {
        LinkPassesInTableOrder(n);
        return;
    }

    for (int i = 0; i + 1 < n; ++i) {
        if (g.passes[i].count <= 1) continue;
        // The first later pass, in table order, that one of the four joins links.
        int best = INT_MAX, bestKind = 0;
        auto consider = [&](int id) {
            const int j = posOf[static_cast<std::size_t>(id)];
            if (j <= i || j >= best || g.passes[j].count <= 1) return;
            const int kind = JoinKind(i, j);
            if (kind != 0) {
                best = j;
                bestKind = kind;
            }
        };
        const DPOLARf3 si = FirstOf(g.passes[i]), ei = LastOf(g.passes[i]);
        grid.Near(si, consider);
        grid.Near(ei, consider);
        if (bestKind == 0) continue;
        Join(bestKind, i, best);
        // The join swapped table entries best and i + 1.
        const int a = idAt[static_cast<std::size_t>(best)], b = idAt[static_cast<std::size_t>(i + 1)];
        std::swap(idAt[static_cast<std::size_t>(best)], idAt[static_cast<std::size_t>(i + 1)]);
        posOf[static_cast<std::size_t>(a)] = i + 1;
        posOf[static_cast<std::size_t>(b)] = best;
    }
}

void LinkPassAsIs(int i, int j)
{
    FirstOf(g.passes[j]).flags = DP_LINK | DP_PASS_END;
    std::swap(g.passes[j], g.passes[i + 1]);
}

void LinkPassReversed(int i, int j)
{
    const LAYER_PASS pj = g.passes[j];
    FirstOf(pj).flags = DP_PASS_END;
    ReverseRange(pj.start, pj.count);
    FirstOf(pj).flags = DP_LINK | DP_PASS_END;
    std::swap(g.passes[j], g.passes[i + 1]);
}

void LinkPassReverseCurrent(int i, int j)
{
    const LAYER_PASS pi = g.passes[i];
    FirstOf(pi).flags = DP_PASS_END;
    ReverseRange(pi.start, pi.count);
    FirstOf(pi).flags = DP_PASS_START | DP_PASS_END;
    FirstOf(g.passes[j]).flags = DP_LINK | DP_PASS_END;
    std::swap(g.passes[j], g.passes[i + 1]);
}

void LinkPassReverseBoth(int i, int j)
{
    const LAYER_PASS pi = g.passes[i], pj = g.passes[j];
    FirstOf(pi).flags = DP_PASS_END;
    FirstOf(pj).flags = DP_PASS_END;
    ReverseRange(pi.start, pi.count);
    ReverseRange(pj.start, pj.count);
    FirstOf(pi).flags = DP_PASS_START | DP_PASS_END;
    FirstOf(pj).flags = DP_LINK | DP_PASS_END;
    std::swap(g.passes[j], g.passes[i + 1]);
}

// ---- Writing and reading back ----

int WriteLayerPasses()
{
    DistrVector<DPOLARf3>& p = g.layer;
    const int n = p.Size();
    if (n == 0) return 0;
    p.At(0).flags = DP_PASS_START | DP_LAYER_START;
    p.At(n - 1).flags = DP_PASS_END;

    if (g.links) {
        if (CollectPasses() != 0) return 1;
        LinkPasses();
        // A reversed first pass keeps the mark of the layer's start.
        DPOLARf3& first = FirstOf(g.passes[0]);
        first.flags = static_cast<unsigned char>(first.flags | DP_LAYER_START);
        DPOLARf3 last = first;
        for (int e = 0; e < g.passCount; ++e) {
            const LAYER_PASS pass = g.passes[e];
            DPOLARf3& end = LastOf(pass);
            end.flags = static_cast<unsigned char>(end.flags | DP_PASS_END);
            for (int i = pass.start; i < pass.start + pass.count; ++i) {
                DPOLARf3& q = p.At(i);
                if ((q.flags & DP_PASS_START) && !WriteApproach(q)) return 1;
                if ((q.flags & DP_LINK) && !WriteLink(last, q)) return 1;
                if (!WriteRecord(q)) return 1;
                last = q;
            }
        }
        return 0;
    }

    for (int i = 0; i < n; ++i) {
        DPOLARf3& q = p.At(i);
        if (i + 1 < n && (p.At(i + 1).flags & DP_PASS_START))
            q.flags = static_cast<unsigned char>(q.flags | DP_PASS_END);
        if ((q.flags & DP_PASS_START) && !WriteApproach(q)) return 1;
        if (!WriteRecord(q)) return 1;
    }
    return 0;
}

int ReadBackToolPath(DistrVector<DPOLARf3>& path)
{
    path.Clear();
    if (!CloseFile()) {
        DeleteFile();
        return ErrorMessage("%s", LAYER_MSG_DISK_FULL);
    }
    const int total = g.counter;
    StartProgress("Copying tool path...", total);
    DispatchPendingMessages();
    std::FILE* f = g.fileName.empty() ? nullptr : std::fopen(g.fileName.c_str(), "rb");
    if (!f) {
        EndProgress();
        DeleteFile();
        return ErrorMessage("%s", LAYER_MSG_TEMPFILE);
    }
    const int every = total < 100 ? 1 : total / 100;
    constexpr int kBlock = 4096;
    std::vector<DPOLARf3> block(kBlock);
    int i = 0;
    int rc = 0;
    try {
        while (i < total && rc == 0) {
            const int want = std::min(kBlock, total - i);
            const std::size_t got = std::fread(block.data(), sizeof(DPOLARf3), static_cast<std::size_t>(want), f);
            for (std::size_t b = 0; b < got; ++b, ++i) {
                StepProgressEvery(i, every); // keeps the window alive; ESC is not looked at
                path.PushBack(block[b]);
            }
            if (rc == 0 && got != static_cast<std::size_t>(want)) rc = 1;
        }
    } catch (const std::bad_alloc&) {
        rc = 3;
    }
    std::fclose(f);
    EndProgress();
    DeleteFile();
    if (rc != 0) {
        path.Clear();
        if (rc == 1) return ErrorMessage("%s", LAYER_MSG_DISK_FULL);
        if (rc == 3) return ErrorMessage("%s", LAYER_MSG_NO_MEMORY);
        return 1;
    }
    return 0;
}

// ---- First section ----

int LayerToolPathAlt(DistrVector<DPOLARf3>& path)
{
    const double ld = g.strategy.layerDepth;
    if (!(ld > 0.0) || !std::isfinite(ld)) return ErrorMessage("%s", LAYER_MSG_BAD_DEPTH);
    const int n = path.Size();
    if (n == 0) return 0;
    int p = n - 1;
    for (int i = 1; i < n; ++i) {
        if (path.At(i).flags & DP_PASS_END) {
            p = i;
            break;
        }
    }
    double m = 3.4028234663852886e38;
    for (int i = 0; i <= p; ++i) m = MinOf(m, path.At(i).R);
    const double S = g.stock;
    // The sweep count in a double: a far too small layer depth gives more than any int.
    double sweeps = CeilCount((S - m) / ld);
    if (sweeps <= 1.0) return 0;
    if (std::fmod(sweeps, 2.0) == 0.0) sweeps += 1.0;
    // The start, the sweeps over the first pass and the passes after it.
    if (2.0 + sweeps * (p + 1) + (n - p - 1) > static_cast<double>(PathPointLimit()))
        return ErrorMessage(LAYER_MSG_TOO_MANY_POINTS, ld, PathPointLimit());
    const int e = static_cast<int>(sweeps);
    const double step = (S - m) / e;
    const int h = e / 2;

    try {
        DistrVector<DPOLARf3> out;
        const DPOLARf3 p0 = path.At(0);
        out.PushBack(At(p0.V, StockRadiusAtAngle(p0.V) + g.startHeight, p0.Z, DP_PASS_START));
        out.PushBack(At(p0.V, StockRadiusAtAngle(p0.V), p0.Z, 0));
        auto sweep = [&](double w, bool forward) {
            for (int s = 0; s <= p; ++s) {
                const DPOLARf3 a = path.At(forward ? s : p - s);
                out.PushBack(At(a.V, MaxOf(a.R, StockRadiusAtAngle(a.V) - w), a.Z, 0));
            }
        };
        double w = 0.0;
        for (int k = 0; k < h; ++k) {
            w += step;
            sweep(w, true);
            w += step;
            sweep(w, false);
        }
        w += step;
        sweep(w, true);
        for (int i = p + 1; i < n; ++i) out.PushBack(path.At(i));
        path.Swap(out);
    } catch (const std::bad_alloc&) {
        return ErrorMessage("%s", LAYER_MSG_NO_MEMORY);
    }
    return 0;
}

// ---- Core-drill plunging ----

int PlungeToolPath(DistrVector<DPOLARf3>& path)
{
    if (!g.file) {
        EndLayering();
        return ErrorMessage("%s", LAYER_MSG_TEMPFILE);
    }
    const double S = g.stock;
    const double A = S + g.startHeight;
    const bool layers = g.strategy.layers != 0;
    const double ld = g.strategy.layerDepth;
    if (layers && (!(ld > 0.0) || !std::isfinite(ld))) {
        EndLayering();
        return ErrorMessage("%s", LAYER_MSG_BAD_DEPTH);
    }
    g.counter = 0;
    const int n = path.Size();
    // The pecks of a point that lies d deep (at least 1; a double: a far too small layer depth
    // gives more than any integer holds).
    auto pecks = [&](double d) { return layers ? CeilCount(d / ld) : 0.0; };
    // The records, counted before anything is written: approach, stock surface and bottom of
    // every plunge, and two for each peck after the first.
    const double limit = static_cast<double>(PathPointLimit());
    double records = 0.0;
    for (int i = 0; i < n && records <= limit; ++i) {
        const double d = S - path.At(i).R;
        if (!(d >= g.drillDepth)) continue;
        records += 3.0 + 2.0 * (MaxOf(pecks(d), 1.0) - 1.0);
    }
    if (records > limit) {
        EndLayering();
        return ReportTooManyPoints();
    }
    for (int i = 0; i < n; ++i) {
        const DPOLARf3 pt = path.At(i);
        const double d = S - pt.R;
        if (!(d >= g.drillDepth)) continue;
        bool ok = WriteRecord(At(pt.V, A, pt.Z, DP_PASS_START)) && WriteRecord(At(pt.V, S, pt.Z, 0));
        if (ok && layers) {
            const long long b = static_cast<long long>(pecks(d)); // within the limit of a path
            if (b > 1) {
                const double step = d / static_cast<double>(b);
                for (long long j = 1; ok && j < b; ++j) {
                    ok = WriteRecord(At(pt.V, S - j * step, pt.Z, 0)) &&
                         WriteRecord(At(pt.V, S - j * step + step / 2.0, pt.Z, 0));
                }
            }
        }
        if (ok) ok = WriteRecord(At(pt.V, pt.R, pt.Z, 0));
        if (!ok) {
            EndLayering();
            return 1;
        }
    }
    return ReadBackToolPath(path);
}
