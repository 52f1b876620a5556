/*
 * Defines the single shared hook table, zero-initialised so the hook starts null.
 */
#include "dialogs/hooks.h"

DialogHooks gDialogHooks = {};
