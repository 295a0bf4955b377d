// The main window driven for real under Xvfb: start-up in an empty program folder and the default
// files written at exit, damaged default files, the caption, the menu modes with their shortcuts,
// the close prompt, dropped and command-line files, undo, the layers menu, Ctrl+D and ESC.
#include "app/Document.h"
#include "app/MenuState.h"
#include "app/QtUserInterface.h"
#include "app/Resinterface.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "lathe/Addsupportform.h"
#include "lathe/Lathepath.h"
#include "lathe/ui/TfrmAddSupport.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Pathlib.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestFiles.h"
#include "tests/support/x11/XScreen.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QSet>
#include <QMenu>
#include <QMenuBar>
#include <QDialog>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QPainter>
#include <QIcon>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace {

using C = MainCommand;
using B = MainButton;

class MainWindow : public ProgramFolderTest {
protected:
    // A small scan as the current one, marked changed, the raw path rebuilt.
    void LoadCube()
    {
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        BuildCube(*mesh, CVec3(-10, -10, 0), CVec3(10, 10, 40));
        ReplaceCurrentScan(mesh);
        InitialFaceCount = mesh->FaceCount();
        window->MarkProjectChanged();
        window->UpdateMenuState(0);
    }
    std::string File(const char* ext) const { return folder + "KivoLathe" + ext; }
};

} // namespace

TEST_F(MainWindow, StartsInAnEmptyFolderAndWritesTheDefaultFilesAtExit)
{
    OpenWindow();
    EXPECT_EQ(frmMain, window.get());
    EXPECT_EQ(MainServices(), window.get());
    EXPECT_EQ(CurrentScan, nullptr);
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_EQ(LPJ.ProjectFolder, RegDefaultText(RegKeys::Dir));
    // Nothing is written before the exit.
    EXPECT_FALSE(std::filesystem::exists(File(".SETTINGS")));
    MetricUnits = true;
    LPJ.ProjectFolder = "/somewhere/else/";
    window.reset();
    EXPECT_EQ(frmMain, nullptr);

    // Machine, post-processor options, view state and settings; not the tool and strategy files.
    for (const char* ext : {".MAC", ".PPO", ".INF", ".SETTINGS"})
        EXPECT_TRUE(std::filesystem::exists(File(ext))) << ext;
    EXPECT_FALSE(std::filesystem::exists(File(".CNC")));
    EXPECT_FALSE(std::filesystem::exists(File(".MS")));
    EXPECT_EQ(ReadFileText(File(".INF")).size(), sizeof(VIEW));
    EXPECT_EQ(ReadFileText(File(".INF")).substr(0, 4), "INFO");
    // The settings reach the file: read them back from it.
    RegClear();
    RegLoad();
    EXPECT_TRUE(RegGetBool("Metric", false));
    EXPECT_EQ(RegGetString("Dir", ""), "/somewhere/else/");
    // Written before the settings file, so they are in it.
    for (const char* key : {"SupUp", "SupInsUp", "SupUpR", "SupLo", "SupInsLo", "SupLoR"})
        EXPECT_GE(FindSetting(key), 0) << key;
    // The written machine and options files are read back as they were.
    T_MACHINE defaults{};
    SetDefaultMachine(defaults);
    std::memset(&MachineDef, 0, sizeof MachineDef);
    EXPECT_EQ(LoadMachineFile(File(".MAC")), 0);
    EXPECT_EQ(std::memcmp(&MachineDef, &defaults, sizeof defaults), 0);
    EXPECT_EQ(LoadPostOptionsFile(File(".PPO")), 0);
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
}

TEST_F(MainWindow, DamagedDefaultFilesAreReplacedByTheDefaults)
{
    const std::string junk = "not a default file \x01\x02\x03";
    for (const char* ext : {".MAC", ".PPO", ".INF", ".MS", ".CNC"})
        WriteFileText(File(ext), junk);
    WriteFileText(File(".SETTINGS"), std::string(1117 + 20, '\xff')); // one damaged record and a bit
    ui.AllowAnyMessage(); // the readers report what they refuse
    OpenWindow();
    T_MACHINE machine{};
    SetDefaultMachine(machine);
    EXPECT_EQ(std::memcmp(&MachineDef, &machine, sizeof machine), 0);
    T_PPOPTIONS options{};
    SetDefaultPostOptions(options);
    EXPECT_EQ(std::memcmp(&PostOptions, &options, sizeof options), 0);
    EXPECT_FALSE(IsViewDamaged(View));
    EXPECT_EQ(+View.Version, 2);
    window.reset();
    // The exit writes sound files over the damaged ones.
    EXPECT_EQ(ReadFileText(File(".INF")).size(), sizeof(VIEW));
    EXPECT_EQ(LoadMachineFile(File(".MAC")), 0);
    EXPECT_EQ(LoadPostOptionsFile(File(".PPO")), 0);
}

