// The Qt user interface driven for real (under Xvfb): pending input during a progress step,
// timers and paints, ESC, the status-bar bar and its panels, and the modal dialogs answered by
// clicking their buttons.
#include "app/QtUserInterface.h"
#include "core/CUserInterface.h"
#include "core/Progressbar.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ModalAnswer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

namespace {

void PostClick(QWidget* w)
{
    const QPointF local = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(local);
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}

void PostKey(QWidget* w, int key)
{
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

// Runs the event loop the way the idle application would.

// Lets a short timer become due (the only waiting these tests do).
void LetTimersRipen() { std::this_thread::sleep_for(std::chrono::milliseconds(15)); }

// Answers the modal dialogs that come up, in order. Every 10 ms it hands the active modal widget
// to the next handler; a handler returns NotYet (ask again on the next tick), Closing (answered;
// the dialog goes away and is not handed out again) or Stays (done with this handler; the dialog
// stays open for the next one). Actions are queued, so a dialog that opens another one is never
// blocked. A modal nobody answers within the time limit is rejected and the test fails (saying
// what kept it from input, if anything did), so nothing hangs.
enum class Answer { NotYet, Closing, Stays };

class ModalAnswerer {
public:
    using Handler = std::function<Answer(QWidget*)>;

    explicit ModalAnswerer(int timeoutMs = 10000) : m_timeoutMs(timeoutMs)
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(10);
    }
    ~ModalAnswerer()
    {
        EXPECT_TRUE(m_handlers.empty()) << m_handlers.size() << " dialog(s) never came up";
    }
    ModalAnswerer& Then(Handler h)
    {
        m_handlers.push_back(std::move(h));
        return *this;
    }

private:
    void Tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        const bool fresh = modal && modal->isVisible() && modal != m_answered;
        if (fresh && !m_handlers.empty()) {
            const Answer a = m_handlers.front()(modal);
            if (a != Answer::NotYet) {
                m_answered = a == Answer::Closing ? modal : nullptr;
                m_handlers.pop_front();
                m_clock.restart();
                return;
            }
        }
        if (modal && modal->isVisible() && m_clock.elapsed() > m_timeoutMs) {
            const std::string notReady = WhyNotReadyForInput(modal);
            ADD_FAILURE() << "modal " << modal->metaObject()->className() << " \""
                          << modal->windowTitle().toStdString() << "\" was not answered"
                          << (notReady.empty() ? std::string() : " (not ready for input: " + notReady + ")");
            m_handlers.clear();
            QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            m_clock.restart();
        }
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_timeoutMs;
    std::deque<Handler> m_handlers;
    QPointer<QWidget> m_answered;
};

// Clicks a standard button of a message box with a posted mouse click (real input, as the user's),
// once the box is ready for input as the user sees it.
ModalAnswerer::Handler ClickBox(QMessageBox::StandardButton which, std::string* caption = nullptr,
                                std::string* text = nullptr, QMessageBox::Icon* icon = nullptr)
{
    return [=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !WhyNotReadyForInput(box).empty())
            return Answer::NotYet;
        if (caption)
            *caption = box->windowTitle().toStdString();
        if (text)
            *text = box->text().toStdString();
        if (icon)
            *icon = box->icon();
        QAbstractButton* b = box->button(which);
        if (!b) {
            ADD_FAILURE() << "the box has no such button";
            return Answer::NotYet;
        }
        PostClick(b);
        return Answer::Closing;
    };
}

// Presses Escape in the dialog, once it is ready for input as the user sees it.
ModalAnswerer::Handler PressEscapeIn()
{
    return [](QWidget* w) {
        if (!WhyNotReadyForInput(w).empty())
            return Answer::NotYet;
        PostKey(w, Qt::Key_Escape);
        return Answer::Closing;
    };
}

// Counts Escape presses that reach the main window (what its key preview would see).
class KeyWatcher : public QObject {
public:
    int escapes = 0, others = 0;
    bool escapeInsidePump = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
                ++escapes;
                escapeInsidePump = QtUserInterface::InsidePump();
            } else {
                ++others;
            }
        }
        return false;
    }
};

