#pragma once
// The video configuration file "video.cfg": eight bytes kept for the set-up program, of which this
// program owns one flag, the sound panning state.

#include <cstdint>

// The file's base name in the configuration name pattern ("C:/tal/%s.cfg").
constexpr const char* kVideoConfigName = "video";
// A shorter file is not a video configuration.
constexpr uint32_t kVideoConfigSize = 8;
// The 16-bit little-endian word that holds the panning flag.
constexpr uint32_t kVideoConfigFlagsOffset = 4;
constexpr uint16_t VCF_PANNING = 0x20;

// Copies the sound effect base's panning state into the video configuration file, found by its short
// name (a catalogue member or a file of the data root) or else by its full name in the per-user data
// folder, and writes it back whole where it was found; every other bit and byte stays. Without a sound
// effect base the file is written back unchanged. A member of a catalogue is left as it is. Answers 1
// when written back (or left as a member), 0 when the file is missing, shorter than 8 bytes or cannot
// be written; a missing file is never created.
int32_t P_SaveConfig();
