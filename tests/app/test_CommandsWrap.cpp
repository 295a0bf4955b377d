// File › "Wrap Relief on a cylinder..." in the real main window: a changed project is offered for
// saving first (Cancel shows no dialog), the dialog imports and wraps a relief that becomes the
// document's scan with its face count as the base of the decimation, and a dialog left without a
// wrap leaves no scan and an unchanged project.
#include "app/Document.h"
#include "app/MenuState.h"
#include "app/TfrmMain.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "scan/Stl.h"
#include "scan/ui/TfrmWrap.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

class WrapCommand : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFolderTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        MetricUnits = true; // entries in millimetres (start-up read the setting)
        // A plate 60 mm long in X, 20 mm wide, heights 1 to 4.
        CTriangleMesh plate;
        BuildHeightField(plate, CVec3(0, 0, 0), 12, 4, 5.0, 5.0,
                         [](double x, double y) { return 1.0 + x / 20.0 + 0.0 * y; });
        plateFaces = plate.FaceCount();
        stl = folder + "plate.stl";
        ASSERT_EQ(SaveStlBinaryFile(stl, &plate), 0);
    }
    // Runs `inside` on the modal wrap dialog once it is up, then closes it with "Close".
    void AnswerDialog(std::function<void(TfrmWrap&)> inside)
    {
        QTimer::singleShot(0, [this, inside] {
            auto* dlg = qobject_cast<TfrmWrap*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            seenMode = window->MenuMode();
            inside(*dlg);
            dlg->butClose->click();
        });
    }

    std::string stl;
    int plateFaces = 0;
    int seenMode = -1;
};

} // namespace

TEST_F(WrapCommand, ImportsAndWrapsAReliefAsTheNewScan)
{
    QAction* wrap = window->CommandAction(MainCommand::FileWrap);
    ASSERT_NE(wrap, nullptr);
    EXPECT_TRUE(wrap->isVisible());
    EXPECT_TRUE(wrap->isEnabled());
    EXPECT_EQ(ShownCaption(wrap->text()), "Wrap Relief on a cylinder...");

    ui.ExpectFile(stl, 5);
    AnswerDialog([](TfrmWrap& dlg) {
        dlg.butImport->click();
        dlg.edD->setText("40");
        dlg.butWrap->click();
    });
    EXPECT_TRUE(window->RunCommand(MainCommand::FileWrap));
    EXPECT_EQ(seenMode, 1);
    EXPECT_EQ(window->MenuMode(), 0);
    ASSERT_NE(CurrentScan, nullptr);
    EXPECT_EQ(CurrentScan->FaceCount(), plateFaces);
    EXPECT_EQ(InitialFaceCount, plateFaces);
    EXPECT_EQ(CurrentScan->m_FileName, "plate.stl");
    EXPECT_EQ(LPJ.Changed, 1);
    // Every vertex on the cylinder of radius 20 + height above the lowest point, y along Z.
    for (int i = 0; i < CurrentScan->VertexCount(); ++i) {
        const CVec3 q = CurrentScan->GetVertexPos(i);
        double a = std::atan2(q.y, q.x);
        if (a < 0)
            a += 2.0 * 3.14159265358979323846;
        const double x = a * 20.0;
        ASSERT_NEAR(std::hypot(q.x, q.y), 20.0 + x / 20.0, 1e-4) << i;
        ASSERT_GE(q.z, -1e-6);
        ASSERT_LE(q.z, 20.0 + 1e-6);
    }
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(WrapCommand, AChangedProjectIsOfferedForSavingAndCloseWithoutAWrapLeavesNoScan)
{
    auto* mesh = new CTriangleMesh;
    mesh->EnableCylinderBox();
    BuildCube(*mesh, CVec3(-10, -10, 0), CVec3(10, 10, 40));
    ReplaceCurrentScan(mesh);
    window->MarkProjectChanged();
    window->UpdateMenuState(0);
    ASSERT_EQ(LPJ.Changed, 1);

    // Cancel: no dialog, the scan stays.
    ui.ExpectMessage("Save Lathe project changes first?", mrCancel);
    EXPECT_TRUE(window->RunCommand(MainCommand::FileWrap));
    EXPECT_EQ(CurrentScan, mesh);
    EXPECT_EQ(LPJ.Changed, 1);

    // No: the dialog imports the relief; closed without a wrap, nothing is left to save.
    ui.ExpectMessage("Save Lathe project changes first?", mrNo);
    ui.ExpectFile(stl, 2);
    AnswerDialog([](TfrmWrap& dlg) { dlg.butImport->click(); });
    EXPECT_TRUE(window->RunCommand(MainCommand::FileWrap));
    EXPECT_EQ(CurrentScan, nullptr);
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_EQ(window->MenuMode(), 0);
}
