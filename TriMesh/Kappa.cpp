#include "TriMesh/Kappa.h"

#include "core/Progressbar.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

const char* const kReducingText = "Reducing data...";

// The 4 x 4 normal matrix of a cubic fit: element (r, c) is the sum of s^(r+c).
void NormalMatrix(int m, const double* s, double sums[7])
{
    for (int e = 0; e < 7; ++e) sums[e] = 0.0;
    for (int k = 0; k < m; ++k) {
        double p = 1.0;
        for (int e = 0; e < 7; ++e) {
            sums[e] += p;
            p *= s[k];
        }
    }
}

// Solves the normal equations with the right-hand side sum of v s^r.
bool SolveCubic(const double sums[7], int m, const double* s, const double* v, double c[4])
{
    LinearSystemRow mat[4];
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) mat[r][col] = sums[r + col];
        mat[r][4] = 0.0;
    }
    for (int k = 0; k < m; ++k) {
        double p = v[k];
        for (int r = 0; r < 4; ++r) {
            mat[r][4] += p;
            p *= s[k];
        }
    }
    return SolveLinearSystemIn(mat, 4, c);
}

// The fits of x, y and z over the same samples in one elimination: the normal matrix is the
// same for the three, so the results equal three separate fits. c receives the coefficients of
// x, y and z in turn. True when the system is singular.
bool FitCubic3(int m, const double* s, const double* x, const double* y, const double* z, double c[12])
{
    double sums[7];
    NormalMatrix(m, s, sums);
    LinearSystemRow mat[4];
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) mat[r][col] = sums[r + col];
        mat[r][4] = mat[r][5] = mat[r][6] = 0.0;
    }
    for (int k = 0; k < m; ++k) {
        double px = x[k], py = y[k], pz = z[k];
        for (int r = 0; r < 4; ++r) {
            mat[r][4] += px;
            mat[r][5] += py;
            mat[r][6] += pz;
            px *= s[k];
            py *= s[k];
            pz *= s[k];
        }
    }
    return SolveLinearSystemMulti(mat, 4, 3, c);
}

// Reusable buffers of one thinning run: the window's relative arc lengths and coordinates.
struct Window {
    std::vector<double> s, x, y, z;
    void Fit(int m)
    {
        if (static_cast<int>(s.size()) < m) {
            s.resize(m);
            x.resize(m);
            y.resize(m);
            z.resize(m);
        }
    }
};

