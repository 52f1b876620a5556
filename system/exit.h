#pragma once
// The program's only way out: the message table, the process status and the warning box. The exit
// routine that closes every base belongs to the program's composition, which the leave reaches through
// the closeProgram hook.

#include <cstdint>

constexpr int kExitMessageCount = 38;
extern const char* const ExitMessages[kExitMessageCount];

// Exit codes that several places end the program with.
constexpr int32_t kExitOutOfMemory = 3;
constexpr int32_t kExitFatal = 4; // the message of every code outside the table
constexpr int32_t kExitInput = 6; // the input device cannot be opened
constexpr int32_t kExitVideo = 7; // the screen or the 3-D device cannot be opened
constexpr int32_t kExitBadBitmap = 18; // a picture file that cannot be read as it says

extern int32_t gExiting; // set by the first P_Leave
extern int32_t gExitStatus; // the process status of the first P_Leave
extern int32_t gDialogOpen; // set while a modal dialog runs, and by P_Leave
extern int32_t gAppActive; // the application has the input focus

// Closes every open base in a fixed order, shows the code's message and ends the process. A call made
// while closing ends the process at once with the first call's status.
[[noreturn]] void P_Leave(int32_t code);
[[noreturn]] void SYS_OutOfMemoryExit();
void SYS_ShowWarning(const char* text);

// An exit code is a signed 16-bit number; scripts may pass any value, which is cut to 16 bits.
int32_t SYS_ExitCode(int32_t code);
// The process status: 0 for the codes that end normally (0, 35, 36); otherwise the code's low 8 bits,
// which is all the system keeps, or 1 when those are 0.
int SYS_ExitStatus(int32_t code);
// The message of a code; codes outside the table show "Fatal error.\n".
const char* SYS_ExitMessage(int32_t code);
