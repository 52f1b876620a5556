/*
 * Saves the running game to a slot and brings it back. A save captures the live state into one
 * SaveGame, writes its groups to memory in a fixed order and hands the bytes over in one piece. A
 * load reads the header to learn the location, parses the whole file against that location's
 * program, and only then tears the world down and applies the records. The apply steps lean on
 * each other: clock and script state come first, then the 3-D records and the world, and queued
 * answers go out once the tasks are back.
 */
#include "savegame/save_game.h"

#include <memory>

#include "engine3d/services.h"
#include "location/services.h"
#include "savegame/load_fixups.h"
#include "savegame/save_slots.h"
#include "savegame/save_stream.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"
#include "world/services.h"

namespace {
constexpr int kReservedHeaderWords = 4;
} // namespace

// The answer does not come back as the call's result: it is read from answerValue in the galaxy
// base after the script function has run.
int32_t SAV_AskWorldScript(const char* name)
{
    GalaxyBase* galaxy = gGalaxyBase;
    if (!galaxy || !galaxy->worldInitialised)
        return 0;
    galaxy->answerFlag = 0;
    SE_CallFunction(SLOT_GS, 0, kFlightScriptObject, name, 1, 0);
    return galaxy->answerValue;
}

int32_t SAV_GetCurrentSector()
{
    return SAV_AskWorldScript("GetCurrentSector");
}

SaveHeader SAV_CaptureHeader(int16_t location)
{
    SaveHeader header {};
    header.location = location ? location : gStartLocation;
    header.programTime = gStoryBase ? gStoryBase->programTime : 0;
    header.currentSector = SAV_GetCurrentSector();
    header.gameAge = SAV_AskWorldScript("GetAge");
    return header;
}

void SAV_WriteHeader(SaveWriter& out, const SaveHeader& header)
{
    // Four used and four reserved words follow the tag, 32 bytes in all. SAV_ParseHeader skips the
    // same 16 reserved bytes, so both sides must change together.
    out.putTag("KSA2");
    out.putI32(header.location);
    out.putI32(header.programTime);
    out.putI32(header.currentSector);
    out.putI32(header.gameAge);
    for (int i = 0; i < kReservedHeaderWords; ++i)
        out.put32(0);
}

bool SAV_ParseHeader(SaveReader& in, SaveHeader* header)
{
    *header = {};
    // nextIs only looks ahead, so the old tag is still there for expectTag to take. The old form
    // leaves program time, sector and age at 0.
    if (in.nextIs("KSAV")) {
        in.expectTag("KSAV");
        header->oldForm = true;
        header->location = in.getI32();
    } else if (in.expectTag("KSA2")) {
        header->location = in.getI32();
        header->programTime = in.getI32();
        header->currentSector = in.getI32();
        header->gameAge = in.getI32();
        in.skip(4 * kReservedHeaderWords);
    }
    // A location is a 16-bit number, and location 0 is no game.
    if (header->location <= 0 || header->location > 0x7fff)
        in.fail();
    return in.ok();
}

void SAV_CaptureGame(SaveGame* game, int16_t location, int32_t callerHandle)
{
    // The header comes first because its two questions run script functions; whatever those change
    // is then part of the script state captured below.
    game->header = SAV_CaptureHeader(location);
    SAV_CaptureProgramState(&game->program);
    SAV_CaptureScriptState(&game->script, callerHandle);
    SAV_CaptureB3D(&game->b3d);
    SAV_CaptureWorld(&game->world);
    SAV_CaptureViewSlots(&game->view);
}

void SAV_WriteGame(SaveWriter& out, const SaveGame& game)
{
    SAV_WriteHeader(out, game.header);
    SAV_WriteProgramState(out, game.program);
    SAV_WriteScriptState(out, game.script);
    SAV_WriteB3D(out, game.b3d);
    SAV_WriteMovies(out, game.b3d);
    SAV_WriteWorld(out, game.world);
    SAV_WriteViewSlots(out, game.view);
    out.putTag("/KSA");
}

bool SAV_ParseGame(std::span<const uint8_t> bytes, const StoryBase& program, SaveGame* game)
{
    SaveReader in(bytes);
    // The chain stops at the first group that fails, and its order must match SAV_WriteGame
    // exactly.
    return SAV_ParseHeader(in, &game->header) && SAV_ParseProgramState(in, &game->program)
        && SAV_ParseScriptState(in, program, &game->script) && SAV_ParseB3D(in, &game->b3d)
        && SAV_ParseMovies(in, &game->b3d) && SAV_ParseWorld(in, &game->world)
        && SAV_ParseViewSlots(in, &game->view) && in.expectTag("/KSA") && in.left() == 0;
}

