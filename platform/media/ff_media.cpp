// The media device on FFmpeg: the file is read through the data-file layer (so memory files work too),
// demuxed into a packet queue per stream, and decoded on demand; libswscale converts video frames and
// libswresample audio to interleaved 16-bit samples.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "platform/media/media.h"
#include "platform/os/os.h"

namespace {

constexpr int kIoBufferBytes = 32768;
constexpr int kScalerAlign = 64;
// Packets kept for a stream that is read behind the other; older ones are dropped beyond it.
constexpr size_t kMaxQueuedPackets = 4096;
// Silence put before audio that starts late, at most (a damaged time must not fill the memory).
constexpr int64_t kMaxLeadFrames = 48000;

struct Decoder {
    int index = -1;
    AVCodecContext* codec = nullptr;
    std::deque<AVPacket*> queue;
    bool drained = false; // the end was sent to the decoder
    int64_t startTime = 0; // microseconds: the file's start
    AVRational timeBase {1, 1};

    void clear()
    {
        for (AVPacket* p : queue)
            av_packet_free(&p);
        queue.clear();
        drained = false;
    }
    // Microseconds from the start of the movie of a time in the stream's units.
    int64_t micros(int64_t t) const { return av_rescale_q(t, timeBase, AVRational {1, 1000000}) - startTime; }
};

struct MediaFileImpl {
    std::FILE* file = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    bool eof = false;
    Decoder video, audio;
    AVFrame* next = nullptr; // decoded ahead
    AVFrame* current = nullptr;
    bool hasNext = false, hasCurrent = false;
    bool converted = false;
    DDPixelFormat convertedFormat {};
    SwsContext* scaler = nullptr;
    std::vector<uint8_t> picture;
    int32_t picturePitch = 0;
    SwrContext* resampler = nullptr; // made for the input below
    int inFormat = -1;
    int inRate = 0;
    AVChannelLayout inLayout {};
    AVFrame* audioFrame = nullptr;
    std::vector<int16_t> pending; // converted samples not yet read
    size_t pendingStart = 0;
    uint16_t channels = 0;
    int64_t audioSkipUntil = 0; // microseconds; samples before it (priming, or before a seek) are dropped
    int64_t audioPosition = 0; // microseconds of the next decoded sample when frames carry no time
    int64_t nextTime = 0; // of the frame decoded ahead
    int64_t nextVideoTime = 0; // the time of a video frame that carries none: the last one's plus a frame
    MediaInfo info {};

    ~MediaFileImpl()
    {
        video.clear();
        audio.clear();
        avcodec_free_context(&video.codec);
        avcodec_free_context(&audio.codec);
        av_frame_free(&next);
        av_frame_free(&current);
        av_frame_free(&audioFrame);
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_channel_layout_uninit(&inLayout);
        avformat_close_input(&format);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
        if (file)
            std::fclose(file);
    }
};

MediaFileImpl* impl(MediaFile* file)
{
    return reinterpret_cast<MediaFileImpl*>(file);
}

int read_packet(void* opaque, uint8_t* buffer, int size)
{
    auto* f = static_cast<MediaFileImpl*>(opaque);
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), f->file);
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

int64_t seek_file(void* opaque, int64_t offset, int whence)
{
    auto* f = static_cast<MediaFileImpl*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const long here = std::ftell(f->file);
        if (std::fseek(f->file, 0, SEEK_END) != 0)
            return -1;
        const long size = std::ftell(f->file);
        std::fseek(f->file, here, SEEK_SET);
        return size;
    }
    whence &= ~AVSEEK_FORCE;
    if (std::fseek(f->file, static_cast<long>(offset), whence) != 0)
        return -1;
    return std::ftell(f->file);
}

// The file's time of the movie's start: its first time when that is positive (as in program streams);
// a negative one (audio with encoder priming) is samples before the start, dropped when read.
int64_t start_of(const AVFormatContext* format)
{
    return format->start_time != AV_NOPTS_VALUE && format->start_time > 0 ? format->start_time : 0;
}

