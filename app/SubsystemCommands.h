#pragma once
// The commands of the main window that the other parts of the program provide (project file,
// import and export, calculation, the dialogs of the subsystems). Each part installs its menu
// handlers and document hooks in its own function; this one calls them all, once, when the main
// window is created and before it loads its state.

class TfrmMain;

void InstallSubsystemCommands(TfrmMain& window);
