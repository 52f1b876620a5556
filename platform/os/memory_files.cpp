#include <strings.h>

#include <string>
#include <vector>

#include "platform/os/os.h"

namespace {
struct MemoryFile {
    std::string name; // as the data root names it: '/' between the parts
    std::string bytes;
};

std::vector<MemoryFile>& memory_files()
{
    static std::vector<MemoryFile> files;
    return files;
}

MemoryFile* find(const std::string& name)
{
    for (MemoryFile& file : memory_files())
        if (strcasecmp(file.name.c_str(), name.c_str()) == 0)
            return &file;
    return nullptr;
}
} // namespace

void PLAT_SetMemoryFile(const char* name, const void* bytes, size_t size)
{
    const std::string key = PLAT_MapPath(name);
    std::string data(static_cast<const char*>(bytes), size);
    if (MemoryFile* file = find(key))
        file->bytes = std::move(data);
    else
        memory_files().push_back({key, std::move(data)});
}

void PLAT_RemoveMemoryFiles()
{
    memory_files().clear();
}

std::FILE* PLAT_OpenMemoryFile(const char* name)
{
    if (memory_files().empty())
        return nullptr;
    MemoryFile* file = find(PLAT_MapPath(name));
    // The stream reads the bytes in place; they stay while the name is not set again.
    return file ? fmemopen(file->bytes.data(), file->bytes.size(), "rb") : nullptr;
}
