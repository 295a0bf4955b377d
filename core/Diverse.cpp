/*
 * Converts numbers to and from text independently of the locale, formats durations, queries
 * processors and memory, and works on file names and the program path. The number readers turn
 * commas into dots first; DoubleToText and DoubleToDecimalText share one routine that extracts the
 * digits and then places the decimal point. The file-name functions split at the last slash
 * through one helper, so a dot in a folder name is not taken for an extension. The program path
 * override is shared between threads under a mutex, and the program's folder and sibling file
 * names derive from it.
 */
#include "core/Diverse.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <locale.h>
#include <mutex>
#include <numbers>
#include <sched.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The C locale for number conversions, whatever the user's locale is.
locale_t CLocale()
{
    // Created once on first use and kept for the life of the process.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// Position of the file-name part of a path (behind its last "/").
size_t FileNameStart(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// Folds only A to Z; other bytes, such as those of UTF-8 umlauts, must match exactly.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
    }
    return true;
}

std::string WholeNumber(double v)
{
    // The largest double has 309 digits before the point, so 400 characters are enough.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", v); // an integral value: no decimal separator involved
    return buf;
}

std::mutex g_pathMutex;
std::string g_programPath; // empty: ask the system

} // namespace

double BufferToDouble(char* buffer)
{
    if (!buffer)
        return 0.0;
    // Thousands separators are not understood: "1,234.5" becomes "1.234.5" and reads as 1.234.
    for (char* p = buffer; *p; ++p)
        if (*p == ',')
            *p = '.';
    double v = strtod_l(buffer, nullptr, CLocale());
    return v;
}

double TextToDouble(const std::string& text)
{
    // The size plus one copies the terminating zero too, which BufferToDouble needs to find the
    // end.
    std::vector<char> copy(text.c_str(), text.c_str() + text.size() + 1);
    return BufferToDouble(copy.data());
}

namespace {

// x with at most 15 significant digits; exponent: large and small numbers as "1.5E20" or
// "1E-7", else always in positional form ("150000000000000000000", "0.0000001").
std::string GeneralText(double x, bool exponent)
{
    if (std::isnan(x))
        return "NAN";
    if (std::isinf(x))
        return x > 0 ? "INF" : "-INF";
    // Also catches -0.0, so no "-0" is written.
    if (x == 0)
        return "0";
    // 15 significant digits in scientific form give the digits and the decimal exponent after rounding.
    char sci[64];
    // Precision 14 means one digit before the point and 14 behind. Taking the exponent from this
    // text accounts for a carry: 9.999999999999999 becomes 1.00000000000000e+01 and is written as
    // "10".
    auto res = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific, 14);
    std::string s(sci, res.ptr);
    bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    size_t e = s.find('e');
    int power = std::atoi(s.c_str() + e + 1);
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            digits += s[i];
    // Trailing zeros carry no value here, since the exponent alone fixes the point; one digit is
    // kept.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    // 0.00001 has power -5 and stays positional, 0.000001 becomes "1E-6"; at the upper end 1E15 is
    // the first power of ten written with an exponent.
    if (exponent && (power < -5 || power >= 15)) {
        out += digits[0];
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        out += "E" + std::to_string(power);
    } else if (power < 0) {
        // 0.0025 has digits "25" and power -3: two zeros go in between, giving "0.0025".
        out += "0." + std::string(static_cast<size_t>(-power - 1), '0') + digits;
    } else {
        // 1234.5 has digits "12345" and power 3, so four digits stand before the point. 1500 has
        // only "15" and is padded with two zeros.
        size_t intDigits = static_cast<size_t>(power) + 1;
        if (digits.size() <= intDigits) {
            out += digits + std::string(intDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
        }
    }
    return out;
}

} // namespace

std::string DoubleToText(double x)
{
    return GeneralText(x, true);
}

std::string DoubleToDecimalText(double x)
{
    return GeneralText(x, false);
}

double RoundDecimals(double x, int n)
{
    // Widened before negating, because the smallest int has no positive counterpart in int.
    long long places = n < 0 ? -static_cast<long long>(n) : n;
    double b = std::pow(10.0, static_cast<double>(places));
    // Negative values are mirrored through ceil so that halves move away from zero: with n = 0,
    // 2.5 gives 3 and -2.5 gives -3.
    return x >= 0 ? std::floor(x * b + 0.5) / b : std::ceil(x * b - 0.5) / b;
}