class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class QtSeam : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui = std::make_unique<QtUserInterface>();
        previous = InstallUserInterface(ui.get());
        window = std::make_unique<QMainWindow>();
        window->setWindowTitle("QtSeam");
        auto* central = new QWidget(window.get());
        button = new QPushButton("Go", central);
        button->setGeometry(10, 10, 200, 60);
        painted = new PaintCounter(central);
        painted->setGeometry(10, 80, 100, 50);
        window->setCentralWidget(central);
        panels = CreateStatusPanels(window->statusBar(), {120, 120, 120, 120, 120, 50});
        AttachProgressBar(window->statusBar(), 4, false, true);
        window->installEventFilter(&keys);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        window->resize(900, 300);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Drain();
    }
    void TearDown() override
    {
        EndProgress();
        FreeProgressBar();
        window.reset();
        Drain();
        InstallUserInterface(previous);
        ui.reset();
    }

    std::unique_ptr<QtUserInterface> ui;
    CUserInterface* previous = nullptr;
    std::unique_ptr<QMainWindow> window;
    QPushButton* button = nullptr;
    PaintCounter* painted = nullptr;
    std::vector<QLabel*> panels;
    KeyWatcher keys;
    int clicks = 0;
};

} // namespace

TEST_F(QtSeam, PendingClickIsSwallowedByAStep)
{
    // The posted click itself works when the event loop gets it.
    PostClick(button);
    Drain();
    ASSERT_EQ(clicks, 1);

    StartProgress("Working...", 10);
    PostClick(button);
    EXPECT_FALSE(StepProgress(1));
    Drain();
    EXPECT_EQ(clicks, 1); // lost, also for the event loop afterwards

    // The same with a poll that does not move the bar.
    PostClick(button);
    EXPECT_FALSE(PollAbort());
    Drain();
    EXPECT_EQ(clicks, 1);
}

TEST_F(QtSeam, DispatchKeepsInputForTheEventLoop)
{
    int fired = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start(1);
    LetTimersRipen();
    PostClick(button);
    PostKey(button, Qt::Key_Escape);

    DispatchPendingMessages();
    EXPECT_EQ(fired, 1);      // timers are delivered
    EXPECT_EQ(clicks, 0);     // the click waits...
    EXPECT_EQ(keys.escapes, 0);

    Drain();
    EXPECT_EQ(clicks, 1);     // ...and reaches the button from the event loop
    EXPECT_EQ(keys.escapes, 1);
}

TEST_F(QtSeam, EscapeKeptBackByDispatchIsReportedByTheNextStep)
{
    StartProgress("Working...", 10);
    PostKey(button, Qt::Key_Escape);
    DispatchPendingMessages();
    EXPECT_EQ(keys.escapes, 0);
    EXPECT_TRUE(StepProgress(2));
    EXPECT_EQ(keys.escapes, 1);
}

TEST_F(QtSeam, TimersAndPaintsRunDuringAStep)
{
    StartProgress("Working...", 10);
    int fired = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start(1);
    LetTimersRipen();
    const int paints = painted->paints;
    painted->update();
    EXPECT_FALSE(StepProgress(3));
    EXPECT_EQ(fired, 1);
    EXPECT_GT(painted->paints, paints);
}

TEST_F(QtSeam, NothingIsDeliveredWhilePainting)
{
    StartProgress("Working...", 10);
    int fired = 0;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++fired; });
    timer.start(1);
    LetTimersRipen();
    PostKey(button, Qt::Key_Escape);
    {
        PaintGuard painting;
        EXPECT_TRUE(PaintGuard::Active());
        EXPECT_FALSE(StepProgress(1));
        EXPECT_FALSE(PollAbort());
        DispatchPendingMessages();
        EXPECT_EQ(fired, 0);
        EXPECT_EQ(keys.escapes, 0);
    }
    EXPECT_FALSE(PaintGuard::Active());
    EXPECT_TRUE(StepProgress(2)); // the ESC was only waiting
    EXPECT_EQ(fired, 1);
}

