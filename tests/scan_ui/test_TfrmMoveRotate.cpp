// The move, rotate and scale window driven as a user would under Xvfb: each page's Apply
// changes the scan as worked out by hand (placed coordinates read back through the placement),
// after the undo copy and followed by supports, project changed and redraw; the last values are
// stored; an entry that is not a number keeps the window open with its message and changes
// nothing; closing hands the main window back.

#include "scan/ui/TfrmMoveRotate.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/DocumentState.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "tests/scan_ui/ModifyFakeServices.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/GuiTest.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

const std::vector<std::string> ChangeCalls = {"BackupScanForUndo", "UpdateSupports", "MarkProjectChanged",
                                              "RequestRedraw"};

class MoveRotateWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegClear();
        metric = MetricUnits;
        MetricUnits = true;
        ModifyDrawing = 1;
        scan = std::make_unique<CTriangleMesh>();
        BuildCube(*scan, CVec3(-20, 5, -12), CVec3(80, 55, 8), false);
        scan->EnableCylinderBox();
        scan->UpdateTriangleList();
        scan->UpdateDerivedData();
        services.scan = scan.get();
        dlg = std::make_unique<TfrmMoveRotate>();
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void TearDown() override
    {
        dlg.reset();
        RegClear();
        MetricUnits = metric;
        ModifyDrawing = 0;
    }
    void Click(QPushButton* b, int page)
    {
        dlg->pgcPages->setCurrentIndex(page);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The placed position of cube corner i (x + 2y + 4z bits choose lo or hi).
    CVec3 Corner(int i) const { return scan->TransformPoint(scan->GetVertexPos(i)); }
    static void ExpectVec(const CVec3& a, const CVec3& b, double tol = 1e-9)
    {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
        EXPECT_NEAR(a.z, b.z, tol);
    }

    ScriptedUserInterface ui;
    ModifyFakeServices services;
    std::unique_ptr<CTriangleMesh> scan;
    std::unique_ptr<TfrmMoveRotate> dlg;
    bool metric = true;
};

TEST_F(MoveRotateWindow, ShowsTheStoredValuesAndTheScanSize)
{
    EXPECT_EQ(dlg->windowTitle(), "Move, Rotate & Scale");
    EXPECT_TRUE(dlg->windowFlags() & Qt::Tool);
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dlg->isModal());
    ASSERT_EQ(dlg->pgcPages->count(), 6);
    const char* pages[6] = {"Zero in Z", "Move", "Rotate", "Scale", "Size", "Center in XY"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dlg->pgcPages->tabText(i), pages[i]);
    EXPECT_EQ(dlg->lblHint->text(), "Hint: Press Ctrl-A to Zoom All");
    EXPECT_FALSE(dlg->rbTop->isChecked());
    EXPECT_TRUE(dlg->rbBottom->isChecked());
    EXPECT_EQ(dlg->lblMoveX->text(), "Move in X [mm]");
    EXPECT_EQ(dlg->lblSizeZ->text(), "Size in Z [mm]");
    EXPECT_EQ(dlg->edX->text(), "0");
    EXPECT_EQ(dlg->edRotY->text(), "0");
    EXPECT_EQ(dlg->edScaleZ->text(), "1");
    EXPECT_TRUE(dlg->cbScaleSame->isChecked());
    EXPECT_TRUE(dlg->cbSizeSame->isChecked());
    EXPECT_EQ(dlg->edSizeX->text(), "100");
    EXPECT_EQ(dlg->edSizeY->text(), "50");
    EXPECT_EQ(dlg->edSizeZ->text(), "20");

    // In inches: lengths converted, degrees and factors as stored.
    dlg->hide();
    MetricUnits = false;
    RegSetFloat("Move.X", 25.4);
    RegSetFloat("Rotate.X", 45.0);
    RegSetFloat("Rotate.Z", 12.345);
    RegSetFloat("Scale.Y", 0.125);
    RegSetBool("Origin.Top", true);
    RegSetBool("Origin.Bottom", false);
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    EXPECT_EQ(dlg->lblMoveY->text(), "Move in Y [\"]");
    EXPECT_EQ(dlg->edX->text(), "1");
    EXPECT_EQ(dlg->edRotX->text(), "45");
    EXPECT_EQ(dlg->edRotZ->text(), "12.35");
    EXPECT_EQ(dlg->edScaleY->text(), "0.125");
    EXPECT_EQ(dlg->edSizeX->text(), "3.937");
    EXPECT_TRUE(dlg->rbTop->isChecked());
    EXPECT_FALSE(dlg->rbBottom->isChecked());
}

