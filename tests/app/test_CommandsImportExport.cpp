// Import, export and the whole-scan commands of the main window, driven for real under Xvfb:
// STL, OBJ and PLY files written here are imported through "Import scan..." (the file dialog
// answered by the script) and by dropping them on the window; a CYL scan through the options
// dialog; damaged files leave the previous scan; exported files are read back; the inch rule,
// decimation and mirror; and the frame buffer shows what was imported.
#include "app/CommandsImportExport.h"
#include "app/Document.h"
#include "app/MenuState.h"
#include "app/Projectfile.h"
#include "app/TOpenGLView.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/Pathlib.h"
#include "scan/Objlib.h"
#include "scan/Plylib.h"
#include "scan/Scanfile.h"
#include "scan/Stl.h"
#include "scan/ui/TfrmCYLImportOptions.h"
#include "tests/app/MainWindowTest.h"
#include "tests/scan/MeshWriters.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/ScanFileWriter.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/GuiTest.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

namespace {

using C = MainCommand;





// Signed volume of a closed mesh (positive when its faces point outwards), placed coordinates.
double SignedVolume(const CTriangleMesh& m)
{
    double v = 0;
    for (int f = 0; f < m.FaceCount(); ++f) {
        const CVec3 a = m.TransformPoint(m.GetFaceVertexPos(f, 0));
        const CVec3 b = m.TransformPoint(m.GetFaceVertexPos(f, 1));
        const CVec3 c = m.TransformPoint(m.GetFaceVertexPos(f, 2));
        v += Dot(a, CrossProduct(b, c)) / 6.0;
    }
    return v;
}

void ExpectBox(const CTriangleMesh& m, const CVec3& lo, const CVec3& hi, double tol = 1e-4)
{
    const CVec3 a = m.GetBoxMin(), b = m.GetBoxMax();
    EXPECT_NEAR(a.x, lo.x, tol);
    EXPECT_NEAR(a.y, lo.y, tol);
    EXPECT_NEAR(a.z, lo.z, tol);
    EXPECT_NEAR(b.x, hi.x, tol);
    EXPECT_NEAR(b.y, hi.y, tol);
    EXPECT_NEAR(b.z, hi.z, tol);
}

class ImportExport : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFolderTest::SetUp());
        ImportOptions = T_IMPORTOPTIONS();
    }
    void TearDown() override
    {
        ProgramFolderTest::TearDown();
        UndoEnabled = 0;
    }
    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(OpenWindow(QSize(800, 600)));
        view = window->findChild<TOpenGLView*>("View");
        ASSERT_NE(view, nullptr);
    }
    // A cube written by the writer of the extension; the mesh's box is lo..hi.
    std::string WriteCube(const std::string& name, const CVec3& lo, const CVec3& hi)
    {
        CTriangleMesh m;
        BuildCube(m, lo, hi);
        const std::string path = folder + name;
        int r = 1;
        if (HasExtension(name, "STL"))
            r = SaveStlBinaryFile(path, &m);
        else if (HasExtension(name, "OBJ"))
            r = SaveObjFile(path, &m);
        else if (HasExtension(name, "PLY"))
            r = SavePlyFile(path, &m);
        EXPECT_EQ(r, 0) << name;
        return path;
    }
    // Imports through the command with the file dialog answered.
    void ImportByCommand(const std::string& path, int filterIndex = 6)
    {
        ui.ExpectFile(path, filterIndex);
        ASSERT_TRUE(window->RunCommand(C::FileImport));
    }
    // Answers the next import options dialog: its boxes set by setup, then OK or Cancel.
    void AnswerOptions(bool ok, std::function<void(TfrmCYLImportOptions&)> setup = {})
    {
        optionsShown = false;
        AnswerModal<TfrmCYLImportOptions>(window.get(), [this, ok, setup](TfrmCYLImportOptions& dlg) {
            optionsShown = true;
            if (setup)
                setup(dlg);
            (ok ? dlg.butOK : dlg.butCancel)->click();
        });
    }
    QImage Frame()
    {
        Drain();
        return view->ReadFrame();
    }

    TOpenGLView* view = nullptr;
    bool optionsShown = false;
};

} // namespace

TEST_F(ImportExport, StlObjAndPlyAreImportedThroughTheCommand)
{
    Open();
    QAction* import = window->CommandAction(C::FileImport);
    ASSERT_TRUE(import->isVisible());
    ASSERT_TRUE(import->isEnabled());
    const CVec3 lo(-10, -8, 20), hi(10, 8, 60);
    struct Case {
        const char* name;
        int filterIndex; // 6: all supported formats, by extension
    };
    for (const Case& c : {Case{"cube.stl", 6}, Case{"cube.OBJ", 6}, Case{"cube.ply", 6}, Case{"cube2.stl", 3},
                          Case{"cube2.obj", 4}, Case{"cube2.ply", 5}}) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteCube(c.name, lo, hi);
        CTriangleMesh* before = CurrentScan;
        LPJ.Changed = 0; // saved: no question before the import
        const std::string proposed = RemoveExtension(LPJ.ScanFileName);
        const size_t dialogs = ui.FileDialogs().size();
        ImportByCommand(path, c.filterIndex);
        ASSERT_EQ(ui.FileDialogs().size(), dialogs + 1);
        const FileChoice& fc = ui.FileDialogs().back();
        EXPECT_FALSE(fc.save);
        EXPECT_EQ(fc.title, "Import scan");
        EXPECT_EQ(fc.filter, ImportScanFilter);
        EXPECT_EQ(fc.filterIndex, 6);
        EXPECT_EQ(fc.defaultExt, "STL");
        EXPECT_EQ(fc.folder, LPJ.ProjectFolder);
        EXPECT_EQ(fc.fileName, proposed);
        ASSERT_NE(CurrentScan, nullptr);
        EXPECT_NE(CurrentScan, before);
        EXPECT_EQ(CurrentScan->VertexCount(), 8);
        EXPECT_EQ(CurrentScan->FaceCount(), 12);
        EXPECT_EQ(CheckMeshConsistency(*CurrentScan), "");
        ExpectBox(*CurrentScan, lo, hi);
        EXPECT_GT(SignedVolume(*CurrentScan), 0.0); // faces outwards as written
        EXPECT_EQ(InitialFaceCount, 12);
        EXPECT_EQ(LPJ.ScanFileName, path);
        EXPECT_EQ(CurrentScan->m_FileName, c.name);
        EXPECT_EQ(LPJ.Changed, 1);
        EXPECT_EQ(+View.DisplayMode, VIEW_SHADED);
        EXPECT_EQ(+View.ShowScan, 1);
        EXPECT_EQ(+View.ShowPath, 1);
        EXPECT_EQ(window->MenuMode(), 0);
        // The scan's colour is the view's.
        float rgba[4];
        CurrentScan->GetColor(rgba);
        EXPECT_NEAR(rgba[0], View.ScanColor[0], 1e-6);
        EXPECT_NEAR(rgba[2], View.ScanColor[2], 1e-6);
        // The view is fitted to the scan's cylinder box: its centre is the target.
        EXPECT_NEAR(View.Camera.Target.x, 0.0, 1e-6);
        EXPECT_NEAR(View.Camera.Target.y, 0.0, 1e-6);
        EXPECT_NEAR(View.Camera.Target.z, 40.0, 1e-6);
        EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
    }
}

