#include "app/QtUserInterface.h"

#include "core/Execute.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QThread>
#include <QUrl>

#include <clocale>
#include <mutex>
#include <string>

namespace {

int g_paintDepth = 0;
const QtUserInterface* g_pumping = nullptr; // the instance whose Pump is delivering events
QPointer<QStatusBar> g_panelBar;            // the status bar CreateStatusPanels saw last

// The instance that reports an opener that failed after it was started (see OpenDocument); the
// threads that wait for the openers reach it only under the lock, and its destructor clears it.
std::mutex g_openerMutex;
QtUserInterface* g_openerReporter = nullptr;

QString PanelName(int index) { return QStringLiteral("StatusPanel%1").arg(index); }
// The StatusPanelSpec::Fit of a panel, kept on its label.
constexpr const char* PanelFitProperty = "statusPanelFit";

StatusPanelSpec::Fit PanelFit(const QLabel* panel)
{
    return static_cast<StatusPanelSpec::Fit>(panel->property(PanelFitProperty).toInt());
}

// The panel that takes the room the others leave: it shows as much of its text as fits, the
// rest cut off with "…", and then carries the whole text as its tooltip.
class ElidingPanel final : public QLabel {
public:
    using QLabel::QLabel;
    void SetWholeText(const QString& text)
    {
        if (text == m_whole)
            return; // every progress step writes its text again
        m_whole = text;
        Elide();
    }
    const QString& WholeText() const { return m_whole; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        Elide();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            Elide();
    }

private:
    // The room for the text: what QLabel draws into, inside the frame, margins and indent.
    int Room() const
    {
        const QFontMetrics fm = fontMetrics();
        int indent = this->indent();
        if (indent < 0)
            indent = frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
        return contentsRect().width() - 2 * margin() - indent;
    }
    void Elide()
    {
        const QFontMetrics fm = fontMetrics();
        const int room = Room();
        const bool fits = fm.horizontalAdvance(m_whole) <= room;
        const QString shown = fits ? m_whole : fm.elidedText(m_whole, Qt::ElideRight, qMax(0, room));
        if (text() != shown)
            setText(shown);
        const QString tip = fits ? QString() : m_whole;
        if (toolTip() != tip)
            setToolTip(tip);
    }

