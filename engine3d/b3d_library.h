#pragma once
// The B3D_ and J3D_ script library of registry slot 16, and the lens-flare set-up that takes and the
// game use. Scripts name instances, lights and cameras by their ids in the instance table, scenes and
// takes by theirs, cuts by their file numbers.

#include <cstdint>

struct B3DInstance;
struct B3DScene;

// Function indices, in the order of the slot's name table.
enum B3DFunction : int32_t {
    B3DL_INST_ALLOC,
    B3DL_LIGHT_ALLOC,
    B3DL_INST_FREE,
    B3DL_INST_SET_BODY,
    B3DL_LIGHT_FREE,
    B3DL_CAMERA_ALLOC,
    B3DL_CAMERA_FREE,
    B3DL_SCENE_ALLOC,
    B3DL_SCENE_CLEAR,
    B3DL_SCENE_FREE,
    B3DL_SCENE_ENABLE,
    B3DL_SCENE_DISABLE,
    B3DL_INST_ADD_TO_SCENE,
    B3DL_INST_DELETE_FROM_SCENE,
    B3DL_LIGHT_ADD_TO_SCENE,
    B3DL_LIGHT_DELETE_FROM_SCENE,
    B3DL_CAMERA_ADD_TO_SCENE,
    B3DL_CAMERA_DELETE_FROM_SCENE,
    B3DL_INST_ADD_TO_INST,
    B3DL_SET_ENGINE_FLAGS,
    B3DL_CLEAR_ENGINE_FLAGS,
    B3DL_GET_ENGINE_FLAGS,
    B3DL_INST_SET_POS,
    B3DL_INST_SET_ROT,
    B3DL_LIGHT_SET_COLOR,
    B3DL_LIGHT_SET_RANGE,
    B3DL_LIGHT_SET_ATTENUATION,
    B3DL_SCENE_GET_CAMERA,
    B3DL_INST_SET_SIZE,
    B3DL_INST_SET_OVERRIDE_EFFECT,
    B3DL_INST_SET_INVIS,
    B3DL_INST_SET_SIZE_USED,
    B3DL_INST_GET_FLAGS,
    B3DL_INST_SET_FLAGS,
    B3DL_SCENE_SET_VIEW_PORT,
    B3DL_SCENE_SET_FOCUS,
    B3DL_FREE_ALL_BODIES,
    J3DL_JOB_START,
    J3DL_JOB_START_S,
    J3DL_JOB_STOP,
    J3DL_PATH_FIND,
    J3DL_TAKE_ALLOC,
    J3DL_TAKE_START,
    J3DL_TAKE_STOP,
    J3DL_TAKE_FREE,
    B3DL_FUNCTION_COUNT
};

// The bodies of the 13 lens flares of a light, in the order they are made.
inline constexpr int32_t kLensFlareBodies[] = {98, 224, 98, 96, 96, 94, 94, 94, 31, 132, 91, 90, 31};
constexpr int32_t kFlareProbeBody = 195;

// The dispatcher of the library: answers the caller once, at once or (job and take starts) when the job
// or take ends, and returns 1. A handle that names nothing answers 0, with a script error report where
// the function's row asks for one; an index past the table answers 0 without one. B3D_InstSetFlags sets
// every flag but the record's kind (camera, light) and its uploaded flag, which stay as they are.
int32_t B3D_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
// Gives the light its 13 lens-flare instances in the flare-check scene, chained to it (the last made
// first).
void B3D_AddLensFlare(B3DInstance* light);
// The flare-check scene, made with its camera and the flare probe on first use; null when it cannot be
// made.
B3DScene* B3D_EnsureFlareCheck();
// Frees every body and loads them again: the enabled scenes give back their device resources and
// viewports first and make them again afterwards, which loads the bodies their records show.
void B3D_FreeAllBodies();
