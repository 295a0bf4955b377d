// The strategy dialog driven as a user would: ranges in degrees and display units, OK stores the
// form in the global strategy (ranges ordered, radians), a step along the path and layer depths
// of 0 or less are refused with the dialog kept open while a step across of 0 or less is stored,
// Cancel leaves the global strategy byte for byte as it was also after "Set as default", Import
// and Export, and the start corners follow the direction.

#include "lathe/ui/TfrmMillingStrategy.h"
#include "lathe/ui/Dialogpictures.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/MainWindowServices.h"
#include "core/Units.h"
#include "lathe/LatheMillingStrategy.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/GuiTest.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

double Val(double v)
{
    return v;
}

constexpr double Pi = std::numbers::pi;

class StrategyFakeServices : public IMainWindowServices {
public:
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

std::vector<unsigned char> Bytes(const T_STRATEGY& r)
{
    std::vector<unsigned char> b(sizeof(T_STRATEGY));
    std::memcpy(b.data(), &r, sizeof(T_STRATEGY));
    return b;
}

class StrategyDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/";
        m_saved = Strategy;
        m_name = strategyName;
        m_default = defaultStrategyPath;
        m_folder = strategyFolder;
        m_last = lastStrategyFile;
        m_metric = MetricUnits;
        MetricUnits = true;
        std::memset(&Strategy, 0, sizeof Strategy);
        SetDefaultStrategy(Strategy);
        strategyName = MS_DEFAULT_NAME;
        defaultStrategyPath = folder + "KivoLathe.MS";
        strategyFolder = folder;
        lastStrategyFile.clear();
        m_previous = InstallMainServices(&services);
        // A closed cylinder of radius 40 from Z 0 to 200.
        closed = std::make_unique<CTriangleMesh>();
        closed->EnableCylinderBox();
        BuildCylinder(*closed, 40.0, 0.0, 200.0, 24, 4, false, false);
        closed->UpdateTriangleList();
        closed->UpdateDerivedData();
        // A box in the first quadrant: V from 0 to 90 degrees.
        open = std::make_unique<CTriangleMesh>();
        open->EnableCylinderBox();
        BuildCube(*open, CVec3(0, 0, 10), CVec3(20, 20, 50));
        // A relief's cylinder box spans only part of the turn (the mesh derives a full turn).
        open->m_Parm.CylBoxMin[1] = 0.0;
        open->m_Parm.CylBoxMax[1] = Pi / 2;
        services.scan = closed.get();
    }
    void TearDown() override
    {
        InstallMainServices(m_previous);
        Strategy = m_saved;
        strategyName = m_name;
        defaultStrategyPath = m_default;
        strategyFolder = m_folder;
        lastStrategyFile = m_last;
        MetricUnits = m_metric;
    }
    void Show(TfrmMillingStrategy& dlg)
    {
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }

    QTemporaryDir dir;
    std::string folder;
    StrategyFakeServices services;
    std::unique_ptr<CTriangleMesh> closed, open;
    ScriptedUserInterface ui;

private:
    T_STRATEGY m_saved{};
    std::string m_name, m_default, m_folder, m_last;
    bool m_metric = true;
    IMainWindowServices* m_previous = nullptr;
};

} // namespace

