#pragma once
// File helpers of the tests: a scratch folder that cleans up after itself, a limit that makes
// file writes fail even for root, and whole-file reads.

#include "tests/support/ChildProcess.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <optional>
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

// While alive, the process's temporary folder (TMPDIR) is `folder`; the value before, or its
// absence, comes back at the end.
class TmpdirOverride {
public:
    explicit TmpdirOverride(const std::string& folder);
    ~TmpdirOverride();
    TmpdirOverride(const TmpdirOverride&) = delete;
    TmpdirOverride& operator=(const TmpdirOverride&) = delete;

private:
    std::optional<std::string> m_saved;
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
