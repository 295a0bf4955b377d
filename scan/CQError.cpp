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

