#include "system/memory.h"

#include <cstdlib>
#include <cstring>

#ifdef CORVANE_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
// The sanitizer runtime's allocator queries (not every compiler ships their header).
extern "C" int __sanitizer_get_ownership(const volatile void* block);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* block);
#define NOT_CHECKED_BY_ASAN __attribute__((no_sanitize_address))
#else
#define NOT_CHECKED_BY_ASAN
#endif

#include "platform/os/os.h"
#include "system/exit.h"
#include "system/system_base.h"

SizeClassCache gSizeClassCaches[kSizeClassCount];
uint32_t gPoolChunkSize = 0x10000;
int32_t gFastMemory = 1;
uint32_t gAllocCount = 0;
uint64_t gAllocatedBytes = 0;
uint64_t gTotalAllocated = 0;

namespace {
void* standard_allocate(size_t size)
{
    return std::malloc(size);
}
void* standard_reallocate(void* block, size_t size)
{
    return std::realloc(block, size);
}
void standard_release(void* block)
{
    std::free(block);
}
} // namespace

const HeapFunctions kStandardHeap = {standard_allocate, standard_reallocate, standard_release};
HeapFunctions gHeap = kStandardHeap;

namespace {
constexpr uint32_t kSweepInterval = 100; // pool frees between two sweeps of the chunk list
constexpr uint64_t kLargestBlock = UINT32_MAX - kPoolGranule + 1; // block sizes are 32-bit

constexpr const char* kOutOfMemoryCaptionGerman = "Corvane FEHLER: Zuwenig Speicher";
constexpr const char* kOutOfMemoryTextGerman = "Corvane kann keinen weiteren Speicher mehr anfordern!\n"
                                               "Erh\xf6"
                                               "hen Sie bitte den Wert f\xfc"
                                               "r die Windows Auslagerungsdatei (Virtueller Speicher)\n"
                                               "oder beenden Sie nicht ben\xf6"
                                               "tigte Programme.\n\nSpeicheranforderung:";
constexpr const char* kOutOfMemoryCaption = "Corvane ERROR: Out Of Memory";
constexpr const char* kOutOfMemoryText = "Corvane is unable to allocate more memory!\n"
                                         "Please increase the value of the swap file (virtual ram)\n"
                                         "or close unused programs.\n\nMemory allocation:";

PoolChunk* pool_chunks = nullptr; // newest first
PoolBlock* free_list = nullptr; // free blocks of every chunk, newest first
uint32_t pool_free_count = 0; // pool frees since the last sweep

// Sums in 64 bits: a request near 4 GiB must not wrap to a small block.
uint64_t round_size(uint64_t size)
{
    return (size + 7) & ~uint64_t {7};
}
uint64_t round_granule(uint64_t size)
{
    return (size + kPoolGranule - 1) & ~uint64_t {kPoolGranule - 1};
}

// What the program must not touch is poisoned; both are no-ops without AddressSanitizer.
void poison([[maybe_unused]] const void* bytes, [[maybe_unused]] uint64_t count)
{
#ifdef CORVANE_ADDRESS_SANITIZER
    ASAN_POISON_MEMORY_REGION(bytes, count);
#endif
}
void unpoison([[maybe_unused]] const void* bytes, [[maybe_unused]] uint64_t count)
{
#ifdef CORVANE_ADDRESS_SANITIZER
    ASAN_UNPOISON_MEMORY_REGION(bytes, count);
#endif
}
// Hands out the first `size` bytes of a block of `capacity` bytes; the rest stays off limits.
void expose(void* block, uint64_t size, uint64_t capacity)
{
    unpoison(block, size);
    poison(static_cast<char*>(block) + size, capacity - size);
}

PoolBlock* in_use_marker()
{
    return reinterpret_cast<PoolBlock*>(kPoolInUseMarker);
}
bool is_free(const PoolBlock* block)
{
    return block->nextFree != in_use_marker();
}
// The marker test for a block the caller hands back, whose header may have been absorbed into a free
// neighbour (a block freed twice): that header is poisoned free space, read here only to see that the
// block is no allocated one.
NOT_CHECKED_BY_ASAN bool handed_back_is_free(const PoolBlock* block)
{
    return block->nextFree != in_use_marker();
}

PoolBlock* header_of(void* user)
{
    return reinterpret_cast<PoolBlock*>(static_cast<char*>(user) - kPoolBlockHeader);
}
void* user_bytes_of(PoolBlock* block)
{
    return reinterpret_cast<char*>(block) + kPoolBlockHeader;
}
PoolBlock* first_block_of(PoolChunk* chunk)
{
    return reinterpret_cast<PoolBlock*>(reinterpret_cast<char*>(chunk) + kPoolChunkHeader);
}
// The payload of a free pool block, everything behind its header, is off limits.
void poison_free_payload(PoolBlock* block)
{
    poison(user_bytes_of(block), block->size - kPoolBlockHeader);
}

// The search index of the free list: the sizes of the free blocks side by side in list order, the head
// last, so that first fit compares sizes in a row instead of chasing headers through the chunks. It finds
// the same block as the walk of the list. Entries of blocks that left the list hold size 0 until the
// array is rebuilt. Without memory for the array, first fit walks the list itself.
struct FreeIndex {
    uint32_t* sizes;
    PoolBlock** blocks;
    uint32_t used; // entries, holes included
    uint32_t live; // blocks in the free list
    uint32_t capacity;
    bool valid;
};
FreeIndex free_index = {};

bool index_reserve(uint64_t entries)
{
    if (entries <= free_index.capacity)
        return true;
    uint64_t capacity = entries < 32 ? 64 : 2 * entries;
    if (capacity > UINT32_MAX)
        return false;
    auto* sizes = static_cast<uint32_t*>(gHeap.reallocate(free_index.sizes, capacity * sizeof(uint32_t)));
    if (!sizes)
        return false;
    free_index.sizes = sizes;
    auto* blocks
        = static_cast<PoolBlock**>(gHeap.reallocate(free_index.blocks, capacity * sizeof(PoolBlock*)));
    if (!blocks)
        return false;
    free_index.blocks = blocks;
    free_index.capacity = static_cast<uint32_t>(capacity);
    return true;
}

// Makes the index anew from the free list, without holes. Tried when a chunk comes or goes while the
// index is out of use, so that a heap that refused once does not slow every later search.
void index_rebuild()
{
    uint32_t length = 0;
    for (PoolBlock* block = free_list; block; block = block->nextFree)
        ++length;
    free_index.valid = false;
    if (!index_reserve(uint64_t {length} + 1))
        return;
    uint32_t at = length;
    for (PoolBlock* block = free_list; block; block = block->nextFree) {
        --at;
        free_index.sizes[at] = block->size;
        free_index.blocks[at] = block;
        block->freeIndex = at;
    }
    free_index.used = length;
    free_index.live = length;
    free_index.valid = true;
}

// Closes the holes in place, keeping the order.
void index_compact()
{
    uint32_t kept = 0;
    for (uint32_t at = 0; at < free_index.used; ++at) {
        PoolBlock* block = free_index.blocks[at];
        if (!block)
            continue;
        free_index.sizes[kept] = free_index.sizes[at];
        free_index.blocks[kept] = block;
        block->freeIndex = kept++;
    }
    free_index.used = kept;
}

// The block has just become the head of the free list.
void index_push(PoolBlock* block)
{
    if (!free_index.valid)
        return;
    if (free_index.used == free_index.capacity) {
        if (!index_reserve(uint64_t {free_index.used} + 1)) {
            free_index.valid = false;
            return;
        }
    }
    free_index.sizes[free_index.used] = block->size;
    free_index.blocks[free_index.used] = block;
    block->freeIndex = free_index.used++;
    ++free_index.live;
}

void index_remove(const PoolBlock* block)
{
    if (!free_index.valid)
        return;
    free_index.sizes[block->freeIndex] = 0;
    free_index.blocks[block->freeIndex] = nullptr;
    --free_index.live;
    while (free_index.used > 0 && !free_index.blocks[free_index.used - 1])
        --free_index.used;
    // Holes lengthen every search: close them once they outnumber the blocks.
    if (free_index.used > 2 * free_index.live + 32)
        index_compact();
}

void index_resize(const PoolBlock* block)
{
    if (free_index.valid)
        free_index.sizes[block->freeIndex] = block->size;
}

// The block takes over the list place of one that leaves the list.
void index_replace(const PoolBlock* leaving, PoolBlock* block)
{
    if (!free_index.valid)
        return;
    block->freeIndex = leaving->freeIndex;
    free_index.sizes[block->freeIndex] = block->size;
    free_index.blocks[block->freeIndex] = block;
}

// Whether any of sixteen sizes is at least `needed`, four at a time in vector registers.
using SizeLanes = uint32_t __attribute__((vector_size(16)));
constexpr uint32_t kLanes = sizeof(SizeLanes) / sizeof(uint32_t);
constexpr uint32_t kGroup = 4 * kLanes;

bool any_fits(const uint32_t* sizes, uint32_t needed)
{
    SizeLanes lanes[4];
    std::memcpy(lanes, sizes, sizeof lanes);
    SizeLanes fits
        = (lanes[0] >= needed) | (lanes[1] >= needed) | (lanes[2] >= needed) | (lanes[3] >= needed);
    uint64_t halves[2];
    std::memcpy(halves, &fits, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

PoolBlock* index_first_fit(uint32_t needed)
{
    uint32_t at = free_index.used;
    while (at >= kGroup && !any_fits(free_index.sizes + at - kGroup, needed))
        at -= kGroup;
    while (at > 0) {
        --at;
        if (free_index.sizes[at] >= needed)
            return free_index.blocks[at];
    }
    return nullptr;
}

PoolBlock* list_first_fit(uint32_t needed)
{
    for (PoolBlock* block = free_list; block; block = block->nextFree)
        if (block->size >= needed)
            return block;
    return nullptr;
}

void push_free(PoolBlock* block)
{
    block->nextFree = free_list;
    block->prevFree = nullptr;
    if (free_list)
        free_list->prevFree = block;
    free_list = block;
    index_push(block);
}

void unlink_free(PoolBlock* block)
{
    if (block->prevFree)
        block->prevFree->nextFree = block->nextFree;
    else
        free_list = block->nextFree;
    if (block->nextFree)
        block->nextFree->prevFree = block->prevFree;
    index_remove(block);
}

// First fit. A block larger than needed by more than a header is split: the free block keeps its place
// in the free list and gives up its end, so nothing is relinked. Otherwise the whole block is taken.
PoolBlock* take_first_fit(uint32_t needed)
{
    PoolBlock* block = free_index.valid ? index_first_fit(needed) : list_first_fit(needed);
    if (!block)
        return nullptr;
    if (block->size > uint64_t {needed} + kPoolBlockHeader) {
        block->size -= needed;
        index_resize(block);
        auto* taken = reinterpret_cast<PoolBlock*>(reinterpret_cast<char*>(block) + block->size);
        unpoison(taken, kPoolBlockHeader); // a header carved out of free space
        taken->size = needed;
        taken->prevNeighbour = block;
        taken->nextNeighbour = block->nextNeighbour;
        if (block->nextNeighbour)
            block->nextNeighbour->prevNeighbour = taken;
        block->nextNeighbour = taken;
        block = taken;
    } else {
        unlink_free(block);
    }
    block->nextFree = in_use_marker();
    block->prevFree = nullptr;
    return block;
}

// A new chunk whose single free block holds the request with a header to spare.
bool add_chunk(uint32_t needed)
{
    uint64_t bytes = round_granule(uint64_t {needed} + kPoolChunkHeader + kPoolBlockHeader);
    if (bytes < gPoolChunkSize)
        bytes = round_granule(gPoolChunkSize);
    if (bytes > kLargestBlock)
        return false;
    auto* chunk = static_cast<PoolChunk*>(gHeap.allocate(bytes));
    if (!chunk)
        return false;
    chunk->next = pool_chunks;
    chunk->size = static_cast<uint32_t>(bytes);
    pool_chunks = chunk;
    PoolBlock* block = first_block_of(chunk);
    block->size = chunk->size - kPoolChunkHeader;
    block->nextNeighbour = nullptr;
    block->prevNeighbour = nullptr;
    poison_free_payload(block);
    push_free(block);
    if (!free_index.valid)
        index_rebuild();
    return true;
}

// A pool block for s user bytes: first fit, then one new chunk and a second walk.
void* pool_alloc(uint64_t s)
{
    uint64_t needed = round_granule(s + kPoolBlockHeader);
    if (needed > kLargestBlock - kPoolChunkHeader - kPoolBlockHeader)
        return nullptr;
    PoolBlock* block = take_first_fit(static_cast<uint32_t>(needed));
    if (!block && add_chunk(static_cast<uint32_t>(needed)))
        block = take_first_fit(static_cast<uint32_t>(needed));
    return block ? user_bytes_of(block) : nullptr;
}

// Gives chunks that are wholly free back to the heap.
void sweep_chunks()
{
    for (PoolChunk** link = &pool_chunks; *link;) {
        PoolChunk* chunk = *link;
        PoolBlock* first = first_block_of(chunk);
        if (is_free(first) && !first->nextNeighbour) {
            *link = chunk->next;
            unlink_free(first);
            gHeap.release(chunk);
        } else {
            link = &chunk->next;
        }
    }
    if (!free_index.valid)
        index_rebuild();
}

// Frees an allocated pool block, merging it with free neighbours.
void free_pool_block(PoolBlock* block)
{
    PoolBlock* prev = block->prevNeighbour;
    PoolBlock* next = block->nextNeighbour;
    bool prevFree = prev && is_free(prev);
    bool nextFree = next && is_free(next);
    PoolBlock* merged = block;
    if (prevFree) {
        // The previous block absorbs this one and stays where it is in the free list.
        prev->size += block->size;
        block->nextFree = nullptr; // the absorbed header is no allocated block any more
        prev->nextNeighbour = next;
        if (next)
            next->prevNeighbour = prev;
        merged = prev;
    }
    if (nextFree) {
        if (prevFree) {
            unlink_free(next);
        } else {
            // This block takes over the next block's place in the free list.
            block->nextFree = next->nextFree;
            block->prevFree = next->prevFree;
            if (block->prevFree)
                block->prevFree->nextFree = block;
            else
                free_list = block;
            if (block->nextFree)
                block->nextFree->prevFree = block;
        }
        merged->size += next->size;
        merged->nextNeighbour = next->nextNeighbour;
        if (next->nextNeighbour)
            next->nextNeighbour->prevNeighbour = merged;
    }
    if (nextFree && !prevFree)
        index_replace(next, block);
    else if (prevFree)
        index_resize(prev);
    else
        push_free(block);
    poison_free_payload(merged);
    if (pool_free_count > kSweepInterval) {
        pool_free_count = 0;
        sweep_chunks();
    } else {
        ++pool_free_count;
    }
}

// A block from the heap or the pool, without the box. A 0-byte heap request asks for 1 byte, so that
// a null answer always means the heap refused.
void* raw_alloc(uint64_t s)
{
    if (!gFastMemory)
        return gHeap.allocate(s ? s : 1);
    return pool_alloc(s);
}

// Asks the user until memory is found, the user gives up (null) or ends the program.
void* alloc_or_ask(uint64_t s)
{
    for (;;) {
        if (void* block = raw_alloc(s))
            return block;
        bool german = gSystemBase && gSystemBase->language == kLanguageGerman;
        BoxAnswer answer = gOs->messageBox(german ? kOutOfMemoryCaptionGerman : kOutOfMemoryCaption,
            german ? kOutOfMemoryTextGerman : kOutOfMemoryText, BoxKind::AbortRetryIgnore);
        if (answer == BoxAnswer::Ignore)
            return nullptr;
        if (answer != BoxAnswer::Retry)
            SYS_OutOfMemoryExit();
    }
}

void count_allocation(uint64_t s)
{
    ++gAllocCount;
    gAllocatedBytes += s;
    gTotalAllocated += s;
}

// The chunk a block lies in, or null for a block from the heap.
PoolChunk* chunk_holding(const PoolBlock* block)
{
    auto at = reinterpret_cast<uintptr_t>(block);
    for (PoolChunk* chunk = pool_chunks; chunk; chunk = chunk->next) {
        auto start = reinterpret_cast<uintptr_t>(chunk);
        if (at >= start + kPoolChunkHeader && at < start + chunk->size)
            return chunk;
    }
    return nullptr;
}

void free_rounded(void* block, uint64_t s)
{
    if (!block)
        return;
    if (!gFastMemory) {
        gHeap.release(block);
    } else {
        PoolBlock* header = header_of(block);
        // A block without the marker (freed twice, or not from the pool) is left alone.
        if (!handed_back_is_free(header))
            free_pool_block(header);
    }
    gAllocatedBytes -= s;
}
} // namespace

void* SYS_AllocMem(uint32_t size, uint32_t flags)
{
    uint64_t s = round_size(size);
    if (s <= kLargestCachedSize) {
        SizeClassCache& cache = gSizeClassCaches[s / 8];
        if (cache.count > 0) {
            void* block = cache.blocks[--cache.count];
            unpoison(block, size);
            if (flags & MEMF_CLEAR)
                std::memset(block, 0, size);
            return block;
        }
    }
    void* block = alloc_or_ask(s);
    if (!block)
        return nullptr;
    count_allocation(s);
    unpoison(block, s);
    if (flags & MEMF_CLEAR)
        std::memset(block, 0, s);
    expose(block, size, s);
    return block;
}

void* SYS_AllocPoolMem(uint32_t roundedSize)
{
    uint64_t s = round_size(roundedSize);
    void* block = alloc_or_ask(s);
    if (!block)
        return nullptr;
    count_allocation(s);
    expose(block, roundedSize, s);
    return block;
}

void SYS_FreeMem(void* block, uint32_t size)
{
    // A null block would otherwise be cached and handed out later as if memory had run out.
    if (!block)
        return;
    uint64_t s = round_size(size);
    if (s <= kLargestCachedSize) {
        SizeClassCache& cache = gSizeClassCaches[s / 8];
        if (cache.count < kMaxCachedBlocks) {
            poison(block, s);
            cache.blocks[cache.count++] = block;
            return;
        }
    }
    free_rounded(block, s);
}

char* SYS_CopyText(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(SYS_AllocMem(static_cast<uint32_t>(size), 0));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

void SYS_FreeText(char** text)
{
    if (*text)
        SYS_FreeMem(*text, static_cast<uint32_t>(std::strlen(*text) + 1));
    *text = nullptr;
}

void SYS_FreeHashMem(void* block, uint32_t size)
{
    SYS_FreeMem(block, size);
}

void SYS_FreePoolMem(void* block, uint32_t size)
{
    free_rounded(block, round_size(size));
}

void* SYS_ReallocPoolMem(void* block, uint32_t newRoundedSize)
{
    if (!block)
        return nullptr;
    uint64_t n = round_size(newRoundedSize);
    if (!gFastMemory) {
#ifdef CORVANE_ADDRESS_SANITIZER
        // The whole old block moves, its poisoned tail too.
        if (__sanitizer_get_ownership(block))
            unpoison(block, __sanitizer_get_allocated_size(block));
#endif
        return gHeap.reallocate(block, n ? n : 1); // a 0-byte reallocation would free the block
    }
    PoolBlock* old = header_of(block);
    if (handed_back_is_free(old))
        return nullptr;
    void* fresh = pool_alloc(n);
    if (!fresh)
        return nullptr;
    uint64_t oldBytes = old->size - kPoolBlockHeader;
    uint64_t kept = oldBytes < n ? oldBytes : n;
    unpoison(block, kept);
    unpoison(fresh, n);
    std::memcpy(fresh, block, kept);
    free_pool_block(old);
    return fresh;
}

void* SYS_ReallocMem(void* block, uint32_t newSize, uint32_t oldSize, uint32_t flags)
{
    uint64_t n = round_size(newSize);
    if (n > UINT32_MAX)
        return nullptr;
    void* fresh = SYS_ReallocPoolMem(block, static_cast<uint32_t>(n));
    if (!fresh)
        return nullptr;
    ++gAllocCount;
    gTotalAllocated += n;
    gAllocatedBytes += n;
    gAllocatedBytes -= round_size(oldSize);
    if (flags & MEMF_CLEAR)
        std::memset(fresh, 0, n);
    expose(fresh, newSize, n);
    return fresh;
}

// Cached blocks go back where they came from, whatever the mode is now: "/nofastmem" is set before the
// SystemBase opens and empties the caches.
void SYS_FlushMemCaches()
{
    for (uint32_t c = 0; c < kSizeClassCount; ++c) {
        SizeClassCache& cache = gSizeClassCaches[c];
        while (cache.count > 0) {
            void* block = cache.blocks[--cache.count];
            PoolBlock* header = header_of(block);
            if (!chunk_holding(header))
                gHeap.release(block);
            else if (!is_free(header))
                free_pool_block(header);
            gAllocatedBytes -= c * 8;
        }
    }
}

void SYS_ClearMemCaches()
{
    SYS_FlushMemCaches();
    std::memset(gSizeClassCaches, 0, sizeof gSizeClassCaches);
}

PoolStats SYS_GetPoolStats()
{
    PoolStats stats = {};
    for (PoolChunk* chunk = pool_chunks; chunk; chunk = chunk->next)
        ++stats.chunks;
    for (PoolBlock* block = free_list; block; block = block->nextFree) {
        ++stats.freeBlocks;
        stats.freeBytes += block->size;
        if (block->size > stats.largestFree)
            stats.largestFree = block->size;
    }
    return stats;
}

namespace {
// The index holds every listed block once, in list order, with its size; holes hold size 0.
bool check_index(uint32_t listed)
{
    if (!free_index.valid)
        return true;
    if (free_index.live != listed || free_index.used > free_index.capacity)
        return false;
    uint32_t above = free_index.used;
    for (PoolBlock* block = free_list; block; block = block->nextFree) {
        uint32_t at = block->freeIndex;
        if (at >= above || free_index.blocks[at] != block || free_index.sizes[at] != block->size)
            return false;
        above = at;
    }
    uint32_t entries = 0;
    for (uint32_t at = 0; at < free_index.used; ++at) {
        if (free_index.blocks[at])
            ++entries;
        else if (free_index.sizes[at] != 0)
            return false;
    }
    return entries == listed;
}

bool check_chunk(PoolChunk* chunk, uint32_t* freeBlocks)
{
    uint64_t covered = 0;
    PoolBlock* prev = nullptr;
    for (PoolBlock* block = first_block_of(chunk); block; block = block->nextNeighbour) {
        if (block->prevNeighbour != prev || block->size < kPoolBlockHeader || block->size % kPoolGranule)
            return false;
        covered += block->size;
        if (covered > chunk->size - kPoolChunkHeader)
            return false;
        PoolBlock* next = block->nextNeighbour;
        if (next && reinterpret_cast<char*>(next) != reinterpret_cast<char*>(block) + block->size)
            return false;
        if (is_free(block)) {
            if (next && is_free(next))
                return false; // two free neighbours were not merged
            ++*freeBlocks;
        }
        prev = block;
    }
    return covered == chunk->size - kPoolChunkHeader;
}
} // namespace

bool SYS_CheckPool()
{
    for (const SizeClassCache& cache : gSizeClassCaches) {
        if (cache.count > kMaxCachedBlocks)
            return false;
        for (uint32_t i = 0; i < cache.count; ++i) {
            if (!cache.blocks[i])
                return false;
            if (gFastMemory && is_free(header_of(cache.blocks[i])))
                return false;
        }
    }
    uint32_t freeInChunks = 0;
    for (PoolChunk* chunk = pool_chunks; chunk; chunk = chunk->next)
        if (!check_chunk(chunk, &freeInChunks))
            return false;
    uint32_t listed = 0;
    PoolBlock* prev = nullptr;
    for (PoolBlock* block = free_list; block; block = block->nextFree) {
        if (++listed > freeInChunks || block->prevFree != prev || !is_free(block) || !chunk_holding(block))
            return false;
        prev = block;
    }
    return listed == freeInChunks && check_index(listed);
}
