/*
 * Finds, reads and writes the files behind the save slots, and answers the scripts' questions
 * about them. File names come from the system description's patterns through SAV_SlotFileName;
 * writing and opening both try the primary pattern first and the fallback second. P_CheckGame,
 * SAV_ReadSlotFile and P_LoadSaveNames share open_slot, and its caller has to close the handle it
 * gets. The save-name text takes the same write path as a game, as one more slot.
 */
#include "savegame/save_slots.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/atomic_file.h"
#include "platform/os/os.h"
#include "script/services.h"
#include "system/services.h"

namespace {
const char* slot_pattern(bool fallback)
{
    // Without a system base, or with one that has no description, the global description supplies
    // the patterns.
    const SystemDescription* description
        = gSystemBase && gSystemBase->description ? gSystemBase->description : &gSystemDescription;
    return description->patterns[fallback ? PAT_FALLBACK_SAVE : PAT_SAVE];
}

bool write_name(const char* name, std::span<const uint8_t> bytes)
{
    int16_t catalogue = 0;
    if (SYS_FindCatalogueMember(name, &catalogue))
        return false;
    const std::string path = PLAT_DataFilePath(name);
    std::string reason;
    // The tests run left to right, so the reason stays empty when the path or the folders are what
    // failed.
    if (path.empty() || !PLAT_MakeParentFolders(path)
        || !PLAT_WriteFileAtomically(path, bytes.data(), bytes.size(), &reason)) {
        std::fprintf(stderr, "cannot save %s: %s\n", path.c_str(), reason.c_str());
        return false;
    }
    return true;
}

// The slot's file opened for reading, primary name first.
FileHandle* open_slot(int16_t slot)
{
    char name[256];
    for (bool fallback : {false, true})
        if (SAV_SlotFileName(slot, fallback, name, sizeof name))
            if (FileHandle* file = SYS_OpenFile(name, "rb"))
                return file;
    return nullptr;
}

uint32_t modification_time(const FileHandle* file)
{
    struct stat status { };
    // A handle without a stdio stream has no time to ask for. The 0 it gets cannot beat the
    // starting value in P_LoadSaveNames, so such a slot is not picked as the newest.
    if (!file->stream || fstat(fileno(file->stream), &status) != 0)
        return 0;
    return static_cast<uint32_t>(status.st_mtime);
}

void write_element(int32_t elementId, const int32_t (&cells)[4])
{
    const SEArray* element = SE_FindArray(elementId);
    const int32_t count = element ? SE_ArrayCount(element) : 4;
    for (int32_t k = 0; k < 4 && k < count; ++k)
        SE_ArrayWrite(elementId, k, cells[k]);
}
} // namespace

bool SAV_SlotFileName(int16_t slot, bool fallback, char* name, uint32_t size)
{
    const char* pattern = slot_pattern(fallback);
    if (!pattern)
        return false;
    const int length = std::snprintf(name, size, pattern, static_cast<int>(slot));
    // snprintf answers the length it needed without the zero, so a result equal to the size was
    // cut short: K7.sav has 6 characters and needs a size of 7.
    return length > 0 && static_cast<uint32_t>(length) < size;
}

int32_t SAV_WriteSlotFile(int16_t slot, std::span<const uint8_t> bytes)
{
    char name[256];
    int32_t written = 0;
    for (bool fallback : {false, true})
        if (!written && SAV_SlotFileName(slot, fallback, name, sizeof name) && write_name(name, bytes))
            written = 1;
    SYS_StampFrameTimer(); // the time spent saving is no frame delay
    return written;
}

bool SAV_ReadSlotFile(int16_t slot, std::vector<uint8_t>* bytes)
{
    FileHandle* file = open_slot(slot);
    if (!file)
        return false;
    const int64_t size = SYS_GetOpenFileSize(file);
    bool read = size >= 0 && size <= 0x7fffffff;
    if (read) {
        bytes->assign(static_cast<size_t>(size), 0);
        read = SYS_ReadFile(file, bytes->data(), static_cast<uint32_t>(size)) == static_cast<uint32_t>(size);
    }
    SYS_CloseFile(file);
    return read;
}

int32_t P_CheckGame(int16_t slot)
{
    FileHandle* file = open_slot(slot);
    if (!file)
        return 0;
    SYS_CloseFile(file);
    return 1;
}

int32_t P_SaveSaveNames(const char* text, int32_t length)
{
    // With length 80 the text "ABC" gives 4 bytes, its zero included; with length 2 it gives 2
    // bytes and no zero. A length of 0 or less writes an empty file.
    const size_t bytes
        = length <= 0 ? 0 : std::min<size_t>(static_cast<size_t>(length), std::strlen(text) + 1);
    return SAV_WriteSlotFile(SAVE_NAME_SLOT, {reinterpret_cast<const uint8_t*>(text), bytes});
}

int32_t P_LoadSaveNames(int32_t arrayId)
{
    const int32_t slots = SE_ArraySize(arrayId);
    int32_t result = -1;
    uint32_t newest = 0;
    for (int32_t i = 0; i < slots; ++i) {
        const int32_t elementId = SE_ArrayRead(arrayId, i);
        int32_t cells[4] = {-1, -1, -1, -1};
        if (FileHandle* file = open_slot(static_cast<int16_t>(i))) {
            uint8_t head[kSaveDescriptionBytes];
            if (SYS_ReadFile(file, head, sizeof head) == sizeof head && std::memcmp(head, "KSA2", 4) == 0) {
                const int32_t sector = static_cast<int32_t>(SYS_GetBE32(head + 12));
                // The high half is signed and the low half is not: 0x00030005 gives 3 and 5,
                // 0xFFFF0002 gives -1 and 2.
                cells[0] = static_cast<int16_t>(static_cast<uint32_t>(sector) >> 16);
                cells[1] = sector & 0xffff;
                cells[2] = static_cast<int32_t>(SYS_GetBE32(head + 16));
                cells[3] = static_cast<int32_t>(SYS_GetBE32(head + 8));
                const uint32_t time = modification_time(file);
                if (time > newest) {
                    newest = time;
                    result = i;
                }
            }
            SYS_CloseFile(file);
        }
        write_element(elementId, cells);
    }
    return result;
}