TEST_F(ImportExport, ImportAsksToSaveAChangedProjectAndDropsTheUndoCopy)
{
    Open();
    const std::string a = WriteCube("a.stl", CVec3(0, 0, 0), CVec3(10, 10, 10));
    const std::string b = WriteCube("b.ply", CVec3(0, 0, 0), CVec3(20, 20, 20));
    ImportByCommand(a);
    ASSERT_NE(CurrentScan, nullptr);
    UndoEnabled = 1;
    window->BackupScanForUndo();
    ASSERT_TRUE(HasUndoBackup());
    CTriangleMesh* first = CurrentScan;

    // Changed: Cancel keeps everything and shows no file dialog.
    ASSERT_EQ(LPJ.Changed, 1);
    const size_t dialogs = ui.FileDialogs().size();
    ui.ExpectMessage("Save Lathe project changes first?", mrCancel);
    EXPECT_TRUE(window->RunCommand(C::FileImport));
    EXPECT_EQ(ui.FileDialogs().size(), dialogs);
    EXPECT_EQ(CurrentScan, first);
    EXPECT_TRUE(HasUndoBackup());
    // No: the dialog proposes the last scan's name without extension; the import replaces the
    // scan and drops the undo copy of the old one.
    ui.ExpectMessage("Save Lathe project changes first?", mrNo);
    ImportByCommand(b);
    EXPECT_EQ(ui.FileDialogs().back().fileName, folder + "a"); // the last scan without extension
    EXPECT_NE(CurrentScan, first);
    EXPECT_FALSE(HasUndoBackup());
    EXPECT_EQ(UndoScan, nullptr);
    ExpectBox(*CurrentScan, CVec3(0, 0, 0), CVec3(20, 20, 20));
    EXPECT_EQ(LPJ.ScanFileName, b);
    // A file dialog cancelled: nothing happens.
    LPJ.Changed = 0;
    CTriangleMesh* second = CurrentScan;
    ui.ExpectFile("");
    EXPECT_TRUE(window->RunCommand(C::FileImport));
    EXPECT_EQ(CurrentScan, second);
    EXPECT_EQ(LPJ.Changed, 0);
}

TEST_F(ImportExport, TheDialogProposesTheLastScanWithoutItsExtension)
{
    Open();
    LPJ.ScanFileName = folder + "old.part.stl";
    LPJ.ProjectFolder = folder;
    ui.ExpectFile("");
    EXPECT_TRUE(window->RunCommand(C::FileImport));
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    EXPECT_EQ(ui.FileDialogs()[0].fileName, folder + "old.part");
    EXPECT_EQ(ui.FileDialogs()[0].folder, folder);
}

