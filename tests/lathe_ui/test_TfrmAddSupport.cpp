// The add-support dialog driven as a user would: it shows the support block in display units,
// OK stores the entries (negative ones as their size, diameters halved) and has the main window
// place the supports on its scan, Cancel changes nothing, and an entry that is not a number keeps
// the dialog open with its message. The picture follows the check boxes.

#include "lathe/ui/TfrmAddSupport.h"

#include "TriMesh/CTriangleMesh.h"
#include "appstate/MainWindowServices.h"
#include "core/Units.h"
#include "lathe/Addsupportform.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"
#include "tests/support/GuiTest.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A packed record's field by value (never bound to a reference).
double Val(double v)
{
    // The EXPECT macros take their arguments by reference, and a field of a packed record may be
    // misaligned. The copy returned here can be bound.
    return v;
}

// Records every call; UpdateSupports places the supports on the given mesh like the main window.
class FakeServices : public IMainWindowServices {
public:
    // Names of the calls in order. Tests compare the whole list, so an extra call or a changed
    // order fails as well.
    std::vector<std::string> calls;
    // Not owned; the fixture keeps the mesh alive. Null plays a main window without a scan.
    CTriangleMesh* scan = nullptr;
    CTriangleMesh* updatedWith = nullptr;

    void RequestRedraw() override { calls.push_back("RequestRedraw"); }
    void ZoomToBox(const CVec3&, const CVec3&) override { calls.push_back("ZoomToBox"); }
    void MarkProjectChanged() override { calls.push_back("MarkProjectChanged"); }
    void BackupScanForUndo() override { calls.push_back("BackupScanForUndo"); }
    void DropUndoBackup() override { calls.push_back("DropUndoBackup"); }
    void UpdateMenuState(int) override { calls.push_back("UpdateMenuState"); }
    bool AskCncOutputFile(std::string&) override
    {
        calls.push_back("AskCncOutputFile");
        return true;
    }
    int RunPostProcessor(const std::string&, int) override
    {
        calls.push_back("RunPostProcessor");
        return 1;
    }
    void UpdateSupports(CTriangleMesh* mesh) override
    {
        calls.push_back("UpdateSupports");
        // The leading :: below reaches the free function; without it this method would call
        // itself. The real placement runs so that tests can check the Z ranges it writes to the
        // support block.
        updatedWith = mesh;
        ::UpdateSupports(mesh);
    }
    CTriangleMesh* CurrentScan() override
    {
        calls.push_back("CurrentScan");
        return scan;
    }
    // The dialog never replaces the scan; one handed over anyway is taken and freed.
    void ReplaceCurrentScan(CTriangleMesh* s) override
    {
        calls.push_back("ReplaceCurrentScan");
        replaced.reset(s);
    }
    std::unique_ptr<CTriangleMesh> replaced;
};

// The dialog works on globals: the support block, the unit switch and the installed services. Each
// test starts with known values in them, and the earlier ones are put back afterwards, so tests
// don't depend on their order.
class AddSupportDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedBlock = Support;
        m_savedMetric = MetricUnits;
        m_previous = InstallMainServices(&services);
        // The scan from Z = 0 to 200 and the default sizes.
        scan = std::make_unique<CTriangleMesh>();
        BuildCylinder(*scan, 40.0, 0.0, 200.0, 24, 4, false, false);
        scan->EnableCylinderBox();
        scan->UpdateTriangleList();
        scan->UpdateDerivedData();
        services.scan = scan.get();
        // Both supports start switched off. Lengths are stored in millimetres and the radius is
        // half of what the dialog shows: 50 appears as a diameter of 100.
        Support = T_SUPPORT{};
        Support.upper.radius = 50.0;
        Support.upper.inside = 50.0;
        Support.upper.outside = 100.0;
        Support.lower.radius = 25.0;
        Support.lower.inside = 12.5;
        Support.lower.outside = 80.0;
        MetricUnits = true;
    }
    void TearDown() override
    {
        // The fake services are a member of this fixture, so they must be uninstalled before it is
        // destroyed.
        InstallMainServices(m_previous);
        Support = m_savedBlock;
        MetricUnits = m_savedMetric;
    }

    static QString Text(QLineEdit* e) { return e->text(); }
    // A raw copy of the whole block, so that a comparison also notices changes in bytes that no
    // entry field shows.
    static std::vector<unsigned char> BlockBytes()
    {
        std::vector<unsigned char> b(sizeof(T_SUPPORT));
        std::memcpy(b.data(), &Support, sizeof(T_SUPPORT));
        return b;
    }

    FakeServices services;
    std::unique_ptr<CTriangleMesh> scan;
    ScriptedUserInterface ui;

