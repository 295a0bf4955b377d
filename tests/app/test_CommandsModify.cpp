// Modify › "Smooth...", "Crop..." and "Move, rotate & Scale..." driven through the main window
// under Xvfb: the modeless windows put the main window into its modify state until they close,
// their changes are undoable, the crop planes reach the view's drawing (read back from the frame
// buffer), and the smooth dialog keeps or drops the undo copy by its answer.

#include "app/CommandsModify.h"
#include "app/Document.h"
#include "app/MenuState.h"
#include "app/SceneDrawing.h"
#include "app/TOpenGLView.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"
#include "appstate/Camera.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "scan/ui/Cropform.h"
#include "scan/ui/TfrmMoveRotate.h"
#include "scan/ui/TfrmSmooth.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/GuiTest.h"
#include "tests/app/MainWindowTest.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

using C = MainCommand;


class ModifyCommands : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        view = window->findChild<TOpenGLView*>("View");
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        CropPreview = false;
    }
    // A closed cylinder of radius 20 from Z = 0 to 40 as the current scan, or a sphere of
    // radius 20 about (0, 0, 20).
    void LoadCylinder(bool sphere = false)
    {
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        if (sphere)
            BuildSphere(*mesh, CVec3(0, 0, 20), 20.0, 32, 16);
        else
            BuildCylinder(*mesh, 20.0, 0.0, 40.0, 32, 4, true);
        MakeCurrentScan(mesh);
    }
    template <class T> T* Child(const char* name) { return window->findChild<T*>(name); }
    QImage Frame()
    {
        window->RequestRedraw();
        Drain();
        return view->ReadFrame();
    }

    TOpenGLView* view = nullptr;
};

TEST_F(ModifyCommands, TheCommandsAreOfferedWithAScan)
{
    for (C c : {C::ModifySmooth, C::ModifyCrop, C::ModifyMove}) {
        ASSERT_NE(window->CommandAction(c), nullptr);
        EXPECT_TRUE(window->CommandAction(c)->isVisible());
        EXPECT_FALSE(window->CommandAction(c)->isEnabled());   // no scan yet
    }
    EXPECT_EQ(ShownCaption(window->CommandAction(C::ModifySmooth)->text()), "Smooth...");
    EXPECT_EQ(ShownCaption(window->CommandAction(C::ModifyCrop)->text()), "Crop...");
    LoadCylinder();
    for (C c : {C::ModifySmooth, C::ModifyCrop, C::ModifyMove}) EXPECT_TRUE(window->CommandAction(c)->isEnabled());
    EXPECT_TRUE(window->ButtonAction(MainButton::bMoveRotate)->isVisible());
    EXPECT_TRUE(window->ButtonAction(MainButton::bMoveRotate)->isEnabled());
}

TEST_F(ModifyCommands, MoveRotateHoldsTheWindowUntilItClosesAndItsChangesUndo)
{
    LoadCylinder();
    ASSERT_TRUE(window->RunButton(MainButton::bMoveRotate));
    auto* dlg = Child<TfrmMoveRotate>("frmMoveRotate");
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(window->MenuMode(), 2);
    EXPECT_EQ(ModifyDrawing, 1);
    EXPECT_FALSE(window->CommandAction(C::ModifySmooth)->isEnabled());   // only the view works now
    EXPECT_TRUE(window->CommandAction(C::ViewZoomAll)->isEnabled());

    dlg->pgcPages->setCurrentIndex(1);
    dlg->edX->setText("5");
    dlg->edY->setText("0");
    dlg->edZ->setText("-10");
    dlg->butMoveRelative->click();
    EXPECT_NEAR(CurrentScan->GetBoxMin().z, -10.0, 1e-9);
    EXPECT_NEAR(CurrentScan->GetBoxMax().x, 25.0, 1e-9);
    EXPECT_TRUE(HasUndoBackup());
    EXPECT_EQ(LPJ.Changed, 1);

    dlg->butClose->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(window->MenuMode(), 0);
    EXPECT_EQ(ModifyDrawing, 0);
    ASSERT_TRUE(window->RunCommand(C::ModifyUndo));
    EXPECT_NEAR(CurrentScan->GetBoxMin().z, 0.0, 1e-9);
    EXPECT_NEAR(CurrentScan->GetBoxMax().x, 20.0, 1e-9);

    // The menu item opens the same window again.
    ASSERT_TRUE(window->RunCommand(C::ModifyMove));
    EXPECT_EQ(Child<TfrmMoveRotate>("frmMoveRotate"), dlg);
    EXPECT_TRUE(dlg->isVisible());
    dlg->close();
    EXPECT_EQ(window->MenuMode(), 0);
}

