/*
 * Parses a movie description and encodes the movie it describes into a Matroska file. WriteMovie
 * checks the settings, opens the encoders and their streams, creates the file and writes the
 * header; write_streams then produces pictures and sound in time order, and the trailer closes the
 * file. The FFmpeg objects sit in one Output, whose destructor releases them on each early return.
 * FrameColour and FrameOfColour are inverses within one colour cycle, so a frame number survives
 * lossy coding.
 */
#include "tools/movies/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <sstream>

namespace movies {

namespace {

// The levels lie 60 apart, so a channel may drift by less than 30 in either direction and still be
// read back as the same digit.
constexpr uint8_t kLevels[4] = {40, 100, 160, 220};

// Owns the FFmpeg objects of one movie. Each pointer starts null, so destruction works however far
// the setup got. The two streams belong to the format context and are freed with it.
struct Output {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    ~Output()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        // The format context does not close the file that avio_open attached to it, so this must
        // happen before the context is freed.
        if (format && !(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
    // Sends a frame (null: the end) and writes every packet the encoder gives back.
    bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* input)
    {
        // One frame may yield no packet or several, so the loop drains the encoder until it asks
        // for more input (EAGAIN) or, after the null frame, reports its end (EOF).
        if (avcodec_send_frame(codec, input) < 0)
            return false;
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // Encoder and file may count time differently: with 1/25 s in the encoder and
            // milliseconds in Matroska, frame 1 gets the timestamp 40.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // This call takes over the packet's data and leaves the packet blank, ready for the
            // next receive.
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }
};

bool fail(std::string* error, const std::string& message)
{
    *error = message;
    return false;
}

// Returns null on any failure; avcodec_free_context clears the pointer, so the final return covers
// a failed open too. The caller owns the context.
AVCodecContext* open_video(Output& out, const Movie& movie)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c)
        return nullptr;
    c->width = movie.width;
    c->height = movie.height;
    c->time_base = {1, kFramesPerSecond};
    c->framerate = {kFramesPerSecond, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = 12;
    // Without B-frames the packets leave the encoder in display order.
    c->max_b_frames = 0;
    // Fixes the quantiser at 2 instead of aiming at a bit rate, which keeps the flat colours close
    // to their source levels.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
    // Matroska keeps codec setup data in the file header; the flag makes the encoder supply it
    // there and must be set before the open.
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0)
        avcodec_free_context(&c);
    return c;
}

AVCodecContext* open_audio(Output& out, const Movie& movie)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!c)
        return nullptr;
    c->sample_rate = static_cast<int>(movie.audioRate);
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c->ch_layout, movie.audioChannels);
    // The rate is per channel: 44100 Hz stereo gets 256000 bits a second, 22050 Hz mono 64000.
    c->bit_rate = (movie.audioRate >= 32000 ? 128000 : 64000) * movie.audioChannels;
    c->time_base = {1, c->sample_rate};
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0)
        avcodec_free_context(&c);
    return c;
}

