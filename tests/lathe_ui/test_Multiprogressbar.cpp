// The job progress window driven as the calculation drives it: one bar per job laid out as
// specified, percentages pushed in and read back from the screen, ESC collected once, and a
// real run of compensation jobs shown in it.

#include "lathe/ui/Multiprogressbar.h"

#include "TriMesh/CTriangleMesh.h"
#include "core/Reg.h"
#include "lathe/Cnc.h"
#include "lathe/Cylradiuscomp.h"
#include "lathe/LatheMillingStrategy.h"
#include "tests/support/MeshBuilders.h"
#include "tests/support/ScriptedUserInterface.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// Pending events are processed first so that a repaint already asked for is painted before the
// grab. The image comes from the screen, in device pixels. A platform that refuses screen grabs
// gives a null image, so the caller must test for that.
QImage Screen(QWidget& w)
{
    QApplication::processEvents();
    return w.screen()->grabWindow(w.winId()).toImage();
}

// Colour distance.
int Diff(QRgb a, QRgb b)
{
    // Sum of the three channel differences, from 0 to 765; alpha is left out. (0,0,0) against
    // (10,20,30) gives 60.
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

} // namespace

TEST(Multiprogressbar, ThreeJobsGiveTheSpecifiedLayout)
{
    TfrmMultiProgressBars w;
    w.ShowProgressBars("Calculating tool path (ESC to stop)...", 3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), "Calculating tool path (ESC to stop)...");
    EXPECT_EQ(w.width(), 470);
    // 15 pixels per bar plus 40: 3 * 15 + 40 = 85.
    EXPECT_EQ(w.height(), 85);
    ASSERT_EQ(w.BarCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.Bar(i)->geometry(), QRect(10, 10 + 15 * i, 400, 10));
        EXPECT_EQ(w.Bar(i)->value(), 0);
        EXPECT_EQ(w.Label(i)->text(), "0%");
        EXPECT_EQ(w.Label(i)->y(), w.Bar(i)->y());
        EXPECT_EQ(w.Label(i)->x(), 425);
    }
    EXPECT_TRUE(w.windowFlags() & Qt::Tool);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
    w.CloseProgressBars();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.BarCount(), 0);
}

