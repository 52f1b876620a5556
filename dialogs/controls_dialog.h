#pragma once
// The controls dialog: the buttons bound to each of the game's 22 actions (the key mapping of the
// settings record), shown in a mouse, a keyboard and a joystick column, and rebound one button at a
// time through the key-capture prompt, which waits for the player to press a bindable button.

#include <cstdint>

#include "platform/os/os.h"

// The buttons the prompt takes: the mouse buttons, the ten joystick buttons, Space, the Ctrl and Alt
// keys and F8.
constexpr uint32_t kCapturableButtons = 0x3EFFFF;
// Polls the prompt lets pass before it takes a button, so that the click that opened it is over.
constexpr int32_t kCaptureSettlePolls = 20;
constexpr int32_t kCapturePollMs = 10;
// The prompt gives up after this many polls (10 seconds) and captures nothing.
constexpr int32_t kCaptureGiveUpPolls = 1000;

// The names of a mask's first joystick button and first special key; " " for none.
const char* DLG_JoystickButtonName(uint32_t mask);
const char* DLG_SpecialKeyName(uint32_t mask);
// The name of a mask's first mouse button, " " for none.
const char* DLG_MouseButtonName(uint32_t mask);

// Moves the button bits `captured` to the action: out of every action's mask, then the action's bits
// of the same group (mouse, joystick or keyboard, by the value of `captured`) replaced by them.
void DLG_BindCaptured(uint32_t keyMapping[], int32_t action, uint32_t captured);

// Writes the three names of every action's row.
void DLG_ShowBindings();
// Runs the prompt over the controls dialog and binds what it captured to the action.
void DLG_CaptureBinding(PlatWindow dialog, int32_t action);
intptr_t DLG_KeyCaptureProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// OK ends with 1, Cancel with 0; both ask for the input to be opened again.
intptr_t DLG_ControlsProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t DLG_OpenControlsDialog(PlatWindow owner);
