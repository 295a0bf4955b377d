#pragma once
// Reading of the text mesh formats (OBJ, PLY): the file line by line from large blocks, the
// blank-separated tokens of a line, exact locale-free numbers, and a progress bar that follows
// the position in the file.
//
// Lines end at "\n" and may be of any length (the buffer grows to hold the longest one). Within
// a line, blank, tab, "\r", vertical tab and form feed separate tokens alike, so files with
// "\r\n" line ends read like files with "\n".

#include "core/SafeFile.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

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

private:
    FILE* m_File = nullptr;
    ReadOpen m_OpenResult = ReadOpen::NotOpened;
    std::vector<char> m_Buffer;
    size_t m_Pos = 0, m_Len = 0;
    size_t m_Scan = 0;   // m_Buffer[m_Pos, m_Scan) is known to hold no "\n"
    long long m_Size = 0;
    long long m_Consumed = 0;
    long long m_Line = 0;
    bool m_Eof = false;
    bool m_Error = false;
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
NumberResult ParseCoordinate(std::string_view tok, double& value, bool comma = false);

// The whole token as a decimal integer (optional sign, digits). Values beyond 64 bits are cut to
// the largest or smallest 64-bit number, so a range check still refuses them. False when the
// token is not an integer.
bool ParseInteger(std::string_view tok, int64_t& value);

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
