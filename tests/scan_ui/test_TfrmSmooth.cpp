// The smooth dialog driven under Xvfb: the strength it opens with, the edit and the track bar
// kept in step, and OK smoothing the scan once with the factor it shows: the face count stays
// and each vertex moves towards the mean of its faces' centroids by the chosen weight.

#include "scan/ui/TfrmSmooth.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/VIEW.h"
#include "core/Reg.h"
#include "tests/scan_ui/ModifyFakeServices.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

class SmoothDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegClear();
        // A flat 4 x 4 grid with the first inner vertex (index 6, at (1, 1)) raised by 6. The
        // smoothing works through the vertices in order, so its earlier neighbours are border
        // vertices that stay and its later ones have not moved yet when it is smoothed.
        scan = std::make_unique<CTriangleMesh>();
        BuildHeightField(*scan, CVec3(0, 0, 0), 4, 4, 1.0, 1.0,
                         [](double x, double y) { return (x == 1.0 && y == 1.0) ? 6.0 : 0.0; });
        services.scan = scan.get();
        View.PickingEnabled = 0;
    }
    void TearDown() override
    {
        RegClear();
        View.PickingEnabled = 1;
    }
    void Open()
    {
        dlg = std::make_unique<TfrmSmooth>();
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }

    ScriptedUserInterface ui;
    ModifyFakeServices services;
    std::unique_ptr<CTriangleMesh> scan;
    std::unique_ptr<TfrmSmooth> dlg;
};

TEST_F(SmoothDialog, OpensAtTheStoredStrength)
{
    Open();
    EXPECT_EQ(dlg->windowTitle(), "Smooth");
    EXPECT_TRUE(dlg->windowFlags() & Qt::Tool);
    EXPECT_EQ(dlg->lblText->text(), "Smooth scan");
    EXPECT_EQ(dlg->lblLess->text(), "Less");
    EXPECT_EQ(dlg->lblMore->text(), "More");
    EXPECT_EQ(dlg->tbSmooth->minimum(), 1);
    EXPECT_EQ(dlg->tbSmooth->maximum(), 100);
    EXPECT_EQ(dlg->tbSmooth->value(), 50);
    EXPECT_EQ(dlg->lblSmooth->text(), "50 %");
    EXPECT_EQ(dlg->edSmooth->text(), "50");
    EXPECT_DOUBLE_EQ(dlg->Factor(), 0.5);
    dlg->reject();

    RegSetFloat("Smooth.Factor", 0.333);
    Open();
    EXPECT_EQ(dlg->tbSmooth->value(), 66);
    EXPECT_EQ(dlg->lblSmooth->text(), "66 %");
    QTest::mouseClick(dlg->butOK, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(RegGetFloat("Smooth.Factor", 0), 0.34);
}

TEST_F(SmoothDialog, TheEditIsKeptBetweenOneAndAHundred)
{
    Open();
    const struct { const char* text; const char* shown; double factor; } cases[] = {
        {"0", "1", 0.99}, {"-5", "1", 0.99}, {"250", "100", 0.0}, {"abc", "1", 0.99}, {"30", "30", 0.7},
        {"75x", "75", 0.25}, {"99999999999999999999", "100", 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dlg->edSmooth->setText(c.text);
        EXPECT_EQ(dlg->edSmooth->text(), c.shown);
        EXPECT_EQ(dlg->tbSmooth->value(), QString(c.shown).toInt());
        EXPECT_EQ(dlg->lblSmooth->text(), QString(c.shown) + " %");
        EXPECT_NEAR(dlg->Factor(), c.factor, 1e-12);
    }
    dlg->tbSmooth->setValue(20);
    EXPECT_EQ(dlg->edSmooth->text(), "20");
    EXPECT_NEAR(dlg->Factor(), 0.8, 1e-12);
}

TEST_F(SmoothDialog, OkSmoothsOnceWithTheChosenWeight)
{
    // Worked by hand for the raised vertex: its 6 faces each have it as a corner at height 6
    // and the other two at 0, so every centroid is at height 2 and the mean is 2. With the
    // strength 75 (f = 0.25) it moves to 0.25 * 6 + 0.75 * 2 = 3.
    const int faces = scan->FaceCount();
    ASSERT_EQ(scan->GetVertex(6)->GetFaceList().Size(), 6);
    Open();
    dlg->edSmooth->setText("75");
    QTest::mouseClick(dlg->butOK, Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(scan->FaceCount(), faces);
    EXPECT_NEAR(scan->GetVertexPos(6).z, 3.0, 1e-12);
    EXPECT_NEAR(scan->GetVertexPos(6).x, 1.0, 1e-12);
    // Its inner neighbour (2, 1) rises towards it, but stays below it.
    EXPECT_GT(scan->GetVertexPos(7).z, 0.0);
    EXPECT_LT(scan->GetVertexPos(7).z, 3.0);
    // Border vertices stay.
    EXPECT_EQ(scan->GetVertexPos(0).z, 0.0);
    EXPECT_EQ(View.PickingEnabled, 1);
    EXPECT_DOUBLE_EQ(RegGetFloat("Smooth.Factor", 0), 0.25);
    EXPECT_EQ(services.calls, std::vector<std::string>{"RequestRedraw"});
}

TEST_F(SmoothDialog, CancelOrNoScanChangesNothing)
{
    Open();
    dlg->edSmooth->setText("90");
    QTest::mouseClick(dlg->butCancel, Qt::LeftButton);
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(scan->GetVertexPos(6).z, 6.0);
    EXPECT_DOUBLE_EQ(RegGetFloat("Smooth.Factor", -1), -1);

    services.scan = nullptr;
    Open();
    QTest::mouseClick(dlg->butOK, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_DOUBLE_EQ(RegGetFloat("Smooth.Factor", -1), -1);
    EXPECT_TRUE(services.calls.empty());
}

} // namespace
