#pragma once
// What the saved games give the loops above them: the P_ library.
// Other folders include this header and none deeper.

#include "savegame/p_library.h"
