#pragma once
// The exit routine: the teardown that closes every open base in a fixed order before the process ends,
// and the benchmark report of exit code 36.

#include <cstdint>
#include <string>

// Frame rates of the recorded benchmark scenes, ended by 0.0.
constexpr int kBenchmarkScenes = 64;
extern double BenchmarkFrameRates[kBenchmarkScenes + 1];
extern const char* const kBenchmarkReportName;

// Writes the settings (code 0) or the benchmark report (code 36), closes every base in its fixed order
// and shows the code's message; the leave runs it once through the closeProgram hook.
void SYS_Teardown(int32_t code);
std::string SYS_BuildBenchmarkReport(int32_t width, int32_t height);
std::string SYS_BenchmarkBoxText();
double SYS_BenchmarkAverage();