TEST_F(MainWindow, CaptionOfAnUntitledProject)
{
    OpenWindow();
    EXPECT_EQ(window->windowTitle().toStdString(), "KivoLathe v12.8.1 []");
    EXPECT_TRUE(window->windowTitle().endsWith(" []"));
    LPJ.ProjectFile = "/jobs/part.LPJ";
    UpdateMainCaption();
    EXPECT_EQ(window->windowTitle().toStdString(), "KivoLathe v12.8.1 [/jobs/part.LPJ]");
    window->NewProject();
    EXPECT_EQ(window->windowTitle().toStdString(), "KivoLathe v12.8.1 []");
    EXPECT_FALSE(window->windowIcon().isNull());
    // The window on the screen: the tool bar shows its pictures, the status bar its panels.
    const QImage bar = window->ToolBar()->grab().toImage();
    ASSERT_FALSE(bar.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < bar.height(); y += 2)
        for (int x = 0; x < bar.width(); x += 2)
            colours.insert(bar.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
    EXPECT_GE(window->statusBar()->findChildren<QLabel*>().size(), 6);
}

// The window shows the state of the pure rules in every mode, and the commands whose subsystem is
// not there are not offered.
namespace {

// Sum of the colour differences of two pictures of the same size, over the pixels of a.
long long PictureDistance(const QImage& a, const QImage& b)
{
    long long d = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            d += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return d;
}

// The icon's picture of a state as a button shows it: drawn over the colour ground.
QImage OnGround(const QIcon& icon, QIcon::Mode mode, QRgb ground)
{
    QImage img(24, 24, QImage::Format_RGB32);
    img.fill(ground);
    QPainter p(&img);
    p.drawPixmap(0, 0, icon.pixmap(QSize(24, 24), 1.0, mode));
    return img;
}

} // namespace

// The tool bar: 23 buttons of 31 x 30 pixels with a picture of 24 x 24 each and no text, the
// pictures told apart from each other, in a normal, a hot and a disabled state, the hints as
// given; on the screen every button shows its own picture.
TEST_F(MainWindow, ToolBarButtonsShowTheirOwnPictures)
{
    OpenWindow();
    const char* hints[MainButtonCount] = {
        "Open Lathe Project...", "Save Lathe Project", "Import scan...", "Export scan...",
        "Show Properties of scan", nullptr, nullptr, "Zoom (mouse wheel)", "Zoom all (Ctrl+A)",
        "Zoom window (Ctrl+W)", "View along...", "Go to last View (Ctrl+L)", nullptr,
        "Spin view - ESC to stop", "Measure distance between two points in 3D", "Change Colors",
        "Undo last Modify (Ctrl+Z)", "Move, Rotate or Size the Scan", "Tool Parameter Setup (Ctrl+T)",
        "Milling Strategy Setup (Ctrl+M)", "Calculate tool path", "Show layers one by one", "Delete tool path"};
    QToolBar* bar = window->ToolBar();
    std::vector<QImage> normal(MainButtonCount);
    for (int i = 0; i < MainButtonCount; ++i) {
        SCOPED_TRACE(i);
        QAction* a = window->ButtonAction(static_cast<B>(i));
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->size(), QSize(31, 30));
        EXPECT_EQ(button->iconSize(), QSize(24, 24));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        if (hints[i]) {
            EXPECT_EQ(a->toolTip().toStdString(), hints[i]);
        }
        EXPECT_FALSE(a->toolTip().isEmpty());
        const QIcon icon = a->icon();
        ASSERT_FALSE(icon.isNull());
        // The three states are pictures of their own, 24 x 24.
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Disabled}) {
            EXPECT_TRUE(icon.availableSizes(mode).contains(QSize(24, 24))) << mode;
            EXPECT_EQ(icon.pixmap(QSize(24, 24), 1.0, mode).size(), QSize(24, 24)) << mode;
        }
        const QImage img = icon.pixmap(QSize(24, 24), 1.0, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
        int drawn = 0, coloured = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const QColor c = QColor::fromRgba(img.pixel(x, y));
                drawn += c.alpha() > 128;
                coloured += c.alpha() > 128 && c.hsvSaturation() > 60;
            }
        EXPECT_GT(drawn, 24 * 24 / 6) << "a picture covers a good part of its square";
        EXPECT_GT(coloured, 10) << "and has colour";
        // Disabled: grey; hot: not the normal picture.
        const QImage off = icon.pixmap(QSize(24, 24), 1.0, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                EXPECT_LE(QColor::fromRgba(off.pixel(x, y)).hsvSaturation(), 10) << x << "," << y;
        EXPECT_NE(icon.pixmap(QSize(24, 24), 1.0, QIcon::Active).toImage().convertToFormat(QImage::Format_ARGB32), img);
        normal[i] = img;
    }
    // No two pictures alike: they differ in many pixels.
    for (int i = 0; i < MainButtonCount; ++i)
        for (int j = i + 1; j < MainButtonCount; ++j) {
            int differ = 0;
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 24; ++x) {
                    const QRgb p = normal[i].pixel(x, y), q = normal[j].pixel(x, y);
                    differ += std::abs(qAlpha(p) - qAlpha(q)) + std::abs(qRed(p) - qRed(q)) +
                                  std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 120;
                }
            EXPECT_GT(differ, 40) << "buttons " << i << " and " << j;
        }

    // On the screen: every button shows a picture, and it is its own (the nearest of all the
    // pictures, in the state the button is in).
    Drain();
    const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shot.width() / qreal(bar->width());
    ASSERT_EQ(ratio, 1.0);
    for (int i = 0; i < MainButtonCount; ++i) {
        SCOPED_TRACE(i);
        QAction* a = window->ButtonAction(static_cast<B>(i));
        QWidget* button = bar->widgetForAction(a);
        const QRect r = button->geometry();
        const QRgb ground = shot.pixel(r.left() + 1, r.bottom() - 1);
        int ink = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ink += std::abs(qRed(shot.pixel(x, y)) - qRed(ground)) + std::abs(qGreen(shot.pixel(x, y)) - qGreen(ground)) +
                           std::abs(qBlue(shot.pixel(x, y)) - qBlue(ground)) > 60;
        EXPECT_GT(ink, 40) << "no picture on the button";
        const QIcon::Mode mode = a->isEnabled() ? QIcon::Normal : QIcon::Disabled;
        int nearest = -1;
        long long best = -1;
        for (int j = 0; j < MainButtonCount; ++j) {
            const QImage want = OnGround(window->ButtonAction(static_cast<B>(j))->icon(), mode, ground);
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const QImage got = shot.copy(r.left() + (r.width() - 24) / 2 + dx, r.top() + (r.height() - 24) / 2 + dy, 24, 24);
                    const long long d = PictureDistance(got, want);
                    if (best < 0 || d < best) {
                        best = d;
                        nearest = j;
                    }
                }
        }
        EXPECT_EQ(nearest, i);
    }

    // The pointer over a button: its hot picture.
    QAction* open = window->ButtonAction(B::bOpen);
    QWidget* openButton = bar->widgetForAction(open);
    QTest::mouseMove(openButton, openButton->rect().center());
    ASSERT_TRUE(WaitFor([openButton] { return openButton->underMouse(); }, 3000));
    Drain();
    const QImage hot = openButton->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb hotGround = hot.pixel(1, hot.height() / 2);
    long long toHot = -1, toNormal = -1;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const QImage got = hot.copy((hot.width() - 24) / 2 + dx, (hot.height() - 24) / 2 + dy, 24, 24);
            const long long h = PictureDistance(got, OnGround(open->icon(), QIcon::Active, hotGround));
            const long long n = PictureDistance(got, OnGround(open->icon(), QIcon::Normal, hotGround));
            toHot = toHot < 0 ? h : std::min(toHot, h);
            toNormal = toNormal < 0 ? n : std::min(toNormal, n);
        }
    EXPECT_LT(toHot, toNormal);
    QTest::mouseMove(window->centralWidget(), window->centralWidget()->rect().center());

    // The projection button shows the projection.
    QAction* mode = window->ButtonAction(B::bViewMode);
    const QImage before = mode->icon().pixmap(QSize(24, 24), 1.0).toImage();
    EXPECT_TRUE(window->RunButton(B::bViewMode));
    EXPECT_NE(mode->icon().pixmap(QSize(24, 24), 1.0).toImage(), before);
    EXPECT_TRUE(window->RunButton(B::bViewMode));
    EXPECT_EQ(mode->icon().pixmap(QSize(24, 24), 1.0).toImage(), before);
}

