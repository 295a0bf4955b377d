#pragma once
// The main window: menus, tool bar, status bar with its six panels, the five timers, the key
// preview (ESC and Ctrl+D), dropped files, the command-line file, the close prompt, start-up
// (FormCreate) and everything written back at exit (FormDestroy); the document services of
// IMainWindowServices and the menu state.
//
// Commands are entries of a fixed table (app/MenuState.h). A command is shown once a handler is
// installed for it (SetCommandHandler / SetButtonHandler): the units that own a command install
// its handler when the window is created (InstallSubsystemCommands); a command without a handler
// is not offered. Whether a shown command is enabled comes from ComputeMenuState at all times; a
// command that is triggered (menu, shortcut or button) runs only when the rules enable it now.

#include "appstate/MainWindowServices.h"
#include "app/MenuState.h"

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <string>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class TOpenGLView;
class TfrmAddSupport;

class TfrmMain : public QMainWindow, public IMainWindowServices {
    Q_OBJECT
public:
    // Builds the window and runs FormCreate: settings, default files, view state, the new
    // project. The services are installed (MainServices) and the window is `frmMain`.
    explicit TfrmMain(QWidget* parent = nullptr);
    // FormDestroy: writes everything back (settings last).
    ~TfrmMain() override;

    // ---- IMainWindowServices -----------------------------------------------------------------
    void RequestRedraw() override;
    void ZoomToBox(const CVec3& boxMin, const CVec3& boxMax) override;
    void MarkProjectChanged() override;
    void BackupScanForUndo() override;
    void DropUndoBackup() override;
    void UpdateMenuState(int mode) override;
    bool AskCncOutputFile(std::string& fileName) override;
    int RunPostProcessor(const std::string& fileName, int quiet) override;
    void UpdateSupports(CTriangleMesh* mesh) override;
    CTriangleMesh* CurrentScan() override;
    void ReplaceCurrentScan(CTriangleMesh* scan) override;

    // ---- Document --------------------------------------------------------------------------
    // Single-level undo of the last modify.
    void UndoLastModify();
    // Empties the document and loads the default records. Always 0.
    int NewProject();
    // True when the document may be discarded: nothing to save, No, or Yes and the save went
    // through. Cancel or a save that was cancelled or failed keeps the document (false).
    bool AskSaveChanges();
    // The layers drop-down of bLayers, from the present tool path.
    void BuildLayersMenu();
    void LayerViewThis(QAction* item);
    // File "New" (after AskSaveChanges); Machining "Delete tool path".
    void mnuFileNewClick();
    void bDeleteToolPathClick();

    // ---- Start, files, close -----------------------------------------------------------------
    // The first activation opens the command-line file; later activations do nothing.
    void FormActivate();
    // The arguments the first activation reads (default: the program's arguments after its name).
    void SetCommandLine(const QStringList& args) { m_commandLine = args; }
    // Opens the first of the dropped files; ignored while the File menu is disabled.
    void WMDropFiles(const QStringList& files);
    // A project file opens, a scan file of a known type is imported; anything else is refused
    // with "File type not supported" and leaves the document as it was. With askSave a changed
    // project is offered for saving first. 0 opened.
    int OpenDocumentFile(const std::string& name, bool askSave);
    // The close prompt: true when the window may close.
    bool FormClose();
    // File "Exit": the close prompt, then the window closes unless it was refused.
    void mnyFileExitClick();
    // Key preview: ESC sets AbortRequested; Ctrl+D puts the window at 0, 0 with 1200 x 750.
    void FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // The application became active or the window was restored: the next paint redraws.
    void AppActivate();

    // ---- Busy cursor, memory, help -------------------------------------------------------------
    void StartBusyCursor();
    void StopBusyCursor();
    void timHammerTimer();
    int HammerFrame() const { return m_hammerFrame; }
    void timMemoryTimer();
    void mnuHelpClick();
    void mnuHelpOnClick();

