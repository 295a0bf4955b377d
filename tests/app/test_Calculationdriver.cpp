// The calculation driven through the real main window under Xvfb: a cylinder scan with a small
// strategy calculated with one job and with several, the NC program written under the name with
// its extension replaced, its moves outside the scan, the report, the idle window afterwards;
// ESC then Yes while jobs run; a target that cannot be written; the post-processor dialog's OK
// writing the program again from the calculated path.
#include "app/Calculationdriver.h"
#include "app/Document.h"
#include "app/Projectfile.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Lathepath.h"
#include "lathe/Pathlib.h"
#include "lathe/ui/Multiprogressbar.h"
#include "post/Lathepostprocessor.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"
#include "post/ui/Postprocessorform.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr double ScanRadius = 10.0;
constexpr int ScanSegments = 96;
// The scan is a prism: its faces lie at the inscribed radius.
const double InscribedRadius = ScanRadius * std::cos(3.14159265358979323846 / ScanSegments);
// An NC program already on disk, which a calculation that fails must leave byte for byte.
const std::string OldProgram = "%\nG21 (METRIC)\nG0 X30 A0 Z0\nM30\n%\n";



// The radii of every block of an NC program that sends the radial axis, read with the machine's
// letter, sign and radius or diameter output; comments are skipped.
std::vector<double> RadialWords(const std::string& program)
{
    std::vector<double> out;
    std::istringstream in(program);
    std::string line;
    const char letter = MachineDef.rLetter;
    // Inch programs (G20) are converted back to millimetres.
    const double unit = program.find("G20") != std::string::npos ? 25.4 : 1.0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '(' || line[0] == '%')
            continue;
        const std::size_t at = line.find(letter);
        if (at == std::string::npos)
            continue;
        double v = std::strtod(line.c_str() + at + 1, nullptr);
        if (MachineDef.negateR)
            v = -v;
        if (!PostOptions.radiusOutput)
            v /= 2.0;
        out.push_back(v * unit);
    }
    return out;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Calculation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/";
        SetProgramFilePath(folder + "KivoLathe");
        RegClear();
        LPJ = T_LPJ();
        AbortRequested = 0;
        std::memset(&View, 0, sizeof View);
        window = std::make_unique<TfrmMain>();
        window->SetCommandLine({});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 3000));
        // A cylinder around the turning axis and a coarse strategy along Z.
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        BuildCylinder(*mesh, ScanRadius, 0, 20, ScanSegments, 4, true);
        ReplaceCurrentScan(mesh);
        InitialFaceCount = mesh->FaceCount();
        Strategy.direction = MS_ALONG_Z;
        Strategy.stepAlong = 1.0;
        Strategy.stepAcross = 2.0;
        Strategy.layers = 0;
        Strategy.spiralLayers = 0;
        window->MarkProjectChanged();
        window->UpdateMenuState(0);
        NcFileName.clear();
        NcFolder = folder;
        fs::create_directory(folder + "jobs.v2");
    }
    void TearDown() override
    {
        window.reset();
        SetProgramFilePath("");
        RegClear();
        // The records the tests changed go back to their defaults, whole.
        std::memset(&PostOptions, 0, sizeof PostOptions);
        SetDefaultPostOptions(PostOptions);
        std::memset(&MachineDef, 0, sizeof MachineDef);
        SetDefaultMachine(MachineDef);
    }
    bool Idle() const
    {
        return CalculationDriver() && !CalculationDriver()->Busy() && window->MenuMode() == 0;
    }
    // The NC program's radial words all lie outside the scan (output rounding allowed for).
    void ExpectOutsideScan(const std::string& file)
    {
        const std::vector<double> r = RadialWords(ReadFileText(file));
        ASSERT_GT(r.size(), 10u);
        for (double v : r)
            EXPECT_GE(v, InscribedRadius - 0.011);
        // The tool came down to the scan, not only to the safe radius.
        EXPECT_LT(*std::min_element(r.begin(), r.end()), ScanRadius + 10.0);
    }

    QTemporaryDir dir;
    std::string folder;
    ScriptedUserInterface ui;
    std::unique_ptr<TfrmMain> window;
};

} // namespace

