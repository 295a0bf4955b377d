#pragma once
// The two support cylinders on the turning axis: the upper one reaches out of the scan's top
// end, the lower one out of its bottom end. Each has a radius and a length inside and outside
// the scan; UpdateSupports places them on the scan's Z range. The compensation treats an
// enabled support as material the tool must not cut into (GetSupportAxis); the view draws it
// as a blue cylinder (lathe/gl/Cylinderopengl.h), the add-support dialog edits it
// (lathe/ui/TfrmAddSupport.h).
//
// The block T_SUPPORT is also the fifth block of the project file, stored as its raw bytes.
// Its reader checks a block whole before it replaces the current one.
// GUI thread only, except the read-only queries the compensation jobs make while they run.

#include "TriMesh/CVec3.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class CTriangleMesh;

#pragma pack(push, 1)
// One support. Members of this packed record may lie unaligned: read and write them by value.
struct T_SUPPORTCYL {
    int32_t reserved; // never interpreted, kept as read
    uint8_t on;       // support on (1) or off (0)
    double radius;    // half the diameter, mm
    double inside;    // length inside the scan, mm
    double outside;   // length outside the scan (above it: upper, below it: lower), mm
    double zLow;      // low Z end of the cylinder, set by UpdateSupports
    double zHigh;     // high Z end of the cylinder, set by UpdateSupports
};

// The support block: the upper support, the lower support and 1000 reserved bytes.
struct T_SUPPORT {
    T_SUPPORTCYL upper;
    T_SUPPORTCYL lower;
    uint8_t reserved[1000]; // never interpreted, kept as read
};
#pragma pack(pop)

static_assert(sizeof(T_SUPPORTCYL) == 45);
static_assert(offsetof(T_SUPPORTCYL, reserved) == 0);
static_assert(offsetof(T_SUPPORTCYL, on) == 4);
static_assert(offsetof(T_SUPPORTCYL, radius) == 5);
static_assert(offsetof(T_SUPPORTCYL, inside) == 13);
static_assert(offsetof(T_SUPPORTCYL, outside) == 21);
static_assert(offsetof(T_SUPPORTCYL, zLow) == 29);
static_assert(offsetof(T_SUPPORTCYL, zHigh) == 37);
static_assert(sizeof(T_SUPPORT) == 1090);
static_assert(offsetof(T_SUPPORT, upper) == 0);
static_assert(offsetof(T_SUPPORT, lower) == 45);
static_assert(offsetof(T_SUPPORT, reserved) == 90);

// The job's support block. Both supports start off; the sizes are those of the settings' defaults
// until LoadSupportSettings runs.
extern T_SUPPORT Support;

// Reads the six settings "SupUp", "SupInsUp", "SupUpR", "SupLo", "SupInsLo", "SupLoR" into the
// block's sizes. A value that is not finite gives the key's default; a negative one its absolute
// value (the dialog never stores negative sizes).
void LoadSupportSettings();
// Writes the six sizes back into the settings.
void SaveSupportSettings();

// Writes the 1090 bytes at the current position of f. 0 ok, 1 not written whole.
int WriteSupportToProject(std::FILE* f);
// Reads the support block at the current position of f into out after checking it whole; a
// short or damaged block is reported and leaves out as it was. 0 ok, 1 refused.
int ReadSupportBlock(std::FILE* f, T_SUPPORT& out);
// ReadSupportBlock into the job's block.
int ReadSupportFromProject(std::FILE* f);
// Checks a block as read: the on bytes 0 or 1, every number finite, radius and lengths not
// negative. Returns null when sound, else a short reason.
const char* CheckSupportBlock(const T_SUPPORT& block);

// Places each support that is on on the mesh's current Z range (the Z range of its cylinder box):
// upper from Zmax - inside to Zmax + outside, lower from Zmin - outside to Zmin + inside, and marks
// its cylinder for rebuilding. A support that is off keeps its last cylinder, and so does one
// whose ends would not be finite numbers. Nothing happens without a mesh, or for a mesh without a
// usable Z range.
void UpdateSupports(const CTriangleMesh* mesh);

bool IsUpperSupportOn();
bool IsLowerSupportOn();

// Three points of one support for the compensation: the first at the end inside the scan, the
// other two at the outer end, all at the support's radius, as (mark, z, radius):
// upper a = (0, zLow, r), b = (1, zHigh, r), c = (-1, zHigh, r);
// lower a = (0, zHigh, r), b = (1, zLow, r), c = (-1, zLow, r). Returns 0.
int GetSupportAxis(bool upper, CVec3& a, CVec3& b, CVec3& c);

// The cylinder UpdateSupports last placed for a support: radius, length (outside + inside) and
// low Z end, with a revision that changes each time the support is placed. The drawing rebuilds
// its display lists when the revision differs from the one it built.
struct SUPPORT_SHAPE {
    double radius = 0.0;
    double length = 0.0;
    double zLow = 0.0;
    uint32_t revision = 0;
};
SUPPORT_SHAPE SupportShape(bool upper);