std::string FormatSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return "";
    // Each unit is cut off, not rounded, and the remainder passed on: 3725.9 gives 1 hour, 2 min
    // and 5 sec. A negative duration yields no positive piece and so an empty text.
    double h = std::trunc(seconds / 3600.0);
    double m = std::trunc((seconds - 3600.0 * h) / 60.0);
    double s = std::trunc(seconds - (3600.0 * h + 60.0 * m));
    std::string text;
    if (h > 0)
        text += WholeNumber(h) + " hour";
    if (m > 0)
        text += " " + WholeNumber(m) + " min";
    if (s > 0)
        text += " " + WholeNumber(s) + " sec";
    return text;
}

std::string FormatMinutes(double minutes)
{
    if (!std::isfinite(minutes))
        return "";
    // Seconds are dropped: 61.75 gives "1 hour 1 min".
    double h = std::trunc(minutes / 60.0);
    double m = std::trunc(minutes - 60.0 * h);
    std::string text;
    if (h > 0)
        text += WholeNumber(h) + " hour";
    if (m > 0)
        text += " " + WholeNumber(m) + " min";
    return text;
}

char* MakeTempFileName()
{
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec || dir.empty())
        return nullptr;
    std::string pattern = (dir / "VLXXXXXXX.TMP").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    // The 4 is the length of ".TMP"; the six X before it are replaced. The file is created in the
    // same step, so no other process can get the same name, and it stays on disk after the close.
    int fd = mkstemps(buf.data(), 4);
    if (fd < 0)
        return nullptr;
    close(fd);
    // The buffer has at least 500 bytes, zero-filled behind the path.
    size_t size = std::max<size_t>(500, buf.size());
    char* result = new char[size];
    std::memset(result, 0, size);
    std::memcpy(result, buf.data(), buf.size());
    return result;
}

int ProcessorCount()
{
    // The CPUs of the process's affinity mask (what taskset or a container's CPU set leaves it),
    // read with a mask as large as the system needs; the machine's count where it cannot be read.
    long n = 0;
    // Starts with the standard mask size and doubles it while the kernel answers EINVAL, up to
    // 1048576 CPUs.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20) && n == 0; cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const size_t size = CPU_ALLOC_SIZE(cpus);
        const int r = sched_getaffinity(0, size, set);
        // Saved at once, since freeing the mask could change errno.
        const int error = errno;
        if (r == 0)
            n = CPU_COUNT_S(size, set);
        CPU_FREE(set);
        if (r != 0 && error != EINVAL)
            break;   // EINVAL: the mask is too small for the system's CPUs
    }
    if (n <= 0)
        n = static_cast<long>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when the count is unknown; the upper limit keeps the
    // doubling in DefaultTaskCount within int.
    return static_cast<int>(std::clamp<long>(n, 1, 1 << 20));
}

int DefaultTaskCount()
{
    return 2 * ProcessorCount();
}

void GetMemoryStatus(int& percentFree, int& freeMB)
{
    // Set first, so both results are 0 on an early return.
    percentFree = 0;
    freeMB = 0;
    std::ifstream in("/proc/meminfo");
    if (!in)
        return;
    long long totalKB = -1, availKB = -1;
    std::string line;
    while (std::getline(in, line)) {
        // The scan width of 63 leaves room for the terminator in name.
        char name[64];
        long long v;
        if (std::sscanf(line.c_str(), "%63[^:]: %lld", name, &v) != 2)
            continue;
        if (std::strcmp(name, "MemTotal") == 0)
            totalKB = v;
        else if (std::strcmp(name, "MemAvailable") == 0)
            availKB = v;
    }
    if (totalKB <= 0 || availKB < 0)
        return;
    // The values are in kB. With 16384000 total and 4096000 available this gives 16000 and 4000
    // MB, hence 25 percent.
    long long total = totalKB / 1024, avail = availKB / 1024;
    freeMB = static_cast<int>(std::min<long long>(avail, 0x7fffffff));
    if (total > 0)
        percentFree = static_cast<int>(std::llround(static_cast<double>(avail) * 100.0 / static_cast<double>(total)));
}

