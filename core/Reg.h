#pragma once
// The settings store: a process-wide table of named values that outlive a run.
//
// The table is read from the settings file beside the program (RegLoad, at start-up) and written
// back whole (RegSave, at exit). Each entry holds a bool, an int, a double or a text; an entry is
// read by the getter of the type of the setter that created it. Names compare case-insensitively.
// GUI thread only.

#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
// One entry, the same in memory and in the settings file (little-endian).
struct REG_ENTRY {
    char name[80];    // key, NUL-terminated (at most 79 characters)
    char text[1024];  // value of a text entry, NUL-terminated (at most 1023 characters)
    double value;     // value of a double entry
    int32_t integer;  // value of an int entry
    uint8_t boolean;  // value of a bool entry: 0 false, anything else true
};
#pragma pack(pop)
static_assert(sizeof(REG_ENTRY) == 1117);
static_assert(offsetof(REG_ENTRY, name) == 0);
static_assert(offsetof(REG_ENTRY, text) == 80);
static_assert(offsetof(REG_ENTRY, value) == 1104);
static_assert(offsetof(REG_ENTRY, integer) == 1112);
static_assert(offsetof(REG_ENTRY, boolean) == 1116);

// Reads the settings file (the program's path with its extension replaced by ".SETTINGS").
// When it opens, the table is replaced by its whole records; a trailing piece shorter than a
// record is ignored. When it does not open, the table stays as it is. No message.
void RegLoad();
// Writes every entry in table order, all or nothing (temporary file renamed over the old one).
// On failure shows "No write permission in App-folder" and returns false; the old file stays.
bool RegSave();
// The settings file name, built by the first RegLoad/RegSave of the run.
std::string RegFileName();

// Index of the first entry named `name` (ASCII case-insensitive), -1 when there is none.
int FindSetting(const char* name);

// Getters: the value of the entry named key, else def. A getter never adds an entry.
bool RegGetBool(const char* key, bool def);
int RegGetInt(const char* key, int def);
double RegGetFloat(const char* key, double def);
std::string RegGetString(const char* key, const char* def);

// Setters: write the value into the entry named key (nothing else of it changes), or append a
// new entry with only the name and that value set. Names are cut to 79 and texts to 1023 characters.
void RegSetBool(const char* key, bool value);
void RegSetInt(const char* key, int value);
void RegSetFloat(const char* key, double value);
void RegSetString(const char* key, const char* value);
void RegSetString(const char* key, const std::string& value);

// Number of entries and read access to one of them (tests, diagnostics).
int RegCount();
const REG_ENTRY& RegEntry(int index);
// Empties the table and forgets the settings file name (tests).
void RegClear();

// ---------------------------------------------------------------------------------------------
// Keys of the program: every setting with its one type and the default every reader passes.
// Read and write them through RegGet/RegSet below so name, type and default have one definition.
// Text defaults marked homeRooted are folders under the user's home ("/Kivo/" is ~/Kivo/).

struct RegBoolKey {
    const char* name;
    bool def;
};
struct RegIntKey {
    const char* name;
    int def;
};
struct RegFloatKey {
    const char* name;
    double def;
};
struct RegTextKey {
    const char* name;
    const char* def;
    bool homeRooted = false; // def is a folder below the user's home
};

