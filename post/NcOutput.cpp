#include "post/NcOutput.h"

#include "core/Diverse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {
constexpr std::size_t kBufferSize = 1 << 20;
constexpr long long kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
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
    if (decimals < 0 || decimals > 6 || !(std::fabs(count) < 1e15)) {
        PutGeneral(count / static_cast<double>(kPow10[decimals < 0 || decimals > 6 ? 0 : decimals]));
        return;
    }
    long long k = static_cast<long long>(count);
    if (k == 0) {
        Put('0');
        return;
    }
    Reserve(32);
    char* p = m_buffer.data() + m_used;
    if (k < 0) {
        *p++ = '-';
        k = -k;
    }
    const long long scale = kPow10[decimals];
    const long long whole = k / scale;
    long long frac = k % scale;
    p = std::to_chars(p, p + 20, whole).ptr;
    if (frac != 0) {
        int digits = decimals;
        while (frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        *p++ = '.';
        // Leading zeros of the fraction, then its significant digits.
        char tmp[8];
        char* e = std::to_chars(tmp, tmp + sizeof tmp, frac).ptr;
        const int len = static_cast<int>(e - tmp);
        for (int i = len; i < digits; ++i)
            *p++ = '0';
        std::memcpy(p, tmp, static_cast<std::size_t>(len));
        p += len;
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
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
        PutInt(static_cast<long long>(v)); // a whole number: the same text, without the detour
        return;
    }
    Put(DoubleToText(v));
}