bool open_decoder(MediaFileImpl* f, AVMediaType type, Decoder* d)
{
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(f->format, type, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return false;
    AVStream* stream = f->format->streams[index];
    d->codec = avcodec_alloc_context3(codec);
    if (!d->codec || avcodec_parameters_to_context(d->codec, stream->codecpar) < 0
        || avcodec_open2(d->codec, codec, nullptr) < 0) {
        avcodec_free_context(&d->codec);
        return false;
    }
    d->index = index;
    d->timeBase = stream->time_base;
    d->startTime = start_of(f->format);
    return true;
}

// Reads packets until the decoder's queue holds one or the file ends; false at the end.
bool demux(MediaFileImpl* f, Decoder* wanted)
{
    while (wanted->queue.empty()) {
        if (f->eof)
            return false;
        AVPacket* packet = av_packet_alloc();
        if (!packet)
            return false;
        if (av_read_frame(f->format, packet) < 0) {
            av_packet_free(&packet);
            f->eof = true;
            return false;
        }
        Decoder* owner = packet->stream_index == f->video.index ? &f->video
            : packet->stream_index == f->audio.index            ? &f->audio
                                                                : nullptr;
        if (!owner || !owner->codec) {
            av_packet_free(&packet);
            continue;
        }
        owner->queue.push_back(packet);
        if (owner->queue.size() > kMaxQueuedPackets) {
            av_packet_free(&owner->queue.front());
            owner->queue.pop_front();
        }
    }
    return true;
}

// The decoder's next frame: MEDIA_OK, MEDIA_END or MEDIA_FAILED. Damaged packets are skipped.
int32_t receive(MediaFileImpl* f, Decoder* d, AVFrame* frame)
{
    for (;;) {
        const int r = avcodec_receive_frame(d->codec, frame);
        if (r == 0)
            return MEDIA_OK;
        if (r == AVERROR_EOF)
            return MEDIA_END;
        if (r != AVERROR(EAGAIN))
            return MEDIA_FAILED;
        if (d->drained)
            return MEDIA_END;
        if (!demux(f, d)) {
            avcodec_send_packet(d->codec, nullptr);
            d->drained = true;
            continue;
        }
        AVPacket* packet = d->queue.front();
        d->queue.pop_front();
        avcodec_send_packet(d->codec, packet); // a packet it cannot take is dropped
        av_packet_free(&packet);
    }
}

int64_t frame_time(const Decoder& d, const AVFrame* frame, int64_t fallback)
{
    const int64_t t = frame->best_effort_timestamp;
    return t == AV_NOPTS_VALUE ? fallback : d.micros(t);
}

MediaFile* ff_open(const char* name, bool wantVideo, bool wantAudio)
{
    auto f = std::make_unique<MediaFileImpl>();
    f->file = PLAT_OpenDataFile(name, "rb");
    if (!f->file)
        return nullptr;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return nullptr;
    f->io = avio_alloc_context(buffer, kIoBufferBytes, 0, f.get(), read_packet, nullptr, seek_file);
    if (!f->io) {
        av_free(buffer);
        return nullptr;
    }
    f->format = avformat_alloc_context();
    if (!f->format)
        return nullptr;
    f->format->pb = f->io;
    f->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input(&f->format, nullptr, nullptr, nullptr) < 0) // frees the context on failure
        return nullptr;
    if (avformat_find_stream_info(f->format, nullptr) < 0)
        return nullptr;
    MediaInfo& info = f->info;
    if (wantVideo && open_decoder(f.get(), AVMEDIA_TYPE_VIDEO, &f->video) && f->video.codec->width > 0
        && f->video.codec->height > 0) {
        info.hasVideo = true;
        info.width = f->video.codec->width;
        info.height = f->video.codec->height;
        const AVRational rate = av_guess_frame_rate(f->format, f->format->streams[f->video.index], nullptr);
        if (rate.num > 0 && rate.den > 0)
            info.frameTime = av_rescale(1000000, rate.den, rate.num);
        f->next = av_frame_alloc();
        f->current = av_frame_alloc();
        if (!f->next || !f->current)
            return nullptr;
    } else {
        avcodec_free_context(&f->video.codec);
        f->video.index = -1;
    }
    if (wantAudio && open_decoder(f.get(), AVMEDIA_TYPE_AUDIO, &f->audio) && f->audio.codec->sample_rate > 0
        && f->audio.codec->ch_layout.nb_channels > 0) {
        f->channels = f->audio.codec->ch_layout.nb_channels >= 2 ? 2 : 1;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, f->channels);
        const int rate = f->audio.codec->sample_rate;
        f->audioFrame = av_frame_alloc();
        if (f->audioFrame
            && swr_alloc_set_opts2(&f->resampler, &layout, AV_SAMPLE_FMT_S16, rate,
                   &f->audio.codec->ch_layout, f->audio.codec->sample_fmt, rate, 0, nullptr)
                >= 0
            && swr_init(f->resampler) >= 0) {
            info.hasAudio = true;
            info.audioRate = static_cast<uint32_t>(rate);
            info.audioChannels = f->channels;
            f->inFormat = f->audio.codec->sample_fmt;
            f->inRate = rate;
            av_channel_layout_copy(&f->inLayout, &f->audio.codec->ch_layout);
        }
    }
    if (!info.hasAudio) {
        avcodec_free_context(&f->audio.codec);
        f->audio.index = -1;
    }
    if (!info.hasVideo && !info.hasAudio)
        return nullptr;
    if (f->format->duration > 0)
        info.duration = f->format->duration;
    return reinterpret_cast<MediaFile*>(f.release());
}

