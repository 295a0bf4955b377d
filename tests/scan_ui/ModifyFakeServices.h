#pragma once
// A fake of the main window's services for the modify dialogs: it records every call in order,
// hands out the test's scan, and notes what the scan looked like when the undo copy was taken.

#include "TriMesh/CTriangleMesh.h"
#include "appstate/MainWindowServices.h"

#include <string>
#include <vector>

class ModifyFakeServices : public IMainWindowServices {
public:
    std::vector<std::string> calls;   // every call except CurrentScan
    CTriangleMesh* scan = nullptr;
    std::vector<int> menuModes;
    int facesAtBackup = -1;
    CVec3 boxMinAtBackup{0, 0, 0};
    CVec3 boxMaxAtBackup{0, 0, 0};
    CVec3 zoomMin{0, 0, 0}, zoomMax{0, 0, 0}; // the box of the last ZoomToBox

    ModifyFakeServices() { m_previous = InstallMainServices(this); }
    ~ModifyFakeServices() override { InstallMainServices(m_previous); }

    void RequestRedraw() override { calls.push_back("RequestRedraw"); }
    void ZoomToBox(const CVec3& boxMin, const CVec3& boxMax) override
    {
        calls.push_back("ZoomToBox");
        zoomMin = boxMin;
        zoomMax = boxMax;
    }
    void MarkProjectChanged() override { calls.push_back("MarkProjectChanged"); }
    void BackupScanForUndo() override
    {
        calls.push_back("BackupScanForUndo");
        if (scan) {
            facesAtBackup = scan->FaceCount();
            boxMinAtBackup = scan->GetBoxMin();
            boxMaxAtBackup = scan->GetBoxMax();
        }
    }
    void DropUndoBackup() override { calls.push_back("DropUndoBackup"); }
    void UpdateMenuState(int mode) override
    {
        calls.push_back("UpdateMenuState");
        menuModes.push_back(mode);
    }
    bool AskCncOutputFile(std::string&) override
    {
        calls.push_back("AskCncOutputFile");
        return true;
    }
    int RunPostProcessor(const std::string&, int) override
    {
        calls.push_back("RunPostProcessor");
        return 1;
    }
    void UpdateSupports(CTriangleMesh* mesh) override
    {
        calls.push_back(mesh == scan ? "UpdateSupports" : "UpdateSupports(other)");
    }
    CTriangleMesh* CurrentScan() override { return scan; }
    // Replaces the scan the fake hands out (not owned).
    void ReplaceCurrentScan(CTriangleMesh* mesh)
    {
        calls.push_back("ReplaceCurrentScan");
        scan = mesh;
    }

    int Count(const std::string& name) const
    {
        int n = 0;
        for (const std::string& c : calls) n += c == name;
        return n;
    }

private:
    IMainWindowServices* m_previous = nullptr;
};
