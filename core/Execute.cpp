#include "core/Execute.h"

#include "core/CUserInterface.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <vector>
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
    UI().MessageBox("Run Error", NoOpenerText(document, textFile), MsgIcon::Information, MsgButtons::Ok);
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

// The entries of a ":"-separated list of folders such as PATH, in order, empty ones included.
std::vector<std::string> FolderList(const std::string& list)
{
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        entries.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

// A bare program name is looked up in PATH, like a shell would; empty when not found there.
std::string SearchPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return std::string();
    for (const std::string& entry : FolderList(path)) {
        std::string candidate = (entry.empty() ? std::string(".") : entry) + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return std::string();
}

// Waits for the child pid to end: its exit code (128 + the signal that ended it), or -1 when it
// cannot be waited for.
int WaitForExit(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Starts args[0] (a path) with the rest as its arguments, without a shell. detached: in a session
// of its own with standard input and output on /dev/null, so that a program started for the user
// never reads from or writes to the terminal this program may run in. outputPipe >= 0: the child's
// standard output goes there instead. The child's id, or -1 when it could not be started.
pid_t StartProcess(const std::vector<std::string>& args, bool detached, int outputPipe = -1)
{
    if (args.empty())
        return -1;
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (detached) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    }
    if (outputPipe >= 0)
        posix_spawn_file_actions_adddup2(&actions, outputPipe, 1);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, copy[0].c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? pid : -1;
}

// Starts the program with at most one argument, without a shell; the child is reaped in the background.
bool Spawn(const std::string& program, const char* parameter)
{
    std::vector<std::string> args{program};
    if (parameter)
        args.emplace_back(parameter);
    return StartProgram(args, false);
}

// ---- the desktop's text editor ------------------------------------------------------------

// The first line a program writes, without its line end; empty when it cannot be run, fails or
// has not finished within five seconds (it is then ended).
std::string FirstOutputLine(const std::vector<std::string>& args)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::string();
    const pid_t pid = StartProcess(args, true, fds[1]);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return std::string();
    }
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool ended = false;
    while (!ended && out.size() < 4096) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        const int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        char buffer[512];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            ended = true;
        else
            out.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (!ended)
        kill(pid, SIGKILL);
    // A child that cannot be waited for (-1) is judged by its output alone.
    if (WaitForExit(pid) > 0 || !ended)
        return std::string();
    out = out.substr(0, out.find('\n'));
    while (!out.empty() && (out.back() == '\r' || out.back() == ' ' || out.back() == '\t'))
        out.pop_back();
    return out;
}

// The folders that hold "applications", most important first.
std::vector<std::string> DataFolders()
{
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home == '/')
        folders.emplace_back(home);
    else if (const char* user = std::getenv("HOME"); user && *user)
        folders.push_back(std::string(user) + "/.local/share");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string& entry : FolderList(dirs && *dirs ? dirs : "/usr/local/share:/usr/share"))
        if (!entry.empty() && entry[0] == '/')
            folders.push_back(entry);
    return folders;
}

// The file of a desktop entry id ("gedit.desktop"; "kde-kate.desktop" may lie in kde/kate.desktop).
std::string FindDesktopFile(const std::string& id)
{
    const std::string suffix = ".desktop";
    if (id.size() <= suffix.size() || id.compare(id.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        id.find('/') != std::string::npos || id[0] == '.')
        return std::string();
    std::vector<std::string> names{id};
    for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
        std::string name = names.back();
        name[dash] = '/';
        names.push_back(name);
    }
    std::error_code ec;
    for (const std::string& folder : DataFolders())
        for (const std::string& name : names) {
            const std::string path = folder + "/applications/" + name;
            if (std::filesystem::is_regular_file(path, ec))
                return path;
        }
    return std::string();
}

// The keys of a desktop entry's [Desktop Entry] group that starting it needs.
struct DesktopEntry {
    std::string exec, tryExec;
    bool terminal = false, hidden = false;
};

bool ReadDesktopEntry(const std::string& path, DesktopEntry& entry)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    bool inGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inGroup || eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' '));
        if (key == "Exec")
            entry.exec = value;
        else if (key == "TryExec")
            entry.tryExec = value;
        else if (key == "Terminal")
            entry.terminal = value == "true";
        else if (key == "Hidden")
            entry.hidden = value == "true";
    }
    return !entry.exec.empty();
}

