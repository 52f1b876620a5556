/*
 * Defines the one hook table, zeroed so its hook starts null.
 */
#include "input/hooks.h"

InputHooks gInputHooks = {};
