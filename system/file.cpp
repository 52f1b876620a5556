/*
 * Opens, reads, seeks, sizes and saves files, whether the bytes lie in a file of their own or
 * inside a catalogue's data file. SYS_OpenFile asks the catalogues first; a hit marks the handle
 * as a member, and from then on reads and seeks work on a position counted from the member's
 * start, and reads unscramble the bytes. Plain files go straight to stdio. SYS_LoadFile chains
 * open, size, allocate, read and close, and leaves the size and the reason for a failure in
 * globals beside the block it returns.
 */
#include "system/file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/os/atomic_file.h"
#include "platform/os/os.h"
#include "system/catalogue.h"
#include "system/clock.h"
#include "system/exit.h"
#include "system/memory.h"
#include "system/scramble.h"
#include "system/system_base.h"

static_assert(std::endian::native == std::endian::little,
    "swap descriptors convert big-endian data on a little-endian host");

uint32_t gLastFileSize = 0;

namespace {
std::string gLoadFailure; // why the last SYS_LoadFile answered null

// The largest int32_t, so that SYS_GetFileSize can answer each size that SYS_LoadFile accepts.
constexpr int64_t kMaxLoadSize = 0x7fffffff;
// This and the next constant are used here as indexes into ExitMessages; the text is printed and
// the program goes on.
constexpr uint32_t kOutOfMemoryExit = 3;
constexpr uint32_t kFileNotFoundExit = 16;

bool is_member(const FileHandle* handle)
{
    return (handle->flags & FILEF_MEMBER) != 0;
}

// Size of an open stream in the file system, keeping its position; -1 when it cannot be told.
int64_t stream_size(std::FILE* stream)
{
    // Measures by seeking to the end and back, so a caller in the middle of reading does not lose
    // its place.
    long position = std::ftell(stream);
    if (position < 0 || std::fseek(stream, 0, SEEK_END) != 0)
        return -1;
    long size = std::ftell(stream);
    if (std::fseek(stream, position, SEEK_SET) != 0)
        return -1;
    return size;
}

// Opens the data file of the catalogue that holds the member, at the member's start.
bool open_member(FileHandle* handle, const Catalogue* catalogue, const CatalogueEntry* entry)
{
    handle->flags |= FILEF_MEMBER;
    handle->memberOffset = entry->offset;
    handle->memberLength = entry->length;
    handle->stream = PLAT_OpenDataFile(catalogue->dataFileName, "rb");
    if (!handle->stream)
        return false;
    if (std::fseek(handle->stream, static_cast<long>(entry->offset), SEEK_SET) != 0) {
        // SYS_OpenFile judges success by the stream alone, so a failed seek has to leave it null.
        std::fclose(handle->stream);
        handle->stream = nullptr;
        return false;
    }
    return true;
}
} // namespace

FileHandle* SYS_OpenFile(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    // The cleared block matters: a plain file relies on flags being 0, and a member on its
    // position starting at 0.
    auto* handle = static_cast<FileHandle*>(SYS_AllocMem(sizeof(FileHandle), MEMF_CLEAR));
    if (!handle)
        return nullptr;
    int16_t catalogueIndex = 0;
    // A member hides a file of the same name in the data root. If the catalogue's data file does
    // not open, the call fails and does not fall back to that file.
    if (const CatalogueEntry* entry = SYS_FindCatalogueMember(name, &catalogueIndex))
        open_member(handle, gSystemBase->catalogues[catalogueIndex], entry);
    else
        handle->stream = PLAT_OpenDataFile(name, mode);
    if (!handle->stream) {
        SYS_FreeMem(handle, sizeof(FileHandle));
        return nullptr;
    }
    return handle;
}

void SYS_CloseFile(FileHandle* handle)
{
    if (!handle)
        return;
    std::fclose(handle->stream);
    SYS_FreeMem(handle, sizeof(FileHandle));
    SYS_StampFrameTimer(); // the time spent loading is no frame delay
}

