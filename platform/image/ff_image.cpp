/*
 * Decodes picture files and resizes pictures with FFmpeg, giving packed 24-bit RGB either way.
 * Decoding hands the whole file to the codec as one packet and takes one frame from it; resizing
 * starts from pixels already in memory. Both end in the same scaling step, which works in padded
 * buffers and then packs the rows. FFmpeg's objects are held by owning pointers, so every early
 * return frees them.
 */
#include "platform/image/image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <vector>

namespace {

// FFmpeg's free functions for contexts, frames and packets take the pointer's address to null it;
// here that is the deleter's own copy.
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

AVCodecID codec_of(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Bmp:
        return AV_CODEC_ID_BMP;
    case PictureFormat::Jpeg:
        return AV_CODEC_ID_MJPEG;
    case PictureFormat::Gif:
        return AV_CODEC_ID_GIF;
    case PictureFormat::Tiff:
        return AV_CODEC_ID_TIFF;
    case PictureFormat::Png:
        return AV_CODEC_ID_PNG;
    case PictureFormat::Tga:
        return AV_CODEC_ID_TARGA;
    case PictureFormat::Pcx:
        return AV_CODEC_ID_PCX;
    }
    // Reached for a value outside the enumeration; no decoder is found for it, so decoding fails.
    return AV_CODEC_ID_NONE;
}

bool side_ok(int32_t side)
{
    return side > 0 && side <= kMaxPictureSide;
}

// The scaler's vector code reads and writes whole blocks past the ends of its rows, so every buffer it
// touches gets rows aligned to kScalerAlign bytes and kScalerAlign bytes more at its end.
constexpr int kScalerAlign = 64;

// Rounds up to the next multiple of 64: a row of 100 pixels has 300 bytes and gets 320, while 64
// stays 64.
int padded_stride(int32_t rowBytes)
{
    return (rowBytes + kScalerAlign - 1) / kScalerAlign * kScalerAlign;
}

std::vector<uint8_t> padded_buffer(int stride, int32_t rows)
{
    return std::vector<uint8_t>(static_cast<size_t>(stride) * static_cast<size_t>(rows) + kScalerAlign, 0);
}

// Scales pixels of any layout FFmpeg knows into packed 24-bit RGB of the target size.
bool scale(const uint8_t* const planes[], const int strides[], AVPixelFormat layout, int32_t width,
    int32_t height, int32_t targetWidth, int32_t targetHeight, RgbPicture* target)
{
    // Null when the scaler cannot handle the layout or the sizes.
    std::unique_ptr<SwsContext, ScalerFree> scaler(sws_getContext(width, height, layout, targetWidth,
        targetHeight, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler)
        return false;
    const int rowBytes = targetWidth * 3;
    const int stride = padded_stride(rowBytes);
    std::vector<uint8_t> scaled = padded_buffer(stride, targetHeight);
    uint8_t* outPlanes[4] = {scaled.data(), nullptr, nullptr, nullptr};
    const int outStrides[4] = {stride, 0, 0, 0};
    // The scaler answers the number of rows written, so anything but the full height is a failure.
    if (sws_scale(scaler.get(), planes, strides, 0, height, outPlanes, outStrides) != targetHeight)
        return false;
    // The result is built aside and moved over at the end, so a failure leaves the caller's
    // picture as it was.
    RgbPicture out;
    out.width = targetWidth;
    out.height = targetHeight;
    out.pixels.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(targetHeight));
    // Drops the padding at the end of each row, as RgbPicture keeps its rows without gaps.
    for (int32_t y = 0; y < targetHeight; ++y)
        std::memcpy(out.pixels.data() + static_cast<size_t>(y) * rowBytes,
            scaled.data() + static_cast<size_t>(y) * stride, static_cast<size_t>(rowBytes));
    *target = std::move(out);
    return true;
}

bool ff_decode(std::span<const uint8_t> bytes, PictureFormat format, RgbPicture* picture)
{
    const AVCodec* codec = avcodec_find_decoder(codec_of(format));
    // The packet's size is an int and FFmpeg adds its padding to it, so the sum must not overflow.
    if (!codec || bytes.empty() || bytes.size() > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        return false;
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!context || !packet || !frame)
        return false;
    context->thread_count = 1;
    // Must be set before the codec is opened and used. It limits the area where side_ok limits
    // each side: 16384 by 2048 passes the side check but has twice the pixels allowed.
    context->max_pixels = kMaxPicturePixels;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return false;
    // The decoders read a little past the end of a packet, so the bytes get a padded copy.
    if (av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0)
        return false;
    std::copy(bytes.begin(), bytes.end(), packet->data);
    if (avcodec_send_packet(context.get(), packet.get()) < 0)
        return false;
    avcodec_send_packet(context.get(), nullptr); // the file holds one picture: flush it out
    // Only one frame is taken, so further pictures in the file are ignored.
    if (avcodec_receive_frame(context.get(), frame.get()) < 0)
        return false;
    if (!side_ok(frame->width) || !side_ok(frame->height))
        return false;
    // The size stays the same, so this only converts the decoder's pixel layout, which differs
    // between formats, to RGB.
    return scale(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, frame->width, frame->height, picture);
}

bool ff_resample(const RgbPicture& source, int32_t width, int32_t height, RgbPicture* target)
{
    // The sides are checked first so that the products below are positive and small enough. The
    // pixel count must match exactly, or the row copy could read past the end: 2 by 2 pixels need
    // 12 bytes.
    if (!side_ok(source.width) || !side_ok(source.height) || !side_ok(width) || !side_ok(height)
        || source.pixels.size() != static_cast<size_t>(source.width) * static_cast<size_t>(source.height) * 3)
        return false;
    const int rowBytes = source.width * 3;
    const int stride = padded_stride(rowBytes);
    // The source is packed, so it is spread out into padded rows before the scaler reads it. As
    // this is a copy, target may be the same picture as source.
    std::vector<uint8_t> rows = padded_buffer(stride, source.height);
    for (int32_t y = 0; y < source.height; ++y)
        std::memcpy(rows.data() + static_cast<size_t>(y) * stride,
            source.pixels.data() + static_cast<size_t>(y) * rowBytes, static_cast<size_t>(rowBytes));
    const uint8_t* planes[4] = {rows.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    return scale(planes, strides, AV_PIX_FMT_RGB24, source.width, source.height, width, height, target);
}

} // namespace

const PlatformImages kFfmpegImages = {ff_decode, ff_resample};
