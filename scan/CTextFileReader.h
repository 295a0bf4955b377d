#pragma once
// Reading of the text mesh formats (OBJ, PLY): the file line by line from large blocks, the
// blank-separated tokens of a line, exact locale-free numbers, and a progress bar that follows
// the position in the file. Besides the next line, the reader gives the whole lines it has
// buffered ahead, for parsing them in parts (TextParts.h).
//
// Lines end at "\n" and may be of any length (the buffer grows to hold the longest one). Within
// a line, blank, tab, "\r", vertical tab and form feed separate tokens alike, so files with
// "\r\n" line ends read like files with "\n".

#include "core/SafeFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Bytes whose new room is left unset (the reader fills it from the file), so a large buffer
// costs no clearing.
class CByteBuffer {
public:
    char* data() { return m_Data.get(); }
    const char* data() const { return m_Data.get(); }
    size_t size() const { return m_Size; }
    // Makes the size n, keeping the bytes up to the smaller size. Throws std::bad_alloc.
    void resize(size_t n)
    {
        std::unique_ptr<char[]> d(new char[n]);
        if (m_Size) std::memcpy(d.get(), m_Data.get(), std::min(n, m_Size));
        m_Data = std::move(d);
        m_Size = n;
    }
    void release()
    {
        m_Data.reset();
        m_Size = 0;
    }

private:
    std::unique_ptr<char[]> m_Data;
    size_t m_Size = 0;
};

class CTextFileReader {
public:
    CTextFileReader() = default;
    ~CTextFileReader() { Close(); }
    CTextFileReader(const CTextFileReader&) = delete;
    CTextFileReader& operator=(const CTextFileReader&) = delete;

    // Opens the file for reading; false when it cannot be opened or is not a regular file.
    bool Open(const std::string& fileName);
    // Shows why the last Open failed, naming fileName (missing: "Can't open file ..."); 1.
    int ReportOpenFailure(const std::string& fileName) const;
    void Close();
    bool IsOpen() const { return m_File != nullptr; }

    // The next line without its "\n" in line (valid until the next call); false at the end of the
    // file or after a read error.
    bool NextLine(std::string_view& line);
    // Size of the file in bytes.
    long long Size() const { return m_Size; }
    // Bytes consumed so far: up to and including the line last returned.
    long long Position() const { return m_Consumed; }
    // Number of the line last returned, counted from 1.
    long long LineNumber() const { return m_Line; }
    // True after a read error (as opposed to the end of the file).
    bool Failed() const { return m_Error; }

    // The whole lines after the line last returned, for reading them in parts: at most about
    // `want` bytes, from the start of the next line to just after a "\n" (or to the end of the
    // file, with a last line that has no line end). Reads more of the file first when fewer
    // than `want` bytes are buffered. Empty when the next line does not end within `want` bytes
    // (or at the end of the file). Valid until the next call of NextLine or BufferedLines.
    std::string_view BufferedLines(size_t want);
    // Takes the first `bytes` of the text BufferedLines gave, `lines` whole lines, as read.
    void SkipLines(size_t bytes, long long lines);

private:
    FILE* m_File = nullptr;
    ReadOpen m_OpenResult = ReadOpen::NotOpened;
    CByteBuffer m_Buffer;
    size_t m_Pos = 0, m_Len = 0;
    size_t m_Scan = 0;   // m_Buffer[m_Pos, m_Scan) is known to hold no "\n"
    long long m_Size = 0;
    long long m_Consumed = 0;
    long long m_Line = 0;
    bool m_Eof = false;
    bool m_Error = false;
    bool m_ReadBroken = false;   // a read ahead failed: an error once the lines before it are taken
};

