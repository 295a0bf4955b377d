/*
 * Checks how errors and help documents reach the user. ErrorMessage formats its text and shows it
 * at once on the GUI thread, while on a worker thread it queues the text until ShowQueuedErrors
 * runs. Help files go to the desktop through the user interface, and each failure on the way ends
 * in an error box. The scripted interface records boxes and documents for the checks.
 */
#include "core/CUserInterface.h"
#include "core/Errorandhelp.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {
} // namespace

TEST(Errorandhelp, ErrorMessageFormatsAndReturnsOne)
{
    ScriptedUserInterface ui;
    ui.ExpectMessage("Cannot open file /tmp/x.stl (code 7)");
    // The result is 1 here, where the box is shown, and also on worker threads, where it is only
    // queued.
    EXPECT_EQ(ErrorMessage("Cannot open file %s (code %d)", "/tmp/x.stl", 7), 1);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].caption, "Velmarix Error Message");
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
    EXPECT_EQ(ui.Messages()[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(ui.Messages()[0].text, "Cannot open file /tmp/x.stl (code 7)");
}

TEST(Errorandhelp, LongMessagesAreCutTo3999Characters)
{
    ScriptedUserInterface ui;
    ui.AllowAnyMessage();
    std::string huge(10000, 'a');
    // The b lies beyond the cut, so it must not appear: the first 3999 characters are kept and the
    // rest is dropped.
    huge[5000] = 'b';
    EXPECT_EQ(ErrorMessage("%s", huge.c_str()), 1);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, std::string(3999, 'a'));
}

TEST(Errorandhelp, WorkerThreadsQueueTheirMessagesWithoutWaiting)
{
    ScriptedUserInterface ui;
    ui.AllowAnyMessage();
    constexpr int kThreads = 8, kEach = 40;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([t] {
            // The tail grows from 100 to 139 characters with i, so text mixed from two calls would
            // show up as a wrong length or number.
            for (int i = 0; i < kEach; ++i)
                EXPECT_EQ(ErrorMessage("job %d message %d %s", t, i, std::string(100 + i, 'x').c_str()), 1);
        });
    // After the joins no thread can add to the queue, so the count of 8 * 40 = 320 is final.
    for (auto& w : workers)
        w.join();
    EXPECT_TRUE(ui.Messages().empty()); // nothing shown from the workers
    EXPECT_EQ(QueuedErrorCount(), kThreads * kEach);
    EXPECT_EQ(ShowQueuedErrors(), kThreads * kEach);
    ASSERT_EQ(ui.Messages().size(), static_cast<size_t>(kThreads * kEach));
    // Every text is whole: no call wrote into another's buffer.
    std::vector<int> seen(kThreads * kEach, 0);
    for (const auto& m : ui.Messages()) {
        EXPECT_EQ(m.caption, "Velmarix Error Message");
        int t = -1, i = -1;
        // The threads run interleaved, so the order of the messages is not fixed. Thread and
        // message numbers are read back from the text instead.
        ASSERT_EQ(std::sscanf(m.text.c_str(), "job %d message %d", &t, &i), 2) << m.text;
        // Must stop the test on failure, since t and i index seen below.
        ASSERT_TRUE(t >= 0 && t < kThreads && i >= 0 && i < kEach);
        std::string expected = "job " + std::to_string(t) + " message " + std::to_string(i) + " " +
                               std::string(100 + i, 'x');
        EXPECT_EQ(m.text, expected);
        // Each pair has its own slot: t = 2, i = 5 gives 2 * 40 + 5 = 85. A lost message leaves 0
        // there, a repeated one gives 2.
        ++seen[t * kEach + i];
    }
    for (int n : seen)
        EXPECT_EQ(n, 1);
}

TEST(Errorandhelp, ShowLastErrorShowsTheSystemText)
{
    ScriptedUserInterface ui;
    ui.ExpectMessage("No such file or directory");
    // Set directly before the call, because library calls in between could change errno.
    errno = ENOENT;
    ShowLastError();
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].caption, "Velmarix Last Error");
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Information);
}

TEST(Errorandhelp, OpenHelpFileHandsTheDocumentToTheDesktop)
{
    TempFolder dir;
    std::ofstream(dir.path / "Settings.htm") << "<html></html>";
    ScriptedUserInterface ui;
    OpenHelpFile("Settings.htm", dir.path.string().c_str());
    // A folder with a closing slash must give the same path as one without, with no doubled slash.
    OpenHelpFile("Settings.htm", (dir.path.string() + "/").c_str());
    ASSERT_EQ(ui.OpenedDocuments().size(), 2u);
    EXPECT_EQ(ui.OpenedDocuments()[0], dir.path.string() + "/Settings.htm");
    EXPECT_EQ(ui.OpenedDocuments()[1], dir.path.string() + "/Settings.htm");
    EXPECT_TRUE(ui.Messages().empty());
}

TEST(Errorandhelp, OpenHelpFileReportsEachFailure)
{
    TempFolder dir;
    std::ofstream(dir.path / "Wrap.htm") << "<html></html>";
    std::string folder = dir.path.string();
    ScriptedUserInterface ui;

    ui.ExpectMessage("   Help file not found! (File: " + folder + "/Missing.htm)");
    OpenHelpFile("Missing.htm", folder.c_str());

    // Neither the folder nor the file in it exists, and the message names the folder: that check
    // takes precedence over the one for the file.
    ui.ExpectMessage("   Path to help file not found (Path " + folder + "/none)   ");
    OpenHelpFile("Wrap.htm", (folder + "/none").c_str());

    // From here on the desktop refuses each document, so files that do exist reach the third kind
    // of failure.
    ui.SetOpenDocumentResult(false);
    // The box goes on to say why and names the file, as "Edit NC file..." does.
    ui.ExpectMessage("   Can't load your Internet browser!\n\n      The Velmarix help files can only be\n"
                     "     viewed with a browser!\n\n   Program not found:   xdg-open\n\n   No program to open "
                     "this file was found: install xdg-utils (xdg-open).\n   File:   " + folder + "/Wrap.htm");
    OpenHelpFile("Wrap.htm", folder.c_str());
    // A "%" in the folder's name is shown as it is.
    std::filesystem::create_directory(dir.path / "100% done");
    // In a printf-style format the "% d" of this name would be a conversion and would consume an
    // argument, so the path must be passed as data and never become part of the format.
    std::ofstream(dir.path / "100% done" / "Wrap.htm") << "<html></html>";
    ui.ExpectMessage("   Can't load your Internet browser!\n\n      The Velmarix help files can only be\n"
                     "     viewed with a browser!\n\n   Program not found:   xdg-open\n\n   No program to open "
                     "this file was found: install xdg-utils (xdg-open).\n   File:   " + folder + "/100% done/Wrap.htm");
    OpenHelpFile("Wrap.htm", (folder + "/100% done").c_str());

    // Four failed calls, four boxes: no failure is reported twice.
    ASSERT_EQ(ui.Messages().size(), 4u);
    for (const auto& m : ui.Messages()) {
        EXPECT_EQ(m.caption, "Velmarix Error Message");
        EXPECT_EQ(m.icon, MsgIcon::Error);
    }
}
