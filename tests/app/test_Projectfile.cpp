// The project file: a round trip of a whole job, the block layout checked byte by byte at its
// offsets, damaged files (every truncation, a bad block in the middle) that leave the document
// exactly as it was, a failed save that leaves the old file and the caption, and Open / Save /
// Save As through the main window's commands with the scripted file dialog.
#include "app/Document.h"
#include "app/MenuState.h"
#include "app/Projectfile.h"
#include "app/Reopen.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "lathe/Addsupportform.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Pathlib.h"
#include "post/Machinedefinition.h"
#include "post/Postprocessoroptions.h"
#include "tests/app/JobRecords.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"
#include "tests/support/GuiTest.h"

#include <QAction>
#include <QMenu>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

using C = MainCommand;
using B = MainButton;
using jobrecords::Bytes;
using jobrecords::RawBytes;

template <class T>
T At(const Bytes& file, size_t offset)
{
    T x{};
    EXPECT_LE(offset + sizeof(T), file.size());
    if (offset + sizeof(T) <= file.size())
        std::memcpy(&x, file.data() + offset, sizeof(T));
    return x;
}

template <class T>
void Put(Bytes& file, size_t offset, T x)
{
    ASSERT_LE(offset + sizeof(T), file.size());
    std::memcpy(file.data() + offset, &x, sizeof(T));
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}


// Everything an open can change, copied.
struct Document : jobrecords::JobRecords {
    std::string strategyName, projectFile, projectFolder, caption;
    const CTriangleMesh* scan = nullptr;
    const CTriangleMesh* undo = nullptr;
    int changed = 0, initialFaces = 0, displayMode = 0, showScan = 0, showPath = 0;

    static Document Take()
    {
        Document d;
        static_cast<jobrecords::JobRecords&>(d) = JobRecords::Take();
        d.scan = CurrentScan;
        d.undo = UndoScan;
        d.strategyName = ::strategyName;
        d.projectFile = LPJ.ProjectFile;
        d.projectFolder = LPJ.ProjectFolder;
        d.caption = frmMain ? frmMain->windowTitle().toStdString() : std::string();
        d.changed = LPJ.Changed;
        d.initialFaces = InitialFaceCount;
        d.displayMode = View.DisplayMode;
        d.showScan = View.ShowScan;
        d.showPath = View.ShowPath;
        return d;
    }
};

// Compares field by field, so a failure names what changed.
void ExpectSame(const Document& a, const Document& b)
{
    jobrecords::ExpectSameRecords(a, b);
    EXPECT_EQ(a.scan, b.scan);
    EXPECT_EQ(a.undo, b.undo);
    EXPECT_EQ(a.strategyName, b.strategyName);
    EXPECT_EQ(a.projectFile, b.projectFile);
    EXPECT_EQ(a.projectFolder, b.projectFolder);
    EXPECT_EQ(a.caption, b.caption);
    EXPECT_EQ(a.changed, b.changed);
    EXPECT_EQ(a.initialFaces, b.initialFaces);
    EXPECT_EQ(a.displayMode, b.displayMode);
    EXPECT_EQ(a.showScan, b.showScan);
    EXPECT_EQ(a.showPath, b.showPath);
}

class ProjectFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The job's records are process-wide: the tests after these ones get them back as they were.
        savedTool = std::make_unique<Cnc>(CncRecord);
        savedMachine = MachineDef;
        savedStrategy = Strategy;
        savedStrategyName = strategyName;
        savedPostOptions = PostOptions;
        savedSupport = Support;
        savedPathHeader = PathHeader;
        std::memcpy(&savedView, &View, sizeof View);
        savedUndoEnabled = UndoEnabled;
        folder = dir.path().toStdString();
        ResetProgramState(folder + "/");
        ClearRecentFiles();
        window = std::make_unique<TfrmMain>();
        window->SetCommandLine({});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 3000));
        Drain();
    }
    void TearDown() override
    {
        window.reset();
        RestoreProgramState();
        ReplaceCurrentScan(nullptr);
        delete UndoScan;
        UndoScan = nullptr;
        ClearToolPath();
        CncRecord = *savedTool;
        MachineDef = savedMachine;
        Strategy = savedStrategy;
        strategyName = savedStrategyName;
        PostOptions = savedPostOptions;
        Support = savedSupport;
        PathHeader = savedPathHeader;
        std::memcpy(&View, &savedView, sizeof View);
        UndoEnabled = savedUndoEnabled;
        LPJ = T_LPJ();
        InitialFaceCount = 0;
        ClearRecentFiles();
    }
    std::string Path(const char* name) const { return folder + "/" + name; }

    // A job whose every record differs from the defaults: a placed box scan of 8 vertices and 12
    // faces, a calculated path of three points, both supports on, and patterns in the reserved
    // bytes that only a raw copy carries along.
    void BuildJob(double size)
    {
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        BuildCube(*mesh, CVec3(-size, -size / 2, 0), CVec3(size, size / 2, 4 * size));
        double m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1.25, -2.5, 3.75, 1}; // 90° about Z, moved
        mesh->SetMatrix(m);
        mesh->UpdateDerivedData();
        for (int i = 0; i < 1944; ++i)
            mesh->m_Parm.Reserved[i] = static_cast<uint8_t>(i * 7 + 1);
        mesh->m_Parm.ReservedWord = 0xBEEF;
        ReplaceCurrentScan(mesh);
        InitialFaceCount = mesh->FaceCount();
        window->MarkProjectChanged(); // the raw path of the scan

        CncRecord.materialLeft = 0.25 * size;
        CncRecord.reserved340 = 123456;
        CncRecord.reserved578 = -7.5;
        MachineDef.spindleOffset = 2.5;
        for (int i = 0; i < 994; ++i)
            MachineDef.reserved[i] = static_cast<uint8_t>(255 - i % 251);
        Strategy.stepAlong = 0.125 * size;
        Strategy.reserved192 = 42.5;
        std::strcpy(Strategy.layerText, "(layer)\nG0 X50");
        strategyName = "Mine";
        std::strcpy(PostOptions.extension, "TAP");
        PostOptions.blockStep = 5;
        for (int i = 0; i < 2000; ++i)
            PostOptions.reserved[i] = static_cast<uint8_t>(i % 13 + 3);
        Support.upper.on = 1;
        Support.upper.radius = 4;
        Support.upper.reserved = -77;
        Support.lower.on = 1;
        Support.lower.inside = 3;
        for (int i = 0; i < 1000; ++i)
            Support.reserved[i] = static_cast<uint8_t>(i % 11 + 100);
        ::UpdateSupports(CurrentScan);

        ClearToolPath();
        ToolPath.PushBack(DPOLARf3{0.0, 10.5, 1.0, 0x01});
        ToolPath.PushBack(DPOLARf3{-12.566370614359172, 9.75, 2.0, 0x02});
        ToolPath.PushBack(DPOLARf3{1e-300, 0.0, -3.0e5, 0x48});
        for (int i = 0; i < 2000; ++i)
            PathHeader.reserved[i] = static_cast<uint8_t>(i % 17 + 40);
        SetToolPathPresent();
        LPJ.Changed = 1;
        window->UpdateMenuState(0);
    }

    QTemporaryDir dir;
    std::string folder;
    ScriptedUserInterface ui;
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<Cnc> savedTool;
    T_MACHINE savedMachine;
    T_STRATEGY savedStrategy;
    std::string savedStrategyName;
    T_PPOPTIONS savedPostOptions;
    T_SUPPORT savedSupport;
    T_PATHHEADER savedPathHeader;
    VIEW savedView;
    uint8_t savedUndoEnabled = 0;
};

} // namespace

TEST_F(ProjectFile, RoundTripGivesEveryRecordTheScanAndThePathBack)
{
    BuildJob(10);
    const std::string name = Path("job.LPJ");
    ASSERT_EQ(SaveProject(name), 0);
    Document saved = Document::Take(); // the counts in the headers are refreshed by the save
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_EQ(LPJ.ProjectFile, name);
    EXPECT_EQ(LPJ.ProjectFolder, folder);
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_EQ(window->windowTitle().toStdString(), ApplicationTitle + " [" + name + "]");

    // Something else entirely, in another colour.
    window->NewProject();
    View.ScanColor[0] = 0.25;
    View.ScanColor[1] = 0.5;
    View.ScanColor[2] = 0.75;
    View.DisplayMode = VIEW_POINTS;
    View.ShowPath = 0;
    auto* undo = new CTriangleMesh;
    BuildCube(*undo, CVec3(0, 0, 0), CVec3(1, 1, 1));
    UndoEnabled = 1;
    ReplaceCurrentScan(undo);
    window->BackupScanForUndo();
    ASSERT_TRUE(HasUndoBackup());
    LPJ.Changed = 1;

    ASSERT_EQ(LoadProject(name), 0);
    EXPECT_TRUE(ui.Messages().empty());
    Document loaded = Document::Take();

    // What the open itself sets: the tool record says where it came from, the strategy's name
    // too, and the scan takes the view's colour (its alpha stays).
    PARM expectedTool;
    std::memcpy(&expectedTool, saved.tool.data(), sizeof expectedTool);
    std::memset(expectedTool.fileName, 0, sizeof expectedTool.fileName);
    std::strcpy(expectedTool.fileName, CNC_FROM_PROJECT);
    PARM loadedTool;
    std::memcpy(&loadedTool, loaded.tool.data(), sizeof loadedTool);
    EXPECT_STREQ(loadedTool.fileName, CNC_FROM_PROJECT);
    std::memcpy(loadedTool.fileName, expectedTool.fileName, sizeof loadedTool.fileName); // bytes after the NUL
    EXPECT_EQ(std::memcmp(&loadedTool, &expectedTool, sizeof(PARM)), 0);
    saved.tool = loaded.tool;
    EXPECT_EQ(loaded.strategyName, MS_FROM_PROJECT);
    saved.strategyName = loaded.strategyName;
    MESHPARM expectedHeader;
    std::memcpy(&expectedHeader, saved.meshHeader.data(), sizeof expectedHeader);
    expectedHeader.Color[0] = 0.25f;
    expectedHeader.Color[1] = 0.5f;
    expectedHeader.Color[2] = 0.75f;
    saved.meshHeader = RawBytes(expectedHeader);

    EXPECT_TRUE(loaded.machine == saved.machine);
    EXPECT_TRUE(loaded.strategy == saved.strategy);
    EXPECT_TRUE(loaded.postOptions == saved.postOptions);
    EXPECT_TRUE(loaded.support == saved.support);
    EXPECT_TRUE(loaded.meshHeader == saved.meshHeader);
    EXPECT_TRUE(loaded.vertices == saved.vertices);
    EXPECT_TRUE(loaded.faces == saved.faces);
    EXPECT_TRUE(loaded.pathHeader == saved.pathHeader);
    EXPECT_TRUE(loaded.path == saved.path);
    EXPECT_TRUE(IsToolPathPresent());
    EXPECT_EQ(ToolPath.Size(), 3);
    EXPECT_FALSE(HasUndoBackup());
    EXPECT_EQ(UndoScan, nullptr);
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_EQ(InitialFaceCount, 12);
    EXPECT_EQ(+View.DisplayMode, VIEW_SHADED);
    EXPECT_EQ(+View.ShowScan, 1);
    EXPECT_EQ(+View.ShowPath, 1);
    EXPECT_EQ(LPJ.ProjectFile, name);
    EXPECT_EQ(window->windowTitle().toStdString(), ApplicationTitle + " [" + name + "]");
    EXPECT_EQ(CheckMeshConsistency(*CurrentScan), "");
    EXPECT_EQ(window->MenuMode(), 0);

    // Saved again unchanged, the file is the same but for the tool record's file name and the
    // scan colour.
    const std::string again = Path("again.LPJ");
    ASSERT_EQ(SaveProject(again), 0);
    Bytes a = ReadFileBytes(name), b = ReadFileBytes(again);
    ASSERT_EQ(a.size(), b.size());
    const size_t nameAt = offsetof(PARM, fileName), colourAt = ProjectMeshBlockOffset + offsetof(MESHPARM, Color);
    std::memset(a.data() + nameAt, 0, sizeof(PARM::fileName));
    std::memset(b.data() + nameAt, 0, sizeof(PARM::fileName));
    std::memset(a.data() + colourAt, 0, 12);
    std::memset(b.data() + colourAt, 0, 12);
    EXPECT_TRUE(a == b);
}

