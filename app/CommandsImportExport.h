#pragma once
// The main window's commands that bring a scan in, write it out and change it as a whole:
// File › "Import scan..." (also the tool button bImport, command-line and dropped files through
// Hooks().ImportScanFile), File › "Export scan..." (bExport), Modify › "Decimate..." and
// Modify › "Mirror around Z"; and the recent-file list in File › "Reopen".
//
// An import never discards the current scan before the new one has been read whole: the file's
// type is checked first, the reader fills a new mesh, and only a successful read replaces the
// document's scan. A refused or cancelled import leaves the document as it was; the readers and
// writers report their own failures.

#include <string>

class CTriangleMesh;
class TfrmMain;

// Import types: 1 CYL, 2 ZYL, 3 STL, 4 OBJ, 5 PLY, 6 by the file's extension.
// 0 imported; 1 refused, failed (reported) or cancelled.
int ImportScanFile(const std::string& name, int type);

// The filter of the import dialog; its index is the import type.
inline constexpr const char* ImportScanFilter =
    "Velmarix Cylinder scan (*.CYL)|*.CYL|Velmarix Zylinder scan (*.ZYL)|*.ZYL|StereoLithography file "
    "(*.STL)|*.STL|Wavefront's Object file format (*.OBJ)|*.OBJ|Stanford Triangle Format(*.PLY)|*.PLY|All "
    "supported formats|*.CYL;*.ZYL;*.STL;*.OBJ;*.PLY";
// The filter of the export dialog; its index chooses the writer: 1 binary STL, 2 OBJ, 3 PLY.
inline constexpr const char* ExportScanFilter =
    "StereoLithography file (*.STL)|*.STL|Wavefront's Object file format (*.OBJ)|*.OBJ|Stanford Triangle "
    "Format (*.PLY)|*.PLY";

// File › "Import scan...": asks to save a changed project, then the open dialog and the import.
void bImportClick();
// File › "Export scan...": the save dialog, then the writer of the chosen filter. A scan without
// faces is refused with EXPORT_WITHOUT_FACES_MESSAGE before the dialog, and nothing is written.
void bExportClick();
// Modify › "Decimate...": asks for the largest error and reduces the scan's triangles.
void mnuModifyDecimateClick();
// Modify › "Mirror around Z".
void MirroraroundZ1Click();

// The scan of a scan measured in inches made larger: when the setting "Scale" is on and the
// diagonal of the placed box is below "Scale.LessThan", scaled about its box centre by
// "Scale.Factor" (asked for when "Scale.Ask" is on; Cancel leaves it unscaled).
void ApplyInchRule(CTriangleMesh& scan);

// Builds the decimator on the scan, runs it and destroys it (which compacts the mesh).
// 0 done, non-zero aborted with ESC.
int DecimateMesh(CTriangleMesh* scan, double maxErr, double cosLimit, double borderWeight, double minQuality);

// Installs the commands above in the main window, the import as Hooks().ImportScanFile and the
// recent-file list (Hooks().LoadRecentFiles / SaveRecentFiles, the "Reopen" submenu).
void InstallImportExportCommands(TfrmMain& window);
