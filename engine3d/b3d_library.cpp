#include "engine3d/b3d_library.h"

#include "engine3d/b3d_base.h"
#include "engine3d/bodies.h"
#include "engine3d/collision.h"
#include "engine3d/instances.h"
#include "engine3d/scene.h"
#include "script/services.h"

// First form: answers each of the 45 functions as its row in the library's table says, looking every
// handle up first; until they are built, every function answers 0 with a script error.
int32_t B3D_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t, int32_t, int32_t*)
{
    return SE_AnswerError(callerSlot, callerHandle);
}

B3DScene* B3D_EnsureFlareCheck()
{
    B3DBase* base = gB3DBase;
    if (!base)
        return nullptr;
    if (!base->flareCheckScene) {
        B3DScene* scene = B3D_SceneAlloc();
        if (!scene)
            return nullptr;
        B3DInstance* camera = B3D_CameraAlloc();
        if (!camera) {
            B3D_SceneFree(scene);
            return nullptr;
        }
        B3D_InstSetName(camera, "Lensflare Camera");
        B3D_CameraAddToScene(camera, scene);
        B3D_InstSetPos(camera, 0, 0, 0);
        B3D_InstSetRot(camera, 0, 0, 0);
        base->flareCheckScene = scene;
        // A probe left from a flare-check scene that was freed on its own is replaced, not kept.
        B3D_InstFree(base->flareProbe);
        base->flareProbe = B3D_InstAlloc();
        if (B3DInstance* probe = base->flareProbe) {
            B3D_InstSetBody(probe, kFlareProbeBody);
            B3D_InstSetName(probe, "LENSFLARECHECK");
            B3D_BuildCollisionModel(probe, 0);
        }
    }
    if (base->flareProbe && B3D_FindLoadedBody(kFlareProbeBody))
        B3D_BuildCollisionModel(base->flareProbe, 0);
    return base->flareCheckScene;
}

void B3D_AddLensFlare(B3DInstance* light)
{
    if (!light)
        return;
    B3DScene* scene = B3D_EnsureFlareCheck();
    for (int32_t body : kLensFlareBodies) {
        B3DInstance* flare = B3D_InstAlloc();
        if (!flare)
            continue;
        B3D_InstSetBody(flare, body);
        B3D_InstSetRot(flare, 0, 0, 0);
        B3D_InstAddToScene(flare, scene);
        B3D_InstSetName(flare, "Lensflare Body");
        flare->chainLink = light->attachedChain;
        light->attachedChain = flare;
    }
}
