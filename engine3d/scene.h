#pragma once
// Scenes: sets of instance trees drawn through one camera into one rectangle of the screen, and the links
// that put records into scenes, under parents and behind a scene's camera. An enabled scene has its
// viewport on the device and its records hold their device resources; disabling releases both.

#include <cstdint>

#include "platform/d3d/d3d.h"
#include "system/services.h"

struct B3DInstance;
struct B3DScene;

// Scene flags.
constexpr uint32_t B3DSF_ENABLED = 0x1;
constexpr uint32_t B3DSF_CUSTOM = 0x2; // drawn by its own routine; no viewport, no uploads
constexpr uint32_t B3DSF_ZBUFFER = 0x4;
constexpr uint32_t B3DSF_SOUND = 0x8; // positional sound; the listener follows its camera
constexpr uint32_t B3DSF_CLEAR_TARGET = 0x10;
constexpr uint32_t B3DSF_CLEAR_DEPTH = 0x20;
constexpr uint32_t B3DSF_DUST = 0x40; // neither its instances nor its render nodes are sorted

// The rectangle's edges, in the order the scene keeps them.
enum SceneEdge { EDGE_UPPER, EDGE_LOWER, EDGE_LEFT, EDGE_RIGHT };

using B3DSceneRoutine = void (*)(B3DScene* scene);

struct B3DScene {
    ListNode node; // in the scene list of the 3-D base
    ListHead instances; // the top-level records, in the order they were added
    int32_t id;
    uint32_t flags;
    B3DInstance* camera; // the viewpoint, or none
    union {
        D3DViewport* viewport; // while enabled
        B3DSceneRoutine render; // a custom scene's routine
    };
    Fixed rectangle[4]; // 16.16 fractions of the screen, by SceneEdge
    int32_t focus; // field of view, 16-bit angle units
    float deviceScale; // device units per 16.16 world number
};

inline B3DScene* B3D_SceneOf(ListNode* node)
{
    return reinterpret_cast<B3DScene*>(node);
}

// The scene's viewport, or none (also for a custom scene, whose field holds its routine).
inline D3DViewport* R3D_SceneViewport(const B3DScene* scene)
{
    return scene && !(scene->flags & B3DSF_CUSTOM) ? scene->viewport : nullptr;
}

// A new disabled scene without camera at the tail of the scene list, or null.
B3DScene* B3D_SceneAlloc();
// Frees the scene with every record in it and its camera.
void B3D_SceneFree(B3DScene* scene);
void B3D_SceneEnable(B3DScene* scene);
void B3D_SceneDisable(B3DScene* scene);
// Takes every record out of the scene into the unattached list and unlinks its camera; frees nothing.
void B3D_SceneClear(B3DScene* scene);
// The scene's viewport on the device from its rectangle on the screen bitmap: 1, or 0 when the device
// refused a step.
int32_t R3D_CreateViewport(B3DScene* scene);
// Deletes and releases the scene's viewport when it has one; answers 1.
int32_t R3D_ReleaseViewport(B3DScene* scene);
// Makes the viewport of every enabled scene that is not custom again and uploads all its trees.
void B3D_RestoreScenes();
// Calls `clear` for every scene of the 3-D base's scene list that has a viewport (never a custom one,
// whose field holds its drawing routine), in list order, with the scene's flags, its rectangle as 16.16
// fractions (left, top, right, bottom) and whether the 3-D device has a z-buffer.
void B3D_ForEachSceneViewport(
    void (*clear)(D3DViewport* viewport, uint32_t sceneFlags, const int32_t fraction[4], bool zbuffer));

// Puts a record (with its tree) into a scene as a top-level record, out of any scene or parent it had.
// A camera is not put into instance lists.
void B3D_InstAddToScene(B3DInstance* record, B3DScene* scene);
// Takes a record and its descendants out of the scene when it is in it; a top-level record goes to the
// unattached list, a child stays under its parent.
void B3D_InstDeleteFromScene(B3DInstance* record, B3DScene* scene);
// Makes a record the last child of a parent. Refused (nothing happens) for a camera, for a camera as the
// parent, and for a parent in the record's own tree.
void B3D_InstAddToInst(B3DInstance* record, B3DInstance* parent);
// The parent's scene for the record and its whole subtree.
void B3D_PropagateScene(B3DInstance* record);
// Makes the camera the scene's viewpoint, taking it from a scene it was the camera of.
void B3D_CameraAddToScene(B3DInstance* camera, B3DScene* scene);
// Unlinks the camera from the scene when they are linked; a record that is no camera is left alone.
void B3D_CameraDeleteFromScene(B3DInstance* camera, B3DScene* scene);

// The galaxy scene with its camera "Galaxy Camera", and the dust scene with "Dust Camera", the dust
// spotlight and the particles of the dust count; null when one of them cannot be made.
B3DScene* B3D_AllocGalaxyScene();
B3DScene* B3D_AllocDustScene();
// Free them with everything in them; the galaxy scene's take goes first.
void SA_FreeGalaxyScene(B3DScene* scene);
void SA_FreeDustScene(B3DScene* scene);
// Stops the positional sound of every instance in the enabled sound scenes (the exit does this first).
void B3D_StopInstanceSounds();
// Releases the device resources of every instance tree of the scene.
void B3D_ReleaseSceneInstances(B3DScene* scene);
// For each record of the scene's own instance list whose positional sound plays (B3DF_SOUND_PLAYING) with a
// sound number other than 0 on a channel of 0 or more: `stop` is called with the number and the channel,
// and when it answers true the record's channel becomes -1 and it loses the playing flag.
void B3D_DetachSceneSounds(B3DScene* scene, bool (*stop)(int32_t sound, int32_t channel));