// Writes every video frame and the audio up to each frame's end, in time order.
bool write_streams(Output& out, const Movie& movie, std::string* error)
{
    const bool video = out.video != nullptr;
    // With video the picture sets the length and audioSeconds is ignored: 25 frames at 44100 Hz
    // make 44100 samples.
    const double seconds = video ? double(movie.frames) / kFramesPerSecond : movie.audioSeconds;
    const int64_t totalSamples = out.audio ? std::llround(seconds * movie.audioRate) : 0;
    int64_t samplesDone = 0;
    const int frameSize = out.audio && out.audio->frame_size > 0 ? out.audio->frame_size : 1152;
    // Writes whole encoder frames until the sample position is reached, so it may overshoot. At
    // 44100 Hz the first picture ends at sample 1764, and two frames of 1152 bring samplesDone to
    // 2304.
    auto writeAudioUntil = [&](int64_t until) {
        while (out.audio && samplesDone < std::min(until, totalSamples)) {
            // Drops the previous buffer and resets the fields, so they are set again below. A
            // fresh buffer is needed because the encoder may still hold a reference to the old
            // one.
            av_frame_unref(out.frame);
            out.frame->format = AV_SAMPLE_FMT_S16;
            out.frame->nb_samples = frameSize;
            out.frame->sample_rate = out.audio->sample_rate;
            if (av_channel_layout_copy(&out.frame->ch_layout, &out.audio->ch_layout) < 0
                || av_frame_get_buffer(out.frame, 0) < 0)
                return false;
            auto* s = reinterpret_cast<int16_t*>(out.frame->data[0]);
            for (int i = 0; i < frameSize; ++i) {
                const int64_t n = samplesDone + i;
                // The phase comes from the absolute sample number, so the tone runs on smoothly
                // across frames. Samples past the end are silent: 44100 samples fill 39 frames of
                // 1152, and the last 828 samples are zero.
                const double v = n < totalSamples
                    ? 0.4 * std::sin(2 * std::numbers::pi * movie.tone * double(n) / movie.audioRate)
                    : 0.0;
                for (int ch = 0; ch < movie.audioChannels; ++ch)
                    s[i * movie.audioChannels + ch] = static_cast<int16_t>(std::lround(v * 32767));
            }
            out.frame->pts = samplesDone;
            samplesDone += frameSize;
            if (!out.encode(out.audio, out.audioStream, out.frame))
                return false;
        }
        return true;
    };
    for (int32_t k = 0; video && k < movie.frames; ++k) {
        av_frame_unref(out.frame);
        out.frame->format = AV_PIX_FMT_YUV420P;
        out.frame->width = movie.width;
        out.frame->height = movie.height;
        if (av_frame_get_buffer(out.frame, 0) < 0)
            return fail(error, "no memory for a frame");
        const Rgb c = FrameColour(k);
        // BT.601 studio range, as the decoder's converter reads it back.
        const double y = 16 + (65.738 * c.r + 129.057 * c.g + 25.064 * c.b) / 256;
        // The weights of U and of V each sum to zero, so grey gives 128. Frame 0 is (40, 40, 40)
        // and becomes Y 50, U 128, V 128.
        const double u = 128 + (-37.945 * c.r - 74.494 * c.g + 112.439 * c.b) / 256;
        const double v = 128 + (112.439 * c.r - 94.154 * c.g - 18.285 * c.b) / 256;
        // Rows are filled one at a time because linesize may be larger than the width.
        for (int row = 0; row < movie.height; ++row)
            std::memset(
                out.frame->data[0] + row * out.frame->linesize[0], int(std::lround(y)), size_t(movie.width));
        // In 4:2:0 the two colour planes have half the width and half the height.
        for (int row = 0; row < (movie.height + 1) / 2; ++row) {
            std::memset(out.frame->data[1] + row * out.frame->linesize[1], int(std::lround(u)),
                size_t(movie.width + 1) / 2);
            std::memset(out.frame->data[2] + row * out.frame->linesize[2], int(std::lround(v)),
                size_t(movie.width + 1) / 2);
        }
        out.frame->pts = k;
        if (!out.encode(out.video, out.videoStream, out.frame))
            return fail(error, "the video encoder failed");
        // Multiplying before dividing, in 64 bits, computes each limit from the start, so rounding
        // does not add up over the frames.
        if (!writeAudioUntil(int64_t(k + 1) * movie.audioRate / kFramesPerSecond))
            return fail(error, "the audio encoder failed");
    }
    // Writes the whole track when there is no video; otherwise only what rounding left over.
    if (!writeAudioUntil(totalSamples))
        return fail(error, "the audio encoder failed");
    // The null frame makes each encoder release the packets it still holds; this must come before
    // the trailer.
    if ((out.video && !out.encode(out.video, out.videoStream, nullptr))
        || (out.audio && !out.encode(out.audio, out.audioStream, nullptr)))
        return fail(error, "an encoder failed at the end");
    return true;
}

} // namespace

