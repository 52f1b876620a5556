/*
 * Checks how the game's settings travel between the live globals and the settings file on disk.
 * The fixture opens a fresh system record inside a temporary folder. A test then either writes the
 * file as text and loads it, or changes the globals and saves them. Results are read back from the
 * globals, from the raw bytes of a stored value, or from the order of names in the file. The
 * record, the device settings, the hooks and the system description are global state, so a test
 * that needs defaults again must close and reopen the record first.
 */
#include "system/settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/settings_store/settings_store.h"
#include "system/device_settings.h"
#include "system/hooks.h"
#include "system/system_base.h"
#include "tests/support/raw_bytes.h"
#include "tests/support/temp_folder.h"

namespace {
// Relative to the temporary folder. It has to be the place where the settings store keeps the key
// below, because the tests write and read the file directly as well as through the store.
constexpr const char* kSettingsFile = ".user-config/talvane/corvane/settings.reg";
// Used to open the key through the platform layer, which gives the tests a view of the stored
// bytes that does not depend on the load code.
constexpr const char* kKey = "Software\\Talvane\\CORVANE";

// The values in the order they are written.
const std::vector<std::string> kAllValues
    = {"CAPTUREFOLDER", "SYSVIDEOFLAGS", "SYSAUDIOFLAGS", "SYSIOFLAGS", "SYSVIDEOMODE", "WINWAVEFORMAT",
        "WINSPEAKERCONFIG", "MODVOLUME", "FXVOLUME", "VOICEVOLUME", "MASTERVOLUME", "SHIPCOMPSPEAK",
        "WINDSGUID", "SYSNUM3DSOUNDS", "JOYGUID", "FFGAIN", "JOYDEADZONE", "KEYMAPPING", "WINDDDEVICE",
        "WINDDGAMMA", "SYSD3DFLAGS", "LOWERAQCFPS", "UPPERAQCFPS", "SYSPROFILINGFLAGS", "WINTEXTUREFORMAT",
        "WINTEXTURE2FORMAT", "WIND3DDRIVER", "PLAYERNAME", "SESSIONNAME", "PLAYERSHIP", "SERVICEPROVIDER"};

// The answer that speech_off gives. The hook takes no arguments, so a test steers it through this
// global: 1 means speech is off, 0 means it is on, and -1 means there is no sound effect base.
// SetUp puts it back to 0.
int32_t gSpeechOff = 0;
int32_t speech_off()
{
    return gSpeechOff;
}

// Builds one line of the file's hex form, two lower-case digits for a byte: the bytes 1f 00 under
// the name A give "A hex 1f 00". The loop takes unsigned char because a negative char would index
// outside the digits. Empty input gives a line with a name and no bytes, which is a value of
// length zero.
std::string hex_line(const std::string& name, const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string line = name + " hex";
    for (unsigned char byte : bytes) {
        line += ' ';
        line += digits[byte >> 4];
        line += digits[byte & 15];
    }
    return line + "\n";
}

// A 32-bit value goes in as four bytes with the lowest first, so 20 becomes "14 00 00 00".
std::string word_line(const std::string& name, uint32_t value)
{
    return hex_line(name, RawBytes().le32(value).str());
}

// The names stored in a settings file, in file order.
std::vector<std::string> stored_names(const std::string& text)
{
    // The first line is dropped unread, so the text must begin with its header. On the others the
    // name ends at the first space; a line without one is taken whole, because find then answers
    // npos.
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line); // header
    while (std::getline(lines, line))
        names.push_back(line.substr(0, line.find(' ')));
    return names;
}

// Gives each test its own folder, a newly opened record and no speech hook. The members are built
// before SetUp and destroyed after TearDown, so the folder still exists when the last close runs.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Saved before anything is changed, so TearDown can hand the same hooks to the next test.
        savedHooks_ = gSystemHooks;
        // With no hook installed a save leaves SHIPCOMPSPEAK out, so tests that want that value
        // must install speech_off themselves.
        gSystemHooks.shipSpeechOff = nullptr;
        gSpeechOff = 0;
        reopen();
    }
    void TearDown() override
    {
        gSystemHooks = savedHooks_;
        // Code 1 neither writes nor deletes the settings, so tearing down does not touch the file.
        // Closing is harmless when the test has already closed the record.
        SYS_CloseSystemBase(1);
    }

    // A fresh record with its defaults, as a new start makes it.
    void reopen()
    {
        // Closing comes first because the previous record and its copied texts and GUIDs must go
        // before a new one sets the defaults. On the first call there may be no record, and the
        // close then does nothing. The settings file stays as it is, which lets a test save,
        // reopen and load.
        SYS_CloseSystemBase(1);
        ASSERT_NE(SYS_OpenSystemBase(1, vector_, RUNF_CATALOGUES, &gSystemDescription), nullptr);
    }

    // Puts the header in front, without which the file would count as damaged and its values would
    // not be read. The lines passed in must bring their own line ends; an empty string gives a key
    // that exists but holds no values.
    void store(const std::string& lines) { folder_.write(kSettingsFile, "#corvane-settings 1\n" + lines); }

    // The stored bytes of one value, or "missing".
    std::string stored(const char* name)
    {
        // Goes through the store and not through the load code, so a test sees exactly what was
        // saved. A missing key and a missing value give the same answer, while a value of length
        // zero gives an empty string.
        SettingsKey* key = PLAT_OpenSettingsKey(kKey);
        if (!key)
            return "missing";
        std::string result = "missing";
        uint32_t size = 0;
        // The first query passes no buffer and only learns the size; the second fills a string
        // already grown to that size. Texts come back with their terminating zero included.
        if (PLAT_QuerySettingsValue(key, name, nullptr, nullptr, &size)) {
            result.assign(size, '\0');
            PLAT_QuerySettingsValue(key, name, nullptr, result.data(), &size);
        }
        PLAT_CloseSettingsKey(key);
        return result;
    }

    TempFolder folder_ {true};
    // A writable array and not a literal, because the argument vector holds plain char pointers.
    // Nine letters and the terminating zero make ten.
    char winCalled_[10] = "WinCalled";
    // One argument and the closing null, matching the count of 1 that reopen passes.
    char* vector_[2] = {winCalled_, nullptr};
    SystemHooks savedHooks_ {};
};
} // namespace

