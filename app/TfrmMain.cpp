#include "app/TfrmMain.h"

#include "app/Calculationdriver.h"
#include "appstate/Camera.h"
#include "app/Document.h"
#include "app/QtUserInterface.h"
#include "app/Resinterface.h"
#include "app/SceneDrawing.h"
#include "app/SubsystemCommands.h"
#include "app/TOpenGLView.h"
#include "app/Toolbarpictures.h"
#include "appstate/VIEW.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/CUserInterface.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Progressbar.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathepath.h"
#include "lathe/Pathlib.h"
#include "lathe/ui/TfrmAddSupport.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"
#include "scan/Delauney/Delauney2D.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <cstdio>

TfrmMain* frmMain = nullptr;

namespace {

// Status-bar panels: 0 free memory, 1-3 X, Y, Z under the mouse, 4 progress bar, 5 texts. The
// texts are shown whole: panels 0 to 3 as wide as their texts (none while empty), the bar's panel
// 120 pixels while an operation shows its progress (none while idle), and the hint and progress
// texts get the rest, ending in "…" with the whole text as tooltip when even that is too short.
const std::vector<StatusPanelSpec> Panels = {
    {StatusPanelSpec::Text, 0}, {StatusPanelSpec::Text, 0}, {StatusPanelSpec::Text, 0},
    {StatusPanelSpec::Text, 0}, {StatusPanelSpec::Progress, 120}, {StatusPanelSpec::Rest, 0}};
constexpr int HintPanel = 5;

// The hint panel; the texts are shown before the work they announce begins.
void ShowHint(const char* text)
{
    UI().SetPanelText(HintPanel, text);
    UI().DispatchPending();
}
void ClearHint()
{
    UI().SetPanelText(HintPanel, "");
    UI().DispatchPending();
}

struct CommandInfo {
    const char* caption;
    const char* shortcut;
};
// Captions and shortcuts of the menu items, in MainCommand order. "&" marks the letter that picks
// the item from the keyboard (unique within its menu), "&&" shows one "&".
constexpr CommandInfo CommandTable[MainCommandCount] = {
    {"&New", ""}, {"&Open...", "Ctrl+O"}, {"&Reopen", ""}, {"&Save", "Ctrl+S"}, {"Save &As...", ""},
    {"&Import scan...", ""}, {"Ex&port scan...", ""}, {"&Wrap Relief on a cylinder...", ""},
    {"&Edit PP-file...", ""}, {"E&xit", ""},
    {"Go to &last View", "Ctrl+L"}, {"&Zoom All", "Ctrl+A"}, {"Zoom &Window", "Ctrl+W"},
    {"&Scan and Tool path", "F2"}, {"&Only Scan", "F3"}, {"Only &Tool path", "F4"},
    {"Points &in Tool path", ""}, {"&Points", "F5"}, {"O&utline", "F6"}, {"S&haded", "F7"},
    {"S&ettings...", ""},
    {"&Post processor setup...", ""}, {"&Settings...", ""},
    {"&Undo last modify", "Ctrl+Z"}, {"&Smooth...", ""}, {"&Decimate...", ""}, {"&Crop...", ""},
    {"&Move, rotate && Scale...", ""}, {"Mirror around &Z", ""}, {"&Add support...", ""},
    {"&Tool Parameter Setup...", "Ctrl+T"}, {"Machining &Strategy Setup...", "Ctrl+M"},
    {"&Calculate tool path", ""}, {"&Delete tool path", ""},
    {"&Help on KivoLathe", "F1"}, {"&About KivoLathe", ""},
};
// The menus of the menu bar, in MainMenu order, with their Alt letters.
constexpr const char* MenuCaptions[MainMenuCount] = {"&File", "&View", "&Options", "&Modify", "M&achining", "&Help"};
// Object names of the menus.
constexpr const char* MenuNames[MainMenuCount] = {"mnuFile", "mnuView", "mnuOptions", "mnuModify", "mnuMachining", "mnuHelp"};

struct ButtonInfo {
    const char* hint;
    ToolPicture picture;
    int command; // MainCommand the button shares, or -1
};
constexpr int NoCommand = -1;
using P = ToolPicture;
constexpr ButtonInfo ButtonTable[MainButtonCount] = {
    {"Open Lathe Project...", P::Open, static_cast<int>(MainCommand::FileOpen)},
    {"Save Lathe Project", P::Save, static_cast<int>(MainCommand::FileSave)},
    {"Import scan...", P::Import, static_cast<int>(MainCommand::FileImport)},
    {"Export scan...", P::Export, static_cast<int>(MainCommand::FileExport)},
    {"Show Properties of scan", P::Properties, NoCommand},
    {"", P::Pan, NoCommand},
    {"", P::Rotate, NoCommand},
    {"Zoom (mouse wheel)", P::Zoom, NoCommand},
    {"Zoom all (Ctrl+A)", P::ZoomAll, static_cast<int>(MainCommand::ViewZoomAll)},
    {"Zoom window (Ctrl+W)", P::ZoomWindow, static_cast<int>(MainCommand::ViewZoomWindow)},
    {"View along...", P::ViewAlong, NoCommand},
    {"Go to last View (Ctrl+L)", P::LastView, static_cast<int>(MainCommand::ViewLastView)},
    {"", P::Perspective, NoCommand},
    {"Spin view - ESC to stop", P::Spin, NoCommand},
    {"Measure distance between two points in 3D", P::Measure, NoCommand},
    {"Change Colors", P::Colors, NoCommand},
    {"Undo last Modify (Ctrl+Z)", P::Undo, static_cast<int>(MainCommand::ModifyUndo)},
    {"Move, Rotate or Size the Scan", P::MoveRotate, static_cast<int>(MainCommand::ModifyMove)},
    {"Tool Parameter Setup (Ctrl+T)", P::Tool, static_cast<int>(MainCommand::MachTool)},
    {"Milling Strategy Setup (Ctrl+M)", P::Strategy, static_cast<int>(MainCommand::MachStrategy)},
    {"Calculate tool path", P::Calculate, static_cast<int>(MainCommand::MachCalculate)},
    {"Show layers one by one", P::Layers, NoCommand},
    {"Delete tool path", P::DeleteToolPath, static_cast<int>(MainCommand::MachDeleteToolPath)},
};

void ToolPathButtonChanged(bool)
{
    if (frmMain)
        frmMain->RefreshCommandState();
}

// The nine preset views of the "View along..." drop-down.
struct PresetView {
    const char* caption;
    int code; // ViewAlongAxis code, or 0 with a direction below
    int kind; // 0 axis, 1 ISO, 2 -ISO, 3 lathe
};
constexpr PresetView Presets[] = {
    {"View along -X", VIEW_ALONG_XN, 0}, {"View along +X", VIEW_ALONG_XP, 0},
    {"View along -Y", VIEW_ALONG_YN, 0}, {"View along +Y", VIEW_ALONG_YP, 0},
    {"View along -Z", VIEW_ALONG_ZN, 0}, {"View along +Z", VIEW_ALONG_ZP, 0},
    {"View ISO", 0, 1}, {"View -ISO", 0, 2}, {"Lathe View", 0, 3},
};

} // namespace

