// The help that the program ships: every Help button of every dialog, the Help menu and F1, driven
// through the real main window, open a document that the build put beside the program; the pages
// are real HTML without outside resources; the manual is a PDF of several pages whose text holds
// the guide's chapters. Also: opening a document on a desktop without xdg-open, and with an
// xdg-open that finds no program for the file.
#include "TriMesh/CTriangleMesh.h"
#include "app/Document.h"
#include "app/QtUserInterface.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"
#include "core/CUserInterface.h"
#include "core/Diverse.h"
#include "core/Errorandhelp.h"
#include "core/Execute.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/EnvScope.h"
#include "tests/support/GuiTest.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScanFileWriter.h"
#include "tests/support/ScratchDesktop.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#ifndef KL_PROGRAM_DIR
#error "KL_PROGRAM_DIR (the folder of the built program) is set by help/CMakeLists.txt"
#endif

namespace {

using C = MainCommand;

const std::string ProgramDir = KL_PROGRAM_DIR;

// Accepts each message box that comes up while it lives (boxes of a failed opener arrive later,
// from the event loop) and keeps "caption|text" of the last one.
class BoxCatcher {
public:
    BoxCatcher()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shown = (box->windowTitle() + "|" + box->text()).toStdString();
                box->accept();
            }
        });
        m_poll.start(10);
    }
    std::string shown;

private:
    QTimer m_poll;
};

// The main window in a program folder of its own (it writes its default files there when it
// closes), where the help documents are links to the ones the build placed beside the program.
class HelpFromTheWindow : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFolderTest::SetUp());
        fs::create_directory_symlink(ProgramDir + "Html Files", folder + "Html Files");
        fs::create_symlink(ProgramDir + "HelpOnKivoLathe.pdf", folder + "HelpOnKivoLathe.pdf");
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
    }
    void LoadCube()
    {
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        BuildCube(*mesh, CVec3(-10, -10, 0), CVec3(10, 10, 40));
        ReplaceCurrentScan(mesh);
        window->MarkProjectChanged();
        window->UpdateMenuState(0);
    }

    // Runs open(), which shows a modal dialog; in it presses the button captioned "Help" (with or
    // without its accelerator) the way a user does, then closes the dialog with Escape or, for a
    // dialog that keeps Escape, its reject. Returns the dialog's caption ("" when none came up).
    std::string PressHelpIn(const std::function<void()>& open)
    {
        std::string caption;
        bool pressed = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dlg || pressed)
                return;
            pressed = true;
            caption = dlg->windowTitle().toStdString();
            QPushButton* help = nullptr;
            for (QPushButton* b : dlg->findChildren<QPushButton*>()) {
                if (b->isVisible() && b->text().remove('&') == "Help")
                    help = b;
            }
            EXPECT_NE(help, nullptr) << caption << ": no visible Help button";
            if (help)
                QTest::mouseClick(help, Qt::LeftButton);
            dlg->reject();
        });
        timer.start(10);
        open();
        timer.stop();
        EXPECT_TRUE(pressed) << "no dialog came up";
        return caption;
    }

    // The document that the last open asked for, checked to be a file the build placed beside the
    // program, under the name the program asked for.
    void ExpectOpenedFromTheBuild(const std::string& relative)
    {
        ASSERT_FALSE(ui.OpenedDocuments().empty()) << relative;
        const std::string opened = ui.OpenedDocuments().back();
        EXPECT_EQ(opened, folder + relative);
        std::error_code ec;
        EXPECT_TRUE(fs::is_regular_file(opened, ec)) << opened;
        EXPECT_EQ(fs::canonical(opened, ec), fs::canonical(ProgramDir + relative, ec)) << opened;
        EXPECT_GT(fs::file_size(ProgramDir + relative, ec), 2000u) << relative;
    }
};

} // namespace

TEST_F(HelpFromTheWindow, HelpMenuAndF1OpenTheManual)
{
    ASSERT_TRUE(window->RunCommand(C::HelpOn));
    ExpectOpenedFromTheBuild("HelpOnKivoLathe.pdf");

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 3000));
    QTest::keyClick(window.get(), Qt::Key_F1);
    Drain();
    ASSERT_EQ(ui.OpenedDocuments().size(), 2u);
    ExpectOpenedFromTheBuild("HelpOnKivoLathe.pdf");
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
}