int32_t SYS_ReadFileByte(FileHandle* handle)
{
    if (!handle)
        return -1;
    if (!is_member(handle)) {
        int c = std::fgetc(handle->stream);
        return c == EOF ? -1 : c;
    }
    // The data file goes on behind the member, so the end must be found by the position; stdio
    // would read on into whatever follows.
    if (handle->position >= handle->memberLength)
        return -1;
    int c = std::fgetc(handle->stream);
    if (c == EOF)
        return -1;
    ++handle->position;
    return (c ^ kMemberScrambleKey) & 0xff;
}

uint32_t SYS_ReadFile(FileHandle* handle, void* buffer, uint32_t length)
{
    if (!handle || !buffer)
        return 0;
    if (!is_member(handle))
        return static_cast<uint32_t>(std::fread(buffer, 1, length, handle->stream));
    // Cannot wrap below zero, since seeks and reads keep the position within the member length.
    uint32_t left = handle->memberLength - handle->position;
    uint32_t count
        = static_cast<uint32_t>(std::fread(buffer, 1, length < left ? length : left, handle->stream));
    // Only the bytes that were really read are unscrambled; the rest of the buffer keeps its old
    // content.
    SYS_ScrambleBytes(buffer, count, kMemberScrambleKey);
    handle->position += count;
    return count;
}

int32_t SYS_SeekFile(FileHandle* handle, int32_t offset, int32_t origin)
{
    if (!handle)
        return -1;
    if (!is_member(handle)) {
        static constexpr int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        if (origin < SEEKF_START || origin > SEEKF_END)
            return -1;
        return std::fseek(handle->stream, offset, kOrigins[origin]) == 0 ? 0 : -1;
    }
    // Worked out in 64 bits so that a large position plus an offset cannot overflow before the
    // clamp. In a member of 100 bytes, -10 from the end gives 90, and 500 from the start gives
    // 100, where the next byte read answers -1.
    int64_t position = handle->position;
    switch (origin) {
    case SEEKF_START:
        position = offset;
        break;
    case SEEKF_CURRENT:
        position += offset;
        break;
    case SEEKF_END:
        position = static_cast<int64_t>(handle->memberLength) + offset;
        break;
    // An unknown origin leaves a member where it is, while a plain file answers -1 for it.
    default:
        break;
    }
    position = std::clamp<int64_t>(position, 0, handle->memberLength);
    handle->position = static_cast<uint32_t>(position);
    long target = static_cast<long>(handle->memberOffset) + static_cast<long>(position);
    return std::fseek(handle->stream, target, SEEK_SET) == 0 ? 0 : -1;
}

int64_t SYS_GetOpenFileSize(FileHandle* handle)
{
    if (!handle)
        return -1;
    return is_member(handle) ? handle->memberLength : stream_size(handle->stream);
}

void* SYS_LoadFile(const char* name, uint32_t flags)
{
    gLoadFailure.clear();
    // Cleared so that the failure text cannot carry an error left over from an earlier call.
    errno = 0;
    FileHandle* handle = SYS_OpenFile(name, "rb");
    // gLastFileSize keeps its earlier value on this path, so callers must test the returned
    // pointer and not the size.
    if (!handle) {
        gLoadFailure = errno ? std::string("it does not open: ") + std::strerror(errno) : "it does not open";
        return nullptr;
    }
    int64_t size = SYS_GetOpenFileSize(handle);
    if (size <= 0 || size > kMaxLoadSize) {
        gLoadFailure = size == 0 ? "it is empty"
            : size < 0           ? "its size cannot be told"
                                 : "it is larger than " + std::to_string(kMaxLoadSize) + " bytes";
        gLastFileSize = 0;
        SYS_CloseFile(handle);
        return nullptr;
    }
    gLastFileSize = static_cast<uint32_t>(size);
    void* block = SYS_AllocMem(gLastFileSize, flags);
    if (!block) {
        std::fputs(ExitMessages[kOutOfMemoryExit], stdout);
        gLoadFailure = "out of memory for its " + std::to_string(gLastFileSize) + " bytes";
        SYS_CloseFile(handle);
        return nullptr;
    }
    // Cleared again because opening and sizing may have set it. A file that simply ends early then
    // gets a text without a system reason.
    errno = 0;
    uint32_t got = SYS_ReadFile(handle, block, gLastFileSize);
    if (got != gLastFileSize) {
        gLoadFailure = "reading it stopped after " + std::to_string(got) + " of "
            + std::to_string(gLastFileSize) + " bytes"
            + (errno ? std::string(": ") + std::strerror(errno) : std::string());
        SYS_FreeMem(block, gLastFileSize);
        block = nullptr;
    }
    SYS_CloseFile(handle);
    return block;
}

