#pragma once
// The one progress bar of the process, in the main window's status bar, with its text in the
// panel beside it. Long operations on the GUI thread start it, step it and end it; every step
// also keeps the window alive (timers and paints are delivered) and reports ESC, so the same
// calls let the user abort. Clicks and other user input are swallowed while a step runs.
//
// The bar is reached only through the user-interface seam (core/CUserInterface.h), so the
// computing code and its tests need no toolkit. GUI thread only: called from another thread
// the functions do nothing (the steps report no ESC).

// Creates the bar (replacing an existing one) inside statusBar, the toolkit's status bar of the
// main window, over panel panelIndex (or from there to the right end when fillRest is set).
// The progress text goes to panel panelIndex + 1, or nowhere when fillRest is set.
void AttachProgressBar(void* statusBar, int panelIndex, bool fillRest, bool smooth);

// Starts an operation of total items: the bar at 0 of a range of 10000, the text shown, the bar
// visible, then the pending timers and paints delivered so the window is up to date before the
// work begins. A total of 0 (or less) does nothing at all: the previous total, scale and text stay.
void StartProgress(const char* text, int total);

// Moves the bar to item i (cut to 0 .. total), writes the text again and runs one pump step.
// True when ESC was pressed.
bool StepProgress(int i);

// StepProgress(i) when i is a multiple of n (n below 1 counts as 1); otherwise false at once,
// without touching the bar or the event queue.
bool StepProgressEvery(int i, int n);

// Writes the text again and runs one pump step without moving the bar. True when ESC was pressed.
bool PollAbort();

// Hides the bar and empties the text panel. Returns 1.
int EndProgress();

// Destroys the bar (when the main window goes).
void FreeProgressBar();

// Delivers the pending timers and paints of the GUI thread, so the window repaints before a long
// piece of work starts. User input is NOT delivered here: it stays queued for the event loop,
// which keeps a click or key from starting another command inside the running one (re-entrant
// commands). Does nothing while a paint is in progress.
void DispatchPendingMessages();

// The state of the current operation, for callers that need it and for tests.
int ProgressTotal();
double ProgressScale();
int ProgressMaximum();
const char* ProgressText();
