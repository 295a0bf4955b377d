#pragma once
// What the X server itself says about the screen and the windows on it, apart from Qt's own
// bookkeeping: whether a window manager runs, the area it leaves to windows, where a window and
// the frame the window manager put around it lie. Coordinates are device pixels of the root
// window. The server is the one of DISPLAY, reached through a connection of its own.

#include <QRect>
#include <QString>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// The window manager's name when one manages the screen (the root window names its check window
// and that window names itself, as window managers announce themselves); empty when none does.
QString RunningWindowManager();

// Waits up to ms milliseconds until a window manager manages the screen; true when one does.
bool WaitForWindowManager(int ms);

// The work area of the current desktop as the window manager publishes it, else the whole root
// window.
QRect XWorkArea();

// The window itself (its inside, without a border) on the root window.
QRect XWindowOnRoot(std::uint32_t window);

// The outermost window that holds window, below the root window: the frame of a window manager
// that reparents it, or the window itself; its border included.
QRect XOutermostFrame(std::uint32_t window);

// Whether the server shows window: it and every window that holds it are mapped.
bool XWindowViewable(std::uint32_t window);

// Whether a window manager has taken window into a frame of its own (its parent is not the root
// window).
bool XWindowFramed(std::uint32_t window);

// Whether the keyboard focus lies in window (on it or on a window inside it).
bool XWindowHasFocus(std::uint32_t window);

// Whether the window's state, as the window manager has set it, holds maximised (either way).
bool XWindowMaximised(std::uint32_t window);

// Asks the window manager to make window normal (not maximised) as a pager does, past the
// program's own calls: the window manager acts as on a click on the window's title-bar button.
void XAskWindowManagerForNormalState(std::uint32_t window);

// Asks the window manager to maximise window the same way.
void XAskWindowManagerToMaximise(std::uint32_t window);

// The check of the environment variable KL_EXPECT_WM: "1" the test run needs a window manager
// (waiting up to 10 s for one), "0" it needs none; unset or anything else, no need. Returns an
// empty text when the need is met, else what is wrong.
std::string ExpectedWindowManagerFault();

// The same as a global set-up of a test program: its tests fail when the need is not met, so a
// window manager that did not start never lets a test that needs one pass.
class ExpectedWindowManager : public ::testing::Environment {
public:
    void SetUp() override
    {
        const std::string fault = ExpectedWindowManagerFault();
        ASSERT_TRUE(fault.empty()) << fault;
    }
};
