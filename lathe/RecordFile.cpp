/*
 * Moves fixed-size records between memory and files as plain bytes, and compares or fills the
 * NUL-terminated text fields inside them. Reads go through a scratch buffer and reach the caller's
 * memory only when every byte arrived; whole-file writes go through CSafeFile and take effect at
 * Commit. The block functions work at the current position of an open file and leave it open, so
 * blocks have to be read in the order they were written.
 */
#include "lathe/RecordFile.h"

#include "core/Errorandhelp.h"
#include "core/SafeFile.h"

#include <cstring>
#include <sys/stat.h>
#include <vector>

RecordRead ReadRecordFile(const std::string& path, void* buffer, std::size_t size)
{
    ReadOpen why = ReadOpen::Ok;
    std::FILE* f = OpenRegularFile(path, &why);
    if (!f)
        return why == ReadOpen::NotRegular ? RecordRead::NotRegular : RecordRead::NotOpened;
    std::vector<unsigned char> temp(size);
    const std::size_t got = std::fread(temp.data(), 1, size, f);
    std::fclose(f);
    // A read error ends up here as well, since only the byte count is looked at.
    if (got != size)
        return RecordRead::Short;
    std::memcpy(buffer, temp.data(), size);
    return RecordRead::Ok;
}

bool ReadRecordBlock(std::FILE* f, void* buffer, std::size_t size)
{
    if (!f)
        return false;
    std::vector<unsigned char> temp(size);
    if (std::fread(temp.data(), 1, size, f) != size)
        return false;
    std::memcpy(buffer, temp.data(), size);
    return true;
}

WriteTarget WriteRecordFile(const std::string& path, const void* data, std::size_t size)
{
    CSafeFile out;
    if (!out.Open(path, "wb"))
        return out.OpenResult();
    if (std::fwrite(data, 1, size, out.File()) != size) {
        out.Discard();
        return WriteTarget::Failed;
    }
    return out.Commit() ? WriteTarget::Ok : WriteTarget::Failed;
}

int ReadProjectRecordBlock(std::FILE* f, void* temp, std::size_t size, const char* tag, std::size_t tagWidth,
                           const char* block, const char* notKind, const std::function<const char*()>& check)
{
    if (!ReadRecordBlock(f, temp, size))
        return ErrorMessage("The project file ends inside its %s block", block);
    // The tag is compared before check runs, so values are judged only in a record of the right
    // kind.
    if (!TextFieldEquals(static_cast<const char*>(temp), tagWidth, tag))
        return ErrorMessage("The %s block of the project file is damaged: %s", block, notKind);
    if (const char* why = check())
        return ErrorMessage("The %s block of the project file is damaged: %s", block, why);
    return 0;
}

bool WriteRecordBlock(std::FILE* f, const void* data, std::size_t size)
{
    return f && std::fwrite(data, 1, size, f) == size;
}

bool TextFieldTerminated(const char* field, std::size_t width)
{
    return std::memchr(field, '\0', width) != nullptr;
}

static char LowerAscii(char c)
{
    // The plain range test does not depend on the locale, and negative char values pass through
    // unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool TextFieldEquals(const char* field, std::size_t width, const char* expected)
{
    // Guarantees that the loop below meets a NUL inside the field.
    if (!TextFieldTerminated(field, width))
        return false;
    std::size_t i = 0;
    for (; field[i] && expected[i]; ++i)
        if (LowerAscii(field[i]) != LowerAscii(expected[i]))
            return false;
    // True only when both texts end together: for "AB" against "ABC" the loop stops at index 2,
    // where NUL and 'C' differ.
    return field[i] == expected[i];
}

std::string TextFieldString(const char* field, std::size_t width)
{
    return std::string(field, strnlen(field, width));
}

bool CopyTextField(char* field, std::size_t width, const std::string& text)
{
    // There is no room even for the NUL, and width - 1 would wrap around.
    if (width == 0)
        return text.empty();
    // With width 8, a text of 7 characters fits whole, while one of 8 or more is cut to 7 to leave
    // room for the NUL.
    const std::size_t n = text.size() < width ? text.size() : width - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return n == text.size();
}

bool RecordFileExists(const std::string& path)
{
    // stat follows links, so a link whose target is gone counts as missing.
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string FileNamePart(const std::string& path)
{
    // A path that ends in "/" gives an empty name.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
