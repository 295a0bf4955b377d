#pragma once
// Shared pieces of the compensation tests: a bust-like mesh around the turning axis, the exact
// distance from a point to a triangle, dense samples of a mesh, and the independent check that
// no mesh point lies inside a tool placed at a compensated point.

#include "TriMesh/CTriangleMesh.h"
#include "tests/support/MeshBuilders.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace comptest {

constexpr double kPi = 3.14159265358979323846;

// A closed relief around the Z axis: radius r(theta, z) over theta in [0, 2 pi) and z in
// [0, height], nt x nz quads (2 nt nz faces): a head-like body with a nose, ears and a neck.
inline double BustRadius(double t, double z, double height)
{
    const double u = z / height;
    double r = 40.0 + 18.0 * std::sin(kPi * u) + 4.0 * std::sin(3.0 * t) * std::cos(5.0 * u);
    auto bump = [](double dt, double dz, double w, double a) {
        dt = std::remainder(dt, 2.0 * kPi);
        return a * std::exp(-(dt * dt * 400.0 + dz * dz) / (w * w));
    };
    r += bump(t, z - 0.6 * height, 12.0, 9.0);                // nose
    r += bump(t - kPi / 2, z - 0.62 * height, 10.0, 5.0);     // ear
    r += bump(t + kPi / 2, z - 0.62 * height, 10.0, 5.0);     // ear
    r -= 10.0 * std::exp(-((u - 0.15) * (u - 0.15)) / 0.004); // neck
    return r;
}

// A surface around the Z axis with radius r(theta, z), theta in [0, 2 pi), z in [0, height]:
// nt x nz quads of a height field wrapped around the axis (vertex columns at theta = 2 pi i / nt).
inline void BuildRadial(CTriangleMesh& mesh, int nt, int nz, double height,
                        const std::function<double(double, double)>& r)
{
    BuildHeightField(mesh, CVec3(0, 0, 0), nt, nz, 2.0 * kPi / nt, height / nz, r, false);
    for (int v = 0; v < mesh.VertexCount(); ++v) {
        const CVec3 p = mesh.GetVertexPos(v);
        mesh.SetVertexPos(v, CVec3(p.z * std::cos(p.x), p.z * std::sin(p.x), p.y));
    }
    mesh.UpdateTriangleList();
    mesh.UpdateDerivedData();
}

inline void BuildBust(CTriangleMesh& mesh, int nt, int nz, double height)
{
    BuildRadial(mesh, nt, nz, height, [height](double t, double z) { return BustRadius(t, z, height); });
}

inline CVec3 Sub(const CVec3& a, const CVec3& b) { return CVec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline double Dot3(const CVec3& a, const CVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Exact distance from p to triangle abc (closest point by regions).
inline double PointTriangleDistance(const CVec3& p, const CVec3& a, const CVec3& b, const CVec3& c)
{
    const CVec3 ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    auto dist = [&](const CVec3& q) { return Sub(p, q).Length(); };
    const double d1 = Dot3(ab, ap), d2 = Dot3(ac, ap);
    if (d1 <= 0 && d2 <= 0) return dist(a);
    const CVec3 bp = Sub(p, b);
    const double d3 = Dot3(ab, bp), d4 = Dot3(ac, bp);
    if (d3 >= 0 && d4 <= d3) return dist(b);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        const double v = d1 / (d1 - d3);
        return dist(CVec3(a.x + v * ab.x, a.y + v * ab.y, a.z + v * ab.z));
    }
    const CVec3 cp = Sub(p, c);
    const double d5 = Dot3(ab, cp), d6 = Dot3(ac, cp);
    if (d6 >= 0 && d5 <= d6) return dist(c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const double w = d2 / (d2 - d6);
        return dist(CVec3(a.x + w * ac.x, a.y + w * ac.y, a.z + w * ac.z));
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return dist(CVec3(b.x + w * (c.x - b.x), b.y + w * (c.y - b.y), b.z + w * (c.z - b.z)));
    }
    const double den = 1.0 / (va + vb + vc);
    const double v = vb * den, w = vc * den;
    return dist(CVec3(a.x + ab.x * v + ac.x * w, a.y + ab.y * v + ac.y * w, a.z + ab.z * v + ac.z * w));
}

inline CVec3 Placed(const CTriangleMesh& mesh, int f, int c)
{
    return mesh.TransformPoint(mesh.GetFaceVertexPos(f, c));
}

// Distance from p to the nearest face of the mesh.
inline double MeshDistance(const CTriangleMesh& mesh, const CVec3& p)
{
    double best = 1e300;
    for (int f = 0; f < mesh.FaceCount(); ++f)
        best = std::min(best, PointTriangleDistance(p, Placed(mesh, f, 0), Placed(mesh, f, 1), Placed(mesh, f, 2)));
    return best;
}

// Points on every face: a barycentric grid of step 1/m (corners and edges included).
inline std::vector<CVec3> SampleMesh(const CTriangleMesh& mesh, int m)
{
    std::vector<CVec3> out;
    for (int f = 0; f < mesh.FaceCount(); ++f) {
        const CVec3 a = Placed(mesh, f, 0), b = Placed(mesh, f, 1), c = Placed(mesh, f, 2);
        for (int i = 0; i <= m; ++i)
            for (int j = 0; i + j <= m; ++j) {
                const double u = double(i) / m, v = double(j) / m, w = 1.0 - u - v;
                out.emplace_back(w * a.x + u * b.x + v * c.x, w * a.y + u * b.y + v * c.y, w * a.z + u * b.z + v * c.z);
            }
    }
    return out;
}

// A tool as a height over the distance from its axis: piecewise linear through the outline
// points (r_i, h_i), no cutter beyond the last radius.
struct Outline {
    std::vector<double> r, h;
    double Reach() const { return r.back(); }
    double Height(double d) const
    {
        if (d <= r.front()) return h.front();
        for (std::size_t i = 0; i + 1 < r.size(); ++i)
            if (d <= r[i + 1]) {
                const double dr = r[i + 1] - r[i];
                return dr > 0 ? h[i] + (d - r[i]) / dr * (h[i + 1] - h[i]) : std::max(h[i], h[i + 1]);
            }
        return 1e300;
    }
};

// How deep the tool (tip at radius R on the ray at angle V, height Z) reaches into the samples:
// the largest c - H(d) over the samples within reach; negative when none is inside. nearest:
// the smallest clearance H(d) - c met (how close the tool comes).
struct Penetration {
    double deepest = -1e300;
    double nearest = 1e300;
};
inline Penetration ToolPenetration(const std::vector<CVec3>& samples, const Outline& tool, double V, double R, double Z)
{
    Penetration p;
    const double s = std::sin(V), c = std::cos(V), reach = tool.Reach();
    for (const CVec3& q : samples) {
        const double b = q.z - Z;
        if (b <= -reach || b >= reach) continue;
        const double a = q.x * s - q.y * c;
        if (a <= -reach || a >= reach) continue;
        const double d = std::sqrt(a * a + b * b);
        if (d >= reach) continue;
        const double rad = q.x * c + q.y * s - R;
        const double clearance = tool.Height(d) - rad;
        p.deepest = std::max(p.deepest, -clearance);
        p.nearest = std::min(p.nearest, clearance);
    }
    return p;
}

} // namespace comptest
