/*
 * Finds how far in a tilted disc blade of finite thickness can go at a rotation V and axial
 * position Z before it meets the mesh, the supports or, when asked, a box held above its tip.
 * Set-up turns the tool settings into reaches and keeps the mesh pointer, the build fills the
 * search structure from these, and the radius query reads the result. A query starts at the stop
 * radius and lets faces, supports and the box raise it in turn. Set-up is ignored while the
 * structure is built, so a new tool or mesh needs free, set-up and build in that order.
 */
#include "lathe/Hcylsawtcomp.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "lathe/Clipdiverse.h"
#include "lathe/Cnc.h"
#include "lathe/Hcyltcomp.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr double kPi = 3.14159265358979323846;

SAW_GEOMETRY g_Saw{};
const CTriangleMesh* g_Mesh = nullptr;
// Copied at set-up, so a later SetCompSupports has no effect here until the next set-up that takes
// hold.
COMP_SUPPORT g_Supports[2];
int g_SupportCount = 0;
CCylSearchBuckets g_Buckets;

struct PT {
    double x, c; // along the blade, radial
};

// The point of edge UQ where the turned axial coordinate is y.
inline PT Cut(const CVec3& U, const CVec3& Q, double y)
{
    // x holds a', y holds b', z holds c of the turned corners.
    const double t = (y - U.y) / (Q.y - U.y);
    // The caller must pass corners on different sides of y; equal y values would divide by zero.
    return PT{U.x + (Q.x - U.x) * t, U.z + (Q.z - U.z) * t};
}

} // namespace

SAW_GEOMETRY SawGeometry() { return g_Saw; }
const CCylSearchBuckets& SawBuckets() { return g_Buckets; }
bool CylSawCompBuilt() { return g_Buckets.Built(); }

int SetupCylSawComp(double W, double Rs, const Cnc& tool, const CTriangleMesh* mesh)
{
    // The built lists fit one set of reaches. Changing the geometry under them could hide faces
    // the new blade can touch.
    if (g_Buckets.Built()) return 0;
    SAW_GEOMETRY g{};
    g.W = W;
    g.Rs = Rs;
    g.stop = tool.stopRadius;
    g.beta = tool.sawAngle * kPi / 180.0;
    g.cosb = std::cos(g.beta);
    g.sinb = std::sin(g.beta);
    // Absolute values keep the reaches positive for negative tilts and tilts above 90 degrees.
    const double as = std::fabs(g.sinb), ac = std::fabs(g.cosb);
    // Projects the tilted blade on both axes. With Rs = 50, W = 4 and tilt 0 this gives 4 axially
    // and 50 laterally; at 90 degrees the two change places. The full W is used, so these tests
    // are wider than the half thickness that can touch.
    g.axialReach = as * Rs + ac * W;
    g.lateralReach = ac * Rs + as * W;
    g.gouge = tool.gougeCheck != 0;
    // The box is not turned with the blade. Any tilt other than zero just exchanges which of its
    // sides lies along the axis.
    if (g.beta != 0.0) {
        g.gougeLateral = tool.gougeWidth / 2.0;
        g.gougeAxial = tool.gougeLength / 2.0;
    } else {
        g.gougeLateral = tool.gougeLength / 2.0;
        g.gougeAxial = tool.gougeWidth / 2.0;
    }
    g.gougeHeight = tool.gougeHeight;
    // The blade's own extent in the search structure: along the axis and across it.
    double ra = as * Rs + ac * W / 2.0;
    double rl = ac * Rs + as * W / 2.0;
    if (g.gouge) {
        // The structure must reach as far as the blade as well as the box, whichever is larger.
        ra = std::max(ra, g.gougeAxial);
        rl = std::max(rl, g.gougeLateral);
    }
    g.bucketAxial = ra;
    g.bucketLateral = rl;
    g.sliceHeight = 2.0 * ra;
    g_Saw = g;
    // Not owned. The mesh must live until the build, which copies the face corners; the queries
    // read those copies.
    g_Mesh = mesh;
    g_SupportCount = PendingCompSupports(g_Supports);
    return 0;
}

