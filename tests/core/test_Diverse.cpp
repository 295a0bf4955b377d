/*
 * Checks the helpers for number and time texts, rounding, angles, file names, temporary files and
 * system information. Most tests run a table of inputs and expected results and print the failing
 * input. Some change state of the whole process: TMPDIR and the program path are put back before
 * the test ends, and the CPU affinity is changed only in a child process.
 */
#include "core/Diverse.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The unnamed stream closes at the end of the statement, so the file is complete when the caller
// searches for it.
void Touch(const fs::path& p)
{
    std::ofstream(p) << "x";
}

} // namespace

TEST(Diverse, DoubleToTextUsesTheGeneralFormWith15Digits)
{
    // Rounding to 15 digits turns 0.1 + 0.2, stored as 0.30000000000000004, into "0.3". The cases
    // also fix where the exponent starts: 999999999999999.4 rounds to 15 digits and stays
    // positional, 1e15 does not; 0.00001 stays positional, 0.000001 becomes "1E-6".
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {10.0, "10"},
        {12.5, "12.5"},
        {-12.35, "-12.35"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2000.0 / 3.0, "666.666666666667"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.4, "999999999999999"},
        {1e15, "1E15"},
        {-2.5e20, "-2.5E20"},
        {0.00001, "0.00001"},
        {0.000012345, "0.000012345"},
        {0.000001, "1E-6"},
        {-1.5e-7, "-1.5E-7"},
        {1e-300, "1E-300"},
        {100.0, "100"},
        {1234.5678, "1234.5678"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DoubleToText(c.x), c.text) << "x = " << c.x;
}

