// The colour dialog driven as a user would, with the real view under Xvfb: a picked background
// reaches the frame buffer after OK, Cancel leaves the view record byte for byte, "Default" puts
// every default colour (also those not shown) into the copy, panels and the shade image show
// truncated components, pure black is kept as the darkest grey, and OK never carries the view's
// run-time state back from the copy.

#include "app/TfrmColors.h"

#include "app/SceneDrawing.h"
#include "app/TOpenGLView.h"
#include "appstate/VIEW.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<unsigned char> ViewBytes()
{
    std::vector<unsigned char> b(sizeof(VIEW));
    std::memcpy(b.data(), &View, sizeof(VIEW));
    return b;
}

// Three doubles of a record at a byte offset.
std::vector<double> Rgb(const VIEW& v, size_t offset, int n = 3)
{
    std::vector<double> c(n);
    std::memcpy(c.data(), reinterpret_cast<const char*>(&v) + offset, n * sizeof(double));
    return c;
}

// Share of the frame's pixels within 2 of the colour.
double Share(const QImage& img, const QColor& c)
{
    long n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            n += std::abs(p.red() - c.red()) <= 2 && std::abs(p.green() - c.green()) <= 2 &&
                 std::abs(p.blue() - c.blue()) <= 2;
        }
    return double(n) / (double(img.width()) * img.height());
}

class ColorsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memcpy(&m_saved, &View, sizeof(VIEW));
        std::memset(&View, 0, sizeof View);
        SetViewDefaults();
        View.ShowGrid = 0;
        SetSceneSource([] { return SCENE_CONTENT{}; });
        view = std::make_unique<TOpenGLView>();
        view->resize(200, 150);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_EQ(+View.GlReady, 1);
        ASSERT_TRUE(QTest::qWaitFor([] { return View.Resizing == 0; }, 2000));
        m_oldPicker = TfrmColors::SetColorPicker([this](QColor& c, QWidget*) {
            offered.push_back(c);
            if (!answer.isValid())
                return false;
            c = answer;
            return true;
        });
    }
    void TearDown() override
    {
        TfrmColors::SetColorPicker(m_oldPicker);
        view.reset();
        SetSceneSource(nullptr);
        std::memcpy(&View, &m_saved, sizeof(VIEW));
    }
    void Show()
    {
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }
    QImage Frame()
    {
        ::RequestRedraw();
        return view->ReadFrame();
    }

    ScriptedUserInterface ui;
    std::unique_ptr<TOpenGLView> view;
    TfrmColors dlg;
    QColor answer;               // what the picker answers; invalid: cancelled
    std::vector<QColor> offered; // what it was started with

private:
    VIEW m_saved{};
    TfrmColors::ColorPicker m_oldPicker;
};

} // namespace

TEST_F(ColorsDialog, PickedBackgroundReachesTheFrameBufferOnOk)
{
    EXPECT_GT(Share(Frame(), QColor(49, 191, 67)), 0.9); // the default background
    Show();
    EXPECT_EQ(dlg.windowTitle(), "Colors");
    EXPECT_EQ(dlg.panBackground->Color(), QColor(49, 191, 67));
    answer = QColor(200, 30, 90);
    QTest::mouseClick(dlg.panBackground, Qt::LeftButton);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], QColor(49, 191, 67)); // the picker starts from the field's colour
    EXPECT_EQ(dlg.panBackground->Color(), QColor(200, 30, 90));
    // Only the copy changed so far.
    EXPECT_GT(Share(Frame(), QColor(49, 191, 67)), 0.9);
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Rgb(View, offsetof(VIEW, BackgroundColor), 4),
              (std::vector<double>{200 / 255.0, 30 / 255.0, 90 / 255.0, Rgb(View, offsetof(VIEW, BackgroundColor), 4)[3]}));
    EXPECT_GT(Share(Frame(), QColor(200, 30, 90)), 0.9);
    EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(ColorsDialog, CancelLeavesTheRecordByteForByte)
{
    const auto before = ViewBytes();
    Show();
    answer = QColor(10, 20, 30);
    QTest::mouseClick(dlg.panBackground, Qt::LeftButton);
    QTest::mouseClick(dlg.panGrid, Qt::LeftButton);
    QTest::mouseClick(dlg.imgShade, Qt::LeftButton);
    QTest::mouseClick(dlg.butDefaultColors, Qt::LeftButton);
    QTest::mouseClick(dlg.panToolPath, Qt::LeftButton);
    QTest::mouseClick(dlg.butCancel, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(ViewBytes() == before);
    EXPECT_GT(Share(Frame(), QColor(49, 191, 67)), 0.9);

    // OK without a change writes back the same record.
    Show();
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_TRUE(ViewBytes() == before);
}

TEST_F(ColorsDialog, DefaultPutsEveryDefaultColourBackOnOk)
{
    // Every colour of the record away from its default, the shown ones and the reserved ones.
    for (size_t i = 490; i < 850; ++i)
        reinterpret_cast<unsigned char*>(&View)[i] = 0;
    for (size_t i = 1245; i < 1395; ++i)
        reinterpret_cast<unsigned char*>(&View)[i] = 0;
    VIEW expected;
    std::memcpy(&expected, &View, sizeof(VIEW));
    SetDefaultViewColors(expected);
    Show();
    QTest::mouseClick(dlg.butDefaultColors, Qt::LeftButton);
    EXPECT_EQ(dlg.panBackground->Color(), QColor(49, 191, 67));
    // The view goes on while the dialog is open: its run-time state is not taken from the copy.
    View.PickingEnabled = 0;
    View.LastMouseX = 77;
    const int32_t viewportWidth = View.Viewport[2];
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&View) + 490, reinterpret_cast<const char*>(&expected) + 490,
                          850 - 490),
              0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&View) + 1245,
                          reinterpret_cast<const char*>(&expected) + 1245, 1395 - 1245),
              0);
    EXPECT_EQ(+View.PickingEnabled, 0);
    EXPECT_EQ(+View.LastMouseX, 77);
    EXPECT_EQ(+View.Viewport[2], viewportWidth);
    EXPECT_GT(Share(Frame(), QColor(49, 191, 67)), 0.9);
}

