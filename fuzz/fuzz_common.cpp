/*
 * Gives fuzz targets their process-wide state and the checks they run around an input. The scratch
 * path is one function-local string, empty until the folder exists; the exit and signal handlers
 * read it to know what to delete. The base openers build on each other, and the memory check
 * compares two readings of the same counter.
 */
#include "fuzz/fuzz_common.h"

#include <csignal>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "engine3d/services.h"
#include "game/services.h"
#include "system/services.h"
#include "tools/mkpack/mkpack.h"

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
    // The default action must be back before the raise, or the signal would enter this handler
    // again instead of ending the process.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
} // namespace

const std::string& fuzz_scratch_folder()
{
    if (scratch_path().empty()) {
        const char* parent = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(parent) + "/corvane-fuzz-XXXXXX";
        // mkdtemp fills in the X's in place, so pattern holds the real folder name afterwards.
        if (!mkdtemp(pattern.data()))
            std::abort();
        scratch_path() = pattern;
        // The string was constructed by the call above, before this registration, so at exit the
        // handler runs while the string still exists.
        std::atexit(remove_scratch_folder);
        std::signal(SIGTERM, remove_on_signal);
        std::signal(SIGINT, remove_on_signal);
    }
    return scratch_path();
}

void fuzz_open_system_base()
{
    static SystemBase base {};
    base.description = &gSystemDescription;
    gSystemBase = &base;
}

void fuzz_open_3d_base()
{
    fuzz_open_system_base();
    SYS_BuildTrigTables();
    fuzz_check(B3D_OpenBase());
}

uint64_t fuzz_held_bytes()
{
    SYS_FlushMemCaches();
    return gAllocatedBytes;
}

void fuzz_check_given_back(uint64_t before)
{
    fuzz_check(fuzz_held_bytes() == before);
}

void fuzz_check_packed_twin(const uint8_t* data, size_t size, const std::string& textName,
    const std::string& packedName, const std::string& textListing, std::string (*load)(uint32_t runFlags))
{
    if (textListing.empty())
        return;
    std::string packed;
    fuzz_check(mkpack::pack(std::string(reinterpret_cast<const char*>(data), size), &packed));
    set_fuzz_file(packedName.c_str(), packed.data(), packed.size());
    set_fuzz_file(textName.c_str(), "", 0);
    fuzz_check(load(RUNF_PACKED) == textListing);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SYS_InstallHooks();
    gFastMemory = 0;
    return 0;
}
