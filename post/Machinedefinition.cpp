/*
 * Holds the one current machine record, moves it between memory, the default file and the project
 * file, and converts 5-axis angles into the machine's own counting. Loaded .MAC files pass a
 * strict check of kind and version and then the value check; project blocks are handed the same
 * value check through the shared block reader. The angle functions at the end read the current
 * record on every call, so a record must be loaded or defaulted before their results mean
 * anything.
 */
#include "post/Machinedefinition.h"

#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/SafeFile.h"
#include "lathe/RecordFile.h"

#include <cmath>

// Until it is filled, the zeros act as a clockwise A axis with a tilt range of 0 to 0, and the NUL
// axis letters would fail CheckMachine.
T_MACHINE MachineDef{};

namespace {

bool IsLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool IsSwitch(int v)
{
    return v == 0 || v == 1;
}

// The tag is compared first, so a foreign file is reported as such and not as a wrong version. The
// value check comes last, once the layout is known to be this version's.
const char* CheckKindAndRecord(const T_MACHINE& r)
{
    if (!TextFieldEquals(KL_FIELD(r.magic), MAC_MAGIC))
        return "it is not a machine definition";
    if (!TextFieldTerminated(KL_FIELD(r.header)))
        return "its version text has no end";
    if (!TextFieldEquals(KL_FIELD(r.header), MAC_HEADER))
        return "its version is not that of this program";
    return CheckMachine(r);
}

} // namespace

const char* CheckMachine(const T_MACHINE& r)
{
    if (!TextFieldTerminated(KL_FIELD(r.magic)) || !TextFieldTerminated(KL_FIELD(r.header)))
        return "a text field of the header has no end";
    // Only the range A to Z is tested, not uniqueness: the lathe and 5-axis outputs may share
    // letters, as the defaults do with X and Z.
    const char letters[] = {r.xLetter, r.yLetter, r.zLetter,     r.tiltLetter,
                            r.cLetter, r.rLetter, r.vLetter,     r.latheZLetter};
    for (char c : letters)
        if (!IsLetter(c))
            return "an axis letter is not a letter from A to Z";
    if (!IsSwitch(r.tiltAxisKind))
        return "the kind of tilt axis is neither 0 (A) nor 1 (B)";
    if (!IsSwitch(r.tiltDirection) || !IsSwitch(r.cDirection))
        return "a direction of rotation is neither 0 nor 1";
    if (!IsSwitch(r.cLimited) || !IsSwitch(r.negateZ) || !IsSwitch(r.reverseV) || !IsSwitch(r.negateR))
        return "a switch is neither 0 nor 1";
    // Any tilt zero point and saw cover have a meaning: the zero point shifts the machine's
    // tilt angles (computed in doubles), and the 5-axis output reads the cover by its sign.
    if (!std::isfinite(r.spindleOffset))
        return "the spindle offset is not finite";
    return nullptr;
}

void SetDefaultMachine(T_MACHINE& r)
{
    CopyTextField(KL_FIELD(r.magic), MAC_MAGIC);
    CopyTextField(KL_FIELD(r.header), MAC_HEADER);
    r.xLetter = 'X';
    r.yLetter = 'Y';
    r.zLetter = 'Z';
    r.tiltLetter = 'B';
    r.cLetter = 'C';
    r.tiltAxisKind = 1;
    r.tiltDirection = 1;
    r.tiltZeroPoint = 0;
    r.tiltRangeFrom = -100;
    r.tiltRangeTo = 100;
    r.cDirection = 1;
    r.cRangeFrom = -270;
    r.cRangeTo = 270;
    r.cLimited = 1;
    r.spindleOffset = 0.0;
    r.sawCover = 0;
    r.changedMark = 0;
    // By default the radial lathe axis is written as Z, the rotary axis as A and the axis along
    // the turning axis as X.
    r.rLetter = 'Z';
    r.vLetter = 'A';
    r.latheZLetter = 'X';
    r.negateZ = 0;
    r.reverseV = 0;
    r.negateR = 0;
}

