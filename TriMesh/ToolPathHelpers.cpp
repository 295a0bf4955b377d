#include "TriMesh/ToolPathHelpers.h"

#include <algorithm>
#include <utility>

std::vector<int> SegmentStartIndices(const DistrVector<DPOLARf3>& path, int& count)
{
    return SegmentStartIndicesInRange(path, 0, path.Size() - 1, count);
}

std::vector<int> SegmentStartIndicesInRange(const DistrVector<DPOLARf3>& path, int first, int last,
                                            int& count)
{
    const int n = path.Size();
    const int lo = std::max(first, 0);
    const int hi = std::min(last, n - 1);
    std::vector<int> starts;
    if (lo <= hi) {
        auto it = path.Begin() + lo;
        for (int i = lo; i <= hi; ++i, ++it)
            if (it->flags & DP_PASS_START) starts.push_back(i);
    }
    count = static_cast<int>(starts.size());
    starts.push_back(last + 1);
    return starts;
}

void ReverseToolPath(DistrVector<DPOLARf3>& path)
{
    const int n = path.Size();
    if (n == 0) return;
    std::reverse(path.begin(), path.end());

    // A point that started a pass is now the last point of that pass, so the point after it
    // starts the next one: each such flag byte moves one place on. The shift runs from the
    // back, so runs of pass starts (one-point passes, as in drilling paths) move as a whole
    // instead of losing every second start. The last point is now the path's old first point,
    // which ends the last pass: its own flags are dropped first.
    path.At(n - 1).flags = 0;
    for (int j = n - 2; j >= 0; --j) {
        DPOLARf3& p = path.At(j);
        if (p.flags & DP_PASS_START) {
            path.At(j + 1).flags = p.flags;
            p.flags = 0;
        }
    }
    path.At(0).flags = DP_PASS_START;
}
