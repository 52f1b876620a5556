// The 32 prioritised channels, the scheduler on the game clock, and the stops.
#include "tests/sound/sound_fixture.h"

namespace {

class Channels : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        openSound();
        setClock(100, 0);
    }
    // Fills every channel with effect `id` at the priority, started at the clock as set.
    void fillAll(int32_t id, int16_t priority)
    {
        // SFX_PlaySample takes the lowest free channel and returns its index, so with all channels
        // free call n gets channel n. After the sample id come length, rate, volume, priority and
        // pan; a length, rate or volume of 0 means the sample's own, and a pan of 0 the centre. An
        // ASSERT here leaves only this helper, not the calling test.
        for (int n = 0; n < kSoundChannels; ++n)
            ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 1000 + n, id, 0, 0, 0, priority, 0), n);
    }
};

} // namespace

TEST_F(Channels, ASampleEndsInTheFrameItsEndFallsIn)
{
    writeEffect(1, 22050); // one second at 22050 Hz
    setClock(100, 500);
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 7, 1, 0, 0, 0, 10, 0), 0);
    EXPECT_EQ(channel(0)->endSecond, 101);
    EXPECT_EQ(channel(0)->endMillisecond, 500);
    EXPECT_EQ(channel(0)->priority, 10);
    // The end 101.500 with a frame delay of 20: the frame that starts at 101.480 is the last one.
    struct Case {
        // A channel ends once the clock plus the 20 ms frame delay passes its end: 101.480 + 0.020
        // equals 101.500 and still plays, 101.481 + 0.020 lies beyond it. Priority 0 marks the
        // channel as free.
        int16_t second, millisecond;
        bool ended;
    } cases[] = {{100, 999, false}, {101, 479, false}, {101, 480, false}, {101, 481, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.second) + "." + std::to_string(c.millisecond));
        setClock(c.second, c.millisecond);
        SFX_UpdateChannels();
        EXPECT_EQ(channel(0)->priority == 0, c.ended);
    }
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], std::make_pair(7, 1));
    // It ended by time: the buffer stays bound until the next start on the channel.
    EXPECT_NE(gHardwareSlots[0].set, nullptr);
}

// Times wrap at 32400 seconds, so an end has passed if the clock is less than half a circle, 16200
// seconds, ahead of it. End 32398 at 5 is 7 seconds past; end 5 at 32398 is 7 seconds still to
// come. At exactly half a circle the plain order of the numbers decides: 0 at 16200 has ended,
// 16200 at 0 has not.
TEST_F(Channels, TheEndIsMeasuredOnTheNineHourCircle)
{
    writeEffect(1);
    struct Case {
        int16_t endSecond, nowSecond;
        bool ended;
    } cases[] = {{5, 32398, false}, {32398, 5, true}, {0, 16199, true}, {0, 16200, true}, {0, 16201, false},
        {16200, 0, false}, {100, 99, false}, {100, 101, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.endSecond) + " at " + std::to_string(c.nowSecond));
        setClock(0, 0);
        ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 1, 1, 0, 0, 0, 10, 0), 0);
        channel(0)->endSecond = c.endSecond;
        channel(0)->endMillisecond = 0;
        setClock(c.nowSecond, 0);
        SFX_UpdateChannels();
        EXPECT_EQ(channel(0)->priority == 0, c.ended);
        // A case that has not ended would keep channel 0 busy, and the next start would land on
        // channel 1.
        SFX_StopAllSamples();
    }
}

TEST_F(Channels, AMoreImportantSoundTakesTheLeastImportantChannel)
{
    writeEffect(1);
    writeEffect(2);
    fillAll(1, 100);
    channel(7)->priority = 50;
    EXPECT_EQ(SFX_PlaySample(kRequesterSlot, 77, 2, 0, 0, 0, 60, 0), 7);
    EXPECT_EQ(channel(7)->sampleId, 2);
    EXPECT_EQ(channel(7)->requesterHandle, 77);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], std::make_pair(1007, 1)); // the displaced sound's requester
}