// Every damaged or unsuitable file is refused with one message (the reader's own) and leaves the
// scan, its undo copy, the file name and the changed flag as they were.
TEST_F(ImportExport, AFailedImportLeavesThePreviousScan)
{
    Open();
    const CVec3 lo(-5, -5, 0), hi(5, 5, 30);
    ImportByCommand(WriteCube("good.stl", lo, hi));
    ASSERT_NE(CurrentScan, nullptr);
    UndoEnabled = 1;
    window->BackupScanForUndo();
    ASSERT_TRUE(HasUndoBackup());
    CTriangleMesh* scan = CurrentScan;
    CTriangleMesh* undo = UndoScan;
    const std::string scanName = LPJ.ScanFileName;

    // A binary STL cut short after 3 of its 12 triangles.
    const std::string stl = ReadFileText(WriteCube("whole.stl", lo, hi));
    WriteFileText(folder + "short.stl", stl.substr(0, 84 + 3 * 50 + 20));
    WriteFileText(folder + "badindex.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n");
    WriteFileText(folder + "nan.obj", "v 0 0 0\nv 1 0 nan\nv 0 1 0\nf 1 2 3\n");
    WriteFileText(folder + "binary.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
                                     "property float y\nproperty float z\nend_header\n");
    WriteFileText(folder + "short.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                    "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                    "end_header\n0 0 0\n1 0 0\n");
    WriteFileText(folder + "text.txt", "solid x\nendsolid x\n");
    // One collapsed facet (134 bytes binary, and ASCII): no face is left.
    {
        std::string flat(84 + 50, '\0');
        flat[80] = 1;
        const float corners[9] = {1, 1, 1, 1, 1, 1, 2, 2, 2};
        std::memcpy(&flat[84 + 12], corners, sizeof corners);
        WriteFileText(folder + "flat.stl", flat);
    }
    WriteFileText(folder + "flat_ascii.stl", "solid flat\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 0 0\n"
                                             "vertex 1 0 0\nendloop\nendfacet\nendsolid flat\n");
    // Finite coordinates whose squares overflow.
    WriteFileText(folder + "huge.obj", "v 1e200 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    WriteFileText(folder + "huge.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                   "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
                                   "end_header\n0 0 0\n1e200 0 0\n0 1 0\n3 0 1 2\n");
    // A device named as a scan.
    std::filesystem::create_symlink("/dev/zero", folder + "zero.stl");
    struct Case {
        std::string file;
        int type;
        const char* message; // part of the one message shown
    };
    const Case cases[] = {
        {folder + "short.stl", 6, ""},
        {folder + "badindex.obj", 6, ""},
        {folder + "nan.obj", 4, ""},
        {folder + "binary.ply", 6, ""},
        {folder + "short.ply", 5, ""},
        {folder + "missing.stl", 6, ""},
        {folder + "text.txt", 6, "File type not supported"},
        {folder + "noext", 6, "File type not supported"},
        {folder + "flat.stl", 6, "Number of triangles in STL-file is <=0"},
        {folder + "flat_ascii.stl", 3, "Number of triangles in STL-file is <=0"},
        {folder + "huge.obj", 6, "out of range"},
        {folder + "huge.ply", 6, "out of range"},
        {folder + "zero.stl", 6, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LPJ.Changed = 0;
        const size_t shown = ui.Messages().size();
        ui.ExpectFile(c.file, c.type);
        ui.ExpectMessage(c.message);
        ASSERT_TRUE(window->RunCommand(C::FileImport));
        EXPECT_EQ(ui.Messages().size(), shown + 1) << "one message, the reader's own";
        EXPECT_EQ(CurrentScan, scan);
        EXPECT_EQ(UndoScan, undo);
        EXPECT_EQ(CurrentScan->FaceCount(), 12);
        ExpectBox(*CurrentScan, lo, hi);
        EXPECT_EQ(LPJ.ScanFileName, scanName);
        EXPECT_EQ(LPJ.Changed, 0);
        EXPECT_EQ(window->MenuMode(), 0);
        EXPECT_TRUE(window->CommandAction(C::FileImport)->isEnabled());
    }
    // Called as the hook (command line, dropped files) it reports failure the same way.
    ui.ExpectMessage("File type not supported");
    EXPECT_EQ(Hooks().ImportScanFile(folder + "text.txt", 6), 1);
    EXPECT_EQ(CurrentScan, scan);
}

TEST_F(ImportExport, DroppedFilesAreImported)
{
    Open();
    const std::string a = WriteCube("drop.stl", CVec3(-3, -3, 0), CVec3(3, 3, 12));
    const std::string b = WriteCube("drop.obj", CVec3(-6, -6, 0), CVec3(6, 6, 12));
    auto drop = [&](const std::string& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        const QPointF at(window->width() / 2.0, window->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        QDropEvent ev(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &ev);
    };
    // No scan yet: imported without a question.
    drop(a);
    ASSERT_TRUE(WaitFor([] { return CurrentScan != nullptr; }));
    ExpectBox(*CurrentScan, CVec3(-3, -3, 0), CVec3(3, 3, 12));
    EXPECT_EQ(LPJ.Changed, 1);
    // A changed project is offered for saving first; No imports.
    CTriangleMesh* first = CurrentScan;
    ui.ExpectMessage("Save Lathe project changes first?", mrNo);
    drop(b);
    ASSERT_TRUE(WaitFor([&] { return CurrentScan != first; }));
    ExpectBox(*CurrentScan, CVec3(-6, -6, 0), CVec3(6, 6, 12));
    EXPECT_EQ(ui.Messages().size(), 1u);
}

// The filter index is the type: a CYL scan is read with the options of the dialog shown first.
TEST_F(ImportExport, CylinderScansGoThroughTheOptionsDialog)
{
    Open();
    // 21 rings of radius 10 from z = 0 to 10, 60 points each.
    const ScanFileSpec spec =
        MakeCylScan(1, 0.0, 0.5, 21, 0.0, 2 * M_PI, 60, true, [](double, double) { return 10.0; });
    const std::string cyl = folder + "ring scan.CYL";
    ASSERT_TRUE(WriteScanFile(cyl, spec));

    // Cancel: nothing read, no message, no scan.
    AnswerOptions(false);
    ImportByCommand(cyl);
    EXPECT_TRUE(optionsShown);
    EXPECT_EQ(CurrentScan, nullptr);
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_EQ(window->MenuMode(), 0);

    // OK with every second section deleted: 11 rings on the cylinder.
    AnswerOptions(true, [](TfrmCYLImportOptions& d) { d.cbDelSec->setChecked(true); });
    ImportByCommand(cyl);
    EXPECT_TRUE(optionsShown);
    ASSERT_NE(CurrentScan, nullptr);
    EXPECT_TRUE(RegGetBool("Import.DelSec", false));
    std::set<long> heights;
    for (int i = 0; i < CurrentScan->VertexCount(); ++i) {
        const CVec3 p = CurrentScan->GetVertexPos(i);
        EXPECT_NEAR(std::hypot(p.x, p.y), 10.0, 0.01);
        heights.insert(std::lround(p.z * 1000));
    }
    EXPECT_EQ(heights.size(), 11u);
    EXPECT_GT(CurrentScan->FaceCount(), 0);
    EXPECT_EQ(InitialFaceCount, CurrentScan->FaceCount());
    EXPECT_EQ(CurrentScan->m_FileName, "ring scan.CYL");

    // An STL file chosen under the CYL filter is read as a CYL scan: the scan reader refuses it
    // and the scan stays.
    CTriangleMesh* scan = CurrentScan;
    LPJ.Changed = 0;
    const std::string stl = WriteCube("part.stl", CVec3(0, 0, 0), CVec3(1, 1, 1));
    AnswerOptions(true);
    ui.AllowAnyMessage();
    ImportByCommand(stl, 1);
    EXPECT_TRUE(optionsShown);
    EXPECT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(CurrentScan, scan);
}

TEST_F(ImportExport, InchRule)
{
    // A cube whose box diagonal is 4 mm, about the centre (1, 2, 3).
    const double s = 4.0 / std::sqrt(3.0);
    const CVec3 centre(1, 2, 3), half(s / 2, s / 2, s / 2);
    auto cube = [&] {
        auto m = std::make_unique<CTriangleMesh>();
        BuildCube(*m, centre - half, centre + half);
        return m;
    };
    auto diagonal = [](const CTriangleMesh& m) { return (m.GetBoxMax() - m.GetBoxMin()).Length(); };
    struct Case {
        const char* what;
        bool scale, ask, metric;
        double lessThan, storedFactor;
        bool asked;
        const char* answer; // nullptr: Cancel
        double expectedFactor, expectedStored;
    };
    const Case cases[] = {
        {"asked, 25.4", true, true, true, 10, 25.4, true, "25.4", 25.4, 25.4},
        {"asked, other factor", true, true, true, 10, 25.4, true, "10,5", 10.5, 10.5},
        {"0 keeps the factor", true, true, true, 10, 12.0, true, "0", 12.0, 12.0},
        {"no number keeps it", true, true, true, 10, 12.0, true, "abc", 12.0, 12.0},
        {"cancel", true, true, true, 10, 25.4, true, nullptr, 1.0, 25.4},
        {"inches", true, true, false, 10, 25.4, true, "25.4", 25.4, 25.4},
        {"not asked", true, false, true, 10, 25.4, false, "", 25.4, 25.4},
        {"scale off", false, true, true, 10, 25.4, false, "", 1.0, 25.4},
        {"large enough", true, true, true, 4.0 - 1e-9, 25.4, false, "", 1.0, 25.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegClear();
        RegSetBool("Scale", c.scale);
        RegSetBool("Scale.Ask", c.ask);
        RegSetFloat("Scale.LessThan", c.lessThan);
        RegSetFloat("Scale.Factor", c.storedFactor);
        MetricUnits = c.metric;
        auto m = cube();
        ScriptedUserInterface script;
        if (c.asked)
            script.ExpectInput("Scale data by?", c.answer ? c.answer : "", c.answer != nullptr);
        ApplyInchRule(*m);
        EXPECT_NEAR(diagonal(*m), 4.0 * c.expectedFactor, 1e-9 * c.expectedFactor);
        const CVec3 mid = (m->GetBoxMin() + m->GetBoxMax()) * 0.5;
        EXPECT_NEAR(mid.x, 1.0, 1e-9);
        EXPECT_NEAR(mid.y, 2.0, 1e-9);
        EXPECT_NEAR(mid.z, 3.0, 1e-9);
        EXPECT_DOUBLE_EQ(RegGetFloat("Scale.Factor", -1), c.expectedStored);
    }
}

// The caption and the initial text of the inch question, seen by a seam that records them.
TEST_F(ImportExport, InchQuestionShowsTheSizeAndTheFactor)
{
    struct Recorder : ScriptedUserInterface {
        std::string caption, prompt, initial;
        bool InputText(const std::string& c, const std::string& p, std::string& value) override
        {
            caption = c;
            prompt = p;
            initial = value;
            value = "2";
            return true;
        }
    };
    const double s = 4.0 / std::sqrt(3.0);
    for (bool metricUnits : {true, false}) {
        Recorder rec;
        RegClear();
        RegSetBool("Scale", true);
        MetricUnits = metricUnits;
        CTriangleMesh m;
        BuildCube(m, CVec3(0, 0, 0), CVec3(s, s, s));
        ApplyInchRule(m);
        EXPECT_EQ(rec.caption, metricUnits ? "Size is only 4 mm" : "Size is only 0.1575 \"");
        EXPECT_EQ(rec.prompt, "Scale data by?");
        EXPECT_EQ(rec.initial, "25.4");
        EXPECT_NEAR((m.GetBoxMax() - m.GetBoxMin()).Length(), 8.0, 1e-9);
        EXPECT_DOUBLE_EQ(RegGetFloat("Scale.Factor", 0), 2.0);
    }
}

TEST_F(ImportExport, ImportedScanInInchesIsScaledBeforeTheViewIsFitted)
{
    Open();
    RegSetBool("Scale", true);
    RegSetBool("Scale.Ask", false);
    const std::string path = WriteCube("small.stl", CVec3(-1, -1, 0), CVec3(1, 1, 2));
    ImportByCommand(path);
    ASSERT_NE(CurrentScan, nullptr);
    ExpectBox(*CurrentScan, CVec3(-25.4, -25.4, 1 - 25.4), CVec3(25.4, 25.4, 1 + 25.4), 1e-4);
    EXPECT_NEAR(View.Camera.Target.z, 1.0, 1e-6);
    EXPECT_NEAR(CurrentScan->GetCylBoxMax().z, 26.4, 1e-4);
}

// Exported files are read back by the readers; the writer follows the filter, not the name.
TEST_F(ImportExport, ExportRoundTrip)
{
    Open();
    EXPECT_FALSE(window->CommandAction(C::FileExport)->isEnabled()); // nothing to export
    // A sphere off the axis, so the placement and the orientation count.
    CTriangleMesh sphere;
    BuildSphere(sphere, CVec3(3, -2, 25), 12.0, 24, 12);
    const std::string src = folder + "sphere.stl";
    ASSERT_EQ(SaveStlBinaryFile(src, &sphere), 0);
    ImportByCommand(src);
    ASSERT_NE(CurrentScan, nullptr);
    const int faces = CurrentScan->FaceCount(), vertices = CurrentScan->VertexCount();
    const CVec3 lo = CurrentScan->GetBoxMin(), hi = CurrentScan->GetBoxMax();
    const double volume = SignedVolume(*CurrentScan);
    ASSERT_GT(volume, 0.0);
    LPJ.ProjectFolder = folder;

    struct Case {
        const char* name;
        int filterIndex;
        const char* starts; // first bytes of the written file
        int importType;
    };
    for (const Case& c : {Case{"out.stl", 1, "STL", 3}, Case{"out.obj", 2, "# OBJ-file", 4}, Case{"out.ply", 3, "ply\n", 5},
                          Case{"objtext.stl", 2, "# OBJ-file", 4}, Case{"plytext.obj", 3, "ply\n", 5}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + c.name;
        const std::string proposed = RemoveExtension(LPJ.ScanFileName);
        ui.ExpectFile(path, c.filterIndex);
        ASSERT_TRUE(window->RunCommand(C::FileExport));
        const FileChoice& fc = ui.FileDialogs().back();
        EXPECT_TRUE(fc.save);
        EXPECT_EQ(fc.title, "Export scan");
        EXPECT_EQ(fc.filter, ExportScanFilter);
        EXPECT_EQ(fc.defaultExt, "STL");
        EXPECT_TRUE(fc.overwritePrompt);
        EXPECT_EQ(fc.fileName, proposed);
        EXPECT_EQ(fc.folder, folder);
        EXPECT_EQ(LPJ.ScanFileName, path);
        const std::string bytes = ReadFileText(path);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes.substr(0, std::strlen(c.starts)), c.starts);
        if (c.filterIndex == 1) {
            EXPECT_EQ(bytes.size(), size_t(84 + 50 * faces));
        }
        // Read back with the reader of what was written.
        CTriangleMesh back;
        ScriptedUserInterface quiet;
        int r = 1;
        switch (c.importType) {
        case 3: r = LoadSTLFile(&back, path); break;
        case 4: r = LoadObjFile(path, &back); break;
        case 5: r = LoadPlyFile(path, &back); break;
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(back.FaceCount(), faces);
        EXPECT_EQ(back.VertexCount(), vertices);
        ExpectBox(back, lo, hi, 1e-4);
        EXPECT_NEAR(SignedVolume(back), volume, volume * 1e-5);
    }
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
    // The dialog proposes the last name without its extension; Cancel writes nothing.
    ui.ExpectFile("");
    ASSERT_TRUE(window->RunCommand(C::FileExport));
    EXPECT_EQ(ui.FileDialogs().back().fileName, folder + "plytext");
    EXPECT_EQ(LPJ.ScanFileName, folder + "plytext.obj");
}

TEST_F(ImportExport, ExportProposesTheScanNameWithoutExtension)
{
    Open();
    ImportByCommand(WriteCube("part.v2.stl", CVec3(0, 0, 0), CVec3(5, 5, 5)));
    LPJ.ProjectFolder = folder;
    // A recording seam: the proposed name is what the dialog is opened with.
    struct Recorder : ScriptedUserInterface {
        FileChoice seen;
        bool ChooseFile(FileChoice& c) override
        {
            seen = c;
            return false;
        }
    } rec;
    ASSERT_TRUE(window->RunCommand(C::FileExport));
    EXPECT_EQ(rec.seen.fileName, folder + "part.v2");
    EXPECT_EQ(rec.seen.filterIndex, 1);
    EXPECT_TRUE(rec.seen.save);
}

TEST_F(ImportExport, AFailedExportIsReportedOnceAndKeepsTheOldFile)
{
    Open();
    ImportByCommand(WriteCube("c.stl", CVec3(0, 0, 0), CVec3(5, 5, 5)));
    const std::string target = folder + "nofolder/out.stl";
    ui.ExpectFile(target, 1);
    ui.ExpectMessage("");
    ASSERT_TRUE(window->RunCommand(C::FileExport));
    EXPECT_EQ(ui.Messages().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// An export goes only into a regular file: onto a folder, a pipe (whose open would wait for a
// reader for ever), a device or a loop of links each format's writer refuses with one message
// before anything is opened, and the target stays as it was.
TEST_F(ImportExport, AnExportOntoATargetThatIsNoRegularFileIsRefused)
{
    Open();
    ImportByCommand(WriteCube("c.stl", CVec3(0, 0, 0), CVec3(5, 5, 5)));
    const int faces = CurrentScan->FaceCount();
    std::filesystem::create_directory(folder + "targets");
    NotRegularTargets targets(folder + "targets", ".stl");
    for (int filterIndex = 1; filterIndex <= 3; ++filterIndex) {
        SCOPED_TRACE(filterIndex);
        targets.ExpectEachRefused([&](const NotRegularTargets::Target& t, ScriptedUserInterface& ui) {
            ui.ExpectFile(t.path, filterIndex);
            EXPECT_TRUE(window->RunCommand(C::FileExport));
            EXPECT_FALSE(ui.ProgressVisible());
            EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder + "targets"), {})),
                      targets.Entries());
            EXPECT_EQ(CurrentScan->FaceCount(), faces);
            return 1; // the command reports its failure
        });
    }
}

// A scan of points without faces, as ESC during the triangulation of a cylinder scan leaves it:
// "Export scan..." stays enabled (a scan exists) and says why it writes nothing before a file name
// is asked for. Whatever format and name the dialog would have given, no file is created, an
// existing file keeps its bytes, and the scan's name stays.
TEST_F(ImportExport, AScanOfPointsWithoutFacesIsNotExported)
{
    Open();
    const std::string cyl = folder + "stopped.CYL";
    ASSERT_TRUE(WriteScanFile(cyl, MakeCylScan(1, 0.0, 0.5, 21, 0.0, 2 * M_PI, 60, true,
                                               [](double, double) { return 10.0; })));
    AnswerOptions(true);
    ui.QueueEscape(1000); // held down from the start: the reading goes on, the triangulation stops
    ImportByCommand(cyl);
    ASSERT_NE(CurrentScan, nullptr);
    ASSERT_EQ(CurrentScan->FaceCount(), 0);
    const int points = CurrentScan->VertexCount();
    ASSERT_GE(points, 21 * 60);
    EXPECT_TRUE(window->CommandAction(C::FileExport)->isEnabled());
    const std::string scanName = LPJ.ScanFileName;
    LPJ.ProjectFolder = folder;
    LPJ.Changed = 0;

    // A dialog that would choose the target: it must not be asked.
    struct Chooser : ScriptedUserInterface {
        std::string path;
        int filterIndex = 1;
        int asked = 0;
        bool ChooseFile(FileChoice& c) override
        {
            ++asked;
            c.fileName = path;
            c.filterIndex = filterIndex;
            return true;
        }
    } chooser;
    const std::string old = "an exported scan\n";
    const std::string message = kExportWithoutFacesText;
    const std::pair<const char*, int> formats[] = {{".stl", 1}, {".obj", 2}, {".ply", 3}};
    for (const auto& [extension, filterIndex] : formats) {
        for (const bool exists : {false, true}) {
            SCOPED_TRACE(std::string(extension) + (exists ? " over a file" : " as a new file"));
            chooser.path = folder + (exists ? "old" : "new") + extension;
            chooser.filterIndex = filterIndex;
            if (exists)
                WriteFileText(chooser.path, old);
            const auto entries = std::distance(std::filesystem::directory_iterator(folder), {});
            const size_t shown = chooser.Messages().size();
            chooser.ExpectMessage(message);
            ASSERT_TRUE(window->RunCommand(C::FileExport));
            EXPECT_EQ(chooser.asked, 0) << "no file name is asked for";
            if (exists)
                EXPECT_EQ(ReadFileText(chooser.path), old);
            else
                EXPECT_FALSE(std::filesystem::exists(chooser.path));
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), entries);
            EXPECT_EQ(chooser.Messages().size(), shown + 1);
            EXPECT_EQ(chooser.LastMessage(), message);
            EXPECT_TRUE(chooser.Messages().empty() || chooser.Messages().back().icon == MsgIcon::Error);
            EXPECT_EQ(LPJ.ScanFileName, scanName);
            EXPECT_EQ(LPJ.Changed, 0);
            EXPECT_EQ(window->MenuMode(), 0);
            EXPECT_FALSE(chooser.ProgressVisible());
        }
    }
    EXPECT_EQ(CurrentScan->FaceCount(), 0);
    EXPECT_EQ(CurrentScan->VertexCount(), points);
}

