#pragma once
// The P_ library of registry slot 10: locations, leaving the program, saved games and their slots,
// engine flags, the settings file and two presentation calls.

#include <cstdint>

// P_ function indices.
enum PLibraryIndex : int32_t {
    PL_LOAD_LOCATION = 0,
    PL_LEAVE = 4,
    PL_CHECK_GAME = 5,
    PL_SAVE_SAVE_NAMES = 8,
    PL_LOAD_SAVE_NAMES = 9,
    PL_SET_ENGINE_FLAGS = 10,
    PL_CLEAR_ENGINE_FLAGS = 11,
    PL_GET_SYS_FLAGS = 12,
    PL_SAVE_CONFIG = 13,
    PL_LOAD = 14,
    PL_SAVE = 15,
    PL_PREPARE_INTERRUPTION = 16,
    PL_VIEW_RBM_FULLSCREEN = 17,
};

// Answers 1 to go on with the walk over the ready tasks, 0 to end it for this frame (after a location
// change).
int32_t P_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
