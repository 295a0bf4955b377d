// The parts of a parallel loop: every item is visited once, results combined in part order do
// not depend on the threads, calls from several threads and from inside a part all finish, a
// child process made by fork() while the workers are busy can still run parallel loops, and the
// loops use the processors the process may run on (its CPU affinity), with the same results.
#include "TriMesh/ParallelParts.h"
#include "core/Diverse.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/MeshFingerprint.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sum of i * i over [0, n) computed part by part and combined in part order.
uint64_t PartSums(int64_t n, int parts)
{
    std::vector<uint64_t> sums(static_cast<size_t>(parts), 0);
    RunParts(n, parts, [&](int p, int64_t b, int64_t e) {
        uint64_t s = 0;
        for (int64_t i = b; i < e; ++i) s += static_cast<uint64_t>(i) * static_cast<uint64_t>(i);
        sums[static_cast<size_t>(p)] = s;
    });
    return std::accumulate(sums.begin(), sums.end(), uint64_t(0));
}

uint64_t Expected(int64_t n)
{
    uint64_t s = 0;
    for (int64_t i = 0; i < n; ++i) s += static_cast<uint64_t>(i) * static_cast<uint64_t>(i);
    return s;
}

} // namespace

TEST(ParallelParts, EveryItemOnceInEveryPartLayout)
{
    for (int64_t n : {0, 1, 7, 1000, 100003})
        for (int parts : {1, 2, 3, 16, 64}) {
            std::vector<std::atomic<int>> seen(static_cast<size_t>(n));
            RunParts(n, parts, [&](int p, int64_t b, int64_t e) {
                EXPECT_EQ(b, PartBegin(n, parts, p));
                EXPECT_EQ(e, PartBegin(n, parts, p + 1));
                for (int64_t i = b; i < e; ++i) seen[static_cast<size_t>(i)].fetch_add(1);
            });
            for (int64_t i = 0; i < n; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)].load(), 1) << n << " " << parts;
            EXPECT_EQ(PartSums(n, parts), Expected(n));
        }
}

TEST(ParallelParts, CallsFromSeveralThreadsAndFromInsideAPart)
{
    std::vector<std::thread> callers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int k = 0; k < 50; ++k)
                if (PartSums(20000, 16) != Expected(20000)) ++wrong;
        });
    // A loop whose parts run loops of their own.
    std::vector<uint64_t> inner(8, 0);
    RunParts(8, 8, [&](int p, int64_t, int64_t) { inner[static_cast<size_t>(p)] = PartSums(5000, 4); });
    for (std::thread& c : callers) c.join();
    EXPECT_EQ(wrong.load(), 0);
    for (uint64_t s : inner) EXPECT_EQ(s, Expected(5000));
}

// The workers wake, look at their work and go back to waiting all the time while another thread
// runs loop after loop; a fork() can come at any of those moments. The child has none of the
// workers and must still finish its loops.
TEST(ParallelParts, ChildProcessOfABusyProcessRunsItsLoops)
{
    // No thread of the parent may be inside the allocator at a fork: an allocator that is not
    // prepared for fork() (that of a sanitizer, say) leaves its lock held in the child for ever.
    // So the workers are started first (the first loop returns once they are all waiting), the
    // fork waits until the busy thread has set itself up and is looping, and its loop allocates
    // nothing. The program itself never forks; it only starts other programs.
    ASSERT_EQ(PartSums(1000, 16), Expected(1000));
    std::atomic<bool> stop{false};
    std::atomic<int> loops{0};
    std::vector<uint64_t> sums(16, 0);
    std::thread busy([&] {
        while (!stop.load()) {
            RunParts(64, 16, [&](int p, int64_t b, int64_t e) { sums[static_cast<size_t>(p)] = static_cast<uint64_t>(e - b); });
            loops.fetch_add(1);
        }
    });
    while (loops.load() < 2) std::this_thread::yield();
    int failed = 0;
    for (int k = 0; k < 200 && failed == 0; ++k) {
        const int code = RunInChild([] { return PartSums(100000, 16) == Expected(100000) ? 0 : 1; }, 5);
        if (code != 0) failed = code == -1 ? -1 : 1;
    }
    stop = true;
    busy.join();
    EXPECT_EQ(failed, 0) << "-1: a child waited for workers that are not there";
}

