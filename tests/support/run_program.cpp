/*
 * Both entry points share one path: a forked child redirects its standard streams and turns into
 * the program, while the parent waits and then reads the output back. The output goes to temporary
 * files, so a child that writes a lot does not block on a full pipe while the parent only waits.
 * An empty ready file name selects the plain wait.
 */
#include "tests/support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for the child; once `readyFile` (when not empty) exists, sends it SIGTERM, once.
int wait_for(pid_t child, const std::string& readyFile)
{
    int status = 0;
    if (readyFile.empty()) {
        waitpid(child, &status, 0);
        return status;
    }
    bool ended = false;
    // With WNOHANG, waitpid gives 0 while the child still runs, so a program that ends early
    // leaves the loop without a signal.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (!ended && std::filesystem::exists(readyFile)) {
            kill(child, SIGTERM);
            ended = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

ProgramResult run(const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& environment, const std::string& workingFolder,
    const std::string& readyFile, int timeoutSeconds)
{
    char errTemplate[] = "/tmp/corvane-stderr-XXXXXX";
    char outTemplate[] = "/tmp/corvane-stdout-XXXXXX";
    int errFd = mkstemp(errTemplate);
    int outFd = mkstemp(outTemplate);
    ProgramResult result;
    pid_t child = fork();
    if (child == 0) {
        dup2(errFd, 2);
        dup2(outFd, 1);
        int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        if (chdir(workingFolder.c_str()) != 0)
            _exit(127);
        for (const auto& [name, value] : environment)
            setenv(name.c_str(), value.c_str(), 1);
        // A pending alarm survives execv, so SIGALRM ends a program that runs too long, unless it
        // handles or blocks that signal.
        alarm(static_cast<unsigned>(timeoutSeconds));
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and buffered output the
        // child inherited from the test process.
        _exit(127);
    }
    const int status = wait_for(child, readyFile);
    // A program ended by a signal, the alarm's included, does not count as exited and keeps the
    // status -1.
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    close(errFd);
    close(outFd);
    result.stderrText = read_all(errTemplate);
    result.stdoutText = read_all(outTemplate);
    unlink(errTemplate);
    unlink(outTemplate);
    return result;
}
} // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& environment, const std::string& workingFolder,
    int timeoutSeconds)
{
    return run(program, args, environment, workingFolder, "", timeoutSeconds);
}

ProgramResult RunProgramUntilReady(const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& environment, const std::string& workingFolder,
    const std::string& readyFile, int timeoutSeconds)
{
    return run(program, args, environment, workingFolder, readyFile, timeoutSeconds);
}
