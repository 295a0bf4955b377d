// The help that the program ships: every Help button of every dialog, the Help menu and F1, driven
// through the real main window, open a document that the build put beside the program; the pages
// are real HTML without outside resources; the manual is a PDF of several pages whose text holds
// the guide's chapters. The messages the guide lists are the program's own: each is found in the
// program's sources and held, word for word, against the PDF's text; the tool page says what the
// rawstock picture draws. Also: opening a document on a desktop without xdg-open, and with an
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
#include "tests/support/ModalAnswer.h"
#include "tests/support/ScanFileWriter.h"
#include "tests/support/ScratchDesktop.h"
#include "tests/support/TestFiles.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
#include <utility>
#include <vector>

namespace fs = std::filesystem;

#ifndef KL_PROGRAM_DIR
#error "KL_PROGRAM_DIR (the folder of the built program) is set by help/CMakeLists.txt"
#endif
#ifndef KL_SOURCE_DIR
#error "KL_SOURCE_DIR (the folder of the program's sources) is set by help/CMakeLists.txt"
#endif

namespace {

using C = MainCommand;

const std::string ProgramDir = KL_PROGRAM_DIR;
const std::string SourceDir = KL_SOURCE_DIR;

// Runs of white space as one blank, none at the ends.
std::string OneBlank(const std::string& s)
{
    return QString::fromStdString(s).simplified().toStdString();
}

// The readable text of HTML: tags dropped, the entities the help documents use resolved, white
// space as one blank.
std::string HtmlText(const std::string& html)
{
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
    for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&nbsp;", " "}, {"&amp;", "&"}}) {
        for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + c.size()))
            text.replace(at, entity.size(), c);
    }
    return OneBlank(text);
}

// A help page as built beside the program, and its readable text.
std::string PageHtml(const std::string& name)
{
    return ReadFileText(ProgramDir + "Html Files/" + name);
}
std::string PageText(const std::string& name)
{
    return HtmlText(PageHtml(name));
}

// The manual's text as a PDF reader extracts it (poppler's pdftotext, installed by kivo.sh), one
// form feed after every page; empty with a failure when it cannot be extracted.
QString ManualPdfText()
{
    QProcess extract;
    extract.start("pdftotext", {QString::fromStdString(ProgramDir + "HelpOnKivoLathe.pdf"), "-"});
    if (!extract.waitForStarted(10000)) {
        ADD_FAILURE() << "pdftotext (package poppler-utils) is needed";
        return {};
    }
    EXPECT_TRUE(extract.waitForFinished(60000));
    EXPECT_EQ(extract.exitCode(), 0);
    return QString::fromUtf8(extract.readAllStandardOutput());
}

// The words of the extracted text as a reader searches them: the page numbers at the foot of each
// page left out (a paragraph may go on over the page end), the typesetter's ligatures (fi, fl)
// spelt out, lines joined with one blank.
std::string Searchable(QString pdfText)
{
    pdfText.replace(QRegularExpression("\\n\\s*\\d+\\s*\\f"), "\n");
    return pdfText.normalized(QString::NormalizationForm_KC).simplified().toStdString();
}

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
    void LoadCube() { LoadBox(CVec3(-10, -10, 0), CVec3(10, 10, 40)); }
    void LoadBox(const CVec3& lo, const CVec3& hi)
    {
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        BuildCube(*mesh, lo, hi);
        ReplaceCurrentScan(mesh);
        window->MarkProjectChanged();
        window->UpdateMenuState(0);
    }

    // The rawstock picture of the tool dialog (Machining › Tool Parameter Setup..., page
    // "Rawstock") as it is on the screen with "Cylinder" and with "Box" chosen; the dialog is then
    // cancelled.
    std::pair<QImage, QImage> RawstockPictures()
    {
        QImage cylinder, box;
        bool done = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dlg || done || !WhyNotReadyForInput(dlg).empty())
                return;
            done = true;
            auto* pages = dlg->findChild<QTabWidget*>();
            auto* picture = dlg->findChild<QWidget*>("imgRawstock");
            auto* rbCylinder = dlg->findChild<QRadioButton*>("rbRawstockCylinder");
            auto* rbBox = dlg->findChild<QRadioButton*>("rbRawstockBox");
            if (pages && picture && rbCylinder && rbBox) {
                for (int i = 0; i < pages->count(); ++i)
                    if (pages->tabText(i) == "Rawstock")
                        pages->setCurrentIndex(i);
                Drain();
                for (auto [choice, img] : {std::pair(rbCylinder, &cylinder), std::pair(rbBox, &box)}) {
                    QTest::mouseClick(choice, Qt::LeftButton);
                    Drain();
                    *img = picture->grab().toImage();
                }
            }
            dlg->reject();
        });
        timer.start(10);
        EXPECT_TRUE(window->RunCommand(C::MachTool));
        timer.stop();
        EXPECT_TRUE(done) << "the tool dialog did not come up";
        EXPECT_FALSE(cylinder.isNull() || box.isNull()) << "no rawstock picture in the tool dialog";
        return {cylinder, box};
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
            if (!dlg || pressed || !WhyNotReadyForInput(dlg).empty())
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

