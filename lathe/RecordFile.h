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
#include <functional>
#include <memory>
#include <string>

// True when the field of width bytes holds a NUL.
bool TextFieldTerminated(const char* field, std::size_t width);
// True when the field holds a NUL within its width and its text equals expected, ASCII letters
// compared without regard to case. Bytes after the NUL do not matter.
bool TextFieldEquals(const char* field, std::size_t width, const char* expected);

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
// Reads a record block of size bytes at the position of f into temp, the caller's temporary
// record, and checks it: whole, its tag (the text field of tagWidth bytes at its start) equal to
// tag (ASCII letters compared without regard to case), and nothing wrong found by check (which
// looks at temp). 0 when sound; otherwise the reason is shown ("The project file ends inside its
// <block> block", or "The <block> block of the project file is damaged: <reason>", with notKind
// as the reason for a wrong tag) and 1.
int ReadProjectRecordBlock(std::FILE* f, void* temp, std::size_t size, const char* tag, std::size_t tagWidth,
                           const char* block, const char* notKind, const std::function<const char*()>& check);
// Reads the record block of a project file at the position of f. A sound block (see
// ReadProjectRecordBlock; the record type has its tag field magic at its start) is taken, that
// is copied over rec, whatever its version text: a block written by another version of the
// program is taken when its values pass check. Otherwise rec stays as it was. taken tells which;
// the result is 0 when the block was taken and its version text (field header) is header, else
// 1 (silently for a block of another version).
template <class Record>
int ReadProjectRecord(std::FILE* f, Record& rec, bool& taken, const char* tag, const char* header,
                      const char* block, const char* notKind, const char* (*check)(const Record&))
{
    auto temp = std::make_unique<Record>();
    taken = ReadProjectRecordBlock(f, temp.get(), sizeof(Record), tag, sizeof temp->magic, block, notKind,
                                   [&] { return check(*temp); }) == 0;
    if (!taken)
        return 1;
    rec = *temp;
    return TextFieldEquals(rec.header, sizeof rec.header, header) ? 0 : 1;
}
// Writes size bytes at the current position of f. True when all were written.
bool WriteRecordBlock(std::FILE* f, const void* data, std::size_t size);
// The text of a field up to its NUL, at most width characters.
std::string TextFieldString(const char* field, std::size_t width);
// Copies text with its terminating NUL into the field, cut to width - 1 characters; the bytes
// after the NUL are left as they were. Returns false when the text had to be cut.
bool CopyTextField(char* field, std::size_t width, const std::string& text);
// Writes rec as a record file (WriteRecordFile) with this program's version text header in its
// field header: a record taken from a project of another version keeps its values and reads back
// as a file, whose reader checks that text. Every other byte is written as it is.
template <class Record>
WriteTarget WriteRecordFileOfThisVersion(const std::string& path, const Record& rec, const char* header)
{
    auto out = std::make_unique<Record>(rec);
    if (!TextFieldEquals(out->header, sizeof out->header, header))
        CopyTextField(out->header, sizeof out->header, header);
    return WriteRecordFile(path, out.get(), sizeof(Record));
}

// True when the file (or folder) exists.
bool RecordFileExists(const std::string& path);
// The file-name part of path (behind the last "/").
std::string FileNamePart(const std::string& path);

// Convenience for the record fields: field and its width.
#define KL_FIELD(f) (f), sizeof(f)
