#pragma once
// The job progress window: one progress bar with its percentage per compensation job, and the
// ESC key. It never reads the jobs itself: the main window's poll pushes each job's percent in
// (through the compensation's CJobProgressView, which this window implements) and collects the
// ESC request. Created once at program start, shown only while jobs run. GUI thread only.

#include "lathe/Cylradiuscomp.h"

#include <QWidget>

#include <vector>

class QLabel;
class QProgressBar;

class TfrmMultiProgressBars : public QWidget, public CJobProgressView {
    Q_OBJECT
public:
    explicit TfrmMultiProgressBars(QWidget* mainForm = nullptr);
    ~TfrmMultiProgressBars() override;

    // Builds the window for n jobs (n >= 1) and shows it without waiting; clears the ESC flag.
    void ShowProgressBars(const char* title, int n) override;
    // Sets bar i and its label ("37%"); nothing for an i outside the bars.
    void SetBarPosition(int i, int percent) override;
    // True once after ESC was pressed in the window.
    bool TakeAbortRequest() override;
    // Removes the bars and labels and hides the window.
    void CloseProgressBars() override;
    // The form's key handler: 27 (ESC) sets the ESC flag, other keys are ignored.
    void FormKeyDown(int key);

    int BarCount() const { return static_cast<int>(m_Bars.size()); }
    QProgressBar* Bar(int i) const { return m_Bars[static_cast<std::size_t>(i)]; }
    QLabel* Label(int i) const { return m_Labels[static_cast<std::size_t>(i)]; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FreeBars();

    QWidget* m_MainForm;
    bool m_Esc = false;
    std::vector<QProgressBar*> m_Bars;
    std::vector<QLabel*> m_Labels;
};
