/*
 * Tests the allocator in its layers: small freed blocks kept in size-class caches, a pool of
 * chunks behind them while fast memory is on, and the plain heap while it is off. Most tests take
 * the global counters before an operation and compare them afterwards, relying on cached blocks
 * still counting as held. The pool tests also read the block headers to check splitting, merging
 * and neighbour links. The later ones replace the heap's functions to force failures and script
 * the answer to the out-of-memory box.
 */
#include "system/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/os/scripted_os.h"
#include "system/system_base.h"
#include "tests/support/fast_memory.h"

namespace {
// Every test runs once with fast memory on (the pool) and once off (the heap).
class Memory : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { scripted_os_reset(); }
    void TearDown() override { scripted_os_reset(); }
    bool fast() const { return GetParam(); }
    // Covers SetUp, the test body and TearDown, so that blocks are allocated and freed under one
    // mode unless a test changes it.
    FastMemoryMode mode_ {GetParam()};
};

INSTANTIATE_TEST_SUITE_P(FastMemory, Memory, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// Tests that look at the pool's block layout.
class Pool : public ::testing::Test {
protected:
    void SetUp() override { scripted_os_reset(); }
    FastMemoryMode mode_ {true};
};

// The header lies directly before the user bytes, so this holds only for pointers the pool handed
// out, not for heap blocks.
PoolBlock* header(void* user)
{
    return reinterpret_cast<PoolBlock*>(static_cast<char*>(user) - kPoolBlockHeader);
}
// One field serves two purposes: a block in use carries a marker where a free one has its link in
// the free list.
bool is_free(const PoolBlock* block)
{
    return block->nextFree != reinterpret_cast<PoolBlock*>(kPoolInUseMarker);
}

// User bytes that make a pool block of exactly this size.
uint32_t user_size_for_block(uint32_t blockSize)
{
    // Block sizes include the header; a blockSize below the header's size would wrap round.
    return blockSize - kPoolBlockHeader;
}

// Makes the head of the free list a fresh chunk's block with room to spare, so that the blocks asked for
// next are carved from its end one below the other. Holds whatever large free blocks were there before.
class FreshRegion {
public:
    FreshRegion()
    {
        // Takes the largest free block whole, again and again, until none reaches a quarter of a
        // chunk.
        while (SYS_GetPoolStats().largestFree >= gPoolChunkSize / 4)
            take(user_size_for_block(SYS_GetPoolStats().largestFree));
        // Asking for as many user bytes as the largest free block has in total cannot fit, since
        // the header comes on top. The minimum of 256 stays above the 248 bytes that the caches
        // serve.
        take(std::max(SYS_GetPoolStats().largestFree, 256u)); // fits nowhere and no cache: a new chunk
    }
    ~FreshRegion()
    {
        // Tests declare the region first, so this runs after they have freed their own blocks.
        for (const Held& held : held_)
            SYS_FreeMem(held.block, held.size);
    }

private:
    // The size is kept because freeing takes the size originally asked for.
    struct Held {
        void* block;
        uint32_t size;
    };
    void take(uint32_t size) { held_.push_back({SYS_AllocMem(size, 0), size}); }
    std::vector<Held> held_;
};

// Byte i is seed + 31 * i, cut to 8 bits: seed 7 gives 7, 38, 69. As 31 is odd, the pattern
// repeats only after 256 bytes, so contents moved by a few bytes are noticed.
void fill(void* block, uint32_t size, uint8_t seed)
{
    auto* bytes = static_cast<uint8_t*>(block);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 31);
}

bool holds(const void* block, uint32_t size, uint8_t seed)
{
    const auto* bytes = static_cast<const uint8_t*>(block);
    // Must use the same formula as fill.
    for (uint32_t i = 0; i < size; ++i)
        if (bytes[i] != static_cast<uint8_t>(seed + i * 31))
            return false;
    return true;
}

// The amount by which the byte counters move: 1001 becomes 1008 and 1000 stays. Widening before
// the addition keeps sizes near the 32-bit limit from wrapping.
uint64_t rounded(uint32_t size)
{
    return (uint64_t {size} + 7) & ~uint64_t {7};
}

