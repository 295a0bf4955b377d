/*
 * Checks ExtDouble, which holds a number as a sign, an exponent and 16-bit digits, most
 * significant first; the value is the sign times the sum of digits[i] * 65536^(exponent - i).
 * Results are compared with hand-worked digits, with doubles after a round trip, and with 128-bit
 * integers that FromU128 splits into the same form. ExpectRepr compares digit lists, not values,
 * so a result must also be normalized, with no zero digit at either end.
 */
#include "scan/Delauney/ExtDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using PlanarGeometry::ExtDouble;

namespace {

struct Repr {
    int sign;
    int exponent;
    std::vector<uint16_t> digits;
};

// An empty digit list means zero. Its sign and exponent are left out of the comparison because
// they vary: ExtDouble(0.0) has exponent -1, a default-constructed one 0.
void ExpectRepr(const ExtDouble& e, const Repr& r)
{
    EXPECT_EQ(e.digits, r.digits);
    if (!r.digits.empty()) {
        EXPECT_EQ(e.sign, r.sign);
        EXPECT_EQ(e.exponent, r.exponent);
    }
}

// The digits of an unsigned 128-bit integer, most significant first, with the exponent of the first.
Repr FromU128(unsigned __int128 v, int sign)
{
    Repr r{sign, -1, {}};
    std::vector<uint16_t> low;
    while (v != 0) {
        low.push_back(static_cast<uint16_t>(v & 0xFFFF));
        v >>= 16;
    }
    // drop trailing (least significant) zero digits
    size_t skip = 0;
    while (skip < low.size() && low[skip] == 0) ++skip;
    // Taken from the length before the low zeros are dropped. For 65536, low is {0, 1} and skip is
    // 1, which gives exponent 1 and digits {1}.
    r.exponent = static_cast<int>(low.size()) - 1;
    for (size_t i = low.size(); i-- > skip;) r.digits.push_back(low[i]);
    return r;
}

}   // namespace

TEST(ExtDouble, ConvertsDoublesAsDocumented)
{
    // 1.5 = 1 + 32768 / 65536.
    ExpectRepr(ExtDouble(1.5), {1, 0, {1, 32768}});
    ExpectRepr(ExtDouble(65536.0), {1, 1, {1}});
    // 0.25 = 16384 / 65536: the leading zero digit is not stored, so the exponent starts at -1.
    ExpectRepr(ExtDouble(0.25), {1, -1, {16384}});
    ExpectRepr(ExtDouble(-1.0), {-1, 0, {1}});
    EXPECT_TRUE(ExtDouble(0.0).IsZero());
    EXPECT_TRUE(ExtDouble(-0.0).IsZero());
    EXPECT_EQ(ExtDouble(-0.0).sign, -1);
    EXPECT_EQ(ExtDouble(0.0).exponent, -1);
    const ExtDouble z;
    EXPECT_TRUE(z.IsZero());
    EXPECT_EQ(z.sign, 1);
    EXPECT_EQ(z.exponent, 0);
}

TEST(ExtDouble, RoundTripsEveryKindOfDouble)
{
    // Includes the smallest subnormal, the smallest normal and the largest finite double, and
    // values on both sides of the digit limit 65536.
    const double values[] = {1.0, -1.0, 0.1, 1e-300, -1e300, 4.9406564584124654e-324, 2.2250738585072014e-308,
                             1.7976931348623157e308, 123456.789, -0.005, 65535.0, 65537.0, 3.0e-5};
    for (double x : values) {
        const ExtDouble e(x);
        EXPECT_EQ(e.ToDouble(), x) << x;
        // The 53 significant bits can straddle five digits at most: 1 bit in the first, 48 in the
        // next three, 4 in the last.
        EXPECT_LE(e.digits.size(), 5u) << x;
        EXPECT_NE(e.digits.front(), 0) << x;
        EXPECT_NE(e.digits.back(), 0) << x;
    }
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        // The cast to int comes before the subtraction; in the generator's unsigned type, values
        // below 200 would wrap around.
        const double x = std::ldexp(u(rng), static_cast<int>(rng() % 400) - 200);
        EXPECT_EQ(ExtDouble(x).ToDouble(), x);
    }
}