bool HasExtension(const std::string& name, const std::string& ext)
{
    std::string file = name.substr(FileNameStart(name));
    size_t dot = file.find_last_of('.');
    std::string tail = dot == std::string::npos ? file : file.substr(dot + 1);
    return EqualNoCase(tail, ext);
}

std::string RemoveExtension(const std::string& name)
{
    size_t start = FileNameStart(name);
    size_t dot = name.find_last_of('.');
    // Covers a dot in the folder part as well as a leading one: in "/home/u/jobs.v2/part" the dot
    // is at 12 and the file name starts at 16, so the name is returned unchanged.
    if (dot == std::string::npos || dot <= start)
        return name;
    return name.substr(0, dot);
}

std::string ResolveFileName(const std::string& name)
{
    size_t start = FileNameStart(name);
    std::string folder = name.substr(0, start);
    std::string file = name.substr(start);
    if (file.empty())
        return folder;
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as an
    // exact match.
    if (std::filesystem::exists(std::filesystem::symlink_status(name, ec)))
        return name;
    std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    std::vector<std::string> matches;
    std::filesystem::directory_iterator it(dir, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        // The file name may also be a wildcard pattern; FNM_PERIOD keeps "*" from matching hidden
        // files. The plain comparison is still needed for names such as "part[1].h", whose
        // brackets fnmatch reads as a character set.
        if (EqualNoCase(entry, file) || fnmatch(file.c_str(), entry.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0)
            matches.push_back(entry);
    }
    if (matches.empty())
        return folder;
    // Directory order is arbitrary; sorting makes the choice repeatable when several entries
    // match.
    std::sort(matches.begin(), matches.end());
    return folder + matches.front();
}

std::string ProgramFilePath()
{
    {
        std::lock_guard<std::mutex> lock(g_pathMutex);
        if (!g_programPath.empty())
            return g_programPath;
    }
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // On failure the path is empty, and ProgramFolder is then empty as well.
    return ec ? std::string() : exe.string();
}

void SetProgramFilePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_pathMutex);
    g_programPath = path;
}

std::string ProgramFolder()
{
    std::string path = ProgramFilePath();
    return path.substr(0, FileNameStart(path));
}

std::string ProgramFileWithExtension(const char* ext)
{
    std::string path = ProgramFilePath();
    // A null ext appends nothing, leaving the path without its extension.
    return RemoveExtension(path) + (ext ? ext : "");
}

double PolarAngle(double x, double y)
{
    constexpr double kTwoPi = 6.283185307179586;
    if (x == 0) {
        if (y > 0)
            return std::numbers::pi / 2;
        if (y < 0)
            return 3 * std::numbers::pi / 2;
        return 0.0;
    }
    if (y == 0)
        y = 0.0; // -0.0 lies on the axis: atan2 would give -pi for it when x < 0
    double a = std::atan2(y, x);
    if (y < 0)
        a += 6.283185308;
    // The constant added above is slightly larger than kTwoPi, so for (1, -1E-12) the sum would
    // leave the range; it becomes 0. The negated comparison also turns NaN into 0.
    if (!(a < kTwoPi)) // only just below zero before adding the constant
        a = 0.0;
    return a;
}

bool ParseEntryNumber(const std::string& text, double& value)
{
    const size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return false;
    const size_t e = text.find_last_not_of(" \t\r\n");
    std::string s = text.substr(b, e - b + 1);
    for (char& c : s)
        if (c == ',')
            c = '.';
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (*first == '+') { // from_chars takes no plus sign
        ++first;
        // Without this check "+-5" would pass, because from_chars accepts the minus sign.
        if (first == last || *first == '+' || *first == '-')
            return false;
    }
    double v = 0.0;
    const auto res = std::from_chars(first, last, v, std::chars_format::general);
    // The number must reach the end of the text, so "1.5mm" and "1,234.5" fail; from_chars also
    // reads "inf" and "nan", which the finite test rejects.
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(v))
        return false;
    value = v;
    return true;
}
