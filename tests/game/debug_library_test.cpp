/*
 * Runs small scripts against the debug library and checks both the answer and the script error
 * flag. The scripts are loaded once per test, and each call goes from the script engine through
 * library slot 7 to the native function. The functions read global state such as the memory
 * counter, the debug mask, the audio device and the display, so the tests set that state before a
 * call. Globals that point into the fixture, or that a test clears, are put back afterwards. The
 * cases concentrate on values cut to 16 bits and on missing devices.
 */
#include "game/debug_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graphics2d/bitmap.h"
#include "graphics2d/screenshot.h"
#include "sound/audio_device.h"
#include "system/memory.h"
#include "system/system_base.h"
#include "tests/graphics2d/test_screen.h"
#include "tests/script/script_fixture.h"
#include "tests/support/test_system_base.h"

namespace {

// One script function per D_ function, each answering what the library answered. "Allocated" lets the
// test's hook set the memory counter right before the library reads it.
constexpr const char* kDebugScripts = R"(
.func InitWindow()
    lib "D_InitDebugWindow"
    return
.endf
.func CloseWindow()
    lib "D_CloseDebugWindow"
    return
.endf
.func InitDebug(level)
    lib "D_InitDebug", $level
    return
.endf
.func Allocated()
    lib "T_Hook"
    drop
    lib "D_AllocatedMem"
    return
.endf
.func MaxMem()
    lib "D_MaxMem"
    return
.endf
.func GetMask()
    lib "D_GetDebugMask"
    return
.endf
.func SetMask(mask)
    lib "D_SetDebugMask", $mask
    return
.endf
.func Shot(unused, n)
    lib "D_SaveTGAScreenshot", $unused, $n
    return
.endf
.func Private(key)
    lib "D_ExportPrivateInfo", $key
    return
.endf
.func Index9()
    push 0
    libcall @7:9
    return
.endf
.func Index255()
    push 0
    libcall @7:255
    return
.endf
)";

constexpr const char* kShots = ".user-data/talvane/corvane/kcaps/";

// The script engine with the D_ library in slot 7, a settings record with the default capture pattern
// and a 16-bit screen in memory.
class DebugLibrary : public ScriptTest {
protected:
    // The description is a copy, so a test can swap its capture pattern without changing the
    // global one. The audio device starts out null, and a test that needs one points it at
    // device_.
    void SetUp() override
    {
        ScriptTest::SetUp();
        description_ = gSystemDescription;
        description_.patterns[PAT_CAPTURE] = "c:\\kcaps\\%06d.tga";
        system_.base().description = &description_;
        savedAudio_ = gAudioDevice;
        gAudioDevice = nullptr;
        load(kDebugScripts);
    }
    // The saved device goes back before the fixture dies; otherwise the global could still point
    // at device_, which is a member of it.
    void TearDown() override
    {
        gAudioDevice = savedAudio_;
        ScriptTest::TearDown();
    }
    // The answer of a function and whether it raised the script error flag.
    std::pair<std::optional<int32_t>, bool> ask(
        const std::string& name, const std::vector<int32_t>& args = {})
    {
        // Cleared before each call, so an error left by an earlier one is not taken for this
        // one's.
        gScriptError = 0;
        std::optional<int32_t> answer = call(0, name, args);
        return {answer, gScriptError != 0};
    }
    // D_AllocatedMem while the memory counter stands at `bytes`; the counter then goes on as before.
    std::optional<int32_t> allocatedWith(uint64_t bytes)
    {
        uint64_t held = 0;
        // Runs when the script reaches T_Hook, after the engine has made its own allocations for
        // the call and just before the library reads the counter.
        hook = [&] {
            held = gAllocatedBytes;
            gAllocatedBytes = bytes;
        };
        std::optional<int32_t> answer = call(0, "Allocated");
        // Keeps what was allocated or freed after the hook ran. If 5000 bytes were held, the
        // counter was set to 1024 and 100 bytes were then freed, it reads 924 and becomes 5000 +
        // (924 - 1024) = 4900. The unsigned difference wraps, but the sum comes out right.
        gAllocatedBytes = held + (gAllocatedBytes - bytes);
        // The hook refers to local variables of this call, so it must not outlive it.
        hook = nullptr;
        return answer;
    }

    TestSystemBase system_;
    SystemDescription description_ {};
    TestScreen screen_ = TestScreen::Rgb565();
    AudioDevice device_ {};
    AudioDevice* savedAudio_ = nullptr;
};

} // namespace