namespace {

// Pixels of a frame that differ from its top-left corner (the background): how many, and their
// mean column and row.
struct Coverage {
    int count = 0;
    double x = 0, y = 0;
};
Coverage Covered(const QImage& img)
{
    Coverage c;
    const QRgb bg = img.pixel(0, 0);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != bg) {
                ++c.count;
                c.x += x;
                c.y += y;
            }
    if (c.count > 0) {
        c.x /= c.count;
        c.y /= c.count;
    }
    return c;
}

} // namespace

// The Move window says "Press Ctrl-A to Zoom All": with the focus in one of its number fields,
// Ctrl+A fits the view to the scan as View › Zoom All does, once, and leaves the field's text.
TEST_F(ModifyCommands, CtrlAInTheMoveWindowZoomsAll)
{
    LoadCylinder(); // radius 20, Z from 0 to 40
    // A view from aside and far away: the scan small and off the middle.
    View.Camera.Eye = CVec3(400, -300, 260);
    View.Camera.Target = CVec3(60, 40, 0);
    View.Camera.Up = CVec3(0, 0, 1);
    View.Camera.Fov = 30;
    View.Camera.Near = 10;
    View.Camera.Far = 5000;
    SetProjection(1);
    const Coverage before = Covered(Frame());

    ASSERT_TRUE(window->RunButton(MainButton::bMoveRotate));
    auto* dlg = Child<TfrmMoveRotate>("frmMoveRotate");
    ASSERT_NE(dlg, nullptr);
    dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    dlg->pgcPages->setCurrentIndex(1);
    dlg->edY->setText("12.5");
    dlg->edY->setFocus();
    ASSERT_TRUE(WaitFor([&] { return dlg->edY->hasFocus(); }, 3000));
    // Earlier tests in this process may have filled the view history, where a further view
    // replaces the oldest and the count stays; start it empty so one zoom shows as one more.
    // The view's sizing as the window came up pushes its view when it settles; let it settle
    // first (on a loaded machine, or while a window manager frames the window, it may not have).
    ASSERT_TRUE(WaitFor([] { return View.Resizing == 0; }));
    ClearViewHistory();
    const int pushed = ViewHistoryCount();
    QTest::keyClick(dlg->edY, Qt::Key_A, Qt::ControlModifier);
    Drain();

    // Zoom All by hand: the box (-20, -20, 0)-(20, 20, 40), centre (0, 0, 20), half diagonal
    // 20 * sqrt(3); field of view 5 degrees; the eye at the distance that fits the half diagonal,
    // in the direction it looked from before.
    const double r = 20.0 * std::sqrt(3.0);
    const double dist = r / std::tan(2.5 * 3.14159265358979323846 / 180.0);
    const CVec3 centre(0, 0, 20);
    const CVec3 from = CVec3(400, -300, 260) + (centre - CVec3(60, 40, 0));
    const CVec3 dir = (from - centre) / (from - centre).Length();
    const CVec3 eye = centre + dir * dist;
    EXPECT_NEAR(View.Camera.Fov, 5.0, 1e-12);
    EXPECT_NEAR((View.Camera.Target - centre).Length(), 0.0, 1e-9);
    EXPECT_NEAR((View.Camera.Eye - eye).Length(), 0.0, 1e-6);
    EXPECT_NEAR(View.Camera.Near, dist - 5 * r, 1e-6);
    EXPECT_NEAR(View.Camera.Far, dist + 5 * r, 1e-6);
    EXPECT_EQ(ViewHistoryCount(), pushed + 1); // zoomed once, not by two commands
    // The field keeps its text, unselected, and the window stays open with the focus there.
    EXPECT_EQ(dlg->edY->text(), "12.5");
    EXPECT_FALSE(dlg->edY->hasSelectedText());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->edY->hasFocus());
    EXPECT_EQ(window->MenuMode(), 2);

    // On the screen the scan now fills the middle of the view.
    const Coverage after = Covered(Frame());
    const QSize size = view->ReadFrame().size();
    EXPECT_GT(after.count, 3 * before.count);
    EXPECT_GT(after.count, size.width() * size.height() / 20);
    EXPECT_NEAR(after.x, size.width() / 2.0, size.width() / 10.0);
    EXPECT_NEAR(after.y, size.height() / 2.0, size.height() / 10.0);
    dlg->close();
}