private:
    T_SUPPORT m_savedBlock{};
    bool m_savedMetric = true;
    IMainWindowServices* m_previous = nullptr;
};

TEST_F(AddSupportDialog, ShowsTheBlockInMillimetresAndInches)
{
    // Only one of the two is on, so check boxes wired the wrong way round would be noticed.
    Support.lower.on = 1;
    {
        TfrmAddSupport dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_EQ(dlg.windowTitle(), "Add Support");
        EXPECT_TRUE(dlg.windowFlags() & Qt::Tool);
        EXPECT_FALSE(dlg.cbUpper->isChecked());
        EXPECT_TRUE(dlg.cbLower->isChecked());
        EXPECT_EQ(dlg.cbUpper->text(), "Upper support");
        EXPECT_EQ(dlg.lblUpOutside->text(), "Above scan [mm]");
        EXPECT_EQ(dlg.lblLoOutside->text(), "Below scan [mm]");
        EXPECT_EQ(dlg.lblLoInside->text(), "Inside scan [mm]");
        EXPECT_EQ(dlg.lblUpDiameter->text(), "Diameter [mm]");
        EXPECT_EQ(dlg.lblNote->text(), "Add a cylindrical support to the scan");
        EXPECT_EQ(Text(dlg.edUpOutside), "100");
        EXPECT_EQ(Text(dlg.edUpInside), "50");
        EXPECT_EQ(Text(dlg.edUpDiameter), "100");
        EXPECT_EQ(Text(dlg.edLoOutside), "80");
        EXPECT_EQ(Text(dlg.edLoInside), "12.5");
        EXPECT_EQ(Text(dlg.edLoDiameter), "50");
        dlg.reject();
    }
    MetricUnits = false;
    TfrmAddSupport dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.lblUpOutside->text(), "Above scan [\"]");
    EXPECT_EQ(dlg.lblLoDiameter->text(), "Diameter [\"]");
    // Inch texts are rounded to four decimals and trailing zeros are dropped.
    EXPECT_EQ(Text(dlg.edUpOutside), "3.937");   // 100 / 25.4 = 3.93700...
    EXPECT_EQ(Text(dlg.edLoInside), "0.4921");   // 12.5 / 25.4 = 0.49212...
    EXPECT_EQ(Text(dlg.edUpDiameter), "3.937");
    dlg.reject();
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(AddSupportDialog, OkStoresTheEntriesAndPlacesTheSupportsOnTheScan)
{
    TfrmAddSupport dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(dlg.cbUpper, Qt::LeftButton);
    QTest::mouseClick(dlg.cbLower, Qt::LeftButton);
    Type(dlg.edUpOutside, "60");
    Type(dlg.edUpInside, "20,5");  // "," as decimal separator
    Type(dlg.edUpDiameter, "30");
    Type(dlg.edLoOutside, "-20");  // stored as its size
    Type(dlg.edLoInside, " 10 ");
    Type(dlg.edLoDiameter, "-8");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);

    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(IsUpperSupportOn());
    EXPECT_TRUE(IsLowerSupportOn());
    EXPECT_EQ(Val(Support.upper.outside), 60.0);
    EXPECT_EQ(Val(Support.upper.inside), 20.5);
    // Half the diameter typed: 30 / 2 = 15. For the lower support the sign is dropped first, so -8
    // becomes 8 / 2 = 4.
    EXPECT_EQ(Val(Support.upper.radius), 15.0);
    EXPECT_EQ(Val(Support.lower.outside), 20.0);
    EXPECT_EQ(Val(Support.lower.inside), 10.0);
    EXPECT_EQ(Val(Support.lower.radius), 4.0);
    // The main window placed them on its scan (Z from 0 to 200).
    EXPECT_EQ(services.updatedWith, scan.get());
    // The dialog first asks for the scan and then hands that same mesh over. It calls no other
    // service itself.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"CurrentScan", "UpdateSupports"}));
    // The upper support reaches from 20.5 below the top of the scan to 60 above it: 200 - 20.5 =
    // 179.5 and 200 + 60 = 260.
    EXPECT_DOUBLE_EQ(Val(Support.upper.zLow), 179.5);
    EXPECT_DOUBLE_EQ(Val(Support.upper.zHigh), 260.0);
    // The lower one reaches from 20 below the bottom to 10 above it: 0 - 20 = -20 and 0 + 10 = 10.
    EXPECT_DOUBLE_EQ(Val(Support.lower.zLow), -20.0);
    EXPECT_DOUBLE_EQ(Val(Support.lower.zHigh), 10.0);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(AddSupportDialog, EntriesInInchesAreStoredInMillimetres)
{
    MetricUnits = false;
    TfrmAddSupport dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    Type(dlg.edUpOutside, "2");
    Type(dlg.edUpDiameter, "1");
    // OK reads back the untouched fields too: 50 mm was shown as 1.9685 inches and returns as
    // 49.9999 mm. The tolerance below is half a unit of the fourth decimal, 0.00127 mm.
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(Val(Support.upper.outside), 50.8);
    EXPECT_DOUBLE_EQ(Val(Support.upper.radius), 12.7);
    // The untouched entries went through the inch texts and back: within their rounding.
    EXPECT_NEAR(Val(Support.upper.inside), 50.0, 0.5 * 25.4e-4);
    // The sizes are stored although the support is off; only the check box decides about the flag.
    EXPECT_FALSE(IsUpperSupportOn());
}