TEST_F(MainWindow, MenusAndButtonsFollowTheRulesInEveryMode)
{
    OpenWindow();
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        const MenuState s = ComputeMenuState(window->CurrentMenuInputs());
        // (A hidden action counts as disabled.)
        for (int i = 0; i < MainMenuCount; ++i) {
            QAction* a = window->MenuOf(static_cast<MainMenu>(i))->menuAction();
            EXPECT_EQ(a->isEnabled(), s.menu[i] && a->isVisible()) << "menu " << i;
        }
        for (int i = 0; i < MainCommandCount; ++i) {
            QAction* a = window->CommandAction(static_cast<C>(i));
            EXPECT_EQ(a->isEnabled(), s.command[i] && a->isVisible()) << "command " << i;
        }
        for (int i = 0; i < MainButtonCount; ++i) {
            QAction* a = window->ButtonAction(static_cast<B>(i));
            EXPECT_EQ(a->isEnabled(), s.button[i] && a->isVisible()) << "button " << i;
        }
    };
    check("idle, empty");
    EXPECT_FALSE(window->CommandAction(C::FileNew)->isEnabled());
    EXPECT_TRUE(window->CommandAction(C::FileExit)->isEnabled());
    EXPECT_FALSE(window->MenuOf(MainMenu::Modify)->menuAction()->isEnabled());
    EXPECT_TRUE(window->CommandAction(C::FileNew)->isVisible());
    EXPECT_TRUE(window->CommandAction(C::FileOpen)->isVisible()); // the project file's commands
    EXPECT_TRUE(window->ButtonAction(B::bOpen)->isVisible());
    EXPECT_TRUE(window->MenuOf(MainMenu::Options)->menuAction()->isVisible()); // "Settings..."

    LoadCube();
    check("idle, scan");
    EXPECT_TRUE(window->CommandAction(C::FileNew)->isEnabled());
    EXPECT_TRUE(window->ButtonAction(B::bSpin)->isEnabled());
    window->UpdateMenuState(1);
    check("busy");
    EXPECT_FALSE(window->MenuOf(MainMenu::View)->menuAction()->isEnabled());
    EXPECT_EQ(MouseViewAllowed, 0);
    window->UpdateMenuState(2);
    check("modify window");
    EXPECT_TRUE(window->MenuOf(MainMenu::View)->menuAction()->isEnabled());
    EXPECT_TRUE(window->ButtonAction(B::bViewZoomAll)->isEnabled());
    EXPECT_FALSE(window->MenuOf(MainMenu::File)->menuAction()->isEnabled());
    EXPECT_EQ(MouseViewAllowed, 1);
    // A calculated path, then deleted again from the menu.
    window->UpdateMenuState(0);
    SetToolPathPresent();
    check("calculated path");
    EXPECT_TRUE(window->ButtonAction(B::bDeleteToolPath)->isEnabled());
    EXPECT_TRUE(window->RunCommand(C::MachDeleteToolPath));
    EXPECT_FALSE(IsToolPathPresent());
    check("path deleted");
    EXPECT_FALSE(window->ButtonAction(B::bDeleteToolPath)->isEnabled());
}

// A shortcut runs its command exactly when its menu item is enabled.
namespace {

// The keyboard letter of a caption: the character after its one "&" ("&&" is a shown "&"), in
// upper case; a null character when there is none or more than one.
QChar KeyboardLetter(const QString& caption)
{
    QChar letter;
    int marks = 0;
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        ++marks;
        letter = caption[i + 1].toUpper();
    }
    return marks == 1 && letter.isLetterOrNumber() ? letter : QChar();
}

} // namespace

// Every menu and every item carries one keyboard letter, unique within its menu (the menu bar
// counts as a menu of its own); the captions read as before and the shortcuts stay. In the real
// window Alt+letter opens each menu, and an item's letter in an open menu runs it.
TEST_F(MainWindow, MenusAndItemsCarryUniqueKeyboardLetters)
{
    OpenWindow();
    LoadCube(); // the Modify menu needs a scan
    const struct {
        C command;
        const char* shown;
        const char* shortcut;
    } items[] = {
        {C::FileNew, "New", ""}, {C::FileOpen, "Open...", "Ctrl+O"}, {C::FileReopen, "Reopen", ""},
        {C::FileSave, "Save", "Ctrl+S"}, {C::FileSaveAs, "Save As...", ""},
        {C::FileImport, "Import scan...", ""}, {C::FileExport, "Export scan...", ""},
        {C::FileWrap, "Wrap Relief on a cylinder...", ""}, {C::FileEditPP, "Edit PP-file...", ""},
        {C::FileExit, "Exit", ""},
        {C::ViewLastView, "Go to last View", "Ctrl+L"}, {C::ViewZoomAll, "Zoom All", "Ctrl+A"},
        {C::ViewZoomWindow, "Zoom Window", "Ctrl+W"}, {C::ViewAll, "Scan and Tool path", "F2"},
        {C::ViewScan, "Only Scan", "F3"}, {C::ViewToolpath, "Only Tool path", "F4"},
        {C::ViewToolPathPoints, "Points in Tool path", ""}, {C::ViewPoints, "Points", "F5"},
        {C::ViewOutline, "Outline", "F6"}, {C::ViewShaded, "Shaded", "F7"},
        {C::ViewSettings, "Settings...", ""},
        {C::OptionsPP, "Post processor setup...", ""}, {C::OptionsSettings, "Settings...", ""},
        {C::ModifyUndo, "Undo last modify", "Ctrl+Z"}, {C::ModifySmooth, "Smooth...", ""},
        {C::ModifyDecimate, "Decimate...", ""}, {C::ModifyCrop, "Crop...", ""},
        {C::ModifyMove, "Move, rotate & Scale...", ""}, {C::ModifyMirror, "Mirror around Z", ""},
        {C::ModifyAddSupport, "Add support...", ""},
        {C::MachTool, "Tool Parameter Setup...", "Ctrl+T"},
        {C::MachStrategy, "Machining Strategy Setup...", "Ctrl+M"},
        {C::MachCalculate, "Calculate tool path", ""}, {C::MachDeleteToolPath, "Delete tool path", ""},
        {C::HelpOn, "Help on KivoLathe", "F1"}, {C::HelpAbout, "About KivoLathe", ""},
    };
    ASSERT_EQ(std::size(items), static_cast<size_t>(MainCommandCount));
    const char* menus[MainMenuCount] = {"File", "View", "Options", "Modify", "Machining", "Help"};

    // The letters as built and after each menu has opened (File and Help set captions then).
    auto checkLetters = [&](const char* when) {
        SCOPED_TRACE(when);
        QSet<QChar> barLetters;
        for (int m = 0; m < MainMenuCount; ++m) {
            QMenu* menu = window->MenuOf(static_cast<MainMenu>(m));
            EXPECT_EQ(ShownCaption(menu->title()).toStdString(), menus[m]);
            const QChar bar = KeyboardLetter(menu->title());
            EXPECT_FALSE(bar.isNull()) << menus[m];
            EXPECT_FALSE(barLetters.contains(bar)) << menus[m] << " " << QString(bar).toStdString();
            barLetters.insert(bar);
        }
        QSet<QChar> letters[MainMenuCount];
        for (const auto& item : items) {
            const QAction* a = window->CommandAction(item.command);
            const int m = static_cast<int>(MenuOfCommand(item.command));
            const QChar letter = KeyboardLetter(a->text());
            if (item.command != C::FileEditPP) { // its caption names the output extension when the menu opens
                EXPECT_EQ(ShownCaption(a->text()).toStdString(), item.shown);
            }
            EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(item.shortcut))) << item.shown;
            EXPECT_FALSE(letter.isNull()) << item.shown;
            EXPECT_FALSE(letters[m].contains(letter)) << item.shown << " " << QString(letter).toStdString();
            letters[m].insert(letter);
            // The letter is the one the menu shows for the item.
            EXPECT_EQ(QKeySequence::mnemonic(a->text()), QKeySequence(Qt::ALT | letter.unicode()));
        }
    };
    checkLetters("as built");

    // Alt+letter opens each menu of the real window; ESC closes it again.
    for (int m = 0; m < MainMenuCount; ++m) {
        SCOPED_TRACE(menus[m]);
        QMenu* menu = window->MenuOf(static_cast<MainMenu>(m));
        const QChar letter = KeyboardLetter(menu->title());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), static_cast<Qt::Key>(letter.unicode()), Qt::AltModifier);
        EXPECT_TRUE(WaitFor([menu] { return menu->isVisible(); }, 3000));
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([menu] { return !menu->isVisible(); }, 3000));
        QTest::keyClick(window->menuBar(), Qt::Key_Escape); // leaves the menu bar's keyboard mode
        Drain();
    }
    checkLetters("after opening every menu");
    EXPECT_EQ(ShownCaption(window->CommandAction(C::FileEditPP)->text()).toStdString(),
              "Edit " + std::string(PostOptions.extension) + " file...");

    // Alt+H, then A: the About box.
    QString shown;
    QTimer::singleShot(500, [&shown] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            shown = w->objectName();
            static_cast<QDialog*>(w)->reject();
        }
    });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QMenu* help = window->MenuOf(MainMenu::Help);
    QTest::keyClick(window.get(), Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([help] { return help->isVisible(); }, 3000));
    QTest::keyClick(help, Qt::Key_A);
    EXPECT_TRUE(WaitFor([&shown] { return !shown.isEmpty(); }, 5000));
    EXPECT_EQ(shown, "frmAboutBox");
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
}

