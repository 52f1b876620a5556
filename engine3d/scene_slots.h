#pragma once
// The record of the scene pointers the flight and front-end views share, made by main; the 3-D engine,
// the world and the views read it.

struct B3DScene;
struct J3DTake;
struct J3DCut;

enum SceneSlotIndex {
    SCENE_SECTOR,
    SCENE_GALAXY,
    SCENE_DUST,
    SCENE_COCKPIT,
    SCENE_CUT,
    SCENE_CUT2,
    SCENE_COMP,
    SCENE_COMP2,
    kSceneSlotScenes
};

struct SceneSlots {
    B3DScene* scenes[kSceneSlotScenes];
    J3DTake* take; // the current camera take
    J3DCut* cutDefinition; // the cut definition of the current take
};

extern SceneSlots* gSceneSlots;
