/*
 * Checks how the system record is opened and closed: its defaults, the command line options laid
 * over them, and the catalogues found in the working folder. The tests build an argument vector,
 * open the record with it and compare the fields of the record and the device globals with
 * expected numbers. A failed open must leave no record and say why on stderr. One record exists at
 * a time through a global pointer, so tests that open several close each before the next. The last
 * test looks at the constant limits and name patterns without opening anything.
 */
#include "system/system_base.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/bitmap_formats.h"
#include "system/device_settings.h"
#include "system/fixed_math.h"
#include "system/scramble.h"
#include "tests/support/temp_folder.h"

namespace {
// Index files are stored scrambled, so plain test text must go through the same step with the
// index key before it is written. The text is passed by value and changed in place.
std::string scrambled(std::string text)
{
    SYS_ScrambleBytes(text.data(), text.size(), kIndexScrambleKey);
    return text;
}

// An argument vector as the entry code builds it: "WinCalled" first, null after the last.
class Arguments {
public:
    explicit Arguments(std::vector<std::string> args)
        : texts_(std::move(args))
    {
        // The program name goes in before any pointer is taken. Inserting later would move the
        // strings and leave the pointers in the vector dangling.
        texts_.insert(texts_.begin(), "WinCalled");
        for (std::string& text : texts_)
            vector_.push_back(text.data());
        vector_.push_back(nullptr);
    }
    // Counts the program name but not the closing null, as argc does.
    int32_t count() const { return static_cast<int32_t>(texts_.size()); }
    char** vector() { return vector_.data(); }

private:
    std::vector<std::string> texts_;
    // Points into texts_, so the strings must not change once this is filled, and a copy of the
    // object would still point at the first one's strings.
    std::vector<char*> vector_;
};

// Gives each test an empty folder to look for catalogues in, and closes whatever record it leaves.
// Closing when there is none does no harm.
class SystemBaseTest : public testing::Test {
protected:
    void TearDown() override { SYS_CloseSystemBase(1); } // a code that neither saves nor deletes

    // Asks for catalogues on each open; the record drops that flag if no index file is found.
    // Answers null when a catalogue does not load.
    SystemBase* open(std::vector<std::string> args, SystemDescription* desc = &gSystemDescription)
    {
        // Kept in the fixture, so the strings outlive the call and last until the next open. That
        // is why a test should close the old record before opening again.
        arguments_ = std::make_unique<Arguments>(std::move(args));
        return SYS_OpenSystemBase(arguments_->count(), arguments_->vector(), RUNF_CATALOGUES, desc);
    }

    TempFolder folder_ {true};
    std::unique_ptr<Arguments> arguments_;
};
} // namespace

// No options and no files, so the numbers here are the plain defaults. The argument count of 1 is
// the program name alone.
TEST_F(SystemBaseTest, OpensWithTheDefaults)
{
    SystemBase* base = open({});
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(gSystemBase, base);
    EXPECT_EQ(base->videoFlags, 0x100u);
    EXPECT_EQ(base->audioFlags, 0x103u);
    EXPECT_EQ(base->inputFlags, 0x70000107u);
    EXPECT_EQ(base->movieFlags, 0u);
    EXPECT_EQ(base->videoMode.width, 640);
    EXPECT_EQ(base->videoMode.height, 480);
    EXPECT_EQ(base->videoMode.depth, 16);
    EXPECT_EQ(base->d3dFlags, 0x283a95eu);
    EXPECT_EQ(base->runFlags, RUNF_PACKED); // no catalogue in the working folder
    EXPECT_EQ(base->runFlags2, 0u);
    EXPECT_EQ(base->catalogues, nullptr);
    EXPECT_EQ(base->catalogueCount, 0);
    EXPECT_EQ(base->description, &gSystemDescription);
    EXPECT_EQ(base->argCount, 1);
    EXPECT_EQ(base->num3DSounds, 6u);
    EXPECT_EQ(base->lowerFrameRate, 13.0);
    EXPECT_EQ(base->upperFrameRate, 17.0);
    EXPECT_EQ(base->detailLevel, 50);
    EXPECT_EQ(base->language, 44);
    EXPECT_EQ(base->musicVolume, 245);
    EXPECT_EQ(base->effectsVolume, 235);
    EXPECT_EQ(base->voiceVolume, 235);
    EXPECT_EQ(base->masterVolume, 255);
    EXPECT_EQ(base->debugMask, 0u);
    EXPECT_EQ(base->timeWarp, 0);
    EXPECT_EQ(base->timeWarpDisplay, 0);
    EXPECT_EQ(base->keyMapping[0], 0u);
    EXPECT_EQ(SineTable[0x4000], 0x10000); // the trigonometric tables are built
}

