/*
 * Hands window messages straight to SYS_WindowProc and checks what each one changes in shared
 * state: the active flag, the input base, the key ring, the scripted cursor, the display and the
 * CD completion. One fixture opens a 640 x 480 window with input alone; the other opens a full
 * screen with settings, fonts and 3-D base, so that an activation can open it again. No message
 * queue lies between, so the effect is there as soon as send returns. The state is global, so
 * fixtures and tests put back what they change.
 */
#include "game/window_proc.h"

#include <gtest/gtest.h>

#include "engine3d/services.h"
#include "graphics2d/screen.h"
#include "graphics2d/screen_resources.h"
#include "input/input.h"
#include "input/key_queue.h"
#include "platform/os/scripted_os.h"
#include "sound/services.h"
#include "system/exit.h"
#include "system/services.h"
#include "system/system_base.h"
#include "tests/support/screen_fonts.h"
#include "tests/support/temp_folder.h"

namespace {
class WindowProc : public testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        gAppActive = 0;
        gDisplay = GUI_OpenScreen(640, 480, 16, VIDF_WINDOW);
        IN_Open(0);
        // Has to come after the screen is open, because opening it is what leaves the activation
        // in the queue.
        scripted_os().queue.clear(); // drop the window's own activation
        // -1 in both indexes marks an empty ring; the first key then goes into slot 0.
        gKeyWriteIndex = gKeyReadIndex = -1;
        gKeyCount = 0;
    }
    void TearDown() override
    {
        IN_Close();
        GUI_CloseScreen(1);
    }
    intptr_t send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0)
    {
        return SYS_WindowProc(gMainWindow, message, wParam, lParam);
    }
};
} // namespace

TEST_F(WindowProc, ActivationFollowsTheApplicationMessages)
{
    send(WM_ACTIVATE, WA_ACTIVE);
    send(WM_ACTIVATEAPP, 1);
    EXPECT_EQ(gAppActive, 1);
    EXPECT_EQ(gInputBase->relativeMouse, 1);
    send(WM_ACTIVATE, WA_INACTIVE);
    send(WM_ACTIVATEAPP, 0);
    EXPECT_EQ(gAppActive, 0);
    EXPECT_EQ(gInputBase->relativeMouse, 0);
    send(WM_ACTIVATEAPP, 1);
    // The high word of wParam is the minimised flag, so 0x10000 sets it to 1. No WM_ACTIVATEAPP
    // follows here: this message alone must clear gAppActive.
    send(WM_ACTIVATE, WA_INACTIVE | 0x10000); // minimised
    EXPECT_EQ(gAppActive, 0);
}

