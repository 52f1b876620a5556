// samples <wav|voc|8svx|flac> <description.txt> <output>: writes a sound file of a tone description;
// flac writes a stereo CD track through FFmpeg.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/samples/sample_writer.h"
#include "tools/samples/track_writer.h"

// Parses the tone description into a Sound and writes it in the format named by the first
// argument. FLAC takes its own path, since WriteFlacTrack receives the output path itself; the
// other writers return the file's bytes, which are saved at the end. The exit code is 2 for wrong
// usage or an unknown format and 1 for a failure.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: samples wav|voc|8svx|flac <description.txt> <output>\n");
        return 2;
    }
    const std::string format = argv[1];
    std::ifstream in(argv[2]);
    std::stringstream text;
    text << in.rdbuf();
    samples::Sound sound;
    std::string error;
    if (!in || !samples::ParseSound(text.str(), &sound, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], in ? error.c_str() : "cannot read it");
        return 1;
    }
    if (format == "flac") {
        if (!samples::WriteFlacTrack(sound, argv[3], &error)) {
            std::fprintf(stderr, "%s: %s\n", argv[3], error.c_str());
            return 1;
        }
        return 0;
    }
    std::string file;
    // Only the WAV branch looks at the bits setting; VOC and 8SVX are given 8-bit samples whatever
    // it says.
    if (format == "wav")
        file = samples::WriteWav(
            sound.bits == 8 ? samples::Unsigned8(sound) : samples::Signed16(sound), sound.rate, sound.bits);
    else if (format == "voc")
        file = samples::WriteVoc(samples::Unsigned8(sound), samples::VocTimeConstant(sound.rate));
    else if (format == "8svx")
        file = samples::Write8svx(samples::Signed8(sound), static_cast<uint16_t>(sound.rate));
    else {
        std::fprintf(stderr, "unknown format %s\n", format.c_str());
        return 2;
    }
    // Opened only once the format is known, so an unknown one creates no file.
    std::ofstream out(argv[3], std::ios::binary);
    out << file;
    return out ? 0 : 1;
}
