/*
 * Holds the current tool record and moves it between defaults, tool files and project files.
 * Reading goes through a temporary record or the project reader, and CheckToolRecord decides
 * whether the values may replace the current ones. The record carries its own file name, which is
 * rewritten on each successful load or save to tell where the tool came from. The default file is
 * tried by LoadDefaultFile, with SetDefaults as the fallback.
 */
#include "lathe/Cnc.h"

#include "core/CUserInterface.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/SafeFile.h"
#include "lathe/RecordFile.h"

#include <cmath>
#include <cstring>
#include <memory>

// The constructor fills in the defaults, so the record holds a complete tool before any file is
// read.
Cnc CncRecord;

namespace {

void SetText(char* field, std::size_t width, const char* text)
{
    CopyTextField(field, width, text);
}

bool IsSwitch(uint8_t v)
{
    return v == 0 || v == 1;
}

// The dimension checks of the tool dialog for the fields the type uses.
const char* CheckShape(const PARM& r)
{
    const double R = r.toolRadius;
    if (!(R > 0))
        return "the tool radius is not above 0";
    switch (r.toolType) {
    case 'U':
        // Strict: with a tool radius of 5, a second radius of 5 is refused. The same holds for the
        // radius comparisons of the other types.
        if (!(R > r.secondRadius))
            return "the tip radius of the bull nose mill is too big";
        break;
    case 'V':
        if (!(r.conicalLength > 0))
            return "the conical length is not above 0";
        if (!(R > r.secondRadius))
            return "the tip radius of the conic ball-end mill is too big";
        break;
    // This type needs a falling chain of radii, tool above second above corner. The defaults 5, 3
    // and 1 meet it.
    case 'W':
        if (!(r.conicalLength > 0))
            return "the conical length is not above 0";
        if (!(R > r.secondRadius))
            return "the bottom diameter of the conic bull nose mill is too big";
        if (!(r.secondRadius > r.cornerRadius))
            return "the tip radius of the conic bull nose mill is too big";
        break;
    case 'K':
        if (!(R > r.secondRadius))
            return "the bottom diameter of the conic flat-end mill is too big";
        if (!(r.conicalLength > 0))
            return "the conical length is not above 0";
        break;
    case 'I':
        if (!(r.conicalLength > 0))
            return "the conical length is not above 0";
        break;
    case 'S':
        if (!(r.sawWidth > 0))
            return "the saw blade width is not above 0";
        break;
    case 'C':
        // The second radius must lie strictly between 0 and the tool radius, while a drilling
        // depth of 0 is allowed.
        if (!(R > r.secondRadius && r.secondRadius > 0 && r.drillDepth >= 0))
            return "the core drill's diameters or drilling depth do not fit";
        break;
    // Letters without a case of their own need only a tool radius above 0.
    default:
        break;
    }
    return nullptr;
}

} // namespace

// Returns the first reason found, or null when the record passes. Text ends are tested before the
// numbers, and finiteness before the sign tests, because a NaN would pass a test such as
// stockAllowance < 0. The sizes of an optional feature are compared only while its switch is on.
const char* CheckToolRecord(const PARM& r)
{
    if (!TextFieldTerminated(KL_FIELD(r.magic)) || !TextFieldTerminated(KL_FIELD(r.header)) ||
        !TextFieldTerminated(KL_FIELD(r.fileName)))
        return "a text field of the header has no end";
    if (!TextFieldTerminated(KL_FIELD(r.headText)))
        return "the post processor header text has no end";
    if (!TextFieldTerminated(KL_FIELD(r.tailText)))
        return "the post processor tail text has no end";
    // The range is wider than the list in CheckShape, so a letter without special dimensions is
    // still accepted.
    if (r.toolType < 'A' || r.toolType > 'Z')
        return "the tool type is not a letter from A to Z";
    if (!IsSwitch(r.dataReduction) || !IsSwitch(r.gougeCheck) || !IsSwitch(r.fiveAxisOutput) ||
        !IsSwitch(r.finishing) || !IsSwitch(r.boxStock))
        return "a switch is neither 0 nor 1";
    // Reserved numbers are not listed, so their contents do not get a record refused.
    const double numbers[] = {
        r.toolRadius,     r.secondRadius,   r.cornerRadius,   r.sawWidth,     r.conicalLength,
        r.drillDepth,     r.materialLeft,   r.sawAngle,       r.reduction.K,  r.reduction.D,
        r.reduction.W,    r.feedTangential, r.feedRadial,     r.feedPlunge,   r.stockAllowance,
        r.startHeight,    r.safetyHeight,   r.gougeRadius,    r.gougeHeight,  r.gougeWidth,
        r.gougeLength,    r.pivotToSaw,     r.pivotToTool,    r.toolLength,   r.arcTolerance,
        r.stopRadius,     r.addX,           r.addY,
    };
    for (double v : numbers)
        if (!std::isfinite(v))
            return "a number is not finite";
    // All three feeds are needed whatever the tool type, and 0 is refused as well.
    if (!(r.feedTangential > 0) || !(r.feedRadial > 0) || !(r.feedPlunge > 0))
        return "a feed rate is not above 0";
    if (const char* why = CheckShape(r))
        return why;
    if (r.stockAllowance < 0 || r.addX < 0 || r.addY < 0)
        return "an addition to the rawstock is negative";
    if (r.startHeight < 0 || r.safetyHeight < 0)
        return "the safety or start height is negative";
    if (r.stopRadius < 0)
        return "the stop diameter is negative";
    // With the switch off, leftover gouge sizes of any finite value are accepted. A saw blade
    // needs height, length and width above 0; other tools need a radius above 0 but may have a
    // height of 0.
    if (r.gougeCheck) {
        if (r.toolType == 'S') {
            if (!(r.gougeHeight > 0) || !(r.gougeLength > 0) || !(r.gougeWidth > 0))
                return "a gouge size is not above 0";
        } else if (!(r.gougeHeight >= 0) || !(r.gougeRadius > 0)) {
            return "a gouge size is not above 0";
        }
    }
    if (r.fiveAxisOutput) {
        // A saw is measured by its one pivot length, while other tools need both the pivot length
        // and the tool length.
        if (r.toolType == 'S' ? !(r.pivotToSaw > 0) : (!(r.pivotToTool > 0) || !(r.toolLength > 0)))
            return "a 5-axis length is not above 0";
    }
    return nullptr;
}