// The thinning on n points. pos(i, x, y, z) gives point i, flags(i) its flag byte, step(i) runs
// at the start of point i and returns true to abort, keep(i) records a kept index. arc is a work
// array of n arc lengths. Returns true when aborted.
template <class Arc, class Pos, class Flags, class Step, class Keep>
bool ThinCore(int n, Arc& arc, double K, double D, double W, Pos pos, Flags flags, Step step, Keep keep,
              unsigned char alsoKeep = 0)
{
    if (n <= KAPPA_MIN_WINDOW) {
        for (int i = 0; i < n; ++i) keep(i);
        return false;
    }
    {
        double px, py, pz;
        pos(0, px, py, pz);
        arc[0] = 0.0;
        for (int i = 1; i < n; ++i) {
            double x, y, z;
            pos(i, x, y, z);
            const double dx = x - px, dy = y - py, dz = z - pz;
            arc[i] = arc[i - 1] + std::sqrt(dx * dx + dy * dy + dz * dz);
            px = x; py = y; pz = z;
        }
    }

    Window win;
    double a = 0.0, sLast = 0.0;
    unsigned char next = flags(0);
    for (int i = 0; i < n; ++i) {
        if (step(i)) return true;
        const unsigned char f = next;
        next = i + 1 < n ? flags(i + 1) : 0;
        if ((f & DP_PASS_START) || (i < n - 1 && (next & DP_PASS_START)) || i == 0 || i == n - 1 ||
            (f & (DP_PASS_END | alsoKeep))) {
            keep(i);
            continue;
        }
        const double si = arc[i];

        // The window grows by the running sum of the distances from point i until that sum
        // reaches W.
        int j = i - 1;
        double q = 0.0;
        while (j > 0) {
            q += si - arc[j];
            if (q >= W) break;
            --j;
        }
        int k = i + 1;
        q = 0.0;
        while (k < n) {
            q += arc[k] - si;
            if (q >= W) break;
            ++k;
        }
        int m = k - j + 1;
        if (m < KAPPA_MIN_WINDOW) {
            j = j - 2 > 0 ? j - 2 : 0;
            k = j + KAPPA_MIN_WINDOW < n - 1 ? j + KAPPA_MIN_WINDOW : n - 1;
            m = k - j + 1;
        }
        if (m > n - j) m = n - j;

        // Fit x, y and z over the arc length measured from the window's first point, so the
        // normal equations stay well conditioned however long the sequence is.
        win.Fit(m);
        const double s0 = arc[j];
        for (int w = 0; w < m; ++w) {
            win.s[w] = arc[j + w] - s0;
            pos(j + w, win.x[w], win.y[w], win.z[w]);
        }
        double c[12];
        if (FitCubic3(m, win.s.data(), win.x.data(), win.y.data(), win.z.data(), c)) {
            keep(i);
            continue;
        }
        const double* cx = c;
        const double* cy = c + 4;
        const double* cz = c + 8;

        const double t = si - s0;
        const double d1x = cx[1] + 2 * cx[2] * t + 3 * cx[3] * t * t;
        const double d1y = cy[1] + 2 * cy[2] * t + 3 * cy[3] * t * t;
        const double d1z = cz[1] + 2 * cz[2] * t + 3 * cz[3] * t * t;
        const double d2x = 2 * cx[2] + 6 * cx[3] * t;
        const double d2y = 2 * cy[2] + 6 * cy[3] * t;
        const double d2z = 2 * cz[2] + 6 * cz[3] * t;
        const double crx = d1y * d2z - d1z * d2y;
        const double cry = d1z * d2x - d1x * d2z;
        const double crz = d1x * d2y - d1y * d2x;
        const double d1sq = d1x * d1x + d1y * d1y + d1z * d1z;
        const double kappa = std::sqrt(crx * crx + cry * cry + crz * crz) / (d1sq * std::sqrt(d1sq));

        a += kappa * (si - arc[i - 1]);
        // A fitted curve that stands still (no tangent) has no defined curvature: the sum is then
        // not a number, and the point is kept like one of high curvature.
        if (!(a <= K) || si - sLast > D) {
            keep(i);
            a = 0.0;
            sLast = si;
        }
    }
    return false;
}

} // namespace

bool FitCubic(int m, const double* s, const double* v, double c[4])
{
    double sums[7];
    NormalMatrix(m, s, sums);
    return SolveCubic(sums, m, s, v, c);
}

