#pragma once
// The media device: movie files with at most one video and one audio stream, decoded on the caller's
// thread. Video frames come one at a time in presentation order: `peekVideo` decodes the next frame
// ahead and tells its time, `advanceVideo` makes it the current one, and `convertVideo` turns the
// current frame once into a target pixel format, held by the device until the next frame. Audio comes
// as interleaved 16-bit samples at the file's rate in one or two channels. Times are in microseconds
// from the start of the movie. Back ends: FFmpeg (ff_media.cpp, installed by the real back ends) and a
// null one that opens nothing.

#include <cstdint>

#include "platform/ddraw/ddraw.h"

struct MediaFile; // one open movie file

struct MediaInfo {
    bool hasVideo;
    bool hasAudio;
    int32_t width, height; // of the video
    uint32_t audioRate; // Hz
    uint16_t audioChannels; // 1 or 2
    int64_t duration; // microseconds; 0 when unknown
    int64_t frameTime; // microseconds between two video frames; 0 when unknown
};

// Answers of the stepping calls.
constexpr int32_t MEDIA_FAILED = 0;
constexpr int32_t MEDIA_OK = 1;
constexpr int32_t MEDIA_END = 2;

// A converted frame: `pixels` holds height rows of width pixels, `pitch` bytes apart.
struct MediaPicture {
    const uint8_t* pixels;
    int32_t width, height;
    int32_t pitch;
};

struct PlatformMedia {
    // Opens a data file by the game's name (memory files included) with the streams asked for; a stream
    // whose decoder is missing counts as absent. Null when the file does not open as a movie or has
    // none of the streams asked for.
    MediaFile* (*open)(const char* name, bool video, bool audio);
    void (*close)(MediaFile* file);
    void (*info)(MediaFile* file, MediaInfo* info);
    // MEDIA_OK with the time of the next frame (decoded ahead, not yet current), MEDIA_END or
    // MEDIA_FAILED.
    int32_t (*peekVideo)(MediaFile* file, int64_t* time);
    // The frame decoded ahead becomes the current one; false when there is none.
    bool (*advanceVideo)(MediaFile* file);
    // The current frame in the format (16-bit 5-6-5, 5-5-5 or 1-5-5-5, 4-4-4-4, 32-bit 8-8-8-8 with
    // either byte order; alpha bits opaque); converted on the first call after each advance. False when
    // there is no current frame or the format is none of these.
    bool (*convertVideo)(MediaFile* file, const DDPixelFormat* format, MediaPicture* picture);
    // Up to `frames` frames of audio; the frames written, 0 at the end, -1 on failure.
    int32_t (*readAudio)(MediaFile* file, int16_t* samples, uint32_t frames);
    // Both streams go to the time: the current video frame becomes the newest one at or before it (the
    // first one when none is), and audio goes on from the time. False on failure.
    bool (*seek)(MediaFile* file, int64_t time);
};

extern const PlatformMedia* gMedia;
extern const PlatformMedia kNullMedia;
extern const PlatformMedia kFfmpegMedia;
