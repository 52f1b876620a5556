/*
 * Defines the hook table, zero-initialized so both dispatchers start null.
 */
#include "script/hooks.h"

ScriptHooks gScriptHooks = {};