TEST_F(ModifyCommands, CropShowsItsPlanesInTheViewAndCutsOnOk)
{
    // A sphere: the discs have its largest radius, so they stand out of it above and below
    // the equator.
    LoadCylinder(true);
    // The sphere seen from above at an angle, so the planes are not edge-on; the planes in a
    // strong yellow, half transparent.
    ViewIso();
    window->ZoomToBox(CurrentScan->GetBoxMin(), CurrentScan->GetBoxMax());
    const double yellow[4] = {1.0, 1.0, 0.0, 0.5};
    std::memcpy(View.RawstockColor, yellow, sizeof yellow);
    ModifyDrawing = 1;
    const QImage plain = Frame();
    ModifyDrawing = 0;

    ASSERT_TRUE(window->RunCommand(C::ModifyCrop));
    auto* dlg = Child<TfrmCrop>("frmCrop");
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(window->MenuMode(), 2);
    dlg->tbMinZ->setValue(2500);   // 10
    dlg->tbMaxZ->setValue(7500);   // 30
    const SCENE_CONTENT c = CurrentSceneContent();
    EXPECT_EQ(c.scan, CurrentScan);
    EXPECT_TRUE(c.modifyDrawing);
    EXPECT_TRUE(c.cropPreview);
    EXPECT_DOUBLE_EQ(c.cropMinZ, 10.0);
    EXPECT_DOUBLE_EQ(c.cropMaxZ, 30.0);

    // The translucent discs change what the view shows over the scan.
    const QImage withPlanes = Frame();
    ASSERT_EQ(withPlanes.size(), plain.size());
    int changed = 0;
    for (int y = 0; y < plain.height(); y += 2)
        for (int x = 0; x < plain.width(); x += 2)
            if (plain.pixel(x, y) != withPlanes.pixel(x, y)) ++changed;
    EXPECT_GT(changed, 100);

    const int faces = CurrentScan->FaceCount();
    dlg->butOK->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(window->MenuMode(), 0);
    EXPECT_EQ(ModifyDrawing, 0);
    EXPECT_FALSE(CurrentSceneContent().cropPreview);
    EXPECT_NEAR(CurrentScan->GetBoxMin().z, 10.0, 1e-9);
    EXPECT_NEAR(CurrentScan->GetBoxMax().z, 30.0, 1e-9);
    EXPECT_EQ(LPJ.Changed, 1);
    ASSERT_TRUE(window->RunCommand(C::ModifyUndo));
    EXPECT_EQ(CurrentScan->FaceCount(), faces);
}

TEST_F(ModifyCommands, SmoothKeepsTheUndoCopyOnOkAndDropsItOnCancel)
{
    LoadCylinder();
    auto answer = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto* dlg = qobject_cast<TfrmSmooth*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->edSmooth->setText("100");
            (ok ? dlg->butOK : dlg->butCancel)->click();
        });
    };
    const CVec3 before = CurrentScan->GetVertexPos(40);
    answer(false);
    ASSERT_TRUE(window->RunCommand(C::ModifySmooth));
    EXPECT_FALSE(HasUndoBackup());
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_EQ(window->MenuMode(), 0);
    EXPECT_EQ(CurrentScan->GetVertexPos(40).x, before.x);

    const int faces = CurrentScan->FaceCount();
    answer(true);
    ASSERT_TRUE(window->RunCommand(C::ModifySmooth));
    EXPECT_TRUE(HasUndoBackup());
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_EQ(window->MenuMode(), 0);
    EXPECT_EQ(CurrentScan->FaceCount(), faces);
    EXPECT_EQ(View.PickingEnabled, 1);
    EXPECT_DOUBLE_EQ(RegGetFloat("Smooth.Factor", -1), 0.0);
}

} // namespace