// The six page titles show whole, without scroll arrows, also when the window is made as small as
// it goes.
TEST_F(MoveRotateWindow, EveryTabTitleShowsWhole)
{
    EXPECT_EQ(TabTitleFaults(dlg->pgcPages), "");
}

TEST_F(MoveRotateWindow, ZeroInZPutsTheBottomOrTheTopAtZero)
{
    // Z from -12 to 8; bottom first, with the second Apply button.
    Click(dlg->butMoveOrigin2, 0);
    EXPECT_EQ(services.calls, ChangeCalls);
    EXPECT_NEAR(services.boxMinAtBackup.z, -12.0, 1e-12);   // the copy is taken before the move
    EXPECT_NEAR(scan->GetCylBoxMin().z, 0.0, 1e-9);
    EXPECT_NEAR(scan->GetCylBoxMax().z, 20.0, 1e-9);
    ExpectVec(Corner(7), CVec3(80, 55, 20));
    EXPECT_FALSE(RegGetBool("Origin.Top", true));
    EXPECT_TRUE(RegGetBool("Origin.Bottom", false));

    dlg->rbTop->click();
    Click(dlg->butMoveOrigin, 0);
    EXPECT_NEAR(scan->GetCylBoxMin().z, -20.0, 1e-9);
    EXPECT_NEAR(scan->GetCylBoxMax().z, 0.0, 1e-9);
    ExpectVec(Corner(0), CVec3(-20, 5, -20));
    EXPECT_TRUE(RegGetBool("Origin.Top", false));
    EXPECT_FALSE(RegGetBool("Origin.Bottom", true));
}

TEST_F(MoveRotateWindow, MovesAddUpAndTheAxisButtonsMoveAlongTheirAxisOnly)
{
    Type(dlg->edX, "5");
    Type(dlg->edY, "0");
    Type(dlg->edZ, "0");
    Click(dlg->butMoveRelative, 1);
    Click(dlg->butMoveRelative, 1);
    ExpectVec(Corner(0), CVec3(-10, 5, -12));
    EXPECT_EQ(RegGetFloat("Move.X", 0), 5.0);

    services.calls.clear();
    Type(dlg->edX, "100");   // not used by the Y button
    Type(dlg->edY, "-2,5");
    QTest::mouseClick(dlg->butMoveY, Qt::LeftButton);
    EXPECT_EQ(services.calls, ChangeCalls);
    ExpectVec(Corner(0), CVec3(-10, 2.5, -12));
    EXPECT_EQ(RegGetFloat("Move.Y", 0), -2.5);
    EXPECT_EQ(RegGetFloat("Move.X", 0), 5.0);   // only the button's key is stored

    // In inches the entries are inches.
    MetricUnits = false;
    Type(dlg->edZ, "1");
    QTest::mouseClick(dlg->butMoveZ, Qt::LeftButton);
    ExpectVec(Corner(0), CVec3(-10, 2.5, -12 + 25.4));
    EXPECT_DOUBLE_EQ(RegGetFloat("Move.Z", 0), 25.4);
}

