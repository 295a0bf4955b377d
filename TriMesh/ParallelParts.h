#pragma once
// Splitting a loop over [0, n) into contiguous parts that run on the processors the process may
// use.
//
// The parts are fixed by n and the part count alone, and every caller combines the parts'
// results in part order, so a result never depends on how the threads were scheduled (nor on
// whether a thread could be started at all: a part whose thread cannot start runs on the
// calling thread). The work of a part must not throw.
//
// The threads: a set of workers is started once, at the first call that has more than one part
// (which goes on when they are all waiting), and waits for work from then on. A call hands its parts to the workers and takes parts itself
// too, so a part that no worker takes (all busy, or no worker could be started) runs on the
// calling thread. While one call uses the workers, a call from another thread (or from inside a
// part) starts threads of its own for its parts. Every thread takes the next part not yet taken,
// so the parts may be more than the threads. In a child process made by fork() after the workers
// were started every call runs on threads of its own (a fork while another thread is starting
// them leaves the child waiting for that start, as with any static being made at that moment).

#include "core/Diverse.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <type_traits>
#include <vector>

// The most processors a loop uses: no loop is split into more parts by WorkParts, and no more
// threads run one loop (code that keeps something per part sizes it by this).
constexpr int MAX_LOOP_PROCESSORS = 16;

// The number of processors the loops use: those the process may run on when the first loop asks
// (ProcessorCount), 1 to MAX_LOOP_PROCESSORS.
inline int LoopProcessors()
{
    static const int cores = std::clamp(ProcessorCount(), 1, MAX_LOOP_PROCESSORS);
    return cores;
}

// Number of parts for n items when a part should hold at least minPerPart items: 1 up to the
// number of processors (at most MAX_LOOP_PROCESSORS).
inline int WorkParts(int64_t n, int64_t minPerPart)
{
    if (minPerPart < 1) minPerPart = 1;
    const int64_t byWork = n / minPerPart;
    return static_cast<int>(std::clamp<int64_t>(byWork, 1, LoopProcessors()));
}

// Number of parts for n items for a loop whose parts are many and small (so that the threads
// that are free take more of them when some cores are busy): 1 up to 64, at least minPerPart
// items per part.
inline int FineParts(int64_t n, int64_t minPerPart)
{
    if (minPerPart < 1) minPerPart = 1;
    return static_cast<int>(std::clamp<int64_t>(n / minPerPart, 1, 64));
}

// First item of part p of `parts` over n items.
inline int64_t PartBegin(int64_t n, int parts, int p) { return n * p / parts; }

namespace parallel_parts_detail {

// RunParts on threads of its own: up to one per processor (the calling thread included), each
// taking the next part not yet taken until none is left.
template <class Fn>
void RunPartsOnNewThreads(int64_t n, int parts, Fn& fn)
{
    std::atomic<int> next{0};
    auto take = [&] {
        for (;;) {
            const int p = next.fetch_add(1, std::memory_order_relaxed);
            if (p >= parts) return;
            fn(p, PartBegin(n, parts, p), PartBegin(n, parts, p + 1));
        }
    };
    std::vector<std::thread> threads;
    const int count = std::min(parts, LoopProcessors()) - 1;
    try {
        threads.reserve(static_cast<size_t>(count));
        for (int t = 0; t < count; ++t) threads.emplace_back(take);
    } catch (...) {
        // Fewer threads: the others and this one take the parts.
    }
    take();
    for (std::thread& t : threads) t.join();
}

// The waiting workers and the one call they serve at a time.
class Workers {
public:
    using Call = void (*)(void* fn, int part, int64_t b, int64_t e);

    // The workers of the process; started at the first use, never ended (they wait without
    // using the processor and end with the process).
    static Workers& Get()
    {
        static Workers* const w = new Workers();
        return *w;
    }

