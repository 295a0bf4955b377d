/*
 * Cuts text into parts that end at line feeds and counts its lines, both by memchr searches. Part
 * size, window size and the line by line switch are process-wide atomics, read one at a time. The
 * cutter uses none of them: its caller passes the part size.
 */
#include "scan/TextParts.h"

#include <cstring>

namespace {
constexpr size_t kPartBytes = size_t(256) << 10;
constexpr size_t kWindowBytes = size_t(8) << 20;
std::atomic<size_t> g_PartBytes{kPartBytes};
std::atomic<size_t> g_WindowBytes{kWindowBytes};
std::atomic<bool> g_LineByLine{false};
} // namespace

size_t TextPartBytes() { return g_PartBytes.load(std::memory_order_relaxed); }
size_t TextWindowBytes() { return g_WindowBytes.load(std::memory_order_relaxed); }

void SetTextPartSizesForTest(size_t partBytes, size_t windowBytes)
{
    g_PartBytes = partBytes ? partBytes : kPartBytes;
    // Needs the part size stored just above: sizes 100 and 10 give a window of 100.
    g_WindowBytes = windowBytes ? std::max(windowBytes, TextPartBytes()) : kWindowBytes;
}

void SetLineByLineForTest(bool lineByLine) { g_LineByLine = lineByLine; }
bool LineByLineForTest() { return g_LineByLine.load(std::memory_order_relaxed); }

std::vector<size_t> CutAtLineEnds(std::string_view text, size_t partBytes)
{
    std::vector<size_t> ends;
    // With 0 the search below would begin before the current part.
    if (partBytes < 1) partBytes = 1;
    const size_t n = text.size();
    size_t at = 0;
    while (at < n) {
        size_t end = n;
        if (n - at > partBytes) {
            // Starts at the part's last byte, so "ab\ncd\n" with 3 gives ends 3 and 6.
            const void* nl = std::memchr(text.data() + at + partBytes - 1, '\n', n - (at + partBytes - 1));
            if (nl) end = static_cast<size_t>(static_cast<const char*>(nl) - text.data()) + 1;
        }
        ends.push_back(end);
        at = end;
    }
    return ends;
}

long long CountLines(std::string_view text)
{
    long long lines = 0;
    const char* p = text.data();
    const char* e = p + text.size();
    while (p < e) {
        const void* nl = std::memchr(p, '\n', static_cast<size_t>(e - p));
        // Counted before the break, so "a\nb" gives 2.
        ++lines;
        if (!nl) break;
        p = static_cast<const char*>(nl) + 1;
    }
    return lines;
}
