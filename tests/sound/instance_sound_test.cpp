// Positional instance sounds: start, keep and stop by distance and budget, the three start stages,
// and the 3-D settings of the buffer.
#include "engine3d/services.h"
#include "tests/sound/sound_fixture.h"

namespace {

class InstanceSound : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        openSound();
        setClock(100, 0);
        writeEffect(100, 2205, 16);
        // The camera stays at the origin, so the x of an instance is its distance.
        camera.worldRotation[0] = 65536;
    }
    // Fills the record in place: its child list head points at itself.
    static void init(B3DInstance& i, int32_t x, Fixed size = 1000)
    {
        // The instance must not be copied or moved afterwards, because the self-pointing list head
        // would still refer to the old address. Channel -1 means that no sound is held.
        i = {};
        SYS_InitList(&i.children);
        i.bodyNumber = kNoBody;
        i.soundNumber = 100;
        i.soundChannel = -1;
        i.size = size;
        i.worldPosition[0] = x;
        i.soundVolume = 200;
    }
    RecordedBuffer* bufferOfInstance(const B3DInstance& i)
    {
        const SFXChannel* c = channel(i.soundChannel);
        return recorded_buffer(SFX_FindCachedSample(100)->sample->data->buffers[c->bufferIndex]);
    }
    B3DInstance camera {};
};

} // namespace

// The count is halved below detail 35 and again below 15, but only while it is above 3: 16 at 14
// goes to 8 and then 4, while 6 at 10 stops at 3, and 3 stays whole.
TEST_F(InstanceSound, TheBudgetFollowsTheDetailLevel)
{
    struct Case {
        int32_t count, detail, budget;
    } cases[] = {{6, 40, 6}, {6, 35, 6}, {6, 34, 3}, {6, 20, 3}, {6, 15, 3}, {6, 10, 3}, {16, 10, 4},
        {16, 15, 8}, {16, 14, 4}, {3, 0, 3}, {4, 0, 2}, {8, 14, 2}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SFX_PositionalBudget(c.count, c.detail), c.budget) << c.count << " at " << c.detail;
}

// Large offsets drop low bits before they are squared, and the root is scaled back up: 32003 is
// cut to 8000 * 4 = 32000. The small offsets here come out exact. The difference itself can exceed
// a signed 32-bit integer, as INT32_MAX - INT32_MIN is 4,294,967,295.
TEST_F(InstanceSound, DistanceIsMeasuredInIntegers)
{
    struct Case {
        int32_t a[3], b[3];
        int64_t distance;
    } cases[] = {{{3, 4, 0}, {0, 0, 0}, 5}, {{24575, 0, 0}, {0, 0, 0}, 24575},
        {{24576, 0, 0}, {0, 0, 0}, 24576}, {{24577, 0, 0}, {0, 0, 0}, 24576},
        {{INT32_MAX, 0, 0}, {INT32_MIN, 0, 0}, int64_t(16383) * 262144},
        {{-30000, 40000, 0}, {0, 0, 0}, 50000}, {{32003, 0, 0}, {0, 0, 0}, 32000}};
    for (const Case& c : cases)
        EXPECT_EQ(SFX_SoundDistance(c.a, c.b), c.distance) << c.a[0];
}

TEST_F(InstanceSound, ASoundStartsInsideItsRadiusAndPlaysInTheThirdFrame)
{
    // Radius 16 000: exactly there an inactive sound does not start, an active one stays.
    struct Case {
        int32_t x;
        bool starts;
    } cases[] = {{15999, true}, {16000, false}, {16001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        B3DInstance i;
        // The radius is 32 times the size, so 500 gives 16000.
        init(i, c.x, 500);
        int16_t counter = 0;
        SFX_UpdateInstanceSound(&i, &camera, &counter);
        EXPECT_EQ((i.flags & B3DF_SOUND_PLAYING) != 0, c.starts);
        EXPECT_EQ(counter, c.starts ? 1 : 0);
        if (i.soundChannel >= 0)
            SFX_StopChannelSample(100, i.soundChannel);
    }
    B3DInstance i;
    init(i, 1000, 500);
    int16_t counter = 0;
    SFX_UpdateInstanceSound(&i, &camera, &counter);
    ASSERT_GE(i.soundChannel, 0);
    RecordedBuffer* b = bufferOfInstance(i);
    EXPECT_EQ(b->desc.flags, 0x92u);
    EXPECT_FALSE(b->playing); // held until the third frame
    // The table gives effect 100 the priority 180, but an instance sound runs at 255, so an
    // ordinary effect of lower priority cannot displace it.
    EXPECT_EQ(channel(i.soundChannel)->priority, 255);
    EXPECT_EQ(channel(i.soundChannel)->endSecond, -1);
    EXPECT_EQ(b->params.minDistance, 1.0f);
    EXPECT_EQ(b->params.maxDistance, 2147483648.0f);
    // Traced, 200 gives 199, then 3886 and so -1114 mB; the 4/5 step of plain effects is absent
    // here.
    EXPECT_EQ(b->volume, (200 * 255) / 256 * 5000 / 256 - 5000);
    // The buffer gets the position and velocity relative to the view, not the world position that
    // decides the distance.
    i.viewPosition[0] = 1000;
    i.viewVelocity[2] = -7;
    // The pass that starts the sound only reserves the buffer; three further passes complete the
    // stages, and playing begins with the last. The counter goes back to 0 before each pass
    // because it holds the budget used up in that pass.
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        counter = 0;
        SFX_UpdateInstanceSound(&i, &camera, &counter);
        EXPECT_EQ(counter, 1);
        EXPECT_EQ(b->playing, frame == 3);
    }
    EXPECT_FLOAT_EQ(b->params.position[0], 1000.0f);
    EXPECT_FLOAT_EQ(b->params.velocity[2], -7.0f);
    EXPECT_TRUE(b->looping);
    EXPECT_EQ(i.flags & (B3DF_SOUND_STAGE1 | B3DF_SOUND_STAGE2 | B3DF_SOUND_STAGE3),
        B3DF_SOUND_STAGE1 | B3DF_SOUND_STAGE2 | B3DF_SOUND_STAGE3);
    // A volume change reaches the buffer and its outside cone in the next pass.
    i.soundVolume = 100;
    counter = 0;
    SFX_UpdateInstanceSound(&i, &camera, &counter);
    EXPECT_EQ(b->volume, (100 * 255) / 256 * 5000 / 256 - 5000);
    EXPECT_EQ(b->params.coneOutsideVolume, b->volume);
    EXPECT_EQ(i.appliedSoundVolume, 100);
    // Exactly at the radius it stays; beyond, it stops.
    i.worldPosition[0] = 16000;
    counter = 0;
    SFX_UpdateInstanceSound(&i, &camera, &counter);
    EXPECT_NE(i.flags & B3DF_SOUND_PLAYING, 0u);
    i.worldPosition[0] = 16001;
    SFX_UpdateInstanceSound(&i, &camera, &counter);
    EXPECT_EQ(i.flags & B3DF_SOUND_PLAYING, 0u);
    EXPECT_EQ(i.soundChannel, -1);
    EXPECT_FALSE(b->playing);
}