    // ---- Commands ------------------------------------------------------------------------------
    // Installs the handler of a menu item (and of the tool buttons that run the same command)
    // and shows it. An empty handler hides it again.
    void SetCommandHandler(MainCommand c, std::function<void()> handler);
    // The same for a tool button that runs a command of its own.
    void SetButtonHandler(MainButton b, std::function<void()> handler);
    QAction* CommandAction(MainCommand c) const { return m_commands[static_cast<int>(c)]; }
    QAction* ButtonAction(MainButton b) const { return m_buttons[static_cast<int>(b)]; }
    QMenu* MenuOf(MainMenu m) const { return m_menus[static_cast<int>(m)]; }
    QMenu* LayersMenu() const { return m_popLayers; }
    QToolBar* ToolBar() const { return m_toolBar; }
    // The current menu mode and the inputs of the rules as they are now.
    int MenuMode() const { return m_menuMode; }
    MenuInputs CurrentMenuInputs() const;
    // Applies ComputeMenuState(CurrentMenuInputs()) to every menu, item and button.
    void RefreshCommandState();
    // Runs a command as its menu item or shortcut does: only when it is shown and enabled now.
    bool RunCommand(MainCommand c);
    bool RunButton(MainButton b);

    // The timers of the window.
    QTimer timMouseWheel, timMemory, timAfterResize, timHammer, timRadThread;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void BuildMenus();
    void BuildToolBar();
    void InstallOwnCommands();
    // Modify › "Add support...": the support dialog, the scan shown alone while it is open.
    void mnuModifyAddSupportClick();
    void UpdateCommandVisibility();
    void SetViewModeButton();
    // The window manager's frame (title bar and borders) is known only once it has framed the
    // window, and the place a maximised window returns to is the window manager's: the frame is
    // fitted onto the screen (KeepWindowOnScreen) when it comes or changes, and when the window
    // is back in its normal place. placeChanged: the window's place or size has changed.
    void FitFramedWindow(bool placeChanged);
    // The window manager has changed the window's state (or said which it gave the window).
    void WindowManagerStateChanged();
    // Ctrl+D: the whole frame 1200 x 750 at the top-left corner of the screen, or as large as the
    // available area has room for.
    void PlaceAtTopLeftCorner();

    std::array<QMenu*, MainMenuCount> m_menus{};
    std::array<QAction*, MainCommandCount> m_commands{};
    std::array<std::function<void()>, MainCommandCount> m_commandHandlers{};
    std::array<QAction*, MainButtonCount> m_buttons{};
    std::array<std::function<void()>, MainButtonCount> m_buttonHandlers{};
    QToolBar* m_toolBar = nullptr;
    QMenu* m_popLayers = nullptr;
    QMenu* m_popViewAlong = nullptr;
    TOpenGLView* m_view = nullptr;
    TfrmAddSupport* m_frmAddSupport = nullptr; // a child window of the main window
    QStringList m_commandLine;
    int m_menuMode = 0;
    bool m_firstActivation = true;
    QMargins m_frameMargins;        // of the normal window, as last seen (none before it is framed)
    bool m_fitWhenRestored = false; // made normal: fit once the window manager has placed it so
    bool m_cornerWhenNormal = false; // Ctrl+D on a maximised window: placed again once it is normal
    bool m_destroyed = false;
    bool m_busyCursor = false;
    int m_hammerFrame = 0;
    const QEvent* m_lastKeyEvent = nullptr;
    QPointer<QWidget> m_lastKeyWidget;
    IMainWindowServices* m_previousServices = nullptr;
};

// The main window while it exists, else nullptr.
extern TfrmMain* frmMain;

// Caption := application title + " [" + project file + "]", then the pending messages are
// dispatched. Nothing without a main window.
void UpdateMainCaption();
// The busy cursor of the main window (the calculation driver).
void StartBusyCursor();
void StopBusyCursor();
