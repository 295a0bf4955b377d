#pragma once
// File › "Wrap Relief on a cylinder...": offers to save a changed project, then shows the wrap
// dialog, which imports a relief as the new scan and bends it around the turning axis. When no
// scan is left afterwards (the dialog was left without a wrap) the project counts as unchanged.

class TfrmMain;

void InstallWrapCommands(TfrmMain& window);