TEST_F(WindowProc, MessagesOfOtherWindowsAreIgnored)
{
    // gAppActive starts at 0 and the message asks for 1, so any handling of the foreign handle
    // would show.
    SYS_WindowProc(gMainWindow + 99, WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(gAppActive, 0);
}

TEST_F(WindowProc, ScreenSaverAndMonitorPowerAreSwallowed)
{
    EXPECT_EQ(send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
    // Windows keeps the low four bits of a WM_SYSCOMMAND parameter for itself, so the command must
    // be recognised with 2 in them as well.
    EXPECT_EQ(send(WM_SYSCOMMAND, SC_MONITORPOWER | 2), 0);
}

TEST_F(WindowProc, CloseEndsTheProgramNormally)
{
    // EXPECT_EXIT runs the call in a child process, so the exit leaves this process and its
    // fixture running.
    EXPECT_EXIT(send(WM_SYSCOMMAND, SC_CLOSE), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(send(WM_COMMAND, CMD_QUIT), testing::ExitedWithCode(0), "");
}

TEST_F(WindowProc, KeysReachTheQueueAsCharactersOrVirtualKeys)
{
    send(WM_KEYDOWN, 'A'); // letters come as characters
    EXPECT_EQ(IN_ReadKey(), 0);
    // The press is noted even though WM_KEYDOWN queues nothing for a letter.
    EXPECT_EQ(gInputBase->keyPressed, 1);
    send(WM_CHAR, 'a');
    EXPECT_EQ(IN_ReadKey(), 'a');
    send(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(IN_ReadKey(), VK_RETURN);
    // The virtual code 0x70 is 112 but reads back as 265, so this key is translated on its way,
    // while VK_RETURN comes back unchanged.
    send(WM_KEYDOWN, 0x70); // F1
    EXPECT_EQ(IN_ReadKey(), 265);
}

TEST_F(WindowProc, KeysThatComeAsCharactersAreNotQueuedAsVirtualKeys)
{
    struct Case {
        uintptr_t key;
        bool queued;
    };
    // Backspace, Space and the keys 48 ('0') to 111 (the numeric pad) arrive as characters.
    const Case cases[] = {{7, true}, {8, false}, {9, true}, {31, true}, {32, false}, {33, true}, {47, true},
        {48, false}, {49, false}, {110, false}, {111, false}, {112, true}};
    for (const Case& c : cases) {
        // Each case starts from an empty ring, so a write index other than -1 can only come from
        // its own key.
        gKeyWriteIndex = gKeyReadIndex = -1;
        gKeyCount = 0;
        send(WM_KEYDOWN, c.key);
        EXPECT_EQ(gKeyWriteIndex != -1, c.queued) << "key " << c.key;
    }
}

TEST_F(WindowProc, FifthKeyDropsTheOldest)
{
    // The ring has four slots: 1 to 4 fill slots 0 to 3, then 5 wraps round to slot 0 and the
    // oldest unread key becomes 2.
    for (char c : {'1', '2', '3', '4', '5'})
        send(WM_CHAR, static_cast<uintptr_t>(c));
    // The ring holds 5 over 1 and keeps 2, 3, 4, 5 in order.
    EXPECT_EQ(gKeyQueue[0].code, '5');
    for (char c : {'2', '3', '4', '5'})
        EXPECT_EQ(IN_ReadKey(), c);
    EXPECT_EQ(IN_ReadKey(), 0);
}

TEST_F(WindowProc, DeviceKeyboardKeepsWindowKeysOutOfTheQueue)
{
    int device = 0;
    // Only being non-null matters here. Both pointers are set back to null at the end, so that
    // IN_Close in TearDown does not meet an int posing as a device.
    gInputBase->directInput = reinterpret_cast<DInput*>(&device);
    gInputBase->keyboardDevice = reinterpret_cast<DIDevice*>(&device);
    send(WM_CHAR, 'x');
    send(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(gKeyWriteIndex, -1);
    gInputBase->directInput = nullptr;
    gInputBase->keyboardDevice = nullptr;
}

TEST_F(WindowProc, MouseMovesAndButtonsWhenUncaptured)
{
    gAppActive = 1;
    gInputBase->relativeMouse = 0; // the base opens captured
    scripted_os().cursorX = 700; // beyond the screen: clamped to its width
    scripted_os().cursorY = 100;
    EXPECT_EQ(send(WM_SETCURSOR), 1);
    EXPECT_EQ(gInputBase->mouseX, 640);
    EXPECT_EQ(gInputBase->mouseY, 100);
    // The movement comes from the raw cursor position, so it is 700 although the position stops at
    // 640.
    EXPECT_EQ(gInputBase->mouseDX, 700);
    send(WM_LBUTTONDOWN);
    EXPECT_EQ(gInputBase->leftDown, 1);
    EXPECT_EQ(gInputBase->leftPressed, 1);
    send(WM_LBUTTONUP);
    EXPECT_EQ(gInputBase->leftDown, 0);
    send(WM_RBUTTONDOWN);
    EXPECT_EQ(gInputBase->rightPressed, 1);
}

TEST_F(WindowProc, CapturedMouseMovesFromTheCentreAndIsRecentred)
{
    gAppActive = 1;
    gInputBase->relativeMouse = 1;
    gInputBase->mouseX = 100;
    gInputBase->mouseY = 100;
    // The centre of the 640 x 480 screen is (320, 240), so the cursor at (330, 230) has moved by
    // (10, -10), and the position goes from (100, 100) to (110, 90). Putting the cursor back in
    // the centre makes the next movement start from there again.
    scripted_os().cursorX = 330;
    scripted_os().cursorY = 230;
    send(WM_SETCURSOR);
    EXPECT_EQ(gInputBase->mouseDX, 10);
    EXPECT_EQ(gInputBase->mouseDY, -10);
    EXPECT_EQ(gInputBase->mouseX, 110);
    EXPECT_EQ(gInputBase->mouseY, 90);
    EXPECT_EQ(scripted_os().cursorX, 320);
    EXPECT_EQ(scripted_os().cursorY, 240);
    EXPECT_FALSE(scripted_os().cursorShown);
}

namespace {
// A full screen with the settings, the fonts and the 3-D base, which an activation opens again.
class ActivationReopen : public testing::Test {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        gMainWindow = 0;
        gAppActive = 0;
        gDialogOpen = 0;
        static char arg0[] = "WinCalled";
        static char* args[] = {arg0, nullptr};
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs.
        ASSERT_NE(SYS_OpenSystemBase(1, args, 0, &gSystemDescription), nullptr);
        // Opening again reads this record, so it names the same mode as the GUI_OpenScreen call
        // below.
        gSystemBase->videoMode = {64, 32, 16, {}};
        WriteScreenFonts(folder);
        gDisplay = GUI_OpenScreen(64, 32, 16, gSystemBase->videoFlags | 0xe0);
        ASSERT_NE(gDisplay, nullptr);
        ASSERT_NE(B3D_OpenBase(), nullptr);
        ASSERT_NE(IN_Open(0), nullptr);
        ASSERT_EQ(GUI_InitScreenResources(), 1);
        scripted_os().queue.clear();
    }
    void TearDown() override
    {
        // Closes in the reverse order: the resources and textures go while the 3-D base and the
        // screen they belong to are still open.
        GUI_FreeScreenResources();
        R3D_FreeTextures();
        B3D_CloseBase();
        IN_Close();
        GUI_CloseScreen(1);
        SYS_CloseSystemBase(1);
        gMainWindow = 0;
        gTexturesReleased = 0;
    }
    intptr_t send(uint32_t message, uintptr_t wParam = 0)
    {
        return SYS_WindowProc(gMainWindow, message, wParam, 0);
    }
    TempFolder folder {true};
};

constexpr uint32_t kMark = 0x20000000; // a display flag no opening sets
} // namespace

TEST_F(ActivationReopen, AnActivationByCallOpensTheFullScreenAgain)
{
    // The mark disappears only if the display is opened anew. Comparing pointers would not do,
    // since a new display may get the old address.
    gDisplay->flags |= kMark;
    send(WM_ACTIVATE, WA_ACTIVE);
    ASSERT_NE(gDisplay, nullptr);
    EXPECT_FALSE(gDisplay->flags & kMark);
    EXPECT_EQ(gAppActive, 1);
    EXPECT_EQ(gInputBase->relativeMouse, 1);
    EXPECT_EQ(gRedrawRequest, 1);
    gRedrawRequest = 0;
}

TEST_F(ActivationReopen, AnActivationByClickOrWhileActiveOpensNothing)
{
    gDisplay->flags |= kMark;
    send(WM_ACTIVATE, WA_CLICKACTIVE);
    EXPECT_TRUE(gDisplay->flags & kMark);
    gAppActive = 1;
    send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_TRUE(gDisplay->flags & kMark);
}

TEST_F(ActivationReopen, AScreenThatCannotBeOpenedAgainEndsTheGameWithTheVideoCode)
{
    gSystemBase->videoMode.depth = 7; // no such display mode
    EXPECT_EXIT(send(WM_ACTIVATE, WA_ACTIVE), testing::ExitedWithCode(7), "Error opening video");
}

namespace {
// Global because the completion lambda captures nothing and can reach only static storage.
int cdEnds = 0;
} // namespace

TEST_F(WindowProc, ASuccessfulEndOfTheCdDeviceCallsTheCompletion)
{
    AudioDevice device {};
    device.completion = [] { ++cdEnds; };
    gAudioDevice = &device;
    gCDDevice = 4;
    struct Case {
        uintptr_t result;
        intptr_t device;
        // The completion runs only when the result is exactly MCI_NOTIFY_SUCCESSFUL and the id
        // equals gCDDevice, here 4; the ids 3 and 5 on either side must not match.
        int calls;
    } cases[] = {{MCI_NOTIFY_SUCCESSFUL, 4, 1}, {MCI_NOTIFY_SUCCESSFUL, 3, 0}, {MCI_NOTIFY_SUCCESSFUL, 5, 0},
        {MCI_NOTIFY_SUCCESSFUL + 1, 4, 0}, {0, 4, 0}};
    for (const Case& c : cases) {
        cdEnds = 0;
        send(MM_MCINOTIFY, c.result, c.device);
        EXPECT_EQ(cdEnds, c.calls) << c.result << " " << c.device;
    }
    // No CD device open: even a device id of 0 calls nothing.
    gCDDevice = 0;
    cdEnds = 0;
    send(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 0);
    EXPECT_EQ(cdEnds, 0);
    // Without a completion the notification still has to return normally.
    device.completion = nullptr;
    gCDDevice = 4;
    send(MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, 4);
    // The device lives on this test's stack, so the global pointer must be cleared before it goes
    // out of scope.
    gAudioDevice = nullptr;
    gCDDevice = 0;
}
