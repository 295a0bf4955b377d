#include "lathe/Cylradiuscomp.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/Kappa.h"
#include "core/CUserInterface.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "core/Reg.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/Hcylsawtcomp.h"
#include "lathe/Hcyltcomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathepath.h"
#include "lathe/Tooldefinition.h"

#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

// What every job reads: fixed by PrepareRadiusComp before any job starts.
struct CompSettings {
    bool saw = false;
    bool useApproach = false;   // approach points at pass starts
    bool finishing = false;     // finishing approach
    double m = 0.0;             // material left, added to every emitted radius
    double startHeight = 0.0;
    double approachRadius = 0.0;
    double du = 0.0;
    double du2 = 0.0;
    bool thin = false;          // per-job curvature thinning
    KAPPA_PARAM limits{0.1, 0.2, 0.2};
};
CompSettings g_C;
bool g_Prepared = false;
const CTriangleMesh* g_Mesh = nullptr; // the mesh of the preparation

// The points emitted so far by the running compensation (all its jobs together, counted in
// batches), against PathPointLimit().
std::atomic<long long> g_Emitted{0};
constexpr int kEmitBatch = RAD_EMIT_BATCH;

std::unique_ptr<RAD_TASK[]> g_Jobs;
int g_JobCount = 0;
std::vector<std::thread> g_Threads;

class NoJobView : public CJobProgressView {
public:
    void ShowProgressBars(const char*, int) override {}
    void SetBarPosition(int, int) override {}
    bool TakeAbortRequest() override { return false; }
    void CloseProgressBars() override {}
};
NoJobView g_NoView;
CJobProgressView* g_View = nullptr;
CJobProgressView& View() { return g_View ? *g_View : g_NoView; }

void ReportTooManyPoints() { ErrorMessage(PATH_MSG_TOO_MANY_POINTS, g_C.du, PathPointLimit()); }

// Reads CncRecord and Strategy into the settings of the per-point loop.
void ComputeApproach(const CTriangleMesh* mesh)
{
    const Cnc& cnc = CncRecord;
    const char letter = cnc.toolType;
    g_C.saw = letter == 'S';
    g_C.useApproach = !Strategy.layers && letter != 'C';
    g_C.finishing = cnc.finishing && !Strategy.layers && letter != 'C';
    g_C.m = cnc.materialLeft;
    g_C.startHeight = cnc.startHeight;
    double stock = 0.0;
    if (mesh) stock = RawstockRadius(cnc, cnc.boxStock ? mesh->MaxRadius() : mesh->GetCylBoxMax().x);
    g_C.approachRadius = stock + cnc.startHeight + cnc.materialLeft;
    g_C.thin = cnc.dataReduction && letter != 'C';
}

// ---- Segment halving and the per-point loop ----

// Abort test of the jobs: the job's abort flag.
struct JobAbort {
    RAD_TASK* job;
    bool operator()() const { return job->abort.load(std::memory_order_relaxed) != 0; }
};
// Abort test of the single job: ESC, polled every 256 segments while progress is shown.
struct SingleAbort {
    bool show;
    unsigned calls = 0;
    bool operator()()
    {
        if (!show) return false;
        return (++calls & 255u) == 0 && PollAbort();
    }
};

// The output of one compensation (the single job, or one of the jobs). It counts its points
// against the limit of a path, shared by all jobs: once the limit is passed, Full() is true and
// the compensation stops.
class Sink {
public:
    explicit Sink(DistrVector<DPOLARf3>& out) : m_out(out) {}
    void Emit(const DPOLARf3& p, double R, unsigned char flags)
    {
        DPOLARf3 q = p;
        q.R = R;
        q.flags = flags;
        m_out.PushBack(q);
        if (++m_pending == kEmitBatch) {
            m_pending = 0;
            if (g_Emitted.fetch_add(kEmitBatch, std::memory_order_relaxed) + kEmitBatch > PathPointLimit()) m_full = true;
        }
    }
    bool Full() const { return m_full; }
    int Size() const { return m_out.Size(); }
    // Counts the points of the last, unfinished batch; true when the output is then full. So
    // the limit holds to the point: a compensation ends full exactly when all its jobs
    // together emitted more points than the limit.
    bool Settle()
    {
        if (m_pending > 0) {
            if (g_Emitted.fetch_add(m_pending, std::memory_order_relaxed) + m_pending > PathPointLimit()) m_full = true;
            m_pending = 0;
        }
        return m_full;
    }

private:
    DistrVector<DPOLARf3>& m_out;
    int m_pending = 0;
    bool m_full = false;
};

