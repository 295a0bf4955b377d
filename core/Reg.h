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
