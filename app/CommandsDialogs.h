#pragma once
// The main window's dialogs of settings, view settings, colours, scan properties and the about
// box: Options › Settings..., View › Settings..., the tool buttons "Change Colors" and "Show
// Properties of scan", and Help › About KivoLathe.

class TfrmMain;
class TfrmAboutBox;
class TfrmColors;
class TfrmProperties;
class TfrmSettings;
class TfrmViewSettings;

// Creates the five dialogs as children of the window and installs their commands.
void InstallDialogCommands(TfrmMain& window);

// Options › Settings...: the settings dialog, then the undo setting is taken over (switching it
// off drops an existing undo copy), the menu state refreshed and the hints of the rotate and pan
// buttons follow the mouse scheme.
void mnuOptionSettingsClick(TfrmMain& window);
// View › Settings...: the view-settings dialog, then the scan's render arrays are built again
// (fast rendering may have changed) and the view redrawn.
void mnuViewSettingsClick(TfrmMain& window);
// "Change Colors": the colour dialog, then the scan takes the scan colour and the view redraws.
void bColorsClick(TfrmMain& window);
// "Show Properties of scan": the properties dialog, only with a scan.
void bPropertiesClick(TfrmMain& window);
// Help › About KivoLathe.
void mnuHelpAboutClick(TfrmMain& window);

// The window's dialogs (nullptr before InstallDialogCommands).
TfrmSettings* SettingsDialog(TfrmMain& window);
TfrmViewSettings* ViewSettingsDialog(TfrmMain& window);
TfrmColors* ColorsDialog(TfrmMain& window);
TfrmProperties* PropertiesDialog(TfrmMain& window);
TfrmAboutBox* AboutBox(TfrmMain& window);
