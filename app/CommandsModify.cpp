#include "app/CommandsModify.h"

#include "app/Document.h"
#include "app/SceneDrawing.h"
#include "app/TfrmMain.h"
#include "scan/ui/Cropform.h"
#include "scan/ui/TfrmMoveRotate.h"
#include "scan/ui/TfrmSmooth.h"

#include <utility>

namespace {

// The dialogs are children of the main window, made on first use and kept for later runs.
template <class Dialog> Dialog* FindOrMake(TfrmMain& window, const char* name)
{
    auto* dlg = window.findChild<Dialog*>(name, Qt::FindDirectChildrenOnly);
    if (!dlg)
        dlg = new Dialog(&window);
    return dlg;
}

void mnuModifySmoothClick(TfrmMain& window)
{
    window.BackupScanForUndo();
    window.UpdateMenuState(1);
    TfrmSmooth* dlg = FindOrMake<TfrmSmooth>(window, "frmSmooth");
    if (dlg->exec() == QDialog::Accepted) {
        window.MarkProjectChanged();
        window.UpdateSupports(CurrentScan);
    } else {
        window.DropUndoBackup();
    }
    window.UpdateMenuState(0);
    window.RequestRedraw();
}

// Crop and move/rotate: the scan alone, the tool window on top and not blocking.
template <class Dialog> void ShowModifyWindow(TfrmMain& window, const char* name)
{
    window.UpdateMenuState(2);
    ModifyDrawing = 1;
    window.RequestRedraw();
    Dialog* dlg = FindOrMake<Dialog>(window, name);
    dlg->show();
    dlg->raise();
    dlg->activateWindow();
}

} // namespace

void InstallModifyCommands(TfrmMain& window)
{
    // The crop window's planes join what the main window's document puts into the scene.
    SceneSource previous = SetSceneSource(nullptr);
    SetSceneSource([previous = std::move(previous)] {
        SCENE_CONTENT c;
        if (previous)
            c = previous();
        else
            c.scan = CurrentScan;
        c.cropPreview = CropPreview;
        c.cropMinZ = CropMinZ;
        c.cropMaxZ = CropMaxZ;
        return c;
    });
    // The crop window clears its preview when it is made; make it now so that the flag is off
    // from the start.
    FindOrMake<TfrmCrop>(window, "frmCrop");

    window.SetCommandHandler(MainCommand::ModifySmooth, [&window] { mnuModifySmoothClick(window); });
    window.SetCommandHandler(MainCommand::ModifyCrop,
                             [&window] { ShowModifyWindow<TfrmCrop>(window, "frmCrop"); });
    window.SetCommandHandler(MainCommand::ModifyMove,
                             [&window] { ShowModifyWindow<TfrmMoveRotate>(window, "frmMoveRotate"); });
}
