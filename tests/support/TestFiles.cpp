/*
 * Gives tests scratch folders, a cap on file size, whole-file reads and writes, child processes
 * and a set of targets that a file writer must refuse. The scoped types change something outside
 * themselves in the constructor and hold it until the destructor, so they must outlive the code
 * under test. Of the child runners, one forks and calls a function in the copied process, while
 * the other executes the test program afresh and collects its output. The refusal check brings the
 * rest together: it runs a writer on each target under its own scripted user interface, then looks
 * at the message, the pipe and the targets.
 */
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

TempFolder::TempFolder(const char* prefix)
{
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
    // real name is known only after the call.
    std::string t = (fs::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    if (!mkdtemp(t.data()))
        ADD_FAILURE() << "no scratch folder: " << std::strerror(errno);
    path = t;
}

TempFolder::~TempFolder()
{
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(path, ec);
}

size_t TempFolder::Count() const
{
    // The iterator doesn't descend, so a subfolder counts as one entry whatever it holds.
    return static_cast<size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
}


FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // The signal is ignored before the limit drops, so no write can meet the new limit while the
    // default action, ending the process, is in force.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_saved);
    rlimit r = m_saved;
    // Only the soft limit changes. The hard limit stays, so the destructor can raise the soft one
    // again without privileges.
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_oldHandler);
}

