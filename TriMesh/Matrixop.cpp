#include "TriMesh/Matrixop.h"

#include <cmath>
#include <cstring>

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