TEST_F(SystemBaseTest, DerivesTheBitmapWordsBeforeAScreenExists)
{
    // This global outlives a test, so it is set here to keep the expected words independent of
    // what ran before.
    gDisplayDoubleBuffered = 0;
    SystemBase* base = open({});
    ASSERT_NE(base, nullptr);
    const uint32_t expected[kBitmapWords] = {0, 0x80002C, 0x800000, 0x800834, 0x800830, 0x81006C, 0x810024};
    for (int i = 0; i < kBitmapWords; ++i)
        EXPECT_EQ(base->bitmapFlags[i], expected[i]) << "word " << i + 1;
}

// Dirties three globals first, so the test sees that opening really resets them and does not
// merely find them untouched.
TEST_F(SystemBaseTest, SetsTheDeviceDefaults)
{
    gDeviceSettings.textureFormat = 7;
    gDisplayDeviceIndex = 2;
    gGammaRamp[1][5] = 9;
    ASSERT_NE(open({}), nullptr);
    const WaveFormat& format = gDeviceSettings.primaryWaveFormat;
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.samplesPerSecond, 22050u);
    // Two channels of 16 bits make blocks of 4 bytes, and 22050 of them a second make 88200.
    EXPECT_EQ(format.bytesPerSecond, 88200u);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.extraSize, 0);
    EXPECT_EQ(gDeviceSettings.speakerConfig, 4u);
    EXPECT_EQ(gDeviceSettings.directSoundGuid, nullptr);
    EXPECT_EQ(gDeviceSettings.joystickGuid, nullptr);
    EXPECT_EQ(gDeviceSettings.joystickDeadZone, 20);
    EXPECT_EQ(gDeviceSettings.forceFeedbackGain, 2);
    EXPECT_EQ(gDeviceSettings.textureFormat, -1);
    EXPECT_EQ(gDeviceSettings.texture2Format, 0);
    EXPECT_EQ(gDeviceSettings.playerName, nullptr);
    EXPECT_EQ(gDeviceSettings.sessionName, nullptr);
    EXPECT_EQ(gDeviceSettings.serviceProvider, nullptr);
    EXPECT_EQ(gDeviceSettings.playerShip, 0);
    EXPECT_EQ(gDeviceSettings.shipComputerSpeech, 1);
    EXPECT_EQ(gDeviceSettings.referenceCdTrackLength, 0u);
    EXPECT_EQ(gDisplayDeviceIndex, -1);
    EXPECT_EQ(gD3DDriverIndex, -1);
    EXPECT_EQ(gGammaRamp[1][5], 0);
}