// The blocks one after the other at the offsets worked out by hand: 44886 + 1135 + 2209 + 2403
// + 1090 = 51723 bytes of records, then 2226 + 24 V + 12 F bytes of mesh, then 2005 + 25 P of path.
TEST_F(ProjectFile, BlocksLieAtTheirOffsets)
{
    BuildJob(10);
    const std::string name = Path("layout.LPJ");
    ASSERT_EQ(SaveProject(name), 0);
    const Bytes f = ReadFileBytes(name);
    constexpr size_t V = 8, F = 12, P = 3;
    ASSERT_EQ(f.size(), 51723u + 2226 + 24 * V + 12 * F + 2005 + 25 * P);

    auto text = [&](size_t at) { return std::string(reinterpret_cast<const char*>(f.data() + at)); };
    EXPECT_EQ(text(0), "CNC");
    EXPECT_EQ(At<double>(f, offsetof(PARM, materialLeft)), 2.5);
    EXPECT_EQ(text(44886), "MAC");
    EXPECT_EQ(At<double>(f, 44886 + 122), 2.5); // spindle offset
    EXPECT_EQ(f[44886 + 141], 255);              // first reserved byte
    EXPECT_EQ(text(46021), "MS");
    EXPECT_EQ(At<double>(f, 46021 + 105), 1.25); // step along
    EXPECT_EQ(text(48230), "PPO");
    EXPECT_EQ(text(48230 + 84), "TAP");
    EXPECT_EQ(At<int32_t>(f, 50633), -77);      // upper support: reserved, on, radius
    EXPECT_EQ(f[50633 + 4], 1);
    EXPECT_EQ(At<double>(f, 50633 + 5), 4.0);
    EXPECT_EQ(f[50633 + 45 + 4], 1);             // lower support on
    EXPECT_EQ(f[50633 + 90], 100);               // reserved bytes of the block
    EXPECT_EQ(f[50633 + 1089], 999 % 11 + 100);

    constexpr size_t mesh = 51723;
    EXPECT_EQ(At<uint32_t>(f, mesh + 2), V);
    EXPECT_EQ(At<uint32_t>(f, mesh + 6), F);
    EXPECT_EQ(At<double>(f, mesh + 34 + 16 + 12 * 8), 1.25); // placement: x of the translation
    EXPECT_EQ(At<uint16_t>(f, mesh + 2224), 0xBEEF);
    // Vertices in object coordinates, then faces.
    for (size_t i = 0; i < V; ++i) {
        const CVec3 p = CurrentScan->GetVertexPos(static_cast<int>(i));
        EXPECT_EQ(At<double>(f, mesh + 2226 + 24 * i), p.x);
        EXPECT_EQ(At<double>(f, mesh + 2226 + 24 * i + 8), p.y);
        EXPECT_EQ(At<double>(f, mesh + 2226 + 24 * i + 16), p.z);
    }
    for (size_t i = 0; i < F; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(At<int32_t>(f, mesh + 2226 + 24 * V + 12 * i + 4 * c), (*CurrentScan->GetFace(int(i)))[c]);
    const size_t path = mesh + 2226 + 24 * V + 12 * F;
    EXPECT_EQ(At<int32_t>(f, path), 3);
    EXPECT_EQ(f[path + 4], 1); // calculated
    EXPECT_EQ(f[path + 5], 40);
    EXPECT_EQ(At<double>(f, path + 2005 + 25 + 0), -12.566370614359172);
    EXPECT_EQ(At<double>(f, path + 2005 + 25 + 8), 9.75);
    EXPECT_EQ(At<double>(f, path + 2005 + 25 + 16), 2.0);
    EXPECT_EQ(f[path + 2005 + 25 + 24], 0x02);
    EXPECT_EQ(f[path + 2005 + 50 + 24], 0x48);
}

// A damaged project changes nothing: the open document, its records, its name and the caption
// stay exactly as they were, and the one message is the refusing block reader's.
class DamagedProject : public ProjectFile {
protected:
    void SetUp() override
    {
        ProjectFile::SetUp();
        BuildJob(10);
        ASSERT_EQ(SaveProject(Path("good.LPJ")), 0);
        good = ReadFileBytes(Path("good.LPJ"));
        // The open document is another job with its own name, changed since it was saved.
        BuildJob(20);
        ASSERT_EQ(SaveProject(Path("open.LPJ")), 0);
        Strategy.stepAlong = 0.75;
        window->MarkProjectChanged();
        before = Document::Take();
        ui.AllowAnyMessage();
    }
    // Opens bytes as a project; expects a refusal with exactly one message and nothing changed.
    void ExpectRefused(const Bytes& bytes, const std::string& what)
    {
        SCOPED_TRACE(what);
        WriteBytes(Path("bad.LPJ"), bytes);
        const size_t shown = ui.Messages().size();
        EXPECT_EQ(LoadProject(Path("bad.LPJ")), 1);
        EXPECT_EQ(ui.Messages().size(), shown + 1);
        const Document after = Document::Take();
        ExpectSame(after, before);
        EXPECT_EQ(window->MenuMode(), 0);
    }
    Bytes good;
    Document before;
};

TEST_F(DamagedProject, EveryTruncationIsRefused)
{
    ASSERT_EQ(good.size(), 51723u + 2226 + 24 * 8 + 12 * 12 + 2005 + 25 * 3);
    // From the longest truncation down to the empty file, each cut from the one before.
    WriteBytes(Path("bad.LPJ"), good);
    for (size_t n = good.size(); n-- > 0;) {
        std::filesystem::resize_file(Path("bad.LPJ"), n);
        const size_t shown = ui.Messages().size();
        ASSERT_EQ(LoadProject(Path("bad.LPJ")), 1) << n << " bytes";
        ASSERT_EQ(ui.Messages().size(), shown + 1) << n << " bytes";
        // The pointers and names are checked every time, the records at the block borders.
        ASSERT_EQ(CurrentScan, before.scan) << n;
        ASSERT_EQ(LPJ.ProjectFile, before.projectFile) << n;
        ASSERT_EQ(+LPJ.Changed, before.changed) << n;
        ASSERT_EQ(ToolPath.Size() * 25, static_cast<int>(before.path.size())) << n;
        if (n % 997 == 0 || n + 1 == good.size() || n == 51723 || n == 44886 || n == 50633)
            ExpectSame(Document::Take(), before);
    }
    ExpectSame(Document::Take(), before);
    // The whole file opens.
    WriteBytes(Path("bad.LPJ"), good);
    EXPECT_EQ(LoadProject(Path("bad.LPJ")), 0);
}

TEST_F(DamagedProject, BadBlockInTheMiddleIsRefused)
{
    constexpr size_t mesh = 51723, path = mesh + 2226 + 24 * 8 + 12 * 12;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"tool block without its tag", [](Bytes& f) { f[0] = 'X'; }},
        {"tool block with a feed of 0", [](Bytes& f) { Put(f, offsetof(PARM, feedTangential), 0.0); }},
        {"machine block without its tag", [](Bytes& f) { f[44886 + 1] = 'X'; }},
        {"machine block of another version with a lathe letter that is no letter",
         [](Bytes& f) {
             std::strcpy(reinterpret_cast<char*>(f.data()) + 44886 + 4, "Velmarix (C) 1989-2009 Mac-file v1.0\n");
             f[44886 + 136] = 'a';
         }},
        {"strategy with a pattern out of range", [](Bytes& f) { f[46021 + 104] = 9; }},
        {"strategy with a step of 0", [](Bytes& f) { Put(f, 46021 + 105, 0.0); }},
        {"post-processor options without their tag", [](Bytes& f) { f[48230] = 'X'; }},
        {"post-processor options of another version with a switch of 2",
         [](Bytes& f) {
             std::strcpy(reinterpret_cast<char*>(f.data()) + 48230 + 4,
                         "\nVelmarix (C) 1989-2008 - Post processor option PPO-file Version 9.0\n");
             f[48230 + 379] = 2;
         }},
        {"support switched on with 7", [](Bytes& f) { f[50633 + 4] = 7; }},
        {"support radius not a number", [&](Bytes& f) { Put(f, 50633 + 5, nan); }},
        {"mesh with more vertices than the file holds", [](Bytes& f) { Put<uint32_t>(f, mesh + 2, 1000000); }},
        {"mesh without vertices", [](Bytes& f) { Put<uint32_t>(f, mesh + 2, 0); }},
        {"vertex not a number", [&](Bytes& f) { Put(f, mesh + 2226 + 24 * 3 + 8, nan); }},
        {"face corner beyond the vertices", [](Bytes& f) { Put<int32_t>(f, mesh + 2226 + 24 * 8 + 12 * 5, 8); }},
        {"negative face corner", [](Bytes& f) { Put<int32_t>(f, mesh + 2226 + 24 * 8 + 4, -1); }},
        {"path flag neither 0 nor 1", [](Bytes& f) { f[path + 4] = 5; }},
        {"path with more points than the file holds", [](Bytes& f) { Put<int32_t>(f, path, 4); }},
        {"path with a negative count", [](Bytes& f) { Put<int32_t>(f, path, -1); }},
        {"path point not a number", [&](Bytes& f) { Put(f, path + 2005 + 25 + 8, nan); }},
        {"path with fewer points than the file holds", [](Bytes& f) { Put<int32_t>(f, path, 2); }},
        {"a byte after the path", [](Bytes& f) { f.push_back(0); }},
    };
    for (const Case& c : cases) {
        Bytes f = good;
        c.damage(f);
        ExpectRefused(f, c.what);
    }
    // A file that is no file changes nothing and says nothing.
    const size_t shown = ui.Messages().size();
    EXPECT_EQ(LoadProject(Path("missing.LPJ")), 1);
    EXPECT_EQ(LoadProject(folder), 1);
    EXPECT_EQ(ui.Messages().size(), shown + 1); // a folder opens but cannot be read
    ExpectSame(Document::Take(), before);
}

