// The crop window driven under Xvfb: it shows the scan's height range and turns the preview
// planes on; the track bars and the Update buttons place the planes; OK cuts a closed cylinder
// between them (undo copy first) and leaves a mesh without holes beyond the cut rims; Cancel
// and the close box leave the scan alone; a height that is not a number keeps the window open.

#include "scan/ui/Cropform.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/DocumentState.h"
#include "core/Units.h"
#include "tests/scan_ui/ModifyFakeServices.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/GuiTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace {

class CropWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        metric = MetricUnits;
        MetricUnits = true;
        ModifyDrawing = 1;
        scan = std::make_unique<CTriangleMesh>();
        // Z from 0 to 40, rings every 10.
        BuildCylinder(*scan, 15.0, 0.0, 40.0, 24, 4, true, false);
        scan->EnableCylinderBox();
        scan->UpdateTriangleList();
        scan->UpdateDerivedData();
        services.scan = scan.get();
        dlg = std::make_unique<TfrmCrop>();
        EXPECT_FALSE(CropPreview);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    void TearDown() override
    {
        dlg.reset();
        MetricUnits = metric;
        ModifyDrawing = 0;
        CropPreview = false;
    }
    // Border edges (used by one face only) and edges used wrongly (more than once in one
    // direction); every border edge must lie in one of the planes.
    void ExpectClosedBetween(double lo, double hi)
    {
        std::map<std::pair<int, int>, int> directed;
        for (int f = 0; f < scan->FaceCount(); ++f)
            for (int c = 0; c < 3; ++c) ++directed[{scan->GetFaceCorner(f, c), scan->GetFaceCorner(f, (c + 1) % 3)}];
        int border = 0, wrong = 0, offPlane = 0;
        for (const auto& [e, n] : directed) {
            if (n != 1) ++wrong;
            if (directed.count({e.second, e.first})) continue;
            ++border;
            const double za = scan->TransformPoint(scan->GetVertexPos(e.first)).z;
            const double zb = scan->TransformPoint(scan->GetVertexPos(e.second)).z;
            const bool onLo = std::fabs(za - lo) < 1e-6 && std::fabs(zb - lo) < 1e-6;
            const bool onHi = std::fabs(za - hi) < 1e-6 && std::fabs(zb - hi) < 1e-6;
            if (!onLo && !onHi) ++offPlane;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(offPlane, 0);
        EXPECT_EQ(border, 96);   // 48 rim edges at each plane: 24 upright and 24 diagonal edges are cut
        EXPECT_NEAR(scan->GetBoxMin().z, lo, 1e-9);
        EXPECT_NEAR(scan->GetBoxMax().z, hi, 1e-9);
        EXPECT_EQ(CheckMeshConsistency(*scan), "");
    }

    ScriptedUserInterface ui;
    ModifyFakeServices services;
    std::unique_ptr<CTriangleMesh> scan;
    std::unique_ptr<TfrmCrop> dlg;
    bool metric = true;
};

TEST_F(CropWindow, ShowsTheHeightRangeAndThePreview)
{
    EXPECT_EQ(dlg->windowTitle(), "Crop scan");
    EXPECT_TRUE(dlg->windowFlags() & Qt::Tool);
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dlg->isModal());
    EXPECT_EQ(dlg->lblText->text(), "Crop away scan outside planes");
    EXPECT_EQ(dlg->lblMinZ->text(), "Min Z [mm]");
    EXPECT_EQ(dlg->lblMaxZ->text(), "Max Z [mm]");
    EXPECT_EQ(dlg->edMinZ->text(), "0");
    EXPECT_EQ(dlg->edMaxZ->text(), "40");
    EXPECT_EQ(dlg->tbMinZ->value(), 0);
    EXPECT_EQ(dlg->tbMaxZ->value(), 10000);
    EXPECT_EQ(dlg->tbMaxZ->maximum(), 10000);
    EXPECT_TRUE(CropPreview);
    EXPECT_EQ(CropMinZ, 0.0);
    EXPECT_EQ(CropMaxZ, 40.0);
    EXPECT_EQ(services.calls, std::vector<std::string>{"RequestRedraw"});

    dlg->hide();
    MetricUnits = false;
    dlg->show();
    EXPECT_EQ(dlg->lblMinZ->text(), "Min Z [\"]");
    EXPECT_EQ(dlg->edMaxZ->text(), "1.5748");   // 40 / 25.4
}

