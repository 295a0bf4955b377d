#pragma once
// The calculation driver: Machining › "Calculate tool path" from the scan, the tool, the
// strategy and the machine to an NC program on disk.
//
// The driver rebuilds the raw path, asks for the NC output file, puts the main window into its
// busy state (menu mode 1, busy cursor, stopwatch 0 started, the scan's render arrays freed),
// compensates the path either on the GUI thread (setting "UseTask" below 2) or in worker jobs
// that the main window's timer timRadThread polls once a second, layers the result, writes the
// NC program and shows the post-processor report with the calculation time. After a failure or
// an abort the raw path is rebuilt and shown again. When no raw path can be built the driver
// stops before asking for the file (the reason shown), so no NC program is written. It also
// holds the two commands that only concern the NC output: Options › "Post processor setup..."
// and File › "Edit PP-file...".
//
// GUI thread only. While jobs run the driver only reads their progress and state; the abort
// waits for every worker before anything is freed.

#include "lathe/ui/Multiprogressbar.h"
#include "post/ui/Postprocessorform.h"

#include <QObject>
#include <QPointer>

#include <string>

class TfrmMain;
class CJobProgressView;

// A calculation whose layered or plunged path holds no point writes no NC program and says so.
inline constexpr const char* CALC_MSG_EMPTY_PATH =
    "The calculated tool path holds no point: no part of the scan lies deep enough below the rawstock to be "
    "machined (the core drill needs more than the minimum drilling depth). No NC program is written.";

class CCalculationDriver : public QObject {
    Q_OBJECT
public:
    // Connects the window's timRadThread, creates the job progress window and the post-processor
    // dialog (children of the window) and installs the job progress window for the jobs.
    explicit CCalculationDriver(TfrmMain& window);
    // Stops and frees a calculation still running and takes the job progress window out.
    ~CCalculationDriver() override;

    // Machining › "Calculate tool path" and the tool button bCalculate.
    void bCalculateClick();
    // The poll of the worker jobs (every 1000 ms while they run).
    void timRadThreadTimer();
    // Layering, NC program and the end of a successful compensation; failed: only the end.
    void FinishCalculation(int failed);
    // Frees the calculation state and restores the window; discard rebuilds the raw path.
    void EndCalculation(int discard);
    // Options › "Post processor setup...": the dialog, then the project counts as changed.
    void mnuOptionsPPClick();
    // File › "Edit PP-file...": an NC program opened in the desktop's text editor.
    void mnuFileEditPPClick();

    // A calculation is under way (from the busy state to EndCalculation).
    bool Busy() const { return m_busy; }
    // Worker jobs are running and polled.
    bool JobsRunning() const { return m_jobsRunning; }
    TfrmMultiProgressBars* JobWindow() const { return m_jobWindow; }
    TfrmPost* PostForm() const { return m_post; }

private:
    TfrmMain& m_window;
    QPointer<TfrmMultiProgressBars> m_jobWindow;
    QPointer<TfrmPost> m_post;
    CJobProgressView* m_previousView = nullptr;
    bool m_busy = false;
    bool m_jobsRunning = false;
};

// Installs the calculation, the post-processor set-up and "Edit PP-file..." in the window.
void InstallCalculationCommands(TfrmMain& window);
// The driver installed in the main window, or nullptr.
CCalculationDriver* CalculationDriver();

// TfrmMain::AskCncOutputFile: the save dialog of the NC program, the overwrite question and the
// comment. True when the user cancelled; false when fileName, NcFileName and NcFolder hold the
// chosen file.
bool AskCncOutputFileName(std::string& fileName);
// TfrmMain::RunPostProcessor: writes the NC program of the present tool path to fileName
// (open, moves, close; stopping at the first failure, which the writer has reported). With
// quiet 0 the report with the calculation time follows. 0 written, 1 otherwise.
int RunNcPostProcessor(const std::string& fileName, int quiet);
// The name the NC program is written under: the chosen name with the extension of its file-name
// part replaced by ext (a name without one gets ext appended); an empty ext gives a name
// without extension.
std::string NcOutputName(const std::string& chosen, const std::string& ext);
// The text of the post-processor report: every report line, then "Calculation time " and the
// formatted seconds.
std::string PostReportText(double seconds);