TEST_F(HelpFromTheWindow, EveryDialogsHelpButtonOpensItsPage)
{
    struct Case {
        C command;
        const char* page;
    };
    const Case cases[] = {
        {C::FileWrap, "Wrap.htm"},           {C::MachTool, "Tool_Parameters.htm"},
        {C::MachStrategy, "Machining_Strategy.htm"}, {C::OptionsPP, "PostProcessor.htm"},
        {C::OptionsSettings, "Settings.htm"}, {C::ViewSettings, "ViewSettings.htm"},
    };
    std::set<std::string> opened;
    for (const Case& c : cases) {
        if (c.command == C::MachTool)
            LoadCube(); // the strategy dialog needs a scan; the wrap dialog replaces it
        LPJ.Changed = 0; // no save question before the wrap and the import
        const size_t before = ui.OpenedDocuments().size();
        const std::string caption = PressHelpIn([&] { EXPECT_TRUE(window->RunCommand(c.command)); });
        ASSERT_EQ(ui.OpenedDocuments().size(), before + 1) << caption;
        ExpectOpenedFromTheBuild(std::string("Html Files/") + c.page);
        opened.insert(c.page);
    }

    // The import options come up when a cylinder scan is imported; cancelled, nothing is read.
    const std::string cyl = folder + "ring.CYL";
    ASSERT_TRUE(WriteScanFile(
        cyl, MakeCylScan(1, 0.0, 0.5, 21, 0.0, 2 * M_PI, 60, true, [](double, double) { return 10.0; })));
    LPJ.Changed = 0;
    ui.ExpectFile(cyl, 1);
    PressHelpIn([&] { EXPECT_TRUE(window->RunCommand(C::FileImport)); });
    ExpectOpenedFromTheBuild("Html Files/CYL_Import_Options.htm");
    opened.insert("CYL_Import_Options.htm");
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();

    // Every page shipped is one that a dialog opens.
    std::set<std::string> shipped;
    for (const auto& e : fs::directory_iterator(ProgramDir + "Html Files"))
        shipped.insert(e.path().filename().string());
    EXPECT_EQ(shipped, opened);
}

TEST(HelpDocuments, PagesAreCompleteHtmlWithoutOutsideResources)
{
    // What each page must explain: its dialog's field names, as the dialog shows them.
    const std::map<std::string, std::vector<std::string>> pages = {
        {"Tool_Parameters.htm",
         {"Ball-end mill", "Bull Nose mill", "Flat-end mill", "Conic Ball-end mill", "Conic Bull Nose mill",
          "Conic Flat-end mill", "Engraving mill", "Saw blade", "Core Drill", "Material left",
          "Tangential feed rate", "Radial feed rate", "Plunge feed rate", "Stop diameter",
          "Safety height over raw material", "Start height over raw material", "Post processor Header",
          "Add to diameter", "Add to X", "Set as default"}},
        {"Machining_Strategy.htm",
         {"Mill along V", "Mill along Z", "Spiral mill", "All V range", "All Z range", "Step along path (du)",
          "Step across path (dv)", "Pitch in Z", "Mill out in R layers", "Only first section",
          "Max cutting depth in R", "Max rotation in one direction", "Start direction CW"}},
        {"PostProcessor.htm",
         {"Ask for a comment", "File extension", "Milling duration factor", "R-axis", "V-axis", "Z-axis",
          "Reverse V", "G21", "G20", "Block numbers", "Incremental", "Compact"}},
        {"Settings.htm",
         {"Millimeters [mm]", "Undo possible", "Shortcut A", "Shortcut B", "Scale import", "With a factor of",
          "Run number of jobs in parallel"}},
        {"ViewSettings.htm",
         {"Show grid", "Major line every", "Minor line every", "Axis length", "View Rawstock",
          "View stop diameter", "Fast rendering", "Dynamic rendering"}},
        {"CYL_Import_Options.htm",
         {"Delete every second scan section", "Reduce points in section based on curvature",
          "Backlash compensation", "Backlash [deg]"}},
        {"Wrap.htm", {"Import...", "Wrap diameter", "Closed cylinder diameter", "X length of Relief scan"}},
    };
    const std::regex outside(R"((src\s*=|<link|@import|url\(|href\s*=\s*"(https?:|//)))", std::regex::icase);
    for (const auto& [name, fields] : pages) {
        const fs::path p = ProgramDir + "Html Files/" + name;
        ASSERT_TRUE(fs::is_regular_file(p)) << p;
        const std::string html = ReadFileText(p);
        EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u) << name;
        for (const char* tag : {"<html", "<head>", "<title>", "<body>", "<h1>", "</body>", "</html>"})
            EXPECT_NE(html.find(tag), std::string::npos) << name << " lacks " << tag;
        EXPECT_GT(html.size(), 3000u) << name;
        EXPECT_FALSE(std::regex_search(html, outside)) << name << " loads something from outside";
        // The texts are plain HTML: what is left without tags is readable text naming every field.
        const std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
        for (const std::string& f : fields)
            EXPECT_NE(text.find(f), std::string::npos) << name << " does not explain \"" << f << "\"";
        // Tags open and close in balance for the block elements a browser would otherwise guess.
        for (const char* tag : {"table", "ul", "ol", "pre"}) {
            const std::string open = std::string("<") + tag, close = std::string("</") + tag + ">";
            size_t opens = 0, closes = 0;
            for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
                const char next = html[at + open.size()];
                if (next == '>' || next == ' ')
                    ++opens;
            }
            for (size_t at = html.find(close); at != std::string::npos; at = html.find(close, at + 1))
                ++closes;
            EXPECT_EQ(opens, closes) << name << ": <" << tag << ">";
        }
    }
}

