#include "core/Execute.h"

#include "core/CUserInterface.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kNotFound = "   Program not found:   ";
constexpr const char* kNoPath = "   Path to program file not found:   ";

void RunError(const char* text, const std::string& file)
{
    UI().MessageBox("Run Error", text + file, MsgIcon::Information, MsgButtons::Ok);
}

// A document that the desktop would not open: either it is gone, or this system has no opener
// (xdg-open of the package xdg-utils) or no program for the kind of file.
void NoOpener(const std::string& document, bool textFile)
{
    std::error_code ec;
    if (!std::filesystem::exists(document, ec)) {
        RunError("   File not found:   ", document);
        return;
    }
    const std::string what = textFile ? "text files was found: install xdg-utils (xdg-open) and a text editor."
                                      : "this file was found: install xdg-utils (xdg-open).";
    RunError(kNotFound, "xdg-open\n\n   No program to open " + what + "\n   File:   " + document);
}

bool IsNotepad(const std::string& file)
{
    std::string name = file.substr(file.find_last_of("/\\") == std::string::npos ? 0 : file.find_last_of("/\\") + 1);
    return strcasecmp(name.c_str(), "NOTEPAD.EXE") == 0;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// A bare program name is looked up in PATH, like a shell would; empty when not found there.
std::string SearchPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return std::string();
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string dir = end > start ? list.substr(start, end - start) : std::string(".");
        std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// Starts the program with at most one argument, without a shell; the child is reaped in the background.
bool Spawn(const std::string& program, const char* parameter)
{
    std::string arg0 = program;
    std::string arg1 = parameter ? parameter : "";
    char* argv[3] = {arg0.data(), parameter ? arg1.data() : nullptr, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace

void ExecuteProgram(const char* file, const char* parameter)
{
    std::string name = file ? file : "";
    if (IsNotepad(name) && parameter) {
        // The text editor of this desktop is whatever opens text documents.
        if (!UI().OpenDocument(parameter))
            NoOpener(parameter, true);
        return;
    }
    if (name.empty()) {
        RunError(kNotFound, name);
        return;
    }
    std::error_code ec;
    std::string path = name;
    if (name.find('/') == std::string::npos && !std::filesystem::exists(name, ec)) {
        std::string found = SearchPath(name);
        if (found.empty()) {
            RunError(kNotFound, name);
            return;
        }
        path = found;
    }
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !std::filesystem::is_directory(path.substr(0, slash), ec)) {
        RunError(kNoPath, name);
        return;
    }
    if (!std::filesystem::exists(path, ec)) {
        RunError(kNotFound, name);
        return;
    }
    if (IsExecutableFile(path)) {
        if (!Spawn(path, parameter))
            RunError(kNotFound, name);
        return;
    }
    if (!UI().OpenDocument(path))
        NoOpener(path, false);
}

void InitProcessSignals()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
