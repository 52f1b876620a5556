#pragma once
// What the program's composition gives the executable: the entry and the hooks it fills in.
// Other folders include this header and none deeper.

#include "game/entry.h"
#include "game/hooks.h"