int BuildSawSearchBuckets()
{
    if (g_Buckets.Built()) return 0;
    if (!g_Mesh) return 1;
    double floorRadius = g_Saw.stop;
    // Matters for a negative gouge height: the box bottom then starts below the stop radius, and
    // faces down to that level must stay in the lists.
    if (g_Saw.gouge) floorRadius = std::min(floorRadius, g_Saw.stop + g_Saw.gougeHeight);
    try {
        // The last argument keeps faces perpendicular to the turning axis, which the milling
        // search leaves out.
        return g_Buckets.Build(*g_Mesh, g_Saw.sliceHeight, g_Saw.bucketAxial, g_Saw.bucketLateral, floorRadius,
                               false);
    } catch (const std::bad_alloc&) {
        // The exception may leave the progress display open and the lists half filled. Both are
        // cleared, so the structure counts as not built.
        EndProgress();
        g_Buckets.Free();
        ErrorMessage("Not enough memory, sorry");
        return 2;
    }
}

void FreeCylSawComp()
{
    // The geometry values stay, but without a mesh a build returns 1 until set-up has run again.
    g_Buckets.Free();
    g_Mesh = nullptr;
    g_SupportCount = 0;
}

double DiscSegmentContact(double Rs, double x1, double c1, double x2, double c2)
{
    double u = x1, w = c1, v = x2, s = c2;
    if (x2 < x1) {
        u = x2;
        w = c2;
        v = x1;
        s = c1;
    }
    // Beyond this test one end has x above -(Rs - 0.001) and the other below Rs - 0.001, which
    // keeps the square roots below real.
    if (0.001 - Rs >= v || Rs - 0.001 <= u) return COMP_NO_CONTACT;
    const double L = std::sqrt((v - u) * (v - u) + (s - w) * (s - w));
    // H is where the disc's rim has the slope of the segment. For Rs = 50 and a segment from (0,
    // 0) to (40, 30), L = 50 and H = 30; the last return gives -2500 / 40 = -62.5, which equals
    // -40 - 22.5 at x = 30.
    const double H = Rs * (s - w) / L;
    if (H < u) return -std::sqrt(Rs * Rs - u * u) - w;
    // A segment steeper than the rim touches at an end. The narrow-width test also catches a
    // segment shrunk to a point, where H is not a number, and keeps the last division away from a
    // tiny v - u.
    if (H > v || v - 0.001 < u) return -std::sqrt(Rs * Rs - v * v) - s;
    return ((s - w) * u - (v - u) * w - Rs * L) / (v - u);
}

double SawTriangleContact(const CVec3& A0, const CVec3& B0, const CVec3& C0)
{
    const double cb = g_Saw.cosb, sb = g_Saw.sinb, Rs = g_Saw.Rs;
    // Turned corners: x = a', y = b', z = c.
    CVec3 A(cb * A0.x + sb * A0.y, -sb * A0.x + cb * A0.y, A0.z);
    CVec3 B(cb * B0.x + sb * B0.y, -sb * B0.x + cb * B0.y, B0.z);
    CVec3 C(cb * C0.x + sb * C0.y, -sb * C0.x + cb * C0.y, C0.z);
    // Three swaps sort the corners by their place across the blade, so the clipping below has few
    // cases to tell apart.
    if (A.y > B.y) std::swap(A, B);
    if (B.y > C.y) std::swap(B, C);
    if (A.y > B.y) std::swap(A, B);
    const double h = g_Saw.W / 2.0;
    if (A.y > h || C.y < -h) return COMP_NO_CONTACT;

    // Cutting a triangle by two parallel planes leaves at most five corners.
    PT p[6];
    int n = 0;
    auto put = [&](const PT& q) { p[n++] = q; };
    auto corner = [](const CVec3& X) { return PT{X.x, X.z}; };
    // The tail from B on: B, then either the two top cuts or C.
    auto fromB = [&]() {
        put(corner(B));
        if (C.y > h) {
            put(Cut(B, C, h));
            put(Cut(C, A, h));
        } else {
            put(corner(C));
        }
    };
    // Corners are put in order round the clipped face, so neighbours in p share an edge. Each cut
    // is made on an edge whose ends lie on different sides of the plane, which keeps the divisor
    // in Cut from being zero.
    if (A.y < -h) {
        put(Cut(C, A, -h));
        if (B.y < -h) {
            put(Cut(B, C, -h));
            if (C.y > h) {
                put(Cut(B, C, h));
                put(Cut(C, A, h));
            } else {
                put(corner(C));
            }
        } else {
            put(Cut(A, B, -h));
            if (B.y > h) {
                put(Cut(A, B, h));
                put(Cut(C, A, h));
            } else {
                fromB();
            }
        }
    } else {
        put(corner(A));
        if (B.y > h) {
            put(Cut(A, B, h));
            put(Cut(C, A, h));
        } else {
            fromB();
        }
    }
    // The edge from the last corner back to the first starts the minimum. The inside needs no
    // test, because at a given x the value falls as c rises, so the lowest one lies on the
    // outline.
    double e = DiscSegmentContact(Rs, p[n - 1].x, p[n - 1].c, p[0].x, p[0].c);
    for (int i = 0; i + 1 < n; ++i) {
        const double v = DiscSegmentContact(Rs, p[i].x, p[i].c, p[i + 1].x, p[i + 1].c);
        if (v < e) e = v;
    }
    // Moves the reference from the blade's centre to its tip; the negated result is the lowest tip
    // radius that clears the face. With Rs = 50, an edge at c = 20 from x = -10 to 10 gives -70 +
    // 50 = -20, so the tip stops at 20.
    return e + Rs;
}

