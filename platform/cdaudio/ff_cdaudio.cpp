// The CD-audio device on track files: FFmpeg decodes the playing track on a worker thread into an
// OpenAL source of the player's own device and context. The worker touches nothing of the game; at the
// natural end of a track it posts the end message through the window system's thread-safe queue.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/cdaudio/cdaudio.h"

namespace {

// The decoder resamples to this rate whatever the file has, and the OpenAL buffers are filled at
// the same rate.
constexpr int kOutputRate = 44100;
// Four blocks of 100 ms keep up to about 400 ms queued, well above the 10 ms sleep between passes
// of the worker.
constexpr int kQueuedBlocks = 4;
constexpr int kBlockFrames = 4410; // 100 ms of stereo

// An id of 0 means that no disc is open. The worker gets copies of what it needs and does not read
// this.
struct Disc {
    uint32_t id = 0;
    std::map<int32_t, std::string> tracks; // number -> path
};

Disc gDisc;
// Counts up with each disc opened, so the id of an earlier disc no longer passes is_open.
uint32_t gNextId = 1;
// Polled by play_track on each pass. It must be false again before another worker starts, or that
// track would end at once.
std::atomic<bool> gStopRequested {false};
// The worker of the playing track; a track still playing when the process ends is stopped first.
struct Worker {
    std::thread thread;
    ~Worker()
    {
        // Destroying a std::thread that is still joinable terminates the process, so the worker is
        // told to stop and joined first.
        if (thread.joinable()) {
            gStopRequested = true;
            thread.join();
        }
    }
};
Worker gWorker;
// Atomic because ff_volume writes it while the worker reads it; a change is heard from the
// worker's next pass.
std::atomic<uint32_t> gLevel {65535};

// The track number of a file name "<digits>.<extension>", or 0.
int32_t track_number(const char* name)
{
    const char* dot = std::strchr(name, '.');
    // At most two characters may stand before the first dot: "01.ogg" gives 1 and "2.wav" gives 2,
    // while "100.ogg" and "00.ogg" give 0.
    if (!dot || dot == name || dot - name > 2 || dot[1] == 0)
        return 0;
    int32_t n = 0;
    for (const char* p = name; p < dot; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        n = n * 10 + (*p - '0');
    }
    return n >= 1 && n <= 99 ? n : 0;
}

// Owns the FFmpeg objects of one track. The free calls accept null pointers, so open can return
// early at any step and the destructor releases whatever was made.
struct Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;

    ~Decoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
    bool open(const std::string& path)
    {
        if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
            return false;
        if (avformat_find_stream_info(format, nullptr) < 0)
            return false;
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder)
            return false;
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0
            || avcodec_open2(codec, decoder, nullptr) < 0)
            return false;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, kOutputRate, &codec->ch_layout,
                codec->sample_fmt, codec->sample_rate, 0, nullptr)
                < 0
            || swr_init(resampler) < 0)
            return false;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        return packet && frame;
    }
    // Appends decoded stereo samples; false at the end of the track.
    bool decode(std::vector<int16_t>& out)
    {
        for (;;) {
            // Frames are taken out before more packets are fed in, since one packet may yield
            // several frames or none.
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                // This is an upper bound, so the vector is grown to it and then cut to what was
                // made. With a capacity of 1000 and 941 frames made, it grows by 2000 values and
                // keeps 1882.
                const int capacity = swr_get_out_samples(resampler, frame->nb_samples);
                const size_t start = out.size();
                out.resize(start + size_t(capacity) * 2);
                uint8_t* target = reinterpret_cast<uint8_t*>(out.data() + start);
                const int made = swr_convert(resampler, &target, capacity,
                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                out.resize(start + size_t(made > 0 ? made : 0) * 2);
                return true;
            }
            if (received == AVERROR_EOF)
                return false;
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                // A null packet makes the decoder give out the frames it still holds and then
                // report AVERROR_EOF, which ends the loop.
                avcodec_send_packet(codec, nullptr); // drain
                continue;
            }
            // Packets of other streams are dropped, but each packet read has to be unreferenced.
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    }
};

uint64_t duration_ms(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return 0;
    uint64_t ms = 0;
    // FFmpeg gives the duration in units of 1/AV_TIME_BASE second, that is microseconds, so
    // dividing by 1000 gives milliseconds. An unknown duration stays 0, which ff_length reports as
    // failure.
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->duration > 0)
        ms = static_cast<uint64_t>(format->duration) / (AV_TIME_BASE / 1000);
    avformat_close_input(&format);
    return ms;
}

