#pragma once
// The root record of the 3-D engine.

#include <cstdint>

#include "system/services.h"

struct RBM;
struct B3DScene;
struct B3DInstance;

struct B3DBase {
    ListHead bodies;
    IdTable* instances;
    IdTable* scenes;
    IdTable* bodyTable; // body number plus one -> body
    ListHead sceneList;
    uint32_t engineFlags;
    ListHead unattached;
    ListHead renderNodes[2];
    RBM* screenBitmap;
    int32_t halfScreenWidth;
    int32_t projectionScale;
    B3DScene* flareCheckScene;
    B3DInstance* flareLights;
    Fixed detailScale;
    B3DInstance* flareProbe;
    IdTable* cuts;
    IdTable* takes;
    IdTable* textures;
    int32_t textureFormats[2];
};

extern B3DBase* gB3DBase;

B3DBase* B3D_OpenBase();
void B3D_CloseBase();
// Frees every take, cut definition, render node, scene, instance and body of the location; the base,
// its tables, engine flags and screen bitmap stay.
void B3D_FreeWorld();
void B3D_SetScreenBitmap(RBM* bitmap);
int32_t B3D_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
