/*
 * Plays cuts as takes: J3D_TakeStart makes an actor for each light and body row and starts a
 * keyframe job on it, J3D_RunJobs steps the jobs once a frame, and J3D_TakeStop answers the
 * waiting script when they have ended. A non-null cut pointer is what marks a take as running, and
 * most functions test it first. Stopping leaves the actors in the scene; they are freed by the
 * next start or by J3D_TakeFree. The forget and release functions clear pointers to records,
 * scenes and cuts that are about to be freed.
 */
#include "engine3d/takes.h"

#include "engine3d/b3d_base.h"
#include "engine3d/b3d_library.h"
#include "engine3d/cut_files.h"
#include "engine3d/instances.h"
#include "engine3d/jobs.h"
#include "engine3d/scene.h"
#include "engine3d/scene_slots.h"
#include "script/services.h"
#include "system/services.h"

namespace {
// SYS_FreeMem is given the size of the block, so allocation and release both take it from here; 3
// rows with 4-byte pointers make 12 bytes.
uint32_t actor_bytes(int32_t count)
{
    return static_cast<uint32_t>(count) * static_cast<uint32_t>(sizeof(B3DInstance*));
}

// Calls f on every take of the take table. The following key is fetched first, so that f may free the
// take it is given.
template<typename F> void each_take(F f)
{
    if (!gB3DBase)
        return;
    IdTable* table = gB3DBase->takes;
    // Key 0 both starts the walk and ends it, so it cannot be the key of a take.
    for (int32_t key = SYS_IdTableNextKey(table, 0); key;) {
        const int32_t next = SYS_IdTableNextKey(table, key);
        if (auto* take = SYS_IdTableFindRecord<J3DTake>(table, key))
            f(take);
        key = next;
    }
}

// A null record counts as not running, so rows without an actor and a missing camera do not hold a
// take open.
bool job_runs(const B3DInstance* record)
{
    return record && (record->job.flags & J3DJ_RUNNING) && !(record->job.flags & J3DJ_ENDED);
}

void free_actor_array(J3DTake* take)
{
    if (take->actors)
        SYS_FreeMem(take->actors, actor_bytes(take->actorCount));
    take->actors = nullptr;
    // The count goes to 0 together with the pointer, so loops over the actors do not index a freed
    // array.
    take->actorCount = 0;
}

// Takes the actors out of the take's scene and frees them, with the array.
void free_actors(J3DTake* take)
{
    for (int32_t i = 0; i < take->actorCount; ++i) {
        B3DInstance* actor = take->actors[i];
        if (!actor)
            continue;
        // The entry is cleared before the actor is freed, so the take does not name a freed record
        // at any moment.
        take->actors[i] = nullptr;
        // The take's scene is null once that scene has been freed, and an actor may have left it
        // since; in both cases only the free is left to do.
        if (take->scene && actor->scene == take->scene)
            B3D_InstDeleteFromScene(actor, take->scene);
        B3D_InstFree(actor);
    }
    free_actor_array(take);
}

// The light of a light row, in the scene; null when it cannot be made.
B3DInstance* make_light_actor(int32_t rowId, B3DScene* scene)
{
    B3DInstance* light = B3D_LightAlloc();
    if (!light)
        return nullptr;
    B3D_InstSetName(light, "Cutscene Light");
    const J3DLightCode code = J3D_DecodeLightCode(rowId);
    // Range, attenuation and rotation are set here for a spot only; any other light keeps what
    // B3D_LightAlloc gave it.
    if (code.spot) {
        light->flags |= B3DF_SPOT;
        for (int i = 0; i < 3; ++i)
            light->lightAttenuation[i] = kCutSpotAttenuation[i];
        light->lightRange = kCutSpotRange;
        B3D_InstSetRot(light, 0, 0, 0);
    }
    B3D_LightSetColor(light, code.red, code.green, code.blue);
    B3D_InstAddToScene(light, scene);
    if (code.flares)
        B3D_AddLensFlare(light);
    return light;
}

// The instance of a body row, in the scene; it stays without a body when the body cannot be had.
B3DInstance* make_body_actor(int32_t body, B3DScene* scene)
{
    B3DInstance* actor = B3D_InstAlloc();
    if (!actor)
        return nullptr;
    B3D_InstSetBody(actor, body);
    B3D_InstAddToScene(actor, scene);
    return actor;
}
} // namespace