TEST(Multiprogressbar, PercentagesShowOnTheScreen)
{
    TfrmMultiProgressBars w;
    w.ShowProgressBars("jobs", 3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.SetBarPosition(0, 100);
    w.SetBarPosition(1, 37);
    w.SetBarPosition(2, 0);
    w.SetBarPosition(3, 50);  // no such bar: nothing happens
    w.SetBarPosition(-1, 50);
    EXPECT_EQ(w.Label(1)->text(), "37%");
    EXPECT_EQ(w.Label(0)->text(), "100%");
    EXPECT_EQ(w.Bar(1)->value(), 37);
    // Labels and values change at once, but the pixels reach the screen only after a repaint, so
    // the window gets some time before the grab.
    QTest::qWait(50);
    const QImage img = Screen(w);
    ASSERT_FALSE(img.isNull());
    // The grab is in device pixels, the widget geometry in logical ones. A grab 940 wide of the
    // 470 wide window gives 2.
    const double dpr = img.width() / double(w.width());
    // Colour at half the height of a bar, at a fraction of its width. Two pixels at each end are
    // left out to keep off the frame: bar 1 at 0.20 is read at x = 10 + 2 + 79 = 91, y = 25 + 5 =
    // 30.
    auto px = [&](int bar, double fraction) {
        const QRect g = w.Bar(bar)->geometry();
        const int x = g.x() + 2 + int((g.width() - 4) * fraction);
        const int y = g.y() + g.height() / 2;
        return img.pixel(int(x * dpr), int(y * dpr));
    };
    // The full bar and the empty bar differ; the 37 % bar is filled at 20 % and empty at 60 %.
    const QRgb full = px(0, 0.5), empty = px(2, 0.5);
    // If both references had the same colour, the comparisons below would pass whatever bar 1
    // shows, so the test stops here.
    ASSERT_GT(Diff(full, empty), 60);
    EXPECT_LT(Diff(px(1, 0.20), full), 40);
    EXPECT_LT(Diff(px(1, 0.60), empty), 40);
    EXPECT_LT(Diff(px(1, 0.05), full), 40);
    EXPECT_LT(Diff(px(1, 0.95), empty), 40);
    w.CloseProgressBars();
}

TEST(Multiprogressbar, EscPressedTwiceIsReportedOnce)
{
    TfrmMultiProgressBars w;
    w.ShowProgressBars("jobs", 2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.TakeAbortRequest());
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(&w, Qt::Key_A);
    // Taking the request also clears it: the first call answers for both key presses, the second
    // finds nothing.
    EXPECT_TRUE(w.TakeAbortRequest());
    EXPECT_FALSE(w.TakeAbortRequest());
    EXPECT_TRUE(w.isVisible()); // ESC does not close the window
    // A new run starts without an old request.
    QTest::keyClick(&w, Qt::Key_Escape);
    w.ShowProgressBars("jobs", 2);
    EXPECT_FALSE(w.TakeAbortRequest());
    w.CloseProgressBars();
}

TEST(Multiprogressbar, ShowsTheCompensationJobsAsTheyRun)
{
    ScriptedUserInterface ui;
    TfrmMultiProgressBars w;
    CJobProgressView* previous = InstallJobProgressView(&w);
    CTriangleMesh mesh;
    mesh.EnableCylinderBox();
    BuildCylinder(mesh, 30.0, 0.0, 80.0, 64, 8, true);
    CncRecord = Cnc();
    CncRecord.toolType = 'R';
    CncRecord.toolRadius = 3.0;
    CncRecord.stopRadius = 1.0;
    CncRecord.dataReduction = 0;
    // The defaults must come before the two fields below, or they would overwrite them.
    SetDefaultStrategy(Strategy);
    Strategy.stepAlong = 0.2;
    Strategy.layers = 0;
    ASSERT_EQ(PrepareRadiusComp(&mesh), 0);
    DistrVector<DPOLARf3> path;
    // Eight rings at Z 5 to 75, each of 73 points 5 degrees apart, so the last point closes the
    // ring at 360. The flag is set on the first point of each ring. That makes 584 points.
    for (int k = 0; k < 8; ++k)
        for (int i = 0; i < 73; ++i)
            path.PushBack(DPOLARf3{i * 0.0872664626, 60.0, 5.0 + 10 * k, static_cast<unsigned char>(i == 0)});
    RegSetInt("UseTask", 4);
    ASSERT_EQ(StartRadiusCompJobs(path), 0);
    const int n = RadiusCompJobCount();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.BarCount(), n);
    EXPECT_EQ(w.height(), 15 * n + 40);
    // A job that never finishes fails the test after 60 seconds instead of blocking it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool esc = false;
    while (!RadiusCompJobsFinished() && std::chrono::steady_clock::now() < until) {
        UpdateRadiusCompProgress(esc);
        QTest::qWait(5);
    }
    ASSERT_TRUE(RadiusCompJobsFinished());
    // The jobs may finish after the last update in the loop, so one more call is needed to bring
    // the bars to 100.
    EXPECT_EQ(UpdateRadiusCompProgress(esc), 100);
    EXPECT_FALSE(esc);
    for (int i = 0; i < n; ++i) EXPECT_EQ(w.Label(i)->text(), "100%");
    ASSERT_TRUE(RadiusCompJobsAllOk());
    DistrVector<DPOLARf3> out;
    EXPECT_EQ(ConcatenateRadiusCompJobs(out), 0);
    EXPECT_GT(out.Size(), path.Size());
    EXPECT_FALSE(w.isVisible());
    FreeRadiusComp();
    InstallJobProgressView(previous);
}
