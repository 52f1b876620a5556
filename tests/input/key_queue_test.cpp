/*
 * Checks the ring of pending keys: what goes in through IN_QueueKey or IN_PushKey must come out of
 * IN_ReadKey translated, in order, and once. Window keys carry a code and a virtual-key flag,
 * while device keys carry a scan code that the test writes into the entry IN_PushKey returns.
 * Which of the two the reader looks at depends on gInputBase having its directInput and
 * keyboardDevice pointers set, so the device tests fill these with a dummy address. The queue
 * indices, gShiftDown and gInputBase are globals shared by the tests, hence the resets.
 */
#include "input/key_queue.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "input/input.h"

namespace {
class KeyQueue : public testing::Test {
protected:
    void SetUp() override
    {
        // An index of -1 stands before the first entry, so the first push after this lands in
        // entry 0, which the last test relies on.
        gKeyWriteIndex = gKeyReadIndex = -1;
        gKeyCount = 0;
    }
    // The tests point gInputBase at a base that holds the address of a local variable, so the
    // pointer must not outlive the test.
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
    // Codes without a translation come through unchanged, as 18 and 146 do, and two keys may share
    // a code, as 19 and 145 do with 256. The last row checks that 0xE4 stays 228 and is not
    // sign-extended to a negative key.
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
    base.directInput = reinterpret_cast<DInput*>(&device);
    base.keyboardDevice = reinterpret_cast<DIDevice*>(&device);
    gInputBase = &base;
    struct Case {
        uint8_t scan;
        int32_t shift;
        int16_t expected;
    };
    // The function keys meet the window path in the same codes: scan 59 and virtual key 112 both
    // give 265. Scan codes without a key answer 0, which is also the answer of an empty queue.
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
    // The second read proves that the older keys were removed, not merely passed over.
    EXPECT_EQ(IN_ReadKey(), 0);
}

TEST_F(KeyQueue, AFullQueueDropsItsOldestKey)
{
    struct Case {
        int pushed;
        std::vector<int> read;
    };
    // Four keys fit. Of nine pushed, 'a' to 'i', the first five are overwritten and 'f' to 'i'
    // remain.
    const Case cases[] = {
        {3, {'a', 'b', 'c'}},
        {4, {'a', 'b', 'c', 'd'}},
        {5, {'b', 'c', 'd', 'e'}},
        {9, {'f', 'g', 'h', 'i'}},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < c.pushed; ++i)
            IN_QueueKey('a' + i, 0);
        std::vector<int> read;
        // The 0 of an empty queue ends the loop, which works because none of the keys pushed here
        // translates to 0.
        while (int16_t key = IN_ReadKey())
            read.push_back(key);
        EXPECT_EQ(read, c.read) << c.pushed;
        EXPECT_EQ(gKeyCount, 0);
    }
}

TEST_F(KeyQueue, ReadsAndPushesInterleaveAcrossTheWrap)
{
    // Twenty pushes in all take the four entries round five times, with the queue empty again
    // after each round.
    for (int round = 0; round < 10; ++round) {
        IN_QueueKey('0' + round, 0);
        IN_QueueKey('A' + round, 0);
        EXPECT_EQ(IN_ReadKey(), '0' + round);
        EXPECT_EQ(IN_ReadKey(), 'A' + round);
        EXPECT_EQ(IN_ReadKey(), 0);
    }
}

TEST_F(KeyQueue, TheDigitRowAndTheLettersHaveShiftedCodes)
{
    static InputBase base;
    base = {};
    int device = 0;
    base.directInput = reinterpret_cast<DInput*>(&device);
    base.keyboardDevice = reinterpret_cast<DIDevice*>(&device);
    gInputBase = &base;
    const char plain[] = "1234567890";
    const int shifted[] = {'!', '"', 167, '$', '%', '&', '/', '(', ')', '='};
    for (int i = 0; i < 10; ++i) {
        for (int shift : {0, 1}) {
            gShiftDown = shift;
            // Scan codes 2 to 11 are the digit row, so i = 2 is scan code 4: '3' plain and 167
            // with shift.
            IN_PushKey()->scanCode = static_cast<uint8_t>(2 + i);
            EXPECT_EQ(IN_ReadKey(), shift ? shifted[i] : plain[i]) << i;
        }
    }
    // The letters by their QWERTY positions: the Y position (21) is 'y' whatever the printed layout.
    const std::pair<int, const char*> rows[] = {{16, "qwertyuiop"}, {30, "asdfghjkl"}, {44, "zxcvbnm"}};
    for (auto [first, letters] : rows) {
        for (int i = 0; letters[i]; ++i) {
            for (int shift : {0, 1}) {
                gShiftDown = shift;
                IN_PushKey()->scanCode = static_cast<uint8_t>(first + i);
                EXPECT_EQ(IN_ReadKey(), shift ? letters[i] - 'a' + 'A' : letters[i]) << first + i;
            }
        }
    }
    // Only those have shifted variants.
    for (uint8_t scan : {12, 13, 26, 39, 57, 59, 200}) {
        gShiftDown = 0;
        IN_PushKey()->scanCode = scan;
        const int16_t plainCode = IN_ReadKey();
        gShiftDown = 1;
        IN_PushKey()->scanCode = scan;
        EXPECT_EQ(IN_ReadKey(), plainCode) << int(scan);
    }
    // The loops above end with shift held, and SetUp does not reset it.
    gShiftDown = 0;
}

TEST_F(KeyQueue, AnEntryCarriesOnlyWhatItsProducerWrote)
{
    // A window key queued before the device keyboard exists, and a device key before it goes away: the
    // other producer's fields of an entry used before never come back as a key.
    static InputBase base;
    base = {};
    int device = 0;
    gInputBase = &base;
    IN_PushKey()->scanCode = 16; // an earlier device key in entry 0
    IN_ReadKey();
    for (int i = 0; i < kKeyQueueEntries - 1; ++i) {
        IN_QueueKey('x', 0);
        IN_ReadKey();
    }
    // This entry held scan code 16 before. If the push left it there, the read below, now in
    // device mode, would answer 'q' instead of 0.
    IN_QueueKey('a', 0); // entry 0 again
    base.directInput = reinterpret_cast<DInput*>(&device);
    base.keyboardDevice = reinterpret_cast<DIDevice*>(&device);
    EXPECT_EQ(IN_ReadKey(), 0);
    // The same the other way round: this is entry 1, which last held the window key 'x', and with
    // the device gone a leftover code would come back.
    IN_PushKey()->scanCode = 30;
    base.directInput = nullptr;
    base.keyboardDevice = nullptr;
    EXPECT_EQ(IN_ReadKey(), 0);
}
