#pragma once
// The post-processor options: the NC programs' file extension, an optional comment line with its
// delimiters, the factor on the estimated milling duration, compact or spaced output, radius or
// diameter output, incremental mode, block numbers, and a maximum chord error.
//
// T_PPOPTIONS is the whole content of the default options file (.PPO, beside the program) and the
// fourth block of the project file. Readers check a record whole before it replaces the current
// one: a refused file or block is reported and changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr const char* PPO_MAGIC = "PPO";
inline constexpr const char* PPO_HEADER =
    "\nVelmarix (C) 1989-2010 - Post processor option PPO-file Version 10.0\n";

#pragma pack(push, 1)
// Members may lie unaligned: use them by value.
struct T_PPOPTIONS {
    char magic[4];              // "PPO"
    char header[80];            // version text, begins and ends with a line feed
    char extension[10];         // NC program extension without the dot; empty: none
    uint8_t askComment;         // the output-file prompt asks for a comment
    char comment[256];          // the last comment entered
    char commentPrefix[10];     // written before the comment
    char commentSuffix[10];     // written after the comment
    double durationFactor;      // multiplies the estimated milling duration; <= 0 counts as 1
    uint8_t compact;            // compact modal output (1) or spaced output (0)
    uint8_t radiusOutput;       // R words are radii (1) or diameters (0)
    double maxChordError;       // millimetres; stored only
    uint8_t incremental;        // feed moves of the lathe output are incremental
    uint8_t blockNumbers;       // number every block of the move section
    int32_t blockStep;          // added for every numbered block
    int32_t blockStart;         // first block number and the number after a wrap
    int32_t blockLimit;         // a number that reaches or passes it wraps to the start
    uint8_t reserved[2000];     // kept as read
};
#pragma pack(pop)

static_assert(sizeof(T_PPOPTIONS) == 2403);
static_assert(offsetof(T_PPOPTIONS, magic) == 0);
static_assert(offsetof(T_PPOPTIONS, header) == 4);
static_assert(offsetof(T_PPOPTIONS, extension) == 84);
static_assert(offsetof(T_PPOPTIONS, askComment) == 94);
static_assert(offsetof(T_PPOPTIONS, comment) == 95);
static_assert(offsetof(T_PPOPTIONS, commentPrefix) == 351);
static_assert(offsetof(T_PPOPTIONS, commentSuffix) == 361);
static_assert(offsetof(T_PPOPTIONS, durationFactor) == 371);
static_assert(offsetof(T_PPOPTIONS, compact) == 379);
static_assert(offsetof(T_PPOPTIONS, radiusOutput) == 380);
static_assert(offsetof(T_PPOPTIONS, maxChordError) == 381);
static_assert(offsetof(T_PPOPTIONS, incremental) == 389);
static_assert(offsetof(T_PPOPTIONS, blockNumbers) == 390);
static_assert(offsetof(T_PPOPTIONS, blockStep) == 391);
static_assert(offsetof(T_PPOPTIONS, blockStart) == 395);
static_assert(offsetof(T_PPOPTIONS, blockLimit) == 399);
static_assert(offsetof(T_PPOPTIONS, reserved) == 403);

// The current options (zero-filled at program start).
extern T_PPOPTIONS PostOptions;

// Writes the magic, the header text and every field's default into rec (the current record when
// called without one; the comment becomes empty); reserved bytes and the bytes after the NUL of
// the text fields stay as they are.
void SetDefaultPostOptions(T_PPOPTIONS& rec);
void SetDefaultPostOptions();

// Reads an options file. A whole, sound file of the right kind and version (the first 2403 bytes
// of a longer file) replaces the current record (0). Otherwise the reason is shown, the record
// stays as it was and the result is 1.
int LoadPostOptionsFile(const std::string& fileName);
// Writes the current record through a temporary file renamed over fileName, with this program's
// version text (options taken from a project of another version carry that version's). 0
// written; on failure the old file stays whole, the reason is shown (a target that is no regular
// file or a loop of links by its own message, else "Can't write to file \"<fileName>\"") and 1.
int SavePostOptionsFile(const std::string& fileName);
// Reads the options block at the position of f. A short or damaged block (wrong tag, values that
// fail CheckPostOptions) is reported, leaves rec as it was and gives 1 with taken false. A sound
// block replaces rec (taken true), whatever its version text; the result is then 0 when that text
// is this program's and 1, silently, when it is another's: the project file is read on in both
// cases.
int ReadPostOptionsFromProject(std::FILE* f, T_PPOPTIONS& rec, bool& taken);
// The same without telling whether the block was taken.
int ReadPostOptionsFromProject(std::FILE* f, T_PPOPTIONS& rec);
// The same into the current record.
int ReadPostOptionsFromProject(std::FILE* f);
// Writes the current record at the position of f. 0 ok, 1 the write failed.
int WritePostOptionsToProject(std::FILE* f);
// Loads the default file; when it does not exist (silently) or is refused (with its message)
// the current record gets the defaults. 0 when the file was loaded, else 1.
int LoadDefaultPostOptions();
// Writes the current record to the default file. 0 written, 1 failed (reported).
int SaveDefaultPostOptions();
// The default options file: the program's path with its extension replaced by ".PPO".
std::string DefaultPostOptionsFileName();

// Checks an options record: text fields ended within their width, the extension without path
// separators or control characters, the comment delimiters without line breaks, switches 0 or 1,
// numbers finite. The block number step, start and limit may be any numbers. The magic and the
// version text are not checked here.
// Returns null when sound, else a short reason.
const char* CheckPostOptions(const T_PPOPTIONS& rec);
