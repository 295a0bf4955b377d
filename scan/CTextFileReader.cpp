/*
 * One buffer holds the file's text, and the bytes from m_Pos to m_Len are those not yet taken.
 * NextLine takes one line at a time; BufferedLines only shows a run of whole lines, which
 * SkipLines then takes once they are parsed. Both reading calls may move the unread bytes to the
 * front or reallocate the buffer, which is why a view lasts only until the next of them. The
 * number functions handle the tokens that the inline versions in the header pass on, and
 * CLongProgress scales file positions to the int range of the progress bar.
 */
#include "scan/CTextFileReader.h"

#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "core/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t kBlock = size_t(4) << 20;   // bytes per read
}

bool CTextFileReader::Open(const std::string& fileName)
{
    Close();
    FILE* f = OpenRegularFile(fileName, &m_OpenResult);
    if (!f) return false;
    struct stat st;
    if (fstat(fileno(f), &st) != 0) {
        std::fclose(f);
        // OpenRegularFile had succeeded, so its result is replaced for ReportOpenFailure.
        m_OpenResult = ReadOpen::NotOpened;
        return false;
    }
    m_File = f;
    m_Size = static_cast<long long>(st.st_size);
    m_Pos = m_Len = m_Scan = 0;
    m_Consumed = m_Line = 0;
    m_Eof = m_Error = m_ReadBroken = false;
    return true;
}

int CTextFileReader::ReportOpenFailure(const std::string& fileName) const
{
    if (m_OpenResult == ReadOpen::NotRegular) return NotRegularFileError(fileName);
    return ErrorMessage("Can't open file \"%s\"", fileName.c_str());
}

void CTextFileReader::Close()
{
    if (m_File) std::fclose(m_File);
    m_File = nullptr;
    m_Buffer.release();
    m_Pos = m_Len = m_Scan = 0;
}

bool CTextFileReader::NextLine(std::string_view& line)
{
    line = {};
    if (!m_File || m_Error) return false;
    // Each pass returns a line, ends the reading, or adds bytes and searches again. For "ab\ncd"
    // the first call returns "ab" and consumes 3 bytes; the second meets the end of the file and
    // returns "cd", which brings the count to 5.
    for (;;) {
        const char* b = m_Buffer.data();
        if (m_Scan < m_Len) {
            const void* nl = std::memchr(b + m_Scan, '\n', m_Len - m_Scan);
            if (nl) {
                const size_t e = static_cast<size_t>(static_cast<const char*>(nl) - b);
                line = std::string_view(b + m_Pos, e - m_Pos);
                m_Consumed += static_cast<long long>(e + 1 - m_Pos);
                m_Pos = m_Scan = e + 1;
                ++m_Line;
                return true;
            }
            // Only newly read bytes are searched in the next pass, so a very long line is not
            // scanned again from its start.
            m_Scan = m_Len;
        }
        if (m_Eof) {
            if (m_Pos == m_Len) return false;
            // The last line has no line end.
            line = std::string_view(b + m_Pos, m_Len - m_Pos);
            m_Consumed += static_cast<long long>(m_Len - m_Pos);
            m_Pos = m_Scan = m_Len;
            ++m_Line;
            return true;
        }
        // BufferedLines met a read error earlier. The whole lines before it have been given by
        // now; the unfinished one is not returned.
        if (m_ReadBroken) {
            m_Error = true;
            return false;
        }
        // The unfinished line goes to the front; the buffer grows when it alone fills it.
        if (m_Pos > 0) {
            std::memmove(m_Buffer.data(), m_Buffer.data() + m_Pos, m_Len - m_Pos);
            m_Len -= m_Pos;
            m_Scan -= m_Pos;
            m_Pos = 0;
        }
        // The first call allocates 4 MB. Later the size doubles when less than 2 MB is free, so an
        // unfinished line of 3 MB in a 4 MB buffer makes it 8 MB.
        if (m_Buffer.size() - m_Len < kBlock / 2) {
            try {
                m_Buffer.resize(std::max(kBlock, 2 * m_Buffer.size()));
            } catch (const std::bad_alloc&) {
                m_Error = true;   // a line longer than the memory can hold
                return false;
            }
        }
        const size_t got = std::fread(m_Buffer.data() + m_Len, 1, m_Buffer.size() - m_Len, m_File);
        // A short read is no sign of the end; only a read of no bytes is. After m_Eof is set, the
        // next pass gives out a last line without "\n".
        if (got == 0) {
            if (std::ferror(m_File)) {
                m_Error = true;
                return false;
            }
            m_Eof = true;
        }
        m_Len += got;
    }
}