TEST_F(MainWindow, ShortcutsFollowTheEnabledStateOfTheirItems)
{
    OpenWindow();
    int saves = 0, undos = 0;
    Hooks().SaveProject = [&] { ++saves; LPJ.Changed = 0; return 0; };
    window->SetCommandHandler(C::FileSave, [&] { Hooks().SaveProject(); });
    auto press = [&](int key) {
        // A shortcut reaches only the active window; on a busy machine activation takes a while.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key), Qt::ControlModifier);
        Drain();
    };
    press(Qt::Key_S); // no scan: Save is disabled
    EXPECT_EQ(saves, 0);
    LoadCube();
    press(Qt::Key_S);
    EXPECT_EQ(saves, 1);
    press(Qt::Key_S); // saved: nothing changed since
    EXPECT_EQ(saves, 1);
    LPJ.Changed = 1; // changed behind the menu's back: still the rule at the moment of the key
    window->UpdateMenuState(1);
    press(Qt::Key_S);
    EXPECT_EQ(saves, 0 + 1);
    window->UpdateMenuState(2);
    press(Qt::Key_S);
    EXPECT_EQ(saves, 1);
    window->UpdateMenuState(0);
    press(Qt::Key_S);
    EXPECT_EQ(saves, 2);

    // Ctrl+Z: only with an undo copy, and not while busy.
    UndoEnabled = 1;
    window->SetCommandHandler(C::ModifyUndo, [&] { ++undos; window->UndoLastModify(); });
    press(Qt::Key_Z);
    EXPECT_EQ(undos, 0);
    window->BackupScanForUndo();
    window->UpdateMenuState(1);
    press(Qt::Key_Z);
    EXPECT_EQ(undos, 0);
    window->UpdateMenuState(0);
    press(Qt::Key_Z);
    EXPECT_EQ(undos, 1);
    press(Qt::Key_Z); // the copy is gone
    EXPECT_EQ(undos, 1);
}

TEST_F(MainWindow, ClosePromptYesNoCancel)
{
    OpenWindow();
    // Unchanged project or no scan: no question.
    EXPECT_TRUE(window->FormClose());
    LoadCube();
    LPJ.Changed = 0;
    EXPECT_TRUE(window->FormClose());
    LPJ.Changed = 1;

    CTriangleMesh* scan = CurrentScan;
    int saves = 0, saveResult = 0;
    Hooks().SaveProject = [&] { ++saves; return saveResult; };

    ui.ExpectMessage("Save Lathe project changes before closing?", mrCancel);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(CurrentScan, scan);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(ui.Messages().back().caption, "Lathe Project has changed");
    EXPECT_EQ(ui.Messages().back().buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(ui.Messages().back().icon, MsgIcon::Warning);

    // Yes, and the save fails or is cancelled: the window and the document stay.
    saveResult = 1;
    ui.ExpectMessage("Save Lathe project changes before closing?", mrYes);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(CurrentScan, scan);
    EXPECT_EQ(LPJ.Changed, 1);

    // Busy: refused without a question.
    window->UpdateMenuState(1);
    EXPECT_FALSE(window->close());
    window->UpdateMenuState(0);

    // Yes and saved: closes.
    saveResult = 0;
    ui.ExpectMessage("Save Lathe project changes before closing?", mrYes);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(window->isVisible());

    // No: closes without saving (through File, Exit).
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 3000));
    ui.ExpectMessage("Save Lathe project changes before closing?", mrNo);
    EXPECT_TRUE(window->RunCommand(C::FileExit));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(saves, 2);
}

TEST_F(MainWindow, NewAsksFirstAndKeepsTheDocumentOnCancelOrFailedSave)
{
    OpenWindow();
    LoadCube();
    CTriangleMesh* scan = CurrentScan;
    int saveResult = 1;
    Hooks().SaveProject = [&] { return saveResult; };
    ui.ExpectMessage("Save Lathe project changes first?", mrCancel);
    EXPECT_TRUE(window->RunCommand(C::FileNew));
    EXPECT_EQ(CurrentScan, scan);
    ui.ExpectMessage("Save Lathe project changes first?", mrYes);
    EXPECT_TRUE(window->RunCommand(C::FileNew));
    EXPECT_EQ(CurrentScan, scan);
    EXPECT_EQ(ui.Messages().back().caption, "Project has changed");
    saveResult = 0;
    ui.ExpectMessage("Save Lathe project changes first?", mrYes);
    EXPECT_TRUE(window->RunCommand(C::FileNew));
    EXPECT_EQ(CurrentScan, nullptr);
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_FALSE(window->CommandAction(C::FileNew)->isEnabled());
}

