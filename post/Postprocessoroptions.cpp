/*
 * Keeps the current options record, PostOptions, and moves it between memory, an options file and
 * a block of the project file. A file is read into a temporary record, checked for kind, version
 * and sound values, and copied over the current one only when every check has passed. Saving
 * writes the current record as it stands, without running those checks. The default-file functions
 * use the same load and save with a fixed path, and loading falls back to the built-in defaults.
 */
#include "post/Postprocessoroptions.h"

#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/SafeFile.h"
#include "lathe/RecordFile.h"

#include <cmath>
#include <cstring>

// Zero-filled is not the same as default: until a load or SetDefaultPostOptions runs, the magic
// and header are empty, and compact and radiusOutput are 0 where the defaults give 1.
T_PPOPTIONS PostOptions{};

namespace {

// Switches are raw bytes from a file, so a value such as 2 can turn up.
bool IsSwitch(uint8_t v)
{
    return v == 0 || v == 1;
}

// The order decides which reason the user sees: a foreign file is named as such before its version
// or values are looked at.
const char* CheckKindAndRecord(const T_PPOPTIONS& r)
{
    if (!TextFieldEquals(KL_FIELD(r.magic), PPO_MAGIC))
        return "it is not a post processor options file";
    if (!TextFieldTerminated(KL_FIELD(r.header)))
        return "its version text has no end";
    if (!TextFieldEquals(KL_FIELD(r.header), PPO_HEADER))
        return "its version is not that of this program";
    return CheckPostOptions(r);
}

// Stops at the NUL, so a line feed left behind the end of the text does not count.
bool HasLineBreak(const char* field, std::size_t width)
{
    for (std::size_t i = 0; i < width && field[i]; ++i)
        if (field[i] == '\n' || field[i] == '\r')
            return true;
    return false;
}

} // namespace

// The text fields are checked for their NUL first, because the extension loop below runs to the
// NUL without a limit of its own.
const char* CheckPostOptions(const T_PPOPTIONS& r)
{
    if (!TextFieldTerminated(KL_FIELD(r.magic)) || !TextFieldTerminated(KL_FIELD(r.header)))
        return "a text field of the header has no end";
    if (!TextFieldTerminated(KL_FIELD(r.extension)))
        return "the file extension has no end";
    if (!TextFieldTerminated(KL_FIELD(r.comment)))
        return "the comment has no end";
    if (!TextFieldTerminated(KL_FIELD(r.commentPrefix)) || !TextFieldTerminated(KL_FIELD(r.commentSuffix)))
        return "a comment delimiter has no end";
    // The extension becomes part of a file name: it must not lead into another folder.
    for (std::size_t i = 0; r.extension[i]; ++i) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters without this cast.
        const unsigned char c = static_cast<unsigned char>(r.extension[i]);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return "the file extension holds a folder separator or a control character";
    }
    if (HasLineBreak(KL_FIELD(r.commentPrefix)) || HasLineBreak(KL_FIELD(r.commentSuffix)))
        return "a comment delimiter holds a line break";
    // A switch added to the record has to be listed here as well, or its value goes unchecked.
    const uint8_t switches[] = {r.askComment, r.compact, r.radiusOutput, r.incremental, r.blockNumbers};
    for (uint8_t s : switches)
        if (!IsSwitch(s))
            return "a switch is neither 0 nor 1";
    if (!std::isfinite(r.durationFactor) || !std::isfinite(r.maxChordError))
        return "a number is not finite";
    // Any block number step, start and limit is accepted: the writer counts them in 64 bits, and
    // a step of 0 or below or a limit at or below the start only give unusual numbers.
    return nullptr;
}

void SetDefaultPostOptions(T_PPOPTIONS& r)
{
    CopyTextField(KL_FIELD(r.magic), PPO_MAGIC);
    CopyTextField(KL_FIELD(r.header), PPO_HEADER);
    CopyTextField(KL_FIELD(r.extension), "NC");
    r.askComment = 0;
    CopyTextField(KL_FIELD(r.comment), "");
    CopyTextField(KL_FIELD(r.commentPrefix), "(");
    CopyTextField(KL_FIELD(r.commentSuffix), ")");
    r.durationFactor = 1.0;
    r.compact = 1;
    r.radiusOutput = 1;
    r.maxChordError = 0.1;
    r.incremental = 0;
    r.blockNumbers = 0;
    // With these three values the numbers run 10, 20 and so on to 49990; the next, 50000, reaches
    // the limit and becomes 10 again.
    r.blockStep = 10;
    r.blockStart = 10;
    r.blockLimit = 50000;
}

void SetDefaultPostOptions()
{
    SetDefaultPostOptions(PostOptions);
}

int LoadPostOptionsFile(const std::string& fileName)
{
    T_PPOPTIONS temp{};
    switch (ReadRecordFile(fileName, &temp, sizeof temp)) {
    case RecordRead::NotOpened:
        return ErrorMessage("Can't open the post processor options file \"%s\"", fileName.c_str());
    case RecordRead::NotRegular:
        return NotRegularFileError(fileName);
    case RecordRead::Short:
        return ErrorMessage("The post processor options file \"%s\" is too short: a post processor "
                            "options file holds %d bytes",
                            fileName.c_str(), static_cast<int>(sizeof(T_PPOPTIONS)));
    case RecordRead::Ok:
        break;
    }
    if (const char* why = CheckKindAndRecord(temp))
        return ErrorMessage("The post processor options file \"%s\" cannot be used: %s", fileName.c_str(),
                            why);
    // Copies the reserved bytes too, so they survive a later save.
    PostOptions = temp;
    return 0;
}

int SavePostOptionsFile(const std::string& fileName)
{
    // A record taken from a project may carry another version's text, which LoadPostOptionsFile
    // would refuse; hence PPO_HEADER is passed along.
    if (const WriteTarget why = WriteRecordFileOfThisVersion(fileName, PostOptions, PPO_HEADER); why != WriteTarget::Ok)
        return WriteFailedError(fileName, why);
    return 0;
}

int ReadPostOptionsFromProject(std::FILE* f, T_PPOPTIONS& rec, bool& taken)
{
    // A block of another version is taken all the same: only its values matter to the program.
    return ReadProjectRecord(f, rec, taken, PPO_MAGIC, PPO_HEADER, "post processor options",
                             "it is not a post processor options file", CheckPostOptions);
}

int ReadPostOptionsFromProject(std::FILE* f, T_PPOPTIONS& rec)
{
    // Dropping this flag loses a distinction: a result of 1 can then mean a refused block or one
    // taken with another version's text.
    bool taken = false;
    return ReadPostOptionsFromProject(f, rec, taken);
}

int ReadPostOptionsFromProject(std::FILE* f)
{
    return ReadPostOptionsFromProject(f, PostOptions);
}

int WritePostOptionsToProject(std::FILE* f)
{
    // The version text goes out as the record holds it, unlike in SavePostOptionsFile.
    return WriteRecordBlock(f, &PostOptions, sizeof PostOptions) ? 0 : 1;
}

std::string DefaultPostOptionsFileName()
{
    return ProgramFileWithExtension(".PPO");
}

int LoadDefaultPostOptions()
{
    const std::string path = DefaultPostOptionsFileName();
    // Testing for the file first keeps a missing one from raising the "Can't open" message.
    if (RecordFileExists(path) && LoadPostOptionsFile(path) == 0)
        return 0;
    SetDefaultPostOptions();
    return 1;
}

int SaveDefaultPostOptions()
{
    return SavePostOptionsFile(DefaultPostOptionsFileName());
}
