// The SA_ rows of cut scenes and takes.

#include "engine3d/services.h"
#include "world/cut_scenes.h"
#include "world/object_base.h"
#include "world/sa_call.h"
#include "world/sa_screen_rows.h"

namespace {
// The cut placed at the origin and rotation (the origin first).
int32_t place(J3DCut* cut, const Fixed origin[3], const Fixed rotation[9])
{
    if (!cut)
        return 0;
    J3D_SetCutOrigin(cut, origin);
    J3D_SetCutRotation(cut, rotation);
    return 1;
}

// (cut) loads only; (cut, obj) places it on the object; (cut, position, angles) in the world; (cut, obj,
// offset, angles) in the object's frame. Any other count loads nothing.
void load_cut_scene(SACall& c)
{
    const int32_t number = c.arg(1);
    switch (c.count) {
    case 1:
        J3D_LoadCut(number);
        c.reply(0);
        return;
    case 2: {
        SAObject* object = c.object(2);
        if (!object || !object->inst) {
            c.reply(0);
            return;
        }
        c.reply(place(J3D_LoadCut(number), object->inst->position, object->inst->rotation));
        return;
    }
    case 7: {
        const Fixed origin[3] = {c.arg(2), c.arg(3), c.arg(4)};
        Fixed rotation[9];
        SYS_FixMatrixFromAngles(rotation, c.arg(5), c.arg(6), c.arg(7));
        c.reply(place(J3D_LoadCut(number), origin, rotation));
        return;
    }
    case 8: {
        SAObject* object = c.object(2);
        if (!object || !object->inst) {
            c.reply(0);
            return;
        }
        const B3DInstance* inst = object->inst;
        const Fixed offset[3] = {c.arg(3), c.arg(4), c.arg(5)};
        Fixed turned[3], angles[9], rotation[9], origin[3];
        SYS_FixVecMulMat(offset, inst->rotation, turned);
        for (int i = 0; i < 3; ++i)
            origin[i] = static_cast<Fixed>(
                static_cast<uint32_t>(inst->position[i]) + static_cast<uint32_t>(turned[i]));
        SYS_FixMatrixFromAngles(angles, c.arg(6), c.arg(7), c.arg(8));
        B3D_MatMul(angles, inst->rotation, rotation);
        c.reply(place(J3D_LoadCut(number), origin, rotation));
        return;
    }
    default:
        c.reply(0);
    }
}

// Jobs, takes and the scene slots let go of the cut before it is freed.
void free_cut_scene(SACall& c)
{
    if (J3DCut* cut = J3D_FindCut(c.arg(1)))
        J3D_ReleaseCut(cut);
    c.reply(0);
}

// The caller waits on the sector until the take ends; a take still waited for there is answered 0.
void start_take(SACall& c)
{
    SAObject* sector = c.object(1);
    const int32_t cut = c.arg(2);
    if (!sector || sector->mainType != SAC_SECTOR || !SA_StartTake(sector, cut)) {
        c.reply(0);
        return;
    }
    if (sector->waitSlot) {
        const int32_t slot = sector->waitSlot;
        sector->waitSlot = 0;
        SE_ReplyToCaller(slot, sector->waitHandle, 0);
    }
    c.wait(sector);
}

void free_all_bodies(SACall& c)
{
    SA_FreeAllBodies();
    c.reply(0);
}
} // namespace

void SA_AddTakeRows(SARow rows[])
{
    rows[63] = load_cut_scene;
    rows[64] = free_cut_scene;
    rows[155] = start_take;
    rows[193] = free_all_bodies;
}