TEST_F(MainWindow, DroppedFileOfAnUnknownTypeLeavesTheDocumentAsItWas)
{
    OpenWindow();
    LoadCube();
    CTriangleMesh* scan = CurrentScan;
    const size_t faces = scan->FaceCount();
    std::vector<std::pair<std::string, int>> imports;
    Hooks().ImportScanFile = [&](const std::string& name, int type) {
        imports.push_back({name, type});
        return 0;
    };
    const std::string unknown = folder + "notes.txt";
    WriteFileText(unknown, "hello");

    // A real drop on the window.
    ui.ExpectMessage("File type not supported");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(unknown))});
    const QPointF at(window->width() / 2.0, window->height() / 2.0);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    ASSERT_TRUE(WaitFor([&] { return !ui.Messages().empty(); }));
    EXPECT_EQ(ui.LastMessage(), "File type not supported");
    EXPECT_EQ(CurrentScan, scan);
    EXPECT_EQ(size_t(CurrentScan->FaceCount()), faces);
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_TRUE(imports.empty());

    // A known type on a changed project asks first; Cancel keeps everything.
    ui.ExpectMessage("Save Lathe project changes first?", mrCancel);
    window->WMDropFiles({QString::fromStdString(folder + "a.stl")});
    EXPECT_TRUE(imports.empty());
    EXPECT_EQ(CurrentScan, scan);
    // No: only the first of three files is imported, by its extension.
    ui.ExpectMessage("Save Lathe project changes first?", mrNo);
    window->WMDropFiles({QString::fromStdString(folder + "a.STL"), QString::fromStdString(folder + "b.obj"),
                         QString::fromStdString(folder + "c.ply")});
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].first, folder + "a.STL");
    EXPECT_EQ(imports[0].second, 6);
    // While busy or a modify window holds the window, drops are ignored.
    for (int mode : {1, 2}) {
        window->UpdateMenuState(mode);
        window->WMDropFiles({QString::fromStdString(folder + "d.stl")});
        window->WMDropFiles({QString::fromStdString(unknown)});
    }
    EXPECT_EQ(imports.size(), 1u);
    window->UpdateMenuState(0);
}

TEST_F(MainWindow, CommandLineFileIsOpenedOnTheFirstActivation)
{
    const std::string name = folder + "my part.Stl";
    WriteFileText(name, "solid x\nendsolid x\n");
    std::vector<std::string> imported, projects;
    // Installed after the window's own (its construction installs the real ones).
    auto recordOpens = [&] {
        Hooks().ImportScanFile = [&](const std::string& n, int type) {
            EXPECT_EQ(type, 6);
            imported.push_back(n);
            return 0;
        };
        Hooks().LoadProject = [&](const std::string& n) {
            projects.push_back(n);
            return 0;
        };
    };
    window = std::make_unique<TfrmMain>();
    recordOpens();
    // The shell split the name at its blank: joined back with one blank.
    window->SetCommandLine({QString::fromStdString(folder + "my"), "part.Stl"});
    window->show();
    ASSERT_TRUE(WaitFor([&] { return !imported.empty(); }));
    EXPECT_EQ(imported, std::vector<std::string>{name});
    // Later activations do nothing.
    window->hide();
    window->show();
    window->FormActivate();
    Drain();
    EXPECT_EQ(imported.size(), 1u);
    EXPECT_TRUE(projects.empty());

    // A project in any mix of cases opens as a project.
    window.reset();
    const std::string lpj = folder + "Job.LpJ";
    WriteFileText(lpj, "x");
    window = std::make_unique<TfrmMain>();
    recordOpens();
    window->SetCommandLine({QString::fromStdString(lpj)});
    window->show();
    ASSERT_TRUE(WaitFor([&] { return !projects.empty(); }));
    EXPECT_EQ(projects, std::vector<std::string>{lpj});
}

TEST_F(MainWindow, UndoRestoresTheScanOnceAndOnlyWhenEnabled)
{
    OpenWindow();
    LoadCube();
    // "Undo" off: no copy, the button never enabled.
    UndoEnabled = 0;
    window->BackupScanForUndo();
    EXPECT_EQ(UndoScan, nullptr);
    EXPECT_FALSE(window->ButtonAction(B::bUndo)->isEnabled());

    UndoEnabled = 1;
    window->BackupScanForUndo();
    ASSERT_NE(UndoScan, nullptr);
    EXPECT_TRUE(window->ButtonAction(B::bUndo)->isEnabled());
    const CVec3 before = CurrentScan->GetBoxMax();
    CurrentScan->Scale(CVec3(0, 0, 0), CVec3(2, 2, 2));
    window->MarkProjectChanged();
    EXPECT_NEAR(CurrentScan->GetBoxMax().z, 80, 1e-9);
    LPJ.Changed = 0;

    EXPECT_TRUE(window->RunButton(B::bUndo));
    EXPECT_NEAR(CurrentScan->GetBoxMax().z, before.z, 1e-9);
    EXPECT_EQ(UndoScan, nullptr);
    EXPECT_EQ(InitialFaceCount, CurrentScan->FaceCount());
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_FALSE(window->ButtonAction(B::bUndo)->isEnabled());
    CTriangleMesh* restored = CurrentScan;
    window->UndoLastModify(); // nothing left to undo
    EXPECT_EQ(CurrentScan, restored);
}

TEST_F(MainWindow, LayersMenuHasOneItemPerLayer)
{
    OpenWindow();
    LoadCube();
    Strategy.layers = 1;
    Strategy.firstSectionOnly = 0;
    ToolPath.Clear();
    for (int i = 0; i < 9; ++i) {
        DPOLARf3 p{};
        p.V = i;
        p.R = 10;
        p.Z = i;
        p.flags = (i % 3 == 0) ? DP_LAYER_START : 0;
        ToolPath.PushBack(p);
    }
    SetToolPathPresent();
    window->BuildLayersMenu();
    const QList<QAction*> items = window->LayersMenu()->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "Show all Layers");
    EXPECT_EQ(items[1]->text(), "Show Layer 1");
    EXPECT_EQ(items[3]->text(), "Show Layer 3");
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(window->ButtonAction(B::bLayers)->isEnabled());
    items[2]->trigger();
    EXPECT_EQ(ShownLayer(), 1);
    EXPECT_TRUE(items[2]->isChecked());
    EXPECT_FALSE(items[0]->isChecked());
    // Only the first section in layers: no layers menu.
    Strategy.firstSectionOnly = 1;
    window->BuildLayersMenu();
    EXPECT_FALSE(window->ButtonAction(B::bLayers)->isEnabled());
    Strategy.layers = 0;
    Strategy.firstSectionOnly = 0;
}