bool all_zero(const void* block, uint32_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(block);
    for (uint32_t i = 0; i < size; ++i)
        if (bytes[i])
            return false;
    return true;
}
} // namespace

TEST_P(Memory, RequestOf249BytesGoesToThePool)
{
    void* cached = SYS_AllocMem(248, 0);
    SYS_FreeMem(cached, 248);
    // 248 / 8 is 31, the last size class. The block waiting there is bait: the request for 249
    // bytes below must not be given it.
    ASSERT_EQ(gSizeClassCaches[31].count, 1u);

    uint32_t count = gAllocCount;
    uint64_t held = gAllocatedBytes;
    void* block = SYS_AllocMem(249, 0);
    EXPECT_NE(block, cached);
    // The count rises for blocks fetched from the pool or heap, not for those served by a cache.
    EXPECT_EQ(gAllocCount, count + 1);
    EXPECT_EQ(gAllocatedBytes, held + 256);
    EXPECT_EQ(gSizeClassCaches[31].count, 1u);

    // Too large to be cached, so its 256 bytes leave the held total at once.
    SYS_FreeMem(block, 249);
    EXPECT_EQ(gAllocatedBytes, held);
    EXPECT_EQ(gSizeClassCaches[31].count, 1u);
}

TEST_P(Memory, NineteenOfTwentyFreedBlocksAreCached)
{
    uint64_t held = gAllocatedBytes;
    std::vector<void*> blocks;
    for (int i = 0; i < 20; ++i)
        blocks.push_back(SYS_AllocMem(24, 0));
    EXPECT_EQ(gAllocatedBytes, held + 20 * 24);
    for (void* block : blocks)
        SYS_FreeMem(block, 24);
    // The twentieth block finds the cache full and is given back for real.
    EXPECT_EQ(gSizeClassCaches[3].count, kMaxCachedBlocks);
    EXPECT_EQ(gAllocatedBytes, held + 19 * 24); // cached blocks still count as held

    uint32_t count = gAllocCount;
    // 20 bytes round up to 24, the same class, so the request is met without touching the
    // allocation count.
    EXPECT_EQ(SYS_AllocMem(20, 0), blocks[18]); // the last one cached comes back first
    EXPECT_EQ(gAllocCount, count);
    EXPECT_EQ(gSizeClassCaches[3].count, kMaxCachedBlocks - 1);
    SYS_FreeMem(blocks[18], 20);
}

TEST_P(Memory, ClearFlagFillsTheRequestFromACacheAndTheRoundedSizeFromThePool)
{
    // Under the sanitizer the bytes past the request are off limits, so only the request is looked at.
    const uint32_t tail = kMemoryPoisoned ? 0 : 4;
    void* block = SYS_AllocMem(20, 0);
    std::memset(block, 0xAB, 20 + tail);
    SYS_FreeMem(block, 20);
    // The block comes back from the cache with its old 0xAB bytes. Only the 20 bytes asked for are
    // cleared, so bytes 20 to 23 keep the old value: callers may not count on the padding being
    // zero.
    ASSERT_EQ(SYS_AllocMem(20, MEMF_CLEAR), block);
    EXPECT_TRUE(all_zero(block, 20));
    if (!kMemoryPoisoned) {
        EXPECT_EQ(static_cast<uint8_t*>(block)[20], 0xAB);
        EXPECT_EQ(static_cast<uint8_t*>(block)[23], 0xAB);
    }
    SYS_FreeMem(block, 20);

    void* fresh = SYS_AllocMem(299, MEMF_CLEAR);
    // Straight from the pool or heap the whole rounded size is cleared: 299 rounds up to 304,
    // hence 5 bytes more.
    EXPECT_TRUE(all_zero(fresh, 299 + (kMemoryPoisoned ? 0 : 5)));
    SYS_FreeMem(fresh, 299);
}