// The new folder holds no settings file, so there is no key to open. The load answers 0 and leaves
// what opening the record had set.
TEST_F(SettingsTest, WithoutAKeyNothingIsReadAndTheDefaultsStay)
{
    EXPECT_EQ(SYS_LoadSettings(), 0);
    EXPECT_EQ(gDeviceSettings.playerName, nullptr); // no owner fallback without a key
    EXPECT_EQ(gSystemBase->videoFlags, 0x100u);
    EXPECT_STREQ(gSystemDescription.patterns[PAT_CAPTURE], kDefaultCapturePattern);
}

// A null player name, session name or service provider is not written at all. Of the 31 names the
// last four are cut and PLAYERSHIP is put back, which gives 31 - 4 + 1 = 28. The sound and
// joystick GUIDs are null too, yet they are written, as sixteen stars.
TEST_F(SettingsTest, FirstRunWritesTwentyEightValues)
{
    gSystemHooks.shipSpeechOff = speech_off;
    ASSERT_EQ(SYS_LoadSettings(), 0);
    ASSERT_EQ(SYS_SaveSettings(), 1);
    std::vector<std::string> expected(kAllValues.begin(), kAllValues.end() - 4);
    expected.push_back("PLAYERSHIP");
    EXPECT_EQ(stored_names(folder_.read(kSettingsFile)), expected);
    EXPECT_EQ(expected.size(), 28u);
}

// The hook tells whether speech is off, while the file stores whether it is on, so the save turns
// the answer round: 1 is stored as 0 and 0 as 1. An answer of -1 has no meaning as a setting and
// nothing is stored.
TEST_F(SettingsTest, SpeechIsStoredOnlyWhileTheSoundEffectBaseExists)
{
    // No hook is installed yet, so the 28 values of a first run shrink to 27.
    ASSERT_EQ(SYS_SaveSettings(), 1);
    EXPECT_EQ(stored("SHIPCOMPSPEAK"), "missing");
    EXPECT_EQ(stored_names(folder_.read(kSettingsFile)).size(), 27u);

    // The hook answers -1 while there is no sound effect base.
    gSystemHooks.shipSpeechOff = speech_off;
    gSpeechOff = -1;
    ASSERT_EQ(SYS_SaveSettings(), 1);
    EXPECT_EQ(stored("SHIPCOMPSPEAK"), "missing");
    gSpeechOff = 1;
    ASSERT_EQ(SYS_SaveSettings(), 1);
    EXPECT_EQ(stored("SHIPCOMPSPEAK"), RawBytes().le32(0).str());
    gSpeechOff = 0;
    ASSERT_EQ(SYS_SaveSettings(), 1);
    EXPECT_EQ(stored("SHIPCOMPSPEAK"), RawBytes().le32(1).str());

    // Replaces the file the saves made, so the load sees this one value. It lands in the device
    // settings without being turned round again.
    store(word_line("SHIPCOMPSPEAK", 0));
    ASSERT_EQ(SYS_LoadSettings(), 1);
    EXPECT_EQ(gDeviceSettings.shipComputerSpeech, 0);
}

