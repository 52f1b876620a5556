// The operating-system device on SDL2: SDL events become window messages for the game's window
// procedure, so the game sees one message pump whatever the window system is.

#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>

#include "platform/os/cp1252.h"
#include "platform/os/frame_map.h"
#include "platform/os/sdl_window.h"

namespace {
std::deque<PlatMessage> pending; // messages made from one SDL event wait here
Uint32 postedEventType = 0; // SDL user event carrying a posted PlatMessage
SDL_Window* mainWindow = nullptr;
bool videoStarted = false;

PlatWindow handle_of(SDL_Window* window)
{
    return window ? static_cast<PlatWindow>(SDL_GetWindowID(window)) : 0;
}

struct sigaction previousHangUp;
bool hangUpHandled = false;

// The terminal closed: the game ends as on a termination request, which SDL turns into a quit event
// that the game serves as a normal quit, saving the settings.
void on_hang_up(int)
{
    raise(SIGTERM);
}

// Installed after SDL's own handlers. A hang-up that was ignored when the game started (nohup) stays
// ignored.
void handle_hang_up()
{
    struct sigaction current;
    if (hangUpHandled || sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
        return;
    struct sigaction action = {};
    action.sa_handler = on_hang_up;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    hangUpHandled = sigaction(SIGHUP, &action, &previousHangUp) == 0;
}

// Before SDL puts its own handlers back: a hang-up after the platform ended does what it did before.
void restore_hang_up()
{
    if (hangUpHandled)
        sigaction(SIGHUP, &previousHangUp, nullptr);
    hangUpHandled = false;
}

// SDL serves a termination request (SIGTERM, SIGINT) as a quit event while it runs, and puts the default
// action back as it shuts down. A request in the last moments of a game that is leaving anyway would then
// kill it by the signal instead of letting it finish its exit: from the shutdown on a handler of ours
// takes them and does nothing (a handler, unlike an ignored signal, does not pass to programs started
// later), and the next start of the device gives them back to SDL.
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT};
bool terminationHeld = false;

void on_late_termination(int) { }

void hold_termination()
{
    for (int signal : kTerminationSignals) {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_DFL
            || current.sa_handler == SIG_IGN)
            continue; // not SDL's: left as it is
        struct sigaction action = {};
        action.sa_handler = on_late_termination;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        terminationHeld = sigaction(signal, &action, nullptr) == 0 || terminationHeld;
    }
}

void release_termination()
{
    if (!terminationHeld)
        return;
    for (int signal : kTerminationSignals) {
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != on_late_termination)
            continue;
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
    terminationHeld = false;
}

bool init()
{
    release_termination();
    if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
        return false;
    handle_hang_up();
    if (postedEventType == 0)
        postedEventType = SDL_RegisterEvents(1);
    return postedEventType != static_cast<Uint32>(-1);
}

void quit()
{
    // The window lives as long as the platform: every close of the screen keeps it.
    if (mainWindow)
        SDL_DestroyWindow(mainWindow);
    mainWindow = nullptr;
    pending.clear();
    restore_hang_up();
    hold_termination();
    SDL_Quit();
    postedEventType = 0;
    videoStarted = false;
}

PlatWindow create_window(const char* title, int32_t width, int32_t height, bool fullscreen)
{
    if (postedEventType == 0 && !init())
        return 0;
    if (!videoStarted) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "video: %s\n", SDL_GetError());
            return 0;
        }
        videoStarted = true;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    Uint32 flags = SDL_WINDOW_OPENGL | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    std::string utf8 = PLAT_Cp1252ToUtf8(title);
    SDL_Window* window = SDL_CreateWindow(
        utf8.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) {
        std::fprintf(stderr, "video: %s\n", SDL_GetError());
        return 0;
    }
    mainWindow = window;
    SDL_DisableScreenSaver();
    SDL_StartTextInput();
    // The window comes up with the focus; the activation is posted here because a window system
    // without a window manager (or the offscreen driver) may never send one.
    PlatWindow handle = handle_of(window);
    pending.push_back({handle, WM_ACTIVATE, WA_ACTIVE, 0});
    pending.push_back({handle, WM_ACTIVATEAPP, 1, 0});
    return handle;
}

