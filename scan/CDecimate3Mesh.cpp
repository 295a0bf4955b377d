#include "scan/CDecimate3Mesh.h"

#include "core/Progressbar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const char* const kDecimating = "during decimation";
const double kTwoRoot3 = 2.0 * std::sqrt(3.0);

// Positions of the two corners of face other than corner k, in corner order.
// Ascending order for the short lists of the sweep (a few dozen entries at most).
template <class T>
inline void SortShort(std::vector<T>& v)
{
    const size_t n = v.size();
    if (n > 48) {
        std::sort(v.begin(), v.end());
        return;
    }
    T* a = v.data();
    for (size_t i = 1; i < n; ++i) {
        const T x = a[i];
        size_t j = i;
        for (; j > 0 && x < a[j - 1]; --j) a[j] = a[j - 1];
        a[j] = x;
    }
}

// Takes f out of the ascending list when it is there.
inline void RemoveFromList(CIndexList& list, int32_t f)
{
    int32_t* e = list.Storage();
    const int n = list.Size();
    int i = 0;
    while (i < n && e[i] < f) ++i;
    if (i == n || e[i] != f) return;
    for (; i + 1 < n; ++i) e[i] = e[i + 1];
    list.SetSize(n - 1);
}

template <class Face>
inline void OtherTwo(const Face& face, int k, int32_t& p1, int32_t& p2)
{
    p1 = face.m_Corners[k == 0 ? 1 : 0];
    p2 = face.m_Corners[k == 2 ? 1 : 2];
}

} // namespace

CDecimate3Mesh::CDecimate3Mesh(CTriangleMesh* mesh) : m_Mesh(mesh)
{
    if (!m_Mesh) return;
    try {
        m_VertexCount = m_Mesh->VertexCount();
        m_FaceCount = m_Mesh->FaceCount();
        const size_t nv = static_cast<size_t>(m_VertexCount);
        const size_t nf = static_cast<size_t>(m_FaceCount);
        m_QuadricSlot.assign(nv, -1);
        m_VertexRemoved.assign((nv + 63) / 64, 0);
        m_VertexDone.assign((nv + 63) / 64, 0);
        m_FaceRemoved.assign((nf + 63) / 64, 0);
        m_InListOf.assign(nv, -1);
        m_Stamp.assign(nv, 0u);
        m_Note.assign(nv, 0u);
        m_Seen.assign(nv, 0u);
        m_NoteFace.resize(nv);
        m_Touched.reserve(64);
        m_Border.reserve(64);
        m_Pos.resize(nv);
        for (int v = 0; v < m_VertexCount; ++v) m_Pos[static_cast<size_t>(v)] = m_Mesh->m_Vertices.At(v).m_Pos;
        m_F.resize(nf);
        for (int f = 0; f < m_FaceCount; ++f) {
            const CFace3& face = m_Mesh->m_Faces.At(f);
            m_F[static_cast<size_t>(f)] = {{face.m_Corners[0], face.m_Corners[1], face.m_Corners[2]}, face.m_Mark};
        }
        m_Candidates.reserve(64);
        m_BCorners.reserve(64);
        m_FaceMerge.reserve(64);
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kDecimating);
    }
}

CDecimate3Mesh::~CDecimate3Mesh()
{
    try {
        Compact();
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kDecimating);
    }
}

// ---- Quadrics ----

