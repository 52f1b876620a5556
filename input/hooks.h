#pragma once
// What the input layer calls in the layers above it. The program's composition fills these in at
// start-up; a hook left null does nothing.

#include <cstdint>

#include "platform/os/os.h"

struct InputHooks {
    // The main window procedure: the pumps hand it every message they take from the queue.
    intptr_t (*windowProcedure)(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
};

extern InputHooks gInputHooks;
