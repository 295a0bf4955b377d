#include "app/Projectfile.h"

#include "app/Document.h"
#include "app/ProjectBlocks.h"
#include "app/Reopen.h"
#include "app/SceneDrawing.h"
#include "app/TOpenGLView.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/CUserInterface.h"
#include "core/Errorandhelp.h"
#include "core/SafeFile.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Pathlib.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

std::string FolderOf(const std::string& fileName)
{
    return std::filesystem::path(fileName).parent_path().string();
}

void SetMenuMode(int mode)
{
    if (frmMain)
        frmMain->UpdateMenuState(mode);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

int SaveProject(const std::string& fileName)
{
    if (!CurrentScan)
        return ErrorMessage("There is no scan to save in the project \"%s\".", fileName.c_str());
    // A project holds a scan it can be reopened with: its mesh block needs a point. Points
    // without faces (a triangulation stopped by ESC) are saved and reopen as they are.
    if (CurrentScan->VertexCount() == 0)
        return ErrorMessage("The scan holds no points, so there is nothing to save in the project \"%s\".",
                            fileName.c_str());
    CSafeFile out;
    if (!out.Open(fileName, "wb"))
        return WriteFailedError(fileName, out.OpenResult());
    SetMenuMode(1);
    std::FILE* f = out.File();
    // The record writers leave the reporting to the caller; the mesh and path writers report
    // their own failures.
    bool reported = false;
    bool written = WriteProjectBlocks(f, *CurrentScan, reported);
    if (written)
        written = out.Commit();
    else
        out.Discard();
    if (!written) {
        SetMenuMode(0);
        if (!reported)
            ErrorMessage("Can't write to file \"%s\"", fileName.c_str());
        return 1;
    }
    LPJ.ProjectFile = fileName;
    LPJ.ProjectFolder = FolderOf(fileName);
    UpdateMainCaption();
    LPJ.Changed = 0;
    SetMenuMode(0);
    SetCurrentRecentFile(LPJ.ProjectFile);
    return 0;
}

int LoadProject(const std::string& fileName)
{
    ReadOpen why = ReadOpen::Ok;
    std::unique_ptr<std::FILE, FileCloser> in(OpenRegularFile(fileName, &why));
    if (!in && why == ReadOpen::NotRegular)
        return NotRegularFileError(fileName);
    if (!in)
        return 1; // the document, its name and the caption stay as they were
    SetMenuMode(1);
    ProjectBlocks b;
    const bool whole = ReadProjectBlocks(in.get(), fileName, b);
    in.reset();
    if (!whole) {
        SetMenuMode(0);
        return 1; // the block reader has shown why; nothing was replaced
    }

    // The whole file was read: it becomes the document.
    LPJ.ProjectFile = fileName;
    LPJ.ProjectFolder = FolderOf(fileName);
    UpdateMainCaption();
    View.ShowScan = 1;
    View.ShowPath = 1;
    View.DisplayMode = VIEW_SHADED;
    if (frmMain)
        frmMain->DropUndoBackup();
    else {
        delete UndoScan;
        UndoScan = nullptr;
    }
    ReplaceCurrentScan(b.scan.release());
    CommitProjectRecords(b);

    if (frmMain)
        frmMain->UpdateSupports(CurrentScan);
    else
        UpdateSupports(CurrentScan);
    SetMenuMode(0);
    InitialFaceCount = CurrentScan->FaceCount();
    SetCurrentRecentFile(LPJ.ProjectFile);
    if (frmMain)
        frmMain->BuildLayersMenu();
    LPJ.Changed = 0;
    // The scan takes the view's scan colour; its alpha stays.
    float rgba[4];
    CurrentScan->GetColor(rgba);
    CurrentScan->SetColor(static_cast<float>(View.ScanColor[0]), static_cast<float>(View.ScanColor[1]),
                          static_cast<float>(View.ScanColor[2]), rgba[3]);
    UI().SetPanelText(SceneHintPanel, "");
    UI().DispatchPending();
    if (frmMain)
        ZoomAll(); // fits the view to the scan and redraws
    return 0;
}

int mnuFileSaveAsClick()
{
    FileChoice choice;
    choice.save = true;
    choice.title = ProjectSaveTitle;
    choice.filter = ProjectFilter;
    choice.fileName = LPJ.ProjectFile;
    choice.folder = LPJ.ProjectFolder;
    choice.defaultExt = ProjectExtension;
    choice.overwritePrompt = true;
    if (!UI().ChooseFile(choice) || choice.fileName.empty())
        return 1;
    return SaveProject(choice.fileName);
}

int bSaveClick()
{
    if (LPJ.ProjectFile.empty())
        return mnuFileSaveAsClick();
    return SaveProject(LPJ.ProjectFile);
}

int bOpenClick()
{
    if (frmMain && !frmMain->AskSaveChanges())
        return 1;
    FileChoice choice;
    choice.save = false;
    choice.title = ProjectOpenTitle;
    choice.filter = ProjectFilter;
    choice.fileName = LPJ.ProjectFile;
    choice.folder = LPJ.ProjectFolder;
    choice.defaultExt = ProjectExtension;
    if (!UI().ChooseFile(choice) || choice.fileName.empty())
        return 1;
    return LoadProject(choice.fileName);
}