// Overwrites only the settings that the text names, so the others keep their defaults and a later
// line wins over an earlier one. Lines read before a bad one have already changed the movie. Words
// after the expected values are ignored.
bool ParseMovie(const std::string& text, Movie* movie, std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        bool ok = true;
        if (word == "size")
            ok = static_cast<bool>(words >> movie->width >> movie->height);
        else if (word == "frames")
            ok = static_cast<bool>(words >> movie->frames);
        else if (word == "audio")
            ok = static_cast<bool>(words >> movie->audioRate >> movie->audioChannels);
        else if (word == "seconds")
            ok = static_cast<bool>(words >> movie->audioSeconds);
        else if (word == "tone")
            ok = static_cast<bool>(words >> movie->tone);
        else
            ok = false;
        if (!ok)
            return fail(error, "line " + std::to_string(number) + " is not understood: " + line);
    }
    return true;
}

bool WriteMovie(const Movie& movie, const std::string& path, std::string* error)
{
    // A zero or negative width or height turns video off, and the frame count is then not checked.
    const bool video = movie.width > 0 && movie.height > 0;
    // The halved colour planes need even sizes, and MPEG-1 stores width and height in 12 bits,
    // which makes 4094 the largest even size.
    if (video
        && (movie.width % 2 || movie.height % 2 || movie.width > 4094 || movie.height > 4094
            || movie.frames <= 0))
        return fail(error, "the picture needs an even size up to 4094 and at least one frame");
    if (movie.audioRate && movie.audioChannels != 1 && movie.audioChannels != 2)
        return fail(error, "audio has one or two channels");
    if (!video && !movie.audioRate)
        return fail(error, "a movie needs video or audio");
    Output out;
    // The format is named outright, so the suffix of the path does not choose it.
    if (avformat_alloc_output_context2(&out.format, nullptr, "matroska", path.c_str()) < 0 || !out.format)
        return fail(error, "no Matroska writer");
    if (video) {
        out.video = open_video(out, movie);
        out.videoStream = out.video ? avformat_new_stream(out.format, nullptr) : nullptr;
        if (!out.videoStream || avcodec_parameters_from_context(out.videoStream->codecpar, out.video) < 0)
            return fail(error, "no MPEG-1 video encoder");
        // Only a request: writing the header may replace it, which is why encode reads the
        // stream's value for each packet.
        out.videoStream->time_base = out.video->time_base;
    }
    if (movie.audioRate) {
        out.audio = open_audio(out, movie);
        out.audioStream = out.audio ? avformat_new_stream(out.format, nullptr) : nullptr;
        if (!out.audioStream || avcodec_parameters_from_context(out.audioStream->codecpar, out.audio) < 0)
            return fail(error, "no MP2 audio encoder for that rate");
        out.audioStream->time_base = out.audio->time_base;
    }
    out.packet = av_packet_alloc();
    out.frame = av_frame_alloc();
    if (!out.packet || !out.frame)
        return fail(error, "no memory");
    // The file is created only after the encoders have opened, so an unsupported setting leaves
    // none behind.
    if (avio_open(&out.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return fail(error, "cannot create " + path);
    if (avformat_write_header(out.format, nullptr) < 0)
        return fail(error, "cannot write the header");
    if (!write_streams(out, movie, error))
        return false;
    if (av_write_trailer(out.format) < 0)
        return fail(error, "cannot finish the file");
    return true;
}

Rgb FrameColour(int32_t k)
{
    // The second modulo brings negative numbers into range: -1 gives -1, then 63.
    const int32_t n = ((k % kColourCycle) + kColourCycle) % kColourCycle;
    // The lowest digit goes to red: 27 is 3 + 4 * 2 + 16 * 1, which gives (220, 160, 100).
    return {kLevels[n % 4], kLevels[(n / 4) % 4], kLevels[(n / 16) % 4]};
}

// Picks the nearest level for each channel, the lower one on a tie, and reassembles the digits:
// (215, 165, 95) gives 3, 2 and 1, so 3 + 8 + 16 = 27.
int32_t FrameOfColour(Rgb colour)
{
    auto digit = [](uint8_t v) {
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (std::abs(int(v) - kLevels[i]) < std::abs(int(v) - kLevels[best]))
                best = i;
        return best;
    };
    return digit(colour.r) + 4 * digit(colour.g) + 16 * digit(colour.b);
}

} // namespace movies