CQError CDecimate3Mesh::ComputeVertexQuadric(int v) const
{
    const CVertex& vx = m_Mesh->m_Vertices.At(v);
    // Plane quadrics of the faces in list order, summed term by term from zero as += does.
    double q0 = 0.0, q1 = 0.0, q2 = 0.0, q3 = 0.0, q4 = 0.0, q5 = 0.0, q6 = 0.0, q7 = 0.0, q8 = 0.0, q9 = 0.0;
    for (int32_t f : vx.m_Faces) {
        const WorkFace& face = m_F[static_cast<size_t>(f)];
        const CQPlane pl =
            CQError::TrianglePlane(m_Pos[face.m_Corners[0]], m_Pos[face.m_Corners[1]], m_Pos[face.m_Corners[2]]);
        const double w = pl.w, nx = pl.nx, ny = pl.ny, nz = pl.nz, d = pl.d;
        q0 += w * nx * nx;
        q1 += w * nx * ny;
        q2 += w * nx * nz;
        q3 += w * nx * d;
        q4 += w * ny * ny;
        q5 += w * ny * nz;
        q6 += w * ny * d;
        q7 += w * nz * nz;
        q8 += w * nz * d;
        q9 += w * d * d;
    }
    CQError q;
    q.m_Q[0] = q0;
    q.m_Q[1] = q1;
    q.m_Q[2] = q2;
    q.m_Q[3] = q3;
    q.m_Q[4] = q4;
    q.m_Q[5] = q5;
    q.m_Q[6] = q6;
    q.m_Q[7] = q7;
    q.m_Q[8] = q8;
    q.m_Q[9] = q9;
    // Every neighbour is noted with the first face it shares with v and whether it shares
    // another, so a neighbour met once lies across an open edge.
    if (++m_NoteToken >= (1u << 31)) {
        std::fill(m_Note.begin(), m_Note.end(), 0u);
        m_NoteToken = 1;
    }
    const uint32_t once = m_NoteToken << 1, twice = once | 1u;
    m_Touched.clear();
    auto note = [&](int32_t u, int32_t f) {
        uint32_t& n = m_Note[static_cast<size_t>(u)];
        if ((n | 1u) != twice) {
            n = once;
            m_NoteFace[static_cast<size_t>(u)] = f;
            m_Touched.push_back(u);
        } else {
            n = twice;
        }
    };
    for (int32_t f : vx.m_Faces) {
        const WorkFace& face = m_F[static_cast<size_t>(f)];
        const int32_t c0 = face.m_Corners[0], c1 = face.m_Corners[1], c2 = face.m_Corners[2];
        if (c0 != v) note(c0, f);
        if (c1 != v && c1 != c0) note(c1, f);
        if (c2 != v && c2 != c0 && c2 != c1) note(c2, f);
    }
    // The border edges in ascending order of the neighbour.
    m_Border.clear();
    for (int32_t u : m_Touched)
        if (m_Note[static_cast<size_t>(u)] == once) m_Border.push_back(u);
    if (m_Border.size() > 1) SortShort(m_Border);
    for (int32_t u : m_Border) {
        // Border edge v-u: its one face gives the third corner.
        const WorkFace& face = m_F[static_cast<size_t>(m_NoteFace[static_cast<size_t>(u)])];
        int32_t c = -1;
        for (int k = 0; k < 3; ++k)
            if (face.m_Corners[k] != v && face.m_Corners[k] != u) c = face.m_Corners[k];
        if (c >= 0) q += CQError(m_Pos[v], m_Pos[u], m_Pos[c], m_BorderWeight);
    }
    return q;
}

int CDecimate3Mesh::EnsureQuadric(int v)
{
    int s = m_QuadricSlot[v];
    if (s >= 0) return s;
    const CQError q = ComputeVertexQuadric(v);
    if (!m_FreeSlots.empty()) {
        s = m_FreeSlots.back();
        m_FreeSlots.pop_back();
        m_QuadricPool[s] = q;
    } else {
        s = static_cast<int>(m_QuadricPool.size());
        m_QuadricPool.push_back(q);
    }
    m_QuadricSlot[v] = s;
    return s;
}

void CDecimate3Mesh::FreeQuadric(int v)
{
    const int s = m_QuadricSlot[v];
    if (s < 0) return;
    m_FreeSlots.push_back(s);
    m_QuadricSlot[v] = -1;
}

// ---- Collapse test ----

void CDecimate3Mesh::MarkSharedFaces(int a, int b)
{
    WorkFace* faces = m_F.data();
    const CIndexList& fb = m_Mesh->m_Vertices.At(b).m_Faces;
    for (int32_t f : fb) faces[f].m_Mark = 0;
    for (int32_t f : m_Mesh->m_Vertices.At(a).m_Faces) faces[f].m_Mark = 1;
    for (int32_t f : fb) ++faces[f].m_Mark;
}

namespace {

// The verdicts of the collapse test without roots and divisions where they are certain.
// Within [kTiny, kHuge] no square below overflows or underflows, so every product and quotient
// carries a relative rounding error of a few units of the last place (about 1e-16 each); a
// comparison of squares that clears the threshold by 1e-12 relative therefore agrees with the
// comparison of the rooted and divided values as written. Closer cases, and values out of range
// (or not numbers), take the written form.
constexpr double kTiny = 1e-100, kHuge = 1e100, kMargin = 1e-12;

} // namespace

