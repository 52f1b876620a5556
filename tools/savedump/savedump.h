#pragma once
// savedump: a saved game as text, group by group, for tests and for people reading a save. The file is
// parsed against the program of its location, as the game reads it.

#include <cstdint>
#include <span>
#include <string>

struct StoryBase;

namespace savedump {

// The text of a save file parsed against the program; a file that does not parse gives one line saying
// so and how far its groups could be read.
std::string dump(std::span<const uint8_t> bytes, const StoryBase& program);

} // namespace savedump
