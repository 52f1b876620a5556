#pragma once
// Memory blocks of the game: size-class caches in front of a pool of heap chunks. The owner of a block
// remembers its size and gives it back on free.

#include <cstddef>
#include <cstdint>

constexpr uint32_t MEMF_CLEAR = 0x10000; // zero-fill the block

extern int32_t gFastMemory;       // 1: the pool serves blocks; 0 ("/nofastmem"): the heap does
extern uint32_t gAllocCount;      // allocations served by the pool or the heap
extern uint64_t gAllocatedBytes;  // rounded bytes currently held
extern uint64_t gTotalAllocated;  // all bytes ever allocated

void* SYS_AllocMem(uint32_t size, uint32_t flags);
void SYS_FreeMem(void* block, uint32_t size);
void SYS_FreeHashMem(void* block, uint32_t size);
void* SYS_ReallocMem(void* block, uint32_t newSize, uint32_t oldSize, uint32_t flags);
void* SYS_ReallocPoolMem(void* block, uint32_t newRoundedSize);
void* SYS_AllocPoolMem(uint32_t roundedSize);
void SYS_FreePoolMem(void* block, uint32_t size);
void SYS_ClearMemCaches();
void SYS_FlushMemCaches();
