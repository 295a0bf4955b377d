// Compensation of whole paths: the joined result of the jobs is the same for every job count
// and the same as the single job; pass starts get their approach points; segments are halved
// down to the step; aborts stop every job and leave the raw path; the per-job thinning keeps
// what must be kept; the preparation refuses tools it cannot build.

#include "lathe/Cylradiuscomp.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/Hcyltcomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathepath.h"
#include "tests/lathe/CompTestKit.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace comptest;

namespace {

using Path = DistrVector<DPOLARf3>;

// Passes along V around the bust: each pass a full turn of `steps` points at one Z, the first
// flagged as pass start and the last as pass end.
Path RawPasses(int passes, int steps, double z0, double dz, double R = 120.0)
{
    // Each pass is closed: i / (steps - 1) runs from 0 to 1, so with 73 steps the points lie 5
    // degrees apart and the last one, at V = 2 pi, falls on the place of the first. At least 2
    // steps are needed, since a single step would divide by zero.
    Path p;
    for (int k = 0; k < passes; ++k)
        for (int i = 0; i < steps; ++i) {
            unsigned char f = 0;
            if (i == 0) f |= DP_PASS_START;
            if (i == steps - 1) f |= DP_PASS_END;
            p.PushBack(DPOLARf3{2.0 * kPi * i / (steps - 1), R, z0 + k * dz, f});
        }
    return p;
}

std::vector<DPOLARf3> ToVector(const Path& p)
{
    std::vector<DPOLARf3> v;
    for (int i = 0; i < p.Size(); ++i) v.push_back(p.At(i));
    return v;
}

// Compares bit for bit, flags included. A tolerance would hide small differences between a path
// made by several jobs and one made by a single job, and those are what the tests look for.
bool SamePath(const std::vector<DPOLARf3>& a, const std::vector<DPOLARf3>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(DPOLARf3)) == 0;
}

// Stands in for the progress window by recording the calls made to it. The counters only add up,
// so a check on `shown` or `closed` covers the whole test, not just the latest run.
class FakeJobView : public CJobProgressView {
public:
    int shown = 0, closed = 0, bars = 0;
    std::string title;
    std::vector<int> pos;
    int escapes = 0;
    void ShowProgressBars(const char* t, int n) override
    {
        ++shown;
        title = t;
        bars = n;
        // Starts every bar at 0 again, so positions from an earlier run in the same test cannot
        // pass for new ones.
        pos.assign(static_cast<std::size_t>(n), 0);
    }
    void SetBarPosition(int i, int p) override
    {
        if (i >= 0 && i < bars) pos[static_cast<std::size_t>(i)] = p;
    }
    bool TakeAbortRequest() override
    {
        if (escapes == 0) return false;
        // One queued escape answers one request. With escapes = 1 the first call returns true and
        // the next returns false.
        --escapes;
        return true;
    }
    void CloseProgressBars() override { ++closed; }
};

class Cylradiuscomp : public ::testing::Test {
protected:
    ScriptedUserInterface ui;
    FakeJobView view;
    CTriangleMesh mesh;
    CJobProgressView* previousView = nullptr;

    void SetUp() override
    {
        // The view is a member of the fixture and dies with it, so the one installed before is
        // remembered here and put back in TearDown. Otherwise the installed pointer would outlive
        // its object.
        previousView = InstallJobProgressView(&view);
        mesh.EnableCylinderBox();
        BuildBust(mesh, 72, 40, 120.0);
        // The tool record and the strategy are globals shared by all tests of the program. Both
        // are reset before single fields are set, so nothing a former test changed carries over.
        CncRecord = Cnc();
        CncRecord.toolType = 'R';
        CncRecord.toolRadius = 4.0;
        CncRecord.materialLeft = 0.0;
        CncRecord.stopRadius = 5.0;
        CncRecord.startHeight = 5.0;
        CncRecord.gougeCheck = 0;
        CncRecord.dataReduction = 0;
        CncRecord.finishing = 0;
        CncRecord.boxStock = 0;
        CncRecord.stockAllowance = 2.0;
        SetDefaultStrategy(Strategy);
        Strategy.stepAlong = 0.5;
        Strategy.layers = 0;
        Strategy.direction = MS_ALONG_V;
        SetCompSupports(nullptr, 0);
    }
    void TearDown() override
    {
        // What a test may have changed outside the fixture is undone here: the supports, the
        // prepared compensation, the view, the job count in the settings and the point limit.
        Support.upper.on = 0;
        Support.lower.on = 0;
        FreeRadiusComp();
        InstallJobProgressView(previousView);
        RegSetInt("UseTask", DefaultTaskCount());
        // A lowered limit must not survive the test that set it. The test of paths beyond the
        // limit expects its first call to hand back MAX_PATH_POINTS as the value in force before.
        SetPathPointLimit(0);
    }

