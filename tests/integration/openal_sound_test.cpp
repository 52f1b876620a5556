// The OpenAL Soft sound device on its loopback device: what it mixes is rendered into memory and
// measured, with no sound card.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/dsound/al_dsound.h"
#include "platform/dsound/dsound.h"

namespace {

// Plays generated sine tones and constant blocks through the kOpenAlSound function table and
// judges the device by the samples it renders. The fixture opens the loopback device before a test
// and releases the tracked buffers before closing it. Sound time advances only as a test calls
// render, so a typical check changes a setting, renders 4410 frames (0.1 s) to let it settle, then
// measures the next stretch by its RMS level or its zero crossings. The last test stands outside
// the fixture because it needs the loopback switched off.
constexpr uint32_t kRate = 44100;

struct Levels {
    double left = 0, right = 0;
};

class OpenAlLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The loopback has to be chosen before open, which decides what kind of device is opened.
        PLAT_UseOpenAlLoopback(true);
        ASSERT_TRUE(kOpenAlSound.open(nullptr, kRate));
    }
    void TearDown() override
    {
        // Buffers belong to the open device, so they go before close.
        for (SoundBuffer* b : buffers)
            kOpenAlSound.releaseBuffer(b);
        kOpenAlSound.close();
        PLAT_UseOpenAlLoopback(false);
    }
    // A second of a 16-bit sine tone.
    SoundBuffer* tone(double hertz, uint32_t flags, uint32_t rate = kRate)
    {
        // One second holds a whole number of cycles for any whole hertz value, so a looped tone
        // has no jump at its seam: 441 Hz at 44100 is 441 cycles of 100 samples.
        std::vector<int16_t> samples(rate);
        for (uint32_t i = 0; i < rate; ++i)
            samples[i] = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * hertz * i / rate));
        // The size is in bytes: 44100 samples make 88200.
        const SoundBufferDesc desc = {flags, static_cast<uint32_t>(samples.size() * 2), rate, 16};
        SoundBuffer* b = kOpenAlSound.createBuffer(&desc, samples.data());
        if (b)
            buffers.push_back(b);
        return b;
    }
    std::vector<int16_t> render(uint32_t frames)
    {
        std::vector<int16_t> out(frames * 2);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(PLAT_RenderOpenAlLoopback(out.data(), frames));
        return out;
    }
    static Levels rms(const std::vector<int16_t>& stereo)
    {
        // The fields first gather the sums of squares, then are overwritten with the roots of the
        // means. A full-level tone of peak 12000 comes to about 8485 on a side. The input must
        // hold at least one frame, or the division gives no number.
        Levels l;
        const size_t frames = stereo.size() / 2;
        for (size_t i = 0; i < frames; ++i) {
            l.left += double(stereo[2 * i]) * stereo[2 * i];
            l.right += double(stereo[2 * i + 1]) * stereo[2 * i + 1];
        }
        l.left = std::sqrt(l.left / frames);
        l.right = std::sqrt(l.right / frames);
        return l;
    }
    // Rising zero crossings of the left channel per second.
    static double frequency(const std::vector<int16_t>& stereo)
    {
        // A tone of 1000 Hz crosses about 500 times in 22050 frames, and 500 * 44100 / 22050 gives
        // 1000. One crossing more or less shifts that result by 2 Hz, well inside the tolerance of
        // 10 the tests use.
        int crossings = 0;
        const size_t frames = stereo.size() / 2;
        for (size_t i = 1; i < frames; ++i)
            if (stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0)
                ++crossings;
        return crossings * double(kRate) / frames;
    }
    std::vector<SoundBuffer*> buffers;
    static constexpr uint32_t kFlat = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
    static constexpr uint32_t k3D = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D;
};

} // namespace

