#pragma once
// The main window's services that the dialogs of the machining, post-processor and scan
// subsystems call. The main window implements this interface and installs itself at start-up;
// dialog tests install a fake. The dialog libraries therefore never depend on the application.

#include "TriMesh/CVec3.h"

#include <string>

class CTriangleMesh;

class IMainWindowServices {
public:
    virtual ~IMainWindowServices() = default;

    // Redraws the view at once.
    virtual void RequestRedraw() = 0;
    // Fits the view to the box (placed coordinates).
    virtual void ZoomToBox(const CVec3& boxMin, const CVec3& boxMax) = 0;
    // Discards the calculated path, marks the project changed, rebuilds the layers menu and the raw path.
    virtual void MarkProjectChanged() = 0;
    // Makes the single undo copy of the scan when the setting "Undo" is on.
    virtual void BackupScanForUndo() = 0;
    // Drops the undo copy.
    virtual void DropUndoBackup() = 0;
    // Menu mode: 0 idle, 1 busy, 2 a modeless modify window or the spin holds the window.
    virtual void UpdateMenuState(int mode) = 0;
    // Asks for the NC program file; true when the user cancelled, false when fileName holds the choice.
    virtual bool AskCncOutputFile(std::string& fileName) = 0;
    // Writes the NC program from the existing tool path; 0 written, 1 otherwise. quiet 0 shows the report.
    virtual int RunPostProcessor(const std::string& fileName, int quiet) = 0;
    // Recomputes the support cylinders after a change of the scan.
    virtual void UpdateSupports(CTriangleMesh* mesh) = 0;
    // The document's current scan, or nullptr.
    virtual CTriangleMesh* CurrentScan() = 0;
    // Makes scan (may be nullptr) the document's current scan and takes it over; the previous
    // scan is deleted. The undo copy is left as it is.
    virtual void ReplaceCurrentScan(CTriangleMesh* scan) = 0;
};

// The installed services; nullptr until the main window (or a test) installs them.
IMainWindowServices* MainServices();
// Installs services (not owned) and returns the previous ones.
IMainWindowServices* InstallMainServices(IMainWindowServices* services);
