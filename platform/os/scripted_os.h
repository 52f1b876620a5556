#pragma once
// Controls of the scripted operating-system back end used by tests: a message queue the test fills,
// a clock it sets, boxes that are recorded and answer from a setting.

#include <string>
#include <vector>

#include "platform/os/os.h"

struct ScriptedBox {
    std::string caption;
    std::string text;
    BoxKind kind;
};

struct ScriptedOsState {
    std::vector<PlatMessage> queue;
    std::vector<ScriptedBox> boxes;
    std::vector<PlatWindow> windows;
    std::vector<PlatWindow> windowsShown; // every showWindow, in order
    BoxAnswer abortRetryIgnoreAnswer = BoxAnswer::Abort;
    uint32_t clock = 0;
    uint64_t microseconds = 0; // the measuring clock's next reading
    uint64_t microsecondStep = 0; // added to it after every reading
    uint64_t availableMemory = 1ull << 32;
    bool lowPriority = false;
    int32_t cursorX = 0, cursorY = 0;
    bool cursorShown = true;
    int32_t desktopWidth = 1920, desktopHeight = 1080;
    PlatRect windowRect = {0, 0, 640, 480};
    int waitsWithEmptyQueue = 0; // a wait on an empty queue answers quit, so no test hangs
};

ScriptedOsState& scripted_os();
void scripted_os_reset();
