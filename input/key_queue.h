#pragma once
// The ring of key presses between the producers (the device poll, the window procedure) and IN_ReadKey.

#include <cstdint>

struct KeyEvent {
    uint8_t scanCode; // written only by the device keyboard read
    int32_t code; // a character or a virtual-key number
    int32_t isVirtualKey;
};

constexpr int kKeyQueueEntries = 4;

extern KeyEvent gKeyQueue[kKeyQueueEntries];
extern int16_t gKeyWriteIndex; // last written entry; -1 at start
extern int16_t gKeyReadIndex; // last read entry; -1 at start
extern int16_t gKeyCount; // entries written and not read yet, 0..4
extern int32_t gShiftDown;

// Advances the write index (3 wraps to 0) and answers the entry to fill, cleared. A full queue drops its
// oldest entry, so that the newest four keys are always kept.
KeyEvent* IN_PushKey();
// Queues a window-message key: a character (isVirtualKey 0) or a virtual key (1).
void IN_QueueKey(int32_t code, int32_t isVirtualKey);
// The next key as a game key code, or 0 when the queue is empty. With the newest-only input flag the
// newest entry is taken and the older ones are dropped.
int16_t IN_ReadKey();