TEST_F(Channels, ARefusedRequestWaitsForTheNextChannelEnd)
{
    writeEffect(1, 22050);
    fillAll(1, 180);
    answers().clear();
    // A refusal returns -1 but sends no answer yet. The request is kept in the single pending
    // entry, which a later refusal or the next channel end settles.
    EXPECT_EQ(SFX_PlaySample(kRequesterSlot, 1, 1, 0, 0, 0, 50, 0), -1);
    EXPECT_TRUE(answers().empty());
    // A second refusal answers the first at once.
    EXPECT_EQ(SFX_PlaySample(kRequesterSlot, 2, 1, 0, 0, 0, 0, 0), -1);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], std::make_pair(1, 1));
    // A pending priority of 0 means that no request waits, so a request at 0 is stored as 1.
    EXPECT_EQ(gSoundEffectBase->pending->priority, 1); // priority 0 still waits
    setClock(101, 0);
    SFX_UpdateChannels();
    // Every channel ended; the pending request is answered after the first, and the sound never plays.
    ASSERT_GE(answers().size(), 3u);
    EXPECT_EQ(answers()[1], std::make_pair(1000, 1));
    EXPECT_EQ(answers()[2], std::make_pair(2, 1));
    EXPECT_EQ(gSoundEffectBase->pending->priority, 0);
}

TEST_F(Channels, AtEqualPriorityTheSoundNearestItsEndIsReplacedAndALoopLast)
{
    writeEffect(1, 22050);
    writeEffect(2, 22050);
    // The order of the ends has to hold on both halves of the clock circle, and 16300 lies beyond
    // the middle at 16200. The -1 of a loop must rank last and not count as an early time.
    for (int16_t second : {int16_t(100), int16_t(16300)}) {
        SCOPED_TRACE(second);
        setClock(second, 0);
        fillAll(1, 100);
        // Channel 3 loops, channel 9 ends first, channel 12 next.
        channel(3)->endSecond = channel(3)->endMillisecond = -1;
        channel(9)->endSecond = second;
        channel(9)->endMillisecond = 100;
        channel(12)->endSecond = second;
        channel(12)->endMillisecond = 200;
        EXPECT_EQ(SFX_PlaySample(kRequesterSlot, 1, 2, 0, 0, 0, 100, 0), 9);
        // Channel 9 now holds a fresh sample that ends a full second after the clock, so channel
        // 12 with its 200 ms is next.
        EXPECT_EQ(SFX_PlaySample(kRequesterSlot, 2, 2, 0, 0, 0, 100, 0), 12);
        SFX_StopAllSamples();
    }
}

TEST_F(Channels, AOneShotSampleOnTwoChannelsIsFreedOnceWhenOneStops)
{
    writeEffect(800); // flag 0x40 in the table
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 1, 800, 0, 0, 0, 10, 0), 0);
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 2, 800, 0, 0, 0, 10, 0), 1);
    ASSERT_NE(SFX_FindCachedSample(800), nullptr);
    // Stopping one channel frees the one-shot sample, so the other channel that plays it has to
    // end too, or it would refer to freed buffers. The named channel answers first, then channel
    // 0, once each.
    EXPECT_EQ(SFX_StopChannelSample(800, 1), 1);
    EXPECT_EQ(SFX_FindCachedSample(800), nullptr);
    EXPECT_EQ(channel(0)->priority, 0);
    EXPECT_EQ(channel(1)->priority, 0);
    ASSERT_EQ(answers().size(), 2u);
    EXPECT_EQ(answers()[0], std::make_pair(2, 1));
    EXPECT_EQ(answers()[1], std::make_pair(1, 1));
    EXPECT_EQ(gHardwareSlots[0].set, nullptr);
    EXPECT_EQ(gSoundBufferBytes, 0u);
    EXPECT_EQ(SFX_StopChannelSample(800, 0), 0);
}

// A negative id names speech, -42 being T/000042. A table sample without flag 0x40 stays loaded
// after its end; speech leaves the cache, and its hardware slot, in the update that ends it.
TEST_F(Channels, SpeechIsFreedWhenItsChannelEnds)
{
    folder.write("T/000042.wav", "");
    writeWav("T/000042.wav", 2205);
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 1, -42, 0, 0, 0, 10, 0), 0);
    ASSERT_NE(SFX_FindCachedSample(-42), nullptr);
    setClock(101, 0);
    SFX_UpdateChannels();
    EXPECT_EQ(SFX_FindCachedSample(-42), nullptr);
    EXPECT_EQ(gHardwareSlots[0].set, nullptr);
}

TEST_F(Channels, AnUnloadableSampleWithEffectsOffHoldsItsChannelForHalfASecond)
{
    closeSound();
    // Clearing after the close but before the open keeps the open itself under the check at the
    // end.
    recording_sound().log.clear();
    openSound(AUDF_MUSIC | AUDF_EFFECTS_OFF);
    setClock(100, 800);
    // With effects off the start returns -1, yet the channel is held until 100.800 + 0.500 =
    // 101.300 and then answers 1, so the requester waits a moment and goes on. At 101.200 it is
    // still too early, even with the 20 ms frame delay.
    EXPECT_EQ(SFX_PlaySample(kRequesterSlot, 5, 1, 0, 0, 0, 10, 0), -1);
    EXPECT_EQ(channel(0)->endSecond, 101);
    EXPECT_EQ(channel(0)->endMillisecond, 300);
    setClock(101, 200);
    SFX_UpdateChannels();
    EXPECT_TRUE(answers().empty());
    setClock(101, 300);
    SFX_UpdateChannels();
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], std::make_pair(5, 1));
    EXPECT_TRUE(recording_sound().log.empty()); // no device call at all
}

