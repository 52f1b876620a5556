/*
 * Turns window messages into changes of the program's state and input. SYS_WindowProc first
 * handles activation, menu, system and CD messages, then passes keys and mouse events on to the
 * input base, each only while no device delivers that kind of input. Activation, the menu loop and
 * the graphics command all share gAppActive, which the cursor handling reads to decide whether
 * mouse movement counts. While relativeMouse is set, movement is measured from the screen centre
 * and the cursor is put back there; otherwise it is measured from the last position.
 */
#include "game/window_proc.h"

#include "dialogs/services.h"
#include "graphics2d/services.h"
#include "input/services.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"

namespace {
constexpr int32_t kTextGraphicsWarning = 584;
constexpr int32_t kTextGraphicsCaption = 585;

InputBase scratchInput; // absorbs input before the input base exists

// Never answers null, so the handlers can write input state without a test; before the base exists
// the writes land in the scratch record.
InputBase* input()
{
    return gInputBase ? gInputBase : &scratchInput;
}
bool window_mode()
{
    return gDisplay && (gDisplay->flags & VIDF_WINDOW);
}
bool keyboard_from_messages()
{
    // Holds until both the input interface and the keyboard device exist, so a failed device
    // leaves the keyboard working through messages. The mouse is decided separately.
    return !input()->directInput || !input()->keyboardDevice;
}
bool mouse_from_messages()
{
    return !input()->directInput || !input()->mouseDevice;
}

int16_t clamp16(int32_t value, int32_t low, int32_t high)
{
    return static_cast<int16_t>(value < low ? low : value > high ? high : value);
}

void handle_activate(uintptr_t wParam)
{
    // The low word of wParam is the activation state, the high word is nonzero for a minimised
    // window.
    uint32_t state = wParam & 0xffff;
    bool minimised = (wParam >> 16) != 0;
    IN_AcquireDevices(state == WA_INACTIVE ? 1 : 0);
    // Returns before relativeMouse is set again below, so a minimised game does not hold the
    // cursor at the centre.
    if (minimised) {
        input()->relativeMouse = 0;
        gAppActive = 0;
        return;
    }
    // A screen that cannot be opened again ends the game as the dialog runner does: play never goes on
    // without a screen.
    if (!gAppActive && state == WA_ACTIVE && gDisplay && !window_mode() && !GUI_ReopenDevices(REOPEN_VIDEO))
        P_Leave(kExitVideo);
    input()->relativeMouse = 1;
}

void handle_activate_app(uintptr_t active)
{
    // Compares with the old gAppActive, so this must run before the assignment at the end.
    if (active && !gAppActive)
        input()->relativeMouse = 1;
    if (!active) {
        input()->relativeMouse = 0;
        P_PrepareInterruption();
    }
    // Without a display the game never counts as active, whatever the message says.
    gAppActive = gDisplay ? static_cast<int32_t>(active != 0) : 0;
}

intptr_t handle_set_cursor()
{
    if (!gDisplay || !gAppActive)
        return 1;
    InputBase* in = input();
    int32_t width = gDisplay->width, height = gDisplay->height;
    in->lastMouseTime = gSystemBase ? gSystemBase->gameTime : 0;
    int32_t x, y;
    gOs->getCursorPos(&x, &y);
    // Example with width 640: the cursor at x 330 gives mouseDX = 330 - 320 = 10, and a mouseX of
    // 100 becomes 110.
    if (in->relativeMouse) {
        in->mouseDX = static_cast<int16_t>(x - width / 2);
        in->mouseDY = static_cast<int16_t>(y - height / 2);
        x = in->mouseX + in->mouseDX;
        y = in->mouseY + in->mouseDY;
    } else {
        in->mouseDX = static_cast<int16_t>(x - in->mouseX);
        in->mouseDY = static_cast<int16_t>(y - in->mouseY);
    }
    // The limits are inclusive, so mouseX can equal the width itself, one past the last pixel
    // column.
    in->mouseX = clamp16(x, 0, width);
    in->mouseY = clamp16(y, 0, height);
    if (in->relativeMouse) {
        gOs->showCursor(false);
        // Recentres only after a movement. The next reading then starts from the centre again, and
        // the cursor never runs into the screen edge.
        if (in->mouseDX || in->mouseDY)
            gOs->setCursorPos(width / 2, height / 2);
    }
    return 1;
}

void set_pair(int32_t* down, int32_t* pressed, int32_t value)
{
    *down = *pressed = value;
}

// Mouse buttons; the non-client ones count while the game owns the mouse in full screen.
bool handle_mouse_button(uint32_t message)
{
    // Answers true when the message was used. A non-client click that does not count is left
    // alone; one that counts falls through to its client twin.
    InputBase* in = input();
    bool nonClientCounts = gAppActive && in->relativeMouse && !window_mode();
    switch (message) {
    case WM_NCLBUTTONDOWN:
        if (!nonClientCounts)
            return false;
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        set_pair(&in->leftDown, &in->leftPressed, 1);
        return true;
    case WM_NCLBUTTONUP:
        if (!nonClientCounts)
            return false;
        [[fallthrough]];
    case WM_LBUTTONUP:
        set_pair(&in->leftDown, &in->leftPressed, 0);
        return true;
    case WM_LBUTTONDBLCLK:
        in->doubleClick = 1;
        return true;
    case WM_NCRBUTTONDOWN:
        if (!nonClientCounts)
            return false;
        [[fallthrough]];
    case WM_RBUTTONDOWN:
        set_pair(&in->rightDown, &in->rightPressed, 1);
        return true;
    case WM_NCRBUTTONUP:
        if (!nonClientCounts)
            return false;
        [[fallthrough]];
    case WM_RBUTTONUP:
        set_pair(&in->rightDown, &in->rightPressed, 0);
        return true;
    default:
        return false;
    }
}

// Keys whose characters arrive as character messages: Backspace, Space, digits, letters, numeric pad.
bool arrives_as_character(uintptr_t vk)
{
    // Codes 96 to 111 are the numeric pad, so F1 at 112 is the first key past the range.
    return vk == VK_BACK || vk == VK_SPACE || (vk >= 48 && vk <= 111);
}
} // namespace

