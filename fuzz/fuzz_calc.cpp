// The calculation of a project (*.LPJ): its scan, tool, strategy, machine, post-processor options
// and supports, taken as the calculation driver takes them through the compensation with the
// strategy's own step along the path (on this thread or in jobs), then the layers, the first
// section or the core-drill plunges, then the NC program.
//
// The work of one input is bounded: the raw path is made with coarse steps across and cut to its
// first points, the compensated path may get a few thousand points (more ends the calculation
// with the program's own message), the layer depth is raised to give a few layers, sweeps or
// pecks, and a 5-axis program is written for the first points only (every move may get the
// most chords). The promises: every step ends, with its path or with a message, without a
// sanitizer report, and the NC program holds only finite numbers in plain decimal notation.
//
// The compensation is bounded by what it costs as well, not only by its points: each compensated
// radius tests every face that a tool standing at its point can reach against the rings of the
// tool's outline, so a large tool over a scan costs far more per point than a small one. The
// search structure costs by the buckets each face reaches, not by the faces: every face goes into
// each slice whose band (the slice and the tool's axial reach on both sides) it meets, in every
// sector its tool can reach, which is all 60 when the tool covers the scan, and every bucket is
// then sorted. Where the structure would pass the work budget, the scan is cut to as many of its
// first faces as keep it within, before the calculation starts, and where not even one face does,
// the calculation ends before the compensation; where the points the harness allows would pass
// the budget, the compensation runs on one job, and where even that is too much, the raw path is
// cut further (its last move halved as the compensation halves it), down to no compensation at
// all. The links of the layering have a budget of their own: a link beyond it stays straight.
// What the budget cut is told on stderr.
#include "TriMesh/CTriangleMesh.h"
#include "app/ProjectBlocks.h"
#include "core/Reg.h"
#include "fuzz/FuzzSupport.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/Hcylsawtcomp.h"
#include "lathe/Hcyltcomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathelayer.h"
#include "lathe/Lathepath.h"
#include "post/Machinedefinition.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {

constexpr int kRawPoints = 24;          // raw points taken through the calculation
constexpr long long kPathPoints = 2048; // the most points the compensated path may get
constexpr double kMostLayers = 8;       // layers, first-section sweeps or pecks of one plunge
constexpr int kFiveAxisPoints = 16;     // points of a 5-axis program

// The work budget, in tests of a face against a ring of the outline (or their like): well under a
// second of this build on one core, for the search structure, for the compensation and once more
// for the links of the layering.
constexpr double kWorkBudget = 4e7;
constexpr double kFaceTests = 32;   // a face's tests besides its rings (its bounds, some contacts)
constexpr double kSawFaceTests = 8; // a face's tests by a saw blade (twice that with the gouge box)
constexpr double kRadiusTests = 64; // a radius's tests besides its faces (its bucket, the supports)
// The search structure's work per sector: a face's test against the sector's borders, an entry
// of a face in a bucket (counted, filled, its lowest z beside it), a bucket of its own, and a
// step of a bucket's sort, of which a bucket of n faces takes n log2 n, each comparing the lowest
// z of two faces through this build's coverage and address checks.
constexpr double kSectorTests = 8;
constexpr double kEntryTests = 4;
constexpr double kBucketTests = 8;
constexpr double kSortTests = 20;
// Work in jobs costs this many times more in this build: the threads share the coverage and
// comparison hooks.
constexpr double kJobsCost = 5;
// The compensation counts its points against the limit of a path in batches of this many per
// job, so it may make up to a batch more before it stops.
constexpr long long kPointBatch = RAD_EMIT_BATCH;
// The compensation splits no move shorter than this in (V, Z).
const double kShortestSplit = std::sqrt(RAD_SPLIT_MIN_SQ);
constexpr int kProbedSlices = 256; // slices of the search structure looked at (more are sampled)

// What the budget cut, told once per kind and in sum at the end.
struct Cuts {
    long long scan = 0, oneJob = 0, rawPath = 0, skipped = 0, straightLinks = 0;
};
Cuts g_Cuts;
double g_RadiusCost = 0; // tests of one compensated radius of the current input
double g_LinkBudget = 0; // tests left for the links of the current input

void TellCuts()
{
    const Cuts& c = g_Cuts;
    if (c.scan + c.oneJob + c.rawPath + c.skipped + c.straightLinks > 0)
        std::fprintf(stderr,
                     "fuzz_calc: the work budget cut %lld scans to their first faces, ran %lld compensations "
                     "on one job, cut %lld raw paths further, skipped %lld compensations and left %lld "
                     "links straight\n",
                     c.scan, c.oneJob, c.rawPath, c.skipped, c.straightLinks);
}

