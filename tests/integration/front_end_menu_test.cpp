// The front end of the game on the sample data, on the real back ends under SDL's offscreen driver: the
// main menu page as the game shows it, compared with its golden picture (CORVANE_UPDATE_GOLDEN=1 writes
// it anew), and a new game from the menu and back.

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "flight/services.h"
#include "game/services.h"
#include "input/services.h"
#include "system/services.h"
#include "tests/integration/golden_picture.h"
#include "tests/integration/headless_game.h"
#include "tests/support/temp_folder.h"

namespace {
constexpr int kScreenWidth = 640, kScreenHeight = 480;
constexpr int kShrink = 4; // the golden picture averages blocks of 4 x 4 pixels
constexpr int kShotFrame = 3; // frames into the menu page: the page stands still from its first frame

int menuFrames = 0;

// On the menu page a screenshot of the drawn frame is asked for; the frame after it leaves the game.
void on_front_end_frame(bool firstOfPage)
{
    if (gFEPage != kMenuPage)
        return;
    menuFrames = firstOfPage ? 0 : menuFrames + 1;
    if (menuFrames == kShotFrame)
        gScreenshotRequest = 1;
    else if (menuFrames > kShotFrame)
        FE_Leave(kChoiceQuit);
}

// The game as the executable starts it, in the data root, from the menu page; it ends with a normal quit
// after the screenshot.
[[noreturn]] void show_the_menu(const std::string& userFolder)
{
    open_headless_game(userFolder, 2);
    gFrontEndFrameStart = on_front_end_frame;
    SYS_ActOnChoice(FE_RunFrontEnd(kMenuPage), kMenuPage);
    P_Leave(0);
}

// The pages of the front end's second call, after the flight.
std::vector<int16_t> pagesAfterTheFlight;
bool flightStarted = false;

// 's' on the menu page starts a new game; when the front end comes back, its first page ends the game.
void on_new_game_frame(bool firstOfPage)
{
    if (!flightStarted) {
        if (gFEPage == kMenuPage && firstOfPage) {
            // As the keyboard device reads it: the key's scan code (S is 31) with its character.
            KeyEvent* key = IN_PushKey();
            key->scanCode = 31;
            key->code = 's';
            key->isVirtualKey = 0;
        }
        return;
    }
    if (firstOfPage)
        pagesAfterTheFlight.push_back(gFEPage);
    FE_Leave(kChoiceQuit);
}

// The game's loop from the menu page: its first answer must be the new game, which runs the flight; the
// loop's next call of the front end starts where the flight leaves it.
[[noreturn]] void start_a_new_game(const std::string& userFolder)
{
    open_headless_game(userFolder, 2);
    gFrontEndFrameStart = on_new_game_frame;
    // The flight is left after a few frames, as the options menu's "End game to mainmenu" leaves it.
    gFlightFrameStart = [] {
        static int frames = 0;
        if (++frames >= 5)
            gLeaveFlight = 1;
    };
    const FrontEndChoice choice = FE_RunFrontEnd(kMenuPage);
    if (choice != kChoiceNewGame)
        _exit(3);
    flightStarted = true;
    const int32_t page = SYS_ActOnChoice(choice, kMenuPage);
    if (FE_RunFrontEnd(page) != kChoiceQuit || pagesAfterTheFlight != std::vector<int16_t> {kMenuOpeningPage})
        _exit(4);
    P_Leave(0);
}

// The 16-bit screenshot (5-5-5, top row first) shrunk by averaging blocks.
images::Picture shrunk(const std::string& shot)
{
    const int w = kScreenWidth / kShrink, h = kScreenHeight / kShrink;
    std::vector<uint32_t> pixels;
    for (int by = 0; by < h; ++by)
        for (int bx = 0; bx < w; ++bx) {
            uint32_t sum[3] = {};
            for (int y = by * kShrink; y < (by + 1) * kShrink; ++y)
                for (int x = bx * kShrink; x < (bx + 1) * kShrink; ++x) {
                    const size_t at = 18 + (static_cast<size_t>(y) * kScreenWidth + x) * 2;
                    const unsigned v
                        = static_cast<uint8_t>(shot[at]) | static_cast<uint8_t>(shot[at + 1]) << 8;
                    sum[0] += (v >> 10 & 31) << 3;
                    sum[1] += (v >> 5 & 31) << 3;
                    sum[2] += (v & 31) << 3;
                }
            const uint32_t n = kShrink * kShrink;
            pixels.push_back((sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n));
        }
    return picture_of(pixels, w, h, true);
}
} // namespace

TEST(FrontEndOnTheSampleData, TheMainMenuShowsItsItemsWithTheFirstHighlighted)
{
    // Forked without a new start of the test program: the child writes into this test's user folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder user;
    EXPECT_EXIT(show_the_menu(user.path()), testing::ExitedWithCode(0), "");
    // The location's own screenshot as the front end starts is number 1 by its script, which leaves the
    // counter as it was: the menu's, the first the counter names, passes it and is number 2.
    EXPECT_TRUE(user.exists("data/talvane/corvane/kcaps/000001.tga"));
    const std::string shot = user.read("data/talvane/corvane/kcaps/000002.tga");
    ASSERT_EQ(shot.size(), 18u + kScreenWidth * kScreenHeight * 2);
    expect_golden_picture(shrunk(shot), "main_menu", 12, std::filesystem::current_path());
}

TEST(FrontEndOnTheSampleData, NewGameRunsTheFlightAndTheFrontEndComesBackToTheMenu)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder user;
    // 3: the menu did not answer the new game; 4: the front end did not come back on the menu's first page.
    EXPECT_EXIT(start_a_new_game(user.path()), testing::ExitedWithCode(0), "");
}

TEST(FrontEndOnTheSampleData, EveryPageOfThePageGraphHasItsCutInBothForms)
{
    // A page without its cut would end the front end: the idle front end goes round all of them.
    std::vector<int16_t> pages
        = {898, 899, 900, kQuotationPage, 2126, 2127, 2128, 2221, 2222, 2223, 2218, 2219, 2220};
    for (const auto& [first, last] : {std::pair<int16_t, int16_t> {2130, 2142}, {2082, 2094}, {901, 946}})
        for (int16_t page = first; page <= last; ++page)
            pages.push_back(page);
    EXPECT_EQ(pages.size(), 85u);
    for (int16_t page : pages)
        for (const char* form : {"bod", "pbd"}) {
            char name[32];
            std::snprintf(name, sizeof name, "/cut/%05d.%s", page, form);
            EXPECT_TRUE(std::filesystem::is_regular_file(std::string(CORVANE_DATA_ROOT) + name)) << name;
        }
}