TEST_F(MoveRotateWindow, RotatesAboutTheWorldOriginXThenYThenZ)
{
    // A quarter turn about Z brings the corner (80, 5, -12) to (-5, 80, -12).
    Type(dlg->edRotX, "0");
    Type(dlg->edRotY, "0");
    Type(dlg->edRotZ, "90");
    Click(dlg->butRotate, 2);
    ExpectVec(Corner(1), CVec3(-5, 80, -12));
    EXPECT_EQ(RegGetFloat("Rotate.Z", 0), 90.0);

    // X first, then Y: (x, y, z) -> about X 90: (x, -z, y) -> about Y 90: (y', ..) worked out:
    // Rx(90) (a, b, c) = (a, -c, b); Ry(90) (a, b, c) = (c, b, -a).
    const CVec3 p = Corner(1);
    const CVec3 afterX(p.x, -p.z, p.y);
    const CVec3 afterY(afterX.z, afterX.y, -afterX.x);
    Type(dlg->edRotX, "90");
    Type(dlg->edRotY, "90");
    Type(dlg->edRotZ, "0");
    Click(dlg->butRotate, 2);
    ExpectVec(Corner(1), afterY, 1e-9);

    // The axis button uses its own entry only.
    const CVec3 q = Corner(1);
    Type(dlg->edRotX, "180");
    QTest::mouseClick(dlg->butRotX, Qt::LeftButton);
    ExpectVec(Corner(1), CVec3(q.x, -q.y, -q.z), 1e-9);
    EXPECT_EQ(RegGetFloat("Rotate.X", 0), 180.0);
    EXPECT_EQ(RegGetFloat("Rotate.Y", 0), 90.0);
}

TEST_F(MoveRotateWindow, ScaleAboutTheBoxCentreWithAndWithoutKeepScale)
{
    // Box centre (30, 30, -2); with "Keep scale" the X factor is used on every axis.
    Type(dlg->edScaleX, "2");
    EXPECT_EQ(dlg->edScaleY->text(), "2");   // typing copies into the other two
    Type(dlg->edScaleY, "3");
    Type(dlg->edScaleZ, "4");
    EXPECT_EQ(dlg->edScaleX->text(), "4");
    Type(dlg->edScaleX, "2");
    dlg->edScaleY->setText("3");   // a program change is not copied
    dlg->edScaleZ->setText("4");
    Click(dlg->butScale, 3);
    EXPECT_EQ(dlg->edScaleX->text(), "2");
    EXPECT_EQ(dlg->edScaleY->text(), "2");
    EXPECT_EQ(dlg->edScaleZ->text(), "2");
    ExpectVec(scan->GetBoxMin(), CVec3(-70, -20, -22));
    ExpectVec(scan->GetBoxMax(), CVec3(130, 80, 18));
    EXPECT_EQ(RegGetFloat("Scale.Y", 0), 2.0);
    EXPECT_TRUE(RegGetBool("Scale.Same", false));

    // Without it, each axis its own factor; a factor of 0 or less is used as 1.
    dlg->cbScaleSame->click();
    ASSERT_FALSE(dlg->cbScaleSame->isChecked());
    Type(dlg->edScaleX, "0.5");
    Type(dlg->edScaleY, "-1");
    Type(dlg->edScaleZ, "0");
    Click(dlg->butScale, 3);
    EXPECT_EQ(dlg->edScaleY->text(), "1");
    EXPECT_EQ(dlg->edScaleZ->text(), "1");
    ExpectVec(scan->GetBoxMin(), CVec3(-20, -20, -22));
    ExpectVec(scan->GetBoxMax(), CVec3(80, 80, 18));
    EXPECT_FALSE(RegGetBool("Scale.Same", true));

    // Checking "Keep scale" copies X into Y and Z.
    dlg->cbScaleSame->click();
    EXPECT_EQ(dlg->edScaleY->text(), "0.5");
    EXPECT_EQ(dlg->edScaleZ->text(), "0.5");
}