bool PointInTriangle(const CVec3& A, const CVec3& B, const CVec3& C, const CVec3& n, const CVec3& X)
{
    // Dropping the axis with the largest normal component projects the triangle at its widest. X
    // must already lie in the plane, since its distance from it is not checked.
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    int i, j;
    if (ax > ay && ax > az) {
        i = 1;
        j = 2;
    } else if (ay > ax && ay > az) {
        i = 0;
        j = 2;
    } else {
        i = 0;
        j = 1;
    }
    const double e1i = B[i] - A[i], e1j = B[j] - A[j];
    const double e2i = C[i] - A[i], e2j = C[j] - A[j];
    const double di = X[i] - A[i], dj = X[j] - A[j];
    double k, l;
    // Solves X = A + l (B - A) + k (C - A). For A (0, 0), B (4, 0), C (0, 4) and X (1, 2), k = 0.5
    // and l = 0.25, so X is inside. A nearly zero e1i cannot serve as divisor, so the other branch
    // takes k from e2i instead.
    if (std::fabs(e1i) > 1e-8) {
        const double den = e1i * e2j - e2i * e1j;
        if (den == 0.0) return false;
        k = (e1i * dj - e1j * di) / den;
        if (k < 0.0 || k > 1.0) return false;
        l = (di - e2i * k) / e1i;
    } else {
        if (e2i == 0.0) return false;
        k = di / e2i;
        if (k < 0.0 || k > 1.0 || e1j == 0.0) return false;
        l = (dj - e2j * k) / e1j;
    }
    return l >= 0.0 && k >= 0.0 && l + k <= 1.0;
}

double SawGougeRadius(const int32_t* it, const int32_t* end, double V, double Z, double rho)
{
    const double H = g_Saw.gougeHeight;
    const double gl = g_Saw.gougeLateral, ga = g_Saw.gougeAxial;
    const double zlo = Z - ga, zhi = Z + ga;
    const double sV = std::sin(V), cV = std::cos(V);
    const COMP_FACE* faces = g_Buckets.Faces();
    // p is the radius of the box's bottom. With rho = 20 and H = 5 it starts at 25; a face
    // reaching 28 inside the box lifts it to 28, and 23 is returned.
    double p = rho + H;
    for (; it != end; ++it) {
        const COMP_FACE& F = faces[*it];
        const double* z = F.z;
        if (!(z[0] > zlo || z[1] > zlo || z[2] > zlo)) continue;
        if (z[0] >= zhi && z[1] >= zhi && z[2] >= zhi) continue;
        double a[3], c[3];
        for (int k = 0; k < 3; ++k) {
            a[k] = F.x[k] * sV - F.y[k] * cV;
            c[k] = F.x[k] * cV + F.y[k] * sV;
        }
        if (!(a[0] > -gl || a[1] > -gl || a[2] > -gl)) continue;
        if (a[0] >= gl && a[1] >= gl && a[2] >= gl) continue;
        if (!(c[0] > p || c[1] > p || c[2] > p)) continue;
        const double M = std::max({c[0], c[1], c[2]});
        bool in[3];
        for (int k = 0; k < 3; ++k) in[k] = a[k] >= -gl && a[k] <= gl && z[k] >= zlo && z[k] <= zhi;
        // When the highest corner is inside the rectangle, no other point of the face can beat it.
        // Comparing with == is exact because M is a copy of one of the c values.
        if ((in[0] && in[1] && in[2]) || (in[0] && c[0] == M) || (in[1] && c[1] == M) || (in[2] && c[2] == M)) {
            if (M > p) p = M;
            continue;
        }
        const CVec3 P0(a[0], z[0], c[0]), P1(a[1], z[1], c[1]), P2(a[2], z[2], c[2]);
        double m = SegmentMaxHeightInRect(-gl, zlo, gl, zhi, P0, P1);
        m = std::max(m, SegmentMaxHeightInRect(-gl, zlo, gl, zhi, P1, P2));
        m = std::max(m, SegmentMaxHeightInRect(-gl, zlo, gl, zhi, P2, P0));
        if (m > p) p = m;
        // The face's plane over the rectangle's corners, where they lie in the face.
        const double ux = P1.x - P0.x, uy = P1.y - P0.y, uz = P1.z - P0.z;
        const double vx = P2.x - P0.x, vy = P2.y - P0.y, vz = P2.z - P0.z;
        const CVec3 n(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx);
        // A face parallel to the radial direction projects to a line, and its edges have already
        // covered it. For other faces the highest point over the rectangle is a corner, an edge
        // point or a point above a rectangle corner, so these three tests are enough.
        if (n.z != 0.0) {
            const double rx[4] = {-gl, gl, gl, -gl};
            const double ry[4] = {zlo, zlo, zhi, zhi};
            double best = CLIP_NOTHING;
            for (int k = 0; k < 4; ++k) {
                const double h = P0.z - (n.x * (rx[k] - P0.x) + n.y * (ry[k] - P0.y)) / n.z;
                const CVec3 X(rx[k], ry[k], h);
                const double v = PointInTriangle(P0, P1, P2, n, X) ? h : CLIP_NOTHING;
                if (v > best) best = v;
            }
            if (best > p) p = best;
        }
    }
    return p - H;
}