// A scan whose faces all shrink to points at the precision of one format (floats in STL, six
// decimals in OBJ and PLY) is not exported in that format: the file could not be read again. It
// is exported in the formats that keep its faces, and that file reads back. The target here is
// an existing file: replaced when written, kept byte for byte when refused.
TEST_F(ImportExport, AScanWhoseFacesVanishInAFormatIsExportedOnlyInTheOthers)
{
    Open();
    LPJ.ProjectFolder = folder;
    struct Case {
        const char* scan;
        const char* obj;            // the imported file
        const bool written[3];      // STL, OBJ, PLY
    };
    const Case cases[] = {
        // Corners 1e-7 mm apart: floats keep them apart, six decimals write one point.
        {"a triangle of 1e-7 mm", "v 0 0 0\nv 1e-7 0 0\nv 0 1e-7 0\nf 1 2 3\n", {true, false, false}},
        // At x = 1000 floats step by 6.1e-5 mm: two corners become one point in STL.
        {"an edge of 1e-5 mm at x = 1000", "v 1000 0 0\nv 1000.00001 0 0\nv 1000 1 0\nf 1 2 3\n",
         {false, true, true}},
    };
    for (const Case& c : cases) {
        WriteFileText(folder + "small.obj", c.obj);
        LPJ.Changed = 0;
        ImportByCommand(folder + "small.obj");
        ASSERT_NE(CurrentScan, nullptr) << c.scan;
        ASSERT_EQ(CurrentScan->FaceCount(), 1) << c.scan;
        for (int f = 0; f < 3; ++f) {
            const MeshWriter& format = MeshWriters()[static_cast<size_t>(f)];
            SCOPED_TRACE(std::string(c.scan) + " as " + format.name);
            const std::string target = folder + "out" + format.extension;
            const std::string old = "an exported scan\n";
            WriteFileText(target, old);
            ui.ExpectFile(target, f + 1);
            const std::string message = ExportFacesTooSmallText(format.name);
            if (!c.written[f])
                ui.ExpectMessage(message);
            const size_t shown = ui.Messages().size();
            ASSERT_TRUE(window->RunCommand(C::FileExport));
            if (!c.written[f]) {
                EXPECT_EQ(ReadFileText(target), old);
                EXPECT_EQ(ui.Messages().size(), shown + 1);
                EXPECT_EQ(ui.LastMessage(), message);
                continue;
            }
            EXPECT_EQ(ui.Messages().size(), shown) << ui.LastMessage();
            CTriangleMesh back;
            EXPECT_EQ(format.read(back, target), 0) << ui.LastMessage();
            EXPECT_EQ(back.FaceCount(), 1);
        }
    }
}

