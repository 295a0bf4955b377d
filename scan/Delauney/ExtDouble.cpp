/*
 * Turns doubles into base-65536 digit strings and does schoolbook arithmetic on them. Sums and
 * differences look at the signs first, then add the magnitudes or take the smaller from the
 * larger, and set the sign last. The product and the two magnitude routines fill a zeroed string
 * long enough for the result and finish with Normalize, on which the comparison of magnitudes
 * depends.
 */
#include "scan/Delauney/ExtDouble.h"

#include <cassert>
#include <cmath>

namespace PlanarGeometry {

ExtDouble::ExtDouble(double x)
{
    // Finite input is a precondition: with an infinity or NaN the digit loop below would never
    // reach zero.
    assert(std::isfinite(x));
    sign = std::signbit(x) ? -1 : 1;
    int p = 0;
    const double m = std::frexp(std::fabs(x), &p);   // |x| = m * 2^p, 0.5 <= m < 1 (0 for zero)
    // Picks f so that p - f is a multiple of 16 and the first digit is not zero. For 1.5, p = 1
    // gives f = 1, exponent 0 and digits 1, 32768; for 0.5, p = 0 gives remainder -1, lifted to
    // 15, so f = 16, exponent -1 and the single digit 32768.
    int f = (p - 1) % 16;
    if (f < 0) f += 16;
    f += 1;                                           // 1..16
    exponent = (p - f) / 16;                          // exact division
    double q = std::ldexp(m, f);                      // 2^(f-1) <= q < 2^f
    while (q != 0.0) {
        const double d = std::floor(q);
        digits.push_back(static_cast<uint16_t>(d));
        // Both operations are exact, so the loop ends once the significant bits are used up, and
        // the last digit stored is not zero.
        q = (q - d) * 65536.0;
    }
}

double ExtDouble::ToDouble() const
{
    double s = 0.0;
    int32_t e = exponent;
    for (uint16_t d : digits) {
        // digit * 65536^e in one scaling, so digits of subnormal size are not lost.
        s = s + std::ldexp(static_cast<double>(d), 16 * e);
        --e;
    }
    return sign * s;
}

void ExtDouble::Normalize()
{
    while (!digits.empty() && digits.back() == 0) digits.pop_back();
    // A zero keeps whatever exponent it had, so zero must be recognised by its empty digits, not
    // by exponent or sign.
    if (digits.empty()) return;
    size_t lead = 0;
    while (digits[lead] == 0) ++lead;
    if (lead > 0) {
        digits.erase(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(lead));
        exponent -= static_cast<int32_t>(lead);
    }
}

ExtDouble ExtDouble::Multiply(const ExtDouble& a, const ExtDouble& b)
{
    if (a.IsZero()) return a;
    if (b.IsZero()) return b;
    ExtDouble r;
    r.sign = a.sign * b.sign;
    const size_t la = a.digits.size(), lb = b.digits.size();
    r.digits.assign(la + lb, 0);
    // The leading digits multiply into index 1; index 0 is room for the final carry, hence the +
    // 1. Normalize removes it again when it stays zero.
    r.exponent = a.exponent + b.exponent + 1;
    for (size_t i = la; i-- > 0;) {
        uint32_t carry = 0;
        for (size_t j = lb; j-- > 0;) {
            // At most 65535 * 65535 + 2 * 65535 = 2^32 - 1: no overflow.
            const uint32_t t = static_cast<uint32_t>(a.digits[i]) * b.digits[j] + carry + r.digits[i + j + 1];
            r.digits[i + j + 1] = static_cast<uint16_t>(t & 0xFFFFu);
            carry = t >> 16;
        }
        // Earlier rows wrote only to higher indices, so this digit is still 0 and takes the carry
        // without overflow.
        r.digits[i] = static_cast<uint16_t>(r.digits[i] + carry);
    }
    r.Normalize();
    return r;
}

bool ExtDouble::LessMagnitude(const ExtDouble& a, const ExtDouble& b)
{
    // Comparing exponents first is valid only for normalised, non-zero operands; Add and Subtract
    // deal with zeros before they come here.
    if (a.exponent != b.exponent) return a.exponent < b.exponent;
    const size_t la = a.digits.size(), lb = b.digits.size();
    for (size_t k = 0;; ++k) {
        if (k >= lb) return false;
        if (k >= la) return true;   // b still has digits
        if (a.digits[k] != b.digits[k]) return a.digits[k] < b.digits[k];
    }
}

ExtDouble ExtDouble::AddMagnitudes(const ExtDouble& a, const ExtDouble& b)
{
    const int32_t hi = a.exponent > b.exponent ? a.exponent : b.exponent;
    const int32_t la = a.LowExponent(), lb = b.LowExponent();
    const int32_t lo = la < lb ? la : lb;
    ExtDouble r;
    // One digit above the larger exponent receives the last carry: 65535 + 1 gives digits 1, 0
    // with exponent 1, trimmed to the single digit 1. The string also spans any gap between the
    // operands.
    r.exponent = hi + 1;
    r.digits.assign(static_cast<size_t>(hi - lo + 2), 0);
    uint32_t carry = 0;
    for (int32_t e = lo; e <= hi + 1; ++e) {
        uint32_t s = a.DigitAt(e) + b.DigitAt(e) + carry;
        if (s >= 65536u) {
            s -= 65536u;
            carry = 1;
        } else {
            carry = 0;
        }
        r.digits[static_cast<size_t>(r.exponent - e)] = static_cast<uint16_t>(s);
    }
    r.Normalize();
    return r;
}

ExtDouble ExtDouble::SubtractMagnitudes(const ExtDouble& a, const ExtDouble& b)
{
    const int32_t hi = a.exponent > b.exponent ? a.exponent : b.exponent;
    const int32_t la = a.LowExponent(), lb = b.LowExponent();
    const int32_t lo = la < lb ? la : lb;
    ExtDouble r;
    r.exponent = hi;
    r.digits.assign(static_cast<size_t>(hi - lo + 1), 0);
    int32_t borrow = 0;
    for (int32_t e = lo; e <= hi; ++e) {
        int32_t s = static_cast<int32_t>(a.DigitAt(e)) - static_cast<int32_t>(b.DigitAt(e)) - borrow;
        if (s < 0) {
            s += 65536;
            borrow = 1;
        } else {
            borrow = 0;
        }
        r.digits[static_cast<size_t>(r.exponent - e)] = static_cast<uint16_t>(s);
    }
    assert(borrow == 0);   // |a| >= |b|
    // Equal operands leave only zero digits, which become the empty string; otherwise cancelled
    // leading digits are dropped here.
    r.Normalize();
    return r;
}

ExtDouble ExtDouble::Add(const ExtDouble& a, const ExtDouble& b)
{
    if (a.IsZero()) return b;
    if (b.IsZero()) return a;
    ExtDouble r;
    if (a.sign == b.sign) {
        r = AddMagnitudes(a, b);
        r.sign = a.sign;
        return r;
    }
    const bool bBigger = LessMagnitude(a, b);
    const ExtDouble& big = bBigger ? b : a;
    const ExtDouble& small = bBigger ? a : b;
    r = SubtractMagnitudes(big, small);
    r.sign = big.sign;
    return r;
}

ExtDouble ExtDouble::Subtract(const ExtDouble& a, const ExtDouble& b)
{
    if (b.IsZero()) return a;
    ExtDouble r;
    if (a.IsZero()) {
        r = b;
        r.sign = -b.sign;
        return r;
    }
    // With opposite signs the magnitudes add and a gives the sign: -3 - 5 = -(3 + 5).
    if (a.sign != b.sign) {
        r = AddMagnitudes(a, b);
        r.sign = a.sign;
        return r;
    }
    // The larger magnitude must come first. For 3 - 5 this computes 5 - 3 and negates the sign of
    // b, giving -2.
    if (LessMagnitude(a, b)) {
        r = SubtractMagnitudes(b, a);
        r.sign = -b.sign;
    } else {
        r = SubtractMagnitudes(a, b);
        r.sign = a.sign;
    }
    return r;
}

}   // namespace PlanarGeometry
