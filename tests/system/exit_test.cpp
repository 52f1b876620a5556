#include "system/exit.h"

#include <gtest/gtest.h>

TEST(Exit, StatusIsZeroOnlyForTheNormalEnds)
{
    struct Case {
        int32_t code;
        int status;
    };
    const Case cases[] = {{0, 0}, {35, 0}, {36, 0}, {1, 1}, {3, 3}, {5, 5}, {7, 7}, {34, 34}, {99, 99}};
    for (const Case& c : cases)
        EXPECT_EQ(SYS_ExitStatus(c.code), c.status) << "code " << c.code;
}

TEST(Exit, CodesOutsideTheTableShowTheFatalErrorText)
{
    EXPECT_STREQ(SYS_ExitMessage(2), ExitMessages[2]);
    EXPECT_STREQ(SYS_ExitMessage(37), "Generic error (custom string is displayed instead of this text)");
    for (int32_t code : {-1, 38, 99, 32767})
        EXPECT_STREQ(SYS_ExitMessage(code), "Fatal error.\n") << "code " << code;
}
