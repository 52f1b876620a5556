/*
 * Carries out the engine calls that scripts make by number. B3D_Dispatch packs the caller, the
 * argument count and the arguments into a Call, and answer_call picks the case, turns ids into
 * records and scenes, and runs the engine function. Most cases reply at once; start_job and
 * start_take can leave the caller waiting until the job or take ends. The functions at the end
 * free the loaded bodies under the living scenes, and build the lens flares of a light together
 * with the scene they are placed in.
 */
#include "engine3d/b3d_library.h"

#include "engine3d/b3d_base.h"
#include "engine3d/bodies.h"
#include "engine3d/collision.h"
#include "engine3d/cut_files.h"
#include "engine3d/instance_tree.h"
#include "engine3d/instances.h"
#include "engine3d/jobs.h"
#include "engine3d/scene.h"
#include "engine3d/takes.h"
#include "script/services.h"

// Only the counts are compared, so two names in swapped places would pass: the order of the index
// constants and of the names has to be kept in step by hand.
static_assert(B3DL_FUNCTION_COUNT == SE_NameCount(kB3DNames), "one case for every name of the table");

namespace {
// What a record is and whether the device holds its resources: the script's flags word leaves these as
// they are, since the lists, the scene links and the device resources follow them.
constexpr uint32_t kRecordKindFlags = B3DF_CAMERA | B3DF_LIGHT | B3DF_UPLOADED;

// Scripts get 0 for no record, for example when an allocation failed.
int32_t id_of(const B3DInstance* record)
{
    return record ? record->id : 0;
}

// Answers the caller of one library call: at once, or by leaving the answer to the end of a job or
// take.
struct Call {
    // Slot and handle together name the script task that waits for the answer.
    int32_t slot;
    int32_t handle;
    int32_t count;
    const int32_t* args;

