#pragma once
// The 3-D engine's group of a save file ("B3D " to "/B3D"): every instance tree, every scene with its
// trees and every take with its actors; the movie group ("MOVA", "MOVD"); and the view record of the
// scene slots ("STL1", "/STL"). References between records are stored as ids and turned back into
// pointers once every record has been read; bodies and cut definitions are found again by number.

#include <cstdint>
#include <string>
#include <vector>

class SaveReader;
class SaveWriter;

// The 87 words of a saved instance, by word index.
enum SaveInstanceWord : int {
    SIW_ID = 0,
    SIW_CHILD_COUNT = 1,
    SIW_PARENT = 2,
    SIW_SCENE = 3,
    SIW_POSITION = 4, // 3 words
    SIW_ROTATION = 7, // 9 words
    SIW_SIZE = 16,
    SIW_WORLD_POSITION = 17, // 3 words: the first of the 22 transform words
    SIW_WORLD_ROTATION = 20, // 9 words
    SIW_VIEW_POSITION = 29, // 3 words
    SIW_VELOCITY = 32, // 3 words
    SIW_VIEW_VELOCITY = 35, // 3 words
    SIW_SOUND_DISTANCE_KEY = 38,
    SIW_SOUND_VOLUME = 39, // 16-bit
    SIW_APPLIED_SOUND_VOLUME = 40, // 16-bit
    SIW_FLAGS = 41,
    SIW_BODY = 42,
    SIW_SOUND = 43,
    SIW_CHANNEL = 44, // always -1
    SIW_DETAIL = 45,
    SIW_LIGHT_COLOR = 46, // 3 words, 16-bit each
    SIW_CHAIN = 49, // the attached chain's first record
    SIW_CHAIN_LINK = 50,
    SIW_LIGHT_RANGE = 51,
    SIW_ATTENUATION = 52, // 3 words
    SIW_GLOW_BODY = 55, // 16-bit
    SIW_WORLD_MARKS = 56, // 16-bit
    SIW_FLARE_VISIBILITY = 57,
    SIW_OVERRIDE_EFFECT = 58,
    SIW_NAME_LENGTH = 59, // with the terminating zero; 0 without a name
    SIW_SPARE_HALVES = 60, // 2 words, 0
    SIW_JOB = 62, // 23 words of the job state
    SIW_JOB_CUT = 85, // the cut number of the job's cut definition, or 0
    SIW_JOB_ROW = 86,
    kSaveInstanceWords = 87
};

// The job state's 23 words, from SIW_JOB.
enum SaveJobWord : int {
    SJW_CURRENT_KEY = 0,
    SJW_NEXT_KEY = 1,
    SJW_TIME_INTO_KEY = 2,
    SJW_SEGMENT_END = 3,
    SJW_FLAGS = 4,
    SJW_ORIENTATION = 5, // 4 words
    SJW_POSITION_CONTROL = 9, // 6 words
    SJW_TARGET_CONTROL = 15, // 6 words
    SJW_WAITING_SLOT = 21,
    SJW_WAITING_HANDLE = 22,
    kSaveJobWords = 23
};

struct SaveInstance {
    int32_t words[kSaveInstanceWords];
    std::string name; // without the zero; written only when the name length is not 0
};

struct SaveScene {
    int32_t id;
    uint32_t flags;
    int32_t cameraId;
    int32_t otherId;
    int32_t rectangle[4]; // left, right, top, bottom
    int32_t focus;
    int32_t nearValue; // the near value times 65,536, truncated
    std::vector<SaveInstance> trees; // pre-order, each record followed by its children
};

struct SaveTake {
    int32_t id;
    int32_t cutNumber;
    int32_t running;
    int32_t waitingHandle;
    int32_t waitingSlot; // in the first reserved word; 0 in older files (the script engine's slot)
    int32_t sceneId;
    int32_t cameraId;
    std::vector<int32_t> actors;
};

struct SaveMovie {
    int32_t number;
    uint32_t flags;
    int32_t textureSlot;
    int32_t requesterHandle;
    int32_t requesterSlot;
    int32_t end[3];
};

struct SaveB3D {
    uint32_t baseWord;
    int32_t currentScene;
    int32_t instanceRefs[2];
    std::vector<SaveInstance> unattached; // pre-order trees
    std::vector<SaveScene> scenes;
    std::vector<SaveTake> takes;
    std::vector<SaveMovie> movies;
};

struct SaveViewSlots {
    int32_t scenes[8];
    int32_t take;
    int32_t cut;
};

void SAV_CaptureB3D(SaveB3D* state);
void SAV_WriteB3D(SaveWriter& out, const SaveB3D& state);
void SAV_WriteMovies(SaveWriter& out, const SaveB3D& state);
// Every count, length and id checked; unique instance, scene and take ids; no parent cycles.
bool SAV_ParseB3D(SaveReader& in, SaveB3D* state);
bool SAV_ParseMovies(SaveReader& in, SaveB3D* state);
// Builds the records into the 3-D base, which holds none yet, relinks them, reopens the movies (not
// started) and rebuilds the scenes' device state. False when memory ran out.
bool SAV_ApplyB3D(const SaveB3D& state);

void SAV_CaptureViewSlots(SaveViewSlots* slots);
void SAV_WriteViewSlots(SaveWriter& out, const SaveViewSlots& slots);
bool SAV_ParseViewSlots(SaveReader& in, SaveViewSlots* slots);
void SAV_ApplyViewSlots(const SaveViewSlots& slots);