// Values a project may hold although this program's dialogs would not write them open as they
// are, and the job saves and opens again: tool, machine, strategy and post-processor blocks of
// another version (their tags and values still count), reversed
// strategy ranges, any saw cover and tilt zero point, any block numbering, and a maintained
// cylinder box that holds no numbers (it is recomputed from the vertices).
TEST_F(DamagedProject, OtherVersionsAndUnusualValuesOpen)
{
    constexpr size_t machine = 44886, strategy = 46021, options = 48230, mesh = 51723;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Bytes f = good;
    auto text = [&](size_t at, const char* t) { std::memcpy(f.data() + at, t, std::strlen(t) + 1); };
    text(4, "\nVelmarix (C) 1989-2012 - CNC-file Version 8.0\n");
    text(strategy + 4, "\nVelmarix (C) 1989-2006 - Lathe Machining Strategy file Version 3.0\n");
    text(machine + 4, "Velmarix (C) 1989-2009 Mac-file v1.0\n");
    text(options + 4, "\nVelmarix (C) 1989-2008 - Post processor option PPO-file Version 9.0\n");
    f[strategy + 121] = 0; // V range reversed
    Put(f, strategy + 123, 1.5);
    Put(f, strategy + 131, 0.5);
    f[strategy + 122] = 0; // Z range reversed
    Put(f, strategy + 139, 80.0);
    Put(f, strategy + 147, -10.0);
    f[strategy + 189] = 0; // spiral range reversed
    Put(f, strategy + 173, 6.0);
    Put(f, strategy + 181, 5.0);
    Put<int32_t>(f, machine + 130, 45);  // saw cover
    Put<int32_t>(f, machine + 97, 720);  // tilt zero point
    f[options + 390] = 1;                // block numbers with a step of 0
    Put<int32_t>(f, options + 391, 0);
    ASSERT_EQ(f[mesh + 227], 1);         // the scan's cylinder box is maintained
    for (int i = 0; i < 6; ++i)
        Put(f, mesh + 228 + 8 * i, nan);
    WriteBytes(Path("other.LPJ"), f);
    const size_t shown = ui.Messages().size();
    ASSERT_EQ(LoadProject(Path("other.LPJ")), 0);
    EXPECT_EQ(ui.Messages().size(), shown);
    const Document opened = Document::Take();
    EXPECT_TRUE(opened.machine == Bytes(f.begin() + machine, f.begin() + strategy));
    EXPECT_TRUE(opened.strategy == Bytes(f.begin() + strategy, f.begin() + options));
    EXPECT_TRUE(opened.postOptions == Bytes(f.begin() + options, f.begin() + options + 2403));
    EXPECT_EQ(std::memcmp(opened.tool.data() + 4, f.data() + 4, 80), 0);
    EXPECT_EQ(opened.strategyName, MS_FROM_PROJECT);
    EXPECT_TRUE(std::isfinite(CurrentScan->GetCylBoxMax().x));
    EXPECT_GT(CurrentScan->GetCylBoxMax().x, 0.0);

    // What was opened saves and opens again unchanged.
    ASSERT_EQ(SaveProject(Path("again.LPJ")), 0);
    ASSERT_EQ(LoadProject(Path("again.LPJ")), 0);
    EXPECT_EQ(ui.Messages().size(), shown);
    const Document reopened = Document::Take();
    EXPECT_TRUE(reopened.machine == opened.machine);
    EXPECT_TRUE(reopened.strategy == opened.strategy);
    EXPECT_TRUE(reopened.postOptions == opened.postOptions);
    EXPECT_TRUE(reopened.tool == opened.tool);
}