    // Arguments are numbered from 1. An id that names nothing, or a call without an open base,
    // gives a null record or scene, which the cases test for where they need one.
    int32_t argument(int32_t k) const { return SE_Arg(args, k); }
    B3DInstance* record(int32_t k) const { return B3D_FindInst(argument(k)); }
    B3DScene* scene(int32_t k) const { return B3D_FindScene(argument(k)); }
    // The script's answer travels through SE_ReplyToCaller; the 1 goes back to whoever called
    // B3D_Dispatch, whatever the value was.
    int32_t reply(int32_t value) const
    {
        SE_ReplyToCaller(slot, handle, value);
        return 1;
    }
    // A handle that names nothing where the function's row asks for a report.
    int32_t report() const { return SE_AnswerError(slot, handle); }
};

// J3D_JobStart and J3D_JobStartS: the row found by its 32-bit or 16-bit id, searched from the last row.
int32_t start_job(const Call& call, bool shortId)
{
    // A missing record, cut or row answers 0 before the record's current job is touched, so a
    // failed start leaves that job running.
    B3DInstance* record = call.record(1);
    if (!record)
        return call.reply(0);
    J3DCut* cut = J3D_LoadCut(call.argument(2));
    if (!cut)
        return call.reply(0);
    // The short form keeps just the low 16 bits of the argument, as a signed number: 40000 is
    // searched for as -25536.
    const int32_t row = shortId ? J3D_FindRowS(cut, static_cast<int16_t>(call.argument(3)))
                                : J3D_FindRow(cut, call.argument(3));
    if (row < 0)
        return call.reply(0);
    // The job state lies inside the record, so this refers to the same state that J3D_JobStart
    // changes below.
    J3DJobState& job = record->job;
    if (job.flags & J3DJ_WAITING) {
        // A task already waits for this record's job; the new start ends that job, so its task is
        // answered now rather than never.
        job.flags &= ~J3DJ_WAITING;
        SE_ReplyToCaller(job.waitingSlot, job.waitingHandle, 1);
    }
    J3D_JobStart(record, cut, row);
    // The job can be over as soon as it was started. The caller is then answered here, since
    // storing it would make it wait for an end that has already passed.
    if (job.flags & J3DJ_ENDED)
        return call.reply(1);
    // No reply is sent on this path. The caller is stored with the job and the flag marks the two
    // fields as valid, which is what the next start on this record looks at.
    job.waitingSlot = call.slot;
    job.waitingHandle = call.handle;
    job.flags |= J3DJ_WAITING;
    return 1;
}

int32_t start_take(const Call& call)
{
    // The camera is the scene's with three arguments and the fourth with four; other counts are no take.
    if (call.count != 3 && call.count != 4)
        return call.reply(0);
    // The cut is loaded only when the take exists. A wrong argument count answers 0, while an id
    // that names nothing is reported.
    J3DTake* take = J3D_FindTake(call.argument(1));
    J3DCut* cut = take ? J3D_LoadCut(call.argument(2)) : nullptr;
    B3DScene* scene = call.scene(3);
    B3DInstance* camera = call.count == 4 ? call.record(4) : nullptr;
    if (!take || !cut || !scene || (call.count == 4 && !camera))
        return call.report();
    // The take receives the caller's slot and handle, so the answer is left to it. With three
    // arguments the camera passed on is null.
    J3D_TakeStart(call.slot, call.handle, take, cut, scene, camera);
    return 1;
}

int32_t answer_call(const Call& call, int32_t index)
{
    // Null when the engine is not open. The engine flag cases test it themselves; the others go
    // through lookups that find nothing without a base.
    B3DBase* base = gB3DBase;
    switch (index) {
    case B3DL_INST_ALLOC:
        return call.reply(id_of(B3D_InstAlloc()));
    case B3DL_LIGHT_ALLOC:
        return call.reply(id_of(B3D_LightAlloc()));
    case B3DL_CAMERA_ALLOC:
        return call.reply(id_of(B3D_CameraAlloc()));
    // Instances, lights and cameras share one id table, so one lookup and one free function serve
    // all three.
    case B3DL_INST_FREE:
    case B3DL_LIGHT_FREE:
    case B3DL_CAMERA_FREE: {
        B3DInstance* record = call.record(1);
        if (!record)
            return call.report();
        B3D_InstFree(record);
        return call.reply(0);
    }
    case B3DL_INST_SET_BODY: {
        B3DInstance* record = call.record(1);
        if (!record)
            return call.report();
        B3D_InstSetBody(record, call.argument(2));
        return call.reply(0);
    }
    case B3DL_SCENE_ALLOC: {
        B3DScene* scene = B3D_SceneAlloc();
        return call.reply(scene ? scene->id : 0);
    }
    // The scene cases answer 0 whether or not the id named a scene; a script cannot tell the two
    // apart and gets no report.
    case B3DL_SCENE_CLEAR:
        B3D_SceneClear(call.scene(1));
        return call.reply(0);
    case B3DL_SCENE_FREE:
        B3D_SceneFree(call.scene(1));
        return call.reply(0);
    case B3DL_SCENE_ENABLE:
        B3D_SceneEnable(call.scene(1));
        return call.reply(0);
    case B3DL_SCENE_DISABLE:
        B3D_SceneDisable(call.scene(1));
        return call.reply(0);
    case B3DL_INST_ADD_TO_SCENE:
    case B3DL_LIGHT_ADD_TO_SCENE:
    case B3DL_INST_DELETE_FROM_SCENE:
    case B3DL_LIGHT_DELETE_FROM_SCENE:
    case B3DL_CAMERA_ADD_TO_SCENE:
    case B3DL_CAMERA_DELETE_FROM_SCENE: {
        // Both ids must be good before anything is linked or unlinked, so a bad scene id leaves
        // the record where it was.
        B3DInstance* record = call.record(1);
        B3DScene* scene = call.scene(2);
        if (!record || !scene)
            return call.report();
        if (index == B3DL_INST_ADD_TO_SCENE || index == B3DL_LIGHT_ADD_TO_SCENE)
            B3D_InstAddToScene(record, scene);
        else if (index == B3DL_INST_DELETE_FROM_SCENE || index == B3DL_LIGHT_DELETE_FROM_SCENE)
            B3D_InstDeleteFromScene(record, scene);
        else if (index == B3DL_CAMERA_ADD_TO_SCENE)
            B3D_CameraAddToScene(record, scene);
        else
            B3D_CameraDeleteFromScene(record, scene);
        return call.reply(0);
    }
    case B3DL_INST_ADD_TO_INST: {
        B3DInstance* record = call.record(1);
        B3DInstance* parent = call.record(2);
        if (!record || !parent)
            return call.report();
        // A parent inside the record's own tree, and cameras, are refused there.
        B3D_InstAddToInst(record, parent);
        return call.reply(0);
    }
    case B3DL_SET_ENGINE_FLAGS:
        if (!base)
            return call.reply(0);
        base->engineFlags |= static_cast<uint32_t>(call.argument(1));
        // Only the low 16 bits come back, sign-extended, as they always have.
        return call.reply(static_cast<int16_t>(static_cast<uint16_t>(base->engineFlags)));
    case B3DL_CLEAR_ENGINE_FLAGS:
        if (!base)
            return call.reply(0);
        // The whole word comes back here, unlike in the set call. Clearing bit 0 of 0x18001
        // answers 0x18000, which is 98304; a set call that ends with the same word answers -32768.
        base->engineFlags &= ~static_cast<uint32_t>(call.argument(1));
        return call.reply(static_cast<int32_t>(base->engineFlags));
    case B3DL_GET_ENGINE_FLAGS:
        return call.reply(base ? static_cast<int32_t>(base->engineFlags) : 0);
    case B3DL_INST_SET_POS:
    case B3DL_INST_SET_ROT:
    case B3DL_LIGHT_SET_COLOR:
    case B3DL_LIGHT_SET_RANGE:
    case B3DL_INST_SET_SIZE:
    case B3DL_INST_SET_SIZE_USED: {
        B3DInstance* record = call.record(1);
        if (!record)
            return call.report();
        // Colour parts are cut to 16 bits: -1 becomes 65535 and 0x10000 becomes 0. The other
        // values are passed on as they come.
        if (index == B3DL_INST_SET_POS)
            B3D_InstSetPos(record, call.argument(2), call.argument(3), call.argument(4));
        else if (index == B3DL_INST_SET_ROT)
            B3D_InstSetRot(record, call.argument(2), call.argument(3), call.argument(4));
        else if (index == B3DL_LIGHT_SET_COLOR)
            B3D_LightSetColor(
                record, call.argument(2) & 0xffff, call.argument(3) & 0xffff, call.argument(4) & 0xffff);
        else if (index == B3DL_LIGHT_SET_RANGE)
            record->lightRange = call.argument(2);
        else if (index == B3DL_INST_SET_SIZE)
            B3D_InstSetSize(record, call.argument(2));
        else
            B3D_SetInstFixedLod(record, call.argument(2));
        return call.reply(0);
    }
    case B3DL_LIGHT_SET_ATTENUATION:
        // Arguments 2, 3 and 4 fill the three factors. An unknown light is passed over without a
        // report, unlike in the colour and range calls.
        if (B3DInstance* record = call.record(1))
            for (int k = 0; k < 3; ++k)
                record->lightAttenuation[k] = call.argument(2 + k);
        return call.reply(0);
    case B3DL_SCENE_GET_CAMERA: {
        B3DScene* scene = call.scene(1);
        // 0 stands both for an unknown scene and for a scene that has no camera.
        return call.reply(scene ? id_of(scene->camera) : 0);
    }
    case B3DL_INST_SET_OVERRIDE_EFFECT: {
        B3DInstance* record = call.record(1);
        return call.reply(record ? B3D_InstSetOverrideEffect(record, call.argument(2)) : 0);
    }
    case B3DL_INST_SET_INVIS:
        B3D_SetInstTreeInvis(call.record(1), call.argument(2));
        return call.reply(0);
    case B3DL_INST_GET_FLAGS: {
        B3DInstance* record = call.record(1);
        return call.reply(record ? static_cast<int32_t>(record->flags) : 0);
    }
    case B3DL_INST_SET_FLAGS:
        // The script's word replaces the flags except for the kept bits, which come from the
        // record: passing 0 to a light leaves it a light, and passing B3DF_CAMERA does not turn an
        // instance into a camera.
        if (B3DInstance* record = call.record(1))
            record->flags = (static_cast<uint32_t>(call.argument(2)) & ~kRecordKindFlags)
                | (record->flags & kRecordKindFlags);
        return call.reply(0);
    case B3DL_SCENE_SET_VIEW_PORT:
        // The script gives left, right, upper, lower, so the two horizontal edges come first. The
        // values are stored without a check of their order.
        if (B3DScene* scene = call.scene(1)) {
            scene->rectangle[EDGE_LEFT] = call.argument(2);
            scene->rectangle[EDGE_RIGHT] = call.argument(3);
            scene->rectangle[EDGE_UPPER] = call.argument(4);
            scene->rectangle[EDGE_LOWER] = call.argument(5);
        }
        return call.reply(0);
    case B3DL_SCENE_SET_FOCUS:
        // The answer is 1 when the scene exists, so here a script can tell success from an unknown
        // id.
        if (B3DScene* scene = call.scene(1)) {
            scene->focus = call.argument(2);
            return call.reply(1);
        }
        return call.reply(0);
    case B3DL_FREE_ALL_BODIES:
        B3D_FreeAllBodies();
        return call.reply(0);
    case J3DL_JOB_START:
        return start_job(call, false);
    case J3DL_JOB_START_S:
        return start_job(call, true);
    case J3DL_JOB_STOP:
        J3D_JobStop(call.record(1));
        return call.reply(0);
    case J3DL_PATH_FIND: {
        J3DCut* cut = J3D_LoadCut(call.argument(1));
        // Row 0 is a valid row, hence the test for 0 or more. The search uses the full 32-bit id,
        // as J3DL_JOB_START does.
        return call.reply(cut && J3D_FindRow(cut, call.argument(2)) >= 0 ? 1 : 0);
    }
    case J3DL_TAKE_ALLOC: {
        J3DTake* take = J3D_TakeAlloc();
        return call.reply(take ? take->id : 0);
    }
    case J3DL_TAKE_START:
        return start_take(call);
    case J3DL_TAKE_STOP:
        J3D_TakeStop(J3D_FindTake(call.argument(1)));
        return call.reply(0);
    case J3DL_TAKE_FREE:
        J3D_TakeFree(J3D_FindTake(call.argument(1)));
        return call.reply(0);
    default:
        // Past the table: no function, and no report either.
        return call.reply(0);
    }
}
} // namespace

