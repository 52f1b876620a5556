#include "engine3d/scene.h"

#include "engine3d/scene_slots.h"

SceneSlots* gSceneSlots = nullptr;

// First form: no scene is made yet, so there is none to free.
void B3D_SceneFree(B3DScene*) { }
void SA_FreeGalaxyScene(B3DScene*) { }
void SA_FreeDustScene(B3DScene*) { }
void B3D_StopInstanceSounds() { }
