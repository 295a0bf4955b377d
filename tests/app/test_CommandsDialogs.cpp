// The dialogs reached from the main window: Options › Settings... takes the undo setting over
// (switching it off drops the undo copy), View › Settings..., "Change Colors" gives the scan the
// scan colour, "Show Properties of scan" only with a scan, Help › About.

#include "app/CommandsDialogs.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/Camera.h"
#include "app/Document.h"
#include "app/SceneDrawing.h"
#include "app/TOpenGLView.h"
#include "app/TfrmAboutBox.h"
#include "app/TfrmColors.h"
#include "app/TfrmMain.h"
#include "app/Propertiesform.h"
#include "app/TfrmSettings.h"
#include "app/TfrmViewSettings.h"
#include "appstate/VIEW.h"
#include "core/Diverse.h"
#include "core/Reg.h"
#include "core/Units.h"
#include "tests/app/MainWindowTest.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/GuiTest.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using C = MainCommand;
using B = MainButton;

class DialogCommands : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ProgramFolderTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(OpenWindow());
    }
    void LoadCube()
    {
        auto* mesh = new CTriangleMesh;
        mesh->EnableCylinderBox();
        BuildCube(*mesh, CVec3(-10, -10, 0), CVec3(10, 10, 40));
        ReplaceCurrentScan(mesh);
        window->MarkProjectChanged();
        window->UpdateMenuState(0);
    }
    // Answers the next modal dialog of type T from the event loop.
    template <class T>
    void Answer(std::function<void(T*)> act)
    {
        QTimer::singleShot(0, [act] {
            auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            act(dlg);
        });
    }
};

} // namespace

TEST_F(DialogCommands, AreOfferedByTheWindow)
{
    for (C c : {C::OptionsSettings, C::ViewSettings, C::HelpAbout})
        EXPECT_TRUE(window->CommandAction(c)->isVisible()) << static_cast<int>(c);
    for (B b : {B::bColors, B::bProperties})
        EXPECT_TRUE(window->ButtonAction(b)->isVisible()) << static_cast<int>(b);
    ASSERT_NE(SettingsDialog(*window), nullptr);
    ASSERT_NE(ViewSettingsDialog(*window), nullptr);
    ASSERT_NE(ColorsDialog(*window), nullptr);
    ASSERT_NE(PropertiesDialog(*window), nullptr);
    ASSERT_NE(AboutBox(*window), nullptr);

    bool about = false;
    Answer<TfrmAboutBox>([&](TfrmAboutBox* box) {
        about = true;
        box->butOK->click();
    });
    EXPECT_TRUE(window->RunCommand(C::HelpAbout));
    EXPECT_TRUE(about);
}

TEST_F(DialogCommands, SwitchingUndoOffDropsTheUndoCopy)
{
    RegSet(RegKeys::Undo, true);
    UndoEnabled = 1;
    LoadCube();
    window->BackupScanForUndo();
    ASSERT_NE(UndoScan, nullptr);

    // Cancel: the setting stays on, the copy too.
    Answer<TfrmSettings>([](TfrmSettings* dlg) {
        dlg->cbUndo->setChecked(false);
        dlg->butCancel->click();
    });
    EXPECT_TRUE(window->RunCommand(C::OptionsSettings));
    EXPECT_NE(UndoScan, nullptr);
    EXPECT_EQ(UndoEnabled, 1);

    Answer<TfrmSettings>([](TfrmSettings* dlg) {
        dlg->cbUndo->setChecked(false);
        dlg->butOK->click();
    });
    EXPECT_TRUE(window->RunCommand(C::OptionsSettings));
    EXPECT_EQ(UndoScan, nullptr);
    EXPECT_EQ(UndoEnabled, 0);
    EXPECT_FALSE(RegGet(RegKeys::Undo));
    EXPECT_EQ(window->MenuMode(), 0);

    // On again: nothing old comes back, the next backup is kept.
    Answer<TfrmSettings>([](TfrmSettings* dlg) {
        dlg->cbUndo->setChecked(true);
        dlg->butOK->click();
    });
    window->RunCommand(C::OptionsSettings);
    EXPECT_EQ(UndoEnabled, 1);
    EXPECT_EQ(UndoScan, nullptr);
    window->BackupScanForUndo();
    EXPECT_NE(UndoScan, nullptr);
}

TEST_F(DialogCommands, TheViewButtonHintsFollowTheMouseScheme)
{
    for (bool middle : {true, false}) {
        Answer<TfrmSettings>([middle](TfrmSettings* dlg) {
            (middle ? dlg->rbShortcutB : dlg->rbShortcutA)->setChecked(true);
            dlg->butOK->click();
        });
        EXPECT_TRUE(window->RunCommand(C::OptionsSettings));
        EXPECT_EQ(+View.MouseScheme, middle ? 1 : 0);
        EXPECT_EQ(window->ButtonAction(B::bViewRot)->toolTip(),
                  middle ? "Rotate (middle mouse button)" : "Rotate (Ctrl + left mouse button)");
        EXPECT_EQ(window->ButtonAction(B::bViewPan)->toolTip(),
                  middle ? "Pan (Ctrl + middle mouse button)" : "Pan (Shift + left mouse button)");
    }
}