// ================================================================================================
// Construction, start-up and exit

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    frmMain = this;
    m_previousServices = InstallMainServices(this);
    const QStringList args = QCoreApplication::arguments();
    m_commandLine = args.mid(1);

    setObjectName("frmMain");
    setAcceptDrops(true);
    // The 3-D view fills the client area; it draws the document's scan.
    m_view = new TOpenGLView(this);
    m_view->setObjectName("View");
    m_view->setMinimumSize(64, 64);
    setCentralWidget(m_view);
    SetSceneSource([] {
        SCENE_CONTENT c;
        c.scan = ::CurrentScan;
        c.modifyDrawing = ModifyDrawing != 0;
        // The crop window's planes are added by InstallModifyCommands.
        return c;
    });
    connect(m_view, &TOpenGLView::SpinChanged, this, [this](bool) { RefreshCommandState(); });

    BuildMenus();
    BuildToolBar();
    // The status line in type a point smaller than the window's, as desktops set their status
    // lines, and without a size grip (the window's frame resizes it): an 800-pixel window then
    // shows the free memory, the three coordinates and a whole hint such as the decimation result
    // side by side.
    QFont statusFont = statusBar()->font();
    if (statusFont.pointSizeF() > 7.0)
        statusFont.setPointSizeF(statusFont.pointSizeF() - 1.0);
    else if (statusFont.pixelSize() > 9)
        statusFont.setPixelSize(statusFont.pixelSize() - 1);
    statusBar()->setFont(statusFont);
    statusBar()->setSizeGripEnabled(false);
    CreateStatusPanels(statusBar(), Panels);

    timMouseWheel.setInterval(300);
    timMemory.setInterval(3000);
    timAfterResize.setInterval(300);
    timHammer.setInterval(100);
    timRadThread.setInterval(1000);
    for (QTimer* t : {&timMouseWheel, &timMemory, &timAfterResize, &timHammer, &timRadThread})
        t->setParent(this);
    connect(&timMemory, &QTimer::timeout, this, &TfrmMain::timMemoryTimer);
    connect(&timHammer, &QTimer::timeout, this, &TfrmMain::timHammerTimer);
    // The full redraw after a resize is the view's own (TOpenGLView::AfterResizeDelay), so
    // timAfterResize stays idle; timMouseWheel (end of a wheel zoom) and timRadThread (polling the calculation jobs) are
    // connected by the mouse navigation and the calculation driver.

    qApp->installEventFilter(this); // key preview
    InstallOwnCommands();
    InstallSubsystemCommands(*this);
    FormCreate();
    timMemory.start();
}