TEST(HelpDocuments, ManualIsAPdfOfSeveralPagesWithTheGuidesChapters)
{
    const std::string pdf = ProgramDir + "HelpOnKivoLathe.pdf";
    ASSERT_TRUE(fs::is_regular_file(pdf)) << pdf;
    const std::string bytes = ReadFileText(pdf);
    ASSERT_EQ(bytes.rfind("%PDF-1.", 0), 0u);
    EXPECT_NE(bytes.rfind("%%EOF"), std::string::npos);
    // Page objects: "/Type /Page" (not "/Pages"), as the file itself counts them.
    size_t pages = 0;
    const std::regex page(R"(/Type\s*/Page[^s])");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), page); it != std::sregex_iterator(); ++it)
        ++pages;
    EXPECT_GE(pages, 10u);

    // The text as a PDF reader extracts it (poppler's pdftotext, installed by kivo.sh).
    QProcess extract;
    extract.start("pdftotext", {QString::fromStdString(pdf), "-"});
    ASSERT_TRUE(extract.waitForStarted(10000)) << "pdftotext (package poppler-utils) is needed";
    ASSERT_TRUE(extract.waitForFinished(60000));
    ASSERT_EQ(extract.exitCode(), 0);
    const QString raw = QString::fromUtf8(extract.readAllStandardOutput());
    // One form feed ends every page.
    EXPECT_EQ(static_cast<size_t>(raw.count(QChar('\f'))), pages);
    // Words as a reader searches them: the typesetter's ligatures (fi, fl) spelt out, a heading
    // that wraps joined again.
    const std::string text = raw.normalized(QString::NormalizationForm_KC).simplified().toStdString();
    for (const char* title :
         {"What KivoLathe does", "The main window", "From import to NC program in ten steps",
          "Importing and preparing the scan", "Supports", "Tools", "Machining strategies", "Depth layers",
          "Calculating the tool path", "NC output", "Projects and files", "Opening help and text files on Linux",
          "Ball-end mill", "Saw blade", "Core Drill", "Mill out in R layers", "Spiral mill", "G21 (METRIC)",
          "Tool Parameter Setup", "Post processor setup", "xdg-utils"})
        EXPECT_NE(text.find(title), std::string::npos) << "the manual lacks \"" << title << "\"";
}