// The Call lasts only for this statement. That is enough, because a job that answers later has its
// own copy of the slot and handle.
int32_t B3D_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args)
{
    return answer_call({callerSlot, callerHandle, count, args}, index);
}

// Frees every body while the scenes and their instances stay. The order matters: the instance
// trees and viewports are released while the bodies still exist, then the bodies go, and
// B3D_RestoreScenes runs last.
void B3D_FreeAllBodies()
{
    B3DBase* base = gB3DBase;
    if (!base)
        return;
    for (ListNode* node = SYS_FirstNode(&base->sceneList); node; node = SYS_NextNode(node)) {
        B3DScene* scene = B3D_SceneOf(node);
        // Disabled scenes and custom scenes are passed over; nothing of theirs is released here.
        if (!(scene->flags & B3DSF_ENABLED) || (scene->flags & B3DSF_CUSTOM))
            continue;
        for (ListNode* r = SYS_FirstNode(&scene->instances); r; r = SYS_NextNode(r))
            B3D_ReleaseInstTree(B3D_InstOf(r));
        R3D_ReleaseViewport(scene);
    }
    // Taking the first node each time, instead of stepping to the next, avoids reading a body that
    // was just freed. It relies on B3D_FreeBody unlinking the body from the list.
    while (ListNode* first = SYS_FirstNode(&base->bodies))
        B3D_FreeBody(reinterpret_cast<B3DBody*>(first));
    B3D_RestoreScenes();
}

