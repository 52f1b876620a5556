/*
 * Takes messages from gOs and passes them to the window-procedure hook, waiting for one only while
 * the application is inactive and the never-block flag is clear.
 */
#include "input/message_pump.h"

#include "input/hooks.h"
#include "input/input.h"
#include "platform/os/os.h"
#include "system/services.h"

namespace {
void dispatch(const PlatMessage& msg)
{
    if (msg.message == WM_QUIT)
        P_Leave(0);
    if (gInputHooks.windowProcedure)
        gInputHooks.windowProcedure(msg.window, msg.message, msg.wParam, msg.lParam);
}

bool never_blocks()
{
    return gAppActive || (gInputBase && (gInputBase->flags & INF_NEVER_BLOCK));
}
} // namespace

void SYS_PumpMessages()
{
    PlatMessage msg;
    for (;;) {
        if (!never_blocks()) {
            gOs->waitMessage(&msg);
            dispatch(msg);
            continue;
        }
        while (gOs->peekMessage(&msg))
            dispatch(msg);
        // Asked again because a message just dispatched may have changed the answer; if so, the
        // loop goes on to wait instead of returning.
        if (never_blocks())
            return;
    }
}

intptr_t SendMessage(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return gInputHooks.windowProcedure ? gInputHooks.windowProcedure(window, message, wParam, lParam) : 0;
}
