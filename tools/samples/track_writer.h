#pragma once
// Audio track files of our own for the virtual CD: a sound written through FFmpeg's encoders, as FLAC
// (lossless, encoded by FFmpeg itself) in 16-bit stereo with the sound on both channels.

#include <string>

#include "tools/samples/sample_writer.h"

namespace samples {

// False with a message when the file cannot be written.
bool WriteFlacTrack(const Sound& sound, const std::string& path, std::string* error);

} // namespace samples
