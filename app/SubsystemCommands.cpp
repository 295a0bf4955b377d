/*
 * Passes the main window to the installer of each program part in turn, project file first. Each
 * installer comes from its part's own header, so a new part needs both an include and a call here.
 */
#include "app/SubsystemCommands.h"

#include "app/Calculationdriver.h"
#include "app/CommandsDialogs.h"
#include "app/CommandsImportExport.h"
#include "app/CommandsMachining.h"
#include "app/CommandsModify.h"
#include "app/CommandsWrap.h"
#include "app/CommandsView.h"
#include "app/CommandsProjectfile.h"
#include "app/TfrmMain.h"

void InstallSubsystemCommands(TfrmMain& window)
{
    (void)window;
    // One line a part: its Install...Commands(window);
    InstallProjectfileCommands(window);
    InstallCalculationCommands(window);
    InstallViewCommands(window);
    InstallDialogCommands(window);
    InstallImportExportCommands(window);
    InstallMachiningCommands(window);
    InstallModifyCommands(window);
    InstallWrapCommands(window);
}
