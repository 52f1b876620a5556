#pragma once
// The save file and its driver. A save file is the tag "KSA2", eight header words, then the groups in
// a fixed order, each opened by its tag and closed by a tag beginning with '/', and the end tag
// "/KSA". Chunks carry no lengths: each layout follows from the tag's place in the sequence. The old
// form "KSAV" with one location word in place of the header is still read.
//
// A save is built whole in memory and written as the slot's whole file, or not at all. A load reads
// the whole file and parses every group into new records against the saved location's program,
// checking each count, length, slot and id against its range and the bytes left; only a file that
// parsed completely tears the running game down and is read into it.

#include <cstdint>
#include <span>
#include <vector>

#include "savegame/save_b3d.h"
#include "savegame/save_program_state.h"
#include "savegame/save_script_state.h"
#include "savegame/save_world.h"

class SaveReader;
class SaveWriter;

struct SaveHeader {
    bool oldForm; // "KSAV": the location only
    int32_t location;
    int32_t programTime;
    int32_t currentSector;
    int32_t gameAge;
};

// Every group of a save file as records.
struct SaveGame {
    SaveHeader header;
    SaveProgramState program;
    SaveScriptState script;
    SaveB3D b3d;
    SaveWorld world;
    SaveViewSlots view;
};

// The header of a save of the location (0: the start location) made now: the program's compile stamp
// and the world script's answers for the current sector and the game age (0 without a world script).
SaveHeader SAV_CaptureHeader(int16_t location);
// The world script's answer of the function on object 2100, 0 without a world script.
int32_t SAV_AskWorldScript(const char* name);
int32_t SAV_GetCurrentSector();

void SAV_WriteHeader(SaveWriter& out, const SaveHeader& header);
bool SAV_ParseHeader(SaveReader& in, SaveHeader* header);

// The running game as records; the task whose id is the caller's handle is left out.
void SAV_CaptureGame(SaveGame* game, int16_t location, int32_t callerHandle);
void SAV_WriteGame(SaveWriter& out, const SaveGame& game);
// Parses a whole save file for the program `program` has loaded (the saved location's). False on any
// fault, a tag out of place, or bytes after the end tag.
bool SAV_ParseGame(std::span<const uint8_t> bytes, const StoryBase& program, SaveGame* game);

// Writes the running game to the slot; 1 when the whole file was written, else 0 (the old file stays).
int32_t P_Save(int32_t callerSlot, int32_t callerHandle, int16_t slot, int16_t location);
// Loads the slot's game: 0 when it cannot (nothing of the running game has changed then, unless the
// saved location's program could not be loaded again after the teardown); else the game runs on from
// it through the restart loop, and 1 is answered when that loop ends. The caller is not restored.
int32_t P_Load(int32_t callerSlot, int32_t callerHandle, int16_t slot);