// On a screen smaller than 1200 x 750 the window takes what room there is, its status bar on the
// screen (run on an 800 x 600 screen as well).
TEST_F(MainWindow, CtrlDPutsTheWindowAtTheTopLeftCorner)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize expected = QSize(1200, 750).boundedTo(area.size());
    OpenWindow();
    window->setGeometry(100, 120, 700, 500);
    Drain();
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                        Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
        window->setGeometry(100, 120, 700, 500);
        Drain();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window->centralWidget(), Qt::Key_D, mods);
        ASSERT_TRUE(WaitFor([&] { return window->frameGeometry().size() == expected; }))
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(0, 0));
        EXPECT_TRUE(area.contains(window->frameGeometry()));
    }
}

TEST_F(MainWindow, EscapeRequestsAnAbortAndIsNotConsumed)
{
    OpenWindow();
    AbortRequested = 0;
    QTest::keyClick(window->centralWidget(), Qt::Key_Escape);
    EXPECT_EQ(AbortRequested, 1);

    // A running spin holds the window in mode 2; its button and ESC both stop it.
    LoadCube();
    for (bool byEscape : {false, true}) {
        ASSERT_TRUE(window->RunButton(B::bSpin));
        EXPECT_EQ(window->MenuMode(), 2);
        EXPECT_TRUE(window->ButtonAction(B::bSpin)->isEnabled());
        EXPECT_FALSE(window->MenuOf(MainMenu::File)->menuAction()->isEnabled());
        if (byEscape)
            QTest::keyClick(window->centralWidget(), Qt::Key_Escape);
        else
            EXPECT_TRUE(window->RunButton(B::bSpin));
        EXPECT_EQ(window->MenuMode(), 0);
        EXPECT_TRUE(window->MenuOf(MainMenu::File)->menuAction()->isEnabled());
    }
}