// Plays the track to its end or until stopped, on a device and context of its own.
void play_track(std::string path, uint32_t device, PlatWindow notify)
{
    Decoder decoder;
    ALCdevice* al = alcOpenDevice(nullptr);
    ALCcontext* context = al ? alcCreateContext(al, nullptr) : nullptr;
    // A context set for this thread alone leaves the context that other threads use untouched.
    auto setThreadContext
        = reinterpret_cast<PFNALCSETTHREADCONTEXTPROC>(alcGetProcAddress(al, "alcSetThreadContext"));
    if (!context || !setThreadContext || !setThreadContext(context) || !decoder.open(path)) {
        if (context)
            alcDestroyContext(context);
        if (al)
            alcCloseDevice(al);
        return;
    }
    ALuint source = 0, buffers[kQueuedBlocks];
    alGenSources(1, &source);
    alGenBuffers(kQueuedBlocks, buffers);
    // The buffers not queued on the source; at the start that is all of them.
    std::vector<ALuint> free(buffers, buffers + kQueuedBlocks);
    std::vector<int16_t> pending;
    bool decoding = true;
    bool ended = false;
    while (!gStopRequested) {
        alSourcef(source, AL_GAIN, static_cast<float>(gLevel.load()) / 65535.0f);
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint b = 0;
            alSourceUnqueueBuffers(source, 1, &b);
            free.push_back(b);
        }
        // Decodes until a whole block is pending, so only the last block can be shorter. At 44100
        // Hz with frames of 1152 samples, four frames give 4608; 4410 are queued and 198 wait for
        // the next block.
        while (!free.empty() && (decoding || !pending.empty())) {
            while (decoding && pending.size() < size_t(kBlockFrames) * 2)
                decoding = decoder.decode(pending);
            const size_t count = std::min(pending.size(), size_t(kBlockFrames) * 2);
            if (count == 0)
                break;
            // The size is in bytes, two for each value: a full block is 8820 values or 17640
            // bytes.
            alBufferData(free.back(), AL_FORMAT_STEREO16, pending.data(), static_cast<ALsizei>(count * 2),
                kOutputRate);
            alSourceQueueBuffers(source, 1, &free.back());
            free.pop_back();
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count));
        }
        ALint state = AL_STOPPED, queued = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        if (state != AL_PLAYING) {
            if (queued > 0)
                alSourcePlay(source); // the start, or a restart after the queue ran dry
            else if (!decoding) {
                // Reached only when the source is idle, nothing is queued and the decoder is
                // finished. A stop request leaves the loop with this still false, so no end
                // message is posted.
                ended = true;
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    alSourceStop(source);
    // Detaches the buffers, as OpenAL refuses to delete a buffer still attached to a source. The
    // context is likewise released from the thread before it is destroyed.
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    alDeleteBuffers(kQueuedBlocks, buffers);
    setThreadContext(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(al);
    if (ended && notify && gOs) {
        const PlatMessage msg = {notify, MM_MCINOTIFY, MCI_NOTIFY_SUCCESSFUL, static_cast<intptr_t>(device)};
        gOs->postMessage(&msg);
    }
}

void stop_worker()
{
    // A worker that reached its end by itself is still joinable and is joined here too; assigning
    // a new thread over a joinable one would terminate the process.
    if (!gWorker.thread.joinable())
        return;
    gStopRequested = true;
    gWorker.thread.join();
    // Cleared only after the join, so the old worker cannot miss the request.
    gStopRequested = false;
}

bool is_open(uint32_t device)
{
    // Without a disc gDisc.id is 0, so 0 has to be refused separately.
    return device != 0 && device == gDisc.id;
}

uint32_t ff_open(const char* folder)
{
    stop_worker();
    gDisc = Disc();
    const std::string path = PLAT_DataFilePath(folder);
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return 0;
    while (const dirent* entry = readdir(dir)) {
        const int32_t n = track_number(entry->d_name);
        // If two files carry the same number, such as "1.ogg" and "01.ogg", the first one readdir
        // returns is kept.
        if (n && !gDisc.tracks.count(n))
            gDisc.tracks[n] = path + "/" + entry->d_name;
    }
    closedir(dir);
    if (gDisc.tracks.empty())
        return 0;
    gDisc.id = gNextId++;
    return gDisc.id;
}

void ff_close(uint32_t device)
{
    if (!is_open(device))
        return;
    stop_worker();
    gDisc = Disc();
}

// Gives the highest number, not how many files there are: a disc with tracks 2 and 5 answers 5. An
// open disc has at least one track, so rbegin is valid.
bool ff_count(uint32_t device, int32_t* count)
{
    if (!is_open(device))
        return false;
    *count = gDisc.tracks.rbegin()->first;
    return true;
}

bool ff_length(uint32_t device, int32_t track, uint32_t* msf)
{
    if (!is_open(device) || !gDisc.tracks.count(track))
        return false;
    const uint64_t ms = duration_ms(gDisc.tracks[track]);
    if (ms == 0)
        return false;
    *msf = PLAT_MillisecondsToMsf(ms);
    return true;
}

bool ff_play(uint32_t device, int32_t track, PlatWindow notify)
{
    if (!is_open(device) || !gDisc.tracks.count(track))
        return false;
    stop_worker();
    // std::thread copies the path, so the worker does not depend on gDisc. The file is opened on
    // the worker, after this call may have returned.
    gWorker.thread = std::thread(play_track, gDisc.tracks[track], device, notify);
    return true;
}

bool ff_stop(uint32_t device)
{
    if (!is_open(device))
        return false;
    stop_worker();
    return true;
}

void ff_volume(uint32_t level)
{
    gLevel = level > 65535 ? 65535 : level;
}

} // namespace

const PlatformCdAudio kFfmpegCdAudio = {ff_open, ff_close, ff_count, ff_length, ff_play, ff_stop, ff_volume};