// Counts a cut; the first of its kind is told with the work that caused it.
void Tell(long long& count, const char* what, double work)
{
    if (count++ > 0)
        return;
    if (g_Cuts.scan + g_Cuts.oneJob + g_Cuts.rawPath + g_Cuts.skipped + g_Cuts.straightLinks == 1)
        std::atexit(TellCuts);
    std::fprintf(stderr, "fuzz_calc: %s would take about %.3g tests, more than the budget of %.3g\n", what,
                 work, kWorkBudget);
}

// The most compensated radii of the move from a to b: one for b and one for every split, and as
// no move shorter than kShortestSplit in (V, Z) is split, the splits are fewer than twice the
// move's length over it.
double MoveRadii(const DPOLARf3& a, const DPOLARf3& b)
{
    return 1.0 + 2.0 * std::hypot(b.V - a.V, b.Z - a.Z) / kShortestSplit;
}

// The compensated radii of a path: one for a pass start, its move for every other point.
double PathRadii(const DistrVector<DPOLARf3>& path)
{
    double radii = path.Size() > 0 ? 1.0 : 0.0;
    for (int i = 1; i < path.Size(); ++i)
        radii += (path.At(i).flags & DP_PASS_START) ? 1.0 : MoveRadii(path.At(i - 1), path.At(i));
    return radii;
}

// The most faces one compensated radius of the path tests: the longest list of the search
// structure among the slices and sectors that the path's V and Z reach (the compensated points
// lie between the raw points).
double FootprintFaces(const CCylSearchBuckets& buckets, const DistrVector<DPOLARf3>& path)
{
    if (!buckets.Built() || path.Size() == 0)
        return 0;
    double vlo = path.At(0).V, vhi = vlo, zlo = path.At(0).Z, zhi = zlo;
    for (int i = 1; i < path.Size(); ++i) {
        const DPOLARf3 p = path.At(i);
        vlo = std::min(vlo, p.V);
        vhi = std::max(vhi, p.V);
        zlo = std::min(zlo, p.Z);
        zhi = std::max(zhi, p.Z);
    }
    const int k0 = buckets.SliceOf(zlo), k1 = buckets.SliceOf(zhi);
    const int step = std::max(1, (k1 - k0) / kProbedSlices);
    const bool allV = !(vhi - vlo < COMP_TWO_PI);
    const int j0 = allV ? 0 : CCylSearchBuckets::SectorOf(vlo);
    const int sectors =
        allV ? COMP_SECTORS : (CCylSearchBuckets::SectorOf(vhi) - j0 + COMP_SECTORS) % COMP_SECTORS + 1;
    std::ptrdiff_t most = 0;
    for (int k = k0; k <= k1; k += step)
        for (int j = j0; j < j0 + sectors; ++j) {
            const double V = ((j % COMP_SECTORS) + 0.5) * COMP_TWO_PI / COMP_SECTORS;
            const double Z = buckets.ZMin() + (k + 0.5) * buckets.SliceHeight();
            const int32_t* begin;
            const int32_t* end;
            buckets.Bucket(V, Z, begin, end);
            most = std::max(most, end - begin);
        }
    return static_cast<double>(most);
}

// Keeps the first points of the raw path whose compensation stays within radii; the first move
// that does not fit is halved from its start, as the compensation halves it, until it fits.
// Empties the path when not even its first point fits.
void CutRawPath(DistrVector<DPOLARf3>& path, double radii)
{
    double used = 1.0;
    if (!(used <= radii)) {
        path.Clear();
        return;
    }
    for (int i = 1; i < path.Size(); ++i) {
        const DPOLARf3 a = path.At(i - 1);
        DPOLARf3 b = path.At(i);
        const bool start = b.flags & DP_PASS_START;
        if (used + (start ? 1.0 : MoveRadii(a, b)) <= radii) {
            used += start ? 1.0 : MoveRadii(a, b);
            continue;
        }
        // Some two thousand halvings bring any move of doubles down to no length.
        for (int k = 0; !start && k < 2200 && !(used + MoveRadii(a, b) <= radii); ++k) {
            b.V = std::midpoint(a.V, b.V);
            b.Z = std::midpoint(a.Z, b.Z);
        }
        const bool fits = !start && used + MoveRadii(a, b) <= radii;
        if (fits)
            path.At(i) = b;
        path.Resize(fits ? i + 1 : i);
        return;
    }
}

