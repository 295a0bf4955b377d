#pragma once
// Lengths in display units. Inside the program every length is millimetres; one inch is 25.4 mm.

#include <string>

// Display units: true millimetres, false inches. Set at start-up from the setting "Metric".
extern bool MetricUnits;

// The length in display units as text: millimetres rounded to 2 decimals, inches to 4, in the
// general decimal form (at most 15 significant digits, no trailing zeros, always ".").
std::string FormatLength(double mm);
// The same rounded number as FormatLength, in display units.
double RoundLength(double mm);
// Display units rounded finer: millimetres to 3 decimals, inches to 5.
double RoundLengthFine(double mm);
// A value in display units in millimetres.
double ToMillimetres(double value);
// TextToDouble of the text, then ToMillimetres.
double ParseLength(const std::string& text);