namespace {

// The faces of one collapse test: per face the moved corner's position A and the other two
// corners P1, P2, side by side by coordinate, so the conditions run over several faces at once.
constexpr int kBatch = 32;   // even; more slots for the padding
struct FaceBatch {
    alignas(32) double x1[kBatch + 3], y1[kBatch + 3], z1[kBatch + 3];
    alignas(32) double x2[kBatch + 3], y2[kBatch + 3], z2[kBatch + 3];
    uint64_t sureBad, unsure;   // bit i for face i
};

struct TestLimits {
    double nx, ny, nz;
    double ax, ay, az;   // A, the moved corner's present position
    double mq2lo, mq2hi, c2lo, c2hi;
    int64_t squares;   // all ones when the squared comparisons hold for the limits
};

// Repeats the last face up to a multiple of `lanes` (its verdict counts once more).
inline int Pad(FaceBatch& fb, int m, int lanes)
{
    for (; m % lanes != 0; ++m) {
        fb.x1[m] = fb.x1[m - 1], fb.y1[m] = fb.y1[m - 1], fb.z1[m] = fb.z1[m - 1];
        fb.x2[m] = fb.x2[m - 1], fb.y2[m] = fb.y2[m - 1], fb.z2[m] = fb.z2[m - 1];
    }
    return m;
}

// Bit i of sureBad: face i certainly fails; of unsure: the conditions on squares do not decide
// it (the written form has to). All faces are tested without early exit, each by the same IEEE
// operations as one at a time; the SSE2 form below does lane by lane what this loop does.
[[maybe_unused]] void TestBatchScalar(FaceBatch& fb, int m, const TestLimits& t)
{
    uint64_t bad = 0, open = 0;
    for (int i = 0; i < m; ++i) {
        const double dx = fb.x2[i] - fb.x1[i], dy = fb.y2[i] - fb.y1[i], dz = fb.z2[i] - fb.z1[i];
        const double ex = t.ax - fb.x1[i], ey = t.ay - fb.y1[i], ez = t.az - fb.z1[i];
        // h = d x (A - P1)
        const double hx = dy * ez - dz * ey, hy = dz * ex - dx * ez, hz = dx * ey - dy * ex;
        const double n2x = t.nx - fb.x2[i], n2y = t.ny - fb.y2[i], n2z = t.nz - fb.z2[i];
        const double n1x = t.nx - fb.x1[i], n1y = t.ny - fb.y1[i], n1z = t.nz - fb.z1[i];
        // g = d x (n - P1)
        const double gx = dy * n1z - dz * n1y, gy = dz * n1x - dx * n1z, gz = dx * n1y - dy * n1x;
        // (h x d) . (n - P2)
        const double kx = hy * dz - hz * dy, ky = hz * dx - hx * dz, kz = hx * dy - hy * dx;
        const double side = kx * n2x + ky * n2y + kz * n2z;
        const double g2 = gx * gx + gy * gy + gz * gz;
        const double h2 = hx * hx + hy * hy + hz * hz;
        const double s = (dx * dx + dy * dy + dz * dz) + (n1x * n1x + n1y * n1y + n1z * n1z) +
                         (n2x * n2x + n2y * n2y + n2z * n2z);
        const double dot = gx * hx + gy * hy + gz * hz;
        const double q = 12.0 * g2, ss = s * s;
        const double dd = dot * dot, gh = g2 * h2;
        auto mask = [](bool c) -> int64_t { return c ? -1 : 0; };
        const int64_t first = mask(side < 0.0) | mask(g2 == 0.0) | mask(h2 == 0.0);
        const int64_t qBad = mask(q < t.mq2lo * ss);
        const int64_t qOk = mask(q > t.mq2hi * ss);
        const int64_t notPos = mask(dot <= 0.0);
        const int64_t cBad = notPos | mask(dd < t.c2lo * gh);
        const int64_t cOk = mask(dot > 0.0) & mask(dd > t.c2hi * gh);
        const int64_t range = mask(g2 >= kTiny) & mask(g2 <= kHuge) & mask(h2 >= kTiny) & mask(h2 <= kHuge) &
                              mask(s >= kTiny) & mask(s <= kHuge) & (notPos | (mask(dot >= kTiny) & mask(dot <= kHuge)));
        const int64_t sure = t.squares & range & (qBad | qOk) & (cBad | cOk);
        bad |= static_cast<uint64_t>((first | (sure & (qBad | cBad))) & 1) << i;
        open |= static_cast<uint64_t>(~first & ~sure & 1) << i;
    }
    fb.sureBad = bad;
    fb.unsure = open;
}

#if defined(__SSE2__)
// Two doubles per register; every lane is rounded as the scalar operation would be.
struct Sse2Ops {
    using V = __m128d;
    static constexpr int W = 2;
    static V Set(double x) { return _mm_set1_pd(x); }
    static V AllBits(int64_t b) { return _mm_castsi128_pd(_mm_set1_epi64x(b)); }
    static V Load(const double* p) { return _mm_load_pd(p); }
    static V Add(V a, V b) { return _mm_add_pd(a, b); }
    static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V Mul(V a, V b) { return _mm_mul_pd(a, b); }
    static V And(V a, V b) { return _mm_and_pd(a, b); }
    static V Or(V a, V b) { return _mm_or_pd(a, b); }
    static V AndNot(V a, V b) { return _mm_andnot_pd(a, b); }
    static V Lt(V a, V b) { return _mm_cmplt_pd(a, b); }
    static V Le(V a, V b) { return _mm_cmple_pd(a, b); }
    static V Gt(V a, V b) { return _mm_cmpgt_pd(a, b); }
    static V Ge(V a, V b) { return _mm_cmpge_pd(a, b); }
    static V Eq(V a, V b) { return _mm_cmpeq_pd(a, b); }
    static int Bits(V a) { return _mm_movemask_pd(a); }
    // Three coordinates, each of two faces.
    struct V3 {
        V x, y, z;
    };
    static V3 Diff(V3 a, V3 b) { return {Sub(a.x, b.x), Sub(a.y, b.y), Sub(a.z, b.z)}; }
    // a x b and a . b, in the order of the plain code's terms.
    static V3 Cross(V3 a, V3 b)
    {
        return {Sub(Mul(a.y, b.z), Mul(a.z, b.y)), Sub(Mul(a.z, b.x), Mul(a.x, b.z)),
                Sub(Mul(a.x, b.y), Mul(a.y, b.x))};
    }
    static V Dot(V3 a, V3 b) { return Add(Add(Mul(a.x, b.x), Mul(a.y, b.y)), Mul(a.z, b.z)); }
};

// The same two faces at a time, lane by lane.
void TestBatchSse2(FaceBatch& fb, int m, const TestLimits& t)
{
    using V = Sse2Ops::V;
    constexpr int W = Sse2Ops::W;
    m = Pad(fb, m, W);
    using V3 = Sse2Ops::V3;
    const V3 n{Sse2Ops::Set(t.nx), Sse2Ops::Set(t.ny), Sse2Ops::Set(t.nz)};
    const V3 a{Sse2Ops::Set(t.ax), Sse2Ops::Set(t.ay), Sse2Ops::Set(t.az)};
    const V mq2lo = Sse2Ops::Set(t.mq2lo), mq2hi = Sse2Ops::Set(t.mq2hi);
    const V c2lo = Sse2Ops::Set(t.c2lo), c2hi = Sse2Ops::Set(t.c2hi);
    const V zero = Sse2Ops::Set(0.0), twelve = Sse2Ops::Set(12.0);
    const V tiny = Sse2Ops::Set(kTiny), huge = Sse2Ops::Set(kHuge);
    const V squares = Sse2Ops::AllBits(t.squares);
    const V ones = Sse2Ops::AllBits(-1);
    uint64_t bad = 0, open = 0;
    for (int i = 0; i < m; i += W) {
        const V3 p1{Sse2Ops::Load(fb.x1 + i), Sse2Ops::Load(fb.y1 + i), Sse2Ops::Load(fb.z1 + i)};
        const V3 p2{Sse2Ops::Load(fb.x2 + i), Sse2Ops::Load(fb.y2 + i), Sse2Ops::Load(fb.z2 + i)};
        const V3 d = Sse2Ops::Diff(p2, p1);
        const V3 h = Sse2Ops::Cross(d, Sse2Ops::Diff(a, p1));   // d x (A - P1)
        const V3 n1 = Sse2Ops::Diff(n, p1), n2 = Sse2Ops::Diff(n, p2);
        const V3 g = Sse2Ops::Cross(d, n1);                      // d x (n - P1)
        const V side = Sse2Ops::Dot(Sse2Ops::Cross(h, d), n2);  // (h x d) . (n - P2)
        const V h2 = Sse2Ops::Dot(h, h), g2 = Sse2Ops::Dot(g, g), gh = Sse2Ops::Dot(g, h);
        const V sl = Sse2Ops::Add(Sse2Ops::Add(Sse2Ops::Dot(d, d), Sse2Ops::Dot(n1, n1)), Sse2Ops::Dot(n2, n2));
        const V q = Sse2Ops::Mul(twelve, g2), ss = Sse2Ops::Mul(sl, sl);
        const V dd = Sse2Ops::Mul(gh, gh), g2h2 = Sse2Ops::Mul(g2, h2);
        const V first = Sse2Ops::Or(Sse2Ops::Lt(side, zero), Sse2Ops::Or(Sse2Ops::Eq(g2, zero), Sse2Ops::Eq(h2, zero)));
        const V qBad = Sse2Ops::Lt(q, Sse2Ops::Mul(mq2lo, ss));
        const V qOk = Sse2Ops::Gt(q, Sse2Ops::Mul(mq2hi, ss));
        const V notPos = Sse2Ops::Le(gh, zero);
        const V cBad = Sse2Ops::Or(notPos, Sse2Ops::Lt(dd, Sse2Ops::Mul(c2lo, g2h2)));
        const V cOk = Sse2Ops::And(Sse2Ops::Gt(gh, zero), Sse2Ops::Gt(dd, Sse2Ops::Mul(c2hi, g2h2)));
        const V range = Sse2Ops::And(Sse2Ops::And(Sse2Ops::And(Sse2Ops::Ge(g2, tiny), Sse2Ops::Le(g2, huge)), Sse2Ops::And(Sse2Ops::Ge(h2, tiny), Sse2Ops::Le(h2, huge))), Sse2Ops::And(Sse2Ops::And(Sse2Ops::Ge(sl, tiny), Sse2Ops::Le(sl, huge)), Sse2Ops::Or(notPos, Sse2Ops::And(Sse2Ops::Ge(gh, tiny), Sse2Ops::Le(gh, huge)))));
        const V sure = Sse2Ops::And(Sse2Ops::And(squares, range), Sse2Ops::And(Sse2Ops::Or(qBad, qOk), Sse2Ops::Or(cBad, cOk)));
        const V sureBad = Sse2Ops::Or(first, Sse2Ops::And(sure, Sse2Ops::Or(qBad, cBad)));
        const V unsure = Sse2Ops::AndNot(Sse2Ops::Or(first, sure), ones);
        bad |= static_cast<uint64_t>(Sse2Ops::Bits(sureBad)) << i;
        open |= static_cast<uint64_t>(Sse2Ops::Bits(unsure)) << i;
    }
    fb.sureBad = bad;
    fb.unsure = open;
}

const auto TestBatch = TestBatchSse2;
#else
const auto TestBatch = TestBatchScalar;
#endif

} // namespace

