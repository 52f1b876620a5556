// Numbered effects and speech: the table, loading by number, effects at a place relative to a camera.
#include "engine3d/services.h"
#include "tests/sound/sound_fixture.h"

namespace {

class Effects : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        openSound();
        setClock(100, 0);
    }
};

} // namespace

// Gaps in the table and the ids -1 and 1000 give a null entry, so ranges are tested at their
// edges, such as 110 and 111 or 822 and 823. A volume may lie outside 1 to 255: 10000 serves as a
// base that distance reduces, and -100 plays at 255.
TEST_F(Effects, TheTableGivesPriorityVolumeAndFlags)
{
    struct Case {
        int32_t id;
        bool present;
        int32_t priority, volume;
        uint32_t flags;
    } cases[] = {{-1, false, 0, 0, 0}, {0, true, 210, 128, 0}, {1, true, 50, 100, 0}, {5, true, 180, 100, 0},
        {6, false, 0, 0, 0}, {99, false, 0, 0, 0}, {100, true, 180, 0, 0x21}, {110, true, 180, 0, 0x21},
        {111, false, 0, 0, 0}, {799, false, 0, 0, 0}, {800, true, 180, 0, 0x40}, {822, true, 180, 0, 0x40},
        {823, false, 0, 0, 0}, {908, true, 180, 10000, 0x40}, {936, true, 180, -100, 0},
        {947, true, 255, 255, 0x40}, {972, true, 150, 255, 0}, {974, true, 150, 80, 0x40},
        {991, true, 250, 255, 0}, {992, false, 0, 0, 0}, {999, false, 0, 0, 0}, {1000, false, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const SFXSoundEntry* e = SFX_SoundEntry(c.id);
        ASSERT_EQ(e != nullptr, c.present);
        if (e) {
            EXPECT_EQ(e->priority, c.priority);
            EXPECT_EQ(e->volume, c.volume);
            EXPECT_EQ(e->flags, c.flags);
        }
    }
}

// The sign picks the folder. Numbers are padded to three digits for effects and six for speech,
// but longer ones are kept whole, so -1234567 gives seven digits. The name carries no extension.
TEST_F(Effects, FileNamesOfEffectsAndSpeech)
{
    struct Case {
        int32_t id;
        const char* name;
    } cases[] = {{0, "S/000"}, {7, "S/007"}, {999, "S/999"}, {1000, "S/1000"}, {-1, "T/000001"},
        {-123456, "T/123456"}, {-1234567, "T/1234567"}};
    for (const Case& c : cases) {
        char name[32];
        SFX_SampleFileName(c.id, name, sizeof(name));
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(Effects, LoadSampleAnswersAndSetsTheTableVolume)
{
    writeEffect(3);
    writeEffect(1000);
    // The last argument asks for an answer, which is why five calls give four. A sample already
    // loaded still answers 1, so a requester need not know whether it was the first to ask.
    SFX_LoadSample(kRequesterSlot, 1, 3, 1);
    SFX_LoadSample(kRequesterSlot, 2, 3, 1); // already there
    SFX_LoadSample(kRequesterSlot, 3, 4, 1); // no file
    SFX_LoadSample(kRequesterSlot, 4, 1000, 1); // no entry, four digits
    SFX_LoadSample(kRequesterSlot, 5, 1000, 0);
    ASSERT_EQ(answers().size(), 4u);
    EXPECT_EQ(answers()[0], std::make_pair(1, 1));
    EXPECT_EQ(answers()[1], std::make_pair(2, 1));
    EXPECT_EQ(answers()[2], std::make_pair(3, 0));
    EXPECT_EQ(answers()[3], std::make_pair(4, 1));
    // The 115 comes from the table entry; effect 1000 has none and gets volume 0.
    EXPECT_EQ(SFX_FindCachedSample(3)->sample->volume, 115);
    EXPECT_EQ(SFX_FindCachedSample(1000)->sample->volume, 0);
    EXPECT_EQ(SFX_FindCachedSample(1000)->loadFlags, 0u);
}

TEST_F(Effects, PlayEffectUsesTheEntry)
{
    writeEffect(100); // loop, positional: priority 255
    writeEffect(936); // volume -100: 255
    writeEffect(1);
    // SFX_PlayEffect names no requester, so no answers appear. Its 1 says that the sample was
    // there and the start was handed on, not that a channel took it.
    EXPECT_EQ(SFX_PlayEffect(936, 0), 1);
    EXPECT_EQ(channel(0)->priority, 180);
    EXPECT_EQ(recorded_buffer(bufferOf(0))->volume, SFX_EffectVolume(255));
    EXPECT_EQ(recorded_buffer(bufferOf(0))->pan, -16);
    EXPECT_TRUE(SFX_SoundEntry(936)->cached);
    EXPECT_EQ(SFX_PlayEffect(1, 32), 1);
    EXPECT_EQ(recorded_buffer(bufferOf(1))->pan, 32 * 156 - 10000);
    EXPECT_EQ(SFX_PlayEffect(1, -1), 1);
    EXPECT_EQ(recorded_buffer(bufferOf(2))->pan, -16);
    EXPECT_EQ(SFX_PlayEffect(2, 0), 0); // no file: the mark stays clear
    EXPECT_FALSE(SFX_SoundEntry(2)->cached);
    EXPECT_TRUE(answers().empty());
}

TEST_F(Effects, ALowEffectIsRefusedWhileEveryChannelPlaysMoreImportantOnes)
{
    writeEffect(936, 22050);
    writeEffect(1);
    for (int n = 0; n < kSoundChannels; ++n)
        ASSERT_EQ(SFX_PlayEffect(936, 0), 1);
    EXPECT_EQ(SFX_PlayEffect(1, 0), 1); // handed on, whatever the channels answered
    // Priority 50 loses against 32 channels at 180. The request still occupies the pending entry,
    // with requester slot 0 as nobody waits for an answer.
    EXPECT_EQ(gSoundEffectBase->pending->priority, 50);
    EXPECT_EQ(gSoundEffectBase->pending->requesterSlot, 0);
}

// The pan is 64 plus 32 times the cosine between the offset and the camera's first row, so it
// stays within 32 to 96: for (1000, 0, 1000), 32 * 0.707 gives 22 and the pan 86. A zero offset
// has no direction and gives the centre.
TEST_F(Effects, PanAndVolumeAtAPlace)
{
    const int32_t row[3] = {65536, 0, 0}; // the camera's first row: +x
    struct PanCase {
        int32_t d[3];
        int32_t pan;
    } pans[] = {{{0, 0, 0}, 64}, {{1, 0, 0}, 96}, {{-1, 0, 0}, 32}, {{4096, 0, 0}, 96},
        {{-1 << 30, 0, 0}, 32}, {{0, 0, 1000}, 64}, {{1000, 0, 1000}, 86}, {{0, 1 << 20, 0}, 64}};
    for (const PanCase& c : pans) {
        SCOPED_TRACE(std::to_string(c.d[0]) + "," + std::to_string(c.d[2]));
        EXPECT_EQ(SFX_PanAt(c.d, row), c.pan);
    }
    struct VolumeCase {
        int32_t base, distance, volume;
    } volumes[] = {{10000, 4000000, 255}, {10000, 9745000, 255}, {10000, 9744000, 256 - 1},
        {10000, 9746000, 254}, {10000, 11000000, 1}, {255, 254999, 1}, {255, 0, 255}, {256, 0, 255},
        {255, 253000, 2}, {0, 0, 1}};
    for (const VolumeCase& c : volumes) {
        SCOPED_TRACE(std::to_string(c.base) + " at " + std::to_string(c.distance));
        // Only the largest absolute component counts as the distance, here the one along -y; the z
        // half as large must not add to it. Each 1000 units cost one step: 10000 - 9746 = 254. The
        // result is held in 1 to 255, and the floor is 1 because volume 0 would ask for the
        // sample's own volume.
        const int32_t d[3] = {0, -c.distance, c.distance / 2};
        EXPECT_EQ(SFX_VolumeAt(c.base, d), c.volume);
    }
}

TEST_F(Effects, PlayEffectAtAnInstance)
{
    writeEffect(908);
    B3DInstance instance {}, camera {};
    // The pan needs only the first row of the rotation. Equal z on both sides leaves an offset
    // along x alone, so the pans are the extremes 96 and 32.
    camera.worldRotation[0] = 65536;
    camera.worldPosition[2] = 5;
    instance.worldPosition[0] = 4000000;
    instance.worldPosition[2] = 5;
    ASSERT_EQ(SFX_PlayEffectAt(908, &instance, &camera), 0);
    EXPECT_EQ(recorded_buffer(bufferOf(0))->volume, SFX_EffectVolume(255));
    EXPECT_EQ(recorded_buffer(bufferOf(0))->pan, 96 * 156 - 10000);
    instance.worldPosition[0] = -11000000;
    ASSERT_EQ(SFX_PlayEffectAt(908, &instance, &camera), 1);
    EXPECT_EQ(recorded_buffer(bufferOf(1))->volume, SFX_EffectVolume(1));
    EXPECT_EQ(recorded_buffer(bufferOf(1))->pan, 32 * 156 - 10000);
    // Without a camera: centre at the base volume (10000, kept in range by the device).
    ASSERT_EQ(SFX_PlayEffectAt(908, &instance, nullptr), 2);
    EXPECT_EQ(recorded_buffer(bufferOf(2))->volume, 0);
    EXPECT_EQ(SFX_PlayEffectAt(2, &instance, &camera), -1);
}

TEST_F(Effects, ANegativeIdIsSpeechWithoutTableAndFreedAfterPlaying)
{
    writeWav("T/000007.wav", 2205);
    EXPECT_EQ(SFX_PlayEffect(-7, 0), 1);
    EXPECT_EQ(channel(0)->sampleId, -7);
    // Speech has no table entry to give a priority, so it gets 1, the lowest that still occupies a
    // channel; 0 would mean a free one.
    EXPECT_EQ(channel(0)->priority, 1);
    setClock(101, 0);
    SFX_UpdateChannels();
    EXPECT_EQ(SFX_FindCachedSample(-7), nullptr);
}

TEST_F(Effects, FreeTableSamplesStopsAndForgetsThem)
{
    writeEffect(3, 22050);
    ASSERT_EQ(SFX_PlayEffect(3, 0), 1);
    ASSERT_EQ(SFX_PlayEffect(3, 0), 1);
    SFX_FreeTableSamples();
    EXPECT_EQ(SFX_IsSamplePlaying(3), 0);
    EXPECT_EQ(SFX_FindCachedSample(3), nullptr);
    EXPECT_FALSE(SFX_SoundEntry(3)->cached);
    EXPECT_EQ(gSoundBufferBytes, 0u);
}

// SFX_FreeAllSamples leaves the cached mark set, so the mark can be stale. SFX_PlayEffect has to
// look for the sample itself and load it again, table volume included.
TEST_F(Effects, AFreedSampleOfAMarkedEffectLoadsAgain)
{
    writeEffect(3);
    ASSERT_EQ(SFX_PlayEffect(3, 0), 1);
    SFX_FreeAllSamples(1);
    EXPECT_TRUE(SFX_SoundEntry(3)->cached);
    EXPECT_EQ(SFX_PlayEffect(3, 0), 1);
    EXPECT_NE(SFX_FindCachedSample(3), nullptr);
    EXPECT_EQ(SFX_FindCachedSample(3)->sample->volume, 115);
}
