#pragma once
// The JPEG device: decodes JPEG pictures from memory into blue, green, red pixels. Back ends: TurboJPEG
// (tj_jpeg.cpp, installed by the real back ends) and a null one that decodes nothing.

#include <cstddef>
#include <cstdint>

struct JpegInfo {
    int32_t width;
    int32_t height;
    int32_t channels; // 1 grey, 3 colour; pictures of other kinds are refused by the header call
};

struct PlatformJpeg {
    // Reads the picture's size and kind; false when the data are not a JPEG picture it can decode.
    bool (*readHeader)(const uint8_t* data, size_t size, JpegInfo* info);
    // Decodes the picture into rows of `width` blue, green, red pixels, `pitch` bytes apart; grey pictures
    // come out as equal channels. False on failure.
    bool (*decodeBgr)(
        const uint8_t* data, size_t size, uint8_t* pixels, int32_t width, int32_t pitch, int32_t height);
};

// The device in use: the null back end until a decoder is installed.
extern const PlatformJpeg* gJpeg;
extern const PlatformJpeg kNullJpeg;
// TurboJPEG, in the real back-end library.
extern const PlatformJpeg kTurboJpeg;
