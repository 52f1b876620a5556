/*
 * Moves, resizes, shows and frees instances that live for a set time, and keeps a cloud of dust
 * particles within half a unit of the dust camera. Each update step walks the effect list and then
 * the instance list, and frees a node when its time is up, its instance is marked as ended or its
 * instance pointer is null. An instance freed elsewhere only has its pointer cleared here, so its
 * node goes at the next step. The dust part shares no state with the lists: particles get fixed
 * home coordinates once, and the wrap derives their shown positions from these.
 */
#include "engine3d/timed_effects.h"

#include <algorithm>

#include "engine3d/bodies.h"
#include "engine3d/instance_tree.h"
#include "engine3d/instances.h"
#include "engine3d/scene.h"
#include "engine3d/scene_slots.h"

// Both heads start as valid empty lists: the first field points at the null tail field and the
// last one back at the head, so the walks below work before anything was added.
ListHead gTimedEffects = {reinterpret_cast<ListNode*>(&gTimedEffects.tail), nullptr,
    reinterpret_cast<ListNode*>(&gTimedEffects.head)};
ListHead gTimedInstances = {reinterpret_cast<ListNode*>(&gTimedInstances.tail), nullptr,
    reinterpret_cast<ListNode*>(&gTimedInstances.head)};

DustSlot gDustSlots[kDustSlots];
int16_t gDustCount = kStartDustCount;
B3DInstance* gDustSpotlight = nullptr;

namespace {

// Without a system base the clock reads 0 and the frame delay is 0, so nothing moves.
int32_t game_time()
{
    return gSystemBase ? static_cast<int32_t>(gSystemBase->gameTime) : 0;
}

int64_t frame_delay()
{
    return gSystemBase ? gSystemBase->frameDelay : 0;
}

// Position += velocity times the frame delay / 1000.
void move_by_velocity(B3DInstance* inst)
{
    // The product is taken in 64 bits and divided last, which keeps the fraction of a slow
    // velocity as long as possible. A velocity of 65536 with a delay of 16 adds 65536 * 16 / 1000
    // = 1048.
    const int64_t delay = frame_delay();
    for (int i = 0; i < 3; ++i)
        inst->position[i]
            = SYS_Wrap32(inst->position[i] + static_cast<int64_t>(inst->velocity[i]) * delay / 1000);
}

// The list node must be the record's first member, because callers cast between the two. The node
// is unlinked before its instance is freed, so a walk of the list during that call no longer meets
// it. The block goes back with the size of its own record type, hence the template.
template<typename Node> void free_node(Node* node)
{
    SYS_Remove(&node->node);
    if (node->instance)
        B3D_InstFree(node->instance);
    SYS_FreeMem(node, sizeof(Node));
}

// The name has to go first, since free_node releases the block that holds its pointer.
void free_timed_instance(TimedInstance* node)
{
    SYS_FreeText(&node->name);
    free_node(node);
}

// The size from the start to the end size by the time gone of the effect's whole time.
Fixed size_at(const TimedEffect& effect, int32_t now)
{
    // An empty or negative span gives the end size at once and keeps the division below from
    // dividing by zero.
    const int64_t span = P_CmpTime(effect.endTime, effect.startTime);
    if (span <= 0)
        return effect.endSize;
    // From size 1000 to 3000 over 1000 ms, 250 ms after the start gives 1000 + 2000 * 250 / 1000 =
    // 1500. Nothing is clamped here; step_effect ends the effect before the time gone can reach
    // the span.
    const int64_t gone = P_CmpTime(now, effect.startTime);
    return SYS_Wrap32(
        effect.startSize + (static_cast<int64_t>(effect.endSize) - effect.startSize) * gone / span);
}

// Debris shrinks its pieces as its end comes nearer and frees every piece whose job stopped; answers
// whether a piece still moves.
bool step_debris(TimedEffect* effect, int32_t now)
{
    B3DInstance* inst = effect->instance;
    bool moving = false;
    const int64_t left = P_CmpTime(effect->endTime, now);
    ListNode* node = SYS_FirstNode(&inst->children);
    while (node) {
        // The next piece is fetched first because this one may be freed below.
        ListNode* next = SYS_NextNode(node);
        B3DInstance* piece = B3D_InstOf(node);
        const B3DBody* body = piece->bodyNumber == kNoBody ? nullptr : B3D_FindLoadedBody(piece->bodyNumber);
        const int64_t bodySize = body && body->groupCount > 0 ? body->groups[0]->size : 0;
        // The divisions run from left to right in 64 bits. A body size of 4000, an effect size of
        // 1000 and 4500 ms left give 4000 * 1000 / 4000 = 1000, then 1000 * 4500 / 9000 = 500. A
        // piece without a loaded body gets 0.
        const Fixed size = SYS_Wrap32(bodySize * inst->size / 4000 * left / 9000);
        // A piece of size 0 has its field written directly; step_effect likewise keeps
        // B3D_InstSetSize away from an instance of size 0.
        if (piece->size != 0)
            B3D_InstSetSize(piece, size);
        else
            piece->size = size;
        if (!(piece->job.flags & J3DJ_RUNNING) || (piece->job.flags & J3DJ_ENDED))
            B3D_InstFree(piece);
        else
            moving = true;
        node = next;
    }
    // With no moving piece left, or no children at all, this is false and the caller frees the
    // effect.
    return moving;
}

// One step of an effect; answers false when it ended.
bool step_effect(TimedEffect* effect, int32_t now)
{
    B3DInstance* inst = effect->instance;
    if (!inst)
        return false;
    // The change to running falls through, so an effect is already moved and resized in the step
    // that shows it.
    if (effect->state == kTimedEffectWaiting && P_CmpTime(now, effect->startTime) >= 0) {
        effect->state = kTimedEffectRunning;
        inst->flags &= ~B3DF_INVISIBLE;
    }
    if (effect->state != kTimedEffectRunning)
        return true;
    // Debris leaves before the end-time test: its end time only sets the size of the pieces, and
    // their jobs decide when it is over.
    if (effect->flags & TEF_DEBRIS)
        return step_debris(effect, now);
    if ((inst->flags & B3DF_EFFECT_ENDS) || P_CmpTime(now, effect->endTime) >= 0)
        return false;
    move_by_velocity(inst);
    if ((effect->flags & TEF_SIZE_CHANGES) && inst->size != 0)
        B3D_InstSetSize(inst, size_at(*effect, now));
    return true;
}

// Only the pointer is cleared and the node stays linked, so an update that already holds a pointer
// to the next node can go on.
template<typename Node> void forget_in(ListHead* list, B3DInstance* record)
{
    for (ListNode* node = SYS_FirstNode(list); node; node = SYS_NextNode(node)) {
        Node* timed = reinterpret_cast<Node*>(node);
        if (timed->instance == record)
            timed->instance = nullptr;
    }
}

// The count is a plain global that other code can set, so it is limited to 0..512 before it bounds
// an index.
int32_t dust_count()
{
    return std::clamp<int32_t>(gDustCount, 0, kDustSlots);
}

} // namespace