TEST_F(MoveRotateWindow, SizeWithKeepScaleFollowsTheXEntry)
{
    // 100 x 50 x 20; X typed as 50 halves every axis.
    Type(dlg->edSizeX, "50");
    EXPECT_EQ(dlg->edSizeY->text(), "25");
    EXPECT_EQ(dlg->edSizeZ->text(), "10");
    Click(dlg->butSize, 4);
    ExpectVec(scan->GetBoxMax() - scan->GetBoxMin(), CVec3(50, 25, 10));
    ExpectVec((scan->GetBoxMax() + scan->GetBoxMin()) * 0.5, CVec3(30, 30, -2));
    // The same size again changes nothing.
    Click(dlg->butSize, 4);
    ExpectVec(scan->GetBoxMax() - scan->GetBoxMin(), CVec3(50, 25, 10));

    // Each axis its own size; an entry of 0 or less keeps that axis.
    dlg->cbSizeSame->click();
    Type(dlg->edSizeX, "10");
    Type(dlg->edSizeY, "0");
    Type(dlg->edSizeZ, "40");
    EXPECT_EQ(dlg->edSizeY->text(), "0");   // no rescaling of the others without "Keep scale"
    Click(dlg->butSize, 4);
    EXPECT_EQ(dlg->edSizeY->text(), "25");
    ExpectVec(scan->GetBoxMax() - scan->GetBoxMin(), CVec3(10, 25, 40));
    EXPECT_FALSE(RegGetBool("Size.Same", true));
}

TEST_F(MoveRotateWindow, AFlatScanKeepsItsFlatAxisWhenSized)
{
    CTriangleMesh flat;
    BuildGrid(flat, CVec3(0, 0, 3), 4, 2, 10, 10);   // 40 x 20, no height
    services.scan = &flat;
    dlg->hide();
    dlg->show();
    EXPECT_EQ(dlg->edSizeZ->text(), "0");
    Type(dlg->edSizeX, "80");
    EXPECT_EQ(dlg->edSizeY->text(), "40");
    Click(dlg->butSize, 4);
    ExpectVec(flat.GetBoxMax() - flat.GetBoxMin(), CVec3(80, 40, 0));
    for (int v = 0; v < flat.VertexCount(); ++v) {
        const CVec3 p = flat.TransformPoint(flat.GetVertexPos(v));
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_NEAR(p.z, 3.0, 1e-12);
    }
}

TEST_F(MoveRotateWindow, CentreInXYPutsTheCentroidOnTheAxis)
{
    Click(dlg->butPrincipal, 5);
    EXPECT_EQ(services.calls, ChangeCalls);
    ExpectVec((scan->GetBoxMax() + scan->GetBoxMin()) * 0.5, CVec3(0, 0, -2), 1e-9);
}

TEST_F(MoveRotateWindow, AnEntryThatIsNoNumberIsRefusedAndNothingChanges)
{
    const struct { QLineEdit* edit; QPushButton* button; int page; } cases[] = {
        {dlg->edY, dlg->butMoveRelative, 1}, {dlg->edZ, dlg->butMoveZ, 1}, {dlg->edRotX, dlg->butRotate, 2},
        {dlg->edRotY, dlg->butRotY, 2},      {dlg->edScaleX, dlg->butScale, 3}, {dlg->edSizeX, dlg->butSize, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit->objectName().toStdString() + " " + c.button->text().toStdString());
        const CVec3 before = Corner(5);
        Type(c.edit, "12abc");
        ui.ExpectMessage("\"12abc\" is not a number.");
        Click(c.button, c.page);
        EXPECT_TRUE(services.calls.empty());
        ExpectVec(Corner(5), before, 0.0);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(c.edit->hasFocus() || !dlg->isActiveWindow());
        Type(c.edit, "1");
    }
    EXPECT_EQ(ui.Messages().size(), 6u);
    EXPECT_EQ(RegGetFloat("Move.Y", -7.0), -7.0);   // nothing stored
}