TEST_P(Memory, ZeroByteBlocksComeAndGo)
{
    uint64_t held = gAllocatedBytes;
    void* block = SYS_AllocPoolMem(0);
    ASSERT_NE(block, nullptr);
    SYS_FreePoolMem(block, 0);
    void* other = SYS_AllocMem(0, MEMF_CLEAR);
    ASSERT_NE(other, nullptr);
    SYS_FreeMem(other, 0);
    // A request for 0 bytes still yields a real block, which is cached in class 0 but adds 0 to
    // the bytes held.
    EXPECT_EQ(gSizeClassCaches[0].count, 1u);
    EXPECT_EQ(gAllocatedBytes, held);
    EXPECT_TRUE(SYS_CheckPool());
}

TEST_P(Memory, FreeingNullChangesNothing)
{
    uint64_t held = gAllocatedBytes;
    SYS_FreeMem(nullptr, 24);
    SYS_FreePoolMem(nullptr, 1000);
    // Had the null been cached, a later request for 24 bytes would be handed it.
    EXPECT_EQ(gSizeClassCaches[3].count, 0u);
    EXPECT_EQ(gAllocatedBytes, held);
    // Unlike the C library's realloc, a null block is not treated as a new allocation.
    EXPECT_EQ(SYS_ReallocPoolMem(nullptr, 64), nullptr);
}

TEST_P(Memory, CountersFollowPoolAndHeapBlocks)
{
    uint32_t count = gAllocCount;
    uint64_t held = gAllocatedBytes;
    uint64_t total = gTotalAllocated;
    void* a = SYS_AllocMem(1001, 0);
    void* b = SYS_AllocMem(5, 0);
    EXPECT_EQ(gAllocCount, count + 2);
    EXPECT_EQ(gAllocatedBytes, held + 1008 + 8);
    EXPECT_EQ(gTotalAllocated, total + 1008 + 8);
    SYS_FreeMem(a, 1001);
    SYS_FreeMem(b, 5);
    EXPECT_EQ(gAllocatedBytes, held + 8); // b is cached
    // The running total does not fall when blocks are freed, unlike the bytes held.
    EXPECT_EQ(gTotalAllocated, total + 1016);
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, held);
    EXPECT_EQ(gSizeClassCaches[1].count, 0u);
}

TEST_P(Memory, ReallocKeepsTheContentsOrClearsEverything)
{
    struct Case {
        uint32_t oldSize, newSize;
        uint32_t flags;
    };
    // Covers growing, shrinking and the clear flag. With that flag the old contents are not
    // carried over: the entire new block must be zero.
    const Case cases[]
        = {{1000, 2000, 0}, {2000, 300, 0}, {1000, 2000, MEMF_CLEAR}, {300, 70000, MEMF_CLEAR}};
    for (const Case& c : cases) {
        void* block = SYS_AllocMem(c.oldSize, 0);
        fill(block, c.oldSize, 7);
        uint32_t count = gAllocCount;
        uint64_t held = gAllocatedBytes;
        void* fresh = SYS_ReallocMem(block, c.newSize, c.oldSize, c.flags);
        ASSERT_NE(fresh, nullptr);
        if (c.flags & MEMF_CLEAR)
            EXPECT_TRUE(all_zero(fresh, c.newSize)) << c.oldSize << " -> " << c.newSize;
        else
            EXPECT_TRUE(holds(fresh, std::min(c.oldSize, c.newSize), 7)) << c.oldSize << " -> " << c.newSize;
        // A reallocation counts as one allocation, also when the block shrinks, and the held bytes
        // change by the difference of the rounded sizes: 2000 to 300 gives 304 - 2000.
        EXPECT_EQ(gAllocCount, count + 1);
        EXPECT_EQ(gAllocatedBytes, held + rounded(c.newSize) - rounded(c.oldSize));
        EXPECT_TRUE(SYS_CheckPool());
        SYS_FreeMem(fresh, c.newSize);
    }
}

