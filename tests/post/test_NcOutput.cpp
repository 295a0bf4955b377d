// The numbers of an NC program as text: hand-worked texts for the words of every size the
// writer may meet, from far beyond the largest scan (1e15 mm) down to the smallest fractions.
// None has an exponent: a controller reads "E" as a word of its own.
#include "post/NcOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// What the output hands to its stream for the calls of put.
std::string Written(const std::function<void(NcOutput&)>& put)
{
    char* data = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    if (!f)
        return "(no stream)";
    NcOutput out;
    out.Attach(f);
    put(out);
    const bool ok = out.Flush();
    out.Detach();
    std::fclose(f);
    std::string text(data, size);
    std::free(data);
    return ok ? text : "(failed)";
}

} // namespace

// A length or angle word: a whole count of the last unit (0.01 mm, 0.0001 inch, 0.001 degree)
// and its decimals. Every digit of the count is exact, also beyond the range of a long long.
TEST(NcOutput, ScaledWordsAreExactDecimalsAtEverySize)
{
    struct Case {
        double count;
        int decimals;
        std::string text;
    } cases[] = {
        // Around the largest scan, 1e15 mm (in 0.01 mm).
        {1e17, 2, "1000000000000000"},
        {1e17 + 16, 2, "1000000000000000.16"}, // doubles are 16 apart here
        {-1e17 - 16, 2, "-1000000000000000.16"},
        {1e17 - 16, 2, "999999999999999.84"},
        {9.99e16, 2, "999000000000000"},
        {9.99e16 + 16, 2, "999000000000000.16"},
        {-9.99e16, 2, "-999000000000000"},
        // Where the count itself passes 1e15.
        {999999999999999, 2, "9999999999999.99"},
        {1e15, 2, "10000000000000"},
        {-1e15 - 1, 3, "-1000000000000.001"},
        // 1e16 mm, in millimetres and in inches (0.0001 inch).
        {1e18, 2, "10000000000000000"},
        {1e18 + 128, 2, "10000000000000001.28"},
        {-1e18, 4, "-100000000000000"},
        // 1e20 and the double next to 1e21 (whose exact value is 99999999999999991611392).
        {1e22, 2, "100000000000000000000"},
        {1e23, 2, "999999999999999916113.92"},
        // Small ones.
        {1, 2, "0.01"},
        {-5, 3, "-0.005"},
        {10, 3, "0.01"},
        {-1, 4, "-0.0001"},
        {1200, 2, "12"},
        {-123456, 3, "-123.456"},
        {0, 2, "0"},
        {-0.0, 3, "0"},
        {7, 0, "7"},
    };
    for (const Case& c : cases) {
        const std::string text = Written([&](NcOutput& o) { o.PutScaled(c.count, c.decimals); });
        EXPECT_EQ(text, c.text) << "count " << c.count << ", " << c.decimals << " decimals";
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    }
}

// A number in the general form (the tilt word): at most 15 significant digits, in positional form.
TEST(NcOutput, GeneralNumbersNeverHaveAnExponent)
{
    struct Case {
        double v;
        std::string text;
    } cases[] = {
        {90, "90"},
        {-90, "-90"},
        {-1e-7, "-0.0000001"},
        {2.5e-6, "0.0000025"},
        {89.9999999, "89.9999999"},
        {1.0 / 3.0 * 1e-9, "0.000000000333333333333333"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {1e15 + 0.5, "1000000000000000"}, // 15 digits, rounded
        {9.99e14 + 0.25, "999000000000000"},
        {2.5e16, "25000000000000000"},
        {-1e16, "-10000000000000000"},
        {1e300, "1" + std::string(300, '0')},
        {-1e-300, "-0." + std::string(299, '0') + "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written([&](NcOutput& o) { o.PutGeneral(c.v); }), c.text) << "v = " << c.v;
}

// Feeds in inches with one decimal, and a line of words as the writer puts them together.
TEST(NcOutput, OneDecimalAndWordsInALine)
{
    EXPECT_EQ(Written([](NcOutput& o) { o.PutOneDecimal(1e20); }), "100000000000000000000.0");
    EXPECT_EQ(Written([](NcOutput& o) { o.PutOneDecimal(-0.04); }), "0.0");
    EXPECT_EQ(Written([](NcOutput& o) { o.PutOneDecimal(39.37007874); }), "39.4");
    EXPECT_EQ(Written([](NcOutput& o) {
                  o.Put("N");
                  o.PutInt(2147483647);
                  o.Put("G1X");
                  o.PutScaled(1e17 + 16, 2);
                  o.Put('A');
                  o.PutScaled(-359999, 3);
                  o.Put('Z');
                  o.PutScaled(-9.99e16, 2);
                  o.Put('B');
                  o.PutGeneral(-1e-7);
                  o.Put('\n');
              }),
              "N2147483647G1X1000000000000000.16A-359.999Z-999000000000000B-0.0000001\n");
}

// A number that is not finite is left out and remembered.
TEST(NcOutput, ANumberThatIsNotFiniteIsLeftOut)
{
    NcOutput out;
    char* data = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    ASSERT_NE(f, nullptr);
    out.Attach(f);
    out.Put('X');
    out.PutScaled(HUGE_VAL, 2);
    out.PutGeneral(std::nan(""));
    EXPECT_TRUE(out.NotFinite());
    EXPECT_TRUE(out.Flush());
    out.Detach();
    std::fclose(f);
    EXPECT_EQ(std::string(data, size), "X");
    std::free(data);
}