std::string_view CTextFileReader::BufferedLines(size_t want)
{
    if (!m_File || m_Error || want == 0) return {};
    if (m_Len - m_Pos < want && !m_Eof && !m_ReadBroken) {
        if (m_Pos > 0) {
            std::memmove(m_Buffer.data(), m_Buffer.data() + m_Pos, m_Len - m_Pos);
            m_Len -= m_Pos;
            m_Scan -= m_Pos;
            m_Pos = 0;
        }
        if (m_Buffer.size() < want) {
            try {
                m_Buffer.resize(want);
            } catch (const std::bad_alloc&) {
                // Not an error: m_Error stays false and NextLine can go on with the bytes held.
                return {};   // the lines are read one by one
            }
        }
        while (m_Len < m_Buffer.size()) {
            const size_t got = std::fread(m_Buffer.data() + m_Len, 1, m_Buffer.size() - m_Len, m_File);
            if (got == 0) {
                // Kept apart from m_Error so that the lines already buffered can still be taken.
                if (std::ferror(m_File)) m_ReadBroken = true;
                else m_Eof = true;
                break;
            }
            m_Len += got;
        }
    }
    const char* b = m_Buffer.data();
    // With want = 8 and "ab\ncd\nefgh" unread, the range covers "ab\ncd\nef" and is cut back after
    // the last "\n", giving the 6 bytes "ab\ncd\n".
    const size_t end = std::min(m_Len, m_Pos + want);
    if (m_Eof && end == m_Len) return std::string_view(b + m_Pos, m_Len - m_Pos);
    if (end == m_Pos) return {};
    const void* nl = memrchr(b + m_Pos, '\n', end - m_Pos);
    if (!nl) return {};
    return std::string_view(b + m_Pos, static_cast<size_t>(static_cast<const char*>(nl) - (b + m_Pos)) + 1);
}

// The counts are taken on trust: bytes must end just after a line within the text last given, and
// lines must match it, or later line numbers and positions are off.
void CTextFileReader::SkipLines(size_t bytes, long long lines)
{
    m_Pos += bytes;
    // m_Scan may not fall behind m_Pos, since the moves to the front subtract m_Pos from it
    // without a sign.
    m_Scan = std::max(m_Scan, m_Pos);
    m_Consumed += static_cast<long long>(bytes);
    m_Line += lines;
}

// Only tok is lowered, and only for ASCII letters, so a keyword with a capital letter never
// matches.
bool SameKeyword(std::string_view tok, std::string_view keyword)
{
    if (tok.size() != keyword.size()) return false;
    for (size_t i = 0; i < tok.size(); ++i) {
        char c = tok[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != keyword[i]) return false;
    }
    return true;
}

// value is written only when the result is Ok.
NumberResult ParseCoordinateInGeneral(std::string_view tok, double& value, bool comma)
{
    const char* p = tok.data();
    const char* e = p + tok.size();
    if (p == e) return NumberResult::NotANumber;
    // from_chars takes no "+" sign.
    if (*p == '+') {
        ++p;
        // from_chars would accept the minus of "+-5", so a second sign is refused here.
        if (p == e || *p == '+' || *p == '-') return NumberResult::NotANumber;
    }
    std::string copy;
    if (comma && std::memchr(p, ',', static_cast<size_t>(e - p))) {
        copy.assign(p, e);
        // Every comma is replaced: "1,5" reads as 1.5, while "1,2,3" becomes "1.2.3", where
        // from_chars stops early and the token is refused.
        std::replace(copy.begin(), copy.end(), ',', '.');
        p = copy.data();
        e = p + copy.size();
    }
    double v = 0.0;
    const auto r = std::from_chars(p, e, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument || r.ptr != e) return NumberResult::NotANumber;
    // from_chars leaves v unchanged in both cases, so a second conversion must tell "1e999" from
    // "1e-999".
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the range of doubles (infinite) or below the smallest one (0).
        std::string s(p, e);
        v = BufferToDouble(s.data());
    }
    // Also catches "inf" and "nan", which from_chars accepts.
    if (!std::isfinite(v)) return NumberResult::NotFinite;
    value = v;
    return NumberResult::Ok;
}

bool ParseLongInteger(const char* p, const char* e, bool negative, int64_t& value)
{
    uint64_t u = 0;
    bool over = false;
    for (; p < e; ++p) {
        const unsigned d = static_cast<unsigned char>(*p) - '0';
        if (d > 9) return false;
        // True exactly when u * 10 + d would exceed 64 bits. The loop still runs on, because a
        // later character that is no digit must make the token fail.
        if (u > (std::numeric_limits<uint64_t>::max() - d) / 10) over = true;
        else u = u * 10 + d;
    }
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // The magnitude is cut before the sign is applied, so the negation cannot overflow: twenty
    // nines give 9223372036854775807, or its negative with a minus sign.
    if (over || u > kMax) u = kMax;
    value = negative ? -static_cast<int64_t>(u) : static_cast<int64_t>(u);
    return true;
}

std::string TokenForMessage(std::string_view tok)
{
    if (tok.size() <= 40) return std::string(tok);
    return std::string(tok.substr(0, 40)) + "...";
}

void CLongProgress::Start(const char* text, long long total)
{
    if (total < 0) total = 0;
    // Halves the total until it fits: 3000000000 needs a shift of 2 and gives the bar 750000000,
    // with a step of 15000000 in unshifted bytes.
    m_Shift = 0;
    while ((total >> m_Shift) > std::numeric_limits<int>::max() / 2) ++m_Shift;
    m_Step = std::max<long long>(1, total / 200);
    m_Next = 0;
    StartProgress(text, static_cast<int>(total >> m_Shift));
}

void CLongProgress::Step(long long pos)
{
    StepProgress(static_cast<int>(pos >> m_Shift));
    // Counted from pos rather than from the old mark, so a jump over several steps moves the bar
    // once.
    m_Next = pos + m_Step;
}
