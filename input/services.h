#pragma once
// What the input layer gives the other subsystems: the input base, the key queue, the message pump and
// the hooks through which the pump reaches the main window procedure.
// Other folders include this header and none deeper.

#include "input/hooks.h"
#include "input/input.h"
#include "input/key_queue.h"
#include "input/message_pump.h"