TEST_P(Memory, FlushGivesCachedBlocksBack)
{
    uint64_t held = gAllocatedBytes;
    void* blocks[5];
    for (void*& block : blocks)
        block = SYS_AllocMem(40, 0);
    for (void* block : blocks)
        SYS_FreeMem(block, 40);
    // 40 / 8 is class 5, and its five cached blocks account for the 200 bytes still held.
    EXPECT_EQ(gSizeClassCaches[5].count, 5u);
    EXPECT_EQ(gAllocatedBytes, held + 200);
    SYS_FlushMemCaches();
    EXPECT_EQ(gSizeClassCaches[5].count, 0u);
    EXPECT_EQ(gAllocatedBytes, held);

    SYS_FreeMem(SYS_AllocMem(40, 0), 40);
    // Clearing returns the blocks as flushing does, and the slots themselves must read null
    // afterwards.
    SYS_ClearMemCaches();
    EXPECT_EQ(gSizeClassCaches[5].count, 0u);
    EXPECT_EQ(gSizeClassCaches[5].blocks[0], nullptr);
    EXPECT_EQ(gAllocatedBytes, held);
    EXPECT_TRUE(SYS_CheckPool());
}

TEST_F(Pool, BlockOneHeaderLargerThanNeededIsHandedOutWhole)
{
    FreshRegion region;
    const uint32_t blockSize = kPoolBlockHeader + 512;
    // Blocks are carved downwards, so the first one allocated has the highest address. The outer
    // two stay in use and keep the middle one from merging, so its size is known exactly.
    void* high = SYS_AllocMem(512, 0);
    void* middle = SYS_AllocMem(user_size_for_block(blockSize), 0);
    void* low = SYS_AllocMem(512, 0);
    ASSERT_EQ(header(middle)->prevNeighbour, header(low));
    ASSERT_EQ(header(middle)->nextNeighbour, header(high));
    ASSERT_EQ(header(middle)->size, blockSize);
    SYS_FreeMem(middle, user_size_for_block(blockSize)); // both neighbours in use: the head of the free list

    // One header more than needed: the whole block.
    uint32_t wholeRequest = user_size_for_block(blockSize - kPoolBlockHeader);
    void* whole = SYS_AllocMem(wholeRequest, 0);
    EXPECT_EQ(whole, middle);
    EXPECT_EQ(header(whole)->size, blockSize);
    SYS_FreeMem(whole, wholeRequest);

    // One header and one granule more: split, the allocated part from the end.
    uint32_t splitRequest = user_size_for_block(blockSize - kPoolBlockHeader - kPoolGranule);
    void* split = SYS_AllocMem(splitRequest, 0);
    // The upper part is handed out, so the free remainder keeps the old block's address and
    // header.
    PoolBlock* rest = header(middle);
    EXPECT_EQ(reinterpret_cast<char*>(header(split)),
        reinterpret_cast<char*>(rest) + kPoolBlockHeader + kPoolGranule);
    EXPECT_EQ(header(split)->size, blockSize - kPoolBlockHeader - kPoolGranule);
    EXPECT_TRUE(is_free(rest));
    EXPECT_EQ(rest->size, kPoolBlockHeader + kPoolGranule);
    EXPECT_EQ(rest->nextNeighbour, header(split));
    // The new block must be linked in on both sides, between the remainder and the block above.
    EXPECT_EQ(header(split)->nextNeighbour, header(high));
    EXPECT_EQ(header(high)->prevNeighbour, header(split));
    EXPECT_TRUE(SYS_CheckPool());

    SYS_FreeMem(split, splitRequest);
    EXPECT_EQ(rest->size, blockSize); // merged again
    SYS_FreeMem(low, 512);
    SYS_FreeMem(high, 512);
    EXPECT_TRUE(SYS_CheckPool());
}

