// The view-settings dialog driven as a user would: the view record's switches and lengths in
// display units, OK storing them, an invalid entry keeping the dialog open with its message and
// the record untouched, Cancel changing nothing, and the run-time state of the view never taken
// from the dialog's copy.

#include "app/TfrmViewSettings.h"

#include "appstate/VIEW.h"
#include "core/Units.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/GuiTest.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class ViewSettingsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_metric = MetricUnits;
        std::memcpy(&m_view, &View, sizeof(VIEW));
        std::memset(&View, 0, sizeof View);
        SetViewDefaults();
        std::strcpy(View.GlVersion, "1.4 (Mesa test)");
        std::strcpy(View.GluVersion, "1.3");
        View.GridMajor = 100.0;
        View.GridMinor = 12.5;
        View.AxisLength = 50.0f;
        View.ShowGrid = 1;
        View.ShowAxis = 0;
        View.ShowBoundingCylinder = 1;
        View.ShowRawstock = 0;
        View.ShowStopDiameter = 1;
        View.FastRendering = 1;
        View.DynamicRendering = 1;
        View.ShadeModel = VIEW_SMOOTH;
        MetricUnits = true;
    }
    void TearDown() override
    {
        MetricUnits = m_metric;
        std::memcpy(&View, &m_view, sizeof(VIEW));
    }
    void Show()
    {
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    // A check box is hit on its mark and text, not across the whole width of its cell.
    static void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    static std::vector<unsigned char> ViewBytes()
    {
        std::vector<unsigned char> b(sizeof(VIEW));
        std::memcpy(b.data(), &View, sizeof(VIEW));
        return b;
    }

    ScriptedUserInterface ui;
    TfrmViewSettings dlg;

private:
    bool m_metric = true;
    VIEW m_view{};
};

} // namespace

