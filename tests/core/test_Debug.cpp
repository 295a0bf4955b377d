/*
 * Checks the numbered debug stopwatches: starting, reading and showing them in a message box. They
 * are shared by the whole process, so each test uses valid numbers of its own. Sleeps give lower
 * limits for the readings; the upper limits stay loose for slow machines.
 */
#include "core/Debug.h"
#include "core/Diverse.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

TEST(Debug, StopwatchesMeasureWallTime)
{
    DebugTimerStart(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(60)); // no CPU time passes while sleeping
    double t = DebugTimerElapsed(0);
    EXPECT_GE(t, 0.055);
    EXPECT_LT(t, 10.0);
    // Elapsed does not restart the stopwatch.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(DebugTimerElapsed(0), t);
}

TEST(Debug, OutOfRangeStopwatchesDoNothing)
{
    DebugTimerStart(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The 10 ms have already passed, so a restart of stopwatch 5 by these calls would push its
    // reading below 0.009.
    DebugTimerStart(10);
    DebugTimerStart(-1);
    EXPECT_EQ(DebugTimerElapsed(10), 0.0);
    EXPECT_EQ(DebugTimerElapsed(-1), 0.0);
    EXPECT_GE(DebugTimerElapsed(5), 0.009); // untouched by the out-of-range calls
}

TEST(Debug, AStopwatchNeverStartedCountsFromTheProcessStart)
{
    // Stopwatch 3 is started by no other test.
    DebugTimerStart(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    double sinceStart = DebugTimerElapsed(3);
    // Stopwatch 3 was read first, so the delay between the two readings can only work against this
    // check.
    EXPECT_GT(sinceStart, DebugTimerElapsed(4));
    EXPECT_LT(sinceStart, 3600.0);
}

TEST(Debug, ShowPutsTheTimeInABoxUnlessQuiet)
{
    ScriptedUserInterface ui;
    DebugTimerStart(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    DebugTimerShow(2, true);
    // Not quiet, yet no box: numbers out of range stay silent too.
    DebugTimerShow(10, false);
    DebugTimerShow(-1, false);
    EXPECT_TRUE(ui.Messages().empty());

    ui.ExpectMessage("Time ");
    DebugTimerShow(2, false);
    ASSERT_EQ(ui.Messages().size(), 1u);
    const auto& m = ui.Messages()[0];
    EXPECT_EQ(m.caption, "Debug Timer 2");
    EXPECT_EQ(m.icon, MsgIcon::None);
    EXPECT_EQ(m.buttons, MsgButtons::Ok);
    ASSERT_GT(m.text.size(), 8u);
    EXPECT_EQ(m.text.substr(0, 5), "Time ");
    EXPECT_EQ(m.text.substr(m.text.size() - 3), "sec");
    // Cuts the 5 characters of "Time " and the 3 of "sec": "Time 0.0123sec" has 14, which leaves
    // the 6 of "0.0123".
    std::string number = m.text.substr(5, m.text.size() - 8);
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << m.text;
    EXPECT_GE(TextToDouble(number), 0.009);
}
