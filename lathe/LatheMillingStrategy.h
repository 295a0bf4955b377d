#pragma once
// The machining strategy: which pattern covers the scan (passes along V, passes along Z or a
// spiral), over which ranges, with which steps, from which start corner and in which direction,
// and whether the path is milled out in depth layers.
//
// T_STRATEGY is stored as its raw bytes in the strategy file (*.MS), in the default strategy file
// beside the program and as the third block of the project file. Readers check a record whole
// before it replaces the current one: a refused file is reported and changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class CTriangleMesh;

inline constexpr const char* MS_MAGIC = "MS";
inline constexpr const char* MS_HEADER =
    "\nVelmarix (C) 1989-2006 - Lathe Machining Strategy file Version 4.0\n";
inline constexpr const char* MS_DEFAULT_NAME = "Default values - Not saved";
inline constexpr const char* MS_FROM_PROJECT = "From LPJ-File";
inline constexpr const char* MS_DEFAULT_LAYER_TEXT = "(Insert Post processor information here)";

// Patterns (`direction`).
enum : uint8_t { MS_ALONG_V = 0, MS_ALONG_Z = 1, MS_SPIRAL = 2, MS_NO_PATTERN = 3 };

#pragma pack(push, 1)
// Lengths in millimetres, angles in radians. Members may lie unaligned: use them by value.
struct T_STRATEGY {
    char magic[4];             // "MS"
    char header[100];          // version text
    uint8_t direction;         // 0 along V, 1 along Z, 2 spiral, 3 no pattern
    double stepAlong;          // du: distance between points along the path
    double stepAcross;         // dv: distance between passes; the spiral's pitch
    uint8_t allV;              // take the V range from the scan
    uint8_t allZ;              // take the Z range from the scan
    double vStart;
    double vEnd;
    double zStart;
    double zEnd;
    uint8_t startCorner;       // 0 minZ minV, 1 maxZ minV, 2 maxZ maxV, 3 minZ maxV
    uint8_t directionMode;     // 0 bi-directional, 1 positive, 2 negative
    uint8_t layers;            // mill out in R layers
    uint8_t firstSectionOnly;  // layer only the first section
    double layerDepth;         // largest cutting depth in R of one layer
    uint8_t spiralClockwise;   // the spiral starts clockwise
    uint8_t limitRotation;     // limit the spiral's turns in one direction
    int32_t maxRotations;
    double spiralZStart;
    double spiralZEnd;
    uint8_t spiralAllZ;        // take the spiral's Z range from the scan
    uint8_t spiralStartLowZ;   // the spiral starts at its low Z end
    uint8_t reserved191;
    double reserved192;
    double reserved200;
    uint8_t reserved208;
    char layerText[1000];      // post-processor text written between layers
    uint8_t spiralLayers;      // mill out the first section of a spiral in R layers
    double spiralLayerDepth;
    uint8_t reserved1218[991];
};
#pragma pack(pop)

static_assert(sizeof(T_STRATEGY) == 2209);
static_assert(offsetof(T_STRATEGY, magic) == 0);
static_assert(offsetof(T_STRATEGY, header) == 4);
static_assert(offsetof(T_STRATEGY, direction) == 104);
static_assert(offsetof(T_STRATEGY, stepAlong) == 105);
static_assert(offsetof(T_STRATEGY, stepAcross) == 113);
static_assert(offsetof(T_STRATEGY, allV) == 121);
static_assert(offsetof(T_STRATEGY, allZ) == 122);
static_assert(offsetof(T_STRATEGY, vStart) == 123);
static_assert(offsetof(T_STRATEGY, vEnd) == 131);
static_assert(offsetof(T_STRATEGY, zStart) == 139);
static_assert(offsetof(T_STRATEGY, zEnd) == 147);
static_assert(offsetof(T_STRATEGY, startCorner) == 155);
static_assert(offsetof(T_STRATEGY, directionMode) == 156);
static_assert(offsetof(T_STRATEGY, layers) == 157);
static_assert(offsetof(T_STRATEGY, firstSectionOnly) == 158);
static_assert(offsetof(T_STRATEGY, layerDepth) == 159);
static_assert(offsetof(T_STRATEGY, spiralClockwise) == 167);
static_assert(offsetof(T_STRATEGY, limitRotation) == 168);
static_assert(offsetof(T_STRATEGY, maxRotations) == 169);
static_assert(offsetof(T_STRATEGY, spiralZStart) == 173);
static_assert(offsetof(T_STRATEGY, spiralZEnd) == 181);
static_assert(offsetof(T_STRATEGY, spiralAllZ) == 189);
static_assert(offsetof(T_STRATEGY, spiralStartLowZ) == 190);
static_assert(offsetof(T_STRATEGY, reserved191) == 191);
static_assert(offsetof(T_STRATEGY, reserved192) == 192);
static_assert(offsetof(T_STRATEGY, reserved200) == 200);
static_assert(offsetof(T_STRATEGY, reserved208) == 208);
static_assert(offsetof(T_STRATEGY, layerText) == 209);
static_assert(offsetof(T_STRATEGY, spiralLayers) == 1209);
static_assert(offsetof(T_STRATEGY, spiralLayerDepth) == 1210);
static_assert(offsetof(T_STRATEGY, reserved1218) == 1218);

