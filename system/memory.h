#pragma once
// Memory blocks of the game: size-class caches of small freed blocks in front of a pool of heap chunks
// carved into blocks with headers, and the heap underneath. The owner of a block remembers its size
// and gives it back on free; no block records its size for the caller.

#include <cstddef>
#include <cstdint>

constexpr uint32_t MEMF_CLEAR = 0x10000; // zero-fill the block

// Under AddressSanitizer the allocator poisons every byte the program must not touch, so that the
// sanitizer sees overruns and stale pointers inside the allocator's own blocks: a block's bytes past the
// size asked for, cached blocks, the free space of the pool and freed blocks. Only the headers of pool
// blocks stay open. The allocator behaves as it does otherwise; with fast memory off, every block is a
// heap block of its rounded size, its tail poisoned, so the sanitizer knows each block's exact end.
#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef CORVANE_ADDRESS_SANITIZER
constexpr bool kMemoryPoisoned = true;
#else
constexpr bool kMemoryPoisoned = false;
#endif

// Sizes are rounded up to multiples of 8; the size class of a rounded size is size / 8. Classes 1 to 31
// cover 8 to 248 bytes, class 0 is a request of 0 bytes.
constexpr uint32_t kSizeClassCount = 32;
constexpr uint32_t kLargestCachedSize = 248;
// A class holds at most 19 blocks; the stack has room for one more.
constexpr uint32_t kCacheSlots = 20;
constexpr uint32_t kMaxCachedBlocks = 19;

struct SizeClassCache {
    uint32_t count;
    void* blocks[kCacheSlots];
};

// Freed small blocks by size class. Owners that write the cache rule out for their own fixed-size
// records keep it exactly: to free, a class holding 19 or more gives the block to SYS_FreePoolMem,
// else the block is pushed; to allocate, a non-empty class pops its top block, else the pool serves.
extern SizeClassCache gSizeClassCaches[kSizeClassCount];

// The marker in the first word of a pool block's header while the block is allocated.
constexpr uintptr_t kPoolInUseMarker = 0xff19fcb5;

// The header in front of every pool block's user bytes. While the block is free, the first two words
// link it into the free list; the neighbour links order the blocks of one chunk by address. Padded so
// that user bytes are 16-byte aligned.
struct alignas(16) PoolBlock {
    PoolBlock* nextFree; // kPoolInUseMarker while allocated
    PoolBlock* prevFree; // null for the first block of the free list
    PoolBlock* nextNeighbour;
    PoolBlock* prevNeighbour;
    uint32_t size; // including the header
    uint32_t freeIndex; // while free: the block's entry in the allocator's search index
};

// A region taken from the heap, holding one block at first. Chunks form a list, newest first.
struct alignas(16) PoolChunk {
    PoolChunk* next;
    uint32_t size; // including this header
};

constexpr uint32_t kPoolBlockHeader = sizeof(PoolBlock);
constexpr uint32_t kPoolChunkHeader = sizeof(PoolChunk);
// Pool block sizes are multiples of this, so every block starts aligned.
constexpr uint32_t kPoolGranule = alignof(PoolBlock);

extern uint32_t gPoolChunkSize; // the least size of a new chunk: 0x10000

extern int32_t gFastMemory; // 1: the pool serves blocks; 0 ("/nofastmem"): the heap does
extern uint32_t gAllocCount; // allocations served by the pool or the heap, reallocations included
extern uint64_t gAllocatedBytes; // rounded bytes currently held by pool or heap blocks, cached ones too
extern uint64_t gTotalAllocated; // all bytes ever allocated

// The heap under the pool. Tests replace it to make it refuse.
struct HeapFunctions {
    void* (*allocate)(size_t size);
    void* (*reallocate)(void* block, size_t size);
    void (*release)(void* block);
};
extern HeapFunctions gHeap;
extern const HeapFunctions kStandardHeap;

// A block of at least size bytes, or null after the user chose Ignore in the out-of-memory box.
void* SYS_AllocMem(uint32_t size, uint32_t flags);
// The size must be the one given to SYS_AllocMem for the block.
void SYS_FreeMem(void* block, uint32_t size);
// A copy of the text in a new block of its length + 1 bytes; null when memory was refused.
char* SYS_CopyText(const char* text);
// Gives back a block of SYS_CopyText (its size is the text's length + 1) and clears the pointer; nothing
// for a null pointer.
void SYS_FreeText(char** text);
// The same as SYS_FreeMem, for the nodes, bucket arrays and headers of id tables.
void SYS_FreeHashMem(void* block, uint32_t size);
// A block of the new size holding the old contents up to the smaller size; null when no memory was
// found, and the old block then stays valid. MEMF_CLEAR zero-fills the whole new block. Only blocks that
// SYS_AllocMem handed out may be passed.
void* SYS_ReallocMem(void* block, uint32_t newSize, uint32_t oldSize, uint32_t flags);
// The pool part of SYS_ReallocMem, without the counters or the box; null when the block is not an
// allocated pool block or nothing fits.
void* SYS_ReallocPoolMem(void* block, uint32_t newRoundedSize);
// A pool (or heap) block of the rounded size past the caches, for owners that write the cache rule out:
// the out-of-memory box and the counters as in SYS_AllocMem, no zero-fill.
void* SYS_AllocPoolMem(uint32_t roundedSize);
// Returns a block to the pool (or the heap when fast memory is off).
void SYS_FreePoolMem(void* block, uint32_t size);
// Empties every class cache; called when the SystemBase opens. Blocks still cached go back to the pool,
// so that opening the SystemBase again loses nothing.
void SYS_ClearMemCaches();
// Gives every cached block back to the pool or the heap it came from; called when the SystemBase closes.
void SYS_FlushMemCaches();

// What the pool holds, for the debug library and for tests.
struct PoolStats {
    uint32_t chunks;
    uint32_t freeBlocks;
    uint64_t freeBytes;
    uint32_t largestFree; // the size of the largest free block, header included
};
PoolStats SYS_GetPoolStats();
// Walks every chunk, the free list and the caches and answers whether the links, sizes and markers agree:
// neighbours are back to back and cover their chunk, no two free blocks are neighbours, the free list
// holds exactly the free blocks, and no cache holds more than 19 blocks.
bool SYS_CheckPool();
