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
    // The temporary file.
    std::string fileName;
    std::FILE* file = nullptr;
    int32_t counter = 0;
    // While set, the records are only counted, not written. With skipLinks the links are left
    // out: a layer counts its points and one approach; else the links are compensated and their
    // inner points kept, so that writing them afterwards (replaying) compensates no link a
    // second time. Only the first links are kept, up to g_KeptPoints points in all (the
    // layers stream to the file and should not pile up in memory instead): the links after
    // them are compensated again when they are written.
    // A round that counts the records exactly as they will be written keeps them as well, as
    // long as they are no more than g_KeptPoints: when all of them are kept, they are written
    // from there and the layers are not made a second time.
    bool counting = false;
    bool skipLinks = false;
    bool keepingLinks = false;
    bool keepingRecords = false;
    DistrVector<DPOLARf3> records;
    DistrVector<DPOLARf3> linkPoints;
    std::vector<int> linkSizes;
    std::size_t nextLink = 0;
    int nextLinkPoint = 0;
};

LayerState g;

constexpr int kKeptPoints = 1 << 22; // 100 MB of kept records, and as much of link points, at most
int g_KeptPoints = kKeptPoints;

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

// Appends one record to the file (or only counts it); false with the message when the path would
// get more points than it may have, or "Disk is full!" when it cannot be written.
bool WriteRecord(const DPOLARf3& p)
{
    if (g.counter >= PathPointLimit()) {
        ReportTooManyPoints();
        return false;
    }
    if (g.counting) {
        ++g.counter;
        if (g.keepingRecords) {
            if (g.records.Size() < g_KeptPoints) {
                g.records.PushBack(p);
            } else { // too many to keep: they are made again as they are written
                g.keepingRecords = false;
                g.records.Clear();
            }
        }
        return true;
    }
    if (!g.file || std::fwrite(&p, sizeof(DPOLARf3), 1, g.file) != 1) {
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

// The path reversed for the life of the object: the point order is turned back and every flag
// byte restored exactly at the end, also when the layer fails.
class ReversedPath {
public:
    ReversedPath(DistrVector<DPOLARf3>& path, bool on) : m_path(path)
    {
        if (!on || path.Size() == 0) return;
        m_flags.resize(static_cast<std::size_t>(path.Size()));
        for (int i = 0; i < path.Size(); ++i) m_flags[static_cast<std::size_t>(i)] = path.At(i).flags;
        ReverseToolPath(path);
        m_on = true;
    }
    ~ReversedPath()
    {
        if (!m_on) return;
        std::reverse(m_path.begin(), m_path.end());
        for (int i = 0; i < m_path.Size(); ++i) m_path.At(i).flags = m_flags[static_cast<std::size_t>(i)];
    }
    ReversedPath(const ReversedPath&) = delete;
    ReversedPath& operator=(const ReversedPath&) = delete;

private:
    DistrVector<DPOLARf3>& m_path;
    std::vector<unsigned char> m_flags;
    bool m_on = false;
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
// While the records are counted, they are kept too; afterwards they are written from there.
bool WriteLink(const DPOLARf3& from, const DPOLARf3& to)
{
    if (g.counting && g.skipLinks) return true;
    if (!g.counting && g.nextLink < g.linkSizes.size()) { // written as the count kept them
        const int count = g.linkSizes[g.nextLink++];
        for (int i = 0; i < count; ++i)
            if (!WriteRecord(g.linkPoints.At(g.nextLinkPoint++))) return false;
        return true;
    }
    DistrVector<DPOLARf3> link;
    link.PushBack(from);
    link.PushBack(to);
    if (LinkComp()(link, 0) != 0) return false;
    const double floorR = MaxOf(from.R, to.R);
    const int inner = link.Size() > 2 ? link.Size() - 2 : 0;
    // Kept in the order the links come, so the replay takes them in the same order; once one
    // does not fit, none after it is kept.
    if (g.counting && g.keepingLinks && g.linkPoints.Size() > g_KeptPoints - inner) g.keepingLinks = false;
    const bool keep = g.counting && g.keepingLinks;
    for (int i = 1; i + 1 < link.Size(); ++i) {
        DPOLARf3 q = link.At(i);
        q.R = MaxOf(q.R, floorR);
        if (!WriteRecord(q)) return false;
        if (keep) g.linkPoints.PushBack(q);
    }
    if (keep) g.linkSizes.push_back(inner);
    return true;
}

// Forgets the counting and the kept links.
void EndCounting()
{
    g.counting = false;
    g.skipLinks = false;
    g.keepingLinks = false;
    g.keepingRecords = false;
    g.records.Clear();
    g.linkPoints.Clear();
    g.linkSizes.clear();
    g.linkSizes.shrink_to_fit();
    g.nextLink = 0;
    g.nextLinkPoint = 0;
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

int SetLayerKeptPoints(int points)
{
    const int old = g_KeptPoints;
    g_KeptPoints = points > 0 ? points : kKeptPoints;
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
    EndCounting();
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
    kLo = MaxOf(kLo, 0.0);
    kHi = MinOf(kHi, static_cast<double>(top - 1));
    if (!(kHi >= kLo)) return 0.0;
    const double all = kHi - kLo + 1.0;
    if (parity < 0) return all;
    const double even = std::floor(kHi / 2.0) - std::ceil(kLo / 2.0) + 1.0;
    return parity == 0 ? even : all - even;
}

// The pass starts that the layers [0, top) are sure to get, summed over the layers. A segment
// whose end a lies above a layer's top and whose end b lies below it (b being a pass start, a
// is the point straight above it at kAboveAll) gives the layer a crossing that starts a pass,
// which no removal of collinear points drops. Sure means: both ends at least m from the top, m
// well above the crossing's own tolerance and the rounding of the coordinates, so that the
// crossing is found whatever the rounding. The odd layers of the direction mode 0 walk the path
// backwards, where the passes start at the point before each pass start (and at the last point).
double PassStartsCertain(const DistrVector<DPOLARf3>& path, long long top)
{
    const double ld = g.ld;
    const int n = path.Size();
    if (!(ld > 0.0) || n == 0) return 0.0;
    const bool bothWays = g.strategy.directionMode == 0;
    double sum = 0.0;
    auto segment = [&](double Sa, double Ra, double Sb, double Rb, int parity) {
        const double m = 2e-5 + 1e-9 * (std::fabs(Sa) + std::fabs(Ra) + std::fabs(Sb) + std::fabs(Rb));
        // The layers whose top lies at least m below a and m above b, one fewer at each side
        // for the rounding of the quotients.
        const double kLo = std::ceil((Sa - Ra + m) / ld) + 1.0;
        const double kHi = std::floor((Sb - Rb - m) / ld) - 1.0;
        sum += LayersBetween(kLo, kHi, top, parity);
    };
    auto isStart = [&](int i) { return i == 0 || (path.At(i).flags & DP_PASS_START); };
    auto isStartBackwards = [&](int i) { return i == n - 1 || (path.At(i + 1).flags & DP_PASS_START); };
    double Sprev = 0.0;
    for (int i = 0; i < n; ++i) {
        const DPOLARf3 b = path.At(i);
        const double Sb = StockRadiusAtAngle(b.V);
        if (isStart(i))
            segment(Sb, kAboveAll, Sb, b.R, bothWays ? 0 : -1);
        else
            segment(Sprev, path.At(i - 1).R, Sb, b.R, bothWays ? 0 : -1);
        Sprev = Sb;
    }
    if (!bothWays) return sum;
    double Snext = 0.0;
    for (int i = n - 1; i >= 0; --i) {
        const DPOLARf3 b = path.At(i);
        const double Sb = StockRadiusAtAngle(b.V);
        if (isStartBackwards(i))
            segment(Sb, kAboveAll, Sb, b.R, 1);
        else
            segment(Snext, path.At(i + 1).R, Sb, b.R, 1);
        Snext = Sb;
    }
    return sum;
}

// Before anything is written: the layers that can get points, and whether the records they give
// must be counted before they are written. A layer whose top some point lies at or below gets at
// least one record (two with links: the approach and the point), and a pass start that it is
// sure to get gives a record and an approach (without links, but for the last point) or at least
// the record (with links). A layer gets points only when a segment reaches below its top, its own
// end or the one the tool comes from (straight above a pass start, at kAboveAll), so the layers
// below all of them are left out. When the certain records or the layers that can get points are
// more than a path may hold, the layer depth is reported too small and 1 returned. Otherwise
// countFirst tells whether the records other than the links' inner points may pass the limit: a
// segment gives a layer at most three points and one approach.
int PlanLayers(const DistrVector<DPOLARf3>& path, long long& layers, bool& countFirst)
{
    layers = 0;
    countFirst = false;
    const long long limit = PathPointLimit();
    const long long top = std::min(g.L, limit + 1);
    const int n = path.Size();
    if (n == 0) return 0;
    // The deepest points first, so that the others seldom need a search.
    int deepest = 0, deepestFromAbove = 0;
    double most = -INFINITY, mostFromAbove = -INFINITY;
    for (int i = 0; i < n; ++i) {
        const DPOLARf3 p = path.At(i);
        const double S = StockRadiusAtAngle(p.V);
        if (S - p.R > most) most = S - p.R, deepest = i;
        if (S - MinOf(p.R, kAboveAll) > mostFromAbove) mostFromAbove = S - MinOf(p.R, kAboveAll), deepestFromAbove = i;
    }
    long long reached = 0, used = 0;
    auto reach = [&](int i) {
        const DPOLARf3 p = path.At(i);
        const double S = StockRadiusAtAngle(p.V);
        reached = LayersReached(p.R, S, reached, top);
        used = LayersReached(MinOf(p.R, kAboveAll), S, used, top);
    };
    reach(deepest);
    reach(deepestFromAbove);
    for (int i = 0; i < n; ++i) reach(i);
    // Each layer that gets a point gets a record (two with links: the approach and the point),
    // and each pass start it is sure to get (PassStartsCertain) another one or two.
    const double starts = PassStartsCertain(path, top);
    const double certain = g.links ? MaxOf(2.0 * reached, starts + reached) : MaxOf(reached, 2.0 * starts - reached);
    if (certain > static_cast<double>(limit) || used > limit) return ReportTooManyPoints();
    layers = used;

    // The layers a point's segments can reach (a little more than it lies below), by its own and
    // its neighbours' (the odd layers may walk the path backwards).
    const double ld = g.ld;
    auto span = [&](int i) {
        if (i < 0 || i >= n) return 0.0;
        if (!(ld > 0.0)) return static_cast<double>(used);
        const DPOLARf3 p = path.At(i);
        const double k = std::floor((StockRadiusAtAngle(p.V) - MinOf(p.R, kAboveAll)) / ld) + 2.0;
        if (!(k < static_cast<double>(used))) return static_cast<double>(used);
        return MaxOf(k, 0.0);
    };
    double bound = 2.0 * static_cast<double>(used);
    double before = 0.0, here = span(0);
    for (int i = 0; i < n; ++i) {
        const double after = span(i + 1);
        bound += 4.0 * MaxOf(MaxOf(before, here), after);
        before = here;
        here = after;
    }
    countFirst = bound > static_cast<double>(limit);
    return 0;
}

} // namespace

int LayerAllLayers(DistrVector<DPOLARf3>& path)
{
    if (!g.file) {
        EndLayering();
        return ErrorMessage("%s", LAYER_MSG_TEMPFILE);
    }
    long long layers = 0;
    bool countFirst = false;
    if (PlanLayers(path, layers, countFirst) != 0) {
        EndLayering();
        return 1;
    }
    // Where the records may pass the limit of a path, they are counted before they are written,
    // so that nothing is written when they do: first without the links (at least the points and
    // one approach a layer; no link is compensated for that), then, with links, exactly as they
    // will be written.
    enum Round { kCount, kCountWithLinks, kWrite };
    Round order[3];
    int rounds = 0;
    if (countFirst) order[rounds++] = kCount;
    if (g.links) order[rounds++] = kCountWithLinks;
    order[rounds++] = kWrite;
    // No more layers than a path may hold points: an int holds them, three times too.
    const int used = static_cast<int>(layers);
    StartProgress("Layer processing tool path...", rounds * used);
    DispatchPendingMessages();
    g.layer.Clear();
    // ESC ends the layering.
    EndCounting();
    int rc = 0;
    try {
        for (int round = 0; round < rounds && rc == 0; ++round) {
            if (order[round] == kWrite && g.keepingRecords) {
                // Every record was kept by the count before: written from there.
                g.counting = false;
                g.keepingRecords = false;
                g.counter = 0;
                for (int i = 0; i < g.records.Size() && rc == 0; ++i)
                    if (!WriteRecord(g.records.At(i))) rc = 1;
                break;
            }
            g.counting = order[round] != kWrite;
            g.skipLinks = order[round] == kCount && g.links;
            g.keepingLinks = order[round] == kCountWithLinks;
            g.keepingRecords = g.counting && !g.skipLinks;
            g.records.Clear();
            g.counter = 0;
            for (int k = 0; k < used && rc == 0; ++k) {
                if (StepProgress(round * used + k + 1))
                    rc = 1;
                else if (LayerOnePass(k, path) != 0)
                    rc = 1;
            }
        }
    } catch (const std::bad_alloc&) {
        rc = 2;
    }
    EndCounting();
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
    ReversedPath reversed(path, (k % 2) == 1 && g.strategy.directionMode == 0);
    g.layer.Clear();
    const double lo = k * g.ld, hi = (k + 1) * g.ld;
    const int n = path.Size();
    double prevS = 0.0;
    DPOLARf3 lastCrossing{NAN, NAN, NAN, 0};
    bool haveCrossing = false;
    for (int i = 0; i < n; ++i) {
        const DPOLARf3 cur = path.At(i);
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
            prev = path.At(i - 1);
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
    if (g.counting && g.skipLinks) {
        // Counted without the links: every point and the first approach, at least.
        if (static_cast<long long>(g.counter) + n + 1 > PathPointLimit()) return ReportTooManyPoints();
        g.counter += n + 1;
        return 0;
    }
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
