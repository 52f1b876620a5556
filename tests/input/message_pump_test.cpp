#include "input/message_pump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "graphics2d/screen.h"
#include "platform/os/scripted_os.h"
#include "system/exit.h"
#include "system/system_base.h"
#include "tests/support/windowed_screen.h"

namespace {
// The pump hands the messages to the main window procedure, which the test process's hooks name.
using MessagePump = WindowedScreenTest;
} // namespace

TEST_F(MessagePump, PumpBlocksUntilTheApplicationIsActive)
{
    scripted_os().queue = {
        {gMainWindow, WM_CHAR, 'a', 0}, {gMainWindow, WM_ACTIVATEAPP, 1, 0}, {gMainWindow, WM_CHAR, 'b', 0}};
    SYS_PumpMessages();
    EXPECT_EQ(gAppActive, 1);
    EXPECT_TRUE(scripted_os().queue.empty()); // drained after the activation
    EXPECT_EQ(scripted_os().waitsWithEmptyQueue, 0);
}

TEST_F(MessagePump, PumpDoesNotAdvanceWhileInactive)
{
    // Nothing activates the program: the pump waits until the quit message ends it.
    scripted_os().queue = {{gMainWindow, WM_CHAR, 'a', 0}, {gMainWindow, WM_QUIT, 0, 0}};
    EXPECT_EXIT(
        {
            SYS_PumpMessages();
            std::fputs("pump returned\n", stderr);
            std::exit(1);
        },
        testing::ExitedWithCode(0), "^$");
}
