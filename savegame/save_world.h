#pragma once
// The world's groups of a save file: the galaxy ("GALA"), the object base with the tree of every game
// object ("SECT", "OBJE"), the personal logo ("LOGO"), the explosion and smoke effects ("EXPL"), the
// dust field ("STAR") and the cockpit instruments ("INS ", "INS3"). Instances are stored by id and found
// again in the 3-D group read before; objects are stored by id and found once the whole tree is read.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class SaveReader;
class SaveWriter;

constexpr int kSaveGalaxyCells = 200;
constexpr int kSaveSectorWords = 30;
constexpr int kSaveObjectWords = 38;
constexpr uint32_t kSaveLogoBytes = 128 * 128 * 3;
constexpr int kSaveInstrumentWords = 61;
constexpr int kSaveHudSlots = 24;

// The words of a saved object record, by word index.
enum SaveObjectWord : int {
    SOW_ID = 0,
    SOW_SPEED = 1,
    SOW_DESIRED_SPEED = 2,
    SOW_ROTATION = 3, // alpha, beta, gamma
    SOW_RESERVED = 6, // reserved1..4
    SOW_TURN_SPEED = 10, // yaw, pitch, roll
    SOW_TURN_LEFT = 13, // yaw, pitch, roll
    SOW_FLAGS = 16,
    SOW_CONTAINER = 17,
    SOW_GLIDE = 20, // x, y, z
    SOW_INST = 23,
    SOW_RESERVED5 = 24,
    SOW_WAIT_SLOT = 25,
    SOW_WAIT_HANDLE = 26,
    SOW_ANSWER_VALUE = 27,
    SOW_EVENT_OBJECT = 28,
    SOW_RESERVED6 = 30,
    SOW_VIEW_ANGLE = 31,
    SOW_GROUP = 32, // 16-bit
    SOW_TYPE = 33, // class in the high half, subtype in the low half
    SOW_ANSWER_FLAG = 34, // 16-bit
    SOW_NAME_LENGTH = 35, // with the terminating zero; 0 without a name
    SOW_CUT = 36,
    SOW_MASS = 37,
};

// The words of the object base's record, by word index.
enum SaveSectorWord : int {
    SSW_SHOWN = 0,
    SSW_RUNNING = 1,
    SSW_TOP_LEVEL = 2,
    SSW_SECTORS = 3, // 4 words
    SSW_RESERVED = 7, // 2 words
    SSW_ANSWER_FLAG = 9,
    SSW_ANSWER_VALUE = 10,
    SSW_GALAXY_MIRROR = 11,
    SSW_PLAYER = 12,
    SSW_CAMERA = 13,
    SSW_BASE_FLAGS = 14,
    SSW_VIEW_ANGLE = 15,
    SSW_COUNTERS = 16, // lasers fired, missiles fired, laser hits, missile hits, distance fraction, total
};

// The words of the cockpit's instrument record, by word index. Words without a variable in this program
// are written as 0 and ignored when read.
enum SaveInstrumentWord : int {
    INW_WORD9 = 0,
    INW_FLIGHT_SWITCH = 1, // 16-bit
    INW_SCANNER_AUTO_RANGE = 2,
    INW_SCANNER_ON = 3,
    INW_LOCK_AUX = 4, // 16-bit, no variable
    INW_LOCK_STATE = 5, // 16-bit
    INW_LOCK_DEADLINE = 6,
    INW_TARGET = 7, // object id
    INW_HUD_VISIBLE = 8,
    INW_MISSILE_TYPE = 9, // 16-bit
    INW_STATUS_HALF = 10, // 16-bit, no variable
    INW_MISSILE_COUNT = 11,
    INW_BAY_DOOR_STATUS = 12,
    INW_BAY_DOOR_TIME = 13, // no variable
    INW_BAY_DOOR_CONTENT = 14, // the first value in the high half, the second in the low half
    INW_BAY_DOOR_COUNT = 15,
    INW_ALERT_ANNOUNCED = 16,
    INW_ALERT_PENDING = 17,
    INW_LOOK_ANGLE = 18, // A, B
    INW_LOOK_SPEED = 20, // A, B
    INW_LOOK_ROTATION = 22, // 9 words, row by row
    INW_LOOK_TARGET = 31, // A, B
    INW_LOOK_HOLD = 33,
    INW_HIT_SHAKE_END = 34,
    INW_CONTROL_SHAKE_END = 35,
    INW_WARNINGS = 36,
    INW_SCANNER_FLAGS = 37,
    INW_MONITOR_BLANK = 38,
    INW_MONITOR_DISTANCE = 39,
    INW_CAMERA = 40, // instance id
    INW_LIGHTS = 41, // 8 instance ids
    INW_SLIDE_STATE = 49, // 16-bit
    INW_SLIDE_POS = 50,
    INW_IN_LASER_RANGE = 51,
    INW_LASER_LOW_SENT = 52,
    INW_SHIELD_LOW_SENT = 53,
    INW_TURBO_START = 54,
    INW_GRID_ON = 55,
    INW_NAV_MAP_START = 56,
    INW_NAV_MAP_STATE = 57,
    INW_MESSAGE_START = 58,
    INW_MESSAGE_DURATION = 59,
    INW_MESSAGE_STATE = 60,
};

// The words of a saved HUD element slot.
enum SaveHudWord : int { SHW_SHOWN = 0, SHW_INSTANCE = 1, SHW_BODY = 2 };

struct SaveObject {
    int32_t words[kSaveObjectWords];
    std::vector<int32_t> extra; // the class's words
    std::string name;
};

struct SaveWorld {
    // GALA
    int32_t galaxyWords[7]; // worldInitialised, worldBuilt, stateWord1, staticData, stateWord2..4
    int32_t galaxyCells[kSaveGalaxyCells][3];
    // SECT, OBJE: the object trees in pre-order
    int32_t sectorWords[kSaveSectorWords];
    std::vector<SaveObject> objects;
    // LOGO
    bool logo;
    std::vector<uint8_t> logoBytes;
    // EXPL
    std::vector<std::array<int32_t, 6>> explosions; // start, expiry, instance, state, flags, end size
    std::vector<std::array<int32_t, 3>> smokes; // end time, instance, 0
    // STAR
    int32_t dustSpotlight;
    int16_t dustCount;
    int32_t dust[512][4]; // x, y, z, instance
    // INS, INS3
    int32_t instruments[kSaveInstrumentWords];
    int32_t hud[kSaveHudSlots][3];
};

// The size of a class's saved words, or -1 for a class outside 0..20.
int32_t SAV_ClassExtraWords(int32_t mainType);

void SAV_CaptureWorld(SaveWorld* state);
void SAV_WriteWorld(SaveWriter& out, const SaveWorld& state);
// Every count, class, subtype and id checked; unique object ids, no container cycles, at most five
// threats, at most 512 dust particles, a logo flag of 0 or 1, the cockpit's states in their ranges.
bool SAV_ParseWorld(SaveReader& in, SaveWorld* state);
// The cockpit's record and HUD element table from the cockpit state, the range check of their states,
// and the cockpit state from them: flight-start values first, then every saved word, the target, camera,
// lights and element instances by id, and the message and camera-display phases restarted now.
void SAV_CaptureInstruments(SaveWorld* state);
bool SAV_CheckInstruments(const SaveWorld& state);
void SAV_ApplyInstruments(const SaveWorld& state);
// Builds the objects into the object base (which holds none yet), relinks them into their containers,
// frees lasers left at the top level, and restores the galaxy, effects, dust and cockpit. False when memory
// ran out.
bool SAV_ApplyWorld(const SaveWorld& state);
