#include "post/NcOutput.h"

#include "core/Diverse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {
constexpr std::size_t kBufferSize = 1 << 20;
// Room for the digits of any whole double (at most 309) written without an exponent.
constexpr std::size_t kMaxDigits = 320;
} // namespace

NcOutput::NcOutput() : m_buffer(kBufferSize) {}

void NcOutput::Attach(FILE* f)
{
    m_file = f;
    m_used = 0;
    m_failed = false;
    m_notFinite = false;
}

void NcOutput::Detach()
{
    m_file = nullptr;
    m_used = 0;
}

void NcOutput::Drain()
{
    if (m_used == 0)
        return;
    if (!m_failed) {
        if (!m_file || std::fwrite(m_buffer.data(), 1, m_used, m_file) != m_used)
            m_failed = true;
    }
    m_used = 0;
}

bool NcOutput::Flush()
{
    Drain();
    if (!m_failed && m_file && std::fflush(m_file) != 0)
        m_failed = true;
    return !m_failed;
}

void NcOutput::Put(std::string_view text)
{
    while (!text.empty()) {
        if (m_used == m_buffer.size())
            Drain();
        const std::size_t n = std::min(text.size(), m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, text.data(), n);
        m_used += n;
        text.remove_prefix(n);
    }
}

void NcOutput::PutInt(long long v)
{
    Reserve(24);
    char* p = m_buffer.data() + m_used;
    m_used = static_cast<std::size_t>(std::to_chars(p, p + 24, v).ptr - m_buffer.data());
}

void NcOutput::PutScaled(double count, int decimals)
{
    if (!std::isfinite(count)) {
        m_notFinite = true;
        return;
    }
    if (decimals < 0 || decimals > 6) {
        PutGeneral(count);
        return;
    }
    // The digits of the whole number count, exact also beyond the range of a long long (a double
    // has at most 309 of them), then the decimal point put in front of the last `decimals`.
    char digits[kMaxDigits];
    const bool negative = count < 0;
    const double magnitude = std::fabs(count);
    char* end = magnitude < 1e15
                    ? std::to_chars(digits, digits + sizeof digits, static_cast<long long>(magnitude)).ptr
                    : std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, 0).ptr;
    const int length = static_cast<int>(end - digits);
    if (length == 1 && digits[0] == '0') {
        Put('0'); // never "-0"
        return;
    }
    // Digit i of the number (before the first one: leading zeros of the fraction).
    auto digit = [&](int i) { return i < 0 ? '0' : digits[i]; };
    const int whole = length - decimals; // digits before the point; none or fewer gives "0."
    int fraction = decimals;             // digits after it, without trailing zeros
    while (fraction > 0 && digit(whole + fraction - 1) == '0')
        --fraction;
    Reserve(kMaxDigits + 16);
    char* p = m_buffer.data() + m_used;
    if (negative)
        *p++ = '-';
    if (whole > 0) {
        std::memcpy(p, digits, static_cast<std::size_t>(whole));
        p += whole;
    } else {
        *p++ = '0';
    }
    if (fraction > 0) {
        *p++ = '.';
        for (int i = 0; i < fraction; ++i)
            *p++ = digit(whole + i);
    }
    m_used = static_cast<std::size_t>(p - m_buffer.data());
}

void NcOutput::PutOneDecimal(double v)
{
    if (!std::isfinite(v)) {
        m_notFinite = true;
        return;
    }
    if (std::fabs(v) < 0.05)
        v = 0.0; // rounds to zero: "0.0", never "-0.0"
    Reserve(400);
    char* p = m_buffer.data() + m_used;
    auto res = std::to_chars(p, p + 400, v, std::chars_format::fixed, 1);
    m_used = static_cast<std::size_t>(res.ptr - m_buffer.data());
}

void NcOutput::PutGeneral(double v)
{
    if (!std::isfinite(v)) {
        m_notFinite = true;
        return;
    }
    if (v == std::trunc(v) && std::fabs(v) < 1e15) {
        PutInt(static_cast<long long>(v)); // a whole number: the same text, without the detour
        return;
    }
    Put(DoubleToDecimalText(v));
}
