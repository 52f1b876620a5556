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

// As RunProgram for a program that runs until its user ends it: once `readyFile` exists the program is
// up, and it gets SIGTERM as from a user's system. A program that ends before that is simply waited
// for; one that never gets ready is ended by the timeout (status -1).
ProgramResult RunProgramUntilReady(const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& environment, const std::string& workingFolder,
    const std::string& readyFile, int timeoutSeconds = 60);