TEST_F(StrategyDialog, ShowsTheStrategyInMillimetresAndInches)
{
    {
        TfrmMillingStrategy dlg;
        Show(dlg);
        EXPECT_EQ(dlg.windowTitle(), "Area Machining Strategy: \"Default values - Not saved\"");
        EXPECT_EQ(dlg.pages->currentWidget(), dlg.tabStep1);
        EXPECT_TRUE(dlg.rbAlongZ->isChecked());
        EXPECT_TRUE(dlg.rbHelix->isEnabled()); // closed scan
        EXPECT_TRUE(dlg.cbAllV->isChecked());
        EXPECT_EQ(dlg.edVStart->text(), "0");
        EXPECT_EQ(dlg.edVEnd->text(), "360");
        EXPECT_FALSE(dlg.edVStart->isEnabled());
        EXPECT_EQ(dlg.lblVStart->text(), "Start in V [deg]");
        EXPECT_EQ(dlg.lblZStart->text(), "Start in Z [mm]");
        EXPECT_EQ(dlg.edZStart->text(), "0");
        EXPECT_EQ(dlg.edZEnd->text(), "200");
        EXPECT_EQ(dlg.lblStepAlong->text(), "Step along path (du) [mm]");
        EXPECT_EQ(dlg.lblStepAcross->text(), "Step across path (dv) [mm]");
        EXPECT_EQ(dlg.edStepAlong->text(), "1");
        EXPECT_EQ(dlg.edStepAcross->text(), "5");
        EXPECT_EQ(dlg.rbPosDir->text(), "Positive direction in Z");
        EXPECT_FALSE(dlg.lblZNote->isHidden());
        EXPECT_EQ(dlg.memoLayerText->toPlainText(), "(Insert Post processor information here)");
        EXPECT_FALSE(dlg.edLayerDepth->isEnabled());
        EXPECT_EQ(dlg.edMaxRot->text(), "100");
        // The spiral shows its own tabs and names dv the pitch.
        dlg.rbHelix->click();
        EXPECT_EQ(dlg.lblStepAcross->text(), "Pitch in Z [mm]");
        EXPECT_FALSE(dlg.pages->isTabVisible(dlg.pages->indexOf(dlg.tabStep2)));
        EXPECT_TRUE(dlg.pages->isTabVisible(dlg.pages->indexOf(dlg.tabStep2Spiral)));
        EXPECT_TRUE(dlg.lblZNote->isHidden());
        dlg.reject();
    }
    MetricUnits = false;
    Strategy.stepAlong = 2.54;
    TfrmMillingStrategy dlg;
    Show(dlg);
    EXPECT_EQ(dlg.lblStepAlong->text(), "Step along path (du) [\"]");
    EXPECT_EQ(dlg.lblVEnd->text(), "End in V [deg]"); // angles never in inches
    EXPECT_EQ(dlg.edStepAlong->text(), "0.1");
    EXPECT_EQ(dlg.edStepAcross->text(), "0.1969"); // 5 / 25.4 = 0.19685
    EXPECT_EQ(dlg.edZEnd->text(), "7.874");        // 200 / 25.4 = 7.87401
    dlg.reject();
}

TEST_F(StrategyDialog, OkStoresTheFormOrderedInRadiansAndMillimetres)
{
    TfrmMillingStrategy dlg;
    Show(dlg);
    dlg.rbAlongV->click();
    EXPECT_EQ(dlg.rbPosDir->text(), "Positive direction in V");
    dlg.cbAllV->click();
    dlg.cbAllZ->click();
    EXPECT_TRUE(dlg.edVStart->isEnabled());
    Type(dlg.edVStart, "270");
    Type(dlg.edVEnd, "90");
    Type(dlg.edZStart, "150");
    Type(dlg.edZEnd, "20,5");
    Type(dlg.edStepAlong, "0.5");
    Type(dlg.edStepAcross, "2");
    dlg.chkLayer->click();
    Type(dlg.edLayerDepth, "3");
    dlg.memoLayerText->setPlainText("(LAYER)");
    dlg.rbNegDir->click();
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);

    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Strategy.direction, MS_ALONG_V);
    EXPECT_EQ(Strategy.allV, 0);
    EXPECT_DOUBLE_EQ(Val(Strategy.vStart), Pi / 2);
    EXPECT_DOUBLE_EQ(Val(Strategy.vEnd), 3 * Pi / 2);
    EXPECT_EQ(Val(Strategy.zStart), 20.5);
    EXPECT_EQ(Val(Strategy.zEnd), 150.0);
    EXPECT_EQ(Val(Strategy.stepAlong), 0.5);
    EXPECT_EQ(Val(Strategy.stepAcross), 2.0);
    EXPECT_EQ(Strategy.layers, 1);
    EXPECT_EQ(Val(Strategy.layerDepth), 3.0);
    EXPECT_STREQ(Strategy.layerText, "(LAYER)");
    EXPECT_EQ(Strategy.directionMode, 2);
    EXPECT_EQ(Strategy.startCorner, 3); // corner 0 moved to max V
    EXPECT_EQ(CheckStrategy(Strategy), nullptr);
    EXPECT_TRUE(ui.Messages().empty());

    // With "All" ranges the scan's ranges are stored; inches are stored as millimetres.
    MetricUnits = false;
    Show(dlg);
    dlg.cbAllV->click();
    dlg.cbAllZ->click();
    Type(dlg.edStepAlong, "0.05");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(Strategy.allV, 1);
    EXPECT_EQ(Val(Strategy.vStart), 0.0);
    EXPECT_DOUBLE_EQ(Val(Strategy.vEnd), 2 * Pi);
    EXPECT_EQ(Val(Strategy.zStart), 0.0);
    EXPECT_DOUBLE_EQ(Val(Strategy.zEnd), 200.0);
    EXPECT_DOUBLE_EQ(Val(Strategy.stepAlong), 1.27);
}