// Compensates segment a b into out. mode bit 2: compensate a; bit 1: compensate b. The
// compensated radius (without the material left) is written back into a and b. True on abort
// or when the output is full.
//
// A segment is halved while its compensated chord is longer than du, down to the resolution of
// the doubles: where no double lies between the ends (far from the origin the spacing of the
// doubles exceeds du), the midpoint equals an end and the segment is taken as it is. So the
// halving ends for every finite input, at most about two thousand halvings deep (the whole range
// of the doubles, from the largest down to the smallest step between two of them).
template <class Abort>
bool Segment(Abort& aborted, Sink& out, DPOLARf3& a, DPOLARf3& b, int mode)
{
    if (aborted() || out.Full()) return true;
    if (mode & 2) a.R = CompensatedRadius(a.V, a.Z);
    if (mode & 1) {
        if (&a == &b && (mode & 2))
            b.R = a.R;
        else
            b.R = CompensatedRadius(b.V, b.Z);
    }
    const double dV = b.V - a.V, dZ = b.Z - a.Z;
    if (dV * dV + dZ * dZ > RAD_SPLIT_MIN_SQ) {
        const double dx = b.R * std::cos(b.V) - a.R * std::cos(a.V);
        const double dy = b.R * std::sin(b.V) - a.R * std::sin(a.V);
        if (dx * dx + dy * dy + dZ * dZ > g_C.du2) {
            DPOLARf3 mid{std::midpoint(a.V, b.V), 0.0, std::midpoint(a.Z, b.Z), 0};
            const bool atA = mid.V == a.V && mid.Z == a.Z;
            const bool atB = mid.V == b.V && mid.Z == b.Z;
            if (!atA && !atB) {
                if (Segment(aborted, out, a, mid, 1)) return true;
                return Segment(aborted, out, mid, b, 0);
            }
        }
    }
    if (mode == 3 && g_C.finishing) {
        out.Emit(b, b.R + g_C.m + g_C.startHeight, DP_PASS_START);
        out.Emit(b, b.R + g_C.m, 0);
    } else {
        out.Emit(b, b.R + g_C.m, b.flags);
    }
    return false;
}

// The per-point loop over in. first: the first point's flags become exactly DP_PASS_START.
// progress(i) runs before point i and returns true to stop (the result is then 2); an abort
// inside a segment gives 1; an output that passed the limit of a path 3; a complete run 0.
// headCount: output points made for point 0.
template <class Abort, class Progress>
int CompensatePoints(const DistrVector<DPOLARf3>& in, DistrVector<DPOLARf3>& output, bool first, Abort& aborted,
                     Progress progress, int32_t& headCount)
{
    const int n = in.Size();
    headCount = 0;
    if (n == 0) return 0;
    Sink out(output);
    DPOLARf3 prev = in.At(0);
    if (first) prev.flags = DP_PASS_START;
    for (int i = 0; i < n; ++i) {
        if (progress(i)) return 2;
        DPOLARf3 p = in.At(i);
        if (i == 0 && first) p.flags = DP_PASS_START;
        bool stop;
        if (p.flags & DP_PASS_START) {
            if (g_C.useApproach && !g_C.finishing) {
                out.Emit(p, g_C.approachRadius, p.flags);
                p.flags = static_cast<unsigned char>(p.flags & ~DP_PASS_START);
                out.Emit(p, g_C.approachRadius - g_C.startHeight, p.flags);
            }
            stop = Segment(aborted, out, p, p, 3);
        } else {
            stop = Segment(aborted, out, prev, p, 1);
        }
        if (stop) return out.Full() ? 3 : 1;
        if (i == 0) headCount = out.Size();
        prev = p;
    }
    return out.Settle() ? 3 : 0;
}