// While a long operation pumps, keys other than ESC are swallowed before the key preview acts on
// them; ESC still reaches it. The program's seam is made before the main window, as at start-up.
TEST_F(MainWindow, KeyPreviewActsOnlyOnEscapeWhileAnOperationPumps)
{
    QtUserInterface pump;
    OpenWindow();
    window->setGeometry(100, 120, 700, 500);
    Drain();
    const QSize before = window->frameGeometry().size();
    window->activateWindow();
    QCoreApplication::postEvent(window->centralWidget(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier));
    EXPECT_FALSE(pump.Pump());
    Drain();
    EXPECT_EQ(window->frameGeometry().size(), before);

    AbortRequested = 0;
    QCoreApplication::postEvent(window->centralWidget(),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(pump.Pump());
    EXPECT_EQ(AbortRequested, 1);
}

namespace {

// A view-state file that saves the window's place (of its frame) and size (of its inside), and its
// state (0 normal, 2 maximised); the view record is left empty, as before a start.
void SaveWindowPlace(const QRect& saved, int state = 0)
{
    SetViewDefaults();
    View.WindowState = state;
    View.WindowLeft = saved.x();
    View.WindowTop = saved.y();
    View.WindowWidth = saved.width();
    View.WindowHeight = saved.height();
    ASSERT_EQ(WriteViewFile(), 0);
    std::memset(&View, 0, sizeof View);
}

std::string Describe(const QRect& r)
{
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

// Where the X server shows the window: the frame the window manager put around it (the window
// itself without one), the window's inside, and the work area of the screen; device pixels.
struct SHOWN_PLACE {
    QRect frame, inside, area;
    std::string Text() const
    {
        return "frame " + Describe(frame) + ", inside " + Describe(inside) + " on the work area " + Describe(area);
    }
};

SHOWN_PLACE ShownPlace(QWidget* window)
{
    return {XOutermostFrame(window->winId()), XWindowOnRoot(window->winId()), XWorkArea()};
}

// What keeps the window's status bar from showing on the screen; empty when it lies within the
// work area and the screen shows it there as the bar draws itself. Its place comes from the X
// server: where the server has the window's inside, and the bar within the window.
std::string StatusBarFaults(QMainWindow* window)
{
    QStatusBar* bar = window->statusBar();
    if (!bar->isVisible())
        return "the status bar is hidden";
    const SHOWN_PLACE at = ShownPlace(window);
    QScreen* screen = window->screen();
    const qreal ratio = screen->devicePixelRatio();
    const QPoint inWindow = bar->mapTo(window, QPoint(0, 0));
    const QRect onScreen(at.inside.topLeft() + inWindow * ratio, bar->size() * ratio);
    if (!at.area.contains(onScreen))
        return "the status bar at " + Describe(onScreen) + " is not within the work area; " + at.Text();
    if (onScreen.height() <= 10)
        return "the status bar is " + std::to_string(onScreen.height()) + " pixels high";
    const QImage shown = screen
                             ->grabWindow(0, qRound(onScreen.x() / ratio), qRound(onScreen.y() / ratio),
                                          bar->width(), bar->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (shown.size() != onScreen.size())
        return "the screen gave a picture of " + std::to_string(shown.width()) + "x" + std::to_string(shown.height());
    // The bar as it draws itself. With a fractional scale the window's places and sizes are
    // rounded to device pixels, and the bar's edges and letters may fall a pixel beside where they
    // fall in a picture of the bar alone: a pixel of the screen counts as the bar's when the
    // picture has its colour there or at a neighbouring pixel.
    const QImage drawn = bar->grab().toImage().convertToFormat(QImage::Format_RGB32).scaled(shown.size());
    const int reach = ratio == std::floor(ratio) ? 0 : 1;
    auto drawnNear = [&](int x, int y) {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                if (drawn.valid(x + dx, y + dy) && drawn.pixel(x + dx, y + dy) == shown.pixel(x, y))
                    return true;
        return false;
    };
    int same = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            same += drawnNear(x, y);
    if (same <= shown.width() * shown.height() * 9 / 10)
        return "the screen shows the status bar's picture in " + std::to_string(same) + " of " +
               std::to_string(shown.width() * shown.height()) + " pixels only; " + at.Text();
    return {};
}

} // namespace

// The window opens where the view-state file says, unless that reaches past the available area
// of the screen: then it is moved onto it, and made smaller where it is larger, its frame counted;
// the status bar is on the screen either way. Run on 800 x 600 and 1024 x 600 screens as well as
// on the larger one, with a window manager and without.
TEST_F(MainWindow, SavedPlaceAndSizeFitTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // The window manager's frame around the window's inside (none without one), from a window
    // it has framed.
    OpenWindow();
    const bool managed = !RunningWindowManager().isEmpty();
    ASSERT_TRUE(WaitFor([&] { return !managed || window->frameGeometry() != window->geometry(); }, 3000));
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    window.reset();
    const QSize small(std::min(600, area.width() - 60), std::min(450, area.height() - 40));
    struct Case {
        const char* what;
        QRect saved;
        bool placeKept, sizeKept;
    };
    const Case cases[] = {
        {"larger than the screen", QRect(area.topLeft() + QPoint(10, 10), area.size() + QSize(300, 200)), false, false},
        {"taller than the screen", QRect(area.topLeft(), QSize(small.width(), area.height() + 100)), false, false},
        {"past the bottom right corner", QRect(area.bottomRight() - QPoint(200, 150), small), false, true},
        {"far above and left of it", QRect(area.topLeft() - QPoint(3000, 2000), small), false, true},
        {"inside", QRect(area.topLeft() + QPoint(30, 20), small), true, true},
        {"the whole area with the frame", QRect(area.topLeft(), area.size() - frame), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(SaveWindowPlace(c.saved));
        OpenWindow();
        ASSERT_TRUE(WaitFor([&] { return area.contains(window->frameGeometry()); }, 3000))
            << "frame " << Describe(window->frameGeometry()) << " on " << Describe(area);
        if (c.placeKept) {
            EXPECT_EQ(window->pos(), c.saved.topLeft());
        }
        if (c.sizeKept) {
            EXPECT_EQ(window->size(), c.saved.size());
        } else {
            // Only as much smaller as the screen needs.
            const QRect frame = window->frameGeometry();
            EXPECT_TRUE(frame.width() == area.width() || window->width() == c.saved.width()) << frame.width();
            EXPECT_TRUE(frame.height() == area.height() || window->height() == c.saved.height()) << frame.height();
        }
        // The status bar lies on the screen, and the screen shows it as the window draws it.
        Drain();
        std::string faults;
        EXPECT_TRUE(WaitFor([&] { return (faults = StatusBarFaults(window.get())).empty(); }, 3000)) << faults;
        window.reset(); // the place and size it had are written back
        std::memset(&View, 0, sizeof View);
    }
}

// A window saved maximised opens maximised; the place and size it returns to when it is made
// normal again are those of the view-state file fitted onto the screen, so that the window and
// its status bar are on the screen then too. Run on small screens as well.
TEST_F(MainWindow, SavedMaximisedWindowReturnsOntoTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    const QRect saved(area.topLeft() + QPoint(150, 100), area.size() + QSize(400, 300));
    ASSERT_NO_FATAL_FAILURE(SaveWindowPlace(saved, 2));
    OpenWindow();
    EXPECT_TRUE(window->isMaximized());
    window->setWindowState(Qt::WindowNoState);
    ASSERT_TRUE(WaitFor([&] { return !window->isMaximized() && area.contains(window->frameGeometry()); }, 3000))
        << "frame " << Describe(window->frameGeometry()) << " on " << Describe(area);
    QStatusBar* bar = window->statusBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(area.contains(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
}

// The whole window, the window manager's title bar and borders included, lies within the work
// area of the screen as the X server has them, and the screen shows the status bar: at the first
// start, with a saved place past the screen or a saved size larger than it, and when a window
// saved maximised is made normal by the program or through the window manager (as its title-bar
// button does). Run on 800 x 600 and 1024 x 600 screens as well as on the larger one, with a
// window manager and without, and with everything drawn 1.5 times as large.
TEST_F(MainWindow, WholeFrameAndStatusBarLieOnTheScreen)
{
    const QRect area = XWorkArea();
    ASSERT_FALSE(area.isEmpty());
    const bool managed = !RunningWindowManager().isEmpty();
    enum Restore { None, ByTheProgram, ThroughTheWindowManager };
    struct Case {
        const char* what;
        bool saved;
        QRect place;
        int state;
        Restore restore;
    };
    const QSize small(std::min(600, area.width() - 60), std::min(450, area.height() - 40));
    const QRect larger(area.topLeft() + QPoint(10, 10), area.size() + QSize(300, 200));
    const Case cases[] = {
        {"the first start", false, {}, 0, None},
        {"a saved place past the bottom right corner", true, QRect(area.bottomRight() - QPoint(200, 150), small), 0,
         None},
        {"a saved size larger than the screen", true, larger, 0, None},
        {"saved maximised, made normal by the program", true, larger, 2, ByTheProgram},
        {"saved maximised as large as the screen, made normal by the program", true, area, 2, ByTheProgram},
        {"saved maximised, made normal through the window manager", true, larger, 2, ThroughTheWindowManager},
        {"saved maximised as large as the screen, made normal through the window manager", true, area, 2,
         ThroughTheWindowManager},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.restore == ThroughTheWindowManager && !managed)
            continue; // without a window manager nothing outside the program changes the state
        std::filesystem::remove(File(".INF"));
        if (c.saved) {
            ASSERT_NO_FATAL_FAILURE(SaveWindowPlace(c.place, c.state));
        }
        OpenWindow();
        if (c.restore != None) {
            ASSERT_TRUE(window->isMaximized());
            if (managed) {
                ASSERT_TRUE(WaitFor([&] { return XWindowMaximised(window->winId()); }, 3000));
            }
            if (c.restore == ByTheProgram)
                window->setWindowState(Qt::WindowNoState);
            else
                XAskWindowManagerForNormalState(window->winId());
            // Normal for the program and for the window manager.
            ASSERT_TRUE(WaitFor(
                [&] { return !window->isMaximized() && (!managed || !XWindowMaximised(window->winId())); }, 3000));
        }
        // A window manager frames the window; then the whole frame comes onto the work area and stays.
        auto onScreen = [&] {
            const SHOWN_PLACE at = ShownPlace(window.get());
            return (!managed || at.frame != at.inside) && at.area.contains(at.frame);
        };
        const bool placed = WaitFor(onScreen, 3000);
        EXPECT_TRUE(placed) << ShownPlace(window.get()).Text();
        if (placed) {
            QTest::qWait(300);
            EXPECT_TRUE(onScreen()) << ShownPlace(window.get()).Text();
            const SHOWN_PLACE at = ShownPlace(window.get());
            EXPECT_TRUE(at.frame.contains(at.inside)) << at.Text();
            std::string faults;
            EXPECT_TRUE(WaitFor([&] { return (faults = StatusBarFaults(window.get())).empty(); }, 3000)) << faults;
        }
        window.reset();
        std::memset(&View, 0, sizeof View);
    }
}

// Ctrl+D on a maximised window makes it normal and puts it at the top-left corner of the work
// area, 1200 x 750 with its frame or as much of that as the work area has room for: the whole
// frame, as the X server has it, lies there and stays there; Ctrl+D once more on the normal window
// leaves it so. However the window was maximised: saved so, by the program, or through the window
// manager (as its title-bar button does). Run on 800 x 600 and 1024 x 600 screens as well as on
// the larger one, with a window manager and without, and with everything drawn 1.5 times as large.
TEST_F(MainWindow, CtrlDOnAMaximisedWindowFitsTheWholeFrame)
{
    const QRect area = XWorkArea();
    ASSERT_FALSE(area.isEmpty());
    const bool managed = !RunningWindowManager().isEmpty();
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // 1200 x 750 of the program's pixels in device pixels, as far as the work area has room. At a
    // fractional scale the program's places and sizes land on device pixels a pixel or two apart
    // (and the window manager sizes the window's inside in steps of the rounded program's pixel),
    // so the frame may lie that much in from the corner and be that much smaller.
    const QSize wanted = QSize(qRound(1200 * ratio), qRound(750 * ratio)).boundedTo(area.size());
    const int slack = ratio == std::floor(ratio) ? 0 : static_cast<int>(std::ceil(ratio)) + 1;
    enum Maximise { Saved, ByTheProgram, ThroughTheWindowManager };
    struct Case {
        const char* what;
        Maximise how;
        QRect saved;
    };
    const Case cases[] = {
        {"saved maximised, larger than the screen", Saved,
         QRect(area.topLeft() + QPoint(10, 10), area.size() + QSize(300, 200))},
        {"saved maximised, small", Saved, QRect(area.topLeft() + QPoint(40, 30), area.size() / 2)},
        {"maximised by the program", ByTheProgram, {}},
        {"maximised through the window manager", ThroughTheWindowManager, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.how == ThroughTheWindowManager && !managed)
            continue; // without a window manager nothing outside the program changes the state
        std::filesystem::remove(File(".INF"));
        if (c.how == Saved) {
            ASSERT_NO_FATAL_FAILURE(SaveWindowPlace(c.saved, 2));
        }
        OpenWindow();
        if (c.how != Saved) {
            // Framed in its normal state first.
            ASSERT_TRUE(WaitFor(
                [&] {
                    const SHOWN_PLACE at = ShownPlace(window.get());
                    return !managed || at.frame != at.inside;
                },
                3000));
            if (c.how == ByTheProgram)
                window->setWindowState(Qt::WindowMaximized);
            else
                XAskWindowManagerToMaximise(window->winId());
        }
        // Maximised for the program and for the window manager, which has made the frame as
        // large as the work area.
        ASSERT_TRUE(WaitFor(
            [&] {
                return window->isMaximized() &&
                       (!managed || (XWindowMaximised(window->winId()) && ShownPlace(window.get()).frame == area));
            },
            3000))
            << ShownPlace(window.get()).Text();
        for (int press = 1; press <= 2; ++press) {
            SCOPED_TRACE("Ctrl+D pressed " + std::to_string(press) + " time(s)");
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
            QTest::keyClick(window->centralWidget(), Qt::Key_D, Qt::ControlModifier);
            auto fitted = [&] {
                const SHOWN_PLACE at = ShownPlace(window.get());
                const QPoint off = at.frame.topLeft() - area.topLeft();
                return !window->isMaximized() &&
                       (!managed || (!XWindowMaximised(window->winId()) && at.frame != at.inside)) &&
                       at.area.contains(at.frame) && off.x() <= slack && off.y() <= slack &&
                       std::abs(at.frame.width() - wanted.width()) <= slack &&
                       std::abs(at.frame.height() - wanted.height()) <= slack;
            };
            const bool placed = WaitFor(fitted, 3000);
            EXPECT_TRUE(placed) << ShownPlace(window.get()).Text() << "; wanted a frame of " << wanted.width() << "x"
                                << wanted.height() << " at the top-left corner";
            if (placed) {
                QTest::qWait(300);
                EXPECT_TRUE(fitted()) << ShownPlace(window.get()).Text();
                std::string faults;
                EXPECT_TRUE(WaitFor([&] { return (faults = StatusBarFaults(window.get())).empty(); }, 3000))
                    << faults;
            }
        }
        window.reset();
        std::memset(&View, 0, sizeof View);
    }
}

TEST_F(MainWindow, MemoryPanelAndBusyCursor)
{
    OpenWindow();
    window->timMemoryTimer();
    EXPECT_TRUE(QRegularExpression("^\\d+MB \\(\\d+%\\) free$")
                    .match(QString::fromStdString(ui.PanelText(0)))
                    .hasMatch())
        << ui.PanelText(0);
    EXPECT_TRUE(window->timMemory.isActive());
    EXPECT_EQ(window->timMemory.interval(), 3000);
    EXPECT_FALSE(window->timHammer.isActive());

    window->StartBusyCursor();
    EXPECT_TRUE(window->timHammer.isActive());
    EXPECT_EQ(window->timHammer.interval(), 100);
    const int start = window->HammerFrame();
    for (int i = 0; i < 3; ++i)
        window->timHammerTimer();
    window->StopBusyCursor();
    EXPECT_FALSE(window->timHammer.isActive());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // A second run goes on where the first stopped; eight ticks come back to the same frame.
    window->StartBusyCursor();
    EXPECT_EQ(window->HammerFrame(), (start + 3) % 8);
    for (int i = 0; i < 8; ++i)
        window->timHammerTimer();
    EXPECT_EQ(window->HammerFrame(), (start + 3) % 8);
    window->StopBusyCursor();
}

TEST_F(MainWindow, AddSupportShowsTheScanAloneAndMarksTheProjectChangedOnOk)
{
    OpenWindow();
    QAction* add = window->CommandAction(MainCommand::ModifyAddSupport);
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEnabled()); // no scan yet
    LoadCube();
    ASSERT_TRUE(add->isVisible());
    ASSERT_TRUE(add->isEnabled());

    // The dialog is answered from a timer while it runs modally.
    int seenModifyDrawing = -1;
    auto answer = [&](bool ok, const char* upperDiameter) {
        QTimer::singleShot(0, [&, ok, upperDiameter] {
            auto* dlg = qobject_cast<TfrmAddSupport*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            seenModifyDrawing = ModifyDrawing;
            dlg->cbUpper->setChecked(true);
            dlg->edUpDiameter->setText(upperDiameter);
            (ok ? dlg->butOK : dlg->butCancel)->click();
        });
    };

    const bool metric = MetricUnits;
    MetricUnits = true; // entries in millimetres
    LPJ.Changed = 0;
    const double before = Support.upper.radius;
    answer(false, "40");
    EXPECT_TRUE(window->RunCommand(MainCommand::ModifyAddSupport));
    EXPECT_EQ(seenModifyDrawing, 1);
    EXPECT_EQ(ModifyDrawing, 0);
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_EQ(+Support.upper.radius, before);

    answer(true, "40");
    EXPECT_TRUE(window->RunCommand(MainCommand::ModifyAddSupport));
    EXPECT_EQ(ModifyDrawing, 0);
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_EQ(+Support.upper.on, 1);
    EXPECT_EQ(+Support.upper.radius, 20.0);
    EXPECT_TRUE(add->isEnabled()); // back in mode 0
    MetricUnits = metric;
}
