#pragma once
// Fixed-size records stored as their raw bytes: reading them whole from a file or from an open
// project file, writing them through a temporary file, and checking their text fields.
//
// The record readers of the tool, strategy, machine and post-processor units read into a
// temporary record, check it and only then copy it over the current one, so a refused file
// never leaves a half-overwritten record behind.

#include "core/SafeFile.h"

#include <cstddef>
#include <cstdio>
#include <string>

enum class RecordRead {
    Ok,        // the whole record was read
    NotOpened, // the file does not open for reading
    NotRegular, // a folder, a device or a pipe: never read
    Short,     // the file (or the rest of the project file) holds fewer bytes than the record
};

// Reads the first size bytes of the file at path into buffer (only a regular file is read). A longer file is accepted; only
// its first size bytes are used. The buffer is written only when the result is Ok.
RecordRead ReadRecordFile(const std::string& path, void* buffer, std::size_t size);
// Reads size bytes at the current position of f into buffer. On a short read the buffer is left
// as it was and the position stands wherever the read stopped. True when whole.
bool ReadRecordBlock(std::FILE* f, void* buffer, std::size_t size);

// Writes the size bytes to path: a temporary file in the same folder is written, checked,
// closed and renamed over path, so path keeps its old content when anything fails. Ok when
// written; a target that is no regular file or a loop of links is refused (NotRegular, LinkLoop)
// and never opened; Failed for any other failure. Nothing is reported here (WriteFailedError
// shows the message).
WriteTarget WriteRecordFile(const std::string& path, const void* data, std::size_t size);
// Writes size bytes at the current position of f. True when all were written.
bool WriteRecordBlock(std::FILE* f, const void* data, std::size_t size);

// True when the field of width bytes holds a NUL.
bool TextFieldTerminated(const char* field, std::size_t width);
// True when the field holds a NUL within its width and its text equals expected, ASCII letters
// compared without regard to case. Bytes after the NUL do not matter.
bool TextFieldEquals(const char* field, std::size_t width, const char* expected);
// The text of a field up to its NUL, at most width characters.
std::string TextFieldString(const char* field, std::size_t width);
// Copies text with its terminating NUL into the field, cut to width - 1 characters; the bytes
// after the NUL are left as they were. Returns false when the text had to be cut.
bool CopyTextField(char* field, std::size_t width, const std::string& text);

// True when the file (or folder) exists.
bool RecordFileExists(const std::string& path);
// The file-name part of path (behind the last "/").
std::string FileNamePart(const std::string& path);

// Convenience for the record fields: field and its width.
#define KL_FIELD(f) (f), sizeof(f)