// Options are applied one after the other, so of two that set the same thing the later wins:
// "-hicol -z 32" ends at a depth of 32, and the reverse order at 16.
TEST_F(SystemBaseTest, AppliesCommandLineOptionsInArgumentOrder)
{
    struct Case {
        std::vector<std::string> args;
        uint32_t videoFlags;
        int16_t width, height, depth;
        int32_t language;
    };
    // Names match whole and without regard to case, so "-TRUECOL" works and "-windowed" does not.
    // A size is kept in 16 bits: 70000 - 65536 = 4464. Text that is no number reads as 0. The
    // entry after "-language" is read as its number and then again as an option, so "-language
    // -window" gives language 0 and a window.
    const Case cases[] = {
        {{"-window", "-fullscreen"}, 0x100, 640, 480, 16, 44},
        {{"-fullscreen", "-window"}, 0x8000100, 640, 480, 16, 44},
        {{"-hicol", "-z", "32"}, 0x100, 640, 480, 32, 44},
        {{"-z", "32", "-hicol"}, 0x100, 640, 480, 16, 44},
        {{"-TRUECOL"}, 0x100, 640, 480, 24, 44},
        {{"-x", "800", "-y", "600"}, 0x100, 800, 600, 16, 44},
        {{"-x", "70000"}, 0x100, 4464, 480, 16, 44}, // kept as 16 bits
        {{"-x", "wide"}, 0x100, 0, 480, 16, 44},
        {{"-y"}, 0x100, 640, 480, 16, 44}, // a number option standing last is ignored
        {{"-language"}, 0x100, 640, 480, 16, 44},
        {{"-language", "49"}, 0x100, 640, 480, 16, 49},
        {{"-language", "-window"}, 0x8000100, 640, 480, 16, 0}, // the number's entry is an option too
        {{"-3", "-double"}, 0x2000120, 640, 480, 16, 44},
        {{"-ramp", "-rgb"}, 0x100, 640, 480, 16, 44},
        {{"-rgb", "-ramp"}, 0x4000100, 640, 480, 16, 44},
        {{"-windowed", "window", "--window"}, 0x100, 640, 480, 16, 44},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& arg : c.args)
            line += arg + " ";
        SystemBase* base = open(c.args);
        ASSERT_NE(base, nullptr) << line;
        EXPECT_EQ(base->videoFlags, c.videoFlags) << line;
        EXPECT_EQ(base->videoMode.width, c.width) << line;
        EXPECT_EQ(base->videoMode.height, c.height) << line;
        EXPECT_EQ(base->videoMode.depth, c.depth) << line;
        EXPECT_EQ(base->language, c.language) << line;
        // Closed inside the loop so the next case starts from defaults and not from these options.
        SYS_CloseSystemBase(1);
    }
}

// Each switch clears one bit and sets another. From 0x103, "-s" clears 1 and sets 4, giving 0x106;
// "-m" clears 2 and sets 8, so both together give 0x10C. The messages follow the order of the
// arguments.
TEST_F(SystemBaseTest, SwitchesSoundAndMusicOffWithoutRegardToCase)
{
    testing::internal::CaptureStdout();
    SystemBase* base = open({"-S"});
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->audioFlags, 0x106u);
    EXPECT_EQ(printed, "Sound effects disabled\n");
    SYS_CloseSystemBase(1);

    testing::internal::CaptureStdout();
    base = open({"-m", "-s"});
    printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->audioFlags, 0x10Cu);
    EXPECT_EQ(printed, "Music disabled\nSound effects disabled\n");
}

// The sign is part of the option: "-mipmap" clears the flag and "+mipmap" sets it again, while
// "+r" is the one that turns packed files off.
TEST_F(SystemBaseTest, SwitchesMipmapsAndPackedFiles)
{
    SystemBase* base = open({"-mipmap", "+r"});
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->d3dFlags, 0x283a95eu & ~D3DF_MIPMAP);
    EXPECT_EQ(base->runFlags & RUNF_PACKED, 0u);
    SYS_CloseSystemBase(1);

    base = open({"-mipmap", "+mipmap"});
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->d3dFlags, 0x283a95eu);
}

