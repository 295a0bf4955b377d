#include "app/Calculationdriver.h"

#include "app/Document.h"
#include "app/TfrmMain.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/CUserInterface.h"
#include "core/Debug.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Execute.h"
#include "core/Progressbar.h"
#include "core/Reg.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathelayer.h"
#include "lathe/Pathlib.h"
#include "lathe/ui/Multiprogressbar.h"
#include "post/Lathepostprocessor.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"
#include "post/ui/Postprocessorform.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

CCalculationDriver* g_driver = nullptr;

constexpr double HalfPi = 1.57079632679489661923;

// A text field of a record, read within its width.
template <std::size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Folder part of a path (without the final "/"); empty when it has none.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace

std::string NcOutputName(const std::string& chosen, const std::string& ext)
{
    // Only the file-name part can hold the extension: a "." in a folder name is not one.
    const std::size_t slash = chosen.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = chosen.find_last_of('.');
    std::string name = dot != std::string::npos && dot >= nameStart ? chosen.substr(0, dot) : chosen;
    if (name.empty())
        name = chosen;
    // An empty extension gives a name without one (no trailing ".").
    if (!ext.empty())
        name += "." + ext;
    return name;
}

std::string PostReportText(double seconds)
{
    std::string text;
    const int n = PostReportLines.count < 0 ? 0
                  : PostReportLines.count > T_REPORTLINES::MAX_LINES ? T_REPORTLINES::MAX_LINES
                                                                      : PostReportLines.count;
    for (int i = 0; i < n; ++i)
        text += PostReportLines.lines[i] + "\n";
    return text + "Calculation time " + FormatSeconds(seconds);
}

bool AskCncOutputFileName(std::string& fileName)
{
    const std::string ext = FieldText(PostOptions.extension);
    const std::string shown = ext.empty() ? "*" : ext;
    FileChoice choice;
    choice.save = true;
    choice.title = "Save Post processed tool path";
    choice.filter = "Post processed tool path (*." + shown + ")|*." + shown;
    choice.folder = NcFolder;
    choice.fileName = NcFileName;
    choice.defaultExt = ext;
    choice.overwritePrompt = false; // asked below, for the name the program is written under
    if (!UI().ChooseFile(choice))
        return true;
    const std::string name = NcOutputName(choice.fileName, ext);
    if (FileExists(name) &&
        UI().MessageBox("Confirm overwrite", "The file already exist.\nDo you want to replace it?", MsgIcon::Warning,
                        MsgButtons::OkCancel) != mrOk)
        return true;
    if (PostOptions.askComment) {
        std::string comment = FieldText(PostOptions.comment);
        const bool ok = UI().InputText("Insert Post processor comment", "Comment", comment);
        std::memset(PostOptions.comment, 0, sizeof PostOptions.comment);
        if (ok && !comment.empty())
            std::memcpy(PostOptions.comment, comment.data(),
                        std::min(comment.size(), sizeof PostOptions.comment - 1));
    }
    fileName = name;
    NcFileName = name;
    NcFolder = FolderOf(name);
    return false;
}

int RunNcPostProcessor(const std::string& fileName, int quiet)
{
    if (ToolPath.Empty())
        return 1;
    if (OpenNcProgram(::CurrentScan, Strategy, CncRecord, fileName) != 0)
        return 1;
    if (PostProcessToolPath(ToolPath) != 0)
        return 1;
    if (CloseNcProgram() != 0)
        return 1;
    if (quiet == 0)
        UI().MessageBox("Post processor report", PostReportText(DebugTimerElapsed(0)), MsgIcon::None,
                        MsgButtons::Ok);
    return 0;
}

// ================================================================================================

CCalculationDriver::CCalculationDriver(TfrmMain& window) : QObject(&window), m_window(window)
{
    setObjectName("CalculationDriver");
    connect(&m_window.timRadThread, &QTimer::timeout, this, &CCalculationDriver::timRadThreadTimer);
    m_jobWindow = new TfrmMultiProgressBars(&m_window);
    m_previousView = InstallJobProgressView(m_jobWindow);
    m_post = new TfrmPost(&m_window);
    g_driver = this;
}

