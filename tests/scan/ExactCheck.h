#pragma once
// An exact checker for the tests, independent of the program's own exact arithmetic: a small
// signed big integer on 32-bit limbs. Every double is an integer times a power of two, so the
// coordinates of one test are scaled to integers by a common power of two and the determinants
// are evaluated on those integers without rounding.

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace exactcheck {

struct BigInt {
    int sign = 0;                 // -1, 0, +1
    std::vector<uint32_t> mag;    // least significant first, no leading zeros

    static BigInt FromScaled(double x, int shift)   // x * 2^shift, must be an integer
    {
        BigInt r;
        if (x == 0.0) return r;
        int e = 0;
        const double m = std::frexp(std::fabs(x), &e);   // |x| = m 2^e
        uint64_t mant = static_cast<uint64_t>(std::ldexp(m, 53));
        int s = e - 53 + shift;                         // |x| 2^shift = mant 2^s
        while (s < 0) {                                 // only zero bits may be dropped
            mant >>= 1;
            ++s;
        }
        r.mag = {static_cast<uint32_t>(mant), static_cast<uint32_t>(mant >> 32)};
        r.Trim();
        r = r.Shl(s);
        r.sign = x < 0 ? -1 : 1;
        return r;
    }
    void Trim()
    {
        while (!mag.empty() && mag.back() == 0) mag.pop_back();
        if (mag.empty()) sign = 0;
    }
    BigInt Shl(int s) const
    {
        BigInt r;
        r.sign = sign;
        r.mag.assign(static_cast<size_t>(s / 32), 0);
        uint32_t carry = 0;
        const int b = s % 32;
        for (uint32_t w : mag) {
            r.mag.push_back(b ? (w << b) | carry : w);
            carry = b ? w >> (32 - b) : 0;
        }
        r.mag.push_back(carry);
        r.Trim();
        return r;
    }
    static int CmpMag(const BigInt& a, const BigInt& b)
    {
        if (a.mag.size() != b.mag.size()) return a.mag.size() < b.mag.size() ? -1 : 1;
        for (size_t i = a.mag.size(); i-- > 0;)
            if (a.mag[i] != b.mag[i]) return a.mag[i] < b.mag[i] ? -1 : 1;
        return 0;
    }
    static std::vector<uint32_t> AddMag(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        std::vector<uint32_t> r(std::max(a.size(), b.size()) + 1, 0);
        uint64_t c = 0;
        for (size_t i = 0; i < r.size(); ++i) {
            uint64_t s = c;
            if (i < a.size()) s += a[i];
            if (i < b.size()) s += b[i];
            r[i] = static_cast<uint32_t>(s);
            c = s >> 32;
        }
        return r;
    }
    static std::vector<uint32_t> SubMag(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)   // a >= b
    {
        std::vector<uint32_t> r(a.size(), 0);
        int64_t br = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            int64_t s = static_cast<int64_t>(a[i]) - br - (i < b.size() ? static_cast<int64_t>(b[i]) : 0);
            br = s < 0;
            if (s < 0) s += (int64_t(1) << 32);
            r[i] = static_cast<uint32_t>(s);
        }
        return r;
    }
    friend BigInt operator+(const BigInt& a, const BigInt& b)
    {
        if (a.sign == 0) return b;
        if (b.sign == 0) return a;
        BigInt r;
        if (a.sign == b.sign) {
            r.mag = AddMag(a.mag, b.mag);
            r.sign = a.sign;
        } else {
            const int c = CmpMag(a, b);
            if (c == 0) return BigInt();
            r.mag = c > 0 ? SubMag(a.mag, b.mag) : SubMag(b.mag, a.mag);
            r.sign = c > 0 ? a.sign : b.sign;
        }
        r.Trim();
        return r;
    }
    BigInt operator-() const
    {
        BigInt r = *this;
        r.sign = -r.sign;
        return r;
    }
    friend BigInt operator-(const BigInt& a, const BigInt& b) { return a + (-b); }
    friend BigInt operator*(const BigInt& a, const BigInt& b)
    {
        BigInt r;
        if (a.sign == 0 || b.sign == 0) return r;
        r.mag.assign(a.mag.size() + b.mag.size(), 0);
        for (size_t i = 0; i < a.mag.size(); ++i) {
            uint64_t c = 0;
            for (size_t j = 0; j < b.mag.size(); ++j) {
                const uint64_t t = static_cast<uint64_t>(a.mag[i]) * b.mag[j] + r.mag[i + j] + c;
                r.mag[i + j] = static_cast<uint32_t>(t);
                c = t >> 32;
            }
            r.mag[i + b.mag.size()] = static_cast<uint32_t>(c);
        }
        r.sign = a.sign * b.sign;
        r.Trim();
        return r;
    }
};

// The power of two that turns every given double into an integer.
inline int CommonShift(std::initializer_list<double> xs)
{
    int shift = 0;
    for (double x : xs) {
        if (x == 0.0) continue;
        int e = 0;
        double m = std::frexp(std::fabs(x), &e);
        uint64_t mant = static_cast<uint64_t>(std::ldexp(m, 53));
        int low = e - 53;
        while ((mant & 1) == 0) {
            mant >>= 1;
            ++low;
        }
        if (-low > shift) shift = -low;
    }
    return shift;
}

// Exact sign of (a - c) x (b - c): +1 counterclockwise, -1 clockwise, 0 collinear.
inline int OrientSign(double ax, double ay, double bx, double by, double cx, double cy)
{
    const int s = CommonShift({ax, ay, bx, by, cx, cy});
    auto B = [s](double v) { return BigInt::FromScaled(v, s); };
    const BigInt acx = B(ax) - B(cx), acy = B(ay) - B(cy), bcx = B(bx) - B(cx), bcy = B(by) - B(cy);
    return (acx * bcy - acy * bcx).sign;
}

// Exact sign of the in-circle determinant: with a, b, c counterclockwise +1 when d lies strictly
// inside their circle, -1 outside, 0 on it.
inline int InCircleSign(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    const int s = CommonShift({ax, ay, bx, by, cx, cy, dx, dy});
    auto B = [s](double v) { return BigInt::FromScaled(v, s); };
    const BigInt adx = B(ax) - B(dx), ady = B(ay) - B(dy);
    const BigInt bdx = B(bx) - B(dx), bdy = B(by) - B(dy);
    const BigInt cdx = B(cx) - B(dx), cdy = B(cy) - B(dy);
    const BigInt al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
    return (al * (bdx * cdy - cdx * bdy) + bl * (cdx * ady - adx * cdy) + cl * (adx * bdy - bdx * ady)).sign;
}

}   // namespace exactcheck
