// CORVANE_FAST_MEMORY=0 runs a test binary with fast memory off, as "/nofastmem" does: every block that no
// cache serves comes from the heap, so AddressSanitizer sees each one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "system/memory.h"

namespace {
class FastMemoryEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* setting = std::getenv("CORVANE_FAST_MEMORY");
        if (setting && std::strcmp(setting, "0") == 0) {
            SYS_FlushMemCaches(); // nothing cached from the pool may be handed out as a heap block
            gFastMemory = 0;
        }
    }
};

[[maybe_unused]] ::testing::Environment* const registered
    = ::testing::AddGlobalTestEnvironment(new FastMemoryEnvironment);
} // namespace
