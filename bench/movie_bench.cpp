// Movies: 100 frames of a 640 x 480 MPEG-1 movie decoded, converted and copied into a 16-bit bitmap
// through the movie streams, against FFmpeg's decoding with sws_scale into the same format alone.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "graphics2d/services.h"
#include "platform/media/media.h"
#include "sound/services.h"
#include "system/services.h"
#include "tools/movies/movie_writer.h"

namespace {

constexpr int32_t kWidth = 640, kHeight = 480, kFrames = 100;
// A relative path: it resolves only once the Fixture has changed the working directory.
constexpr const char* kName = "mov/00005.dat";

// The time the movie code sees, moved on by hand, so that playback runs as fast as it can decode
// instead of waiting for a real clock.
int64_t gNow = 0;

struct Fixture {
    RBM* target = nullptr;
    Fixture()
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/corvane-bench-XXXXXX";
        if (!mkdtemp(pattern) || chdir(pattern) != 0
            || !PLAT_MakeParentFolders(std::string(pattern) + "/" + kName))
            std::abort();
        movies::Movie movie;
        movie.width = kWidth;
        movie.height = kHeight;
        movie.frames = kFrames;
        std::string error;
        if (!movies::WriteMovie(movie, kName, &error))
            std::abort();
        gMedia = &kFfmpegMedia;
        // gNow has static storage, so the lambda reads it without a capture.
        gMovieClock = [] { return gNow; };
        // The same depth as the RGB565 output of the FFmpeg benchmark, so both sides write two
        // bytes per pixel.
        target = RBM_AllocBitmap(kWidth, kHeight, 16, RBMF_CHUNKY | RBMF_16BIT | RBMF_NOMASK);
        if (!target)
            std::abort();
    }
};

// The first call writes the movie and later calls reuse it. Both benchmarks call this ahead of
// their timed loops, which keeps the encoding out of the times.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

void MovieStreamFrames(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Opening and closing are timed on purpose of comparison: the FFmpeg side also opens the
        // file afresh in each iteration.
        MOVStream* s = MOV_OpenStream(kName, MOVF_NOAUDIO);
        if (!s || !MOV_SeekStream(s, 0, 0, 0))
            std::abort();
        // The previous iteration left the clock at 100 * 40,000 = 4,000,000; it has to start from
        // 0 again for the first frame.
        gNow = 0;
        for (int32_t k = 0; k < kFrames; ++k) {
            // Update k sees the clock at k * 40,000. A result of 0 aborts, so a run cannot look
            // fast by skipping updates.
            if (MOV_UpdateStream(s, f.target) == 0)
                std::abort();
            gNow += 40000;
        }
        benchmark::DoNotOptimize(f.target->pixels);
        MOV_CloseStream(s);
    }
}

void FfmpegDecodeAndScale(benchmark::State& state)
{
    // Called for its side effects alone: the working directory and the movie file.
    fixture();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 2);
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, kName, nullptr, nullptr) < 0
            || avformat_find_stream_info(format, nullptr) < 0)
            std::abort();
        const AVCodec* codec = nullptr;
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        // The index is tested first, and the short circuit keeps a negative one from reaching
        // streams[index].
        if (index < 0 || !decoder
            || avcodec_parameters_to_context(decoder, format->streams[index]->codecpar) < 0
            || avcodec_open2(decoder, codec, nullptr) < 0)
            std::abort();
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* scaler = nullptr;
        int frames = 0;
        // Takes out frames until the decoder has none ready. A packet may yield no frame at once
        // or several, since the decoder can hold frames back for reordering.
        auto drain = [&] {
            while (avcodec_receive_frame(decoder, frame) == 0) {
                // Makes the scaler on the first frame and hands back the same one while size and
                // format stay unchanged.
                scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                    static_cast<AVPixelFormat>(frame->format), kWidth, kHeight, AV_PIX_FMT_RGB565LE,
                    SWS_BILINEAR, nullptr, nullptr, nullptr);
                // RGB565 is a packed format, so only the first plane is used, with a pitch of 640
                // * 2 = 1,280 bytes.
                uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
                int pitches[4] = {kWidth * 2, 0, 0, 0};
                sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, pitches);
                ++frames;
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
                drain();
            // Runs for packets of other streams too, as av_read_frame hands over a reference each
            // time.
            av_packet_unref(packet);
        }
        // A null packet tells the decoder that the input has ended; the drain after it collects
        // the frames still held back, without which the count below could fall short of 100.
        avcodec_send_packet(decoder, nullptr);
        drain();
        if (frames != kFrames)
            std::abort();
        benchmark::DoNotOptimize(pixels.data());
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
}

BENCHMARK(MovieStreamFrames)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegDecodeAndScale)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("MovieStreamFrames", "FfmpegDecodeAndScale", 1.15);
    benchmark::Shutdown();
    return 0;
}