namespace {

// The CPUs this process may run on, in ascending order.
std::vector<int> AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) cpus.push_back(c);
    return cpus;
}

// The "name=value" lines of a child's report.
std::map<std::string, std::string> ReportOf(const std::string& out)
{
    std::map<std::string, std::string> r;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (line.rfind("kl_", 0) == 0 && eq != std::string::npos) r[line.substr(3, eq - 3)] = line.substr(eq + 1);
    }
    return r;
}

} // namespace

// A fresh run of this program pinned to one CPU, to two, and on all it may use: the processor
// count, the loops' processors, the default number of compensation jobs and the threads that run
// the loops follow the CPUs it may run on; a mesh finished in parallel is the same in each.
TEST(ParallelParts, LoopsUseTheProcessorsTheProcessMayRunOn)
{
    const std::vector<int> allowed = AllowedCpus();
    ASSERT_FALSE(allowed.empty());
    std::vector<std::vector<int>> masks = {{allowed[0]}};
    if (allowed.size() >= 2) masks.push_back({allowed[0], allowed[1]});
    masks.push_back({});   // as this process
    std::string finished;
    for (const std::vector<int>& cpus : masks) {
        bool ok = false;
        const std::string out = RunTestProgramAgain("ParallelParts.ChildReport", "report", cpus, ok);
        ASSERT_TRUE(ok) << out;
        std::map<std::string, std::string> r = ReportOf(out);
        const int n = cpus.empty() ? static_cast<int>(allowed.size()) : static_cast<int>(cpus.size());
        const int loop = std::min(n, 16);
        EXPECT_EQ(r["processors"], std::to_string(n)) << out;
        EXPECT_EQ(r["tasks"], std::to_string(2 * n)) << out;
        EXPECT_EQ(r["loop"], std::to_string(loop)) << out;
        EXPECT_EQ(r["threads"], std::to_string(loop)) << out;   // the calling thread and the workers it started
        ASSERT_FALSE(r["finished"].empty()) << out;
        if (finished.empty()) finished = r["finished"];
        EXPECT_EQ(r["finished"], finished) << cpus.size() << " CPUs";
    }
}

// The child's part of the test above (nothing to do unless run by it): finishes a mesh, runs a
// loop of many parts, and reports.
TEST(ParallelParts, ChildReport)
{
    if (!std::getenv("KL_CHILD_PART")) GTEST_SKIP() << "run by LoopsUseTheProcessorsTheProcessMayRunOn";
    auto threads = [] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
            (void)e;
            ++n;
        }
        return n;
    };
    // A thread that has been joined may still be listed for a moment while the kernel finishes
    // its exit (on one CPU the joining thread often runs first). So the count before waits until
    // the joined thread is gone, and the count after is the smallest seen over a while: a thread
    // on its way out leaves the list, a worker that stays does not.
    auto threadsAfterExits = [&](int settled) {
        int least = threads();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (least != settled && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            least = std::min(least, threads());
        }
        return least;
    };
    // The threads before any loop (after one thread has come and gone, so that a runtime that
    // keeps a thread of its own once threads are used, a sanitizer's, has it already).
    pid_t joined = 0;
    std::thread([&] { joined = static_cast<pid_t>(syscall(SYS_gettid)); }).join();
    const std::string joinedEntry = "/proc/self/task/" + std::to_string(joined);
    for (int k = 0; k < 2000 && std::filesystem::exists(joinedEntry); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int before = threads();
    CTriangleMesh m;
    BuildSphere(m, CVec3(1, 2, 3), 40.0, 500, 201);   // 200000 faces, in parts
    Fingerprint h;
    AddVertices(h, m);
    AddDerived(h, m);
    ASSERT_EQ(PartSums(100000, 64), Expected(100000));
    std::printf("kl_processors=%d\nkl_tasks=%d\nkl_loop=%d\nkl_threads=%d\nkl_finished=%s\n", ProcessorCount(),
                DefaultTaskCount(), LoopProcessors(), 1 + threadsAfterExits(before - 1 + LoopProcessors()) - before, h.Text().c_str());
}
