#pragma once
// What every fuzz target shares: the set-up of the process (fuzz_common.cpp: the hooks of the program's
// composition, and fast memory off, so that under the sanitizer every block is a heap block of its own
// with its exact end known), the input as a file held in memory, and a scratch folder for the few
// readers that need a real one.

#include <cstddef>
#include <cstdint>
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

// Ends the run as a failure unless the rule holds.
inline void fuzz_check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

// Makes gSystemBase a zeroed base of the process's own that describes the game; for targets that set
// up once and keep the base across inputs.
void fuzz_open_system_base();
// The system base, the trig tables and the 3-D base, which must open.
void fuzz_open_3d_base();

// The bytes the game holds once its memory caches are flushed. Taken before an input and checked by
// fuzz_check_given_back after it, so that every load, failed or not, must give back all it took.
uint64_t fuzz_held_bytes();
void fuzz_check_given_back(uint64_t before);

// For readers of files with a text and a packed form: the input is the text form, already loaded by
// `load` (its listing, or empty when it did not load). A text that loads, packed, must load to the same
// listing with the packed run flag set, while the text form is then unreadable so that it cannot stand in
// for the packed one.
void fuzz_check_packed_twin(const uint8_t* data, size_t size, const std::string& textName,
    const std::string& packedName, const std::string& textListing, std::string (*load)(uint32_t runFlags));
