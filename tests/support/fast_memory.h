#pragma once
// Runs a test with fast memory on or off. Cached blocks go back first, since a block cached in one mode
// must not be handed out in the other; the destructor does the same and restores the mode and the heap.

#include "system/memory.h"

class FastMemoryMode {
public:
    explicit FastMemoryMode(bool fast)
        : previous_(gFastMemory)
    {
        SYS_FlushMemCaches();
        gFastMemory = fast ? 1 : 0;
    }
    ~FastMemoryMode()
    {
        SYS_FlushMemCaches();
        gFastMemory = previous_;
        gHeap = kStandardHeap;
    }
    FastMemoryMode(const FastMemoryMode&) = delete;
    FastMemoryMode& operator=(const FastMemoryMode&) = delete;

private:
    int32_t previous_;
};