TEST(ExtDouble, SumsAndDifferencesCancelExactly)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 500; ++i) {
        const double x = std::ldexp(u(rng), static_cast<int>(rng() % 200) - 100);
        const ExtDouble e(x), m(-x), zero;
        EXPECT_TRUE((e - e).IsZero());
        EXPECT_TRUE((e + m).IsZero());
        EXPECT_TRUE((m + e).IsZero());
        const ExtDouble neg = zero - e;
        EXPECT_EQ(neg.ToDouble(), -x);
        EXPECT_EQ(neg.digits, e.digits);
        EXPECT_EQ((e + zero).ToDouble(), x);
        EXPECT_EQ((zero + e).ToDouble(), x);
        EXPECT_EQ((e - zero).ToDouble(), x);
    }
    // Far apart exponents keep every digit: (2^100 + 2^-100) - 2^100 = 2^-100.
    const ExtDouble big(std::ldexp(1.0, 100)), tiny(std::ldexp(1.0, -100));
    // 2^100 is digit 16 at exponent 6 and 2^-100 is digit 4096 at exponent -7, so the sum needs 14
    // digits, twelve of them zeros in between.
    const ExtDouble s = big + tiny;
    EXPECT_EQ((s - big).ToDouble(), std::ldexp(1.0, -100));
    EXPECT_EQ((tiny - s).ToDouble(), -std::ldexp(1.0, 100));
}

TEST(ExtDouble, ProductsAreExact)
{
    // 65535 * 65535 = 65534 * 65536 + 1.
    ExpectRepr(ExtDouble::Multiply(ExtDouble(65535.0), ExtDouble(65535.0)), {1, 1, {65534, 1}});

    // (2^52 + 1)^2 = 2^104 + 2^53 + 1, which the double product cannot hold.
    const double a = std::ldexp(1.0, 52) + 1.0;
    const ExtDouble p = ExtDouble(a) * ExtDouble(a);
    EXPECT_EQ(a * a, std::ldexp(1.0, 104) + std::ldexp(1.0, 53));   // the double product drops the 1 ...
    // Both powers of two are exact as doubles, so taking them away leaves just the low 1 of the
    // product.
    const ExtDouble rest = (p - ExtDouble(std::ldexp(1.0, 104))) - ExtDouble(std::ldexp(1.0, 53));
    EXPECT_EQ(rest.ToDouble(), 1.0);            // ... but exact here
    // The digits are {256, 0, 0, 32, 0, 0, 1}: zeros inside the number stay, only those at the
    // ends are dropped.
    ExpectRepr(p, FromU128((static_cast<unsigned __int128>(1) << 104) + (static_cast<unsigned __int128>(1) << 53) + 1, 1));

    // Random integers below 2^53: compare with 128-bit integer products and sums.
    std::mt19937_64 rng(3);
    for (int i = 0; i < 2000; ++i) {
        // Shifts of 11 to 50 leave 53 to 14 bits, so both integers convert to double exactly and
        // their product stays below 2^106.
        const uint64_t x = rng() >> (11 + rng() % 40), y = rng() >> (11 + rng() % 40);
        const int sx = (rng() & 1) ? -1 : 1, sy = (rng() & 1) ? -1 : 1;
        const ExtDouble ex(sx * static_cast<double>(x)), ey(sy * static_cast<double>(y));
        const unsigned __int128 prod = static_cast<unsigned __int128>(x) * y;
        ExpectRepr(ex * ey, FromU128(prod, sx * sy));
        // Sum and difference of the two as signed 128-bit values.
        const __int128 X = sx * static_cast<__int128>(x), Y = sy * static_cast<__int128>(y);
        auto check = [](const ExtDouble& got, __int128 r) {
            const unsigned __int128 mag = r < 0 ? static_cast<unsigned __int128>(-r) : static_cast<unsigned __int128>(r);
            ExpectRepr(got, FromU128(mag, r < 0 ? -1 : 1));
        };
        // The signs are drawn independently, so sum and difference each get to add magnitudes and
        // to subtract them, with either operand the larger.
        check(ex + ey, X + Y);
        check(ex - ey, X - Y);
    }
}

TEST(ExtDouble, MagnitudeOrder)
{
    EXPECT_TRUE(ExtDouble::LessMagnitude(ExtDouble(1.5), ExtDouble(-2.0)));
    EXPECT_FALSE(ExtDouble::LessMagnitude(ExtDouble(-2.0), ExtDouble(1.5)));
    // The order is strict: equal magnitudes are not less.
    EXPECT_FALSE(ExtDouble::LessMagnitude(ExtDouble(1.5), ExtDouble(1.5)));
    EXPECT_TRUE(ExtDouble::LessMagnitude(ExtDouble(1.0), ExtDouble(1.5)));   // b has more digits
    EXPECT_FALSE(ExtDouble::LessMagnitude(ExtDouble(1.5), ExtDouble(1.0)));
    // 65535 has the larger leading digit but exponent 0 against 1, so exponents must decide before
    // digits.
    EXPECT_TRUE(ExtDouble::LessMagnitude(ExtDouble(65535.0), ExtDouble(65536.0)));
}
