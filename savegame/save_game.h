#pragma once
// The save file and its driver. A save file is the tag "KSA2", eight header words, then the groups in
// a fixed order, each opened by its tag and closed by a tag beginning with '/', and the end tag
// "/KSA". Chunks carry no lengths: each layout follows from the tag's place in the sequence. The old
// form "KSAV" with one location word in place of the header is still read.
//
// A save is built whole in memory and written as the slot's whole file, or not at all. A load reads
// the whole file and parses every group into new records, checking each count, length, slot and id
// against its range and the bytes left; only a file that parsed completely changes the running game.

#include <cstdint>

class SaveReader;
class SaveWriter;

struct SaveHeader {
    bool oldForm; // "KSAV": the location only
    int32_t location;
    int32_t programTime;
    int32_t currentSector;
    int32_t gameAge;
};

// The header of a save of the location (0: the start location) made now: the program's compile stamp
// and the world script's answers for the current sector and the game age (0 without a world script).
SaveHeader SAV_CaptureHeader(int16_t location);
// The world script's answer of the function on object 2100, 0 without a world script.
int32_t SAV_AskWorldScript(const char* name);
int32_t SAV_GetCurrentSector();

void SAV_WriteHeader(SaveWriter& out, const SaveHeader& header);
bool SAV_ParseHeader(SaveReader& in, SaveHeader* header);
