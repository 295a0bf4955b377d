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

#include <cstring>
#include <memory>

namespace {

using C = MainCommand;


class ModifyCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/";
        SetProgramFilePath(folder + "KivoLathe");
        RegClear();
        Hooks() = DocumentHooks();
        LPJ = T_LPJ();
        AbortRequested = 0;
        std::memset(&View, 0, sizeof View);
        metric = MetricUnits;
        window = std::make_unique<TfrmMain>();
        window->SetCommandLine({});
        window->resize(800, 600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 3000));
        Drain();
        view = window->findChild<TOpenGLView*>("View");
        ASSERT_NE(view, nullptr);
        MetricUnits = true;
        UndoEnabled = 1;
    }
    void TearDown() override
    {
        window.reset();
        Hooks() = DocumentHooks();
        SetProgramFilePath("");
        RegClear();
        MetricUnits = metric;
        UndoEnabled = 0;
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
        ReplaceCurrentScan(mesh);
        InitialFaceCount = mesh->FaceCount();
        window->MarkProjectChanged();
        window->UpdateMenuState(0);
        LPJ.Changed = 0;
    }
    template <class T> T* Child(const char* name) { return window->findChild<T*>(name); }
    QImage Frame()
    {
        window->RequestRedraw();
        Drain();
        return view->ReadFrame();
    }

    QTemporaryDir dir;
    std::string folder;
    ScriptedUserInterface ui;
    std::unique_ptr<TfrmMain> window;
    TOpenGLView* view = nullptr;
    bool metric = true;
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
