#pragma once
// The window procedure of the main window: activation, the close command, the menu commands, the end
// of a CD track, window alignment, and keyboard and mouse input when no input device provides them.

#include <cstdint>

#include "platform/os/os.h"

// Menu commands.
constexpr uint32_t CMD_QUIT = 40004;
constexpr uint32_t CMD_SOUND_OPTIONS = 40015;
constexpr uint32_t CMD_GRAPHICS = 40020;
constexpr uint32_t CMD_CONTROLS = 40021;

// Overlay alignment of the window's left edge and width; 0 means none.
extern int32_t gBlitAlignBoundary;
extern int32_t gBlitAlignSize;

intptr_t SYS_WindowProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void SYS_HandleMenuCommand(uint32_t command);
int32_t SYS_AlignWindow();
// The window moves of the alignment as a pure function: the new window rectangle for a window and
// client rectangle on a screen of the given size; answers whether anything changed.
bool SYS_AlignRect(PlatRect* window, const PlatRect& client, int32_t screenWidth, int32_t screenHeight,
    int32_t boundary, int32_t size);