void SetDefaultMachine()
{
    SetDefaultMachine(MachineDef);
}

int LoadMachineFile(const std::string& fileName)
{
    // Reading into a local record keeps MachineDef untouched until every check has passed.
    T_MACHINE temp{};
    switch (ReadRecordFile(fileName, &temp, sizeof temp)) {
    case RecordRead::NotOpened:
        return ErrorMessage("Can't open the machine definition file \"%s\"", fileName.c_str());
    case RecordRead::NotRegular:
        return NotRegularFileError(fileName);
    case RecordRead::Short:
        return ErrorMessage("The machine definition file \"%s\" is too short: a machine definition "
                            "file holds %d bytes",
                            fileName.c_str(), static_cast<int>(sizeof(T_MACHINE)));
    case RecordRead::Ok:
        break;
    }
    if (const char* why = CheckKindAndRecord(temp))
        return ErrorMessage("The machine definition file \"%s\" cannot be used: %s", fileName.c_str(), why);
    MachineDef = temp;
    return 0;
}

int SaveMachineFile(const std::string& fileName)
{
    if (const WriteTarget why = WriteRecordFileOfThisVersion(fileName, MachineDef, MAC_HEADER); why != WriteTarget::Ok)
        return WriteFailedError(fileName, why);
    return 0;
}

int ReadMachineFromProject(std::FILE* f, T_MACHINE& rec, bool& taken)
{
    // A block of another version is taken all the same: only its values matter to the program.
    return ReadProjectRecord(f, rec, taken, MAC_MAGIC, MAC_HEADER, "machine definition",
                             "it is not a machine definition", CheckMachine);
}

int ReadMachineFromProject(std::FILE* f, T_MACHINE& rec)
{
    bool taken = false;
    return ReadMachineFromProject(f, rec, taken);
}

int ReadMachineFromProject(std::FILE* f)
{
    return ReadMachineFromProject(f, MachineDef);
}

int WriteMachineToProject(std::FILE* f)
{
    return WriteRecordBlock(f, &MachineDef, sizeof MachineDef) ? 0 : 1;
}

std::string DefaultMachineFileName()
{
    return ProgramFileWithExtension(".MAC");
}

int LoadDefaultMachine()
{
    const std::string path = DefaultMachineFileName();
    // The existence test comes first because LoadMachineFile would report a missing file. A
    // refused file leaves the old record in place, so the defaults are written over it here.
    if (!RecordFileExists(path) || LoadMachineFile(path) != 0)
        SetDefaultMachine();
    return 0;
}

int SaveDefaultMachine()
{
    return SaveMachineFile(DefaultMachineFileName());
}

double CAngleToMachine(double c)
{
    // The quarter turn for an A axis is added before the sign is applied: c = 30 gives 120, or
    // -120 when the C direction is 0. The result is not wrapped to one turn or held to the C
    // range.
    const double x = MachineDef.tiltAxisKind == 1 ? c : c + 90.0;
    return MachineDef.cDirection == 1 ? x : -x;
}

double TiltAngleToMachine(double t)
{
    // Direction 0 mirrors the angle about the zero point: with zero point 90, t = 30 gives -60 for
    // direction 1 and 60 for direction 0.
    const double zero = MachineDef.tiltZeroPoint;
    return MachineDef.tiltDirection == 1 ? t - zero : zero - t;
}

bool IsTiltAngleOutOfRange(double t)
{
    // The limits are machine angles, so t is converted before comparing. With direction 1, zero
    // point 90 and range -100 to 100, t = -10 becomes -100 and is still inside, while t = -20
    // becomes -110 and is outside.
    const double m = TiltAngleToMachine(t);
    return m < MachineDef.tiltRangeFrom || m > MachineDef.tiltRangeTo;
}
