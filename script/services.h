#pragma once
// What the script engine gives the other subsystems: the engine base with its library registry and
// reply convention, programs and their tasks, calls of script functions by name, script values and
// texts, and the hooks through which the engine reaches the layers above.
// Other folders include this header and none deeper.

#include "script/call_by_name.h"
#include "script/hooks.h"
#include "script/library_names.h"
#include "script/program.h"
#include "script/script_values.h"
#include "script/story_base.h"
#include "script/tasks.h"
#include "script/texts.h"
