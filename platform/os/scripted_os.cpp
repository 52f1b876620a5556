/*
 * Implements the PlatformOs table on plain memory, without a real window or clock. Every function
 * that keeps or reports something works on the one ScriptedOsState, which a test reads and changes
 * through scripted_os(). Messages leave the queue in the order they were added, whether by the
 * test, by a new window or by a post.
 */
#include "platform/os/scripted_os.h"

#include <cstdio>

namespace {
ScriptedOsState state;

bool init()
{
    return true;
}
void quit() { }

PlatWindow create_window(const char*, int32_t width, int32_t height, bool)
{
    // Counting from 1 keeps handles apart from 0, which means no window. Destroying removes
    // nothing from the list, so no handle is reused before a reset.
    PlatWindow window = state.windows.size() + 1;
    state.windows.push_back(window);
    state.windowRect = {0, 0, width, height};
    // Like the real device: the window comes up with the focus.
    state.queue.push_back({window, WM_ACTIVATE, WA_ACTIVE, 0});
    state.queue.push_back({window, WM_ACTIVATEAPP, 1, 0});
    return window;
}

void destroy_window(PlatWindow) { }

void show_window(PlatWindow window)
{
    state.windowsShown.push_back(window);
}

bool get_window_rect(PlatWindow window, PlatRect* windowRect, PlatRect* clientRect)
{
    // Any non-zero handle is accepted: all windows share one rectangle, and having no borders, the
    // client area equals it.
    if (!window)
        return false;
    *windowRect = state.windowRect;
    *clientRect = state.windowRect;
    return true;
}

void set_window_rect(PlatWindow, const PlatRect* rect)
{
    state.windowRect = *rect;
}

void get_desktop_size(int32_t* width, int32_t* height)
{
    *width = state.desktopWidth;
    *height = state.desktopHeight;
}

bool peek_message(PlatMessage* msg)
{
    if (state.queue.empty())
        return false;
    *msg = state.queue.front();
    state.queue.erase(state.queue.begin());
    return true;
}

void wait_message(PlatMessage* msg)
{
    if (!peek_message(msg)) {
        // The count lets a test tell this made-up quit from one that was queued.
        ++state.waitsWithEmptyQueue;
        *msg = {0, WM_QUIT, 0, 0};
    }
}

void post_message(const PlatMessage* msg)
{
    state.queue.push_back(*msg);
}

BoxAnswer message_box(const char* caption, const char* text, BoxKind kind)
{
    state.boxes.push_back({caption, text, kind});
    std::fprintf(stderr, "%s: %s\n", caption, text);
    // Only the three-button box answers from the setting.
    return kind == BoxKind::Warning ? BoxAnswer::Ok : state.abortRetryIgnoreAnswer;
}

uint64_t available_memory()
{
    return state.availableMemory;
}
void set_low_priority()
{
    state.lowPriority = true;
}
uint32_t milliseconds()
{
    // This clock stands still until the test moves it; a clock of 0x80000005 reads as 5.
    return state.clock & 0x7fffffffu;
}
// Each reading moves the clock on by the step, so that a measured stretch of code takes a known time.
uint64_t microseconds()
{
    // With a step of 250 from 0 the readings are 0, 250, 500.
    const uint64_t now = state.microseconds;
    state.microseconds += state.microsecondStep;
    return now;
}

void get_cursor_pos(int32_t* x, int32_t* y)
{
    *x = state.cursorX;
    *y = state.cursorY;
}

void set_cursor_pos(int32_t x, int32_t y)
{
    state.cursorX = x;
    state.cursorY = y;
}

void show_cursor(bool show)
{
    state.cursorShown = show;
}
} // namespace

// The entries are matched by position and must follow the field order of PlatformOs. Some
// neighbours, such as destroy_window and show_window, have the same type, so swapping them would
// still compile.
const PlatformOs kScriptedOs = {
    init,
    quit,
    create_window,
    destroy_window,
    show_window,
    get_window_rect,
    set_window_rect,
    get_desktop_size,
    peek_message,
    wait_message,
    post_message,
    message_box,
    available_memory,
    set_low_priority,
    milliseconds,
    microseconds,
    get_cursor_pos,
    set_cursor_pos,
    show_cursor,
};

const PlatformOs* gOs = &kScriptedOs;

ScriptedOsState& scripted_os()
{
    return state;
}
// Assigns in place, so references from scripted_os() stay valid; gOs is not changed.
void scripted_os_reset()
{
    state = ScriptedOsState {};
}

// Goes through gOs, so the quit reaches whichever device is installed.
void PLAT_PostQuit()
{
    PlatMessage msg = {0, WM_QUIT, 0, 0};
    gOs->postMessage(&msg);
}
