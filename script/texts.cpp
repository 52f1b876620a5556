/*
 * Loads text pages into the text table of gStoryBase and answers lookups by text id. SE_LoadText
 * copies the page's file into a buffer, lets the parser hand each entry to add_entry, and merges
 * the collected entries with the old ones into a new sorted table. SE_ReadText searches that table
 * by halving, so it depends on the sort order. A page is installed whole or not at all: on failure
 * the table stays as it was and the strings made for the page are freed.
 */
#include "script/texts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "script/script_values.h"
#include "script/story_base.h"
#include "script/text_pages.h"
#include "system/services.h"

namespace {
constexpr uint32_t kMaxTextEntries = UINT32_MAX / sizeof(SETextEntry);

uint32_t table_bytes(uint32_t count)
{
    return count * static_cast<uint32_t>(sizeof(SETextEntry));
}

// The entries of one page as they are read, in a block that doubles when full.
struct NewEntries {
    SETextEntry* entries;
    uint32_t count;
    uint32_t capacity;
    bool failed;
};

bool add_entry(void* context, int32_t id, const char* text)
{
    auto* page = static_cast<NewEntries*>(context);
    if (page->count == page->capacity) {
        uint32_t capacity = page->capacity ? page->capacity * 2 : 64;
        // Staying at or below half the limit keeps the block's byte size, and the next doubling of
        // the capacity, within 32 bits.
        if (capacity > kMaxTextEntries / 2) {
            // The parser merely stops when the sink answers false and still counts the refused
            // entry, so this flag is what tells SE_LoadText that the page is incomplete.
            page->failed = true;
            return false;
        }
        auto* grown = static_cast<SETextEntry*>(SE_AllocMem(table_bytes(capacity), 0));
        if (!grown) {
            page->failed = true;
            return false;
        }
        if (page->count)
            std::memcpy(grown, page->entries, table_bytes(page->count));
        SE_FreeMem(page->entries, table_bytes(page->capacity));
        page->entries = grown;
        page->capacity = capacity;
    }
    // The text lies in the page buffer, which SE_LoadText frees after parsing, so the entry keeps
    // a string handle and not the pointer.
    page->entries[page->count++] = {id, SE_MakeString(text)};
    return true;
}

const char* text_page_pattern()
{
    return gSystemBase && gSystemBase->description ? gSystemBase->description->patterns[PAT_TEXT_PAGE]
                                                   : gSystemDescription.patterns[PAT_TEXT_PAGE];
}

// A copy of the page with one byte more, for the parser's last terminator; null when not read.
char* load_page(int32_t page, uint32_t* size)
{
    char name[64];
    std::snprintf(name, sizeof(name), text_page_pattern(), page);
    void* file = SYS_LoadFile(name, 0);
    if (!file)
        return nullptr;
    *size = gLastFileSize;
    auto* buffer = static_cast<char*>(SE_AllocMem(*size + 1, MEMF_CLEAR));
    if (buffer)
        std::memcpy(buffer, file, *size);
    SE_FreeMem(file, *size);
    return buffer;
}

// Installs the old entries followed by the new ones as the text table, sorted by text id.
bool install_entries(StoryBase* base, const NewEntries& page)
{
    auto oldCount = static_cast<uint32_t>(base->textCount);
    if (page.count > static_cast<uint32_t>(INT32_MAX) - oldCount)
        return false;
    uint32_t total = oldCount + page.count;
    // A page without entries still counts as loaded when the table is empty; no block is allocated
    // for it.
    if (total == 0)
        return true;
    auto* table = static_cast<SETextEntry*>(SE_AllocMem(table_bytes(total), 0));
    if (!table)
        return false;
    if (oldCount)
        std::memcpy(table, base->texts, table_bytes(oldCount));
    if (page.count)
        std::memcpy(table + oldCount, page.entries, table_bytes(page.count));
    // The old block is released only after its entries are copied. Its size is derived from
    // textCount, so texts and textCount must change together.
    SE_FreeMem(base->texts, table_bytes(oldCount));
    std::sort(table, table + total, [](const SETextEntry& a, const SETextEntry& b) { return a.id < b.id; });
    base->texts = table;
    base->textCount = static_cast<int32_t>(total);
    return true;
}
} // namespace

int32_t SE_LoadText(int32_t page)
{
    StoryBase* base = gStoryBase;
    if (!base)
        return 0;
    uint32_t size = 0;
    char* buffer = load_page(page, &size);
    if (!buffer)
        return 0;
    NewEntries entries {nullptr, 0, 0, false};
    SE_ParseTextPage(buffer, size, add_entry, &entries);
    SE_FreeMem(buffer, size + 1);
    bool installed = !entries.failed && install_entries(base, entries);
    // Only an installed table takes over the string handles; otherwise they are released here,
    // before the block that lists them goes.
    if (!installed)
        for (uint32_t i = 0; i < entries.count; ++i)
            SE_FreeString(entries.entries[i].handle);
    SE_FreeMem(entries.entries, table_bytes(entries.capacity));
    return installed ? 1 : 0;
}

int32_t SE_ReadText(int32_t textId)
{
    const StoryBase* base = gStoryBase;
    if (!base || base->textCount <= 0)
        return 0;
    const SETextEntry* begin = base->texts;
    const SETextEntry* end = begin + base->textCount;
    // The search stops at the first id not below the wanted one, so the id must still be compared:
    // with 100, 101 and 200 loaded, 150 lands on 200 and answers 0.
    const SETextEntry* found = std::lower_bound(
        begin, end, textId, [](const SETextEntry& entry, int32_t id) { return entry.id < id; });
    return found != end && found->id == textId ? found->handle : 0;
}

const char* SE_GetTextString(int32_t textId)
{
    int32_t handle = SE_ReadText(textId);
    return handle ? SE_GetStringText(handle) : " ";
}