    // Runs the parts on the workers and the calling thread; false when the workers serve another
    // call (the caller then runs its parts otherwise).
    bool Run(int64_t n, int parts, void* fn, Call call) noexcept
    {
        if (m_InUse.exchange(true, std::memory_order_acquire)) return false;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Fn = fn;
            m_Call = call;
            m_N = n;
            m_Parts = parts;
            m_Next.store(0, std::memory_order_relaxed);
            m_Open = true;
            ++m_Generation;
        }
        m_Wake.notify_all();
        TakeParts(n, parts, fn, call);
        {
            // Every part is taken; wait for the workers still running one.
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Open = false;
            m_Idle.wait(lock, [this] { return m_Inside == 0; });
        }
        m_InUse.store(false, std::memory_order_release);
        return true;
    }

private:
    Workers()
    {
        // A child made by fork() has none of the workers, and one of them may have held the
        // mutex at that moment: in the child every call runs on threads of its own.
        s_Instance = this;
        pthread_atfork(nullptr, nullptr, [] {
            if (s_Instance) s_Instance->m_InUse.store(true, std::memory_order_relaxed);
        });
        const int cores = LoopProcessors();
        int started = 0;
        for (int i = 1; i < cores; ++i) {
            try {
                std::thread(&Workers::Loop, this).detach();
                ++started;
            } catch (...) {
                break;   // fewer workers: the calling threads take more parts
            }
        }
        // The workers are ready when this returns: none is still setting itself up (with the
        // allocator, say) when a call comes or the process forks.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Idle.wait(lock, [&] { return m_Ready == started; });
    }

    void TakeParts(int64_t n, int parts, void* fn, Call call)
    {
        for (;;) {
            const int p = m_Next.fetch_add(1, std::memory_order_relaxed);
            if (p >= parts) return;
            call(fn, p, PartBegin(n, parts, p), PartBegin(n, parts, p + 1));
        }
    }

    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        ++m_Ready;
        m_Idle.notify_all();
        uint64_t seen = m_Generation;
        for (;;) {
            m_Wake.wait(lock, [&] { return m_Generation != seen; });
            seen = m_Generation;
            if (!m_Open) continue;
            ++m_Inside;
            void* const fn = m_Fn;
            const Call call = m_Call;
            const int64_t n = m_N;
            const int parts = m_Parts;
            lock.unlock();
            TakeParts(n, parts, fn, call);
            lock.lock();
            if (--m_Inside == 0) m_Idle.notify_all();
        }
    }

    static inline Workers* s_Instance = nullptr;
    std::atomic<bool> m_InUse{false};
    std::mutex m_Mutex;
    std::condition_variable m_Wake, m_Idle;
    // The call being served (under m_Mutex).
    void* m_Fn = nullptr;
    Call m_Call = nullptr;
    int64_t m_N = 0;
    int m_Parts = 0;
    bool m_Open = false;
    uint64_t m_Generation = 0;
    int m_Inside = 0;   // workers that entered the call and have not left it
    int m_Ready = 0;    // workers waiting for calls
    std::atomic<int> m_Next{0};
};

} // namespace parallel_parts_detail

// Runs fn(part, begin, end) for every part; returns when all have ended.
template <class Fn>
void RunParts(int64_t n, int parts, Fn&& fn)
{
    if (parts <= 1) {
        fn(0, int64_t(0), n);
        return;
    }
    using F = std::remove_reference_t<Fn>;
    auto call = [](void* f, int p, int64_t b, int64_t e) { (*static_cast<F*>(f))(p, b, e); };
    parallel_parts_detail::Workers* workers = nullptr;
    try {
        workers = &parallel_parts_detail::Workers::Get();
    } catch (...) {
        // The workers could not be set up (no memory): threads of this call's own.
    }
    if (!workers || !workers->Run(n, parts, const_cast<void*>(static_cast<const void*>(&fn)), call))
        parallel_parts_detail::RunPartsOnNewThreads(n, parts, fn);
}
