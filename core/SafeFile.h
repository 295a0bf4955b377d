#pragma once
// Safe replacement of files: write to a temporary file in the target's folder, then rename it
// over the target, so the target is either the old file or the whole new one.
// A target that is a link is followed (the link stays, the file it names is replaced). A target
// that exists but is no regular file (a device such as a serial port, a pipe) is written
// directly: there is nothing to replace, and renaming over it would remove the device.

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

// Bytes from the current position of f to its end; -1 when that cannot be told.
// The position is left unchanged.
long long RemainingBytes(FILE* f);