void ff_close(MediaFile* file)
{
    delete impl(file);
}

void ff_info(MediaFile* file, MediaInfo* info)
{
    *info = impl(file)->info;
}

int32_t ff_peek_video(MediaFile* file, int64_t* time)
{
    MediaFileImpl* f = impl(file);
    if (!f->video.codec)
        return MEDIA_FAILED;
    if (!f->hasNext) {
        const int32_t r = receive(f, &f->video, f->next);
        if (r != MEDIA_OK)
            return r;
        f->hasNext = true;
        f->nextTime = frame_time(f->video, f->next, f->nextVideoTime);
        f->nextVideoTime = f->nextTime + f->info.frameTime;
    }
    *time = f->nextTime;
    return MEDIA_OK;
}

bool ff_advance_video(MediaFile* file)
{
    MediaFileImpl* f = impl(file);
    if (!f->hasNext)
        return false;
    std::swap(f->next, f->current);
    av_frame_unref(f->next);
    f->hasNext = false;
    f->hasCurrent = true;
    f->converted = false;
    return true;
}

// The FFmpeg layout of a pixel format and the bits to force on for opaque alpha.
bool output_format(const DDPixelFormat& format, AVPixelFormat* out, uint32_t* alpha)
{
    *alpha = format.alphaMask;
    if (format.bitCount == 16) {
        if (format.redMask == 0xF800 && format.greenMask == 0x7E0 && format.blueMask == 0x1F)
            *out = AV_PIX_FMT_RGB565LE;
        else if (format.redMask == 0x7C00 && format.greenMask == 0x3E0 && format.blueMask == 0x1F)
            *out = AV_PIX_FMT_RGB555LE;
        else if (format.redMask == 0xF00 && format.greenMask == 0xF0 && format.blueMask == 0xF)
            *out = AV_PIX_FMT_RGB444LE;
        else
            return false;
        return (format.alphaMask & 0xFFFF) == format.alphaMask;
    }
    if (format.bitCount == 32 && format.greenMask == 0xFF00
        && (format.alphaMask & 0xFF000000) == format.alphaMask) {
        if (format.redMask == 0xFF0000 && format.blueMask == 0xFF)
            *out = AV_PIX_FMT_BGRA;
        else if (format.redMask == 0xFF && format.blueMask == 0xFF0000)
            *out = AV_PIX_FMT_RGBA;
        else
            return false;
        *alpha = 0; // the converter writes opaque alpha for pictures without one
        return true;
    }
    return false;
}

