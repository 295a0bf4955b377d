#include "lathe/Hcyltcomp.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// ---- Ring table ----
struct RingTable {
    std::vector<double> h, r, dh, dr;
    int n = 0;
    // Convex runs: ring index where each run starts, then n - 1. Along a run the ring slopes do
    // not fall, so the clearance along a segment has one minimum in it; an outline whose slope
    // falls somewhere (the holder disc of the gouge check) has more than one run.
    std::vector<int> runs;
    // Heights never fall along the outline: a face's contact radius is then at most its
    // highest corner minus the height at its nearest distance from the tool axis.
    bool rising = false;
};
RingTable g_R;

thread_local int t_Overruns = 0;

// Faces that may touch the tool, with an upper bound of their contact radius; per thread, kept
// from point to point (it only grows to the largest bucket, so no point allocates).
struct Candidate {
    double bound;
    int32_t face;
};
thread_local std::vector<Candidate> t_Candidates;
// Slack on the bound, far above the rounding of any contact computation.
constexpr double kBoundSlack = 1e-7;

// ---- Module state of the milling compensation ----
CCylSearchBuckets g_Buckets;
const CTriangleMesh* g_Mesh = nullptr;
double g_Stop = 0.0;
COMP_SUPPORT g_Supports[2];
int g_SupportCount = 0;
COMP_SUPPORT g_PendingSupports[2];
int g_PendingCount = 0;

constexpr double kInvTwoPi = 0.15915494307111401363;

