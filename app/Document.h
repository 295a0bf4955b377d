#pragma once
// The document of the main window: the current scan, its single undo copy, the open project and
// the file names that belong to the job. Owned by the main window; the commands of the other
// subsystems reach it through the main window's services or read it directly.
//
// The tool record of the job, `CncRecord`, lives with its class (lathe/Cnc.h).

#include "appstate/DocumentState.h"

#include <cstdint>
#include <functional>
#include <string>

class CTriangleMesh;

// The open project.
struct T_LPJ {
    std::string ProjectFile;   // full name of the project file; empty for an untitled project
    std::string SpareText;     // never used
    std::string ScanFileName;  // scan file last imported or exported
    std::string ProjectFolder; // folder of the project file; initial folder of the file dialogs
    uint8_t Changed = 0;       // the project has unsaved changes
};

extern CTriangleMesh* CurrentScan; // the scan being worked on, or nullptr; owned here
extern CTriangleMesh* UndoScan;    // the single undo copy, or nullptr; owned here
extern T_LPJ LPJ;
extern std::string NcFileName;     // the NC program last chosen
extern std::string NcFolder;       // and its folder
extern uint8_t UndoEnabled;        // copy of the setting "Undo"
extern uint8_t MouseViewAllowed;   // mouse-wheel zoom allowed (menu modes 0 and 2)

// True when both the scan and its undo copy exist.
bool HasUndoBackup();

// Replaces the current scan (the old one is deleted). Takes ownership of scan (may be nullptr).
void ReplaceCurrentScan(CTriangleMesh* scan);

// The program's title and version.
inline constexpr const char* ProgramName = "KivoLathe";
inline constexpr int ProgramVersion[3] = {12, 8, 1};
// "KivoLathe v12.8.1": the version numbers joined by ".".
std::string ProgramTitleWithVersion();
// The application title the caption is made from (ProgramName until the main window sets it).
extern std::string ApplicationTitle;

// Import types of the scan readers: 1 CYL, 2 ZYL, 3 STL, 4 OBJ, 5 PLY, 6 by extension.
// The type of a file name by its extension (case-insensitive, file-name part only); 0 when the
// extension is none of these.
int ImportTypeByExtension(const std::string& name);

// The document commands of the project file and the import. Their units install them when the
// main window is created (InstallSubsystemCommands); a command whose hook is empty is not offered.
struct DocumentHooks {
    // Opens a project file: 0 opened, else failed (reported by the reader).
    std::function<int(const std::string& name)> LoadProject;
    // Saves the project (Save As for an untitled one): 0 saved; else cancelled or failed.
    std::function<int()> SaveProject;
    // Imports a scan file of the given type (6: by extension): 0 imported, 1 failed or cancelled.
    // Checks type and readability before the current scan is discarded.
    std::function<int(const std::string& name, int type)> ImportScanFile;
    // Recent-file list: written to the settings and read back.
    std::function<void()> LoadRecentFiles;
    std::function<void()> SaveRecentFiles;
};
DocumentHooks& Hooks();