int CurvatureKeepIndices(const KAPPA_POINT* points, int n, double K, double D, double W, int showProgress,
                         int* indices)
{
    if (n <= 0) return 0;
    try {
        std::vector<double> arc(static_cast<std::size_t>(n));
        int count = 0;
        ThinCore(
            n, arc, K, D, W,
            [points](int i, double& x, double& y, double& z) {
                x = points[i].x;
                y = points[i].y;
                z = points[i].z;
            },
            [points](int i) { return points[i].flags; },
            [showProgress](int i) {
                if (showProgress == 1) StepProgress(i);
                return false;
            },
            [&count, indices](int i) { indices[count++] = i; });
        return count;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int ReduceSection2D(SECTION_POINT* points, int n, const KAPPA_PARAM& param)
{
    if (n <= 0) return 0;
    try {
        std::vector<KAPPA_POINT> work(static_cast<std::size_t>(n));
        std::vector<int> keep(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            work[i] = KAPPA_POINT{points[i].x, points[i].y, 0.0, static_cast<unsigned char>(points[i].flag)};
        const int kept = CurvatureKeepIndices(work.data(), n, param.K, param.D, param.W, 0, keep.data());
        if (kept <= 0) return n;   // no work memory: the section stays as it is
        for (int k = 0; k < kept; ++k)
            if (keep[k] != k) points[k] = points[keep[k]];
        return kept;
    } catch (const std::bad_alloc&) {
        return n;
    }
}

int ReducePolarSection(DPOLARf3* points, int n, const KAPPA_PARAM& param, int showProgress)
{
    if (showProgress == 1)
        StartProgress(kReducingText, n);
    else
        DispatchPendingMessages();
    int result = n > 0 ? n : 0;
    if (n > 0) {
        try {
            std::vector<KAPPA_POINT> work(static_cast<std::size_t>(n));
            std::vector<int> keep(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                const DPOLARf3& p = points[i];
                work[i] = KAPPA_POINT{p.R * std::cos(p.V), p.R * std::sin(p.V), p.Z, p.flags};
            }
            const int kept = CurvatureKeepIndices(work.data(), n, param.K, param.D, param.W, showProgress, keep.data());
            if (kept > 0) {
                for (int k = 0; k < kept; ++k)
                    if (keep[k] != k) points[k] = points[keep[k]];
                result = kept;
            }
        } catch (const std::bad_alloc&) {
            result = n;
        }
    }
    if (showProgress == 1) EndProgress();
    return result;
}

int CurvatureKeepIndicesPolar(const DistrVector<DPOLARf3>& path, double K, double D, double W, int showProgress,
                              DistrVector<int>& indices)
{
    const int n = path.Size();
    if (n == 0) return 1;
    // Cartesian positions and arc lengths in chunked work arrays, so that paths of millions of
    // points need no single large block.
    DistrVector<double> X(n), Y(n), Z(n), arc(n);
    if (n > KAPPA_MIN_WINDOW) {
        auto it = path.Begin();
        for (int i = 0; i < n; ++i, ++it) {
            X.At(i) = it->R * std::cos(it->V);
            Y.At(i) = it->R * std::sin(it->V);
            Z.At(i) = it->Z;
        }
    }
    const int every = n / 500 + 1;
    const bool aborted = ThinCore(
        n, arc, K, D, W,
        [&](int i, double& x, double& y, double& z) {
            x = X.At(i);
            y = Y.At(i);
            z = Z.At(i);
        },
        [&path](int i) { return path.At(i).flags; },
        [showProgress, every](int i) { return showProgress == 1 && StepProgressEvery(i, every); },
        [&indices](int i) { indices.PushBack(i); });
    if (aborted) return 1;
    return indices.Size() == 0 ? 1 : 0;
}

int CurvatureKeepIndicesPolarStep(const DistrVector<DPOLARf3>& path, const KAPPA_PARAM& param,
                                  unsigned char alsoKeep, bool (*step)(void* context, int i), void* context,
                                  DistrVector<int>& indices)
{
    const int n = path.Size();
    if (n == 0) return 1;
    DistrVector<double> X(n), Y(n), Z(n), arc(n);
    if (n > KAPPA_MIN_WINDOW) {
        auto it = path.Begin();
        for (int i = 0; i < n; ++i, ++it) {
            X.At(i) = it->R * std::cos(it->V);
            Y.At(i) = it->R * std::sin(it->V);
            Z.At(i) = it->Z;
        }
    }
    const bool aborted = ThinCore(
        n, arc, param.K, param.D, param.W,
        [&](int i, double& x, double& y, double& z) {
            x = X.At(i);
            y = Y.At(i);
            z = Z.At(i);
        },
        [&path](int i) { return path.At(i).flags; },
        [step, context](int i) { return step != nullptr && step(context, i); },
        [&indices](int i) { indices.PushBack(i); }, alsoKeep);
    if (aborted) return 1;
    return indices.Size() == 0 ? 1 : 0;
}

int ReducePolarPath(DistrVector<DPOLARf3>& path, const KAPPA_PARAM& param, int showProgress)
{
    if (showProgress == 1) StartProgress(kReducingText, path.Size());
    DistrVector<int> keep;
    int rc;
    try {
        rc = CurvatureKeepIndicesPolar(path, param.K, param.D, param.W, showProgress, keep);
    } catch (const std::bad_alloc&) {
        // Not enough memory to thin: the path stays complete and unthinned.
        keep.Clear();
        if (showProgress == 1) EndProgress();
        return 0;
    }
    if (rc != 0) {
        keep.Clear();
        if (showProgress == 1) EndProgress();
        return 1;
    }
    const int kept = keep.Size();
    for (int k = 0; k < kept; ++k) {
        const int from = keep.At(k);
        if (from != k) path.At(k) = path.At(from);
    }
    path.Resize(kept);
    if (showProgress == 1) EndProgress();
    return 0;
}