bool same_format(const DDPixelFormat& a, const DDPixelFormat& b)
{
    return a.bitCount == b.bitCount && a.redMask == b.redMask && a.greenMask == b.greenMask
        && a.blueMask == b.blueMask && a.alphaMask == b.alphaMask;
}

bool ff_convert_video(MediaFile* file, const DDPixelFormat* format, MediaPicture* picture)
{
    MediaFileImpl* f = impl(file);
    if (!f->hasCurrent || f->current->width <= 0 || f->current->height <= 0)
        return false;
    const int w = f->current->width, h = f->current->height;
    if (!f->converted || !same_format(*format, f->convertedFormat)) {
        AVPixelFormat out;
        uint32_t alpha = 0;
        if (!output_format(*format, &out, &alpha))
            return false;
        f->scaler = sws_getCachedContext(f->scaler, w, h, static_cast<AVPixelFormat>(f->current->format), w,
            h, out, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!f->scaler)
            return false;
        const int bytes = static_cast<int>(format->bitCount / 8);
        // The scaler's vector code writes whole blocks past the ends of its rows: the rows are aligned
        // to kScalerAlign bytes and the picture has kScalerAlign bytes more at its end.
        f->picturePitch = (w * bytes + kScalerAlign - 1) / kScalerAlign * kScalerAlign;
        f->picture.resize(static_cast<size_t>(f->picturePitch) * static_cast<size_t>(h) + kScalerAlign);
        uint8_t* planes[4] = {f->picture.data(), nullptr, nullptr, nullptr};
        int pitches[4] = {f->picturePitch, 0, 0, 0};
        if (sws_scale(f->scaler, f->current->data, f->current->linesize, 0, h, planes, pitches) != h)
            return false;
        if (alpha)
            for (int y = 0; y < h; ++y) {
                auto* row = reinterpret_cast<uint16_t*>(
                    f->picture.data() + static_cast<size_t>(y) * f->picturePitch);
                for (int x = 0; x < w; ++x)
                    row[x] = static_cast<uint16_t>(row[x] | alpha);
            }
        f->converted = true;
        f->convertedFormat = *format;
    }
    *picture = {f->picture.data(), w, h, f->picturePitch};
    return true;
}

// The converter takes the frame's layout: a stream may change its format, rate or channels on the way,
// and the converter is made again for the new input (the output stays as opened). False when it cannot.
bool converter_fits(MediaFileImpl* f, AVFrame* frame)
{
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0 || frame->format < 0)
        return false;
    if (frame->format == f->inFormat && frame->sample_rate == f->inRate
        && av_channel_layout_compare(&frame->ch_layout, &f->inLayout) == 0)
        return true;
    swr_free(&f->resampler);
    AVChannelLayout out;
    av_channel_layout_default(&out, f->channels);
    if (swr_alloc_set_opts2(&f->resampler, &out, AV_SAMPLE_FMT_S16, static_cast<int>(f->info.audioRate),
            &frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr)
            < 0
        || swr_init(f->resampler) < 0) {
        swr_free(&f->resampler);
        f->inFormat = -1;
        return false;
    }
    f->inFormat = frame->format;
    f->inRate = frame->sample_rate;
    av_channel_layout_uninit(&f->inLayout);
    return av_channel_layout_copy(&f->inLayout, &frame->ch_layout) == 0;
}