    QString m_whole;
};

QString FromUtf8(const std::string& s) { return QString::fromStdString(s); }

// User input: swallowed by the pump, kept back by DispatchPending.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity:
    case QEvent::TabletTrackingChange:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
    case QEvent::NativeGesture:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

bool IsEscape(const QEvent* event)
{
    return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

bool OnGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int CurrentLoopLevel() { return QThread::currentThread()->loopLevel(); }

} // namespace

void InitQtUserInterface(QApplication&)
{
    std::setlocale(LC_NUMERIC, "C");
}

std::vector<QLabel*> CreateStatusPanels(QStatusBar* statusBar, const std::vector<StatusPanelSpec>& specs)
{
    std::vector<QLabel*> panels;
    if (!statusBar)
        return panels;
    for (int i = 0;; ++i) { // replace what an earlier call made
        QLabel* old = StatusPanel(statusBar, i);
        if (!old)
            break;
        statusBar->removeWidget(old);
        delete old;
    }
    for (size_t i = 0; i < specs.size(); ++i) {
        const StatusPanelSpec& spec = specs[i];
        auto* label = spec.fit == StatusPanelSpec::Rest ? new ElidingPanel(statusBar) : new QLabel(statusBar);
        label->setObjectName(PanelName(static_cast<int>(i)));
        label->setTextFormat(Qt::PlainText);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setProperty(PanelFitProperty, static_cast<int>(spec.fit));
        const int width = spec.width > 0 ? spec.width : 0;
        switch (spec.fit) {
        case StatusPanelSpec::Fixed:
        case StatusPanelSpec::Progress: // shown with the progress bar (SetProgressVisible)
            label->setFixedWidth(width);
            statusBar->addWidget(label, 0);
            break;
        case StatusPanelSpec::Text:
            // The layout gives it its size hint: the whole text with the frame and the indent.
            label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            label->setMinimumWidth(width);
            statusBar->addWidget(label, 0);
            label->setVisible(false); // empty
            break;
        case StatusPanelSpec::Rest:
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            label->setMinimumWidth(0);
            statusBar->addWidget(label, 1);
            break;
        }
        panels.push_back(label);
    }
    g_panelBar = statusBar;
    return panels;
}

std::vector<QLabel*> CreateStatusPanels(QStatusBar* statusBar, const std::vector<int>& widths)
{
    std::vector<StatusPanelSpec> specs;
    for (int w : widths)
        specs.push_back({StatusPanelSpec::Fixed, w});
    return CreateStatusPanels(statusBar, specs);
}

QLabel* StatusPanel(QStatusBar* statusBar, int index)
{
    if (!statusBar || index < 0)
        return nullptr;
    return statusBar->findChild<QLabel*>(PanelName(index), Qt::FindDirectChildrenOnly);
}

QString StatusPanelText(const QLabel* panel)
{
    if (!panel)
        return QString();
    if (auto* eliding = dynamic_cast<const ElidingPanel*>(panel))
        return eliding->WholeText();
    return panel->text();
}

QStringList ConvertFileFilter(const std::string& filter, bool caseInsensitive)
{
    QStringList out;
    const QStringList parts = FromUtf8(filter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList patterns;
        for (QString p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p.isEmpty())
                continue;
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
            if (caseInsensitive) {
                QString ci;
                for (QChar c : p) {
                    if (c.isLetter() && c.toLower() != c.toUpper())
                        ci += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
                    else
                        ci += c;
                }
                p = ci;
            }
            patterns << p;
        }
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        if (description.isEmpty())
            description = patterns.join(QLatin1Char(' '));
        // The dialog shows the description only (HideNameFilterDetails drops the last bracket).
        out << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

PaintGuard::PaintGuard() { ++g_paintDepth; }
PaintGuard::~PaintGuard() { --g_paintDepth; }
bool PaintGuard::Active() { return g_paintDepth > 0; }

// A modal dialog of the seam: the pump's filter stays out of its way (it only acts at the pump's
// own loop level anyway), and a busy cursor gives way to the arrow while the dialog is up.
class QtUserInterface::ModalScope {
public:
    ModalScope()
    {
        m_cursor = QApplication::overrideCursor() != nullptr;
        if (m_cursor)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ModalScope()
    {
        if (m_cursor)
            QApplication::restoreOverrideCursor();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    bool m_cursor = false;
};

// Keeps the bar over its panel when the status bar or the panel moves or changes size.
class QtUserInterface::BarPlacer final : public QObject {
public:
    BarPlacer(QtUserInterface* owner) : QObject(owner), m_owner(owner) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::LayoutRequest:
            m_owner->PlaceBar();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QtUserInterface* m_owner;
};

QtUserInterface::QtUserInterface(QObject* parent) : QObject(parent)
{
    m_placer = new BarPlacer(this);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    std::lock_guard<std::mutex> lock(g_openerMutex);
    g_openerReporter = this;
}

QtUserInterface::~QtUserInterface()
{
    {
        std::lock_guard<std::mutex> lock(g_openerMutex);
        if (g_openerReporter == this)
            g_openerReporter = nullptr;
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    if (g_pumping == this)
        g_pumping = nullptr;
    FreeProgressBar();
    if (&UI() == this)
        InstallUserInterface(nullptr);
}

QWidget* QtUserInterface::DialogParent() const
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

// ---- message box, input, file choice -------------------------------------------------------

int QtUserInterface::MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                                MsgButtons buttons)
{
    if (!OnGuiThread()) { // a worker never waits on the GUI
        QueueErrorReport(caption, text);
        return buttons == MsgButtons::Ok ? mrOk : (buttons == MsgButtons::YesNo ? mrNo : mrCancel);
    }
    QMessageBox::Icon qicon = QMessageBox::NoIcon;
    switch (icon) {
    case MsgIcon::Error:
        qicon = QMessageBox::Critical;
        break;
    case MsgIcon::Warning:
        qicon = QMessageBox::Warning;
        break;
    case MsgIcon::Information:
        qicon = QMessageBox::Information;
        break;
    case MsgIcon::Question:
        qicon = QMessageBox::Question;
        break;
    case MsgIcon::None:
        break;
    }
    QMessageBox::StandardButtons qbuttons = QMessageBox::Ok;
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (buttons) {
    case MsgButtons::Ok:
        break;
    case MsgButtons::OkCancel:
        qbuttons = QMessageBox::Ok | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    case MsgButtons::YesNo:
        qbuttons = QMessageBox::Yes | QMessageBox::No;
        escape = QMessageBox::No;
        break;
    case MsgButtons::YesNoCancel:
        qbuttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    }
    ModalScope modal;
    QMessageBox box(qicon, FromUtf8(caption), FromUtf8(text), qbuttons, DialogParent());
    box.setTextFormat(Qt::PlainText); // texts carry file names, never markup
    box.setEscapeButton(escape);
    box.exec();
    QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    if (pressed == QMessageBox::NoButton)
        pressed = escape; // closed by the window manager: the box's escape answer
    switch (pressed) {
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Cancel:
        return mrCancel;
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    default:
        return mrCancel;
    }
}

bool QtUserInterface::InputText(const std::string& caption, const std::string& prompt, std::string& value)
{
    if (!OnGuiThread())
        return false;
    ModalScope modal;
    QInputDialog dlg(DialogParent());
    dlg.setInputMode(QInputDialog::TextInput);
    dlg.setWindowTitle(FromUtf8(caption));
    dlg.setLabelText(FromUtf8(prompt));
    dlg.setTextValue(FromUtf8(value));
    if (dlg.exec() != QDialog::Accepted)
        return false;
    value = dlg.textValue().toStdString();
    return true;
}

bool QtUserInterface::ChooseFile(FileChoice& choice)
{
    if (!OnGuiThread())
        return false;
    ModalScope modal;
    QFileDialog dlg(DialogParent(), FromUtf8(choice.title));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    dlg.setAcceptMode(choice.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(choice.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !(choice.save && choice.overwritePrompt));
    // Save dialogs take the patterns as given: the dialog copies a filter's extension into the
    // typed name when the user switches filters.
    const QStringList filters = ConvertFileFilter(choice.filter, !choice.save);
    if (!filters.isEmpty())
        dlg.setNameFilters(filters);
    if (!choice.defaultExt.empty()) {
        QString ext = FromUtf8(choice.defaultExt);
        while (ext.startsWith(QLatin1Char('.')))
            ext.remove(0, 1);
        dlg.setDefaultSuffix(ext);
    }
    QString folder = FromUtf8(choice.folder);
    const QFileInfo proposed(FromUtf8(choice.fileName));
    if (folder.isEmpty() && !choice.fileName.empty() && choice.fileName.find('/') != std::string::npos)
        folder = proposed.absolutePath();
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dlg.setDirectory(folder);
    if (!choice.fileName.empty())
        dlg.selectFile(proposed.fileName());
    if (choice.filterIndex >= 1 && choice.filterIndex <= filters.size())
        dlg.selectNameFilter(filters[choice.filterIndex - 1]);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QStringList files = dlg.selectedFiles();
    if (files.isEmpty())
        return false;
    choice.fileName = QDir::cleanPath(files.first()).toStdString();
    // With HideNameFilterDetails the dialog may report the shown text (the description) only.
    const QString selected = dlg.selectedNameFilter().trimmed();
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const QString shown = filters[i].left(filters[i].lastIndexOf(QLatin1String(" ("))).trimmed();
        if (selected == filters[i] || selected == shown) {
            choice.filterIndex = static_cast<int>(i) + 1;
            break;
        }
    }
    return true;
}

// ---- progress bar and panels ---------------------------------------------------------------

void QtUserInterface::AttachProgressBar(void* statusBar, int panelIndex, bool fillRest, bool smooth)
{
    FreeProgressBar();
    auto* bar = static_cast<QStatusBar*>(statusBar);
    if (!bar)
        return;
    m_statusBar = bar;
    m_fillRest = fillRest;
    m_smooth = smooth;
    m_barPanel = StatusPanel(bar, panelIndex);
    m_bar = new QProgressBar(bar);
    m_bar->setObjectName(QStringLiteral("ProgressBar"));
    m_bar->setTextVisible(false);
    m_bar->setMinimum(0);
    if (m_barPanel) {
        bar->installEventFilter(m_placer);
        m_barPanel->installEventFilter(m_placer);
        PlaceBar();
    } else {
        bar->addWidget(m_bar, fillRest ? 1 : 0);
    }
    ApplyProgress();
    m_bar->setVisible(true);
}

void QtUserInterface::PlaceBar()
{
    if (!m_bar || !m_barPanel || !m_statusBar)
        return;
    const QRect panel = m_barPanel->geometry();
    const int left = panel.x() + 1;
    const int width = m_fillRest ? m_statusBar->width() - left : panel.width() - 1;
    m_bar->setGeometry(left, panel.y() + 1, qMax(0, width), qMax(0, panel.height() - 2));
    m_bar->raise();
}

void QtUserInterface::FreeProgressBar()
{
    if (m_statusBar)
        m_statusBar->removeEventFilter(m_placer);
    if (m_barPanel)
        m_barPanel->removeEventFilter(m_placer);
    delete m_bar.data(); // null when the status bar went first
    m_bar = nullptr;
    m_barPanel = nullptr;
    m_statusBar = nullptr;
}

void QtUserInterface::ApplyProgress()
{
    if (!m_bar)
        return;
    // An empty range would turn a QProgressBar into a busy indicator.
    if (m_maximum > m_minimum)
        m_bar->setRange(m_minimum, m_maximum);
    else
        m_bar->setRange(m_minimum, m_minimum + 1);
    // Qt ignores values outside the range; a status-bar bar clamps them.
    m_bar->setValue(qBound(m_minimum, m_position, qMax(m_minimum, m_maximum)));
}

void QtUserInterface::SetProgressRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    ApplyProgress();
}

void QtUserInterface::SetProgressPosition(int position)
{
    m_position = position;
    ApplyProgress();
}

void QtUserInterface::SetProgressVisible(bool visible)
{
    if (!m_bar)
        return;
    if (m_barPanel && PanelFit(m_barPanel) == StatusPanelSpec::Progress && m_barPanel->isHidden() == visible) {
        m_barPanel->setVisible(visible);
        // The panels move at once, so the bar lies over its panel before the work begins.
        if (QLayout* layout = m_statusBar ? m_statusBar->layout() : nullptr)
            layout->activate();
        PlaceBar();
    }
    m_bar->setVisible(visible);
}

void QtUserInterface::SetPanelText(int panel, const std::string& text)
{
    if (!OnGuiThread())
        return;
    QStatusBar* bar = m_statusBar ? m_statusBar.data() : g_panelBar.data();
    if (QLabel* label = StatusPanel(bar, panel)) {
        const QString t = FromUtf8(text);
        if (auto* eliding = dynamic_cast<ElidingPanel*>(label))
            eliding->SetWholeText(t);
        else if (label->text() != t) // every progress step writes its text again
            label->setText(t);
        // A panel that fits its text takes no room while it has none.
        if (PanelFit(label) == StatusPanelSpec::Text && label->isHidden() != t.isEmpty())
            label->setVisible(!t.isEmpty());
    }
}

// ---- pump ----------------------------------------------------------------------------------

bool QtUserInterface::InsidePump()
{
    return g_pumping != nullptr && CurrentLoopLevel() == g_pumping->m_loopLevel;
}

bool QtUserInterface::Pump()
{
    if (PaintGuard::Active() || !OnGuiThread())
        return false;
    const unsigned before = m_escapes;
    RunFiltered(Mode::Swallow);
    return m_escapes != before;
}

void QtUserInterface::DispatchPending()
{
    if (PaintGuard::Active() || !OnGuiThread())
        return;
    RunFiltered(Mode::Defer);
}

void QtUserInterface::RunFiltered(Mode mode)
{
    const Mode oldMode = m_mode;
    const int oldLevel = m_loopLevel;
    const QtUserInterface* oldPumping = g_pumping;
    m_mode = mode;
    m_loopLevel = CurrentLoopLevel();
    g_pumping = mode == Mode::Swallow ? this : nullptr;
    ++m_depth;
    if (mode == Mode::Swallow) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } else {
        // Window-system input stays in its queue under ExcludeUserInputEvents; input posted by
        // the program itself is kept back by the filter. A second round delivers the paints
        // that the first one's timers asked for.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    --m_depth;
    m_mode = oldMode;
    m_loopLevel = oldLevel;
    g_pumping = oldPumping;
    if (m_depth == 0)
        RepostDeferred();
}

void QtUserInterface::RepostDeferred()
{
    std::vector<Deferred> pending;
    pending.swap(m_deferred);
    for (Deferred& d : pending)
        if (d.receiver)
            QCoreApplication::postEvent(d.receiver, d.event.release());
}

bool QtUserInterface::eventFilter(QObject* watched, QEvent* event)
{
    if (m_mode == Mode::Off || !IsUserInput(event->type()))
        return false;
    if (CurrentLoopLevel() != m_loopLevel)
        return false; // a modal dialog's own loop, opened from inside the pump
    if (m_mode == Mode::Defer) {
        // A shortcut override is only the question "is this key yours?" asked while a key press
        // is delivered; it is answered normally, and the key press (or the Shortcut event that a
        // matching shortcut gets instead) is what waits for the event loop.
        if (event->type() == QEvent::ShortcutOverride)
            return false;
        m_deferred.push_back({QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
        return true;
    }
    // Swallow mode: only an Escape press goes on (and is counted).
    if (event->type() == QEvent::KeyPress && IsEscape(event)) {
        ++m_escapes;
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride && IsEscape(event)) {
        ++m_escapes;
        event->accept(); // overridden: the press goes to the focus widget, no Escape shortcut fires
        return true;
    }
    return true;
}

// ---- documents -----------------------------------------------------------------------------

namespace {

// What a failed xdg-open means, in the words of its manual page, for the file it was given, and
// what makes such a file open. A text file (an NC program, a report) was offered to the text/plain
// default first, so that is the choice named for it whatever type the desktop gives its name.
std::string OpenerFailureText(int code, const QString& file, bool textFile)
{
    const QString type = QMimeDatabase().mimeTypeForFile(file).name();
    const std::string name = file.toStdString(), mime = type.toStdString();
    const std::string remedy =
        textFile ? "\n\n   Install a text editor that runs in a window, or choose one for text files with:\n"
                   "   xdg-mime default <program>.desktop text/plain"
                 : "\n\n   Install a program for files of type " + mime +
                       " (a web browser for help pages, a PDF viewer for the manual),\n"
                       "   or choose one with:   xdg-mime default <program>.desktop " + mime;
    if (code == 3)
        return "   xdg-open found no program to open:   " + name + remedy;
    if (code == 4)
        // xdg-open says only that the action failed; on some desktops this is also how it reports
        // that no program takes files of this type.
        return "   xdg-open could not open:   " + name + "\n\n   No program took files of type " + mime +
               ", or the one chosen failed (xdg-open exit code 4)." + remedy;
    return "   xdg-open could not open:   " + name + "\n\n   xdg-open ended with exit code " + std::to_string(code) + ".";
}

} // namespace

bool QtUserInterface::OpenDocument(const std::string& path)
{
    return OpenWithXdgOpen(path, false);
}

bool QtUserInterface::OpenWithXdgOpen(const std::string& path, bool textFile)
{
    const QFileInfo info(FromUtf8(path));
    if (path.empty() || !info.exists())
        return false;
    const QString file = info.absoluteFilePath();
    // The desktop's opener is xdg-open (package xdg-utils). Without it, Qt tries what else this
    // desktop offers; false when nothing took the file.
    const std::string opener = FindProgram("xdg-open");
    if (opener.empty())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file));

    // Started directly, so that its exit code tells whether a program took the file. It returns
    // at once on most desktops but waits for the program on some, so it is waited for on a
    // thread of its own, and a failure is reported on the GUI thread when it comes.
    return StartProgram({opener, file.toStdString()}, false, [file, textFile](int code) {
        if (code == 0)
            return;
        std::lock_guard<std::mutex> lock(g_openerMutex);
        if (QtUserInterface* ui = g_openerReporter) {
            QMetaObject::invokeMethod(
                ui,
                [ui, code, file, textFile] {
                    ui->MessageBox("Run Error", OpenerFailureText(code, file, textFile), MsgIcon::Information, MsgButtons::Ok);
                },
                Qt::QueuedConnection);
        }
    });
}

bool QtUserInterface::OpenTextDocument(const std::string& path)
{
    return OpenInTextEditor(path) || OpenWithXdgOpen(path, true);
}
