#pragma once
// The one seam between the program's own code and the desktop.
//
// Computing code and dialogs reach the user only through the object installed here:
// message boxes, input boxes, file choice, the status-bar progress bar and hint panels,
// the event pump used during long operations, and opening documents with the desktop's
// default application. The program installs the Qt implementation at start-up (app/),
// tests install a scripted one (tests/support/). Before anything is installed a quiet
// console implementation answers: messages go to stderr, questions are cancelled.

#include <string>
#include <vector>

enum class MsgIcon { None, Error, Warning, Information, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };

// Results of a message box, numbered like the classic dialog results.
enum MsgResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrYes = 6,
    mrNo = 7,
};

// One open or save file dialog.
struct FileChoice {
    bool save = false;           // save dialog (true) or open dialog (false)
    std::string title;           // window title
    std::string filter;          // "Description|*.ext;*.ex2|All files (*.*)|*.*" pairs
    int filterIndex = 1;         // 1-based index into the filter pairs, in and out
    std::string folder;          // initial folder
    std::string fileName;        // in: proposed name; out: the chosen full path
    std::string defaultExt;      // extension added when the user types none (without dot)
    bool overwritePrompt = true; // save: ask before replacing an existing file
};

class CUserInterface {
public:
    virtual ~CUserInterface() = default;

    // Modal message box; returns the button pressed (mrOk, mrCancel, mrYes, mrNo).
    virtual int MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                           MsgButtons buttons) = 0;
    // Modal text input; true and the new value on OK, false on Cancel.
    virtual bool InputText(const std::string& caption, const std::string& prompt,
                           std::string& value) = 0;
    // Modal file dialog; true with choice.fileName and choice.filterIndex set, false on cancel.
    virtual bool ChooseFile(FileChoice& choice) = 0;

    // Status bar. statusBar is the toolkit's status bar object of the main window (opaque here).
    virtual void AttachProgressBar(void* statusBar, int panelIndex, bool fillRest, bool smooth) = 0;
    virtual void FreeProgressBar() = 0;
    virtual void SetProgressRange(int minimum, int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void SetProgressVisible(bool visible) = 0;
    // Text of one status-bar panel (hint texts, progress text, coordinates, free memory).
    virtual void SetPanelText(int panel, const std::string& text) = 0;

    // One step of the long-operation pump: delivers pending timers and paints, swallows mouse
    // and other user input, and returns true when ESC was pressed. Does nothing (false) when
    // called while a paint is in progress.
    virtual bool Pump() = 0;
    // Delivers pending timers and paints (user input waits for the event loop); never inside painting.
    virtual void DispatchPending() = 0;

    // Opens a document with the desktop's default application; true when that was started.
    virtual bool OpenDocument(const std::string& path) = 0;
    // Opens a text file (an NC program, a report) in the desktop's text editor; true when that
    // was started. Unless an implementation knows better, it is opened as any other document.
    virtual bool OpenTextDocument(const std::string& path) { return OpenDocument(path); }
};

// A user interface without a window: no input, no file choice, no progress bar or panels, no
// documents; the pump never reports ESC. What a message box does is the derived class's.
class CHeadlessUserInterface : public CUserInterface {
public:
    bool InputText(const std::string&, const std::string&, std::string&) override { return false; }
    bool ChooseFile(FileChoice&) override { return false; }
    void AttachProgressBar(void*, int, bool, bool) override {}
    void FreeProgressBar() override {}
    void SetProgressRange(int, int) override {}
    void SetProgressPosition(int) override {}
    void SetProgressVisible(bool) override {}
    void SetPanelText(int, const std::string&) override {}
    bool Pump() override { return false; }
    void DispatchPending() override {}
    bool OpenDocument(const std::string&) override { return false; }
};

// The installed implementation (never null). Installing also marks the calling thread as the GUI thread.
CUserInterface& UI();
// Installs ui (not owned; must outlive its use) and returns the previous one. nullptr restores the console one.
CUserInterface* InstallUserInterface(CUserInterface* ui);

// True on the thread that installed the user interface last (the GUI thread), and on every thread
// before anything was installed.
bool IsGuiThread();

// Worker threads never wait on the GUI: their error texts are queued here and shown on the GUI
// thread by ShowQueuedErrors after the workers have been joined.
void QueueErrorReport(const std::string& caption, const std::string& text);
// Shows every queued error in a message box, oldest first, and empties the queue. GUI thread only.
// Returns the number shown.
int ShowQueuedErrors();
// Number of reports waiting.
int QueuedErrorCount();