TfrmMain::~TfrmMain()
{
    qApp->removeEventFilter(this);
    FormDestroy();
    SetToolPathButtonHook(nullptr);
    PlanarGeometry::DelauneyShowShaded = nullptr;
    InstallMainServices(m_previousServices);
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::FormCreate()
{
    RegLoad();
    InitToolPathStore();
    LoadDefaultMachine();
    LoadDefaultPostOptions();
    LoadSupportSettings();
    if (Hooks().LoadRecentFiles)
        Hooks().LoadRecentFiles();
    ClearLayerIndex();
    LPJ.ProjectFolder = RegGet(RegKeys::Dir);
    LPJ.ProjectFile.clear();
    LPJ.Changed = 0;
    ModifyDrawing = 0;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive)
            AppActivate();
    });
    MetricUnits = RegGet(RegKeys::Metric);
    UndoEnabled = RegGet(RegKeys::Undo) ? 1 : 0;

    InitOpenGL(this, m_view, DefaultViewFileName); // view-state file and the window's place

    AttachProgressBar(statusBar(), 4, false, true);
    UI().SetProgressVisible(false); // nothing runs yet: the bar and its panel take no room
    SetToolPathButtonHook(&ToolPathButtonChanged);
    // A freshly triangulated scan is shown shaded.
    PlanarGeometry::DelauneyShowShaded = [] { View.DisplayMode = 4; };
    LoadCursors();
    LoadHammerCursors();

    // The projection button shows the projection read from the view-state file.
    View.Perspective = View.Perspective ? 0 : 1;
    ToggleViewProjection();
    SetViewModeButton();

    ZoomToStartBox();
    UpdateMenuState(0);
    ApplicationTitle = ProgramTitleWithVersion();
    if (QIcon* icon = LoadIconResource("KIVO_ICON_32X32")) {
        QApplication::setWindowIcon(*icon);
        setWindowIcon(*icon);
        delete icon;
    }
    UpdateMainCaption();
    NewProject();
}

void TfrmMain::FormDestroy()
{
    if (m_destroyed)
        return;
    ReplaceCurrentScan(nullptr);
    DropUndoBackup();
    RegSet(RegKeys::Metric, MetricUnits);
    RegSet(RegKeys::Dir, LPJ.ProjectFolder);
    FreeProgressBar();
    FreeToolPathStore();
    SaveDefaultMachine();

    CloseOpenGL(); // the window's place into the view state, then the view-state file (a failure is shown)

    SaveDefaultPostOptions();
    SaveSupportSettings();
    if (Hooks().SaveRecentFiles)
        Hooks().SaveRecentFiles();
    FreeLayerIndex();
    RegSave();
    m_destroyed = true;
}

void UpdateMainCaption()
{
    if (!frmMain)
        return;
    frmMain->setWindowTitle(QString::fromStdString(ApplicationTitle + " [" + LPJ.ProjectFile + "]"));
    UI().DispatchPending();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_firstActivation) {
        // The place and size of the view-state file, onto this screen; once the window manager
        // has put its frame around the window, its frame is fitted as well (FitFramedWindow).
        KeepWindowOnScreen(this);
        // The first activation runs once the window is up and the event loop has it.
        QTimer::singleShot(0, this, &TfrmMain::FormActivate);
    }
}

void TfrmMain::FormActivate()
{
    if (!m_firstActivation)
        return;
    m_firstActivation = false;
    KeepWindowOnScreen(this);
    RequestRedraw();
    UpdateMainCaption();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    UI().DispatchPending();
    if (m_commandLine.isEmpty())
        return;
    // A name with blanks that the shell split into several arguments is joined back.
    const std::string name = ResolveFileName(m_commandLine.join(' ').toStdString());
    OpenDocumentFile(name, false); // reports its own errors
}

void TfrmMain::AppActivate() { View.RedrawRequest = 1; }

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        auto* e = static_cast<QWindowStateChangeEvent*>(event);
        if ((e->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
            AppActivate();
        const Qt::WindowStates large = Qt::WindowMaximized | Qt::WindowFullScreen;
        if ((e->oldState() & large) && !(windowState() & (large | Qt::WindowMinimized))) {
            // Made normal: the window manager puts the window back where it was before (for a
            // window that started maximised, where it was placed before its frame was known).
            // Asked for by the program, that place follows; reported by the window manager, the
            // window has it already unless its frame still fills the screen.
            if (!event->spontaneous() || WindowFrameFillsScreen(this))
                m_fitWhenRestored = true;
            else
                KeepWindowOnScreen(this);
        }
    }
}

