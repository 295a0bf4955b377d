/*
 * Builds a Delaunay triangulation of mesh vertices projected onto a plane, by divide and conquer.
 * Delauney2DTriangulate projects the vertices, lets CTriangleMesh2 triangulate them and writes the
 * resulting faces back. The points are sorted and freed of duplicates, halved along alternating
 * axes down to two or three, and merged pairwise along their facing hulls. Triangles and hull
 * edges share one record type: a record whose third vertex is null is a hull edge, with n[0] the
 * record starting at its v[1], n[1] the one ending at its v[0] and n[2] the record across the
 * edge. Predicate settings and the abort flag are globals, so one triangulation must finish before
 * another starts.
 */
#include "scan/Delauney/Delauney2D.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <new>

#include "core/Progressbar.h"
#include "core/Reg.h"
#include "TriMesh/CTriangleMesh.h"

namespace PlanarGeometry {

// Filled in before the divide step: robust and maxAbs by Delauney2DTriangulate, safeRange by
// Triangulate. The orientation and circle tests below read it.
PredicateContext DelauneyPredicates;
bool DelauneyAborted = false;
// Optional hook, called once the new faces are in the mesh; null means no call.
void (*DelauneyShowShaded)() = nullptr;

namespace {

struct ByXY {
    bool operator()(const CVertex2& a, const CVertex2& b) const { return LessXY(a, b); }
};
struct ByYX {
    bool operator()(const CVertex2& a, const CVertex2& b) const { return LessYX(a, b); }
};

inline double Orient(const CVertex2* a, const CVertex2* b, const CVertex2* c)
{
    return Orient2D(DelauneyPredicates, *a, *b, *c);
}
inline double InCircle4(const CVertex2* a, const CVertex2* b, const CVertex2* c, const CVertex2* d)
{
    return InCircle(DelauneyPredicates, *a, *b, *c, *d);
}
// True when the squared distance from a to b exceeds that from c to d.
//
// Differences of ordinary size are squared as they are. At coordinate scales where the squares
// would overflow or vanish, the four differences are first scaled by one power of two (exact),
// so the comparison is the one of the same points at an ordinary scale. Differences that
// overflow themselves (coordinates near the largest double) are compared exactly.
bool FartherThan(const CVertex2* a, const CVertex2* b, const CVertex2* c, const CVertex2* d)
{
    double dx1 = a->x - b->x, dy1 = a->y - b->y;
    double dx2 = c->x - d->x, dy2 = c->y - d->y;
    const double d1 = dx1 * dx1 + dy1 * dy1, d2 = dx2 * dx2 + dy2 * dy2;
    // Fails for infinite, NaN, tiny or zero squares alike, so two equal points also take the
    // slower path below.
    if (d1 <= 0x1p900 && d2 <= 0x1p900 && d1 >= 0x1p-900 && d2 >= 0x1p-900) return d1 > d2;
    const double m = std::max(std::max(std::fabs(dx1), std::fabs(dy1)), std::max(std::fabs(dx2), std::fabs(dy2)));
    if (m == 0.0) return false;
    if (!(m <= std::numeric_limits<double>::max())) {
        const ExtDouble ex1 = ExtDouble(a->x) - ExtDouble(b->x), ey1 = ExtDouble(a->y) - ExtDouble(b->y);
        const ExtDouble ex2 = ExtDouble(c->x) - ExtDouble(d->x), ey2 = ExtDouble(c->y) - ExtDouble(d->y);
        const ExtDouble diff = (ex1 * ex1 + ey1 * ey1) - (ex2 * ex2 + ey2 * ey2);
        return !diff.IsZero() && diff.sign > 0;
    }
    // One exponent serves both distances, so their order is unchanged. With a largest difference
    // of 2^600, whose square overflows, e is 601 and the difference becomes 0.5.
    int e = 0;
    std::frexp(m, &e);   // m < 2^e: the largest scaled difference lies in [0.5, 1)
    dx1 = std::ldexp(dx1, -e), dy1 = std::ldexp(dy1, -e);
    dx2 = std::ldexp(dx2, -e), dy2 = std::ldexp(dy2, -e);
    return dx1 * dx1 + dy1 * dy1 > dx2 * dx2 + dy2 * dy2;
}

// Puts the `head` smallest points of [first, last) in front (by the axis order), in any order
// inside each part. Halves of two or three points are then sorted, because the base cases take
// their points in range order. A larger half sorts its own range by its own axis, so the result
// is the same as sorting the whole range.
template <class It, class Less>
void SplitRange(It first, It mid, It last, Less less)
{
    std::nth_element(first, mid, last, less);
    if (mid - first <= 3) std::sort(first, mid, less);
    if (last - mid <= 3) std::sort(mid, last, less);
}

}   // namespace

// ---------------------------------------------------------------------------------------------
// Divide step

bool CTriangleMesh2::Triangulate(int trimEdges)
{
    hull = nullptr;
    const int n = points.Size();
    // The records keep pointers into this array, so it must live as long as the triangles are
    // read; Delauney2DTriangulate still takes the vertex indices from it afterwards.
    work.reset(new CVertex2[static_cast<size_t>(n > 0 ? n : 1)]);
    CVertex2* w = work.get();
    for (int c = 0, k = 0; c < points.ChunkCount(); ++c) {
        const CVertex2* src = points.ChunkData(c);
        const int len = points.ChunkLength(c);
        std::copy(src, src + len, w + k);
        k += len;
    }
    points.Clear();   // the copy replaces them; this keeps the peak memory down
    // A NaN coordinate fails both comparisons and so clears the flag as well. Zero is accepted
    // although it lies below coordLow.
    bool safe = true;
    for (int i = 0; i < n; ++i) {
        for (double c : {w[i].x, w[i].y}) {
            const double t = std::fabs(c);
            safe &= (t <= PredicateBounds::coordHigh) & ((t >= PredicateBounds::coordLow) | (t == 0.0));
        }
    }
    DelauneyPredicates.safeRange = safe;
    // Sorting brings equal points side by side, which std::unique needs. A dropped duplicate stays
    // a vertex of the mesh but gets no face.
    std::sort(w, w + n, ByXY());
    // Keep the first point of every run of equal plane points; the rest stay behind the end.
    CVertex2* end = std::unique(w, w + n, SamePoint);
    pointCount = static_cast<int>(end - w);
    triangles.Clear();
    DelauneyAborted = false;
    // Fewer than three distinct points make no triangle: nothing to divide.
    if (pointCount < 3) return false;
    hull = DelauneyDivide(w, end, AxisX);
    if (DelauneyAborted) {
        hull = nullptr;
        return true;
    }
    // A negative argument leaves the choice to the registry, zero turns trimming off and a
    // positive value turns it on.
    const bool trim = trimEdges < 0 ? RegGetBool("Triangulate.TrimEdges", true) : trimEdges != 0;
    // hull remains usable afterwards, because trimming rewrites hull records and never frees them.
    if (trim) TrimEdges(hull, 0.01);
    return false;
}

CTri2* CTriangleMesh2::DelauneyDivide(PointIt first, PointIt last, Axis axis)
{
    if (DelauneyAborted) return nullptr;   // unwinding after ESC
    const int k = triangles.Size();
    // The user is asked only when the record count is an exact multiple of 10000. Once the abort
    // flag is set, each pending call returns null and the recursion unwinds without further
    // merging.
    if (k > 0 && k % 10000 == 0 && StepProgress(k)) {
        DelauneyAborted = true;
        return nullptr;
    }
    const int c = static_cast<int>(last - first);
    if (c == 2) return DelauneyBase2(&first[0], &first[1]);
    if (c == 3) return DelauneyBase3(&first[0], &first[1], &first[2]);
    assert(c > 3);
    // The first half gets the odd point: 4 splits into 2 and 2, 5 into 3 and 2, 7 into 4 and 3. A
    // range of four or more therefore never leaves a single point, for which there is no base
    // case.
    PointIt mid = first + (c + 1) / 2;
    if (axis == AxisX) SplitRange(first, mid, last, ByXY());
    else SplitRange(first, mid, last, ByYX());
    const Axis other = axis == AxisX ? AxisY : AxisX;
    CTri2* right = DelauneyDivide(mid, last, other);
    CTri2* left = DelauneyDivide(first, mid, other);
    return DelauneyMerge(left, right, c);
}

CTri2* CTriangleMesh2::DelauneyBase2(CVertex2* p0, CVertex2* p1)
{
    // A lone edge is two hull records facing each other, one per direction; each is the other's
    // neighbour on all three sides.
    CTri2* A = NewRecord(p0, p1, nullptr);
    CTri2* B = NewRecord(p1, p0, nullptr);
    A->n[0] = A->n[1] = A->n[2] = B;
    B->n[0] = B->n[1] = B->n[2] = A;
    return A;
}

CTri2* CTriangleMesh2::DelauneyBase3(CVertex2* p0, CVertex2* p1, CVertex2* p2)
{
    const double o = Orient(p0, p1, p2);
    // Three points on one line form a chain of two edges, each with a record per direction, linked
    // into the ring A, C, D, B. This relies on the points arriving in sorted order, so that p1
    // lies between the others.
    if (o == 0.0) {
        CTri2* A = NewRecord(p1, p0, nullptr);
        CTri2* B = NewRecord(p2, p1, nullptr);
        CTri2* C = NewRecord(p0, p1, nullptr);
        CTri2* D = NewRecord(p1, p2, nullptr);
        A->n[0] = C, A->n[1] = B, A->n[2] = C;
        B->n[0] = A, B->n[1] = D, B->n[2] = D;
        C->n[0] = D, C->n[1] = A, C->n[2] = A;
        D->n[0] = B, D->n[1] = C, D->n[2] = B;
        return A;
    }
    // Swapping makes the triangle positively oriented, which the circle test and the winding of
    // the faces depend on.
    if (o < 0) std::swap(p1, p2);
    CTri2* G1 = NewRecord(p2, p1, nullptr);
    CTri2* G2 = NewRecord(p0, p2, nullptr);
    CTri2* G3 = NewRecord(p1, p0, nullptr);
    CTri2* T = NewRecord(p0, p1, p2);
    G1->n[0] = G3, G1->n[1] = G2, G1->n[2] = T;
    G2->n[0] = G1, G2->n[1] = G3, G2->n[2] = T;
    G3->n[0] = G2, G3->n[1] = G1, G3->n[2] = T;
    // Neighbour i lies across from vertex i: G1 holds the edge p2-p1, opposite p0. DeleteEdge and
    // the merge rely on this numbering.
    T->n[0] = G1, T->n[1] = G2, T->n[2] = G3;
    return G1;
}

CTri2* CTriangleMesh2::DeleteEdge(CTri2* H, const CVertex2* keep)
{
    // Opens the triangle behind hull edge H. Both records are reused: with H running from a to b
    // and p the third corner, T becomes the hull edge a-p and H the edge p-b. Nothing is allocated
    // or freed, so pointers to H stay good. T must be a real triangle.
    CTri2* T = H->n[2];
    assert(T && T->IsReal());
    const int k = T->n[0] == H ? 0 : (T->n[1] == H ? 1 : 2);
    assert(T->n[k] == H);
    CVertex2* p = T->v[k];
    CVertex2* a = H->v[0];
    CVertex2* b = H->v[1];
    CTri2* h0 = H->n[0];
    CTri2* h1 = H->n[1];
    CTri2* c = T->n[(k + 2) % 3];   // across p-b
    CTri2* d = T->n[(k + 1) % 3];   // across a-p
    T->v[0] = a, T->v[1] = p, T->v[2] = nullptr;
    H->v[0] = p, H->v[1] = b, H->v[2] = nullptr;
    H->n[0] = h0, H->n[1] = T, H->n[2] = c;
    T->n[0] = H, T->n[1] = h1, T->n[2] = d;
    // Only these two links change from outside: the record before H now leads to T, and the one
    // across p-b now faces H. The records after H and across a-p already point to the right one.
    h1->ReplaceNeighbour(H, T);
    c->ReplaceNeighbour(T, H);
    // The caller gets whichever of the two new hull edges touches keep.
    if (H->v[1] == keep) return H;
    CTri2* Face1 = T;
    const CVertex2* BaseV = keep;
    assert((*Face1)[0]==BaseV);
    (void)Face1;
    (void)BaseV;
    return T;
}

// ---------------------------------------------------------------------------------------------
// Border trimming

bool CTriangleMesh2::IsThinBorderTriangle(CTri2* H, double limit)
{
    const CTri2* T = H->n[2];
    // A bare edge has no triangle behind it and stays.
    if (!T->IsReal()) return false;
    double ax = T->v[0]->x, ay = T->v[0]->y;
    double bx = T->v[1]->x, by = T->v[1]->y;
    double cx = T->v[2]->x, cy = T->v[2]->y;
    const double mx = (ax + bx + cx) / 3.0, my = (ay + by + cy) / 3.0;
    ax -= mx, ay -= my, bx -= mx, by -= my, cx -= mx, cy -= my;
    bx -= ax, by -= ay, cx -= ax, cy -= ay;
    const double cross = bx * cy - by * cx;
    const double perimeter = std::hypot(bx, by) + std::hypot(cx, cy) + std::hypot(bx - cx, by - cy);
    // Cross over perimeter is the radius of the inscribed circle, scaled here so that an
    // equilateral triangle yields its side length. The limit is thus a length, not a ratio: base
    // 10 and height 0.001 give about 0.0017, below 0.01.
    const double q = std::sqrt(3.0) * 2.0 * cross / perimeter;
    return q < limit;
}

void CTriangleMesh2::TrimEdges(CTri2* H, double limit)
{
    if (!H) return;
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass walks the hull backwards from H and stops at the record after H without
        // testing it. The second pass starts at that record and covers it, together with any edges
        // its own deletions expose.
        CTri2* stop = pass == 0 ? H->n[0] : H->n[1];
        if (H == stop) continue;
        do {
            while (IsThinBorderTriangle(H, limit)) DeleteEdge(H, H->v[1]);
            H = H->n[1];
        } while (H != stop);
    }
}