    // Runs the jobs as the calculation driver does and returns the joined path.
    std::vector<DPOLARf3> RunJobs(const Path& raw, int jobs)
    {
        // The job count is passed through the settings, so it has to be stored before the jobs are
        // started.
        RegSetInt("UseTask", jobs);
        EXPECT_EQ(StartRadiusCompJobs(raw), 0);
        // The deadline turns a job that never ends into a failed expectation after two minutes
        // instead of a test that hangs.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!RadiusCompJobsFinished() && std::chrono::steady_clock::now() < until) {
            bool esc = false;
            UpdateRadiusCompProgress(esc);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(RadiusCompJobsFinished());
        EXPECT_TRUE(RadiusCompJobsAllOk());
        Path out;
        // Joining also disposes of the jobs, which the count of 0 confirms. After this call
        // nothing can be read from a job any more.
        EXPECT_EQ(ConcatenateRadiusCompJobs(out), 0);
        EXPECT_EQ(RadiusCompJobCount(), 0);
        return ToVector(out);
    }
    std::vector<DPOLARf3> RunSingle(const Path& raw)
    {
        // The single job writes its result over the path it is given, so it works on a copy and
        // the caller can use the same raw path again for the jobs.
        Path p = raw;
        EXPECT_EQ(RadiusCompSingleJob(p, 0), 0);
        return ToVector(p);
    }
};

} // namespace

TEST_F(Cylradiuscomp, JoinedPathIsTheSameForEveryJobCount)
{
    // Job counts above the default of this machine are skipped, so how many of the listed counts
    // are tested depends on where the test runs.
    const int maxJobs = DefaultTaskCount();
    for (bool finishing : {false, true}) {
        CncRecord.finishing = finishing ? 1 : 0;
        // Prepared anew in each round, after `finishing` has been changed and the previous
        // preparation freed.
        ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
        // 6 passes of 73 points: with 6 jobs every border point is a pass start.
        const Path raw = RawPasses(6, 73, 15.0, 17.0);
        const std::vector<DPOLARf3> single = RunSingle(raw);
        // The raw path has only 6 * 73 = 438 points. More than 2000 shows that segments really
        // were divided, so the comparisons below are not between nearly untouched paths.
        ASSERT_GT(single.size(), 2000u);
        for (int jobs : {1, 2, 3, 6, 7, 32}) {
            if (jobs > maxJobs) continue;
            const std::vector<DPOLARf3> joined = RunJobs(raw, jobs);
            EXPECT_TRUE(SamePath(joined, single)) << jobs << " jobs, finishing " << finishing << ": "
                                                  << joined.size() << " points against " << single.size();
        }
        FreeRadiusComp();
    }
}