// A scan that an earlier release placed beyond the coordinate limit of the readers (1e15 mm): its
// placement and its points each lie within the limit, so the project saved with it opens again,
// but the placed corners do not. "Export scan..." refuses it in each format whose file would hold
// a coordinate beyond the limit, with the limit in the message and before anything is opened: no
// file is created, an existing file keeps its bytes, the scan's name stays. STL holds floats, so
// a corner 1/8 mm beyond the limit, which rounds to the float 999999986991104, goes into an STL
// file (and reads back) but not into OBJ or PLY. The scan moved to just within the limit is
// exported in every format, and each file reads back.
TEST_F(ImportExport, AScanPlacedBeyondTheCoordinateLimitIsNotExported)
{
    Open();
    struct KeepStrategy {
        T_STRATEGY saved = Strategy;
        ~KeepStrategy() { Strategy = saved; }
    } keepStrategy;
    struct Case {
        const char* what;
        double moved;           // the cube's largest object x is 5e14; placed it lies at 5e14 + moved
        bool written[3];        // STL, OBJ, PLY
    };
    const Case cases[] = {
        {"largest x 1.1e15", 6e14, {false, false, false}},
        {"largest x 1e15 + 1/8", 5e14 + 0.125, {true, false, false}},
        {"largest x 1e15", 5e14, {true, true, true}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++index;
        // The job as an earlier release saved it: the placement set directly in the mesh (the
        // edits of this one refuse it), saved by the program's own writer.
        LPJ.Changed = 0;
        ASSERT_EQ(window->NewProject(), 0);
        Strategy.direction = MS_NO_PATTERN; // no raw path over a scan 1e15 mm from the axis
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        BuildCube(*mesh, CVec3(5e14 - 2e9, -1e9, -1e9), CVec3(5e14, 1e9, 1e9));
        const double M[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c.moved, 0, 0, 1};
        mesh->SetMatrix(M);
        mesh->UpdateDerivedData();
        const MeshLimit level = c.written[1] ? MeshLimit::Fits : MeshLimit::Reopens;
        ASSERT_EQ(mesh->CoordinateLimitLevel(), level);
        ReplaceCurrentScan(mesh);
        const std::string project = folder + "far" + std::to_string(index) + ".LPJ";
        ASSERT_EQ(SaveProject(project), 0) << ui.LastMessage();

        // Opened through File › Open.
        ASSERT_EQ(window->NewProject(), 0);
        const size_t before = ui.Messages().size();
        ui.ExpectFile(project);
        ASSERT_TRUE(window->RunCommand(C::FileOpen));
        ASSERT_NE(CurrentScan, nullptr);
        ASSERT_EQ(CurrentScan->CoordinateLimitLevel(), level);
        EXPECT_EQ(CurrentScan->GetBoxMax().x, 5e14 + c.moved);
        EXPECT_EQ(ui.Messages().size(), before) << ui.LastMessage();
        LPJ.ProjectFolder = folder;
        LPJ.ScanFileName = folder + "scan.stl";
        const int faces = CurrentScan->FaceCount();

        for (int f = 0; f < 3; ++f) {
            const MeshWriter& format = MeshWriters()[static_cast<size_t>(f)];
            for (const bool exists : {false, true}) {
                SCOPED_TRACE(std::string(format.name) + (exists ? " over a file" : " as a new file"));
                const std::string target =
                    folder + (exists ? "old" : "new") + std::to_string(index) + format.extension;
                const std::string old = "an exported scan\n";
                if (exists)
                    WriteFileText(target, old);
                const auto entries = std::distance(std::filesystem::directory_iterator(folder), {});
                const size_t shown = ui.Messages().size();
                const std::string message = ExportBeyondLimitText(format.name);
                ui.ExpectFile(target, f + 1);
                if (!c.written[f])
                    ui.ExpectMessage(message);
                ASSERT_TRUE(window->RunCommand(C::FileExport));
                EXPECT_FALSE(ui.ProgressVisible());
                if (!c.written[f]) {
                    EXPECT_EQ(ui.Messages().size(), shown + 1);
                    EXPECT_EQ(ui.LastMessage(), message);
                    EXPECT_TRUE(ui.Messages().size() > shown && ui.Messages().back().icon == MsgIcon::Error);
                    if (exists)
                        EXPECT_EQ(ReadFileText(target), old);
                    else
                        EXPECT_FALSE(std::filesystem::exists(target));
                    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), entries);
                    EXPECT_EQ(LPJ.ScanFileName, folder + "scan.stl");
                    continue;
                }
                // Written: its reader takes it, the cube where it is placed (x as the file holds it).
                EXPECT_EQ(ui.Messages().size(), shown) << ui.LastMessage();
                EXPECT_EQ(LPJ.ScanFileName, target);
                LPJ.ScanFileName = folder + "scan.stl";
                CTriangleMesh back;
                ASSERT_EQ(format.read(back, target), 0) << ui.LastMessage();
                EXPECT_EQ(back.FaceCount(), faces);
                EXPECT_LE(back.GetBoxMax().x, MAX_MESH_COORDINATE);
                EXPECT_NEAR(back.GetBoxMax().x, 1e15, f == 0 ? 2e8 : 0.0);
                EXPECT_NEAR(back.GetBoxMin().x, 1e15 - 2e9 + (c.moved - 5e14), f == 0 ? 2e8 : 0.0);
                EXPECT_NEAR(back.GetBoxMax().y, 1e9, f == 0 ? 1e2 : 0.0);
            }
        }
        EXPECT_EQ(CurrentScan->FaceCount(), faces);
    }
}