TEST_F(StrategyDialog, AStepAlongOrADepthOfZeroOrLessOrNoNumberIsRefusedAndTheDialogStaysOpen)
{
    struct Case {
        const char* field;
        const char* text;
        bool spiral, layers, spiralLayers;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"du", "0", false, false, false, "Step along path (du) must be >0"},
        {"du", "-1", false, false, false, "Step along path (du) must be >0"},
        {"dv", "inf", false, false, false, "\"inf\" is not a number.\nPlease enter a number for \"Step across path (dv)\""},
        {"dv", "nan", true, false, false, "\"nan\" is not a number.\nPlease enter a number for \"Pitch in Z\""},
        {"dv", "1e400", false, false, false, "Please enter a number for \"Step across path (dv)\""},
        {"depth", "0", false, true, false, "Layer depth must be >0"},
        {"spiralDepth", "-1", true, false, true, "Spiral Layer depth must be >0"},
        {"depth", "0", true, false, true, "Layer depth must be >0"},
        {"du", "x", false, false, false, "\"x\" is not a number"},
        {"zStart", "", false, false, false, "Please enter a number for \"Start in Z\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const std::vector<unsigned char> before = Bytes(Strategy);
        TfrmMillingStrategy dlg;
        Show(dlg);
        (c.spiral ? dlg.rbHelix : dlg.rbAlongZ)->click();
        if (c.layers)
            dlg.chkLayer->click();
        if (c.spiralLayers)
            dlg.chkSpiralLayer->click();
        const std::string f = c.field;
        QLineEdit* e = f == "du" ? dlg.edStepAlong : f == "dv" ? dlg.edStepAcross : f == "depth" ? dlg.edLayerDepth
                     : f == "spiralDepth" ? dlg.edSpiralDepth : dlg.edZStart;
        if (f == "zStart")
            dlg.cbAllZ->click();
        // The layer depth can be typed only while layers are on.
        const bool toggle = f == "depth" && !c.layers;
        if (toggle)
            dlg.chkLayer->click();
        Type(e, c.text);
        ASSERT_EQ(e->text(), c.text);
        if (toggle)
            dlg.chkLayer->click();
        ui.ExpectMessage(c.message);
        QTest::mouseClick(dlg.butOK, Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(Bytes(Strategy), before);
        dlg.reject();
    }
    // With layers off a depth of 0 is stored without a message, and the file still reopens.
    TfrmMillingStrategy dlg;
    Show(dlg);
    dlg.chkLayer->click();
    Type(dlg.edLayerDepth, "0");
    dlg.chkLayer->click();
    EXPECT_FALSE(dlg.edLayerDepth->isEnabled());
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Val(Strategy.layerDepth), 0.0);
    std::string name;
    ASSERT_EQ(SaveStrategyFile(Strategy, folder + "zero.MS", name), 0);
    T_STRATEGY back{};
    EXPECT_EQ(LoadStrategyFile(back, folder + "zero.MS", name), 0);
}

