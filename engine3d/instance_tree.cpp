/*
 * Walks the child lists of instance records to spread one value from a record to those below it.
 * The size and the override effect go down by recursion, the invisible flag reaches one level, and
 * the fixed detail level stays on the record itself.
 */
#include "engine3d/instance_tree.h"

#include "engine3d/instances.h"

namespace {
template<typename F> void each_child(B3DInstance* record, F f)
{
    for (ListNode* node = SYS_FirstNode(&record->children); node; node = SYS_NextNode(node))
        f(B3D_InstOf(node));
}
} // namespace

int32_t B3D_InstSetSize(B3DInstance* record, Fixed size)
{
    if (!record || record->size == 0)
        return 0;
    // Each child is scaled against its parent's old size, so the parent is written last. Going
    // from 0x20000 to 0x10000 takes a child of 0x8000 to 0x4000. A size of 0 makes the children 0
    // too, and no later call can scale them back.
    const int64_t old = record->size;
    each_child(record, [size, old](B3DInstance* child) {
        const int64_t scaled = static_cast<int64_t>(size) * child->size / old;
        // The quotient of a 64-bit product may pass 32 bits; it wraps as the size word always did.
        B3D_InstSetSize(child, static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(scaled))));
    });
    record->size = size;
    return 1;
}

int32_t B3D_InstSetOverrideEffect(B3DInstance* record, int32_t effect)
{
    if (!record)
        return 1;
    each_child(record, [effect](B3DInstance* child) { B3D_InstSetOverrideEffect(child, effect); });
    record->overrideEffect = effect;
    return 1;
}

void B3D_SetInstTreeInvis(B3DInstance* record, int32_t on)
{
    if (!record)
        return;
    auto apply = [on](B3DInstance* r) {
        if (on)
            r->flags |= B3DF_INVISIBLE;
        else
            r->flags &= ~B3DF_INVISIBLE;
    };
    apply(record);
    each_child(record, apply);
}

void B3D_SetInstFixedLod(B3DInstance* record, int32_t level)
{
    if (!record)
        return;
    record->detailLevel = level;
    record->flags |= B3DF_DETAIL_FIXED;
}
