#pragma once
// Operations that set one value over an instance and its descendants: the size (children scaled in
// proportion), the override effect, the invisible flag and a fixed level of detail.

#include <cstdint>

#include "system/services.h"

struct B3DInstance;

// Sets the size of the record's tree: each child tree first gets child size times size divided by the
// record's old size (64-bit product, truncated), then the record the size. Answers 1, or 0 (nothing
// changed) for a record of size 0, whose children have no proportion to keep.
int32_t B3D_InstSetSize(B3DInstance* record, Fixed size);
// The override effect of the record and its whole subtree, the descendants first. Answers 1.
int32_t B3D_InstSetOverrideEffect(B3DInstance* record, int32_t effect);
// Sets (on non-zero) or clears the invisible flag of the record and of its direct children; the
// grandchildren keep theirs.
void B3D_SetInstTreeInvis(B3DInstance* record, int32_t on);
// Fixes the record's level of detail: the detail level and the detail-fixed flag.
void B3D_SetInstFixedLod(B3DInstance* record, int32_t level);
