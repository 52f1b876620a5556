/*
 * Turns a mono float sound into a FLAC file through FFmpeg's encoder and muxer. The encoder is
 * opened first, then the output file and its header; after that the samples go through in blocks,
 * each as a frame whose packets are drained to the muxer at once. A final flush and the trailer
 * complete the file. One local object owns the FFmpeg handles, so an early return releases
 * whatever exists by then.
 */
#include "tools/samples/track_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>

namespace samples {

namespace {

// The members start as null and the FFmpeg free functions accept null, so the destructor works
// after a failure at any step of the setup.
struct Writer {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;
    ~Writer()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        // The file handle lives inside the format context, so it has to be closed before the
        // context is freed.
        if (format && opened)
            avio_closep(&format->pb);
        avformat_free_context(format);
    }
    // Sends the current frame, or null to start the encoder's final flush, then writes out packets
    // until there are none left. EAGAIN means the encoder wants another frame and EOF that the
    // flush is complete; both count as success.
    bool drain(bool flush)
    {
        if (avcodec_send_frame(codec, flush ? nullptr : frame) < 0)
            return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            // The muxer may change the stream's time base when it writes the header, so timestamps
            // are converted from the encoder's units for each packet.
            av_packet_rescale_ts(packet, codec->time_base, format->streams[0]->time_base);
            packet->stream_index = 0;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }
};

} // namespace

bool WriteFlacTrack(const Sound& sound, const std::string& path, std::string* error)
{
    Writer w;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_FLAC);
    if (!encoder || avformat_alloc_output_context2(&w.format, nullptr, "flac", path.c_str()) < 0) {
        *error = "no FLAC encoder or muxer";
        return false;
    }
    AVStream* stream = avformat_new_stream(w.format, nullptr);
    w.codec = avcodec_alloc_context3(encoder);
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!stream || !w.codec || !w.frame || !w.packet) {
        *error = "out of memory";
        return false;
    }
    w.codec->sample_fmt = AV_SAMPLE_FMT_S16;
    w.codec->sample_rate = static_cast<int>(sound.rate);
    w.codec->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    w.codec->time_base = {1, static_cast<int>(sound.rate)};
    // Opening the encoder fills in its codec parameters, so they are copied to the stream
    // afterwards, and before the header that needs them.
    if (avcodec_open2(w.codec, encoder, nullptr) < 0
        || avcodec_parameters_from_context(stream->codecpar, w.codec) < 0) {
        *error = "the encoder does not open";
        return false;
    }
    stream->time_base = w.codec->time_base;
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        *error = "cannot write " + path;
        return false;
    }
    w.opened = true;
    if (avformat_write_header(w.format, nullptr) < 0) {
        *error = "cannot write the header";
        return false;
    }
    const int frameSize = w.codec->frame_size > 0 ? w.codec->frame_size : 4096;
    // The last block may be shorter: 10000 samples in frames of 4096 give 4096, 4096 and 1808. An
    // empty sound skips the loop and still gets a header, a flush and a trailer.
    for (size_t start = 0; start < sound.samples.size(); start += size_t(frameSize)) {
        const int count = static_cast<int>(std::min<size_t>(size_t(frameSize), sound.samples.size() - start));
        // The unref at the end of each round clears these fields with the buffer, so they are set
        // again for every block.
        w.frame->nb_samples = count;
        w.frame->format = AV_SAMPLE_FMT_S16;
        w.frame->sample_rate = w.codec->sample_rate;
        av_channel_layout_copy(&w.frame->ch_layout, &w.codec->ch_layout);
        if (av_frame_get_buffer(w.frame, 0) < 0) {
            *error = "out of memory";
            return false;
        }
        auto* out = reinterpret_cast<int16_t*>(w.frame->data[0]);
        for (int i = 0; i < count; ++i) {
            const float v = std::clamp(sound.samples[start + size_t(i)], -1.0f, 1.0f);
            // The clamp keeps the product within 16 bits: 1 becomes 32767, -1 becomes -32767 and
            // 0.5 (16383.5) rounds to 16384. Both interleaved channels get the same value.
            out[2 * i] = out[2 * i + 1] = static_cast<int16_t>(std::lround(v * 32767.0f));
        }
        // With a time base of 1/rate, the index of the block's first sample is its timestamp.
        w.frame->pts = static_cast<int64_t>(start);
        const bool sent = w.drain(false);
        av_frame_unref(w.frame);
        if (!sent) {
            *error = "the encoder failed";
            return false;
        }
    }
    if (!w.drain(true) || av_write_trailer(w.format) < 0) {
        *error = "cannot finish " + path;
        return false;
    }
    return true;
}

} // namespace samples
