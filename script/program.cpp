/*
 * Builds a location's script program in gStoryBase and takes it down again. SE_LoadProgram copies
 * the file into base->image, finds the first STO2 tag and lets read_chunks fill the tables. It
 * then sorts them, checks the parent chains, translates the code, makes the object cells and
 * checks the stack file. Code and strings are not copied out: they point into the image and last
 * as long as it does. Once the image exists, a load that fails before the stack file check goes
 * through SE_FreeProgram, which therefore has to cope with a half-built program.
 */
#include "script/program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "script/call_by_name.h"
#include "script/fast_code.h"
#include "script/script_objects.h"
#include "script/script_values.h"
#include "script/se_library.h"
#include "script/story_base.h"
#include "script/string_scramble.h"
#include "script/tasks.h"
#include "system/services.h"

// The file is read whole and its chunks are checked against the image's end before anything is
// built. Code words are converted in place; the 12-byte entries of the function, variable and patch
// tables sit at any even offset, so they are decoded into tables of their own.

namespace {
// The function and global counts are stored in 16 bits, so a larger table would lose its upper
// count bits. The limit also keeps the byte size small: 65,535 entries take 786,420 bytes.
constexpr uint32_t kMaxTableEntries = 0xffff;

// Packs four characters with the first in the highest byte, the order in which Reader::be32
// delivers a tag. "STO2" gives 0x53544F32. The array length of 5 is the four characters and the
// closing zero, so a tag of another length does not compile.
constexpr uint32_t tag_of(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24
        | static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16
        | static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

constexpr uint32_t TAG_STO2 = tag_of("STO2");
constexpr uint32_t TAG_CTIM = tag_of("CTIM");
constexpr uint32_t TAG_OBJE = tag_of("OBJE");
constexpr uint32_t TAG_OBJ2 = tag_of("OBJ2");
constexpr uint32_t TAG_OBJ3 = tag_of("OBJ3");
constexpr uint32_t TAG_SYMB = tag_of("SYMB");
constexpr uint32_t TAG_VARS = tag_of("VARS");
constexpr uint32_t TAG_STRG = tag_of("STRG");
constexpr uint32_t TAG_PTCH = tag_of("PTCH");
constexpr uint32_t TAG_STCK = tag_of("STCK");

// A bounded reader over the image: every read answers false past the end.
struct Reader {
    uint8_t* data;
    size_t size;
    size_t pos;

    // The subtraction cannot wrap because pos stays at or below size: callers move it only past
    // bytes they have checked. The 64-bit parameter lets them pass a product such as words * 2ull
    // without losing its upper bits.
    bool has(uint64_t bytes) const { return bytes <= size - pos; }
    // Makes no bounds check of its own; the caller must know that four bytes are left.
    uint32_t peek32() const { return SYS_GetBE32(data + pos); }
    bool be32(uint32_t* value)
    {
        if (!has(4))
            return false;
        *value = peek32();
        pos += 4;
        return true;
    }
    // On failure the value is set to 0 and the position stays where it was.
    bool be32s(int32_t* value)
    {
        uint32_t v = 0;
        bool ok = be32(&v);
        *value = static_cast<int32_t>(v);
        return ok;
    }
};

uint32_t entry_bytes(uint32_t count)
{
    return count * 12u;
}

// The caller must have checked the count with table_count, since the results of the reads are
// ignored here. Null means either an empty table or no memory; callers then store a count of 0, so
// that count and pointer agree.
template<typename Entry> Entry* decode_entries(Reader* in, uint32_t count)
{
    if (count == 0)
        return nullptr;
    auto* entries
        = static_cast<Entry*>(SE_AllocMem(count * static_cast<uint32_t>(sizeof(Entry)), MEMF_CLEAR));
    if (!entries) {
        // The entries are skipped even without memory, so the next tag is still read from the
        // right place.
        in->pos += entry_bytes(count);
        return nullptr;
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t words[3];
        for (int32_t& word : words)
            in->be32s(&word);
        entries[i] = {words[0], words[1], words[2]};
    }
    return entries;
}

// The count must be the one the table was allocated with, because SE_FreeMem is given the block
// size.
template<typename Entry> void free_entries(Entry* entries, uint32_t count)
{
    if (entries)
        SE_FreeMem(entries, count * static_cast<uint32_t>(sizeof(Entry)));
}

// Reads a table chunk's count and checks that its entries lie inside the image.
bool table_count(Reader* in, uint32_t* count)
{
    // The limit is tested before entry_bytes multiplies, so the 32-bit product cannot wrap.
    return in->be32(count) && *count <= kMaxTableEntries && in->has(entry_bytes(*count));
}

// Reads one object: an id, then a parent id unless the tag is OBJE, then a stamp for OBJ3. SYMB
// and VARS tables that follow directly belong to this object, so a global table placed right after
// the last object would be taken as that object's. The first other tag is left unread for the
// caller.
bool read_object(Reader* in, uint32_t tag, SEObject* objects, uint32_t index)
{
    SEObject* object = &objects[index];
    object->parentId = -1;
    if (!in->be32s(&object->id))
        return false;
    if (tag != TAG_OBJE) {
        if (!in->be32s(&object->parentId))
            return false;
        // Objects before this one are searched because their variable counts are already known,
        // and the numbering of this object's own variables starts from the parent's count.
        for (uint32_t i = 0; i < index && object->parentId >= 0; ++i)
            if (objects[i].id == object->parentId)
                object->parent = &objects[i]; // the last match wins
    }
    if (tag == TAG_OBJ3 && !in->be32s(&object->stamp))
        return false;
    while (in->has(4)) {
        uint32_t sub = in->peek32();
        if (sub != TAG_SYMB && sub != TAG_VARS)
            break;
        in->pos += 4;
        uint32_t count = 0;
        if (!table_count(in, &count))
            return false;
        if (sub == TAG_SYMB) {
            // A repeated table replaces the earlier one, which is released with the count it was
            // stored with.
            free_entries(object->functionTable, static_cast<uint32_t>(object->functionCount));
            object->functionTable = decode_entries<SEFunctionEntry>(in, count);
            object->functionCount = object->functionTable ? static_cast<int32_t>(count) : 0;
        } else {
            free_entries(object->variableTable,
                static_cast<uint32_t>(object->variableCount - object->firstOwnVariable));
            object->variableTable = decode_entries<SEVariableEntry>(in, count);
            int32_t own = object->variableTable ? static_cast<int32_t>(count) : 0;
            // Inherited variables come first. With a parent of 3 variables and 2 of its own, the
            // object's own ones start at index 3 and variableCount becomes 5. The own count is
            // later recovered as 5 - 3 when the table is freed.
            object->firstOwnVariable = object->parent ? object->parent->variableCount : 0;
            object->variableCount = object->firstOwnVariable + own;
        }
    }
    return true;
}

bool read_objects(Reader* in, uint32_t tag, StoryBase* base)
{
    // An object takes at least the four bytes of its id, so a count that cannot fit the rest of
    // the image is refused before memory is asked for. The second limit keeps the allocation size
    // within 32 bits.
    uint32_t count = 0;
    // A second object chunk could mean appending or replacing; neither is sure, so it is refused.
    if (base->objects || !in->be32(&count) || !in->has(static_cast<uint64_t>(count) * 4u)
        || static_cast<uint64_t>(count) * sizeof(SEObject) > 0x7fffffffu)
        return false;
    if (count == 0)
        return true;
    base->objects
        = static_cast<SEObject*>(SE_AllocMem(count * static_cast<uint32_t>(sizeof(SEObject)), MEMF_CLEAR));
    if (!base->objects)
        return false;
    // Set before the entries are read: if one of them fails, free_static_objects still reaches the
    // tables built so far, and the cleared records after it hold null pointers.
    base->objectCount = count;
    for (uint32_t i = 0; i < count; ++i)
        if (!read_object(in, tag, base->objects, i))
            return false;
    return true;
}

// Takes an intptr_t because it also serves as the callback of SE_DrainIdTable. Record and pairs
// are one block, so the size is rebuilt from pairCount.
void free_patch(intptr_t value)
{
    auto* record = reinterpret_cast<SEPatchRecord*>(value);
    SE_FreeMem(
        record, static_cast<uint32_t>(sizeof(SEPatchRecord) + sizeof(SEPatchPair) * record->pairCount));
}

bool read_patches(Reader* in, StoryBase* base)
{
    uint32_t count = 0;
    if (!in->be32(&count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t stamp = 0;
        uint32_t pairs = 0;
        // The pair limit keeps the byte count below within 32 bits, and has() then makes the
        // unchecked reads of the pairs valid.
        if (!in->be32s(&stamp) || !in->be32(&pairs) || pairs > 0x7fffffffu / 8u || !in->has(pairs * 8ull))
            return false;
        uint32_t bytes = static_cast<uint32_t>(sizeof(SEPatchRecord) + sizeof(SEPatchPair) * pairs);
        auto* record = static_cast<SEPatchRecord*>(SE_AllocMem(bytes, MEMF_CLEAR));
        if (!record)
            return false;
        record->stamp = stamp;
        record->pairCount = static_cast<int32_t>(pairs);
        record->pairs = reinterpret_cast<SEPatchPair*>(record + 1);
        for (uint32_t p = 0; p < pairs; ++p) {
            in->be32s(&record->pairs[p].oldAddress);
            in->be32s(&record->pairs[p].newAddress);
        }
        // Stamps 0 and 1 share key 1, so of two such records the one read later frees the one
        // already filed.
        int32_t key = stamp == 0 ? 1 : stamp;
        if (auto* old = SYS_IdTableFindRecord<SEPatchRecord>(base->patchLists, key))
            free_patch(reinterpret_cast<intptr_t>(old));
        if (SYS_IdTableAdd(base->patchLists, key, reinterpret_cast<intptr_t>(record)) < 0) {
            free_patch(reinterpret_cast<intptr_t>(record));
            return false;
        }
    }
    return true;
}

// Turns big-endian words into the machine's own order where they lie. It must run once per area:
// on a little-endian machine a second pass would swap the bytes back.
void convert_words(uint8_t* bytes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = bytes + 2 * static_cast<size_t>(i);
        uint16_t word = SYS_GetBE16(p);
        std::memcpy(p, &word, sizeof(word));
    }
}

// Walks the chunk stream from the first "STO2" on; false when a chunk runs past the image or breaks a
// rule of the format.
bool read_chunks(StoryBase* base, Reader* in)
{
    while (in->has(4)) {
        uint32_t tag = 0;
        in->be32(&tag);
        if (tag == TAG_STO2) {
            uint32_t words = 0;
            if (!in->be32(&words) || !in->has(words * 2ull))
                return false;
            // The stream starts at an even offset and the chunks before this point have even
            // lengths, so the words are 2-byte aligned relative to the start of the image.
            base->code = reinterpret_cast<uint16_t*>(in->data + in->pos);
            base->codeLength = words;
            convert_words(in->data + in->pos, words);
            in->pos += words * 2ull;
        } else if (tag == TAG_CTIM) {
            if (!in->be32s(&base->programTime))
                return false;
        } else if (tag == TAG_OBJE || tag == TAG_OBJ2 || tag == TAG_OBJ3) {
            if (!read_objects(in, tag, base))
                return false;
        } else if (tag == TAG_SYMB) {
            uint32_t count = 0;
            if (!table_count(in, &count))
                return false;
            free_entries(base->functions, base->functionCount);
            base->functions = decode_entries<SEFunctionEntry>(in, count);
            base->functionCount = static_cast<uint16_t>(base->functions ? count : 0);
        } else if (tag == TAG_VARS) {
            uint32_t count = 0;
            // The global cells are fixed at 1000; a program that declares more is refused.
            if (!table_count(in, &count) || count > kGlobalCells)
                return false;
            // After an earlier program the count may still be set while the table is null;
            // free_entries then does nothing.
            free_entries(base->globalTable, base->globalCount);
            base->globalTable = decode_entries<SEVariableEntry>(in, count);
            base->globalCount = static_cast<uint16_t>(base->globalTable ? count : 0);
        } else if (tag == TAG_STRG) {
            // The string area has no length word: it is the whole rest of the file, so it has to
            // be the last chunk. Static string handles are byte offsets from this point.
            base->strings = reinterpret_cast<char*>(in->data + in->pos);
            base->stringSize = static_cast<uint32_t>(in->size - in->pos);
            SE_ScrambleStrings(in->data + in->pos, base->stringSize);
            in->pos = in->size;
        } else if (tag == TAG_PTCH) {
            if (!read_patches(in, base))
                return false;
        } else {
            break; // an unknown tag ends the stream
        }
    }
    return true;
}

// Parent chains must end: a cycle would make every walk up the ancestors endless.
bool parents_end(const StoryBase* base)
{
    uint32_t n = base->objectCount;
    // A chain without a cycle has fewer than n ancestors, so more than n steps prove a repeat. Two
    // objects naming each other give n = 2, and the third step fails. This must run after
    // sort_tables, which links the parents anew and can then also reach objects that came later in
    // the file.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t steps = 0;
        for (const SEObject* o = base->objects[i].parent; o; o = o->parent)
            if (++steps > n)
                return false;
    }
    return true;
}

void sort_tables(StoryBase* base)
{
    auto by_id = [](const SEObject& a, const SEObject& b) { return SE_CompareIntKey(&a, &b) < 0; };
    auto by_name
        = [](const SEFunctionEntry& a, const SEFunctionEntry& b) { return SE_CompareEntryNames(&a, &b) < 0; };
    if (base->objects)
        std::sort(base->objects, base->objects + base->objectCount, by_id);
    if (base->functions)
        std::sort(base->functions, base->functions + base->functionCount, by_name);
    for (uint32_t i = 0; i < base->objectCount; ++i) {
        SEObject* object = &base->objects[i];
        if (object->functionTable)
            std::sort(object->functionTable, object->functionTable + object->functionCount, by_name);
    }
    // Sorting moved the records: find every parent again. Negative parent ids would name dynamic
    // objects, of which a freshly loaded program has none.
    for (uint32_t i = 0; i < base->objectCount; ++i) {
        SEObject* object = &base->objects[i];
        object->parent = object->parentId >= 0 ? SE_FindObject(object->parentId) : nullptr;
    }
}

void make_object_cells(StoryBase* base)
{
    for (uint32_t i = 0; i < base->objectCount; ++i) {
        SEObject* object = &base->objects[i];
        if (object->variableCount <= 0)
            continue;
        object->cells = static_cast<int32_t*>(
            SE_AllocMem(static_cast<uint32_t>(object->variableCount) * 4u, MEMF_CLEAR));
        SE_SetInitialValues(object);
    }
}

// Runs after sort_tables, so the script array lists the ids in the sorted order. The plain list is
// scratch memory and is released here.
void make_object_id_array(StoryBase* base)
{
    if (base->objectCount == 0)
        return;
    auto* ids = static_cast<int32_t*>(SE_AllocMem(base->objectCount * 4u, 0));
    if (!ids)
        return;
    for (uint32_t i = 0; i < base->objectCount; ++i)
        ids[i] = base->objects[i].id;
    base->objectIdArray = SE_MakeArrayFromCells(static_cast<int32_t>(base->objectCount), ids);
    SE_FreeMem(ids, base->objectCount * 4u);
}

// The cells cover inherited and own variables, but the variable table holds the own ones alone,
// hence the two different sizes.
void free_static_objects(StoryBase* base)
{
    for (uint32_t i = 0; i < base->objectCount; ++i) {
        SEObject* object = &base->objects[i];
        if (object->cells)
            SE_FreeMem(object->cells, static_cast<uint32_t>(object->variableCount) * 4u);
        free_entries(object->functionTable, static_cast<uint32_t>(object->functionCount));
        free_entries(
            object->variableTable, static_cast<uint32_t>(object->variableCount - object->firstOwnVariable));
    }
    if (base->objects)
        SE_FreeMem(base->objects, base->objectCount * static_cast<uint32_t>(sizeof(SEObject)));
    base->objects = nullptr;
    base->objectCount = 0;
}

void format_name(char* name, size_t size, const char* pattern, int32_t location)
{
    std::snprintf(name, size, pattern, location);
}

// Checks the stack file of the location; 1 when it is missing or fits the code.
int32_t load_stack_file(StoryBase* base, int32_t location)
{
    // SE_FreeProgram leaves the stack file alone, so the one of the previous location is released
    // here.
    SE_FreeMem(base->stackFile, base->stackFileSize);
    base->stackFile = nullptr;
    base->stackFileSize = 0;
    char name[64];
    format_name(name, sizeof(name), kStackFilePattern, location);
    auto* file = static_cast<uint8_t*>(SYS_LoadFile(name, 0));
    if (!file)
        return 1;
    uint32_t size = gLastFileSize;
    Reader in {file, size, 0};
    uint32_t tag = 0;
    uint32_t count = 0;
    // The file must hold one word for each code word: a tag, the count, then the words. A
    // different count means that it belongs to other code.
    if (!in.be32(&tag) || tag != TAG_STCK || !in.be32(&count) || count != base->codeLength
        || !in.has(count * 2ull)) {
        SE_FreeMem(file, size);
        return 0;
    }
    convert_words(file + 8, count);
    base->stackFile = file;
    base->stackFileSize = size;
    return 1;
}

// Finds "STO2" at an even offset; false when there is none.
bool find_stream_start(Reader* in)
{
    // Whatever precedes the tag is skipped. A tag at offset 6 is found, one at offset 7 is not.
    // The position is left on the tag itself, for read_chunks to read.
    for (size_t pos = 0; pos + 4 <= in->size; pos += 2) {
        in->pos = pos;
        if (in->peek32() == TAG_STO2)
            return true;
    }
    return false;
}
} // namespace

