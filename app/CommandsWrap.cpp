/*
 * Runs the wrap dialog modally between two menu-state changes, once the question about unsaved
 * changes has been settled.
 */
#include "app/CommandsWrap.h"

#include "app/Document.h"
#include "app/TfrmMain.h"
#include "scan/ui/TfrmWrap.h"

namespace {

void mnuFileWrapClick(TfrmMain& window)
{
    if (!window.AskSaveChanges())
        return;
    // Found only if the dialog carries the object name frmWrap; otherwise another one is made.
    auto* dlg = window.findChild<TfrmWrap*>("frmWrap", Qt::FindDirectChildrenOnly);
    if (!dlg)
        dlg = new TfrmWrap(&window); // a child of the main window, kept for later runs
    window.UpdateMenuState(1);
    dlg->exec();
    if (!CurrentScan)
        LPJ.Changed = 0;
    window.UpdateMenuState(0);
    window.RequestRedraw();
}

} // namespace

void InstallWrapCommands(TfrmMain& window)
{
    window.SetCommandHandler(MainCommand::FileWrap, [&window] { mnuFileWrapClick(window); });
}
