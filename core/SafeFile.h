#pragma once
// Safe replacement of files: write to a temporary file in the target's folder, then rename it
// over the target, so the target is either the old file or the whole new one.
// A target that is a link is followed (the link stays, the file it names is replaced, or created
// when the link names no file yet). A target that exists but is no regular file (a device such
// as a serial port, a pipe) is written directly: there is nothing to replace, and renaming over
// it would remove the device.
// The temporary file has a short name of its own (TEMP_FILE_PREFIX and six characters), so a
// target whose name is as long as the file system allows can be saved too.
//
// Safe opening for reading: the file readers open only regular files, so a device that never
// ends (/dev/zero), a pipe that may never deliver, or a folder is refused at once.

#include <cstdio>
#include <string>

class CSafeFile {
public:
    CSafeFile() = default;
    ~CSafeFile(); // removes an uncommitted temporary file
    CSafeFile(const CSafeFile&) = delete;
    CSafeFile& operator=(const CSafeFile&) = delete;

    // Creates the temporary file beside target and opens it with mode ("wb" or "w"), or opens a
    // device target itself. False when it cannot be created (nothing is reported).
    bool Open(const std::string& target, const char* mode = "wb");
    // The open temporary file (null when not open).
    FILE* File() const { return m_file; }
    // Checks the stream for errors, flushes and closes it, then renames it over the target.
    // False on any failure; then the temporary file is removed and the target is untouched.
    bool Commit();
    // Closes and removes the temporary file without touching the target.
    void Discard();

    const std::string& Target() const { return m_target; }
    const std::string& TempPath() const { return m_temp; }

private:
    FILE* m_file = nullptr;
    bool m_direct = false; // writing into a device or pipe itself
    std::string m_target;
    std::string m_temp;
};

// Start of the name of every temporary file CSafeFile makes (in the target's folder).
inline constexpr const char* TEMP_FILE_PREFIX = ".kivo.tmp";

// Why OpenRegularFile gave no file.
enum class ReadOpen {
    Ok,
    NotOpened,  // no such file, no permission, or the like
    NotRegular, // a folder, a device, a pipe or a socket
};

// Opens path for binary reading when it names a regular file (links followed); null otherwise,
// with the reason in why (may be null). Nothing is reported. A pipe or device is never opened
// in a way that could wait.
FILE* OpenRegularFile(const std::string& path, ReadOpen* why = nullptr);
// Shows the message for a file that is not a regular file, naming path; returns 1.
int NotRegularFileError(const std::string& path);

// Bytes from the current position of f to its end; -1 when that cannot be told.
// The position is left unchanged.
long long RemainingBytes(FILE* f);