TEST_F(QtSeam, EscapeIsReportedAndSeenByTheKeyPreviewOtherKeysAreSwallowed)
{
    StartProgress("Working...", 10);
    PostKey(button, Qt::Key_Escape);
    EXPECT_TRUE(StepProgress(1));
    EXPECT_EQ(keys.escapes, 1);
    EXPECT_TRUE(keys.escapeInsidePump);
    EXPECT_FALSE(StepProgress(2)); // reported once

    PostKey(button, Qt::Key_A);
    PostKey(button, Qt::Key_Space); // would click the focused button
    button->setFocus();
    EXPECT_FALSE(StepProgress(3));
    Drain();
    EXPECT_EQ(keys.others, 0);
    EXPECT_EQ(clicks, 0);

    PostKey(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(PollAbort());
}

TEST_F(QtSeam, ShortcutsDoNotFireDuringAStep)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    int shortcutA = 0, escapeAction = 0;
    QShortcut shortcut(QKeySequence(Qt::Key_F5), window.get());
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++shortcutA; });
    QAction action(window.get());
    action.setShortcut(QKeySequence(Qt::Key_Escape));
    window->addAction(&action);
    QObject::connect(&action, &QAction::triggered, [&] { ++escapeAction; });
    button->setFocus();

    // Outside a step both fire (the posted keys work like typed ones).
    PostKey(button, Qt::Key_F5);
    PostKey(button, Qt::Key_Escape);
    Drain();
    ASSERT_EQ(shortcutA, 1);
    ASSERT_EQ(escapeAction, 1);

    StartProgress("Working...", 10);
    PostKey(button, Qt::Key_F5);
    EXPECT_FALSE(StepProgress(1));
    PostKey(button, Qt::Key_Escape);
    EXPECT_TRUE(StepProgress(2)); // reported, and no Escape shortcut runs instead
    Drain();
    EXPECT_EQ(shortcutA, 1);
    EXPECT_EQ(escapeAction, 1);
    EXPECT_GE(keys.escapes, 1); // the key preview saw it

    // Kept back by the dispatch before the work, the shortcut runs later from the event loop.
    PostKey(button, Qt::Key_F5);
    DispatchPendingMessages();
    EXPECT_EQ(shortcutA, 1);
    Drain();
    EXPECT_EQ(shortcutA, 2);
}

TEST_F(QtSeam, ProgressBarAndTextPanelFollowTheOperation)
{
    QProgressBar* bar = ui->ProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), window->statusBar());
    ASSERT_EQ(panels.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(StatusPanel(window->statusBar(), i), panels[i]);
    EXPECT_EQ(panels[0]->width(), 120);
    EXPECT_EQ(panels[5]->width(), 50);
    // The bar lies over panel 4.
    const QRect panel4 = panels[4]->geometry();
    EXPECT_TRUE(panel4.adjusted(-1, -1, 1, 1).contains(bar->geometry()))
        << "panel " << panel4.x() << "," << panel4.width() << " bar " << bar->x() << "," << bar->width();
    EXPECT_GE(bar->width(), panel4.width() - 2);

    EndProgress();
    EXPECT_FALSE(bar->isVisible());
    StartProgress("Loading STL binary file...", 200);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 9950);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(panels[5]->text().toStdString(), "Loading STL binary file...");
    EXPECT_EQ(panels[4]->text().toStdString(), "");

    EXPECT_FALSE(StepProgress(100));
    EXPECT_EQ(bar->value(), 5000);
    EXPECT_FALSE(StepProgress(500)); // beyond the range: the bar stands full
    EXPECT_EQ(bar->value(), 9950);

    // A hint written over the text is replaced by the next step.
    UI().SetPanelText(5, "Hint");
    EXPECT_EQ(panels[5]->text().toStdString(), "Hint");
    EXPECT_FALSE(StepProgress(1));
    EXPECT_EQ(panels[5]->text().toStdString(), "Loading STL binary file...");
    EXPECT_EQ(bar->value(), 50);

    EXPECT_EQ(EndProgress(), 1);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(panels[5]->text().toStdString(), "");

    // One item: an empty range, shown as an empty bar rather than a busy indicator.
    StartProgress("Reserving memory...", 1);
    EXPECT_GT(bar->maximum(), bar->minimum());
    EXPECT_EQ(bar->value(), bar->minimum());
    EndProgress();

    // The bar follows its panel when the window changes size.
    window->resize(700, 260);
    Drain();
    EXPECT_TRUE(panels[4]->geometry().adjusted(-1, -1, 1, 1).contains(bar->geometry()));

    FreeProgressBar();
    EXPECT_EQ(ui->ProgressBar(), nullptr);
    StartProgress("No bar...", 5); // harmless without a bar
    EXPECT_FALSE(StepProgress(1));
    EndProgress();
}

