#pragma once
// Files of the data root, read from the catalogues or from the file system alike. A catalogue member
// reads like a file: byte reads, block reads and seeks stay inside the member and unscramble its bytes.

#include <cstdint>
#include <cstdio>

struct FileHandle {
    std::FILE* stream; // the file, or the data file of the member's catalogue
    uint32_t flags; // FILEF_MEMBER: a catalogue member
    uint32_t memberOffset;
    uint32_t memberLength;
    uint32_t position; // inside the member, from 0; never beyond the member length
};

constexpr uint32_t FILEF_MEMBER = 0x1;

// Origins of SYS_SeekFile.
constexpr int32_t SEEKF_START = 0;
constexpr int32_t SEEKF_CURRENT = 1;
constexpr int32_t SEEKF_END = 2;

// Swap descriptor widths; 0 ends the descriptor and starts it again.
constexpr char SWAP_BYTE = 1;
constexpr char SWAP_WORD = 2;
constexpr char SWAP_LONG = 4;

// Size of the last block loaded by SYS_LoadFile or SYS_LoadPackedFile; the caller frees it with that size.
extern uint32_t gLastFileSize;

// Opens a file by the game's name ("L/001.obj"): a catalogue member when a catalogue holds the name
// (always read-only, whatever the mode), else the file of the data root, names matched without regard
// to case. Null when it does not open. The caller's text is never changed.
FileHandle* SYS_OpenFile(const char* name, const char* mode);
void SYS_CloseFile(FileHandle* handle);
// The next byte 0..255, or -1 at the end of the file or of the member.
int32_t SYS_ReadFileByte(FileHandle* handle);
// Reads up to `length` bytes; answers the count read, which is short only at the end.
uint32_t SYS_ReadFile(FileHandle* handle, void* buffer, uint32_t length);
// Origin 0 from the start, 1 from the current position, 2 from the end; 0 on success, -1 on failure.
// Seeks in a member are clamped to the member.
int32_t SYS_SeekFile(FileHandle* handle, int32_t offset, int32_t origin);
// The length of an open file (the member length, or the size in the file system); -1 when unknown.
int64_t SYS_GetOpenFileSize(FileHandle* handle);
// The whole file in a new block of the memory layer allocated with `flags`, no terminating zero, its
// size in gLastFileSize. Null when missing, empty, short, too large or out of memory.
void* SYS_LoadFile(const char* name, uint32_t flags);
// Why the last SYS_LoadFile answered null, for a message ("it is empty", "it does not open: No such
// file or directory", ...); empty after one that loaded.
const char* SYS_LoadFileFailure();
// The member length, or the file system size, or 0 when missing.
int32_t SYS_GetFileSize(const char* name);
// Writes a block as the whole new content of a file of the data root (or of a drive name's user
// folder), making its folders: through the atomic writer, so the file is the old one or the new one,
// never a part of either. A catalogue member is left as it is and answers 1. Answers 0 when the file
// cannot be written, which leaves the old file, says so on stdout and gives the path and the reason on
// stderr.
int32_t SYS_SaveFile(const void* data, uint32_t length, const char* name);
// Converts big-endian records in place (and back) by a descriptor of field widths, repeated over the
// buffer. Stops at a field that would pass the end, and at a descriptor that moves nothing.
void SYS_SwapBytes(void* buffer, const char* descriptor, uint32_t length);
