/*
 * Lets a command-line tool run the engine's loaders outside the game and check their results.
 * Constructing an Engine points gSystemBase at its own settings record and opens the 3-D base;
 * destroying it undoes both. forms_load_alike switches the packed flag in that record between two
 * loads and compares the listings. A bad number ends the process, while a failed load comes back
 * as false.
 */
#include "tools/tool_kit/tool_kit.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "engine3d/services.h"

namespace tool_kit {

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Engine::Engine(uint32_t runFlags)
{
    base.description = &gSystemDescription;
    base.runFlags = runFlags;
    gSystemBase = &base;
    SYS_BuildTrigTables();
    B3D_OpenBase();
}

Engine::~Engine()
{
    // Cuts are freed while the base is still open, and gSystemBase is cleared last so that the
    // settings record stays reachable during both calls.
    J3D_FreeAllCuts();
    B3D_CloseBase();
    gSystemBase = nullptr;
}

int32_t parse_number(const char* tool, const char* noun, const char* text)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Empty text also leaves *end at zero, so it needs its own test; "12x" is caught because end
    // stops at the x.
    if (!*text || *end || value < INT32_MIN || value > INT32_MAX) {
        std::cerr << tool << ": not a " << noun << " number: " << text << "\n";
        std::exit(2);
    }
    return static_cast<int32_t>(value);
}

bool is_info_command(int argc, char** argv)
{
    return argc >= 2 && std::string(argv[1]) == "info"
        && (argc == 3 || (argc == 4 && std::string(argv[3]) == "--packed"));
}

std::string block_bytes(void* block)
{
    if (!block)
        return "";
    // gLastFileSize must still belong to this block, so call this before loading another file.
    std::string bytes(static_cast<const char*>(block), gLastFileSize);
    SYS_FreeMem(block, gLastFileSize);
    return bytes;
}

bool forms_load_alike(Engine& engine, const char* tool, const char* noun, int32_t number,
    bool (*load)(int32_t number, std::string* listing))
{
    std::string listings[2];
    for (int form = 0; form < 2; ++form) {
        engine.packed(form == 1);
        if (!load(number, &listings[form])) {
            std::cerr << tool << ": " << listings[form] << "\n";
            return false;
        }
    }
    if (listings[0] != listings[1]) {
        std::cerr << tool << ": the two forms of " << noun << " " << number << " load differently:\n"
                  << listings[0] << listings[1];
        return false;
    }
    return true;
}

} // namespace tool_kit
