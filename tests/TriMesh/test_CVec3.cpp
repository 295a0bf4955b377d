/*
 * Checks the arithmetic of the small vector types, their rounding to float and the byte layout of
 * a packed record. Expected values are worked out by hand, and several tests carry one vector
 * through a chain of in-place changes, so a later check depends on the operations before it.
 */
#include "TriMesh/CVec3.h"
#include "TriMesh/DPOLARf3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

// 24 bytes is exactly three 8-byte doubles, so there is no room for padding or a hidden member.
static_assert(std::is_trivially_copyable_v<CVec3> && sizeof(CVec3) == 24);
static_assert(std::is_trivially_copyable_v<CVec2> && sizeof(CVec2) == 16);
static_assert(std::is_trivial_v<FVECTOR3>);

TEST(CVec3, EqualityIsAnAbsoluteToleranceOfEachComponent)
{
    struct Case {
        double dx, dy, dz;
        bool equal;
    };
    const Case cases[] = {
        {0, 0, 0, true},
        {1e-8, 0, 0, false},          // exactly the tolerance: not below it
        {0, 0.99e-8, 0, true},
        {0, 0, -1e-8, false},
        {0.9e-8, 0.9e-8, 0.9e-8, true},   // distance ~1.56e-8, still equal per component
        {0, 0, 2e-8, false},
    };
    // Offsets from the origin, so each difference is exactly the offset.
    const CVec3 a(0, 0, 0);
    for (const Case& c : cases) {
        const CVec3 b(c.dx, c.dy, c.dz);
        EXPECT_EQ(a == b, c.equal) << c.dx << " " << c.dy << " " << c.dz;
        EXPECT_EQ(a != b, !c.equal);
    }
}

TEST(CVec3, ArithmeticAndProducts)
{
    const CVec3 a(1, 2, 3), b(-4, 5, 0.5);
    const CVec3 s = a + b, d = a - b;
    EXPECT_DOUBLE_EQ(s.x, -3); EXPECT_DOUBLE_EQ(s.y, 7); EXPECT_DOUBLE_EQ(s.z, 3.5);
    EXPECT_DOUBLE_EQ(d.x, 5); EXPECT_DOUBLE_EQ(d.y, -3); EXPECT_DOUBLE_EQ(d.z, 2.5);
    EXPECT_DOUBLE_EQ(Dot(a, b), -4 + 10 + 1.5);
    EXPECT_DOUBLE_EQ(SquaredLength(a), 14);
    EXPECT_DOUBLE_EQ(a.Length(), std::sqrt(14.0));

    // Cross product of the unit axes, and orthogonality for a general pair.
    EXPECT_TRUE(CrossProduct(CVec3(1, 0, 0), CVec3(0, 1, 0)) == CVec3(0, 0, 1));
    EXPECT_TRUE(CrossProduct(CVec3(0, 1, 0), CVec3(1, 0, 0)) == CVec3(0, 0, -1));
    const CVec3 c = CrossProduct(a, b);
    // Here c is (-14, -12.5, 13), and the dot product with a is -14 - 25 + 39 = 0.
    EXPECT_NEAR(Dot(c, a), 0, 1e-12);
    EXPECT_NEAR(Dot(c, b), 0, 1e-12);

    CVec3 v = a;
    // The sum and difference cancel, and times 2 over 4 leaves half of a.
    v += b; v -= b; v *= 2; v /= 4;
    EXPECT_TRUE(v == CVec3(0.5, 1, 1.5));
    EXPECT_TRUE(a * 2 == CVec3(2, 4, 6));
    EXPECT_TRUE(a / 2 == CVec3(0.5, 1, 1.5));

    v.Set(3, 0, 4);
    // Normalize changes v itself as well as giving a result to chain on: (3, 0, 4) has length 5
    // and becomes (0.6, 0, 0.8).
    EXPECT_DOUBLE_EQ(v.Normalize().Length(), 1);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.z, 0.8);
    v.SetAll(7);
    EXPECT_TRUE(v == CVec3(7, 7, 7));
    v[0] = 1; v[1] = 2; v[2] = 3;
    const CVec3& cv = v;
    EXPECT_EQ(cv[0], 1); EXPECT_EQ(cv[1], 2); EXPECT_EQ(cv[2], 3);
    EXPECT_TRUE(CVec3() == CVec3(0, 0, 0));   // value-initialisation zeroes
}

TEST(CVec2, PerpendicularTurnsByPlusNinetyDegrees)
{
    CVec2 a(1, 0), b(0, 1), c(3, 4);
    // The turn happens in place and maps (x, y) to (-y, x), so (3, 4) becomes (-4, 3).
    a.Perpendicular();
    b.Perpendicular();
    c.Perpendicular();
    EXPECT_EQ(a.x, 0); EXPECT_EQ(a.y, 1);
    EXPECT_EQ(b.x, -1); EXPECT_EQ(b.y, 0);
    EXPECT_EQ(c.x, -4); EXPECT_EQ(c.y, 3);
    EXPECT_DOUBLE_EQ(Dot(c, CVec2(3, 4)), 0);
    EXPECT_DOUBLE_EQ(c.Length(), 5);
    c.Normalize();
    EXPECT_DOUBLE_EQ(c.x, -0.8);
    // c is (-0.8, 0.6) here; subtracting gives (-1.8, -0.4), and halving gives (-0.9, -0.2).
    c -= CVec2(1, 1);
    c /= 2;
    EXPECT_DOUBLE_EQ(c.x, -0.9);
    EXPECT_DOUBLE_EQ(c.y, -0.2);
    const CVec2 d = CVec2(5, 6) - CVec2(1, 2);
    EXPECT_EQ(d[0], 4); EXPECT_EQ(d[1], 4);
}

TEST(FVECTOR3, ConvertsEachComponentToTheNearestFloat)
{
    // Floats near 1e10 are 1024 apart, so 1e10 + 1 has to round, while -2.5 converts exactly.
    const CVec3 v(0.1, 1e10 + 1, -2.5);
    const FVECTOR3 f = ToFVECTOR3(v);
    EXPECT_EQ(f.x, 0.1f);
    EXPECT_EQ(f.y, static_cast<float>(1e10 + 1));
    EXPECT_EQ(f.z, -2.5f);
}

TEST(DPOLARf3, PackedLayoutMatchesTheFileRecord)
{
    // Hand-made bytes: V = 1.0, R = -2.0, Z = 0.5 (little-endian IEEE doubles), flags 0x48.
    const unsigned char bytes[25] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F,  0, 0, 0, 0, 0, 0, 0, 0xC0,
                                     0, 0, 0, 0, 0, 0, 0xE0, 0x3F,  0x48};
    DPOLARf3 p;
    std::memcpy(&p, bytes, sizeof p);
    // The unary plus makes a temporary copy, because EXPECT_EQ takes references and a packed
    // member may not be aligned for one.
    EXPECT_EQ(+p.V, 1.0);
    EXPECT_EQ(+p.R, -2.0);
    EXPECT_EQ(+p.Z, 0.5);
    EXPECT_EQ(+p.flags, DP_LINK | DP_PASS_END);
    DPOLARf3 arr[2] = {p, p};
    // A stride of 25 shows that arrays have no padding between records either.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&arr[1]) - reinterpret_cast<const unsigned char*>(&arr[0]), 25);
    EXPECT_EQ(DP_PASS_START | DP_LAYER_START, 0x03);
    EXPECT_EQ(DP_KEEP, 0x04);
    EXPECT_EQ(DP_MARK10, 0x10);
}