TEST(NcOutputNameTest, ReplacesTheExtensionOfTheFileNamePartOnly)
{
    struct Case {
        const char* chosen;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"/w/part", "NC", "/w/part.NC"},
        {"/w/part.txt", "NC", "/w/part.NC"},
        {"/w/part.a.b", "NC", "/w/part.a.NC"},
        {"/home/u/jobs.v2/part", "NC", "/home/u/jobs.v2/part.NC"},
        {"/home/u/jobs.v2/part.txt", "tap", "/home/u/jobs.v2/part.tap"},
        {"/w/part.txt", "", "/w/part"},
        {"/w/part", "", "/w/part"},
        {"part", "NC", "part.NC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NcOutputName(c.chosen, c.ext), c.expected) << c.chosen;
}

TEST(PostReportTextTest, JoinsTheWriterLinesAndTheTime)
{
    PostReportLines = T_REPORTLINES();
    PostReportLines.count = 2;
    PostReportLines.lines[0] = "Tool path length 523 mm";
    PostReportLines.lines[1] = "Milling duration 1 min";
    EXPECT_EQ(PostReportText(0.4), "Tool path length 523 mm\nMilling duration 1 min\nCalculation time ");
    EXPECT_EQ(PostReportText(65), "Tool path length 523 mm\nMilling duration 1 min\nCalculation time " + FormatSeconds(65));
    PostReportLines = T_REPORTLINES();
}

TEST_F(Calculation, CommandsAreInstalledAndTheJobWindowIsTheJobsView)
{
    ASSERT_NE(CalculationDriver(), nullptr);
    EXPECT_TRUE(window->CommandAction(MainCommand::MachCalculate)->isVisible());
    EXPECT_TRUE(window->CommandAction(MainCommand::MachCalculate)->isEnabled());
    EXPECT_TRUE(window->ButtonAction(MainButton::bCalculate)->isVisible());
    EXPECT_TRUE(window->CommandAction(MainCommand::OptionsPP)->isVisible());
    EXPECT_TRUE(window->CommandAction(MainCommand::FileEditPP)->isVisible());
    EXPECT_EQ(window->timRadThread.interval(), 1000);
    ASSERT_NE(CalculationDriver()->JobWindow(), nullptr);
    CJobProgressView* installed = InstallJobProgressView(nullptr);
    EXPECT_EQ(installed, static_cast<CJobProgressView*>(CalculationDriver()->JobWindow()));
    InstallJobProgressView(installed);
}

TEST_F(Calculation, OneJobAndSeveralJobsWriteTheProgramOutsideTheScan)
{
    for (int tasks : {1, 3}) {
        SCOPED_TRACE(tasks);
        RegSetInt("UseTask", tasks);
        window->MarkProjectChanged();
        const int rawCount = ToolPath.Size();
        ASSERT_GT(rawCount, 10);
        const std::string chosen = folder + "jobs.v2/part" + std::to_string(tasks) + ".txt";
        const std::string written = folder + "jobs.v2/part" + std::to_string(tasks) + ".NC";
        ui.ExpectFile(chosen);
        ui.ExpectMessage("Calculation time ");
        ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
        if (tasks > 1) {
            EXPECT_EQ(window->MenuMode(), 1); // busy while the jobs run
            EXPECT_TRUE(window->timRadThread.isActive());
            EXPECT_FALSE(window->CommandAction(MainCommand::FileExit)->isEnabled());
        }
        ASSERT_TRUE(WaitFor([this] { return Idle(); }));
        ASSERT_FALSE(ui.FileDialogs().empty());
        const FileChoice& fc = ui.FileDialogs().back();
        EXPECT_TRUE(fc.save);
        EXPECT_EQ(fc.title, "Save Post processed tool path");
        EXPECT_EQ(fc.filter, "Post processed tool path (*.NC)|*.NC");
        EXPECT_EQ(ui.Messages().back().caption, "Post processor report");
        EXPECT_EQ(NcFileName, written);
        EXPECT_EQ(NcFolder, folder + "jobs.v2");
        EXPECT_TRUE(fs::exists(written));
        EXPECT_FALSE(fs::exists(chosen));
        ExpectOutsideScan(written);
        EXPECT_TRUE(IsToolPathPresent());
        EXPECT_EQ(LPJ.Changed, 1);
        EXPECT_EQ(window->MenuMode(), 0);
        EXPECT_FALSE(window->timRadThread.isActive());
        EXPECT_FALSE(CalculationDriver()->JobWindow()->isVisible());
        EXPECT_GT(CurrentScan->FaceCount(), 0);
    }
    // Both runs begin with the same head and approach (the jobs thin their own slices, so the
    // blocks at the slice borders may differ).
    const std::string a = ReadFileText(folder + "jobs.v2/part1.NC"), b = ReadFileText(folder + "jobs.v2/part3.NC");
    EXPECT_EQ(a.substr(0, 120), b.substr(0, 120));
}

TEST_F(Calculation, EscThenYesAbortsTheJobsAndShowsTheRawPath)
{
    RegSetInt("UseTask", 2);
    window->MarkProjectChanged();
    const int rawCount = ToolPath.Size();
    const double rawR = ToolPath[0].R, rawZ = ToolPath[0].Z;
    ui.ExpectFile(folder + "aborted.nc");
    ui.ExpectMessage("   Do you want to abort calculations?   ", mrYes);
    ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
    ASSERT_TRUE(CalculationDriver()->JobsRunning());
    AbortRequested = 1; // ESC in the main window
    ASSERT_TRUE(WaitFor([this] { return Idle(); }));
    const auto& shown = ui.Messages();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().caption, "ESC was pressed");
    EXPECT_EQ(shown.back().buttons, MsgButtons::YesNo);
    EXPECT_FALSE(IsToolPathPresent());
    EXPECT_EQ(ToolPath.Size(), rawCount); // the raw path again
    const double r0 = ToolPath[0].R, z0 = ToolPath[0].Z;
    EXPECT_EQ(r0, rawR);
    EXPECT_EQ(z0, rawZ);
    EXPECT_FALSE(fs::exists(folder + "aborted.NC"));
    EXPECT_EQ(AbortRequested, 0);
    EXPECT_EQ(window->MenuMode(), 0);
    EXPECT_FALSE(window->timRadThread.isActive());
}