// True when one of the faces of `a` with mark 1 fails with a moved to the new position: the
// faces are gathered (their other two corners' positions side by side) and tested a batch at
// a time.
bool CDecimate3Mesh::FacesBad(int a, const void* limits) const
{
    TestLimits t = *static_cast<const TestLimits*>(limits);
    const CVec3* pos = m_Pos.data();
    t.ax = pos[a].x, t.ay = pos[a].y, t.az = pos[a].z;
    FaceBatch fb;
    int m = 0;
    const WorkFace* faces = m_F.data();
    const CIndexList& list = m_Mesh->m_Vertices.At(a).m_Faces;
    for (const int32_t* it = list.begin(), *end = list.end(); it != end; ++it) {
        // Without branches: every face is written to slot m, which moves on only for a face
        // with mark 1 that has a as a corner; its other two corners in corner order.
        const WorkFace& face = faces[*it];
        const int32_t c0 = face.m_Corners[0], c1 = face.m_Corners[1], c2 = face.m_Corners[2];
        const bool at0 = c0 == a, at01 = at0 | (c1 == a);
        const CVec3& P1 = pos[at0 ? c1 : c0];
        const CVec3& P2 = pos[at01 ? c2 : c1];
        fb.x1[m] = P1.x, fb.y1[m] = P1.y, fb.z1[m] = P1.z;
        fb.x2[m] = P2.x, fb.y2[m] = P2.y, fb.z2[m] = P2.z;
        m += static_cast<int>((face.m_Mark == 1) & (at01 | (c2 == a)));
        if (m == kBatch) {
            if (BatchBad(&fb, m, &t)) return true;
            m = 0;
        }
    }
    return BatchBad(&fb, m, &t);
}