const char* SYS_LoadFileFailure()
{
    return gLoadFailure.c_str();
}

int32_t SYS_GetFileSize(const char* name)
{
    int16_t catalogueIndex = 0;
    // An answer of 0 may mean missing, empty or too large; the caller cannot tell these apart.
    if (const CatalogueEntry* entry = SYS_FindCatalogueMember(name, &catalogueIndex))
        return entry->length <= kMaxLoadSize ? static_cast<int32_t>(entry->length) : 0;
    if (!name)
        return 0;
    std::FILE* stream = PLAT_OpenDataFile(name, "rb");
    if (!stream)
        return 0;
    int64_t size = stream_size(stream);
    std::fclose(stream);
    return (size > 0 && size <= kMaxLoadSize) ? static_cast<int32_t>(size) : 0;
}

int32_t SYS_SaveFile(const void* data, uint32_t length, const char* name)
{
    int16_t catalogueIndex = 0;
    // Answers 1 although nothing is written, so a caller cannot take success as proof that the
    // data was stored.
    if (name && SYS_FindCatalogueMember(name, &catalogueIndex))
        return 1; // members are read-only
    std::string path = name ? PLAT_DataFilePath(name) : std::string();
    std::string reason = "no file name";
    bool written = false;
    // A null name leaves the path empty and falls through to the failure report with the reason
    // set above.
    if (!path.empty()) {
        if (!PLAT_MakeParentFolders(path))
            reason = std::string("making its folder: ") + std::strerror(errno);
        else
            written = PLAT_WriteFileAtomically(path, data, length, &reason);
    }
    SYS_StampFrameTimer(); // the time spent saving is no frame delay
    if (written)
        return 1;
    std::fputs(ExitMessages[kFileNotFoundExit], stdout);
    std::fprintf(stderr, "cannot save %s: %s\n", path.c_str(), reason.c_str());
    return 0;
}

// Walks the buffer field by field and starts the descriptor again at its 0. With widths 2, 4, 0
// and 12 bytes, the fields begin at 0, 2, 6 and 8. With only 7 bytes the walk stops at 6, since
// one byte cannot hold a word, and that byte stays unswapped. Running it twice restores the
// buffer.
void SYS_SwapBytes(void* buffer, const char* descriptor, uint32_t length)
{
    if (!buffer || !descriptor)
        return;
    auto* bytes = static_cast<uint8_t*>(buffer);
    const char* next = descriptor;
    uint32_t offset = 0;
    uint32_t passStart = 0;
    while (offset < length) {
        switch (*next++) {
        case 0:
            if (offset == passStart)
                return; // a descriptor without a width would never move on
            passStart = offset;
            next = descriptor;
            break;
        case SWAP_BYTE:
            offset += 1;
            break;
        case SWAP_WORD:
            if (length - offset < 2)
                return;
            std::swap(bytes[offset], bytes[offset + 1]);
            offset += 2;
            break;
        case SWAP_LONG:
            if (length - offset < 4)
                return;
            std::swap(bytes[offset], bytes[offset + 3]);
            std::swap(bytes[offset + 1], bytes[offset + 2]);
            offset += 4;
            break;
        // An unknown width is skipped without moving; a descriptor of nothing else ends at the
        // check for an empty pass.
        default:
            break;
        }
    }
}
