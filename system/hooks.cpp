/*
 * Holds the one shared hook table, zero-initialised so that hooks start null.
 */
#include "system/hooks.h"

SystemHooks gSystemHooks = {};