// Tests the m faces of the batch: true when one fails.
bool CDecimate3Mesh::BatchBad(void* batch, int m, const void* limits) const
{
    if (m == 0) return false;
    FaceBatch& fb = *static_cast<FaceBatch*>(batch);
    const TestLimits& t = *static_cast<const TestLimits*>(limits);
    TestBatch(fb, m, t);
    if (fb.sureBad) return true;
    if (fb.unsure)
        for (int i = 0; i < m; ++i) {
            if (!((fb.unsure >> i) & 1)) continue;
            // The written form: quality, then the angle.
            const CVec3 n(t.nx, t.ny, t.nz);
            const CVec3 A(t.ax, t.ay, t.az);
            const CVec3 P1(fb.x1[i], fb.y1[i], fb.z1[i]), P2(fb.x2[i], fb.y2[i], fb.z2[i]);
            const CVec3 d = P2 - P1;
            const CVec3 h = CrossProduct(d, A - P1);
            const CVec3 n1 = n - P1, n2 = n - P2;
            const CVec3 g = CrossProduct(d, n1);
            const double gl = g.Length();
            const double quality = kTwoRoot3 * gl / (d.SquaredLength() + n1.SquaredLength() + n2.SquaredLength());
            if (quality < m_MinQuality) return true;
            if (!(Dot(g, h) / (gl * h.Length()) >= m_CosLimit)) return true;
        }
    return false;
}