// The same digits as DoubleToText, in positional form at any size: what an NC program holds.
TEST(Diverse, DoubleToDecimalTextNeverWritesAnExponent)
{
    struct Case {
        double x;
        std::string text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {-12.35, "-12.35"},
        {2000.0 / 3.0, "666.666666666667"},
        {999999999999999.4, "999999999999999"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {9.99e14 + 0.25, "999000000000000"},
        {1131370849898509.75, "1131370849898510"}, // 15 digits, rounded
        {1e16, "10000000000000000"},
        {-2.5e20, "-250000000000000000000"},
        {0.00001, "0.00001"},
        {0.000001, "0.000001"},
        {-1.5e-7, "-0.00000015"},
        {1.0 / 3.0 * 1e-9, "0.000000000333333333333333"},
        {1e300, "1" + std::string(300, '0')},
        {1e-300, "0." + std::string(299, '0') + "1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DoubleToDecimalText(c.x), c.text) << "x = " << c.x;
        // Both texts must read back as the same double, so the positional form may neither lose
        // nor add digits. The source value itself is no measure, since 15 digits may not restore
        // it.
        EXPECT_EQ(std::strtod(DoubleToDecimalText(c.x).c_str(), nullptr), std::strtod(DoubleToText(c.x).c_str(), nullptr))
            << "x = " << c.x;
    }
}

TEST(Diverse, TextToDoubleAcceptsCommaAndIgnoresTrailingText)
{
    // Reading stops at the first character that cannot continue the number, so "1,5,6" gives 1.5.
    // Text without a number gives 0, the same as a real "0"; ParseEntryNumber tells the two apart.
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1,5", 1.5},      {"1.5", 1.5},         {"  2.25mm", 2.25}, {"-3,25e2", -325.0},
        {"abc", 0.0},      {"", 0.0},            {"7", 7.0},         {"1,5,6", 1.5},
        {"\t0.125 x", 0.125}, {"+4", 4.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TextToDouble(c.text), c.value) << '"' << c.text << '"';

    std::string text = "3,75";
    EXPECT_DOUBLE_EQ(TextToDouble(text), 3.75);
    EXPECT_EQ(text, "3,75"); // the caller's text is unchanged

    // BufferToDouble writes into its argument, so it needs a writable array. The comma behind the
    // parsed number is replaced as well.
    char buffer[] = "1,25;2,5";
    EXPECT_DOUBLE_EQ(BufferToDouble(buffer), 1.25);
    EXPECT_STREQ(buffer, "1.25;2.5"); // the buffer keeps its replaced commas
}

TEST(Diverse, RoundDecimalsRoundsHalvesAwayFromZero)
{
    // 1.25 and 0.125 are exact in binary, so they are true halves: 1.25 to one decimal gives 1.3,
    // and -1.25 gives -1.3. A count of -1 gives the same result for 1.25 as a count of 1.
    struct Case {
        double x;
        int n;
        double r;
    } cases[] = {
        {2.5, 0, 3.0},    {-2.5, 0, -3.0},  {1.25, -1, 1.3},  {1.25, 1, 1.3},   {-1.25, 1, -1.3},
        {1.24, 1, 1.2},   {0.0, 3, 0.0},    {2.675, 0, 3.0},  {1234.5, 0, 1235.0}, {-0.4, 0, 0.0},
        {0.125, 2, 0.13}, {7.0, 2, 7.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundDecimals(c.x, c.n), c.r) << c.x << " to " << c.n;
    // A negative zero result stays a zero.
    EXPECT_EQ(RoundDecimals(-0.4, 0), 0.0);
}

TEST(Diverse, FormatSecondsAndMinutesLeaveOutEmptyPieces)
{
    // Fractions are cut, not rounded: 65.9 gives 5 seconds. 3725 is 1 * 3600 + 2 * 60 + 5. Without
    // hours the text keeps the leading space of its first piece, and hours do not roll over into
    // days.
    struct Case {
        double seconds;
        const char* text;
    } seconds[] = {
        {3725, "1 hour 2 min 5 sec"},
        {7200, "2 hour"},
        {0.5, ""},
        {0, ""},
        {-5, ""},
        {65.9, " 1 min 5 sec"},
        {5, " 5 sec"},
        {3605, "1 hour 5 sec"},
        {90000, "25 hour"},
    };
    for (const Case& c : seconds)
        EXPECT_EQ(FormatSeconds(c.seconds), c.text) << c.seconds;

    // Here the field named seconds holds minutes: 61.9 is one hour and 1.9 minutes, cut to 1.
    struct Case minutes[] = {
        {61.9, "1 hour 1 min"},
        {120, "2 hour"},
        {59.99, " 59 min"},
        {0.5, ""},
    };
    for (const Case& c : minutes)
        EXPECT_EQ(FormatMinutes(c.seconds), c.text) << c.seconds;

    EXPECT_EQ(FormatSeconds(std::nan("")), "");
    EXPECT_NE(FormatSeconds(1e300).find(" hour"), std::string::npos); // huge values stay defined
}

TEST(Diverse, MakeTempFileNameCreatesANewEmptyFile)
{
    // The name comes in an array that the caller must free with delete[], and the file already
    // exists, so the caller must remove that too.
    char* a = MakeTempFileName();
    char* b = MakeTempFileName();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    fs::path pa(a), pb(b);
    EXPECT_NE(pa, pb);
    EXPECT_EQ(pa.parent_path(), fs::temp_directory_path());
    EXPECT_EQ(pa.filename().string().substr(0, 3), "VLX");
    EXPECT_EQ(pa.extension(), ".TMP");
    EXPECT_TRUE(fs::is_regular_file(pa));
    EXPECT_EQ(fs::file_size(pa), 0u);
    fs::remove(pa);
    fs::remove(pb);
    delete[] a;
    delete[] b;

    // No usable temporary folder: null.
    const char* old = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent-kl-folder/sub", 1);
    char* c = MakeTempFileName();
    // A variable that was not set before must be unset again; an empty value would be a different
    // state.
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(c, nullptr);
    delete[] c;
}

TEST(Diverse, ProcessorsAndMemory)
{
    EXPECT_GE(ProcessorCount(), 1);
    EXPECT_EQ(DefaultTaskCount(), 2 * ProcessorCount());
    // Starting at -1 makes the checks fail if the call leaves a value unwritten.
    int percent = -1, freeMB = -1;
    GetMemoryStatus(percent, freeMB);
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    EXPECT_GT(freeMB, 0);
}

TEST(Diverse, ExtensionsLookAtTheFileNameOnly)
{
    // Case is ignored and only the part behind the last dot counts. In "/home/u/jobs.v2/part" the
    // dot belongs to the folder, so the whole name "part" is compared.
    struct Has {
        const char* name;
        const char* ext;
        bool result;
    } has[] = {
        {"part.stl", "STL", true},
        {"part.STL", "stl", true},
        {"part.stl.bak", "stl", false},
        {"part.stl.bak", "BAK", true},
        {"stl", "stl", true},  // no dot: the whole name is compared
        {"part", "stl", false},
        {"part.", "", true},
        {"/home/u/jobs.v2/part", "v2/part", false},
        {"/home/u/jobs.v2/part", "part", true},
        {"/home/u/jobs.v2/part.lpj", "LPJ", true},
        {".bashrc", "bashrc", true},
    };
    for (const Has& c : has)
        EXPECT_EQ(HasExtension(c.name, c.ext), c.result) << c.name << " / " << c.ext;

    // One extension goes per call, and a leading dot belongs to the name: ".hidden" stays whole,
    // although HasExtension sees "bashrc" as the extension of ".bashrc".
    struct Remove {
        const char* name;
        const char* result;
    } remove[] = {
        {"part.stl", "part"},
        {"part.stl.bak", "part.stl"},
        {"part", "part"},
        {"part.", "part"},
        {".hidden", ".hidden"},
        {"/home/u/jobs.v2/part", "/home/u/jobs.v2/part"},
        {"/home/u/jobs.v2/part.nc", "/home/u/jobs.v2/part"},
        {"/home/u/jobs.v2/.nc", "/home/u/jobs.v2/.nc"},
        {"", ""},
    };
    for (const Remove& c : remove)
        EXPECT_EQ(RemoveExtension(c.name), c.result) << c.name;
}

TEST(Diverse, ResolveFileNameGivesTheNameAsStored)
{
    TempFolder dir;
    Touch(dir.path / "Part One.STL");
    std::string folder = dir.path.string() + "/";
    EXPECT_EQ(ResolveFileName(folder + "Part One.STL"), folder + "Part One.STL");
    EXPECT_EQ(ResolveFileName(folder + "part one.stl"), folder + "Part One.STL");
    EXPECT_EQ(ResolveFileName(folder + "*.stl"), folder + "Part One.STL");
    // With no match only the folder part comes back, ending in a slash, so a caller can recognise
    // the failure by the absent file name. The folder itself need not exist.
    EXPECT_EQ(ResolveFileName(folder + "missing.stl"), folder);
    EXPECT_EQ(ResolveFileName(folder + "nofolder/x.stl"), folder + "nofolder/");
}

TEST(Diverse, ProgramPathHelpers)
{
    // Taken before any override, to compare with after the reset.
    std::string real = ProgramFilePath();
    EXPECT_EQ(fs::path(real).filename(), "test_core");
    EXPECT_TRUE(fs::exists(real));

    SetProgramFilePath("/opt/kivo/KivoLathe");
    EXPECT_EQ(ProgramFolder(), "/opt/kivo/");
    EXPECT_EQ(ProgramFileWithExtension(".SETTINGS"), "/opt/kivo/KivoLathe.SETTINGS");
    SetProgramFilePath("/opt/kivo.v2/Prog.exe");
    // Only a dot in the file name starts the extension; the one in "kivo.v2" is left alone.
    EXPECT_EQ(ProgramFileWithExtension(".SETTINGS"), "/opt/kivo.v2/Prog.SETTINGS");
    EXPECT_EQ(ProgramFileWithExtension(".MAC"), "/opt/kivo.v2/Prog.MAC");
    // Ends the override, so later tests see the real program path again.
    SetProgramFilePath("");
    EXPECT_EQ(ProgramFilePath(), real);
    EXPECT_EQ(ProgramFolder(), fs::path(real).parent_path().string() + "/");
}

TEST(Diverse, PolarAngleLiesInZeroToTwoPi)
{
    const double pi = std::numbers::pi;
    // 6.283185308 is about 8e-10 above 2*pi. With a tolerance of 1e-12 the difference matters, so
    // the expected angles for (1, -1) and (-1, -1) must use this constant, while (0, -1) gives
    // 3*pi/2 itself.
    struct Case {
        double x, y, angle;
    } cases[] = {
        {0, 0, 0},
        {0, 1, pi / 2},
        {0, -1, 3 * pi / 2},
        {-1, 0, pi},
        {1, 0, 0},
        {1, 1, pi / 4},
        {1, -1, 6.283185308 - pi / 4},
        {-1, -1, 6.283185308 - 3 * pi / 4},
        {-1, -0.0, pi},  // negative zero counts as zero, not as below the axis
        {1, -0.0, 0},
        {0, -0.0, 0},
        {-0.0, 2, pi / 2},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(PolarAngle(c.x, c.y), c.angle, 1e-12) << "(" << c.x << ", " << c.y << ")";

    // Just below the axis the angle is still below 2*pi.
    for (double y : {-1e-9, -1e-12, -1e-300}) {
        // For y = -1e-12 and -1e-300, plain subtraction from 6.283185308 would land above 2*pi;
        // -1e-9 is just far enough from the axis to stay below it.
        double a = PolarAngle(1, y);
        EXPECT_GE(a, 0.0) << y;
        EXPECT_LT(a, 2 * pi) << y;
    }
}

TEST(Diverse, ParseEntryNumberTakesOnlyWholeFiniteNumbers)
{
    // Blanks around the number and a decimal comma are accepted. Units, hexadecimal, "nan", "inf"
    // and the overflowing "1e999" are refused, though strtod would take some or all of their
    // characters.
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"12.5", true, 12.5},   {" 12,5\t", true, 12.5}, {"-3", true, -3},     {"+3", true, 3},
        {"1e3", true, 1000},    {".5", true, 0.5},       {"0", true, 0},       {"", false, 0},
        {"   ", false, 0},      {"abc", false, 0},       {"12mm", false, 0},   {"1e999", false, 0},
        {"nan", false, 0},      {"inf", false, 0},       {"+-3", false, 0},    {"++3", false, 0},
        {"0x10", false, 0},     {"1.2.3", false, 0},     {"1 2", false, 0},    {"+", false, 0},
    };
    for (const Case& c : cases) {
        double v = -777;
        EXPECT_EQ(ParseEntryNumber(c.text, v), c.ok) << '"' << c.text << '"';
        if (c.ok)
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        else
            EXPECT_EQ(v, -777) << c.text; // untouched
    }
}

// The processor count is that of the CPUs the process may run on: a child pinned to one CPU, or
// to two, counts one or two, whatever the machine has.
TEST(Diverse, ProcessorCountFollowsTheCpuAffinity)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // The permitted CPU numbers are collected because they need not start at 0 or be consecutive.
    std::vector<int> allowed;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) allowed.push_back(c);
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(ProcessorCount(), static_cast<int>(allowed.size()));
    for (size_t n : {size_t(1), size_t(2)}) {
        if (n > allowed.size()) continue;
        // The child keeps the narrowed affinity away from the tests that follow. Its result tells
        // the cases apart: 0 for correct counts, 1 for wrong ones, 255 when the affinity could not
        // be set.
        const int counted = RunInChild([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (size_t k = 0; k < n; ++k) CPU_SET(allowed[k], &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0) return 255;
            return ProcessorCount() == static_cast<int>(n) && DefaultTaskCount() == static_cast<int>(2 * n) ? 0 : 1;
        });
        EXPECT_EQ(counted, 0) << n << " CPUs";
    }
}
