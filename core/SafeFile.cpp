#include "core/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// The process's file-creation mask, read without changing it (umask() would, for all threads).
mode_t CurrentUmask()
{
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned value;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}
} // namespace

CSafeFile::~CSafeFile()
{
    Discard();
}

bool CSafeFile::Open(const std::string& target, const char* mode)
{
    Discard();
    if (target.empty())
        return false;
    std::string real = target;
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            real = resolved;
            std::free(resolved);
        }
    }
    if (::stat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            return false;
        m_file = std::fopen(real.c_str(), mode ? mode : "wb");
        if (!m_file)
            return false;
        m_direct = true;
        m_target = real;
        return true;
    }
    std::string pattern = real + ".tmpXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0)
        return false;
    // The new file gets the permissions of the one it replaces, else those of a newly created file.
    mode_t perms = ::stat(real.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777)
                                                                            : (0666 & ~CurrentUmask());
    (void)fchmod(fd, perms);
    FILE* f = fdopen(fd, mode ? mode : "wb");
    if (!f) {
        close(fd);
        unlink(buf.data());
        return false;
    }
    m_file = f;
    m_direct = false;
    m_target = real;
    m_temp = buf.data();
    return true;
}

bool CSafeFile::Commit()
{
    if (!m_file)
        return false;
    FILE* f = m_file;
    m_file = nullptr;
    bool ok = !std::ferror(f);
    ok = std::fflush(f) == 0 && ok;
    if (m_direct) {
        m_direct = false;
        return std::fclose(f) == 0 && ok;
    }
    if (ok && fsync(fileno(f)) != 0 && errno != EINVAL) // EINVAL: a file system without syncing
        ok = false;
    ok = std::fclose(f) == 0 && ok;
    if (ok)
        ok = std::rename(m_temp.c_str(), m_target.c_str()) == 0;
    if (!ok)
        unlink(m_temp.c_str());
    m_temp.clear();
    return ok;
}

void CSafeFile::Discard()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    m_direct = false;
    if (!m_temp.empty()) {
        unlink(m_temp.c_str());
        m_temp.clear();
    }
}

long long RemainingBytes(FILE* f)
{
    if (!f)
        return -1;
    off_t here = ftello(f);
    if (here < 0)
        return -1;
    if (fseeko(f, 0, SEEK_END) != 0)
        return -1;
    off_t end = ftello(f);
    if (fseeko(f, here, SEEK_SET) != 0 || end < 0)
        return -1;
    return end >= here ? static_cast<long long>(end - here) : 0;
}
