// Catalogue index files: the input is an index text before scrambling; its first two bytes give the
// size of the data file. Every entry that loads is opened, read, seeked and loaded.

#include <cstdint>
#include <string>

#include "fuzz/fuzz_common.h"
#include "system/catalogue.h"
#include "system/file.h"
#include "system/memory.h"
#include "system/scramble.h"
#include "system/system_base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Fourteen bits cap the data file at 16383 bytes; bytes 0x10 and 0x41 give 0x0110, or 272.
    size_t dataSize = (data[0] | data[1] << 8) & 0x3fff;
    std::string index(reinterpret_cast<const char*>(data + 2), size - 2);
    SYS_ScrambleBytes(index.data(), index.size(), kIndexScrambleKey);
    set_fuzz_file("01.cat", index.data(), index.size());
    std::string members(dataSize, '\x5a');
    set_fuzz_file("01.dat", members.data(), members.size());

    static SystemBase base;
    Catalogue* array[1] = {nullptr};
    // Reset for each input, so that no state carries over from the one before.
    base = SystemBase {};
    base.catalogues = array;
    base.catalogueCount = 1;
    gSystemBase = &base;
    if (SYS_LoadCatalogue(0, "01.cat", 1) == 1) {
        base.runFlags = RUNF_CATALOGUES;
        Catalogue* catalogue = array[0];
        // The cap of 64 bounds the time one input can take.
        for (int16_t i = 0; i < catalogue->entryCount && i < 64; ++i) {
            const char* name = catalogue->entries[i].name;
            // A loaded entry must be found by its own name; with duplicate names any match will
            // do.
            if (SYS_FindCatalogueEntry(catalogue, name) == nullptr)
                __builtin_trap();
            if (FileHandle* handle = SYS_OpenFile(name, "rb")) {
                while (SYS_ReadFileByte(handle) >= 0) { }
                // The read asks for 16 bytes with at most 7 left, and a member shorter than 7 puts
                // the target before its start.
                SYS_SeekFile(handle, -7, SEEKF_END);
                char buffer[16];
                SYS_ReadFile(handle, buffer, sizeof buffer);
                SYS_CloseFile(handle);
            }
            // SYS_FreeMem needs the block's size, so gLastFileSize is used before another file
            // call.
            if (void* block = SYS_LoadFile(name, 0))
                SYS_FreeMem(block, gLastFileSize);
            SYS_GetFileSize(name);
        }
        SYS_FreeCatalogue(catalogue);
    }
    // The base points at the local array, which ends with this call.
    gSystemBase = nullptr;
    return 0;
}