TEST_F(Pool, FreedBlocksMergeWithFreeNeighbours)
{
    // Five blocks side by side, lowest address first: guard, x, m, y, guard. Frees in order; the
    // last free leaves one free block starting at `first` covering the blocks listed.
    enum { X, M, Y };
    struct Case {
        std::vector<int> frees;
        int first;
        int spans;
    };
    const Case cases[] = {
        {{X, Y, M}, X, 3}, // the middle of three: one block over all three
        {{Y, M}, M, 2}, // takes over the next block's place in the free list
        {{X, M}, X, 2}, // absorbed by the previous block
        {{M, Y}, M, 2},
    };
    // Above the 248-byte cache limit, so each free reaches the pool at once and can merge.
    const uint32_t size = 320;
    for (const Case& c : cases) {
        FreshRegion region;
        // Allocated from the highest address down to the lowest. The guards stay in use and keep
        // merges from spreading beyond the three blocks.
        void* guardHigh = SYS_AllocMem(size, 0);
        void* blocks[3];
        blocks[Y] = SYS_AllocMem(size, 0);
        blocks[M] = SYS_AllocMem(size, 0);
        blocks[X] = SYS_AllocMem(size, 0);
        void* guardLow = SYS_AllocMem(size, 0);
        ASSERT_EQ(header(blocks[X])->nextNeighbour, header(blocks[M]));
        ASSERT_EQ(header(blocks[M])->nextNeighbour, header(blocks[Y]));
        uint32_t blockSize = header(blocks[M])->size;
        uint32_t freeBefore = SYS_GetPoolStats().freeBlocks;

        for (int index : c.frees)
            SYS_FreeMem(blocks[index], size);
        PoolBlock* merged = header(blocks[c.first]);
        EXPECT_TRUE(is_free(merged));
        EXPECT_EQ(merged->size, blockSize * c.spans);
        EXPECT_EQ(merged->prevNeighbour, c.first == X ? header(guardLow) : header(blocks[X]));
        // The address reached by adding the size must agree with the neighbour link, and that
        // neighbour must point back.
        PoolBlock* after = reinterpret_cast<PoolBlock*>(reinterpret_cast<char*>(merged) + merged->size);
        EXPECT_EQ(merged->nextNeighbour, after);
        EXPECT_EQ(after->prevNeighbour, merged);
        // However many blocks were freed, they must end up as a single free one.
        EXPECT_EQ(SYS_GetPoolStats().freeBlocks, freeBefore + 1);
        EXPECT_TRUE(SYS_CheckPool());

        // Frees what the case left allocated: after {Y, M}, for example, that is X.
        for (int index = X; index <= Y; ++index)
            if (std::find(c.frees.begin(), c.frees.end(), index) == c.frees.end())
                SYS_FreeMem(blocks[index], size);
        SYS_FreeMem(guardLow, size);
        SYS_FreeMem(guardHigh, size);
        EXPECT_TRUE(SYS_CheckPool());
    }
}

TEST_F(Pool, FreeingABlockTwiceLeavesThePoolAlone)
{
    FreshRegion region;
    void* high = SYS_AllocMem(400, 0);
    void* middle = SYS_AllocMem(400, 0);
    void* low = SYS_AllocMem(400, 0);
    // Goes to the pool directly; 400 bytes would be past the caches in any case.
    SYS_FreePoolMem(low, 400);
    SYS_FreePoolMem(middle, 400); // absorbed by the free block below it
    PoolStats stats = SYS_GetPoolStats();
    // The header of the middle block now lies inside a larger free block. The call must see that
    // the block is no longer in use and leave the free list as it is.
    SYS_FreePoolMem(middle, 400);
    EXPECT_EQ(SYS_GetPoolStats().freeBlocks, stats.freeBlocks);
    EXPECT_EQ(SYS_GetPoolStats().freeBytes, stats.freeBytes);
    // Reallocating a block that is already free is refused with null.
    EXPECT_EQ(SYS_ReallocPoolMem(middle, 800), nullptr);
    EXPECT_TRUE(SYS_CheckPool());
    SYS_FreeMem(high, 400);
}

TEST_F(Pool, SweepGivesWhollyFreeChunksBack)
{
    std::vector<void*> small;
    for (int i = 0; i < 102; ++i)
        small.push_back(SYS_AllocMem(300, 0));
    // Two chunks more than any free block offers, so a new chunk has to be made for it.
    const uint32_t bigSize = SYS_GetPoolStats().largestFree + 2 * gPoolChunkSize;
    void* big = SYS_AllocMem(bigSize, 0);
    uint32_t chunksWithBig = SYS_GetPoolStats().chunks;
    SYS_FreeMem(big, bigSize);
    // Freeing alone does not return the chunk: its space is still in the pool until a sweep comes
    // by.
    EXPECT_GE(SYS_GetPoolStats().largestFree, bigSize);
    for (void* block : small)
        SYS_FreeMem(block, 300); // 102 pool frees always pass one sweep
    EXPECT_LT(SYS_GetPoolStats().chunks, chunksWithBig);
    EXPECT_LT(SYS_GetPoolStats().largestFree, bigSize);
    EXPECT_TRUE(SYS_CheckPool());
}