void SYS_HandleMenuCommand(uint32_t command)
{
    switch (command) {
    case CMD_CONTROLS:
        DLG_OpenControls();
        break;
    case CMD_SOUND_OPTIONS:
        DLG_OpenSoundOptions();
        break;
    case CMD_GRAPHICS:
        // The game counts as active while the warning box is up and inactive while the graphics
        // dialog runs, then active again once input is tied to the main window.
        DLG_FlipToGDISurface();
        gAppActive = 1;
        gOs->messageBox(
            SE_GetTextString(kTextGraphicsCaption), SE_GetTextString(kTextGraphicsWarning), BoxKind::Warning);
        gAppActive = 0;
        DLG_OpenGraphics();
        IN_SetCooperativeWindow(gMainWindow);
        gAppActive = 1;
        break;
    case CMD_QUIT:
        P_Leave(0);
    default:
        break;
    }
}

intptr_t SYS_WindowProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // While gMainWindow is still null every window is accepted, which lets messages sent during
    // the window's creation through.
    if (gMainWindow && window != gMainWindow)
        return 0;
    switch (message) {
    case WM_DESTROY:
        PLAT_PostQuit();
        break;
    case WM_MOVE:
    case WM_SIZE:
        // A minimised window is not aligned, since it has no real client position.
        if (window_mode() && !(message == WM_SIZE && wParam == SIZE_MINIMIZED))
            SYS_AlignWindow();
        break;
    case WM_ACTIVATE:
        handle_activate(wParam);
        break;
    case WM_ACTIVATEAPP:
        handle_activate_app(wParam);
        break;
    case WM_COMMAND:
        SYS_HandleMenuCommand(wParam & 0xffff);
        break;
    case WM_SYSCOMMAND: {
        // Windows uses the low four bits of the command internally, so they are masked off: 0xF063
        // still compares equal to SC_CLOSE, 0xF060.
        uint32_t command = wParam & 0xfff0;
        if (command == SC_CLOSE)
            P_Leave(0);
        if (command == SC_SCREENSAVE || command == SC_MONITORPOWER)
            return 0;
        break;
    }
    case WM_ENTERMENULOOP:
        DLG_FlipToGDISurface();
        IN_AcquireDevices(1);
        gAppActive = 0;
        P_PrepareInterruption();
        return 0;
    case WM_EXITMENULOOP:
        if (gDisplay) {
            gAppActive = 1;
            GUI_ClearScreen();
        }
        return 0;
    case MM_MCINOTIFY:
        // Only a successful end of the CD device's own playback runs the completion; an aborted or
        // superseded command does not.
        if (gAudioDevice && gAudioDevice->completion && wParam == MCI_NOTIFY_SUCCESSFUL && gCDDevice != 0
            && static_cast<uint32_t>(lParam) == gCDDevice)
            gAudioDevice->completion();
        break;
    default:
        break;
    }

    if (keyboard_from_messages()) {
        switch (message) {
        case WM_KEYDOWN:
            input()->keyPressed = 1;
            // Keys that will also arrive as characters are not queued here, or they would enter
            // the queue twice. The second argument tells key codes (1) from characters (0).
            if (!arrives_as_character(wParam))
                IN_QueueKey(static_cast<int32_t>(wParam), 1);
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR:
            IN_QueueKey(static_cast<int32_t>(wParam), 0);
            return 0;
        default:
            break;
        }
    }
    if (mouse_from_messages()) {
        if (message == WM_SETCURSOR)
            return handle_set_cursor();
        if (handle_mouse_button(message))
            return 0;
    }
    return 0;
}
