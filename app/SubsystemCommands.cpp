#include "app/SubsystemCommands.h"

#include "app/Calculationdriver.h"
#include "app/CommandsImportExport.h"
#include "app/CommandsMachining.h"
#include "app/CommandsModify.h"
#include "app/TfrmMain.h"

void InstallSubsystemCommands(TfrmMain& window)
{
    (void)window;
    // One line a part: its Install...Commands(window);
    InstallCalculationCommands(window);
    InstallImportExportCommands(window);
    InstallMachiningCommands(window);
    InstallModifyCommands(window);
}
