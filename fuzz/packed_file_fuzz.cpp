// Packed data files: the input is the gzip member before scrambling.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_common.h"
#include "system/file.h"
#include "system/memory.h"
#include "system/packed_file.h"
#include "system/scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is const and libFuzzer forbids changing it, so the scrambling works in place on a
    // copy.
    std::string bytes(reinterpret_cast<const char*>(data), size);
    SYS_ScrambleBytes(bytes.data(), bytes.size(), kPackedScrambleKey);
    set_fuzz_file("fuzz.pdb", bytes.data(), bytes.size());
    // A failed load returns null and leaves nothing to free; a block is freed with its size, taken
    // from gLastFileSize.
    if (void* block = SYS_LoadPackedFile("fuzz.pdb"))
        SYS_FreeMem(block, gLastFileSize);
    return 0;
}