TEST_F(CropWindow, TrackBarsAndUpdateButtonsPlaceThePlanes)
{
    dlg->tbMinZ->setValue(2500);
    EXPECT_DOUBLE_EQ(CropMinZ, 10.0);
    EXPECT_EQ(dlg->edMinZ->text(), "10");
    dlg->tbMaxZ->setValue(7000);
    EXPECT_DOUBLE_EQ(CropMaxZ, 28.0);
    EXPECT_EQ(dlg->edMaxZ->text(), "28");

    Type(dlg->edMinZ, "12,5");
    QTest::mouseClick(dlg->butUpdateMinZ, Qt::LeftButton);
    EXPECT_EQ(dlg->tbMinZ->value(), 3125);
    EXPECT_DOUBLE_EQ(CropMinZ, 12.5);
    // Below the scan: raised to its lowest Z.
    Type(dlg->edMinZ, "-7");
    QTest::mouseClick(dlg->butUpdateMinZ, Qt::LeftButton);
    EXPECT_EQ(dlg->tbMinZ->value(), 0);
    EXPECT_EQ(CropMinZ, 0.0);
    EXPECT_EQ(dlg->edMinZ->text(), "0");
    // Above the scan: lowered to its highest Z.
    Type(dlg->edMaxZ, "99");
    QTest::mouseClick(dlg->butUpdateMaxZ, Qt::LeftButton);
    EXPECT_EQ(dlg->tbMaxZ->value(), 10000);
    EXPECT_EQ(CropMaxZ, 40.0);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(CropWindow, OkCutsTheScanBetweenThePlanesWithoutHoles)
{
    dlg->tbMinZ->setValue(1575);   // 6.3
    Type(dlg->edMaxZ, "31.7");
    QTest::mouseClick(dlg->butUpdateMaxZ, Qt::LeftButton);
    services.calls.clear();
    QTest::mouseClick(dlg->butOK, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(services.facesAtBackup, 24 * 4 * 2 + 48);   // the copy was taken before the cut
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"BackupScanForUndo", "UpdateSupports", "MarkProjectChanged", "UpdateMenuState",
                                        "RequestRedraw", "UpdateMenuState", "RequestRedraw"}));
    EXPECT_FALSE(CropPreview);
    EXPECT_EQ(ModifyDrawing, 0);
    ExpectClosedBetween(6.3, 31.7);
}

TEST_F(CropWindow, PlanesDraggedPastEachOtherAreSwapped)
{
    dlg->tbMaxZ->setValue(2000);   // 8
    dlg->tbMinZ->setValue(8000);   // 32
    QTest::mouseClick(dlg->butOK, Qt::LeftButton);
    ExpectClosedBetween(8.0, 32.0);
}

TEST_F(CropWindow, TheWholeRangeOrCancelLeavesTheScan)
{
    const int faces = scan->FaceCount();
    QTest::mouseClick(dlg->butOK, Qt::LeftButton);
    EXPECT_EQ(scan->FaceCount(), faces);
    EXPECT_EQ(services.Count("BackupScanForUndo"), 0);
    EXPECT_EQ(services.Count("MarkProjectChanged"), 1);   // the computed path still goes

    for (int how = 0; how < 2; ++how) {
        services.calls.clear();
        ModifyDrawing = 1;
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        dlg->tbMinZ->setValue(5000);
        if (how == 0)
            QTest::mouseClick(dlg->butCancel, Qt::LeftButton);
        else
            dlg->close();
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(scan->FaceCount(), faces);
        EXPECT_EQ(services.Count("BackupScanForUndo"), 0);
        EXPECT_EQ(services.Count("MarkProjectChanged"), 0);
        EXPECT_FALSE(CropPreview);
        EXPECT_EQ(ModifyDrawing, 0);
        EXPECT_EQ(services.menuModes.back(), 0);
    }
}

TEST_F(CropWindow, AHeightThatIsNoNumberKeepsTheWindowOpen)
{
    dlg->tbMinZ->setValue(2500);
    Type(dlg->edMinZ, "abc");
    ui.ExpectMessage("\"abc\" is not a number.");
    QTest::mouseClick(dlg->butUpdateMinZ, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(CropMinZ, 10.0);
    EXPECT_EQ(dlg->tbMinZ->value(), 2500);

    // OK takes a typed height over, and refuses one that is not a number.
    const int faces = scan->FaceCount();
    services.calls.clear();
    ui.ExpectMessage("\"abc\" is not a number.");
    QTest::mouseClick(dlg->butOK, Qt::LeftButton);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(scan->FaceCount(), faces);
    EXPECT_TRUE(services.calls.empty());
    EXPECT_TRUE(CropPreview);

    Type(dlg->edMinZ, "5");
    Type(dlg->edMaxZ, "35");
    QTest::mouseClick(dlg->butOK, Qt::LeftButton);
    EXPECT_FALSE(dlg->isVisible());
    ExpectClosedBetween(5.0, 35.0);
    EXPECT_EQ(ui.Messages().size(), 2u);
}

} // namespace
