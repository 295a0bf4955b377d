// The tool dialog driven as a user would: it shows the tool record in millimetres or inches, OK
// stores the entries (feeds at least 10, sizes as their absolute values, diameters halved),
// an invalid entry keeps the dialog open and leaves the record byte for byte as it was, Cancel
// puts the record back as it was shown, "Set as default", Import and Export go through the
// scripted file dialog, and the rawstock report is compared with text worked out by hand.

#include "lathe/ui/Lathetoolsetup.h"
#include "lathe/ui/Dialogpictures.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/MainWindowServices.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "lathe/Cnc.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/TestFiles.h"
#include "tests/support/GuiTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives the tool dialog through its widgets and compares labels, the global CncRecord, written
// files, messages and pictures with values worked out by hand. The fixture gives each of its tests
// a fresh record, a temporary folder and a known box scan, and puts the shared record, unit and
// services back afterwards. Tests set CncRecord and MetricUnits before showing the dialog, because
// showing it fills the entries from them. Expected file choices and messages are queued before the
// click that needs them, since the click runs the whole handler. Byte copies of the record show
// whether a refused or cancelled action left it alone.
double Val(double v)
{
    // A field passed through here reaches the EXPECT macros as a temporary double; they take their
    // arguments by reference and would otherwise bind to the field inside the record.
    return v;
}

// Plays the main window for the dialog. The requests are swallowed, so no test here can check
// them; what matters is CurrentScan, which hands out whatever pointer the test has put into scan.
class ToolFakeServices : public IMainWindowServices {
public:
    // Not owned: the fixture's unique_ptr keeps the mesh alive. Null means that no scan is loaded.
    CTriangleMesh* scan = nullptr;
    void RequestRedraw() override {}
    void ZoomToBox(const CVec3&, const CVec3&) override {}
    void MarkProjectChanged() override {}
    void BackupScanForUndo() override {}
    void DropUndoBackup() override {}
    void UpdateMenuState(int) override {}
    bool AskCncOutputFile(std::string&) override { return true; }
    int RunPostProcessor(const std::string&, int) override { return 1; }
    void UpdateSupports(CTriangleMesh*) override {}
    CTriangleMesh* CurrentScan() override { return scan; }
    // Added to the services by the scan dialogs; a plain member when the interface lacks it.
    void ReplaceCurrentScan(CTriangleMesh*) {}
};

// Copies the record as raw bytes, reserved areas and padding included, so that comparing two
// copies also finds changes that a comparison field by field would miss. For a Cnc argument just
// the PARM part counts.
std::vector<unsigned char> Bytes(const PARM& r)
{
    std::vector<unsigned char> b(sizeof(PARM));
    std::memcpy(b.data(), &r, sizeof(PARM));
    return b;
}


// Isolates each test from the process-wide state the dialog works on: the tool record, the display
// unit, the installed services and the program path.
class ToolDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/";
        // The default tool file is named after the program path, here KivoLathe.CNC in the
        // temporary folder, so "Set as default" writes nothing outside it.
        SetProgramFilePath(folder + "KivoLathe");
        // The globals are saved before they are overwritten below; in the other order TearDown
        // would put the test's own values back.
        m_saved = CncRecord;
        m_metric = MetricUnits;
        MetricUnits = true;
        CncRecord = Cnc();
        m_previous = InstallMainServices(&services);
        // A box scan from (-10, -5, 2) to (30, 15, 42).
        scan = std::make_unique<CTriangleMesh>();
        scan->EnableCylinderBox();
        // The box measures 40 x 20 x 40 mm, and its XY corner farthest from the Z axis is (30,
        // 15). The rawstock sizes expected further down follow from these numbers.
        BuildCube(*scan, CVec3(-10, -5, 2), CVec3(30, 15, 42));
        scan->m_FileName = "/scans/vase.stl";
        services.scan = scan.get();
    }
    void TearDown() override
    {
        // The services object is a member of the fixture, so the global pointer must be taken off
        // it before the fixture is destroyed.
        InstallMainServices(m_previous);
        CncRecord = m_saved;
        MetricUnits = m_metric;
        SetProgramFilePath("");
    }
    // Also used to show the same dialog again after OK or Cancel, which refills the entries from
    // the record. A failed ASSERT here leaves just this helper; the calling test goes on.
    void Show(TfrmTool& dlg)
    {
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    // Selects a tool by its type letter. The string must list the letters in the order of the
    // combo box: 'E' is at position 2 and so picks index 2. The letter has to occur in the string,
    // since strchr gives null otherwise.
    static void Choose(TfrmTool& dlg, char type)
    {
        const char* order = "RUEVWKISC";
        dlg.ToolSelector->setCurrentIndex(static_cast<int>(std::strchr(order, type) - order));
        // Called directly because setCurrentIndex emits no change signal when the index is already
        // the current one; this way the shape fields are refreshed in that case too.
        dlg.ToolSelectorChange();
    }

    QTemporaryDir dir;
    // Ends with a slash, so file names can be appended directly. The dialog's remembered folder is
    // expected without that slash after an export.
    std::string folder;
    ToolFakeServices services;
    std::unique_ptr<CTriangleMesh> scan;
    ScriptedUserInterface ui;

private:
    // The state found by SetUp, written back by TearDown so that no test inherits another's
    // record, unit or services.
    Cnc m_saved;
    bool m_metric = true;
    IMainWindowServices* m_previous = nullptr;
};

} // namespace

