#pragma once
// Program entry: the command-line split and the main function with its start-up and outer loop.

#include <cstdint>
#include <string>
#include <vector>

constexpr int kMaxArguments = 29;

extern int16_t gStartLocation;

// Cuts the command line in place at every blank into at most 29 entries; entry 0 is "WinCalled" and
// the entry after the last is null. Answers the count.
int32_t SYS_SplitCommandLine(char* commandLine, char* vector[kMaxArguments + 1]);
// The entry function: joins the arguments with blanks into one command line, as the program always
// received it, splits it, sets the priority and runs the main function.
int SYS_RunFromCommandLine(int argc, char** argv);
[[noreturn]] void SYS_Main(int32_t count, char** vector);