// The Qt user interface on a desktop without xdg-open: nothing can take the file, and the text
// editor command says what to install.
TEST(OpenDocument, WithoutXdgOpenNothingOpensAndTheMessageNamesXdgUtils)
{
    QTemporaryDir empty;
    const std::string doc = empty.path().toStdString() + "/part.nc";
    std::ofstream(doc) << "G0 X0\n";
    QtUserInterface qt;
    CUserInterface* previous = InstallUserInterface(&qt);
    {
        EnvScope path("PATH", empty.path().toStdString());
        EXPECT_FALSE(UI().OpenDocument(doc));

        // "Edit PP-file..." and the rawstock report: the Run Error box names what is missing.
        std::string shown;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = (box->windowTitle() + "|" + box->text()).toStdString();
            box->accept();
        });
        ExecuteProgram("NOTEPAD.EXE", doc.c_str());
        EXPECT_NE(shown.find("Run Error|"), std::string::npos) << shown;
        EXPECT_NE(shown.find("xdg-utils"), std::string::npos) << shown;
        EXPECT_NE(shown.find("text files"), std::string::npos) << shown;
        EXPECT_NE(shown.find(doc), std::string::npos) << shown;
        EXPECT_EQ(shown.find("NOTEPAD"), std::string::npos) << shown;

        // Help: the box says why nothing opened and names the page.
        const std::string page = empty.path().toStdString() + "/Wrap.htm";
        std::ofstream(page) << "<html></html>";
        shown.clear();
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text().toStdString();
            box->accept();
        });
        OpenHelpFile("Wrap.htm", empty.path().toStdString().c_str());
        EXPECT_EQ(shown.rfind("   Can't load your Internet browser!", 0), 0u) << shown;
        EXPECT_NE(shown.find("Program not found:   xdg-open"), std::string::npos) << shown;
        EXPECT_NE(shown.find("install xdg-utils"), std::string::npos) << shown;
        EXPECT_NE(shown.find(page), std::string::npos) << shown;
    }
    InstallUserInterface(previous);
}

// With xdg-open the file is handed to it as its one argument; when xdg-open then reports that no
// program takes this kind of file (its exit code 3), a box says so with the file and its type.
TEST(OpenDocument, XdgOpenGetsTheFileAndItsFailureIsReported)
{
    QTemporaryDir bin;
    const std::string folder = bin.path().toStdString() + "/";
    const std::string log = folder + "args.txt";
    const std::string doc = folder + "Rawstock report.txt";
    std::ofstream(doc) << "Rawstock type: CYLINDER\n";
    auto fakeOpener = [&](int exitCode) {
        std::ofstream(folder + "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << log << ".part\"\n"
                                           << "mv \"" << log << ".part\" \"" << log << "\"\nexit " << exitCode << "\n";
        fs::permissions(folder + "xdg-open", fs::perms::owner_all);
        fs::remove(log);
    };
    QtUserInterface qt;
    CUserInterface* previous = InstallUserInterface(&qt);
    {
        EnvScope path("PATH", folder + ":/usr/bin:/bin");

        fakeOpener(0);
        ASSERT_TRUE(UI().OpenDocument(doc));
        ASSERT_TRUE(WaitFor([&] { return fs::exists(log); }));
        EXPECT_EQ(ReadFileText(log), "1\n" + doc + "\n");
        // Nothing is reported for a success.
        Drain();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        fakeOpener(3);
        std::string shown;
        {
            BoxCatcher boxes;
            ASSERT_TRUE(UI().OpenDocument(doc));
            EXPECT_TRUE(WaitFor([&] { return !boxes.shown.empty(); }));
            shown = boxes.shown;
        }
        EXPECT_NE(shown.find("Run Error|"), std::string::npos) << shown;
        EXPECT_NE(shown.find("xdg-open found no program"), std::string::npos) << shown;
        EXPECT_NE(shown.find(doc), std::string::npos) << shown;
        EXPECT_NE(shown.find("text/plain"), std::string::npos) << shown;
    }
    InstallUserInterface(previous);
}

// No usable text editor (no text/plain default, only a terminal editor in $EDITOR) and an
// xdg-open that gives up: with exit code 3, or with 4 as a GNOME desktop does when no program takes
// the file's type. The box names the file and says what makes it open: for an NC program or a
// report a text editor set for text/plain, for a help page a program for its type.
TEST(OpenDocument, WhenNothingOpensAFileTheBoxSaysHowToMakeItOpen)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ScratchDesktop desktop(root);
    const std::string nc = root + "/part.nc", page = root + "/Wrap.htm";
    WriteFileText(nc, "G0 X0\n");
    WriteFileText(page, "<html></html>");
    desktop.env.Set("PATH", (root + "/bin:/usr/bin:/bin").c_str()).Set("EDITOR", "vi");

    QtUserInterface qt;
    CUserInterface* previous = InstallUserInterface(&qt);
    struct Case {
        int exitCode;
        bool textFile;
    };
    for (const Case c : {Case{3, true}, Case{4, true}, Case{4, false}}) {
        SCOPED_TRACE("xdg-open exit code " + std::to_string(c.exitCode) + (c.textFile ? ", text file" : ", help page"));
        std::ofstream(root + "/bin/xdg-open") << "#!/bin/sh\nexit " << c.exitCode << "\n";
        fs::permissions(root + "/bin/xdg-open", fs::perms::owner_all);
        std::string shown;
        {
            BoxCatcher boxes;
            const std::string& doc = c.textFile ? nc : page;
            ASSERT_TRUE(c.textFile ? UI().OpenTextDocument(doc) : UI().OpenDocument(doc));
            EXPECT_TRUE(WaitFor([&] { return !boxes.shown.empty(); }));
            shown = boxes.shown;
        }
        const std::string& doc = c.textFile ? nc : page;
        EXPECT_EQ(shown.rfind("Run Error|", 0), 0u) << shown;
        EXPECT_NE(shown.find(doc), std::string::npos) << shown;
        EXPECT_NE(shown.find("Install "), std::string::npos) << shown;
        if (c.textFile) {
            EXPECT_NE(shown.find("text editor"), std::string::npos) << shown;
            EXPECT_NE(shown.find("xdg-mime default <program>.desktop text/plain"), std::string::npos) << shown;
        } else {
            EXPECT_NE(shown.find("xdg-mime default <program>.desktop "), std::string::npos) << shown;
        }
        // Exit code 4 does not tell whether a program was found, so the box does not claim one.
        EXPECT_EQ(shown.find("The program chosen"), std::string::npos) << shown;
    }
    InstallUserInterface(previous);
}

