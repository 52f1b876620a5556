#include "input/key_queue.h"

#include <gtest/gtest.h>

#include "input/input.h"

namespace {
class KeyQueue : public testing::Test {
protected:
    void SetUp() override { gKeyWriteIndex = gKeyReadIndex = -1; }
    void TearDown() override { gInputBase = nullptr; }
};
} // namespace

TEST_F(KeyQueue, EmptyQueueAnswersNoKey)
{
    EXPECT_EQ(IN_ReadKey(), 0);
}

TEST_F(KeyQueue, WindowKeysTranslateThroughTheVirtualKeyTable)
{
    struct Case {
        int32_t code;
        int32_t isVirtualKey;
        int16_t expected;
    };
    const Case cases[] = {
        {'a', 0, 'a'},
        {13, 1, 13},
        {19, 1, 256},
        {33, 1, 339},
        {37, 1, 260},
        {40, 1, 258},
        {112, 1, 265},
        {123, 1, 276},
        {145, 1, 256},
        {146, 1, 146},
        {18, 1, 18},
        {0xE4, 0, 0xE4},
    };
    for (const Case& c : cases) {
        IN_QueueKey(c.code, c.isVirtualKey);
        EXPECT_EQ(IN_ReadKey(), c.expected) << "code " << c.code;
    }
}

TEST_F(KeyQueue, DeviceKeysTranslateThroughTheScanCodeTable)
{
    static InputBase base;
    base = {};
    int device = 0;
    base.directInput = &device;
    base.keyboard = &device;
    gInputBase = &base;
    struct Case {
        uint8_t scan;
        int32_t shift;
        int16_t expected;
    };
    const Case cases[] = {{1, 0, 27}, {2, 1, '!'}, {4, 1, 167}, {16, 0, 'q'}, {16, 1, 'Q'}, {12, 1, '-'},
        {59, 0, 265}, {88, 0, 276}, {200, 0, 259}, {207, 0, 360}, {83, 0, 430}, {221, 0, 436}, {222, 0, 0},
        {0, 0, 0}, {42, 0, 0}};
    for (const Case& c : cases) {
        gShiftDown = c.shift;
        IN_PushKey()->scanCode = c.scan;
        EXPECT_EQ(IN_ReadKey(), c.expected) << "scan " << int(c.scan);
    }
    gShiftDown = 0;
}

TEST_F(KeyQueue, NewestOnlyFlagDropsOlderKeys)
{
    static InputBase base;
    base = {};
    base.flags = INF_NEWEST_KEY_ONLY;
    gInputBase = &base;
    IN_QueueKey('a', 0);
    IN_QueueKey('b', 0);
    IN_QueueKey('c', 0);
    EXPECT_EQ(IN_ReadKey(), 'c');
    EXPECT_EQ(IN_ReadKey(), 0);
}
