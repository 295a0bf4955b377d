// Entry point of the GUI test executables (dialogs, drawing, main window): a real QApplication
// on the X server of xvfb-run, with compatibility-profile OpenGL contexts by default.
#include "tests/support/x11/XScreen.h"

#include <QApplication>
#include <QSurfaceFormat>
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS(); // test discovery at build time needs no display
    ::testing::AddGlobalTestEnvironment(new ExpectedWindowManager); // KL_EXPECT_WM
    QSurfaceFormat fmt;
    fmt.setDepthBufferSize(24);
    fmt.setProfile(QSurfaceFormat::CompatibilityProfile);
    QSurfaceFormat::setDefaultFormat(fmt);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