TEST_F(Channels, AMissingSampleWithEffectsOnIsAnsweredZeroAtOnce)
{
    EXPECT_EQ(SFX_PlaySample(kRequesterSlot, 5, 3, 0, 0, 0, 10, 0), -1);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], std::make_pair(5, 0));
    EXPECT_EQ(channel(0)->priority, 0);
}

TEST_F(Channels, FourVoicesAndTheFurthestIsTaken)
{
    writeEffect(1, 22050);
    for (int n = 0; n < 4; ++n)
        ASSERT_EQ(SFX_PlaySample(kRequesterSlot, n, 1, 0, 0, 0, 10, 0), n);
    // The first voice uses the loaded buffer and the other three are duplicates of it. The set's
    // channel array leads from a voice back to its channel and has to stay in step with
    // gHardwareSlots when a voice is stolen.
    SFXBufferSet* set = SFX_FindCachedSample(1)->sample->data;
    for (int k = 0; k < 4; ++k) {
        ASSERT_NE(set->buffers[k], nullptr);
        EXPECT_EQ(set->channel[k], k);
    }
    EXPECT_EQ(recording_sound_calls(SoundCall::DuplicateBuffer).size(), 3u);
    recording_sound_set_position(set->buffers[2], 9000);
    recording_sound_set_position(set->buffers[1], 500);
    // The fifth: voice 2 is stolen from channel 2, which keeps its priority but loses its buffer.
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 4, 1, 0, 0, 0, 10, 0), 4);
    EXPECT_EQ(channel(4)->bufferIndex, 2);
    EXPECT_EQ(set->channel[2], 4);
    EXPECT_EQ(gHardwareSlots[2].set, nullptr);
    // A fresh start plays from the beginning.
    EXPECT_EQ(recorded_buffer(set->buffers[2])->position, 0u);
}

// The volume is taken times 4/5, scaled by the effects volume over 256 and spread over 5000 mB,
// with integer division at each step: 255 gives 204, 203, 3964 and so 3964 - 5000 = -1036. The
// device pan is pan * 156 - 10000: 32 gives -5008, and 0 stands for the centre, 64, at -16.
TEST_F(Channels, VolumePanRateAndLoopGoToTheDevice)
{
    writeEffect(1, 22050);
    struct Case {
        int32_t volume, pan, rate, length;
        int32_t millibels, panMillibels;
        uint32_t hertz;
        bool loop;
    } cases[] = {
        // Effect 1 has the table's volume 100.
        {255, 128, 0, 0, -1036, 9968, 22050, false},
        {0, 0, 11025, -1, -3458, -16, 11025, true}, // the sample's volume, centre
        {1, 1, 44100, 0, -5000, -9844, 44100, false},
        {320, 64, 0, 0, -20, -16, 22050, false},
        {100, 32, 0, -1, -3458, -5008, 22050, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 1, 1, c.length, c.rate, c.volume, 10, c.pan), 0);
        RecordedBuffer* b = recorded_buffer(bufferOf(0));
        EXPECT_EQ(b->volume, c.millibels);
        EXPECT_EQ(b->pan, c.panMillibels);
        EXPECT_EQ(b->frequency, c.hertz);
        EXPECT_EQ(b->looping, c.loop);
        EXPECT_EQ(channel(0)->endSecond < 0, c.loop);
        SFX_StopAllSamples();
    }
}

TEST_F(Channels, ThePanningStateSwapsLeftAndRightButNotTheCentre)
{
    writeEffect(1);
    // With panning set the pan becomes 128 - pan, so 1 and 127 trade places: 127 * 156 - 10000 =
    // 9812. Pan 0 stays the centre, and 128 mirrors to 0 and so lands there too.
    gSoundEffectBase->panning = 1;
    struct Case {
        int32_t pan, millibels;
    } cases[] = {{1, 127 * 156 - 10000}, {0, -16}, {64, -16}, {127, 156 - 10000}, {128, -16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 1, 1, 0, 0, 0, 10, c.pan), 0);
        EXPECT_EQ(recorded_buffer(bufferOf(0))->pan, c.millibels);
        SFX_StopAllSamples();
    }
}