TEST_F(ImportExport, DecimateReducesTheScanAndReportsThePercentOfTheImportedCount)
{
    Open();
    MetricUnits = true;
    CTriangleMesh sphere;
    BuildSphere(sphere, CVec3(0, 0, 30), 20.0, 96, 48);
    const std::string path = folder + "ball.stl";
    ASSERT_EQ(SaveStlBinaryFile(path, &sphere), 0);
    ImportByCommand(path);
    ASSERT_NE(CurrentScan, nullptr);
    const int initial = CurrentScan->FaceCount();
    ASSERT_EQ(InitialFaceCount, initial);
    UndoEnabled = 1;
    QAction* decimate = window->CommandAction(C::ModifyDecimate);
    ASSERT_TRUE(decimate->isVisible());
    ASSERT_TRUE(decimate->isEnabled());

    // Cancel: nothing, not even an undo copy.
    ui.ExpectInput("Max error [mm]", "", false);
    EXPECT_TRUE(window->RunCommand(C::ModifyDecimate));
    EXPECT_EQ(CurrentScan->FaceCount(), initial);
    EXPECT_FALSE(HasUndoBackup());
    // 0: the undo copy is taken, the scan unchanged.
    ui.ExpectInput("Max error", "0");
    EXPECT_TRUE(window->RunCommand(C::ModifyDecimate));
    EXPECT_EQ(CurrentScan->FaceCount(), initial);
    EXPECT_TRUE(HasUndoBackup());
    EXPECT_EQ(ModifyDrawing, 0);
    EXPECT_DOUBLE_EQ(RegGetFloat("DecimateMaxErr", -1), -1); // not stored

    // 0.05 mm: fewer faces, the surface kept, the hint relative to the imported count.
    ui.ExpectInput("Max error", "0.05");
    LPJ.Changed = 0;
    EXPECT_TRUE(window->RunCommand(C::ModifyDecimate));
    const int once = CurrentScan->FaceCount();
    EXPECT_LT(once, initial / 2);
    EXPECT_GT(once, 0);
    EXPECT_EQ(CheckMeshConsistency(*CurrentScan), "");
    for (int i = 0; i < CurrentScan->VertexCount(); ++i)
        EXPECT_NEAR((CurrentScan->GetVertexPos(i) - CVec3(0, 0, 30)).Length(), 20.0, 0.2);
    EXPECT_EQ(ui.PanelText(5), "Number of triangles in scan is reduced to " +
                                   DoubleToText(RoundDecimals(100.0 * once / initial, 1)) + "% of initial number");
    EXPECT_DOUBLE_EQ(RegGetFloat("DecimateMaxErr", -1), 0.05);
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_EQ(+View.PickingEnabled, 1);
    EXPECT_EQ(ModifyDrawing, 0);
    EXPECT_EQ(window->MenuMode(), 0);
    EXPECT_TRUE(HasUndoBackup());

    // Again with a larger error: the percentage still refers to the imported count.
    ui.ExpectInput("Max error", "0,5");
    EXPECT_TRUE(window->RunCommand(C::ModifyDecimate));
    const int twice = CurrentScan->FaceCount();
    EXPECT_LT(twice, once);
    EXPECT_EQ(ui.PanelText(5), "Number of triangles in scan is reduced to " +
                                   DoubleToText(RoundDecimals(100.0 * twice / initial, 1)) + "% of initial number");
    // Undo brings back the scan from before this decimation.
    EXPECT_TRUE(window->RunCommand(C::ModifyUndo));
    EXPECT_EQ(CurrentScan->FaceCount(), once);

    // ESC during the decimation: the scan from before comes back.
    ui.ExpectInput("Max error", "0.5");
    ui.QueueEscape(1000);
    EXPECT_TRUE(window->RunCommand(C::ModifyDecimate));
    EXPECT_EQ(CurrentScan->FaceCount(), once);
    EXPECT_EQ(CheckMeshConsistency(*CurrentScan), "");
    EXPECT_EQ(ui.PanelText(5), "Decimation aborted");
    EXPECT_EQ(ModifyDrawing, 0);
    EXPECT_EQ(window->MenuMode(), 0);
    EXPECT_EQ(+View.PickingEnabled, 1);
    EXPECT_DOUBLE_EQ(RegGetFloat("DecimateMaxErr", -1), 0.5); // from the finished run before
}

