// The properties dialog: the texts for a cube of known size, worked out by hand, in millimetres
// and in inches, with a cylindrical and with a box rawstock; the shown list is the current scan's;
// the about box.

#include "app/TfrmAboutBox.h"
#include "app/Propertiesform.h"

#include "TriMesh/CTriangleMesh.h"
#include "app/Document.h"
#include "core/Units.h"
#include "lathe/Cnc.h"
#include "tests/support/MeshBuilders.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Fixture for the dialog tests. The code under test reads the globals MetricUnits and CurrentScan,
// so SetUp saves both and TearDown puts them back; otherwise the units or the scan pointer set by
// one test would leak into the next.
class PropertiesDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_metric = MetricUnits;
        m_scan = CurrentScan;
        // A cube from (-10, -10, 0) to (10, 10, 40): 8 corners, 12 triangles, the cylinder
        // around it has the radius of a corner, sqrt(200) = 14.1421...
        cube = std::make_unique<CTriangleMesh>();
        cube->EnableCylinderBox();
        BuildCube(*cube, CVec3(-10, -10, 0), CVec3(10, 10, 40));
        // Zero selects the cylindrical rawstock text. There the allowance counts on the radius, so
        // the diameter grows by 2 * 2.5: 28.28 becomes 33.28. addX and addY show only in the box
        // text.
        tool.boxStock = 0;
        tool.stockAllowance = 2.5;
        tool.addX = 10.0;
        tool.addY = 0.0;
    }
    void TearDown() override
    {
        MetricUnits = m_metric;
        CurrentScan = m_scan;
    }

    // Owned by the fixture, so it outlives TearDown, which takes CurrentScan off it before it is
    // freed.
    std::unique_ptr<CTriangleMesh> cube;
    Cnc tool;

private:
    bool m_metric = true;
    // Borrowed, only kept for restoring; the fixture never deletes it.
    CTriangleMesh* m_scan = nullptr;
};

} // namespace

TEST_F(PropertiesDialog, TextsOfACubeInMillimetresAndInches)
{
    // Corners must be shared between triangles: 12 triangles with separate corners would count 36
    // points.
    ASSERT_EQ(cube->VertexCount(), 8);
    ASSERT_EQ(cube->FaceCount(), 12);
    MetricUnits = true;
    // Values are rounded to two decimals and trailing zeros are dropped, so 40 stands without a
    // decimal point.
    EXPECT_EQ(TfrmProperties::PropertyLines(*cube, tool),
              (Lines{"Number of points :8", "Number of triangles :12", "", "Scan dimensions:",
                     "  Min  X:-10  Y:-10  Z:0 mm", "  Max  X:10  Y:10  Z:40 mm",
                     "  Dimensions  X:20  Y:20  Z:40 mm", "  Diameter: 28.28 mm", "",
                     "Cylindrical Rawstock dimensions:", "  Diameter: 33.28 mm", "    Height: 40 mm"}));

    // Inches: 4 decimals (10 / 25.4 = 0.393700..., 28.2843 / 25.4 = 1.11355..., 33.2843 / 25.4 =
    // 1.31040...) and the inch mark.
    MetricUnits = false;
    EXPECT_EQ(TfrmProperties::PropertyLines(*cube, tool),
              (Lines{"Number of points :8", "Number of triangles :12", "", "Scan dimensions:",
                     "  Min  X:-0.3937  Y:-0.3937  Z:0 \"", "  Max  X:0.3937  Y:0.3937  Z:1.5748 \"",
                     "  Dimensions  X:0.7874  Y:0.7874  Z:1.5748 \"", "  Diameter: 1.1136 \"", "",
                     "Cylindrical Rawstock dimensions:", "  Diameter: 1.3104 \"", "    Height: 1.5748 \""}));
}

TEST_F(PropertiesDialog, BoxRawstockIsTheScanBoxWidenedByHalfTheAdditions)
{
    MetricUnits = true;
    tool.boxStock = 1;
    const Lines lines = TfrmProperties::PropertyLines(*cube, tool);
    // One line more than the cylinder text. The check must stop the test here, as the lines from
    // index 9 on and index 12 are read below.
    ASSERT_EQ(lines.size(), 13u);
    // Skips the nine lines of counts and scan dimensions. Half of addX goes to each side: -10 - 5
    // = -15 and 10 + 5 = 15; Z gets no addition.
    EXPECT_EQ(Lines(lines.begin() + 9, lines.end()),
              (Lines{"Box Rawstock dimensions:", "  Min  X:-15  Y:-10  Z:0 mm", "  Max  X:15  Y:10  Z:40 mm",
                     "  Dimensions  X:30  Y:20  Z:40 mm"}));
    // Swaps the axes to show that they are independent: X falls back to 20, Y becomes 20 + 5 = 25.
    tool.addX = 0.0;
    tool.addY = 5.0;
    EXPECT_EQ(TfrmProperties::PropertyLines(*cube, tool)[12], "  Dimensions  X:20  Y:25  Z:40 mm");
}

TEST_F(PropertiesDialog, ShowsTheCurrentScanAndTheJobsToolRecord)
{
    MetricUnits = true;
    CurrentScan = cube.get();
    // Built from the global CncRecord, not from the fixture's tool, because the dialog takes no
    // arguments; the test thus holds for whatever values the record has.
    const Lines expected = TfrmProperties::PropertyLines(*cube, CncRecord);
    TfrmProperties dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.windowTitle(), "Properties");
    // A differing count must end the test, since the loop indexes expected by the list's row.
    ASSERT_EQ(dlg.lbProperties->count(), static_cast<int>(expected.size()));
    for (int i = 0; i < dlg.lbProperties->count(); ++i)
        EXPECT_EQ(dlg.lbProperties->item(i)->text().toStdString(), expected[i]);
    EXPECT_EQ(dlg.butClose->text(), "Close");
    QTest::mouseClick(dlg.butClose, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());

    // Shown again after a change: the list is built anew.
    auto small = std::make_unique<CTriangleMesh>();
    small->EnableCylinderBox();
    BuildCube(*small, CVec3(0, 0, 0), CVec3(1, 1, 1));
    CurrentScan = small.get();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Index 6 lies in the scan part, ahead of the rawstock lines, so it is the same for either
    // kind of rawstock.
    EXPECT_EQ(dlg.lbProperties->item(6)->text(), "  Dimensions  X:1  Y:1  Z:1 mm");
    dlg.reject();
}

TEST(AboutBox, ShowsTheProgramAndClosesWithOk)
{
    TfrmAboutBox box;
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.lblProduct->text(), "KivoLathe");
    EXPECT_EQ(box.lblVersion->text(), "Version 12.8.1");
    QTest::mouseClick(box.butOK, Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    // Being hidden is not enough: closing by Escape hides the box too, but leaves Rejected.
    EXPECT_EQ(box.result(), QDialog::Accepted);
}