TEST_F(Cylradiuscomp, PassStartsGetTheirApproachPoints)
{
    const Path raw = RawPasses(2, 10, 40.0, 30.0);
    // The outer radius of the mesh plus the stock allowance of 2.0 from SetUp. The roughing
    // approach is measured from this radius.
    const double stock = mesh.GetCylBoxMax().x + 2.0;
    struct Mode {
        bool finishing, layers;
        char tool;
    };
    for (const Mode md : {Mode{false, false, 'R'}, Mode{true, false, 'R'}, Mode{false, true, 'R'}}) {
        CncRecord.finishing = md.finishing;
        CncRecord.materialLeft = 0.25;
        Strategy.layers = md.layers;
        ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
        Path p = raw;
        ASSERT_EQ(RadiusCompSingleJob(p, 0), 0);
        // With 10 points per pass, raw point 10 is the first of the second pass. Its contact
        // radius is computed directly here, without the material left, which the expectations
        // below add.
        const double rho = CylToolCompRadius(raw.At(10).V, raw.At(10).Z);
        // Find the second pass's start.
        int k = 0;
        // Begins at 1 because point 0 is itself a pass start. The second pass is used so that the
        // end of the pass before it can be checked too.
        for (int i = 1; i < p.Size(); ++i)
            if (p.At(i).flags & DP_PASS_START) {
                k = i;
                break;
            }
        ASSERT_GT(k, 0);
        if (!md.finishing && !md.layers) {
            // Roughing comes in through three points at the same place: 5.0 outside the stock, on
            // the stock, then on the part, each moved out by the 0.25 left on. The start flag sits
            // on the outermost point alone, and the two that follow carry no flag.
            EXPECT_DOUBLE_EQ(p.At(k).R, stock + 5.0 + 0.25);
            EXPECT_DOUBLE_EQ(p.At(k + 1).R, stock + 0.25);
            EXPECT_EQ(p.At(k + 1).flags, 0);
            EXPECT_DOUBLE_EQ(p.At(k + 2).R, rho + 0.25);
            EXPECT_EQ(p.At(k + 2).flags, 0);
            EXPECT_EQ(p.At(k - 1).flags, DP_PASS_END);
        } else if (md.finishing) {
            // Finishing needs no stop at the stock surface: one added point 5.0 above the contact
            // takes the start flag, and the contact point follows without it.
            EXPECT_DOUBLE_EQ(p.At(k).R, rho + 0.25 + 5.0);
            EXPECT_EQ(p.At(k).flags, DP_PASS_START);
            EXPECT_DOUBLE_EQ(p.At(k + 1).R, rho + 0.25);
            EXPECT_EQ(p.At(k + 1).flags, 0);
        } else {
            // With layers no approach point is added, so the compensated point itself keeps the
            // start flag.
            EXPECT_DOUBLE_EQ(p.At(k).R, rho + 0.25);
            EXPECT_EQ(p.At(k).flags, DP_PASS_START);
        }
        FreeRadiusComp();
    }
}

TEST_F(Cylradiuscomp, SegmentsAreHalvedDownToTheStep)
{
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    // Sparse raw points: 13 per turn.
    const Path raw = RawPasses(3, 13, 30.0, 25.0);
    // Neighbouring raw points are 30 degrees apart. At a radius of 50, for example, that is a
    // chord of about 25.9, which takes six halvings to get to about 0.40, below the step of 0.5.
    Path p = raw;
    ASSERT_EQ(RadiusCompSingleJob(p, 0), 0);
    int checked = 0;
    for (int i = 1; i < p.Size(); ++i) {
        const DPOLARf3 &a = p.At(i - 1), &b = p.At(i);
        if (b.flags & DP_PASS_START) continue;
        // If the start is point k, the pairs ending at k + 1 and k + 2 belong to the approach, and
        // the first pair checked ends at k + 3. The approach moves straight in and is not divided
        // by the step.
        if (a.flags & DP_PASS_START || (i >= 2 && (p.At(i - 2).flags & DP_PASS_START))) continue; // approach
        const double dx = b.R * std::cos(b.V) - a.R * std::cos(a.V), dy = b.R * std::sin(b.V) - a.R * std::sin(a.V);
        const double chord = std::sqrt(dx * dx + dy * dy + (b.Z - a.Z) * (b.Z - a.Z));
        // The squared distance in V and Z alone, with radians and millimetres mixed. Halving may
        // stop at 0.002, squared 4e-6, even when the chord is still longer than the step, as
        // happens where the radius jumps between two very close positions.
        const double param = (b.V - a.V) * (b.V - a.V) + (b.Z - a.Z) * (b.Z - a.Z);
        EXPECT_TRUE(chord <= 0.5 + 1e-9 || param <= 4e-6) << i << ": chord " << chord;
        // Every emitted point is the compensated radius of its (V, Z).
        EXPECT_DOUBLE_EQ(b.R, CylToolCompRadius(b.V, b.Z));
        ++checked;
    }
    // Three passes of 12 raw segments must give more than 20 checked points per segment on
    // average, so the loop cannot pass by skipping nearly everything.
    EXPECT_GT(checked, 3 * 12 * 20);
}

