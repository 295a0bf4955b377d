#include "core/SafeFile.h"

#include "core/Errorandhelp.h"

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

// The file a link names, following a chain of links; path itself when it is no link. Works
// also when the last link names no file yet (realpath does not). Empty when the chain does not
// end (a loop of links).
std::string FollowLinks(const std::string& path)
{
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        std::string real = resolved;
        std::free(resolved);
        return real;
    }
    std::string current = path;
    for (int depth = 0; depth <= 40; ++depth) { // the system's own limit of links in a chain
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::vector<char> buf(st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096);
        const ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size());
        if (n <= 0)
            return current;
        std::string target(buf.data(), static_cast<size_t>(n));
        if (target[0] != '/') {
            const size_t slash = current.find_last_of('/');
            if (slash != std::string::npos)
                target = current.substr(0, slash + 1) + target;
        }
        current = target;
    }
    return std::string();
}

// What a path names, links followed. Readers and writers alike take only regular files.
enum class PathKind {
    Missing,  // nothing there, or it cannot be looked at
    Regular,  // a regular file
    Other,    // a folder, a device, a pipe or a socket
    LinkLoop, // a symbolic link whose chain leads round in a loop
};

PathKind KindOfPath(const std::string& path)
{
    struct stat st;
    if (path.empty())
        return PathKind::Missing;
    if (::stat(path.c_str(), &st) == 0)
        return S_ISREG(st.st_mode) ? PathKind::Regular : PathKind::Other;
    return errno == ELOOP ? PathKind::LinkLoop : PathKind::Missing;
}

// Folder part of a path with its final "/" ("" for a bare name, meaning the current folder).
std::string FolderWithSlash(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
} // namespace

CSafeFile::~CSafeFile()
{
    Discard();
}

bool CSafeFile::Open(const std::string& target, const char* mode)
{
    Discard();
    m_result = WriteTarget::Failed;
    m_given = target;
    if (target.empty())
        return false;
    // What the target is decides before anything is opened: a pipe must never be opened.
    const PathKind kind = KindOfPath(target);
    if (kind == PathKind::Other || kind == PathKind::LinkLoop) {
        m_result = kind == PathKind::Other ? WriteTarget::NotRegular : WriteTarget::LinkLoop;
        return false;
    }
    struct stat st;
    std::string real = target;
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        real = FollowLinks(target);
        if (real.empty()) {
            m_result = WriteTarget::LinkLoop;
            return false;
        }
    }
    std::string pattern = FolderWithSlash(real) + TEMP_FILE_PREFIX + "XXXXXX";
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
    m_result = WriteTarget::Ok;
    m_target = real;
    m_temp = buf.data();
    return true;
}

bool CSafeFile::Refused() const
{
    return IsRefusedTarget(m_result);
}

int CSafeFile::ReportRefusal() const
{
    return RefusedTargetError(m_given, m_result);
}

bool CSafeFile::Commit()
{
    if (!m_file)
        return false;
    FILE* f = m_file;
    m_file = nullptr;
    bool ok = !std::ferror(f);
    ok = std::fflush(f) == 0 && ok;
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
    if (!m_temp.empty()) {
        unlink(m_temp.c_str());
        m_temp.clear();
    }
}

FILE* OpenRegularFile(const std::string& path, ReadOpen* why)
{
    ReadOpen reason = ReadOpen::NotOpened;
    FILE* f = nullptr;
    struct stat st;
    const PathKind kind = KindOfPath(path);
    if (kind == PathKind::Missing || kind == PathKind::LinkLoop) {
        reason = ReadOpen::NotOpened;
    } else if (kind == PathKind::Other) {
        reason = ReadOpen::NotRegular;
    } else {
        // Without waiting, in case the name was replaced by a pipe since the test; then the open
        // file itself is checked.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            reason = ReadOpen::NotOpened;
        } else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            reason = ReadOpen::NotRegular;
            ::close(fd);
        } else {
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags != -1)
                (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            f = ::fdopen(fd, "rb");
            if (f)
                reason = ReadOpen::Ok;
            else
                ::close(fd);
        }
    }
    if (why)
        *why = reason;
    return f;
}

namespace {
int NotRegularError(const std::string& path, const char* action)
{
    return ErrorMessage("\"%s\" is not a regular file (it is a folder, a device or a pipe) and can't be %s.",
                        path.c_str(), action);
}
} // namespace

int NotRegularFileError(const std::string& path)
{
    return NotRegularError(path, "read");
}

bool IsRefusedTarget(WriteTarget why)
{
    return why == WriteTarget::NotRegular || why == WriteTarget::LinkLoop;
}

int RefusedTargetError(const std::string& path, WriteTarget why)
{
    if (why == WriteTarget::LinkLoop)
        return ErrorMessage("\"%s\" can't be written: it is a symbolic link that leads round in a loop.",
                            path.c_str());
    return NotRegularError(path, "written");
}

int WriteFailedError(const std::string& path, WriteTarget why)
{
    if (IsRefusedTarget(why))
        return RefusedTargetError(path, why);
    return ErrorMessage("Can't write to file \"%s\"", path.c_str());
}

int CreateFailedError(const std::string& path, WriteTarget why)
{
    if (IsRefusedTarget(why))
        return RefusedTargetError(path, why);
    return ErrorMessage("Can't create file \"%s\"", path.c_str());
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
