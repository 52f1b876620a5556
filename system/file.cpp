#include "system/file.h"

#include "platform/os/os.h"
#include "system/memory.h"

// First form: plain files of the data root only. The catalogues come with the file layer proper.

uint32_t gLastFileSize = 0;

FileHandle* SYS_OpenFile(const char* name, const char* mode)
{
    std::FILE* stream = PLAT_OpenDataFile(name, mode);
    if (!stream)
        return nullptr;
    auto* handle = static_cast<FileHandle*>(SYS_AllocMem(sizeof(FileHandle), MEMF_CLEAR));
    handle->stream = stream;
    return handle;
}

void SYS_CloseFile(FileHandle* handle)
{
    if (!handle)
        return;
    std::fclose(handle->stream);
    SYS_FreeMem(handle, sizeof(FileHandle));
}

int32_t SYS_ReadFileByte(FileHandle* handle)
{
    int c = std::fgetc(handle->stream);
    return c == EOF ? -1 : c;
}

uint32_t SYS_ReadFile(FileHandle* handle, void* buffer, uint32_t length)
{
    return static_cast<uint32_t>(std::fread(buffer, 1, length, handle->stream));
}

int32_t SYS_SeekFile(FileHandle* handle, int32_t offset, int32_t origin)
{
    static constexpr int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2)
        return -1;
    return std::fseek(handle->stream, offset, kOrigins[origin]);
}

void* SYS_LoadFile(const char* name, uint32_t flags)
{
    FileHandle* handle = SYS_OpenFile(name, "rb");
    if (!handle)
        return nullptr;
    std::fseek(handle->stream, 0, SEEK_END);
    long size = std::ftell(handle->stream);
    std::fseek(handle->stream, 0, SEEK_SET);
    void* block = nullptr;
    if (size > 0 && size < 0x7fffffff) {
        block = SYS_AllocMem(static_cast<uint32_t>(size), flags);
        if (block && SYS_ReadFile(handle, block, static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) {
            SYS_FreeMem(block, static_cast<uint32_t>(size));
            block = nullptr;
        }
    }
    SYS_CloseFile(handle);
    gLastFileSize = block ? static_cast<uint32_t>(size) : 0;
    return block;
}

int32_t SYS_GetFileSize(const char* name)
{
    FileHandle* handle = SYS_OpenFile(name, "rb");
    if (!handle)
        return 0;
    std::fseek(handle->stream, 0, SEEK_END);
    long size = std::ftell(handle->stream);
    SYS_CloseFile(handle);
    return static_cast<int32_t>(size);
}

int32_t SYS_SaveFile(const void* data, uint32_t length, const char* name)
{
    FileHandle* handle = SYS_OpenFile(name, "wb");
    if (!handle)
        return 0;
    std::fwrite(data, 1, length, handle->stream);
    SYS_CloseFile(handle);
    return 1;
}

void SYS_SwapBytes(void*, const char*, uint32_t) {}
