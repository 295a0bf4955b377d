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
#include "TriMesh/CTriangleMesh.h"
#include "app/ProjectBlocks.h"
#include "core/Reg.h"
#include "fuzz/FuzzSupport.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathelayer.h"
#include "lathe/Lathepath.h"
#include "post/Machinedefinition.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

constexpr int kRawPoints = 24;          // raw points taken through the calculation
constexpr long long kPathPoints = 2048; // the most points the compensated path may get
constexpr double kMostLayers = 8;       // layers, first-section sweeps or pecks of one plunge
constexpr int kFiveAxisPoints = 16;     // points of a 5-axis program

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
    int before = FuzzUI().MessageCount();
    if (PrepareRadiusComp(&scan) != 0) {
        ExpectReported(before, "the compensation was refused without a message");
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