// Panels that fit their texts: a Text panel as wide as its text (none while empty), a Progress
// panel only while the bar shows, and the Rest panel cut with "…" and the whole text as its
// tooltip while the text is longer than its room, also after the window changes size.
TEST_F(QtSeam, PanelsFitTheirTextsAndTheRestPanelElides)
{
    FreeProgressBar();
    panels = CreateStatusPanels(window->statusBar(), {{StatusPanelSpec::Text, 0},
                                                      {StatusPanelSpec::Progress, 120},
                                                      {StatusPanelSpec::Rest, 0}});
    AttachProgressBar(window->statusBar(), 1, false, true);
    QProgressBar* bar = ui->ProgressBar();
    ASSERT_NE(bar, nullptr);
    window->resize(500, 300);
    Drain();
    EXPECT_FALSE(panels[0]->isVisible());
    EXPECT_TRUE(panels[1]->isVisible()); // the bar is made visible
    EndProgress();
    Drain();
    EXPECT_FALSE(panels[1]->isVisible());
    EXPECT_FALSE(bar->isVisible());

    UI().SetPanelText(0, " X: -12.35 mm");
    Drain();
    EXPECT_TRUE(panels[0]->isVisible());
    EXPECT_EQ(panels[0]->width(), panels[0]->sizeHint().width());
    EXPECT_LT(panels[0]->width(), 120);

    const QString text = "Aborting calculation process, please wait, while every job of the tool path ends its work";
    UI().SetPanelText(2, text.toStdString());
    Drain();
    QLabel* rest = panels[2];
    const QFontMetrics fm = rest->fontMetrics();
    ASSERT_GT(fm.horizontalAdvance(text), rest->contentsRect().width()) << "the text must be too long here";
    EXPECT_EQ(StatusPanelText(rest), text);
    EXPECT_EQ(rest->toolTip(), text);
    EXPECT_TRUE(rest->text().endsWith(QChar(0x2026)));
    EXPECT_TRUE(text.startsWith(rest->text().chopped(1)));
    EXPECT_LE(fm.horizontalAdvance(rest->text()), rest->contentsRect().width());

    // Wide enough: the whole text, no tooltip; narrower again: cut again.
    window->resize(fm.horizontalAdvance(text) + 400, 300);
    ASSERT_TRUE(WaitFor([&] { return rest->text() == text; }, 3000)) << rest->text().toStdString();
    EXPECT_TRUE(rest->toolTip().isEmpty());
    window->resize(500, 300);
    ASSERT_TRUE(WaitFor([&] { return rest->text() != text; }, 3000));
    EXPECT_EQ(rest->toolTip(), text);

    // A progress step shows the bar's panel again, with the bar over it; the end hides both.
    StartProgress("Loading STL binary file...", 10);
    EXPECT_TRUE(panels[1]->isVisible());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(panels[1]->geometry().adjusted(-1, -1, 1, 1).contains(bar->geometry()));
    EXPECT_EQ(rest->text().toStdString(), "Loading STL binary file...");
    EXPECT_TRUE(rest->toolTip().isEmpty());
    EndProgress();
    EXPECT_FALSE(panels[1]->isVisible());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(StatusPanelText(rest), "");
}

TEST_F(QtSeam, TheBarIsDrawnOnTheScreen)
{
    QProgressBar* bar = ui->ProgressBar();
    ASSERT_NE(bar, nullptr);
    // Reads back what the X server shows over the bar and counts the highlight-coloured pixels.
    auto filled = [&] {
        Drain();
        const QImage shot = ScreenShot(bar);
        return static_cast<double>(PixelsNear(shot, bar->palette().color(QPalette::Highlight), 60)) /
               (shot.width() * shot.height());
    };
    StartProgress("Drawing...", 4);
    const double empty = filled();
    EXPECT_FALSE(StepProgress(4));
    const double full = filled();
    EXPECT_FALSE(StepProgress(2));
    const double half = filled();
    EndProgress();
    EXPECT_LT(empty, 0.05);
    EXPECT_GT(full, 0.5);
    EXPECT_GT(half, 0.2);
    EXPECT_LT(half, full - 0.15);
}

