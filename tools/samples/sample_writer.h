#pragma once
// Sound files of our own: tones generated from a short text description, written as WAV, Creative
// Voice and IFF 8SVX files. The description has one command a line ('#' starts a comment):
//   rate <hertz>                   the sample rate (default 22050)
//   bits <8|16>                    the sample width of a WAV file (default 16)
//   tone <hertz> <ms> <amplitude>  a sine tone, amplitude 0..1
//   sweep <from> <to> <ms> <amplitude>
//   noise <ms> <amplitude>         white noise of a fixed seed
//   silence <ms>

#include <cstdint>
#include <string>
#include <vector>

namespace samples {

struct Sound {
    uint32_t rate = 22050;
    uint16_t bits = 16;
    std::vector<float> samples; // -1..1
};

// False with a message when a line is not understood.
bool ParseSound(const std::string& text, Sound* sound, std::string* error);

// 8-bit unsigned, 8-bit signed and 16-bit little-endian samples of the sound.
std::string Unsigned8(const Sound& sound);
std::string Signed8(const Sound& sound);
std::string Signed16(const Sound& sound);

// A 44-byte-header mono PCM WAV file of the data (8 or 16 bits).
std::string WriteWav(const std::string& data, uint32_t rate, uint16_t bits);
// A Creative Voice file with one sound block of unsigned 8-bit data at time constant `tc`.
std::string WriteVoc(const std::string& data, uint8_t tc);
// The time constant of the rate: 256 - 1000000 / rate.
uint8_t VocTimeConstant(uint32_t rate);
// An IFF 8SVX form of signed 8-bit data with a VHDR of the rate, a mono CHAN and the BODY.
std::string Write8svx(const std::string& data, uint16_t rate);

} // namespace samples