// A step across (the spiral's pitch) of 0 or less is a valid entry: the patterns then take their
// fewest passes and a single turn. OK closes the dialog and stores it; shown again and confirmed,
// it stays.
TEST_F(StrategyDialog, StepAcrossOfZeroOrLessIsStored)
{
    struct Case {
        const char* what;
        int pattern;
        const char* text;
        bool metric;
        double stored;
    };
    const std::vector<Case> cases = {
        {"along V, dv 0", MS_ALONG_V, "0", true, 0.0},
        {"along V, dv -2", MS_ALONG_V, "-2", true, -2.0},
        {"along Z, dv 0", MS_ALONG_Z, "0", true, 0.0},
        {"along Z, dv -2", MS_ALONG_Z, "-2", true, -2.0},
        {"spiral, pitch 0", MS_SPIRAL, "0", true, 0.0},
        {"spiral, pitch -2", MS_SPIRAL, "-2", true, -2.0},
        {"spiral, pitch -2 inches", MS_SPIRAL, "-2", false, -50.8},
        {"along Z, dv -1e300", MS_ALONG_Z, "-1e300", true, -1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetricUnits = c.metric;
        SetDefaultStrategy(Strategy);
        TfrmMillingStrategy dlg;
        Show(dlg);
        QRadioButton* pattern = c.pattern == MS_ALONG_V ? dlg.rbAlongV : c.pattern == MS_ALONG_Z ? dlg.rbAlongZ : dlg.rbHelix;
        pattern->click();
        Type(dlg.edStepAcross, c.text);
        QTest::mouseClick(dlg.butOK, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(Strategy.direction, c.pattern);
        EXPECT_DOUBLE_EQ(Val(Strategy.stepAcross), c.stored);
        EXPECT_NEAR(Val(Strategy.stepAlong), 1.0, 0.001); // shown in inches to 4 decimals
        EXPECT_EQ(CheckStrategy(Strategy), nullptr);
        EXPECT_TRUE(ui.Messages().empty());

        // Shown again and confirmed unchanged.
        dlg.setResult(QDialog::Rejected);
        Show(dlg);
        EXPECT_TRUE(pattern->isChecked());
        QTest::mouseClick(dlg.butOK, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_DOUBLE_EQ(Val(Strategy.stepAcross), c.stored);
        EXPECT_TRUE(ui.Messages().empty());
    }
}

// A step across (the pitch) above 0, however small, is a valid entry as well: OK closes the
// dialog and stores it as typed (building the raw path then says that the pattern would get too
// many points).
TEST_F(StrategyDialog, ATinyStepAcrossAboveZeroIsStoredAsTyped)
{
    struct Case {
        const char* text;
        double stored;
    } const cases[] = {
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1e-310", 1e-310},
        {"3e-308", 3e-308},
        {"1e-300", 1e-300},
    };
    for (const Case& c : cases) {
        for (const int pattern : {MS_ALONG_V, MS_ALONG_Z, MS_SPIRAL}) {
            SCOPED_TRACE(testing::Message() << c.text << " pattern " << pattern);
            MetricUnits = true;
            SetDefaultStrategy(Strategy);
            TfrmMillingStrategy dlg;
            Show(dlg);
            (pattern == MS_ALONG_V ? dlg.rbAlongV : pattern == MS_ALONG_Z ? dlg.rbAlongZ : dlg.rbHelix)->click();
            Type(dlg.edStepAcross, c.text);
            QTest::mouseClick(dlg.butOK, Qt::LeftButton);
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(Strategy.direction, pattern);
            EXPECT_EQ(Val(Strategy.stepAcross), c.stored);
            EXPECT_EQ(CheckStrategy(Strategy), nullptr);
            EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
        }
    }
}

TEST_F(StrategyDialog, SetAsDefaultImportAndExportLeaveTheGlobalStrategyToOk)
{
    Strategy.reserved1218[5] = 0x77;
    const std::vector<unsigned char> before = Bytes(Strategy);
    TfrmMillingStrategy dlg;
    Show(dlg);
    Type(dlg.edStepAcross, "2.5");
    QTest::mouseClick(dlg.butDefault, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(strategyName, "KivoLathe.MS");
    EXPECT_EQ(dlg.windowTitle(), "Area Machining Strategy: \"KivoLathe.MS\"");
    T_STRATEGY onDisk{};
    std::string name;
    ASSERT_EQ(LoadStrategyFile(onDisk, defaultStrategyPath, name), 0);
    EXPECT_EQ(Val(onDisk.stepAcross), 2.5);
    EXPECT_EQ(onDisk.reserved1218[5], 0x77);
    EXPECT_EQ(Bytes(Strategy), before);

    // Export, then the same name again: the question, Cancel keeps the file.
    const std::string file = folder + "fine.MS";
    Type(dlg.edStepAlong, "0.25");
    ui.ExpectFile(file);
    QTest::mouseClick(dlg.butExport, Qt::LeftButton);
    ASSERT_EQ(ui.FileDialogs().size(), 1u);
    EXPECT_EQ(ui.FileDialogs()[0].title, "Export Area Machining Strategy");
    EXPECT_EQ(ui.FileDialogs()[0].filter, "Area Machining Strategy (*.MS)|*.MS");
    EXPECT_EQ(ui.FileDialogs()[0].defaultExt, "MS");
    EXPECT_EQ(ui.FileDialogs()[0].folder, folder);
    EXPECT_EQ(strategyName, "fine.MS");
    EXPECT_EQ(lastStrategyFile, file);
    ASSERT_EQ(LoadStrategyFile(onDisk, file, name), 0);
    EXPECT_EQ(Val(onDisk.stepAlong), 0.25);
    Type(dlg.edStepAlong, "0.75");
    ui.ExpectFile(file);
    ui.ExpectMessage("The file already exist.\nDo you want to replace it?", mrCancel);
    QTest::mouseClick(dlg.butExport, Qt::LeftButton);
    ASSERT_EQ(LoadStrategyFile(onDisk, file, name), 0);
    EXPECT_EQ(Val(onDisk.stepAlong), 0.25);
    dlg.reject();
    EXPECT_EQ(Bytes(Strategy), before);

    // Import shows the file; Cancel leaves the global strategy, the name shows the file.
    Show(dlg);
    ui.ExpectFile(file);
    QTest::mouseClick(dlg.butImport, Qt::LeftButton);
    EXPECT_EQ(ui.FileDialogs().back().title, "Import Area Machining Strategy");
    EXPECT_EQ(dlg.edStepAlong->text(), "0.25");
    EXPECT_EQ(dlg.windowTitle(), "Area Machining Strategy: \"fine.MS\"");
    QTest::mouseClick(dlg.butCancel, Qt::LeftButton);
    EXPECT_EQ(Bytes(Strategy), before);
    EXPECT_EQ(strategyName, "fine.MS");

    // A refused file changes neither the form nor the name.
    const std::string bad = folder + "bad.MS";
    {
        FILE* f = std::fopen(bad.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("MS", f);
        std::fclose(f);
    }
    Show(dlg);
    Type(dlg.edStepAlong, "0.4");
    ui.ExpectFile(bad);
    ui.ExpectMessage("bad.MS");
    QTest::mouseClick(dlg.butImport, Qt::LeftButton);
    EXPECT_EQ(dlg.edStepAlong->text(), "0.4");
    EXPECT_EQ(strategyName, "fine.MS");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(Val(Strategy.stepAlong), 0.4);
}

// A strategy stored with reversed ranges (by another program or version) is shown as stored,
// imported from a file and kept by Cancel; OK orders the ranges as the dialog always does.
TEST_F(StrategyDialog, ReversedStoredRangesAreShownImportedAndKept)
{
    Strategy.allV = 0;
    Strategy.vStart = 1.5;
    Strategy.vEnd = 0.5;
    Strategy.allZ = 0;
    Strategy.zStart = 80.0;
    Strategy.zEnd = -10.0;
    Strategy.spiralAllZ = 0;
    Strategy.spiralZStart = 6.0;
    Strategy.spiralZEnd = 5.0;
    const std::vector<unsigned char> reversed = Bytes(Strategy);
    const std::string file = folder + "reversed.MS";
    std::string name;
    ASSERT_EQ(SaveStrategyFile(Strategy, file, name), 0);
    SetDefaultStrategy(Strategy);
    const std::vector<unsigned char> defaults = Bytes(Strategy);

    TfrmMillingStrategy dlg;
    Show(dlg);
    ui.ExpectFile(file);
    QTest::mouseClick(dlg.butImport, Qt::LeftButton);
    EXPECT_TRUE(ui.Messages().empty());
    EXPECT_EQ(dlg.windowTitle(), "Area Machining Strategy: \"reversed.MS\"");
    EXPECT_NEAR(dlg.edVStart->text().toDouble(), 1.5 * 180 / Pi, 0.01);
    EXPECT_NEAR(dlg.edVEnd->text().toDouble(), 0.5 * 180 / Pi, 0.01);
    EXPECT_EQ(dlg.edZStart->text(), "80");
    EXPECT_EQ(dlg.edZEnd->text(), "-10");
    EXPECT_EQ(dlg.edHelixZStart->text(), "6");
    EXPECT_EQ(dlg.edHelixZEnd->text(), "5");
    QTest::mouseClick(dlg.butCancel, Qt::LeftButton);
    EXPECT_EQ(Bytes(Strategy), defaults);

    // Shown from the global strategy and cancelled: every byte stays.
    std::memcpy(&Strategy, reversed.data(), sizeof Strategy);
    Show(dlg);
    EXPECT_EQ(dlg.edZStart->text(), "80");
    QTest::mouseClick(dlg.butCancel, Qt::LeftButton);
    EXPECT_EQ(Bytes(Strategy), reversed);

    // OK stores the ranges ordered.
    Show(dlg);
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_NEAR(Val(Strategy.vStart), 0.5, 1e-4);
    EXPECT_NEAR(Val(Strategy.vEnd), 1.5, 1e-4);
    EXPECT_EQ(Val(Strategy.zStart), -10.0);
    EXPECT_EQ(Val(Strategy.zEnd), 80.0);
    EXPECT_EQ(Val(Strategy.spiralZStart), 5.0);
    EXPECT_EQ(Val(Strategy.spiralZEnd), 6.0);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(StrategyDialog, StartCornersFollowTheDirection)
{
    struct Case {
        bool alongV;
        int corner;
        bool positive;
        int expected;
        bool enabled[4];
    };
    const std::vector<Case> cases = {
        {true, 2, true, 1, {true, true, false, false}},  {true, 3, true, 0, {true, true, false, false}},
        {true, 0, false, 3, {false, false, true, true}}, {true, 1, false, 2, {false, false, true, true}},
        {false, 1, true, 0, {true, false, false, true}}, {false, 2, true, 3, {true, false, false, true}},
        {false, 0, false, 1, {false, true, true, false}}, {false, 3, false, 2, {false, true, true, false}},
    };
    for (const Case& c : cases) {
        TfrmMillingStrategy dlg;
        Show(dlg);
        (c.alongV ? dlg.rbAlongV : dlg.rbAlongZ)->click();
        dlg.rbCorner[c.corner]->setChecked(true);
        (c.positive ? dlg.rbPosDir : dlg.rbNegDir)->click();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(dlg.rbCorner[i]->isEnabled(), c.enabled[i]) << c.alongV << c.corner << c.positive << i;
            EXPECT_EQ(dlg.rbCorner[i]->isChecked(), i == c.expected) << c.alongV << c.corner << c.positive << i;
        }
        dlg.rbZigZagDir->click();
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(dlg.rbCorner[i]->isEnabled());
        dlg.reject();
    }
}

TEST_F(StrategyDialog, AnOpenScanHasNoSpiral)
{
    services.scan = open.get();
    Strategy.direction = MS_SPIRAL;
    TfrmMillingStrategy dlg;
    Show(dlg);
    EXPECT_FALSE(dlg.rbHelix->isEnabled());
    EXPECT_TRUE(dlg.rbAlongZ->isChecked());
    dlg.rbAlongV->click();
    EXPECT_EQ(dlg.edVStart->text(), "0");
    EXPECT_EQ(dlg.edVEnd->text(), "90");
    EXPECT_EQ(dlg.edZStart->text(), "10");
    EXPECT_EQ(dlg.edZEnd->text(), "50");
    dlg.reject();
    EXPECT_EQ(Strategy.direction, MS_SPIRAL); // only OK stores
}

TEST_F(StrategyDialog, EveryTabTitleShowsWhole)
{
    for (uint8_t direction : {MS_ALONG_V, MS_SPIRAL}) {
        Strategy.direction = direction;
        TfrmMillingStrategy dlg;
        Show(dlg);
        EXPECT_NEAR(dlg.devicePixelRatio(), ScaleOfTheRun(), 1e-9);
        EXPECT_EQ(TabTitleFaults(dlg.pages), "") << int(direction);
        int shown = 0;
        for (int i = 0; i < dlg.pages->count(); ++i)
            shown += dlg.pages->isTabVisible(i);
        EXPECT_EQ(shown, 4);
        dlg.reject();
    }
}

namespace {

// The colours of the pictures: the passes, the moves back without cutting, where the passes
// begin, and the machined area.
const QColor PassColour(20, 90, 200), ReturnColour(130, 140, 155), StartColour(0, 160, 60),
    AreaColour(232, 238, 247);

// How many passes a line of pixels meets: runs of the passes' colour from a point, n steps.
int PassesMet(const QImage& img, QPoint from, QPoint step, int n)
{
    int runs = 0;
    bool in = false;
    for (int k = 0; k < n; ++k) {
        const QPoint q = from + step * k;
        const bool pass = img.rect().contains(q) && NearColour(img.pixelColor(q), PassColour, 40);
        runs += pass && !in;
        in = pass;
    }
    return runs;
}

// Chooses a pattern, a direction and a start corner as a user does: page by page, with the mouse.
void Choose(TfrmMillingStrategy& dlg, QRadioButton* pattern, QRadioButton* direction, int corner)
{
    dlg.pages->setCurrentWidget(dlg.tabStep1);
    Drain();
    QTest::mouseClick(pattern, Qt::LeftButton);
    if (!direction)
        return;
    dlg.pages->setCurrentWidget(dlg.tabStep2);
    Drain();
    QTest::mouseClick(direction, Qt::LeftButton);
    if (corner >= 0 && dlg.rbCorner[corner]->isEnabled())
        QTest::mouseClick(dlg.rbCorner[corner], Qt::LeftButton);
    Drain();
}

} // namespace

TEST_F(StrategyDialog, DirectionPictureShowsPassesAroundOrAlongTheWorkpiece)
{
    TfrmMillingStrategy dlg;
    Show(dlg);
    const double dpr = dlg.devicePixelRatio();
    auto grab = [&dlg, dpr] {
        const QImage img = dlg.imgDirection->grab().toImage();
        EXPECT_EQ(img.width(), qRound(dlg.imgDirection->width() * dpr)); // drawn at the screen's pixels
        return img;
    };

    Choose(dlg, dlg.rbAlongV, nullptr, -1);
    ASSERT_TRUE(dlg.imgDirection->isVisible());
    const QImage alongV = grab();
    const COLOUR_PIXELS v = FindColour(alongV, PassColour);
    // Passes around the workpiece: tall and narrow, no long stretch in any row.
    ASSERT_GT(v.count, 200 * dpr * dpr);
    EXPECT_LT(v.mostInARow, alongV.width() / 5);
    EXPECT_GT(v.mostInAColumn, 2 * v.mostInARow / 3);
    EXPECT_GT(v.box.height(), alongV.height() / 2);

    Choose(dlg, dlg.rbAlongZ, nullptr, -1);
    const QImage alongZ = grab();
    const COLOUR_PIXELS z = FindColour(alongZ, PassColour);
    // Passes along the workpiece: long stretches across.
    ASSERT_GT(z.count, 200 * dpr * dpr);
    EXPECT_GT(z.mostInARow, alongZ.width() / 2);
    EXPECT_LT(z.mostInAColumn, z.mostInARow / 4);
    EXPECT_NE(alongV, alongZ);

    // Every other pattern shows the along-Z picture.
    Choose(dlg, dlg.rbHelix, nullptr, -1);
    ASSERT_TRUE(dlg.rbHelix->isChecked());
    EXPECT_EQ(grab(), alongZ);
    Choose(dlg, dlg.rbAlongV, nullptr, -1);
    EXPECT_EQ(grab(), alongV);
    dlg.reject();
}

TEST_F(StrategyDialog, StepPictureShowsDvOrThePitchOfTheSpiral)
{
    TfrmMillingStrategy dlg;
    Show(dlg);
    const double dpr = dlg.devicePixelRatio();
    struct Case {
        QRadioButton* pattern;
        const char* label;
        bool spiral;
    };
    for (const Case& c : {Case{dlg.rbAlongV, "dv", false}, Case{dlg.rbAlongZ, "dv", false},
                          Case{dlg.rbHelix, "Pitch", true}, Case{dlg.rbAlongV, "dv", false}}) {
        Choose(dlg, c.pattern, nullptr, -1);
        dlg.pages->setCurrentWidget(dlg.tabStep3);
        Drain();
        ASSERT_TRUE(dlg.imgStep->isVisible());
        EXPECT_EQ(dlg.imgStep->Label(), c.label);
        const QImage img = dlg.imgStep->grab().toImage();
        EXPECT_EQ(img.width(), qRound(dlg.imgStep->width() * dpr));
        const COLOUR_PIXELS passes = FindColour(img, PassColour);
        ASSERT_GT(passes.count, 100 * dpr * dpr) << c.label;
        if (c.spiral) {
            // Turns round the workpiece: slanted and curved, no long stretch in any row.
            EXPECT_LT(passes.mostInARow, img.width() / 4) << c.label;
        } else {
            // Parallel passes across the picture.
            EXPECT_GT(passes.mostInARow, img.width() / 2) << c.label;
        }
    }
    dlg.reject();
}

TEST_F(StrategyDialog, StartPointButtonsSitOnTheCornersOfTheMachinedAreaPicture)
{
    TfrmMillingStrategy dlg;
    Show(dlg);
    Choose(dlg, dlg.rbAlongV, dlg.rbZigZagDir, 0);
    const double dpr = dlg.devicePixelRatio();
    TStartCornerPicture* picture = dlg.imgStartCorner;
    ASSERT_TRUE(picture->isVisible());
    const QImage img = picture->grab().toImage();
    EXPECT_EQ(img.width(), qRound(picture->width() * dpr));
    // The machined area as drawn, in the picture's coordinates.
    const COLOUR_PIXELS area = FindColour(img, AreaColour, 4);
    ASSERT_GT(area.count, 2000 * dpr * dpr);
    const QRectF drawn(area.box.left() / dpr, area.box.top() / dpr, (area.box.width() + 1) / dpr,
                       (area.box.height() + 1) / dpr);
    EXPECT_GT(drawn.width(), 100);
    EXPECT_GT(drawn.height(), 60);
    // Min Z left, max Z right; min V below, max V above.
    const QPointF corners[4] = {drawn.bottomLeft(), drawn.bottomRight(), drawn.topRight(), drawn.topLeft()};
    for (int i = 0; i < 4; ++i) {
        QRadioButton* b = dlg.rbCorner[i];
        EXPECT_TRUE(b->isVisible()) << i;
        EXPECT_TRUE(b->text().isEmpty()) << i;
        const QRect inPicture(b->mapTo(picture, QPoint(0, 0)), b->size());
        EXPECT_TRUE(picture->rect().contains(inPicture)) << i;
        const QPointF centre = QRectF(inPicture).center();
        EXPECT_LT(std::hypot(centre.x() - corners[i].x(), centre.y() - corners[i].y()), 4.0)
            << i << ": button at " << centre.x() << ", " << centre.y() << "; corner at " << corners[i].x() << ", "
            << corners[i].y();
    }
    // A click on a corner chooses it.
    for (int i : {2, 1, 3, 0}) {
        QTest::mouseClick(dlg.rbCorner[i], Qt::LeftButton);
        EXPECT_TRUE(dlg.rbCorner[i]->isChecked()) << i;
    }
    dlg.reject();
}

TEST_F(StrategyDialog, StartPointPictureDrawsThePassesOfThePatternAndDirection)
{
    struct Case {
        bool alongV;
        int mode;   // 0 bi-directional, 1 positive, 2 negative
        int corner; // the corner clicked (when enabled)
        int start;  // the corner the passes begin at
    };
    const std::vector<Case> cases = {
        {true, 0, 0, 0},  {true, 0, 2, 2},  {true, 1, 1, 1},  {true, 1, 3, 0},  {true, 2, 3, 3},
        {true, 2, 0, 3},  {false, 0, 1, 1}, {false, 0, 3, 3}, {false, 1, 3, 3}, {false, 1, 1, 0},
        {false, 2, 2, 2}, {false, 2, 0, 1},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.alongV ? "along V" : "along Z") + ", mode " +
                                 std::to_string(c.mode) + ", corner " + std::to_string(c.corner);
        TfrmMillingStrategy dlg;
        Show(dlg);
        QRadioButton* modes[3] = {dlg.rbZigZagDir, dlg.rbPosDir, dlg.rbNegDir};
        Choose(dlg, c.alongV ? dlg.rbAlongV : dlg.rbAlongZ, modes[c.mode], c.corner);
        ASSERT_TRUE(dlg.rbCorner[c.start]->isChecked()) << what;
        TStartCornerPicture* picture = dlg.imgStartCorner;
        const double dpr = dlg.devicePixelRatio();
        const QImage img = picture->grab().toImage();
        const COLOUR_PIXELS passes = FindColour(img, PassColour);
        ASSERT_GT(passes.count, 100 * dpr * dpr) << what;
        // Along V the passes run up the picture: a line across the area, between two passes,
        // meets each of them; a line up the area meets at most the links at the ends. Along Z
        // the other way round.
        const COLOUR_PIXELS area = FindColour(img, AreaColour, 4);
        ASSERT_GT(area.count, 1000) << what;
        const QRect a = area.box;
        const int across = PassesMet(img, QPoint(a.left(), a.bottom() - a.height() * 3 / 8), QPoint(1, 0), a.width());
        const int up = PassesMet(img, QPoint(a.left() + a.width() * 3 / 8, a.top()), QPoint(0, 1), a.height());
        EXPECT_EQ(c.alongV ? across : up, 5) << what;
        EXPECT_LE(c.alongV ? up : across, 2) << what;
        // One way: dashed moves back to the beginning of each pass; bi-directional: none.
        const int returns = FindColour(img, ReturnColour, 8).count;
        if (c.mode == 0)
            EXPECT_EQ(returns, 0) << what;
        else
            EXPECT_GT(returns, 20 * dpr) << what;
        // The passes begin nearest the checked corner.
        const COLOUR_PIXELS start = FindColour(img, StartColour, 20);
        ASSERT_GT(start.count, 10) << what;
        const QPointF mark = QRectF(start.box).center() / dpr;
        int nearest = -1;
        double best = 1e9;
        for (int i = 0; i < 4; ++i) {
            const QRect b(dlg.rbCorner[i]->mapTo(picture, QPoint(0, 0)), dlg.rbCorner[i]->size());
            const QPointF d = QRectF(b).center() - mark;
            if (std::hypot(d.x(), d.y()) < best)
                best = std::hypot(d.x(), d.y()), nearest = i;
        }
        EXPECT_EQ(nearest, c.start) << what;
        // The one-way modes leave only the corners on the side the passes begin: positive in V the
        // lower ones (min V), negative the upper ones; positive in Z the left ones (min Z),
        // negative the right ones.
        const QPointF middle = QRectF(picture->rect()).center();
        for (int i = 0; i < 4; ++i) {
            const QPointF b = QRectF(QRect(dlg.rbCorner[i]->mapTo(picture, QPoint(0, 0)), dlg.rbCorner[i]->size())).center();
            bool enabled = true;
            if (c.mode != 0) {
                const bool low = c.alongV ? b.y() > middle.y() : b.x() < middle.x();
                enabled = c.mode == 1 ? low : !low;
            }
            EXPECT_EQ(dlg.rbCorner[i]->isEnabled(), enabled) << what << ", button " << i;
        }
        dlg.reject();
    }
}