TEST_F(ToolDialog, ShowsTheRecordInMillimetresAndInches)
{
    CncRecord.toolType = 'W';
    // The record holds radii while the dialog shows diameters: 12.5 appears as 25 and the second
    // radius 4 as 8. The conical length and the tip radius appear as stored.
    CncRecord.toolRadius = 12.5;
    CncRecord.conicalLength = 30;
    CncRecord.secondRadius = 4;
    CncRecord.cornerRadius = 1.5;
    {
        TfrmTool dlg;
        Show(dlg);
        EXPECT_EQ(dlg.windowTitle(), "Tool parameters: Default values - Not Saved");
        EXPECT_EQ(dlg.ToolSelector->currentText(), "Conic Bull Nose mill");
        const char* labels[4] = {"Top diameter d1 [mm]", "Conical length L [mm]", "Bottom diameter d2 [mm]",
                                 "Tip radius r [mm]"};
        const char* values[4] = {"25", "30", "8", "1.5"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(dlg.lblShape[i]->text(), labels[i]);
            EXPECT_EQ(dlg.edShape[i]->text(), values[i]);
        }
        EXPECT_EQ(dlg.lblFeedTangential->text(), "Tangential feed rate [mm/min]");
        EXPECT_EQ(dlg.edFeedTangential->text(), "1000");
        EXPECT_EQ(dlg.edStopDiameter->text(), "10");
        EXPECT_EQ(dlg.lblStopDiameter->text(), "Stop diameter [mm]");
        EXPECT_EQ(dlg.memoHead->toPlainText(), "(Type your Post processor header information here)");
        // Switching the type shows the record's values of the new type's fields.
        Type(dlg.edShape[0], "99");
        // The core drill shares the first two values with the conic mill but labels them
        // differently. The 99 typed before is dropped, and the fourth field is hidden because this
        // type has three sizes.
        Choose(dlg, 'C');
        EXPECT_EQ(dlg.lblShape[1]->text(), "Inner diameter d2 [mm]");
        EXPECT_EQ(dlg.edShape[0]->text(), "25");
        EXPECT_EQ(dlg.edShape[1]->text(), "8");
        EXPECT_EQ(dlg.edShape[2]->text(), "5");
        EXPECT_FALSE(dlg.edShape[3]->isVisibleTo(&dlg));
        dlg.reject();
    }
    // Switched once the first dialog is gone, so the next one takes its labels and values from the
    // new unit. The 0.9843 below also shows that the rejected 99 never reached the record.
    MetricUnits = false;
    TfrmTool dlg;
    Show(dlg);
    EXPECT_EQ(dlg.lblShape[0]->text(), "Top diameter d1 [\"]");
    EXPECT_EQ(dlg.edShape[0]->text(), "0.9843");   // 25 / 25.4 = 0.98425...
    EXPECT_EQ(dlg.edShape[3]->text(), "0.0591");   // 1.5 / 25.4 = 0.059055...
    EXPECT_EQ(dlg.lblFeedPlunge->text(), "Plunge feed rate [\"/min]");
    EXPECT_EQ(dlg.edFeedTangential->text(), "39.3701"); // 1000 / 25.4
    dlg.reject();
}

TEST_F(ToolDialog, OkStoresTheEntries)
{
    CncRecord.gougeRadius = 33; // hidden controls keep their values
    CncRecord.pivotToTool = 150;
    // Keeps the fields and reserved bytes that have no entry typed below, to compare them after
    // OK.
    const Cnc before = CncRecord;
    TfrmTool dlg;
    Show(dlg);
    Choose(dlg, 'U');
    Type(dlg.edShape[0], "8");
    // A decimal comma is accepted like a point and gives 1.5.
    Type(dlg.edShape[1], "1,5");
    // Material left keeps its sign, unlike the sizes and feeds below. It is accepted because 0.5
    // is less than the tool radius of 4.
    Type(dlg.edMaterialLeft, "-0.5");
    // The three feeds cover the lower limit: 0 and 5 are raised to 10, while -300 first becomes
    // 300 and then needs no raising.
    Type(dlg.edFeedTangential, "0");
    Type(dlg.edFeedRadial, "5");
    Type(dlg.edFeedPlunge, "-300");
    // A stop diameter of 0 is raised as well: the record ends with a radius of 0.5, which is a
    // diameter of 1.
    Type(dlg.edStopDiameter, "0");
    Type(dlg.edSafetyHeight, "-15");
    Type(dlg.edStartHeight, "2.5");
    dlg.rbRawstockBox->click();
    Type(dlg.edAddX, "4");
    Type(dlg.edAddY, "-2");
    // Extra material on the diameter is stored per side, so 6 becomes an allowance of 3. The
    // additions to X and Y are stored as full lengths, without their sign.
    Type(dlg.edAddDiameter, "6");
    dlg.memoHead->setPlainText("%\nO1000");
    dlg.memoTail->setPlainText("M30");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);

    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(CncRecord.toolType, 'U');
    EXPECT_EQ(Val(CncRecord.toolRadius), 4.0);
    EXPECT_EQ(Val(CncRecord.secondRadius), 1.5);
    EXPECT_EQ(Val(CncRecord.materialLeft), -0.5);
    EXPECT_EQ(Val(CncRecord.feedTangential), 10.0);
    EXPECT_EQ(Val(CncRecord.feedRadial), 10.0);
    EXPECT_EQ(Val(CncRecord.feedPlunge), 300.0);
    EXPECT_EQ(Val(CncRecord.stopRadius), 0.5);
    EXPECT_EQ(Val(CncRecord.safetyHeight), 15.0);
    EXPECT_EQ(Val(CncRecord.startHeight), 2.5);
    EXPECT_EQ(CncRecord.boxStock, 1);
    EXPECT_EQ(Val(CncRecord.addX), 4.0);
    EXPECT_EQ(Val(CncRecord.addY), 2.0);
    EXPECT_EQ(Val(CncRecord.stockAllowance), 3.0);
    EXPECT_STREQ(CncRecord.headText, "%\nO1000");
    EXPECT_STREQ(CncRecord.tailText, "M30");
    EXPECT_EQ(Val(CncRecord.gougeRadius), 33.0);
    EXPECT_EQ(Val(CncRecord.pivotToTool), 150.0);
    EXPECT_EQ(CncRecord.dataReduction, before.dataReduction);
    EXPECT_EQ(CncRecord.fiveAxisOutput, before.fiveAxisOutput);
    // Reserved bytes are untouched.
    EXPECT_EQ(std::memcmp(CncRecord.reserved42968, before.reserved42968, sizeof before.reserved42968), 0);
    EXPECT_EQ(std::memcmp(CncRecord.reserved344, before.reserved344, sizeof before.reserved344), 0);
    // Raised feeds and dropped signs are corrected silently; none of them brings up a message.
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ToolDialog, InchEntriesAreStoredInMillimetres)
{
    MetricUnits = false;
    TfrmTool dlg;
    Show(dlg);
    Choose(dlg, 'I');
    // Diameters are converted and halved: 0.5 * 25.4 / 2 = 6.35, and the stop diameter 1 gives
    // 12.7. The length 2 is converted alone and gives 50.8.
    Type(dlg.edShape[0], "0.5");
    Type(dlg.edShape[1], "2");
    Type(dlg.edStopDiameter, "1");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(CncRecord.toolType, 'I');
    EXPECT_DOUBLE_EQ(Val(CncRecord.toolRadius), 6.35);
    EXPECT_DOUBLE_EQ(Val(CncRecord.conicalLength), 50.8);
    EXPECT_EQ(Val(CncRecord.secondRadius), 0.1); // millimetres, whatever the display unit
    EXPECT_DOUBLE_EQ(Val(CncRecord.stopRadius), 12.7);
}