TEST_F(QtSeam, MessageBoxButtonsMapToResults)
{
    struct Case {
        MsgButtons buttons;
        QMessageBox::StandardButton click; // NoButton: ESC
        int result;
    };
    const Case cases[] = {
        {MsgButtons::Ok, QMessageBox::Ok, mrOk},
        {MsgButtons::Ok, QMessageBox::NoButton, mrOk},
        {MsgButtons::OkCancel, QMessageBox::Ok, mrOk},
        {MsgButtons::OkCancel, QMessageBox::Cancel, mrCancel},
        {MsgButtons::OkCancel, QMessageBox::NoButton, mrCancel},
        {MsgButtons::YesNo, QMessageBox::Yes, mrYes},
        {MsgButtons::YesNo, QMessageBox::No, mrNo},
        {MsgButtons::YesNo, QMessageBox::NoButton, mrNo},
        {MsgButtons::YesNoCancel, QMessageBox::Yes, mrYes},
        {MsgButtons::YesNoCancel, QMessageBox::No, mrNo},
        {MsgButtons::YesNoCancel, QMessageBox::Cancel, mrCancel},
        {MsgButtons::YesNoCancel, QMessageBox::NoButton, mrCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "buttons " << static_cast<int>(c.buttons) << " click " << c.click);
        ModalAnswerer answer;
        answer.Then(c.click == QMessageBox::NoButton ? PressEscapeIn() : ClickBox(c.click));
        EXPECT_EQ(UI().MessageBox("Caption", "Text", MsgIcon::Question, c.buttons), c.result);
    }
}

TEST_F(QtSeam, MessageBoxShowsCaptionTextAndIconAsGiven)
{
    struct Case {
        MsgIcon icon;
        QMessageBox::Icon expected;
    };
    const Case cases[] = {{MsgIcon::Error, QMessageBox::Critical},
                          {MsgIcon::Warning, QMessageBox::Warning},
                          {MsgIcon::Information, QMessageBox::Information},
                          {MsgIcon::Question, QMessageBox::Question},
                          {MsgIcon::None, QMessageBox::NoIcon}};
    for (const Case& c : cases) {
        std::string caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        ModalAnswerer answer;
        answer.Then(ClickBox(QMessageBox::Ok, &caption, &text, &icon));
        EXPECT_EQ(UI().MessageBox("ESC was pressed", "   <b>a.stl</b> & co   ", c.icon, MsgButtons::Ok), mrOk);
        EXPECT_EQ(caption, "ESC was pressed");
        EXPECT_EQ(text, "   <b>a.stl</b> & co   "); // blanks and markup kept as plain text
        EXPECT_EQ(icon, c.expected);
    }
}

TEST_F(QtSeam, AMessageBoxOpenedInsideAStepTakesItsClicks)
{
    // A timer that fires inside the pump asks a question; the question's own event loop gets
    // the user's click although the pump swallows clicks.
    StartProgress("Working...", 10);
    int result = -1;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        result = UI().MessageBox("ESC was pressed", "   Do you want to abort calculations?   ", MsgIcon::Error,
                                 MsgButtons::YesNo);
    });
    timer.start(1);
    LetTimersRipen();
    ModalAnswerer answer;
    answer.Then(ClickBox(QMessageBox::Yes));
    EXPECT_FALSE(StepProgress(1));
    EXPECT_EQ(result, mrYes);
}

TEST_F(QtSeam, InputTextReturnsTheTypedValueOrCancels)
{
    std::string caption, prompt, initial;
    {
        ModalAnswerer answer;
        answer.Then([&](QWidget* w) {
            auto* dlg = qobject_cast<QInputDialog*>(w);
            if (!dlg)
                return Answer::NotYet;
            caption = dlg->windowTitle().toStdString();
            prompt = dlg->labelText().toStdString();
            initial = dlg->textValue().toStdString();
            dlg->setTextValue(QString::fromUtf8("25,4 mm \xc3\xa4"));
            QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
            return Answer::Closing;
        });
        std::string value = "1";
        EXPECT_TRUE(UI().InputText("Scale", "Factor:", value));
        EXPECT_EQ(value, "25,4 mm \xc3\xa4");
    }
    EXPECT_EQ(caption, "Scale");
    EXPECT_EQ(prompt, "Factor:");
    EXPECT_EQ(initial, "1");
    {
        ModalAnswerer answer;
        answer.Then(PressEscapeIn());
        std::string value = "keep";
        EXPECT_FALSE(UI().InputText("Scale", "Factor:", value));
        EXPECT_EQ(value, "keep");
    }
}