// The tool page says what the rawstock picture draws. With two scans of different sections (a
// square around the turning axis, a long narrow bar beside it) the picture is looked at on the
// screen: when it is the same for both, it is a sketch and the page must not claim that it shows
// the scan's section; when it follows the scan, the page must not call it a sketch.
TEST_F(HelpFromTheWindow, ToolPageSaysWhatTheRawstockPictureDraws)
{
    LoadBox(CVec3(-10, -10, 0), CVec3(10, 10, 40));
    const auto [cylinderOfSquare, boxOfSquare] = RawstockPictures();
    LoadBox(CVec3(5, -3, 0), CVec3(65, 3, 40));
    const auto [cylinderOfBar, boxOfBar] = RawstockPictures();
    ASSERT_FALSE(cylinderOfSquare.isNull() || cylinderOfBar.isNull());
    ASSERT_EQ(cylinderOfSquare.size(), cylinderOfBar.size());
    // It follows the choice of cylinder or box.
    EXPECT_NE(cylinderOfSquare, boxOfSquare);
    const bool followsScan = cylinderOfSquare != cylinderOfBar || boxOfSquare != boxOfBar;

    const std::string page = PageText("Tool_Parameters.htm");
    const size_t at = page.find("A picture beside the two choices");
    ASSERT_NE(at, std::string::npos);
    const std::string about = page.substr(at, page.find("The page shows the current rawstock size", at) - at);
    const bool saysSketch = about.find("it does not show your scan") != std::string::npos;
    EXPECT_EQ(saysSketch, !followsScan) << about;
    if (!followsScan) {
        for (const char* claim : {"cross-section", "scan's section", "section of the scan", "shows the scan"})
            EXPECT_EQ(about.find(claim), std::string::npos) << about;
    }
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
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
        const std::string html = PageHtml(name);
        EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u) << name;
        for (const char* tag : {"<html", "<head>", "<title>", "<body>", "<h1>", "</body>", "</html>"})
            EXPECT_NE(html.find(tag), std::string::npos) << name << " lacks " << tag;
        EXPECT_GT(html.size(), 3000u) << name;
        EXPECT_FALSE(std::regex_search(html, outside)) << name << " loads something from outside";
        // The texts are plain HTML: what is left without tags is readable text naming every field.
        const std::string text = HtmlText(html);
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

    const QString raw = ManualPdfText();
    ASSERT_FALSE(raw.isEmpty());
    // One form feed ends every page.
    EXPECT_EQ(static_cast<size_t>(raw.count(QChar('\f'))), pages);
    // A heading that wraps is found joined again.
    const std::string text = Searchable(raw);
    for (const char* title :
         {"What KivoLathe does", "The main window", "From import to NC program in ten steps",
          "Importing and preparing the scan", "Supports", "Tools", "Machining strategies", "Depth layers",
          "Calculating the tool path", "NC output", "Projects and files", "Opening help and text files on Linux",
          "Ball-end mill", "Saw blade", "Core Drill", "Mill out in R layers", "Spiral mill", "G21 (METRIC)",
          "Tool Parameter Setup", "Post processor setup", "xdg-utils"})
        EXPECT_NE(text.find(title), std::string::npos) << "the manual lacks \"" << title << "\"";
}

