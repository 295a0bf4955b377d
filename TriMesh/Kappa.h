#pragma once
// Curvature thinning: drops points where a dense sequence is nearly straight and keeps them
// where it bends. Each coordinate is fitted, in a window around the point, by a least-squares
// cubic over the arc length; the curvature of the fitted curve times the arc-length step is
// summed from the last kept point, and a point is kept when that sum passes K or the arc length
// since the last kept point passes D. Ends, pass starts (and the points before them) and pass
// ends are always kept.

#include "TriMesh/DPOLARf3.h"
#include "TriMesh/DistrVector.h"
#include "TriMesh/Scannerfilter.h"

// The limits of the thinning. Callers set K = min(step, 0.1) and D = W = 2 x step.
struct KAPPA_PARAM {
    double K;   // limit of the accumulated curvature x arc length since the last kept point
    double D;   // largest arc length between two kept points, mm
    double W;   // window measure, mm
};

// The work point of the thinning: a position and the flag byte of the input point.
#pragma pack(push, 1)
struct KAPPA_POINT {
    double x, y, z;
    unsigned char flags;
};
#pragma pack(pop)
static_assert(sizeof(KAPPA_POINT) == 25, "KAPPA_POINT has the layout of DPOLARf3");

// Smallest number of points of a fitting window; sequences of this many points or fewer are
// kept whole.
constexpr int KAPPA_MIN_WINDOW = 6;

// Thins n scan-section points in place: the kept points (whole records) move to the front in
// their order; the entries behind the returned count stay as they were. When the work memory
// cannot be had, nothing is thinned and n is returned.
int ReduceSection2D(SECTION_POINT* points, int n, const KAPPA_PARAM& param);

// The same for n cylinder-scan points in polar form (position R cos V, R sin V, Z). With
// showProgress 1 the progress bar shows "Reducing data..." over the points; pending timers and
// paints are delivered before the work in any case.
int ReducePolarSection(DPOLARf3* points, int n, const KAPPA_PARAM& param, int showProgress);

// Thins the tool path in place. Returns 0 when done, 1 when ESC aborted it or the path is empty;
// then the path is unchanged. When the work memory cannot be had the path stays unthinned and 0
// is returned (it is still a complete path).
int ReducePolarPath(DistrVector<DPOLARf3>& path, const KAPPA_PARAM& param, int showProgress);

// The core: writes the ascending indices of the kept points to indices (room for n) and returns
// their number (0 when the work memory cannot be had). With showProgress 1 every point steps the
// progress bar; this core has no abort.
int CurvatureKeepIndices(const KAPPA_POINT* points, int n, double K, double D, double W, int showProgress,
                         int* indices);

// The core on the tool path; kept indices are appended to indices. Returns 0 when done, 1 when
// ESC aborted it (stepped every n / 500 + 1 points with showProgress 1) or nothing was kept.
// Throws std::bad_alloc when the work memory cannot be had (ReducePolarPath catches it).
int CurvatureKeepIndicesPolar(const DistrVector<DPOLARf3>& path, double K, double D, double W, int showProgress,
                              DistrVector<int>& indices);

// The core on the tool path for one compensation job (any thread): as CurvatureKeepIndicesPolar,
// but every point with a flag of alsoKeep is kept as well, and step(context, i), when given, runs
// at the start of point i instead of the progress bar; true from it aborts (result 1). Throws
// std::bad_alloc when the work memory cannot be had.
int CurvatureKeepIndicesPolarStep(const DistrVector<DPOLARf3>& path, const KAPPA_PARAM& param,
                                  unsigned char alsoKeep, bool (*step)(void* context, int i), void* context,
                                  DistrVector<int>& indices);

// Least-squares cubic v(s) = c[0] + c[1] s + c[2] s^2 + c[3] s^3 through m samples (s[k], v[k]),
// by the normal equations and the linear solver. True when the system is singular.
bool FitCubic(int m, const double* s, const double* v, double c[4]);