TEST(QtFileFilter, PairsBecomeNameFilters)
{
    struct Case {
        const char* filter;
        bool ci;
        QStringList expected;
    };
    const Case cases[] = {
        {"STL files (*.stl)|*.stl|All files (*.*)|*.*", false,
         {"STL files (*.stl) (*.stl)", "All files (*.*) (*)"}},
        {"Scans|*.cyl;*.zyl; *.stl", false, {"Scans (*.cyl *.zyl *.stl)"}},
        {"NC|*.nc", true, {"NC (*.[nN][cC])"}},
        {"Mesh 3|*.p3d", true, {"Mesh 3 (*.[pP]3[dD])"}},
        {"", false, {}},
        {"Dangling description", false, {}},
        {"|*.obj", false, {"*.obj (*.obj)"}},
        {"Nothing|", false, {"Nothing (*)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertFileFilter(c.filter, c.ci), c.expected) << c.filter;
}

namespace {

// The file dialog's name field and the folder it shows.
QLineEdit* NameEdit(QFileDialog* dlg) { return dlg->findChild<QLineEdit*>("fileNameEdit"); }

// The names the dialog lists (its directory model loads in the background).
QStringList Listed(QFileDialog* dlg)
{
    QStringList names;
    auto* view = dlg->findChild<QAbstractItemView*>("listView");
    if (!view || !view->model())
        return names;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r)
        names << view->model()->index(r, 0, root).data().toString();
    names.sort();
    return names;
}

void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

} // namespace

TEST_F(QtSeam, OpenDialogFiltersIgnoreCaseAndReportTheFilterIndex)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* n : {"part.stl", "PART2.STL", "notes.txt", "README"})
        Touch(dir.filePath(n));

    FileChoice fc;
    fc.title = "Import scan";
    fc.filter = "STL files (*.stl)|*.stl|All files (*.*)|*.*";
    fc.filterIndex = 1;
    fc.folder = dir.path().toStdString();
    QStringList stlListed, allListed;
    QString shownFilter;
    bool isNonNative = false;
    ModalAnswerer answer;
    answer.Then([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg)
            return Answer::NotYet;
        if (Listed(dlg).size() < 2)
            return Answer::NotYet; // still loading; ask again on the next tick
        isNonNative = dlg->testOption(QFileDialog::DontUseNativeDialog);
        stlListed = Listed(dlg);
        shownFilter = dlg->selectedNameFilter();
        dlg->selectNameFilter(dlg->nameFilters().at(1));
        return Answer::Stays;
    });
    answer.Then([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg || Listed(dlg).size() < 4)
            return Answer::NotYet;
        allListed = Listed(dlg);
        NameEdit(dlg)->setText("README");
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
        return Answer::Closing;
    });
    EXPECT_TRUE(UI().ChooseFile(fc));
    EXPECT_TRUE(isNonNative);
    EXPECT_EQ(stlListed, QStringList({"PART2.STL", "part.stl"}));
    EXPECT_EQ(allListed, QStringList({"PART2.STL", "README", "notes.txt", "part.stl"}));
    EXPECT_TRUE(shownFilter.startsWith("STL files"));
    EXPECT_EQ(fc.fileName, QDir(dir.path()).filePath("README").toStdString());
    EXPECT_EQ(fc.filterIndex, 2);
}

namespace {

// Types name into a file dialog and presses its accept button.
ModalAnswerer::Handler TypeAndAccept(const QString& name, QString* filter = nullptr, QString* typed = nullptr)
{
    return [=](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        if (!dlg || !NameEdit(dlg))
            return Answer::NotYet;
        if (filter)
            *filter = dlg->selectedNameFilter();
        if (typed)
            *typed = NameEdit(dlg)->text();
        NameEdit(dlg)->setText(name);
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
        return Answer::Stays; // the dialog may ask before it closes
    };
}

ModalAnswerer::Handler CancelDialog()
{
    return [](QWidget* w) {
        if (!qobject_cast<QFileDialog*>(w))
            return Answer::NotYet;
        QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        return Answer::Closing;
    };
}

FileChoice SaveChoice(const QTemporaryDir& dir)
{
    FileChoice fc;
    fc.save = true;
    fc.title = "Save NC program";
    fc.filter = "NC files (*.nc)|*.nc|All files (*.*)|*.*";
    fc.filterIndex = 2;
    fc.folder = dir.path().toStdString();
    fc.fileName = "job";
    fc.defaultExt = "nc";
    return fc;
}

} // namespace