TEST_F(Calculation, EscThenNoGoesOn)
{
    RegSetInt("UseTask", 2);
    ui.ExpectFile(folder + "goes_on.nc");
    ui.ExpectMessage("   Do you want to abort calculations?   ", mrNo);
    ui.ExpectMessage("Calculation time ");
    ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
    AbortRequested = 1;
    ASSERT_TRUE(WaitFor([this] { return Idle(); }));
    EXPECT_TRUE(IsToolPathPresent());
    EXPECT_TRUE(fs::exists(folder + "goes_on.NC"));
}

TEST_F(Calculation, CancelledFileDialogLeavesTheRawPathAndTheWindowIdle)
{
    ui.ExpectFile("");
    ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
    EXPECT_TRUE(Idle());
    EXPECT_FALSE(IsToolPathPresent());
    EXPECT_GT(ToolPath.Size(), 0);
}

TEST_F(Calculation, ATargetThatCannotBeWrittenLeavesNoFileAndIsReported)
{
    for (int tasks : {1, 2}) {
        SCOPED_TRACE(tasks);
        RegSetInt("UseTask", tasks);
        // A folder stands where the program should go: the overwrite question, then the failure.
        const std::string sub = folder + "blocked" + std::to_string(tasks);
        fs::create_directory(sub);
        fs::create_directory(sub + "/part.NC");
        const auto before = FolderEntries(sub);
        const std::size_t shownBefore = ui.Messages().size();
        ui.ExpectFile(sub + "/part.nc");
        ui.ExpectMessage("The file already exist.\nDo you want to replace it?", mrOk);
        ui.ExpectMessage(""); // the writer's message
        ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
        ASSERT_TRUE(WaitFor([this] { return Idle(); }));
        EXPECT_EQ(ui.Messages()[shownBefore].caption, "Confirm overwrite");
        EXPECT_EQ(ui.Messages()[shownBefore].buttons, MsgButtons::OkCancel);
        for (std::size_t i = shownBefore; i < ui.Messages().size(); ++i)
            EXPECT_NE(ui.Messages()[i].caption, "Post processor report");
        EXPECT_EQ(FolderEntries(sub), before); // nothing left beside it
        EXPECT_TRUE(fs::is_directory(sub + "/part.NC"));
        EXPECT_FALSE(IsToolPathPresent());
        EXPECT_GT(ToolPath.Size(), 0);
    }
}