// The separators between tokens.
inline bool IsTokenBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The tokens of one line, one after the other.
class CLineTokens {
public:
    explicit CLineTokens(std::string_view line = {}) : m_P(line.data()), m_End(line.data() + line.size()) {}
    // The next token; false (tok empty) when the line holds no more.
    bool Next(std::string_view& tok)
    {
        while (m_P < m_End && IsTokenBlank(*m_P)) ++m_P;
        if (m_P == m_End) {
            tok = {};
            return false;
        }
        const char* s = m_P;
        while (m_P < m_End && !IsTokenBlank(*m_P)) ++m_P;
        tok = std::string_view(s, static_cast<size_t>(m_P - s));
        return true;
    }
    // The part of the line not yet taken.
    std::string_view Rest() const { return std::string_view(m_P, static_cast<size_t>(m_End - m_P)); }
    bool AtEnd()
    {
        while (m_P < m_End && IsTokenBlank(*m_P)) ++m_P;
        return m_P == m_End;
    }

private:
    const char* m_P;
    const char* m_End;
};

// True when tok equals keyword (lower case) without regard to case.
bool SameKeyword(std::string_view tok, std::string_view keyword);

enum class NumberResult { Ok, NotANumber, NotFinite };

// The whole token as a decimal number (C locale: optional sign, digits with "." and an exponent;
// exact, any length). With comma, a "," counts as the decimal point. Infinities, NaN and values
// beyond the double range are NotFinite; anything else that is not exactly one number is
// NotANumber. Numbers below the smallest double become 0.
inline NumberResult ParseCoordinate(std::string_view tok, double& value, bool comma = false);
// ParseCoordinate for every token (the way it takes when the token is not a plain decimal).
NumberResult ParseCoordinateInGeneral(std::string_view tok, double& value, bool comma = false);

namespace textread_detail {
// Powers of ten that doubles hold exactly.
constexpr double kExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A plain decimal of at most 15 digits: optional sign, digits, and optionally the decimal point
// (comma: "." or ",") and more digits. The digits as an integer w are below 2^53 and 10^f (f
// digits after the point) is exact, so w / 10^f is one correctly rounded division of exact
// values: the double nearest to the decimal, which is what from_chars gives. False for anything
// else (the caller then takes the general way).
inline bool PlainDecimal(const char* p, const char* e, bool comma, double& value)
{
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (e - p < 1 || e - p > 16) return false;
    uint64_t w = 0;
    int digits = 0, fraction = -1;
    for (; p < e; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d <= 9) {
            w = w * 10 + d;
            ++digits;
            if (fraction >= 0) ++fraction;
        } else if ((*p == '.' || (comma && *p == ',')) && fraction < 0 && digits > 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits > 15 || fraction == 0) return false;
    const double v = fraction > 0 ? static_cast<double>(w) / kExactPowersOfTen[fraction] : static_cast<double>(w);
    value = negative ? -v : v;
    return true;
}

} // namespace textread_detail

inline NumberResult ParseCoordinate(std::string_view tok, double& value, bool comma)
{
    if (textread_detail::PlainDecimal(tok.data(), tok.data() + tok.size(), comma, value)) return NumberResult::Ok;
    return ParseCoordinateInGeneral(tok, value, comma);
}

// The whole token as a decimal integer (optional sign, digits). Values beyond 64 bits are cut to
// the largest or smallest 64-bit number, so a range check still refuses them. False when the
// token is not an integer.
inline bool ParseInteger(std::string_view tok, int64_t& value);
// ParseInteger for the digits [p, e) of more than 18 characters, after the sign.
bool ParseLongInteger(const char* p, const char* e, bool negative, int64_t& value);

inline bool ParseInteger(std::string_view tok, int64_t& value)
{
    const char* p = tok.data();
    const char* e = p + tok.size();
    bool negative = false;
    if (p < e && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == e) return false;
    if (e - p > 18) return ParseLongInteger(p, e, negative, value);
    // At most 18 digits: no overflow.
    int64_t v = 0;
    for (; p < e; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9) return false;
        v = v * 10 + d;
    }
    value = negative ? -v : v;
    return true;
}

// A token shortened for a message box (at most 40 characters and "...").
std::string TokenForMessage(std::string_view tok);

// The progress bar over a position that may exceed the range of int: started with the text and
// a total, moved to a position at most about 200 times over the whole total.
class CLongProgress {
public:
    void Start(const char* text, long long total);
    void At(long long pos)
    {
        if (pos >= m_Next) Step(pos);
    }

private:
    void Step(long long pos);
    int m_Shift = 0;
    long long m_Next = 0, m_Step = 1;
};
