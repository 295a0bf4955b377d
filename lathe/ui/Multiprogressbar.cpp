/*
 * Shows a small always-on-top window with a stack of percentage bars and remembers whether Escape
 * was pressed. ShowProgressBars builds the rows and clears any earlier abort request,
 * SetBarPosition then updates them by index, and CloseProgressBars removes them and hides the
 * window. Escape only sets a flag; the caller has to poll TakeAbortRequest to notice it.
 */
#include "lathe/ui/Multiprogressbar.h"

#include <QCloseEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>

namespace {
constexpr int kBarLeft = 10;
constexpr int kBarTop = 10;
constexpr int kBarStep = 15;
constexpr int kBarWidth = 400;
constexpr int kBarHeight = 10;
constexpr int kLabelGap = 15;
constexpr int kLabelWidth = 40;
} // namespace

TfrmMultiProgressBars::TfrmMultiProgressBars(QWidget* mainForm)
    : QWidget(mainForm, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_MainForm(mainForm)
{
    setObjectName("frmMultiProgressBars");
    setWindowTitle("frmMultiProgressBars");
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    setFocusPolicy(Qt::StrongFocus);
}

TfrmMultiProgressBars::~TfrmMultiProgressBars() { FreeBars(); }

void TfrmMultiProgressBars::FreeBars()
{
    // Deleting a child widget also detaches it from this window, so Qt does not delete it again
    // later.
    for (QProgressBar* b : m_Bars) delete b;
    for (QLabel* l : m_Labels) delete l;
    m_Bars.clear();
    m_Labels.clear();
}

void TfrmMultiProgressBars::ShowProgressBars(const char* title, int n)
{
    m_Esc = false;
    FreeBars();
    // At least one row must exist, because the window size is taken from the last bar below.
    if (n < 1) n = 1;
    for (int i = 0; i < n; ++i) {
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setGeometry(kBarLeft, kBarTop + kBarStep * i, kBarWidth, kBarHeight);
        bar->setFocusPolicy(Qt::NoFocus);
        bar->show();
        auto* label = new QLabel("0%", this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setGeometry(kBarLeft + kBarWidth + kLabelGap, bar->y(), kLabelWidth, label->sizeHint().height());
        label->show();
        m_Bars.push_back(bar);
        m_Labels.push_back(label);
    }
    const QProgressBar* last = m_Bars.back();
    // With three bars the last one sits at y = 10 + 15 * 2 = 40, giving a window of 470 by 85
    // pixels.
    setFixedSize(last->x() + last->width() + 60, last->y() + last->height() + 35);
    setWindowTitle(QString::fromUtf8(title));
    if (m_MainForm) {
        const QRect r = m_MainForm->frameGeometry();
        move(r.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
    // Key presses reach this window only while it has the focus, which is why the bars refuse it.
    setFocus();
}

void TfrmMultiProgressBars::SetBarPosition(int i, int percent)
{
    // An index without a row is ignored.
    if (i < 0 || i >= BarCount()) return;
    m_Bars[static_cast<std::size_t>(i)]->setValue(percent);
    m_Labels[static_cast<std::size_t>(i)]->setText(QString::number(percent) + "%");
    raise();
}

bool TfrmMultiProgressBars::TakeAbortRequest()
{
    if (!m_Esc) return false;
    // Reading clears the request, so one Escape is reported once.
    m_Esc = false;
    return true;
}

void TfrmMultiProgressBars::CloseProgressBars()
{
    FreeBars();
    hide();
}

void TfrmMultiProgressBars::FormKeyDown(int key)
{
    if (key == 27) m_Esc = true;
}

void TfrmMultiProgressBars::keyPressEvent(QKeyEvent* event)
{
    // Qt's Escape code differs from 27, the value FormKeyDown tests for.
    FormKeyDown(event->key() == Qt::Key_Escape ? 27 : event->key());
    event->accept();
}

void TfrmMultiProgressBars::closeEvent(QCloseEvent* event)
{
    // The window has no close box; while jobs run it stays until they are joined or aborted.
    event->ignore();
}