TEST_F(Calculation, OverwriteCancelledAndCommentAsked)
{
    std::ofstream(folder + "old.NC") << "old program\n";
    ui.ExpectFile(folder + "old.NC");
    ui.ExpectMessage("The file already exist.", mrCancel);
    ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
    EXPECT_TRUE(Idle());
    EXPECT_EQ(ReadFileText(folder + "old.NC"), "old program\n");

    // The comment box: cancelled empties the stored comment, the calculation goes on.
    PostOptions.askComment = 1;
    std::strcpy(PostOptions.comment, "first");
    RegSetInt("UseTask", 1);
    ui.ExpectFile(folder + "commented");
    ui.ExpectInput("Comment", "", false);
    ui.ExpectMessage("Calculation time ");
    ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
    EXPECT_TRUE(Idle());
    EXPECT_STREQ(PostOptions.comment, "");
    EXPECT_TRUE(fs::exists(folder + "commented.NC"));

    // OK with a text stores it and the program begins with it.
    window->MarkProjectChanged();
    ui.ExpectFile(folder + "commented2");
    ui.ExpectInput("Comment", "vase");
    ui.ExpectMessage("Calculation time ");
    ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
    EXPECT_STREQ(PostOptions.comment, "vase");
    EXPECT_NE(ReadFileText(folder + "commented2.NC").find("vase"), std::string::npos);
    PostOptions.askComment = 0;
}

TEST_F(Calculation, PostProcessorDialogOkWritesTheProgramAgain)
{
    RegSetInt("UseTask", 1);
    ui.ExpectFile(folder + "first.nc");
    ui.ExpectMessage("Calculation time ");
    ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
    ASSERT_TRUE(IsToolPathPresent());
    LPJ.Changed = 0;

    TfrmPost* post = CalculationDriver()->PostForm();
    ASSERT_NE(post, nullptr);
    ui.ExpectFile(folder + "again.nc");
    ui.ExpectMessage("Calculation time ");
    QTimer::singleShot(0, post, [post] {
        post->chkPpExt->setChecked(true);
        post->edPpExt->setText(".tap");
        QTest::mouseClick(post->butOK, Qt::LeftButton);
    });
    ASSERT_TRUE(window->RunCommand(MainCommand::OptionsPP));
    EXPECT_STREQ(PostOptions.extension, "tap");
    EXPECT_TRUE(fs::exists(folder + "again.tap"));
    ExpectOutsideScan(folder + "again.tap");
    EXPECT_EQ(ReadFileText(folder + "again.tap"), ReadFileText(folder + "first.NC"));
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_TRUE(IsToolPathPresent());

    // Cancel stores nothing, yet the project counts as changed.
    LPJ.Changed = 0;
    QTimer::singleShot(0, post, [post] {
        post->edPpExt->setText("xyz");
        QTest::mouseClick(post->butCancel, Qt::LeftButton);
    });
    ASSERT_TRUE(window->RunCommand(MainCommand::OptionsPP));
    EXPECT_STREQ(PostOptions.extension, "tap");
    EXPECT_EQ(LPJ.Changed, 1);
}

