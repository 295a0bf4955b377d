/*
 * Turns a snapshot of the document and the menu mode into on/off flags for menus, commands and
 * tool buttons. The menus are decided first, from mode and scan; each command then needs both its
 * menu and a rule of its own, with the menu found by the command's position in the enum. Buttons
 * do not go through the menus but have direct conditions, so a change to a command's rule must be
 * repeated for its button. Nothing is stored between calls.
 */
#include "app/MenuState.h"

MainMenu MenuOfCommand(MainCommand c)
{
    const int i = static_cast<int>(c);
    // Each test compares with the last command of a menu, so the enum must keep its menus
    // contiguous and in this order. ModifyUndo is 23: above OptionsSettings (22) and not above
    // ModifyAddSupport (29), hence Modify. A command added after the last one of its menu needs
    // the bound here moved.
    if (i <= static_cast<int>(MainCommand::FileExit))
        return MainMenu::File;
    if (i <= static_cast<int>(MainCommand::ViewSettings))
        return MainMenu::View;
    if (i <= static_cast<int>(MainCommand::OptionsSettings))
        return MainMenu::Options;
    if (i <= static_cast<int>(MainCommand::ModifyAddSupport))
        return MainMenu::Modify;
    if (i <= static_cast<int>(MainCommand::MachDeleteToolPath))
        return MainMenu::Machining;
    return MainMenu::Help;
}

MenuState ComputeMenuState(const MenuInputs& in)
{
    const bool idle = in.mode == 0;
    const bool view = in.mode == 0 || in.mode == 2;
    const bool scan = in.scan;
    const bool path = in.path;

    MenuState s;
    auto menu = [&](MainMenu m, bool on) { s.menu[static_cast<int>(m)] = on; };
    menu(MainMenu::File, idle);
    menu(MainMenu::Options, idle);
    menu(MainMenu::Help, idle);
    menu(MainMenu::Machining, idle);
    menu(MainMenu::View, view);
    menu(MainMenu::Modify, idle && scan);
    s.mouseViewAllowed = view;

    // The rule of each item inside its menu (what the menu shows when it opens).
    auto rule = [&](MainCommand c) -> bool {
        switch (c) {
        case MainCommand::FileNew: return scan;
        case MainCommand::FileSave: return scan && in.changed;
        case MainCommand::FileSaveAs:
        case MainCommand::FileExport: return scan;
        case MainCommand::ModifyUndo: return in.undoBackup;
        case MainCommand::MachStrategy:
        case MainCommand::MachCalculate: return scan;
        case MainCommand::MachDeleteToolPath: return scan && path;
        // Commands without a condition of their own depend on their menu alone; ModifySmooth still
        // needs a scan because the Modify menu does.
        default: return true;
        }
    };
    for (int i = 0; i < MainCommandCount; ++i) {
        const auto c = static_cast<MainCommand>(i);
        s.command[i] = s.Menu(MenuOfCommand(c)) && rule(c);
    }

    auto button = [&](MainButton b, bool on) { s.button[static_cast<int>(b)] = on; };
    for (MainButton b : {MainButton::bOpen, MainButton::bImport, MainButton::bColors, MainButton::bTool})
        button(b, idle);
    for (MainButton b : {MainButton::bSave, MainButton::bExport, MainButton::bSpin, MainButton::bMoveRotate,
                         MainButton::bMeasure, MainButton::bMS})
        button(b, idle && scan);
    button(MainButton::bProperties, view && scan);
    for (MainButton b : {MainButton::bViewPan, MainButton::bViewRot, MainButton::bViewZoom,
                         MainButton::bViewZoomAll, MainButton::bViewWindow, MainButton::bLastView,
                         MainButton::bViewMode, MainButton::bViewAlong})
        button(b, view);
    // A running spin holds the window in mode 2; a second click on its button stops it.
    if (in.spinning && in.mode == 2)
        button(MainButton::bSpin, true);
    button(MainButton::bUndo, idle && in.undoBackup);
    // Unlike the menu command, this button goes off once a tool path exists.
    button(MainButton::bCalculate, idle && scan && !path);
    button(MainButton::bDeleteToolPath, idle && path);
    button(MainButton::bLayers, idle && path && in.layered);
    return s;
}