TEST_F(OpenAlLoopback, VolumeInMillibelsScalesTheLevel)
{
    SoundBuffer* b = tone(441, kFlat);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(kOpenAlSound.play(b, true));
    render(4410);
    const double full = rms(render(8820)).left;
    ASSERT_GT(full, 1000);
    ASSERT_TRUE(kOpenAlSound.setVolume(b, -600));
    render(4410);
    // Volume is in hundredths of a decibel: -600 is -6 dB, a factor of 10^-0.3 or about 0.501.
    // Dividing by the measured full level keeps the check free of the device's own gain.
    EXPECT_NEAR(rms(render(8820)).left / full, std::pow(10.0, -600.0 / 2000.0), 0.02);
    ASSERT_TRUE(kOpenAlSound.setVolume(b, DSBVOLUME_MIN));
    render(4410);
    EXPECT_LT(rms(render(8820)).left, 1.0);
}

TEST_F(OpenAlLoopback, PanMovesTheSoundBetweenTheSides)
{
    SoundBuffer* b = tone(441, kFlat);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(kOpenAlSound.play(b, true));
    // Pans of -1 and 1 are a hundredth of a decibel, about 0.1 percent in level, and must still
    // tip the balance.
    struct Case {
        int32_t pan;
        int side; // -1 left louder, 0 equal, 1 right louder
    } cases[] = {{-10000, -1}, {-1, -1}, {0, 0}, {1, 1}, {2000, 1}, {10000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        ASSERT_TRUE(kOpenAlSound.setPan(b, c.pan));
        render(4410);
        const Levels l = rms(render(8820));
        if (c.side == 0)
            EXPECT_NEAR(l.left, l.right, l.left * 0.01);
        else if (c.side < 0)
            EXPECT_GT(l.left, l.right);
        else
            EXPECT_GT(l.right, l.left);
    }
    ASSERT_TRUE(kOpenAlSound.setPan(b, 2000)); // right at full level, left 20 dB down
    render(4410);
    const Levels l = rms(render(8820));
    // 20 dB is a factor of ten, so asking for five leaves ample room.
    EXPECT_GT(l.right, 5 * l.left);
}

TEST_F(OpenAlLoopback, ASourceAtPlusXIsLouderOnTheRight)
{
    // Facing +z with +y up, +x is on the right only in a left-handed system. OpenAL's own axes are
    // right-handed, where +x would fall on the left, so this test catches a lost conversion.
    const float front[3] = {0, 0, 1}, top[3] = {0, 1, 0}, origin[3] = {0, 0, 0};
    ASSERT_TRUE(kOpenAlSound.setListenerOrientation(front, top, false));
    ASSERT_TRUE(kOpenAlSound.setListenerPosition(origin, false));
    SoundBuffer* b = tone(441, k3D);
    ASSERT_NE(b, nullptr);
    Sound3DParams p = {};
    p.position[0] = 1000;
    // Full-circle cones take direction out of the level, and a minimum distance equal to the
    // source's distance keeps it at full volume.
    p.insideConeAngle = p.outsideConeAngle = 360;
    p.minDistance = 1000;
    p.maxDistance = 1e9f;
    ASSERT_TRUE(kOpenAlSound.set3DParameters(b, &p, false));
    ASSERT_TRUE(kOpenAlSound.play(b, true));
    render(4410);
    Levels l = rms(render(8820));
    EXPECT_GT(l.right, 2 * l.left);
    // In front (+z, into the screen) both sides are equal; to the left (-x) the left side leads.
    const float ahead[3] = {0, 0, 1000}, left[3] = {-1000, 0, 0};
    ASSERT_TRUE(kOpenAlSound.set3DPosition(b, ahead, false));
    render(4410);
    l = rms(render(8820));
    EXPECT_NEAR(l.left, l.right, l.left * 0.01);
    ASSERT_TRUE(kOpenAlSound.set3DPosition(b, left, false));
    render(4410);
    l = rms(render(8820));
    EXPECT_GT(l.left, 2 * l.right);
    // A flat buffer refuses 3-D settings, a 3-D one the pan.
    SoundBuffer* flat = tone(441, kFlat);
    EXPECT_FALSE(kOpenAlSound.set3DPosition(flat, ahead, false));
    EXPECT_FALSE(kOpenAlSound.setPan(b, 0));
}

TEST_F(OpenAlLoopback, DeferredSettingsWaitForTheCommit)
{
    SoundBuffer* b = tone(441, k3D);
    ASSERT_NE(b, nullptr);
    Sound3DParams p = {};
    p.position[0] = 1000;
    p.insideConeAngle = p.outsideConeAngle = 360;
    p.minDistance = 1000;
    p.maxDistance = 1e9f;
    // An immediate placement on the right gives the deferred move a known state to differ from.
    ASSERT_TRUE(kOpenAlSound.set3DParameters(b, &p, false));
    ASSERT_TRUE(kOpenAlSound.play(b, true));
    render(4410);
    const float left[3] = {-1000, 0, 0};
    ASSERT_TRUE(kOpenAlSound.set3DPosition(b, left, true));
    render(4410);
    Levels l = rms(render(8820));
    EXPECT_GT(l.right, l.left); // still on the right
    // Despite its name, the commit must also apply the position left pending on a buffer.
    ASSERT_TRUE(kOpenAlSound.commitListener());
    render(4410);
    l = rms(render(8820));
    EXPECT_GT(l.left, l.right);
}

TEST_F(OpenAlLoopback, AnApproachingSourceSoundsHigher)
{
    // Positions are in millimetres, hence the distance factor of 0.001. The zero rolloff keeps the
    // source audible at 10000 times its minimum distance. The Doppler factor of 2 makes 30 m/s act
    // as 60: with sound at about 343 m/s the pitch becomes 343/283, or 1.21 times, approaching and
    // 343/403, or 0.85 times, receding. Without the doubling, neither bound of 1.1 and 0.9 would
    // be met.
    ASSERT_TRUE(kOpenAlSound.setListenerFactors(2.0f, 0.001f, 0.0f, false));
    SoundBuffer* b = tone(1000, k3D);
    ASSERT_NE(b, nullptr);
    Sound3DParams p = {};
    p.position[2] = 10000; // 10 m ahead
    p.insideConeAngle = p.outsideConeAngle = 360;
    p.minDistance = 1;
    p.maxDistance = 1e9f;
    ASSERT_TRUE(kOpenAlSound.set3DParameters(b, &p, false));
    ASSERT_TRUE(kOpenAlSound.play(b, true));
    render(4410);
    const double still = frequency(render(22050));
    const float towards[3] = {0, 0, -30000}; // 30 m/s towards the listener
    // Only the velocity changes; the position stays 10 m ahead, so the shift in pitch comes from
    // the velocity alone.
    ASSERT_TRUE(kOpenAlSound.set3DVelocity(b, towards, false));
    render(4410);
    const double approaching = frequency(render(22050));
    const float away[3] = {0, 0, 30000};
    ASSERT_TRUE(kOpenAlSound.set3DVelocity(b, away, false));
    render(4410);
    const double receding = frequency(render(22050));
    EXPECT_NEAR(still, 1000, 10);
    EXPECT_GT(approaching, still * 1.1);
    EXPECT_LT(receding, still * 0.9);
}

TEST_F(OpenAlLoopback, FrequencyAndPositionOfABuffer)
{
    SoundBuffer* b = tone(500, kFlat, 22050);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(kOpenAlSound.setFrequency(b, 44100)); // twice its rate: an octave up
    ASSERT_TRUE(kOpenAlSound.play(b, true));
    render(4410);
    EXPECT_NEAR(frequency(render(22050)), 1000, 10);
    ASSERT_TRUE(kOpenAlSound.stop(b));
    const uint32_t stopped = kOpenAlSound.getPosition(b);
    EXPECT_EQ(kOpenAlSound.getStatus(b), 0u);
    render(4410);
    EXPECT_EQ(kOpenAlSound.getPosition(b), stopped); // a stopped buffer keeps its place
    // Since stopping keeps the place, the one-shot has to be rewound to start from the beginning.
    ASSERT_TRUE(kOpenAlSound.setPosition(b, 0));
    ASSERT_TRUE(kOpenAlSound.play(b, false));
    EXPECT_EQ(kOpenAlSound.getStatus(b), DSBSTATUS_PLAYING);
    // The 22050 samples run at 44100 a second and end after half a second; a full second is
    // rendered to pass that end.
    render(22050 * 2); // the one-shot plays to its end and stops
    EXPECT_EQ(kOpenAlSound.getStatus(b), 0u);
}

TEST_F(OpenAlLoopback, DuplicatesShareTheSamplesAndPlayOnTheirOwn)
{
    SoundBuffer* b = tone(441, kFlat);
    SoundBuffer* d = kOpenAlSound.duplicateBuffer(b);
    ASSERT_NE(d, nullptr);
    // The duplicate did not come from tone, so it is added by hand for TearDown to release.
    buffers.push_back(d);
    ASSERT_TRUE(kOpenAlSound.play(d, true));
    EXPECT_EQ(kOpenAlSound.getStatus(b), 0u);
    EXPECT_EQ(kOpenAlSound.getStatus(d), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    render(4410);
    EXPECT_GT(rms(render(4410)).left, 1000);
}

TEST_F(OpenAlLoopback, AStreamPlaysItsQueuedBlocksInTurn)
{
    SoundStream* s = kOpenAlSound.createStream(kRate, 2);
    ASSERT_NE(s, nullptr);
    // A constant level in both channels makes the RMS independent of where the blocks meet. Each
    // block is 4410 stereo frames, or 0.1 s.
    std::vector<int16_t> block(2 * 4410, 8000);
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(kOpenAlSound.queueBlock(s, block.data(), 4410));
    EXPECT_EQ(kOpenAlSound.queuedBlocks(s), 16u);
    ASSERT_TRUE(kOpenAlSound.playStream(s));
    const std::vector<int16_t> out = render(4410 * 3);
    EXPECT_GT(rms(out).left, 1000);
    // Exactly three blocks were rendered, so three come off the queue and 16 - 3 leaves 13. The
    // played count still includes them after they are taken back: 3 * 4410 = 13230 frames.
    EXPECT_EQ(kOpenAlSound.unqueueProcessed(s), 3u);
    EXPECT_EQ(kOpenAlSound.queuedBlocks(s), 13u);
    EXPECT_EQ(kOpenAlSound.streamFramesPlayed(s), 4410u * 3);
    ASSERT_TRUE(kOpenAlSound.queueBlock(s, block.data(), 4410)); // a taken-back block is used again
    EXPECT_EQ(kOpenAlSound.queuedBlocks(s), 14u);
    // The fixture tracks buffers only, so the stream is released here, before the device closes.
    kOpenAlSound.releaseStream(s);
}

TEST_F(OpenAlLoopback, ThePrimaryVolumeIsTheMasterGain)
{
    // Starting from 1 shows that the call really writes the 0 expected below.
    int32_t found = 1;
    ASSERT_TRUE(kOpenAlSound.getPrimaryVolume(&found));
    EXPECT_EQ(found, 0);
    ASSERT_TRUE(kOpenAlSound.setPrimaryVolume(-768));
    ASSERT_TRUE(kOpenAlSound.getPrimaryVolume(&found));
    EXPECT_NEAR(found, -768, 1);
}

TEST(OpenAlDevice, OpensWithTheNullDriverAndRefusesWhatItCannotPlay)
{
    PLAT_UseOpenAlLoopback(false);
    // Selects OpenAL Soft's null output, which needs no sound card, and so is set before open.
    ASSERT_EQ(setenv("ALSOFT_DRIVERS", "null", 1), 0);
    ASSERT_TRUE(kOpenAlSound.open(nullptr, 22050));
    const uint8_t data[4] = {128, 128, 128, 128};
    // Each description has one unusable field, here 12 bits a sample and below a rate of zero, so
    // a refusal points to that field.
    const SoundBufferDesc odd = {DSBCAPS_CTRLVOLUME, 4, 22050, 12};
    EXPECT_EQ(kOpenAlSound.createBuffer(&odd, data), nullptr);
    const SoundBufferDesc noRate = {DSBCAPS_CTRLVOLUME, 4, 0, 8};
    EXPECT_EQ(kOpenAlSound.createBuffer(&noRate, data), nullptr);
    // Rendering by hand is refused while the open device is not the loopback one.
    EXPECT_FALSE(PLAT_RenderOpenAlLoopback(nullptr, 0));
    kOpenAlSound.close();
    unsetenv("ALSOFT_DRIVERS");
}
