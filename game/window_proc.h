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

intptr_t SYS_WindowProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void SYS_HandleMenuCommand(uint32_t command);
