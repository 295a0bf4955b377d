/*
 * Runs ExecuteProgram and OpenInTextEditor against real child processes and a scripted user
 * interface. A recorder script stands in for the started program: it logs its argument count and
 * then one argument per line to args.txt in its folder, and the tests poll for that log because
 * the child runs on its own. Documents handed to the desktop and error boxes end up in the
 * ScriptedUserInterface instead, where each error text is announced before the call that raises
 * it. The later tests use a fixture with a private desktop, so the choice of editor depends on
 * what each test sets up.
 */
#include "core/Execute.h"
#include "tests/support/EnvScope.h"
#include "tests/support/ScratchDesktop.h"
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
    // The file is read once, as soon as its name exists, so the writer must make it appear with
    // its full content. Lines are appended to what the caller passes in, and an empty file still
    // counts as found.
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

} // namespace

TEST(Execute, AParameterWithBlanksReachesTheProgramAsOneArgument)
{
    TempFolder dir;
    fs::path script = WriteRecorder(dir.path);
    ScriptedUserInterface ui;
    // A shell would split this text at the blanks and run a second command after the semicolon.
    // The logged count of 1 shows that neither happened.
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
    // An empty argument would be logged as a count of 1 and a blank line, so the single line "0"
    // tells a null parameter apart from an empty one.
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
    // The opener fails for both calls below, so whether the file exists is what separates the two
    // messages.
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
    // The temporary stream is destroyed at the end of this statement, so the file is closed and
    // complete before it is opened.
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
    // Here the parent folder is absent too, which gives a different message from a missing file in
    // an existing folder.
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
    // Set only now, since the three failures above come from looking up the program and not from
    // the desktop opener.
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
    // The rename stays within the folder, so the log still appears beside the script.
    fs::rename(script, dir.path / "kl-recorder");
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir.path.string() + ":" + oldPath).c_str(), 1);
    ScriptedUserInterface ui;
    ExecuteProgram("kl-recorder", "a b");
    // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and the
    // changed PATH would carry over into later tests.
    setenv("PATH", oldPath.c_str(), 1);
    std::vector<std::string> lines;
    ASSERT_TRUE(WaitForLines(dir.path / "args.txt", lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "a b");
}

// ---- the desktop's text editor ---------------------------------------------------------------

namespace {

// A desktop of its own: the user's and the system's data and configuration folders are scratch
// folders, no desktop is named and no editor is set, so only what a test writes there counts.
class TextEditorDesktop : public ::testing::Test {
protected:
    void SetUp() override { m_recorder = WriteRecorder(m_desktop.Bin()); }

    // The arguments the recorder was started with, or nothing when it was not (waits a while).
    std::vector<std::string> Recorded()
    {
        // An empty result means either no start or a start without arguments. When nothing was
        // started, the call takes the full ten seconds.
        std::vector<std::string> lines;
        const fs::path log = m_dir.path / "bin" / "args.txt";
        if (WaitForLines(log, lines)) {
            // Removing the log keeps the next start in the same test from being answered with
            // these old lines.
            fs::remove(log);
            if (!lines.empty())
                lines.erase(lines.begin()); // the count
        }
        return lines;
    }

    std::string Document(const std::string& name)
    {
        const std::string path = (m_dir.path / name).string();
        std::ofstream(path) << "G0 X0\n";
        return path;
    }

    // Must be declared before m_desktop, whose initializer uses its path.
    TempFolder m_dir;
    ScratchDesktop m_desktop{m_dir.path};
    fs::path m_recorder;
};

} // namespace