// The search structure of the current tool: its slice height and its axial reach, read from a
// preparation over one flat triangle (a single slice of the nominal height). False when the
// preparation refuses the tool: the scan's preparation then refuses it too, before it builds
// anything.
struct StructureReach {
    double slice = 0, axial = 0;
};
bool ReadStructureReach(StructureReach& reach)
{
    static const CTriangleMesh* const triangle = [] {
        auto* m = new CTriangleMesh;
        m->AddVertex(0, 0, 0);
        m->AddVertex(10, 0, 0);
        m->AddVertex(0, 10, 0);
        m->AddFace(0, 1, 2);
        m->UpdateTriangleList();
        m->UpdateDerivedData();
        return m;
    }();
    if (PrepareRadiusComp(triangle) != 0) {
        FreeRadiusComp();
        return false;
    }
    const CCylSearchBuckets& b = CncRecord.toolType == 'S' ? SawBuckets() : CylToolBuckets();
    reach.slice = b.SliceHeight();
    reach.axial = b.AxialReach();
    FreeRadiusComp();
    return true;
}

// The lowest and the highest placed z of a face.
struct FaceBand {
    double lo, hi;
};

std::vector<FaceBand> FaceBands(const CTriangleMesh& scan)
{
    std::vector<FaceBand> bands(static_cast<std::size_t>(scan.FaceCount()));
    for (int f = 0; f < scan.FaceCount(); ++f) {
        FaceBand& b = bands[static_cast<std::size_t>(f)];
        b.lo = INFINITY;
        b.hi = -INFINITY;
        for (int c = 0; c < 3; ++c) {
            const double z = scan.TransformPoint(scan.GetFaceVertexPos(f, c)).z;
            b.lo = std::min(b.lo, z);
            b.hi = std::max(b.hi, z);
        }
    }
    return bands;
}

// The work of building the search structure over the first n faces (at most): every face tested
// against the borders of every sector, then put into every bucket it reaches, every bucket sorted.
// A face reaches slice k when it meets the band zmin + k s - ra .. zmin + (k + 1) s + ra (a slice
// more on each side is counted for rounding), and it is counted in every sector of its slices,
// as a tool that covers the scan puts it there.
double StructureWork(const std::vector<FaceBand>& bands, std::size_t n, const StructureReach& reach)
{
    n = std::min(n, bands.size());
    if (n == 0)
        return 0;
    double zmin = INFINITY, zmax = -INFINITY;
    for (std::size_t f = 0; f < n; ++f) {
        zmin = std::min(zmin, bands[f].lo);
        zmax = std::max(zmax, bands[f].hi);
    }
    // As the structure takes them: slices of the nominal height, taller ones where the scan's
    // height would need more than COMP_MAX_SLICES of them.
    const double span = zmax - zmin;
    double s = reach.slice > 0 && std::isfinite(reach.slice) ? reach.slice : 1.0;
    if (!(span / s + 1 <= COMP_MAX_SLICES))
        s = span / (COMP_MAX_SLICES - 1);
    const double q = span / s;
    const int slices = q < COMP_MAX_SLICES ? static_cast<int>(q) + 1 : COMP_MAX_SLICES;
    // Faces per slice, from the first and one past the last slice of each face.
    std::vector<double> step(static_cast<std::size_t>(slices) + 1, 0.0);
    const double last = slices - 1;
    double entries = 0;
    for (std::size_t f = 0; f < n; ++f) {
        const double a = std::floor((bands[f].lo - zmin - reach.axial) / s) - 1;
        const double b = std::ceil((bands[f].hi - zmin + reach.axial) / s);
        const int k0 = a > 0 ? static_cast<int>(std::min(a, last)) : 0;
        const int k1 = b < last ? static_cast<int>(std::max(b, 0.0)) : slices - 1;
        if (k0 > k1)
            continue;
        step[static_cast<std::size_t>(k0)] += 1;
        step[static_cast<std::size_t>(k1) + 1] -= 1;
        entries += k1 - k0 + 1;
    }
    double faces = 0, sort = 0;
    for (int k = 0; k < slices; ++k) {
        faces += step[static_cast<std::size_t>(k)];
        if (faces > 1)
            sort += faces * std::log2(faces);
    }
    return COMP_SECTORS * (kSectorTests * static_cast<double>(n) + kEntryTests * entries +
                           kBucketTests * slices + kSortTests * sort);
}