TEST_F(ColorsDialog, PanelsTruncateAndBlackIsKeptAsTheDarkestGrey)
{
    const double half[3] = {0.5, 0.999, 0.0};
    EXPECT_EQ(TfrmColors::PanelColor(half), QColor(127, 254, 0));
    const double scan[3] = {1.0, 0.5, 0.25};
    EXPECT_EQ(TfrmColors::ShadeLineColor(scan, 255), QColor(255, 127, 63));
    EXPECT_EQ(TfrmColors::ShadeLineColor(scan, 100), QColor(100, 50, 25));
    EXPECT_EQ(TfrmColors::ShadeLineColor(scan, 0), QColor(0, 0, 0));

    View.ScanColor[0] = 1.0;
    View.ScanColor[1] = 0.5;
    View.ScanColor[2] = 0.25;
    View.GridColor[0] = 0.5;
    View.GridColor[1] = 0.5;
    View.GridColor[2] = 0.5;
    Show();
    EXPECT_EQ(dlg.panGrid->Color(), QColor(127, 127, 127));
    // The shade image: the scan colour at the top, black at the bottom.
    const QImage shade = dlg.imgShade->grab().toImage();
    ASSERT_EQ(shade.height(), 256 * shade.devicePixelRatio());
    EXPECT_EQ(shade.pixelColor(shade.width() / 2, 0), QColor(255, 127, 63));
    EXPECT_EQ(shade.pixelColor(shade.width() / 2, shade.height() - 1), QColor(0, 0, 0));

    // Pure black for the scan and the stop cylinder; a cancelled picker changes nothing.
    answer = QColor(0, 0, 0);
    QTest::mouseClick(dlg.imgShade, Qt::LeftButton);
    QTest::mouseClick(dlg.panStopPlane, Qt::LeftButton);
    answer = QColor();
    QTest::mouseClick(dlg.panGrid, Qt::LeftButton);
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    const std::vector<double> grey{1 / 255.0, 1 / 255.0, 1 / 255.0};
    EXPECT_EQ(Rgb(View, offsetof(VIEW, ScanColor)), grey);
    EXPECT_EQ(Rgb(View, offsetof(VIEW, StopCylinderColor)), grey);
    EXPECT_EQ(Rgb(View, offsetof(VIEW, GridColor)), (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(offered.size(), 3u);
}

TEST_F(ColorsDialog, EachControlEditsItsOwnFieldAndNeverAlpha)
{
    const double alpha = 0.375;
    View.RawstockColor[3] = alpha;
    View.StopCylinderColor[3] = alpha;
    View.GridColor[3] = alpha;
    View.BackgroundColor[3] = alpha;
    Show();
    struct Case {
        TColorPanel* panel;
        size_t offset;
        QColor color;
    } cases[] = {
        {dlg.panBackground, offsetof(VIEW, BackgroundColor), QColor(1, 2, 3)},
        {dlg.panGrid, offsetof(VIEW, GridColor), QColor(4, 5, 6)},
        {dlg.panMinMax, offsetof(VIEW, BoundingCylinderColor), QColor(7, 8, 9)},
        {dlg.panToolPath, offsetof(VIEW, ToolPathColor), QColor(10, 11, 12)},
        {dlg.panRawstockPlane, offsetof(VIEW, RawstockColor), QColor(13, 14, 15)},
        {dlg.panStopPlane, offsetof(VIEW, StopCylinderColor), QColor(16, 17, 18)},
        {dlg.imgShade, offsetof(VIEW, ScanColor), QColor(255, 255, 255)},
    };
    for (const Case& c : cases) {
        answer = c.color;
        QTest::mouseClick(c.panel, Qt::LeftButton);
    }
    QTest::mouseClick(dlg.butOK, Qt::LeftButton);
    for (const Case& c : cases)
        EXPECT_EQ(Rgb(View, c.offset),
                  (std::vector<double>{c.color.red() / 255.0, c.color.green() / 255.0, c.color.blue() / 255.0}))
            << c.panel->objectName().toStdString();
    for (size_t off : {offsetof(VIEW, RawstockColor), offsetof(VIEW, StopCylinderColor), offsetof(VIEW, GridColor),
                       offsetof(VIEW, BackgroundColor)})
        EXPECT_EQ(Rgb(View, off, 4)[3], alpha);
}
