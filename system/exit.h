#pragma once
// The program's only way out, its message table and the warning box.

#include <cstdint>

constexpr int kExitMessageCount = 38;
extern const char* const ExitMessages[kExitMessageCount];

extern int32_t gExiting;    // set by the first P_Leave
extern int32_t gDialogOpen; // set while a modal dialog runs, and by P_Leave
extern int32_t gAppActive;  // the application has the input focus

// Closes every open base in a fixed order, shows the code's message and ends the process.
[[noreturn]] void P_Leave(int32_t code);
[[noreturn]] void SYS_OutOfMemoryExit();
void SYS_ShowWarning(const char* text);
// The process exit status of an exit code: 0 for the codes that end normally, the code otherwise.
int SYS_ExitStatus(int32_t code);