void Finish(RAD_TASK& job, uint8_t state)
{
    job.overruns = CompOverruns();
    job.state.store(state, std::memory_order_release);
    job.finished.store(1, std::memory_order_release);
}

void RadiusCompJobThread(RAD_TASK* job)
{
    ResetCompOverruns();
    try {
        CompensateJob(*job);
    } catch (...) {
        // Memory ran out (or another failure): the job ends as failed, the program goes on.
        job->input.Clear();
        job->outOfMemory = 1;
        Finish(*job, RAD_FAILED);
    }
}

bool ThinStep(void* context, int i)
{
    RAD_TASK& job = *static_cast<RAD_TASK*>(context);
    const int n = job.output.Size();
    job.percent.store(80.0 + (i + 1) * 20.0 / n, std::memory_order_relaxed);
    return job.abort.load(std::memory_order_relaxed) != 0;
}

void JoinThreads()
{
    for (std::thread& t : g_Threads)
        if (t.joinable()) t.join();
    g_Threads.clear();
}

// Shows, once, the errors the jobs kept: the access overrun, running out of memory and a path
// beyond the limit.
void ReportJobErrors()
{
    bool overrun = false, memory = false, tooMany = false;
    for (int k = 0; k < g_JobCount; ++k) {
        if (!g_Jobs[k].finished.load(std::memory_order_acquire)) continue;
        if (g_Jobs[k].overruns > 0) overrun = true;
        if (g_Jobs[k].outOfMemory) memory = true;
        if (g_Jobs[k].tooManyPoints) tooMany = true;
    }
    ShowQueuedErrors();
    if (overrun) ErrorMessage("%s", COMP_OVERRUN_TEXT);
    if (memory) ErrorMessage("%s", PATH_MSG_NO_MEMORY);
    if (tooMany) ReportTooManyPoints();
}

void ShowHint(const char* text)
{
    UI().SetPanelText(RAD_HINT_PANEL, text);
    UI().DispatchPending();
}

} // namespace

CJobProgressView* InstallJobProgressView(CJobProgressView* view)
{
    CJobProgressView* old = g_View;
    g_View = view;
    return old;
}

double CompensatedRadius(double V, double Z)
{
    return g_C.saw ? CylSawCompRadius(V, Z) : CylToolCompRadius(V, Z);
}