TEST_F(DebugLibrary, EveryFunctionAnswersAtOnce)
{
    struct Case {
        const char* function;
        std::vector<int32_t> args;
        int32_t answer;
        bool error;
    };
    // The low half has its top bit set: 0x8765 must come back as 34661, where a signed reading
    // would give -30875. The upper half is not zero, so a change to it would show as well.
    system_.base().debugMask = 0x12348765;
    const Case cases[] = {
        {"InitWindow", {}, 0, true}, // no code behind it
        {"CloseWindow", {}, 0, false},
        {"InitDebug", {0}, 1, false},
        {"InitDebug", {7}, 1, false},
        {"MaxMem", {}, 1024, false},
        {"GetMask", {}, 0x8765, false}, // the low half, without sign
        {"Shot", {0, 3}, 1, false},
        {"Private", {0}, 0, false}, // an unknown key
        {"Index9", {}, 0, true},
        {"Index255", {}, 0, true},
    };
    for (const Case& c : cases) {
        auto [answer, error] = ask(c.function, c.args);
        EXPECT_EQ(answer, c.answer) << c.function;
        EXPECT_EQ(error, c.error) << c.function;
    }
    EXPECT_EQ(system_.base().debugMask, 0x12348765u) << "only D_SetDebugMask changes the mask";
}