// A step across (the spiral's pitch) of 0 or less gives the fewest passes and a single turn: a
// project holding one is saved with it at offset 46021 + 113, opens with it, and saves again the
// same.
TEST_F(ProjectFile, AStepAcrossOfZeroOrLessIsSavedAndOpens)
{
    constexpr size_t strategyAt = 46021, size = 2209;
    struct Case {
        const char* what;
        uint8_t pattern;
        double dv;
    } const cases[] = {
        {"along V, dv 0", MS_ALONG_V, 0.0},
        {"along Z, dv -2", MS_ALONG_Z, -2.0},
        {"spiral, pitch -2", MS_SPIRAL, -2.0},
        {"spiral, pitch 0", MS_SPIRAL, 0.0},
        {"along V, dv -1e300", MS_ALONG_V, -1e300},
        {"along Z, dv -1e-300", MS_ALONG_Z, -1e-300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildJob(10);
        Strategy.direction = c.pattern;
        Strategy.stepAcross = c.dv;
        window->MarkProjectChanged(); // the raw path of the fewest passes
        ASSERT_GT(ToolPath.Size(), 1);
        const Bytes strategy = RawBytes(Strategy);
        const int points = ToolPath.Size();
        const std::string name = Path("across.LPJ");
        ASSERT_EQ(SaveProject(name), 0);
        const Bytes saved = ReadFileBytes(name);
        EXPECT_EQ(At<double>(saved, strategyAt + 113), c.dv);
        EXPECT_TRUE(Bytes(saved.begin() + strategyAt, saved.begin() + strategyAt + size) == strategy);

        window->NewProject();
        ASSERT_EQ(LoadProject(name), 0);
        EXPECT_EQ(LPJ.ProjectFile, name);
        EXPECT_EQ(strategyName, MS_FROM_PROJECT);
        EXPECT_TRUE(RawBytes(Strategy) == strategy);
        EXPECT_EQ(ToolPath.Size(), points);
        ASSERT_NE(CurrentScan, nullptr);
        EXPECT_EQ(CurrentScan->FaceCount(), 12);

        ASSERT_EQ(SaveProject(Path("again.LPJ")), 0);
        const Bytes again = ReadFileBytes(Path("again.LPJ"));
        ASSERT_EQ(again.size(), saved.size());
        EXPECT_TRUE(Bytes(again.begin() + strategyAt, again.begin() + strategyAt + size) == strategy);
        EXPECT_TRUE(ui.Messages().empty());
    }
}

TEST_F(ProjectFile, FailedSaveLeavesTheOldFileAndTheCaption)
{
    BuildJob(10);
    const std::string name = Path("job.LPJ");
    ASSERT_EQ(SaveProject(name), 0);
    const Bytes old = ReadFileBytes(name);
    window->MarkProjectChanged();
    const std::string caption = window->windowTitle().toStdString();
    const size_t entries = std::distance(std::filesystem::directory_iterator(folder), {});
    ui.AllowAnyMessage();
    {
        FileSizeLimit limit(20000);
        EXPECT_EQ(SaveProject(name), 1);                  // over the old file
        EXPECT_EQ(SaveProject(Path("other.LPJ")), 1);     // under a new name
    }
    ASSERT_EQ(ui.Messages().size(), 2u);
    EXPECT_NE(ui.Messages()[0].text.find("Can't write to file"), std::string::npos);
    EXPECT_TRUE(ReadFileBytes(name) == old);
    EXPECT_FALSE(std::filesystem::exists(Path("other.LPJ")));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), static_cast<long>(entries));
    EXPECT_EQ(LPJ.ProjectFile, name);
    EXPECT_EQ(LPJ.ProjectFolder, folder);
    EXPECT_EQ(window->windowTitle().toStdString(), caption);
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_EQ(window->MenuMode(), 0);

    // A folder that does not exist: the file cannot be created.
    EXPECT_EQ(SaveProject(Path("no/such/folder/job.LPJ")), 1);
    EXPECT_EQ(ui.Messages().size(), 3u);
    EXPECT_EQ(LPJ.ProjectFile, name);
    EXPECT_EQ(window->windowTitle().toStdString(), caption);

    // A save prompt answered Yes whose save fails keeps the document.
    ui.AllowAnyMessage(false);
    ui.ExpectMessage("Save Lathe project changes first?", mrYes);
    {
        FileSizeLimit limit(20000);
        ui.AllowAnyMessage();
        EXPECT_FALSE(window->AskSaveChanges());
    }
    EXPECT_TRUE(ReadFileBytes(name) == old);
    EXPECT_EQ(LPJ.Changed, 1);
}

