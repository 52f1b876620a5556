#pragma once
// Location life cycle: loading, unloading and restarting the script program of a location.

#include <cstdint>

void SYS_UnloadLocation(int32_t freeAll);
