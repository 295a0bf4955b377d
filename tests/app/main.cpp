// Entry point of the GUI test executable: a real QApplication (under Xvfb in the test command).
#include "app/QtUserInterface.h"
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
    InitQtUserInterface(app); // LC_NUMERIC back to "C"
    return RUN_ALL_TESTS();
}