void TfrmMain::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    FitFramedWindow(true);
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FitFramedWindow(true);
}

void TfrmMain::FitFramedWindow(bool placeChanged)
{
    if (LeftToWindowManager(this))
        return; // the window manager's to place
    // The frame as the window manager draws it around the window in its normal state: none
    // before it has framed the window (and none without a window manager). When it comes or
    // changes (a maximised window's frame may be narrower), the frame is fitted again; a move or
    // a size of the user's keeps the frame and is left alone.
    const QMargins margins = WindowFrameMargins(this);
    const bool framedAnew = margins != m_frameMargins;
    m_frameMargins = margins;
    const bool restored = m_fitWhenRestored && placeChanged;
    if (restored)
        m_fitWhenRestored = false;
    if (framedAnew || restored)
        KeepWindowOnScreen(this); // a place and size that fit with the frame stay as they are
}

void TfrmMain::WindowManagerStateChanged()
{
    // A report may be late: one of the window manager's maximising comes after Ctrl+D when Ctrl+D
    // followed the maximising at once, and the one of its making the window normal follows.
    if (LeftToWindowManager(this))
        return;
    // The window manager has made the window normal and drawn its normal frame around it, which
    // may leave the window where it was: its place and size as the program asked for them before
    // (Ctrl+D), or the frame fitted onto the screen.
    if (m_cornerWhenNormal) {
        m_cornerWhenNormal = false;
        m_frameMargins = WindowFrameMargins(this);
        PlaceAtTopLeftCorner();
    } else {
        FitFramedWindow(false);
        KeepWindowOnScreen(this); // a place and size that fit stay exactly as they are
    }
}

void TfrmMain::PlaceAtTopLeftCorner()
{
    // A screen smaller than that gets the window as large as it has room for.
    PlaceWindowFrame(this, QRect(0, 0, 1200, 750));
}

// ================================================================================================
// Files dropped or named on the command line; closing

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    // Opened after the drop has finished, so no dialog runs inside the drag-and-drop.
    QTimer::singleShot(0, this, [this, files] { WMDropFiles(files); });
}

void TfrmMain::WMDropFiles(const QStringList& files)
{
    if (!ComputeMenuState(CurrentMenuInputs()).Menu(MainMenu::File))
        return; // busy, or a modify window holds the document
    if (files.isEmpty())
        return;
    OpenDocumentFile(files.front().toStdString(), true);
}

int TfrmMain::OpenDocumentFile(const std::string& name, bool askSave)
{
    DocumentHooks& h = Hooks();
    const bool project = HasExtension(name, "LPJ");
    const bool known = project ? bool(h.LoadProject) : (ImportTypeByExtension(name) != 0 && h.ImportScanFile);
    if (!known)
        return ErrorMessage("File type not supported"); // the document stays as it is
    if (askSave && !AskSaveChanges())
        return 1;
    return project ? h.LoadProject(name) : h.ImportScanFile(name, 6);
}

bool TfrmMain::FormClose()
{
    if (!ComputeMenuState(CurrentMenuInputs()).Menu(MainMenu::File))
        return false;
    if (!::CurrentScan || !LPJ.Changed)
        return true;
    const int r = UI().MessageBox("Lathe Project has changed", "Save Lathe project changes before closing?",
                                  MsgIcon::Warning, MsgButtons::YesNoCancel);
    if (r == mrNo)
        return true;
    if (r == mrYes)
        return Hooks().SaveProject && Hooks().SaveProject() == 0; // only a saved project lets go
    return false;
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    if (FormClose())
        event->accept();
    else
        event->ignore();
}

void TfrmMain::mnyFileExitClick() { close(); }

