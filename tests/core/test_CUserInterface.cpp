/*
 * Tests the queue that carries errors from worker threads to the GUI thread, and the scripted
 * interface that answers boxes, inputs and file choices with prepared replies.
 */
#include "core/CUserInterface.h"
#include "tests/support/ScriptedUserInterface.h"

#include <gtest/gtest.h>

#include <thread>

TEST(UserInterface, WorkerErrorsAreQueuedAndShownOnTheGuiThread)
{
    ScriptedUserInterface ui;
    ui.ExpectMessage("job 1 failed");
    ui.ExpectMessage("job 2 failed");
    std::thread a([] { QueueErrorReport("Error", "job 1 failed"); });
    // Joining a before b starts fixes the queue order: job 1 goes in ahead of job 2.
    a.join();
    std::thread b([] {
        EXPECT_FALSE(IsGuiThread());
        QueueErrorReport("Error", "job 2 failed");
    });
    b.join();
    EXPECT_TRUE(IsGuiThread());
    EXPECT_EQ(QueuedErrorCount(), 2);
    EXPECT_EQ(ShowQueuedErrors(), 2);
    EXPECT_EQ(QueuedErrorCount(), 0);
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
}

TEST(UserInterface, ScriptedAnswersComeBackInOrder)
{
    ScriptedUserInterface ui;
    ui.ExpectMessage("Save", mrYes);
    ui.ExpectInput("Factor", "25.4");
    ui.ExpectFile("/tmp/x.stl", 2);
    EXPECT_EQ(UI().MessageBox("c", "Save changes?", MsgIcon::Warning, MsgButtons::YesNoCancel), mrYes);
    // The starting text differs from the scripted answer, so the check below proves that v was
    // overwritten.
    std::string v = "1";
    EXPECT_TRUE(UI().InputText("c", "Factor:", v));
    EXPECT_EQ(v, "25.4");
    FileChoice fc;
    EXPECT_TRUE(UI().ChooseFile(fc));
    EXPECT_EQ(fc.fileName, "/tmp/x.stl");
    EXPECT_EQ(fc.filterIndex, 2);
}