// ---------------------------------------------------------------------------------------------
// Merge step

CTri2* CTriangleMesh2::FindBaseEdge(CTri2*& L, CTri2*& R, int count)
{
    // Remember the record just left, so that on collinear points the walk does not step straight
    // back.
    CTri2* prevL = nullptr;
    CTri2* prevR = nullptr;
    // Every pass but the last moves a hull point; a walk never needs more passes than there are
    // hull records on both sides, so the search is cut off there.
    const long maxPasses = 2L * count + 8;
    for (long pass = 0; pass < maxPasses; ++pass) {
        bool moved = false;
        // A: left point, clockwise.
        {
            const double o = Orient(L->v[0], R->v[0], L->v[1]);
            // A neighbour on the positive side of the line from L to R always wins; one exactly on
            // the line wins only when it is nearer to the other side. The search thus ends on a
            // common tangent with the shortest possible edge, free of hull points in between. The
            // three steps below do the same for the other directions.
            if (o > 0 || (o == 0 && FartherThan(L->v[0], R->v[0], L->v[1], R->v[0]) && L->n[0] != prevL)) {
                prevL = L;
                L = L->n[0];
                moved = true;
            }
        }
        // B: left point, counterclockwise.
        {
            const CVertex2* w = L->n[1]->v[0];
            const double o = Orient(L->v[0], R->v[0], w);
            if (o > 0 || (o == 0 && FartherThan(L->v[0], R->v[0], w, R->v[0]) && L->n[1] != prevL)) {
                prevL = L;
                L = L->n[1];
                moved = true;
            }
        }
        // C: right point, clockwise.
        {
            const double o = Orient(L->v[0], R->v[0], R->v[1]);
            if (o > 0 || (o == 0 && FartherThan(R->v[0], L->v[0], R->v[1], L->v[0]) && R->n[0] != prevR)) {
                prevR = R;
                R = R->n[0];
                moved = true;
            }
        }
        // D: right point, counterclockwise.
        {
            const CVertex2* w = R->n[1]->v[0];
            const double o = Orient(L->v[0], R->v[0], w);
            if (o > 0 || (o == 0 && FartherThan(R->v[0], L->v[0], w, L->v[0]) && R->n[1] != prevR)) {
                prevR = R;
                R = R->n[1];
                moved = true;
            }
        }
        if (!moved) break;
    }
    // The tangent joins both hulls as record B, whose inner side stays null until the merge fills
    // it. R then steps back one record, so that L starts and R ends at the base edge.
    CTri2* B = NewRecord(L->v[0], R->v[0], nullptr);
    B->n[0] = R;
    B->n[1] = L->n[1];
    CTri2* oldR = R;
    R = R->n[1];
    L->n[1]->n[0] = B;
    oldR->n[1] = B;
    return B;
}

