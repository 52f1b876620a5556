#pragma once
// What every fuzz target shares: the set-up of the process (fuzz_common.cpp: the hooks of the program's
// composition, and fast memory off, so that under the sanitizer every block is a heap block of its own
// with its exact end known), the input as a file held in memory, and a scratch folder for the few
// readers that need a real one.

#include <cstddef>
#include <string>

#include "platform/os/os.h"

// The input as a data file of the given name: readers open it through the file layer as they open any
// file, with no disk and no change of the working folder, so relative corpus paths stay good.
inline void set_fuzz_file(const char* name, const void* bytes, size_t size)
{
    PLAT_SetMemoryFile(name, bytes, size);
}

// A folder of the process's own (in /dev/shm when there is one), made on the first call and removed
// when the process ends, also by SIGTERM or SIGINT.
const std::string& fuzz_scratch_folder();
