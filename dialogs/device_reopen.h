#pragma once
// The device re-open after a modal dialog or a task switch: the screen with its resources, the 3-D device
// and the textures, the sound device or the input device, as the request bits ask.

#include <cstdint>

constexpr uint32_t REOPEN_VIDEO = 0x1;
constexpr uint32_t REOPEN_SOUND = 0x2;
constexpr uint32_t REOPEN_INPUT = 0x4;

// Pending re-open bits (REOPEN_*), set by the option dialogs and served when the dialog has ended.
extern uint32_t gReopenRequest;

// Does nothing and answers 1 while a dialog runs or the exit routine has begun (gDialogOpen). Otherwise
// shows the main window and opens again what the bits ask for: the video (1) with the screen, its
// resources, the 3-D device, the textures, the logo texture and the scenes' viewports; the sound (2);
// the input (4, ending the program with code 6 when it cannot). Then clears gReopenRequest, makes the
// application active and links the world's instances to the new screen. Answers 1, or 0 when the video
// could not be opened again: a message box has said so, and the screen stays closed.
int32_t GUI_ReopenDevices(uint32_t which);