TEST_F(ProjectFile, OpenSaveAndSaveAsThroughTheMainWindow)
{
    EXPECT_TRUE(window->CommandAction(C::FileOpen)->isVisible());
    EXPECT_TRUE(window->ButtonAction(B::bSave)->isVisible());
    EXPECT_TRUE(window->CommandAction(C::FileSaveAs)->isVisible());
    LPJ.ProjectFolder = folder;
    BuildJob(10);
    const Document job = Document::Take();

    // An untitled project: Save goes through Save As; a cancelled dialog saves nothing.
    ui.ExpectFile("");
    ASSERT_TRUE(window->RunCommand(C::FileSave));
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    const FileChoice& asked = ui.FileDialogs()[0];
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.title, "Save Lathe Project");
    EXPECT_EQ(asked.filter, "Velmarix Lathe Project (*.LPJ)|*.LPJ");
    EXPECT_EQ(asked.defaultExt, "LPJ");
    EXPECT_TRUE(asked.overwritePrompt);
    EXPECT_EQ(asked.folder, folder);
    EXPECT_EQ(asked.fileName, "");
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_EQ(LPJ.ProjectFile, "");

    const std::string name = Path("job.LPJ");
    ui.ExpectFile(name);
    ASSERT_TRUE(window->RunButton(B::bSave));
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_EQ(window->windowTitle().toStdString(), ApplicationTitle + " [" + name + "]");
    EXPECT_FALSE(window->CommandAction(C::FileSave)->isEnabled()); // nothing to save now
    EXPECT_EQ(GetRecentFile(0), name);

    // A titled project saves under its name without asking.
    LPJ.Changed = 1;
    window->UpdateMenuState(0);
    ASSERT_TRUE(window->RunCommand(C::FileSave));
    EXPECT_EQ(ui.FileDialogs().size(), 2u);
    EXPECT_EQ(LPJ.Changed, 0);

    // Save As proposes the present name.
    const std::string copy = Path("copy.LPJ");
    ui.ExpectFile(copy);
    ASSERT_TRUE(window->RunCommand(C::FileSaveAs));
    EXPECT_EQ(ui.FileDialogs().back().fileName, name);
    EXPECT_EQ(LPJ.ProjectFile, copy);
    EXPECT_TRUE(ReadFileBytes(copy) == ReadFileBytes(name));
    EXPECT_EQ(GetRecentFile(0), copy);
    EXPECT_EQ(GetRecentFile(1), name);

    // Another document, changed; Open asks to save first (No), then opens the chosen file.
    window->NewProject();
    auto* other = new CTriangleMesh;
    BuildCube(*other, CVec3(0, 0, 0), CVec3(1, 1, 1));
    ReplaceCurrentScan(other);
    LPJ.Changed = 1;
    window->UpdateMenuState(0);
    ui.ExpectMessage("Save Lathe project changes first?", mrNo);
    ui.ExpectFile("");
    ASSERT_TRUE(window->RunButton(B::bOpen));
    EXPECT_EQ(CurrentScan, other); // cancelled: nothing changed
    ui.ExpectMessage("Save Lathe project changes first?", mrNo);
    ui.ExpectFile(name);
    ASSERT_TRUE(window->RunCommand(C::FileOpen));
    const FileChoice& open = ui.FileDialogs().back();
    EXPECT_FALSE(open.save);
    EXPECT_EQ(open.title, "Import Velmarix Lathe Project");
    EXPECT_EQ(open.filter, "Velmarix Lathe Project (*.LPJ)|*.LPJ");
    EXPECT_EQ(open.defaultExt, "LPJ");
    EXPECT_EQ(open.fileName, "");
    EXPECT_EQ(open.folder, folder);
    const Document loaded = Document::Take();
    EXPECT_TRUE(loaded.vertices == job.vertices);
    EXPECT_TRUE(loaded.faces == job.faces);
    EXPECT_TRUE(loaded.path == job.path);
    EXPECT_TRUE(loaded.support == job.support);
    EXPECT_EQ(LPJ.ProjectFile, name);
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_EQ(window->windowTitle().toStdString(), ApplicationTitle + " [" + name + "]");
    EXPECT_TRUE(window->ButtonAction(B::bDeleteToolPath)->isEnabled()); // the calculated path

    // A reopen entry opens through the same prompt.
    EXPECT_EQ(GetRecentFile(0), name);
    ReplaceCurrentScan(nullptr);
    window->NewProject();
    auto* third = new CTriangleMesh;
    BuildCube(*third, CVec3(0, 0, 0), CVec3(2, 2, 2));
    ReplaceCurrentScan(third);
    LPJ.Changed = 1;
    window->UpdateMenuState(0);
    window->MenuOf(MainMenu::File)->aboutToShow(); // the entries are brought up to date
    QAction* entry = ReopenMenuItem(1);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(GetRecentFile(1), copy);
    ui.ExpectMessage("Save Lathe project changes first?", mrNo);
    entry->trigger();
    Drain();
    EXPECT_EQ(LPJ.ProjectFile, copy);
    EXPECT_TRUE(Document::Take().vertices == job.vertices);

    // The close prompt's Yes saves under the project's name.
    window->MarkProjectChanged();
    ui.ExpectMessage("Save Lathe project changes before closing?", mrYes);
    EXPECT_TRUE(window->FormClose());
    EXPECT_EQ(LPJ.Changed, 0);
}