TEST_F(Pool, FirstFitGoesOnWhenItsSearchIndexCannotGrow)
{
    std::vector<void*> blocks;
    for (int i = 0; i < 8000; ++i)
        blocks.push_back(SYS_AllocMem(300, 0));
    // From here the heap refuses to enlarge anything, so the search has to manage with the index
    // it has.
    gHeap.reallocate = [](void*, size_t) -> void* { return nullptr; };
    // Every second block is freed, so each of the 4000 gaps lies between blocks in use and stays a
    // separate entry in the free list.
    for (size_t i = 0; i < blocks.size(); i += 2)
        SYS_FreeMem(blocks[i], 300); // thousands of free blocks that cannot merge
    ASSERT_TRUE(SYS_CheckPool());
    for (size_t i = 0; i < blocks.size(); i += 2) {
        blocks[i] = SYS_AllocMem(300, 0);
        ASSERT_NE(blocks[i], nullptr);
    }
    // Put back before the remaining blocks are freed.
    gHeap = kStandardHeap;
    for (void* block : blocks)
        SYS_FreeMem(block, 300);
    EXPECT_TRUE(SYS_CheckPool());
}

TEST(MemoryHeap, CachedBlocksGoBackWhereTheyCameFromAfterTheModeChanged)
{
    for (bool fastFirst : {true, false}) {
        FastMemoryMode mode(fastFirst);
        uint64_t held = gAllocatedBytes;
        void* small = SYS_AllocMem(64, 0);
        SYS_FreeMem(small, 64);
        // The block is cached under one mode and released under the other. It must go back to the
        // allocator it came from, not to the one now selected, and both directions are tried.
        gFastMemory = fastFirst ? 0 : 1; // as "/nofastmem" does before the SystemBase opens
        SYS_ClearMemCaches();
        EXPECT_EQ(gSizeClassCaches[8].count, 0u);
        EXPECT_EQ(gAllocatedBytes, held);
        EXPECT_TRUE(SYS_CheckPool());
    }
}

TEST(MemoryHeap, NoFastMemoryMakesNoChunk)
{
    FastMemoryMode mode(false);
    uint32_t chunks = SYS_GetPoolStats().chunks;
    // From a cacheable size through one just past the caches up to 256 KiB: with fast memory off,
    // the heap must serve each of them.
    const uint32_t sizes[] = {8, 249, 1000, 0x10000, 0x40000};
    std::vector<void*> blocks;
    for (uint32_t size : sizes)
        blocks.push_back(SYS_AllocMem(size, MEMF_CLEAR));
    void* grown = SYS_ReallocMem(blocks[2], 5000, 1000, 0);
    ASSERT_NE(grown, nullptr);
    blocks[2] = grown;
    EXPECT_EQ(SYS_GetPoolStats().chunks, chunks);
    // Block 2 was reallocated, so it has to be freed with its new size of 5000.
    for (size_t i = 0; i < blocks.size(); ++i)
        SYS_FreeMem(blocks[i], i == 2 ? 5000 : sizes[i]);
    EXPECT_EQ(SYS_GetPoolStats().chunks, chunks);
}

