#pragma once
// What the saved games give the loops above them: the P_ library and the video configuration file.
// Other folders include this header and none deeper.

#include "savegame/hooks.h"
#include "savegame/p_library.h"
#include "savegame/save_game.h"
#include "savegame/save_slots.h"
#include "savegame/video_config.h"