TEST_F(MoveRotateWindow, CloseHandsTheMainWindowBack)
{
    QTest::mouseClick(dlg->butClose, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"MarkProjectChanged", "UpdateMenuState", "RequestRedraw"}));
    EXPECT_EQ(services.menuModes, std::vector<int>{0});
    EXPECT_EQ(ModifyDrawing, 0);

    // The close box does the same, without marking the project.
    ModifyDrawing = 1;
    services.calls.clear();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    dlg->close();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"UpdateMenuState", "RequestRedraw"}));
    EXPECT_EQ(ModifyDrawing, 0);
}

// Pixels of a number field on the screen in the selection colour: a selected text shows as a
// band of it.
int SelectionPixels(QLineEdit* edit)
{
    Drain();
    return PixelsNear(ScreenShot(edit), edit->palette().color(QPalette::Active, QPalette::Highlight), 40);
}

// Ctrl+A with the focus in any number field (or on a button) zooms the view to the whole scan
// through the main window, as the window's hint says, and the field's text is not selected.
TEST_F(MoveRotateWindow, CtrlAZoomsAllFromANumberField)
{
    EXPECT_EQ(dlg->lblHint->text(), "Hint: Press Ctrl-A to Zoom All");
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    // The cube from (-20, 5, -12) to (80, 55, 8): its farthest edge from the Z axis lies at
    // (80, 55), so Zoom All fits the box of that radius about the axis, from Z -12 to 8.
    const double r = std::sqrt(80.0 * 80.0 + 55.0 * 55.0);
    struct Case {
        const char* name;
        int page;
        QLineEdit* edit;
    };
    for (const Case& c : {Case{"edX", 1, dlg->edX}, Case{"edZ", 1, dlg->edZ}, Case{"edRotY", 2, dlg->edRotY},
                          Case{"edScaleX", 3, dlg->edScaleX}, Case{"edSizeZ", 4, dlg->edSizeZ}}) {
        SCOPED_TRACE(c.name);
        dlg->pgcPages->setCurrentIndex(c.page);
        c.edit->setFocus();
        ASSERT_TRUE(WaitFor([&] { return c.edit->hasFocus(); }, 3000));
        const QString text = c.edit->text();
        ASSERT_FALSE(text.isEmpty());
        // The selection colour is seen on the screen when the text is selected ...
        c.edit->selectAll();
        ASSERT_GT(SelectionPixels(c.edit), 20);
        c.edit->deselect();
        c.edit->setCursorPosition(0);
        ASSERT_EQ(SelectionPixels(c.edit), 0);
        services.calls.clear();
        QTest::keyClick(c.edit, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(services.calls, (std::vector<std::string>{"ZoomToBox", "RequestRedraw"}));
        ExpectVec(services.zoomMin, CVec3(-r, -r, -12), 1e-6);
        ExpectVec(services.zoomMax, CVec3(r, r, 8), 1e-6);
        // ... and not after Ctrl+A: the field keeps its text, unselected, and the focus.
        EXPECT_FALSE(c.edit->hasSelectedText());
        EXPECT_EQ(c.edit->text(), text);
        EXPECT_TRUE(c.edit->hasFocus());
        EXPECT_EQ(SelectionPixels(c.edit), 0);
        // The field still takes what is typed.
        QTest::keyClick(c.edit, Qt::Key_End);
        QTest::keyClick(c.edit, Qt::Key_5);
        EXPECT_EQ(c.edit->text(), text + "5");
        c.edit->setText(text);
    }
    // The same with the focus on a button; nothing is changed or stored.
    dlg->butClose->setFocus();
    services.calls.clear();
    QTest::keyClick(dlg->butClose, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(services.calls, (std::vector<std::string>{"ZoomToBox", "RequestRedraw"}));
    EXPECT_TRUE(dlg->isVisible());
    // Without a scan there is nothing to fit.
    services.scan = nullptr;
    services.calls.clear();
    dlg->edX->setFocus();
    QTest::keyClick(dlg->edX, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(services.calls.empty());
    EXPECT_FALSE(dlg->edX->hasSelectedText());
    EXPECT_TRUE(ui.Messages().empty());
}

} // namespace