// Makes the flare-check scene on the first call and hands out the same one afterwards. Null means
// there is no base, or no memory for the scene or its camera.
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
        // The half-made scene is freed and the base's pointer is still null, so the next call
        // tries again from the start.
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
        // The probe may fail to be made without failing the call: the scene is returned all the
        // same, and the steps that need the probe test for it.
        base->flareProbe = B3D_InstAlloc();
        if (B3DInstance* probe = base->flareProbe) {
            B3D_InstSetBody(probe, kFlareProbeBody);
            B3D_InstSetName(probe, "LENSFLARECHECK");
            B3D_BuildCollisionModel(probe, 0);
        }
    }
    // Done at each call, not just the first, so that the collision model follows the body when it
    // was loaded after the probe was made.
    if (base->flareProbe && B3D_FindLoadedBody(kFlareProbeBody))
        B3D_BuildCollisionModel(base->flareProbe, 0);
    return base->flareCheckScene;
}

// Makes one flare instance for each entry of kLensFlareBodies and hangs them on the light. An
// instance that cannot be made is skipped and the rest still follow.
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
        // Each flare goes in at the head, so the chain runs backwards: bodies A, B, C end up as C,
        // B, A, followed by whatever the light already had attached.
        flare->chainLink = light->attachedChain;
        light->attachedChain = flare;
    }
}