TEST_F(Calculation, EditPpFileOpensAnExistingProgramInTheEditor)
{
    std::ofstream(folder + "prog.NC") << "%\n";
    ui.ExpectFile(folder + "prog.NC");
    ASSERT_TRUE(window->RunCommand(MainCommand::FileEditPP));
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    EXPECT_FALSE(ui.FileDialogs()[0].save);
    EXPECT_EQ(ui.FileDialogs()[0].title, "Edit Post processed tool path");
    EXPECT_EQ(ui.FileDialogs()[0].filter, "Post processed tool path (*.NC)|*.NC|");
    ASSERT_EQ(ui.OpenedDocuments().size(), 1u);
    EXPECT_NE(ui.OpenedDocuments()[0].find("prog.NC"), std::string::npos);

    ui.ExpectFile(folder + "missing.NC");
    ASSERT_TRUE(window->RunCommand(MainCommand::FileEditPP));
    EXPECT_EQ(ui.OpenedDocuments().size(), 1u);
}

TEST_F(Calculation, SawAlongZWithTheCoverMountedIsRefused)
{
    CncRecord.fiveAxisOutput = 1;
    CncRecord.toolType = 'S';
    MachineDef.sawCover = 90;
    Strategy.direction = MS_ALONG_Z;
    ui.ExpectMessage("Not possible to Saw along Z with Saw Cover mounted!");
    ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(ui.FileDialogs().empty());
    CncRecord.ReloadDefault();
    LoadDefaultMachine();
}

TEST_F(Calculation, AnAAxisMachineTurnsTheRawPathAndKeepsTheStrategy)
{
    Strategy.direction = MS_ALONG_V;
    Strategy.allV = 0;
    Strategy.vStart = 0.0;
    Strategy.vEnd = 1.0;
    window->MarkProjectChanged();
    ASSERT_GT(ToolPath.Size(), 0);
    double minV = 1e9;
    for (int i = 0; i < ToolPath.Size(); ++i)
        minV = std::min(minV, double(ToolPath[i].V));
    CncRecord.fiveAxisOutput = 1;
    MachineDef.tiltAxisKind = 0;
    ui.ExpectFile("");
    ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
    double minV5 = 1e9;
    for (int i = 0; i < ToolPath.Size(); ++i)
        minV5 = std::min(minV5, double(ToolPath[i].V));
    EXPECT_NEAR(minV5, minV - 1.5707963267948966, 1e-9);
    EXPECT_EQ(double(Strategy.vStart), 0.0);
    EXPECT_EQ(double(Strategy.vEnd), 1.0);
    CncRecord.ReloadDefault();
    LoadDefaultMachine();
}

// A scan without triangles has no surface to machine: the command says so before it asks for a
// file, and nothing is written.
TEST_F(Calculation, AScanWithoutTrianglesIsRefusedWithAClearMessage)
{
    for (int vertices : {0, 3}) {
        SCOPED_TRACE(vertices);
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        for (int i = 0; i < vertices; ++i)
            mesh->m_Vertices.PushBack(CVertex(i + 1.0, 2.0 * i, 1.0));
        mesh->UpdateDerivedData();
        ReplaceCurrentScan(mesh);
        const auto before = FolderEntries(folder);
        const size_t dialogs = ui.FileDialogs().size();
        ui.ExpectMessage("The scan holds no triangles, so there is no surface to calculate a tool path for.");
        ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
        EXPECT_TRUE(Idle());
        EXPECT_EQ(ui.FileDialogs().size(), dialogs);
        EXPECT_EQ(FolderEntries(folder), before);
        EXPECT_FALSE(IsToolPathPresent());
    }
}

