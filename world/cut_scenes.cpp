/*
 * Starts the rows of a cut in a sector's scene, each as a job on an instance, and reloads body
 * models on request. SA_StartTake sorts the rows by kind: the camera row drives the scene's
 * existing camera, while light and body rows create new instances through start_light and
 * start_actor. A row that cannot be started is passed over and the rest still run.
 */
#include "world/cut_scenes.h"

#include "engine3d/services.h"
#include "world/object_base.h"
#include "world/object_classes.h"
#include "world/object_creation.h"
#include "world/object_models.h"
#include "world/placement.h"

namespace {
// A light of a light row in the scene, on its row.
B3DInstance* start_light(B3DScene* scene, J3DCut* cut, int32_t row, int32_t rowId)
{
    B3DInstance* light = B3D_LightAlloc();
    if (!light)
        return nullptr;
    B3D_InstSetName(light, "Cutscene Light");
    // The row's id itself encodes the colour and whether the light is a spot or has flares.
    const J3DLightCode code = J3D_DecodeLightCode(rowId);
    B3D_LightSetColor(light, code.red, code.green, code.blue);
    if (code.spot) {
        light->flags |= B3DF_SPOT;
        for (int i = 0; i < 3; ++i)
            light->lightAttenuation[i] = kCutSpotAttenuation[i];
        light->lightRange = kCutSpotRange;
    }
    B3D_InstAddToScene(light, scene);
    if (code.flares)
        B3D_AddLensFlare(light);
    J3D_JobStart(light, cut, row);
    return light;
}

// An actor of an actor row: an object of the type with that body, or a bare instance of the body.
B3DInstance* start_actor(SAObject* sector, B3DScene* scene, J3DCut* cut, int32_t row, int32_t body)
{
    int32_t mainType = 0, subType = 0;
    // A body that belongs to an object type becomes a full object in the sector; any other body
    // gets only an instance in the scene.
    if (SA_FindTypeByBody(static_cast<int16_t>(body), &mainType, &subType)) {
        SAObject* object = SA_AllocObject(static_cast<int16_t>(mainType), static_cast<int16_t>(subType));
        if (!object || !object->inst)
            return nullptr;
        if (mainType == SAC_MISSILE) {
            B3D_InstSetBody(object->inst, SA_ObjectType(object)->body);
            B3D_BuildCollisionModel(object->inst, 0);
        }
        J3D_JobStart(object->inst, cut, row);
        SA_StartObject(sector, object);
        // SAF_ACTOR keeps the object out of the pair tests of the collision pass.
        object->flags |= SAF_MOVEDEXTERN | SAF_ACTOR;
        return object->inst;
    }
    B3DInstance* inst = B3D_InstAlloc();
    if (!inst)
        return nullptr;
    B3D_InstSetBody(inst, body);
    B3D_InstSetName(inst, SA_GetBodyTypeName(body));
    B3D_InstAddToScene(inst, scene);
    J3D_JobStart(inst, cut, row);
    return inst;
}
} // namespace

int32_t SA_StartTake(SAObject* sector, int32_t cutNumber)
{
    SASectorData* data = SA_SectorData(sector);
    B3DScene* scene = data ? data->scene : nullptr;
    J3DCut* cut = scene ? J3D_LoadCut(cutNumber) : nullptr;
    if (!cut)
        return 0;
    bool allEnded = true;
    for (int32_t i = 0; i < cut->rowCount; ++i) {
        int32_t rowId = cut->rows[i].rowId32;
        B3DInstance* started = nullptr;
        switch (J3D_RowActor(rowId)) {
        case J3DRA_CAMERA:
            started = scene->camera;
            J3D_JobStart(started, cut, i);
            break;
        case J3DRA_LIGHT:
            started = start_light(scene, cut, i, rowId);
            break;
        case J3DRA_BODY: {
            SAObject* player = gObjectBase ? gObjectBase->playerShip : nullptr;
            // Swaps in the body of the ship the player has now. Only the local rowId changes, not
            // the loaded cut.
            if (rowId == kPlayerShipRow && player && player->inst)
                rowId = player->inst->bodyNumber;
            started = start_actor(sector, scene, cut, i, rowId);
            break;
        }
        }
        // The answer is 1 when at least one started job is still running. Rows that failed to
        // start do not count, so a cut with no rows, or with none started, answers 0 just like a
        // missing scene or cut.
        if (started && !(started->job.flags & J3DJ_ENDED))
            allEnded = false;
    }
    return allEnded ? 0 : 1;
}

void SA_FreeAllBodies()
{
    // Bodies are freed first and the models rebuilt afterwards, for the objects in the object
    // base's list; the other way round, the bodies of the rebuilt models would be freed again.
    // Without an object base only the freeing takes place.
    B3D_FreeAllBodies();
    if (gObjectBase)
        for (ListNode* node = SYS_FirstNode(&gObjectBase->objects); node; node = SYS_NextNode(node))
            SA_RebuildObjectModels(SA_ObjectOf(node));
    SYS_StampFrameTimer();
}
