/*
 * Keeps the job's support block and, beside it, the cylinders last placed for drawing. Sizes come
 * from the settings or from a project file; the Z ends are recomputed from the mesh by
 * UpdateSupports, which must run again after sizes or mesh change. Only a successful placement
 * updates a drawn shape and its revision. GetSupportAxis reads the block itself, while
 * SupportShape returns the separate drawn copy.
 */
#include "lathe/Addsupportform.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Errorandhelp.h"
#include "core/Reg.h"
#include "lathe/RecordFile.h"

#include <cmath>
#include <memory>

namespace {

// The zero fill also gives the Z ends and reserved bytes a defined value, which matters because
// the block is written to the project as raw bytes.
T_SUPPORT DefaultSupportBlock()
{
    T_SUPPORT s{};
    s.upper.on = 0;
    s.upper.radius = RegKeys::SupUpR.def;
    s.upper.inside = RegKeys::SupInsUp.def;
    s.upper.outside = RegKeys::SupUp.def;
    s.lower.on = 0;
    s.lower.radius = RegKeys::SupLoR.def;
    s.lower.inside = RegKeys::SupInsLo.def;
    s.lower.outside = RegKeys::SupLo.def;
    return s;
}

// Both shapes draw on one counter, so a revision is not shared by the two supports once they are
// placed; 0 means never placed.
SUPPORT_SHAPE s_upperShape, s_lowerShape;
uint32_t s_revision = 0;

// A size from the settings: its default when not finite, else its absolute value.
double SettingSize(const RegFloatKey& key)
{
    const double v = RegGet(key);
    return std::isfinite(v) ? std::fabs(v) : key.def;
}

// The upper flag only selects the wording; both supports obey the same rules.
const char* CheckEntry(const T_SUPPORTCYL& e, bool upper)
{
    const uint8_t on = e.on;
    if (on > 1)
        return upper ? "the upper support's switch is neither on nor off"
                     : "the lower support's switch is neither on nor off";
    // Copied out by value, since the loop below takes its elements from an aligned array and not
    // from the packed record.
    const double v[5] = {e.radius, e.inside, e.outside, e.zLow, e.zHigh};
    for (double x : v)
        if (!std::isfinite(x))
            return upper ? "the upper support holds a number that is not finite"
                         : "the lower support holds a number that is not finite";
    // Comes after the finite test because a NaN would slip through these comparisons. Sizes of 0
    // are accepted.
    if (v[0] < 0.0 || v[1] < 0.0 || v[2] < 0.0)
        return upper ? "the upper support has a negative size" : "the lower support has a negative size";
    return nullptr;
}

// Places a support from zLow. A support whose ends would not be finite numbers (sizes far beyond
// any scan) keeps its last ends and cylinder, so the block still saves and reads back.
void Place(T_SUPPORTCYL& e, SUPPORT_SHAPE& shape, double zLow)
{
    const double length = e.outside + e.inside;
    const double zHigh = zLow + length;
    // Tested before anything is stored, so the block's ends and the drawn shape change together or
    // not at all.
    if (!std::isfinite(zLow) || !std::isfinite(zHigh))
        return;
    e.zLow = zLow;
    e.zHigh = zHigh;
    shape.radius = e.radius;
    shape.length = length;
    shape.zLow = zLow;
    shape.revision = ++s_revision;
}

} // namespace

T_SUPPORT Support = DefaultSupportBlock();

// Only the sizes change here; the switches and the Z ends stay, so a placed cylinder keeps its
// position until UpdateSupports runs.
void LoadSupportSettings()
{
    Support.upper.outside = SettingSize(RegKeys::SupUp);
    Support.upper.inside = SettingSize(RegKeys::SupInsUp);
    Support.upper.radius = SettingSize(RegKeys::SupUpR);
    Support.lower.outside = SettingSize(RegKeys::SupLo);
    Support.lower.inside = SettingSize(RegKeys::SupInsLo);
    Support.lower.radius = SettingSize(RegKeys::SupLoR);
}

void SaveSupportSettings()
{
    RegSet(RegKeys::SupUp, Support.upper.outside);
    RegSet(RegKeys::SupInsUp, Support.upper.inside);
    RegSet(RegKeys::SupUpR, Support.upper.radius);
    RegSet(RegKeys::SupLo, Support.lower.outside);
    RegSet(RegKeys::SupInsLo, Support.lower.inside);
    RegSet(RegKeys::SupLoR, Support.lower.radius);
}

int WriteSupportToProject(std::FILE* f)
{
    return WriteRecordBlock(f, &Support, sizeof(T_SUPPORT)) ? 0 : 1;
}

const char* CheckSupportBlock(const T_SUPPORT& block)
{
    if (const char* why = CheckEntry(block.upper, true))
        return why;
    return CheckEntry(block.lower, false);
}

int ReadSupportBlock(std::FILE* f, T_SUPPORT& out)
{
    // Read into a temporary block, so neither a short read nor a failed check can leave out half
    // replaced.
    auto temp = std::make_unique<T_SUPPORT>();
    if (!ReadRecordBlock(f, temp.get(), sizeof(T_SUPPORT)))
        return ErrorMessage("The project file ends inside its support block");
    if (const char* why = CheckSupportBlock(*temp))
        return ErrorMessage("The support block of the project file is damaged: %s", why);
    out = *temp;
    return 0;
}

int ReadSupportFromProject(std::FILE* f)
{
    return ReadSupportBlock(f, Support);
}

void UpdateSupports(const CTriangleMesh* mesh)
{
    if (!mesh || mesh->VertexCount() <= 0)
        return;
    const double zmin = mesh->GetCylBoxMin().z;
    const double zmax = mesh->GetCylBoxMax().z;
    if (!std::isfinite(zmin) || !std::isfinite(zmax) || zmin > zmax)
        return;
    // With zmax 100, inside 5 and outside 20, zLow is 95 and zHigh is 95 + 25 = 120.
    if (Support.upper.on)
        Place(Support.upper, s_upperShape, zmax - Support.upper.inside);
    // With zmin 0 and the same sizes, zLow is -20 and zHigh is 5.
    if (Support.lower.on)
        Place(Support.lower, s_lowerShape, zmin - Support.lower.outside);
}

bool IsUpperSupportOn()
{
    return Support.upper.on != 0;
}

bool IsLowerSupportOn()
{
    return Support.lower.on != 0;
}

int GetSupportAxis(bool upper, CVec3& a, CVec3& b, CVec3& c)
{
    const T_SUPPORTCYL e = upper ? Support.upper : Support.lower;
    const double r = e.radius;
    // The end inside the scan is the low one for the upper support and the high one for the lower.
    // The on switch is not consulted: a support that is off still yields its stored ends.
    const double inner = upper ? e.zLow : e.zHigh;
    const double outer = upper ? e.zHigh : e.zLow;
    a = CVec3(0.0, inner, r);
    b = CVec3(1.0, outer, r);
    c = CVec3(-1.0, outer, r);
    return 0;
}

SUPPORT_SHAPE SupportShape(bool upper)
{
    return upper ? s_upperShape : s_lowerShape;
}
