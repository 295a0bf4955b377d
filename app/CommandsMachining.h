#pragma once
// Machining › "Tool Parameter Setup..." and "Machining Strategy Setup..." with their tool buttons
// bTool and bMS: the tool dialog and the strategy dialog, shown modally; OK marks the project
// changed (the raw path is rebuilt), then the menus return to idle and the view is redrawn.

class TfrmMain;

void InstallMachiningCommands(TfrmMain& window);
