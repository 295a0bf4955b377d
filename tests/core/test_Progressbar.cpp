#include "core/Progressbar.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The main window's arrangement: the bar over panel 4, its text in panel 5.
void AttachLikeMainWindow() { AttachProgressBar(nullptr, 4, false, true); }

} // namespace

TEST(Progressbar, ScaleMaximumAndPositionsFollowTheTotal)
{
    struct Case {
        int total;
        double scale;
        int maximum;
        int step;
        int position;
    };
    // Worked by hand: scale = 10000 / total, maximum = trunc((total - 1) * scale),
    // position = trunc(min(i, total) * scale).
    const Case cases[] = {
        {200, 50.0, 9950, 199, 9950},
        {200, 50.0, 9950, 500, 10000}, // above the total: the total's position
        {200, 50.0, 9950, 200, 10000},
        {3, 10000.0 / 3, 6666, 1, 3333},
        {3, 10000.0 / 3, 6666, 2, 6666},
        {1, 10000.0, 0, 1, 10000},
        {7, 10000.0 / 7, 8571, 3, 4285},
        {20000, 0.5, 9999, 3, 1},
        {100, 100.0, 9900, -4, 0}, // below 0: the start
    };
    ScriptedUserInterface ui;
    AttachLikeMainWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "total " << c.total << " step " << c.step);
        StartProgress("Working...", c.total);
        EXPECT_EQ(ProgressTotal(), c.total);
        EXPECT_DOUBLE_EQ(ProgressScale(), c.scale);
        EXPECT_EQ(ProgressMaximum(), c.maximum);
        EXPECT_EQ(ui.ProgressMinimum(), 0);
        EXPECT_EQ(ui.ProgressMaximum(), c.maximum);
        EXPECT_EQ(ui.ProgressPosition(), 0);
        EXPECT_FALSE(StepProgress(c.step));
        EXPECT_EQ(ui.ProgressPosition(), c.position);
    }
    EndProgress();
}

TEST(Progressbar, StartShowsTextAndDispatchesStepWritesTextAndPumpsEndHides)
{
    ScriptedUserInterface ui;
    AttachLikeMainWindow();
    EndProgress();
    EXPECT_FALSE(ui.ProgressVisible());

    const int dispatches = ui.DispatchCount();
    const int pumps = ui.PumpCount();
    StartProgress("Loading STL binary file...", 50);
    EXPECT_TRUE(ui.ProgressVisible());
    EXPECT_EQ(ui.PanelText(5), "Loading STL binary file...");
    EXPECT_EQ(ui.PanelText(4), ""); // the bar's own panel carries no text
    EXPECT_STREQ(ProgressText(), "Loading STL binary file...");
    EXPECT_EQ(ui.DispatchCount(), dispatches + 1);
    EXPECT_EQ(ui.PumpCount(), pumps); // starting is not a step

    ui.SetPanelText(5, "overwritten by a hint");
    EXPECT_FALSE(StepProgress(10));
    EXPECT_EQ(ui.PanelText(5), "Loading STL binary file..."); // every step writes the text again
    EXPECT_EQ(ui.PumpCount(), pumps + 1);

    ui.SetPanelText(5, "overwritten again");
    const int position = ui.ProgressPosition();
    EXPECT_FALSE(PollAbort());
    EXPECT_EQ(ui.PanelText(5), "Loading STL binary file...");
    EXPECT_EQ(ui.ProgressPosition(), position); // polling does not move the bar
    EXPECT_EQ(ui.PumpCount(), pumps + 2);

    EXPECT_EQ(EndProgress(), 1);
    EXPECT_FALSE(ui.ProgressVisible());
    EXPECT_EQ(ui.PanelText(5), "");
    EXPECT_EQ(ui.DispatchCount(), dispatches + 1);
}