// Gives the settings values that differ from the defaults, saves, reopens to bring the defaults
// back, and loads. Without the reopen the globals would still hold the values and the comparison
// would prove nothing.
TEST_F(SettingsTest, EveryValueSurvivesARoundTrip)
{
    const uint8_t soundGuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Mostly zero bytes, so a copy that treated the GUID as text would stop after the first byte
    // and lose the 0x0F at the end.
    const uint8_t joyGuid[16] = {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F};
    // Fifteen stars and a zero, one byte short of the sixteen stars that stand for no GUID. It
    // must come back as a real choice, which shows that all sixteen bytes are compared.
    const uint8_t provider[16]
        = {'*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*', 0};
    SystemBase* base = gSystemBase;
    SYS_SetCapturePattern("c:\\shots\\%04d.tga");
    base->videoFlags = 0x8000120;
    base->audioFlags = 0x10A;
    base->inputFlags = 0x70200107;
    // The six trailing bytes are part of the stored value as well; the last of them is checked
    // after the load.
    base->videoMode = {1024, 768, 32, {1, 2, 3, 4, 5, 6}};
    // One channel of 16 bits makes blocks of 2 bytes, and 44100 blocks a second make 88200 bytes.
    gDeviceSettings.primaryWaveFormat = {1, 1, 44100, 88200, 2, 16, 0};
    gDeviceSettings.speakerConfig = 7;
    base->musicVolume = 1;
    base->effectsVolume = 2;
    base->voiceVolume = 3;
    base->masterVolume = 4;
    SYS_SetDeviceGuid(&gDeviceSettings.directSoundGuid, soundGuid);
    base->num3DSounds = 12;
    SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, joyGuid);
    gDeviceSettings.forceFeedbackGain = 3;
    gDeviceSettings.joystickDeadZone = 35;
    // Each entry gets its own value, such as 0x3001 for entry 3, so a shifted or repeated word
    // shows up.
    for (int i = 0; i < kKeyMappingEntries; ++i)
        base->keyMapping[i] = 0x1000u * i + 1;
    gDisplayDeviceIndex = 2;
    // Channel and position both go into the number, so swapped channels would be noticed: the last
    // entry of channel 2 is 2 * 1000 + 255 * 3 = 2765.
    for (int c = 0; c < kGammaChannels; ++c)
        for (int i = 0; i < kGammaEntries; ++i)
            gGammaRamp[c][i] = static_cast<uint16_t>(c * 1000 + i * 3);
    base->d3dFlags = 0x20000001;
    // Whole numbers on purpose, since the file keeps no fraction of a frame rate.
    base->lowerFrameRate = 10.0;
    base->upperFrameRate = 25.0;
    gDeviceSettings.textureFormat = 3;
    gDeviceSettings.texture2Format = -1;
    gD3DDriverIndex = 1;
    // The quotes inside the name make the file's text form escape them on writing and undo that on
    // reading.
    SYS_SetSettingText(&gDeviceSettings.playerName, "Ann \"Ace\" Smith");
    SYS_SetSettingText(&gDeviceSettings.sessionName, "Friday night");
    gDeviceSettings.playerShip = 5;
    SYS_SetDeviceGuid(&gDeviceSettings.serviceProvider, provider);
    gSystemHooks.shipSpeechOff = speech_off;
    // Speech off, so 0 is stored; the default is 1, which makes the value read back later a real
    // change.
    gSpeechOff = 1;
    ASSERT_EQ(SYS_SaveSettings(), 1);
    // The names and the provider are set now, so all 31 values are there, and in the order of the
    // list.
    EXPECT_EQ(stored_names(folder_.read(kSettingsFile)), kAllValues);

    gSystemHooks.shipSpeechOff = nullptr;
    reopen();
    ASSERT_EQ(SYS_LoadSettings(), 1);
    // The reopen replaced the record, so the pointer taken at the start must not be used any
    // longer.
    base = gSystemBase;
    EXPECT_STREQ(gSystemDescription.patterns[PAT_CAPTURE], "c:\\shots\\%04d.tga");
    EXPECT_EQ(base->videoFlags, 0x8000120u);
    EXPECT_EQ(base->audioFlags, 0x10Au);
    EXPECT_EQ(base->inputFlags, 0x70200107u);
    EXPECT_EQ(base->videoMode.width, 1024);
    EXPECT_EQ(base->videoMode.height, 768);
    EXPECT_EQ(base->videoMode.depth, 32);
    EXPECT_EQ(base->videoMode.reserved[5], 6);
    EXPECT_EQ(gDeviceSettings.primaryWaveFormat.channels, 1);
    EXPECT_EQ(gDeviceSettings.primaryWaveFormat.samplesPerSecond, 44100u);
    EXPECT_EQ(gDeviceSettings.primaryWaveFormat.blockAlign, 2);
    EXPECT_EQ(gDeviceSettings.speakerConfig, 7u);
    EXPECT_EQ(base->musicVolume, 1);
    EXPECT_EQ(base->effectsVolume, 2);
    EXPECT_EQ(base->voiceVolume, 3);
    EXPECT_EQ(base->masterVolume, 4);
    EXPECT_EQ(gDeviceSettings.shipComputerSpeech, 0);
    // An ASSERT and not an EXPECT, because the next line reads through the pointer and a null one
    // would crash the whole run.
    ASSERT_NE(gDeviceSettings.directSoundGuid, nullptr);
    EXPECT_EQ(std::memcmp(gDeviceSettings.directSoundGuid->bytes, soundGuid, 16), 0);
    EXPECT_EQ(base->num3DSounds, 12u);
    ASSERT_NE(gDeviceSettings.joystickGuid, nullptr);
    EXPECT_EQ(std::memcmp(gDeviceSettings.joystickGuid->bytes, joyGuid, 16), 0);
    EXPECT_EQ(gDeviceSettings.forceFeedbackGain, 3);
    EXPECT_EQ(gDeviceSettings.joystickDeadZone, 35);
    for (int i = 0; i < kKeyMappingEntries; ++i)
        EXPECT_EQ(base->keyMapping[i], 0x1000u * i + 1) << "word " << i;
    EXPECT_EQ(gDisplayDeviceIndex, 2);
    EXPECT_EQ(gGammaRamp[0][1], 3);
    EXPECT_EQ(gGammaRamp[2][255], 2000 + 765);
    EXPECT_EQ(base->d3dFlags, 0x20000001u);
    EXPECT_EQ(base->lowerFrameRate, 10.0);
    EXPECT_EQ(base->upperFrameRate, 25.0);
    EXPECT_EQ(gDeviceSettings.textureFormat, 3);
    EXPECT_EQ(gDeviceSettings.texture2Format, -1);
    EXPECT_EQ(gD3DDriverIndex, 1);
    ASSERT_NE(gDeviceSettings.playerName, nullptr);
    EXPECT_STREQ(gDeviceSettings.playerName, "Ann \"Ace\" Smith");
    ASSERT_NE(gDeviceSettings.sessionName, nullptr);
    EXPECT_STREQ(gDeviceSettings.sessionName, "Friday night");
    EXPECT_EQ(gDeviceSettings.playerShip, 5);
    ASSERT_NE(gDeviceSettings.serviceProvider, nullptr);
    EXPECT_EQ(std::memcmp(gDeviceSettings.serviceProvider->bytes, provider, 16), 0);
}