TEST_F(QtSeam, SaveDialogAddsTheDefaultExtensionAndKeepsTheFilterIndex)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FileChoice fc = SaveChoice(dir);
    QString filter, typed;
    {
        ModalAnswerer answer;
        answer.Then(TypeAndAccept("part7", &filter, &typed));
        EXPECT_TRUE(UI().ChooseFile(fc));
    }
    EXPECT_TRUE(filter.startsWith("All files"));
    EXPECT_EQ(typed, "job"); // the proposed name
    EXPECT_EQ(fc.fileName, QDir(dir.path()).filePath("part7.nc").toStdString());
    EXPECT_EQ(fc.filterIndex, 2);

    // The filter the user picks comes back as its 1-based index.
    fc = SaveChoice(dir);
    {
        ModalAnswerer answer;
        answer.Then([](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (!dlg)
                return Answer::NotYet;
            dlg->selectNameFilter(dlg->nameFilters().at(0));
            return Answer::Stays;
        });
        answer.Then(TypeAndAccept("part8"));
        EXPECT_TRUE(UI().ChooseFile(fc));
    }
    EXPECT_EQ(fc.fileName, QDir(dir.path()).filePath("part8.nc").toStdString());
    EXPECT_EQ(fc.filterIndex, 1);

    // A typed extension stays; cancelling leaves the choice as it was.
    fc = SaveChoice(dir);
    {
        ModalAnswerer answer;
        answer.Then(TypeAndAccept("part7.v2"));
        EXPECT_TRUE(UI().ChooseFile(fc));
    }
    EXPECT_EQ(fc.fileName, QDir(dir.path()).filePath("part7.v2").toStdString());
    fc = SaveChoice(dir);
    {
        ModalAnswerer answer;
        answer.Then(CancelDialog());
        EXPECT_FALSE(UI().ChooseFile(fc));
    }
    EXPECT_EQ(fc.fileName, "job");
    EXPECT_EQ(fc.filterIndex, 2);
}

TEST_F(QtSeam, SaveDialogAsksBeforeReplacingAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Touch(dir.filePath("old.nc"));
    const std::string target = QDir(dir.path()).filePath("old.nc").toStdString();

    // No: the dialog stays open; then Cancel.
    FileChoice fc = SaveChoice(dir);
    {
        ModalAnswerer answer;
        answer.Then(TypeAndAccept("old")).Then(ClickBox(QMessageBox::No)).Then(CancelDialog());
        EXPECT_FALSE(UI().ChooseFile(fc));
    }
    // Yes: the file is chosen.
    fc = SaveChoice(dir);
    {
        ModalAnswerer answer;
        answer.Then(TypeAndAccept("old")).Then(ClickBox(QMessageBox::Yes));
        EXPECT_TRUE(UI().ChooseFile(fc));
    }
    EXPECT_EQ(fc.fileName, target);
    // Without the prompt nothing is asked (an unexpected box would fail the answerer).
    fc = SaveChoice(dir);
    fc.overwritePrompt = false;
    {
        ModalAnswerer answer;
        answer.Then(TypeAndAccept("old"));
        EXPECT_TRUE(UI().ChooseFile(fc));
    }
    EXPECT_EQ(fc.fileName, target);
}

TEST_F(QtSeam, OpenDocumentRefusesMissingFiles)
{
    EXPECT_FALSE(UI().OpenDocument("/nonexistent/HelpOnKivoLathe.pdf"));
    EXPECT_FALSE(UI().OpenDocument(""));
}

TEST(QtInit, NumbersFollowTheCLocale)
{
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
        if (!comma && std::setlocale(LC_NUMERIC, name))
            comma = name;
    }
    if (comma) {
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
    }
    InitQtUserInterface(*qApp);
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}