bool CDecimate3Mesh::IsEitherCollapseBad(int a, int b, const CVec3& n) const
{
    const double minQuality = m_MinQuality, cosLimit = m_CosLimit;
    // The squared comparisons hold for limits in these ranges (a positive cosine limit also
    // decides every non-positive cosine); others take the written form throughout.
    const bool squares = minQuality >= 1e-50 && minQuality <= 1e50 && cosLimit >= 1e-50 && cosLimit <= 1.0;
    TestLimits t;
    t.ax = t.ay = t.az = 0.0;   // set per moved corner
    t.nx = n.x, t.ny = n.y, t.nz = n.z;
    t.mq2lo = squares ? minQuality * minQuality * (1.0 - kMargin) : 0.0;
    t.mq2hi = squares ? minQuality * minQuality * (1.0 + kMargin) : 0.0;
    t.c2lo = squares ? cosLimit * cosLimit * (1.0 - kMargin) : 0.0;
    t.c2hi = squares ? cosLimit * cosLimit * (1.0 + kMargin) : 0.0;
    t.squares = squares ? -1 : 0;
    return FacesBad(a, &t) || (b >= 0 && FacesBad(b, &t));
}

bool CDecimate3Mesh::IsCollapseBad(int a, const CVec3& n) const { return IsEitherCollapseBad(a, -1, n); }

bool CDecimate3Mesh::BreaksTopology(int a, int b)
{
    // Stamp the corners of a's faces: bit 1 for the other corners of the faces that stay,
    // bit 2 for the third corners of the faces that a and b share.
    if (++m_Token >= (1u << 30)) {
        std::fill(m_Stamp.begin(), m_Stamp.end(), 0u);
        m_Token = 1;
    }
    const uint32_t base = m_Token << 2;
    auto stamp = [&](int32_t x, uint32_t bit) {
        uint32_t& s = m_Stamp[x];
        if ((s & ~3u) != base) s = base;
        s |= bit;
    };
    auto bits = [&](int32_t x) { const uint32_t s = m_Stamp[x]; return (s & ~3u) == base ? s & 3u : 0u; };
    const WorkFace* faces = m_F.data();
    const CIndexList& fa = m_Mesh->m_Vertices.At(a).m_Faces;
    for (int32_t f : fa) {
        const WorkFace& face = faces[f];
        if (face.m_Mark == 1) {
            const int k = face.IndexOf(a);
            if (k < 0) continue;
            int32_t u, w;
            OtherTwo(face, k, u, w);
            stamp(u, 1);
            stamp(w, 1);
        } else if (face.m_Mark == 2) {
            for (int k = 0; k < 3; ++k)
                if (face.m_Corners[k] != a && face.m_Corners[k] != b) stamp(face.m_Corners[k], 2);
        }
    }
    m_BCorners.clear();
    for (int32_t f : m_Mesh->m_Vertices.At(b).m_Faces) {
        const WorkFace& face = faces[f];
        if (face.m_Mark != 1) continue;
        const int k = face.IndexOf(b);
        if (k < 0) continue;
        int32_t x, y;
        OtherTwo(face, k, x, y);
        if (x == a || y == a) return true;   // a would be a corner twice
        m_BCorners.push_back(x);
        m_BCorners.push_back(y);
        // A corner of a's staying faces that is also a corner of b's, other than across a face
        // both share: the edge to it would end up with more than two faces.
        const uint32_t bx = bits(x), by = bits(y);
        if (bx == 1 || by == 1) return true;
        // Both corners shared: a staying face of a may have the same three corners.
        if (bx == 3 && by == 3)
            for (int32_t g : fa) {
                const WorkFace& other = faces[g];
                if (other.m_Mark != 1) continue;
                const int j = other.IndexOf(a);
                if (j < 0) continue;
                int32_t u, w;
                OtherTwo(other, j, u, w);
                if ((u == x && w == y) || (u == y && w == x)) return true;
            }
    }
    return false;
}

bool CDecimate3Mesh::RemovesLastFaces(int a, int b) const
{
    // The collapse removes the faces of the edge, those with both a and b as corners. The
    // connected piece keeps a face when some corner of those faces (a, b or a third corner) has
    // a face that stays; the faces of a piece are joined through their corners.
    const WorkFace* faces = m_F.data();
    auto keepsAFace = [&](int v) {
        for (int32_t f : m_Mesh->m_Vertices.At(v).m_Faces) {
            const WorkFace& face = faces[f];
            if (face.IndexOf(a) < 0 || face.IndexOf(b) < 0) return true;
        }
        return false;
    };
    if (keepsAFace(a) || keepsAFace(b)) return false;
    for (int32_t f : m_Mesh->m_Vertices.At(a).m_Faces) {
        const WorkFace& face = faces[f];
        for (int k = 0; k < 3; ++k) {
            const int32_t c = face.m_Corners[k];
            if (c != a && c != b && keepsAFace(c)) return false;
        }
    }
    return true;
}

// ---- Collapse ----

void CDecimate3Mesh::RemoveVertex(int v)
{
    Set(m_VertexRemoved, v);
    Set(m_VertexDone, v);
    FreeQuadric(v);
}

void CDecimate3Mesh::FinishVertex(int v)
{
    Set(m_VertexDone, v);
    FreeQuadric(v);
}

