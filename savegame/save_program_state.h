#pragma once
// The first groups of a save file: the game clock ("SYSB"), the program base's clock copies, engine
// flags and answer word ("PROB"), its two wait lists ("PDEL", "PDEW"), and the sound effect base's
// channels, music modules and CD request ("SFXA" to "SFXD").
//
// Each group is captured into plain records, written from them, parsed into them with every value
// checked, and applied to the running program only once the whole file has parsed.

#include <cstdint>
#include <string>
#include <vector>

#include "sound/services.h"

class SaveReader;
class SaveWriter;

constexpr int kSavedChannels = 32;
// The program-wide word that exists only for the sound group.
extern int16_t gSaveSoundExtraWord;

// A script answer owed by the load, delivered once the whole file has been read.
struct SaveReply {
    int32_t slot;
    int32_t handle;
    int32_t value;
};

struct SaveWaitRecord {
    uint32_t due;
    int32_t handle;
    int32_t object;
    uint16_t slot;
    uint16_t flags;
    bool operator==(const SaveWaitRecord&) const = default;
};

struct SaveModuleRecord {
    uint16_t slot;
    std::string name;
    uint16_t attributes;
    bool operator==(const SaveModuleRecord&) const = default;
};

struct SaveProgramState {
    // SYSB
    int16_t clockSeconds;
    int16_t clockMilliseconds;
    uint32_t frameDelay;
    uint32_t gameTime;
    // PROB
    int16_t baseSeconds;
    int16_t baseMilliseconds;
    uint16_t engineFlags;
    uint16_t answerWord;
    // PDEL, PDEW
    std::vector<SaveWaitRecord> timedWaits;
    std::vector<SaveWaitRecord> startWaits;
    // SFXA: the channels, then the pending request.
    SFXChannel channels[kSavedChannels + 1];
    // SFXB
    int16_t currentModule;
    uint16_t musicVolume;
    int16_t channelCount;
    int16_t wordBeforeChannelCount;
    int16_t extraWord;
    // SFXC, SFXM
    std::vector<SaveModuleRecord> modules;
    SFXCDRequest cdRequest;
};

void SAV_CaptureProgramState(SaveProgramState* state);
void SAV_WriteProgramState(SaveWriter& out, const SaveProgramState& state);
// False at the first tag that differs, a short read or a value out of its range.
bool SAV_ParseProgramState(SaveReader& in, SaveProgramState* state);
// Restores the clocks, appends the waits, restores the channels (those that never end come back free
// and their requesters are owed 0), the modules and the CD request. False when memory ran out.
bool SAV_ApplyProgramState(const SaveProgramState& state, std::vector<SaveReply>* replies);
