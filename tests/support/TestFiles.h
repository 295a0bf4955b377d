#pragma once
// File helpers of the tests: a scratch folder that cleans up after itself, a limit that makes
// file writes fail even for root, and whole-file reads.

#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedUserInterface.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A fresh folder under the temporary folder, removed with everything in it at the end.
struct TempFolder {
    std::filesystem::path path;
    explicit TempFolder(const char* prefix = "kl_test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    // Full path of a file in the folder.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    // Number of entries in the folder (a writer must leave no temporary file behind).
    size_t Count() const;
};

// While alive, writes beyond `bytes` bytes of any file fail (EFBIG) instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};

// The whole file as text or bytes; empty when it cannot be read.
std::string ReadFileText(const std::filesystem::path& p);
std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& p);
// Writes the text or bytes as the whole file.
void WriteFileText(const std::filesystem::path& p, const std::string& text);

// Targets that exist but are no regular file, made in a folder for the writers' tests: a folder,
// a pipe, a device (/dev/full) and a link to one (/dev/null), and loops of symbolic links (two
// links naming each other, a link naming itself). The pipe has a reader held open that never
// waits, so a writer that opened it neither hangs the test nor goes unnoticed: what it wrote
// waits in the pipe (PipeBytes).
class NotRegularTargets {
public:
    struct Target {
        std::string what;
        std::string path;
        bool loop = false; // a loop of links; otherwise a target that is not a regular file
        std::string stem;  // path without the extension (for writers that add it); empty for a
                           // target outside the folder
    };
    // Makes the targets in folder with names ending in extension (".LPJ", ".nc", ...).
    NotRegularTargets(const std::filesystem::path& folder, const std::string& extension);
    ~NotRegularTargets();
    NotRegularTargets(const NotRegularTargets&) = delete;
    NotRegularTargets& operator=(const NotRegularTargets&) = delete;

    const std::vector<Target>& Targets() const { return m_targets; }
    // The message a writer shows when it refuses t.
    static std::string Message(const Target& t);
    // Bytes that have arrived in the pipe so far.
    size_t PipeBytes();
    // Empty while every target is what it was made (its kind, a link its text); else what changed.
    std::string Changed() const;
    // Entries the targets add to their folder.
    size_t Entries() const { return m_entries; }
    // Calls write for every target (only for those in the folder when inFolder) under a scripted
    // user interface of its own, which write may prepare further; expects the result 1 with the
    // target's message as the only one shown, nothing in the pipe and every target as it was.
    void ExpectEachRefused(const std::function<int(const Target&, ScriptedUserInterface&)>& write,
                           bool inFolder = false);

private:
    std::vector<Target> m_targets;
    std::vector<std::pair<std::string, std::string>> m_links; // link, its text
    std::string m_folder, m_pipe;
    int m_reader = -1;
    size_t m_pipeBytes = 0;
    size_t m_entries = 0;
};
