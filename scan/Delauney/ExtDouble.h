#pragma once
// ExtDouble: an exact number for the last stage of the orientation and in-circle tests.
//
// A sign, an exponent to base 65536 and a string of 16-bit digits of any length, most
// significant first:  value = sign * sum(digits[k] * 65536^(exponent - k)).
// Every finite double converts without loss, and sums, differences and products are exact
// (there is no division). Zero is the empty digit string; every non-zero number is kept
// normalised (first and last digit non-zero), so each value has exactly one representation.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace PlanarGeometry {

class ExtDouble {
public:
    int32_t sign = 1;               // +1 or -1
    int32_t exponent = 0;           // power of 65536 of the first digit
    std::vector<uint16_t> digits;   // most significant first

    ExtDouble() = default;
    explicit ExtDouble(double x);

    bool IsZero() const { return digits.empty(); }
    double ToDouble() const;
    // Power of 65536 of the last digit.
    int32_t LowExponent() const { return exponent - static_cast<int32_t>(digits.size()) + 1; }
    // The digit standing for 65536^e (0 outside the digit string).
    uint32_t DigitAt(int32_t e) const
    {
        if (e > exponent || e < LowExponent()) return 0;
        return digits[static_cast<size_t>(exponent - e)];
    }

    static ExtDouble Multiply(const ExtDouble& a, const ExtDouble& b);
    static ExtDouble Add(const ExtDouble& a, const ExtDouble& b);
    static ExtDouble Subtract(const ExtDouble& a, const ExtDouble& b);

    // Operations on magnitudes; the caller sets the sign of the result.
    static bool LessMagnitude(const ExtDouble& a, const ExtDouble& b);
    static ExtDouble AddMagnitudes(const ExtDouble& a, const ExtDouble& b);
    static ExtDouble SubtractMagnitudes(const ExtDouble& a, const ExtDouble& b);   // |a| >= |b|

    // Drops trailing zero digits, then leading ones (lowering the exponent for each).
    void Normalize();
};

inline ExtDouble operator*(const ExtDouble& a, const ExtDouble& b) { return ExtDouble::Multiply(a, b); }
inline ExtDouble operator+(const ExtDouble& a, const ExtDouble& b) { return ExtDouble::Add(a, b); }
inline ExtDouble operator-(const ExtDouble& a, const ExtDouble& b) { return ExtDouble::Subtract(a, b); }

}   // namespace PlanarGeometry