void B3D_UpdateTimedEffects(B3DInstance*)
{
    const int32_t now = game_time();
    ListNode* node = SYS_FirstNode(&gTimedEffects);
    while (node) {
        ListNode* next = SYS_NextNode(node);
        auto* effect = reinterpret_cast<TimedEffect*>(node);
        if (!step_effect(effect, now))
            free_node(effect);
        node = next;
    }
    node = SYS_FirstNode(&gTimedInstances);
    while (node) {
        ListNode* next = SYS_NextNode(node);
        auto* timed = reinterpret_cast<TimedInstance*>(node);
        if (timed->instance && P_CmpTime(now, timed->endTime) < 0
            && !(timed->instance->flags & B3DF_EFFECT_ENDS))
            move_by_velocity(timed->instance);
        else
            free_timed_instance(timed);
        node = next;
    }
}

void B3D_EmptyTimedLists()
{
    // free_node unlinks the first node each time, which is what brings this loop to its end.
    while (ListNode* node = SYS_FirstNode(&gTimedEffects))
        free_node(reinterpret_cast<TimedEffect*>(node));
    while (ListNode* node = SYS_FirstNode(&gTimedInstances))
        free_timed_instance(reinterpret_cast<TimedInstance*>(node));
}

void B3D_ForgetTimedInstance(B3DInstance* record)
{
    forget_in<TimedEffect>(&gTimedEffects, record);
    forget_in<TimedInstance>(&gTimedInstances, record);
}

void B3D_WrapDust()
{
    B3DScene* scene = gSceneSlots ? gSceneSlots->scenes[SCENE_DUST] : nullptr;
    B3DInstance* camera = scene ? scene->camera : nullptr;
    if (!camera)
        return;
    // The mask gives a fraction from 0 to 0xFFFF for negative positions too: -0x4000 becomes
    // 0xC000.
    Fixed u[3];
    for (int i = 0; i < 3; ++i)
        u[i] = camera->position[i] & 0xFFFF;
    for (int32_t slot = 0; slot < dust_count(); ++slot) {
        const DustSlot& dust = gDustSlots[slot];
        if (!dust.instance)
            continue;
        // With c = 0xF000 and u = 0x1000 the gap of 0xE000 is over half a unit, so the particle
        // goes to -0x1000, just 0x2000 below the camera. The slot's own coordinate is not changed,
        // so repeated wraps cannot make it drift.
        for (int i = 0; i < 3; ++i) {
            const Fixed c = dust.position[i];
            dust.instance->position[i] = c - u[i] > 0x8000 ? c - 0x10000
                : u[i] - c > 0x8000                        ? c + 0x10000
                                                           : c;
        }
    }
    std::copy(u, u + 3, camera->position);
    if (gDustSpotlight) {
        std::copy(camera->position, camera->position + 3, gDustSpotlight->position);
        std::copy(camera->rotation, camera->rotation + 9, gDustSpotlight->rotation);
    }
}

int32_t B3D_PlaceDust(B3DScene* scene, int32_t slot)
{
    if (slot < 0 || slot >= kDustSlots)
        return 1;
    // The coordinates drawn here stay in the slot as the home position that B3D_WrapDust starts
    // from. Twelve random bits shifted by four give multiples of 16, for example 0xABC becomes
    // 0xABC0.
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
    // All slots are searched, not just those below the dust count, because the count may have been
    // lowered since a particle was placed.
    for (DustSlot& dust : gDustSlots)
        if (dust.instance == record)
            dust.instance = nullptr;
}
