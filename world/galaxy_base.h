#pragma once
// The galaxy base: the sector grid, gates and the route cache.

#include <cstdint>

struct GalaxyBase {
    int32_t answerFlag;
    int32_t answerValue;
    int32_t worldBuilt;
    int32_t worldInitialised;
    int32_t buildStaticDataAnswer;
    int32_t init2Answer;
};

extern GalaxyBase* gGalaxyBase;

GalaxyBase* GS_OpenGalaxyBase();
void GS_CloseGalaxyBase();
int32_t GS_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
void GS_ScriptAnswer(int32_t handle, int32_t value);
// "Stop" of the notification script object, before anything of a flight is freed.
void GS_StopWorld();
// Ends the world scripts: "Exit" when the world was initialised, "Destroy" when it was built, and always
// "DestroyStaticData".
void GS_DestroyWorld();
