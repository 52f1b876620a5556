#include "system/intro_tables.h"

#include <cstring>

#include "system/file.h"
#include "system/memory.h"
#include "system/packed_file.h"
#include "system/system_base.h"
#include "system/text_reader.h"

DemoEntry gDemoEntries[kIntroTableEntries];
int32_t gDemoEntryCount = 0;
PixEntry gPixEntries[kIntroTableEntries];
int32_t gPixEntryCount = 0;

namespace {
constexpr int32_t kMaxNumbers = 3;

// A table file, the packed form first while packed data files are on. Its last byte (normally the
// final line end) becomes the terminator. Null when neither form loads.
char* load_table_text(const char* packedName, const char* textName, uint32_t* size)
{
    void* block = nullptr;
    if (gSystemBase && (gSystemBase->runFlags & RUNF_PACKED))
        block = SYS_LoadPackedFile(packedName);
    if (!block)
        block = SYS_LoadFile(textName, 0);
    if (!block)
        return nullptr;
    *size = gLastFileSize;
    auto* text = static_cast<char*>(block);
    text[*size - 1] = '\0';
    return text;
}

// Reads one entry: its numeric fields, then its text field into the buffer. Null when a numeric field
// is invalid, which ends the table.
const char* read_entry(const char* text, int32_t* numbers, int32_t numberCount, char* buffer, int32_t size)
{
    for (int32_t i = 0; i < numberCount; ++i) {
        text = SYS_ReadInt(SYS_SkipBlanks(text), &numbers[i]);
        if (!text)
            return nullptr;
    }
    return SYS_ReadToken(SYS_SkipBlanks(text), buffer, size);
}

// Reads up to 100 entries of `numberCount` numbers and a text of at most `textLength` characters;
// `store` keeps one entry. 1, or 0 when the file is missing or memory ran out.
template<typename Store>
int32_t load_table(const char* packedName, const char* textName, int32_t numberCount, int32_t textLength,
    int32_t* count, Store store)
{
    uint32_t size = 0;
    char* file = load_table_text(packedName, textName, &size);
    if (!file)
        return 0;
    char buffer[kDemoTextLength + 1];
    int32_t numbers[kMaxNumbers] = {};
    int32_t answer = 1;
    const char* next = file;
    while (*count < kIntroTableEntries) {
        next = read_entry(next, numbers, numberCount, buffer, textLength + 1);
        if (!next)
            break;
        char* copy = SYS_CopyText(buffer);
        if (!copy) {
            answer = 0;
            break;
        }
        store(*count, numbers, copy);
        ++*count;
    }
    SYS_FreeMem(file, size);
    return answer;
}
} // namespace

int32_t SYS_LoadDemoTable()
{
    for (int32_t i = 0; i < gDemoEntryCount; ++i)
        SYS_FreeText(&gDemoEntries[i].text);
    gDemoEntryCount = 0;
    return load_table("demo.pdb", "demo.txt", 3, kDemoTextLength, &gDemoEntryCount,
        [](int32_t n, const int32_t* numbers, char* text) {
            gDemoEntries[n] = {numbers[0], numbers[1], numbers[2], text};
        });
}

int32_t SYS_LoadPixTable()
{
    for (int32_t i = 0; i < gPixEntryCount; ++i)
        SYS_FreeText(&gPixEntries[i].name);
    gPixEntryCount = 0;
    return load_table("pix.pdb", "pix.txt", 2, kPixTextLength, &gPixEntryCount,
        [](int32_t n, const int32_t* numbers, char* text) {
            gPixEntries[n] = {numbers[0], numbers[1], text};
        });
}
