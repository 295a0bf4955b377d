#pragma once
// Small helpers over a tool path: the pass starts and the reversal of a path.

#include "TriMesh/DPOLARf3.h"
#include "TriMesh/DistrVector.h"

#include <vector>

// Indices, in path order, of the points that carry DP_PASS_START, followed by one more element,
// the number of points, as terminator. count receives the number of indices without the
// terminator.
std::vector<int> SegmentStartIndices(const DistrVector<DPOLARf3>& path, int& count);

// The same over the points first..last inclusive, with last + 1 as terminator. The range is
// limited to the path's points.
std::vector<int> SegmentStartIndicesInRange(const DistrVector<DPOLARf3>& path, int first, int last,
                                            int& count);

// Reverses the order of the points in place (each point with its whole flag byte) and repairs
// the pass starts, so that every pass again begins with DP_PASS_START: the passes
// [A B C][D E] become [E D][C B A]. The first point's flag byte becomes exactly DP_PASS_START;
// an empty path stays unchanged.
void ReverseToolPath(DistrVector<DPOLARf3>& path);