void CDecimate3Mesh::CollapseEdge(int a, int b, const CVec3& n)
{
    // 1. b's faces get a in b's corner.
    const CIndexList& fb = m_Mesh->m_Vertices.At(b).m_Faces;
    for (int32_t f : fb) {
        WorkFace& face = m_F[static_cast<size_t>(f)];
        const int c = face.IndexOf(b);
        if (c >= 0) face.m_Corners[c] = a;
    }
    // 2. The quadrics add up.
    const int sa = EnsureQuadric(a);
    const int sb = EnsureQuadric(b);
    m_QuadricPool[sa] += m_QuadricPool[sb];
    // 3. b's own faces go over to a; the faces of the edge are now degenerate and go. a's new
    // list is merged in one pass (both lists are ascending) into the reused work list.
    CVertex& va = m_Mesh->m_Vertices.At(a);
    m_FaceMerge.clear();
    auto ia = va.m_Faces.begin();
    const auto ea = va.m_Faces.end();
    for (int32_t f : fb) {
        const int32_t mark = m_F[static_cast<size_t>(f)].m_Mark;
        if (mark == 2) {
            Set(m_FaceRemoved, f);   // leaves a's list with the merge below
            const WorkFace& face = m_F[static_cast<size_t>(f)];
            for (int k = 0; k < 3; ++k) {
                const int32_t c = face.m_Corners[k];
                if (c != a && c != b) RemoveFromList(m_Mesh->m_Vertices.At(c).m_Faces, f);
            }
            continue;
        }
        if (mark != 1) continue;
        while (ia != ea && *ia < f) {
            if (!IsFaceRemoved(*ia)) m_FaceMerge.push_back(*ia);
            ++ia;
        }
        if (ia != ea && *ia == f) ++ia;
        m_FaceMerge.push_back(f);
    }
    for (; ia != ea; ++ia)
        if (!IsFaceRemoved(*ia)) m_FaceMerge.push_back(*ia);
    const int merged = static_cast<int>(m_FaceMerge.size());
    std::copy(m_FaceMerge.begin(), m_FaceMerge.end(), va.m_Faces.ResizeForOverwrite(merged));
    // 4. a moves; 5. b is gone.
    va.m_Pos = n;
    m_Pos[a] = n;
    RemoveVertex(b);
}

void CDecimate3Mesh::CollectNeighbours(int v, std::vector<int32_t>& out) const
{
    // Each corner once (the first time it is met), then ascending.
    out.clear();
    if (++m_SeenToken == 0) {
        std::fill(m_Seen.begin(), m_Seen.end(), 0u);
        m_SeenToken = 1;
    }
    const uint32_t token = m_SeenToken;
    uint32_t* seen = m_Seen.data();
    for (int32_t f : m_Mesh->m_Vertices.At(v).m_Faces) {
        const WorkFace& face = m_F[static_cast<size_t>(f)];
        for (int k = 0; k < 3; ++k) {
            const int32_t c = face.m_Corners[k];
            if (c != v && seen[c] != token) {
                seen[c] = token;
                out.push_back(c);
            }
        }
    }
    SortShort(out);
}

// ---- The sweep ----

