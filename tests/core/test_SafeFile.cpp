#include "core/SafeFile.h"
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

TEST(SafeFile, ADeviceTargetIsWrittenItselfAndAFullOneFails)
{
    // Renaming a temporary file over /dev/full would remove the device; writing into it fails.
    CSafeFile f;
    ASSERT_TRUE(f.Open("/dev/full", "wb"));
    EXPECT_TRUE(f.TempPath().empty());
    std::fputs(std::string(70000, 'G').c_str(), f.File());
    EXPECT_FALSE(f.Commit());
    struct stat st;
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    CSafeFile n; // a device that takes everything
    ASSERT_TRUE(n.Open("/dev/null", "w"));
    std::fputs("G0 X1\n", n.File());
    EXPECT_TRUE(n.Commit());
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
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