namespace {

// The string literals of the program's sources (the folders of its libraries and the program,
// not the tests), each as the compiler makes it: adjacent literals joined, escapes resolved.
std::vector<std::string> ProgramLiterals()
{
    std::vector<std::string> literals;
    for (const char* folder : {"core", "TriMesh", "lathe", "post", "scan", "appstate", "app"}) {
        for (const auto& e : fs::recursive_directory_iterator(SourceDir + folder)) {
            const std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            const std::string src = ReadFileText(e.path());
            const size_t n = src.size();
            size_t i = 0;
            // Past white space and comments from i.
            auto skipBlanks = [&] {
                for (;;) {
                    while (i < n && std::isspace(static_cast<unsigned char>(src[i])))
                        ++i;
                    if (src.compare(i, 2, "//") == 0)
                        i = std::min(src.find('\n', i), n);
                    else if (src.compare(i, 2, "/*") == 0)
                        i = std::min(src.find("*/", i + 2), n - 2) + 2;
                    else
                        return;
                }
            };
            while (i < n) {
                const char c = src[i];
                if (src.compare(i, 2, "//") == 0 || src.compare(i, 2, "/*") == 0) {
                    skipBlanks();
                } else if (c == '\'' && (i == 0 || !std::isalnum(static_cast<unsigned char>(src[i - 1])))) {
                    // A character literal (after a digit the quote separates digits: 50'000).
                    for (++i; i < n && src[i] != '\''; ++i)
                        i += src[i] == '\\';
                    ++i;
                } else if (c == '"' && i > 0 && src[i - 1] == 'R') {
                    // A raw literal R"delim(...)delim", taken as it stands.
                    const size_t open = src.find('(', i);
                    const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
                    const size_t end = std::min(src.find(close, open), n);
                    literals.push_back(src.substr(open + 1, end - open - 1));
                    i = end + close.size();
                } else if (c == '"') {
                    std::string text;
                    while (i < n && src[i] == '"') {
                        for (++i; i < n && src[i] != '"'; ++i) {
                            if (src[i] != '\\') {
                                text += src[i];
                                continue;
                            }
                            const char e = src[++i];
                            text += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                        }
                        ++i;
                        skipBlanks();
                    }
                    literals.push_back(text);
                } else {
                    ++i;
                }
            }
        }
    }
    return literals;
}

// The program's message that holds key: the literal equal to key, else the one literal that holds
// it; "" with a failure when none or several different ones do.
std::string ProgramMessage(const std::vector<std::string>& literals, const std::string& key)
{
    std::set<std::string> holding;
    for (const std::string& l : literals)
        if (l.find(key) != std::string::npos)
            holding.insert(l);
    if (holding.count(key))
        return key;
    if (holding.size() == 1)
        return *holding.begin();
    ADD_FAILURE() << (holding.empty() ? "no text of the program holds \"" : "several texts of the program hold \"")
                  << key << "\"";
    return "";
}

// The characters that stand for themselves in a regular expression only when escaped.
const char* const RegexSpecials = R"(\^$.|?*+()[]{})";

// A printf-style message as a reader finds it in the documents: its words as they are (a line
// break as a blank; a hyphen may be missing where the PDF's line broke after it), and every value
// the program fills in written as a placeholder such as <file> or <n>, or as a value of its own.
std::regex MessagePattern(const std::string& format)
{
    static const std::regex conversion(R"(^%[-+ #0]*(\d+|\*)?(\.(\d+|\*))?(hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcsp])");
    const std::string text = OneBlank(format);
    std::string pattern;
    for (size_t i = 0; i < text.size();) {
        std::smatch m;
        const std::string rest = text.substr(i);
        if (text.compare(i, 2, "%%") == 0) {
            pattern += "%";
            i += 2;
        } else if (std::regex_search(rest, m, conversion)) {
            pattern += R"((?:<[^<>]+>|\S+?))";
            i += m.length(0);
        } else if (text[i] == '-') {
            pattern += "-?";
            ++i;
        } else {
            if (text[i] != '\0' && std::strchr(RegexSpecials, text[i]))
                pattern += '\\';
            pattern += text[i++];
        }
    }
    return std::regex(pattern);
}

// A message as the guide writes it: does the program have that text? A placeholder of the guide
// (<file>, <n>, <shape>) stands for anything, a value the program fills in (%s, %g) for a
// placeholder or a value written out ("can't be read.").
bool ProgramShows(const std::vector<std::string>& literals, const std::string& written)
{
    std::string pattern;
    for (size_t i = 0; i < written.size();) {
        const size_t open = written.find('<', i);
        const size_t close = open == std::string::npos ? open : written.find('>', open);
        const size_t end = close == std::string::npos ? written.size() : open;
        for (; i < end; ++i) {
            if (written[i] != '\0' && std::strchr(RegexSpecials, written[i]))
                pattern += '\\';
            pattern += written[i];
        }
        if (close != std::string::npos) {
            pattern += ".+?";
            i = close + 1;
        }
    }
    const std::regex whole(pattern);
    return std::any_of(literals.begin(), literals.end(), [&](const std::string& l) {
        return std::regex_match(OneBlank(l), whole) ||
               (l.find('%') != std::string::npos && std::regex_match(written, MessagePattern(l)));
    });
}

} // namespace

