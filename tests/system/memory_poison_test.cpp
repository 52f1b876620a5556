// Under AddressSanitizer the allocator poisons what the program must not touch; these tests exist only
// in sanitizer builds.
#include "system/memory.h"

#include <gtest/gtest.h>

#ifdef CORVANE_ADDRESS_SANITIZER

#include "tests/support/fast_memory.h"

namespace {
void write_byte(void* block, uint32_t offset)
{
    static_cast<volatile uint8_t*>(block)[offset] = 1;
}
} // namespace

TEST(MemoryPoisonDeathTest, TheByteAfterTheRequestIsCaught)
{
    struct Case {
        bool fast;
        uint32_t size;
    };
    // Sizes of a rounded block (24), of a block with padding (20), of the largest cached class (248) and
    // of a pool block past the caches (300), in both memory modes.
    const Case cases[] = {{false, 20}, {false, 24}, {false, 248}, {false, 300}, {true, 20}, {true, 24},
        {true, 248}, {true, 300}};
    for (const Case& c : cases) {
        FastMemoryMode mode(c.fast);
        void* block = SYS_AllocMem(c.size, 0);
        write_byte(block, c.size - 1); // the last byte asked for is the program's
        EXPECT_DEATH(write_byte(block, c.size), "AddressSanitizer") << c.size << (c.fast ? " pool" : " heap");
        EXPECT_DEATH(write_byte(block, c.size + 1), "AddressSanitizer") << c.size;
        SYS_FreeMem(block, c.size);
    }
}

TEST(MemoryPoisonDeathTest, ABlockIsOffLimitsOnceFreed)
{
    struct Case {
        bool fast;
        uint32_t size; // 64 is cached when freed, 1000 goes back to the pool or the heap
    };
    const Case cases[] = {{false, 64}, {true, 64}, {true, 1000}};
    for (const Case& c : cases) {
        FastMemoryMode mode(c.fast);
        void* keep = SYS_AllocMem(c.size, 0); // a neighbour, so the freed block stays in its chunk
        void* block = SYS_AllocMem(c.size, 0);
        SYS_FreeMem(block, c.size);
        EXPECT_DEATH(write_byte(block, 0), "AddressSanitizer") << c.size << (c.fast ? " pool" : " heap");
        SYS_FreeMem(keep, c.size);
    }
}

TEST(MemoryPoison, AReallocatedBlockKeepsItsContentsAndItsNewEnd)
{
    for (bool fast : {false, true}) {
        FastMemoryMode mode(fast);
        auto* block = static_cast<uint8_t*>(SYS_AllocMem(20, 0));
        for (uint8_t i = 0; i < 20; ++i)
            block[i] = i;
        auto* grown = static_cast<uint8_t*>(SYS_ReallocMem(block, 300, 20, 0));
        ASSERT_NE(grown, nullptr);
        for (uint8_t i = 0; i < 20; ++i)
            EXPECT_EQ(grown[i], i);
        grown[299] = 1;
        EXPECT_DEATH(write_byte(grown, 300), "AddressSanitizer") << (fast ? "pool" : "heap");
        SYS_FreeMem(grown, 300);
    }
}

#endif