TEST_F(DialogCommands, ColoursGiveTheScanItsColourAndPropertiesNeedAScan)
{
    EXPECT_FALSE(window->RunButton(B::bProperties)); // no scan
    LoadCube();
    bool listed = false;
    Answer<TfrmProperties>([&](TfrmProperties* dlg) {
        listed = dlg->lbProperties->count() > 0 && dlg->lbProperties->item(0)->text() == "Number of points :8";
        dlg->butClose->click();
    });
    EXPECT_TRUE(window->RunButton(B::bProperties));
    EXPECT_TRUE(listed);

    const auto old = TfrmColors::SetColorPicker([](QColor& c, QWidget*) {
        c = QColor(51, 102, 204);
        return true;
    });
    Answer<TfrmColors>([](TfrmColors* dlg) {
        dlg->imgShadeClick();
        dlg->butOK->click();
    });
    EXPECT_TRUE(window->RunButton(B::bColors));
    TfrmColors::SetColorPicker(old);
    float rgba[4];
    CurrentScan->GetColor(rgba);
    EXPECT_FLOAT_EQ(rgba[0], 0.2f);
    EXPECT_FLOAT_EQ(rgba[1], 0.4f);
    EXPECT_FLOAT_EQ(rgba[2], 0.8f);

    // View settings: fast rendering off, and the scan still drawn (its arrays rebuilt).
    Answer<TfrmViewSettings>([](TfrmViewSettings* dlg) {
        dlg->cbVertexMode->setChecked(false);
        dlg->OKBtn->click();
    });
    EXPECT_TRUE(window->RunCommand(C::ViewSettings));
    EXPECT_EQ(+View.FastRendering, 0);
    EXPECT_EQ(+View.DynamicRendering, 0);
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
}

// "Go to last View" brings back the axis length of the older view, and the glyph on the screen
// follows it; the view settings then show and keep that length. The projection button and the
// scan's colour follow the restored record too.
TEST_F(DialogCommands, GoToLastViewKeepsTheAxisGlyphInStep)
{
    auto* view = qobject_cast<TOpenGLView*>(window->centralWidget());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([] { return View.GlReady == 1 && View.Resizing == 0; }));
    MetricUnits = true;
    LoadCube();
    ASSERT_EQ(+View.ShowAxis, 1);
    ASSERT_EQ(+View.AxisLength, 100.0f);
    ClearViewHistory();
    ViewAlongAxis(VIEW_ALONG_YP); // the first view of the history: axis length 100
    window->RequestRedraw();
    const QImage at100 = view->ReadFrame();
    EXPECT_EQ(WorldAxisGlyphLength(), 100.0);

    auto setAxisLength = [&](const QString& text, QString* shown) {
        Answer<TfrmViewSettings>([text, shown](TfrmViewSettings* dlg) {
            if (shown)
                *shown = dlg->edAxisLength->text();
            Type(dlg->edAxisLength, text);
            dlg->OKBtn->click();
        });
        EXPECT_TRUE(window->RunCommand(C::ViewSettings));
    };
    setAxisLength("20", nullptr);
    EXPECT_EQ(+View.AxisLength, 20.0f);
    EXPECT_EQ(WorldAxisGlyphLength(), 20.0);
    const QImage at20 = view->ReadFrame();
    EXPECT_NE(at20, at100); // the glyph on the screen is shorter

    // Another view (axis length 20 in it), then Ctrl+L back to the first one.
    ViewAlongAxis(VIEW_ALONG_ZN);
    window->RequestRedraw();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    Drain();
    EXPECT_EQ(ViewHistoryCount(), 1);
    EXPECT_EQ(+View.AxisLength, 100.0f);
    EXPECT_EQ(WorldAxisGlyphLength(), 100.0);
    EXPECT_EQ(view->ReadFrame(), at100); // drawn at the restored length, from the first camera

    // The settings show 100; OK with 100 keeps the glyph at 100, 20 and back to 100 rebuild it.
    QString shown;
    setAxisLength("100", &shown);
    EXPECT_EQ(shown, "100");
    EXPECT_EQ(WorldAxisGlyphLength(), 100.0);
    EXPECT_EQ(view->ReadFrame(), at100);
    setAxisLength("20", &shown);
    EXPECT_EQ(WorldAxisGlyphLength(), 20.0);
    EXPECT_EQ(view->ReadFrame(), at20);
    setAxisLength("100", &shown);
    EXPECT_EQ(shown, "20");
    EXPECT_EQ(WorldAxisGlyphLength(), 100.0);
    EXPECT_EQ(view->ReadFrame(), at100);

    // The projection: the button's hint follows the restored view.
    ASSERT_EQ(+View.Perspective, 1);
    EXPECT_TRUE(window->RunButton(B::bViewMode)); // parallel, recorded in the history
    EXPECT_EQ(window->ButtonAction(B::bViewMode)->toolTip(), "Change to perspective projection");
    EXPECT_TRUE(window->RunCommand(C::ViewLastView));
    EXPECT_EQ(+View.Perspective, 1);
    EXPECT_EQ(window->ButtonAction(B::bViewMode)->toolTip(), "Change to parallel projection");

    // The scan's colour follows the restored scan colour; the mouse's settings stay.
    View.ScanColor[0] = 1.0;
    View.ScanColor[1] = 0.0;
    View.ScanColor[2] = 0.0;
    ApplyScanColor(CurrentScan);
    ViewAlongAxis(VIEW_ALONG_XP); // recorded with red
    View.ScanColor[0] = 0.0;
    View.ScanColor[2] = 1.0;
    ApplyScanColor(CurrentScan);
    View.MouseScheme = 0;
    ViewAlongAxis(VIEW_ALONG_XN); // recorded with blue
    View.MouseScheme = 1;
    EXPECT_TRUE(window->RunCommand(C::ViewLastView));
    float rgba[4];
    CurrentScan->GetColor(rgba);
    EXPECT_FLOAT_EQ(rgba[0], 1.0f);
    EXPECT_FLOAT_EQ(rgba[2], 0.0f);
    EXPECT_EQ(+View.MouseScheme, 1);
    EXPECT_TRUE(ui.Messages().empty()) << ui.LastMessage();
}
