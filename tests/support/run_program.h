#pragma once
// Runs a program as a child process with extra environment variables, in a given working folder, and
// collects its exit status and what it wrote to stderr.

#include <string>
#include <utility>
#include <vector>

struct ProgramResult {
    int status = -1; // the exit status, or -1 when it did not exit normally
    std::string stderrText;
    std::string stdoutText;
};

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& environment, const std::string& workingFolder,
    int timeoutSeconds = 60);
