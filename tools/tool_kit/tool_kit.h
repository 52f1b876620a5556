#pragma once
// What the command-line tools share: reading a whole file, a 3-D base of the tool's own as the game has
// it when it loads bodies and cuts, and the handling of numbers and of the two forms of a data file.

#include <cstdint>
#include <string>

#include "system/services.h"

namespace tool_kit {

// The bytes of a file; throws std::runtime_error "cannot read PATH" when it cannot be opened.
std::string read_file(const std::string& path);

// A settings record and a 3-D base of the tool's own. Closing frees every cut still loaded, then the base.
struct Engine {
    SystemBase base {};
    explicit Engine(uint32_t runFlags);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    void packed(bool on) { base.runFlags = on ? base.runFlags | RUNF_PACKED : base.runFlags & ~RUNF_PACKED; }
};

// The number of a command line; anything else than a whole 32-bit number ends the tool with 2 after
// "TOOL: not a NOUN number: TEXT".
int32_t parse_number(const char* tool, const char* noun, const char* text);

// Whether the arguments are "info NUMBER" or "info NUMBER --packed".
bool is_info_command(int argc, char** argv);

// The block of a loaded file as bytes, given back to the memory layer; empty for none.
std::string block_bytes(void* block);

// Loads `number` from the text form, then from the packed form. `load` answers the listing of what
// loaded, or false with the reason in `listing`. Prints the reason, or that the forms differ, under the
// tool's name, and answers whether both loaded alike.
bool forms_load_alike(Engine& engine, const char* tool, const char* noun, int32_t number,
    bool (*load)(int32_t number, std::string* listing));

} // namespace tool_kit
