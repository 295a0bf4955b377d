#include "core/Progressbar.h"

#include "core/CUserInterface.h"

#include <string>

namespace {

struct ProgressState {
    int textPanel = -1;  // status-bar panel of the progress text, -1 for none
    int total = 0;       // items of the current operation
    double scale = 0.0;  // 10000 / total
    int maximum = 0;     // (total - 1) * scale, truncated
    std::string text;    // the current progress text
};

ProgressState g_progress;

void WriteText()
{
    if (g_progress.textPanel >= 0)
        UI().SetPanelText(g_progress.textPanel, g_progress.text);
}

} // namespace

void AttachProgressBar(void* statusBar, int panelIndex, bool fillRest, bool smooth)
{
    if (!IsGuiThread())
        return;
    g_progress.textPanel = fillRest ? -1 : panelIndex + 1;
    UI().AttachProgressBar(statusBar, panelIndex, fillRest, smooth);
}

void FreeProgressBar()
{
    if (!IsGuiThread())
        return;
    UI().FreeProgressBar();
}

void StartProgress(const char* text, int total)
{
    // A total of 0 leaves everything as it is; a negative total is treated the same way, since
    // it would give a negative scale and a bar running backwards.
    if (total <= 0 || !IsGuiThread())
        return;
    g_progress.total = total;
    g_progress.scale = 10000.0 / total;
    g_progress.maximum = static_cast<int>((total - 1) * g_progress.scale);
    g_progress.text = text ? text : "";
    CUserInterface& ui = UI();
    ui.SetProgressRange(0, g_progress.maximum);
    ui.SetProgressPosition(0);
    WriteText();
    ui.SetProgressVisible(true);
    DispatchPendingMessages();
}

bool StepProgress(int i)
{
    if (!IsGuiThread())
        return false;
    if (i > g_progress.total)
        i = g_progress.total;
    if (i < 0)
        i = 0;
    CUserInterface& ui = UI();
    ui.SetProgressPosition(static_cast<int>(i * g_progress.scale));
    WriteText();
    return ui.Pump();
}

bool StepProgressEvery(int i, int n)
{
    if (n < 1)
        n = 1;
    if (i % n != 0)
        return false;
    return StepProgress(i);
}

bool PollAbort()
{
    if (!IsGuiThread())
        return false;
    WriteText();
    return UI().Pump();
}

int EndProgress()
{
    if (!IsGuiThread())
        return 1;
    UI().SetProgressVisible(false);
    if (g_progress.textPanel >= 0)
        UI().SetPanelText(g_progress.textPanel, "");
    return 1;
}

void DispatchPendingMessages()
{
    if (!IsGuiThread())
        return;
    UI().DispatchPending();
}

int ProgressTotal() { return g_progress.total; }
double ProgressScale() { return g_progress.scale; }
int ProgressMaximum() { return g_progress.maximum; }
const char* ProgressText() { return g_progress.text.c_str(); }
