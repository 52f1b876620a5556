#pragma once
// Files of the data root, read from the catalogues or from the file system alike.

#include <cstdint>
#include <cstdio>

struct FileHandle {
    std::FILE* stream;
    uint32_t flags; // FILEF_MEMBER: a catalogue member
    uint32_t memberOffset;
    uint32_t memberLength;
    uint32_t position;
};

constexpr uint32_t FILEF_MEMBER = 0x1;

extern uint32_t gLastFileSize;

FileHandle* SYS_OpenFile(const char* name, const char* mode);
void SYS_CloseFile(FileHandle* handle);
int32_t SYS_ReadFileByte(FileHandle* handle);
// Reads up to `length` bytes; answers the count read.
uint32_t SYS_ReadFile(FileHandle* handle, void* buffer, uint32_t length);
int32_t SYS_SeekFile(FileHandle* handle, int32_t offset, int32_t origin);
void* SYS_LoadFile(const char* name, uint32_t flags);
int32_t SYS_GetFileSize(const char* name);
int32_t SYS_SaveFile(const void* data, uint32_t length, const char* name);
void SYS_SwapBytes(void* buffer, const char* descriptor, uint32_t length);