CCalculationDriver::~CCalculationDriver()
{
    // Runs while the main window is being destroyed: its members (the timers) are gone, so
    // only what the driver owns is touched here.
    if (m_busy) {
        if (m_jobsRunning)
            AbortRadiusCompJobs();
        m_jobsRunning = false;
        FreeRadiusComp();
        EndLayering();
        m_busy = false;
    }
    InstallJobProgressView(m_previousView);
    delete m_jobWindow.data();
    delete m_post.data();
    if (g_driver == this)
        g_driver = nullptr;
}

CCalculationDriver* CalculationDriver() { return g_driver; }

void CCalculationDriver::bCalculateClick()
{
    if (m_busy || !::CurrentScan)
        return;
    if (::CurrentScan->VertexCount() == 0 || ::CurrentScan->FaceCount() == 0) {
        ErrorMessage("The scan holds no triangles, so there is no surface to calculate a tool path for.");
        return;
    }
    const bool fiveAxis = CncRecord.fiveAxisOutput != 0;
    if (fiveAxis && CncRecord.toolType == 'S' && MachineDef.sawCover != 0 && Strategy.direction == MS_ALONG_Z) {
        ErrorMessage("Not possible to Saw along Z with Saw Cover mounted!");
        return;
    }
    // A 5-axis machine with an A axis builds the raw path with the V range turned by -90
    // degrees; the strategy keeps the values it had.
    const bool aAxis = fiveAxis && MachineDef.tiltAxisKind == 0;
    const double vStart = Strategy.vStart, vEnd = Strategy.vEnd;
    if (aAxis) {
        Strategy.vStart = vStart - HalfPi;
        Strategy.vEnd = vEnd - HalfPi;
    }
    m_window.MarkProjectChanged();
    if (aAxis) {
        Strategy.vStart = vStart;
        Strategy.vEnd = vEnd;
    }
    m_window.RequestRedraw();
    // Without a raw path there is nothing to calculate: the path builder has said why, a
    // strategy without a pattern is said here. No NC program is asked for, so none is written
    // and the one on disk stays as it is.
    if (ToolPath.Empty()) {
        if (Strategy.direction > MS_SPIRAL)
            ErrorMessage("No tool path pattern is chosen in the machining strategy (along V, along Z or "
                         "spiral), so there is no tool path to calculate.");
        return;
    }
    if (m_window.AskCncOutputFile(NcFileName))
        return;

    // Busy: nothing changes the document under the compensation.
    m_busy = true;
    m_window.UpdateMenuState(1);
    StartBusyCursor();
    DebugTimerStart(0);
    if (::CurrentScan)
        ::CurrentScan->FreeRenderArrays(); // the memory goes to the calculation
    if (PrepareRadiusComp(::CurrentScan) != 0) {
        EndCalculation(1);
        m_window.RequestRedraw();
        return;
    }
    AbortRequested = 0;
    const int tasks = RegGetUseTask();
    if (tasks >= 2) {
        if (StartRadiusCompJobs(ToolPath) != 0) {
            EndCalculation(1);
            m_window.RequestRedraw();
            return;
        }
        m_jobsRunning = true;
        m_window.timRadThread.start();
        return; // the poll goes on from the message loop
    }
    if (RadiusCompSingleJob(ToolPath, 1) != 0) {
        EndCalculation(1);
        m_window.RequestRedraw();
        return;
    }
    FinishCalculation(0);
}

void CCalculationDriver::timRadThreadTimer()
{
    m_window.timRadThread.stop();
    if (!m_jobsRunning)
        return;
    bool esc = false;
    StepProgress(UpdateRadiusCompProgress(esc));
    if (AbortRequested || esc) {
        AbortRequested = 0;
        StopBusyCursor();
        const int r = UI().MessageBox("ESC was pressed", "   Do you want to abort calculations?   ", MsgIcon::Error,
                                      MsgButtons::YesNo);
        if (r == mrYes) {
            AbortRadiusCompJobs(); // waits for every job
            m_jobsRunning = false;
            EndCalculation(1);
            m_window.RequestRedraw();
            return;
        }
        StartBusyCursor();
    }
    if (!RadiusCompJobsFinished()) {
        m_window.timRadThread.start();
        return;
    }
    m_jobsRunning = false;
    if (RadiusCompJobsAllOk()) {
        ClearToolPath();
        if (ConcatenateRadiusCompJobs(ToolPath) != 0) {
            UI().MessageBox("ESC was pressed", "   Data reduction aborted   ", MsgIcon::Error, MsgButtons::Ok);
            EndCalculation(1);
            m_window.RequestRedraw();
            return;
        }
        FinishCalculation(0);
        return;
    }
    // Every job has ended, at least one not done: what the jobs met is shown with the join.
    ErrorMessage("Finished but not OK");
    AbortRadiusCompJobs();
    EndCalculation(1);
    m_window.RequestRedraw();
}

