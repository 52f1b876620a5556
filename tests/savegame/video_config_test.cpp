/*
 * Runs P_SaveConfig against video.cfg files in a temporary data root and checks its answer, the
 * bytes it leaves and which file it touched. The fixture swaps the global sound effect base for
 * its own, so a test steers the save through sound_.panning and the file it writes beforehand. A
 * usual round writes the file, sets panning, calls save() and reads the file back. The last test
 * reaches the same function through a script.
 */
#include "savegame/video_config.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/os/atomic_file.h"
#include "sound/sound_effect_base.h"
#include "system/system_base.h"
#include "tests/script/script_fixture.h"
#include "tests/support/test_system_base.h"
#include "tools/mkcat/mkcat.h"

namespace {

constexpr const char* kUserConfig = ".user-data/talvane/corvane/tal/video.cfg";

// A data root with its per-user folders, a settings record and a sound effect base of the test's own.
class VideoConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        system_.base().description = &gSystemDescription;
        // The sound effect base is a global pointer, so the old one is kept for TearDown to put
        // back; otherwise later tests would hold a pointer into a destroyed fixture.
        saved_ = gSoundEffectBase;
        gSoundEffectBase = &sound_;
    }
    void TearDown() override { gSoundEffectBase = saved_; }

    // P_SaveConfig with its stdout and stderr lines kept out of the test's output.
    int32_t save()
    {
        // Both captures are closed before save() returns, since googletest allows one capture per
        // stream at a time and tests call save() in loops. err_ lets a test look for the error
        // line.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int32_t answer = P_SaveConfig();
        out_ = testing::internal::GetCapturedStdout();
        err_ = testing::internal::GetCapturedStderr();
        return answer;
    }

    TempFolder folder_ {true};
    TestSystemBase system_;
    SoundEffectBase sound_ {};
    SoundEffectBase* saved_ = nullptr;
    std::string out_, err_;
};

std::string bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

} // namespace

TEST_F(VideoConfig, OnlyThePanningBitOfTheWordAtOffsetFourChanges)
{
    struct Case {
        std::string before;
        int32_t panning;
        std::string after;
    };
    // The word is stored low byte first, so its bit 0x20 sits in byte 4. Clearing it turns 0xff
    // into 0xdf; setting it turns 0x1f into 0x3f.
    const Case cases[] = {
        {bytes({1, 2, 3, 4, 0x00, 0x00, 7, 8}), 1, bytes({1, 2, 3, 4, 0x20, 0x00, 7, 8})},
        {bytes({1, 2, 3, 4, 0xff, 0xff, 7, 8}), 0, bytes({1, 2, 3, 4, 0xdf, 0xff, 7, 8})},
        {bytes({1, 2, 3, 4, 0xdf, 0xff, 7, 8}), 1, bytes({1, 2, 3, 4, 0xff, 0xff, 7, 8})},
        {bytes({0, 0, 0, 0, 0x20, 0x20, 0, 0}), 0,
            bytes({0, 0, 0, 0, 0x00, 0x20, 0, 0})}, // not the high byte
        {bytes({0, 0, 0, 0, 0x20, 0x00, 0, 0}), 1, bytes({0, 0, 0, 0, 0x20, 0x00, 0, 0})},
        {bytes({0, 0, 0, 0, 0x1f, 0x00, 0, 0}), -1, bytes({0, 0, 0, 0, 0x3f, 0x00, 0, 0})}, // any state not 0
        {bytes({0, 0, 0, 0, 0x40, 0x00, 0, 0}), 2, bytes({0, 0, 0, 0, 0x60, 0x00, 0, 0})},
        {bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), 1,
            bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
    };
    for (const Case& c : cases) {
        folder_.write("video.cfg", c.before);
        sound_.panning = c.panning;
        EXPECT_EQ(save(), 1) << c.panning;
        EXPECT_EQ(folder_.read("video.cfg"), c.after) << c.panning;
    }
    EXPECT_FALSE(folder_.exists(kUserConfig)) << "the file is written back where it was found";
}

TEST_F(VideoConfig, AFileShorterThanEightBytesAnswersZeroAndStaysAsItIs)
{
    struct Case {
        size_t size;
        int32_t answer;
    };
    const Case cases[] = {{1, 0}, {7, 0}, {8, 1}, {9, 1}, {64, 1}};
    sound_.panning = 1;
    for (const Case& c : cases) {
        // 0x11 has bit 0x20 clear, so with panning 1 a save shows as 0x11 | 0x20 = 0x31 at byte 4.
        std::string before(c.size, '\x11');
        folder_.write("video.cfg", before);
        EXPECT_EQ(save(), c.answer) << c.size;
        std::string after = before;
        if (c.answer)
            after[4] = '\x31'; // and every byte after the eighth stays
        EXPECT_EQ(folder_.read("video.cfg"), after) << c.size;
    }
}

