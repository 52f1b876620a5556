#pragma once
// Movie files of our own, written through FFmpeg's encoders: MPEG-1 video and MPEG-1 Layer II audio in
// a Matroska file. Frame k is one flat colour that encodes k (FrameColour), so a reader can tell which
// frame it shows after lossy coding and pixel conversion; the audio is a sine tone. The description
// text has one setting a line ('#' starts a comment):
//   size <width> <height>      the picture (default 64 48; 0 0 writes no video)
//   frames <count>             video frames at 25 a second (default 25)
//   audio <hertz> <channels>   an audio stream (default none) as long as the video, or
//   seconds <s>                of audio alone when there is no video
//   tone <hertz>               the tone's pitch (default 440)

#include <cstdint>
#include <string>

namespace movies {

constexpr int32_t kFramesPerSecond = 25;
// Frame colours repeat after this many frames.
constexpr int32_t kColourCycle = 64;

struct Movie {
    int32_t width = 64, height = 48;
    int32_t frames = 25;
    uint32_t audioRate = 0; // 0: no audio
    uint16_t audioChannels = 2;
    double audioSeconds = 0; // audio alone: its length
    double tone = 440;
};

// False with a message when a line is not understood.
bool ParseMovie(const std::string& text, Movie* movie, std::string* error);
// False with a message when the file cannot be written.
bool WriteMovie(const Movie& movie, const std::string& path, std::string* error);

struct Rgb {
    uint8_t r, g, b;
};
// The colour of frame k: its number modulo kColourCycle in base 4, one digit a channel.
Rgb FrameColour(int32_t k);
// The frame number (modulo kColourCycle) of a colour read back, by the nearest level of each channel.
int32_t FrameOfColour(Rgb colour);

} // namespace movies