// The global strategy (zero until LoadDefaultStrategy runs at start-up).
extern T_STRATEGY Strategy;
// Its display name: the file name of the strategy file last loaded or saved, MS_DEFAULT_NAME
// after the defaults, or MS_FROM_PROJECT after a project was read.
extern std::string strategyName;
// The default strategy file: the program's path with its extension replaced by ".MS".
extern std::string defaultStrategyPath;
// The folder where the import and export dialogs open (setting "MSDir", default ~/Velmarix).
extern std::string strategyFolder;
// The strategy file last imported or exported.
extern std::string lastStrategyFile;

// Writes every default of the record; the fields without a default stay as they are.
void SetDefaultStrategy(T_STRATEGY& rec);

// Reads a strategy file. A whole, sound file of the right kind and version replaces rec and
// name := its file name (0). Otherwise the reason is shown and rec and name stay as they were (1).
int LoadStrategyFile(T_STRATEGY& rec, const std::string& path, std::string& name);
// Writes rec to path through a temporary file. 0 and name := the file name part of path; on
// failure the box "Can't write to file \"<path>\"", the old file stays whole, name unchanged, 1.
int SaveStrategyFile(const T_STRATEGY& rec, const std::string& path, std::string& name);
// strategyFolder := setting "MSDir"; defaultStrategyPath built; the default file loaded into the
// global strategy. When it does not exist (silently) or is refused (with its message), the global
// strategy gets the defaults and strategyName MS_DEFAULT_NAME.
void LoadDefaultStrategy();
// Writes strategyFolder to the setting "MSDir".
void StoreStrategyFolder();
// "Area Machining Strategy: \"<strategyName>\"", the caption of the strategy dialog.
std::string StrategyCaption();

// Writes the global strategy's 2209 bytes at the position of f. 0 ok, 1 not written whole.
int WriteStrategyToProject(std::FILE* f);
// Reads the strategy block at the position of f. A short or damaged block is reported, leaves
// rec as it was and gives 1 with taken false. A block of the right kind whose values are sound
// replaces rec (taken true); the result is then 0 when its version text is this program's and 1,
// silently, when it is another's: the project file is read on in both cases.
int ReadStrategyFromProject(std::FILE* f, T_STRATEGY& rec, bool& taken);
// The same without telling whether the block was taken.
int ReadStrategyFromProject(std::FILE* f, T_STRATEGY& rec);
// The same into the global strategy; strategyName := MS_FROM_PROJECT when the block was taken.
int ReadStrategyFromProject(std::FILE* f);

// Checks a strategy record as read from a file or a project: text fields ended within their
// width, pattern, start corner and direction mode in range, switches 0 or 1, every number finite,
// the step du above 0, and the layer depth above 0 when layers are on (the spiral's layers are
// cut with it too; the spiral's own depth is only stored and needs to be finite). The step across
// dv may be 0 or less: the raw patterns then take their fewest passes and turns.
// Ranges may be stored reversed (start above end): the raw patterns handle them. The magic and
// the version text are not checked here.
// Returns null when sound, else a short reason.
const char* CheckStrategy(const T_STRATEGY& rec);

// True when an angle range (radians) spans at least 359 degrees.
bool IsClosedAngleRange(double angleMin, double angleMax);
// True when the angle range of the scan's cylinder box spans at least 359 degrees.
bool IsClosedCylinderScan(const CTriangleMesh& mesh);
