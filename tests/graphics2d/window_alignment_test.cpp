#include "graphics2d/window_alignment.h"

#include <gtest/gtest.h>

TEST(AlignWindow, KeepsTheWindowOnTheScreen)
{
    struct Case {
        PlatRect window;
        int32_t boundary, size;
        PlatRect expected;
        bool changed;
    };
    const Case cases[] = {
        {{10, 10, 650, 490}, 0, 0, {10, 10, 650, 490}, false},
        {{-3, 10, 637, 490}, 0, 0, {0, 10, 640, 490}, true},
        {{10, 10, 2000, 490}, 0, 0, {10, 10, 1920, 490}, true},
        {{10, -10, 650, 470}, 0, 0, {10, 2, 650, 482}, true}, // steps of 4 until the top is on screen
        {{10, -50, 650, 430}, 0, 0, {10, 2, 650, 482}, true}, // 20s to -24 or more, then 4s
        {{10, 700, 650, 1200}, 0, 0, {10, 700, 650, 1080}, true}, // the bottom moves alone
        {{13, 10, 653, 490}, 8, 0, {8, 10, 648, 490}, true}, // the client's left edge snaps to 8
    };
    for (const Case& c : cases) {
        PlatRect window = c.window;
        PlatRect client = c.window;
        EXPECT_EQ(SYS_AlignRect(&window, client, 1920, 1080, c.boundary, c.size), c.changed);
        EXPECT_EQ(window.left, c.expected.left);
        EXPECT_EQ(window.top, c.expected.top);
        EXPECT_EQ(window.right, c.expected.right);
        EXPECT_EQ(window.bottom, c.expected.bottom);
    }
}
