#include "tests/post_rs274/Rs274.h"

#include "tests/support/TestFiles.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

extern char** environ;

#ifndef KL_RS274_DEFAULT_ROOT
#define KL_RS274_DEFAULT_ROOT "build/rs274/root"
#endif

namespace rs274 {

namespace {

std::string Trim(const std::string& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The line without its comments in parentheses and after ';', blanks removed, in capitals.
std::string CodeOf(const std::string& line)
{
    std::string code;
    int depth = 0;
    for (char c : line) {
        if (c == ';' && depth == 0)
            break;
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (depth == 0 && !std::isspace(static_cast<unsigned char>(c)))
            code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return code;
}

// True when the code holds the word M2, M02 or M30.
bool EndsProgram(const std::string& code)
{
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (code[i] != 'M')
            continue;
        std::size_t j = i + 1;
        while (j < code.size() && std::isdigit(static_cast<unsigned char>(code[j])))
            ++j;
        const int m = j > i + 1 ? std::atoi(code.substr(i + 1, j - i - 1).c_str()) : -1;
        if (m == 2 || m == 30)
            return true;
    }
    return false;
}

// The numbers between the parentheses of a canonical call.
std::vector<double> Arguments(const std::string& line, std::size_t open)
{
    std::vector<double> v;
    const std::size_t close = line.find(')', open);
    std::string inner = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    std::istringstream in(inner);
    std::string item;
    while (std::getline(in, item, ','))
        v.push_back(std::strtod(item.c_str(), nullptr));
    return v;
}

} // namespace

std::string Root()
{
    if (const char* r = std::getenv("KL_RS274_ROOT"); r && *r)
        return r;
    return KL_RS274_DEFAULT_ROOT;
}

std::string Unavailable()
{
    const std::string exe = Root() + "/usr/bin/rs274";
    if (::access(exe.c_str(), X_OK) == 0)
        return {};
    return "LinuxCNC's G-code interpreter is not at " + exe +
           ". The test command (bash kivo.sh test) fetches the Debian package linuxcnc-uspace with"
           " apt-get download into the build folder and unpacks it there with dpkg -x; set"
           " KL_RS274_ROOT to another unpacked copy. Without it the NC programs cannot be checked.";
}

std::string WithProgramEnd(const std::string& program)
{
    std::vector<std::string> lines = SplitLines(program);
    // The closing lines: blank, "%" or comment-only.
    std::size_t tail = lines.size();
    while (tail > 0) {
        const std::string code = CodeOf(lines[tail - 1]);
        if (!code.empty() && code != "%")
            break;
        --tail;
    }
    if (tail > 0 && EndsProgram(CodeOf(lines[tail - 1])))
        return program;
    // Before a closing "%" line when there is one, else at the end.
    std::size_t at = lines.size();
    for (std::size_t i = tail; i < lines.size(); ++i)
        if (Trim(lines[i]) == "%") {
            at = i;
            break;
        }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), "M2");
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

Result Run(const std::string& program, const std::string& folder)
{
    Result r;
    const std::string root = Root();
    const std::string exe = root + "/usr/bin/rs274";
    const std::string ngc = folder + "/program.ngc", tbl = folder + "/tools.tbl";
    const std::string canon = folder + "/canon.txt", out = folder + "/out.txt", err = folder + "/err.txt";
    WriteFileText(ngc, WithProgramEnd(program));
    WriteFileText(tbl, "T1 P1 D6 Z0 ;ball end mill 6 mm\n");

    // The environment of the test with the package's private libraries first in the search path.
    std::vector<std::string> env;
    std::string libs = "LD_LIBRARY_PATH=" + root + "/usr/lib";
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) == 0) {
            if ((*e)[16])
                libs += std::string(":") + (*e + 16);
            continue;
        }
        if (std::strncmp(*e, "LD_PRELOAD=", 11) == 0)
            continue; // a sanitizer's preload is not the interpreter's
        if (std::strncmp(*e, "HOME=", 5) == 0)
            continue;
        env.emplace_back(*e);
    }
    env.push_back(libs);
    // The interpreter maps its tool table from a file in the home folder (.tool.mmap), which it
    // creates anew at each start: runs side by side sharing one home pulled that file from under
    // each other's mapping (SIGBUS). Each run has the home of its own scratch folder.
    env.push_back("HOME=" + folder);
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> args = {exe, "-g", "-t", tbl, ngc, canon};
    std::vector<char*> argv;
    for (std::string& s : args)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // Should the interpreter's process still be killed by a signal, never caused by anything in
    // the program it read, the run is repeated once. A refusal, an error exit or a second signal
    // stands.
    int status = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::filesystem::remove(canon);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            r.refusal = "rs274 could not be started: " + std::string(std::strerror(spawned)) + "\n" + Unavailable();
            return r;
        }
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFSIGNALED(status))
            break;
    }
    r.started = true;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFileText(out);
    r.err = ReadFileText(err);
    r.canon = ReadFileText(canon);

    // The canonical calls. Lengths stay in the units in force; they are turned into mm here.
    bool inch = false;
    int lineNo = 0;
    for (const std::string& line : SplitLines(r.canon)) {
        ++lineNo;
        if (line.find("USE_LENGTH_UNITS(") != std::string::npos) {
            inch = line.find("CANON_UNITS_INCHES") != std::string::npos;
            if (!inch && line.find("CANON_UNITS_MM") == std::string::npos && r.otherMotion.empty())
                r.otherMotion = line; // centimetres: never written by the program
            continue;
        }
        if (line.find("PROGRAM_END(") != std::string::npos) {
            r.reachedEnd = true;
            continue;
        }
        const std::size_t feed = line.find("STRAIGHT_FEED(");
        const std::size_t trav = line.find("STRAIGHT_TRAVERSE(");
        if (feed == std::string::npos && trav == std::string::npos) {
            for (const char* other : {"ARC_FEED(", "STRAIGHT_PROBE(", "RIGID_TAP(", "NURBS_FEED("})
                if (line.find(other) != std::string::npos && r.otherMotion.empty())
                    r.otherMotion = line;
            continue;
        }
        const std::size_t open = line.find('(', feed != std::string::npos ? feed : trav);
        const std::vector<double> v = Arguments(line, open);
        Move m;
        m.feed = feed != std::string::npos;
        m.inch = inch;
        m.line = lineNo;
        const double k = inch ? 25.4 : 1.0;
        if (v.size() >= 6) {
            m.x = v[0] * k;
            m.y = v[1] * k;
            m.z = v[2] * k;
            m.a = v[3];
            m.b = v[4];
            m.c = v[5];
        } else if (r.otherMotion.empty()) {
            r.otherMotion = line;
        }
        r.moves.push_back(m);
    }

    // Acceptance.
    std::string printed;
    for (const std::string& l : SplitLines(r.out + "\n" + r.err)) {
        const std::string t = Trim(l);
        if (!t.empty() && t != "executing")
            printed += t + "\n";
    }
    if (r.exitCode != 0)
        r.refusal += "rs274 exited with " + std::to_string(r.exitCode) + "\n";
    if (!printed.empty())
        r.refusal += "rs274 said:\n" + printed;
    if (!r.reachedEnd)
        r.refusal += "the program end was not reached\n";
    if (!r.otherMotion.empty())
        r.refusal += "unexpected call: " + r.otherMotion + "\n";
    if (r.exitCode == 127)
        r.refusal += "(a shared library of rs274 may be missing: kivo.sh installs them with its package list;"
                     " see ldd " + exe + " with LD_LIBRARY_PATH=" + root + "/usr/lib)\n";
    return r;
}

} // namespace rs274
