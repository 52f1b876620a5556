#include "system/memory.h"

#include <cstdlib>
#include <cstring>

#include "system/exit.h"

// First form: every block comes from the heap. The size-class caches and the pool replace this.

int32_t gFastMemory = 1;
uint32_t gAllocCount = 0;
uint64_t gAllocatedBytes = 0;
uint64_t gTotalAllocated = 0;

namespace {
uint32_t round_size(uint32_t size) { return (size + 7u) & ~7u; }
} // namespace

void* SYS_AllocPoolMem(uint32_t roundedSize)
{
    return std::malloc(roundedSize ? roundedSize : 8);
}

void SYS_FreePoolMem(void* block, uint32_t) { std::free(block); }

void* SYS_AllocMem(uint32_t size, uint32_t flags)
{
    uint32_t rounded = round_size(size);
    void* block = SYS_AllocPoolMem(rounded);
    if (!block)
        SYS_OutOfMemoryExit();
    if (flags & MEMF_CLEAR)
        std::memset(block, 0, rounded);
    ++gAllocCount;
    gAllocatedBytes += rounded;
    gTotalAllocated += rounded;
    return block;
}

void SYS_FreeMem(void* block, uint32_t size)
{
    if (!block)
        return;
    gAllocatedBytes -= round_size(size);
    SYS_FreePoolMem(block, size);
}

void SYS_FreeHashMem(void* block, uint32_t size) { SYS_FreeMem(block, size); }

void* SYS_ReallocPoolMem(void* block, uint32_t newRoundedSize) { return std::realloc(block, newRoundedSize); }

void* SYS_ReallocMem(void* block, uint32_t newSize, uint32_t oldSize, uint32_t flags)
{
    void* fresh = SYS_AllocMem(newSize, flags);
    if (!fresh)
        return nullptr;
    if (!(flags & MEMF_CLEAR))
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
    SYS_FreeMem(block, oldSize);
    return fresh;
}

void SYS_ClearMemCaches() {}
void SYS_FlushMemCaches() {}