// Fixes the layout of the file, so settings saved earlier stay readable. Widths are checked for a
// selection of values, then some defaults are compared byte by byte.
TEST_F(SettingsTest, ValuesHaveTheirStoredWidthsAndTypes)
{
    SYS_SetCapturePattern(nullptr); // removed, as an empty stored pattern does
    ASSERT_EQ(SYS_SaveSettings(), 1);
    std::string text = folder_.read(kSettingsFile);
    // Looks at the text itself, because the store's query gives the bytes and these two lines are
    // about the written type, sz and dword.
    EXPECT_NE(text.find("CAPTUREFOLDER sz \"\"\n"), std::string::npos); // an empty pattern is an empty text
    EXPECT_NE(text.find("PLAYERSHIP dword 0\n"), std::string::npos);
    struct Case {
        const char* name;
        size_t width;
    };
    // The larger widths follow from their parts: the video mode is three 16-bit numbers and 6 more
    // bytes, 12 in all; the key mapping is 30 words of 4 bytes, 120; the gamma ramp is 3 channels
    // of 256 entries of 2 bytes, 1536. The display device takes 2 bytes while the Direct3D driver
    // takes 4.
    const Case cases[] = {{"SYSVIDEOFLAGS", 4}, {"SYSVIDEOMODE", 12}, {"WINWAVEFORMAT", 18},
        {"WINDSGUID", 16}, {"JOYGUID", 16}, {"KEYMAPPING", 120}, {"WINDDDEVICE", 2}, {"WINDDGAMMA", 1536},
        {"WIND3DDRIVER", 4}, {"LOWERAQCFPS", 4}, {"SYSPROFILINGFLAGS", 4}, {"PLAYERSHIP", 4}};
    for (const Case& c : cases)
        EXPECT_EQ(stored(c.name).size(), c.width) << c.name;
    // The default format field by field: 2 + 2 + 4 + 4 + 2 + 2 + 2 = 18 bytes. The rate of 88200
    // is 22050 blocks of 4 bytes.
    EXPECT_EQ(stored("WINWAVEFORMAT"),
        RawBytes().le16(1).le16(2).le32(22050).le32(88200).le16(4).le16(16).le16(0).str());
    EXPECT_EQ(stored("SYSVIDEOMODE"), RawBytes().le16(640).le16(480).le16(16).fill(6, 0).str());
    EXPECT_EQ(stored("WINDSGUID"), std::string(16, '*')); // no GUID chosen
    // The index -1 in two bytes; the two values after it hold -1 in four.
    EXPECT_EQ(stored("WINDDDEVICE"), "\xff\xff");
    EXPECT_EQ(stored("WIND3DDRIVER"), "\xff\xff\xff\xff");
    EXPECT_EQ(stored("WINTEXTUREFORMAT"), "\xff\xff\xff\xff");
}

// The number of words replaced is the stored size divided by 4, rounded down and held to the 30
// entries. Entries past that keep what they had, so a shorter stored mapping is still of use.
TEST_F(SettingsTest, KeyMappingReplacesAsManyWordsAsItHolds)
{
    struct Case {
        uint32_t bytes;
        int replaced;
    };
    // 88 bytes are 22 words. 200 bytes would be 50 words, but the table ends at 30. 6 bytes are
    // one word, and the two left over are ignored. An empty value changes nothing.
    const Case cases[] = {{88, 22}, {200, 30}, {120, 30}, {6, 1}, {0, 0}};
    for (const Case& c : cases) {
        RawBytes value;
        for (uint32_t i = 0; i < c.bytes / 4; ++i)
            value.le32(0x100 + i);
        // Adds the bytes that do not fill a word, here two of 0x77 in the 6-byte case. If they
        // were read they would turn up in entry 1.
        value.fill(c.bytes % 4, 0x77);
        store(hex_line("KEYMAPPING", value.str()));
        // A mark that none of the stored words uses, so an untouched entry can be told from a
        // replaced one. It is set again for each case.
        for (int i = 0; i < kKeyMappingEntries; ++i)
            gSystemBase->keyMapping[i] = 0xAAAA;
        ASSERT_EQ(SYS_LoadSettings(), 1);
        for (int i = 0; i < kKeyMappingEntries; ++i)
            EXPECT_EQ(gSystemBase->keyMapping[i], i < c.replaced ? 0x100u + i : 0xAAAAu)
                << c.bytes << " bytes, word " << i;
    }
}

