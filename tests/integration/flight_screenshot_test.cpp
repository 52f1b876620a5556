// Screenshots of the sample flight, headless, on the real back ends: F9 and Print Screen pressed as SDL
// key events (a tap shorter than a frame, a press while another key is held, a key held for frames)
// write one numbered TGA picture of the flight's frame a press into the capture folder of the per-user
// data folder; a later run numbers its pictures after those already there.

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "flight/services.h"
#include "game/services.h"
#include "tests/integration/headless_game.h"
#include "tests/support/temp_folder.h"

namespace {
constexpr int kFrameLimit = 3000;
constexpr int kScreenWidth = 640, kScreenHeight = 480, kScreenBytes = 2;
constexpr size_t kTgaHeader = 18;
constexpr const char* kCaptureFolder = "data/talvane/corvane/kcaps/";

// SDL key events pushed at the start of a frame, before the frame polls the keyboard.
struct KeyEvent {
    int frame;
    SDL_Scancode key;
    bool down;
};
constexpr KeyEvent kKeyEvents[] = {
    {5, SDL_SCANCODE_F9, true}, // picture 1: a tap, pressed and let go before the frame reads the keys
    {5, SDL_SCANCODE_F9, false},
    {10, SDL_SCANCODE_UP, true}, // picture 2: pressed while the cursor key (of a higher code) steers
    {12, SDL_SCANCODE_F9, true},
    {13, SDL_SCANCODE_F9, false},
    {15, SDL_SCANCODE_UP, false},
    {20, SDL_SCANCODE_F9, true}, // picture 3: held down for five frames
    {25, SDL_SCANCODE_F9, false},
    {30, SDL_SCANCODE_PRINTSCREEN, true}, // picture 4
    {31, SDL_SCANCODE_PRINTSCREEN, false},
    {40, SDL_SCANCODE_ESCAPE, true},
};
constexpr int kPictures = 4;

int frames = 0;

void press_keys()
{
    if (++frames > kFrameLimit) {
        std::fputs("the flight ran away\n", stderr);
        std::fflush(stderr);
        std::_Exit(2);
    }
    for (const KeyEvent& event : kKeyEvents)
        if (frames == event.frame)
            push_key(event.key, event.down);
}

// The game as the executable opens it flies the sample location until Esc leaves it.
[[noreturn]] void fly_and_shoot(const std::string& userFolder)
{
    open_headless_game(userFolder, 3);
    gFlightFrameStart = press_keys;
    FLY_RunFlight(-1);
    std::_Exit(gLeaveFlight ? 0 : 4); // the window system's libraries leak; the unit tests check ours
}

uint32_t le16(const std::string& bytes, size_t at)
{
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}

// A whole true-colour TGA of the screen: its header as the writer makes it and every pixel behind it.
void expect_whole_screen_picture(const TempFolder& user, const std::string& file)
{
    const std::string name = kCaptureFolder + file;
    ASSERT_TRUE(user.exists(name)) << name;
    const std::string shot = user.read(name);
    ASSERT_EQ(shot.size(), kTgaHeader + size_t {kScreenWidth} * kScreenHeight * kScreenBytes) << name;
    EXPECT_EQ(shot[0], 0) << name; // no image id
    EXPECT_EQ(shot[1], 0) << name; // no colour map
    EXPECT_EQ(shot[2], 2) << name; // true colour
    EXPECT_EQ(le16(shot, 5), 0u) << name;
    EXPECT_EQ(le16(shot, 12), static_cast<uint32_t>(kScreenWidth)) << name;
    EXPECT_EQ(le16(shot, 14), static_cast<uint32_t>(kScreenHeight)) << name;
    EXPECT_EQ(shot[16], 8 * kScreenBytes) << name;
    EXPECT_EQ(shot[17], 0x20) << name; // top row first
    bool drawn = false;
    for (size_t at = kTgaHeader; at < shot.size() && !drawn; ++at)
        drawn = shot[at] != 0;
    EXPECT_TRUE(drawn) << name << " holds no drawn pixel";
}

std::string picture_name(int number)
{
    char name[16];
    std::snprintf(name, sizeof name, "%06d.tga", number);
    return name;
}

// The names of the files in the capture folder.
std::set<std::string> captured(const TempFolder& user)
{
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(user.file(kCaptureFolder)))
        found.insert(entry.path().filename().string());
    return found;
}
} // namespace

TEST(FlightScreenshotDeathTest, EachPressOfF9OrPrintScreenWritesTheNextNumberedPictureOfTheFlight)
{
    // Forked without a new start of the test program: the child writes into this test's user folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder user;
    // 3: the data root did not open; 4: the flight ended without Esc.
    EXPECT_EXIT(fly_and_shoot(user.path()), testing::ExitedWithCode(0), "");
    std::set<std::string> expected;
    for (int picture = 1; picture <= kPictures; ++picture) {
        expect_whole_screen_picture(user, picture_name(picture));
        expected.insert(picture_name(picture));
    }
    EXPECT_EQ(captured(user), expected) << "one picture a key press, and nothing half written beside them";
}

TEST(FlightScreenshotDeathTest, TheNextRunsPicturesFollowTheEarlierOnesAndLeaveThemAsTheyAre)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    TempFolder user;
    EXPECT_EXIT(fly_and_shoot(user.path()), testing::ExitedWithCode(0), "");
    std::vector<std::string> earlier;
    for (int picture = 1; picture <= kPictures; ++picture)
        earlier.push_back(user.read(kCaptureFolder + picture_name(picture)));
    // The counter of the second run starts at 0 again.
    EXPECT_EXIT(fly_and_shoot(user.path()), testing::ExitedWithCode(0), "");
    std::set<std::string> expected;
    for (int picture = 1; picture <= 2 * kPictures; ++picture) {
        expected.insert(picture_name(picture));
        if (picture > kPictures)
            expect_whole_screen_picture(user, picture_name(picture));
        else
            EXPECT_EQ(user.read(kCaptureFolder + picture_name(picture)), earlier[picture - 1]) << picture;
    }
    EXPECT_EQ(captured(user), expected);
}
