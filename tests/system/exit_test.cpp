#include "system/exit.h"

#include <gtest/gtest.h>

TEST(Exit, StatusIsZeroOnlyForTheNormalEnds)
{
    struct Case {
        int32_t code;
        int status;
    };
    const Case cases[] = {{0, 0}, {35, 0}, {36, 0}, {1, 1}, {3, 3}, {5, 5}, {7, 7}, {34, 34}, {99, 99},
        // Only the low 8 bits reach the system: a code whose low 8 bits are 0 still fails.
        {255, 255}, {256, 1}, {257, 1}, {512, 1}, {-1, 255}, {-256, 1},
        // Codes are 16-bit: 65536 is 0 and 65541 is 5, 65571 is 35.
        {65535, 255}, {65536, 0}, {65537, 1}, {65541, 5}, {65571, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SYS_ExitStatus(c.code), c.status) << "code " << c.code;
}

TEST(Exit, CodesOutsideTheTableShowTheFatalErrorText)
{
    EXPECT_STREQ(SYS_ExitMessage(2), ExitMessages[2]);
    EXPECT_STREQ(SYS_ExitMessage(37), "Generic error (custom string is displayed instead of this text)");
    for (int32_t code : {-1, 38, 99, 32767, 32768, 65535})
        EXPECT_STREQ(SYS_ExitMessage(code), "Fatal error.\n") << "code " << code;
    // Cut to 16 bits, a code shows the message of its low half.
    EXPECT_STREQ(SYS_ExitMessage(65541), ExitMessages[5]);
    EXPECT_STREQ(SYS_ExitMessage(65536 + 37), ExitMessages[37]);
    EXPECT_STREQ(SYS_ExitMessage(65536 + 38), "Fatal error.\n");
}
