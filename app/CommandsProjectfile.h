#pragma once
// Wiring of the project file into the main window: File › Open..., Save, Save As..., the tool
// buttons bOpen and bSave, and the document hooks LoadProject and SaveProject.

class TfrmMain;

void InstallProjectfileCommands(TfrmMain& window);
