// The operating-system device on SDL2, headless: what a hang-up of the terminal does, and its clocks.

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/os/sdl_window.h"

namespace {
void earlier_handler(int) { }

using Handler = void (*)(int);

Handler hang_up_handler()
{
    struct sigaction current;
    sigaction(SIGHUP, nullptr, &current);
    return current.sa_handler;
}

void set_hang_up_handler(Handler handler)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

// Pumps the device's messages for up to a second; true once the quit message came.
bool quit_arrives()
{
    for (int tries = 0; tries < 1000; ++tries) {
        PlatMessage msg {};
        while (kSdlOs.peekMessage(&msg))
            if (msg.message == WM_QUIT)
                return true;
        usleep(1000);
    }
    return false;
}
} // namespace

TEST(SdlOs, AHangUpBecomesTheQuitMessageAsATerminationRequestDoes)
{
    // SDL may have started threads in this process; the child runs this test alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signals[] = {SIGHUP, SIGTERM};
    for (int signal : signals) {
        EXPECT_EXIT(
            {
                setenv("SDL_VIDEODRIVER", "offscreen", 1);
                if (!kSdlOs.init())
                    _exit(2);
                raise(signal);
                const bool quit = quit_arrives();
                kSdlOs.quit();
                _exit(quit ? 0 : 3);
            },
            testing::ExitedWithCode(0), "")
            << strsignal(signal);
    }
}

TEST(SdlOs, ATerminationRequestAfterTheShutdownLetsTheExitFinishAndANewStartServesItAgain)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int signal : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(
            {
                setenv("SDL_VIDEODRIVER", "offscreen", 1);
                if (!kSdlOs.init())
                    _exit(2);
                kSdlOs.quit();
                raise(signal); // the game is leaving: it must reach its own exit
                if (!kSdlOs.init())
                    _exit(3);
                raise(signal);
                const bool quit = quit_arrives();
                kSdlOs.quit();
                _exit(quit ? 0 : 4);
            },
            testing::ExitedWithCode(0), "")
            << strsignal(signal);
    }
}

TEST(SdlOs, TheHangUpIsHandledWhileTheDeviceRunsAndIgnoredWhenItWasIgnored)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const Handler before = hang_up_handler();
    struct Case {
        const char* what;
        Handler earlier;
        bool replaced; // while the device runs
    };
    const Case cases[] = {
        {"default", SIG_DFL, true},
        {"ignored (nohup)", SIG_IGN, false},
        {"a handler of its own", earlier_handler, true},
    };
    for (const Case& c : cases) {
        set_hang_up_handler(c.earlier);
        ASSERT_TRUE(kSdlOs.init()) << c.what;
        EXPECT_EQ(hang_up_handler() != c.earlier, c.replaced) << c.what;
        EXPECT_NE(hang_up_handler(), SIG_DFL) << c.what; // a hang-up never simply kills the game
        kSdlOs.quit();
        EXPECT_EQ(hang_up_handler(), c.earlier) << c.what;
    }
    set_hang_up_handler(before);
}

TEST(SdlOs, TheMeasuringClockRunsOnInMicrosecondsWithTheMillisecondClock)
{
    // Readings in the order ms, us ... us, ms: the microseconds between lie inside the milliseconds.
    const uint32_t msBefore = kSdlOs.milliseconds();
    const uint64_t before = kSdlOs.microseconds();
    usleep(20000);
    const uint64_t after = kSdlOs.microseconds();
    const uint32_t msAfter = kSdlOs.milliseconds();
    EXPECT_GE(after - before, 20000u);
    EXPECT_LE((after - before) / 1000, msAfter - msBefore + 1);
    uint64_t last = kSdlOs.microseconds();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = kSdlOs.microseconds();
        ASSERT_GE(now, last);
        last = now;
    }
}
