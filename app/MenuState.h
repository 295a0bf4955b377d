#pragma once
// Which commands of the main window are enabled: a pure function of the document's state and the
// menu mode, so the rules hold the same for menus, their shortcuts and the tool bar at all times,
// and can be checked without a window.
//
// Menu modes: 0 idle; 1 busy (calculation, import, modal scan commands, measuring, wrap);
// 2 a modeless modify window (move/rotate, crop) or the spin holds the window: only the view
// commands work.

#include <array>

// The top-level menus.
enum class MainMenu : int { File, View, Options, Modify, Machining, Help, Count };

// The menu items, in menu order.
enum class MainCommand : int {
    // "File"
    FileNew, FileOpen, FileReopen, FileSave, FileSaveAs, FileImport, FileExport, FileWrap,
    FileEditPP, FileExit,
    // "View"
    ViewLastView, ViewZoomAll, ViewZoomWindow, ViewAll, ViewScan, ViewToolpath,
    ViewToolPathPoints, ViewPoints, ViewOutline, ViewShaded, ViewSettings,
    // "Options"
    OptionsPP, OptionsSettings,
    // "Modify"
    ModifyUndo, ModifySmooth, ModifyDecimate, ModifyCrop, ModifyMove, ModifyMirror,
    ModifyAddSupport,
    // "Machining"
    MachTool, MachStrategy, MachCalculate, MachDeleteToolPath,
    // "Help"
    HelpOn, HelpAbout,
    Count
};

// The tool-bar buttons, left to right.
enum class MainButton : int {
    bOpen, bSave, bImport, bExport, bProperties, bViewPan, bViewRot, bViewZoom, bViewZoomAll,
    bViewWindow, bViewAlong, bLastView, bViewMode, bSpin, bMeasure, bColors, bUndo,
    bMoveRotate, bTool, bMS, bCalculate, bLayers, bDeleteToolPath,
    Count
};

inline constexpr int MainMenuCount = static_cast<int>(MainMenu::Count);
inline constexpr int MainCommandCount = static_cast<int>(MainCommand::Count);
inline constexpr int MainButtonCount = static_cast<int>(MainButton::Count);

// What the rules look at.
struct MenuInputs {
    int mode = 0;            // menu mode 0, 1 or 2
    bool scan = false;       // a current scan exists
    bool changed = false;    // the project has unsaved changes
    bool path = false;       // a calculated tool path exists
    bool layered = false;    // the strategy mills R layers and not only the first section
    bool undoBackup = false; // scan and undo copy both exist
    bool spinning = false;   // the view spins (its button then stops it)
};

struct MenuState {
    std::array<bool, MainMenuCount> menu{};
    std::array<bool, MainCommandCount> command{}; // a menu item and its shortcut
    std::array<bool, MainButtonCount> button{};
    bool mouseViewAllowed = false;

    bool Menu(MainMenu m) const { return menu[static_cast<int>(m)]; }
    bool Command(MainCommand c) const { return command[static_cast<int>(c)]; }
    bool Button(MainButton b) const { return button[static_cast<int>(b)]; }
};

// The menu a command belongs to.
MainMenu MenuOfCommand(MainCommand c);

// The enabled state of every menu, menu item (with its shortcut) and tool button. A menu item is
// enabled only when its menu is, so a shortcut never runs a command its menu refuses.
MenuState ComputeMenuState(const MenuInputs& in);
