// The CD-audio device on track files: a folder of numbered FLAC tracks made by our sample tool, decoded
// by FFmpeg and played through OpenAL Soft's null driver; the end of a track arrives as a window message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/cdaudio/cdaudio.h"
#include "platform/os/sdl_window.h"
#include "tests/support/temp_folder.h"
#include "tools/samples/track_writer.h"

namespace {

// Plays from a folder with a gap: tracks 1 and 3 exist, 2 does not, and two other files must not
// be taken for tracks.
class CdTracks : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ALSOFT_DRIVERS", "null", 1);
        previousOs = gOs;
        gOs = &kSdlOs;
        ASSERT_TRUE(gOs->init());
        // One name has a leading zero and one has not, and both must count. In x2.flac the digit
        // follows a letter, so it must not fill the gap at track 2.
        writeTrack("cd/01.flac", 300);
        writeTrack("cd/3.flac", 1000);
        folder.write("cd/notes.txt", "not a track");
        folder.write("cd/x2.flac", "not a track either");
    }
    void TearDown() override
    {
        gOs->quit();
        gOs = previousOs;
        unsetenv("ALSOFT_DRIVERS");
    }
    // Returns nothing because the ASSERT macros may only be used in a void function. The length
    // goes into the sound description as milliseconds.
    void writeTrack(const std::string& name, int ms)
    {
        samples::Sound sound;
        sound.rate = 44100;
        std::string error;
        ASSERT_TRUE(samples::ParseSound("tone 440 " + std::to_string(ms) + " 0.5\n", &sound, &error))
            << error;
        folder.write(name, "");
        ASSERT_TRUE(samples::WriteFlacTrack(sound, folder.file(name), &error)) << error;
    }
    // The end messages that arrive within the time.
    int endsWithin(int ms, uint32_t device)
    {
        int ends = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Waits the whole time instead of returning at the first end, so that a surplus message is
        // counted too.
        while (std::chrono::steady_clock::now() < until) {
            PlatMessage msg;
            // Takes every message off the queue but counts just the successful ends for this
            // device and for window 9, the one the tests pass to play.
            while (gOs->peekMessage(&msg))
                if (msg.message == MM_MCINOTIFY && msg.wParam == MCI_NOTIFY_SUCCESSFUL
                    && static_cast<uint32_t>(msg.lParam) == device && msg.window == 9)
                    ++ends;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ends;
    }
    TempFolder folder {true};
    const PlatformOs* previousOs = nullptr;
};

} // namespace

TEST_F(CdTracks, TheFolderIsADiscOfNumberedTracks)
{
    const uint32_t device = kFfmpegCdAudio.open("cd");
    ASSERT_NE(device, 0u);
    int32_t count = 0;
    ASSERT_TRUE(kFfmpegCdAudio.trackCount(device, &count));
    EXPECT_EQ(count, 3); // the highest number
    uint32_t msf = 0;
    ASSERT_TRUE(kFfmpegCdAudio.trackLength(device, 1, &msf));
    // The length is packed with minutes in the lowest byte, seconds in the next and frames in the
    // third. 300 ms times 75 frames a second is 22.5, rounded down to 22.
    EXPECT_EQ(msf, 22u << 16); // 300 ms: 22 frames of 1/75 s
    ASSERT_TRUE(kFfmpegCdAudio.trackLength(device, 3, &msf));
    // 1000 ms is exactly one second and no frames, so just the second byte is set.
    EXPECT_EQ(msf, 1u << 8);
    // Track 2 lies within the count of 3 but has no file, so both its length and its playing must
    // fail.
    EXPECT_FALSE(kFfmpegCdAudio.trackLength(device, 2, &msf));
    EXPECT_FALSE(kFfmpegCdAudio.play(device, 2, 9));
    // A handle that was never given out is refused, and so is the right one once it has been
    // closed.
    EXPECT_FALSE(kFfmpegCdAudio.trackLength(device + 1, 1, &msf));
    kFfmpegCdAudio.close(device);
    EXPECT_FALSE(kFfmpegCdAudio.trackCount(device, &count));
    EXPECT_EQ(kFfmpegCdAudio.open("no such folder"), 0u);
}

TEST_F(CdTracks, ATrackThatPlaysToItsEndPostsItsEnd)
{
    const uint32_t device = kFfmpegCdAudio.open("cd");
    ASSERT_NE(device, 0u);
    kFfmpegCdAudio.setVolume(32896);
    ASSERT_TRUE(kFfmpegCdAudio.play(device, 1, 9));
    EXPECT_EQ(endsWithin(3000, device), 1);
    kFfmpegCdAudio.close(device);
}

TEST_F(CdTracks, AStoppedTrackPostsNothing)
{
    const uint32_t device = kFfmpegCdAudio.open("cd");
    ASSERT_NE(device, 0u);
    ASSERT_TRUE(kFfmpegCdAudio.play(device, 3, 9));
    // Stops 100 ms into a track of 1000 ms, long before its natural end.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(kFfmpegCdAudio.stop(device));
    // A new track replaces a playing one without its end message.
    ASSERT_TRUE(kFfmpegCdAudio.play(device, 3, 9));
    ASSERT_TRUE(kFfmpegCdAudio.play(device, 1, 9));
    // The wait is longer than track 3, so a late end from either of its two plays would be counted
    // as well. The single end expected is that of track 1, after 300 ms.
    EXPECT_EQ(endsWithin(2000, device), 1);
    kFfmpegCdAudio.close(device);
}
