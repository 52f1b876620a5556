#pragma once
// Packed data files (".pdb", ".pbd"): one gzip member, stored scrambled, read through the file layer
// (so a packed file may be a catalogue member) and inflated into one block.

#include <cstdint>

// The unpacked data in a new block of the memory layer (no flags, no terminating zero), its length in
// gLastFileSize; the caller frees the block with that length. Null on any failure: a missing file, a
// header this reader does not take, bad deflate data, or a trailer whose CRC-32 or length does not
// match what was unpacked.
void* SYS_LoadPackedFile(const char* name);

// The two steps of SYS_LoadPackedFile, on the file it opened. SYS_ReadPackedHeader reads and checks
// the member header and answers the compression method, or -1. SYS_UnpackData sizes the output from
// the trailer, inflates the stream into it and checks the trailer; 1 or 0.
int32_t SYS_ReadPackedHeader();
int32_t SYS_UnpackData();