CTri2* CTriangleMesh2::DelauneyMerge(CTri2* left, CTri2* right, int count)
{
    if (!left || !right || DelauneyAborted) return nullptr;
    CTri2* L = left;
    CTri2* R = right;
    CTri2* B = FindBaseEdge(L, R, count);
    // A candidate counts only while it lies on the negative side of the base edge, where the gap
    // between the halves is still open. When neither does, the opposite tangent has been reached.
    bool lValid = Orient(L->v[0], R->v[1], L->v[1]) < 0;
    bool rValid = Orient(L->v[0], R->v[1], R->v[0]) < 0;
    while (lValid || rValid) {
        if (lValid) {
            CTri2* T = L->n[2];
            // If the circle of the triangle behind the candidate edge contains the base point of
            // the other half, that triangle is not Delaunay. Its edge is removed and its third
            // corner becomes the next candidate.
            while (T->IsReal() && InCircle4(T->v[0], T->v[1], T->v[2], R->v[1]) > 0) {
                L = DeleteEdge(L, L->v[0]);
                T = L->n[2];
            }
        }
        if (rValid) {
            CTri2* T = R->n[2];
            while (T->IsReal() && InCircle4(T->v[0], T->v[1], T->v[2], L->v[0]) > 0) {
                R = DeleteEdge(R, R->v[1]);
                T = R->n[2];
            }
        }
        // With two candidates the left one is taken unless the right one lies strictly inside the
        // circle through the base edge and the left one. A tie goes to the left.
        const bool takeLeft = lValid && (!rValid || InCircle4(R->v[1], L->v[0], L->v[1], R->v[0]) <= 0);
        if (takeLeft) {
            // The hull edge becomes a triangle simply by getting a third vertex. Its open side is
            // set to null and becomes the new base, so a single null slot marks where the next
            // triangle attaches.
            L->v[2] = R->v[1];
            L->n[1] = B;
            B->ReplaceNeighbour(nullptr, L);
            B = L;
            L = L->n[0];
            B->n[0] = nullptr;
        } else {
            R->v[2] = L->v[0];
            R->n[0] = B;
            B->ReplaceNeighbour(nullptr, R);
            B = R;
            R = R->n[1];
            B->n[1] = nullptr;
        }
        lValid = Orient(L->v[0], R->v[1], L->v[1]) < 0;
        rValid = Orient(L->v[0], R->v[1], R->v[0]) < 0;
    }
    // Closes the merged hull with the second tangent, facing the last base edge.
    CTri2* F = NewRecord(R->v[1], L->v[0], nullptr);
    F->n[0] = L;
    F->n[1] = R;
    F->n[2] = B;
    B->ReplaceNeighbour(nullptr, F);
    L->n[1] = F;
    R->n[0] = F;
    return F;
}