void destroy_window(PlatWindow window)
{
    if (SDL_Window* w = PLAT_SdlWindow(window)) {
        SDL_DestroyWindow(w);
        if (w == mainWindow)
            mainWindow = nullptr;
    }
}

void show_window(PlatWindow window)
{
    if (SDL_Window* w = PLAT_SdlWindow(window))
        SDL_ShowWindow(w);
}

bool get_window_rect(PlatWindow window, PlatRect* windowRect, PlatRect* clientRect)
{
    SDL_Window* w = PLAT_SdlWindow(window);
    if (!w)
        return false;
    int x, y, width, height, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &width, &height);
    SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right);
    *clientRect = {x, y, x + width, y + height};
    *windowRect = {x - left, y - top, x + width + right, y + height + bottom};
    return true;
}

void set_window_rect(PlatWindow window, const PlatRect* rect)
{
    SDL_Window* w = PLAT_SdlWindow(window);
    if (!w)
        return;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right);
    SDL_SetWindowPosition(w, rect->left + left, rect->top + top);
    SDL_SetWindowSize(w, rect->right - rect->left - left - right, rect->bottom - rect->top - top - bottom);
}

void get_desktop_size(int32_t* width, int32_t* height)
{
    SDL_Rect bounds = {0, 0, 640, 480};
    if (videoStarted)
        SDL_GetDisplayUsableBounds(0, &bounds);
    *width = bounds.w;
    *height = bounds.h;
}

// SDL scancodes are positional like the virtual keys the game was written for; this table gives the
// virtual key of every scancode the game uses.
uint32_t virtual_key_of(SDL_Scancode sc)
{
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + (sc - SDL_SCANCODE_1);
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return 0x70 + (sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
        return 0x61 + (sc - SDL_SCANCODE_KP_1);
    switch (sc) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_KP_0:
        return 0x60;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 0x6A;
    case SDL_SCANCODE_KP_PLUS:
        return 0x6B;
    case SDL_SCANCODE_KP_MINUS:
        return 0x6D;
    case SDL_SCANCODE_KP_PERIOD:
        return 0x6E;
    case SDL_SCANCODE_KP_DIVIDE:
        return 0x6F;
    case SDL_SCANCODE_KP_ENTER:
        return VK_RETURN;
    case SDL_SCANCODE_BACKSPACE:
        return VK_BACK;
    case SDL_SCANCODE_TAB:
        return VK_TAB;
    case SDL_SCANCODE_RETURN:
        return VK_RETURN;
    case SDL_SCANCODE_ESCAPE:
        return VK_ESCAPE;
    case SDL_SCANCODE_SPACE:
        return VK_SPACE;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return 0x10;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return 0x11;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return 0x12;
    case SDL_SCANCODE_PAUSE:
        return 0x13;
    case SDL_SCANCODE_CAPSLOCK:
        return 0x14;
    case SDL_SCANCODE_PAGEUP:
        return 0x21;
    case SDL_SCANCODE_PAGEDOWN:
        return 0x22;
    case SDL_SCANCODE_END:
        return 0x23;
    case SDL_SCANCODE_HOME:
        return 0x24;
    case SDL_SCANCODE_LEFT:
        return 0x25;
    case SDL_SCANCODE_UP:
        return 0x26;
    case SDL_SCANCODE_RIGHT:
        return 0x27;
    case SDL_SCANCODE_DOWN:
        return 0x28;
    case SDL_SCANCODE_PRINTSCREEN:
        return 0x2C;
    case SDL_SCANCODE_INSERT:
        return 0x2D;
    case SDL_SCANCODE_DELETE:
        return 0x2E;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 0x90;
    case SDL_SCANCODE_SCROLLLOCK:
        return 0x91;
    case SDL_SCANCODE_SEMICOLON:
        return 0xBA;
    case SDL_SCANCODE_EQUALS:
        return 0xBB;
    case SDL_SCANCODE_COMMA:
        return 0xBC;
    case SDL_SCANCODE_MINUS:
        return 0xBD;
    case SDL_SCANCODE_PERIOD:
        return 0xBE;
    case SDL_SCANCODE_SLASH:
        return 0xBF;
    case SDL_SCANCODE_GRAVE:
        return 0xC0;
    case SDL_SCANCODE_LEFTBRACKET:
        return 0xDB;
    case SDL_SCANCODE_BACKSLASH:
        return 0xDC;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 0xDD;
    case SDL_SCANCODE_APOSTROPHE:
        return 0xDE;
    default:
        return 0;
    }
}

