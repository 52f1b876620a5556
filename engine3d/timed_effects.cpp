#include "engine3d/timed_effects.h"

#include "engine3d/instances.h"
#include "engine3d/scene.h"

ListHead gTimedEffects = {reinterpret_cast<ListNode*>(&gTimedEffects.tail), nullptr,
    reinterpret_cast<ListNode*>(&gTimedEffects.head)};
ListHead gTimedInstances = {reinterpret_cast<ListNode*>(&gTimedInstances.tail), nullptr,
    reinterpret_cast<ListNode*>(&gTimedInstances.head)};

DustSlot gDustSlots[kDustSlots];
int16_t gDustCount = kStartDustCount;
B3DInstance* gDustSpotlight = nullptr;

// First form: nothing produces timed nodes yet.
void B3D_EmptyTimedLists() { }

int32_t B3D_PlaceDust(B3DScene* scene, int32_t slot)
{
    if (slot < 0 || slot >= kDustSlots)
        return 1;
    DustSlot& dust = gDustSlots[slot];
    dust.instance = B3D_InstAlloc();
    if (!dust.instance)
        return 1;
    // The generator gives 0..0x7FFF, so no draw needs drawing again.
    for (Fixed& c : dust.position)
        c = (SYS_Rand() & 0xFFF) << 4;
    B3DInstance* particle = dust.instance;
    B3D_InstSetBody(particle, kDustBody);
    particle->flags |= B3DF_CAMERA_ALIGNED;
    B3D_InstSetName(particle, "dust");
    B3D_InstSetRot(particle, 0, 0, 0);
    B3D_InstSetPos(particle, dust.position[0], dust.position[1], dust.position[2]);
    B3D_InstAddToScene(particle, scene);
    return 1;
}

void B3D_ForgetDustInstance(B3DInstance* record)
{
    if (gDustSpotlight == record)
        gDustSpotlight = nullptr;
    for (DustSlot& dust : gDustSlots)
        if (dust.instance == record)
            dust.instance = nullptr;
}