std::string ReadFileText(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<unsigned char> ReadFileBytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileText(const fs::path& p, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text has left its buffer
    // before the function returns.
    std::ofstream(p, std::ios::binary) << text;
}

// Returns the body's exit status, -1 after a timeout, -2 when a signal ended the child and -3 when
// fork failed. An exit status keeps only eight bits, so a body returning 257 yields 1 and can't be
// mistaken for the negative codes.
int RunInChild(const std::function<int()>& body, int seconds)
{
    const pid_t child = fork();
    if (child < 0)
        return -3;
    // _exit skips exit handlers and stdio flushing, which would otherwise act on the child's
    // copies of the parent's state.
    if (child == 0)
        _exit(body());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            // SIGKILL can't be caught, so this blocking wait ends soon; it reaps the child so that
            // no zombie stays behind.
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

extern char** environ;

std::string RunTestProgramAgain(const std::string& filter, const std::string& part, const std::vector<int>& cpus,
                                bool& ok)
{
    ok = false;
    // Everything the child needs is made before the fork: between fork and exec it only makes
    // system calls.
    std::error_code ec;
    const std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
    const std::string filterArg = "--gtest_filter=" + filter;
    const std::string partVar = "KL_CHILD_PART=" + part;
    std::vector<char*> env;
    // An inherited entry is dropped (14 is the length of the name with its equals sign), so the
    // child finds just the value added below.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "KL_CHILD_PART=", 14) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(partVar.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(filterArg.c_str()), nullptr};
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    int fds[2];
    // The error of the link lookup is tested before pipe runs, so this return leaves no descriptor
    // open.
    if (ec || pipe(fds) != 0) return "";
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return "";
    }
    if (child == 0) {
        // The CPU mask survives execve, so the new program starts with it. An empty list keeps the
        // inherited mask.
        if (!cpus.empty() && sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execve(exe.c_str(), argv, env.data());
        _exit(127);
    }
    // The parent's write end must go, or read would never report end of file.
    close(fds[1]);
    std::string out;
    char buf[4096];
    // The pipe is drained before the child is waited for; otherwise a child with more output than
    // the pipe holds would block while the parent waited on it.
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

NotRegularTargets::NotRegularTargets(const fs::path& folder, const std::string& extension)
{
    auto name = [&](const char* stem) { return (folder / (std::string(stem) + extension)).string(); };
    m_folder = name("folder");
    m_pipe = name("pipe");
    fs::create_directory(m_folder);
    if (mkfifo(m_pipe.c_str(), 0600) != 0)
        ADD_FAILURE() << "no pipe: " << std::strerror(errno);
    // Without O_NONBLOCK this open would itself wait for a writer.
    m_reader = ::open(m_pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_reader < 0)
        ADD_FAILURE() << "no reader on the pipe: " << std::strerror(errno);
    else
        (void)fcntl(m_reader, F_SETPIPE_SZ, 1 << 20); // room for what a wrong writer would put there
    // The loop texts are bare names, which resolve against the link's own folder, so the loops
    // stay inside it.
    m_links = {{name("null"), "/dev/null"},
               {name("loop-a"), "loop-b" + extension},
               {name("loop-b"), "loop-a" + extension},
               {name("self"), "self" + extension}};
    for (const auto& [link, text] : m_links)
        fs::create_symlink(text, link);
    // The folder and the pipe plus four links make 6; /dev/full lies outside the folder.
    m_entries = 2 + m_links.size();
    auto stem = [&](const char* s) { return (folder / s).string(); };
    m_targets = {{"a folder", m_folder, false, stem("folder")},
                 {"a pipe", m_pipe, false, stem("pipe")},
                 {"a device", "/dev/full", false, ""},
                 {"a link to a device", name("null"), false, stem("null")},
                 {"two links naming each other", name("loop-a"), true, stem("loop-a")},
                 {"a link naming itself", name("self"), true, stem("self")}};
}

NotRegularTargets::~NotRegularTargets()
{
    if (m_reader >= 0)
        ::close(m_reader);
}

// ExpectEachRefused compares for equality, so this wording must match the writers' to the
// character.
std::string NotRegularTargets::Message(const Target& t)
{
    if (t.loop)
        return "\"" + t.path + "\" can't be written: it is a symbolic link that leads round in a loop.";
    return "\"" + t.path + "\" is not a regular file (it is a folder, a device or a pipe) and can't be written.";
}

// Reading empties the pipe, so the total is kept in a member. With nothing left, read gives 0
// without a writer or -1 with one, and both end the loop.
size_t NotRegularTargets::PipeBytes()
{
    char buf[65536];
    ssize_t n;
    while (m_reader >= 0 && (n = ::read(m_reader, buf, sizeof buf)) > 0)
        m_pipeBytes += static_cast<size_t>(n);
    return m_pipeBytes;
}

std::string NotRegularTargets::Changed() const
{
    struct stat st;
    // lstat doesn't follow links, so a link put in the folder's place is noticed too.
    if (::lstat(m_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !fs::is_empty(m_folder))
        return m_folder + " is no longer an empty folder";
    if (::lstat(m_pipe.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return m_pipe + " is no longer a pipe";
    for (const char* device : {"/dev/full", "/dev/null"})
        if (::lstat(device, &st) != 0 || !S_ISCHR(st.st_mode))
            return std::string(device) + " is no longer a device";
    for (const auto& [link, text] : m_links) {
        std::error_code ec;
        if (!fs::is_symlink(link, ec) || fs::read_symlink(link, ec).string() != text)
            return link + " is no longer the link to " + text;
    }
    return std::string();
}

void NotRegularTargets::ExpectEachRefused(const std::function<int(const Target&, ScriptedUserInterface&)>& write,
                                          bool inFolder)
{
    for (const Target& t : m_targets) {
        if (inFolder && t.stem.empty())
            continue;
        SCOPED_TRACE(t.what);
        ScriptedUserInterface ui;
        ui.AllowAnyMessage();
        EXPECT_EQ(write(t, ui), 1);
        // ASSERT leaves the function, which guards the index below but also skips the remaining
        // targets.
        ASSERT_EQ(ui.Messages().size(), 1u) << ui.LastMessage();
        EXPECT_EQ(ui.Messages()[0].text, Message(t));
        // The byte count is cumulative, so bytes written for one target fail the later ones as
        // well.
        EXPECT_EQ(PipeBytes(), 0u);
        EXPECT_EQ(Changed(), "");
    }
}