// The characters that key presses make without a text event, as the window system's key translation
// delivers them.
uint32_t control_character_of(uint32_t vk)
{
    return (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE) ? vk : 0;
}

uintptr_t activation(uint32_t state, bool minimised)
{
    return state | (minimised ? 0x10000u : 0u);
}

void translate(const SDL_Event& event)
{
    PlatWindow window = handle_of(mainWindow);
    switch (event.type) {
    case SDL_QUIT:
        pending.push_back({0, WM_QUIT, 0, 0});
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            pending.push_back({window, WM_ACTIVATE, activation(WA_ACTIVE, false), 0});
            pending.push_back({window, WM_ACTIVATEAPP, 1, 0});
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            pending.push_back({window, WM_ACTIVATE, activation(WA_INACTIVE, false), 0});
            pending.push_back({window, WM_ACTIVATEAPP, 0, 0});
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            pending.push_back({window, WM_ACTIVATE, activation(WA_INACTIVE, true), 0});
            pending.push_back({window, WM_SIZE, SIZE_MINIMIZED, 0});
            break;
        case SDL_WINDOWEVENT_MOVED:
            pending.push_back({window, WM_MOVE, 0, 0});
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            pending.push_back({window, WM_SIZE, 0, 0});
            break;
        case SDL_WINDOWEVENT_CLOSE:
            pending.push_back({window, WM_SYSCOMMAND, SC_CLOSE, 0});
            break;
        default:
            break;
        }
        break;
    case SDL_KEYDOWN: {
        uint32_t vk = virtual_key_of(event.key.keysym.scancode);
        if (!vk)
            break;
        bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        pending.push_back({window, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 0});
        if (uint32_t ch = control_character_of(vk))
            pending.push_back({window, WM_CHAR, ch, 0});
        break;
    }
    case SDL_KEYUP: {
        if (uint32_t vk = virtual_key_of(event.key.keysym.scancode))
            pending.push_back({window, WM_KEYUP, vk, 0});
        break;
    }
    case SDL_TEXTINPUT: {
        for (unsigned char ch : PLAT_Utf8ToCp1252(event.text.text))
            pending.push_back({window, WM_CHAR, ch, 0});
        break;
    }
    case SDL_MOUSEMOTION:
        pending.push_back({window, WM_SETCURSOR, 0, 0});
        pending.push_back({window, WM_MOUSEMOVE, 0, 0});
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        if (event.button.button == SDL_BUTTON_LEFT)
            pending.push_back({window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, 0, 0});
        else if (event.button.button == SDL_BUTTON_RIGHT)
            pending.push_back({window, down ? WM_RBUTTONDOWN : WM_RBUTTONUP, 0, 0});
        break;
    }
    default:
        if (event.type == postedEventType && event.user.data1) {
            auto* msg = static_cast<PlatMessage*>(event.user.data1);
            pending.push_back(*msg);
            delete msg;
        }
        break;
    }
}

bool take_pending(PlatMessage* msg)
{
    if (pending.empty())
        return false;
    *msg = pending.front();
    pending.pop_front();
    return true;
}

bool peek_message(PlatMessage* msg)
{
    SDL_Event event;
    while (pending.empty() && SDL_PollEvent(&event))
        translate(event);
    return take_pending(msg);
}

