#pragma once
// The project file (.LPJ): the byte images of the job's records one after the other, with no
// header of its own:
//   1 tool and CNC record PARM          44886 bytes at 0
//   2 machine definition T_MACHINE       1135 bytes at 44886
//   3 machining strategy T_STRATEGY      2209 bytes at 46021
//   4 post-processor options T_PPOPTIONS 2403 bytes at 48230
//   5 supports T_SUPPORT                 1090 bytes at 50633
//   6 mesh block                         2226 + 24 V + 12 F bytes at 51723
//   7 tool-path block                    2005 + 25 P bytes; the file ends after it
//
// Opening reads every block into temporaries and replaces the document only with a whole, sound
// file; a damaged file is reported by the reader of the block that refused it and changes
// nothing. Saving writes a temporary file beside the target and renames it over the target, so
// the target is either the old file or the whole new one; the project's name, folder and the
// caption change only when the save went through.

#include <cstdint>
#include <string>

class TfrmMain;

// Start of each block in the file (the mesh block is the last of fixed position).
inline constexpr long ProjectToolBlockOffset = 0;
inline constexpr long ProjectMachineBlockOffset = 44886;
inline constexpr long ProjectStrategyBlockOffset = 46021;
inline constexpr long ProjectPostOptionsBlockOffset = 48230;
inline constexpr long ProjectSupportBlockOffset = 50633;
inline constexpr long ProjectMeshBlockOffset = 51723;

// Filter, titles and default extension of the project dialogs.
inline constexpr const char* ProjectFilter = "Velmarix Lathe Project (*.LPJ)|*.LPJ";
inline constexpr const char* ProjectOpenTitle = "Import Velmarix Lathe Project";
inline constexpr const char* ProjectSaveTitle = "Save Lathe Project";
inline constexpr const char* ProjectExtension = "LPJ";

// Writes the project to fileName. 0 written: the project's name and folder are fileName's,
// the caption shows it, Changed is 0 and the file is the newest recent file. 1 when the file
// could not be written (a target that is no regular file or a loop of links is refused before
// anything is opened), or the scan holds no points (reported); then the old file at fileName,
// the project's name and the caption are as they were. A scan of points without faces is saved.
int SaveProject(const std::string& fileName);

// Opens a project file. 0 read: the document is the file's content (no undo copy, Changed 0,
// the scan in the view's scan colour, the view fitted to it). 1 when the file cannot be opened
// (silently), is not a regular file (reported) or is damaged (reported by the block reader that refused it); then the document,
// its records, its name and the caption are exactly as they were.
int LoadProject(const std::string& fileName);

// File › "Open..." and the tool button bOpen: the save prompt, the open dialog, LoadProject.
// 0 opened; 1 cancelled or failed.
int bOpenClick();
// File › "Save" and bSave: "Save As..." for an untitled project, else SaveProject.
// 0 saved; 1 cancelled or failed.
int bSaveClick();
// File › "Save As...": the save dialog, then SaveProject. 0 saved; 1 cancelled or failed.
int mnuFileSaveAsClick();
