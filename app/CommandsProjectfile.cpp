#include "app/CommandsProjectfile.h"

#include "app/Document.h"
#include "app/MenuState.h"
#include "app/Projectfile.h"
#include "app/TfrmMain.h"

void InstallProjectfileCommands(TfrmMain& window)
{
    Hooks().LoadProject = [](const std::string& name) { return LoadProject(name); };
    Hooks().SaveProject = [] { return bSaveClick(); };
    // The tool buttons bOpen and bSave run the same commands as their menu items.
    window.SetCommandHandler(MainCommand::FileOpen, [] { bOpenClick(); });
    window.SetCommandHandler(MainCommand::FileSave, [] { bSaveClick(); });
    window.SetCommandHandler(MainCommand::FileSaveAs, [] { mnuFileSaveAsClick(); });
}
