#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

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
    std::string t = (fs::temp_directory_path() / (std::string(prefix) + "_XXXXXX")).string();
    if (!mkdtemp(t.data()))
        ADD_FAILURE() << "no scratch folder: " << std::strerror(errno);
    path = t;
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

size_t TempFolder::Count() const
{
    return static_cast<size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
}

TmpdirOverride::TmpdirOverride(const std::string& folder)
{
    if (const char* t = std::getenv("TMPDIR"))
        m_saved = t;
    setenv("TMPDIR", folder.c_str(), 1);
}

TmpdirOverride::~TmpdirOverride()
{
    if (m_saved)
        setenv("TMPDIR", m_saved->c_str(), 1);
    else
        unsetenv("TMPDIR");
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_saved);
    rlimit r = m_saved;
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
    std::ofstream(p, std::ios::binary) << text;
}

int RunInChild(const std::function<int()>& body, int seconds)
{
    const pid_t child = fork();
    if (child < 0)
        return -3;
    if (child == 0)
        _exit(body());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}
