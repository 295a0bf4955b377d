#pragma once
// Numerical services of the scan and path processing: Gaussian elimination for the small
// normal-equation systems of the least-squares fits, and the spike filter of scan sections.

#include <cstddef>
#include <cstdint>

// One point of a scan section: x and y as floats, a signed flag. The spike filter marks a
// removed point with a negative flag; the curvature thinning keeps points with bit 0 or bit 3.
#pragma pack(push, 1)
struct SECTION_POINT {
    float x;
    float y;
    std::int8_t flag;
};
#pragma pack(pop)
static_assert(sizeof(SECTION_POINT) == 9, "SECTION_POINT is 9 packed bytes");
static_assert(offsetof(SECTION_POINT, x) == 0 && offsetof(SECTION_POINT, y) == 4 &&
                  offsetof(SECTION_POINT, flag) == 8,
              "SECTION_POINT field offsets");

// An equation system of n unknowns (2 to 10): row r holds the coefficients in columns 0..n-1
// and the right-hand side in column n.
constexpr int LINSYS_MAX = 10;
constexpr int LINSYS_COLUMNS = 11;
using LinearSystemRow = double[LINSYS_COLUMNS];

// Pivots and coefficients whose absolute value is not above this count as zero.
constexpr double LINSYS_ZERO = 1e-8;

// Solves the system in matrix (destroyed) and writes the n unknowns to x. Returns true when the
// system is singular (x is then undefined), false when x holds the solution. Keeps no state, so
// worker threads may call it, each with its own matrix.
bool SolveLinearSystemIn(LinearSystemRow* matrix, int n, double* x);

// The same elimination for rhsCount right-hand sides in the columns n .. n + rhsCount - 1
// (n + rhsCount at most 11); the unknowns of right-hand side r go to x[r * n .. r * n + n - 1].
// Each solution is the one SolveLinearSystemIn gives for that right-hand side alone.
bool SolveLinearSystemMulti(LinearSystemRow* matrix, int n, int rhsCount, double* x);

// The unit's shared matrix, filled directly by GUI-thread callers, and its solver.
extern double LinearSystemMatrix[LINSYS_MAX][LINSYS_COLUMNS];
bool SolveLinearSystem(int n, double* x);

// Removes short runs (1 to 5 points) that jump away from their neighbours by at least twice the
// tolerance and come back: five rounds of RemoveSpikeRuns for the widths 1 to 5. count is read
// and written; scratch has room for count points. The first and last points always stay.
void RemoveSpikes(SECTION_POINT* points, SECTION_POINT* scratch, std::int16_t* count, double tolerance);

// One pass for runs of the given width; the surviving points are moved to the front in order.
// Returns the new count.
int RemoveSpikeRuns(SECTION_POINT* points, SECTION_POINT* scratch, int count, int width, double tolerance);
