// cuts: packs cut files and opens them as the game does.
//   cuts pack INPUT.bod OUTPUT.pbd   checks that the text form loads as the game loads it, then writes
//                                    its packed form
//   cuts info NUMBER [--packed]      loads cut NUMBER of the working folder (the data root) as the game
//                                    does, from the text form, or with --packed the packed form first,
//                                    and lists its rows and keys
//   cuts check NUMBER                loads both forms of cut NUMBER separately and fails unless both load
//                                    and agree
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <string>

#include "engine3d/services.h"
#include "platform/os/os.h"
#include "system/services.h"
#include "tools/cuts/cut_writer.h"
#include "tools/mkpack/mkpack.h"
#include "tools/tool_kit/tool_kit.h"

namespace {

using tool_kit::block_bytes;
using tool_kit::Engine;

int32_t cut_number(const char* text)
{
    return tool_kit::parse_number("cuts", "cut", text);
}

int pack(const char* input, const char* output)
{
    std::string text;
    try {
        text = tool_kit::read_file(input);
    } catch (const std::runtime_error& e) {
        std::cerr << "cuts: " << e.what() << "\n";
        return 1;
    }
    Engine engine(0);
    // The text goes through the game's loader as a file held in memory under the name of cut 0.
    const std::string name = cuts::file_name(0, false);
    PLAT_SetMemoryFile(name.c_str(), text.data(), text.size());
    const bool loads = J3D_LoadCut(0) != nullptr;
    PLAT_RemoveMemoryFiles();
    if (!loads) {
        std::cerr << "cuts: " << input << " does not load: " << J3D_CutLoadFailure() << "\n";
        return 1;
    }
    if (std::string reason = mkpack::pack_file(input, output); !reason.empty()) {
        std::cerr << "cuts: " << reason << "\n";
        return 1;
    }
    return 0;
}

int info(int32_t number, bool packed)
{
    Engine engine(packed ? RUNF_PACKED : 0);
    J3DCut* cut = J3D_LoadCut(number);
    if (!cut) {
        std::cerr << "cuts: " << J3D_CutLoadFailure() << "\n";
        return 1;
    }
    std::fputs(cuts::describe(*cut).c_str(), stdout);
    return 0;
}

// The listing of cut `number` as it loads, or false with the reason.
bool load_listing(int32_t number, std::string* listing)
{
    J3DCut* cut = J3D_LoadCut(number);
    if (!cut) {
        *listing = J3D_CutLoadFailure();
        return false;
    }
    *listing = cuts::describe(*cut);
    J3D_FreeCut(cut);
    return true;
}

int check(int32_t number)
{
    Engine engine(0);
    const std::string textName = cuts::file_name(number, false);
    const std::string packedName = cuts::file_name(number, true);
    void* text = SYS_LoadFile(textName.c_str(), 0);
    if (!text) {
        std::cerr << "cuts: " << textName << " cannot be read: " << SYS_LoadFileFailure() << "\n";
        return 1;
    }
    void* unpacked = SYS_LoadPackedFile(packedName.c_str());
    if (!unpacked) {
        SYS_FreeMem(text, gLastFileSize);
        std::cerr << "cuts: " << packedName << " does not unpack\n";
        return 1;
    }
    const std::string unpackedBytes = block_bytes(unpacked);
    const std::string textBytes = block_bytes(text);
    if (unpackedBytes != textBytes) {
        std::cerr << "cuts: " << packedName << " does not unpack to " << textName << "\n";
        return 1;
    }
    if (!tool_kit::forms_load_alike(engine, "cuts", "cut", number, load_listing))
        return 1;
    std::printf("cut %d: both forms load alike\n", number);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "pack" && argc == 4)
        return pack(argv[2], argv[3]);
    if (tool_kit::is_info_command(argc, argv))
        return info(cut_number(argv[2]), argc == 4);
    if (command == "check" && argc == 3)
        return check(cut_number(argv[2]));
    std::cerr << "usage: cuts pack INPUT.bod OUTPUT.pbd\n"
                 "       cuts info NUMBER [--packed]\n"
                 "       cuts check NUMBER\n";
    return 2;
}
