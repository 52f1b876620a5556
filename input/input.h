#pragma once
// The input base: keyboard, mouse and joystick as the game sees them, rebuilt by every poll.

#include <cstdint>

constexpr uint32_t INF_NEWEST_KEY_ONLY = 0x1000; // read only the newest queued key
constexpr uint32_t INF_NEVER_BLOCK = 0x4000; // the pumps never block while it is set
constexpr uint32_t BUTTON_OPTIONS_MENU = 0x200000;

struct InputBase {
    uint32_t flags;
    uint32_t buttonMask;
    int16_t mouseX, mouseY;
    int16_t mouseMoveX, mouseMoveY;
    uint32_t lastMouseTime;
    int32_t mouseCaptured;
    int32_t keyPressed;
    int32_t leftButton[2];
    int32_t rightButton[2];
    int32_t doubleClick;
    void* directInput; // the DirectInput-shaped devices; null means the window messages feed input
    void* keyboard;
    void* mouse;
};

extern InputBase* gInputBase;
// Set by a device re-open; the next poll clears and presents the screen once.
extern int32_t gRedrawRequest;

InputBase* IN_Open(uint32_t inputFlags);
void IN_Close();
void IN_Poll();
void IN_AcquireDevices(int32_t release);
void IN_SetCooperativeWindow(uintptr_t window);