// ---------------------------------------------------------------------------------------------

void MakePlaneBasis(CVec3 N, CVec3& u, CVec3& v)
{
    N.Normalize();
    const double x2 = N.x * N.x, y2 = N.y * N.y, z2 = N.z * N.z;
    // Dropping the smallest component keeps the vector well away from zero length. N = (0, 0, 1)
    // gives u = (0, -1, 0) and v = (1, 0, 0), and u, v, N are right-handed, so positive triangles
    // in the plane face along N.
    const double m = std::min(x2, std::min(y2, z2));
    if (x2 == m) u = CVec3(0.0, -N.z, N.y);
    else if (y2 == m) u = CVec3(-N.z, 0.0, N.x);
    else u = CVec3(-N.y, N.x, 0.0);
    u.Normalize();
    v = CrossProduct(N, u);
    v.Normalize();
}

// ---------------------------------------------------------------------------------------------
// The mesh around the triangulation: projection in, faces out.

int Delauney2DTriangulate(CTriangleMesh& mesh, const CVec3& direction, int extra)
{
    try {
        StartProgress("Reserving memory...", 1);
        DispatchPendingMessages();
        CTriangleMesh2 ws;
        DelauneyPredicates.robust = RegGetBool("Triangulation.Robust", false);

        const CVec3 N = Dot(direction, direction) == 0.0 ? CVec3(0.0, 0.0, 1.0) : -direction;
        CVec3 u, v;
        MakePlaneBasis(N, u, v);

        const int n = mesh.VertexCount();
        ws.points.Reserve(n);
        // The divide step creates two records for two points, four for three and two per merge,
        // which adds up to 2n - 2 for n distinct points; the reserve covers that.
        const int records = static_cast<int>(2.05 * n);
        ws.triangles.Reserve(records);
        ws.triangles.Reserve(records + extra);

        StartProgress("Initializing Delauney...", n);
        const int step = n / 50 + 1;
        double M = 0.0;
        for (int i = n - 1, count = 1; i >= 0; --i, ++count) {
            // Stopping here or during the triangulation leaves the mesh's faces as they were,
            // since they are replaced only after success.
            if (count % step == 0 && StepProgress(count)) {
                EndProgress();
                return 1;
            }
            const CVec3& p = mesh.GetVertex(i)->GetPos();
            const CVertex2 q(Dot(u, p), Dot(v, p), i);
            ws.points.PushBack(q);
            M = std::max(M, std::max(std::fabs(q.x), std::fabs(q.y)));
        }
        EndProgress();
        DelauneyPredicates.maxAbs = M;

        StartProgress(DelauneyPredicates.robust ? "Robust Delauney 2D triangulation..." : "Delauney 2D triangulation...",
                      2 * n);
        DispatchPendingMessages();
        if (ws.Triangulate()) {
            EndProgress();
            return 1;
        }

        mesh.m_Faces.Clear();
        // Trimmed triangles have turned into hull records, so this test leaves them out too.
        for (const CTri2& t : ws.triangles)
            if (!t.IsHull()) mesh.m_Faces.PushBack(CFace3(t.v[0]->index, t.v[1]->index, t.v[2]->index));
        // The old face lists hold indices into the face array that was just replaced.
        for (CVertex& vx : mesh.m_Vertices) vx.ClearFaces();
        mesh.SetStateFlag(0);
        EndProgress();
        mesh.UpdateTriangleList();
        if (DelauneyShowShaded) DelauneyShowShaded();
        mesh.UpdateDerivedData();
        return 0;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory("during the triangulation");
    }
}

}   // namespace PlanarGeometry
