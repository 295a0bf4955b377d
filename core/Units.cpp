/*
 * Converts between the program's millimetres and the display unit chosen by MetricUnits: outgoing
 * lengths are scaled and then rounded, incoming values are only scaled.
 */
#include "core/Units.h"

#include "core/Diverse.h"

#include <cmath>

bool MetricUnits = false;

namespace {
constexpr double kMmPerInch = 25.4;
constexpr double kInchPerMm = 1.0 / 25.4;

// Halves move away from zero on both sides: 2.5 gives floor(3.0) = 3, -2.5 gives ceil(-3.0) = -3.
double RoundHalfAway(double v)
{
    return v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5);
}
} // namespace

double RoundLength(double mm)
{
    if (MetricUnits)
        return RoundHalfAway(mm * 100.0) * 0.01;
    double inch = mm * kInchPerMm;
    return RoundHalfAway(inch * 10000.0) * 0.0001;
}

double RoundLengthFine(double mm)
{
    if (MetricUnits)
        return RoundHalfAway(mm * 1000.0) * 0.001;
    double inch = mm * kInchPerMm;
    return RoundHalfAway(inch * 100000.0) * 0.00001;
}

std::string FormatLength(double mm)
{
    return DoubleToText(RoundLength(mm));
}

double ToMillimetres(double value)
{
    return MetricUnits ? value : value * kMmPerInch;
}

double ParseLength(const std::string& text)
{
    return ToMillimetres(TextToDouble(text));
}