// The arguments of an Exec line for one file: the value's escapes undone, words split at blanks
// outside double quotes, the file placed as one whole argument where %f, %F, %u or %U stands (or
// appended when none does), the other field codes dropped, "%%" a percent sign.
std::vector<std::string> ExecArguments(const std::string& exec, const std::string& file)
{
    std::string value;
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            const char c = exec[i + 1];
            if (c == 's' || c == 'n' || c == 't' || c == 'r' || c == '\\') {
                value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : '\\';
                ++i;
                continue;
            }
        }
        value += exec[i];
    }
    std::vector<std::string> args;
    std::string word;
    bool inWord = false, quoted = false, placed = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < value.size() && std::string("\"`$\\").find(value[i + 1]) != std::string::npos)
                word += value[++i];
            else
                word += c;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                args.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == '%' && i + 1 < value.size()) {
            const char code = value[++i];
            if (code == '%') {
                word += '%';
                inWord = true;
            } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
                word += file;
                inWord = placed = true;
            }
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        args.push_back(word);
    if (!args.empty() && !placed)
        args.push_back(file);
    return args;
}

// Starts args with args[0] resolved; false when it cannot be found or started.
bool StartEditor(std::vector<std::string> args)
{
    if (args.empty() || (args[0] = FindProgram(args[0])).empty())
        return false;
    return StartProgram(args, true);
}

bool StartTextPlainDefault(const std::string& file)
{
    const std::string xdgMime = SearchPath("xdg-mime");
    if (xdgMime.empty())
        return false;
    const std::string id = FirstOutputLine({xdgMime, "query", "default", "text/plain"});
    const std::string path = id.empty() ? std::string() : FindDesktopFile(id);
    DesktopEntry entry;
    if (path.empty() || !ReadDesktopEntry(path, entry) || entry.hidden || entry.terminal)
        return false;
    if (!entry.tryExec.empty() && FindProgram(entry.tryExec).empty())
        return false;
    return StartEditor(ExecArguments(entry.exec, file));
}

// Editors that work only inside a terminal; started without one they would show nothing.
bool NeedsTerminal(const std::vector<std::string>& args)
{
    static const char* const kTerminalEditors[] = {"vi",  "vim", "nvim", "view", "nano", "pico", "ed",    "ex",   "joe",
                                                   "jed", "mcedit", "micro", "ne", "mg",  "kak",  "hx", "helix", "zile"};
    const std::string name = args[0].substr(args[0].find_last_of('/') == std::string::npos ? 0 : args[0].find_last_of('/') + 1);
    for (const char* editor : kTerminalEditors)
        if (name == editor)
            return true;
    return name == "emacs" && std::any_of(args.begin() + 1, args.end(), [](const std::string& a) {
               return a == "-nw" || a == "--no-window-system";
           });
}

bool StartUsersEditor(const std::string& file)
{
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        // The variable names a program and maybe options, separated by blanks; no shell reads it.
        std::vector<std::string> args;
        std::string text = value;
        size_t start = text.find_first_not_of(" \t");
        while (start != std::string::npos) {
            const size_t end = text.find_first_of(" \t", start);
            args.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end == std::string::npos ? end : text.find_first_not_of(" \t", end);
        }
        if (args.empty() || NeedsTerminal(args))
            continue;
        args.push_back(file);
        if (StartEditor(args))
            return true;
    }
    return false;
}

} // namespace

void ExecuteProgram(const char* file, const char* parameter)
{
    std::string name = file ? file : "";
    if (IsNotepad(name) && parameter) {
        if (!UI().OpenTextDocument(parameter))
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

std::string NoOpenerText(const std::string& document, bool textFile)
{
    const std::string what = textFile ? "text files was found: install xdg-utils (xdg-open) and a text editor."
                                      : "this file was found: install xdg-utils (xdg-open).";
    return std::string(kNotFound) + "xdg-open\n\n   No program to open " + what + "\n   File:   " + document;
}

bool OpenInTextEditor(const std::string& file)
{
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return false;
    const std::string path = std::filesystem::absolute(file, ec).string();
    // A name such as "-x.nc" reaches the editor as a path, never as an option.
    return StartTextPlainDefault(path) || StartUsersEditor(path);
}

std::string FindProgram(const std::string& program)
{
    if (program.find('/') != std::string::npos)
        return IsExecutableFile(program) ? program : std::string();
    return SearchPath(program);
}

bool StartProgram(const std::vector<std::string>& args, bool detached, std::function<void(int exitCode)> onExit)
{
    const pid_t pid = StartProcess(args, detached);
    if (pid < 0)
        return false;
    std::thread([pid, onExit = std::move(onExit)] {
        const int code = WaitForExit(pid);
        if (code >= 0 && onExit)
            onExit(code);
    }).detach();
    return true;
}

void InitProcessSignals()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
