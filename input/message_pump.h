#pragma once
// The message pump every loop of the game runs: the window messages go to the main window procedure.

#include <cstdint>

#include "platform/os/os.h"

// One pass: drains the waiting messages, and blocks while the application is inactive (unless the
// input base's never-block flag is set). A quit message ends the program.
void SYS_PumpMessages();

// Hands a message to the main window procedure at once, as if the window had been sent it; 0 when there
// is no procedure.
intptr_t SendMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