TEST_F(InstanceSound, SevenInRangeWithABudgetOfSix)
{
    // The vector gets its full size before init, since growing it later would move the instances
    // and break their list heads.
    std::vector<B3DInstance> all(7);
    for (int k = 0; k < 7; ++k)
        init(all[k], 100 * k);
    B3DInstance root;
    init(root, 0);
    // Sound number 0 means none, so the root only leads to its children and uses up no budget.
    root.soundNumber = 0;
    for (B3DInstance& i : all)
        SYS_AddTail(&root.children, &i.node);
    int16_t counter = 0;
    SFX_UpdateInstanceSound(&root, &camera, &counter);
    EXPECT_EQ(counter, 6);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ((all[k].flags & B3DF_SOUND_PLAYING) != 0, k < 6) << k;
    // The first one leaves: the seventh takes its place in the next pass.
    all[0].worldPosition[0] = 1000000;
    // The counter has to start again at 0, or the six of the last pass would leave no room. The
    // first child is visited before the seventh, so its place is free in time.
    counter = 0;
    SFX_UpdateInstanceSound(&root, &camera, &counter);
    EXPECT_EQ(all[0].flags & B3DF_SOUND_PLAYING, 0u);
    EXPECT_NE(all[6].flags & B3DF_SOUND_PLAYING, 0u);
    for (B3DInstance& i : all) {
        if (i.soundChannel >= 0)
            SFX_StopChannelSample(100, i.soundChannel);
        SYS_Remove(&i.node);
    }
}

TEST_F(InstanceSound, AMutedInstanceNeverStartsAndStopsWhenMuted)
{
    B3DInstance i;
    init(i, 0);
    i.flags = B3DF_SILENT;
    int16_t counter = 0;
    SFX_UpdateInstanceSound(&i, &camera, &counter);
    EXPECT_EQ(i.flags & B3DF_SOUND_PLAYING, 0u);
    i.flags = 0;
    SFX_UpdateInstanceSound(&i, &camera, &counter);
    ASSERT_NE(i.flags & B3DF_SOUND_PLAYING, 0u);
    i.flags |= B3DF_SILENT;
    SFX_UpdateInstanceSound(&i, &camera, &counter);
    EXPECT_EQ(i.flags & B3DF_SOUND_PLAYING, 0u);
    // Muting stops the sound but keeps its number, so it can start again once the flag is cleared.
    EXPECT_EQ(i.soundNumber, 100);
}

TEST_F(InstanceSound, WithoutAListenerTheSoundIsDroppedForGood)
{
    closeSound();
    recording_sound().hasListener = false;
    openSound();
    B3DInstance i;
    init(i, 0);
    int16_t counter = 0;
    SFX_UpdateInstanceSound(&i, &camera, &counter);
    // With the number cleared, later passes do not try the start again in vain.
    EXPECT_EQ(i.soundNumber, 0);
    EXPECT_EQ(i.soundChannel, -1);
    EXPECT_EQ(counter, 0);
}

TEST_F(InstanceSound, AMissingSampleClearsTheSoundNumber)
{
    B3DInstance i;
    init(i, 0);
    i.soundNumber = 101; // no file
    int16_t counter = 0;
    SFX_UpdateInstanceSound(&i, &camera, &counter);
    // The failed start clears the number and uses up no budget, so other instances in the pass
    // lose nothing by it.
    EXPECT_EQ(i.soundNumber, 0);
    EXPECT_EQ(counter, 0);
}