// ================================================================================================
// Key preview, busy cursor, memory, help

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle())
        FitFramedWindow(false); // mapped, framed by the window manager when there is one
    // The window manager's word on the state it gave the window (the widget hears of it only
    // where its own state changes), acted on once the widget has taken the state over.
    if (event->type() == QEvent::WindowStateChange && event->spontaneous() && watched == windowHandle())
        QMetaObject::invokeMethod(this, &TfrmMain::WindowManagerStateChanged, Qt::QueuedConnection);
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->window() == this) {
            // A key the receiver leaves is offered to its parents as the same event: the preview
            // sees it once.
            const bool propagated = event == m_lastKeyEvent && m_lastKeyWidget && m_lastKeyWidget != w &&
                                    w->isAncestorOf(m_lastKeyWidget);
            m_lastKeyEvent = event;
            m_lastKeyWidget = w;
            auto* k = static_cast<QKeyEvent*>(event);
            // This filter runs before the pump's own (it was installed later): while a long
            // operation pumps, every key but ESC is left for the pump to swallow.
            const bool swallowed = QtUserInterface::InsidePump() && k->key() != Qt::Key_Escape;
            if (!propagated && !swallowed)
                FormKeyDown(k->key(), k->modifiers());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (key == Qt::Key_Escape) {
        AbortRequested = 1;
        if (m_view)
            m_view->StopSpin();
        return;
    }
    if ((modifiers & Qt::ControlModifier) && key == Qt::Key_D) {
        const bool large = LeftToWindowManager(this);
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
        // Until the window manager has made a maximised window normal, the window has the frame
        // of its maximised state (or none, without a window manager): placed now with that frame,
        // it is placed once more with its normal frame when the window manager says it is normal.
        m_cornerWhenNormal = large;
        PlaceAtTopLeftCorner();
        RequestRedraw();
    }
}

void TfrmMain::StartBusyCursor()
{
    timHammer.setInterval(100);
    timHammer.start();
    UI().DispatchPending();
}

void TfrmMain::StopBusyCursor()
{
    timHammer.stop();
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    m_busyCursor = false;
}

void TfrmMain::timHammerTimer()
{
    const QCursor c = SlotCursor(crHammer1 + m_hammerFrame);
    if (m_busyCursor)
        QGuiApplication::changeOverrideCursor(c);
    else
        QGuiApplication::setOverrideCursor(c);
    m_busyCursor = true;
    m_hammerFrame = (m_hammerFrame + 1) % HammerFrames;
}

void StartBusyCursor()
{
    if (frmMain)
        frmMain->StartBusyCursor();
}
void StopBusyCursor()
{
    if (frmMain)
        frmMain->StopBusyCursor();
}

void TfrmMain::timMemoryTimer()
{
    int percent = 0, megabytes = 0;
    GetMemoryStatus(percent, megabytes);
    UI().SetPanelText(0, std::to_string(megabytes) + "MB (" + std::to_string(percent) + "%) free");
}

void TfrmMain::mnuHelpClick()
{
    CommandAction(MainCommand::HelpOn)->setText("&Help on KivoLathe");
    CommandAction(MainCommand::HelpAbout)->setText("&About KivoLathe");
}

void TfrmMain::mnuHelpOnClick() { OpenHelpFile("HelpOnKivoLathe.pdf", ProgramFolder().c_str()); }

// ================================================================================================
// Document services

void TfrmMain::RequestRedraw() { ::RequestRedraw(); }

void TfrmMain::ZoomToBox(const CVec3& boxMin, const CVec3& boxMax) { ::ZoomToBox(boxMin, boxMax); }

CTriangleMesh* TfrmMain::CurrentScan() { return ::CurrentScan; }

void TfrmMain::ReplaceCurrentScan(CTriangleMesh* scan) { ::ReplaceCurrentScan(scan); }

void TfrmMain::UpdateSupports(CTriangleMesh* mesh)
{
    ::UpdateSupports(mesh);
}

bool TfrmMain::AskCncOutputFile(std::string& fileName) { return AskCncOutputFileName(fileName); }

int TfrmMain::RunPostProcessor(const std::string& fileName, int quiet) { return RunNcPostProcessor(fileName, quiet); }

void TfrmMain::MarkProjectChanged()
{
    ClearToolPath();
    LPJ.Changed = 1;
    BuildLayersMenu();
    if (::CurrentScan)
        BuildToolPath(*::CurrentScan, Strategy, CncRecord, ToolPath);
    RefreshCommandState();
}

void TfrmMain::BackupScanForUndo()
{
    if (!::CurrentScan || !UndoEnabled)
        return;
    DropUndoBackup();
    ShowHint("Backing up scan...");
    UndoScan = ::CurrentScan->Clone();
    if (!UndoScan)
        ReportOutOfMemory("BackupScanForUndo");
    ClearHint();
    RefreshCommandState();
}

void TfrmMain::DropUndoBackup()
{
    delete UndoScan;
    UndoScan = nullptr;
    RefreshCommandState();
}

void TfrmMain::UndoLastModify()
{
    if (!HasUndoBackup())
        return;
    std::swap(::CurrentScan, UndoScan);
    UpdateMenuState(0);
    View.PickingEnabled = 1;
    ::CurrentScan->UpdateTriangleList();
    ::CurrentScan->UpdateDerivedData();
    InitialFaceCount = ::CurrentScan->FaceCount();
    UpdateSupports(::CurrentScan);
    DropUndoBackup(); // the scan from before the undo
    MarkProjectChanged();
    RequestRedraw();
}

