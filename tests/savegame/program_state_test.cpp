#include "savegame/save_program_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "savegame/save_stream.h"
#include "sound/sound_effect_base.h"
#include "system/program_base.h"
#include "system/system_base.h"
#include "tests/support/test_system_base.h"

namespace {

std::vector<uint8_t> hex(const char* text)
{
    std::vector<uint8_t> out;
    for (const char* p = text; p[0] && p[1];) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return {bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count)};
}

// The settings record, a program base and a sound effect base of the test's own.
class ProgramStateGroup : public ::testing::Test {
protected:
    void SetUp() override
    {
        system_.base().description = &gSystemDescription;
        ASSERT_NE(SYS_OpenProgramBase(), nullptr);
        savedSound_ = gSoundEffectBase;
        for (int c = 0; c < kSoundChannels; ++c)
            sound_.channels[c] = &channels_[c];
        sound_.pending = &channels_[kSoundChannels];
        gSoundEffectBase = &sound_;
    }
    void TearDown() override
    {
        gSoundEffectBase = savedSound_;
        SYS_CloseProgramBase();
        gSaveSoundExtraWord = 76;
    }

    // A running game with one of each case.
    void fillGame()
    {
        SystemBase& s = system_.base();
        s.clockSeconds = 32398;
        s.clockMilliseconds = 999;
        s.frameDelay = 40;
        s.gameTime = 32398999;
        s.musicVolume = 200;
        gProgramBase->clockSeconds = 32398;
        gProgramBase->clockMilliseconds = 998;
        gProgramBase->engineFlags = 0x8001;
        gProgramBase->answerFlags = 0x10001;
        wait(&gProgramBase->timedWaits, 19, 11, 5000, 2100, WAITF_INTERRUPTIBLE);
        wait(&gProgramBase->timedWaits, 19, 12, 6000, 0, 0);
        wait(&gProgramBase->startWaits, 4, 13, 0, 0, 0);
        channels_[0] = {19, 21, 100, 250, 3, 1, 908};
        channels_[1] = {19, 22, -1, -1, 2, 2, 909}; // looping
        channels_[kSoundChannels] = {19, 23, 7, 8, 1, 0, 910}; // pending
        sound_.cdRequest = {12, 31, 4};
    }
    void wait(ListHead* list, int16_t slot, int32_t handle, int32_t due, int32_t object, uint16_t flags)
    {
        WaitNode* node = SYS_TakeWaitNode();
        ASSERT_NE(node, nullptr);
        node->slot = slot;
        node->handle = handle;
        node->dueTime = due;
        node->object = object;
        node->flags |= flags;
        SYS_AddTail(list, &node->link);
    }
    std::vector<uint8_t> written()
    {
        SaveProgramState state;
        SAV_CaptureProgramState(&state);
        SaveWriter out;
        SAV_WriteProgramState(out, state);
        return out.bytes();
    }

    TestSystemBase system_;
    SoundEffectBase sound_ {};
    SFXChannel channels_[kSoundChannels + 1] {};
    SoundEffectBase* savedSound_ = nullptr;
};

TEST_F(ProgramStateGroup, TheClockAndProgramBaseChunksAreTheseBytes)
{
    fillGame();
    const std::vector<uint8_t> bytes = written();
    EXPECT_EQ(slice(bytes, 0, 20), hex("53595342 00007e8e 000003e7 00000028 01ee5e97"));
    EXPECT_EQ(slice(bytes, 20, 12), hex("50524f42 7e8e 03e6 8001 0001"));
    // The timed waits, head first: the pool flag and the interruptible flag travel.
    EXPECT_EQ(slice(bytes, 32, 40),
        hex("5044454c 00000002 00001388 0000000b 00000834 0013 0006"
            "00001770 0000000c 00000000 0013 0002"));
}

TEST_F(ProgramStateGroup, AChannelRecordIsTwentyBytes)
{
    fillGame();
    const std::vector<uint8_t> bytes = written();
    const size_t sfxa = 72 + 4 + 4 + 16;
    EXPECT_EQ(slice(bytes, sfxa, 4 + 20), hex("53465841 00000013 00000015 0064 00fa 0003 0001 0000038c"));
}

TEST_F(ProgramStateGroup, WhatIsWrittenParsesAndWritesTheSameBytes)
{
    fillGame();
    const std::vector<uint8_t> bytes = written();
    SaveReader in(bytes);
    SaveProgramState state;
    ASSERT_TRUE(SAV_ParseProgramState(in, &state));
    EXPECT_EQ(in.left(), 0u);
    SaveWriter again;
    SAV_WriteProgramState(again, state);
    EXPECT_EQ(again.bytes(), bytes);
    EXPECT_EQ(state.channelCount, 32);
    EXPECT_EQ(state.extraWord, 76);
    EXPECT_EQ(state.musicVolume, 200);
    EXPECT_TRUE(state.modules.empty()) << "no module is ever loaded";
}

TEST_F(ProgramStateGroup, EveryTruncationFails)
{
    fillGame();
    const std::vector<uint8_t> bytes = written();
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        SaveReader in(cut);
        SaveProgramState state;
        EXPECT_FALSE(SAV_ParseProgramState(in, &state)) << size;
    }
}