// Decodes one audio frame into the pending samples; MEDIA_OK, MEDIA_END or MEDIA_FAILED.
int32_t decode_audio(MediaFileImpl* f)
{
    const int32_t r = receive(f, &f->audio, f->audioFrame);
    if (r != MEDIA_OK)
        return r;
    AVFrame* frame = f->audioFrame;
    if (!converter_fits(f, frame)) {
        av_frame_unref(frame);
        return MEDIA_FAILED;
    }
    const int rate = static_cast<int>(f->info.audioRate);
    const int64_t start = frame_time(f->audio, frame, f->audioPosition);
    const int capacity = swr_get_out_samples(f->resampler, frame->nb_samples);
    if (capacity < 0)
        return MEDIA_FAILED;
    std::vector<int16_t> out(static_cast<size_t>(capacity) * f->channels);
    auto* target = reinterpret_cast<uint8_t*>(out.data());
    const int made = swr_convert(f->resampler, &target, capacity,
        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    av_frame_unref(frame);
    if (made < 0)
        return MEDIA_FAILED;
    f->audioPosition = start + av_rescale(made, 1000000, rate);
    int64_t skip = 0;
    if (f->audioSkipUntil >= 0) {
        skip = std::clamp<int64_t>(av_rescale(f->audioSkipUntil - start, rate, 1000000), 0, made);
        // Audio that starts after the seek time (or the movie's start) is led by silence, so that sample
        // n always lies at that time plus n / rate.
        const int64_t gap
            = std::clamp<int64_t>(av_rescale(start - f->audioSkipUntil, rate, 1000000), 0, kMaxLeadFrames);
        f->pending.insert(f->pending.end(), size_t(gap) * f->channels, int16_t {0});
        if (skip < made)
            f->audioSkipUntil = -1;
    }
    f->pending.insert(
        f->pending.end(), out.begin() + skip * f->channels, out.begin() + int64_t(made) * f->channels);
    return MEDIA_OK;
}

int32_t ff_read_audio(MediaFile* file, int16_t* samples, uint32_t frames)
{
    MediaFileImpl* f = impl(file);
    if (!f->audio.codec)
        return -1;
    const size_t wanted = size_t(frames) * f->channels;
    while (f->pending.size() - f->pendingStart < wanted) {
        const int32_t r = decode_audio(f);
        if (r == MEDIA_END)
            break;
        if (r == MEDIA_FAILED)
            return -1;
    }
    const size_t take = std::min(wanted, f->pending.size() - f->pendingStart);
    if (take > 0)
        std::memcpy(samples, f->pending.data() + f->pendingStart, take * sizeof(int16_t));
    f->pendingStart += take;
    if (f->pendingStart == f->pending.size()) {
        f->pending.clear();
        f->pendingStart = 0;
    }
    return static_cast<int32_t>(take / f->channels);
}

bool ff_seek(MediaFile* file, int64_t time)
{
    MediaFileImpl* f = impl(file);
    time = std::max<int64_t>(time, 0);
    const int64_t target = start_of(f->format) + time;
    if (avformat_seek_file(f->format, -1, INT64_MIN, target, target, 0) < 0
        && av_seek_frame(f->format, -1, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    f->eof = false;
    for (Decoder* d : {&f->video, &f->audio}) {
        d->clear();
        if (d->codec)
            avcodec_flush_buffers(d->codec);
    }
    f->pending.clear();
    f->pendingStart = 0;
    f->audioSkipUntil = time;
    f->audioPosition = time;
    if (!f->video.codec)
        return true;
    av_frame_unref(f->next);
    av_frame_unref(f->current);
    f->hasNext = f->hasCurrent = f->converted = false;
    f->nextVideoTime = time;
    int64_t t = 0;
    while (ff_peek_video(file, &t) == MEDIA_OK && (t <= time || !f->hasCurrent))
        ff_advance_video(file);
    return true;
}

} // namespace

const PlatformMedia kFfmpegMedia
    = {ff_open, ff_close, ff_info, ff_peek_video, ff_advance_video, ff_convert_video, ff_read_audio, ff_seek};