int TfrmMain::NewProject()
{
    LPJ.ProjectFile.clear();
    UpdateMainCaption();
    DropUndoBackup();
    CncRecord.ReloadDefault();
    LoadDefaultMachine();
    LoadDefaultStrategy();
    LoadDefaultPostOptions();
    ReplaceCurrentScan(nullptr);
    MarkProjectChanged();
    LPJ.Changed = 0;
    UpdateMenuState(0);
    RequestRedraw();
    RequestRedraw();
    if (Hooks().SaveRecentFiles)
        Hooks().SaveRecentFiles();
    if (Hooks().LoadRecentFiles)
        Hooks().LoadRecentFiles();
    return 0;
}

bool TfrmMain::AskSaveChanges()
{
    if (!::CurrentScan || !LPJ.Changed)
        return true;
    const int r = UI().MessageBox("Project has changed", "Save Lathe project changes first?", MsgIcon::Warning,
                                  MsgButtons::YesNoCancel);
    if (r == mrNo)
        return true;
    if (r == mrYes)
        return Hooks().SaveProject && Hooks().SaveProject() == 0; // a failed save keeps the document
    return false;
}

void TfrmMain::mnuFileNewClick()
{
    if (AskSaveChanges())
        NewProject();
}

void TfrmMain::bDeleteToolPathClick()
{
    if (!::CurrentScan)
        return;
    MarkProjectChanged();
    UpdateMenuState(0);
    RequestRedraw();
}

void TfrmMain::BuildLayersMenu()
{
    const bool layered = IsToolPathPresent() && Strategy.layers && !Strategy.firstSectionOnly;
    ClearLayerIndex();
    m_popLayers->clear();
    RefreshCommandState();
    if (!layered)
        return;
    BuildLayerIndex(ToolPath);
    const int n = LayerCount();
    auto add = [this](const QString& caption, int tag) {
        QAction* a = m_popLayers->addAction(caption);
        a->setCheckable(true);
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, a] { LayerViewThis(a); });
        return a;
    };
    add("Show all Layers", -1)->setChecked(true);
    for (int i = 0; i < n; ++i)
        add(QString("Show Layer %1").arg(i + 1), i);
    SetShownLayer(-1);
}

void TfrmMain::LayerViewThis(QAction* item)
{
    for (QAction* a : m_popLayers->actions())
        a->setChecked(false);
    item->setChecked(true);
    SetShownLayer(item->data().toInt());
    RequestRedraw();
}

// ================================================================================================
// Menu state

MenuInputs TfrmMain::CurrentMenuInputs() const
{
    MenuInputs in;
    in.mode = m_menuMode;
    in.scan = ::CurrentScan != nullptr;
    in.changed = LPJ.Changed != 0;
    in.path = IsToolPathPresent();
    in.layered = Strategy.layers && !Strategy.firstSectionOnly;
    in.undoBackup = HasUndoBackup();
    in.spinning = m_view && m_view->IsSpinning();
    return in;
}

void TfrmMain::UpdateMenuState(int mode)
{
    m_menuMode = mode;
    RefreshCommandState();
}

void TfrmMain::RefreshCommandState()
{
    if (m_destroyed || !m_popLayers)
        return;
    const MenuState s = ComputeMenuState(CurrentMenuInputs());
    for (int i = 0; i < MainMenuCount; ++i)
        m_menus[i]->menuAction()->setEnabled(s.menu[i]);
    for (int i = 0; i < MainCommandCount; ++i)
        m_commands[i]->setEnabled(s.command[i]);
    for (int i = 0; i < MainButtonCount; ++i)
        m_buttons[i]->setEnabled(s.button[i]);
    MouseViewAllowed = s.mouseViewAllowed ? 1 : 0;
}

bool TfrmMain::RunCommand(MainCommand c)
{
    const int i = static_cast<int>(c);
    if (!m_commandHandlers[i] || !ComputeMenuState(CurrentMenuInputs()).command[i])
        return false;
    m_commandHandlers[i]();
    return true;
}

bool TfrmMain::RunButton(MainButton b)
{
    const int i = static_cast<int>(b);
    const int c = ButtonTable[i].command;
    const std::function<void()>& h = c == NoCommand ? m_buttonHandlers[i] : m_commandHandlers[c];
    if (!h || !ComputeMenuState(CurrentMenuInputs()).button[i])
        return false;
    h();
    return true;
}

void TfrmMain::SetCommandHandler(MainCommand c, std::function<void()> handler)
{
    m_commandHandlers[static_cast<int>(c)] = std::move(handler);
    UpdateCommandVisibility();
}