// A handle is a byte offset into the string area, and 0 stands for no string. With a stringSize of
// 40 the valid handles are 1 to 39. The text lies in the image, so the pointer must not be kept
// beyond SE_FreeProgram.
const char* SE_StaticString(int32_t handle)
{
    StoryBase* base = gStoryBase;
    if (!base || !base->strings || handle <= 0 || static_cast<uint32_t>(handle) >= base->stringSize)
        return nullptr;
    return base->strings + handle;
}

int32_t SE_LoadProgram(int32_t location)
{
    StoryBase* base = gStoryBase;
    if (!base)
        return 0;
    if (base->image)
        SE_FreeProgram();
    // Must be taken before read_chunks sets the count. SE_FreeProgram keeps it, so later programs
    // find the globals as they were left; after a program without globals the next load counts as
    // a first one again.
    bool firstLoad = base->globalCount == 0;
    char name[64];
    const char* pattern = gSystemBase && gSystemBase->description
        ? gSystemBase->description->patterns[PAT_PROGRAM]
        : gSystemDescription.patterns[PAT_PROGRAM];
    format_name(name, sizeof(name), pattern, location);
    auto* file = static_cast<uint8_t*>(SYS_LoadFile(name, 0));
    if (!file) {
        std::fputs(ExitMessages[1], stdout);
        return 0;
    }
    // One zero byte after the image ends every static string, even the last one of the area.
    uint32_t size = gLastFileSize;
    base->image = static_cast<uint8_t*>(SE_AllocMem(size + 1, MEMF_CLEAR));
    if (base->image)
        std::memcpy(base->image, file, size);
    SE_FreeMem(file, size);
    if (!base->image) {
        std::fputs(ExitMessages[1], stdout);
        return 0;
    }
    base->imageSize = size;
    base->imageBlockSize = size + 1;
    // Loading and freeing both raise the number, so code that kept an older value can tell that
    // its program is gone.
    ++base->generation;

    Reader in {base->image, size, 0};
    if (!find_stream_start(&in)) {
        SE_FreeProgram();
        std::fputs(ExitMessages[1], stdout);
        return 0;
    }
    // The CTIM chunk is optional; without this the time of the previous program would remain.
    base->programTime = 0;
    if (!read_chunks(base, &in)) {
        SE_FreeProgram();
        return 0;
    }
    sort_tables(base);
    if (!parents_end(base)) {
        SE_FreeProgram();
        return 0;
    }
    SE_TranslateCode(base); // without memory for it the code runs as it stands
    SYS_InitList(&base->readyList);
    SYS_InitList(&base->waitList);
    make_object_cells(base);
    if (firstLoad)
        SE_ResetGlobals();
    make_object_id_array(base);
    base->loadedLocation = location;
    return load_stack_file(base, location);
}

void SE_FreeProgram()
{
    StoryBase* base = gStoryBase;
    if (!base)
        return;
    ++base->generation;
    // Tasks go first because they hold pointers to script objects, such as their self, which are
    // released further down.
    SE_FreeAllTasks();
    SE_FreeScriptValues();
    free_static_objects(base);
    free_entries(base->functions, base->functionCount);
    base->functions = nullptr;
    base->functionCount = 0;
    free_entries(base->globalTable, base->globalCount);
    base->globalTable = nullptr; // the count stays: globals keep their values into the next program
    SE_FreeMem(base->image, base->imageBlockSize);
    base->image = nullptr;
    base->imageSize = base->imageBlockSize = 0;
    SE_FreeFastCode(base);
    // Code and strings pointed into the image just released, so these pointers must not outlive
    // it.
    base->code = nullptr;
    base->codeLength = 0;
    base->strings = nullptr;
    base->stringSize = 0;
    base->loadedLocation = 0;
    SE_FreeDynamicObjects();
    SE_CloseScriptFiles();
    SE_DrainIdTable(base->patchLists, free_patch);
}