// The randomised stress: blocks of mixed sizes allocated, reallocated and freed in random order, each
// holding a pattern that must survive; the pool's links are checked all along.
TEST_P(Memory, StressKeepsContentsAndLinks)
{
    // Size and seed are enough to recompute the pattern a block should hold, and the size is
    // needed again to free it.
    struct Live {
        void* block;
        uint32_t size;
        uint8_t seed;
    };
    // Fixed seeds, one per mode, repeat the same sequence on each run, so a failing step can be
    // reproduced.
    std::mt19937 random(fast() ? 1234 : 4321);
    auto size_of_choice = [&random]() -> uint32_t {
        // 70 in 100 sizes are 0 to 248 and use the caches, 25 are 249 to 4248, and 5 are 4249 to
        // 104248.
        uint32_t kind = random() % 100;
        if (kind < 70)
            return random() % 249;
        if (kind < 95)
            return 249 + random() % 4000;
        return 4249 + random() % 100000;
    };
    uint64_t held = gAllocatedBytes;
    std::vector<Live> live(400, Live {nullptr, 0, 0});
    for (int step = 0; step < 40000; ++step) {
        // An empty slot is filled; a used one is reallocated one time in five and otherwise
        // checked and freed, so the number of live blocks keeps moving.
        Live& slot = live[random() % live.size()];
        if (!slot.block) {
            slot.size = size_of_choice();
            slot.seed = static_cast<uint8_t>(random());
            bool clear = random() % 4 == 0;
            slot.block = SYS_AllocMem(slot.size, clear ? MEMF_CLEAR : 0);
            ASSERT_NE(slot.block, nullptr);
            if (clear) {
                ASSERT_TRUE(all_zero(slot.block, slot.size));
            }
            fill(slot.block, slot.size, slot.seed);
        } else if (random() % 5 == 0) {
            uint32_t newSize = size_of_choice();
            void* fresh = SYS_ReallocMem(slot.block, newSize, slot.size, 0);
            ASSERT_NE(fresh, nullptr);
            // Only the part common to both sizes survives a reallocation, still under the old
            // seed.
            ASSERT_TRUE(holds(fresh, std::min(slot.size, newSize), slot.seed)) << "step " << step;
            slot.block = fresh;
            slot.size = newSize;
            // Writes the whole new size, so that bytes gained by growing are checked the next time
            // too.
            fill(slot.block, slot.size, slot.seed);
        } else {
            ASSERT_TRUE(holds(slot.block, slot.size, slot.seed)) << "step " << step;
            SYS_FreeMem(slot.block, slot.size);
            slot.block = nullptr;
        }
        // 997 steps apart, from step 0 on, which makes 41 checks of the links in 40000 steps.
        if (step % 997 == 0) {
            ASSERT_TRUE(SYS_CheckPool()) << "step " << step;
        }
    }
    for (Live& slot : live) {
        if (slot.block) {
            ASSERT_TRUE(holds(slot.block, slot.size, slot.seed));
            SYS_FreeMem(slot.block, slot.size);
        }
    }
    EXPECT_TRUE(SYS_CheckPool());
    // Blocks the caches still keep count as held, so they must go before the total can match the
    // start.
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, held);
    EXPECT_TRUE(SYS_CheckPool());
}

namespace {
// How many requests to refuse: a positive number counts down to 0, a negative one refuses for
// good, and 0 passes requests on to the standard heap.
int heap_refusals_left = 0;
void* refusing_allocate(size_t size)
{
    if (heap_refusals_left != 0) {
        if (heap_refusals_left > 0)
            --heap_refusals_left;
        return nullptr;
    }
    return kStandardHeap.allocate(size);
}

// A request that fits no free block, so the pool must ask the heap for a chunk.
uint32_t request_beyond_the_pool()
{
    return SYS_GetPoolStats().largestFree + gPoolChunkSize;
}
} // namespace

TEST_P(Memory, IgnoreInTheOutOfMemoryBoxAnswersNull)
{
    gHeap.allocate = refusing_allocate;
    heap_refusals_left = -1;
    scripted_os().abortRetryIgnoreAnswer = BoxAnswer::Ignore;
    uint32_t count = gAllocCount;
    uint64_t held = gAllocatedBytes;
    // Asks for clearing as well, so the failure path must not clear through the null it returns.
    EXPECT_EQ(SYS_AllocMem(request_beyond_the_pool(), MEMF_CLEAR), nullptr);
    // A refused request leaves the counters untouched, and ignoring ends the attempt after a
    // single box.
    EXPECT_EQ(gAllocCount, count);
    EXPECT_EQ(gAllocatedBytes, held);
    ASSERT_EQ(scripted_os().boxes.size(), 1u);
    const ScriptedBox& box = scripted_os().boxes[0];
    EXPECT_EQ(box.kind, BoxKind::AbortRetryIgnore);
    EXPECT_EQ(box.caption, "Corvane ERROR: Out Of Memory");
    EXPECT_EQ(box.text,
        "Corvane is unable to allocate more memory!\nPlease increase the value of the swap file "
        "(virtual ram)\nor close unused programs.\n\nMemory allocation:");
}