// Every message that the chapter "Messages and what to do" must list, found by a phrase in the
// program's own texts, and held word for word against the text of the built manual (and the help
// page of the dialog it belongs to, where one is named). A change of a text in the program that
// the guide does not follow fails here, as does a phrase the program no longer has.
TEST(HelpDocuments, ManualListsTheProgramsMessagesAsItShowsThem)
{
    struct Message {
        const char* key;
        const char* page;
    };
    const Message messages[] = {
        // The strategy dialog.
        {"Step along path (du) must be >0", "Machining_Strategy.htm"},
        {"Layer depth must be >0", "Machining_Strategy.htm"},
        {"Spiral Layer depth must be >0", nullptr},
        {"The layers of the spiral are cut with", nullptr},
        // Building and calculating the tool path.
        {"The raw tool path cannot be made: with a step across", "Machining_Strategy.htm"},
        {"The raw tool path cannot be made: its positions are not finite", nullptr},
        {"The step along the path (du) of %g mm is too small", "Machining_Strategy.htm"},
        {"The layer depth of %g mm is too small", "Machining_Strategy.htm"},
        {"The calculated tool path holds no point", nullptr},
        {"No tool path pattern is chosen", nullptr},
        {"The scan holds no triangles", nullptr},
        // The coordinate limit: the edits, the scan readers and the project's mesh block.
        {"The scan would lie beyond the largest coordinate", nullptr},
        {"The scan \"%s\" would lie beyond the largest coordinate", nullptr},
        {"Triangle %llu of STL file", nullptr},
        {"Vertex list: line %lld of \"%s\" has a coordinate that is not a finite number or out of range", nullptr},
        {"Vertex list: vertex %lld in line %lld of \"%s\" has a coordinate", nullptr},
        {"a placement value is out of range", nullptr},
        {"Point[%d] is not a finite number or out of range", nullptr},
        // Files.
        {"is not a regular file (it is a folder, a device or a pipe)", nullptr},
        {"it is a symbolic link that leads round in a loop", nullptr},
        {"The scan holds no points, so there is nothing to save", nullptr},
        {"The scan holds only points and no faces, so it can't be exported", nullptr},
        {"Every face of the scan is too small to be written as", nullptr},
        {"The scan lies beyond the largest coordinate that can be written as", nullptr},
    };
    const std::vector<std::string> literals = ProgramLiterals();
    ASSERT_GT(literals.size(), 1000u) << "the program's sources were not found in " << SourceDir;
    const std::string manual = Searchable(ManualPdfText());
    ASSERT_FALSE(manual.empty());
    for (const Message& m : messages) {
        const std::string format = ProgramMessage(literals, m.key);
        if (format.empty())
            continue;
        const std::regex pattern = MessagePattern(format);
        EXPECT_TRUE(std::regex_search(manual, pattern)) << "the manual does not list the message\n" << format;
        if (m.page) {
            EXPECT_TRUE(std::regex_search(PageText(m.page), pattern)) << m.page << " does not name\n" << format;
        }
    }
    // The one text the program words by what it refuses: read or written.
    for (const char* action : {"read.", "written."}) {
        const std::string s = std::string("(it is a folder, a device or a pipe) and can't be ") + action;
        EXPECT_NE(manual.find(s), std::string::npos) << s;
    }
}

// Every message the chapter quotes (its paragraphs of class "msg") is a text the program has, so
// the guide lists nothing the program does not show. A step across (dv) or a pitch of 0 or below
// is no error: the pattern gets its fewest passes, so neither the guide nor a help page lists a
// refusal of it or calls it a must.
TEST(HelpDocuments, ManualQuotesOnlyMessagesTheProgramShows)
{
    const std::vector<std::string> literals = ProgramLiterals();
    const std::string guide = ReadFileText(SourceDir + "help/manual/HelpOnKivoLathe.html");
    const size_t chapter = guide.find("Messages and what to do</h1>");
    ASSERT_NE(chapter, std::string::npos);
    const std::regex quoted(R"(<p class="msg">([\s\S]*?)</p>)");
    size_t count = 0;
    for (auto it = std::sregex_iterator(guide.begin() + chapter, guide.end(), quoted); it != std::sregex_iterator();
         ++it, ++count) {
        const std::string written = HtmlText((*it)[1].str());
        EXPECT_TRUE(ProgramShows(literals, written)) << "the program has no message\n" << written;
    }
    EXPECT_GE(count, 25u);

    std::map<std::string, std::string> documents = {{"the manual", Searchable(ManualPdfText())}};
    for (const auto& e : fs::directory_iterator(ProgramDir + "Html Files"))
        documents[e.path().filename().string()] = PageText(e.path().filename().string());
    for (const auto& [name, text] : documents) {
        for (const char* refusal : {"Step across path (dv) must be", "Pitch in Z must be"})
            EXPECT_EQ(text.find(refusal), std::string::npos) << name << " lists \"" << refusal << "\"";
    }
    // The strategy page's rows of the two steps say what 0 or below does, and call neither a must.
    const std::string page = PageHtml("Machining_Strategy.htm");
    for (const char* field : {"<b>Step across path (dv)</b>", "<b>Pitch in Z</b>"}) {
        const size_t row = page.find(std::string("<tr><td>") + field);
        ASSERT_NE(row, std::string::npos) << field;
        const std::string text = HtmlText(page.substr(row, page.find("</tr>", row) - row));
        EXPECT_EQ(text.find("greater than 0"), std::string::npos) << text;
        EXPECT_NE(text.find("0 or below"), std::string::npos) << text;
    }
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