TEST_F(AddSupportDialog, CancelChangesNothing)
{
    Support.upper.on = 1;
    const auto before = BlockBytes();
    TfrmAddSupport dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Upper goes from on to off and lower from off to on, so both boxes now differ from the block.
    QTest::mouseClick(dlg.cbUpper, Qt::LeftButton);
    QTest::mouseClick(dlg.cbLower, Qt::LeftButton);
    Type(dlg.edUpOutside, "1");
    // Cancel doesn't check the entries, so this text must bring no message.
    Type(dlg.edLoDiameter, "abc");
    QTest::mouseClick(dlg.butCancel, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(BlockBytes(), before);
    EXPECT_TRUE(services.calls.empty());
    EXPECT_TRUE(ui.Messages().empty());

    // Escape is Cancel too.
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(Text(dlg.edUpOutside), "100") << "shown again from the block";
    Type(dlg.edUpOutside, "7");
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(BlockBytes(), before);
}

TEST_F(AddSupportDialog, AnInvalidEntryKeepsTheDialogOpenWithItsMessage)
{
    // Besides plain junk, these are texts a C number parser would accept wholly or in part: a
    // number with a unit behind it, nan, inf, hexadecimal, and a value too large for a double.
    const char* invalid[] = {"", "   ", "abc", "12mm", "1e999", "nan", "inf", "--3", "+-3", "1.2.3", "0x10"};
    const auto before = BlockBytes();
    TfrmAddSupport dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The lower support stays off, yet its bad entry is refused: entries are checked whatever the
    // check boxes say. The tick set here must survive the refusals and be stored by the final OK.
    QTest::mouseClick(dlg.cbUpper, Qt::LeftButton);
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        Type(dlg.edLoInside, text);
        // The message appears during the click, so it has to be announced beforehand.
        ui.ExpectMessage("Please enter a length for \"Inside scan\" of the Lower support");
        QTest::mouseClick(dlg.butOK, Qt::LeftButton);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.result(), 0);
        EXPECT_EQ(BlockBytes(), before);
        EXPECT_TRUE(services.calls.empty());
        EXPECT_EQ(Text(dlg.edLoInside), QString(text)) << "the entry stays for correction";
        // The refused field gets the focus for correction. A widget in an inactive window never
        // reports focus, so in that case the check is passed over.
        EXPECT_TRUE(dlg.edLoInside->hasFocus() || !dlg.isActiveWindow());
    }
    ASSERT_EQ(ui.Messages().size(), std::size(invalid));
    EXPECT_EQ(ui.Messages().back().caption, "Velmarix Error Message");
    EXPECT_EQ(ui.Messages().back().icon, MsgIcon::Error);

    // Corrected, the same dialog closes with OK.
    Type(dlg.edLoInside, "+7.5");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(Val(Support.lower.inside), 7.5);
    EXPECT_TRUE(IsUpperSupportOn());
    // The refused attempts left no calls behind; these two come from the final OK alone.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"CurrentScan", "UpdateSupports"}));
}