double CylSawCompRadius(double V, double Z)
{
    double rho = g_Saw.stop;
    const double ar = g_Saw.axialReach, lr = g_Saw.lateralReach;
    const double sV = std::sin(V), cV = std::cos(V);
    const int32_t* begin;
    const int32_t* end;
    // The same range serves the gouge check later, so it must span the longer of the two reaches.
    // Before the build it is empty.
    g_Buckets.Window(V, Z, g_Saw.gouge ? std::max(ar, g_Saw.gougeAxial) : ar, begin, end);
    const COMP_FACE* faces = g_Buckets.Faces();
    for (const int32_t* it = begin; it != end; ++it) {
        const COMP_FACE& F = faces[*it];
        const double b0 = F.z[0] - Z, b1 = F.z[1] - Z, b2 = F.z[2] - Z;
        if (b0 <= -ar && b1 <= -ar && b2 <= -ar) continue;
        if (b0 >= ar && b1 >= ar && b2 >= ar) continue;
        const double a0 = F.x[0] * sV - F.y[0] * cV;
        const double a1 = F.x[1] * sV - F.y[1] * cV;
        const double a2 = F.x[2] * sV - F.y[2] * cV;
        if (a0 <= -lr && a1 <= -lr && a2 <= -lr) continue;
        if (a0 >= lr && a1 >= lr && a2 >= lr) continue;
        const double c0 = F.x[0] * cV + F.y[0] * sV;
        const double c1 = F.x[1] * cV + F.y[1] * sV;
        const double c2 = F.x[2] * cV + F.y[2] * sV;
        // A face cannot push the tip above its own highest corner, so one that lies wholly at or
        // below rho is left out before the costly contact.
        if (c0 > rho || c1 > rho || c2 > rho) {
            const double v = -SawTriangleContact(CVec3(a0, b0, c0), CVec3(a1, b1, c1), CVec3(a2, b2, c2));
            if (v > rho) rho = v;
        }
    }
    for (int k = 0; k < g_SupportCount; ++k) {
        const COMP_SUPPORT& S = g_Supports[k];
        // Supports are already given in the tool frame: only Z is taken off, and V plays no part.
        const double v = -SawTriangleContact(CVec3(S.a.x, S.a.y - Z, S.a.z), CVec3(S.b.x, S.b.y - Z, S.b.z),
                                             CVec3(S.c.x, S.c.y - Z, S.c.z));
        if (v > rho) rho = v;
    }
    // Runs last because the box stands on the radius the blade and supports have settled. Supports
    // themselves are not tested against the box.
    if (g_Saw.gouge) rho = SawGougeRadius(begin, end, V, Z, rho);
    return rho;
}
