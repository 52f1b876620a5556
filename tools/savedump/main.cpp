// savedump FILE [DATA_ROOT]: prints a save file group by group. The program of the save's location is
// read from the data root (default: the working folder) as the game reads it.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "savegame/save_game.h"
#include "savegame/save_stream.h"
#include "script/services.h"
#include "tools/savedump/savedump.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fputs("usage: savedump FILE [DATA_ROOT]\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes(
        (std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "savedump: cannot read %s\n", argv[1]);
        return 1;
    }
    SaveReader in(bytes);
    SaveHeader header {};
    if (!SAV_ParseHeader(in, &header)) {
        std::fprintf(stderr, "savedump: %s is no save file\n", argv[1]);
        return 1;
    }
    if (argc == 3 && chdir(argv[2]) != 0) {
        std::fprintf(stderr, "savedump: no folder %s\n", argv[2]);
        return 1;
    }
    if (!SE_OpenStoryBase() || !SE_LoadProgram(header.location)) {
        std::fprintf(stderr, "savedump: the program of location %d does not load\n", header.location);
        return 1;
    }
    std::fputs(savedump::dump(bytes, *gStoryBase).c_str(), stdout);
    return 0;
}