J3DTake* J3D_TakeAlloc()
{
    if (!gB3DBase)
        return nullptr;
    auto* take = static_cast<J3DTake*>(B3D_AllocCutMem(sizeof(J3DTake), MEMF_CLEAR));
    if (!take)
        return nullptr;
    // The cleared block has a null cut, so a new take counts as not running.
    take->id = SYS_IdTableNewId(gB3DBase->takes, reinterpret_cast<intptr_t>(take));
    if (!take->id) {
        SYS_FreeMem(take, sizeof(J3DTake));
        return nullptr;
    }
    return take;
}

J3DTake* J3D_FindTake(int32_t id)
{
    return gB3DBase ? SYS_IdTableFindRecord<J3DTake>(gB3DBase->takes, id) : nullptr;
}

void J3D_TakeStart(int32_t callerSlot, int32_t callerHandle, J3DTake* take, J3DCut* cut, B3DScene* scene,
    B3DInstance* camera)
{
    if (!take) {
        SE_ReplyToCaller(callerSlot, callerHandle, 0);
        return;
    }
    // The earlier caller gets its answer of 1 before the new start can fail or succeed.
    if (take->cut)
        J3D_TakeStop(take);
    // Actors of an earlier start would otherwise stay in their scene with nothing that frees them.
    free_actors(take);
    take->camera = nullptr;
    // A positive row count without a row array is refused too, since the loop below reads
    // cut->rows.
    if (!cut || !scene || (cut->rowCount > 0 && !cut->rows)) {
        SE_ReplyToCaller(callerSlot, callerHandle, 0);
        return;
    }
    // A cut without rows makes no actors; the take ends at the next frame step.
    const int32_t rows = cut->rowCount > 0 ? cut->rowCount : 0;
    B3DInstance** actors = nullptr;
    // The cleared array leaves a null entry for the camera row and for each actor that cannot be
    // made.
    if (rows > 0 && !(actors = static_cast<B3DInstance**>(B3D_AllocCutMem(actor_bytes(rows), MEMF_CLEAR)))) {
        SE_ReplyToCaller(callerSlot, callerHandle, 0);
        return;
    }
    // The take is filled in only after the last check that can fail, so a refused start leaves its
    // cut null and the take not running.
    take->cut = cut;
    take->scene = scene;
    take->waitingSlot = callerSlot;
    take->waitingHandle = callerHandle;
    take->actorCount = rows;
    take->actors = actors;
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t rowId = cut->rows[i].rowId32;
        // Row -1 goes to the camera, row 1500 makes a light, and row 42 makes an instance that
        // shows body 42.
        switch (J3D_RowActor(rowId)) {
        case J3DRA_CAMERA: {
            B3DInstance* runner = camera ? camera : scene->camera;
            if (!runner)
                break; // no camera to run the row on
            J3D_JobStart(runner, cut, i);
            // Kept apart from the actors because the camera is borrowed: J3D_TakeStop ends its
            // job, but free_actors does not free it.
            take->camera = runner;
            break;
        }
        case J3DRA_LIGHT:
            // Actor and row share the index i. An actor that cannot be made is passed over and the
            // other rows still play.
            if ((actors[i] = make_light_actor(rowId, scene)))
                J3D_JobStart(actors[i], cut, i);
            break;
        case J3DRA_BODY:
            if ((actors[i] = make_body_actor(rowId, scene)))
                J3D_JobStart(actors[i], cut, i);
            break;
        }
    }
}

int32_t J3D_TakeStop(J3DTake* take)
{
    if (!take || !take->cut)
        return 0;
    // Null entries, such as that of the camera row, are handed on as they are, so J3D_JobStop has
    // to accept null.
    for (int32_t i = 0; i < take->actorCount; ++i)
        J3D_JobStop(take->actors[i]);
    J3D_JobStop(take->camera);
    // Cleared before the reply, so a stop of this take during the answer finds it not running and
    // returns 0.
    take->cut = nullptr;
    const int32_t slot = take->waitingSlot;
    const int32_t handle = take->waitingHandle;
    // The caller is answered once: a later stop of the same take answers nobody.
    take->waitingSlot = 0;
    take->waitingHandle = 0;
    SE_ReplyToCaller(slot, handle, 1);
    return 1;
}

void J3D_CheckTakeDone(J3DTake* take)
{
    if (!take || !take->cut)
        return;
    if (job_runs(take->camera))
        return;
    for (int32_t i = 0; i < take->actorCount; ++i)
        if (job_runs(take->actors[i]))
            return;
    J3D_TakeStop(take);
}

