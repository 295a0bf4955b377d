/*
 * Checks how lengths in millimetres become display text or rounded display values, and how typed
 * text turns back into millimetres. The conversions read the global MetricUnits, so a test sets it
 * before calling them, and the fixture puts the old value back.
 */
#include "core/Diverse.h"
#include "core/Units.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

// Sets the display units for one test and restores them afterwards.
class UnitsTest : public ::testing::Test {
protected:
    void TearDown() override { MetricUnits = m_saved; }
    // Captured when gtest constructs the fixture, which it does anew for each test before the body
    // runs.
    bool m_saved = MetricUnits;
};

} // namespace

TEST_F(UnitsTest, FormatLengthInMillimetres)
{
    MetricUnits = true;
    // -0.125 is an exact tie in binary, so "-0.13" pins rounding half away from zero; half-to-even
    // would give "-0.12". -0.004 must lose its sign along with its digits.
    struct Case {
        double mm;
        const char* text;
    } cases[] = {
        {12.345, "12.35"}, {-12.345, "-12.35"}, {10.0, "10"},      {12.5, "12.5"},
        {0.004, "0"},      {-0.004, "0"},       {0.005, "0.01"},   {1234.567, "1234.57"},
        {0.1, "0.1"},      {-0.125, "-0.13"},   {99.999, "100"},   {0.0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLength(c.mm), c.text) << c.mm;
}

TEST_F(UnitsTest, FormatLengthInInches)
{
    MetricUnits = false;
    // 1 mm is 0.03937... inch, shown to four decimals as 0.0394; 0.001 mm is about 0.00004 inch
    // and rounds to 0.
    struct Case {
        double mm;
        const char* text;
    } cases[] = {
        {25.4, "1"}, {1.0, "0.0394"}, {-1.0, "-0.0394"}, {254.0, "10"}, {12.7, "0.5"}, {0.001, "0"}, {0.0, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLength(c.mm), c.text) << c.mm;
}

TEST_F(UnitsTest, RoundingAndConversion)
{
    MetricUnits = false;
    EXPECT_DOUBLE_EQ(RoundLength(1.0), 0.0394);
    EXPECT_DOUBLE_EQ(RoundLengthFine(1.0), 0.03937);
    EXPECT_DOUBLE_EQ(ToMillimetres(2.0), 50.8);
    // The comma counts as a decimal point: 1.5 inch * 25.4 = 38.1 mm.
    EXPECT_DOUBLE_EQ(ParseLength("1,5"), 38.1);
    EXPECT_DOUBLE_EQ(ParseLength("abc"), 0.0);

    MetricUnits = true;
    EXPECT_DOUBLE_EQ(RoundLength(1.006), 1.01);
    EXPECT_DOUBLE_EQ(RoundLength(-2.345), -2.35);
    EXPECT_DOUBLE_EQ(RoundLengthFine(1.0006), 1.001);
    EXPECT_DOUBLE_EQ(RoundLengthFine(-1.2344), -1.234);
    EXPECT_DOUBLE_EQ(ToMillimetres(2.0), 2.0);
    EXPECT_DOUBLE_EQ(ParseLength("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(ParseLength(" 12.25 mm"), 12.25);
}

// A user whose locale writes "," as decimal separator still gets "." in every text and reads
// "." numbers right.
TEST_F(UnitsTest, NumbersDoNotFollowTheUserLocale)
{
    // Copied because a later setlocale call may overwrite the returned string.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    char check[16];
    std::snprintf(check, sizeof check, "%.1f", 1.5);
    EXPECT_STREQ(check, "1,5"); // the locale really uses a comma

    MetricUnits = true;
    EXPECT_EQ(FormatLength(12.345), "12.35");
    EXPECT_EQ(DoubleToText(0.5), "0.5");
    EXPECT_EQ(DoubleToText(-1.5e-7), "-1.5E-7");
    EXPECT_DOUBLE_EQ(TextToDouble("1.5"), 1.5);
    EXPECT_DOUBLE_EQ(TextToDouble("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(ParseLength("2.25"), 2.25);
    MetricUnits = false;
    EXPECT_EQ(FormatLength(1.0), "0.0394");
    EXPECT_DOUBLE_EQ(ParseLength("1.5"), 38.1);
    // The locale is process-wide and TearDown restores only the units. The EXPECT checks above
    // don't return early, so this line is reached even when one fails.
    std::setlocale(LC_ALL, saved.c_str());
}