TEST_P(Memory, OutOfMemoryBoxSpeaksGermanWhenTheLanguageIsGerman)
{
    SystemBase base = {};
    base.language = kLanguageGerman;
    SystemBase* previous = gSystemBase;
    // Points at a local object, so the old pointer is put back right after the call, before a
    // failing assertion can leave the test.
    gSystemBase = &base;
    gHeap.allocate = refusing_allocate;
    heap_refusals_left = -1;
    scripted_os().abortRetryIgnoreAnswer = BoxAnswer::Ignore;
    EXPECT_EQ(SYS_AllocPoolMem(request_beyond_the_pool()), nullptr);
    gSystemBase = previous;
    ASSERT_EQ(scripted_os().boxes.size(), 1u);
    EXPECT_EQ(scripted_os().boxes[0].caption, "Corvane FEHLER: Zuwenig Speicher");
    // The umlauts are single-byte Windows character codes, not UTF-8, so the comparison is byte
    // for byte.
    EXPECT_EQ(scripted_os().boxes[0].text,
        "Corvane kann keinen weiteren Speicher mehr anfordern!\nErh\xf6hen Sie bitte den Wert f\xfcr die "
        "Windows Auslagerungsdatei (Virtueller Speicher)\noder beenden Sie nicht ben\xf6tigte "
        "Programme.\n\nSpeicheranforderung:");
}

TEST_P(Memory, RetryInTheOutOfMemoryBoxTriesAgain)
{
    gHeap.allocate = refusing_allocate;
    // The first attempt and the first retry are refused and the second retry succeeds, which makes
    // two boxes.
    heap_refusals_left = 2;
    scripted_os().abortRetryIgnoreAnswer = BoxAnswer::Retry;
    // Kept in a variable because the free below needs the same size, while the pool's largest free
    // block may have changed by then.
    uint32_t size = request_beyond_the_pool();
    void* block = SYS_AllocMem(size, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(scripted_os().boxes.size(), 2u);
    SYS_FreeMem(block, size);
}

TEST_P(Memory, ReallocWithoutMemoryKeepsTheOldBlock)
{
    void* block = SYS_AllocMem(1000, 0);
    fill(block, 1000, 3);
    // Both heap functions refuse, so the reallocation fails whichever of them it goes through.
    gHeap.allocate = refusing_allocate;
    gHeap.reallocate = [](void*, size_t) -> void* { return nullptr; };
    heap_refusals_left = -1;
    uint32_t size = request_beyond_the_pool();
    EXPECT_EQ(SYS_ReallocMem(block, size, 1000, 0), nullptr);
    // A failed reallocation answers null without asking the user, and the caller still owns the
    // old block with its contents intact.
    EXPECT_TRUE(scripted_os().boxes.empty());
    EXPECT_TRUE(holds(block, 1000, 3));
    gHeap = kStandardHeap;
    SYS_FreeMem(block, 1000);
}

TEST_P(Memory, AbortInTheOutOfMemoryBoxEndsWithExitCodeThree)
{
    // The statement runs in a child process, so neither the exit nor the replaced heap function
    // reaches the other tests. The pattern is matched against what the child writes to its error
    // output.
    EXPECT_EXIT(
        {
            gHeap.allocate = refusing_allocate;
            heap_refusals_left = -1;
            SYS_AllocMem(request_beyond_the_pool(), 0);
        },
        ::testing::ExitedWithCode(3), "Corvane ERROR: Out Of Memory.*Out of memory\\.");
}

TEST(FastMemoryEnvironment, FollowsTheVariable)
{
    const char* setting = std::getenv("CORVANE_FAST_MEMORY");
    // Only the exact value "0" turns fast memory off; an unset variable or other text leaves it
    // on. The null test comes first because a string cannot be built from null.
    EXPECT_EQ(gFastMemory, setting && std::string(setting) == "0" ? 0 : 1);
}