// A scan without points is not saved: its mesh block could not be reopened. The message says
// why; no file is written and the project stays as it was.
TEST_F(ProjectFile, AScanWithoutPointsIsNotSaved)
{
    auto* mesh = new CTriangleMesh;
    mesh->EnableCylinderBox();
    mesh->UpdateDerivedData();
    ReplaceCurrentScan(mesh);
    LPJ.Changed = 1;
    const std::string name = Path("empty.LPJ");
    const std::string caption = window->windowTitle().toStdString();
    const auto entries = std::distance(std::filesystem::directory_iterator(folder), {});
    ui.ExpectMessage("The scan holds no points, so there is nothing to save in the project \"" + name + "\".");
    EXPECT_EQ(SaveProject(name), 1);
    EXPECT_EQ(ui.Messages().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(name));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), entries);
    EXPECT_EQ(LPJ.ProjectFile, "");
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_EQ(window->windowTitle().toStdString(), caption);
    EXPECT_EQ(window->MenuMode(), 0);
}

// Points without faces (what an ESC during the triangulation of a scan leaves, or points on one
// line) are saved: the mesh block holds the points and no face, and the project reopens with
// the same points. Calculating on such a scan stays refused with its message.
TEST_F(ProjectFile, PointsWithoutFacesAreSavedAndReopen)
{
    const double points[][3] = {{1.5, -2.0, 0.25}, {3.0, 4.0, 5.0}, {6.0, 8.0, 10.0}, {-7.125, 0.5, 1e3}};
    auto* mesh = new CTriangleMesh;
    mesh->EnableCylinderBox();
    for (const auto& p : points)
        mesh->m_Vertices.PushBack(CVertex(p[0], p[1], p[2]));
    mesh->UpdateDerivedData();
    ReplaceCurrentScan(mesh);
    LPJ.Changed = 1;
    window->UpdateMenuState(0);
    const std::string name = Path("points.LPJ");
    ASSERT_EQ(SaveProject(name), 0);
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_EQ(LPJ.ProjectFile, name);
    EXPECT_EQ(LPJ.Changed, 0);

    // The mesh block, read at its offset: four points, no face, the points as given.
    auto expectPointsOnly = [&points](const Bytes& file) {
        constexpr size_t block = 51723;
        EXPECT_EQ(At<uint32_t>(file, block + 2), 4u);
        EXPECT_EQ(At<uint32_t>(file, block + 6), 0u);
        for (size_t i = 0; i < 4; ++i)
            for (size_t c = 0; c < 3; ++c)
                EXPECT_EQ(At<double>(file, block + 2226 + 24 * i + 8 * c), points[i][c]) << i << " " << c;
    };
    expectPointsOnly(ReadFileBytes(name));

    window->NewProject();
    auto* other = new CTriangleMesh;
    BuildCube(*other, CVec3(0, 0, 0), CVec3(1, 1, 1));
    ReplaceCurrentScan(other);
    LPJ.Changed = 0;
    ASSERT_EQ(LoadProject(name), 0);
    EXPECT_TRUE(ui.Messages().empty());
    ASSERT_NE(CurrentScan, nullptr);
    ASSERT_EQ(CurrentScan->VertexCount(), 4);
    EXPECT_EQ(CurrentScan->FaceCount(), 0);
    for (int i = 0; i < 4; ++i) {
        const CVec3 p = CurrentScan->GetVertexPos(i);
        EXPECT_EQ(p.x, points[i][0]);
        EXPECT_EQ(p.y, points[i][1]);
        EXPECT_EQ(p.z, points[i][2]);
    }
    EXPECT_EQ(LPJ.ProjectFile, name);
    EXPECT_EQ(window->MenuMode(), 0);

    // Saved again, the same points.
    ASSERT_EQ(SaveProject(Path("again.LPJ")), 0);
    expectPointsOnly(ReadFileBytes(Path("again.LPJ")));

    // The calculation says why it does nothing.
    ui.ExpectMessage("The scan holds no triangles, so there is no surface to calculate a tool path for.");
    EXPECT_TRUE(window->RunCommand(C::MachCalculate));
    Drain();
    EXPECT_EQ(ui.Messages().size(), 1u);
    EXPECT_FALSE(IsToolPathPresent());
}