// Cuts the scan to as many of its first faces as keep its search structure within the budget.
// False when not even its first face does: the calculation ends before the compensation.
bool FitScan(CTriangleMesh& scan)
{
    StructureReach reach;
    if (!ReadStructureReach(reach))
        return true;
    const std::vector<FaceBand> bands = FaceBands(scan);
    const double all = StructureWork(bands, bands.size(), reach);
    if (all <= kWorkBudget)
        return true;
    // The most faces that fit, by halving between a count that fits and one that does not.
    std::size_t fits = 0, over = bands.size();
    while (over - fits > 1) {
        const std::size_t mid = fits + (over - fits) / 2;
        (StructureWork(bands, mid, reach) <= kWorkBudget ? fits : over) = mid;
    }
    if (fits == 0) {
        Tell(g_Cuts.skipped, "no compensation: its search structure", all);
        return false;
    }
    Tell(g_Cuts.scan, "the scan cut to its first faces: the search structure over all of them", all);
    scan.ResizeFaces(static_cast<int>(fits));
    scan.UpdateTriangleList();
    scan.UpdateDerivedData();
    UpdateSupports(&scan);
    return true;
}

// The number of jobs the compensation of path runs on within the budget, after cutting the raw
// path where one job would pass it too (0: not even its first point fits; the path is empty).
int FitCompensation(DistrVector<DPOLARf3>& path, int jobs)
{
    const bool saw = CncRecord.toolType == 'S';
    const double faces = FootprintFaces(saw ? SawBuckets() : CylToolBuckets(), path) + 2; // and the supports
    const double perFace = saw ? kSawFaceTests * (CncRecord.gougeCheck ? 2 : 1) : RingCount() + kFaceTests;
    g_RadiusCost = kRadiusTests + faces * perFace;
    g_LinkBudget = kWorkBudget;
    // At most the limit and a batch per job; every job starts with a radius of its own.
    const double radii = PathRadii(path);
    auto work = [&](int n) {
        const double most = static_cast<double>(kPathPoints + kPointBatch * n + path.Size());
        return std::min(radii + n, most) * g_RadiusCost * (n > 1 ? kJobsCost : 1.0);
    };
    if (work(jobs) <= kWorkBudget)
        return jobs;
    if (work(1) <= kWorkBudget) {
        Tell(g_Cuts.oneJob, "one job instead of jobs: the compensation in jobs", work(jobs));
        return 1;
    }
    CutRawPath(path, kWorkBudget / g_RadiusCost);
    if (path.Size() == 0) {
        Tell(g_Cuts.skipped, "no compensation: a single compensated radius", g_RadiusCost);
        return 0;
    }
    Tell(g_Cuts.rawPath, "the raw path cut further: its compensation on one job", work(1));
    return 1;
}

// The layering's link compensation, that of the program while the budget lasts: a link whose
// radii would pass what is left stays straight (its two ends).
int BudgetedLink(DistrVector<DPOLARf3>& link, int showProgress)
{
    const double most = static_cast<double>(PathPointLimit() + kPointBatch + link.Size());
    const double work = std::min(PathRadii(link), most) * g_RadiusCost;
    if (!(work <= g_LinkBudget)) {
        Tell(g_Cuts.straightLinks, "a link left straight: the links so far with this one",
             kWorkBudget - g_LinkBudget + work);
        return 0;
    }
    g_LinkBudget -= work;
    return RadiusCompSingleJob(link, showProgress);
}

void ExpectReported(int before, const char* what)
{
    FUZZ_CHECK(FuzzUI().MessageCount() > before, what);
}

// The compensation: the single job (jobs 1, or a path too short for jobs) or jobs polled as the
// driver polls them. 0 done.
int Compensate(DistrVector<DPOLARf3>& path, int jobs)
{
    if (jobs <= 1 || path.Size() < 2)
        return RadiusCompSingleJob(path, 0);
    RegSetInt("UseTask", jobs);
    if (StartRadiusCompJobs(path) != 0)
        return 1;
    while (!RadiusCompJobsFinished()) {
        bool esc = false;
        UpdateRadiusCompProgress(esc);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!RadiusCompJobsAllOk()) {
        AbortRadiusCompJobs(); // shows what the jobs met
        return 1;
    }
    return ConcatenateRadiusCompJobs(path);
}