TEST_F(ToolDialog, InvalidEntriesKeepTheDialogOpenAndTheRecordUnchanged)
{
    // One refused form: the texts in shape go into the shape fields from the first one on, and
    // message is text that the shown message must contain, not necessarily all of it.
    struct Case {
        char type;
        std::vector<const char*> shape;
        const char* materialLeft;
        double sawAngle;
        const char* message;
    };
    // Several rows sit exactly on a limit, which is refused too: a tip radius of 3 on a tool of
    // radius 3, a bottom radius of 2 with a tip radius of 2, a core drill with equal diameters,
    // and material left of -5 on a ball of radius 5.
    const std::vector<Case> cases = {
        {'R', {"0"}, "0", 0, "Error in Ball-end tool definition!"},
        {'R', {"abc"}, "0", 0, "\"abc\" is not a number"},
        {'U', {"6", "3"}, "0", 0, "Error in definition of Bull Nose tool!\nTip radius too big"},
        {'V', {"10", "0", "1"}, "0", 0, "Conic Ball-end tool!\nConical height too small"},
        {'W', {"10", "20", "4", "2"}, "0", 0, "Conic Bull Nose tool!\nTip radius too big"},
        {'K', {"10", "20", "12"}, "0", 0, "Error in definition of Conic Flat-end tool!\nBottom diameter big"},
        {'S', {"100", "3"}, "0", 45, "You can only saw along X or Y!"},
        {'C', {"10", "10", "1"}, "0", 0, "Error in Core Drill in definition!"},
        {'R', {"10"}, "-5", 0, "Negative Material left is too big for the choosen tool!"},
        {'R', {"10"}, "1..2", 0, "is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CncRecord = Cnc();
        // The saw angle has no entry typed here, so it is set in the record, and before the byte
        // copy is taken, as it belongs to the state that must survive.
        CncRecord.sawAngle = c.sawAngle;
        const std::vector<unsigned char> before = Bytes(CncRecord);
        TfrmTool dlg;
        Show(dlg);
        Choose(dlg, c.type);
        for (size_t i = 0; i < c.shape.size(); ++i)
            Type(dlg.edShape[i], c.shape[i]);
        Type(dlg.edMaterialLeft, c.materialLeft);
        // Queued before the click, because the message comes up while the click is still being
        // handled.
        ui.ExpectMessage(c.message);
        QTest::mouseClick(dlg.butOK, Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(Bytes(CncRecord), before); // not even the type letter
        EXPECT_EQ(dlg.edShape[0]->text(), c.shape[0]); // the entries stay for correction
        dlg.reject();
    }
    // Material left just inside the tool is accepted; a saw along 90 degrees saws along X.
    CncRecord = Cnc();
    // The new record has the ball-end type, so no type is chosen here. With diameter 10 the limit
    // is -5, and -4.9 passes.
    TfrmTool dlg;
    Show(dlg);
    Type(dlg.edShape[0], "10");
    Type(dlg.edMaterialLeft, "-4.9");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Val(CncRecord.materialLeft), -4.9);
    // Changed while the dialog is hidden; showing it again reads the record, which now also holds
    // the material left of -4.9 from the OK before.
    CncRecord.sawAngle = 90;
    Show(dlg);
    Choose(dlg, 'S');
    // -4.9 would cut deeper than half the blade's width of 5.
    ui.ExpectMessage("Negative Material left is too big for the choosen tool!");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    // Half of the blade's width is 2.5, so -2.4 is just inside the limit. The dialog stayed open
    // after the refusal, and correcting this single entry is enough.
    Type(dlg.edMaterialLeft, "-2.4");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(CncRecord.sawAxis, 'X');
}

TEST_F(ToolDialog, LongHeadAndTailTextsAreCutWithAMessage)
{
    TfrmTool dlg;
    Show(dlg);
    // The longest texts that fit: one byte of each buffer is needed for the terminating zero. They
    // must be stored whole and without a message.
    dlg.memoHead->setPlainText(QString(31999, 'h'));
    dlg.memoTail->setPlainText(QString(9999, 't'));
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(std::strlen(CncRecord.headText), 31999u);
    EXPECT_EQ(std::strlen(CncRecord.tailText), 9999u);
    EXPECT_TRUE(ui.Messages().empty());

    Show(dlg);
    // One character too many for the head and six for the tail. Other than a wrong tool size, an
    // overlong text does not stop OK: it is cut to the same 31999 and 9999 characters and the
    // dialog closes. The capital letters tell the new texts from those stored before.
    dlg.memoHead->setPlainText(QString(32000, 'H'));
    dlg.memoTail->setPlainText(QString(10005, 'T'));
    ui.ExpectMessage("Header information exceed max length!\nPart of it will be truncated");
    ui.ExpectMessage("Tail information exceed max length!\nPart of it will be truncated");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(std::string(CncRecord.headText), std::string(31999, 'H'));
    EXPECT_EQ(std::string(CncRecord.tailText), std::string(9999, 'T'));
}

TEST_F(ToolDialog, CancelRestoresTheRecordByteForByteAfterSetAsDefault)
{
    CncRecord.toolRadius = 7;
    // A mark in a reserved area that the dialog does not show. It must reach the default file and
    // still be there after Cancel.
    CncRecord.reserved42968[100] = 0x5a;
    const std::vector<unsigned char> before = Bytes(CncRecord);
    TfrmTool dlg;
    Show(dlg);
    Type(dlg.edShape[0], "22");
    Type(dlg.edFeedRadial, "750");
    // Takes the form into the record and writes that to the default file, but keeps the dialog
    // open. The record now differs from what was shown, so Cancel has to undo it.
    QTest::mouseClick(dlg.butDefault, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    const std::string path = folder + "KivoLathe.CNC";
    EXPECT_EQ(dlg.windowTitle(), "Tool parameters: KivoLathe.CNC");

    // The default file holds the form.
    Cnc onDisk;
    ASSERT_EQ(onDisk.LoadFile(path), 0);
    // 22 was typed as a diameter, so the file holds 11, while the record goes back to 7 on Cancel.
    EXPECT_EQ(Val(onDisk.toolRadius), 11.0);
    EXPECT_EQ(Val(onDisk.feedRadial), 750.0);
    EXPECT_EQ(onDisk.reserved42968[100], 0x5a);

    QTest::mouseClick(dlg.butCancel, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(Bytes(CncRecord), before);

    // An invalid form writes no default file.
    std::filesystem::remove(path);
    Show(dlg);
    Type(dlg.edShape[0], "-1");
    ui.ExpectMessage("Error in Ball-end tool definition!");
    QTest::mouseClick(dlg.butDefault, Qt::LeftButton);
    EXPECT_FALSE(std::filesystem::exists(path));
    dlg.reject();
    EXPECT_EQ(Bytes(CncRecord), before);
}

TEST_F(ToolDialog, ExportAndImportThroughTheFileDialog)
{
    TfrmTool dlg;
    dlg.toolFolder = folder;
    Show(dlg);
    Choose(dlg, 'E');
    Type(dlg.edShape[0], "6");
    // The chosen name ends in .txt, yet the file must appear as flat.CNC: the export replaces the
    // extension.
    ui.ExpectFile(folder + "flat.txt");
    QTest::mouseClick(dlg.butExport, Qt::LeftButton);
    const std::string file = folder + "flat.CNC";
    ASSERT_TRUE(std::filesystem::exists(file));
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    const FileChoice& save = ui.FileDialogs()[0];
    EXPECT_TRUE(save.save);
    EXPECT_EQ(save.title, "Save Velmarix Tool Definition");
    EXPECT_EQ(save.filter, "Velmarix Tool Definition File (*.CNC)|*.CNC|");
    EXPECT_EQ(save.defaultExt, "CNC");
    EXPECT_EQ(save.folder, folder);
    EXPECT_EQ(dlg.windowTitle(), "Tool parameters: flat.CNC");
    EXPECT_EQ(dlg.lastToolFile, file);
    // The folder of the chosen file is remembered, both in the dialog and under CncParmDir in the
    // settings, and without the trailing slash that it was given above.
    EXPECT_EQ(dlg.toolFolder, dir.path().toStdString());
    EXPECT_EQ(RegGetString("CncParmDir", ""), dir.path().toStdString());

    // Exporting over it asks first; Cancel leaves the file alone.
    const std::string exported = ReadFileText(file);
    Type(dlg.edShape[0], "8");
    ui.ExpectFile(file);
    ui.ExpectMessage("The file already exist.\nDo you want to replace it?", mrCancel);
    QTest::mouseClick(dlg.butExport, Qt::LeftButton);
    EXPECT_EQ(ReadFileText(file), exported);
    EXPECT_EQ(ui.Messages().back().caption, "Confirm overwrite");
    dlg.reject();

    // Import: the file's values are shown and become the record; Cancel keeps the imported tool.
    CncRecord = Cnc();
    Show(dlg);
    ui.ExpectFile(file);
    QTest::mouseClick(dlg.butImport, Qt::LeftButton);
    EXPECT_EQ(ui.FileDialogs().back().title, "Open Velmarix Tool Definition");
    EXPECT_EQ(ui.FileDialogs().back().filter, "Velmarix Tool Definition File (*.CNC)|*.CNC");
    EXPECT_EQ(CncRecord.toolType, 'E');
    EXPECT_EQ(Val(CncRecord.toolRadius), 3.0);
    EXPECT_EQ(dlg.ToolSelector->currentText(), "Flat-end mill");
    EXPECT_EQ(dlg.edShape[0]->text(), "6");
    dlg.reject();
    // Unlike "Set as default", an import outlives Cancel: the imported tool becomes the state that
    // Cancel goes back to.
    EXPECT_EQ(Val(CncRecord.toolRadius), 3.0);

    // A file that is refused leaves the record and the entries as they were.
    const std::string bad = folder + "short.CNC";
    // Three bytes are far fewer than a record needs, so the load must fail. Neither the record nor
    // the entry typed before may be touched by the attempt.
    std::ofstream(bad) << "CNC";
    const std::vector<unsigned char> before = Bytes(CncRecord);
    Show(dlg);
    Type(dlg.edShape[0], "12");
    ui.ExpectFile(bad);
    ui.ExpectMessage("Can't load CNC definition file!");
    // Counting first lets the test demand exactly one new message, whatever earlier steps have
    // already shown.
    const size_t shown = ui.Messages().size();
    QTest::mouseClick(dlg.butImport, Qt::LeftButton);
    ASSERT_EQ(ui.Messages().size(), shown + 1); // the dialog's text alone, not the reader's too
    EXPECT_EQ(ui.Messages().back().text, "Can't load CNC definition file!");
    EXPECT_EQ(Bytes(CncRecord), before);
    EXPECT_EQ(dlg.edShape[0]->text(), "12");
    dlg.reject();
    EXPECT_EQ(Bytes(CncRecord), before);
}

// A failed "Set as default" or import shows the dialog's own text once, in the error box; the
// reader's reason is not shown besides it, except the version message of a tool file of
// another version, which comes first.
TEST_F(ToolDialog, FailedDefaultFileAndImportShowTheDialogsTextOnce)
{
    // The default file's folder does not exist: the write fails.
    SetProgramFilePath(folder + "no such folder/KivoLathe");
    TfrmTool dlg;
    dlg.toolFolder = folder;
    Show(dlg);
    Type(dlg.edShape[0], "8");
    ui.ExpectMessage("Can't write file to disk!");
    QTest::mouseClick(dlg.butDefault, Qt::LeftButton);
    ASSERT_EQ(ui.Messages().size(), 1u);
    EXPECT_EQ(ui.Messages()[0].text, "Can't write file to disk!");
    EXPECT_EQ(ui.Messages()[0].caption, "Velmarix Error Message");
    EXPECT_EQ(ui.Messages()[0].icon, MsgIcon::Error);
    EXPECT_FALSE(std::filesystem::exists(folder + "no such folder"));
    EXPECT_EQ(Val(CncRecord.toolRadius), 4.0); // the form was taken over before the write
    // Back to the existing folder; the import cases below write and read their files there.
    SetProgramFilePath(folder + "KivoLathe");

    // Files the import refuses: missing, short, of another kind, damaged.
    Cnc sound;
    // A valid file is the starting point for the bad ones, so that each of them differs from it in
    // one respect.
    ASSERT_EQ(sound.SaveFile(folder + "sound.CNC"), 0);
    std::string bytes = ReadFileText(folder + "sound.CNC");
    std::string foreign = bytes, damaged = bytes, otherVersion = bytes;
    foreign[0] = 'X';
    // Overwrites the type letter with one that is no known tool, while length and header stay
    // valid. This reaches the check of the contents, which the short and the foreign file do not
    // get to.
    damaged[offsetof(PARM, toolType)] = '?';
    const std::string header = "\nVelmarix (C) 1989-2008 - CNC-file Version 7.0\n";
    // The extra byte copies the terminating zero, so the header ends there and nothing of the
    // longer or shorter old text follows it.
    std::memcpy(&otherVersion[offsetof(PARM, header)], header.c_str(), header.size() + 1);
    WriteFileText(folder + "short.CNC", bytes.substr(0, 100));
    WriteFileText(folder + "foreign.CNC", foreign);
    WriteFileText(folder + "damaged.CNC", damaged);
    WriteFileText(folder + "version.CNC", otherVersion);
    const std::vector<unsigned char> before = Bytes(CncRecord);
    // The file missing.CNC is never written; the other three were made above. Whatever the reason,
    // the user sees the same single text.
    for (const char* name : {"missing.CNC", "short.CNC", "foreign.CNC", "damaged.CNC"}) {
        SCOPED_TRACE(name);
        const size_t shown = ui.Messages().size();
        ui.ExpectFile(folder + name);
        ui.ExpectMessage("Can't load CNC definition file!");
        QTest::mouseClick(dlg.butImport, Qt::LeftButton);
        ASSERT_EQ(ui.Messages().size(), shown + 1);
        EXPECT_EQ(ui.Messages().back().text, "Can't load CNC definition file!");
        EXPECT_EQ(ui.Messages().back().caption, "Velmarix Error Message");
        EXPECT_EQ(Bytes(CncRecord), before);
    }
    // Another version: its message, then the dialog's.
    const size_t shown = ui.Messages().size();
    ui.ExpectFile(folder + "version.CNC");
    ui.ExpectMessage("Sorry the tool definition file has not the correct version:");
    ui.ExpectMessage("Can't load CNC definition file!");
    QTest::mouseClick(dlg.butImport, Qt::LeftButton);
    ASSERT_EQ(ui.Messages().size(), shown + 2);
    EXPECT_EQ(ui.Messages()[shown].caption, "Not compatible tool definition file");
    EXPECT_EQ(ui.Messages().back().text, "Can't load CNC definition file!");
    EXPECT_EQ(Bytes(CncRecord), before);
    dlg.reject();

    // Export keeps the general rule: the failing writer reports, once.
    Show(dlg);
    // Counted again because the messages of the refused imports are still in the list.
    const size_t before2 = ui.Messages().size();
    ui.ExpectFile(folder + "no such folder/out.CNC");
    ui.ExpectMessage("Can't write to file");
    QTest::mouseClick(dlg.butExport, Qt::LeftButton);
    ASSERT_EQ(ui.Messages().size(), before2 + 1);
    EXPECT_EQ(ui.Messages().back().text, "Can't write to file \"" + folder + "no such folder/out.CNC\"");
    dlg.reject();
}

TEST_F(ToolDialog, RawstockSizeLabelsFollowTheEntries)
{
    TfrmTool dlg;
    Show(dlg);
    // Cylinder: the largest radius of the box's corners is sqrt(30^2 + 15^2) = 33.5410...
    EXPECT_EQ(dlg.lblRawSize[0]->text(), "D: 67.08 mm");
    EXPECT_EQ(dlg.lblRawSize[1]->text(), "Z: 40 mm");
    EXPECT_EQ(dlg.lblRawSize[2]->text(), "");
    EXPECT_FALSE(dlg.edAddX->isVisibleTo(&dlg));
    Type(dlg.edAddDiameter, "3");
    EXPECT_EQ(dlg.lblRawSize[0]->text(), "D: 70.08 mm");
    dlg.rbRawstockBox->click();
    EXPECT_FALSE(dlg.edAddDiameter->isVisibleTo(&dlg));
    // The box grows by the full entry: 40 + 4 = 44 and 20 + 2 = 22, while Z stays 40. The centre
    // moves by half of it: 10 + 4/2 = 12 and 5 + 2/2 = 6.
    Type(dlg.edAddX, "4");
    Type(dlg.edAddY, "2");
    EXPECT_EQ(dlg.lblRawSize[0]->text(), "X: 44 mm");
    EXPECT_EQ(dlg.lblRawSize[1]->text(), "Y: 22 mm");
    EXPECT_EQ(dlg.lblRawSize[2]->text(), "Z: 40 mm");
    EXPECT_EQ(dlg.lblCentreX->text(), "x0= 12 mm");
    EXPECT_EQ(dlg.lblCentreY->text(), "y0= 6 mm");
    dlg.reject();

    // The scan is taken away between two showings of the same dialog, so the labels must be worked
    // out anew each time it is shown.
    services.scan = nullptr;
    Show(dlg);
    for (QLabel* l : dlg.lblRawSize)
        EXPECT_EQ(l->text(), "Scan not loaded");
    EXPECT_FALSE(dlg.butRawSize->isEnabled());
    dlg.reject();
}

TEST_F(ToolDialog, RawstockReportOfABox)
{
    TfrmTool dlg;
    Show(dlg);
    dlg.rbRawstockBox->click();
    Type(dlg.edAddX, "4");
    Type(dlg.edAddY, "2");
    const std::string path = folder + "raw.TXT";
    // One file choice is queued and one dialog is expected; the target does not exist yet, so no
    // overwrite question comes up.
    ui.ExpectFile(path);
    QTest::mouseClick(dlg.butRawSize, Qt::LeftButton);
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    EXPECT_EQ(ui.FileDialogs()[0].title, "Save Rawstock dimensions to text file");
    EXPECT_EQ(ui.FileDialogs()[0].filter, "Rawstock dimensions (*.TXT)|*.TXT");
    EXPECT_EQ(ui.FileDialogs()[0].defaultExt, "TXT");
    EXPECT_EQ(ui.FileDialogs()[0].fileName, "");
    EXPECT_EQ(ui.FileDialogs()[0].folder, "");
    const std::string expected = TfrmTool::TodayText() +
                                 " - Report by KivoLathe\n\n"
                                 "Rawstock type and dimensions for: \"/scans/vase.stl\"\n"
                                 "\n"
                                 "Rawstock type: BOX\n"
                                 "\n"
                                 "Total dimensions:\n"
                                 "  Size X = 44 mm\n"
                                 "  Size Y = 22 mm\n"
                                 "  Size Z = 40 mm\n"
                                 "\n"
                                 "Extra material added to X: 4 and Y: 2\n"
                                 "\n"
                                 "Center of rotation in XY:\n"
                                 "  x0 = 12 mm\n"
                                 "  y0 = 6 mm\n";
    EXPECT_EQ(ReadFileText(path), expected);
    // After writing, the report is handed over to be opened for the user, once per report written.
    EXPECT_EQ(ui.OpenedDocuments(), std::vector<std::string>{path});
    // The report changes nothing in the record.
    EXPECT_EQ(CncRecord.boxStock, 0);

    // An existing report is replaced only after the question.
    ui.ExpectFile(path);
    ui.ExpectMessage("The file already exist.", mrCancel);
    QTest::mouseClick(dlg.butRawSize, Qt::LeftButton);
    // Still the one document from the first report: answering Cancel ends the action before
    // anything is opened.
    EXPECT_EQ(ui.OpenedDocuments().size(), 1u);
    dlg.reject();
}

// The report goes only into a regular file: onto a folder, a pipe (whose open would wait for a
// reader for ever), a device or a loop of links it is refused with one message once any
// overwrite question is answered, nothing is opened for the user and the target stays.
TEST_F(ToolDialog, RawstockReportOntoATargetThatIsNoRegularFileIsRefused)
{
    TfrmTool dlg;
    Show(dlg);
    // Creates the targets in the temporary folder with the report's extension and notes their
    // state, so that Changed can tell afterwards whether one was touched.
    NotRegularTargets targets(dir.path().toStdString(), ".TXT");
    for (const NotRegularTargets::Target& t : targets.Targets()) {
        SCOPED_TRACE(t.what);
        // The base class still records each message, but its answer is ignored in favour of OK. So
        // the overwrite question never ends the action early, and the refusal itself is reached.
        // Declared inside the loop, it starts with an empty list for each target.
        struct ReplaceAnswered : ScriptedUserInterface { // "replace it?" is answered OK
            int MessageBox(const std::string& caption, const std::string& text, MsgIcon icon,
                           MsgButtons buttons) override
            {
                ScriptedUserInterface::MessageBox(caption, text, icon, buttons);
                return mrOk;
            }
        } answers;
        // Not each kind of target brings up the overwrite question, so the number of messages is
        // not scripted; the checks below look at the last one and at the count.
        answers.AllowAnyMessage();
        answers.ExpectFile(t.path);
        QTest::mouseClick(dlg.butRawSize, Qt::LeftButton);
        ASSERT_FALSE(answers.Messages().empty());
        EXPECT_EQ(answers.LastMessage(), NotRegularTargets::Message(t));
        EXPECT_LE(answers.Messages().size(), 2u); // at most the overwrite question before it
        EXPECT_TRUE(answers.OpenedDocuments().empty());
        EXPECT_EQ(targets.PipeBytes(), 0u);
        EXPECT_EQ(targets.Changed(), "");
    }
    dlg.reject();
}

TEST_F(ToolDialog, RawstockReportOfACylinderInInches)
{
    MetricUnits = false;
    TfrmTool dlg;
    Show(dlg);
    Type(dlg.edAddDiameter, "0.1"); // 2.54 mm
    const std::string path = folder + "cyl.TXT";
    ui.ExpectFile(path);
    QTest::mouseClick(dlg.butRawSize, Qt::LeftButton);
    // D = 2 sqrt(1125) + 2.54 = 69.62204 mm = 2.74103"; Z = 40 mm = 1.574803".
    const std::string expected = TfrmTool::TodayText() +
                                 " - Report by KivoLathe\n\n"
                                 "Rawstock type and dimensions for: \"/scans/vase.stl\"\n"
                                 "\n"
                                 "Rawstock type: CYLINDER\n"
                                 "\n"
                                 "Total dimensions:\n"
                                 "  Diameter = 2.741 \"\n"
                                 "  Size Z = 1.5748 \"\n"
                                 "\n"
                                 "Extra material added to diameter: 0.1\n";
    // Inch sizes are given to four decimals with trailing zeros dropped, so 2.74103 prints as
    // 2.741. Millimetres get two decimals. The label must use the same text as the report.
    EXPECT_EQ(ReadFileText(path), expected);
    EXPECT_EQ(dlg.lblRawSize[0]->text(), "D: 2.741 \"");
    dlg.reject();
}

// Needs neither a dialog nor the fixture: both functions are static and work on the data passed
// in. Only the display unit is global, so the test saves it and puts it back itself.
TEST(ToolDialogText, ReportDateAndCaption)
{
    RAWSTOCK_REPORT r;
    r.date = "17.12.26";
    r.scanFileName = "a.cyl";
    r.boxMin[2] = -5;
    // The height is 7.125 + 5 = 12.125 and must print as 12.13, so a half is rounded up; printf
    // would round this exact tie to the even digit and print 12.12. The diameter is 2 * 10 + 0.25
    // = 20.25.
    r.boxMax[2] = 7.125;
    r.maxRadius = 10;
    r.addDiameter = 0.25;
    const bool metric = MetricUnits;
    MetricUnits = true;
    EXPECT_EQ(TfrmTool::RawstockReportText(r),
              "17.12.26 - Report by KivoLathe\n\nRawstock type and dimensions for: \"a.cyl\"\n\n"
              "Rawstock type: CYLINDER\n\nTotal dimensions:\n  Diameter = 20.25 mm\n  Size Z = 12.13 mm\n\n"
              "Extra material added to diameter: 0.25\n");
    MetricUnits = metric;
    Cnc c;
    // The caption is what follows the last slash. The folder has a dot and the file a space, so a
    // cut at either would show.
    std::strcpy(c.fileName, "/home/u/tools/ball.v2/Ball 6.CNC");
    EXPECT_EQ(TfrmTool::ToolCaption(c), "Tool parameters: Ball 6.CNC");
    // Text without a slash is no path and is shown whole, quotes included.
    std::strcpy(c.fileName, "\"From LPJ-File\"");
    EXPECT_EQ(TfrmTool::ToolCaption(c), "Tool parameters: \"From LPJ-File\"");
}

TEST_F(ToolDialog, PictureShowsTheChosenToolFromItsDimensions)
{
    TfrmTool dlg;
    Show(dlg);
    // Pixels of the tool's colour in the middle column and in all of the picture.
    auto count = [&dlg](int& middle) {
        const QImage img = dlg.imgTool->grab().toImage();
        int n = 0;
        middle = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                if (std::abs(c.red() - 70) < 8 && std::abs(c.green() - 110) < 8 && std::abs(c.blue() - 200) < 8) {
                    ++n;
                    if (x == img.width() / 2)
                        ++middle;
                }
            }
        return n;
    };
    for (char type : std::string("RUEVWKISC")) {
        Choose(dlg, type);
        EXPECT_EQ(dlg.imgTool->Type(), type);
        int middle = 0;
        EXPECT_GT(count(middle), 300) << type;
        // The core drill is a tube: nothing on its axis; every other tool is solid there.
        if (type == 'C')
            EXPECT_EQ(middle, 0) << type;
        else
            EXPECT_GT(middle, 20) << type;
    }
    // Outlines end at the tool's radius; a ball-end mill's starts at its tip.
    Cnc rec;
    rec.toolRadius = 4;
    // The outline is a list of pairs, radius and height above the tip, running from the tip
    // outwards.
    const auto ball = TToolPicture::Outline('R', rec);
    ASSERT_GE(ball.size(), 2u);
    EXPECT_NEAR(ball.front().first, 0.0, 1e-12);
    EXPECT_NEAR(ball.front().second, 0.0, 1e-12);
    EXPECT_NEAR(ball.back().first, 4.0, 1e-12);
    for (const auto& [r, h] : ball) { // the arc's points lie on the sphere about (0, 4)
        // Points at height 4 and above belong to the straight shank and are skipped. At the tip
        // the equation gives 0 + (0 - 4)^2 = 16.
        if (h < 4) {
            EXPECT_NEAR(r * r + (h - 4) * (h - 4), 16.0, 1e-9);
        }
    }
    dlg.reject();
}

TEST_F(ToolDialog, EveryTabTitleShowsWhole)
{
    TfrmTool dlg;
    Show(dlg);
    // Makes sure that the scale set for this run really applies to the dialog; otherwise the
    // titles would be measured at a different scale than intended.
    EXPECT_NEAR(dlg.devicePixelRatio(), ScaleOfTheRun(), 1e-9);
    EXPECT_EQ(dlg.pages->count(), 6);
    // The helper returns a description of the faults, so a failure prints which title is cut.
    EXPECT_EQ(TabTitleFaults(dlg.pages), "");
    dlg.reject();
}

namespace {

// The rawstock's colour in its picture; the centre of rotation is marked in red.
const QColor StockColour(222, 190, 140), CentreColour(200, 30, 30);

// Pixels of the rawstock's colour just inside the corners of its bounding box (0 to 4): 4 for a
// box, 0 for a circle.
int StockCorners(const QImage& img, const QRect& box)
{
    int n = 0;
    // The probes sit a twentieth of the width inside the corners, at least 3 pixels, to miss a
    // blended edge. For a circle of width w they are still outside: 0.45 w * 1.414 = 0.64 w from
    // the centre, against a radius of 0.5 w.
    const int d = std::max(3, box.width() / 20);
    for (const QPoint& c : {box.topLeft() + QPoint(d, d), box.topRight() + QPoint(-d, d),
                            box.bottomLeft() + QPoint(d, -d), box.bottomRight() + QPoint(-d, -d)})
        n += NearColour(img.pixelColor(c), StockColour, 12);
    return n;
}

} // namespace

TEST_F(ToolDialog, RawstockPictureShowsTheCylinderOrTheBox)
{
    TfrmTool dlg;
    Show(dlg);
    // The picture is on the last of the six tabs, so that tab must be in front before the picture
    // can be visible. The title check guards the index against reordered tabs.
    dlg.pages->setCurrentIndex(5);
    ASSERT_EQ(dlg.pages->tabText(5), "Rawstock");
    Drain();
    ASSERT_TRUE(dlg.imgRawstock->isVisible());
    const double dpr = dlg.devicePixelRatio();
    // Grabs at device pixels, so the size limits further down are multiplied by dpr where they are
    // meant in logical pixels.
    auto grab = [&dlg, dpr] {
        const QImage img = dlg.imgRawstock->grab().toImage();
        // Drawn at the screen's pixels, not enlarged from a smaller picture.
        EXPECT_EQ(img.width(), qRound(dlg.imgRawstock->width() * dpr));
        return img;
    };

    // Clicks a choice; its picture and the rawstock's pixels in it.
    auto choose = [&grab](QRadioButton* choice, QImage& img) {
        QTest::mouseClick(choice, Qt::LeftButton);
        EXPECT_TRUE(choice->isChecked());
        img = grab();
        EXPECT_GT(FindColour(img, CentreColour, 30).count, 10);
        return FindColour(img, StockColour);
    };

    QImage cylinder, box;
    const COLOUR_PIXELS cylStock = choose(dlg.rbRawstockCylinder, cylinder);
    // Ends the test when too little stock is found, since the shape checks on its bounding box
    // would then mean nothing.
    ASSERT_GT(cylStock.count, 1000);
    // A circle: as wide as high, its bounding box's corners empty.
    EXPECT_NEAR(cylStock.box.width(), cylStock.box.height(), 3 * dpr);
    EXPECT_EQ(StockCorners(cylinder, cylStock.box), 0);

    const COLOUR_PIXELS boxStock = choose(dlg.rbRawstockBox, box);
    ASSERT_GT(boxStock.count, 1000);
    // A rectangle wider than high (the scan's box), filled into its corners.
    EXPECT_GT(boxStock.box.width(), boxStock.box.height() + 10 * dpr);
    EXPECT_EQ(StockCorners(box, boxStock.box), 4);
    EXPECT_NE(cylinder, box);

    // Back to the cylinder.
    QImage again;
    // The change back shows that the picture is redrawn in both directions, not just on the first
    // choice of the box.
    const COLOUR_PIXELS againStock = choose(dlg.rbRawstockCylinder, again);
    ASSERT_GT(againStock.count, 1000);
    EXPECT_EQ(StockCorners(again, againStock.box), 0);
    dlg.reject();
}

TEST_F(ToolDialog, RawstockPictureFollowsTheStoredChoiceWhenShown)
{
    // Both choices are tried, each with a new dialog, so a button or picture that stays at its
    // initial state fails in one of the two rounds. No button is clicked: the picture must follow
    // the record alone.
    for (int boxStock : {1, 0}) {
        CncRecord.boxStock = static_cast<uint8_t>(boxStock);
        TfrmTool dlg;
        Show(dlg);
        dlg.pages->setCurrentIndex(5);
        Drain();
        EXPECT_EQ(dlg.rbRawstockBox->isChecked(), boxStock == 1);
        const QImage img = dlg.imgRawstock->grab().toImage();
        const COLOUR_PIXELS found = FindColour(img, StockColour);
        ASSERT_GT(found.count, 1000) << boxStock;
        EXPECT_EQ(StockCorners(img, found.box), boxStock ? 4 : 0);
        dlg.reject();
    }
}
