/*
 * Defines the one shared hook table, zero-initialised so each hook starts null.
 */
#include "savegame/hooks.h"

SaveGameHooks gSaveGameHooks = {};
