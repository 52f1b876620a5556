#pragma once
// The SE_ library of registry slot 4: the script engine's own script-callable functions.

#include <cstdint>

int32_t SE_Dispatch(int32_t callerSlot, int32_t callerHandle, int32_t index, int32_t count, int32_t* args);
// Closes every file that scripts opened and frees its record (the program is being released).
void SE_CloseScriptFiles();
