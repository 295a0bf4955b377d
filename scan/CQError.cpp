#include "scan/CQError.h"

#include <cmath>

CQError::CQError(const CVec3& p0, const CVec3& p1, const CVec3& p2) : CQError(TrianglePlane(p0, p1, p2)) {}

CQError::CQError(const CVec3& p0, const CVec3& p1, const CVec3& p2, double weight) : CQError()
{
    CVec3 e = p1 - p0;
    const double el = e.Length();
    if (!(el > 0.0)) return;   // zero-length edge
    e /= el;
    const CVec3 w = p2 - p0;
    CVec3 m = w - e * Dot(e, w);
    const double ml = m.Length();
    // p2 on the edge's line: what is left of w is rounding noise and has no direction.
    if (!(ml > 1e-12 * w.Length())) return;
    m /= ml;
    SetOuterProduct(m.x, m.y, m.z, -Dot(m, p0), weight);
}

double CQError::Determinant() const
{
    const double* q = m_Q;
    const double a11 = q[0], a12 = q[1], a13 = q[2], a22 = q[4], a23 = q[5], a33 = q[7];
    return a11 * (a22 * a33 - a23 * a23) - a12 * (a12 * a33 - a23 * a13) +
           a13 * (a12 * a23 - a22 * a13);
}

bool CQError::OptimalPoint(CVec3& p) const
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

double CQError::ChooseCollapsePoint(const CVec3& q1, const CVec3& q2, CVec3& p) const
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