// A raw path that cannot be built stops the calculation with the builder's reason before the
// NC file is asked for: the program already on disk stays byte for byte, nothing else appears in
// its folder, and no report claims success.
// A core drill that finds no place deeper than its minimum drilling depth, or layers over a path
// that lies wholly outside the rawstock, leave no point to machine: after the file choice the
// calculation says so, writes nothing and keeps the old program.
TEST_F(Calculation, AnEmptyCalculatedPathIsReportedAndWritesNoProgram)
{
    const Cnc savedTool = CncRecord;
    const T_STRATEGY savedStrategy = Strategy;
    struct Case {
        const char* what;
        std::function<void()> set;
    } const cases[] = {
        {"core drill deeper than the scan", [] {
             CncRecord.toolType = 'C';
             CncRecord.drillDepth = 1000.0;
         }},
        {"core drill with pecking", [] {
             CncRecord.toolType = 'C';
             CncRecord.drillDepth = 1000.0;
             Strategy.layers = 1;
         }},
    };
    const std::string old = folder + "kept.NC";
    for (int tasks : {1, 3}) {
        RegSetInt("UseTask", tasks);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", UseTask " + std::to_string(tasks));
            CncRecord = savedTool;
            std::memcpy(&Strategy, &savedStrategy, sizeof Strategy);
            c.set();
            window->MarkProjectChanged();
            ASSERT_GT(ToolPath.Size(), 0);
            WriteFileText(old, OldProgram);
            ui.ExpectFile(old);
            ui.ExpectMessage("The file already exist.", mrOk);
            ui.ExpectMessage(CALC_MSG_EMPTY_PATH);
            ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
            ASSERT_TRUE(WaitFor([this] { return Idle(); }));
            EXPECT_EQ(ui.Messages().back().text, CALC_MSG_EMPTY_PATH);
            EXPECT_EQ(ui.Messages().back().icon, MsgIcon::Error);
            EXPECT_EQ(ReadFileText(old), OldProgram);
            EXPECT_FALSE(IsToolPathPresent());
            EXPECT_GT(ToolPath.Size(), 0); // the raw path is shown again
        }
    }
    CncRecord = savedTool;
    std::memcpy(&Strategy, &savedStrategy, sizeof Strategy);
    window->MarkProjectChanged();
}

TEST_F(Calculation, ARawPathThatCannotBeBuiltIsReportedAndWritesNoProgram)
{
    struct Case {
        const char* what;
        std::function<void()> set;
        const char* message;
    } cases[] = {
        {"step across 1e-6 along V", [] { Strategy.direction = MS_ALONG_V; Strategy.stepAcross = 1e-6; },
         "The raw tool path cannot be made: with a step across of 1e-06 mm it would get more than 50000000 points"},
        {"step across 1e-6 in the spiral", [] { Strategy.direction = MS_SPIRAL; Strategy.stepAcross = 1e-6; },
         "The raw tool path cannot be made: with a step across of 1e-06 mm"},
        {"a cube at X = Y = 8e14 along Z",
         [] {
             auto* cube = new CTriangleMesh;
             cube->EnableCylinderBox();
             BuildCube(*cube, CVec3(8e14, 8e14, 0), CVec3(8e14 + 10, 8e14 + 10, 10));
             ReplaceCurrentScan(cube);
             Strategy.direction = MS_ALONG_Z;
         },
         "The raw tool path cannot be made: with a step across of 2 mm"},
        {"Z range beyond the doubles", [] {
             Strategy.direction = MS_ALONG_V;
             Strategy.allZ = 0;
             Strategy.zStart = -1e308;
             Strategy.zEnd = 1e308;
         },
         "The raw tool path cannot be made: its positions are not finite numbers"},
        {"step along 1e-8", [] { Strategy.direction = MS_ALONG_Z; Strategy.stepAlong = 1e-8; },
         "The step along the path (du) of 1e-08 mm is too small for this tool path"},
        {"no pattern chosen", [] { Strategy.direction = MS_NO_PATTERN; },
         "No tool path pattern is chosen in the machining strategy (along V, along Z or spiral), so there is no "
         "tool path to calculate."},
    };
    const T_STRATEGY saved = Strategy;
    const std::string old = folder + "jobs.v2/part.NC";
    for (int tasks : {1, 3}) {
        RegSetInt("UseTask", tasks);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", UseTask " + std::to_string(tasks));
            auto* cylinder = new CTriangleMesh;
            cylinder->EnableCylinderBox();
            BuildCylinder(*cylinder, ScanRadius, 0, 20, ScanSegments, 4, true);
            ReplaceCurrentScan(cylinder);
            std::memcpy(&Strategy, &saved, sizeof Strategy);
            c.set();
            WriteFileText(old, OldProgram);
            NcFileName = old;
            NcFolder = folder + "jobs.v2";
            const auto before = FolderEntries(folder + "jobs.v2");
            const std::size_t shownBefore = ui.Messages().size();
            const std::size_t dialogs = ui.FileDialogs().size();
            ui.ExpectMessage(c.message);
            ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
            ASSERT_TRUE(WaitFor([this] { return Idle(); }));
            ASSERT_EQ(ui.Messages().size(), shownBefore + 1);
            EXPECT_EQ(ui.Messages().back().icon, MsgIcon::Error);
            EXPECT_EQ(ui.FileDialogs().size(), dialogs); // never asked where to write
            EXPECT_EQ(FolderEntries(folder + "jobs.v2"), before);
            EXPECT_EQ(ReadFileText(old), OldProgram);
            EXPECT_FALSE(IsToolPathPresent());
            EXPECT_EQ(ToolPath.Size(), 0);
            EXPECT_FALSE(CalculationDriver()->JobsRunning());
        }
    }
    std::memcpy(&Strategy, &saved, sizeof Strategy);
}