// Bit 0 of the option flags forbids the video options unless bit 1 is set too. So 1 refuses them,
// while 0, 2, 3 and the product's own 12 let them through. Sound, language and packed files do not
// depend on it.
TEST_F(SystemBaseTest, VideoOptionsNeedTheDescriptionsPermission)
{
    struct Case {
        uint32_t optionFlags;
        bool honoured;
    };
    const Case cases[] = {{12, true}, {0, true}, {1, false}, {3, true}, {2, true}};
    for (const Case& c : cases) {
        // A copy, so the product's description stays unchanged. The record keeps a pointer to it,
        // which is why the close comes before the copy goes out of scope.
        SystemDescription desc = gSystemDescription;
        desc.optionFlags = c.optionFlags;
        // Captured just to keep the message of "-s" out of the test output; the text is thrown
        // away.
        testing::internal::CaptureStdout();
        SystemBase* base = open({"-window", "-x", "800", "-mipmap", "-s", "-language", "49", "+r"}, &desc);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(base, nullptr);
        EXPECT_EQ((base->videoFlags & VIDF_WINDOW) != 0, c.honoured) << c.optionFlags;
        EXPECT_EQ(base->videoMode.width, c.honoured ? 800 : 640) << c.optionFlags;
        EXPECT_EQ((base->d3dFlags & D3DF_MIPMAP) == 0, c.honoured) << c.optionFlags;
        // The other options are always read.
        EXPECT_EQ(base->audioFlags & AUDF_EFFECTS_OFF, AUDF_EFFECTS_OFF);
        EXPECT_EQ(base->language, 49);
        EXPECT_EQ(base->runFlags & RUNF_PACKED, 0u);
        SYS_CloseSystemBase(1);
    }
}

// Counting starts at 01 and stops at the first gap, so 04 does not count until 03 is there, and
// the answer then goes from 2 to 4 at once. Empty files will do, as the contents are not read
// here.
TEST_F(SystemBaseTest, CountsCatalogueIndexFilesUpToTheFirstMissing)
{
    EXPECT_EQ(SYS_CountCatalogues("%02d.cat"), 0);
    folder_.write("01.cat", "");
    folder_.write("02.cat", "");
    folder_.write("04.cat", "");
    EXPECT_EQ(SYS_CountCatalogues("%02d.cat"), 2);
    folder_.write("03.cat", "");
    EXPECT_EQ(SYS_CountCatalogues("%02d.cat"), 4);
}

// With 01 missing the count is 0 even though 02 exists. This is no error: the record opens without
// catalogues.
TEST_F(SystemBaseTest, CataloguesStayOffWithoutTheFirstIndexFile)
{
    folder_.write("02.cat", "");
    SystemBase* base = open({});
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->runFlags & RUNF_CATALOGUES, 0u);
    EXPECT_EQ(base->catalogueCount, 0);
    EXPECT_EQ(base->catalogues, nullptr);
}

TEST_F(SystemBaseTest, ACatalogueThatDoesNotLoadLeavesNoRecord)
{
    // An index "file" that opens but cannot be read.
    ASSERT_EQ(mkdir(folder_.file("01.cat").c_str(), 0700), 0);
    // An index that is present but bad makes the whole open fail, unlike one that is missing, and
    // the global pointer must not keep a half-made record.
    EXPECT_EQ(open({}), nullptr);
    EXPECT_EQ(gSystemBase, nullptr);
}

TEST_F(SystemBaseTest, ACatalogueThatDoesNotLoadIsNamedWithWhatIsWrong)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string line; // on stderr; empty: the catalogues load
    };
    // A title line, then one line for each member with its name and length. This one describes a
    // single member of 1 byte, so its data file must hold at least that much.
    const std::string good = scrambled("title\nA 1\n");
    const Case cases[] = {
        {"two good ones", {{"01.cat", good}, {"01.dat", "a"}, {"02.cat", good}, {"02.dat", "b"}}, ""},
        {"the second is malformed",
            {{"01.cat", good}, {"01.dat", "a"}, {"02.cat", scrambled("title\nA one\n")}, {"02.dat", "b"}},
            "The catalogue 02.cat does not load: line 2 is malformed.\n"},
        {"lengths past the data file", {{"01.cat", scrambled("title\nA 2\n")}, {"01.dat", "a"}},
            "The catalogue 01.cat does not load: its members' lengths pass the end of 01.dat: they add up to "
            "2 "
            "bytes, the file holds 1.\n"},
        {"no data file", {{"01.cat", good}},
            "The catalogue 01.cat does not load: its data file 01.dat does not open: No such file or "
            "directory.\n"},
        {"an empty index", {{"01.cat", ""}, {"01.dat", "a"}},
            "The catalogue 01.cat does not load: it is empty.\n"},
        {"an index that is a folder", {{"01.cat/inside", ""}},
            "The catalogue 01.cat does not load: it does not open: Is a directory.\n"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the files of an earlier one are not counted. It lasts
        // until the end of the pass, after the record is closed.
        TempFolder folder(true);
        for (const auto& [name, bytes] : c.files)
            folder.write(name, bytes);
        testing::internal::CaptureStderr();
        SystemBase* base = open({});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.what;
        EXPECT_EQ(base != nullptr, c.line.empty()) << c.what;
        // Needed for the case that opens; after a failed open there is no record and the call does
        // nothing.
        SYS_CloseSystemBase(1);
    }
}