TEST(Progressbar, TotalOfZeroKeepsTheRunningOperation)
{
    ScriptedUserInterface ui;
    AttachLikeMainWindow();
    StartProgress("Saving path...", 100);
    EXPECT_FALSE(StepProgress(30));
    ASSERT_EQ(ui.ProgressPosition(), 3000);
    const int dispatches = ui.DispatchCount();

    for (int total : {0, -5}) {
        SCOPED_TRACE(total);
        ui.SetProgressVisible(false);
        StartProgress("Something else...", total);
        EXPECT_FALSE(ui.ProgressVisible()); // not shown again
        EXPECT_EQ(ui.ProgressPosition(), 3000); // not reset
        EXPECT_EQ(ui.ProgressMaximum(), 9900);
        EXPECT_EQ(ui.DispatchCount(), dispatches); // nothing dispatched either
        EXPECT_EQ(ProgressTotal(), 100);
        EXPECT_DOUBLE_EQ(ProgressScale(), 100.0);
        EXPECT_STREQ(ProgressText(), "Saving path...");
    }
    EXPECT_FALSE(StepProgress(5));
    EXPECT_EQ(ui.ProgressPosition(), 500); // the old scale
    EXPECT_EQ(ui.PanelText(5), "Saving path...");
    EndProgress();
}

TEST(Progressbar, StepEveryStepsOnlyOnMultiples)
{
    ScriptedUserInterface ui;
    AttachLikeMainWindow();
    StartProgress("Reducing data...", 100);
    ui.QueueEscape(); // would be reported by the first pump that runs
    ui.SetPanelText(5, "hint");
    const int pumps = ui.PumpCount();

    EXPECT_FALSE(StepProgressEvery(7, 5));
    EXPECT_EQ(ui.PumpCount(), pumps);       // the queue is left alone
    EXPECT_EQ(ui.ProgressPosition(), 0);    // the bar is left alone
    EXPECT_EQ(ui.PanelText(5), "hint");     // and so is the text

    EXPECT_TRUE(StepProgressEvery(10, 5)); // a step: the pending ESC is reported
    EXPECT_EQ(ui.PumpCount(), pumps + 1);
    EXPECT_EQ(ui.ProgressPosition(), 1000);
    EXPECT_EQ(ui.PanelText(5), "Reducing data...");

    EXPECT_FALSE(StepProgressEvery(0, 5)); // 0 is a multiple: a step without ESC
    EXPECT_EQ(ui.PumpCount(), pumps + 2);
    EXPECT_EQ(ui.ProgressPosition(), 0);

    // n / 500 + 1 style intervals are at least 1; an interval below 1 steps every time.
    EXPECT_FALSE(StepProgressEvery(13, 0));
    EXPECT_EQ(ui.PumpCount(), pumps + 3);
    EXPECT_EQ(ui.ProgressPosition(), 1300);
    EndProgress();
}

TEST(Progressbar, EscapeIsReportedByStepsAndPolls)
{
    ScriptedUserInterface ui;
    AttachLikeMainWindow();
    StartProgress("Delauney 2D triangulation...", 10);
    ui.QueueEscape(2);
    EXPECT_TRUE(StepProgress(1));
    EXPECT_TRUE(PollAbort());
    EXPECT_FALSE(PollAbort());
    EXPECT_FALSE(StepProgress(2));
    EndProgress();
}

TEST(Progressbar, FillRestShowsNoText)
{
    ScriptedUserInterface ui;
    AttachProgressBar(nullptr, 2, true, false);
    StartProgress("Post processing...", 4);
    for (int panel = 0; panel < 8; ++panel)
        EXPECT_EQ(ui.PanelText(panel), "") << panel;
    EXPECT_TRUE(ui.ProgressVisible());
    EndProgress();
    AttachLikeMainWindow();
}

TEST(Progressbar, OtherThreadsLeaveTheBarAlone)
{
    ScriptedUserInterface ui;
    AttachLikeMainWindow();
    StartProgress("Main thread...", 10);
    EXPECT_FALSE(StepProgress(4));
    ui.QueueEscape();
    const int pumps = ui.PumpCount();
    std::thread worker([] {
        StartProgress("Worker...", 3);
        EXPECT_FALSE(StepProgress(2));
        EXPECT_FALSE(PollAbort());
        EndProgress();
    });
    worker.join();
    EXPECT_EQ(ui.PumpCount(), pumps);
    EXPECT_EQ(ui.ProgressPosition(), 4000);
    EXPECT_TRUE(ui.ProgressVisible());
    EXPECT_EQ(ui.PanelText(5), "Main thread...");
    EXPECT_EQ(ProgressTotal(), 10);
    EndProgress();
}