// The bounds are doubles in memory and unsigned 32-bit numbers in the file. All bits set therefore
// loads as 4294967295 and not as -1.
TEST_F(SettingsTest, FrameRateBoundsAreWholeNumbersWithoutSign)
{
    store(word_line("LOWERAQCFPS", 0xFFFFFFFF) + word_line("UPPERAQCFPS", 20));
    ASSERT_EQ(SYS_LoadSettings(), 1);
    EXPECT_EQ(gSystemBase->lowerFrameRate, 4294967295.0);
    EXPECT_EQ(gSystemBase->upperFrameRate, 20.0);

    struct Case {
        double rate;
        uint32_t stored;
    };
    // Saving cuts the fraction off, so 17.9 becomes 17 and 0.5 becomes 0. Values outside the range
    // are held to its ends, because C++ leaves the conversion of such a double to an integer
    // undefined: -3 gives 0 and 1e12 gives 0xFFFFFFFF.
    const Case cases[] = {{17.9, 17}, {13.0, 13}, {0.5, 0}, {-3.0, 0}, {1e12, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        gSystemBase->upperFrameRate = c.rate;
        ASSERT_EQ(SYS_SaveSettings(), 1);
        EXPECT_EQ(stored("UPPERAQCFPS"), RawBytes().le32(c.stored).str()) << c.rate;
    }
}

// Sixteen stars in the file mean that no device was chosen. Loading them neither makes a GUID of
// stars nor clears one that is already set.
TEST_F(SettingsTest, StarredGuidChoosesNothing)
{
    const uint8_t earlier[16] = {9};
    SYS_SetDeviceGuid(&gDeviceSettings.directSoundGuid, earlier);
    // The joystick has no earlier GUID and the sound device has one, so the same stored value is
    // tried against both. The provider gets 15 bytes, which are not a GUID.
    store(hex_line("JOYGUID", std::string(16, '*')) + hex_line("WINDSGUID", std::string(16, '*'))
        + hex_line("SERVICEPROVIDER", std::string(15, '*')));
    ASSERT_EQ(SYS_LoadSettings(), 1);
    EXPECT_EQ(gDeviceSettings.joystickGuid, nullptr);
    EXPECT_EQ(gDeviceSettings.serviceProvider, nullptr); // 15 bytes: the wrong size reads as missing
    ASSERT_NE(gDeviceSettings.directSoundGuid, nullptr); // "none" leaves the earlier choice
    EXPECT_EQ(gDeviceSettings.directSoundGuid->bytes[0], 9);
}

// A stored pattern is used if it passes the check for a format with one number; otherwise the load
// puts the default in its place. The pattern is never left null.
TEST_F(SettingsTest, CapturePatternComesFromTheStoreOrTheDefault)
{
    struct Case {
        std::string lines;
        const char* pattern;
    };
    const std::string tooLong = "c:\\" + std::string(500, 'a') + "%d";
    // Backslashes are doubled twice, once for C++ and once for the file's own text form, so four
    // here are one in the result. The hex case carries no terminating zero, and the loaded pattern
    // must still end properly.
    const Case cases[] = {
        {"", "c:\\kcaps\\%06d.tga"},
        {"CAPTUREFOLDER sz \"\"\n", "c:\\kcaps\\%06d.tga"}, // one byte: the pattern goes, the default comes
        {"CAPTUREFOLDER sz \"d:\\\\shots\\\\%04d.tga\"\n", "d:\\shots\\%04d.tga"},
        {"CAPTUREFOLDER sz \"%s%s%n\"\n", "c:\\kcaps\\%06d.tga"}, // not a safe format
        {"CAPTUREFOLDER sz \"" + tooLong + "\"\n", "c:\\kcaps\\%06d.tga"},
        {hex_line("CAPTUREFOLDER", "e:/%d"), "e:/%d"}, // the stored type does not matter
    };
    for (const Case& c : cases) {
        // Drops the pattern of the case before, so whatever is found after the load was put there
        // by this load.
        SYS_FreeCapturePattern();
        store(c.lines);
        ASSERT_EQ(SYS_LoadSettings(), 1);
        EXPECT_STREQ(gSystemDescription.patterns[PAT_CAPTURE], c.pattern) << c.lines;
    }
}

// The pattern later serves as a printf format, so it must ask for exactly one integer and nothing
// else; other conversions would read arguments that are not there.
TEST_F(SettingsTest, OnlySafeCapturePatternsAreAccepted)
{
    struct Case {
        const char* pattern;
        bool safe;
    };
    // Accepted are d, i and u with a width of at most two digits, where the 06 of %06d counts as
    // two. A doubled percent sign is plain text, so "%%d" holds no number at all. A sign flag, a
    // length letter, a third digit, a second number and a lone percent sign at the end are
    // refused.
    const Case cases[] = {{"c:\\kcaps\\%06d.tga", true}, {"%d", true}, {"%u.tga", true}, {"100%% %i", true},
        {"%12d", true}, {"", false}, {"no number", false}, {"%d%d", false}, {"%s", false}, {"%n", false},
        {"%123d", false}, {"%-6d", false}, {"%ld", false}, {"%d%", false}, {"%%d", false}};
    for (const Case& c : cases)
        EXPECT_EQ(SYS_IsSafeCapturePattern(c.pattern), c.safe) << c.pattern;
}

// Most missing values leave the setting alone, but these two are put back: the index to -1 and the
// ramp to zeros. The globals are changed first so that the reset can be seen.
TEST_F(SettingsTest, MissingDisplayDeviceAndGammaRampAreReset)
{
    store(hex_line("WINDDDEVICE", RawBytes().le32(3).str())); // wrong size: missing
    gDisplayDeviceIndex = 3;
    gGammaRamp[0][0] = 1;
    gGammaRamp[2][255] = 1;
    ASSERT_EQ(SYS_LoadSettings(), 1);
    EXPECT_EQ(gDisplayDeviceIndex, -1);
    EXPECT_EQ(gGammaRamp[0][0], 0);
    EXPECT_EQ(gGammaRamp[2][255], 0);
}

// A value counts only if its size is exactly right, whether it is too short, like 2 bytes for 4,
// or too long, like 13 for 12. The wave format is given 16 of its 18 bytes. The defaults set by
// the reopen then stay.
TEST_F(SettingsTest, WrongSizedValuesReadAsMissing)
{
    store(hex_line("SYSVIDEOFLAGS", "\x01\x02") + hex_line("SYSVIDEOMODE", std::string(13, '\1'))
        + hex_line("WINWAVEFORMAT", std::string(16, '\1')) + "SYSAUDIOFLAGS dword 0x10f\n");
    ASSERT_EQ(SYS_LoadSettings(), 1);
    EXPECT_EQ(gSystemBase->videoFlags, 0x100u);
    EXPECT_EQ(gSystemBase->videoMode.width, 640);
    EXPECT_EQ(gDeviceSettings.primaryWaveFormat.samplesPerSecond, 22050u);
    EXPECT_EQ(gSystemBase->audioFlags, 0x10Fu); // a value of the right size in another type is read
}

// Four bytes are stored, but the low half alone is used, as a signed number: 0xFFFF becomes -1
// whatever stands above it, and 0xFFFF0002 becomes 2.
TEST_F(SettingsTest, Direct3DDriverTakesTheLowSixteenBits)
{
    store(word_line("WIND3DDRIVER", 0x0001FFFF));
    ASSERT_EQ(SYS_LoadSettings(), 1);
    EXPECT_EQ(gD3DDriverIndex, -1);
    store(word_line("WIND3DDRIVER", 0xFFFF0002));
    ASSERT_EQ(SYS_LoadSettings(), 1);
    EXPECT_EQ(gD3DDriverIndex, 2);
}

// The flags are cleared between the save and the load, so a load that did read them would bring
// RUN2_PROFI back.
TEST_F(SettingsTest, ProfilingFlagsAreWrittenButNotRead)
{
    gSystemBase->runFlags2 = RUN2_PROFI;
    ASSERT_EQ(SYS_SaveSettings(), 1);
    EXPECT_EQ(stored("SYSPROFILINGFLAGS"), RawBytes().le32(RUN2_PROFI).str());
    gSystemBase->runFlags2 = 0;
    ASSERT_EQ(SYS_LoadSettings(), 1);
    EXPECT_EQ(gSystemBase->runFlags2, 0u);
}

// A missing name and an empty one both lead to the registered owner, but this needs a key: without
// a settings file the name stays null, as the first test shows.
TEST_F(SettingsTest, PlayerNameFallsBackToTheMachinesOwner)
{
    const std::string owner = PLAT_RegisteredOwner();
    // An empty owner would make the comparisons below meaningless, so the test stops here in that
    // case.
    ASSERT_FALSE(owner.empty());
    const char* cases[] = {"", "PLAYERNAME sz \"\"\n", "SESSIONNAME sz \"x\"\n"};
    for (const char* lines : cases) {
        // Clears the name from the case before, which could otherwise pass for the fallback.
        SYS_SetSettingText(&gDeviceSettings.playerName, nullptr);
        store(lines);
        ASSERT_EQ(SYS_LoadSettings(), 1);
        ASSERT_NE(gDeviceSettings.playerName, nullptr) << lines;
        EXPECT_EQ(gDeviceSettings.playerName, owner) << lines;
    }
    // The owner's name is still set at this point, and the stored name must replace it.
    store("PLAYERNAME sz \"Rook\"\n");
    ASSERT_EQ(SYS_LoadSettings(), 1);
    EXPECT_STREQ(gDeviceSettings.playerName, "Rook");
}

// Unlike the player name, the session name has no fallback: a value that is missing from an
// existing key leaves the present name as it was.
TEST_F(SettingsTest, SessionNameReplacesAnEarlierOne)
{
    SYS_SetSettingText(&gDeviceSettings.sessionName, "old");
    store("SESSIONNAME sz \"new\"\n");
    ASSERT_EQ(SYS_LoadSettings(), 1);
    EXPECT_STREQ(gDeviceSettings.sessionName, "new");
    store("");
    ASSERT_EQ(SYS_LoadSettings(), 1);
    EXPECT_STREQ(gDeviceSettings.sessionName, "new"); // a missing value leaves it
}

// Deleting takes the file itself away, so a later load finds no key and answers 0, as on a first
// start.
TEST_F(SettingsTest, DeleteRemovesTheKey)
{
    ASSERT_EQ(SYS_SaveSettings(), 1);
    ASSERT_TRUE(folder_.exists(kSettingsFile));
    SYS_DeleteSettings();
    EXPECT_FALSE(folder_.exists(kSettingsFile));
    SYS_DeleteSettings(); // a missing key does nothing
    EXPECT_EQ(SYS_LoadSettings(), 0);
}

// The close code decides what happens to the file: 0 saves unless the record says that was done,
// 35 deletes, and another code such as 7 leaves things as they are.
TEST_F(SettingsTest, ClosingWritesOnCodeZeroOnceAndDeletesOnCode35)
{
    SYS_CloseSystemBase(0);
    EXPECT_TRUE(folder_.exists(kSettingsFile));

    reopen();
    // The first close left a file behind. It is removed here, so one found after the next close
    // could only come from a second save.
    SYS_DeleteSettings();
    // Tells the close that the settings are already written, so code 0 skips the save.
    gSystemBase->runFlags2 |= RUN2_SETTINGS_WRITTEN;
    SYS_CloseSystemBase(0);
    EXPECT_FALSE(folder_.exists(kSettingsFile));

    reopen();
    ASSERT_EQ(SYS_SaveSettings(), 1);
    SYS_CloseSystemBase(35);
    EXPECT_FALSE(folder_.exists(kSettingsFile));

    reopen();
    SYS_CloseSystemBase(7);
    EXPECT_FALSE(folder_.exists(kSettingsFile));
}

// The order inside the close matters: the save must read the name and the GUID before they are
// freed. The null pointers show the freeing, and the file shows that the save came first.
TEST_F(SettingsTest, ClosingFreesTheCopiesAfterWritingThem)
{
    const uint8_t guid[16] = {1};
    SYS_SetDeviceGuid(&gDeviceSettings.joystickGuid, guid);
    SYS_SetSettingText(&gDeviceSettings.playerName, "Rook");
    SYS_CloseSystemBase(0);
    EXPECT_EQ(gDeviceSettings.joystickGuid, nullptr);
    EXPECT_EQ(gDeviceSettings.playerName, nullptr);
    // The length is given because the stored text includes its terminating zero, which a plain
    // literal would lose.
    EXPECT_EQ(stored("PLAYERNAME"), std::string("Rook\0", 5));
    EXPECT_EQ(stored("JOYGUID").substr(0, 1), "\x01");
}

namespace {
constexpr const char* kHeader = "#corvane-settings 1\n";

// Takes signed numbers so that a case can ask for -1, which is stored as ff ff. 800 is 0x0320 and
// becomes 20 03. The six zero bytes bring the value to the 12 it must have to be read.
std::string video_mode_line(int16_t width, int16_t height, int16_t depth)
{
    return hex_line("SYSVIDEOMODE",
        RawBytes()
            .le16(static_cast<uint16_t>(width))
            .le16(static_cast<uint16_t>(height))
            .le16(static_cast<uint16_t>(depth))
            .fill(6, 0)
            .str());
}

// The text padded with a comment line to exactly `size` bytes.
std::string padded(const std::string& text, size_t size)
{
    // The filler is one line of number signs and its line end: 10 bytes padded to 16 get five
    // signs and a newline. The text must end its own last line and be shorter than the size, or
    // the unsigned subtraction wraps round.
    return text + std::string(size - text.size() - 1, '#') + "\n";
}

// Well-formed lines with names the game does not know. Their numbering from 0 keeps the names
// distinct, and a later check looks for UNKNOWN0.
std::string unknown_values(int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += "UNKNOWN" + std::to_string(i) + " hex 01\n";
    return lines;
}

// A process number no process can have: one above the system's largest.
long unused_pid()
{
    // Used when the system file does not open: the stream has then failed before it reads, and the
    // number keeps this value.
    long largest = 4194304;
    std::ifstream("/proc/sys/kernel/pid_max") >> largest;
    return largest + 1;
}

std::string mode_text(const VideoMode& mode)
{
    return std::to_string(mode.width) + " x " + std::to_string(mode.height) + " x "
        + std::to_string(mode.depth);
}

// The error code makes a missing folder give an empty list instead of an exception. The names are
// sorted because a folder is listed in no fixed order, and the result is compared with a fixed
// list.
std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// How a hostile settings file stands in the configuration folder.
enum class Placed {
    File,
    ReadOnlyFile, // mode 0444
    Link, // settings.reg is a symbolic link to real/settings.reg, which holds the bytes
    Folder, // a folder where the file should be
    Pipe, // a named pipe where the file should be
    BesideStaleTemporary, // a killed earlier save left its temporary file
};

struct HostileFile {
    // Names the case in failure messages, and also steers one check: a label containing "unknown"
    // makes the test look for the unknown values after the save.
    const char* what;
    Placed placed;
    // What the file holds at the start; for a folder or a pipe it plays no part.
    std::string bytes;
    std::string mode; // the video mode the game runs with: 800 x 600 x 16 stored, 640 x 480 x 16 the default
    std::string damage; // why the save moves it aside first; empty when it is written over
};
} // namespace

// Runs each case twice through the load: once from the file as placed, with a save after it, and
// once from the file that save made. The game must get a usable video mode both times, and the
// save must succeed whatever stood in the way.
TEST_F(SettingsTest, DamagedAndHostileFilesNeverLockTheGameOutNorGetLost)
{
    const std::string good = video_mode_line(800, 600, 16);
    const char* kGood = "800 x 600 x 16";
    const char* kDefault = "640 x 480 x 16";
    const std::string header = kHeader;
    // A mark or blank lines ahead of the header are accepted, as is a file of exactly the largest
    // size; one byte more is damage. A malformed line counts as damage too, yet the good lines
    // around it are still read. Sides from 1 to 8192 and depths of 15, 16, 24 and 32 are kept, and
    // an unsuitable mode falls back whole: 800 x 600 x 17 gives 640 x 480 x 16.
    const HostileFile cases[] = {
        {"byte-order mark", Placed::File, "\xEF\xBB\xBF" + header + good, kGood, ""},
        {"blank first line", Placed::File, "\n" + header + good, kGood, ""},
        {"blank lines and a mark", Placed::File, "\xEF\xBB\xBF\r\n\n" + header + good, kGood, ""},
        {"no header", Placed::File, good, kDefault, "it has no header line"},
        {"empty", Placed::File, "", kDefault, "it has no header line"},
        {"4 MB", Placed::File, padded(header + good, kMaxSettingsFileSize), kGood, ""},
        {"over 4 MB", Placed::File, padded(header + good, kMaxSettingsFileSize + 1), kDefault,
            "it is larger than 4 MB"},
        {"malformed line", Placed::File, header + "SYSVIDEOFLAGS hex zz\n" + good, kGood,
            "line 2 is malformed"},
        {"unreadable: a folder", Placed::Folder, "", kDefault, "it is a folder"},
        {"unreadable: a pipe", Placed::Pipe, "", kDefault, "it is not a regular file"},
        {"4096 unknown values ahead", Placed::File, header + unknown_values(4096) + good, kGood, ""},
        {"4097 unknown values ahead", Placed::File, header + unknown_values(4097) + good, kGood, ""},
        {"stale temporary file", Placed::BesideStaleTemporary, header + good, kGood, ""},
        {"symbolic link", Placed::Link, header + good, kGood, ""},
        {"symbolic link to a damaged file", Placed::Link, good, kDefault, "it has no header line"},
        {"read-only mode", Placed::ReadOnlyFile, header + good, kGood, ""},
        // A video mode the screen cannot open is the default's, so the game still starts.
        {"width 0", Placed::File, header + video_mode_line(0, 600, 16), kDefault, ""},
        {"width 1", Placed::File, header + video_mode_line(1, 600, 16), "1 x 600 x 16", ""},
        {"width 8192", Placed::File, header + video_mode_line(8192, 600, 16), "8192 x 600 x 16", ""},
        {"width 8193", Placed::File, header + video_mode_line(8193, 600, 16), kDefault, ""},
        {"width -1", Placed::File, header + video_mode_line(-1, 600, 16), kDefault, ""},
        {"height 0", Placed::File, header + video_mode_line(800, 0, 16), kDefault, ""},
        {"height 1", Placed::File, header + video_mode_line(800, 1, 16), "800 x 1 x 16", ""},
        {"height 8192", Placed::File, header + video_mode_line(800, 8192, 16), "800 x 8192 x 16", ""},
        {"height 8193", Placed::File, header + video_mode_line(800, 8193, 16), kDefault, ""},
        {"depth 7", Placed::File, header + video_mode_line(800, 600, 7), kDefault, ""},
        {"depth 14", Placed::File, header + video_mode_line(800, 600, 14), kDefault, ""},
        {"depth 15", Placed::File, header + video_mode_line(800, 600, 15), "800 x 600 x 15", ""},
        {"depth 16", Placed::File, header + video_mode_line(800, 600, 16), kGood, ""},
        {"depth 17", Placed::File, header + video_mode_line(800, 600, 17), kDefault, ""},
        {"depth 23", Placed::File, header + video_mode_line(800, 600, 23), kDefault, ""},
        {"depth 24", Placed::File, header + video_mode_line(800, 600, 24), "800 x 600 x 24", ""},
        {"depth 25", Placed::File, header + video_mode_line(800, 600, 25), kDefault, ""},
        {"depth 31", Placed::File, header + video_mode_line(800, 600, 31), kDefault, ""},
        {"depth 32", Placed::File, header + video_mode_line(800, 600, 32), "800 x 600 x 32", ""},
        {"depth 33", Placed::File, header + video_mode_line(800, 600, 33), kDefault, ""},
    };
    const std::string configFolder = folder_.file(".user-config/talvane/corvane");
    const std::string settingsPath = folder_.file(kSettingsFile);
    for (const HostileFile& c : cases) {
        // Both folders are emptied, because a damaged copy or a link target from the case before
        // would upset the folder check. The reopen then brings back the default video mode.
        std::filesystem::remove_all(folder_.file(".user-config"));
        std::filesystem::remove_all(folder_.file("real"));
        reopen();
        // For a link this becomes the target, since that is the file the message names and the one
        // moved aside.
        std::string textFile = settingsPath; // the file that holds the text
        switch (c.placed) {
        case Placed::File:
        case Placed::ReadOnlyFile:
        case Placed::BesideStaleTemporary:
            folder_.write(kSettingsFile, c.bytes);
            break;
        case Placed::Link:
            textFile = folder_.file("real/settings.reg");
            folder_.write("real/settings.reg", c.bytes);
            // The link is made directly in the file system, which does not create the folder it
            // stands in.
            std::filesystem::create_directories(configFolder);
            std::filesystem::create_symlink(textFile, settingsPath);
            break;
        case Placed::Folder:
            // The file inside makes it a folder with contents, and later shows that the folder was
            // moved whole.
            folder_.write(std::string(kSettingsFile) + "/inside", "x");
            break;
        case Placed::Pipe:
            std::filesystem::create_directories(configFolder);
            // Opening a pipe for reading normally waits for a writer, and none ever comes here, so
            // a load that simply opened it would hang the test.
            ASSERT_EQ(mkfifo(settingsPath.c_str(), 0600), 0);
            break;
        }
        // Done after the writing, since the mode would stand in the way of it.
        if (c.placed == Placed::ReadOnlyFile) {
            ASSERT_EQ(chmod(settingsPath.c_str(), 0444), 0);
        }
        // The name carries a process number that no running process can have, so the file counts
        // as left over and not as another game's save in progress.
        const std::string staleName = "settings.reg.tmp-" + std::to_string(unused_pid()) + "-a1B2c3";
        if (c.placed == Placed::BesideStaleTemporary)
            folder_.write(std::string(".user-config/talvane/corvane/") + staleName, "half a file");

        // Covers the load and the save together, so the message must appear once in all, and for
        // an undamaged file nothing may be printed.
        testing::internal::CaptureStderr();
        // The answer is not checked, because the video mode tells more: it shows whether the
        // stored value was really used.
        SYS_LoadSettings();
        EXPECT_EQ(mode_text(gSystemBase->videoMode), c.mode) << c.what;
        EXPECT_EQ(SYS_SaveSettings(), 1) << c.what;
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(printed,
            c.damage.empty() ? ""
                             : "settings: " + textFile + " is damaged (" + c.damage + "); moved it aside to "
                    + textFile + ".damaged\n")
            << c.what;

        // The game's values are saved, the unknown ones with them.
        reopen();
        // The record is fresh again, so a mode other than the default can only come from the saved
        // file.
        ASSERT_EQ(SYS_LoadSettings(), 1) << c.what;
        EXPECT_EQ(mode_text(gSystemBase->videoMode), c.mode) << c.what;
        EXPECT_TRUE(folder_.read(kSettingsFile).starts_with(kHeader)) << c.what;
        // Values the game does not know must survive its save, so they are looked up in the new
        // file.
        if (std::string(c.what).find("unknown") != std::string::npos) {
            EXPECT_EQ(stored("UNKNOWN0"), "\x01") << c.what;
        }
        // A save through a link has to write the target and leave the link standing, and must not
        // make a link of a plain file.
        EXPECT_EQ(std::filesystem::is_symlink(settingsPath), c.placed == Placed::Link) << c.what;
        EXPECT_TRUE(std::filesystem::is_regular_file(textFile)) << c.what;
        // The save replaces the contents even of a read-only file, and the new file must have the
        // old mode.
        if (c.placed == Placed::ReadOnlyFile) {
            EXPECT_EQ(std::filesystem::status(settingsPath).permissions(), std::filesystem::perms(0444))
                << c.what;
        }

        // A damaged file is kept aside, whatever it was; nothing else is left in the folder.
        if (!c.damage.empty() && c.placed == Placed::File) {
            // Compared as a truth: a failure must not print four megabytes.
            EXPECT_TRUE(folder_.read(std::string(kSettingsFile) + ".damaged") == c.bytes) << c.what;
        }
        // For a link the damaged copy lies beside the target, not beside the link.
        if (c.placed == Placed::Link && !c.damage.empty()) {
            EXPECT_TRUE(folder_.read("real/settings.reg.damaged") == c.bytes) << c.what;
        }
        if (c.placed == Placed::Folder) {
            EXPECT_TRUE(folder_.exists(std::string(kSettingsFile) + ".damaged/inside")) << c.what;
        }
        if (c.placed == Placed::Pipe) {
            EXPECT_TRUE(std::filesystem::is_fifo(settingsPath + ".damaged")) << c.what;
        }
        // The comparison is exact, so a temporary file left by this save, or the stale one from
        // before, makes it fail. A link's damaged copy is not expected here because it lies in the
        // other folder.
        std::vector<std::string> expected = {"settings.reg"};
        if (!c.damage.empty() && c.placed != Placed::Link)
            expected.push_back("settings.reg.damaged");
        EXPECT_EQ(folder_entries(configFolder), expected) << c.what;
    }
}

TEST_F(SettingsTest, SaveAnswersZeroWhenTheStoreCannotWrite)
{
    // A plain file stands where the configuration folder should be, so no folder can be made below
    // it and the save has nowhere to write.
    folder_.write("not-a-folder", "x");
    setenv("XDG_CONFIG_HOME", folder_.file("not-a-folder").c_str(), 1);
    EXPECT_EQ(SYS_SaveSettings(), 0);
}
