// The sound layer on OpenAL Soft's loopback device: 32 looping channels mixed for one second through
// the channels, against the same 32 sources driven directly through OpenAL; and loading a 500 KB WAV
// sample into a sound buffer, against reading the same bytes with fread.

#include <AL/al.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/dsound/al_dsound.h"
#include "platform/dsound/dsound.h"
#include "sound/services.h"
#include "system/services.h"
#include "tools/samples/sample_writer.h"

namespace {

// Times the sound layer against bare OpenAL and bare file reading. One fixture, built on first
// use, moves the process to a temporary folder, writes WAV files there and opens the layer on a
// device that mixes only when asked, so no pass waits for real time. Each mixing benchmark starts
// its voices, renders one second a pass and then stops them, leaving silence for the next. main
// closes the layer after the last benchmark.
constexpr uint32_t kMixRate = 44100;
// 44100 / 50 is 882 sample frames, so the 50 renders of mixSecond make exactly one second.
constexpr uint32_t kFrameFrames = kMixRate / 50; // one 20 ms game frame
constexpr uint32_t kLoadBytes = 500 * 1024;
// Each sample sounds on at most four voices: eight samples make the 32 channels.
constexpr int kSamples = kSoundChannels / kBufferSetVoices;

struct Fixture {
    SystemBase base {};
    std::string folder;
    std::vector<uint8_t> tone; // one second of 16-bit samples at 22050 Hz
    // Two values, left and right, for each sample frame: 1764 in all.
    std::vector<int16_t> mix = std::vector<int16_t>(kFrameFrames * 2);

    Fixture()
    {
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        // The files are named relative to this folder, both for the sound layer and for fopen, so
        // the process stays in it.
        if (!mkdtemp(pattern) || chdir(pattern) != 0)
            std::abort();
        folder = pattern;
        base.description = &gSystemDescription;
        base.effectsVolume = 255;
        base.masterVolume = 255;
        base.frameDelay = 20;
        gSystemBase = &base;
        samples::Sound sound;
        std::string error;
        if (!samples::ParseSound("tone 440 1000 0.5\n", &sound, &error))
            std::abort();
        const std::string data = samples::Signed16(sound);
        tone.assign(data.begin(), data.end());
        // With eight samples the files are S/010.wav to S/017.wav. They hold the same bytes as
        // tone, so both mixing benchmarks play the same sound.
        for (int id = 10; id < 10 + kSamples; ++id)
            write("S/0" + std::to_string(id) + ".wav", samples::WriteWav(data, 22050, 16));
        // 0x80 is the middle value of unsigned 8-bit samples, which is silence.
        write("S/002.wav", samples::WriteWav(std::string(kLoadBytes, '\x80'), 22050, 8));
        gSound = &kOpenAlSound;
        // The loopback has to be chosen before the device is opened.
        PLAT_UseOpenAlLoopback(true);
        if (!SFX_OpenAudioDevice(AUDF_EFFECTS | AUDF_3D) || !SFX_OpenSoundEffectBase())
            std::abort();
    }
    void write(const std::string& name, const std::string& bytes)
    {
        // Fails on every call but the first, as the folder then exists; a real failure shows when
        // fopen returns null.
        mkdir("S", 0700);
        FILE* f = std::fopen(name.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
            std::abort();
    }
    // One second of the mix, frame by frame.
    void mixSecond(bool schedule)
    {
        for (int frame = 0; frame < 50; ++frame) {
            if (schedule) {
                // The clock wraps from 980 to 0, and fifty steps of 20 bring it back to where the
                // pass began.
                base.clockMilliseconds = static_cast<int16_t>((base.clockMilliseconds + 20) % 1000);
                SFX_UpdateChannels();
            }
            PLAT_RenderOpenAlLoopback(mix.data(), kFrameFrames);
        }
        benchmark::DoNotOptimize(mix.data());
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void MixThroughChannels(benchmark::State& state)
{
    Fixture& f = fixture();
    // Channels 0, 8, 16 and 24 share sample 10, and so on, which keeps each sample at its four
    // voices. The expected result n holds only if no channel is in use at the start, hence the
    // stop after the loop.
    for (int n = 0; n < kSoundChannels; ++n)
        if (SFX_PlaySample(0, 0, 10 + n % kSamples, -1, 0, 255, 100, 1 + n * 4) != n)
            std::abort();
    for (auto _ : state)
        f.mixSecond(true);
    SFX_StopAllSamples();
}

void MixThroughOpenAl(benchmark::State& state)
{
    Fixture& f = fixture();
    // The same arrangement as the channels make: eight sample buffers, four voices each, the same pans
    // and the gain of volume 255.
    ALuint buffers[kSamples], sources[kSoundChannels];
    alGenBuffers(kSamples, buffers);
    for (ALuint buffer : buffers)
        alBufferData(buffer, AL_FORMAT_MONO16, f.tone.data(), static_cast<ALsizei>(f.tone.size()), 22050);
    alGenSources(kSoundChannels, sources);
    for (int n = 0; n < kSoundChannels; ++n) {
        const ALuint source = sources[n];
        alSourcei(source, AL_BUFFER, static_cast<ALint>(buffers[n % kSamples]));
        alSourcei(source, AL_LOOPING, AL_TRUE);
        // Relative to the listener and without rolloff, the position sets only the pan: x runs
        // from -1 for the first source through 0 for source 16 to 0.9375 for the last.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        alSource3f(source, AL_POSITION, (n - 16) / 16.0f, 0.0f, -1.0f);
        alSourcef(source, AL_GAIN, PLAT_MillibelsToGain(SFX_EffectVolume(255)));
        alSourcePlay(source);
    }
    for (auto _ : state)
        f.mixSecond(false);
    // Sources go first, since OpenAL refuses to delete a buffer still attached to one.
    alDeleteSources(kSoundChannels, sources);
    alDeleteBuffers(kSamples, buffers);
}

void LoadWavSample(benchmark::State& state)
{
    fixture();
    for (auto _ : state) {
        SFXSample* sample = SFX_LoadSampleFile("S/002.wav", 0);
        if (!sample)
            std::abort();
        benchmark::DoNotOptimize(sample);
        SFX_FreeSampleRecord(sample);
    }
}

void FreadWavBytes(benchmark::State& state)
{
    fixture();
    // The 44 bytes are the WAV header before the samples. The buffer is made outside the loop, so
    // only opening, reading and closing are timed.
    std::vector<uint8_t> bytes(kLoadBytes + 44);
    for (auto _ : state) {
        FILE* f = std::fopen("S/002.wav", "rb");
        if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            std::abort();
        std::fclose(f);
        benchmark::DoNotOptimize(bytes.data());
    }
}

BENCHMARK(MixThroughChannels)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(MixThroughOpenAl)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadWavSample)->Repetitions(7);
BENCHMARK(FreadWavBytes)->Repetitions(7);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("MixThroughChannels", "MixThroughOpenAl", 1.1);
    reporter.printRatio("LoadWavSample", "FreadWavBytes", 1.5);
    // Closes in the reverse order of the fixture's opening: samples, effect base, device.
    SFX_FreeAllSamples(1);
    SFX_CloseSoundEffectBase();
    SFX_CloseAudioDevice();
    benchmark::Shutdown();
    return 0;
}