TEST_F(DebugLibrary, AllocatedMemAnswersTheKilobytesAsASigned16BitNumber)
{
    struct Case {
        uint64_t bytes;
        int32_t answer;
    };
    // The counter is divided by 1024 and the low 16 bits are read as signed: 40 MiB is 40960 KB,
    // and 40960 - 65536 = -24576. The rows sit on both sides of the points where the sign changes
    // and where the number wraps.
    const Case cases[] = {
        {0, 0},
        {1023, 0}, // rounded toward zero
        {1024, 1},
        {32767ull * 1024 + 1023, 32767},
        {32768ull * 1024, -32768}, // 32 MiB: the sign bit
        {32769ull * 1024, -32767},
        {40ull << 20, -24576}, // 40 MiB
        {65535ull * 1024, -1},
        {65536ull * 1024, 0}, // 64 MiB wraps to 0
        {65537ull * 1024, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(allocatedWith(c.bytes), c.answer) << c.bytes << " bytes";
}

TEST_F(DebugLibrary, SetDebugMaskKeepsTheUpperHalf)
{
    struct Case {
        int32_t mask;
        uint32_t stored;
        int32_t read;
    };
    const Case cases[] = {
        {0, 0xabcd0000, 0},
        {0xfffe, 0xabcdfffe, 0xfffe},
        {0xffff, 0xabcdffff, 0xffff},
        {0x10000, 0xabcd0000, 0}, // above 0xffff only the low 16 bits count
        {0x10001, 0xabcd0001, 1},
        {0x12345, 0xabcd2345, 0x2345},
        {-1, 0xabcdffff, 0xffff},
    };
    for (const Case& c : cases) {
        // Set afresh for each row, so that no row builds on the one before. The low half 0x5555
        // must be replaced and 0xabcd kept: 0x12345 is cut to 0x2345 and gives 0xabcd2345.
        system_.base().debugMask = 0xabcd5555;
        auto [answer, error] = ask("SetMask", {c.mask});
        EXPECT_EQ(answer, 1) << c.mask;
        EXPECT_FALSE(error);
        EXPECT_EQ(system_.base().debugMask, c.stored) << c.mask;
        EXPECT_EQ(call(0, "GetMask"), c.read) << c.mask;
    }
}

TEST_F(DebugLibrary, PrivateInfoReadsTheSoundSwitchesAndTheScreenBytes)
{
    struct Case {
        bool device;
        uint32_t flags;
        int32_t key;
        int32_t answer;
    };
    // Key 1202 asks for the effects and 1203 for the music. Either answers 1 when there is a
    // device, its own flag is set and its OFF flag is clear; an OFF flag alone still gives 0. Key
    // 0x10000 + 1202 is 66738, which is cut back to 1202.
    const Case cases[] = {
        {false, AUDF_EFFECTS | AUDF_MUSIC, 1202, 0}, // no sound device
        {false, AUDF_EFFECTS | AUDF_MUSIC, 1203, 0},
        {true, AUDF_EFFECTS, 1202, 1},
        {true, AUDF_EFFECTS | AUDF_EFFECTS_OFF, 1202, 0},
        {true, AUDF_EFFECTS_OFF, 1202, 0},
        {true, 0, 1202, 0},
        {true, AUDF_MUSIC | AUDF_MUSIC_OFF | AUDF_EFFECTS, 1202, 1}, // the music switches do not count
        {true, AUDF_MUSIC, 1203, 1},
        {true, AUDF_MUSIC | AUDF_MUSIC_OFF, 1203, 0},
        {true, AUDF_MUSIC_OFF, 1203, 0},
        {true, AUDF_EFFECTS, 1203, 0},
        {true, AUDF_EFFECTS | AUDF_MUSIC | AUDF_EFFECTS_OFF, 1203, 1},
        {true, AUDF_EFFECTS | AUDF_MUSIC, 0x10000 + 1202, 1}, // the key is its low 16 bits
        {true, AUDF_EFFECTS | AUDF_MUSIC, 1201, 0},
        {true, AUDF_EFFECTS | AUDF_MUSIC, 1204, 0},
        {true, AUDF_EFFECTS | AUDF_MUSIC, 306, 0},
        {true, AUDF_EFFECTS | AUDF_MUSIC, 307, 0x9c},
        {true, AUDF_EFFECTS | AUDF_MUSIC, 308, 0x3e},
        {true, AUDF_EFFECTS | AUDF_MUSIC, 0x10000 + 308, 0x3e},
        {true, AUDF_EFFECTS | AUDF_MUSIC, 309, 0},
        {true, AUDF_EFFECTS | AUDF_MUSIC, 0, 0},
        {true, AUDF_EFFECTS | AUDF_MUSIC, -1, 0},
    };
    // Two different bytes tell keys 307 and 308 apart. As 0x9c has its top bit set, the answer 156
    // also shows that the byte is read without sign, which would otherwise give -100.
    screen_.visible()->reserved22 = 0x9c;
    screen_.visible()->reserved23 = 0x3e;
    for (const Case& c : cases) {
        device_.flags = c.flags;
        gAudioDevice = c.device ? &device_ : nullptr;
        auto [answer, error] = ask("Private", {c.key});
        EXPECT_EQ(answer, c.answer) << "key " << c.key << ", flags " << c.flags << ", device " << c.device;
        EXPECT_FALSE(error);
    }
    // Without a screen the screen's bytes are 0.
    DisplayRecord* saved = gDisplay;
    gDisplay = nullptr;
    EXPECT_EQ(call(0, "Private", {307}), 0);
    gDisplay = saved;
}

TEST_F(DebugLibrary, SaveTgaScreenshotWritesTheScreenUnderTheScriptsNumber)
{
    uint16_t pixel = 0xf800;
    // Column 15 of row 7 is the bottom right pixel of the 16 by 8 screen, at two bytes a pixel. It
    // must therefore be the last one in the file.
    std::memcpy(RBM_Row(screen_.visible(), 7) + 2 * 15, &pixel, 2);
    EXPECT_EQ(call(0, "Shot", {99, 57}), 1);
    const std::string file = folder_.read(std::string(kShots) + "000057.tga");
    ASSERT_EQ(file.size(), 18u + 16 * 8 * 2);
    // The length 18 is given explicitly because the header starts with a zero byte, at which a
    // plain C string would end.
    EXPECT_EQ(file.substr(0, 18), std::string("\0\0\2\0\0\0\0\x18\0\0\0\0\x10\0\x08\0\x10\x20", 18));
    // Full red moves from 0xf800 in 5-6-5 to 0x7c00 in 5-5-5 and is stored low byte first, as 00
    // 7c.
    EXPECT_EQ(file.substr(file.size() - 2), std::string("\x00\x7c", 2)) << "the last pixel, red, as 5-5-5";
    EXPECT_EQ(system_.base().screenshotCounter, 0u) << "the script's number leaves the counter alone";

    // No usable pattern: nothing is written and the answer is 1.
    const char* patterns[] = {nullptr, "%s", "%d-%d"};
    // A pattern has to take exactly one number: "%s" wants a string, "%d-%d" wants two numbers,
    // and a null pattern gives no name at all.
    for (const char* pattern : patterns) {
        description_.patterns[PAT_CAPTURE] = pattern;
        EXPECT_EQ(call(0, "Shot", {0, 58}), 1);
    }
    EXPECT_FALSE(folder_.exists(std::string(kShots) + "000058.tga"));

    // A failed write answers 0.
    folder_.write("blocker", "x");
    description_.patterns[PAT_CAPTURE] = "blocker/%d.tga";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(0, "Shot", {0, 1}), 0);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();

    // No screen: nothing to write, which fails.
    description_.patterns[PAT_CAPTURE] = "c:\\kcaps\\%06d.tga";
    DisplayRecord* saved = gDisplay;
    gDisplay = nullptr;
    EXPECT_EQ(call(0, "Shot", {0, 2}), 0);
    gDisplay = saved;
    EXPECT_FALSE(folder_.exists(std::string(kShots) + "000002.tga"));
}