// A GNOME desktop whose MIME tables take *.nc for netCDF data: xdg-open finds no program for an
// NC program there, yet "Edit NC file..." and the rawstock report open in the text/plain default.
TEST(OpenDocument, TextFilesOpenInTheTextPlainDefaultWhereNcIsNetcdf)
{
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    fs::create_directories(root + "/data/mime/packages");
    WriteFileText(root + "/data/mime/packages/netcdf.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                  "  <mime-type type=\"application/x-netcdf\"><comment>NetCDF data</comment>"
                  "<glob pattern=\"*.nc\"/><glob pattern=\"*.NC\"/></mime-type>\n</mime-info>\n");
    QProcess update; // its notes on the folder not being searched yet go nowhere
    update.start("update-mime-database", {QString::fromStdString(root + "/data/mime")});
    ASSERT_TRUE(update.waitForFinished(20000));
    ASSERT_EQ(update.exitCode(), 0);
    ScratchDesktop desktop(root);
    desktop.env.Set("XDG_DATA_DIRS", "/usr/local/share:/usr/share").Set("XDG_CURRENT_DESKTOP", "GNOME");
    const std::string log = (desktop.Bin() / "args.txt").string();
    desktop.SetTextDefault("Exec=" + WriteRecorder(desktop.Bin(), "recorder").string() + " %F");

    const std::string nc = root + "/my part.NC", report = root + "/Rawstock report.txt";
    WriteFileText(nc, "G0 X0\n");
    WriteFileText(report, "Rawstock type: CYLINDER\n");
    // What the desktop itself makes of the NC program.
    QProcess query;
    query.start("xdg-mime", {"query", "filetype", QString::fromStdString(nc)});
    ASSERT_TRUE(query.waitForFinished(10000));
    ASSERT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed().toStdString(), "application/x-netcdf");
    QProcess open;
    open.start("xdg-open", {QString::fromStdString(nc)});
    ASSERT_TRUE(open.waitForFinished(10000));
    ASSERT_NE(open.exitCode(), 0) << "xdg-open found a program for netCDF data here";
    ASSERT_FALSE(fs::exists(log));

    QtUserInterface qt;
    CUserInterface* previous = InstallUserInterface(&qt);
    std::string shown;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown += (box->windowTitle() + "|" + box->text()).toStdString() + "\n";
            box->accept();
        }
    });
    poll.start(10);
    for (const std::string& doc : {nc, report}) {
        ExecuteProgram("NOTEPAD.EXE", doc.c_str());
        ASSERT_TRUE(WaitFor([&] { return fs::exists(log); })) << doc;
        EXPECT_EQ(ReadFileText(log), "1\n" + doc + "\n");
        fs::remove(log);
    }
    Drain();
    poll.stop();
    InstallUserInterface(previous);
    EXPECT_EQ(shown, "");
}