int PrepareRadiusComp(const CTriangleMesh* mesh)
{
    Cnc& cnc = CncRecord;
    const char letter = cnc.toolType;
    FreeRadiusComp();
    if (!mesh) return ErrorMessage("Problem with tool definition (too few points)");
    const double du = Strategy.stepAlong;
    if (!(du > 0.0) || !std::isfinite(du)) return ErrorMessage("The step along the path must be above 0");

    // The supports that are on take part as material the tool must not cut into.
    COMP_SUPPORT supports[2];
    int ns = 0;
    for (bool upper : {true, false}) {
        if (!(upper ? IsUpperSupportOn() : IsLowerSupportOn())) continue;
        COMP_SUPPORT& s = supports[ns++];
        GetSupportAxis(upper, s.a, s.b, s.c);
    }
    SetCompSupports(supports, ns);

    InitToolProfile();
    const double R = cnc.toolRadius, m = cnc.materialLeft, L = cnc.conicalLength;
    T_TOOLPROFILE profile;
    switch (letter) {
    case 'C': profile = BuildCoreDrillProfile(R); break;
    case 'E': profile = BuildFlatEndProfile(R, m); break;
    case 'I':
    case 'K': profile = BuildConicFlatProfile(R, cnc.secondRadius, L, m); break;
    case 'R': profile = BuildBallEndProfile(R, m, TOOLPROFILE_TOLERANCE); break;
    case 'U': profile = BuildBullNoseProfile(R, cnc.secondRadius, m, TOOLPROFILE_TOLERANCE); break;
    case 'V': profile = BuildConicBallProfile(cnc.secondRadius, R, L, m, TOOLPROFILE_TOLERANCE); break;
    case 'W':
        profile = BuildConicBullNoseProfile(R, cnc.secondRadius, cnc.cornerRadius, L, m, TOOLPROFILE_TOLERANCE);
        break;
    default: profile = T_TOOLPROFILE{}; break;
    }
    g_C.saw = letter == 'S';
    if (letter == 'S') {
        const T_SAWPROFILE saw = BuildSawProfile(R, cnc.sawWidth, m);
        if (saw.radius == 0.0) {
            FreeRadiusComp();
            return ErrorMessage("Problem with Saw definition");
        }
        const uint8_t dir = Strategy.direction;
        cnc.sawAngle = (dir == MS_ALONG_Z || dir == MS_NO_PATTERN) ? 90.0 : 0.0;
        SetupCylSawComp(saw.width, saw.radius, cnc, mesh);
        if (BuildSawSearchBuckets() != 0) {
            FreeRadiusComp();
            return 1;
        }
    } else {
        if (profile.count == 0) {
            FreeRadiusComp();
            return ErrorMessage("Problem with tool definition (too few points)");
        }
        if (cnc.gougeCheck) {
            profile = AddGougeCheckToProfile(profile, cnc.gougeHeight, cnc.gougeRadius);
            if (profile.count == 0) {
                FreeRadiusComp();
                return ErrorMessage("Problem with \"Gouge Check\" definition, either:\n\n"
                                    "    1. Gouge height too low for defined tool\n"
                                    "    2. Gouge diameter smaller than tool diameter");
            }
        }
        if (SetupCylToolComp(profile, cnc.stopRadius, mesh) != 0) {
            FreeRadiusComp();
            return ErrorMessage("Problem with tool definition (too few points)");
        }
        if (BuildCylSearchBuckets() != 0) {
            FreeRadiusComp();
            return 1;
        }
    }
    g_C.du = du;
    g_C.du2 = du * du;
    const double a = std::fabs(du);
    KAPPA_PARAM k;
    k.K = a < 0.1 ? a : 0.1;
    k.D = 2.0 * a;
    k.W = 2.0 * a;
    cnc.reduction = k;
    g_C.limits = k;
    g_Mesh = mesh;
    ComputeApproach(mesh);
    g_Prepared = true;
    return 0;
}

void CompensateJob(RAD_TASK& job)
{
    const int n = job.input.Size();
    const double share = g_C.thin ? 80.0 : 100.0;
    JobAbort aborted{&job};
    const int rc = CompensatePoints(
        job.input, job.output, job.job == 0, aborted,
        [&job, n, share](int i) {
            job.percent.store((i + 1) * share / n, std::memory_order_relaxed);
            return job.abort.load(std::memory_order_relaxed) != 0;
        },
        job.headCount);
    if (rc == 3) {
        job.input.Clear();
        job.output.Clear();
        job.tooManyPoints = 1;
        Finish(job, RAD_FAILED);
        return;
    }
    if (rc != 0) {
        Finish(job, rc == 1 ? RAD_ABORTED_IN_SEGMENT : RAD_ABORTED);
        return;
    }
    job.input.Clear();
    uint8_t state = RAD_DONE;
    if (g_C.thin) {
        if (ReduceByCurvature(job) != 0) state = RAD_ABORTED;
    } else {
        job.percent.store(100.0, std::memory_order_relaxed);
    }
    Finish(job, state);
}

