#pragma once
// Program entry: the command-line split and the main function with its start-up and outer loop.

#include <cstdint>

constexpr int kMaxArguments = 29;
constexpr uint64_t kMinimumFreeMemory = 0x4000000; // 64 MiB of memory and swap
constexpr int32_t kFirstPage = 898;
constexpr int32_t kMainMenuPage = 2126;
constexpr int32_t kMainMenuPageGerman = 2221;

// Compares without regard to case, as the options are matched.
int32_t SYS_StrCmpI(const char* a, const char* b);
// Cuts the command line in place at every blank into at most 29 entries; entry 0 is "WinCalled" and
// the entry after the last is null. Answers the count.
int32_t SYS_SplitCommandLine(char* commandLine, char* vector[kMaxArguments + 1]);
// The entry function: joins the arguments with blanks into one command line, as the program always
// received it, splits it, sets the priority and runs the main function.
[[noreturn]] int SYS_RunFromCommandLine(int argc, char** argv);
// Fills in every layer's hooks, then runs the start-up and the outer loop.
[[noreturn]] void SYS_Main(int32_t count, char** vector);
// Start-up steps of the main function: the settings record with its fixed settings, the options, the
// start-up dialog, the memory check and the registry; then every base in its fixed order. A failing
// step ends the program with its exit code.
void SYS_OpenSettings(int32_t count, char** vector);
void SYS_OpenBases();
// What the outer loop does with a front-end choice; answers the page of the next front-end run, or -1
// when the choice ends the program.
int32_t SYS_ActOnChoice(int16_t choice, int32_t page);
[[noreturn]] void SYS_MainLoop();
