#pragma once
// The root record of the 3-D engine: the id tables through which scripts address instances, scenes,
// bodies, cuts and takes, the lists that own every scene, unattached record and body, the screen bitmap
// the engine draws into and the per-frame anchors of the renderer.

#include <cstdint>

#include "system/services.h"

struct RBM;
struct B3DScene;
struct B3DInstance;
struct B3DPart;
struct B3DDetailGroup;

struct B3DBase {
    ListHead bodies; // every loaded body, in load order (private copies too)
    IdTable* instances; // id -> instance, light or camera
    IdTable* scenes; // id -> scene
    IdTable* bodyTable; // body number plus one -> body
    ListHead sceneList; // every scene, in allocation order
    uint32_t engineFlags; // a word of the scripts; the engine gives its bits no meaning
    ListHead unattached; // records in no scene and under no parent
    ListHead renderNodes[2]; // the renderer's draw list and free list
    RBM* screenBitmap;
    int32_t halfScreenWidth; // pixels
    int32_t projectionScale; // pixels: 1.25 times the half width, rounded
    B3DScene* flareCheckScene; // made on first use
    B3DInstance* flareLights; // the per-frame list of lights whose flares are drawn
    Fixed detailScale;
    B3DInstance* flareProbe;
    IdTable* cuts; // cut number -> cut definition
    IdTable* takes; // take id -> take
    IdTable* textures; // owned by the texture slots
    int32_t textureFormats[2];
};

// One queued draw of one part of one instance; the renderer builds and sorts them each frame and keeps
// them for the next. Blocks of B3D_AllocMem.
struct RenderNode {
    ListNode node;
    B3DPart* part;
    B3DDetailGroup* group;
    B3DInstance* instance;
    int32_t depth; // 16.16 view distance
    int32_t clip; // 1: the part needs clipping
};

extern B3DBase* gB3DBase;

// The base with its tables, and the B3D_ library registered in its slot; null when there was no memory.
B3DBase* B3D_OpenBase();
void B3D_CloseBase();
// Frees every take, cut definition, render node, scene, instance and body of the location; the base,
// its tables, engine flags, detail scale and screen bitmap stay.
void B3D_FreeWorld();
void B3D_SetScreenBitmap(RBM* bitmap);
// The allocators of the engine's own records, of bodies and of cut definitions (and takes); blocks go
// back with SYS_FreeMem and their size.
void* B3D_AllocMem(uint32_t size, uint32_t flags);
void* B3D_AllocBodyMem(uint32_t size, uint32_t flags);
void* B3D_AllocCutMem(uint32_t size, uint32_t flags);
// The record of an id, or null (also without a base).
B3DInstance* B3D_FindInst(int32_t id);
B3DScene* B3D_FindScene(int32_t id);
