#pragma once
// The program's only way out, its message table and the warning box.

#include <cstdint>
#include <string>

constexpr int kExitMessageCount = 38;
extern const char* const ExitMessages[kExitMessageCount];

extern int32_t gExiting; // set by the first P_Leave
extern int32_t gExitStatus; // the process status of the first P_Leave
extern int32_t gDialogOpen; // set while a modal dialog runs, and by P_Leave
extern int32_t gAppActive; // the application has the input focus

// Frame rates of the recorded benchmark scenes, ended by 0.0.
constexpr int kBenchmarkScenes = 64;
extern double BenchmarkFrameRates[kBenchmarkScenes + 1];
extern const char* const kBenchmarkReportName;

// Closes every open base in a fixed order, shows the code's message and ends the process.
[[noreturn]] void P_Leave(int32_t code);
[[noreturn]] void SYS_OutOfMemoryExit();
void SYS_ShowWarning(const char* text);

// The parts of P_Leave: the teardown without the process exit, the status and the texts.
void SYS_Teardown(int32_t code);
// 0 for the codes that end normally (0, 35, 36), the code itself otherwise.
int SYS_ExitStatus(int32_t code);
// The message of a code; codes outside the table show "Fatal error.\n".
const char* SYS_ExitMessage(int32_t code);
std::string SYS_BuildBenchmarkReport(int32_t width, int32_t height);
std::string SYS_BenchmarkBoxText();
double SYS_BenchmarkAverage();