namespace RegKeys {
// display units: true millimetres, false inches
inline constexpr RegBoolKey Metric{"Metric", false};
// folder of project files (~/Kivo/)
inline constexpr RegTextKey Dir{"Dir", "/Kivo/", true};
// keep a single undo copy of the scan before each change
inline constexpr RegBoolKey Undo{"Undo", false};
// rescaling of small scans on import
inline constexpr RegBoolKey Scale{"Scale", false};
inline constexpr RegFloatKey ScaleLessThan{"Scale.LessThan", 10.0};
inline constexpr RegFloatKey ScaleFactor{"Scale.Factor", 25.4};
inline constexpr RegBoolKey ScaleAsk{"Scale.Ask", true};
// number of tool-path compensation jobs; its default is DefaultTaskCount() (see RegGetUseTask)
inline constexpr const char* UseTask = "UseTask";
// largest error of the decimation, millimetres
inline constexpr RegFloatKey DecimateMaxErr{"DecimateMaxErr", 0.05};
// triangulation options (only ever set in the settings file)
inline constexpr RegBoolKey TriangulateTrimEdges{"Triangulate.TrimEdges", true};
inline constexpr RegBoolKey TriangulationRobust{"Triangulation.Robust", false};
// move, rotate and scale dialog
inline constexpr RegBoolKey OriginTop{"Origin.Top", false};
inline constexpr RegBoolKey OriginBottom{"Origin.Bottom", true};
inline constexpr RegFloatKey MoveX{"Move.X", 0.0};
inline constexpr RegFloatKey MoveY{"Move.Y", 0.0};
inline constexpr RegFloatKey MoveZ{"Move.Z", 0.0};
inline constexpr RegFloatKey RotateX{"Rotate.X", 0.0};
inline constexpr RegFloatKey RotateY{"Rotate.Y", 0.0};
inline constexpr RegFloatKey RotateZ{"Rotate.Z", 0.0};
inline constexpr RegFloatKey ScaleX{"Scale.X", 1.0};
inline constexpr RegFloatKey ScaleY{"Scale.Y", 1.0};
inline constexpr RegFloatKey ScaleZ{"Scale.Z", 1.0};
inline constexpr RegBoolKey ScaleSame{"Scale.Same", true};
inline constexpr RegBoolKey SizeSame{"Size.Same", true};
// support cylinders
inline constexpr RegFloatKey SupUp{"SupUp", 100.0};
inline constexpr RegFloatKey SupLo{"SupLo", 100.0};
inline constexpr RegFloatKey SupInsUp{"SupInsUp", 50.0};
inline constexpr RegFloatKey SupUpR{"SupUpR", 50.0};
inline constexpr RegFloatKey SupInsLo{"SupInsLo", 50.0};
inline constexpr RegFloatKey SupLoR{"SupLoR", 50.0};
// folders of strategy files (~/Velmarix) and tool files (~/Velmarix/Tool Library)
inline constexpr RegTextKey MSDir{"MSDir", "/Velmarix", true};
inline constexpr RegTextKey CncParmDir{"CncParmDir", "/Velmarix/Tool Library", true};
// recent-file list: keys "File0" to "File24" (RecentFileKey), texts, default empty
inline constexpr int RecentFileCount = 25;
// smoothing factor
inline constexpr RegFloatKey SmoothFactor{"Smooth.Factor", 0.5};
// import options
inline constexpr RegBoolKey ImportDelSec{"Import.DelSec", false};
inline constexpr RegBoolKey ImportKappa{"Import.Kappa", false};
inline constexpr RegBoolKey ImportBacklash{"Import.Backlash", false};
inline constexpr RegBoolKey ImportUnRoll{"Import.UnRoll", false};
inline constexpr RegFloatKey ImportBacklashCyl{"Import.Backlash.Cyl", 0.01};
inline constexpr RegFloatKey ImportBacklashVqm{"Import.Backlash.Vqm", 0.05}; // only set in the file
} // namespace RegKeys

// Typed access through a key of the list above.
inline bool RegGet(const RegBoolKey& k) { return RegGetBool(k.name, k.def); }
inline int RegGet(const RegIntKey& k) { return RegGetInt(k.name, k.def); }
inline double RegGet(const RegFloatKey& k) { return RegGetFloat(k.name, k.def); }
std::string RegGet(const RegTextKey& k); // a homeRooted default is placed under $HOME
inline void RegSet(const RegBoolKey& k, bool v) { RegSetBool(k.name, v); }
inline void RegSet(const RegIntKey& k, int v) { RegSetInt(k.name, v); }
inline void RegSet(const RegFloatKey& k, double v) { RegSetFloat(k.name, v); }
inline void RegSet(const RegTextKey& k, const std::string& v) { RegSetString(k.name, v); }

// The key of entry i (0 to RegKeys::RecentFileCount - 1) of the recent-file list: "File<i>".
std::string RecentFileKey(int i);
// The setting "UseTask" with its default DefaultTaskCount().
int RegGetUseTask();
// The default of a text key as a path (homeRooted defaults below $HOME, else as written).
std::string RegDefaultText(const RegTextKey& k);
