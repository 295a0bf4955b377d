/*
 * Builds, combines and inverts 4x4 matrices held in the callers' arrays, with no shared state.
 * Rotation and translation each start from an identity, fill in their own elements and premultiply
 * through MatMultiply, so the step added last acts last on a point. MatUnproject chains the same
 * pieces: it multiplies the two matrices, inverts the product, applies it to the window point and
 * divides by the fourth coordinate.
 */
#include "TriMesh/Matrixop.h"

#include <cmath>
#include <cstring>
#include <utility>

void MatIdentity(double M[16])
{
    for (int i = 0; i < 16; ++i)
        M[i] = 0.0;
    M[0] = M[5] = M[10] = M[15] = 1.0;
}

void MatMultiply(const double A[16], double M[16])
{
    double t[16];
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += A[4 * k + r] * M[4 * c + k];
            t[4 * c + r] = s;
        }
    std::memcpy(M, t, sizeof t);
}

void MatRotate(double angle, double x, double y, double z, double M[16])
{
    const double a = angle * (1.0 / 180.0) * 3.141592653589793;
    const double c = std::cos(a), s = std::sin(a), g = 1.0 - c;
    double R[16];
    MatIdentity(R);
    // With angle 90 about (0, 0, 1), c is about 0 and s is 1, so R[1] = 1 and R[4] = -1: the x
    // axis turns onto the y axis.
    R[0] = x * x * g + c;
    R[1] = x * y * g + z * s;
    R[2] = x * z * g - y * s;
    R[4] = x * y * g - z * s;
    R[5] = y * y * g + c;
    R[6] = y * z * g + x * s;
    R[8] = x * z * g + y * s;
    R[9] = y * z * g - x * s;
    R[10] = z * z * g + c;
    MatMultiply(R, M);
}

void MatTranslate(double tx, double ty, double tz, double M[16])
{
    double T[16];
    MatIdentity(T);
    T[12] = tx;
    T[13] = ty;
    T[14] = tz;
    MatMultiply(T, M);
}

bool MatInvert(const double M[16], double inv[16])
{
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = M[c * 4 + r];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        // Taking the largest entry lets a zero on the diagonal be replaced from a row below.
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        if (a[p][c] == 0.0 || !std::isfinite(a[p][c]))
            return false;
        if (p != c)
            for (int k = 0; k < 8; ++k)
                std::swap(a[p][k], a[c][k]);
        // Copied first, because the loop overwrites a[c][c] at k == c.
        const double d = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c || a[r][c] == 0.0)
                continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    // The left half is now the identity and the right half the inverse. M was read completely at
    // the start, so inv may be M.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inv[c * 4 + r] = a[r][c + 4];
    return true;
}

bool MatUnproject(double winX, double winY, double winZ, const double modelView[16], const double projection[16],
                  const int32_t viewport[4], double out[3])
{
    if (viewport[2] == 0 || viewport[3] == 0)
        return false;
    double pm[16], inv[16];
    std::memcpy(pm, modelView, sizeof pm);
    MatMultiply(projection, pm); // projection * model-view
    if (!MatInvert(pm, inv))
        return false;
    // Maps the viewport and depth to -1..1: with viewport {0, 0, 800, 600}, winX 600 gives 0.5.
    const double in[4] = {(winX - viewport[0]) / viewport[2] * 2.0 - 1.0,
                          (winY - viewport[1]) / viewport[3] * 2.0 - 1.0, winZ * 2.0 - 1.0, 1.0};
    double o[4];
    for (int r = 0; r < 4; ++r)
        o[r] = inv[r] * in[0] + inv[4 + r] * in[1] + inv[8 + r] * in[2] + inv[12 + r] * in[3];
    if (o[3] == 0.0)
        return false;
    for (int i = 0; i < 3; ++i) {
        out[i] = o[i] / o[3];
        if (!std::isfinite(out[i]))
            return false;
    }
    return true;
}