TEST_F(ViewSettingsDialog, ShowsTheRecordInMillimetresAndInches)
{
    Show();
    EXPECT_EQ(dlg.windowTitle(), "View settings");
    EXPECT_EQ(dlg.lblMajor->text(), "Major line every [mm]");
    EXPECT_EQ(dlg.lblMinor->text(), "Minor line every [mm]");
    EXPECT_EQ(dlg.lblAxisLength->text(), "Axis length [mm]");
    EXPECT_EQ(dlg.edMajor->text(), "100");
    EXPECT_EQ(dlg.edMinor->text(), "12.5");
    EXPECT_EQ(dlg.edAxisLength->text(), "50");
    EXPECT_TRUE(dlg.cbShowGrid->isChecked());
    EXPECT_FALSE(dlg.cbShowAxis->isChecked());
    EXPECT_TRUE(dlg.cbBoundingCylinder->isChecked());
    EXPECT_FALSE(dlg.cbRawstock->isChecked());
    EXPECT_TRUE(dlg.cbStopDiameter->isChecked());
    EXPECT_TRUE(dlg.cbVertexMode->isChecked());
    EXPECT_TRUE(dlg.cbDynamic->isChecked());
    EXPECT_TRUE(dlg.cbDynamic->isEnabled());
    EXPECT_EQ(dlg.lblGlVersion->text(), "OpenGL version: 1.4 (Mesa test)");
    EXPECT_EQ(dlg.lblGluVersion->text(), "Glu version: 1.3");
    EXPECT_TRUE(dlg.rbGouraud->isChecked());
    EXPECT_FALSE(dlg.rbGouraud->isVisible());
    EXPECT_FALSE(dlg.rbFlat->isVisible());
    dlg.reject();

    MetricUnits = false;
    Show();
    EXPECT_EQ(dlg.lblMajor->text(), "Major line every [\"]");
    EXPECT_EQ(dlg.lblAxisLength->text(), "Axis length [\"]");
    EXPECT_EQ(dlg.edMajor->text(), "3.937");  // 100 / 25.4 = 3.93700...
    EXPECT_EQ(dlg.edMinor->text(), "0.4921"); // 12.5 / 25.4 = 0.49212...
    EXPECT_EQ(dlg.edAxisLength->text(), "1.9685");
    Type(dlg.edMajor, "4");
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(+View.GridMajor, 101.6);
    // Entries left as shown keep their values exactly, not their rounded inch texts.
    EXPECT_EQ(+View.GridMinor, 12.5);
    EXPECT_EQ(+View.AxisLength, 50.0f);
    EXPECT_EQ(dlg.GlyphRebuilds(), 0);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ViewSettingsDialog, OkStoresTheControls)
{
    Show();
    Click(dlg.cbShowGrid);
    Click(dlg.cbShowAxis);
    Click(dlg.cbBoundingCylinder);
    Click(dlg.cbRawstock);
    Click(dlg.cbStopDiameter);
    Type(dlg.edMajor, "50");
    Type(dlg.edMinor, "2,5");
    Type(dlg.edAxisLength, "80");
    // Unchecking fast rendering disables dynamic rendering at once; it is stored off whatever its mark.
    Click(dlg.cbVertexMode);
    EXPECT_FALSE(dlg.cbDynamic->isEnabled());
    EXPECT_TRUE(dlg.cbDynamic->isChecked());
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);

    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(+View.ShowGrid, 0);
    EXPECT_EQ(+View.ShowAxis, 1);
    EXPECT_EQ(+View.ShowBoundingCylinder, 0);
    EXPECT_EQ(+View.ShowRawstock, 1);
    EXPECT_EQ(+View.ShowStopDiameter, 0);
    EXPECT_EQ(+View.GridMajor, 50.0);
    EXPECT_EQ(+View.GridMinor, 2.5);
    EXPECT_EQ(+View.AxisLength, 80.0f);
    EXPECT_EQ(+View.FastRendering, 0);
    EXPECT_EQ(+View.DynamicRendering, 0);
    EXPECT_EQ(+View.ShadeModel, VIEW_SMOOTH);
    EXPECT_EQ(dlg.GlyphRebuilds(), 1); // the axis length changed

    // Unchanged entries: nothing changes and the glyph is not built again.
    const auto before = ViewBytes();
    Show();
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    EXPECT_TRUE(ViewBytes() == before);
    EXPECT_EQ(dlg.GlyphRebuilds(), 1);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ViewSettingsDialog, InvalidEntryKeepsTheDialogOpenWithItsMessageAndStoresNothing)
{
    struct Case {
        int field; // 0 major, 1 minor, 2 axis
        const char* text;
        const char* message;
    } cases[] = {
        {0, "0", "Major must be >0"},   {0, "-5", "Major must be >0"},  {0, "abc", "Major must be >0"},
        {0, "inf", "Major must be >0"}, {1, "0", "Minor must be >0"},   {1, "-0,1", "Minor must be >0"},
        {2, "0", "Axis length must be >0"}, {2, "x", "Axis length must be >0"},
        {2, "1e300", "Axis length must be >0"}, // beyond the record's float
    };
    for (const Case& c : cases) {
        const auto before = ViewBytes();
        Show();
        Click(dlg.cbShowGrid); // a flag changed as well
        Click(dlg.cbShowAxis);
        QLineEdit* edits[] = {dlg.edMajor, dlg.edMinor, dlg.edAxisLength};
        Type(edits[c.field], c.text);
        ui.ExpectMessage(c.message);
        QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
        EXPECT_EQ(ui.LastMessage(), c.message) << c.text;
        EXPECT_TRUE(dlg.isVisible()) << c.text;
        EXPECT_TRUE(ViewBytes() == before) << c.text;
        // Put right, OK goes through.
        Type(edits[c.field], "7");
        QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible()) << c.text;
        EXPECT_NE(+View.ShowGrid, before[offsetof(VIEW, ShowGrid)]);
        std::memcpy(&View, before.data(), sizeof(VIEW)); // the next case from the same record
    }
}

TEST_F(ViewSettingsDialog, CancelChangesNothingAndOkKeepsTheRunTimeState)
{
    const auto before = ViewBytes();
    Show();
    Click(dlg.cbShowGrid);
    Click(dlg.cbVertexMode);
    Type(dlg.edMajor, "3");
    Type(dlg.edAxisLength, "9");
    QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(ViewBytes() == before);
    EXPECT_EQ(dlg.GlyphRebuilds(), 0);

    // While the dialog is open the view goes on: its run-time state is not put back by OK.
    Show();
    View.PickingEnabled = 0;
    View.LastMouseX = 321;
    View.Viewport[2] = 640;
    View.GlReady = 1;
    View.Camera.Fov = 33.0; // a camera field: the copy taken at showing wins
    QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
    EXPECT_EQ(+View.PickingEnabled, 0);
    EXPECT_EQ(+View.LastMouseX, 321);
    EXPECT_EQ(+View.Viewport[2], 640);
    EXPECT_EQ(+View.GlReady, 1);
    VIEW original;
    std::memcpy(&original, before.data(), sizeof(VIEW));
    EXPECT_EQ(+View.Camera.Fov, +original.Camera.Fov);
}

TEST_F(ViewSettingsDialog, EveryTabTitleShowsWhole)
{
    Show();
    EXPECT_NEAR(dlg.devicePixelRatio(), ScaleOfTheRun(), 1e-9);
    EXPECT_EQ(dlg.pcViewSettings->count(), 4);
    EXPECT_EQ(TabTitleFaults(dlg.pcViewSettings), "");
    dlg.reject();
}