// PARM{} zeroes the record first, which covers elements SetDefaults does not assign, such as
// reserved42883[1].
Cnc::Cnc() : PARM{}
{
    SetDefaults();
}

void Cnc::SetDefaults()
{
    SetText(KL_FIELD(magic), CNC_MAGIC);
    SetText(KL_FIELD(header), CNC_HEADER);
    SetText(KL_FIELD(fileName), CNC_DEFAULT_FILENAME);
    reserved340 = 0;
    for (int i = 0; i < 3; ++i) {
        reserved344[i] = 1e10;
        reserved368[i] = -1e10;
        reserved440[i] = 0.0;
    }
    // Fills the nine numbers as an identity matrix: elements 0, 4 and 8 become 1, the others 0.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            reserved464[i * 3 + j] = i == j ? 1.0 : 0.0;
    toolType = 'R';
    sawAxis = 'y';
    toolRadius = 5.0;
    secondRadius = 3.0;
    cornerRadius = 1.0;
    sawWidth = 5.0;
    conicalLength = 20.0;
    reserved578 = 0.0;
    drillDepth = 5.0;
    reserved594 = 30.0;
    reserved602 = 10.0;
    materialLeft = 0.0;
    reserved618 = 1.0;
    reserved626 = 1.0;
    sawAngle = 0.0;
    dataReduction = 1;
    reduction.K = 0.1;
    reduction.D = 2.0;
    reduction.W = 2.0;
    feedTangential = 1000.0;
    feedRadial = 500.0;
    feedPlunge = 100.0;
    reserved703 = 8000.0;
    reserved711 = 1;
    stockAllowance = 0.0;
    startHeight = 5.0;
    reserved753 = 1;
    reserved754 = 10.0;
    safetyHeight = 20.0;
    reserved770 = 1;
    reserved771 = 0;
    // Derived from the radius assigned above, 2 * 5.0 = 10.0, so it has to stay after that
    // assignment.
    reserved772 = 2 * toolRadius;
    reserved780 = 0;
    reserved781 = 0;
    reserved782 = 2 * toolRadius;
    gougeCheck = 0;
    gougeRadius = 25.0;
    gougeHeight = 50.0;
    gougeWidth = 50.0;
    gougeLength = 300.0;
    reserved823 = 0.0;
    reserved833 = 0;
    fiveAxisOutput = 0;
    SetText(KL_FIELD(headText), CNC_DEFAULT_HEAD);
    SetText(KL_FIELD(tailText), CNC_DEFAULT_TAIL);
    pivotToSaw = 200.0;
    pivotToTool = 180.0;
    toolLength = 100.0;
    arcTolerance = 0.1;
    const uint8_t flags[7] = {1, 0, 1, 0, 1, 0, 0};
    std::memcpy(reserved42867, flags, sizeof flags);
    reserved42874 = 10000.0;
    finishing = 0;
    reserved42883[0] = 1;
    reserved42883[2] = 1;
    boxStock = 0;
    stopRadius = 5.0;
    reservedPoint1 = CVec3(0.0, 0.0, 0.0);
    reservedPoint2 = CVec3(0.0, 0.0, 0.0);
    reserved42943 = 0.2;
    reserved42951 = 1;
    addX = 0.0;
    addY = 0.0;
}

std::string Cnc::DefaultFileName()
{
    return ProgramFileWithExtension(".CNC");
}

namespace {

// The reader's or writer's own message, unless the caller shows its own text. Always 1.
template <class... Args>
int Fail(FailureReport report, const char* format, Args... args)
{
    if (report == FailureReport::Shown)
        ErrorMessage(format, args...);
    return 1;
}

} // namespace