void J3D_TakeFree(J3DTake* take)
{
    if (!take || !gB3DBase)
        return;
    // The stop needs the actor array to end the jobs, so it comes before the actors are freed.
    if (take->cut)
        J3D_TakeStop(take);
    free_actors(take);
    // The entry is removed only when the id still leads to this very take, so another take's entry
    // is not lost.
    if (J3D_FindTake(take->id) == take)
        SYS_IdTableRemove(gB3DBase->takes, take->id);
    if (gSceneSlots && gSceneSlots->take == take)
        gSceneSlots->take = nullptr;
    SYS_FreeMem(take, sizeof(J3DTake));
}

void J3D_FreeCurrentTake()
{
    if (!gSceneSlots)
        return;
    J3DTake* take = gSceneSlots->take;
    // The slot is emptied before the free, so nothing can reach the take through it while it is
    // being taken apart.
    gSceneSlots->take = nullptr;
    J3D_TakeFree(take);
}

int32_t SA_SetGalaxy(B3DScene* scene, int32_t cutNumber)
{
    // Only the low 16 bits count: 65537 plays cut 1, and 65536 becomes 0 and clears the slots.
    const auto number = static_cast<int16_t>(cutNumber);
    if (number == 0) {
        // The former take is not freed here; it stays in the take table until the world goes.
        if (gSceneSlots) {
            gSceneSlots->take = nullptr;
            gSceneSlots->cutDefinition = nullptr;
        }
        return 0;
    }
    // The old take goes before the new cut is loaded, so a cut that cannot be loaded leaves no
    // take playing.
    J3D_FreeCurrentTake();
    J3DCut* cut = J3D_LoadCut(number);
    if (gSceneSlots)
        gSceneSlots->cutDefinition = cut;
    if (!cut) {
        if (gSceneSlots)
            gSceneSlots->take = nullptr;
        return 0;
    }
    J3DTake* take = J3D_TakeAlloc();
    if (gSceneSlots)
        gSceneSlots->take = take;
    // The slot and handle of 0, 0 mean that no script waits for this take to end.
    if (take)
        J3D_TakeStart(0, 0, take, cut, scene, scene ? scene->camera : nullptr);
    return 1;
}

void J3D_RunJobs()
{
    // The step comes before the check, so a take whose last job ends in this frame is also stopped
    // in this frame.
    J3D_StepAllJobs();
    each_take([](J3DTake* take) { J3D_CheckTakeDone(take); });
}

void J3D_ForgetInstance(B3DInstance* record)
{
    each_take([record](J3DTake* take) {
        for (int32_t i = 0; i < take->actorCount; ++i)
            if (take->actors[i] == record)
                take->actors[i] = nullptr;
        if (take->camera == record)
            take->camera = nullptr;
    });
}

// A running take goes on after this, since its jobs are held by the actors and the camera;
// finish_free calls it just before the scene's memory is released.
void J3D_ForgetScene(B3DScene* scene)
{
    each_take([scene](J3DTake* take) {
        if (take->scene == scene)
            take->scene = nullptr;
    });
}

void J3D_ReleaseCut(J3DCut* cut)
{
    if (!cut)
        return;
    // Takes are stopped first, while their cut pointers can still be compared; the call after the
    // loop then ends jobs on the cut that belong to no take.
    each_take([cut](J3DTake* take) {
        if (take->cut == cut)
            J3D_TakeStop(take);
    });
    J3D_EndJobsOnCut(cut);
    if (gSceneSlots && gSceneSlots->cutDefinition == cut)
        gSceneSlots->cutDefinition = nullptr;
    J3D_FreeCut(cut);
}

void J3D_ReleaseAllCuts()
{
    // A take that is not running returns at once from J3D_TakeStop, so no caller is answered
    // twice.
    each_take([](J3DTake* take) { J3D_TakeStop(take); });
    J3D_EndAllCutJobs();
    if (gSceneSlots)
        gSceneSlots->cutDefinition = nullptr;
    J3D_FreeAllCuts();
}

void J3D_FreeAllTakes()
{
    each_take([](J3DTake* take) {
        J3D_TakeStop(take);
        // Removing the entry during the walk is allowed because each_take has already fetched the
        // following key.
        SYS_IdTableRemove(gB3DBase->takes, take->id);
        free_actor_array(take);
        SYS_FreeMem(take, sizeof(J3DTake));
    });
}
