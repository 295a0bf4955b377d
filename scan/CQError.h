#pragma once
// CQError: the quadric of the quadric-error decimation. A symmetric 4 x 4 matrix Q kept as its
// upper triangle, row by row, in ten doubles: a2, ab, ac, ad, b2, bc, bd, c2, cd, d2. The error
// of a point p = (x, y, z) is (x, y, z, 1) Q (x, y, z, 1)^T. For the plane n.p + d = 0 with a
// unit normal n the quadric (n, d)(n, d)^T gives the squared distance from the plane; sums of
// such quadrics give sums of weighted squared distances.

#include "TriMesh/CVec3.h"

// The plane of a triangle as its plane quadric is made from it: the unit normal n, the offset
// d = -n.p0 and the weight w (the triangle's area). All zero for a triangle without area.
struct CQPlane {
    double nx, ny, nz, d, w;
};

class CQError {
public:
    // a2, ab, ac, ad, b2, bc, bd, c2, cd, d2
    double m_Q[10];

    // The zero quadric.
    CQError() : m_Q{0, 0, 0, 0, 0, 0, 0, 0, 0, 0} {}
    // Plane quadric of the triangle p0 p1 p2, weighted by its area; zero for a zero-area triangle.
    CQError(const CVec3& p0, const CVec3& p1, const CVec3& p2);
    // The plane CQError(p0, p1, p2) is made of.
    static CQPlane TrianglePlane(const CVec3& p0, const CVec3& p1, const CVec3& p2)
    {
        CVec3 n = CrossProduct(p1 - p0, p2 - p0);
        const double len = n.Length();
        if (!(len > 0.0)) return {0.0, 0.0, 0.0, 0.0, 0.0};   // zero area (or not a number): adds nothing
        const double area = 0.5 * len;
        n /= len;
        return {n.x, n.y, n.z, -Dot(n, p0), area};
    }
    // w (n, d)(n, d)^T of the plane: CQError(TrianglePlane(p0, p1, p2)) equals CQError(p0, p1, p2).
    explicit CQError(const CQPlane& pl) { SetOuterProduct(pl.nx, pl.ny, pl.nz, pl.d, pl.w); }
    // Border quadric of the edge p0 p1 of the triangle p0 p1 p2: the plane through the edge at
    // right angles to the triangle, times weight. Zero for a zero-length edge or when p2 lies on
    // the edge's line.
    CQError(const CVec3& p0, const CVec3& p1, const CVec3& p2, double weight);

    CQError& operator+=(const CQError& o)
    {
        for (int i = 0; i < 10; ++i) m_Q[i] += o.m_Q[i];
        return *this;
    }
    friend CQError operator+(const CQError& a, const CQError& b)
    {
        CQError r;
        for (int i = 0; i < 10; ++i) r.m_Q[i] = a.m_Q[i] + b.m_Q[i];
        return r;
    }

    // The error of p.
    double Evaluate(const CVec3& p) const
    {
        const double* q = m_Q;
        const double x = p.x, y = p.y, z = p.z;
        return q[0] * x * x + 2.0 * q[1] * x * y + 2.0 * q[2] * x * z + 2.0 * q[3] * x +
               q[4] * y * y + 2.0 * q[5] * y * z + 2.0 * q[6] * y + q[7] * z * z + 2.0 * q[8] * z +
               q[9];
    }
    // Determinant of the upper-left 3 x 3 block.
    inline double Determinant() const;
    // The point of least error: solves the 3 x 3 block A p = -(ad, bd, cd) by elimination in the
    // order x, y, z without row exchanges. False (p untouched) when the determinant is below
    // 1e-10 or a pivot is exactly 0.
    inline bool OptimalPoint(CVec3& p) const;
    // The collapse point of an edge q1 q2 under this quadric: the optimal point when there is
    // one, else the end with the smaller error (q1 on a tie). Returns the error of the point.
    inline double ChooseCollapsePoint(const CVec3& q1, const CVec3& q2, CVec3& p) const;

private:
    // Q := w (n, d)(n, d)^T
    void SetOuterProduct(double nx, double ny, double nz, double d, double w)
    {
        m_Q[0] = w * nx * nx;
        m_Q[1] = w * nx * ny;
        m_Q[2] = w * nx * nz;
        m_Q[3] = w * nx * d;
        m_Q[4] = w * ny * ny;
        m_Q[5] = w * ny * nz;
        m_Q[6] = w * ny * d;
        m_Q[7] = w * nz * nz;
        m_Q[8] = w * nz * d;
        m_Q[9] = w * d * d;
    }
};

inline double CQError::Determinant() const
{
    const double* q = m_Q;
    const double a11 = q[0], a12 = q[1], a13 = q[2], a22 = q[4], a23 = q[5], a33 = q[7];
    return a11 * (a22 * a33 - a23 * a23) - a12 * (a12 * a33 - a23 * a13) +
           a13 * (a12 * a23 - a22 * a13);
}

inline bool CQError::OptimalPoint(CVec3& p) const
{
    if (!(Determinant() >= 1e-10)) return false;
    const double* q = m_Q;
    const double a11 = q[0], a12 = q[1], a13 = q[2], a22 = q[4], a23 = q[5], a33 = q[7];
    const double r1 = -q[3], r2 = -q[6], r3 = -q[8];
    if (a11 == 0.0) return false;
    // Eliminate x from rows 2 and 3.
    const double m2 = a12 / a11, m3 = a13 / a11;
    const double b22 = a22 - m2 * a12, b23 = a23 - m2 * a13, s2 = r2 - m2 * r1;
    const double b32 = a23 - m3 * a12, b33 = a33 - m3 * a13, s3 = r3 - m3 * r1;
    if (b22 == 0.0) return false;
    // Eliminate y from row 3.
    const double m32 = b32 / b22;
    const double c33 = b33 - m32 * b23, t3 = s3 - m32 * s2;
    if (c33 == 0.0) return false;
    const double z = t3 / c33;
    const double y = (s2 - b23 * z) / b22;
    const double x = (r1 - a12 * y - a13 * z) / a11;
    p.Set(x, y, z);
    return true;
}

inline double CQError::ChooseCollapsePoint(const CVec3& q1, const CVec3& q2, CVec3& p) const
{
    if (OptimalPoint(p)) return Evaluate(p);
    const double e1 = Evaluate(q1);
    const double e2 = Evaluate(q2);
    if (e2 < e1) {
        p = q2;
        return e2;
    }
    p = q1;
    return e1;
}