// The answer is 0 without a record and 1 with one, so closing twice is allowed. Closing also frees
// the capture pattern, which belongs to the global description and not to the record.
TEST_F(SystemBaseTest, CloseAnswersWhetherThereWasARecord)
{
    EXPECT_EQ(SYS_CloseSystemBase(1), 0);
    ASSERT_NE(open({}), nullptr);
    ASSERT_EQ(SYS_SetCapturePattern("c:\\shots\\%d.tga"), 1);
    EXPECT_STREQ(gSystemDescription.patterns[PAT_CAPTURE], "c:\\shots\\%d.tga");
    EXPECT_EQ(SYS_CloseSystemBase(1), 1);
    EXPECT_EQ(gSystemBase, nullptr);
    EXPECT_EQ(gSystemDescription.patterns[PAT_CAPTURE], nullptr);
}

// Needs no record, so it is a plain test without the fixture. The capture pattern is not compared
// here, because it changes while the program runs and is null after a close.
TEST(SystemDescription, HoldsTheProductsLimitsAndPatterns)
{
    const SystemDescription& d = gSystemDescription;
    EXPECT_STREQ(d.productName, "CORVANE");
    EXPECT_EQ(d.optionFlags, 12u);
    EXPECT_EQ(d.damageRects, 100);
    EXPECT_EQ(d.damageAreaLimit, 400);
    EXPECT_EQ(d.reserved, 0);
    EXPECT_EQ(d.soundChannels, 32);
    // The patterns are printf formats, so the kind and number of their conversions matter as much
    // as the folder names: body 7 becomes V/00007.bod.
    EXPECT_STREQ(d.patterns[PAT_BODY], "V/%05d.bod");
    EXPECT_STREQ(d.patterns[PAT_PROGRAM], "L/%03d.obj");
    EXPECT_STREQ(d.patterns[PAT_SAVE], "K%d.sav");
    EXPECT_STREQ(d.patterns[PAT_CATALOGUE], "%02d.cat");
    // Takes two arguments, the drive letter first and then the catalogue number, where the pattern
    // above takes the number alone.
    EXPECT_STREQ(d.patterns[PAT_DRIVE_CATALOGUE], "%c:/%02d.cat");
    EXPECT_STREQ(d.patterns[PAT_TEXT_PAGE], "T/%d.txt");
    EXPECT_STREQ(d.patterns[PAT_SPEECH_TEXT], "T/%06d");
    EXPECT_STREQ(d.patterns[PAT_FALLBACK_SAVE], "C:/tal/imp%d.sav");
    EXPECT_STREQ(d.patterns[PAT_CONFIG], "C:/tal/%s.cfg");
    EXPECT_STREQ(d.patterns[PAT_TEXTURE], "Tex/%s.jpg");
    EXPECT_STREQ(d.patterns[PAT_TEXTURE2], "Tex/%s.jpg");
    EXPECT_STREQ(d.patterns[PAT_PACKED_BODY], "V/%05d.pbd");
    EXPECT_STREQ(d.patterns[PAT_WINDOW_CLASS], "K");
    EXPECT_STREQ(d.patterns[PAT_MOVIE], "mov/%05d.dat");
    EXPECT_EQ(d.reserved2, 0x3fffffffu);
    EXPECT_STREQ(d.cutPattern, "cut/%05d.bod");
    EXPECT_STREQ(d.packedCutPattern, "cut/%05d.pbd");
}
