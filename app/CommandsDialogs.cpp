/*
 * Keeps one instance of each dialog as a child of the main window and finds it again by class and
 * object name, so no separate pointers are stored. InstallDialogCommands creates them and binds
 * the commands. Most handlers run their dialog modally; those for settings, view settings and
 * colours then bring the undo state, render arrays or scan colour into line.
 */
#include "app/CommandsDialogs.h"

#include "app/CommandsView.h"
#include "app/Document.h"
#include "app/SceneDrawing.h"
#include "app/TOpenGLView.h"
#include "app/TfrmAboutBox.h"
#include "app/TfrmColors.h"
#include "app/TfrmMain.h"
#include "app/Propertiesform.h"
#include "app/TfrmSettings.h"
#include "app/TfrmViewSettings.h"
#include "core/Reg.h"

namespace {

// The window's dialog of a class: found among its children by name.
template <class T>
T* Child(TfrmMain& window, const char* name)
{
    return window.findChild<T*>(name, Qt::FindDirectChildrenOnly);
}

template <class T>
T* Ensure(TfrmMain& window, const char* name)
{
    // T's constructor must make the dialog a direct child of the window under this same object
    // name; otherwise the lookup misses it and each call creates another.
    T* dlg = Child<T>(window, name);
    if (dlg == nullptr)
        dlg = new T(&window);
    return dlg;
}

} // namespace

TfrmSettings* SettingsDialog(TfrmMain& window) { return Child<TfrmSettings>(window, "frmSettings"); }
TfrmViewSettings* ViewSettingsDialog(TfrmMain& window) { return Child<TfrmViewSettings>(window, "frmViewSettings"); }
TfrmColors* ColorsDialog(TfrmMain& window) { return Child<TfrmColors>(window, "frmColors"); }
TfrmProperties* PropertiesDialog(TfrmMain& window) { return Child<TfrmProperties>(window, "frmProperties"); }
TfrmAboutBox* AboutBox(TfrmMain& window) { return Child<TfrmAboutBox>(window, "frmAboutBox"); }

void mnuOptionSettingsClick(TfrmMain& window)
{
    // The result of exec is ignored, so the steps below also run after a cancelled dialog and must
    // be harmless when nothing changed.
    Ensure<TfrmSettings>(window, "frmSettings")->exec();
    const bool undo = RegGet(RegKeys::Undo);
    // UndoEnabled still holds the value from before the dialog, so the copy is dropped only on a
    // change from 1 to off. Assigning UndoEnabled first would hide that change.
    if (!undo && UndoEnabled == 1)
        window.DropUndoBackup();
    UndoEnabled = undo ? 1 : 0;
    window.UpdateMenuState(0);
    UpdateViewButtonHints(); // the mouse scheme may have changed
}

void mnuViewSettingsClick(TfrmMain& window)
{
    Ensure<TfrmViewSettings>(window, "frmViewSettings")->exec();
    // Runs before the redraw is requested, so the next paint finds arrays that fit the new
    // settings.
    RebuildScanRenderArrays(CurrentScan);
    window.RequestRedraw();
}

void bColorsClick(TfrmMain& window)
{
    Ensure<TfrmColors>(window, "frmColors")->exec();
    ApplyScanColor(CurrentScan);
    window.RequestRedraw();
}

void bPropertiesClick(TfrmMain& window)
{
    // The dialog shows a scan's properties, so without one the click does nothing.
    if (CurrentScan == nullptr)
        return;
    Ensure<TfrmProperties>(window, "frmProperties")->exec();
}

void mnuHelpAboutClick(TfrmMain& window) { Ensure<TfrmAboutBox>(window, "frmAboutBox")->exec(); }

void InstallDialogCommands(TfrmMain& window)
{
    Ensure<TfrmSettings>(window, "frmSettings");
    Ensure<TfrmViewSettings>(window, "frmViewSettings");
    Ensure<TfrmProperties>(window, "frmProperties");
    Ensure<TfrmAboutBox>(window, "frmAboutBox");
    Ensure<TfrmColors>(window, "frmColors");
    // The handlers keep this pointer, so the window must outlive them.
    TfrmMain* w = &window;
    window.SetCommandHandler(MainCommand::OptionsSettings, [w] { mnuOptionSettingsClick(*w); });
    window.SetCommandHandler(MainCommand::ViewSettings, [w] { mnuViewSettingsClick(*w); });
    window.SetCommandHandler(MainCommand::HelpAbout, [w] { mnuHelpAboutClick(*w); });
    window.SetButtonHandler(MainButton::bColors, [w] { bColorsClick(*w); });
    window.SetButtonHandler(MainButton::bProperties, [w] { bPropertiesClick(*w); });
}