void TfrmMain::SetButtonHandler(MainButton b, std::function<void()> handler)
{
    m_buttonHandlers[static_cast<int>(b)] = std::move(handler);
    UpdateCommandVisibility();
}

void TfrmMain::UpdateCommandVisibility()
{
    for (int m = 0; m < MainMenuCount; ++m) {
        bool any = false;
        for (int i = 0; i < MainCommandCount; ++i) {
            if (static_cast<int>(MenuOfCommand(static_cast<MainCommand>(i))) != m)
                continue;
            const bool shown = bool(m_commandHandlers[i]);
            m_commands[i]->setVisible(shown);
            any = any || shown;
        }
        m_menus[m]->menuAction()->setVisible(any);
    }
    for (int i = 0; i < MainButtonCount; ++i) {
        const int c = ButtonTable[i].command;
        m_buttons[i]->setVisible(c == NoCommand ? bool(m_buttonHandlers[i]) : bool(m_commandHandlers[c]));
    }
}

// ================================================================================================
// Building the menus and the tool bar

void TfrmMain::BuildMenus()
{
    for (int m = 0; m < MainMenuCount; ++m) {
        m_menus[m] = menuBar()->addMenu(MenuCaptions[m]);
        m_menus[m]->setObjectName(MenuNames[m]);
    }
    for (int i = 0; i < MainCommandCount; ++i) {
        const auto c = static_cast<MainCommand>(i);
        QMenu* menu = MenuOf(MenuOfCommand(c));
        QAction* a;
        if (c == MainCommand::FileReopen) {
            a = menu->addMenu(new QMenu(CommandTable[i].caption, menu));
        } else {
            if (c == MainCommand::FileExit)
                menu->addSeparator();
            a = menu->addAction(CommandTable[i].caption);
            connect(a, &QAction::triggered, this, [this, c] { RunCommand(c); });
        }
        if (*CommandTable[i].shortcut) {
            a->setShortcut(QKeySequence(CommandTable[i].shortcut));
            a->setShortcutContext(Qt::WindowShortcut);
            addAction(a); // the shortcut works while the menu bar is closed
        }
        m_commands[i] = a;
    }
    // What the menus show when they open.
    connect(MenuOf(MainMenu::File), &QMenu::aboutToShow, this, [this] {
        const std::string ext = PostOptions.extension;
        CommandAction(MainCommand::FileEditPP)
            ->setText(QString::fromStdString("&Edit " + ext + " file..."));
        RefreshCommandState();
    });
    connect(MenuOf(MainMenu::Modify), &QMenu::aboutToShow, this, [this] {
        View.ShowScan = 1;
        RefreshCommandState();
    });
    connect(MenuOf(MainMenu::Machining), &QMenu::aboutToShow, this, &TfrmMain::RefreshCommandState);
    connect(MenuOf(MainMenu::Help), &QMenu::aboutToShow, this, &TfrmMain::mnuHelpClick);
    connect(MenuOf(MainMenu::View), &QMenu::aboutToShow, this, [this] {
        auto check = [this](MainCommand c, bool on) {
            CommandAction(c)->setCheckable(true);
            CommandAction(c)->setChecked(on);
        };
        check(MainCommand::ViewAll, View.ShowScan && View.ShowPath);
        check(MainCommand::ViewScan, View.ShowScan && !View.ShowPath);
        check(MainCommand::ViewToolpath, View.ShowPath && !View.ShowScan);
        check(MainCommand::ViewToolPathPoints, View.ShowPathPoints != 0);
        check(MainCommand::ViewPoints, View.DisplayMode == VIEW_POINTS);
        check(MainCommand::ViewOutline, View.DisplayMode == VIEW_OUTLINE);
        check(MainCommand::ViewShaded, View.DisplayMode == VIEW_SHADED);
        RefreshCommandState();
    });
    m_popLayers = new QMenu(this);
    m_popLayers->setObjectName("popLayers");
    m_popViewAlong = new QMenu(this);
    m_popViewAlong->setObjectName("popViewAlong");
}