TEST_F(ImportExport, DecimateInInchesAndWithoutUndo)
{
    Open();
    MetricUnits = false;
    CTriangleMesh sphere;
    BuildSphere(sphere, CVec3(0, 0, 30), 20.0, 64, 32);
    const std::string path = folder + "ball.ply";
    ASSERT_EQ(SavePlyFile(path, &sphere), 0);
    ImportByCommand(path);
    const int initial = CurrentScan->FaceCount();
    UndoEnabled = 0;
    // The prompt in inches, the stored 0.05 mm shown as 0.002.
    struct Recorder : ScriptedUserInterface {
        std::string prompt, initial;
        bool InputText(const std::string&, const std::string& p, std::string& value) override
        {
            prompt = p;
            initial = value;
            value = "0.004"; // inches: 0.1016 mm
            return true;
        }
    } rec;
    EXPECT_TRUE(window->RunCommand(C::ModifyDecimate));
    EXPECT_EQ(rec.prompt, "Max error [\"]");
    EXPECT_EQ(rec.initial, "0.002");
    EXPECT_LT(CurrentScan->FaceCount(), initial);
    EXPECT_NEAR(RegGetFloat("DecimateMaxErr", -1), 0.1016, 1e-12);
    EXPECT_FALSE(HasUndoBackup());
}

