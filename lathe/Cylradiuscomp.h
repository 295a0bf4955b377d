#pragma once
// Compensation of the whole tool path: preparation, the segment and pass logic, the jobs that
// run in worker threads with their progress, abort and join, the per-job curvature thinning,
// and the single job on the calling thread.
//
// A path is cut into N consecutive slices, one job each; every job but the last also gets the
// first point of the next slice, so the segment into the next slice is compensated (and halved)
// by the job that owns its earlier point. The join drops from each later job the points it made
// for that shared border point, so the joined path is the same for every job count.
//
// Threads: everything here runs on the GUI thread except the jobs themselves. While jobs run,
// each worker writes only its own RAD_TASK (its output last, then its state, then "finished"
// with release ordering); the GUI thread writes only the abort flags and reads percent, state
// and finished (acquire). The mesh, the records, the outline and the search structure are only
// read. A worker never shows anything: its errors are kept in its job and shown after the join.

#include "TriMesh/DPOLARf3.h"
#include "TriMesh/DistrVector.h"

#include <atomic>
#include <cstdint>

class CTriangleMesh;

// Job states.
enum : uint8_t {
    RAD_RUNNING = 0,
    RAD_ABORTED_IN_SEGMENT = 1, // abort request met while halving a segment
    RAD_ABORTED = 2,            // abort request met between points or while thinning
    RAD_DONE = 3,
    RAD_FAILED = 4,             // memory ran out in the job, or the path passed its limit
};

// One compensation job.
struct RAD_TASK {
    DistrVector<DPOLARf3> input;  // the job's slice of the raw path; emptied once compensated
    DistrVector<DPOLARf3> output; // the compensated points of the job
    int32_t job = 0;              // 0 .. N-1
    std::atomic<double> percent{0.0};
    std::atomic<uint8_t> state{RAD_RUNNING};
    std::atomic<uint8_t> finished{0}; // the job's last write
    std::atomic<uint8_t> abort{0};    // set by the GUI thread
    // Written by the job before "finished":
    int32_t headCount = 0; // leading output points made for the first input point
    int32_t overruns = 0;  // "HcylTComp: Access Overrun" errors met
    uint8_t outOfMemory = 0;
    uint8_t tooManyPoints = 0; // the compensated path passed the limit of a path
};

// The job progress window, as the jobs see it. The Qt window (lathe/ui) installs itself; with
// none installed the calls do nothing.
class CJobProgressView {
public:
    virtual ~CJobProgressView() = default;
    virtual void ShowProgressBars(const char* title, int n) = 0;
    virtual void SetBarPosition(int i, int percent) = 0;
    virtual bool TakeAbortRequest() = 0;
    virtual void CloseProgressBars() = 0;
};
// Installs view (not owned; null: none) and returns the previous one.
CJobProgressView* InstallJobProgressView(CJobProgressView* view);

// Title of the job progress window.
inline constexpr const char* RAD_WINDOW_TITLE = "Calculating tool path (ESC to stop)...";
// Status-bar panel of the hint text shown while an abort waits for the jobs.
inline constexpr int RAD_HINT_PANEL = 5;
// A segment is halved only while its ends differ by more than this in (V, Z), squared.
inline constexpr double RAD_SPLIT_MIN_SQ = 1e-6;
// The points the jobs emit are counted against the limit of a path in batches of this many per
// job, so a job may make up to a batch more before it stops.
inline constexpr int RAD_EMIT_BATCH = 1024;

// Builds the outline (or saw profile) from CncRecord and the search structure over mesh, and
// sets du and the thinning limits from Strategy. The supports that are on (Addsupportform.h)
// take part. 0 ok, 1 failed (the user has been told).
int PrepareRadiusComp(const CTriangleMesh* mesh);
// Starts the jobs on path (which is left as it is). 0 started; 1 when no job runs (a path of
// fewer than 2 points, or reported failures: memory, a thread that could not start).
int StartRadiusCompJobs(const DistrVector<DPOLARf3>& path);
bool RadiusCompJobsFinished();
bool RadiusCompJobsAllOk();
// Pushes every job's percent into the window; esc := ESC was pressed there; returns the mean percent.
int UpdateRadiusCompProgress(bool& esc);
// Joins the job outputs into path (emptied first) and frees the jobs. 0 ok, 1 out of memory
// (reported; path holds the points appended so far).
int ConcatenateRadiusCompJobs(DistrVector<DPOLARf3>& path);
// Stops every job, waits for all of them and frees them; errors the jobs met are shown.
void AbortRadiusCompJobs();
// The whole compensation on the calling thread. showProgress 1: status-bar progress and ESC.
// 0 ok (path replaced by the compensated one), 1 aborted (path emptied) or failed (reported; a
// path that would pass the limit of a path is left as it was).
int RadiusCompSingleJob(DistrVector<DPOLARf3>& path, int showProgress);
// Frees the jobs (waiting for any still running), the search structures and the outline. 0.
int FreeRadiusComp();
// Waits for every job thread, frees the jobs and closes the job progress window.
void FreeRadiusCompJobs();

// The jobs (for the driver's display and for checks); null outside 0 .. count-1.
int RadiusCompJobCount();
const RAD_TASK* RadiusCompJob(int k);

// The compensated radius of (V, Z) for the prepared tool (without the material left).
double CompensatedRadius(double V, double Z);
// The job body: compensates job.input into job.output, thins it when asked, sets the state and
// then "finished". Throws std::bad_alloc when memory runs out (the thread routine catches it).
void CompensateJob(RAD_TASK& job);
// The curvature thinning of the job's output in place (DP_KEEP points kept too). 0 ok,
// 1 aborted (the output is left unthinned).
int ReduceByCurvature(RAD_TASK& job);
