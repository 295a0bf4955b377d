// Machining › Tool... and Strategy... and their buttons bTool and bMS on the real main window:
// the dialogs run modally, OK marks the project changed and stores the record, Cancel changes
// nothing, and the strategy needs a scan.

#include "app/CommandsMachining.h"

#include "app/Document.h"
#include "appstate/DocumentState.h"
#include "app/TfrmMain.h"
#include "appstate/VIEW.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "lathe/Cnc.h"
#include "lathe/LatheMillingStrategy.h"
#include "lathe/ui/Lathetoolsetup.h"
#include "lathe/ui/TfrmMillingStrategy.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

class MachiningCommands : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFolderTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
        MetricUnits = true; // after start-up, which takes the units from the settings
    }
    void LoadCube()
    {
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        BuildCube(*mesh, CVec3(-10, -10, 0), CVec3(10, 10, 40));
        ReplaceCurrentScan(mesh);
        InitialFaceCount = mesh->FaceCount();
        window->MarkProjectChanged();
        window->UpdateMenuState(0);
    }
    // Runs `act` on the modal dialog of type D as soon as it is shown.
    template <class D>
    void Answer(std::function<void(D&)> act)
    {
        QTimer::singleShot(0, [act] {
            auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            act(*dlg);
        });
    }
};

} // namespace

TEST_F(MachiningCommands, ToolCommandStoresOnOkAndChangesNothingOnCancel)
{
    QAction* tool = window->CommandAction(MainCommand::MachTool);
    ASSERT_TRUE(tool->isVisible());
    EXPECT_TRUE(window->ButtonAction(MainButton::bTool)->isVisible());
    LoadCube();
    LPJ.Changed = 0;
    const Cnc before = CncRecord;

    Answer<TfrmTool>([](TfrmTool& d) {
        d.edShape[0]->setText("16");
        d.butCancel->click();
    });
    EXPECT_TRUE(window->RunCommand(MainCommand::MachTool));
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_EQ(std::memcmp(static_cast<const PARM*>(&CncRecord), static_cast<const PARM*>(&before), sizeof(PARM)), 0);

    Answer<TfrmTool>([](TfrmTool& d) {
        d.edShape[0]->setText("16");
        d.butOK->click();
    });
    EXPECT_TRUE(window->RunButton(MainButton::bTool));
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_EQ(+CncRecord.toolRadius, 8.0);
    EXPECT_EQ(window->MenuMode(), 0);

    // An invalid entry keeps the dialog open; the command ends only when it is closed.
    LPJ.Changed = 0;
    ui.ExpectMessage("Error in Ball-end tool definition!");
    Answer<TfrmTool>([](TfrmTool& d) {
        d.edShape[0]->setText("0");
        d.butOK->click();
        EXPECT_TRUE(d.isVisible());
        d.butCancel->click();
    });
    EXPECT_TRUE(window->RunCommand(MainCommand::MachTool));
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_EQ(+CncRecord.toolRadius, 8.0);
}

TEST_F(MachiningCommands, StrategyCommandNeedsAScan)
{
    QAction* ms = window->CommandAction(MainCommand::MachStrategy);
    ASSERT_TRUE(ms->isVisible());
    EXPECT_FALSE(ms->isEnabled());
    EXPECT_FALSE(window->RunCommand(MainCommand::MachStrategy));
    LoadCube();
    ASSERT_TRUE(ms->isEnabled());
    LPJ.Changed = 0;

    Answer<TfrmMillingStrategy>([](TfrmMillingStrategy& d) {
        d.edStepAcross->setText("2");
        d.butCancel->click();
    });
    EXPECT_TRUE(window->RunButton(MainButton::bMS));
    EXPECT_EQ(LPJ.Changed, 0);
    EXPECT_EQ(+Strategy.stepAcross, 5.0);

    Answer<TfrmMillingStrategy>([](TfrmMillingStrategy& d) {
        d.edStepAcross->setText("2");
        d.butOK->click();
    });
    EXPECT_TRUE(window->RunCommand(MainCommand::MachStrategy));
    EXPECT_EQ(LPJ.Changed, 1);
    EXPECT_EQ(+Strategy.stepAcross, 2.0);
    EXPECT_EQ(window->MenuMode(), 0);
}