void TfrmMain::BuildToolBar()
{
    m_toolBar = addToolBar("ToolBar");
    m_toolBar->setObjectName("ToolBar");
    m_toolBar->setMovable(false);
    m_toolBar->setIconSize(QSize(ToolPictureSize, ToolPictureSize));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly); // the hints say what a button does
    static const char* const names[MainButtonCount] = {
        "bOpen", "bSave", "bImport", "bExport", "bProperties", "bViewPan", "bViewRot", "bViewZoom",
        "bViewZoomAll", "bViewWindow", "bViewAlong", "bLastView", "bViewMode", "bSpin", "bMeasure",
        "bColors", "bUndo", "bMoveRotate", "bTool", "bMS", "bCalculate", "bLayers", "bDeleteToolPath"};
    for (int i = 0; i < MainButtonCount; ++i) {
        const auto b = static_cast<MainButton>(i);
        QAction* a = new QAction(ToolPictureIcon(ButtonTable[i].picture), QString::fromLatin1(ButtonTable[i].hint), this);
        a->setObjectName(names[i]);
        a->setToolTip(QString::fromLatin1(ButtonTable[i].hint));
        if (b == MainButton::bLayers || b == MainButton::bViewAlong) {
            a->setMenu(b == MainButton::bLayers ? m_popLayers : m_popViewAlong);
            m_toolBar->addAction(a);
            if (auto* tb = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(a)))
                tb->setPopupMode(QToolButton::InstantPopup);
        } else {
            m_toolBar->addAction(a);
            connect(a, &QAction::triggered, this, [this, b] { RunButton(b); });
        }
        if (auto* tb = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(a))) {
            tb->setFixedSize(31, 30);
            tb->setObjectName(names[i]);
        }
        m_buttons[i] = a;
        if (b == MainButton::bProperties || b == MainButton::bColors || b == MainButton::bMS)
            m_toolBar->addSeparator();
    }
}

void TfrmMain::SetViewModeButton()
{
    QAction* a = ButtonAction(MainButton::bViewMode);
    const QString hint = QString::fromLatin1(ProjectionButtonHint());
    a->setToolTip(hint);
    a->setText(hint);
    a->setIcon(ToolPictureIcon(View.Perspective ? ToolPicture::Perspective : ToolPicture::Parallel));
}

// The commands this window carries out itself. The other subsystems install theirs.
void TfrmMain::mnuModifyAddSupportClick()
{
    if (!m_frmAddSupport)
        m_frmAddSupport = new TfrmAddSupport(this);
    ModifyDrawing = 1;
    RequestRedraw();
    if (m_frmAddSupport->exec() == QDialog::Accepted)
        MarkProjectChanged();
    ModifyDrawing = 0;
    UpdateMenuState(0);
    RequestRedraw();
}

void TfrmMain::InstallOwnCommands()
{
    using C = MainCommand;
    SetCommandHandler(C::FileNew, [this] { mnuFileNewClick(); });
    SetCommandHandler(C::FileExit, [this] { mnyFileExitClick(); });
    SetCommandHandler(C::ModifyUndo, [this] { UndoLastModify(); });
    SetCommandHandler(C::MachDeleteToolPath, [this] { bDeleteToolPathClick(); });
    SetCommandHandler(C::HelpOn, [this] { mnuHelpOnClick(); });
    SetCommandHandler(C::ModifyAddSupport, [this] { mnuModifyAddSupportClick(); });

    // The view: camera and display switches.
    SetCommandHandler(C::ViewLastView, [this] {
        if (GoToLastView())
            SetViewModeButton(); // the restored view may have the other projection
    });
    SetCommandHandler(C::ViewZoomAll, [] { ZoomAll(); });
    auto show = [this](bool scan, bool path) {
        SetShowScanAndPath(scan, path);
        RequestRedraw();
    };
    SetCommandHandler(C::ViewAll, [show] { show(true, true); });
    SetCommandHandler(C::ViewScan, [show] { show(true, false); });
    SetCommandHandler(C::ViewToolpath, [show] { show(false, true); });
    SetCommandHandler(C::ViewToolPathPoints, [this] {
        ToggleShowPathPoints();
        RequestRedraw();
    });
    auto mode = [this](int32_t m) {
        SetScanDisplayMode(m, ::CurrentScan);
        RequestRedraw();
    };
    SetCommandHandler(C::ViewPoints, [mode] { mode(VIEW_POINTS); });
    SetCommandHandler(C::ViewOutline, [mode] { mode(VIEW_OUTLINE); });
    SetCommandHandler(C::ViewShaded, [mode] { mode(VIEW_SHADED); });

    SetButtonHandler(MainButton::bViewMode, [this] {
        ToggleViewProjection();
        SetViewModeButton();
    });
    SetButtonHandler(MainButton::bSpin, [this] { m_view->SpinClick(); });
    for (const PresetView& p : Presets) {
        QAction* a = m_popViewAlong->addAction(p.caption);
        connect(a, &QAction::triggered, this, [this, p] {
            if (!ComputeMenuState(CurrentMenuInputs()).Button(MainButton::bViewAlong))
                return;
            switch (p.kind) {
            case 0: ViewAlongAxis(p.code); break;
            case 1: ViewIso(); break;
            case 2: ViewIsoBack(); break;
            default: SetLatheView(); break;
            }
            RequestRedraw();
        });
    }
    SetButtonHandler(MainButton::bViewAlong, [] {});
    SetButtonHandler(MainButton::bLayers, [] {});
}
