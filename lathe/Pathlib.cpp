/*
 * Holds one global path with its header and moves both to and from the project file as a packed
 * block, header first, then the points. Loading has two stages: ReadToolPathBlock fills and checks
 * temporaries, then CommitToolPath swaps them in, so a damaged block never reaches the globals
 * half read. The calculated byte and the button change together in the functions that clear, set
 * or commit. The header's point count is refreshed only by a clear, a save or a commit, so between
 * these ToolPath.Size() is the count to rely on.
 */
#include "lathe/Pathlib.h"

#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "core/SafeFile.h"

#include <cmath>
#include <cstring>
#include <new>

DistrVector<DPOLARf3> ToolPath;
T_PATHHEADER PathHeader = {};

namespace {

ToolPathButtonHook buttonHook = nullptr;

void ShowButton(bool enabled)
{
    if (buttonHook) buttonHook(enabled);
}

// Points moved per read or write call; also the progress step.
constexpr int kBlockPoints = 1000;

} // namespace

// Installing a hook does not call it, so a new button keeps its own state until the next clear,
// set or commit.
ToolPathButtonHook SetToolPathButtonHook(ToolPathButtonHook hook)
{
    ToolPathButtonHook old = buttonHook;
    buttonHook = hook;
    return old;
}

// The reserved header bytes are not touched here, so they outlive a cleared path and go into the
// next save.
void ClearToolPath()
{
    ToolPath.Clear();
    PathHeader.pointCount = 0;
    PathHeader.calculated = 0;
    ShowButton(false);
}

void InitToolPathStore() { ClearToolPath(); }

void FreeToolPathStore() { ClearToolPath(); }

void SetToolPathPresent()
{
    PathHeader.calculated = 1;
    ShowButton(true);
}

bool IsToolPathPresent() { return PathHeader.calculated != 0; }

int SaveToolPath(std::FILE* f)
{
    const int n = ToolPath.Size();
    PathHeader.pointCount = n;
    StartProgress("Saving path...", n);
    if (std::fwrite(&PathHeader, sizeof PathHeader, 1, f) != 1) {
        EndProgress();
        return ErrorMessage("Can't write the tool path to the project file");
    }
    // The chunks are written as they lie: each chunk's points are contiguous packed records.
    int i = 0;
    // A chunk of 2500 points goes out in writes of 1000, 1000 and 500 points. i only drives the
    // progress display.
    for (int c = 0; c < ToolPath.ChunkCount(); ++c) {
        const DPOLARf3* data = ToolPath.ChunkData(c);
        const int len = ToolPath.ChunkLength(c);
        for (int k = 0; k < len; k += kBlockPoints, i += kBlockPoints) {
            StepProgress(i);
            const int m = len - k < kBlockPoints ? len - k : kBlockPoints;
            if (std::fwrite(data + k, sizeof(DPOLARf3), static_cast<std::size_t>(m), f) !=
                static_cast<std::size_t>(m)) {
                EndProgress();
                return ErrorMessage("Can't write the tool path to the project file");
            }
        }
    }
    EndProgress();
    return 0;
}

int ReadToolPathBlock(std::FILE* f, T_PATHHEADER& header, DistrVector<DPOLARf3>& path)
{
    // Measured before the header is read, so the header's size is taken off again below. A
    // negative result skips the size test; a block cut short is then caught by the read loop.
    const long long remaining = RemainingBytes(f);
    T_PATHHEADER h;
    if (std::fread(&h, sizeof h, 1, f) != 1)
        return ErrorMessage("The project file ends inside its tool path block");
    if (h.calculated > 1)
        return ErrorMessage("The tool path block of the project file is damaged: its calculated "
                            "flag is %d instead of 0 or 1", h.calculated);
    const int n = h.pointCount;
    if (n < 0)
        return ErrorMessage("The tool path block of the project file is damaged: it gives %d points", n);
    if (remaining >= 0) {
        const long long after = remaining - static_cast<long long>(sizeof h);
        // The product is formed in 64 bits because 25 times a count above about 85.9 million no
        // longer fits an int. With 2100 bytes remaining, 95 follow the header, so a count of 4
        // (100 bytes) is refused.
        if (static_cast<long long>(n) * PATH_POINT_BYTES > after)
            return ErrorMessage("The tool path block of the project file is damaged: it gives %d "
                                "points, but only %lld bytes follow",
                                n, after);
    }

    DistrVector<DPOLARf3> tmp;
    StartProgress("Loading path...", n);
    try {
        DPOLARf3 block[kBlockPoints];
        for (int i = 0; i < n; i += kBlockPoints) {
            StepProgress(i);
            const int m = n - i < kBlockPoints ? n - i : kBlockPoints;
            const std::size_t got = std::fread(block, sizeof(DPOLARf3), static_cast<std::size_t>(m), f);
            // The points of a short read are checked too, so a non-finite one among them is
            // reported instead of the early end of the file.
            for (std::size_t k = 0; k < got; ++k) {
                const DPOLARf3 p = block[k];
                if (!std::isfinite(p.V) || !std::isfinite(p.R) || !std::isfinite(p.Z)) {
                    EndProgress();
                    return ErrorMessage("The tool path block of the project file is damaged: "
                                        "point %d is not a finite number",
                                        i + static_cast<int>(k));
                }
                tmp.PushBack(p);
            }
            if (got != static_cast<std::size_t>(m)) {
                EndProgress();
                return ErrorMessage("The project file ends inside its tool path block "
                                    "(point %d of %d)",
                                    i + static_cast<int>(got), n);
            }
        }
    } catch (const std::bad_alloc&) {
        EndProgress();
        return ErrorMessage("Not enough memory for the tool path of the project file (%d points)", n);
    }
    EndProgress();
    // Reached only when all points are in, so the caller's header and path change together; the
    // old points go away with tmp.
    header = h;
    path.Swap(tmp);
    return 0;
}

void CommitToolPath(const T_PATHHEADER& header, DistrVector<DPOLARf3>& path)
{
    PathHeader = header;
    ToolPath.Swap(path);
    // Taken from the points themselves, so a caller's header with a different count cannot
    // disagree with ToolPath.
    PathHeader.pointCount = ToolPath.Size();
    ShowButton(PathHeader.calculated != 0);
}

int LoadToolPath(std::FILE* f)
{
    T_PATHHEADER h = PathHeader;
    DistrVector<DPOLARf3> path;
    if (ReadToolPathBlock(f, h, path) != 0) {
        // A failed read changes nothing, so without this the points from before the load would
        // stay in the store.
        ClearToolPath();
        return 1;
    }
    CommitToolPath(h, path);
    return 0;
}
