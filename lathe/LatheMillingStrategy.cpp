/*
 * Keeps one global machining strategy and moves it between memory, strategy files and project
 * files as a raw byte image. LoadDefaultStrategy fills it at start-up, from the default file or
 * from built-in values; later loads replace it only after validation. Strategy files must carry
 * this program's version text, while project blocks are validated by CheckStrategy, which ignores
 * the version. The display name is a separate global, so code that replaces the record has to
 * update the name as well. Two helpers at the end decide whether a scan counts as closed around
 * its axis.
 */
#include "lathe/LatheMillingStrategy.h"

#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/SafeFile.h"
#include "core/Reg.h"
#include "lathe/RecordFile.h"
#include "TriMesh/CTriangleMesh.h"

#include <cmath>
#include <cstring>

// All zeros is not a usable strategy: stepAlong is 0, which CheckStrategy refuses.
T_STRATEGY Strategy{};
std::string strategyName;
std::string defaultStrategyPath;
std::string strategyFolder;
std::string lastStrategyFile;

namespace {

bool IsSwitch(uint8_t v)
{
    return v == 0 || v == 1;
}

// Checks the kind and version texts, then the record. Null when sound.
const char* CheckKindAndRecord(const T_STRATEGY& r)
{
    // The kind is tested before the version, so a foreign file is reported as the wrong kind and
    // not as another version.
    if (!TextFieldEquals(KL_FIELD(r.magic), MS_MAGIC))
        return "it is not a machining strategy";
    if (!TextFieldTerminated(KL_FIELD(r.header)))
        return "its version text has no end";
    if (!TextFieldEquals(KL_FIELD(r.header), MS_HEADER))
        return "its version is not that of this program";
    return CheckStrategy(r);
}

} // namespace

const char* CheckStrategy(const T_STRATEGY& r)
{
    // Only the ending of these two texts is tested, not their content; that lets a project block
    // with another version text pass.
    if (!TextFieldTerminated(KL_FIELD(r.magic)) || !TextFieldTerminated(KL_FIELD(r.header)))
        return "a text field of the header has no end";
    if (!TextFieldTerminated(KL_FIELD(r.layerText)))
        return "the text between layers has no end";
    // The field is unsigned, so one upper bound is enough: 3 (no pattern) passes, 4 is refused.
    if (r.direction > MS_NO_PATTERN)
        return "the pattern is out of range";
    if (r.startCorner > 3)
        return "the start corner is out of range";
    if (r.directionMode > 2)
        return "the direction mode is out of range";
    const uint8_t switches[] = {r.allV,       r.allZ,          r.layers,     r.firstSectionOnly,
                                r.spiralClockwise, r.limitRotation, r.spiralAllZ, r.spiralStartLowZ,
                                r.spiralLayers};
    for (uint8_t s : switches)
        if (!IsSwitch(s))
            return "a switch is neither 0 nor 1";
    // The values are copied into an array because the packed members may lie unaligned. This test
    // is needed besides the sign tests below, since an infinite step would pass "above 0".
    const double numbers[] = {r.stepAlong, r.stepAcross,   r.vStart,     r.vEnd,
                              r.zStart,    r.zEnd,         r.layerDepth, r.spiralZStart,
                              r.spiralZEnd, r.spiralLayerDepth};
    for (double v : numbers)
        if (!std::isfinite(v))
            return "a number is not finite";
    // The path is divided by du. A step across (dv) of 0 or less is a valid entry: the raw
    // patterns then take their fewest passes and turns.
    if (!(r.stepAlong > 0))
        return "the step along the path (du) is not above 0";
    // With both switches off any finite depth passes, even -1; with either one on, a depth of 0 is
    // refused.
    if ((r.layers || r.spiralLayers) && !(r.layerDepth > 0))
        return "the layer depth is not above 0";
    return nullptr;
}

// The V, Z and spiral Z limits are left untouched, which does no harm while allV, allZ and
// spiralAllZ are 1: the ranges then come from the scan.
void SetDefaultStrategy(T_STRATEGY& r)
{
    CopyTextField(KL_FIELD(r.magic), MS_MAGIC);
    CopyTextField(KL_FIELD(r.header), MS_HEADER);
    r.direction = MS_ALONG_Z;
    r.stepAlong = 1.0;
    r.stepAcross = 5.0;
    r.allV = 1;
    r.allZ = 1;
    r.startCorner = 0;
    r.directionMode = 0;
    r.layers = 0;
    r.firstSectionOnly = 0;
    // Set although layers are off, so that switching them on alone still gives a record
    // CheckStrategy accepts.
    r.layerDepth = 5.0;
    r.spiralClockwise = 1;
    r.limitRotation = 0;
    r.maxRotations = 100;
    r.spiralAllZ = 1;
    r.spiralStartLowZ = 1;
    r.reserved191 = 0;
    r.reserved192 = 5.0;
    r.reserved200 = 0.5;
    r.reserved208 = 0;
    CopyTextField(KL_FIELD(r.layerText), MS_DEFAULT_LAYER_TEXT);
    r.spiralLayers = 0;
    r.spiralLayerDepth = 5.0;
}

