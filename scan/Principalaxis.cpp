/*
 * Weights the corner mean of each placed face by its area, divides the sums by the total area and
 * hands the placement, shifted by the negated result, to ChangePlacement.
 */
#include "scan/Principalaxis.h"

#include "TriMesh/CTriangleMesh.h"
#include "TriMesh/Matrixop.h"

#include <cmath>

int CenterOnPrincipalAxis(CTriangleMesh* mesh, const MeshChangeHook& beforeChange)
{
    if (!mesh) return 1;
    // The hook runs here too, so a caller gets its undo copy even when nothing moves.
    const auto unmoved = [&] {
        if (beforeChange) beforeChange();
        return 1;
    };
    // The sums are taken face by face; no work arrays are needed.
    double area = 0.0, sx = 0.0, sy = 0.0;
    const int n = mesh->FaceCount();
    for (int f = 0; f < n; ++f) {
        const CVec3 p0 = mesh->TransformPoint(mesh->GetFaceVertexPos(f, 0));
        const CVec3 p1 = mesh->TransformPoint(mesh->GetFaceVertexPos(f, 1));
        const CVec3 p2 = mesh->TransformPoint(mesh->GetFaceVertexPos(f, 2));
        const double a = 0.5 * CrossProduct(p0 - p1, p2 - p1).Length();
        area += a;
        sx += a * (p0.x + p1.x + p2.x) / 3.0;
        sy += a * (p0.y + p1.y + p2.y) / 3.0;
    }
    // Written as a negation so that a NaN area is turned away along with zero, before the
    // division.
    if (!(area > 0.0)) return unmoved();
    const double dx = -sx / area, dy = -sy / area;
    if (!std::isfinite(dx) || !std::isfinite(dy)) return unmoved();
    double M[16];
    mesh->GetMatrix(M);
    MatTranslate(dx, dy, 0.0, M);
    return mesh->ChangePlacement(M, beforeChange) ? 0 : 2;
}
