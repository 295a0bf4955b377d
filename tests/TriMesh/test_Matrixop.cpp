#include "TriMesh/Matrixop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {
void Place(const double M[16], const double p[3], double out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = M[r] * p[0] + M[4 + r] * p[1] + M[8 + r] * p[2] + M[12 + r];
}
} // namespace

TEST(Matrixop, RotateAboutZByNinetyDegrees)
{
    double M[16];
    MatIdentity(M);
    MatRotate(90, 0, 0, 1, M);
    EXPECT_DOUBLE_EQ(M[1], 1.0);
    EXPECT_DOUBLE_EQ(M[4], -1.0);
    EXPECT_NEAR(M[0], 0.0, 1e-16);
    EXPECT_NEAR(M[0], std::cos(90 * (1.0 / 180.0) * 3.141592653589793), 0.0);
    const double p[3] = {1, 0, 0};
    double q[3];
    Place(M, p, q);
    EXPECT_NEAR(q[0], 0, 1e-15);
    EXPECT_NEAR(q[1], 1, 1e-15);
    EXPECT_NEAR(q[2], 0, 1e-15);
}

TEST(Matrixop, TranslationActsAfterTheRotation)
{
    double M[16];
    MatIdentity(M);
    MatRotate(90, 0, 0, 1, M);
    MatTranslate(1, 2, 3, M);
    const double p[3] = {1, 0, 0};
    double q[3];
    Place(M, p, q);
    EXPECT_NEAR(q[0], 1, 1e-15);
    EXPECT_NEAR(q[1], 3, 1e-15);
    EXPECT_NEAR(q[2], 3, 1e-15);
}

TEST(Matrixop, MultiplyByItselfSquares)
{
    // A rotation by 30 degrees about X squared is the rotation by 60 degrees.
    double M[16], R60[16];
    MatIdentity(M);
    MatRotate(30, 1, 0, 0, M);
    MatTranslate(0, 1, 0, M);
    MatMultiply(M, M);
    MatIdentity(R60);
    MatRotate(30, 1, 0, 0, R60);
    MatTranslate(0, 1, 0, R60);
    MatRotate(30, 1, 0, 0, R60);
    MatTranslate(0, 1, 0, R60);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(M[i], R60[i], 1e-14) << i;
    EXPECT_DOUBLE_EQ(M[15], 1.0);
}

TEST(Matrixop, AxisRotationsComposeLikeTheirProduct)
{
    // Rotation about X then Y then Z: a point on X goes to the rotated frame of Rz*Ry*Rx.
    double M[16];
    MatIdentity(M);
    MatRotate(90, 1, 0, 0, M);
    MatRotate(90, 0, 1, 0, M);
    MatRotate(90, 0, 0, 1, M);
    const double py[3] = {0, 1, 0};
    double q[3];
    Place(M, py, q);
    // Rx takes Y to Z, Ry takes Z to X, Rz takes X to Y.
    EXPECT_NEAR(q[0], 0, 1e-15);
    EXPECT_NEAR(q[1], 1, 1e-15);
    EXPECT_NEAR(q[2], 0, 1e-15);
}

TEST(Matrixop, InvertAndUnprojectUndoTheProjection)
{
    // A placement with a shear and a translation times its inverse is the identity.
    double M[16] = {2, 0, 0, 0, 0.5, 1, 0, 0, 0, 0, 4, 0, 3, -2, 1, 1};
    double inv[16];
    ASSERT_TRUE(MatInvert(M, inv));
    double P[16];
    std::copy(inv, inv + 16, P);
    MatMultiply(M, P); // M * inv
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(P[i], i % 5 == 0 ? 1.0 : 0.0, 1e-15) << i;
    double singular[16] = {1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FALSE(MatInvert(singular, inv));

    // An orthographic view of the box [-10,10]^2 x [-1,1] onto 200 x 100 pixels: the window point
    // (150, 25, 0.5) lies at x = 5, y = -5, z = 0 (depth 0.5 is the middle of the near/far range).
    double ortho[16] = {0.1, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    double mv[16];
    MatIdentity(mv);
    const int32_t vp[4] = {0, 0, 200, 100};
    double o[3];
    ASSERT_TRUE(MatUnproject(150, 25, 0.5, mv, ortho, vp, o));
    EXPECT_NEAR(o[0], 5, 1e-12);
    EXPECT_NEAR(o[1], -5, 1e-12);
    EXPECT_NEAR(o[2], 0, 1e-12);
    const int32_t empty[4] = {0, 0, 0, 100};
    EXPECT_FALSE(MatUnproject(150, 25, 0.5, mv, ortho, empty, o));
}