// The target path goes into the record before writing, so that the file names itself. If the write
// fails, the old name is put back and the record is as it was before the call.
int Cnc::SaveFile(const std::string& path, FailureReport report)
{
    char oldName[sizeof fileName];
    std::memcpy(oldName, fileName, sizeof fileName);
    CopyTextField(KL_FIELD(fileName), path);
    // The cast hands over the PARM part alone, which is the record the file holds. CNC_HEADER is
    // the version text the write is made for.
    if (const WriteTarget why = WriteRecordFileOfThisVersion(path, static_cast<const PARM&>(*this), CNC_HEADER);
        why != WriteTarget::Ok) {
        std::memcpy(fileName, oldName, sizeof fileName);
        return report == FailureReport::Shown ? WriteFailedError(path, why) : 1;
    }
    return 0;
}

// Writes to the path LoadDefaultFile reads, so the current tool becomes the one restored by the
// next default load.
int Cnc::SaveDefaultFile(FailureReport report)
{
    const std::string path = DefaultFileName();
    if (SaveFile(path, report) != 0)
        return 1;
    CopyTextField(KL_FIELD(fileName), path);
    return 0;
}

int Cnc::LoadFile(const std::string& path, FailureReport report)
{
    // Everything is read and tested in this copy, so each refusal below leaves the current tool
    // untouched.
    auto temp = std::make_unique<PARM>();
    switch (ReadRecordFile(path, temp.get(), sizeof(PARM))) {
    case RecordRead::NotOpened:
        return Fail(report, "Can't open the tool definition file \"%s\"", path.c_str());
    case RecordRead::NotRegular:
        return report == FailureReport::Shown ? NotRegularFileError(path) : 1;
    case RecordRead::Short:
        return Fail(report, "The tool definition file \"%s\" is too short: a tool definition file "
                            "holds %d bytes",
                            path.c_str(), static_cast<int>(sizeof(PARM)));
    case RecordRead::Ok:
        break;
    }
    // The file's kind is settled before its version, so a foreign file is not reported as an
    // outdated tool file.
    if (!TextFieldEquals(KL_FIELD(temp->magic), CNC_MAGIC))
        return Fail(report, "\"%s\" is not a tool definition file", path.c_str());
    // The end of the version text is confirmed before that text is compared or quoted in a
    // message.
    if (!TextFieldTerminated(KL_FIELD(temp->header)))
        return Fail(report, "The tool definition file \"%s\" is damaged: its version text has no end",
                            path.c_str());
    if (!TextFieldEquals(KL_FIELD(temp->header), CNC_HEADER)) {
        std::string text = "Sorry the tool definition file has not the correct version:";
        text += "\n";
        text += TextFieldString(KL_FIELD(temp->header));
        text += "\n";
        text += "Should have been:";
        text += "\n";
        text += CNC_HEADER;
        text += "\n";
        text += "Please delete old files of type *.CNC to avoid this message again\nYou can also "
                "press the button \"Set as default\" in Tool setup to\noverwrite old default file";
        UI().MessageBox("Not compatible tool definition file", text, MsgIcon::Warning, MsgButtons::Ok);
        return 1;
    }
    // Values are checked only once the version matches, so a file of another version gets the
    // version message and not a report of damage.
    if (const char* why = CheckToolRecord(*temp))
        return Fail(report, "The tool definition file \"%s\" is damaged: %s", path.c_str(), why);
    *static_cast<PARM*>(this) = *temp;
    // The name stored in the file may be stale after a copy or rename, so the path actually opened
    // replaces it.
    CopyTextField(KL_FIELD(fileName), path);
    return 0;
}

// Ends with either the file's tool or the defaults in place. A missing file goes to the defaults
// without reaching LoadFile, so it is not reported as a failure to open; a file that is refused
// falls back the same way.
void Cnc::LoadDefaultFile()
{
    const std::string path = DefaultFileName();
    if (!RecordFileExists(path) || LoadFile(path) != 0)
        SetDefaults();
}

void Cnc::ReloadDefault()
{
    LoadDefaultFile();
}

// Writes the record as raw bytes at the current position, including the file name it carries at
// that moment.
int Cnc::WriteToProject(std::FILE* f)
{
    return WriteRecordBlock(f, static_cast<const PARM*>(this), sizeof(PARM)) ? 0 : 1;
}

int Cnc::ReadFromProject(std::FILE* f)
{
    // The version text is kept as it is, not compared: a project written by another version
    // opens with the tool it holds, as long as its values are sound.
    bool taken = false;
    // Success is judged by taken, not by the return value. The flag is preset to false, so a read
    // that does not take the record ends in the refusal below.
    ReadProjectRecord(f, static_cast<PARM&>(*this), taken, CNC_MAGIC, CNC_HEADER, "tool",
                      "it does not begin with \"CNC\"", CheckToolRecord);
    if (!taken)
        return 1;
    // Set only after the record was taken. The tool now comes from the project, so the path stored
    // in the block no longer names its source.
    CopyTextField(KL_FIELD(fileName), CNC_FROM_PROJECT);
    return 0;
}
