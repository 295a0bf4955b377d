#pragma once
// The Qt implementation of the user-interface seam (core/CUserInterface.h).
//
// Start-up, in this order:
//     QApplication app(argc, argv);
//     InitQtUserInterface(app);          // numbers in files never follow the user's locale
//     QtUserInterface ui;                // lives as long as the application
//     InstallUserInterface(&ui);
// and in the main window, once its status bar exists:
//     CreateStatusPanels(statusBar(), {{StatusPanelSpec::Text, 0}, ..., {StatusPanelSpec::Rest}});
//     AttachProgressBar(statusBar(), 4, false, true);   // core/Progressbar.h
//
// The pump (Pump, DispatchPending) runs QCoreApplication::processEvents under an application
// event filter. What goes through: timers, paints and update requests, expose/resize/move and
// other window-system events, close events, posted and queued calls. What is swallowed (Pump)
// or kept back for the event loop (DispatchPending): mouse, wheel, touch, tablet, gesture,
// context-menu, drag-and-drop, input-method, Shortcut/ShortcutOverride and key events.
// The one exception is an Escape key press during Pump: it is counted (Pump returns true) and
// delivered like any key press, so the main window's key preview sees it too; its shortcut
// override is accepted so no Escape shortcut fires instead. An Escape that DispatchPending keeps
// back reaches the next Pump or the event loop, so it is never lost.
// The filter acts only on events of the pump's own event-loop level: a modal dialog opened by a
// timer inside the pump gets its input normally.

#include "core/CUserInterface.h"

#include <QObject>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QStringList>

#include <memory>
#include <vector>

class QApplication;
class QEvent;
class QWidget;

// Program-wide settings that need the application object: sets LC_NUMERIC back to "C" (Qt takes
// it from the environment when the QApplication is created). Call right after creating it.
void InitQtUserInterface(QApplication& app);

// How a status-bar panel takes its width.
struct StatusPanelSpec {
    enum Fit {
        Fixed,    // always width pixels
        Text,     // as wide as its text, at least width pixels; no room at all while it is empty
        Progress, // width pixels while the progress bar over it shows; no room while the bar is hidden
        Rest,     // the width the other panels leave (one panel; its text never widens the window);
                  // a text longer than that ends in "…" and the whole text is the panel's tooltip
    };
    Fit fit = Fixed;
    int width = 0;
};
// Gives statusBar one text panel per entry, left to right, numbered from 0. Panels that exist
// already are replaced. Returns the panels. SetPanelText of the seam writes into them.
std::vector<QLabel*> CreateStatusPanels(QStatusBar* statusBar, const std::vector<StatusPanelSpec>& panels);
// The same with panels of fixed widths (pixels).
std::vector<QLabel*> CreateStatusPanels(QStatusBar* statusBar, const std::vector<int>& widths);
// Panel index of statusBar, or nullptr when it has no such panel.
QLabel* StatusPanel(QStatusBar* statusBar, int index);
// The whole text last written into a panel; the panel itself may show less of it (Rest).
QString StatusPanelText(const QLabel* panel);

// "Desc|*.a;*.b|Desc2|*.c" -> Qt name filters, one per pair, in order. A description keeps its
// text as shown; "*.*" becomes "*" (every file, also names without a dot); with caseInsensitive
// each letter of the patterns matches both cases ("*.stl" finds PART.STL).
QStringList ConvertFileFilter(const std::string& filter, bool caseInsensitive);

// Marks a paint in progress (the 3-D view holds one around its drawing). While any exists the
// pump does nothing: no events are delivered from inside painting.
class PaintGuard {
public:
    PaintGuard();
    ~PaintGuard();
    PaintGuard(const PaintGuard&) = delete;
    PaintGuard& operator=(const PaintGuard&) = delete;
    static bool Active();
};

class QtUserInterface final : public QObject, public CUserInterface {
    Q_OBJECT
public:
    explicit QtUserInterface(QObject* parent = nullptr);
    ~QtUserInterface() override;

    int MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                   MsgButtons buttons) override;
    bool InputText(const std::string& caption, const std::string& prompt, std::string& value) override;
    bool ChooseFile(FileChoice& choice) override;

    // statusBar is a QStatusBar*. The bar lies over panel panelIndex of CreateStatusPanels (or
    // from there to the right end with fillRest); without such a panel it joins the status bar's
    // layout. smooth: Qt bars are always drawn smooth; the flag is kept for the record.
    void AttachProgressBar(void* statusBar, int panelIndex, bool fillRest, bool smooth) override;
    void FreeProgressBar() override;
    // Positions outside the range are clamped to it; an empty range (maximum <= minimum) shows an
    // empty bar, not Qt's busy indicator.
    void SetProgressRange(int minimum, int maximum) override;
    void SetProgressPosition(int position) override;
    // The bar's panel, when it is a Progress panel, is shown and hidden with the bar.
    void SetProgressVisible(bool visible) override;
    // Panel of the attached status bar, else of the status bar CreateStatusPanels saw last.
    // A Text panel takes no room while its text is empty; a Rest panel shows as much of the text
    // as fits.
    void SetPanelText(int panel, const std::string& text) override;

    bool Pump() override;
    void DispatchPending() override;

    // Hands the file to xdg-open (xdg-utils); without xdg-open on PATH, to whatever else Qt finds
    // on this desktop. false (and nothing started) when the file does not exist or no opener
    // could be started. When xdg-open starts but later ends with a failure (no program for this
    // kind of file), a "Run Error" box names the file and its type from the event loop.
    bool OpenDocument(const std::string& path) override;
    // The desktop's text editor (OpenInTextEditor: the text/plain default, $VISUAL, $EDITOR),
    // else xdg-open as for any document.
    bool OpenTextDocument(const std::string& path) override;

    QProgressBar* ProgressBar() const { return m_bar; }
    QStatusBar* ProgressStatusBar() const { return m_statusBar; }
    // True while Pump delivers events (at its own loop level): lets the key preview tell an
    // Escape that arrives during a long operation.
    static bool InsidePump();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Mode { Off, Swallow, Defer };
    struct Deferred {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    class ModalScope;
    class BarPlacer;

    void RunFiltered(Mode mode);
    void RepostDeferred();
    void PlaceBar();
    void ApplyProgress();
    QWidget* DialogParent() const;
    // OpenDocument; a failure of a text file (textFile) names the text editor as the remedy.
    bool OpenWithXdgOpen(const std::string& path, bool textFile);

    Mode m_mode = Mode::Off;
    int m_loopLevel = -1;       // event-loop level of the running pump
    int m_depth = 0;            // nesting of filtered runs
    unsigned m_escapes = 0;     // Escape presses seen by the pump
    std::vector<Deferred> m_deferred;

    QPointer<QStatusBar> m_statusBar;
    QPointer<QProgressBar> m_bar;
    QPointer<QLabel> m_barPanel;
    BarPlacer* m_placer = nullptr;
    bool m_fillRest = false;
    bool m_smooth = true;
    int m_minimum = 0, m_maximum = 100, m_position = 0;
};
