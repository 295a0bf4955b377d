#include "TriMesh/Scannerfilter.h"

#include <cmath>
#include <cstring>

double LinearSystemMatrix[LINSYS_MAX][LINSYS_COLUMNS];

namespace {
inline bool CountsAsZero(double v) { return !(std::fabs(v) > LINSYS_ZERO); }
} // namespace

namespace {
// Elimination with rhsCount right-hand sides in the columns n .. n + rhsCount - 1. Every
// decision (exchange, scaling, skipping, singularity) depends on the coefficients only, and each
// right-hand side column goes through the same operations, so each solution equals that of a
// system with this one right-hand side. Unknown i of right-hand side r goes to x[r * n + i].
inline __attribute__((always_inline)) bool Eliminate(LinearSystemRow* m, int n, int rhsCount, double* x)
{
    if (n < 1 || n > LINSYS_MAX || rhsCount < 1 || n + rhsCount > LINSYS_COLUMNS) return true;
    const int last = n + rhsCount - 1;   // last column in use
    for (int i = 0; i < n - 1; ++i) {
        // Make the pivot row and every row below with a usable element in column i start
        // with 1 in that column.
        for (int j = i; j < n; ++j) {
            double a = m[j][i];
            if (j == i && CountsAsZero(a)) {
                int r = i + 1;
                while (r < n && m[r][i] == 0.0) ++r;
                if (r == n) return true;
                double tmp[LINSYS_COLUMNS];
                std::memcpy(tmp, m[i], sizeof tmp);
                std::memcpy(m[i], m[r], sizeof tmp);
                std::memcpy(m[r], tmp, sizeof tmp);
                a = m[i][i];
                if (CountsAsZero(a)) return true;
            } else if (j > i && CountsAsZero(a)) {
                continue;
            }
            for (int c = i; c <= last; ++c) m[j][c] /= a;
        }
        // Eliminate column i below the pivot.
        for (int j = i + 1; j < n; ++j) {
            if (CountsAsZero(m[j][i])) continue;
            for (int c = i; c <= last; ++c) m[j][c] -= m[i][c];
            bool vanished = true;
            for (int c = 0; c < n; ++c)
                if (!CountsAsZero(m[j][c])) { vanished = false; break; }
            if (vanished) return true;
        }
    }
    // The last row is never scaled: a pivot that counts as zero means no usable solution.
    if (CountsAsZero(m[n - 1][n - 1])) return true;
    for (int r = 0; r < rhsCount; ++r) {
        double* xr = x + r * n;
        const int rhs = n + r;
        xr[n - 1] = m[n - 1][rhs] / m[n - 1][n - 1];
        for (int i = n - 2; i >= 0; --i) {
            double v = m[i][rhs];
            for (int j = i + 1; j < n; ++j) v -= m[i][j] * xr[j];
            xr[i] = v;
        }
    }
    return false;
}
} // namespace

bool SolveLinearSystemIn(LinearSystemRow* m, int n, double* x)
{
    return Eliminate(m, n, 1, x);
}

bool SolveLinearSystemMulti(LinearSystemRow* m, int n, int rhsCount, double* x)
{
    if (n == 4 && rhsCount == 3) return Eliminate(m, 4, 3, x);   // the cubic fits of a space curve
    return Eliminate(m, n, rhsCount, x);
}

bool SolveLinearSystem(int n, double* x)
{
    return SolveLinearSystemIn(LinearSystemMatrix, n, x);
}

int RemoveSpikeRuns(SECTION_POINT* points, SECTION_POINT* scratch, int count, int width, double tolerance)
{
    if (count <= 0) return count < 0 ? 0 : count;
    const int w = width;
    if (w < 1) return count;
    for (int i = 1; i < count - w; ++i) {
        if (points[i].flag < 0) continue;
        const double d1 = static_cast<double>(points[i].y) - static_cast<double>(points[i - 1].y);
        const double d2 = static_cast<double>(points[i + w - 1].y) - static_cast<double>(points[i + w].y);
        if (!(d1 * d2 > 0)) continue;
        if (std::fabs(d1 / (2 * tolerance)) >= 1 && std::fabs(d2 / (2 * tolerance)) >= 1) {
            for (int k = i; k < i + w; ++k) {
                // Lowered by 2, held at the bottom of the signed byte so it never wraps round.
                const int f = points[k].flag - 2;
                points[k].flag = static_cast<std::int8_t>(f < -128 ? -128 : f);
            }
        }
    }
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (points[i].flag >= 0) scratch[kept++] = points[i];
    if (kept > 0) std::memcpy(points, scratch, sizeof(SECTION_POINT) * static_cast<std::size_t>(kept));
    return kept;
}

void RemoveSpikes(SECTION_POINT* points, SECTION_POINT* scratch, std::int16_t* count, double tolerance)
{
    int n = *count;
    for (int round = 0; round < 5; ++round)
        for (int w = 1; w <= 5; ++w) n = RemoveSpikeRuns(points, scratch, n, w, tolerance);
    *count = static_cast<std::int16_t>(n);
}