TEST_F(ImportExport, DecimateAbortedWithoutUndoKeepsAConsistentScan)
{
    Open();
    MetricUnits = true;
    CTriangleMesh sphere;
    BuildSphere(sphere, CVec3(0, 0, 30), 20.0, 96, 48);
    const std::string path = folder + "ball.stl";
    ASSERT_EQ(SaveStlBinaryFile(path, &sphere), 0);
    ImportByCommand(path);
    const int initial = CurrentScan->FaceCount();
    UndoEnabled = 0;
    ui.ExpectInput("Max error", "0.05");
    ui.QueueEscape(1000);
    EXPECT_TRUE(window->RunCommand(C::ModifyDecimate));
    ASSERT_NE(CurrentScan, nullptr);
    EXPECT_LE(CurrentScan->FaceCount(), initial);
    EXPECT_EQ(CheckMeshConsistency(*CurrentScan), "");
    EXPECT_EQ(ui.PanelText(5), "Decimation aborted");
    EXPECT_DOUBLE_EQ(RegGetFloat("DecimateMaxErr", -1), -1);
    EXPECT_EQ(window->MenuMode(), 0);
    EXPECT_EQ(+View.PickingEnabled, 1);
}

TEST_F(ImportExport, MirrorAroundZReflectsAcrossTheXZPlaneAndKeepsTheOrientation)
{
    Open();
    const CVec3 lo(5, 1, 0), hi(10, 3, 4);
    ImportByCommand(WriteCube("block.obj", lo, hi));
    ASSERT_NE(CurrentScan, nullptr);
    UndoEnabled = 1;
    const double volume = SignedVolume(*CurrentScan);
    LPJ.Changed = 0;
    ASSERT_TRUE(window->CommandAction(C::ModifyMirror)->isVisible());
    EXPECT_TRUE(window->RunCommand(C::ModifyMirror));
    // y -> -y; angles snapped to 0.005 degrees (under 1 um at these radii).
    ExpectBox(*CurrentScan, CVec3(5, -3, 0), CVec3(10, -1, 4), 1e-3);
    EXPECT_NEAR(SignedVolume(*CurrentScan), volume, volume * 1e-3);
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_EQ(window->MenuMode(), 0);
    EXPECT_TRUE(HasUndoBackup());
    EXPECT_TRUE(window->RunCommand(C::ModifyUndo));
    ExpectBox(*CurrentScan, lo, hi, 1e-9);
}

// What the view shows: the imported scan fills the middle of the frame; a failed import later
// leaves the same picture; a new, smaller scan is fitted again.
TEST_F(ImportExport, TheFrameBufferShowsTheImportedScan)
{
    Open();
    const QImage empty = Frame();
    ASSERT_FALSE(empty.isNull());
    const QColor bg = empty.pixelColor(2, 2);
    auto isBg = [&](const QImage& img, int x, int y) {
        const QColor c = img.pixelColor(x, y);
        return std::abs(c.red() - bg.red()) <= 2 && std::abs(c.green() - bg.green()) <= 2 &&
               std::abs(c.blue() - bg.blue()) <= 2;
    };
    auto covered = [&](const QImage& img, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                n += !isBg(img, x, y);
        return n;
    };
    // A tall block far from the origin (the axis glyph at the origin stays out of the picture),
    // to be shown in red.
    View.ScanColor[0] = 0.9;
    View.ScanColor[1] = 0.1;
    View.ScanColor[2] = 0.1;
    ImportByCommand(WriteCube("block.stl", CVec3(-10, -10, 200), CVec3(10, 10, 260)));
    ASSERT_NE(CurrentScan, nullptr);
    const QImage img = Frame();
    const int w = img.width(), h = img.height();
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    EXPECT_EQ(covered(img, w / 2 - 10, h / 2 - 10, w / 2 + 10, h / 2 + 10), 21 * 21);
    EXPECT_EQ(covered(img, 0, 0, 4, 4), 0);
    EXPECT_EQ(covered(img, w - 5, h - 5, w - 1, h - 1), 0);
    // The scan is drawn in the view's scan colour (red here), lit.
    const QColor mid = img.pixelColor(w / 2, h / 2);
    EXPECT_GT(mid.red(), 100);
    EXPECT_GT(mid.red(), mid.green() + 60);
    EXPECT_GT(mid.red(), mid.blue() + 60);

    // A damaged file: the same picture.
    WriteFileText(folder + "bad.stl", std::string(100, 'x'));
    ui.AllowAnyMessage();
    LPJ.Changed = 0;
    ImportByCommand(folder + "bad.stl");
    ui.AllowAnyMessage(false);
    RequestRedraw();
    const QImage same = Frame();
    EXPECT_EQ(covered(same, w / 2 - 10, h / 2 - 10, w / 2 + 10, h / 2 + 10), 21 * 21);
    EXPECT_EQ(covered(same, 0, 0, 4, 4), 0);
}