TEST_F(VideoConfig, AMissingFileAnswersZeroAndIsNeverCreated)
{
    sound_.panning = 1;
    EXPECT_EQ(save(), 0);
    EXPECT_FALSE(folder_.exists("video.cfg"));
    EXPECT_FALSE(folder_.exists(kUserConfig));
    // An empty file is no configuration either.
    folder_.write("video.cfg", "");
    EXPECT_EQ(save(), 0);
    EXPECT_EQ(folder_.read("video.cfg"), "");
    EXPECT_FALSE(folder_.exists(kUserConfig));
}

TEST_F(VideoConfig, TheFullNameInTheUserFolderIsUsedWhenTheDataRootHasNone)
{
    folder_.write(kUserConfig, std::string(8, '\0'));
    sound_.panning = 1;
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(folder_.read(kUserConfig), bytes({0, 0, 0, 0, 0x20, 0, 0, 0}));
    EXPECT_FALSE(folder_.exists("video.cfg")) << "no file is made under the short name";
    // The short name, matched without regard to case, comes first when both exist.
    folder_.write("VIDEO.CFG", std::string(8, '\0'));
    // With panning 0 a save into the user file would turn its byte 4 from 0x20 into 0, so finding
    // eight 0x20 bytes there shows that this file was not touched.
    sound_.panning = 0;
    folder_.write(kUserConfig, std::string(8, '\x20'));
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(folder_.read("VIDEO.CFG"), std::string(8, '\0'));
    EXPECT_EQ(folder_.read(kUserConfig), std::string(8, '\x20'));
}

TEST_F(VideoConfig, WithoutASoundEffectBaseTheFileIsWrittenBackUnchanged)
{
    // 0x25 has bit 0x20 set. Treating the null base as panning 0 would leave 0x05, so the
    // unchanged byte shows that the bit is skipped while the write still succeeds.
    gSoundEffectBase = nullptr;
    folder_.write("video.cfg", bytes({1, 2, 3, 4, 0x25, 6, 7, 8}));
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(folder_.read("video.cfg"), bytes({1, 2, 3, 4, 0x25, 6, 7, 8}));
}

TEST_F(VideoConfig, ACatalogueMemberIsLeftAloneAndAnswersOne)
{
    // Here the name is found in a loaded catalogue and not as a loose file. That answers 1, where
    // a missing file answers 0, though nothing is written: panning 1 would have set a bit in the
    // member's zero bytes.
    ASSERT_EQ(mkcat::write_catalogue("01.cat", {{"VIDEO.CFG", std::string(8, '\0')}}), "");
    ASSERT_TRUE(system_.loadCatalogues({"01.cat"}));
    const std::string data = folder_.read("01.dat");
    sound_.panning = 1;
    EXPECT_EQ(save(), 1);
    EXPECT_EQ(folder_.read("01.dat"), data);
    EXPECT_FALSE(folder_.exists("video.cfg"));
    EXPECT_FALSE(folder_.exists(kUserConfig));
}

TEST_F(VideoConfig, AFailedWriteAnswersZeroAndLeavesTheOldFile)
{
    const AtomicWriteFault faults[]
        = {AtomicWriteFault::Write, AtomicWriteFault::Sync, AtomicWriteFault::Rename};
    sound_.panning = 1;
    for (AtomicWriteFault fault : faults) {
        folder_.write("video.cfg", std::string(8, '\0'));
        // The fault is a global switch, so it goes back to None before the checks and cannot leak
        // into a later test.
        gAtomicWriteFault = fault;
        const int32_t answer = save();
        gAtomicWriteFault = AtomicWriteFault::None;
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(folder_.read("video.cfg"), std::string(8, '\0'));
        EXPECT_NE(err_.find("cannot save"), std::string::npos) << err_;
        EXPECT_FALSE(folder_.exists(kUserConfig)) << "a failed write tries no other file";
    }
}

namespace {
using VideoConfigScript = ScriptTest;
} // namespace

// A missing file reaches the script as the plain answer 0: gScriptError stays 0 in both calls, so
// a script has to look at the returned value to tell the outcomes apart.
TEST_F(VideoConfigScript, PSaveConfigAnswersTheScript)
{
    TestSystemBase system;
    system.base().description = &gSystemDescription;
    load(".func Save()\nlib \"P_SaveConfig\"\nreturn\n.endf\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(call(0, "Save"), 0) << "no file";
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gScriptError, 0);
    folder_.write("video.cfg", std::string(8, '\0'));
    EXPECT_EQ(call(0, "Save"), 1);
    EXPECT_EQ(gScriptError, 0);
}
