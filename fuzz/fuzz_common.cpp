#include "fuzz/fuzz_common.h"

#include <csignal>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "game/services.h"
#include "system/services.h"

namespace {
std::string& scratch_path()
{
    static std::string path;
    return path;
}

void remove_scratch_folder()
{
    if (scratch_path().empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(scratch_path(), ignored);
}

// The folder goes with the process; the signal then ends it as it would have.
void remove_on_signal(int signal)
{
    remove_scratch_folder();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
} // namespace

const std::string& fuzz_scratch_folder()
{
    if (scratch_path().empty()) {
        const char* parent = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(parent) + "/corvane-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        scratch_path() = pattern;
        std::atexit(remove_scratch_folder);
        std::signal(SIGTERM, remove_on_signal);
        std::signal(SIGINT, remove_on_signal);
    }
    return scratch_path();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SYS_InstallHooks();
    gFastMemory = 0;
    return 0;
}