// Raises the layer depth so that no layering, first section or plunge gets more than a few
// steps: the deepest of them reaches from the rawstock down to the stop radius or the lowest
// point of the path.
void BoundLayerDepth(const CTriangleMesh& scan, const DistrVector<DPOLARf3>& path)
{
    const Cnc& tool = CncRecord;
    const double stock = RawstockRadius(tool, tool.boxStock ? scan.MaxRadius() : scan.GetCylBoxMax().x);
    double low = tool.stopRadius; // the records' fields are packed: read by value
    for (int i = 0; i < path.Size(); ++i) {
        const double R = path.At(i).R;
        if (R < low)
            low = R;
    }
    const double span = stock - low;
    const double depth = Strategy.layerDepth;
    if (std::isfinite(span) && span > 0 && depth < span / kMostLayers)
        Strategy.layerDepth = span / kMostLayers;
}

void Calculate(CTriangleMesh& scan, int jobs)
{
    const bool compensate = FitScan(scan);
    // The raw path, as the driver rebuilds it (a spiral switches the R layers off), at the
    // limit of a path; the calculation then runs at the harness's own limit.
    T_STRATEGY used{};
    SetPathPointLimit(0);
    DistrVector<DPOLARf3> path = CoarseRawPath(scan, &used, true);
    if (path.Size() == 0)
        return;
    Strategy.layers = used.layers;
    if (path.Size() > kRawPoints)
        path.Resize(kRawPoints);

    SetPathPointLimit(kPathPoints);
    if (!compensate)
        return;
    int before = FuzzUI().MessageCount();
    if (PrepareRadiusComp(&scan) != 0) {
        ExpectReported(before, "the compensation was refused without a message");
        FreeRadiusComp();
        return;
    }
    jobs = FitCompensation(path, jobs);
    if (jobs == 0) {
        FreeRadiusComp();
        return;
    }
    before = FuzzUI().MessageCount();
    if (Compensate(path, jobs) != 0) {
        ExpectReported(before, "the compensation failed without a message");
        FreeRadiusComp();
        return;
    }
    for (int i = 0; i < path.Size(); ++i) {
        const DPOLARf3 p = path.At(i);
        FUZZ_CHECK(std::isfinite(p.V) && std::isfinite(p.R) && std::isfinite(p.Z),
                   "compensated point " + std::to_string(i) + " is not finite");
    }

    // The layers, the first section or the plunges, while the compensation still exists (the
    // links use it).
    const bool plunge = CncRecord.toolType == 'C';
    if (plunge || Strategy.layers || Strategy.spiralLayers) {
        BoundLayerDepth(scan, path);
        before = FuzzUI().MessageCount();
        const LayerLinkCompensation links = SetLayerLinkCompensation(BudgetedLink);
        int r;
        if (plunge) {
            r = BeginPlunging(&scan, Strategy, CncRecord);
            if (r == 0)
                r = PlungeToolPath(path);
        } else {
            r = BeginLayerMilling(&scan, Strategy, CncRecord);
            if (r == 0)
                r = Strategy.layers ? LayerToolPath(path) : LayerFirstSection(path);
        }
        EndLayering();
        SetLayerLinkCompensation(links);
        if (r != 0) {
            ExpectReported(before, "the layering failed without a message");
            FreeRadiusComp();
            return;
        }
    }
    FreeRadiusComp();

    // The NC program. An axis letter E would read as an exponent.
    for (char* letter : {&MachineDef.xLetter, &MachineDef.yLetter, &MachineDef.zLetter, &MachineDef.tiltLetter,
                         &MachineDef.cLetter, &MachineDef.rLetter, &MachineDef.vLetter, &MachineDef.latheZLetter})
        if (*letter == 'E')
            *letter = 'Q';
    if (CncRecord.fiveAxisOutput && path.Size() > kFiveAxisPoints)
        path.Resize(kFiveAxisPoints);
    CheckPlainDecimals(CheckNcProgram(&scan, path));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInit();
    ResetJob();
    const std::string in = FuzzPath("input.LPJ");
    WriteFileBytes(in, data, size);
    ProjectBlocks b;
    std::FILE* f = std::fopen(in.c_str(), "rb");
    FUZZ_CHECK(f != nullptr, in);
    const bool read = ReadProjectBlocks(f, in, b);
    std::fclose(f);
    if (!read)
        return 0; // what a refused project promises is the project harness's check
    CommitProjectRecords(b);
    std::unique_ptr<CTriangleMesh> scan = std::move(b.scan);
    UpdateSupports(scan.get());
    if (scan->VertexCount() == 0 || scan->FaceCount() == 0)
        return 0; // not machined: the driver says so before it starts
    // One job, two or three, by the input.
    Calculate(*scan, static_cast<int>(size % 3) + 1);
    return 0;
}
