#include "engine3d/timed_effects.h"

ListHead gTimedEffects = {reinterpret_cast<ListNode*>(&gTimedEffects.tail), nullptr,
    reinterpret_cast<ListNode*>(&gTimedEffects.head)};
ListHead gTimedInstances = {reinterpret_cast<ListNode*>(&gTimedInstances.tail), nullptr,
    reinterpret_cast<ListNode*>(&gTimedInstances.head)};

// First form: nothing produces timed nodes yet.
void B3D_EmptyTimedLists() { }