// A project is saved only over a regular file: a folder, a pipe (whose open would wait for a
// reader for ever), a device or a loop of links is refused with its own message before anything
// is opened; the target, the document, its name and the caption stay as they were. A link to a
// regular file is written through, and a dangling link creates the file it names; both links
// stay.
TEST_F(ProjectFile, SaveWritesOnlyRegularFiles)
{
    BuildJob(10);
    NotRegularTargets targets(folder, ".LPJ");
    const Document before = Document::Take();
    targets.ExpectEachRefused([&](const NotRegularTargets::Target& t, ScriptedUserInterface&) {
        const int result = SaveProject(t.path);
        ExpectSame(Document::Take(), before);
        EXPECT_EQ(window->MenuMode(), 0);
        EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {})),
                  targets.Entries());
        return result;
    });

    std::filesystem::create_directory(Path("real"));
    WriteFileText(Path("real/old.LPJ"), "old");
    std::filesystem::create_symlink("real/old.LPJ", Path("to-old.LPJ"));
    std::filesystem::create_symlink("real/new.LPJ", Path("dangling.LPJ"));
    for (const char* link : {"to-old.LPJ", "dangling.LPJ"}) {
        SCOPED_TRACE(link);
        ASSERT_EQ(SaveProject(Path(link)), 0);
        EXPECT_TRUE(std::filesystem::is_symlink(Path(link)));
        EXPECT_EQ(LPJ.ProjectFile, Path(link));
        ASSERT_EQ(LoadProject(Path(link)), 0);
    }
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_EQ(std::filesystem::read_symlink(Path("to-old.LPJ")), "real/old.LPJ");
    EXPECT_EQ(std::filesystem::read_symlink(Path("dangling.LPJ")), "real/new.LPJ");
    const size_t size = 51723u + 2226 + 24 * 8 + 12 * 12 + 2005 + 25 * 3;
    EXPECT_EQ(ReadFileBytes(Path("real/old.LPJ")).size(), size);
    EXPECT_EQ(ReadFileBytes(Path("real/new.LPJ")).size(), size);
}

// Open reads only regular files: a folder, a device (/dev/zero) or a pipe nobody writes to is
// refused at once with a message, and the document stays exactly as it was.
TEST_F(ProjectFile, OpenRefusesWhatIsNoRegularFile)
{
    BuildJob(10);
    const std::string fifo = Path("pipe.LPJ");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = Path("zero.LPJ");
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::string sub = Path("folder.LPJ");
    std::filesystem::create_directory(sub);
    const Document before = Document::Take();
    for (const std::string& name : {zero, fifo, sub}) {
        SCOPED_TRACE(name);
        ui.ExpectMessage("\"" + name + "\" is not a regular file (it is a folder, a device or a pipe) and can't be read.");
        EXPECT_EQ(LoadProject(name), 1);
        ExpectSame(Document::Take(), before);
        EXPECT_EQ(window->MenuMode(), 0);
    }
}
