/*
 * Builds sounds from a text of tones, sweeps, noise and silence, and lays them out as WAV, VOC or
 * 8SVX bytes. ParseSound appends float samples to a Sound; one of the converters clamps them and
 * turns them into bytes, and a writer puts the headers around those. The writers do not convert,
 * so the caller must pair each with matching data: unsigned 8-bit or signed 16-bit for WAV,
 * unsigned for VOC, signed for 8SVX.
 */
#include "tools/samples/sample_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace samples {

namespace {

// Writes the lowest byte first, and only as many as asked: 0x010a in two bytes becomes 0a 01.
void put_le(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

void put_be(std::string& out, uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}

// Uses the rate in force at the time, so a rate line must precede the sounds it is meant for.
// Halves round up: 250 ms at 22050 Hz is 5512.5, hence 5513 samples.
uint32_t count_of(const Sound& s, double ms)
{
    return static_cast<uint32_t>(std::lround(ms * s.rate / 1000.0));
}

void add_sweep(Sound& s, double from, double to, double ms, double amplitude)
{
    const uint32_t n = count_of(s, ms);
    double phase = 0;
    for (uint32_t i = 0; i < n; ++i) {
        // The end pitch is approached but not reached: 100 to 200 over four samples gives 100,
        // 125, 150, 175.
        const double hertz = from + (to - from) * i / std::max<uint32_t>(n, 1);
        s.samples.push_back(static_cast<float>(amplitude * std::sin(phase)));
        // Adding up the phase keeps the wave continuous while the pitch changes; each call starts
        // again at phase zero.
        phase += 2 * std::numbers::pi * hertz / s.rate;
    }
}

float clamp1(float v)
{
    return std::clamp(v, -1.0f, 1.0f);
}

} // namespace

bool ParseSound(const std::string& text, Sound* sound, std::string* error)
{
    std::istringstream lines(text);
    std::string line;
    // The fixed seed makes the same description give the same noise; it runs on from one noise
    // line to the next.
    uint32_t seed = 12345;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string command;
        if (!(words >> command))
            continue;
        double a = 0, b = 0, c = 0, d = 0;
        bool good = true;
        // Values are tested inside the conditions, so a missing or out-of-range one falls through
        // to the last branch and is reported as a bad line.
        if (command == "rate" && (words >> a) && a >= 1000 && a <= 65535)
            sound->rate = static_cast<uint32_t>(a);
        else if (command == "bits" && (words >> a) && (a == 8 || a == 16))
            sound->bits = static_cast<uint16_t>(a);
        else if (command == "tone" && (words >> a >> b >> c))
            add_sweep(*sound, a, a, b, c);
        else if (command == "sweep" && (words >> a >> b >> c >> d))
            add_sweep(*sound, a, b, c, d);
        else if (command == "noise" && (words >> a >> b)) {
            for (uint32_t i = 0, n = count_of(*sound, a); i < n; ++i) {
                seed = seed * 1103515245u + 12345u;
                // The 15 bits taken from the seed run from 0 to 32767, which maps to -1 to 1
                // before scaling by b.
                sound->samples.push_back(static_cast<float>(b * ((seed >> 16 & 0x7fff) / 16383.5 - 1.0)));
            }
        } else if (command == "silence" && (words >> a))
            sound->samples.insert(sound->samples.end(), count_of(*sound, a), 0.0f);
        else
            good = false;
        if (!good) {
            *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

// Silence becomes 128, full scale 255 and 1; the byte 0 does not occur.
std::string Unsigned8(const Sound& sound)
{
    std::string out;
    for (const float v : sound.samples)
        out.push_back(static_cast<char>(std::lround(clamp1(v) * 127.0f) + 128));
    return out;
}

std::string Signed8(const Sound& sound)
{
    std::string out;
    for (const float v : sound.samples)
        out.push_back(static_cast<char>(std::lround(clamp1(v) * 127.0f)));
    return out;
}

std::string Signed16(const Sound& sound)
{
    std::string out;
    for (const float v : sound.samples)
        put_le(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(clamp1(v) * 32767.0f))), 2);
    return out;
}

std::string WriteWav(const std::string& data, uint32_t rate, uint16_t bits)
{
    std::string out = "RIFF";
    // The size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of the data
    // chunk's header, then the samples.
    put_le(out, static_cast<uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, 1, 2); // PCM
    put_le(out, 1, 2); // mono
    put_le(out, rate, 4);
    put_le(out, rate * bits / 8, 4);
    put_le(out, bits / 8, 2);
    put_le(out, bits, 2);
    out += "data";
    put_le(out, static_cast<uint32_t>(data.size()), 4);
    return out + data;
}

// The format stores the rate as 256 minus the microseconds per sample: 11025 Hz gives 256 - 90 =
// 166. Rates below 3922 are treated as 3922, which gives 2 and keeps the result within a byte.
uint8_t VocTimeConstant(uint32_t rate)
{
    return static_cast<uint8_t>(256 - 1000000 / std::max<uint32_t>(rate, 3922));
}

std::string WriteVoc(const std::string& data, uint8_t tc)
{
    std::string out("Creative Voice File\x1a", 20);
    put_le(out, 26, 2); // the first block
    put_le(out, 0x010a, 2); // version 1.10
    // The complement of the version plus 0x1234, in 16 bits: 0xfef5 + 0x1234 gives 0x1129.
    put_le(out, 0x1129, 2); // its check word
    out.push_back(1); // sound data
    // The block length has three bytes and includes the rate and packing bytes that precede the
    // samples.
    put_le(out, static_cast<uint32_t>(data.size() + 2), 3);
    out.push_back(static_cast<char>(tc));
    out.push_back(0); // 8-bit unpacked
    out += data;
    out.push_back(0); // terminator
    return out;
}

std::string Write8svx(const std::string& data, uint16_t rate)
{
    std::string body = "VHDR";
    put_be(body, 20, 4);
    put_be(body, static_cast<uint32_t>(data.size()), 4); // one-shot samples
    put_be(body, 0, 4); // repeat samples
    put_be(body, 0, 4); // samples per cycle
    put_be(body, rate, 2);
    body.push_back(1); // octaves
    body.push_back(0); // no compression
    put_be(body, 0x10000, 4); // full volume
    body += "CHAN";
    put_be(body, 4, 4);
    put_be(body, 2, 4); // mono
    body += "BODY";
    put_be(body, static_cast<uint32_t>(data.size()), 4);
    body += data;
    // IFF chunks are padded to an even length. The pad byte counts in the FORM size but not in the
    // BODY size written above.
    if (data.size() & 1)
        body.push_back(0);
    std::string out = "FORM";
    // The 4 stands for the "8SVX" type. Three samples give a body of 28 + 12 + 8 + 3 + 1 = 52
    // bytes, so the size is 56.
    put_be(out, static_cast<uint32_t>(4 + body.size()), 4);
    return out + "8SVX" + body;
}

} // namespace samples
