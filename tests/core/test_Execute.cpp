#include "core/Execute.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Waits (at most 10 s) for a file to appear and returns its lines.
bool WaitForLines(const fs::path& p, std::vector<std::string>& lines)
{
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(p)) {
            std::ifstream in(p);
            std::string line;
            while (std::getline(in, line))
                lines.push_back(line);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A script that writes its argument count and arguments, one a line, into <folder>/args.txt.
fs::path WriteRecorder(const fs::path& folder)
{
    fs::path script = folder / "record args.sh";
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=\"$(dirname \"$0\")/args\"\n"
                             "{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\"\n"
                             "mv \"$out.part\" \"$out.txt\"\n";
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

} // namespace

TEST(Execute, AParameterWithBlanksReachesTheProgramAsOneArgument)
{
    TempFolder dir;
    fs::path script = WriteRecorder(dir.path);
    ScriptedUserInterface ui;
    ExecuteProgram(script.c_str(), "/home/u/my jobs/part one.nc; echo hacked");
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitForLines(dir.path / "args.txt", lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "1");
    EXPECT_EQ(lines[1], "/home/u/my jobs/part one.nc; echo hacked");
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_TRUE(ui.OpenedDocuments().empty());
}

TEST(Execute, WithoutParameterNoArgumentIsPassed)
{
    TempFolder dir;
    fs::path script = WriteRecorder(dir.path);
    ScriptedUserInterface ui;
    ExecuteProgram(script.c_str(), nullptr);
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitForLines(dir.path / "args.txt", lines));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "0");
}

TEST(Execute, NotepadOpensTheTextDocument)
{
    ScriptedUserInterface ui;
    ExecuteProgram("NOTEPAD.EXE", "/tmp/jobs/Rawstock report.txt");
    ExecuteProgram("notepad.exe", "/tmp/jobs/part.nc");
    ASSERT_EQ(ui.OpenedDocuments().size(), 2u);
    EXPECT_EQ(ui.OpenedDocuments()[0], "/tmp/jobs/Rawstock report.txt");
    EXPECT_EQ(ui.OpenedDocuments()[1], "/tmp/jobs/part.nc");
    EXPECT_TRUE(ui.Messages().empty());

}

TEST(Execute, WithoutADesktopOpenerTheMessageNamesWhatToInstall)
{
    TempFolder dir;
    const std::string nc = (dir.path / "part.nc").string();
    std::ofstream(nc) << "G0 X0\n";
    ScriptedUserInterface ui;
    ui.SetOpenDocumentResult(false);
    ui.ExpectMessage("   Program not found:   xdg-open\n\n   No program to open text files was found: install "
                     "xdg-utils (xdg-open) and a text editor.\n   File:   " + nc);
    ExecuteProgram("NOTEPAD.EXE", nc.c_str());
    // A report that has gone meanwhile is not blamed on the desktop.
    const std::string gone = (dir.path / "gone.txt").string();
    ui.ExpectMessage("   File not found:   " + gone);
    ExecuteProgram("NOTEPAD.EXE", gone.c_str());
    ASSERT_EQ(ui.Messages().size(), 2u);
    for (const auto& m : ui.Messages()) {
        EXPECT_EQ(m.caption, "Run Error");
        EXPECT_EQ(m.text.find("NOTEPAD"), std::string::npos) << m.text;
    }
}

TEST(Execute, ADocumentIsOpenedWithItsApplication)
{
    TempFolder dir;
    fs::path doc = dir.path / "notes.txt";
    std::ofstream(doc) << "text";
    ScriptedUserInterface ui;
    ExecuteProgram(doc.c_str(), nullptr);
    ASSERT_EQ(ui.OpenedDocuments().size(), 1u);
    EXPECT_EQ(ui.OpenedDocuments()[0], doc.string());
    EXPECT_TRUE(ui.Messages().empty());
}

TEST(Execute, FailuresShowTheRunErrorBox)
{
    TempFolder dir;
    std::string missing = (dir.path / "nothing.exe").string();
    std::string noFolder = (dir.path / "no folder" / "prog").string();
    ScriptedUserInterface ui;
    ui.ExpectMessage("   Program not found:   " + missing);
    ExecuteProgram(missing.c_str(), "x");
    ui.ExpectMessage("   Path to program file not found:   " + noFolder);
    ExecuteProgram(noFolder.c_str(), nullptr);
    ui.ExpectMessage("   Program not found:   kl-no-such-program-anywhere");
    ExecuteProgram("kl-no-such-program-anywhere", nullptr);

    std::string doc = (dir.path / "report.txt").string();
    std::ofstream(doc) << "x";
    ui.SetOpenDocumentResult(false);
    ui.ExpectMessage("   Program not found:   xdg-open\n\n   No program to open this file was found: install "
                     "xdg-utils (xdg-open).\n   File:   " + doc);
    ExecuteProgram(doc.c_str(), nullptr);

    ASSERT_EQ(ui.Messages().size(), 4u);
    for (const auto& m : ui.Messages()) {
        EXPECT_EQ(m.caption, "Run Error");
        EXPECT_EQ(m.icon, MsgIcon::Information);
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
    }
    EXPECT_EQ(ui.Messages()[0].text, "   Program not found:   " + missing);
}

TEST(Execute, ABareProgramNameIsFoundInThePath)
{
    TempFolder dir;
    fs::path script = WriteRecorder(dir.path);
    fs::rename(script, dir.path / "kl-recorder");
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.path.string() + ":" + oldPath).c_str(), 1);
    ScriptedUserInterface ui;
    ExecuteProgram("kl-recorder", "a b");
    setenv("PATH", oldPath.c_str(), 1);
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitForLines(dir.path / "args.txt", lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "a b");
}