// The text/plain default's Exec line decides how the editor starts; the file is always one whole
// argument, whatever its name holds, and no shell reads it.
TEST_F(TextEditorDesktop, TheTextPlainDefaultGetsTheFileAsOneArgument)
{
    const std::string exec = "Exec=\"" + m_recorder.string() + "\"";
    struct Case {
        std::string line;
        std::vector<std::string> before; // arguments before the file
        std::vector<std::string> after;
    };
    // In the last case the entry holds two backslashes before each inner quote: the entry's string
    // escapes reduce them to one, then the Exec quoting turns backslash and quote into a plain
    // quote. In the case before it, %% becomes a single percent sign and the dropped codes leave
    // no empty arguments behind.
    const std::vector<Case> cases = {
        {exec + " %f", {}, {}},
        {exec + " --new-window %U", {"--new-window"}, {}},
        {exec, {}, {}},                                             // no field code: the file comes last
        {exec + " %i %c %k --mark=100%% %F", {"--mark=100%"}, {}}, // other field codes are dropped
        {exec + " \"a \\\\\"quoted\\\\\" word\" %f -x", {"a \"quoted\" word"}, {"-x"}},
    };
    const std::string plain = Document("part.nc");
    for (const Case& c : cases) {
        m_desktop.SetTextDefault(c.line);
        ASSERT_TRUE(OpenInTextEditor(plain)) << c.line;
        std::vector<std::string> expected = c.before;
        expected.push_back(plain);
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(Recorded(), expected) << c.line;
    }

    m_desktop.SetTextDefault(exec + " %f");
    for (const char* name : {"my jobs part one.NC", "it's \"quoted\".nc", "$(touch pwned) `id`.nc", "-n.nc", "a;b|c&.nc"}) {
        const std::string doc = Document(name);
        ASSERT_TRUE(OpenInTextEditor(doc)) << name;
        EXPECT_EQ(Recorded(), std::vector<std::string>{doc}) << name;
    }
    // Had a shell expanded the $(touch pwned) name, the file would have appeared in its working
    // directory, so both likely folders are checked.
    EXPECT_FALSE(fs::exists(m_dir.path / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));

    // A relative name reaches the editor as the whole path, never as an option.
    const fs::path before = fs::current_path();
    fs::current_path(m_dir.path);
    Document("-x.nc");
    const bool started = OpenInTextEditor("-x.nc");
    // The working directory belongs to the whole process, so it is put back before the ASSERT can
    // leave the test.
    fs::current_path(before);
    ASSERT_TRUE(started);
    EXPECT_EQ(Recorded(), std::vector<std::string>{(m_dir.path / "-x.nc").string()});
}

// Without a usable text/plain default the user's $VISUAL, then $EDITOR, is started; editors that
// need a terminal, entries that run in one and programs that are not there are passed over.
TEST_F(TextEditorDesktop, FallsBackToTheUsersEditorAndPassesOverWhatCannotShowTheFile)
{
    const fs::path simple = WriteRecorder(m_dir.path / "bin", "recorder");
    const std::string doc = Document("prog.nc");
    struct Case {
        const char* what;
        std::string defaultEntry; // empty: none
        const char* visual;
        const char* editor;
        std::vector<std::string> expected; // empty: nothing starts
    };
    // The table below keeps bare pointers into these strings, so they have to be named variables
    // that outlive it.
    const std::string rec = simple.string(), recW = rec + " -w", recEditor = rec + " --editor";
    // The unusable defaults that point to the recorder carry a flag of their own, such as --term
    // or --try. If one were started by mistake, the flag would show up in the recorded arguments.
    const std::vector<Case> cases = {
        {"no default, VISUAL with an option", "", recW.c_str(), nullptr, {"-w", doc}},
        {"a default that runs in a terminal", "Exec=" + rec + " --term %f\nTerminal=true", nullptr, rec.c_str(), {doc}},
        {"a default whose program is gone", "Exec=/nonexistent/editor %f", rec.c_str(), nullptr, {doc}},
        {"a default whose TryExec is gone", "Exec=" + rec + " --try %f\nTryExec=kl-no-such-program", nullptr, rec.c_str(), {doc}},
        {"a hidden default", "Exec=" + rec + " --hidden %f\nHidden=true", nullptr, rec.c_str(), {doc}},
        {"a terminal VISUAL, a usable EDITOR", "", "vim", recEditor.c_str(), {"--editor", doc}},
        {"emacs in its terminal mode", "", "emacs -nw", rec.c_str(), {doc}},
        {"only terminal editors", "", "nano", "/usr/bin/vi", {}},
        {"nothing at all", "", nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        // Clears the default left by the previous case; removing a file that does not exist is no
        // error.
        fs::remove(m_dir.path / "config" / "mimeapps.list");
        if (!c.defaultEntry.empty())
            m_desktop.SetTextDefault(c.defaultEntry);
        EnvScope env;
        env.Set("VISUAL", c.visual).Set("EDITOR", c.editor);
        EXPECT_EQ(OpenInTextEditor(doc), !c.expected.empty()) << c.what;
        // Cases that start nothing skip the log here, as each would wait the full ten seconds.
        if (!c.expected.empty()) {
            EXPECT_EQ(Recorded(), c.expected) << c.what;
        }
    }
    // Recorded() deletes the log of each successful case, so one found here would come from an
    // editor that should not have started.
    EXPECT_FALSE(fs::exists(m_dir.path / "bin" / "args.txt"));
    // A file that is not there is not handed to any editor.
    EnvScope env("VISUAL", rec);
    // VISUAL names a working recorder, so the refusal can only come from the missing file.
    EXPECT_FALSE(OpenInTextEditor((m_dir.path / "gone.nc").string()));
}
