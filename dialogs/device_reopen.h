#pragma once
// The device re-open after a modal dialog or a task switch: the screen with the 3-D device and the
// textures, the sound device or the input device, as the request bits ask.

#include <cstdint>

constexpr uint32_t REOPEN_VIDEO = 0x1;
constexpr uint32_t REOPEN_SOUND = 0x2;
constexpr uint32_t REOPEN_INPUT = 0x4;

// Pending re-open bits (REOPEN_*), set by the option dialogs and served when the dialog has ended.
extern uint32_t gReopenRequest;

void GUI_ReopenDevices(uint32_t which);