// A step across (the spiral's pitch) of 0 or less gives the fewest passes: 2 passes along V or
// along Z, one turn of the spiral. A project of a cube of 16 mm around the turning axis (corners
// at radius 8 sqrt 2, cylinder rawstock 2 mm above them) with such a strategy is saved and opened
// again; its raw path is that pattern, point for point, and the calculation ends with the
// calculated path and an NC program that never cuts into the cube.
TEST_F(Calculation, AStepAcrossOfZeroOrLessMachinesTheFewestPasses)
{
    constexpr double TwoPi = 6.283185308, Step = TwoPi / 72; // 5 degrees
    constexpr double HalfSide = 8.0, Height = 16.0;
    const double Rs = HalfSide * std::sqrt(2.0) + 2.0;
    struct Point {
        double V, Z;
    };
    struct Case {
        const char* what;
        uint8_t pattern;
        double dv;
        bool layers;
        std::vector<Point> raw; // radius Rs everywhere
    };
    // Along V, zig-zag: 73 points from V 0 to 2 pi at Z 0, then back at Z 16.
    std::vector<Point> alongV;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 73; ++k)
            alongV.push_back({(i == 0 ? k : 72 - k) * Step, i * Height});
    // Along Z over V 0 .. 90 degrees, zig-zag: up at V 0, down at V 90 degrees.
    const std::vector<Point> alongZ = {{0, 0}, {0, Height}, {TwoPi / 4, Height}, {TwoPi / 4, 0}};
    // The spiral, clockwise from the low end: one turn of 72 steps over the whole height.
    std::vector<Point> spiral;
    for (int k = 0; k <= 72; ++k)
        spiral.push_back({-k * Step, k * Height / 72});
    const std::vector<Case> cases = {
        {"along V, dv 0", MS_ALONG_V, 0.0, false, alongV},
        {"along V, dv -2", MS_ALONG_V, -2.0, false, alongV},
        {"along V, dv -2, in layers linked within 6 mm", MS_ALONG_V, -2.0, true, alongV},
        {"along Z, dv 0", MS_ALONG_Z, 0.0, false, alongZ},
        {"along Z, dv -2", MS_ALONG_Z, -2.0, false, alongZ},
        {"spiral, pitch 0", MS_SPIRAL, 0.0, false, spiral},
        {"spiral, pitch -2", MS_SPIRAL, -2.0, false, spiral},
    };
    const Cnc savedTool = CncRecord;
    const T_STRATEGY savedStrategy = Strategy;
    RegSetInt("UseTask", 1);
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* cube = new CTriangleMesh;
        cube->EnableCylinderBox();
        BuildCube(*cube, CVec3(-HalfSide, -HalfSide, 0), CVec3(HalfSide, HalfSide, Height));
        ReplaceCurrentScan(cube);
        ASSERT_TRUE(IsClosedCylinderScan(*cube));
        CncRecord = savedTool;
        CncRecord.toolType = 'R';
        CncRecord.boxStock = 0;
        CncRecord.stockAllowance = 2.0;
        std::memcpy(&Strategy, &savedStrategy, sizeof Strategy);
        Strategy.direction = c.pattern;
        Strategy.stepAcross = c.dv;
        Strategy.stepAlong = 1.0;
        Strategy.directionMode = 0;
        Strategy.startCorner = 0;
        Strategy.allV = c.pattern != MS_ALONG_Z;
        Strategy.vStart = 0.0;
        Strategy.vEnd = TwoPi / 4;
        Strategy.allZ = 1;
        Strategy.spiralAllZ = 1;
        Strategy.spiralClockwise = 1;
        Strategy.spiralStartLowZ = 1;
        Strategy.limitRotation = 0;
        Strategy.layers = c.layers;
        Strategy.firstSectionOnly = 0;
        Strategy.layerDepth = 2.0;
        Strategy.spiralLayers = 0;
        window->MarkProjectChanged();
        const std::string project = folder + "fewest" + std::to_string(run) + ".LPJ";
        ASSERT_EQ(SaveProject(project), 0);
        const T_STRATEGY saved = Strategy;
        SetDefaultStrategy(Strategy);
        ASSERT_EQ(LoadProject(project), 0);
        ASSERT_EQ(std::memcmp(&Strategy, &saved, sizeof Strategy), 0);
        window->MarkProjectChanged();

        // The raw path: every point a pass of the fewest passes has, nothing in between.
        ASSERT_EQ(ToolPath.Size(), static_cast<int>(c.raw.size()));
        for (int i = 0; i < ToolPath.Size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(ToolPath[i].V, c.raw[static_cast<std::size_t>(i)].V, 1e-9);
            EXPECT_NEAR(ToolPath[i].Z, c.raw[static_cast<std::size_t>(i)].Z, 1e-9);
            EXPECT_NEAR(ToolPath[i].R, Rs, 1e-9);
        }

        const std::string program = folder + "fewest" + std::to_string(run++) + ".NC";
        ui.ExpectFile(program);
        ui.ExpectMessage("Calculation time ");
        ASSERT_TRUE(window->RunCommand(MainCommand::MachCalculate));
        ASSERT_TRUE(WaitFor([this] { return Idle(); }));
        EXPECT_EQ(ui.Messages().back().caption, "Post processor report");
        EXPECT_TRUE(IsToolPathPresent());
        ASSERT_GT(ToolPath.Size(), 1);
        for (int i = 0; i < ToolPath.Size(); ++i) {
            const DPOLARf3 p = ToolPath[i];
            ASSERT_TRUE(std::isfinite(p.V) && std::isfinite(p.R) && std::isfinite(p.Z)) << i;
        }
        // The radial words lie between the cube's faces and the safe radius raised by the start
        // height; the tool comes down onto the cube.
        const std::vector<double> r = RadialWords(ReadFileText(program));
        ASSERT_GT(r.size(), 2u);
        const double lowest = *std::min_element(r.begin(), r.end());
        EXPECT_GE(lowest, HalfSide - 0.011);
        EXPECT_LT(lowest, Rs);
    }
    CncRecord = savedTool;
    std::memcpy(&Strategy, &savedStrategy, sizeof Strategy);
    window->MarkProjectChanged();
}