int ReduceByCurvature(RAD_TASK& job)
{
    const int n = job.output.Size();
    if (n <= KAPPA_MIN_WINDOW) {
        job.percent.store(100.0, std::memory_order_relaxed);
        return 0;
    }
    DistrVector<int> keep;
    int rc;
    try {
        rc = CurvatureKeepIndicesPolarStep(job.output, g_C.limits, DP_KEEP, ThinStep, &job, keep);
    } catch (const std::bad_alloc&) {
        // No work memory: the output stays complete and unthinned.
        job.percent.store(100.0, std::memory_order_relaxed);
        return 0;
    }
    if (rc != 0) return job.abort.load(std::memory_order_relaxed) ? 1 : 0;
    const int kept = keep.Size();
    int head = 0;
    for (int k = 0; k < kept; ++k) {
        const int from = keep.At(k);
        if (from < job.headCount) ++head;
        if (from != k) job.output.At(k) = job.output.At(from);
    }
    job.output.Resize(kept);
    job.headCount = head;
    return 0;
}

int StartRadiusCompJobs(const DistrVector<DPOLARf3>& path)
{
    FreeRadiusCompJobs();
    int N = DefaultTaskCount();
    const int wanted = RegGetUseTask();
    if (wanted < N) N = wanted;
    if (N < 1) N = 1;
    const int n = path.Size();
    if (n <= 1) return 1;
    int q = n / N;
    if (q == 0) {
        N = n - 1;
        q = 1;
    }
    try {
        g_Jobs = std::make_unique<RAD_TASK[]>(static_cast<std::size_t>(N));
        g_JobCount = N;
        for (int k = 0; k < N; ++k) {
            RAD_TASK& job = g_Jobs[k];
            const int from = k * q;
            const int size = k < N - 1 ? q : q + n - q * N;
            const int to = from + size + (k < N - 1 ? 1 : 0);
            for (int i = from; i < to; ++i) job.input.PushBack(path.At(i));
            job.job = k;
        }
        g_Threads.reserve(static_cast<std::size_t>(N));
        g_Emitted.store(0, std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
        FreeRadiusCompJobs();
        return ErrorMessage("%s", PATH_MSG_NO_MEMORY);
    }
    if (N == 1)
        StartProgress("Calculating tool path, 1 job..", 100);
    else
        StartProgress(("Calculating tool path parallelized into " + std::to_string(N) + " jobs...").c_str(), 100);
    View().ShowProgressBars(RAD_WINDOW_TITLE, N);
    for (int k = 0; k < N; ++k) {
        try {
            g_Threads.emplace_back(RadiusCompJobThread, &g_Jobs[k]);
        } catch (...) {
            // The jobs already running work on the job array: stop them and wait for every one
            // before anything is freed.
            for (int j = 0; j < N; ++j) g_Jobs[j].abort.store(1, std::memory_order_release);
            JoinThreads();
            FreeRadiusCompJobs();
            EndProgress();
            return ErrorMessage("Not able to run jobs");
        }
    }
    return 0;
}

bool RadiusCompJobsFinished()
{
    for (int k = 0; k < g_JobCount; ++k)
        if (!g_Jobs[k].finished.load(std::memory_order_acquire)) return false;
    return true;
}

bool RadiusCompJobsAllOk()
{
    for (int k = 0; k < g_JobCount; ++k) {
        if (!g_Jobs[k].finished.load(std::memory_order_acquire)) return false;
        if (g_Jobs[k].state.load(std::memory_order_acquire) != RAD_DONE) return false;
    }
    return true;
}

int UpdateRadiusCompProgress(bool& esc)
{
    long long sum = 0;
    for (int k = 0; k < g_JobCount; ++k) {
        const int p = static_cast<int>(g_Jobs[k].percent.load(std::memory_order_relaxed));
        View().SetBarPosition(k, p);
        sum += p;
    }
    esc = View().TakeAbortRequest();
    if (g_JobCount == 0) return 0;
    return static_cast<int>(std::lround(static_cast<double>(sum) / g_JobCount));
}

int ConcatenateRadiusCompJobs(DistrVector<DPOLARf3>& path)
{
    View().CloseProgressBars();
    // Every job has set "finished"; its thread is ending or has ended.
    JoinThreads();
    long long total = 0;
    for (int k = 0; k < g_JobCount; ++k) total += g_Jobs[k].output.Size();
    path.Clear();
    StartProgress("Concatenating jobs...", static_cast<int>(total > 0x7fffffff ? 0x7fffffff : total));
    int count = 0;
    try {
        for (int k = 0; k < g_JobCount; ++k) {
            DistrVector<DPOLARf3>& out = g_Jobs[k].output;
            // A later job starts with the points it made for the border point, which the job
            // before has made already.
            const int from = k == 0 ? 0 : g_Jobs[k].headCount;
            const int size = out.Size();
            for (int i = from; i < size; ++i) {
                path.PushBack(out.At(i));
                ++count;
                StepProgressEvery(count, 1000);
            }
            out.Clear();
        }
    } catch (const std::bad_alloc&) {
        EndProgress();
        ReportJobErrors();
        FreeRadiusCompJobs();
        return ErrorMessage("%s", PATH_MSG_NO_MEMORY);
    }
    EndProgress();
    ReportJobErrors();
    FreeRadiusCompJobs();
    return 0;
}

void AbortRadiusCompJobs()
{
    for (int k = 0; k < g_JobCount; ++k) g_Jobs[k].abort.store(1, std::memory_order_release);
    ShowHint("Aborting calculation process, please wait...");
    JoinThreads();
    ReportJobErrors();
    FreeRadiusCompJobs();
    ShowHint("");
}

void FreeRadiusCompJobs()
{
    if (!g_Threads.empty()) {
        // Never free a job array that a thread may still use.
        for (int k = 0; k < g_JobCount; ++k) g_Jobs[k].abort.store(1, std::memory_order_release);
        JoinThreads();
    }
    g_Jobs.reset();
    g_JobCount = 0;
    View().CloseProgressBars();
}

int RadiusCompJobCount() { return g_JobCount; }
const RAD_TASK* RadiusCompJob(int k) { return k >= 0 && k < g_JobCount ? &g_Jobs[k] : nullptr; }

int RadiusCompSingleJob(DistrVector<DPOLARf3>& path, int showProgress)
{
    const int n = path.Size();
    if (n == 0) return 0;
    ComputeApproach(g_Mesh);
    const bool show = showProgress == 1;
    if (show) StartProgress("Calculating tool path (1 job)...", n);
    ResetCompOverruns();
    g_Emitted.store(0, std::memory_order_relaxed);
    DistrVector<DPOLARf3> out;
    SingleAbort aborted{show};
    int32_t head = 0;
    int rc;
    try {
        rc = CompensatePoints(
            path, out, true, aborted, [show](int i) { return show && StepProgressEvery(i, 64); }, head);
    } catch (const std::bad_alloc&) {
        if (show) EndProgress();
        return ErrorMessage("%s", PATH_MSG_NO_MEMORY);
    }
    if (show) EndProgress();
    if (CompOverruns() > 0) ErrorMessage("%s", COMP_OVERRUN_TEXT);
    if (rc == 3) {
        // Beyond the limit of a path: nothing is computed, the path stays as it was.
        ReportTooManyPoints();
        return 1;
    }
    if (rc != 0) {
        path.Clear();
        return 1;
    }
    if (g_C.thin) {
        const KAPPA_PARAM reduction = CncRecord.reduction;   // a field of the packed record: by value
        if (ReducePolarPath(out, reduction, showProgress) == 1) return 1;
    }
    path.Swap(out);
    return 0;
}

int FreeRadiusComp()
{
    FreeRadiusCompJobs();
    FreeCylSawComp();
    FreeCylToolComp();
    FreeToolProfile();
    g_Prepared = false;
    g_Mesh = nullptr;
    return 0;
}
