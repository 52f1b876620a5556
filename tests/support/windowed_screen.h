#pragma once
// A test with a fresh settings record and a 640 x 480 windowed screen on the scripted window system,
// its queue emptied and the application inactive; both are closed afterwards.

#include <gtest/gtest.h>

#include "graphics2d/services.h"
#include "platform/os/scripted_os.h"
#include "system/services.h"

class WindowedScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        gAppActive = 0;
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        SYS_OpenSystemBase(1, args, 0, &gSystemDescription);
        gDisplay = GUI_OpenScreen(640, 480, 16, VIDF_WINDOW);
        scripted_os().queue.clear();
    }
    void TearDown() override
    {
        GUI_CloseScreen(1);
        SYS_CloseSystemBase(1);
    }
};
