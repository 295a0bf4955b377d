/*
 * Keeps pairs of start and stop times on a steady clock, so setting the system time does not
 * disturb a measurement. Reading a stopwatch moves its stop time but not its start, so readings
 * add up: started at 2 s and read at 5 s and 9 s, it gives 3, then 7.
 */
#include "core/Debug.h"

#include "core/CUserInterface.h"
#include "core/Diverse.h"

#include <chrono>
#include <string>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kTimers = 10;

// Time of the process start, so that a stopwatch never started counts from there.
const Clock::time_point g_processStart = Clock::now();

struct Stopwatch {
    Clock::time_point start = g_processStart;
    Clock::time_point stop = g_processStart;
};
// Must stay defined after g_processStart, which the default member values read during start-up.
Stopwatch g_timers[kTimers];

bool Valid(int i) { return i >= 0 && i < kTimers; }

double Seconds(const Stopwatch& t)
{
    return std::chrono::duration<double>(t.stop - t.start).count();
}
} // namespace

void DebugTimerStart(int i)
{
    if (Valid(i))
        g_timers[i].start = Clock::now();
}

double DebugTimerElapsed(int i)
{
    if (!Valid(i))
        return 0.0;
    g_timers[i].stop = Clock::now();
    return Seconds(g_timers[i]);
}

void DebugTimerShow(int i, bool quiet)
{
    if (quiet || !Valid(i))
        return;
    g_timers[i].stop = Clock::now();
    UI().MessageBox("Debug Timer " + std::to_string(i), "Time " + DoubleToText(Seconds(g_timers[i])) + "sec",
                    MsgIcon::None, MsgButtons::Ok);
}
