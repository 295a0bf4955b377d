/*
 * Holds the document state shared by the program as plain globals, with small helpers for
 * replacing the scan, building the title and finding the import type.
 */
#include "app/Document.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"

CTriangleMesh* CurrentScan = nullptr;
CTriangleMesh* UndoScan = nullptr;
T_LPJ LPJ;
std::string NcFileName;
std::string NcFolder;
uint8_t UndoEnabled = 0;
uint8_t MouseViewAllowed = 1;
std::string ApplicationTitle = ProgramName;

bool HasUndoBackup() { return CurrentScan != nullptr && UndoScan != nullptr; }

// Takes ownership of a scan made with new; null leaves the document empty. Passing the current
// scan must do nothing, or it would be deleted while still in use.
void ReplaceCurrentScan(CTriangleMesh* scan)
{
    if (scan == CurrentScan)
        return;
    delete CurrentScan;
    CurrentScan = scan;
}

std::string ProgramTitleWithVersion()
{
    std::string s = std::string(ProgramName) + " v";
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            s += ".";
        s += std::to_string(ProgramVersion[i]);
    }
    return s;
}

int ImportTypeByExtension(const std::string& name)
{
    // The order is the import type numbering: STL at index 2 gives 3, an unknown extension 0.
    static const char* const exts[] = {"CYL", "ZYL", "STL", "OBJ", "PLY"};
    for (int i = 0; i < 5; ++i)
        if (HasExtension(name, exts[i]))
            return i + 1;
    return 0;
}

DocumentHooks& Hooks()
{
    static DocumentHooks hooks;
    return hooks;
}