void wait_message(PlatMessage* msg)
{
    SDL_Event event;
    while (pending.empty()) {
        if (!SDL_WaitEvent(&event)) {
            pending.push_back({0, WM_QUIT, 0, 0}); // the event system is gone: nothing can wake us
            break;
        }
        translate(event);
    }
    take_pending(msg);
}

// Safe from any thread: the message travels as an SDL user event.
void post_message(const PlatMessage* msg)
{
    if (msg->message == WM_QUIT) {
        SDL_Event quitEvent = {};
        quitEvent.type = SDL_QUIT;
        SDL_PushEvent(&quitEvent);
        return;
    }
    SDL_Event event = {};
    event.type = postedEventType;
    event.user.data1 = new PlatMessage(*msg);
    if (SDL_PushEvent(&event) != 1)
        delete static_cast<PlatMessage*>(event.user.data1);
}

BoxAnswer message_box(const char* caption, const char* text, BoxKind kind)
{
    std::string utf8Caption = PLAT_Cp1252ToUtf8(caption);
    std::string utf8Text = PLAT_Cp1252ToUtf8(text);
    BoxAnswer fallback = kind == BoxKind::Warning ? BoxAnswer::Ok : BoxAnswer::Abort;
    const char* driver = SDL_GetCurrentVideoDriver();
    bool canShow = !driver || (std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
    if (canShow) {
        if (kind == BoxKind::Warning) {
            if (SDL_ShowSimpleMessageBox(
                    SDL_MESSAGEBOX_WARNING, utf8Caption.c_str(), utf8Text.c_str(), mainWindow)
                == 0)
                return BoxAnswer::Ok;
        } else {
            const SDL_MessageBoxButtonData buttons[] = {
                {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "Abort"},
                {0, 1, "Retry"},
                {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, "Ignore"},
            };
            SDL_MessageBoxData data = {SDL_MESSAGEBOX_WARNING, mainWindow, utf8Caption.c_str(),
                utf8Text.c_str(), 3, buttons, nullptr};
            int chosen = -1;
            if (SDL_ShowMessageBox(&data, &chosen) == 0 && chosen >= 0)
                return chosen == 0 ? BoxAnswer::Abort : chosen == 1 ? BoxAnswer::Retry : BoxAnswer::Ignore;
        }
    }
    // No box can be shown (no display, or a headless driver): the text goes to stderr and the default
    // button answers.
    std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
    return fallback;
}

uint64_t available_memory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    uint64_t value = 0, available = 0, swapFree = 0;
    std::string unit;
    bool haveAvailable = false;
    while (meminfo >> name >> value) {
        std::getline(meminfo, unit);
        if (name == "MemAvailable:") {
            available = value * 1024;
            haveAvailable = true;
        } else if (name == "SwapFree:") {
            swapFree = value * 1024;
        }
    }
    if (!haveAvailable)
        return UINT64_MAX; // unknown: never refuse to start for it
    return available + swapFree;
}

void set_low_priority()
{
    setpriority(PRIO_PROCESS, 0, 19);
}

uint32_t milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms & 0x7fffffffu);
}

uint64_t microseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void main_window_size(int32_t* width, int32_t* height)
{
    int w = 0, h = 0;
    if (mainWindow)
        SDL_GetWindowSize(mainWindow, &w, &h);
    *width = w;
    *height = h;
}

// The cursor in pixels of the frame shown in the window, which may be scaled and letterboxed.
void get_cursor_pos(int32_t* x, int32_t* y)
{
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    *x = mx;
    *y = my;
    int32_t width, height;
    main_window_size(&width, &height);
    PLAT_WindowToFrame(width, height, x, y);
}

void set_cursor_pos(int32_t x, int32_t y)
{
    if (!mainWindow)
        return;
    int32_t width, height;
    main_window_size(&width, &height);
    PLAT_FrameToWindow(width, height, &x, &y);
    SDL_WarpMouseInWindow(mainWindow, x, y);
}

void show_cursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}
} // namespace

SDL_Window* PLAT_SdlWindow(PlatWindow window)
{
    return window ? SDL_GetWindowFromID(static_cast<Uint32>(window)) : nullptr;
}

const PlatformOs kSdlOs = {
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