TEST_F(AddSupportDialog, FirstInvalidEntryIsNamed)
{
    TfrmAddSupport dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    Type(dlg.edUpDiameter, "x");
    Type(dlg.edLoOutside, "y");
    // Two entries are wrong, but one OK reports just one of them, the upper support's before the
    // lower's. The second is named only once the first is corrected.
    ui.ExpectMessage("\"x\" is not a number");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_NE(ui.LastMessage().find("\"Diameter\" of the Upper support"), std::string::npos);
    Type(dlg.edUpDiameter, "10");
    ui.ExpectMessage("\"Below scan\" of the Lower support");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_TRUE(dlg.isVisible());
    dlg.reject();
}

TEST_F(AddSupportDialog, WithoutAScanOkStillStoresTheEntries)
{
    services.scan = nullptr;
    TfrmAddSupport dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(dlg.cbLower, Qt::LeftButton);
    Type(dlg.edLoDiameter, "0.1");
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(IsLowerSupportOn());
    EXPECT_DOUBLE_EQ(Val(Support.lower.radius), 0.05);
    // Null whether UpdateSupports was not called or was given the null scan; either is accepted.
    EXPECT_EQ(services.updatedWith, nullptr);
}

TEST_F(AddSupportDialog, ModalRunReturnsAccepted)
{
    TfrmAddSupport dlg;
    // exec() blocks until the dialog closes, so the typing and the click are queued beforehand.
    // The timer fires once the dialog's own event loop runs.
    QTimer::singleShot(0, &dlg, [&] {
        Type(dlg.edUpInside, "33");
        QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(Val(Support.upper.inside), 33.0);
}

// The picture shows blue above the scan for the upper support and below it for the lower one.
TEST_F(AddSupportDialog, PictureFollowsTheCheckBoxes)
{
    TfrmAddSupport dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Counts the blue pixels in the top or bottom third of the picture and leaves out the middle
    // third. For a picture 90 pixels high these are rows 0 to 29 or 60 to 89.
    auto blueIn = [&](bool upperHalf) {
        const QImage img = dlg.imgSupports->grab().toImage();
        int n = 0;
        const int y0 = upperHalf ? 0 : img.height() * 2 / 3, y1 = upperHalf ? img.height() / 3 : img.height();
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Adds 1 for a matching pixel. The limit on red keeps white and light grey out,
                // whose blue is high as well.
                n += c.blue() > 200 && c.red() < 60;
            }
        return n;
    };
    EXPECT_EQ(dlg.imgSupports->State(), 0);
    EXPECT_EQ(blueIn(true), 0);
    EXPECT_EQ(blueIn(false), 0);
    QTest::mouseClick(dlg.cbUpper, Qt::LeftButton);
    EXPECT_EQ(dlg.imgSupports->State(), 1);
    // A switched-on support needs a real area of blue, not a few stray pixels, while a
    // switched-off one must leave none.
    EXPECT_GT(blueIn(true), 100);
    EXPECT_EQ(blueIn(false), 0);
    QTest::mouseClick(dlg.cbLower, Qt::LeftButton);
    // The state adds 1 for the upper and 2 for the lower support, so both give 3.
    EXPECT_EQ(dlg.imgSupports->State(), 3);
    EXPECT_GT(blueIn(false), 100);
    QTest::mouseClick(dlg.cbUpper, Qt::LeftButton);
    EXPECT_EQ(dlg.imgSupports->State(), 2);
    EXPECT_EQ(blueIn(true), 0);
    dlg.reject();
}

TEST(ReadNumberText, AcceptsDecimalNumbersOnly)
{
    // None of the results expected below is -1, so a call that reports success without writing the
    // value is noticed.
    double v = -1;
    EXPECT_TRUE(TfrmAddSupport::ReadNumberText("12", v));
    EXPECT_EQ(v, 12.0);
    // Blanks and tabs around the number are skipped, and a comma counts as the decimal point.
    EXPECT_TRUE(TfrmAddSupport::ReadNumberText(" -3,25\t", v));
    EXPECT_EQ(v, -3.25);
    EXPECT_TRUE(TfrmAddSupport::ReadNumberText("+.5", v));
    EXPECT_EQ(v, 0.5);
    EXPECT_TRUE(TfrmAddSupport::ReadNumberText("1e2", v));
    EXPECT_EQ(v, 100.0);
    // Signs or a point without digits, a blank inside, an exponent without digits, doubled signs,
    // and 1e400, which is beyond the range of a double.
    for (const char* bad : {"", "+", "-", ".", "abc", "1 2", "1e", "--1", "++1", "+-1", "nan", "-inf", "1e400"})
        EXPECT_FALSE(TfrmAddSupport::ReadNumberText(bad, v)) << bad;
}

} // namespace
