#pragma once
// Splitting a loop over [0, n) into contiguous parts that run on the processor's cores.
//
// The parts are fixed by n and the part count alone, and every caller combines the parts'
// results in part order, so a result never depends on how the threads were scheduled (nor on
// whether a thread could be started at all: a part whose thread cannot start runs on the
// calling thread). The work of a part must not throw.

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

// Number of parts for n items when a part should hold at least minPerPart items: 1 up to the
// number of processors (at most 16).
inline int WorkParts(int64_t n, int64_t minPerPart)
{
    static const int cores = [] {
        const unsigned h = std::thread::hardware_concurrency();
        return static_cast<int>(std::clamp(h, 1u, 16u));
    }();
    if (minPerPart < 1) minPerPart = 1;
    const int64_t byWork = n / minPerPart;
    return static_cast<int>(std::clamp<int64_t>(byWork, 1, cores));
}

// First item of part p of `parts` over n items.
inline int64_t PartBegin(int64_t n, int parts, int p) { return n * p / parts; }

// Runs fn(part, begin, end) for every part; returns when all have ended.
template <class Fn>
void RunParts(int64_t n, int parts, Fn&& fn)
{
    if (parts <= 1) {
        fn(0, int64_t(0), n);
        return;
    }
    std::vector<std::thread> threads;
    std::vector<int> inline_;
    try {
        threads.reserve(static_cast<size_t>(parts - 1));
    } catch (...) {
    }
    for (int p = 1; p < parts; ++p) {
        const int64_t b = PartBegin(n, parts, p), e = PartBegin(n, parts, p + 1);
        try {
            threads.emplace_back([&fn, p, b, e] { fn(p, b, e); });
        } catch (...) {
            // No thread: the part runs here after the first one.
            try {
                inline_.push_back(p);
            } catch (...) {
                fn(p, b, e);
            }
        }
    }
    fn(0, int64_t(0), PartBegin(n, parts, 1));
    for (int p : inline_) fn(p, PartBegin(n, parts, p), PartBegin(n, parts, p + 1));
    for (std::thread& t : threads) t.join();
}