int32_t P_Save(int32_t, int32_t callerHandle, int16_t slot, int16_t location)
{
    P_PrepareInterruption();
    if (!gMovieList || !gStoryBase)
        return 0;
    auto game = std::make_unique<SaveGame>();
    SAV_CaptureGame(game.get(), location, callerHandle);
    SaveWriter out;
    SAV_WriteGame(out, *game);
    return SAV_WriteSlotFile(slot, out.bytes());
}

namespace {
// Parses the file against the saved location's program, loaded into a story base of its own so that
// the running one stays as it is.
bool parse_against_saved_program(std::span<const uint8_t> bytes, int32_t location, SaveGame* game)
{
    // Both globals are put back on every path, even when the temporary base could not be opened.
    StoryBase* running = gStoryBase;
    IdTable* runningEmptyTable = gEmptyScriptTable; // each base makes and frees the shared empty table
    gStoryBase = nullptr;
    bool parsed = false;
    if (SE_OpenStoryBase()) {
        if (SE_LoadProgram(location))
            parsed = SAV_ParseGame(bytes, *gStoryBase, game);
        SE_FreeProgram();
        SE_CloseStoryBase();
    }
    gStoryBase = running;
    gEmptyScriptTable = runningEmptyTable;
    // Arrays cached while the temporary base was current must not be used with the running one.
    SE_ForgetCachedArrays();
    return parsed;
}

// The texture cache's ages stay as they were: every last use moves with the restored clock.
void shift_texture_cache(int32_t delta)
{
    // With the clock at 2000 before the load and 500 after it, delta is -1500: an entry last used
    // at 1900 moves to 400 and is still 100 old. Entries at -1 hold no time and stay.
    for (auto& page : gTextureCache)
        for (R3DCacheEntry& entry : page)
            if (entry.lastUse != -1)
                entry.lastUse += delta;
}

bool apply_game(const SaveGame& game, uint32_t clockBefore, std::vector<SaveReply>* replies)
{
    if (!SAV_ApplyProgramState(game.program, replies) || !SAV_ApplyScriptState(game.script))
        return false;
    if (game.script.programTime <= SAV_FIXUP_TIME)
        SAV_FixOldScriptState();
    SAV_ApplyTextCorrections();
    if (gSystemBase)
        shift_texture_cache(static_cast<int32_t>(gSystemBase->gameTime - clockBefore));
    if (!SAV_ApplyB3D(game.b3d) || !SAV_ApplyWorld(game.world))
        return false;
    SAV_ApplyViewSlots(game.view);
    return true;
}
} // namespace

int32_t P_Load(int32_t, int32_t, int16_t slot)
{
    // Taken before anything is applied, since SAV_ApplyProgramState overwrites gameTime.
    const uint32_t clockBefore = gSystemBase ? gSystemBase->gameTime : 0;
    P_PrepareInterruption();
    std::vector<uint8_t> bytes;
    if (!SAV_ReadSlotFile(slot, &bytes))
        return 0;
    SaveHeader header {};
    SaveReader in(bytes);
    if (!SAV_ParseHeader(in, &header))
        return 0;
    auto game = std::make_unique<SaveGame>();
    if (!parse_against_saved_program(bytes, header.location, game.get()))
        return 0;

    SA_TeardownWorld();
    // The parse freed its own copy of this program, so it is loaded again, now into the running
    // story base.
    if (!SE_LoadProgram(header.location))
        return 0;
    std::vector<SaveReply> replies;
    if (!apply_game(*game, clockBefore, &replies)) {
        // A half-applied game cannot run on, so what was built is torn down again.
        SA_TeardownWorld();
        return 0;
    }
    // Answers owed by the sound group reach their tasks now that the tasks exist.
    for (const SaveReply& r : replies)
        SE_ReplyToCaller(r.slot, r.handle, r.value);
    if (gObjectBase)
        for (ListNode* n = SYS_FirstNode(&gObjectBase->objects); n; n = SYS_NextNode(n))
            SA_RebuildObjectModels(SA_ObjectOf(n));
    SYS_StampFrameTimer();
    SYS_RunRestartLoop(static_cast<int16_t>(header.location));
    return 1;
}