TEST_F(ProgramStateGroup, ValuesOutOfTheirRangeAreRefused)
{
    struct Case {
        size_t offset; // into the group
        std::vector<uint8_t> bytes;
        bool ok;
    };
    const size_t wait1 = 32 + 8; // the first timed wait
    const size_t channel0 = 96 + 4;
    const Case cases[] = {
        {4, hex("00007e8f"), true}, // second 32,399
        {4, hex("00007e90"), false},
        {4, hex("ffffffff"), false},
        {8, hex("000003e8"), false}, // millisecond 1000
        {wait1 + 12, hex("0014"), true}, // library slot 20
        {wait1 + 12, hex("0015"), false},
        {channel0, hex("00000014"), true},
        {channel0, hex("00000015"), false},
        {channel0 + 8, hex("7e8f03e7"), true}, // end 32,399.999
        {channel0 + 8, hex("7e9003e7"), false},
        {channel0 + 8, hex("ffff03e7"), false}, // only -1/-1 never ends
        {channel0 + 8, hex("ffffffff"), true},
    };
    fillGame();
    const std::vector<uint8_t> bytes = written();
    for (const Case& c : cases) {
        std::vector<uint8_t> changed = bytes;
        std::copy(c.bytes.begin(), c.bytes.end(), changed.begin() + static_cast<long>(c.offset));
        SaveReader in(changed);
        SaveProgramState state;
        EXPECT_EQ(SAV_ParseProgramState(in, &state), c.ok) << c.offset;
    }
}

TEST_F(ProgramStateGroup, ModuleEntriesAreReadToTheirZeroAndTheirSlotIsChecked)
{
    struct Case {
        uint16_t slot;
        bool ok;
    };
    const Case cases[] = {{0, false}, {1, true}, {10, true}, {11, false}};
    for (const Case& c : cases) {
        SaveProgramState state;
        SAV_CaptureProgramState(&state);
        state.modules = {{c.slot, "tune.mod", 4}};
        SaveWriter out;
        SAV_WriteProgramState(out, state);
        SaveReader in(out.bytes());
        SaveProgramState parsed;
        EXPECT_EQ(SAV_ParseProgramState(in, &parsed), c.ok) << c.slot;
        if (c.ok) {
            ASSERT_EQ(parsed.modules.size(), 1u);
            EXPECT_EQ(parsed.modules[0].name, "tune.mod");
            EXPECT_EQ(parsed.modules[0].attributes, 4);
        }
    }
}

TEST_F(ProgramStateGroup, ApplyingRestoresTheClocksAppendsTheWaitsAndFreesNeverEndingChannels)
{
    fillGame();
    SaveProgramState state;
    SAV_CaptureProgramState(&state);
    // A fresh game: the waits it holds stay ahead of the restored ones.
    SYS_CloseProgramBase();
    ASSERT_NE(SYS_OpenProgramBase(), nullptr);
    wait(&gProgramBase->timedWaits, 9, 99, 1, 0, 0);
    for (SFXChannel& c : channels_)
        c = {};
    system_.base().musicVolume = 17;
    system_.base().audioFlags = AUDF_MUSIC_OFF;
    std::vector<SaveReply> replies;
    ASSERT_TRUE(SAV_ApplyProgramState(state, &replies));

    EXPECT_EQ(system_.base().clockSeconds, 32398);
    EXPECT_EQ(system_.base().gameTime, 32398999u);
    EXPECT_EQ(system_.base().musicVolume, 17) << "the saved music volume is dropped";
    EXPECT_EQ(gProgramBase->engineFlags, 0x8001u);
    EXPECT_EQ(gProgramBase->answerFlags, 1u);
    std::vector<int32_t> handles;
    for (ListNode* n = SYS_FirstNode(&gProgramBase->timedWaits); n; n = SYS_NextNode(n))
        handles.push_back(reinterpret_cast<WaitNode*>(n)->handle);
    EXPECT_EQ(handles, (std::vector<int32_t> {99, 11, 12}));
    const auto* first = reinterpret_cast<WaitNode*>(SYS_NextNode(SYS_FirstNode(&gProgramBase->timedWaits)));
    EXPECT_EQ(first->flags, WAITF_POOL | WAITF_INTERRUPTIBLE);
    EXPECT_EQ(first->object, 2100);

    EXPECT_EQ(channels_[0].requesterHandle, 21) << "a timed channel comes back busy";
    EXPECT_EQ(channels_[0].endSecond, 100);
    EXPECT_EQ(channels_[1].priority, 0) << "a looping channel comes back free";
    EXPECT_EQ(channels_[1].requesterHandle, 0);
    EXPECT_EQ(channels_[kSoundChannels].requesterHandle, 23);
    // The looping channel's requester and the CD request that cannot restart without a device are owed
    // 0, delivered once the whole file has been read.
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].handle, 22);
    EXPECT_EQ(replies[0].value, 0);
    EXPECT_EQ(replies[1].handle, 31);
    EXPECT_EQ(sound_.cdRequest.slot, 0);
    EXPECT_EQ(sound_.cdRequest.track, 4);
}

} // namespace
