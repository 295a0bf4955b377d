#include "core/Execute.h"
#include "core/SafeFile.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(SafeFile, CommitReplacesTheTargetWhole)
{
    TempFolder dir;
    fs::path target = dir.path / "out.nc";
    std::ofstream(target) << "old contents that are longer than the new ones";
    chmod(target.c_str(), 0640);
    {
        CSafeFile f;
        ASSERT_TRUE(f.Open(target.string(), "w"));
        EXPECT_EQ(fs::path(f.TempPath()).parent_path(), dir.path);
        std::fputs("G0 X1\n", f.File());
        EXPECT_EQ(ReadFileText(target), "old contents that are longer than the new ones"); // untouched until commit
        EXPECT_TRUE(f.Commit());
    }
    EXPECT_EQ(ReadFileText(target), "G0 X1\n");
    EXPECT_EQ(dir.Count(), 1u);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the replaced file's permissions are kept

    // A new file gets the ordinary permissions, not those of a private temporary file.
    fs::path fresh = dir.path / "fresh.bin";
    CSafeFile g;
    ASSERT_TRUE(g.Open(fresh.string()));
    ASSERT_TRUE(g.Commit());
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(SafeFile, AnUncommittedFileLeavesNoTrace)
{
    TempFolder dir;
    fs::path target = dir.path / "keep.txt";
    std::ofstream(target) << "keep";
    {
        CSafeFile f;
        ASSERT_TRUE(f.Open(target.string()));
        std::fputs("half written", f.File());
    }
    EXPECT_EQ(ReadFileText(target), "keep");
    EXPECT_EQ(dir.Count(), 1u);

    CSafeFile g;
    ASSERT_TRUE(g.Open(target.string()));
    g.Discard();
    EXPECT_EQ(g.File(), nullptr);
    EXPECT_FALSE(g.Commit());
    EXPECT_EQ(dir.Count(), 1u);
}

TEST(SafeFile, FailuresLeaveTheOldFileWhole)
{
    TempFolder dir;
    // No such folder.
    CSafeFile a;
    EXPECT_FALSE(a.Open((dir.path / "none" / "x.txt").string()));
    EXPECT_EQ(a.File(), nullptr);
    EXPECT_EQ(a.OpenResult(), WriteTarget::Failed); // not a refusal: the caller's message says it
    EXPECT_FALSE(a.Refused());

    // The target is a folder: refused at once.
    fs::create_directory(dir.path / "folder");
    CSafeFile b;
    EXPECT_FALSE(b.Open((dir.path / "folder").string()));
    EXPECT_FALSE(b.Commit());
    EXPECT_TRUE(fs::is_directory(dir.path / "folder"));
    EXPECT_EQ(dir.Count(), 1u);

    // A write that fails (file too large) is found by Commit.
    fs::path target = dir.path / "old.bin";
    std::string old(100, 'o');
    std::ofstream(target, std::ios::binary) << old;
    CSafeFile c;
    ASSERT_TRUE(c.Open(target.string()));
    {
        FileSizeLimit limit(4096);
        std::string big(20000, 'n');
        std::fwrite(big.data(), 1, big.size(), c.File());
        EXPECT_FALSE(c.Commit());
    }
    EXPECT_EQ(ReadFileText(target), old);
    EXPECT_EQ(dir.Count(), 2u); // folder and old.bin, no temporary file
}

TEST(SafeFile, RemainingBytes)
{
    TempFolder dir;
    fs::path p = dir.path / "data.bin";
    std::ofstream(p, std::ios::binary) << std::string(100, 'x');
    FILE* f = std::fopen(p.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(RemainingBytes(f), 100);
    std::fseek(f, 30, SEEK_SET);
    EXPECT_EQ(RemainingBytes(f), 70);
    EXPECT_EQ(std::ftell(f), 30); // position unchanged
    char c;
    EXPECT_EQ(std::fread(&c, 1, 1, f), 1u);
    EXPECT_EQ(RemainingBytes(f), 69);
    std::fclose(f);

    EXPECT_EQ(RemainingBytes(nullptr), -1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* pf = fdopen(fds[0], "rb");
    EXPECT_EQ(RemainingBytes(pf), -1);
    std::fclose(pf);
    close(fds[1]);
}

// A target that exists and is no regular file is refused before anything is opened: a pipe
// would make the open wait for a reader for ever, renaming over a device would remove it, and a
// loop of links names no file. The target stays as it was and no temporary file is left.
TEST(SafeFile, TargetsThatAreNoRegularFileAreRefusedAndNeverOpened)
{
    TempFolder dir;
    NotRegularTargets targets(dir.path, ".nc");
    targets.ExpectEachRefused([&](const NotRegularTargets::Target& t, ScriptedUserInterface&) {
        CSafeFile f;
        EXPECT_FALSE(f.Open(t.path, "w"));
        EXPECT_EQ(f.File(), nullptr);
        EXPECT_EQ(f.OpenResult(), t.loop ? WriteTarget::LinkLoop : WriteTarget::NotRegular);
        EXPECT_TRUE(f.Refused());
        EXPECT_FALSE(f.Commit());
        EXPECT_EQ(dir.Count(), targets.Entries());
        return f.ReportRefusal();
    });
}

// Nobody reads the pipe: a writer that opened it would wait for ever. The open runs in a child
// process with a time limit, so the test ends either way.
TEST(SafeFile, SavingOntoAPipeWithoutAReaderReturnsAtOnce)
{
    TempFolder dir;
    const std::string fifo = dir / "job.LPJ";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int code = RunInChild(
        [&fifo] {
            CSafeFile f;
            if (f.Open(fifo, "wb"))
                return 1;
            return f.OpenResult() == WriteTarget::NotRegular ? 0 : 2;
        },
        5);
    EXPECT_EQ(code, 0) << "-1: the open waited for a reader; 1: the pipe was opened; 2: another reason";
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(dir.Count(), 1u);
}

// What Open makes of every kind of target: a regular file is replaced, a link to one is written
// through (the link stays), a dangling link keeps the link and creates the file it names; the
// rest is refused, as it was.
TEST(SafeFile, EveryKindOfTarget)
{
    TempFolder dir;
    fs::create_directory(dir.path / "real");
    WriteFileText(dir.path / "real" / "part.nc", "old\n");
    fs::create_symlink("real/part.nc", dir.path / "to-part.nc");
    WriteFileText(dir.path / "plain.nc", "old\n");
    fs::create_symlink("real/new.nc", dir.path / "dangling.nc");
    struct Case {
        const char* what;
        std::string target;
        fs::path written; // the file that must hold the new text
        const char* link; // the link that must stay, with its text
    } cases[] = {
        {"a regular file", dir / "plain.nc", dir.path / "plain.nc", nullptr},
        {"a new file", dir / "fresh.nc", dir.path / "fresh.nc", nullptr},
        {"a link to a regular file", dir / "to-part.nc", dir.path / "real" / "part.nc", "real/part.nc"},
        {"a dangling link", dir / "dangling.nc", dir.path / "real" / "new.nc", "real/new.nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSafeFile f;
        ASSERT_TRUE(f.Open(c.target, "w"));
        EXPECT_EQ(f.OpenResult(), WriteTarget::Ok);
        EXPECT_FALSE(f.Refused());
        EXPECT_EQ(fs::path(f.TempPath()).parent_path(), c.written.parent_path());
        std::fputs("new\n", f.File());
        ASSERT_TRUE(f.Commit());
        EXPECT_EQ(ReadFileText(c.written), "new\n");
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(c.target));
            EXPECT_EQ(fs::read_symlink(c.target), c.link);
        } else {
            EXPECT_FALSE(fs::is_symlink(c.target));
        }
    }
    EXPECT_EQ(dir.Count(), 5u); // real, plain, fresh and the two links: no temporary file
    NotRegularTargets targets(dir.path, ".nc");
    for (const NotRegularTargets::Target& t : targets.Targets()) {
        SCOPED_TRACE(t.what);
        CSafeFile f;
        EXPECT_FALSE(f.Open(t.path, "w"));
        EXPECT_TRUE(f.Refused());
    }
    EXPECT_EQ(targets.PipeBytes(), 0u);
    EXPECT_EQ(targets.Changed(), "");
}

// Whoever writes through a safe file reports a refused target by its own message and any other
// failure by the caller's text.
TEST(SafeFile, FailureMessages)
{
    ScriptedUserInterface ui;
    ui.AllowAnyMessage();
    EXPECT_EQ(WriteFailedError("/x/a.LPJ", WriteTarget::Failed), 1);
    EXPECT_EQ(CreateFailedError("/x/a.stl", WriteTarget::Failed), 1);
    EXPECT_EQ(WriteFailedError("/x/p.LPJ", WriteTarget::NotRegular), 1);
    EXPECT_EQ(CreateFailedError("/x/l.stl", WriteTarget::LinkLoop), 1);
    const std::vector<std::string> expected = {
        "Can't write to file \"/x/a.LPJ\"",
        "Can't create file \"/x/a.stl\"",
        "\"/x/p.LPJ\" is not a regular file (it is a folder, a device or a pipe) and can't be written.",
        "\"/x/l.stl\" can't be written: it is a symbolic link that leads round in a loop.",
    };
    ASSERT_EQ(ui.Messages().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(ui.Messages()[i].text, expected[i]);
}

TEST(SafeFile, ALinkStaysAndTheFileItNamesIsReplaced)
{
    TempFolder dir;
    fs::create_directory(dir.path / "real");
    const fs::path file = dir.path / "real" / "part.nc";
    const fs::path link = dir.path / "part-link.nc";
    WriteFileText(file, "old\n");
    fs::create_symlink(file, link);
    CSafeFile f;
    ASSERT_TRUE(f.Open(link.string(), "w"));
    EXPECT_EQ(fs::path(f.TempPath()).parent_path(), dir.path / "real");
    std::fputs("new\n", f.File());
    ASSERT_TRUE(f.Commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFileText(file), "new\n");

}

TEST(SafeFile, ADanglingLinkStaysAndTheFileItNamesIsCreated)
{
    TempFolder dir;
    fs::create_directory(dir.path / "real");
    struct Case {
        const char* what;
        fs::path link;
        fs::path linkTarget; // as stored in the link
        fs::path file;       // the file that must come into being
    } cases[] = {
        {"absolute", dir.path / "abs.nc", dir.path / "real" / "abs.nc", dir.path / "real" / "abs.nc"},
        {"relative", dir.path / "rel.nc", "real/rel.nc", dir.path / "real" / "rel.nc"},
        {"a chain of two", dir.path / "chain.nc", "rel2.nc", dir.path / "real" / "chained.nc"},
    };
    fs::create_symlink("real/chained.nc", dir.path / "rel2.nc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_symlink(c.linkTarget, c.link);
        ASSERT_FALSE(fs::exists(c.file));
        CSafeFile f;
        ASSERT_TRUE(f.Open(c.link.string(), "w"));
        EXPECT_EQ(fs::path(f.TempPath()).parent_path(), c.file.parent_path());
        std::fputs("new\n", f.File());
        ASSERT_TRUE(f.Commit());
        EXPECT_TRUE(fs::is_symlink(c.link));
        EXPECT_EQ(fs::read_symlink(c.link), c.linkTarget);
        EXPECT_EQ(ReadFileText(c.file), "new\n");
        EXPECT_EQ(ReadFileText(c.link), "new\n");
    }
    // Only the files and links named above: no temporary file was left.
    size_t inReal = 0;
    for (const auto& e : fs::directory_iterator(dir.path / "real")) {
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        ++inReal;
    }
    EXPECT_EQ(inReal, 3u);
}

TEST(SafeFile, TheLongestFileNameCanBeSaved)
{
    TempFolder dir;
    const long nameMax = ::pathconf(dir.path.c_str(), _PC_NAME_MAX);
    ASSERT_GE(nameMax, 246);
    for (long length : {246L, 250L, nameMax}) {
        SCOPED_TRACE(length);
        const fs::path target = dir.path / (std::string(static_cast<size_t>(length) - 3, 'n') + ".nc");
        for (const char* contents : {"first\n", "second\n"}) { // created, then replaced
            CSafeFile f;
            ASSERT_TRUE(f.Open(target.string(), "w"));
            EXPECT_EQ(fs::path(f.TempPath()).parent_path(), dir.path);
            EXPECT_LE(fs::path(f.TempPath()).filename().string().size(), 20u); // a short name of its own
            std::fputs(contents, f.File());
            ASSERT_TRUE(f.Commit());
            EXPECT_EQ(ReadFileText(target), contents);
        }
        fs::remove(target);
    }
    EXPECT_EQ(dir.Count(), 0u);
}

// Started as the program starts, a process ignores SIGXFSZ: a write beyond the file-size limit
// fails, Commit reports it and removes the temporary file, and the process goes on. Run in a
// child process whose SIGXFSZ has its default action (which ends the process).
TEST(SafeFile, AWriteBeyondTheFileSizeLimitFailsInsteadOfEndingTheProgram)
{
    TempFolder dir;
    const std::string target = (dir.path / "job.bin").string();
    WriteFileText(target, "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        InitProcessSignals();
        rlimit r{};
        getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &r);
        CSafeFile f;
        if (!f.Open(target))
            _exit(2);
        const std::string big(20000, 'n');
        std::fwrite(big.data(), 1, big.size(), f.File());
        _exit(f.Commit() ? 3 : 0); // 0: the failure was reported
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFileText(target), "old");
    EXPECT_EQ(dir.Count(), 1u);
}

// Only regular files are opened for reading; a pipe without a writer or a device never makes
// the reader wait or read for ever.
TEST(SafeFile, OnlyRegularFilesAreOpenedForReading)
{
    TempFolder dir;
    const std::string file = (dir.path / "data.bin").string();
    WriteFileText(file, "abc");
    const std::string fifo = (dir.path / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = (dir.path / "link").string();
    fs::create_symlink(file, link);
    struct Case {
        std::string path;
        ReadOpen expected;
    } cases[] = {
        {file, ReadOpen::Ok},          {link, ReadOpen::Ok},
        {fifo, ReadOpen::NotRegular},  {"/dev/zero", ReadOpen::NotRegular},
        {dir.path.string(), ReadOpen::NotRegular},
        {(dir.path / "none").string(), ReadOpen::NotOpened},
        {"", ReadOpen::NotOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ReadOpen why = ReadOpen::Ok;
        FILE* f = OpenRegularFile(c.path, &why);
        EXPECT_EQ(why, c.expected);
        EXPECT_EQ(f != nullptr, c.expected == ReadOpen::Ok);
        if (f) {
            char buf[8] = {};
            EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
            std::fclose(f);
        }
    }
}
