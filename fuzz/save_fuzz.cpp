// The saved-game reader: any bytes parsed as a save file against a fixed program with globals, objects
// with variables, functions, a patch record and a stack file. A file that parses writes out again and
// parses again (to the same bytes when its program stamp is the loaded one), and is read into the
// running bases, which give back every block when they are emptied; a file that does not parse takes
// no block at all.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "engine3d/services.h"
#include "fuzz/fuzz_common.h"
#include "savegame/save_game.h"
#include "savegame/save_stream.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "tools/scasm/assembler.h"
#include "world/services.h"

namespace {
constexpr const char* kProgram = R"(
.stamp 0x3b000000
.patch 0x3a000000 10:8, 20:18
.global g1 = 5
.global g2 = 7
.object 100
.var a = 1
.var b = 2
.func Park()
    lib "P_Delay", 1000
    return
.endf
.endobj
.object 300 stamp=0x3a000000
.var c = 3
.endobj
.func Park()
    lib "P_Delay", 1000
    return
.endf
)";

bool set_up()
{
    fuzz_open_3d_base();
    gSystemBase->description = &gSystemDescription;
    const scasm::Assembly assembly = scasm::assemble(kProgram);
    if (!assembly.ok())
        std::abort();
    static const std::string program = assembly.program;
    static const std::string stackFile = assembly.stackFile;
    set_fuzz_file("L/001.obj", program.data(), program.size());
    set_fuzz_file("L/001.pch", stackFile.data(), stackFile.size());
    if (!SE_OpenStoryBase() || !SE_LoadProgram(1) || !SYS_OpenProgramBase() || !SA_OpenObjectBase()
        || !GS_OpenGalaxyBase() || !MOV_OpenLibrary(0))
        std::abort();
    return true;
}

// Empties what a read game put into the bases: the program's tasks and values, the waits, the 3-D world,
// the objects, the effects and the cockpit's references to them.
void empty_game()
{
    SE_FreeProgram();
    SYS_CancelAllWaits();
    gTarget = nullptr;
    gCockpitCamera = nullptr;
    std::fill(std::begin(gCockpitLights), std::end(gCockpitLights), nullptr);
    std::fill(std::begin(gHUDElements), std::end(gHUDElements), HUDElement {});
    SA_FreeAllObjects();
    B3D_EmptyTimedLists();
    B3D_FreeWorld();
    if (!SE_LoadProgram(1))
        std::abort();
}
// Reads the parsed game into the bases and empties them again.
void read_game(const SaveGame& game)
{
    std::vector<SaveReply> replies;
    SAV_ApplyProgramState(game.program, &replies);
    SAV_ApplyScriptState(game.script);
    SAV_ApplyB3D(game.b3d);
    SAV_ApplyWorld(game.world);
    SAV_ApplyViewSlots(game.view);
    empty_game();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = set_up();
    (void)ready;
    const uint64_t before = fuzz_held_bytes();
    auto game = std::make_unique<SaveGame>();
    if (SAV_ParseGame(std::span(data, size), *gStoryBase, game.get())) {
        game->script.stringArea.assign(gStoryBase->strings, gStoryBase->strings + gStoryBase->stringSize);
        SaveWriter out;
        SAV_WriteGame(out, *game);
        auto again = std::make_unique<SaveGame>();
        fuzz_check(SAV_ParseGame(out.bytes(), *gStoryBase, again.get()));
        again->script.stringArea = game->script.stringArea;
        SaveWriter second;
        SAV_WriteGame(second, *again);
        // Code addresses of another compilation moved at the first parse and move again at the second.
        fuzz_check(game->script.programTime != gStoryBase->programTime || second.bytes() == out.bytes());

        // The id tables keep the buckets they grew to, so the first read may hold more afterwards; a
        // second read of the same game must give back all it took.
        empty_game();
        read_game(*game);
        const uint64_t held = fuzz_held_bytes();
        read_game(*game);
        fuzz_check_given_back(held);
        return 0;
    }
    game.reset();
    fuzz_check_given_back(before);
    return 0;
}
