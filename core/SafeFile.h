#pragma once
// Safe replacement of files: write to a temporary file in the target's folder, then rename it
// over the target, so the target is either the old file or the whole new one.
// A target that is a link is followed (the link stays, the file it names is replaced, or created
// when the link names no file yet). A target that exists but is no regular file (a folder, a
// device, a pipe, a socket) is refused and never opened: a pipe would make the open wait for a
// reader for ever, and renaming over a device would remove it. A link whose chain leads round in
// a loop is refused too (there is no file it names).
// The temporary file has a short name of its own (TEMP_FILE_PREFIX and six characters), so a
// target whose name is as long as the file system allows can be saved too.
//
// Safe opening for reading: the file readers open only regular files, so a device that never
// ends (/dev/zero), a pipe that may never deliver, or a folder is refused at once.

#include <cstdio>
#include <string>

// What CSafeFile::Open (and a writer built on it) made of its target.
enum class WriteTarget {
    Ok,
    Failed,     // the temporary file could not be created (no such folder, no permission, ...)
    NotRegular, // the target exists and is a folder, a device, a pipe or a socket: never opened
    LinkLoop,   // the target is a symbolic link whose chain leads round in a loop
};

class CSafeFile {
public:
    CSafeFile() = default;
    ~CSafeFile(); // removes an uncommitted temporary file
    CSafeFile(const CSafeFile&) = delete;
    CSafeFile& operator=(const CSafeFile&) = delete;

    // Creates the temporary file beside target (beside the file a link names) and opens it with
    // mode ("wb" or "w"). False when the target is refused or the file cannot be created; then
    // OpenResult() tells why. Nothing is reported.
    bool Open(const std::string& target, const char* mode = "wb");
    WriteTarget OpenResult() const { return m_result; }
    // True when the last Open refused its target for what it is (not a regular file, a loop of
    // links) rather than failing to create the temporary file.
    bool Refused() const;
    // Shows the message for the target the last Open refused, naming it as it was given; 1.
    int ReportRefusal() const;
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
    WriteTarget m_result = WriteTarget::Failed;
    std::string m_given;  // the target as Open was given it
    std::string m_target; // the file that is replaced: the target, or the file its links name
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
// True when why is a refusal of the target for what it is (NotRegular, LinkLoop).
bool IsRefusedTarget(WriteTarget why);
// Shows the message for a target a writer refuses (NotRegular or LinkLoop), naming path; 1.
int RefusedTargetError(const std::string& path, WriteTarget why);
// Shows why writing path failed: a refused target by its own message (RefusedTargetError), any
// other failure as "Can't write to file \"<path>\"". Returns 1.
int WriteFailedError(const std::string& path, WriteTarget why);
// The same for a file that could not be created: "Can't create file \"<path>\"".
int CreateFailedError(const std::string& path, WriteTarget why);

// Bytes from the current position of f to its end; -1 when that cannot be told.
// The position is left unchanged.
long long RemainingBytes(FILE* f);
