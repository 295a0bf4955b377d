#pragma once
// The machine definition: how the NC program writer addresses the machine. For the turning
// output the letters of the R, V and Z axes with sign flips for R and Z and a reversal of V;
// for cylindrical 5-axis cutting the five axis letters, the kind and direction of the tilt axis,
// the C direction, the tilt zero point, the angle ranges, the spindle offset and the saw cover.
//
// T_MACHINE is the whole content of the default machine file (.MAC, beside the program) and the
// second block of the project file. Readers check a record whole before it replaces the current
// one: a refused file or block is reported and changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr const char* MAC_MAGIC = "MAC";
inline constexpr const char* MAC_HEADER = "Velmarix (C) 1989-2009 Mac-file v2.0\n";

#pragma pack(push, 1)
// Members may lie unaligned: use them by value.
struct T_MACHINE {
    char magic[4];          // "MAC"
    char header[80];        // version text (no leading line feed)
    char xLetter;           // 5-axis: letter of the machine X value
    char yLetter;           // 5-axis: Y
    char zLetter;           // 5-axis: Z
    char tiltLetter;        // 5-axis: tilt axis
    char cLetter;           // 5-axis: C axis
    int32_t tiltAxisKind;   // 1 B axis (turns about Y when C is 0), 0 A axis (about X)
    int32_t tiltDirection;  // 1 positive tilt counter-clockwise, 0 clockwise
    int32_t tiltZeroPoint;  // degrees: 0 down, -90 right, 90 left
    int32_t tiltRangeFrom;  // degrees, machine angle
    int32_t tiltRangeTo;    // degrees, machine angle
    int32_t cDirection;     // 1 positive C counter-clockwise, 0 clockwise
    int32_t cRangeFrom;     // degrees; stored only
    int32_t cRangeTo;       // degrees; stored only
    uint8_t cLimited;       // the C range applies; stored only
    double spindleOffset;   // millimetres; > 0 up/right, < 0 down/left, 0 centre
    int32_t sawCover;       // 0 none, 90 right/front, -90 left/back
    uint8_t changedMark;    // 0 in every record the program builds; nothing reads it
    char rLetter;           // lathe: letter of the radial axis
    char vLetter;           // lathe: letter of the rotary axis
    char latheZLetter;      // lathe: letter of the axis along the turning axis
    uint8_t negateZ;        // lathe Z values written negated
    uint8_t reverseV;       // every V angle negated before writing
    uint8_t negateR;        // lathe R values written negated
    uint8_t reserved[994];  // kept as read
};
#pragma pack(pop)

static_assert(sizeof(T_MACHINE) == 1135);
static_assert(offsetof(T_MACHINE, magic) == 0);
static_assert(offsetof(T_MACHINE, header) == 4);
static_assert(offsetof(T_MACHINE, xLetter) == 84);
static_assert(offsetof(T_MACHINE, yLetter) == 85);
static_assert(offsetof(T_MACHINE, zLetter) == 86);
static_assert(offsetof(T_MACHINE, tiltLetter) == 87);
static_assert(offsetof(T_MACHINE, cLetter) == 88);
static_assert(offsetof(T_MACHINE, tiltAxisKind) == 89);
static_assert(offsetof(T_MACHINE, tiltDirection) == 93);
static_assert(offsetof(T_MACHINE, tiltZeroPoint) == 97);
static_assert(offsetof(T_MACHINE, tiltRangeFrom) == 101);
static_assert(offsetof(T_MACHINE, tiltRangeTo) == 105);
static_assert(offsetof(T_MACHINE, cDirection) == 109);
static_assert(offsetof(T_MACHINE, cRangeFrom) == 113);
static_assert(offsetof(T_MACHINE, cRangeTo) == 117);
static_assert(offsetof(T_MACHINE, cLimited) == 121);
static_assert(offsetof(T_MACHINE, spindleOffset) == 122);
static_assert(offsetof(T_MACHINE, sawCover) == 130);
static_assert(offsetof(T_MACHINE, changedMark) == 134);
static_assert(offsetof(T_MACHINE, rLetter) == 135);
static_assert(offsetof(T_MACHINE, vLetter) == 136);
static_assert(offsetof(T_MACHINE, latheZLetter) == 137);
static_assert(offsetof(T_MACHINE, negateZ) == 138);
static_assert(offsetof(T_MACHINE, reverseV) == 139);
static_assert(offsetof(T_MACHINE, negateR) == 140);
static_assert(offsetof(T_MACHINE, reserved) == 141);

// The current machine definition (zero-filled at program start).
extern T_MACHINE MachineDef;

// Writes the magic, the header text and every field's default into rec (the current record when
// called without one); the reserved bytes and the bytes after the header's NUL stay as they are.
void SetDefaultMachine(T_MACHINE& rec);
void SetDefaultMachine();

// Reads a .MAC file. A whole, sound file of the right kind and version (the first 1135 bytes of
// a longer file) replaces the current record (0). Otherwise the reason is shown and the record
// stays as it was (1).
int LoadMachineFile(const std::string& fileName);
// Writes the current record through a temporary file renamed over fileName, with this program's
// version text (a record taken from a project of another version carries that version's). 0
// written; on failure the old file stays whole, the reason is shown (a target that is no regular
// file or a loop of links by its own message, else "Can't write to file \"<fileName>\"") and 1.
int SaveMachineFile(const std::string& fileName);
// Reads the machine block at the position of f. A short or damaged block (wrong tag, values that
// fail CheckMachine) is reported, leaves rec as it was and gives 1 with taken false. A sound block
// replaces rec (taken true), whatever its version text; the result is then 0 when that text is
// this program's and 1, silently, when it is another's: the project file is read on in both cases.
int ReadMachineFromProject(std::FILE* f, T_MACHINE& rec, bool& taken);
// The same without telling whether the block was taken.
int ReadMachineFromProject(std::FILE* f, T_MACHINE& rec);
// The same into the current record.
int ReadMachineFromProject(std::FILE* f);
// Writes the current record at the position of f. 0 ok, 1 the write failed.
int WriteMachineToProject(std::FILE* f);
// Loads the default file into the current record; when it does not exist (silently) or is
// refused (with its message) the current record gets the defaults. Always 0.
int LoadDefaultMachine();
// Writes the current record to the default file. 0 written, 1 failed (reported).
int SaveDefaultMachine();
// The default machine file: the program's path with its extension replaced by ".MAC".
std::string DefaultMachineFileName();

// Checks a machine record: text fields ended within their width, the eight axis letters 'A' to
// 'Z', tilt axis kind, tilt and C directions and the switches 0 or 1, the spindle offset finite.
// Every tilt zero point and saw cover is accepted. The magic and the version text are not checked
// here. Returns null when sound, else a short reason.
const char* CheckMachine(const T_MACHINE& rec);

// A C angle of the 5-axis output (degrees) as the machine counts it.
double CAngleToMachine(double c);
// A tilt angle (degrees) as the machine counts it.
double TiltAngleToMachine(double t);
// True when the machine tilt angle for t lies outside the tilt range (bounds belong to it).
bool IsTiltAngleOutOfRange(double t);
