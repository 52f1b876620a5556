#pragma once
// The SA_ script library of registry slot 17: the dispatcher with its 200-entry function table.

#include <cstdint>

constexpr int32_t kSAFunctionCount = 200;

// Runs the case of the index; every call is answered exactly once, at once or later. Answers 1.
int32_t SA_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
// n * r / 32767 with r a draw of the random sequence: 0..n.
int32_t SA_RandomScaled(int32_t n);
// 0..n-1 without the bias of a plain modulo; 0 for n of 0 or less.
int32_t SA_RandomBelow(int32_t n);