inline double Dist(const CVec3& p) { return std::sqrt(p.x * p.x + p.y * p.y); }
inline double Dot3(const CVec3& a, const CVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

inline int FindRing(double d)
{
    const int n = g_R.n;
    const double* r = g_R.r.data();
    const double* dr = g_R.dr.data();
    int i = 0;
    while (i < n - 1 && d >= r[i + 1] && dr[i] > COMP_RING_END) ++i;
    return i;
}

inline double HeightAt(double d)
{
    const int n = g_R.n;
    const double* r = g_R.r.data();
    const double* dr = g_R.dr.data();
    int i = 0;
    while (i < n - 1 && d > r[i + 1] && dr[i] > COMP_RING_END) ++i;
    if (dr[i] >= COMP_RING_END) return g_R.h[i] + (d - r[i]) / dr[i] * g_R.dh[i];
    return COMP_NO_CONTACT;
}

inline CVec3 Normal(const CVec3& p)
{
    const double d = Dist(p);
    int i = FindRing(d);
    if (i >= g_R.n - 1) {
        // Beyond the last ring: counted for the caller's report; the last real ring is used,
        // nothing past the table is read.
        ++t_Overruns;
        i = g_R.n - 2;
    }
    CVec3 nv(g_R.dh[i] * p.x, g_R.dh[i] * p.y, -g_R.dr[i] * d);
    if (std::fabs(nv.x) + std::fabs(nv.y) + std::fabs(nv.z) < 0.001) nv.z = -1.0;
    return nv;
}

// Clearance at parameter t of S + t G.
inline double ClearanceAt(const CVec3& S, const CVec3& G, double t)
{
    const CVec3 P(S.x + t * G.x, S.y + t * G.y, S.z + t * G.z);
    return HeightAt(Dist(P)) - P.z;
}

// Parameter where the line S + t G leaves the circle of radius R about the tool axis (larger
// root); -1 when it does not reach it.
inline double RingExitParam(const CVec3& S, const CVec3& G, double R)
{
    const double L = G.x * G.x + G.y * G.y;
    if (!(L > 0.0)) return -1.0;
    const double J = S.x * G.x + S.y * G.y;
    const double C = S.x * S.x + S.y * S.y - R * R;
    double disc = J * J - L * C;
    if (disc < 0.0) {
        // A start on the circle itself may give a slightly negative value by rounding.
        if (disc < -1e-12 * (J * J + std::fabs(L * C))) return -1.0;
        disc = 0.0;
    }
    return (-J + std::sqrt(disc)) / L;
}

// Smallest clearance over t in [0, tEnd] where the clearance along the line is convex: used
// only when the closed-form tangency gives no usable root (degenerate coefficients).
double MinimiseConvex(const CVec3& S, const CVec3& G, double tEnd)
{
    double lo = 0.0, hi = tEnd;
    const double g = 0.6180339887498949;
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double f1 = ClearanceAt(S, G, x1), f2 = ClearanceAt(S, G, x2);
    for (int k = 0; k < 80; ++k) {
        if (f1 <= f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - g * (hi - lo);
            f1 = ClearanceAt(S, G, x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + g * (hi - lo);
            f2 = ClearanceAt(S, G, x2);
        }
    }
    double m = std::min(f1, f2);
    m = std::min(m, ClearanceAt(S, G, 0.0));
    m = std::min(m, ClearanceAt(S, G, tEnd));
    return m;
}

// Walk from S towards E, starting in ring i, to the smallest clearance; the run ends at ring e.
double SegmentContactFrom(CVec3 S, const CVec3& E, int i, int e)
{
    const double* h = g_R.h.data();
    const double* r = g_R.r.data();
    const double* dh = g_R.dh.data();
    const double* dr = g_R.dr.data();
    for (;;) {
        if (i >= e || dr[i] < COMP_RING_END) return h[i] - S.z;
        const CVec3 nS = Normal(S);
        const CVec3 G(E.x - S.x, E.y - S.y, E.z - S.z);
        if (std::fabs(G.z) < 0.001 || Dot3(G, nS) > 0.0) return HeightAt(Dist(S)) - S.z;
        const double dE = Dist(E);
        if (dE < r[i + 1] && Dot3(G, Normal(E)) < 0.0) return HeightAt(dE) - E.z;

        const double tX = RingExitParam(S, G, r[i + 1]);
        CVec3 X(0.0, 0.0, 0.0);
        if (tX >= 0.0) X = CVec3(S.x + tX * G.x, S.y + tX * G.y, S.z + tX * G.z);
        const double dX = Dist(X);
        const double nG = dh[i] * (X.x * G.x + X.y * G.y) - dX * dr[i] * G.z;
        if (nG < 0.0) {
            S = X;
            ++i;
            continue;
        }

        // The tangency lies in ring i: d'(t) = G.c dr / dh along the segment.
        const double k = dh[i] / (G.z * dr[i]);
        const double L = G.x * G.x + G.y * G.y;
        const double N = k * L;
        const double J = S.x * G.x + S.y * G.y;
        const double M = k * J;
        const double A = L - N * N;
        const double B = J - N * M;
        const double C = S.x * S.x + S.y * S.y - M * M;
        const double disc = B * B - A * C;
        if (disc >= 0.0) {
            const double sq = std::sqrt(disc);
            double t = (-B - sq) / A;
            if (!(t >= 0.0 && t < 1.0)) t = (sq - B) / A;
            if (t >= 0.0 && t < 1.0) {
                const CVec3 T(S.x + t * G.x, S.y + t * G.y, S.z + t * G.z);
                return HeightAt(Dist(T)) - T.z;
            }
        }
        // No usable root (degenerate coefficients): the clearance falls from S, so its
        // smallest value lies between S and the end of the ring or of the segment.
        double tEnd = 1.0;
        if (tX >= 0.0 && tX < tEnd) tEnd = tX;
        return MinimiseConvex(S, G, tEnd);
    }
}

inline bool Opposite(double u, double w) { return (u < 0.0 && w > 0.0) || (u > 0.0 && w < 0.0); }

inline CVec3 CutAt(const CVec3& U, const CVec3& W, double bu, double bw)
{
    const double t = bu / (bu - bw);
    return CVec3(U.x + (W.x - U.x) * t, U.y + (W.y - U.y) * t, U.z + (W.z - U.z) * t);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Ring table

bool BuildRingTable(const T_TOOLPROFILE& p)
{
    g_R = RingTable();
    if (p.count < 2 || !p.radius || !p.height) return false;
    std::vector<double> r, h;
    r.reserve(static_cast<std::size_t>(p.count));
    h.reserve(static_cast<std::size_t>(p.count));
    for (int i = 0; i < p.count; ++i) {
        if (!std::isfinite(p.radius[i]) || !std::isfinite(p.height[i])) return false;
        if (i == 0) {
            r.push_back(p.radius[i]);
            h.push_back(p.height[i]);
            continue;
        }
        const bool last = i == p.count - 1;
        if (p.radius[i] - r.back() < COMP_RING_END) {
            // A ring this narrow would end the tool here. An inner point is left out; the last
            // point replaces the one before it (unless that is the tip).
            if (!last) continue;
            if (r.size() > 1) {
                r.back() = p.radius[i];
                h.back() = p.height[i];
                continue;
            }
        }
        r.push_back(p.radius[i]);
        h.push_back(p.height[i]);
    }
    const int n = static_cast<int>(r.size());
    if (n < 2 || !(r.back() > 0.0)) return false;
    g_R.n = n;
    g_R.r = r;
    g_R.h = h;
    g_R.dh.assign(static_cast<std::size_t>(n), 0.0);
    g_R.dr.assign(static_cast<std::size_t>(n), 0.0);
    for (int i = 0; i + 1 < n; ++i) {
        g_R.dh[static_cast<std::size_t>(i)] = h[static_cast<std::size_t>(i) + 1] - h[static_cast<std::size_t>(i)];
        g_R.dr[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i) + 1] - r[static_cast<std::size_t>(i)];
    }
    g_R.runs.clear();
    g_R.runs.push_back(0);
    for (int i = 1; i + 1 < n; ++i) {
        const double prev = g_R.dh[static_cast<std::size_t>(i) - 1] / g_R.dr[static_cast<std::size_t>(i) - 1];
        const double cur = g_R.dh[static_cast<std::size_t>(i)] / g_R.dr[static_cast<std::size_t>(i)];
        if (cur < prev - 1e-9 * (1.0 + std::fabs(prev))) g_R.runs.push_back(i);
    }
    g_R.runs.push_back(n - 1);
    g_R.rising = true;
    for (int i = 0; i + 1 < n; ++i)
        if (g_R.dh[static_cast<std::size_t>(i)] < 0.0) g_R.rising = false;
    return true;
}

int RingCount() { return g_R.n; }
double RingHeight(int i) { return g_R.h[static_cast<std::size_t>(i)]; }
double RingRadius(int i) { return g_R.r[static_cast<std::size_t>(i)]; }
double ToolReach() { return g_R.n > 0 ? g_R.r[static_cast<std::size_t>(g_R.n) - 1] : 0.0; }
double OutlineHeightAt(double d) { return g_R.n > 0 ? HeightAt(d) : COMP_NO_CONTACT; }
int FindOutlineRing(double d) { return g_R.n > 0 ? FindRing(d) : 0; }

int CompOverruns() { return t_Overruns; }
void ResetCompOverruns() { t_Overruns = 0; }

// ---------------------------------------------------------------------------------------------
// Contact geometry

CVec3 HcylTComp(const CVec3& p)
{
    if (g_R.n < 2) return CVec3(0.0, 0.0, -1.0);
    return Normal(p);
}

namespace {

inline int ClampRing(int i, int s, int e) { return i < s ? s : (i > e - 1 ? e - 1 : i); }

// Smallest clearance over segment P0 P1 of the rings s .. e-1 (the annulus r_s <= d <= r_e).
double RunContact(const CVec3& P0, const CVec3& P1, int s, int e)
{
    const double rs = g_R.r[static_cast<std::size_t>(s)];
    const double re = g_R.r[static_cast<std::size_t>(e)];
    const CVec3 D(P1.x - P0.x, P1.y - P0.y, P1.z - P0.z);
    const double u0 = -(P0.x * D.x + P0.y * D.y);
    const CVec3* S = &P0;
    const CVec3* E = &P1;
    if (u0 > 0.0) {
        const double u1 = P1.x * D.x + P1.y * D.y;
        if (u1 > 0.0) {
            // The point nearest to the tool axis lies inside the segment.
            const double w = u0 + u1;
            const CVec3 M((u0 * P1.x + u1 * P0.x) / w, (u0 * P1.y + u1 * P0.y) / w,
                          (u0 * P1.z + u1 * P0.z) / w);
            const double dM = Dist(M);
            if (s == 0) {
                const int i = FindRing(dM);
                if (i >= e || g_R.dr[static_cast<std::size_t>(i)] < COMP_RING_END) return COMP_NO_CONTACT;
                const double g = Dot3(D, Normal(M));
                if (g < 0.0) return SegmentContactFrom(M, P1, i, e);
                if (g > 0.0) return SegmentContactFrom(M, P0, i, e);
                return HeightAt(dM) - M.z;
            }
            if (dM >= re) return COMP_NO_CONTACT;
            if (dM >= rs) {
                const int i = ClampRing(FindRing(dM), s, e);
                const double g = Dot3(D, Normal(M));
                if (g < 0.0) return SegmentContactFrom(M, P1, i, e);
                if (g > 0.0) return SegmentContactFrom(M, P0, i, e);
                return HeightAt(dM) - M.z;
            }
            // The segment enters the annulus on both sides of M.
            double best = COMP_NO_CONTACT;
            for (const CVec3* T : {&P1, &P0}) {
                if (!(Dist(*T) >= rs)) continue;
                const CVec3 G(T->x - M.x, T->y - M.y, T->z - M.z);
                const double t = RingExitParam(M, G, rs);
                if (t < 0.0) continue;
                const CVec3 X(M.x + t * G.x, M.y + t * G.y, M.z + t * G.z);
                const double v = SegmentContactFrom(X, *T, s, e);
                if (v < best) best = v;
            }
            return best;
        }
        S = &P1;
        E = &P0;
    }
    const double dS = Dist(*S);
    if (s == 0) {
        const int i = FindRing(dS);
        if (i < e && g_R.dr[static_cast<std::size_t>(i)] >= COMP_RING_END) return SegmentContactFrom(*S, *E, i, e);
        return COMP_NO_CONTACT;
    }
    if (dS >= re) return COMP_NO_CONTACT;
    if (dS >= rs) return SegmentContactFrom(*S, *E, ClampRing(FindRing(dS), s, e), e);
    if (!(Dist(*E) >= rs)) return COMP_NO_CONTACT;
    const CVec3 G(E->x - S->x, E->y - S->y, E->z - S->z);
    const double t = RingExitParam(*S, G, rs);
    if (t < 0.0) return COMP_NO_CONTACT;
    const CVec3 X(S->x + t * G.x, S->y + t * G.y, S->z + t * G.z);
    return SegmentContactFrom(X, *E, s, e);
}

} // namespace

double SegmentContact(const CVec3& P0, const CVec3& P1)
{
    if (g_R.n < 2) return COMP_NO_CONTACT;
    const std::vector<int>& runs = g_R.runs;
    const std::size_t k = runs.size();
    if (k == 2) return RunContact(P0, P1, runs[0], runs[1]);
    double best = COMP_NO_CONTACT;
    for (std::size_t j = 0; j + 1 < k; ++j) {
        const double v = RunContact(P0, P1, runs[j], runs[j + 1]);
        if (v < best) best = v;
    }
    return best;
}

double ToolTriangleContact(const CVec3& A, const CVec3& B, const CVec3& C)
{
    const double e1 = SegmentContact(A, B);
    const double e2 = SegmentContact(A, C);
    const double e3 = SegmentContact(B, C);
    const double m = (e1 < e2 && e1 < e3) ? e1 : (e2 < e3 ? e2 : e3);

    // The smallest clearance inside the face lies in the plane through the tool axis along the
    // face normal's component across it. The normal is tested relative to its own length, so
    // that small faces are cut like large ones.
    const double ux = B.x - A.x, uy = B.y - A.y, uz = B.z - A.z;
    const double vx = C.x - A.x, vy = C.y - A.y, vz = C.z - A.z;
    const double na = uy * vz - uz * vy;
    const double nb = uz * vx - ux * vz;
    const double nc = ux * vy - uy * vx;
    const double lim = 0.001 * std::sqrt(na * na + nb * nb + nc * nc);
    double bA, bB, bC;
    if (std::fabs(nb) >= lim || std::fabs(na) >= lim) {
        bA = nb * A.x - na * A.y;
        bB = nb * B.x - na * B.y;
        bC = nb * C.x - na * C.y;
    } else {
        bA = A.y;
        bB = B.y;
        bC = C.y;
    }
    const bool ab = Opposite(bA, bB), ac = Opposite(bA, bC), bc = Opposite(bB, bC);
    if (!ab && !ac && !bc) return m;
    CVec3 first, second;
    if (ab) {
        first = CutAt(A, B, bA, bB);
        second = ac ? CutAt(A, C, bA, bC) : CutAt(B, C, bB, bC);
    } else {
        first = ac ? CutAt(A, C, bA, bC) : A;
        second = bc ? CutAt(B, C, bB, bC) : B;
    }
    const double s = SegmentContact(first, second);
    return s < m ? s : m;
}

// ---------------------------------------------------------------------------------------------
// Search structure

void CCylSearchBuckets::Free()
{
    std::vector<COMP_FACE>().swap(m_Faces);
    std::vector<uint32_t>().swap(m_Start);
    std::vector<int32_t>().swap(m_Index);
    std::vector<double>().swap(m_Low);
    std::vector<double>().swap(m_Tall);
    m_Slices = 0;
    m_Built = false;
}

std::size_t CCylSearchBuckets::Bytes() const
{
    return m_Faces.capacity() * sizeof(COMP_FACE) + m_Start.capacity() * sizeof(uint32_t) +
           m_Index.capacity() * sizeof(int32_t) + m_Low.capacity() * sizeof(double) +
           m_Tall.capacity() * sizeof(double);
}

int CCylSearchBuckets::SliceOf(double Z) const
{
    const double q = (Z - m_ZMin) / m_S;
    if (!(q >= 0.0)) return 0;
    if (q >= static_cast<double>(m_Slices)) return m_Slices - 1;
    const int k = static_cast<int>(q);
    return k < m_Slices ? k : m_Slices - 1;
}

int CCylSearchBuckets::SectorOf(double V)
{
    if (!std::isfinite(V)) return 0;
    if (std::fabs(V) > 1000.0 * COMP_TWO_PI) V = std::fmod(V, COMP_TWO_PI);
    while (V < 0.0) V += COMP_TWO_PI;
    while (V > COMP_TWO_PI) V -= COMP_TWO_PI;
    int j = static_cast<int>(V * COMP_SECTORS * kInvTwoPi);
    if (j < 0) j = 0;
    if (j > COMP_SECTORS - 1) j = COMP_SECTORS - 1;
    return j;
}

void CCylSearchBuckets::Bucket(double V, double Z, const int32_t*& begin, const int32_t*& end) const
{
    if (!m_Built || m_Slices <= 0) {
        begin = end = nullptr;
        return;
    }
    const std::size_t b = static_cast<std::size_t>(SliceOf(Z)) * COMP_SECTORS + static_cast<std::size_t>(SectorOf(V));
    begin = m_Index.data() + m_Start[b];
    end = m_Index.data() + m_Start[b + 1];
}

void CCylSearchBuckets::Window(double V, double Z, double reach, const int32_t*& begin, const int32_t*& end) const
{
    if (!m_Built || m_Slices <= 0) {
        begin = end = nullptr;
        return;
    }
    const std::size_t b = static_cast<std::size_t>(SliceOf(Z)) * COMP_SECTORS + static_cast<std::size_t>(SectorOf(V));
    const std::size_t first = m_Start[b], last = m_Start[b + 1];
    const double* low = m_Low.data();
    // A face lower than this ends below the band: its highest corner is at most its lowest
    // plus the tallest extent in the bucket (with a margin for rounding).
    const double from = Z - reach - m_Tall[b] - 1e-6 * (1.0 + std::fabs(Z) + reach);
    const double to = Z + reach;
    const std::size_t i = static_cast<std::size_t>(std::lower_bound(low + first, low + last, from) - low);
    std::size_t j = i;
    while (j < last && low[j] < to) ++j;
    begin = m_Index.data() + i;
    end = m_Index.data() + j;
}

int CCylSearchBuckets::Build(const CTriangleMesh& mesh, double s, double ra, double rl, double floorRadius,
                             bool skipFlat)
{
    Free();
    const int nf = mesh.FaceCount();
    m_Faces.resize(static_cast<std::size_t>(nf));
    std::vector<uint8_t> skip(static_cast<std::size_t>(nf), 0);
    double zmin = MESH_BOX_START, zmax = -MESH_BOX_START, rmax = 0.0;
    for (int f = 0; f < nf; ++f) {
        COMP_FACE& F = m_Faces[static_cast<std::size_t>(f)];
        for (int c = 0; c < 3; ++c) {
            const CVec3 p = mesh.TransformPoint(mesh.GetFaceVertexPos(f, c));
            F.x[c] = p.x;
            F.y[c] = p.y;
            F.z[c] = p.z;
            zmin = std::min(zmin, p.z);
            zmax = std::max(zmax, p.z);
            rmax = std::max(rmax, std::sqrt(p.x * p.x + p.y * p.y));
        }
        if (skipFlat && std::fabs(mesh.TransformVector(mesh.GetFaceNormal(f)).z) == 1.0)
            skip[static_cast<std::size_t>(f)] = 1;
    }
    if (nf == 0 || !std::isfinite(zmin) || !std::isfinite(zmax)) zmin = zmax = 0.0;
    if (!(s > 0.0) || !std::isfinite(s)) s = 1.0;
    const double span = zmax - zmin;
    if (span / s + 1.0 > COMP_MAX_SLICES) s = span / (COMP_MAX_SLICES - 1);
    m_ZMin = zmin;
    m_S = s;
    m_Ra = ra;
    m_Slices = static_cast<int>(span / s) + 1;
    if (m_Slices < 1) m_Slices = 1;

    // Every test is widened by a margin far above rounding, so no face a point can reach is
    // ever left out; a face too many changes nothing.
    const double margin = 1e-7 + 1e-8 * (rmax + std::fabs(zmax) + std::fabs(zmin) + ra + rl);
    const double raM = ra + margin, rlM = rl + margin;
    const double floorM = std::min(floorRadius, 0.0) - margin;

    double ca[COMP_SECTORS + 1], sa[COMP_SECTORS + 1];
    {
        double a = 0.0;
        const double step = COMP_TWO_PI / COMP_SECTORS;
        for (int k = 0; k <= COMP_SECTORS; ++k) {
            ca[k] = std::cos(a);
            sa[k] = std::sin(a);
            a += step;
        }
    }

    const std::size_t nb = static_cast<std::size_t>(m_Slices) * COMP_SECTORS;
    std::vector<uint32_t> count(nb + 1, 0);
    std::vector<uint64_t> mask(static_cast<std::size_t>(nf), 0);
    std::vector<int32_t> k0(static_cast<std::size_t>(nf), 0), k1(static_cast<std::size_t>(nf), -1);

    StartProgress("Preparing search structure...", nf);
    for (int f = 0; f < nf; ++f) {
        if (StepProgressEvery(f, 1000)) {
            EndProgress();
            Free();
            return 1;
        }
        if (skip[static_cast<std::size_t>(f)]) continue;
        const COMP_FACE& F = m_Faces[static_cast<std::size_t>(f)];
        // Sectors: lateral test at both borders, and the radial floor.
        double e[COMP_SECTORS + 1][3];
        bool low[COMP_SECTORS + 1];
        for (int k = 0; k <= COMP_SECTORS; ++k) {
            bool allLow = true;
            for (int c = 0; c < 3; ++c) {
                e[k][c] = F.y[c] * ca[k] - F.x[c] * sa[k];
                if (F.x[c] * ca[k] + F.y[c] * sa[k] > floorM) allLow = false;
            }
            low[k] = allLow;
        }
        uint64_t m = 0;
        for (int j = 0; j < COMP_SECTORS; ++j) {
            if (e[j][0] <= -rlM && e[j][1] <= -rlM && e[j][2] <= -rlM) continue;
            if (e[j + 1][0] >= rlM && e[j + 1][1] >= rlM && e[j + 1][2] >= rlM) continue;
            if (low[j] && low[j + 1]) continue;
            m |= uint64_t(1) << j;
        }
        if (!m) continue;
        // Slices whose band the face reaches.
        const double zlo = std::min({F.z[0], F.z[1], F.z[2]});
        const double zhi = std::max({F.z[0], F.z[1], F.z[2]});
        int a = 0, b = m_Slices - 1;
        {
            const double qa = std::floor((zlo - zmin - raM) / s) - 1.0;
            const double qb = std::ceil((zhi - zmin + raM) / s) + 1.0;
            if (qa > a) a = qa < m_Slices ? static_cast<int>(qa) : m_Slices;
            if (qb < b) b = qb < 0.0 ? -1 : static_cast<int>(qb);
        }
        int first = -1, last = -2;
        for (int k = a; k <= b; ++k) {
            const double lo = zmin + k * s - raM;
            const double hi = zmin + (k + 1) * s + raM;
            if (zhi > lo && zlo < hi) {
                if (first < 0) first = k;
                last = k;
            }
        }
        if (first < 0) continue;
        mask[static_cast<std::size_t>(f)] = m;
        k0[static_cast<std::size_t>(f)] = first;
        k1[static_cast<std::size_t>(f)] = last;
        for (int k = first; k <= last; ++k)
            for (int j = 0; j < COMP_SECTORS; ++j)
                if (m >> j & 1) ++count[static_cast<std::size_t>(k) * COMP_SECTORS + static_cast<std::size_t>(j)];
    }
    EndProgress();

    m_Start.assign(nb + 1, 0);
    uint64_t total = 0;
    for (std::size_t b = 0; b < nb; ++b) {
        m_Start[b] = static_cast<uint32_t>(total);
        total += count[b];
        if (total > 0xFFFFFFFFull) throw std::bad_alloc();
    }
    m_Start[nb] = static_cast<uint32_t>(total);
    m_Index.resize(static_cast<std::size_t>(total));
    std::vector<uint32_t> fill(m_Start.begin(), m_Start.end() - 1);
    for (int f = 0; f < nf; ++f) {
        const uint64_t m = mask[static_cast<std::size_t>(f)];
        if (!m) continue;
        for (int k = k0[static_cast<std::size_t>(f)]; k <= k1[static_cast<std::size_t>(f)]; ++k)
            for (int j = 0; j < COMP_SECTORS; ++j)
                if (m >> j & 1) m_Index[fill[static_cast<std::size_t>(k) * COMP_SECTORS + static_cast<std::size_t>(j)]++] = f;
    }
    // Each list in the order of the faces' lowest z (then face order), with that z beside it.
    std::vector<double> faceLow(static_cast<std::size_t>(nf)), faceTall(static_cast<std::size_t>(nf));
    for (int f = 0; f < nf; ++f) {
        const COMP_FACE& F = m_Faces[static_cast<std::size_t>(f)];
        const double lo = std::min({F.z[0], F.z[1], F.z[2]});
        faceLow[static_cast<std::size_t>(f)] = lo;
        faceTall[static_cast<std::size_t>(f)] = std::max({F.z[0], F.z[1], F.z[2]}) - lo;
    }
    m_Low.resize(m_Index.size());
    m_Tall.assign(nb, 0.0);
    for (std::size_t b = 0; b < nb; ++b) {
        int32_t* first = m_Index.data() + m_Start[b];
        int32_t* last = m_Index.data() + m_Start[b + 1];
        std::sort(first, last, [&faceLow](int32_t x, int32_t y) {
            const double lx = faceLow[static_cast<std::size_t>(x)], ly = faceLow[static_cast<std::size_t>(y)];
            return lx < ly || (lx == ly && x < y);
        });
        double tall = 0.0;
        for (int32_t* e = first; e != last; ++e) {
            m_Low[static_cast<std::size_t>(e - m_Index.data())] = faceLow[static_cast<std::size_t>(*e)];
            tall = std::max(tall, faceTall[static_cast<std::size_t>(*e)]);
        }
        m_Tall[b] = tall;
    }
    m_Built = true;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The milling-tool compensation

void SetCompSupports(const COMP_SUPPORT* supports, int count)
{
    g_PendingCount = 0;
    for (int i = 0; i < count && i < 2; ++i) g_PendingSupports[g_PendingCount++] = supports[i];
}

int PendingCompSupports(COMP_SUPPORT* out)
{
    for (int i = 0; i < g_PendingCount; ++i) out[i] = g_PendingSupports[i];
    return g_PendingCount;
}

int SetupCylToolComp(const T_TOOLPROFILE& profile, double stopRadius, const CTriangleMesh* mesh)
{
    if (g_Buckets.Built()) return 0;
    if (!BuildRingTable(profile)) return 1;
    g_Mesh = mesh;
    g_Stop = stopRadius;
    g_SupportCount = g_PendingCount;
    for (int i = 0; i < g_SupportCount; ++i) g_Supports[i] = g_PendingSupports[i];
    return 0;
}

int BuildCylSearchBuckets()
{
    if (g_Buckets.Built()) return 0;
    if (!g_Mesh || g_R.n < 2) return 1;
    const double reach = ToolReach();
    try {
        return g_Buckets.Build(*g_Mesh, 2.0 * reach, reach, reach, g_Stop, true);
    } catch (const std::bad_alloc&) {
        EndProgress();
        g_Buckets.Free();
        ErrorMessage("Not enough memory, sorry");
        return 2;
    }
}

bool CylToolCompBuilt() { return g_Buckets.Built(); }
const CCylSearchBuckets& CylToolBuckets() { return g_Buckets; }

void FreeCylToolComp()
{
    g_Buckets.Free();
    g_R = RingTable();
    g_Mesh = nullptr;
    g_SupportCount = 0;
}

double CylToolCompRadius(double V, double Z)
{
    double rho = g_Stop;
    const double reach = ToolReach();
    const double sV = std::sin(V), cV = std::cos(V);
    const int32_t* it;
    const int32_t* end;
    g_Buckets.Window(V, Z, reach, it, end);
    const COMP_FACE* faces = g_Buckets.Faces();
    const bool bounded = g_R.rising;
    std::vector<Candidate>& cand = t_Candidates;
    cand.clear();
    for (; it != end; ++it) {
        const COMP_FACE& F = faces[*it];
        const double b0 = F.z[0] - Z, b1 = F.z[1] - Z, b2 = F.z[2] - Z;
        if (b0 <= -reach && b1 <= -reach && b2 <= -reach) continue;
        if (b0 >= reach && b1 >= reach && b2 >= reach) continue;
        const double a0 = F.x[0] * sV - F.y[0] * cV;
        const double a1 = F.x[1] * sV - F.y[1] * cV;
        const double a2 = F.x[2] * sV - F.y[2] * cV;
        if (a0 <= -reach && a1 <= -reach && a2 <= -reach) continue;
        if (a0 >= reach && a1 >= reach && a2 >= reach) continue;
        const double c0 = F.x[0] * cV + F.y[0] * sV;
        const double c1 = F.x[1] * cV + F.y[1] * sV;
        const double c2 = F.x[2] * cV + F.y[2] * sV;
        if (!(c0 > rho || c1 > rho || c2 > rho)) continue;
        if (!bounded) {
            const double v = -ToolTriangleContact(CVec3(a0, b0, c0), CVec3(a1, b1, c1), CVec3(a2, b2, c2));
            if (v > rho) rho = v;
            continue;
        }
        // No point of the face lies nearer to the tool axis than its box in (a, b), and the
        // cutter there is at least that high: an upper bound of what the face can give.
        const double amin = std::min({a0, a1, a2}), amax = std::max({a0, a1, a2});
        const double bmin = std::min({b0, b1, b2}), bmax = std::max({b0, b1, b2});
        const double da = amin > 0.0 ? amin : (amax < 0.0 ? -amax : 0.0);
        const double db = bmin > 0.0 ? bmin : (bmax < 0.0 ? -bmax : 0.0);
        double bound = std::max({c0, c1, c2}) - HeightAt(std::sqrt(da * da + db * db));
        if (bound + kBoundSlack <= rho) continue;
        // Nor can it give more than its whole plane: c = cA + g (p - pA) over the tool, whose
        // best is at an outline point.
        const double ux = a1 - a0, uy = b1 - b0, uz = c1 - c0, vx = a2 - a0, vy = b2 - b0, vz = c2 - c0;
        const double na = uy * vz - uz * vy, nb = uz * vx - ux * vz, nc = ux * vy - uy * vx;
        if (std::fabs(nc) > 1e-3 * (std::fabs(na) + std::fabs(nb))) {
            const double ga = -na / nc, gb = -nb / nc;
            const double g = std::sqrt(ga * ga + gb * gb);
            double best = -COMP_NO_CONTACT;
            for (int k = 0; k < g_R.n; ++k) best = std::max(best, g * g_R.r[static_cast<std::size_t>(k)] - g_R.h[static_cast<std::size_t>(k)]);
            const double plane = c0 - ga * a0 - gb * b0 + best;
            if (plane < bound) bound = plane;
            if (bound + kBoundSlack <= rho) continue;
        }
        cand.push_back(Candidate{bound, *it});
    }
    // The most promising faces first; after each, the faces whose bound is not above the
    // result are dropped, and once none is left nothing can raise it.
    std::size_t n = cand.size();
    std::size_t best = 0;
    for (std::size_t k = 1; k < n; ++k)
        if (cand[k].bound > cand[best].bound) best = k;
    while (n > 0) {
        const Candidate c = cand[best];
        if (c.bound + kBoundSlack <= rho) break;
        cand[best] = cand[--n];
        const COMP_FACE& F = faces[c.face];
        CVec3 P[3];
        for (int k = 0; k < 3; ++k)
            P[k] = CVec3(F.x[k] * sV - F.y[k] * cV, F.z[k] - Z, F.x[k] * cV + F.y[k] * sV);
        const double v = -ToolTriangleContact(P[0], P[1], P[2]);
        if (v > rho) rho = v;
        std::size_t kept = 0;
        best = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (cand[k].bound + kBoundSlack <= rho) continue;
            cand[kept] = cand[k];
            if (cand[kept].bound > cand[best].bound) best = kept;
            ++kept;
        }
        n = kept;
    }
    for (int k = 0; k < g_SupportCount; ++k) {
        const COMP_SUPPORT& S = g_Supports[k];
        const double v = -ToolTriangleContact(CVec3(S.a.x, S.a.y - Z, S.a.z), CVec3(S.b.x, S.b.y - Z, S.b.z),
                                              CVec3(S.c.x, S.c.y - Z, S.c.z));
        if (v > rho) rho = v;
    }
    return rho;
}
