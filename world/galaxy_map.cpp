#include "world/galaxy_map.h"

#include <cstdio>

#include "engine3d/services.h"
#include "script/services.h"
#include "world/object_base.h"
#include "world/sa_call.h"
#include "world/texture_drawing.h"

int32_t gGalaxyMapBuilt = 0;
B3DInstance* gMapSectorInst[kGalaxyColumns][kGalaxyRows] = {};
B3DInstance* gMapLinkInst[kGalaxyColumns][kGalaxyRows][kMapLinks] = {};
B3DInstance* gMapLabelInst[kGalaxyColumns][kGalaxyRows] = {};

namespace {
constexpr int32_t kNotificationObject = 2100;
constexpr int32_t kMapAnswerSlot = 17;

// The four links of a sector: the gate bit each needs and the neighbour it leads to.
struct MapLink {
    uint32_t gateBit;
    int32_t dc, dr;
};
constexpr MapLink kLinks[kMapLinks] = {{1, 0, -1}, {4, -1, 0}, {2, 0, 1}, {8, 1, 0}};

// Set while the map asks its script, so that a handler that builds or clears the map meanwhile is refused.
bool gAsking = false;

B3DScene* map_scene()
{
    return gSceneSlots ? gSceneSlots->scenes[SCENE_COMP2] : nullptr;
}

// The script's state of the sector: the answer when one came at once, else 0.
int32_t sector_state(int32_t c, int32_t r)
{
    ObjectBase* base = gObjectBase;
    if (!base)
        return 0;
    base->answerFlag = 0;
    base->answerValue = 0;
    gAsking = true;
    SE_CallFunction(kMapAnswerSlot, 0, kNotificationObject, "GetMapSectorState", 1, 2, c, r);
    gAsking = false;
    return base->answerFlag ? base->answerValue : 0;
}

// A new instance of the body on the cut's row in the map scene; null when it cannot be made.
B3DInstance* start_on_row(B3DInstance* inst, J3DCut* cut, int32_t row)
{
    if (!inst)
        return nullptr;
    J3D_JobStart(inst, cut, row);
    if (B3DScene* scene = map_scene())
        B3D_InstAddToScene(inst, scene);
    return inst;
}

B3DInstance* body_instance(int32_t body, const char* name)
{
    B3DInstance* inst = B3D_InstAlloc();
    if (!inst)
        return nullptr;
    B3D_InstSetBody(inst, body);
    B3D_InstSetName(inst, name);
    return inst;
}

// The sector's instances when the script shows it. The cut is looked up after the script has run, which
// may have freed it.
void build_sector(int32_t c, int32_t r)
{
    char name[48];
    gMapSectorInst[c][r] = nullptr;
    if (!sector_state(c, r))
        return;
    J3DCut* cut = J3D_FindCut(kGalaxyMapCut);
    if (!cut)
        return;
    if (const int32_t row = J3D_FindRow(cut, SA_MapSectorRow(c, r)); row >= 0) {
        std::snprintf(name, sizeof name, "Sector %d-%d", c, r);
        gMapSectorInst[c][r] = start_on_row(body_instance(kMapSectorBody, name), cut, row);
    }
    const uint32_t gates = GS_GetGates(c, r);
    for (int32_t k = 0; k < kMapLinks; ++k) {
        gMapLinkInst[c][r][k] = nullptr;
        const int32_t c2 = c + kLinks[k].dc, r2 = r + kLinks[k].dr;
        const int32_t row = J3D_FindRow(cut, SA_MapLinkRow(c, r, c2, r2));
        if (!(gates & kLinks[k].gateBit) || row < 0)
            continue;
        std::snprintf(name, sizeof name, "Connect %d-%d -> %d-%d", c, r, c2, r2);
        gMapLinkInst[c][r][k] = start_on_row(body_instance(kMapLinkBody, name), cut, row);
    }
    gMapLabelInst[c][r] = nullptr;
    if (const int32_t row = J3D_FindRow(cut, SA_MapLabelRow(c, r)); row >= 0) {
        const int32_t handle = SE_ReadText(kMapLabelTextBase + c + 100 * r);
        if (!handle)
            SA_ScriptError();
        B3DInstance* label = SA_AllocTextInst(handle ? SE_GetStringText(handle) : " ", 2);
        if (label && label->size)
            B3D_InstSetSize(label, kMapLabelSize);
        gMapLabelInst[c][r] = start_on_row(label, cut, row);
    }
}

// The level of detail of the state: state v shows detail group v - 1, kept inside the groups the body has.
void show_state(B3DInstance* inst, int32_t state)
{
    const B3DBody* body = B3D_FindLoadedBody(inst->bodyNumber);
    if (!body || body->groupCount < 1)
        return;
    int32_t level = state - 1;
    if (level < 0)
        level = 0;
    if (level >= body->groupCount)
        level = body->groupCount - 1;
    B3D_SetInstFixedLod(inst, level);
}

void place_camera(int32_t c1, int32_t r1, int32_t c2, int32_t r2, Fixed t, Fixed zOffset)
{
    if (!GS_InGrid(c1, r1) || !GS_InGrid(c2, r2)) {
        SA_ScriptError();
        return;
    }
    const B3DInstance* p1 = gMapSectorInst[c1][r1];
    const B3DInstance* p2 = gMapSectorInst[c2][r2];
    B3DScene* scene = map_scene();
    B3DInstance* camera = scene ? scene->camera : nullptr;
    if (!p1 || !p2 || !camera)
        return;
    Fixed at[3];
    for (int i = 0; i < 3; ++i) {
        const int64_t d = static_cast<int64_t>(p2->position[i]) - p1->position[i];
        at[i] = static_cast<Fixed>(p1->position[i] + ((static_cast<int64_t>(t) * d + 0x8000) >> 16));
    }
    at[2] = static_cast<Fixed>(static_cast<int64_t>(at[2]) - zOffset);
    B3D_InstSetPos(camera, at[0], at[1], at[2]);
    B3D_InstSetRot(camera, 0, 0, 0);
}
} // namespace

void SA_BuildGalaxyMap(int32_t c1, int32_t r1, int32_t c2, int32_t r2, Fixed t, Fixed zOffset)
{
    if (gAsking)
        return;
    if (!gGalaxyMapBuilt) {
        if (!J3D_LoadCut(kGalaxyMapCut))
            return;
        for (int32_t c = 0; c < kGalaxyColumns; ++c)
            for (int32_t r = 0; r < kGalaxyRows; ++r)
                build_sector(c, r);
        gGalaxyMapBuilt = 1;
    }
    place_camera(c1, r1, c2, r2, t, zOffset);
    for (int32_t c = 0; c < kGalaxyColumns; ++c)
        for (int32_t r = 0; r < kGalaxyRows; ++r)
            if (B3DInstance* inst = gMapSectorInst[c][r])
                show_state(inst, sector_state(c, r));
}

void SA_ClearGalaxyMap()
{
    if (gAsking || !gGalaxyMapBuilt)
        return;
    auto free_entry = [](B3DInstance*& inst) {
        if (inst)
            B3D_InstFree(inst);
        inst = nullptr;
    };
    for (int32_t c = 0; c < kGalaxyColumns; ++c)
        for (int32_t r = 0; r < kGalaxyRows; ++r) {
            free_entry(gMapSectorInst[c][r]);
            for (B3DInstance*& link : gMapLinkInst[c][r])
                free_entry(link);
            free_entry(gMapLabelInst[c][r]);
        }
    gGalaxyMapBuilt = 0;
}
