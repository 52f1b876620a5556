#pragma once
// The picture device: a picture file of one of the common formats decoded into 24-bit pixels, and
// pictures resampled to another size. Back ends: FFmpeg's image decoders and scaler (ff_image.cpp,
// installed by the real back ends) and a null one that reads nothing.

#include <cstdint>
#include <span>
#include <vector>

enum class PictureFormat : uint8_t { Bmp, Jpeg, Gif, Tiff, Png, Tga, Pcx };

// Pixels of three bytes, red, green, blue, row after row without padding.
struct RgbPicture {
    std::vector<uint8_t> pixels;
    int32_t width = 0, height = 0;
};

// The largest side a decoded picture may have; larger ones are refused.
constexpr int32_t kMaxPictureSide = 16384;
// The most pixels a decoded picture may have.
constexpr int64_t kMaxPicturePixels = 4096 * 4096;

struct PlatformImages {
    // The first picture of the file's bytes read as the format; false when they are not one.
    bool (*decode)(std::span<const uint8_t> bytes, PictureFormat format, RgbPicture* picture);
    // The picture scaled to the size; false when it cannot be.
    bool (*resample)(const RgbPicture& source, int32_t width, int32_t height, RgbPicture* target);
};

extern const PlatformImages* gImages;
extern const PlatformImages kNullImages;
extern const PlatformImages kFfmpegImages;
