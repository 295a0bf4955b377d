#pragma once
// Reading the text mesh formats on all cores: the lines a reader has buffered are cut at line
// ends into parts of about the same size, the parts are parsed side by side, each into its own
// arrays, and the reader takes their results in file order, up to the first part that holds
// anything its line by line reading must decide (an error, an unusual layout). From there the
// line by line reading goes on, so every message, its line number and the data read are those
// of reading the file line by line.
//
// The parts depend on the bytes alone, and the results are combined in part order: the threads
// only decide which part is parsed when.

#include "TriMesh/ParallelParts.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string_view>
#include <vector>

// Bytes of text per part, and the most bytes offered to the parts at once. A test may make
// them small to put many part borders into a small file (0, 0: the usual sizes).
size_t TextPartBytes();
size_t TextWindowBytes();
void SetTextPartSizesForTest(size_t partBytes, size_t windowBytes);
// A test may also have the readers read every line one by one (the reference for the parts).
void SetLineByLineForTest(bool lineByLine);
bool LineByLineForTest();

// The ends of the parts of text: part i is [ends[i - 1] (0 for the first), ends[i]). Every
// part holds whole lines (each end but the last lies just after a "\n"); a line longer than
// partBytes makes a part of its own.
std::vector<size_t> CutAtLineEnds(std::string_view text, size_t partBytes);

// Lines in text: its "\n", and one more when it does not end with one (a last line without
// a line end).
long long CountLines(std::string_view text);

// Runs fn(part, worker) for every part in [0, parts), on up to the processor's cores; worker
// (0 to the worker count - 1) lets a part use scratch memory of its worker. fn must not throw.
template <class Fn>
void RunEachPart(int parts, Fn&& fn)
{
    if (parts <= 0) return;
    const int workers = WorkParts(parts, 1);
    std::atomic<int> next{0};
    RunParts(workers, workers, [&](int worker, int64_t, int64_t) {
        for (int p; (p = next.fetch_add(1, std::memory_order_relaxed)) < parts;) fn(p, worker);
    });
}

// Number of workers RunEachPart uses for that many parts.
inline int EachPartWorkers(int parts) { return parts <= 0 ? 1 : WorkParts(parts, 1); }

// When a reader offers its buffered lines to the parts. After a part that could not be taken,
// the reader goes on line by line up to that part's end; when the very first part of an offer
// could not be taken, the next offers start small (one part) and grow with every offer taken
// whole, so a file that keeps needing the line by line reading is parsed about twice at most.
class CPartWindow {
public:
    // The bytes to offer at position pos (bytes consumed so far); 0: read one line alone.
    size_t Want(long long pos) const
    {
        if (pos < m_NoOfferBefore || LineByLineForTest()) return 0;
        const size_t part = TextPartBytes();
        const size_t window = TextWindowBytes();
        return m_Level >= 40 || (window >> m_Level) <= part ? window : std::min(window, part << m_Level);
    }
    // After an offer at pos of `offered` bytes: `taken` of them were taken; refusedEnd is the
    // end of the first part not taken (relative to pos, 0 when all were taken), refusedFirst
    // whether that part was the first of the offer.
    void After(long long pos, size_t offered, size_t taken, size_t refusedEnd, bool refusedFirst)
    {
        if (offered == 0) {
            m_NoOfferBefore = pos + 1;   // not one whole line within the window: the next line alone
            return;
        }
        if (refusedEnd == 0) {
            if (taken == 0) m_NoOfferBefore = pos + static_cast<long long>(offered);
            if (m_Level < 40) ++m_Level;
            return;
        }
        m_NoOfferBefore = pos + static_cast<long long>(refusedEnd);
        if (refusedFirst) m_Level = 0;
        (void)taken;
    }

private:
    long long m_NoOfferBefore = 0;
    int m_Level = 40;
};