// An effects volume of 256 is full scale: 319 then gives 255 and -20 mB, 320 gives 256 and 0.
// Louder input is held at 0, as 400 at 255 comes to 318, above 256. The low end is -5000, since 1
// * 4 / 5 is already 0.
TEST_F(Channels, TheEffectsVolumeScalesEveryEffect)
{
    struct Case {
        int32_t volume, effects, millibels;
    } cases[] = {{255, 255, -1036}, {255, 128, -3008}, {255, 0, -5000}, {319, 256, -20}, {320, 256, 0},
        {321, 256, 0}, {400, 255, 0}, {1, 255, -5000}};
    for (const Case& c : cases) {
        gAudioDevice->effectsVolume = c.effects;
        EXPECT_EQ(SFX_EffectVolume(c.volume), c.millibels) << c.volume << " " << c.effects;
    }
}

TEST_F(Channels, ADeviceThatRefusesToPlayClearsTheChannel)
{
    writeEffect(1);
    // The refusal comes after the channel and voice are assigned, so both have to be undone and
    // the requester answered 0.
    recording_sound().failPlays = 1;
    EXPECT_EQ(SFX_PlaySample(kRequesterSlot, 3, 1, 0, 0, 0, 10, 0), -1);
    ASSERT_EQ(answers().size(), 1u);
    EXPECT_EQ(answers()[0], std::make_pair(3, 0));
    EXPECT_EQ(channel(0)->priority, 0);
    EXPECT_EQ(gHardwareSlots[0].set, nullptr);
    // The voice was released; the next start duplicates none and fails, as the set has no buffer left.
    EXPECT_EQ(SFX_PlaySample(kRequesterSlot, 4, 1, 0, 0, 0, 10, 0), -1);
    recording_sound().failDuplicates = 0;
}

TEST_F(Channels, StopsAnswerTheirRequesters)
{
    writeEffect(1, 22050);
    writeEffect(2, 22050);
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 1, 1, 0, 0, 0, 10, 0), 0);
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 2, 1, 0, 0, 0, 10, 0), 1);
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 3, 2, 0, 0, 0, 10, 0), 2);
    EXPECT_EQ(SFX_IsSamplePlaying(1), 1);
    EXPECT_EQ(SFX_StopSampleChannels(1), 1); // the first channel only
    EXPECT_EQ(channel(1)->priority, 10);
    // Channels 0 and 1 play two voices of one sample; stopping the first must leave the buffer of
    // the second alone.
    EXPECT_FALSE(recorded_buffer(gHardwareSlots[1].set->buffers[gHardwareSlots[1].index])->released);
    SFX_StopSampleIfPlaying(3);
    EXPECT_EQ(SFX_StopSampleChannels(3), 0);
    SFX_StopAllSamples();
    EXPECT_EQ(SFX_IsSamplePlaying(1), 0);
    EXPECT_EQ(SFX_IsSamplePlaying(2), 0);
    ASSERT_EQ(answers().size(), 3u);
    EXPECT_EQ(answers()[0], std::make_pair(1, 1));
    EXPECT_EQ(SFX_FindCachedSample(1) != nullptr, true); // a table sample without 0x40 stays
}

TEST_F(Channels, AVeryLongLengthEndsOnTheCircleWithoutOverflow)
{
    writeEffect(1);
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 1, 1, INT32_MAX, 1, 0, 10, 0), 0);
    // INT32_MAX samples at 1 Hz: 2,147,483,647 s later, on the circle.
    const int64_t seconds = 100 + int64_t(INT32_MAX) % kClockCircleSeconds;
    // The remainder of 2,147,483,647 by 32,400 is 11,647, so the end second is 11,747. In
    // milliseconds this length would overflow 32 bits, so the sum needs wider arithmetic.
    EXPECT_EQ(channel(0)->endSecond, seconds % kClockCircleSeconds);
    EXPECT_EQ(channel(0)->endMillisecond, 0);
}

TEST_F(Channels, FreeingAllSamplesStopsEveryChannelWithoutAnswering)
{
    writeEffect(1, 22050);
    ASSERT_EQ(SFX_PlaySample(kRequesterSlot, 1, 1, 0, 0, 0, 10, 0), 0);
    SoundBuffer* b = bufferOf(0);
    EXPECT_TRUE(recorded_buffer(b)->playing);
    // Freeing is a silent stop: a requester whose sound is cut off here gets no answer, in
    // contrast to SFX_StopAllSamples.
    SFX_FreeAllSamples(0);
    EXPECT_EQ(channel(0)->priority, 0);
    EXPECT_TRUE(answers().empty());
    EXPECT_TRUE(recorded_buffer(b)->released);
    EXPECT_EQ(SFX_FindCachedSample(1), nullptr);
}