void CCalculationDriver::FinishCalculation(int failed)
{
    if (failed) {
        EndCalculation(1);
        m_window.RequestRedraw();
        return;
    }
    // Layering runs on the compensation of this calculation: before FreeRadiusComp.
    int r = 0;
    if (CncRecord.toolType == 'C') {
        r = BeginPlunging(::CurrentScan, Strategy, CncRecord);
        if (r == 0)
            r = PlungeToolPath(ToolPath);
    } else if (Strategy.layers) {
        r = BeginLayerMilling(::CurrentScan, Strategy, CncRecord);
        if (r == 0)
            r = LayerToolPath(ToolPath);
    } else if (Strategy.spiralLayers) {
        r = BeginLayerMilling(::CurrentScan, Strategy, CncRecord);
        if (r == 0)
            r = LayerFirstSection(ToolPath);
    }
    if (r == 0 && ToolPath.Size() == 0) {
        // Nothing lay deep enough to machine: said, rather than ending after the file choice
        // without a word.
        r = ErrorMessage("%s", CALC_MSG_EMPTY_PATH);
    }
    if (r != 0) {
        EndCalculation(1);
        m_window.RequestRedraw();
        return;
    }
    SetToolPathPresent();
    StopBusyCursor();
    if (m_window.RunPostProcessor(NcFileName, 0) != 0) {
        EndCalculation(1);
        m_window.RequestRedraw();
        return;
    }
    EndCalculation(0);
    m_window.BuildLayersMenu();
    LPJ.Changed = 1;
    m_window.UpdateMenuState(0);
    m_window.RequestRedraw();
}

void CCalculationDriver::EndCalculation(int discard)
{
    m_window.timRadThread.stop();
    m_jobsRunning = false;
    FreeRadiusComp();
    EndLayering();
    ShowQueuedErrors(); // anything a worker met and nobody has shown yet
    if (discard)
        m_window.MarkProjectChanged();
    EndProgress();
    m_busy = false;
    m_window.UpdateMenuState(0);
    StopBusyCursor();
    if (::CurrentScan) {
        ::CurrentScan->FreeRenderArrays();
        ::CurrentScan->PrepareRendering();
    }
}

void CCalculationDriver::mnuOptionsPPClick()
{
    if (m_post)
        m_post->exec();
    LPJ.Changed = 1;
    m_window.UpdateMenuState(0);
}

void CCalculationDriver::mnuFileEditPPClick()
{
    const std::string ext = FieldText(PostOptions.extension);
    const std::string shown = ext.empty() ? "*" : ext;
    FileChoice choice;
    choice.save = false;
    choice.title = "Edit Post processed tool path";
    choice.filter = "Post processed tool path (*." + shown + ")|*." + shown + "|";
    choice.folder = NcFolder;
    choice.fileName = NcFileName;
    if (!UI().ChooseFile(choice))
        return;
    m_window.update(); // the view repaints once after the dialog
    if (FileExists(choice.fileName))
        ExecuteProgram("NOTEPAD.EXE", choice.fileName.c_str());
}

void InstallCalculationCommands(TfrmMain& window)
{
    auto* driver = new CCalculationDriver(window);
    window.SetCommandHandler(MainCommand::MachCalculate, [driver] { driver->bCalculateClick(); });
    window.SetCommandHandler(MainCommand::OptionsPP, [driver] { driver->mnuOptionsPPClick(); });
    window.SetCommandHandler(MainCommand::FileEditPP, [driver] { driver->mnuFileEditPPClick(); });
}