int CDecimate3Mesh::Decimate(double maxError, double cosLimit, double borderWeight, double minQuality)
{
    // A mesh without faces (a point cloud) has nothing to reduce and is left as it is.
    if (!m_Mesh || m_FaceCount == 0) return 0;
    try {
        const std::string& name = m_Mesh->m_FileName;
        const std::string text = name.empty() ? std::string("Reducing mesh...")
                                              : "Reducing \"" + name + "\"...";
        const int n = m_VertexCount;
        StartProgress(text.c_str(), n);
        DispatchPendingMessages();
        m_BorderWeight = borderWeight;
        m_CosLimit = cosLimit;
        m_MinQuality = minQuality;
        m_Limit = m_Mesh->CoordinateLimitLevel();

        const int step = n / 50 + 1;
        for (int q = 0; q < n; ++q) {
            if (q % step == 0) {
                if (StepProgress(q)) {
                    EndProgress();
                    return 1;
                }
                DispatchPendingMessages();
            }
            if (IsVertexRemoved(q) || IsVertexDone(q)) continue;
            const int sq = EnsureQuadric(q);
            // The candidates still to try, ascending; m_InListOf marks every vertex that has
            // been in the list while q is the centre (tried, passed over or still to come).
            CollectNeighbours(q, m_Candidates);
            for (const int32_t c : m_Candidates) m_InListOf[c] = q;
            size_t i = 0;
            while (i < m_Candidates.size()) {
                const int s = m_Candidates[i++];
                if (IsVertexDone(s)) continue;
                const int ss = EnsureQuadric(s);
                const CQError sum = m_QuadricPool[sq] + m_QuadricPool[ss];
                CVec3 p;
                const double error = sum.ChooseCollapsePoint(m_Pos[q], m_Pos[s], p);
                // Rounding can take the error of an exact fit a little below 0; it still is no
                // error below a limit of 0.
                if (!(std::max(error, 0.0) < maxError)) continue;
                // The optimal point of a quadric may lie outside the scan; the scan is kept within
                // the coordinate limit of the readers as far as it is, so it still saves and reopens.
                if (m_Mesh->PointLimitLevel(p) < m_Limit) continue;
                MarkSharedFaces(q, s);
                // (the tests in any order give the same verdict; the one that fails most often first)
                if (RemovesLastFaces(q, s) || IsEitherCollapseBad(s, q, p) || BreaksTopology(q, s))
                    continue;
                CollapseEdge(q, s, p);
                // q's new neighbours: the list already held all its old ones, so the corners of
                // the faces that came over from s are all there is to add. The scan of the whole
                // list would start over, passing over everything tried or done before; every
                // vertex passed so far stays so while q is the centre, so what is left to try is
                // the candidates still to come and the new ones, in ascending order.
                SortShort(m_BCorners);
                size_t at = i;
                int32_t last = -1;
                for (const int32_t y : m_BCorners) {
                    if (y == last || m_InListOf[y] == q) continue;
                    last = y;
                    m_InListOf[y] = q;
                    while (at < m_Candidates.size() && m_Candidates[at] < y) ++at;
                    m_Candidates.insert(m_Candidates.begin() + static_cast<std::ptrdiff_t>(at), y);
                    ++at;
                }
            }
            FinishVertex(q);
        }
        for (WorkFace& face : m_F) face.m_Mark = 0;   // the mesh's marks follow before the compaction
        EndProgress();
        return 0;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory(kDecimating);
    }
}

// ---- Compaction ----

void CDecimate3Mesh::Compact()
{
    if (!m_Mesh || m_FaceCount == 0) return;
    DistrVector<CVertex>& vertices = m_Mesh->m_Vertices;
    DistrVector<CFace3>& faces = m_Mesh->m_Faces;
    // Vertices: those still in the mesh with at least one face, renumbered in index order and
    // moved down in place.
    int k = 0;
    for (int v = 0; v < m_VertexCount; ++v) {
        CVertex& vx = vertices.At(v);
        if (IsVertexRemoved(v) || vx.m_Faces.Empty()) continue;
        if (k != v) {
            // Every corner that holds v, also the second of a face with a repeated corner.
            for (int32_t f : vx.m_Faces)
                for (int32_t& c : m_F[static_cast<size_t>(f)].m_Corners)
                    if (c == v) c = k;
            vertices.At(k) = std::move(vx);
        }
        ++k;
    }
    vertices.Resize(k);
    // Faces: those not removed, renumbered in index order, with the run's corners and marks. A
    // live vertex lists only faces that are not removed, so the new numbers (ascending with the
    // old ones) are written straight into every face list. The normals move along with their
    // faces, so the arrays stay aligned until the caller recomputes them.
    std::vector<int32_t> newIndex(static_cast<size_t>(m_FaceCount));
    const bool normals = m_Mesh->m_FaceNormals.Size() == m_FaceCount;
    int j = 0;
    for (int f = 0; f < m_FaceCount; ++f) {
        newIndex[static_cast<size_t>(f)] = f;   // a removed face is in no live list; kept as it is
        if (IsFaceRemoved(f)) continue;
        newIndex[static_cast<size_t>(f)] = j;
        CFace3& face = faces.At(j);
        if (j != f) {
            face = faces.At(f);
            if (normals) m_Mesh->m_FaceNormals.At(j) = m_Mesh->m_FaceNormals.At(f);
        }
        const WorkFace& w = m_F[static_cast<size_t>(f)];
        face.m_Corners[0] = w.m_Corners[0];
        face.m_Corners[1] = w.m_Corners[1];
        face.m_Corners[2] = w.m_Corners[2];
        face.m_Mark = w.m_Mark;
        ++j;
    }
    if (j != m_FaceCount)
        for (int v = 0; v < k; ++v) {
            CIndexList& list = vertices.At(v).m_Faces;
            int32_t* e = list.Storage();
            for (int i = 0, n = list.Size(); i < n; ++i) e[i] = newIndex[static_cast<size_t>(e[i])];
        }
    faces.Resize(j);
    if (normals) m_Mesh->m_FaceNormals.Resize(j);
    // The quadrics and the work state go.
    std::vector<WorkFace>().swap(m_F);
    std::vector<CQError>().swap(m_QuadricPool);
    std::vector<int32_t>().swap(m_FreeSlots);
    std::fill(m_QuadricSlot.begin(), m_QuadricSlot.end(), -1);
}