int LoadStrategyFile(T_STRATEGY& rec, const std::string& path, std::string& name)
{
    // The bytes go into a local record first, because a short read or a failed check must not
    // leave the caller's record half replaced.
    T_STRATEGY temp{};
    switch (ReadRecordFile(path, &temp, sizeof temp)) {
    case RecordRead::NotOpened:
        return ErrorMessage("Can't open the strategy file \"%s\"", path.c_str());
    case RecordRead::NotRegular:
        return NotRegularFileError(path);
    case RecordRead::Short:
        return ErrorMessage("The strategy file \"%s\" is too short: a strategy file holds %d bytes",
                            path.c_str(), static_cast<int>(sizeof(T_STRATEGY)));
    case RecordRead::Ok:
        break;
    }
    if (const char* why = CheckKindAndRecord(temp))
        return ErrorMessage("The strategy file \"%s\" cannot be used: %s", path.c_str(), why);
    rec = temp;
    name = FileNamePart(path);
    return 0;
}

int SaveStrategyFile(const T_STRATEGY& rec, const std::string& path, std::string& name)
{
    if (const WriteTarget why = WriteRecordFileOfThisVersion(path, rec, MS_HEADER); why != WriteTarget::Ok)
        return WriteFailedError(path, why);
    name = FileNamePart(path);
    return 0;
}

void LoadDefaultStrategy()
{
    strategyFolder = RegGet(RegKeys::MSDir);
    defaultStrategyPath = ProgramFileWithExtension(".MS");
    // The existence test comes first and short-circuits, so a missing default file never reaches
    // the "Can't open" message in LoadStrategyFile. On success that call also sets strategyName.
    if (!RecordFileExists(defaultStrategyPath) ||
        LoadStrategyFile(Strategy, defaultStrategyPath, strategyName) != 0) {
        SetDefaultStrategy(Strategy);
        strategyName = MS_DEFAULT_NAME;
    }
}

void StoreStrategyFolder()
{
    RegSet(RegKeys::MSDir, strategyFolder);
}

std::string StrategyCaption()
{
    return "Area Machining Strategy: \"" + strategyName + "\"";
}

int WriteStrategyToProject(std::FILE* f)
{
    return WriteRecordBlock(f, &Strategy, sizeof Strategy) ? 0 : 1;
}

int ReadStrategyFromProject(std::FILE* f, T_STRATEGY& rec, bool& taken)
{
    // A block of another version is taken all the same: only its values matter to the program.
    return ReadProjectRecord(f, rec, taken, MS_MAGIC, MS_HEADER, "machining strategy",
                             "it is not a machining strategy", CheckStrategy);
}

int ReadStrategyFromProject(std::FILE* f, T_STRATEGY& rec)
{
    bool taken = false;
    return ReadStrategyFromProject(f, rec, taken);
}

int ReadStrategyFromProject(std::FILE* f)
{
    bool taken = false;
    // The result alone cannot decide the name: 1 is returned both for a refused block and for an
    // accepted one of another version. Only taken tells them apart.
    const int result = ReadStrategyFromProject(f, Strategy, taken);
    if (taken)
        strategyName = MS_FROM_PROJECT;
    return result;
}

// For example, 0 to 2π gives 360 degrees and is closed, while -π to 3.1 gives about 357.6 and is
// open. A reversed range gives a negative span and counts as open.
bool IsClosedAngleRange(double angleMin, double angleMax)
{
    // A range stored as 359 degrees in radians may come back a hair below 359 after the
    // conversion; the tolerance keeps it closed without closing 358.9 degrees.
    return (angleMax - angleMin) * 180.0 / M_PI >= 359.0 - 1e-9;
}

bool IsClosedCylinderScan(const CTriangleMesh& mesh)
{
    // In the cylinder box x is the radius and y the angle in radians, hence the y members here.
    return IsClosedAngleRange(mesh.GetCylBoxMin().y, mesh.GetCylBoxMax().y);
}