TEST_F(Cylradiuscomp, AbortStopsEveryJobAndLeavesTheRawPath)
{
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    // The finer step is set after a first preparation, and the second one follows without a free
    // between them. The small step and the long raw path give the jobs enough work to be
    // interrupted.
    Strategy.stepAlong = 0.05;
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    const Path raw = RawPasses(40, 361, 5.0, 2.5);
    const std::vector<DPOLARf3> before = ToVector(raw);
    RegSetInt("UseTask", 8);
    ASSERT_EQ(StartRadiusCompJobs(raw), 0);
    const int n = RadiusCompJobCount();
    ASSERT_GE(n, 1);
    EXPECT_EQ(view.shown, 1);
    EXPECT_EQ(view.bars, n);
    EXPECT_EQ(view.title, "Calculating tool path (ESC to stop)...");
    // Gives the threads time to get into their work, so the abort meets running jobs and not ones
    // that have yet to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    AbortRadiusCompJobs();
    EXPECT_EQ(RadiusCompJobCount(), 0);
    EXPECT_GE(view.closed, 1);
    EXPECT_TRUE(SamePath(ToVector(raw), before));
    EXPECT_EQ(ui.PanelText(RAD_HINT_PANEL), "");
}

TEST_F(Cylradiuscomp, AbortedJobsEndWithTheirStateAndFinished)
{
    Strategy.stepAlong = 0.02;
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    const Path raw = RawPasses(30, 361, 5.0, 3.0);
    RegSetInt("UseTask", 4);
    ASSERT_EQ(StartRadiusCompJobs(raw), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Ask every job to stop, then watch them end by themselves as the poll would.
    const int n = RadiusCompJobCount();
    // The accessor gives read-only access, so the cast is needed to raise the flag. Storing to the
    // atomic is allowed while the job's thread is reading it.
    for (int k = 0; k < n; ++k) const_cast<RAD_TASK*>(RadiusCompJob(k))->abort.store(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!RadiusCompJobsFinished() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(RadiusCompJobsFinished());
    EXPECT_FALSE(RadiusCompJobsAllOk());
    for (int k = 0; k < n; ++k) {
        // Where a job notices the request depends on timing, so both abort states are accepted. A
        // job that had completed its part would fail here, which is why the step is as fine as
        // 0.02.
        const uint8_t s = RadiusCompJob(k)->state.load();
        EXPECT_TRUE(s == RAD_ABORTED_IN_SEGMENT || s == RAD_ABORTED) << int(s);
    }
    // The jobs have ended by themselves, yet they still count until this call clears them away.
    AbortRadiusCompJobs();
    EXPECT_EQ(RadiusCompJobCount(), 0);
}

TEST_F(Cylradiuscomp, ProgressIsPushedIntoTheWindowAndEscIsCollected)
{
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    const Path raw = RawPasses(4, 73, 20.0, 20.0);
    RegSetInt("UseTask", 3);
    ASSERT_EQ(StartRadiusCompJobs(raw), 0);
    EXPECT_EQ(ui.PanelText(RAD_HINT_PANEL), "");
    while (!RadiusCompJobsFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Queued only after the jobs have finished, so the first update below is the one that collects
    // it.
    view.escapes = 1;
    bool esc = false;
    EXPECT_EQ(UpdateRadiusCompProgress(esc), 100);
    EXPECT_TRUE(esc);
    // `esc` is still true from the call before. The update has to write false when nothing is
    // queued, not merely leave the variable alone.
    UpdateRadiusCompProgress(esc);
    EXPECT_FALSE(esc);
    EXPECT_EQ(view.pos, std::vector<int>(3, 100));
    Path out;
    EXPECT_EQ(ConcatenateRadiusCompJobs(out), 0);
    EXPECT_GE(view.closed, 1);
}

TEST_F(Cylradiuscomp, TooShortPathsStartNoJobAndFewPointsMakeFewerJobs)
{
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    RegSetInt("UseTask", 4);
    Path p;
    // A path of no points or of one has no segment to divide. The start reports 1 and leaves no
    // job behind that would need joining or aborting.
    EXPECT_EQ(StartRadiusCompJobs(p), 1);
    p.PushBack(DPOLARf3{0.0, 100.0, 50.0, DP_PASS_START});
    EXPECT_EQ(StartRadiusCompJobs(p), 1);
    EXPECT_EQ(RadiusCompJobCount(), 0);
    p.PushBack(DPOLARf3{0.2, 100.0, 50.0, 0});
    p.PushBack(DPOLARf3{0.4, 100.0, 50.0, DP_PASS_END});
    const std::vector<DPOLARf3> single = RunSingle(p);
    RegSetInt("UseTask", 4);
    ASSERT_EQ(StartRadiusCompJobs(p), 0);
    // Three points make two segments, and a job needs at least one, so only two of the four
    // requested jobs are made.
    EXPECT_EQ(RadiusCompJobCount(), 2);
    while (!RadiusCompJobsFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Path out;
    ASSERT_EQ(ConcatenateRadiusCompJobs(out), 0);
    EXPECT_TRUE(SamePath(ToVector(out), single));
    // A job count of 0 or less in the settings still runs one job.
    RegSetInt("UseTask", 0);
    const Path raw = RawPasses(2, 20, 30.0, 10.0);
    EXPECT_TRUE(SamePath(RunJobs(raw, 0), RunSingle(raw)));
}

TEST_F(Cylradiuscomp, ThinningInTheJobsKeepsWhatMustBeKept)
{
    CncRecord.dataReduction = 1;
    Strategy.stepAlong = 0.2;
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    const KAPPA_PARAM limits = CncRecord.reduction; // a packed member: read by value
    EXPECT_DOUBLE_EQ(limits.K, 0.1);
    EXPECT_DOUBLE_EQ(limits.D, 0.4);
    EXPECT_DOUBLE_EQ(limits.W, 0.4);
    Path raw = RawPasses(5, 73, 20.0, 20.0);
    // Points 100 and 250 are the 28th of the second pass and the 32nd of the fourth. Neither is at
    // the end of a pass, so DP_KEEP is the only thing that protects them from thinning.
    raw.At(100).flags |= DP_KEEP;
    raw.At(250).flags |= DP_KEEP;
    // The unthinned compensation, for reference.
    CncRecord.dataReduction = 0;
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    const std::vector<DPOLARf3> full = RunSingle(raw);
    CncRecord.dataReduction = 1;
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    for (int jobs : {1, 4}) {
        if (jobs > DefaultTaskCount()) continue;
        const std::vector<DPOLARf3> thin = RunJobs(raw, jobs);
        ASSERT_LT(thin.size(), full.size() * 3 / 4) << jobs;
        // An ordered subsequence of the full path holding every point that must stay.
        std::size_t j = 0;
        for (const DPOLARf3& q : thin) {
            while (j < full.size() && std::memcmp(&full[j], &q, sizeof q) != 0) {
                const unsigned char f = full[j].flags;
                const bool beforeStart = j + 1 < full.size() && (full[j + 1].flags & DP_PASS_START);
                EXPECT_FALSE((f & (DP_PASS_START | DP_PASS_END | DP_KEEP)) || beforeStart || j == 0)
                    << jobs << " jobs dropped point " << j << " flags " << int(f);
                ++j;
            }
            ASSERT_LT(j, full.size()) << jobs << " jobs: a point not in the compensated path";
            // Steps past the match, so one point of the full path cannot account for two points of
            // the thinned one.
            ++j;
        }
        // The walk ends at the last thinned point and would not notice points missing after it, so
        // the two ends are compared separately.
        EXPECT_EQ(std::memcmp(&thin.back(), &full.back(), sizeof(DPOLARf3)), 0);
        // No border point twice.
        for (std::size_t i = 1; i < thin.size(); ++i)
            EXPECT_NE(std::memcmp(&thin[i], &thin[i - 1], sizeof(DPOLARf3)), 0) << i;
    }
}

TEST_F(Cylradiuscomp, SingleJobStopsOnEscAndEmptiesThePath)
{
    Strategy.stepAlong = 0.05;
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    Path p = RawPasses(10, 361, 10.0, 5.0);
    ui.QueueEscape(1);
    EXPECT_EQ(RadiusCompSingleJob(p, 1), 1);
    // An abort by the user empties the path, unlike a path that exceeds the point limit, which the
    // single job leaves as it was.
    EXPECT_EQ(p.Size(), 0);
    EXPECT_FALSE(ui.ProgressVisible());
}

TEST_F(Cylradiuscomp, PreparationRefusesToolsItCannotBuild)
{
    CncRecord.toolType = 'R';
    CncRecord.toolRadius = 0.05; // radius 0.05: too few chords
    // Each expected message is registered before the call that is to show it.
    ui.ExpectMessage("Problem with tool definition (too few points)");
    EXPECT_EQ(PrepareRadiusComp(&mesh), 1);
    CncRecord.toolType = 'S';
    CncRecord.toolRadius = 0.0;
    CncRecord.sawWidth = 2.0;
    ui.ExpectMessage("Problem with Saw definition");
    EXPECT_EQ(PrepareRadiusComp(&mesh), 1);
    CncRecord.toolType = 'R';
    CncRecord.toolRadius = 4.0;
    CncRecord.gougeCheck = 1;
    CncRecord.gougeHeight = 2.0; // below the top of the ball
    CncRecord.gougeRadius = 10.0;
    ui.ExpectMessage("Gouge height too low for defined tool");
    EXPECT_EQ(PrepareRadiusComp(&mesh), 1);
    // A refused tool must leave nothing built, so a caller cannot go on compensating with a
    // half-made one.
    EXPECT_FALSE(CylToolCompBuilt());
    // A saw follows the pattern's direction: along Z the blade contains the axis.
    CncRecord.gougeCheck = 0;
    CncRecord.toolType = 'S';
    CncRecord.toolRadius = 30.0;
    Strategy.direction = MS_ALONG_Z;
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    // Copied to a local first because EXPECT_EQ binds its arguments to references, which a packed
    // member does not allow.
    double angle = CncRecord.sawAngle;
    EXPECT_EQ(angle, 90.0);
    Strategy.direction = MS_ALONG_V;
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    angle = CncRecord.sawAngle;
    EXPECT_EQ(angle, 0.0);
    // The saw runs through the jobs like any tool.
    const Path raw = RawPasses(3, 37, 30.0, 30.0);
    EXPECT_TRUE(SamePath(RunJobs(raw, 3), RunSingle(raw)));
}

TEST_F(Cylradiuscomp, SupportsThatAreOnHoldTheTool)
{
    Support.upper.on = 1;
    Support.upper.radius = 20.0;
    Support.upper.inside = 10.0;
    Support.upper.outside = 50.0;
    UpdateSupports(&mesh);
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    const double top = mesh.GetCylBoxMax().z;
    // The position is 30 above the mesh, out of reach for a tool of radius 4, so no face takes
    // part. Only the support's radius of 20 can decide, and without the support the stop radius of
    // 5 is left.
    EXPECT_DOUBLE_EQ(CompensatedRadius(1.0, top + 30.0), 20.0);
    Support.upper.on = 0;
    // Switching the support off takes effect with the next preparation. No further UpdateSupports
    // call is made here.
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    EXPECT_DOUBLE_EQ(CompensatedRadius(1.0, top + 30.0), 5.0); // the stop radius
}

TEST_F(Cylradiuscomp, NoSetLimitReachesPastTheLimitOfAPath)
{
    // The values run from one above the maximum up to the largest long long, so the clamping also
    // has to work where any addition to the limit would overflow.
    for (const long long limit : {MAX_PATH_POINTS + 1, 10 * MAX_PATH_POINTS, 1LL << 40, LLONG_MAX}) {
        SetPathPointLimit(limit);
        EXPECT_EQ(PathPointLimit(), MAX_PATH_POINTS) << limit;
    }
    // A limit below the maximum is taken exactly as given.
    SetPathPointLimit(MAX_PATH_POINTS - 1);
    EXPECT_EQ(PathPointLimit(), MAX_PATH_POINTS - 1);
}

TEST_F(Cylradiuscomp, PathsBeyondTheLimitOfAPathEndWithAMessage)
{
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    const Path raw = RawPasses(3, 37, 30.0, 30.0);
    const std::vector<DPOLARf3> whole = RunSingle(raw);
    const int n = static_cast<int>(whole.size());
    ASSERT_GT(n, 3000);
    const std::string tooMany = "The step along the path (du) of 0.5 mm is too small for this tool path: it "
                                "would get more than " +
                                std::to_string(n / 2) + " points";
    // A limit the path stays under changes nothing; the default is the limit of a path.
    EXPECT_EQ(SetPathPointLimit(n + 1024), MAX_PATH_POINTS);
    EXPECT_TRUE(SamePath(RunSingle(raw), whole));
    EXPECT_TRUE(SamePath(RunJobs(raw, 3), whole));

    // Passes along Z whose zigzag links turn V by about 1e298: the path along them would get
    // more points than any limit (points without end in practice). Each way ends with the
    // message, the single job leaving its path as it was.
    T_STRATEGY s = Strategy;
    s.direction = MS_ALONG_Z;
    s.directionMode = 0;
    s.allV = 0;
    s.vStart = 0.0;
    s.vEnd = 1e300;
    s.stepAcross = 1e300;
    Path wide;
    ASSERT_EQ(BuildToolPath(mesh, s, CncRecord, wide), 0);
    // The cast gives both list entries the type const Path*. Without it the list would mix const
    // Path* and Path*, and the loop would not compile.
    for (const Path* p : {&raw, static_cast<const Path*>(&wide)}) {
        // Half the length of the finished path, so the ordinary raw path is certain to exceed it
        // as well as the wide one.
        SetPathPointLimit(n / 2);
        Path single = *p;
        const std::vector<DPOLARf3> before = ToVector(single);
        ui.ExpectMessage(tooMany);
        EXPECT_EQ(RadiusCompSingleJob(single, 0), 1);
        EXPECT_TRUE(SamePath(ToVector(single), before));

        RegSetInt("UseTask", 3);
        ASSERT_EQ(StartRadiusCompJobs(*p), 0);
        while (!RadiusCompJobsFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(RadiusCompJobsAllOk());
        // One failed job is enough, since the others may end in another state. The states have to
        // be read before the abort below, which discards the jobs.
        bool failed = false;
        for (int k = 0; k < RadiusCompJobCount(); ++k)
            if (RadiusCompJob(k)->state.load() == RAD_FAILED) failed = true;
        EXPECT_TRUE(failed);
        // The message once, after the join.
        ui.ExpectMessage(tooMany);
        AbortRadiusCompJobs();
        EXPECT_EQ(RadiusCompJobCount(), 0);
    }
}

// The limit holds to the point: a path of exactly the limit is made, one point more is refused
// with the message, by the single job and by the jobs (whose joined points are at least as many).
TEST_F(Cylradiuscomp, LimitOfAPathHoldsToThePoint)
{
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    const Path raw = RawPasses(3, 37, 30.0, 30.0);
    const std::vector<DPOLARf3> whole = RunSingle(raw);
    const long long n = static_cast<long long>(whole.size());
    ASSERT_GT(n, 3000);
    // Rules out a length that is a multiple of 1024, so a limit checked only after whole blocks of
    // 1024 points could not pass this test by chance.
    ASSERT_NE(n % 1024, 0);
    SetPathPointLimit(n);
    EXPECT_TRUE(SamePath(RunSingle(raw), whole));

    // One point fewer than the finished path. If the path had 3500 points, a limit of 3500 would
    // give it unchanged and 3499 would refuse it.
    SetPathPointLimit(n - 1);
    const std::string tooMany = "The step along the path (du) of 0.5 mm is too small for this tool path: it "
                                "would get more than " +
                                std::to_string(n - 1) + " points";
    Path single = raw;
    ui.ExpectMessage(tooMany);
    EXPECT_EQ(RadiusCompSingleJob(single, 0), 1);
    EXPECT_TRUE(SamePath(ToVector(single), ToVector(raw)));

    RegSetInt("UseTask", 3);
    ASSERT_EQ(StartRadiusCompJobs(raw), 0);
    while (!RadiusCompJobsFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(RadiusCompJobsAllOk());
    ui.ExpectMessage(tooMany);
    // Failed jobs are cleared by the abort call too, and the message registered above is expected
    // during it, not while the jobs are running.
    AbortRadiusCompJobs();
    EXPECT_EQ(RadiusCompJobCount(), 0);
}
