/*
 * Saves and restores the state of the running script program in four steps: capture copies the
 * live store into plain records, write turns the records into tagged groups, parse reads and
 * checks them, and apply builds live objects from them. Parsing changes only the records and needs
 * the loaded program for its object and code sizes, since the file leaves some counts out.
 * Applying expects records that parsed successfully and a freshly loaded program in gStoryBase.
 * The writer and the parser must agree on order and widths, because several groups carry no length
 * of their own.
 */
#include "savegame/save_script_state.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "savegame/save_stream.h"
#include "system/services.h"

namespace {
constexpr int kReservedStoreWords = 6;
// At four bytes a cell this makes 0xffffffc0 bytes, which leaves 63 bytes below 2^32 for the
// header that apply_array adds in 32-bit arithmetic.
constexpr uint32_t kMaxSavedArrayCells = 0x3ffffff0;
// Arrays never written carry only their length, so no bytes of the file bound them: all of them together
// may claim at most this many cells (64 MB).
constexpr uint64_t kMaxUnwrittenArrayCells = uint64_t {1} << 24;

// Brings a counter from the file into the positive int32_t range. Values up to 0x7ffffffe pass
// unchanged, zero included; larger ones land in 1 to 0x7ffffffd. For example, 0x7fffffff leaves
// the remainder 2 and becomes 3.
int32_t fold_last_id(uint32_t v)
{
    if (v > 0x7ffffffeu)
        v = v % 0x7ffffffdu + 1;
    return static_cast<int32_t>(v);
}

// Zero is refused because a walk over an id table uses key 0 as its start and its end.
bool valid_id(int32_t id)
{
    return id >= 1 && id <= kMaxId;
}

bool valid_slot(int32_t slot)
{
    return slot >= 0 && slot < kLibrarySlotCount;
}

// Folds the cells together with exclusive or, so the order of the cells does not matter and an
// empty list gives 0. Cells 5, 3 and -1 give 5 ^ 3 = 6, then 0xfffffff9.
uint32_t check_word(const std::vector<int32_t>& cells)
{
    uint32_t x = 0;
    for (int32_t c : cells)
        x ^= static_cast<uint32_t>(c);
    return x;
}

void write_cells(SaveWriter& out, const std::vector<int32_t>& cells)
{
    for (int32_t c : cells)
        out.putI32(c);
}

// The cells and, in the file of a saved program (which every save makes it), their check word.
void write_checked(SaveWriter& out, const std::vector<int32_t>& cells, uint32_t saveFlags)
{
    write_cells(out, cells);
    if (saveFlags & SAVF_SAVED)
        out.put32(check_word(cells));
}

bool read_cells(SaveReader& in, uint32_t count, std::vector<int32_t>* cells)
{
    // The count is held against the bytes left before the vector grows, so a damaged count cannot
    // ask for more memory than the file could fill. Dividing the bytes, rather than multiplying
    // the count, avoids overflow.
    if (count > in.left() / 4) {
        in.fail();
        return false;
    }
    cells->resize(count);
    for (int32_t& c : *cells)
        c = in.getI32();
    return in.ok();
}

// The cells and, in a file of a saved program, the check word after them.
bool read_checked(SaveReader& in, uint32_t count, SaveScriptState* s, std::vector<int32_t>* cells)
{
    if (!read_cells(in, count, cells))
        return false;
    // A wrong check word does not fail the parse. It only clears checksMatch, and
    // SAV_ApplyScriptState then drops SAVF_CHECKED from the program's flags.
    if (s->saveFlags & SAVF_SAVED)
        if (in.get32() != check_word(*cells))
            s->checksMatch = false;
    return in.ok();
}

std::vector<int32_t> copy_cells(const int32_t* cells, int32_t count)
{
    // A null pointer or a count of zero or less gives an empty vector, so callers can pass objects
    // without variables as they are.
    return cells && count > 0 ? std::vector<int32_t>(cells, cells + count) : std::vector<int32_t>();
}

// Visits the entries in the order of SYS_IdTableNextKey, handing the callback the key and the
// stored value, often a pointer cast to an integer. A null table has no entries.
template<typename F> void for_each_key(const IdTable* table, F f)
{
    if (!table)
        return;
    for (int32_t key = SYS_IdTableNextKey(table, 0); key; key = SYS_IdTableNextKey(table, key))
        f(key, SYS_IdTableFind(table, key));
}

// Orders the objects in passes, because the parser learns an object's cell count from its class
// and so must have met the class earlier. If -2 has class -3 and -3 has the static class 5, the
// first pass writes -3 and puts -2 off, and the second writes -2.
void capture_dynamic_objects(const StoryBase& base, SaveScriptState* s)
{
    std::vector<const SEObject*> left;
    for_each_key(
        base.dynamicObjects, [&](int32_t, intptr_t v) { left.push_back(reinterpret_cast<SEObject*>(v)); });
    // Classes first: an object whose class is a dynamic object follows that object.
    std::set<int32_t> written;
    while (!left.empty()) {
        std::vector<const SEObject*> later;
        for (const SEObject* o : left) {
            // An object can go out when its class is static (zero or above), already written, or
            // not in the table at all. In the last case waiting would gain nothing.
            const bool ready = o->classId >= 0 || written.count(o->classId)
                || !SYS_IdTableFind(base.dynamicObjects, -(o->classId + 1));
            if (ready) {
                s->dynamicObjects.push_back({o->id, o->classId, copy_cells(o->cells, o->variableCount)});
                written.insert(o->id);
            } else {
                later.push_back(o);
            }
        }
        // Equal sizes mean the pass wrote nothing, so another pass would not either and the loop
        // would not end.
        if (later.size() == left.size()) {
            // A cycle of classes cannot be ordered; write them as they stand.
            for (const SEObject* o : later)
                s->dynamicObjects.push_back({o->id, o->classId, copy_cells(o->cells, o->variableCount)});
            break;
        }
        left.swap(later);
    }
}

// The stack is addressed downwards from blockEnd: sp is zero or negative and the used cells run
// from blockEnd + sp to blockEnd - 1. With sp = -3 the last three cells of the block are copied,
// lowest first.
void capture_tasks(const StoryBase& base, int32_t callerHandle, SaveScriptState* s)
{
    for_each_key(base.tasks, [&](int32_t, intptr_t v) {
        const auto* t = reinterpret_cast<const SETask*>(v);
        SaveTask r {};
        // The task named by callerHandle is written with id 0, which parse_tasks reads past and
        // does not keep, so it does not come back after a load.
        r.id = t->id == callerHandle ? 0 : t->id;
        r.pc = t->pc;
        r.answerSlot = t->requesterSlot;
        r.answerHandle = t->requesterHandle;
        r.replyValue = t->replyValue;
        // Object ids in the dynamic table are -2 or lower and static ones zero or above, which
        // leaves -1 free to mean that the task has no object.
        r.selfId = t->self ? t->self->id : -1;
        r.sp = t->sp;
        r.stackSize = t->cellCount;
        r.spare = t->spare;
        r.replyFlag = t->replyFlag;
        r.callerWaits = t->replyWanted;
        r.state = t->state;
        r.cells = copy_cells(t->blockEnd + t->sp, -t->sp);
        s->tasks.push_back(std::move(r));
    });
}

// The static object with the id in the program's sorted array, or null.
const SEObject* find_static(const StoryBase& program, int32_t id)
{
    // Halves the range until lo is the first object whose id is not below the wanted one, which
    // may be one past the end. Hence the bounds test before the ids are compared.
    uint32_t lo = 0, hi = program.objectCount;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (program.objects[mid].id < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < program.objectCount && program.objects[lo].id == id ? &program.objects[lo] : nullptr;
}

bool parse_dynamic_objects(SaveReader& in, const StoryBase& program, SaveScriptState* s)
{
    if (!in.expectTag("INST"))
        return false;
    // The 8 is the size of the smallest record: an id and a class id, with no cells.
    const uint32_t count = in.getCount(0x7fffffff, 8);
    std::set<int32_t> ids;
    std::map<int32_t, int32_t> cellCounts; // variable count of the objects read, by id
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        SaveDynamicObject o {};
        o.id = in.getI32();
        o.classId = in.getI32();
        // Ids start at -2 because the table key is -(id + 1), which must be at least 1. A repeated
        // id is refused here, before anything is built from it.
        if (o.id > -2 || !ids.insert(o.id).second) {
            in.fail();
            break;
        }
        // Here -1 stands for a class that was not found, while 0 is a valid class without
        // variables. A dynamic class counts only if its own record came earlier in this group.
        int32_t cells = -1;
        if (o.classId < 0) {
            if (auto found = cellCounts.find(o.classId); found != cellCounts.end())
                cells = found->second;
        } else if (const SEObject* c = find_static(program, o.classId)) {
            cells = c->variableCount;
        }
        if (cells < 0) {
            in.fail(); // no class
            break;
        }
        // An object without variables has neither cells nor a check word in the file. A failed
        // read shows up through in.ok(), which ends the loop and is the result of the method.
        if (cells > 0)
            read_checked(in, static_cast<uint32_t>(cells), s, &o.cells);
        cellCounts[o.id] = cells;
        s->dynamicObjects.push_back(std::move(o));
    }
    return in.ok();
}

// The walk over one task's stack frames: each frame's return address is moved into the loaded
// program. The walk stops at an address outside the code, a cell outside the used stack, or a frame
// whose cells do not lie above the ones before.
void remap_frames(const StoryBase& program, int32_t stamp, SaveTask* t)
{
    // After 8 bytes the stack file holds one 16-bit cell count per code address. It is indexed by
    // addresses of the loaded program, so t->pc must be translated before this walk begins.
    const auto* depth = reinterpret_cast<const uint16_t*>(program.stackFile + 8);
    auto cell = [&](int64_t index) -> int32_t* {
        // Turns a negative stack index into a place in the saved vector, or null outside it. With
        // sp = -10, index -10 is cells[0] and index -1 is cells[9].
        return index >= t->sp && index <= -1 ? &t->cells[static_cast<size_t>(index - t->sp)] : nullptr;
    };
    int64_t cur = t->sp;
    int64_t skip = 0;
    int64_t p = t->pc;
    int64_t floor = t->sp - 1; // the highest cell a frame has used
    while (p > 0 && p < static_cast<int64_t>(program.codeLength)) {
        // Example: with sp = -10 and a depth of 3 at pc, cur becomes -7. The return address is
        // then at -6 and the next skip at -5, where the next frame starts. If that skip is 2 and
        // the depth at the translated return address is 1, cur becomes -4 and the next return
        // address is at -1.
        cur += depth[p];
        int32_t* ret = cell(cur + skip + 1);
        // The skip comes from the file and may be negative. A return address at or below a cell
        // already used would be translated twice or overwrite another frame's data, so the walk
        // ends there.
        if (!ret || cur + skip + 1 <= floor)
            return;
        floor = cur + skip + 2;
        *ret = SAV_TranslateInProgram(program, *ret, stamp);
        int32_t* nextSkip = cell(cur + skip + 2);
        const int64_t next = cur + skip + 2;
        if (!nextSkip)
            return;
        // The next frame must start higher than this one, so that cur rises on each round and the
        // walk ends whatever the cells hold.
        if (next <= cur)
            return;
        cur = next;
        skip = *nextSkip;
        // The address has just been translated, as the depth lookup of the next round needs.
        // Address 0 also ends the walk.
        p = *ret;
    }
}

bool parse_tasks(SaveReader& in, SaveScriptState* s)
{
    if (!in.expectTag("TASK"))
        return false;
    // The 44 bytes are a task record without its stack: 4 for the tag, 32 for eight words and 8
    // for four half words.
    const uint32_t count = in.getCount(0x7fffffff, 44);
    std::set<int32_t> ids;
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        if (!in.expectTag("task"))
            return false;
        SaveTask t {};
        t.id = in.getI32();
        t.pc = in.getI32();
        t.answerSlot = in.getI32();
        t.answerHandle = in.getI32();
        t.replyValue = in.getI32();
        t.selfId = in.getI32();
        t.sp = in.getI32();
        t.stackSize = in.getI32();
        t.spare = in.getI16();
        t.replyFlag = in.getI16();
        t.callerWaits = in.getI16();
        t.state = in.getI16();
        // These bounds keep apply_task's copy inside the block it allocates: with stackSize 100,
        // an sp of -101 would start one cell before it. The lower limit on sp is tested before sp
        // is negated, so the lowest int32_t is refused first. Id 0 is allowed and may repeat,
        // since such tasks are dropped.
        if (t.sp > 0 || t.sp < -kMaxSavedStackCells || t.stackSize < 1 || t.stackSize > kMaxTaskCells
            || -t.sp > t.stackSize || !valid_slot(t.answerSlot) || (t.id != 0 && !valid_id(t.id))
            || (t.id != 0 && !ids.insert(t.id).second)) {
            in.fail();
            break;
        }
        // The cells are read for a task with id 0 too, as the next record begins after them.
        read_cells(in, static_cast<uint32_t>(-t.sp), &t.cells);
        if (t.id != 0)
            s->tasks.push_back(std::move(t));
    }
    return in.ok();
}

bool parse_arrays(SaveReader& in, SaveScriptState* s)
{
    if (!in.expectTag("ARRA"))
        return false;
    const uint32_t count = in.getCount(0x7fffffff, 8);
    std::set<int32_t> ids;
    uint64_t unwritten = 0;
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        SaveArray a {};
        a.id = in.getI32();
        a.length = in.getI32();
        // A negative length marks an array never written, and its size is the cell count: -5 means
        // five cells. Subtracting as unsigned keeps the lowest int32_t defined; it becomes
        // 0x80000000, which is over the limit and refused.
        const uint32_t cells
            = a.length < 0 ? 0u - static_cast<uint32_t>(a.length) : static_cast<uint32_t>(a.length);
        // The sum is 64 bits wide and is tested after each addition, so many small claims are
        // caught just as one large claim is.
        if (a.length < 0)
            unwritten += cells;
        if (!valid_id(a.id) || !ids.insert(a.id).second || cells == 0 || cells > kMaxSavedArrayCells
            || unwritten > kMaxUnwrittenArrayCells) {
            in.fail();
            break;
        }
        // An array never written has no cells in the file, so the next record follows its length
        // directly.
        if (a.length > 0)
            read_cells(in, cells, &a.cells);
        s->arrays.push_back(std::move(a));
    }
    return in.ok();
}

// The saved string area is skipped: the loaded program's own stays. It may be shorter than the
// loaded one or as long, never longer.
bool skip_string_area(SaveReader& in, const StoryBase& program)
{
    // SAV_WriteScriptState writes "STRG"; "STRI" is accepted as well. The test does not move the
    // reader, so the tag is skipped separately below.
    if (!in.nextIs("STRI") && !in.nextIs("STRG")) {
        in.fail();
        return false;
    }
    in.skip(4);
    const size_t start = in.position();
    const size_t size = program.stringSize;
    std::span<const uint8_t> rest = in.rest();
    // The tag is looked for first where an area of equal length would end. Searching from the
    // front at once could stop at the same four letters inside a text.
    if (rest.size() >= size + 4 && std::memcmp(rest.data() + size, "DSTR", 4) == 0)
        return in.seek(start + size);
    // The window ends four bytes after the longest area allowed, enough for a tag right behind it.
    // With a loaded area of 100 bytes and a saved one of 80, the tag is found at k = 80.
    const size_t window = std::min(rest.size(), size + 4);
    for (size_t k = 0; k + 4 <= window && k <= size; ++k)
        if (std::memcmp(rest.data() + k, "DSTR", 4) == 0)
            return in.seek(start + k);
    in.fail();
    return false;
}

bool parse_strings(SaveReader& in, SaveScriptState* s)
{
    if (!in.expectTag("DSTR"))
        return false;
    // The smallest string record takes 9 bytes: an id, a length and the closing zero.
    const uint32_t count = in.getCount(0x7fffffff, 9);
    std::set<int32_t> ids;
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        SaveString str {};
        str.id = in.getI32();
        const uint32_t length = in.get32();
        // The stored length leaves out the closing zero, so length + 1 bytes must remain. A length
        // of 10 with 10 bytes left is refused, and the buffer below cannot outgrow the file.
        if (!valid_id(str.id) || !ids.insert(str.id).second || length >= in.left()) {
            in.fail();
            break;
        }
        std::string text(static_cast<size_t>(length) + 1, '\0');
        in.getBytes(text.data(), text.size());
        // The std::string keeps a zero of its own behind the bytes read, so this copy ends even if
        // the file's last byte is not zero.
        str.text = text.c_str(); // up to the first zero
        s->strings.push_back(std::move(str));
    }
    return in.ok();
}

bool parse_tables(SaveReader& in, SaveScriptState* s)
{
    if (!in.expectTag("TABL"))
        return false;
    const uint32_t count = in.getCount(0x7fffffff, 8);
    std::set<int32_t> ids;
    for (uint32_t i = 0; i < count && in.ok(); ++i) {
        SaveTable t {};
        t.id = in.getI32();
        const uint32_t pairs = in.getCount(0x7fffffff, 8);
        if (!valid_id(t.id) || !ids.insert(t.id).second) {
            in.fail();
            break;
        }
        std::set<int32_t> keys;
        for (uint32_t k = 0; k < pairs && in.ok(); ++k) {
            const int32_t key = in.getI32();
            const int32_t value = in.getI32();
            // Key 0 would end a walk over the table, and a repeated key would make two entries of
            // one. The pair is still appended, but the failed reader ends both loops and the
            // parse.
            if (key == 0 || !keys.insert(key).second)
                in.fail();
            t.pairs.emplace_back(key, value);
        }
        s->tables.push_back(std::move(t));
    }
    return in.ok();
}

// A new record of the dynamic object with the class's fields, not yet in the table.
SEObject* make_object(const SaveDynamicObject& saved)
{
    // The class must already be reachable. The parser accepts a dynamic class only ahead of its
    // objects, and the records are applied in that order.
    const SEObject* source = SE_FindObject(saved.classId);
    if (!source)
        return nullptr;
    auto* object = static_cast<SEObject*>(SE_AllocMem(sizeof(SEObject), MEMF_CLEAR));
    if (!object)
        return nullptr;
    object->id = saved.id;
    object->variableCount = source->variableCount;
    object->functionCount = source->functionCount;
    // The new object points at its class's tables instead of copying them, so it does not own
    // them.
    object->variableTable = source->variableTable;
    object->functionTable = source->functionTable;
    object->parent = source->parent;
    object->parentId = source->parentId;
    object->firstOwnVariable = source->firstOwnVariable;
    object->classId = saved.classId;
    if (object->variableCount > 0) {
        object->cells = static_cast<int32_t*>(
            SE_AllocMem(4u * static_cast<uint32_t>(object->variableCount), MEMF_CLEAR));
        if (!object->cells) {
            SE_FreeMem(object, sizeof(SEObject));
            return nullptr;
        }
        // The smaller of the two sizes bounds the copy. Variables without a saved value keep the
        // zero from the cleared allocation.
        std::memcpy(object->cells, saved.cells.data(),
            4 * std::min<size_t>(saved.cells.size(), static_cast<size_t>(object->variableCount)));
    }
    return object;
}

bool apply_task(StoryBase* base, const SaveTask& saved)
{
    auto* task = static_cast<SETask*>(SE_AllocMem(sizeof(SETask), MEMF_CLEAR));
    if (!task)
        return false;
    auto* cells = static_cast<int32_t*>(SE_AllocMem(4u * static_cast<uint32_t>(saved.stackSize), MEMF_CLEAR));
    if (!cells) {
        SE_FreeMem(task, sizeof(SETask));
        return false;
    }
    task->id = saved.id;
    task->spare = saved.spare;
    task->cellCount = saved.stackSize;
    // blockEnd is one past the last cell, and the negative sp counts back from it. With 100 cells
    // and sp = -3, the saved cells go to places 97 to 99 of the block.
    task->blockEnd = cells + saved.stackSize;
    task->sp = saved.sp;
    std::memcpy(task->blockEnd + saved.sp, saved.cells.data(), 4 * saved.cells.size());
    task->pc = saved.pc;
    task->replyFlag = saved.replyFlag;
    task->replyValue = saved.replyValue;
    task->requesterSlot = saved.answerSlot;
    task->requesterHandle = saved.answerHandle;
    task->replyWanted = saved.callerWaits;
    task->state = saved.state;
    // The object is looked up by id, so the dynamic objects must be in their table before any task
    // is applied.
    task->self = saved.selfId == -1 ? nullptr : SE_FindObject(saved.selfId);
    // The node starts linked to itself, so a task in neither the ready nor the waiting state still
    // has defined links.
    task->node.next = task->node.prev = &task->node;
    // Once this succeeds the table holds the task and its stack. Until then both blocks belong to
    // this method and are freed here on failure.
    if (SYS_IdTableAdd(base->tasks, task->id, reinterpret_cast<intptr_t>(task)) < 0) {
        SE_FreeMem(cells, 4u * static_cast<uint32_t>(saved.stackSize));
        SE_FreeMem(task, sizeof(SETask));
        return false;
    }
    // Tasks join the lists in the order of the file, which is the order in which capture_tasks
    // walked the table.
    if (task->state == TASK_READY)
        SYS_AddTail(&base->readyList, &task->node);
    else if (task->state == TASK_WAITING)
        SYS_AddTail(&base->waitList, &task->node);
    return true;
}

bool apply_array(StoryBase* base, const SaveArray& saved)
{
    const uint32_t count
        = saved.length < 0 ? 0u - static_cast<uint32_t>(saved.length) : static_cast<uint32_t>(saved.length);
    // Header and cells share one block, so the array is freed with a single call of this size. The
    // parser's limit on cells keeps the sum within 32 bits.
    const uint32_t bytes = static_cast<uint32_t>(sizeof(SEArray)) + 4u * count;
    auto* array = static_cast<SEArray*>(SE_AllocMem(bytes, MEMF_CLEAR));
    if (!array)
        return false;
    // The length keeps its sign, so an array never written comes back as such, with zeroed cells.
    // A length of -5 still gets 20 bytes of cells.
    array->length = saved.length;
    array->cells = reinterpret_cast<int32_t*>(array + 1);
    if (!saved.cells.empty())
        std::memcpy(array->cells, saved.cells.data(), 4 * saved.cells.size());
    if (SYS_IdTableAdd(base->arrays, saved.id, reinterpret_cast<intptr_t>(array)) < 0) {
        SE_FreeMem(array, bytes);
        return false;
    }
    return true;
}

bool apply_string(StoryBase* base, const SaveString& saved)
{
    // The extra byte holds the closing zero, which the copy below takes along from c_str().
    const auto bytes = static_cast<uint32_t>(saved.text.size() + 1);
    auto* text = static_cast<char*>(SE_AllocMem(bytes, MEMF_CLEAR));
    if (!text)
        return false;
    std::memcpy(text, saved.text.c_str(), bytes);
    if (SYS_IdTableAdd(base->dynamicStrings, saved.id, reinterpret_cast<intptr_t>(text)) < 0) {
        SE_FreeMem(text, bytes);
        return false;
    }
    return true;
}

bool apply_table(StoryBase* base, const SaveTable& saved)
{
    // Tables without entries share gEmptyScriptTable and need no allocation of their own. The
    // failure path below must therefore not free that one.
    IdTable* table = gEmptyScriptTable;
    if (!saved.pairs.empty()) {
        table = SYS_IdTableAlloc();
        if (!table)
            return false;
        for (const auto& [key, value] : saved.pairs)
            if (SYS_IdTableAdd(table, key, value) < 0) {
                // The half-filled table is not yet in the program's table, so it has to be freed
                // here.
                SYS_IdTableFree(table);
                return false;
            }
    }
    if (SYS_IdTableAdd(base->tables, saved.id, reinterpret_cast<intptr_t>(table)) < 0) {
        if (table != gEmptyScriptTable)
            SYS_IdTableFree(table);
        return false;
    }
    return true;
}
// Puts the loaded program's object-id array back: the saved array with the same ids replaces it,
// else it gets a fresh id after the restored ones.
bool adopt_object_id_array(StoryBase* base, const SaveScriptState& s, SEArray* fresh)
{
    const auto count = static_cast<size_t>(SE_ArrayCount(fresh));
    // The lengths are compared with their signs, then the contents in order, so the same ids in
    // another order do not match.
    for (const SaveArray& a : s.arrays)
        if (a.length == fresh->length && a.cells.size() == count
            && std::equal(a.cells.begin(), a.cells.end(), fresh->cells)) {
            // The saved array is already in the table under its own id, which leaves the fresh one
            // surplus. Only the id has to be recorded.
            SE_FreeMem(fresh, static_cast<uint32_t>(sizeof(SEArray) + 4 * count));
            base->objectIdArray = a.id;
            return true;
        }
    base->objectIdArray = SYS_IdTableNewId(base->arrays, reinterpret_cast<intptr_t>(fresh));
    if (!base->objectIdArray) {
        SE_FreeMem(fresh, static_cast<uint32_t>(sizeof(SEArray) + 4 * count));
        return false;
    }
    return true;
}
} // namespace

// Moves a code address from the compilation marked by stamp into the given program, using its list
// of address pairs. The address stays unchanged if the stamps agree or no pairs exist for that
// stamp.
int32_t SAV_TranslateInProgram(const StoryBase& program, int32_t address, int32_t stamp)
{
    if (stamp == program.programTime)
        return address;
    // Stamp 0, which the parser also puts in place of a program time out of range, is looked up
    // under key 1.
    const auto* record = SYS_IdTableFindRecord<SEPatchRecord>(program.patchLists, stamp == 0 ? 1 : stamp);
    if (!record || record->pairCount <= 0)
        return address;
    int32_t result = address;
    // The pairs must rise by old address, because the loop stops at the first one above the
    // address and the last one reached decides. With pairs 100 to 120 and 200 to 260, address 50
    // stays, 150 becomes 170 and 250 becomes 310. Each step starts from the original address, so
    // the shifts do not add up.
    for (int32_t k = 0; k < record->pairCount && address >= record->pairs[k].oldAddress; ++k)
        result = static_cast<int32_t>(
            static_cast<int64_t>(address) + record->pairs[k].newAddress - record->pairs[k].oldAddress);
    return result;
}

int32_t SE_TranslateCodeAddress(int32_t address, int32_t stamp)
{
    // With no program loaded there is nothing to translate into, and the address comes back
    // unchanged.
    return gStoryBase ? SAV_TranslateInProgram(*gStoryBase, address, stamp) : address;
}

void SAV_CaptureScriptState(SaveScriptState* s, int32_t callerHandle)
{
    *s = {};
    StoryBase* base = gStoryBase;
    if (!base)
        return;
    // SAVF_CHECKED is set only at the first save, so this test must come before SAVF_SAVED is set.
    // A program that lost SAVF_CHECKED to a wrong check word does not regain it by being saved
    // again.
    if (!(base->saveFlags & SAVF_SAVED))
        base->saveFlags |= SAVF_CHECKED;
    base->saveFlags |= SAVF_SAVED;
    s->location = static_cast<int16_t>(base->loadedLocation);
    s->globalCount = base->globalCount;
    s->programTime = base->programTime;
    s->lastIds[SLI_OBJECT] = base->dynamicObjects->lastId;
    s->lastIds[SLI_ARRAY] = base->arrays->lastId;
    s->lastIds[SLI_TABLE] = base->tables->lastId;
    s->lastIds[SLI_TASK] = base->tasks->lastId;
    s->lastIds[SLI_STRING] = base->dynamicStrings->lastId;
    // Copied after the changes above, because SAVF_SAVED in this copy makes write_checked add the
    // check words and makes the parser expect them.
    s->saveFlags = base->saveFlags;
    s->checksMatch = true;
    s->globals = copy_cells(base->globals, base->globalCount);
    // Only objects with variables are recorded, each with its index in the program's array. The
    // index is not written to the file; the parser finds it again by walking the loaded program.
    for (uint32_t i = 0; i < base->objectCount; ++i)
        if (base->objects[i].variableCount > 0)
            s->objects.push_back({i, copy_cells(base->objects[i].cells, base->objects[i].variableCount)});
    capture_dynamic_objects(*base, s);
    capture_tasks(*base, callerHandle, s);
    for_each_key(base->arrays, [&](int32_t id, intptr_t v) {
        const auto* a = reinterpret_cast<const SEArray*>(v);
        // An array never written is recorded by its negative length alone.
        s->arrays.push_back(
            {id, a->length, a->length > 0 ? copy_cells(a->cells, a->length) : std::vector<int32_t>()});
    });
    if (base->strings)
        s->stringArea.assign(base->strings, base->strings + base->stringSize);
    for_each_key(base->dynamicStrings, [&](int32_t id, intptr_t v) {
        s->strings.push_back({id, reinterpret_cast<const char*>(v)});
    });
    for_each_key(base->tables, [&](int32_t id, intptr_t v) {
        SaveTable t {id, {}};
        for_each_key(reinterpret_cast<const IdTable*>(v),
            [&](int32_t key, intptr_t value) { t.pairs.emplace_back(key, static_cast<int32_t>(value)); });
        s->tables.push_back(std::move(t));
    });
    if (base->texts && base->textCount > 0)
        s->texts.assign(base->texts, base->texts + base->textCount);
}

// Any change of order or width here needs the same change in SAV_ParseScriptState.
void SAV_WriteScriptState(SaveWriter& out, const SaveScriptState& s)
{
    out.putTag("STOR");
    out.put32(0);
    out.putI32(s.location);
    out.putI32(s.globalCount);
    // The number of texts stands in the header, far from the entries, which follow "TEXT" without
    // a count.
    out.put32(static_cast<uint32_t>(s.texts.size()));
    out.putI32(s.programTime);
    for (int32_t id : s.lastIds)
        out.putI32(id);
    out.put32(s.saveFlags);
    for (int i = 0; i < kReservedStoreWords; ++i)
        out.put32(0);
    out.putTag("VARS");
    if (s.globalCount != 0)
        write_checked(out, s.globals, s.saveFlags);
    // Neither ids nor counts are written here, so the parser depends on the loaded program having
    // the same objects in the same order.
    out.putTag("OBJE");
    for (const SaveStaticCells& o : s.objects)
        write_checked(out, o.cells, s.saveFlags);
    out.putTag("INST");
    out.put32(static_cast<uint32_t>(s.dynamicObjects.size()));
    for (const SaveDynamicObject& o : s.dynamicObjects) {
        out.putI32(o.id);
        out.putI32(o.classId);
        // No check word is written for an empty object, matching the parser, which reads nothing
        // when the class has no variables.
        if (!o.cells.empty())
            write_checked(out, o.cells, s.saveFlags);
    }
    out.putTag("TASK");
    out.put32(static_cast<uint32_t>(s.tasks.size()));
    for (const SaveTask& t : s.tasks) {
        out.putTag("task");
        for (int32_t w :
            {t.id, t.pc, t.answerSlot, t.answerHandle, t.replyValue, t.selfId, t.sp, t.stackSize})
            out.putI32(w);
        for (int16_t h : {t.spare, t.replyFlag, t.callerWaits, t.state})
            out.putI16(h);
        write_cells(out, t.cells);
    }
    out.putTag("ARRA");
    out.put32(static_cast<uint32_t>(s.arrays.size()));
    for (const SaveArray& a : s.arrays) {
        out.putI32(a.id);
        out.putI32(a.length);
        if (a.length > 0)
            write_cells(out, a.cells);
    }
    out.putTag("STRG");
    // The area is written without its length, which is why skip_string_area has to search for the
    // tag behind it.
    out.putBytes(s.stringArea.data(), s.stringArea.size());
    out.putTag("DSTR");
    out.put32(static_cast<uint32_t>(s.strings.size()));
    for (const SaveString& str : s.strings) {
        out.putI32(str.id);
        out.put32(static_cast<uint32_t>(str.text.size()));
        out.putBytes(str.text.c_str(), str.text.size() + 1);
    }
    out.putTag("TABL");
    out.put32(static_cast<uint32_t>(s.tables.size()));
    for (const SaveTable& t : s.tables) {
        out.putI32(t.id);
        out.put32(static_cast<uint32_t>(t.pairs.size()));
        for (const auto& [key, value] : t.pairs) {
            out.putI32(key);
            out.putI32(value);
        }
    }
    out.putTag("TEXT");
    for (const SETextEntry& e : s.texts) {
        out.putI32(e.id);
        out.putI32(e.handle);
    }
    out.putTag("/STO");
}

bool SAV_ParseScriptState(SaveReader& in, const StoryBase& program, SaveScriptState* s)
{
    *s = {};
    s->checksMatch = true;
    if (!in.expectTag("STOR"))
        return false;
    in.get32();
    s->location = static_cast<int16_t>(in.get32());
    s->globalCount = static_cast<int16_t>(in.get32());
    const uint32_t textCount = in.get32();
    s->programTime = in.getI32();
    // A program time out of range does not fail the parse. It becomes 0, and addresses are then
    // translated as for stamp 0.
    if (s->programTime < SAV_PROGRAM_TIME_MIN || s->programTime > SAV_PROGRAM_TIME_MAX)
        s->programTime = 0;
    for (int32_t& id : s->lastIds)
        id = fold_last_id(in.get32());
    s->saveFlags = in.get32();
    in.skip(4 * kReservedStoreWords);
    // The globals have no layout of their own in the file, so their count must equal the loaded
    // program's. The upper limit keeps the later copy within kGlobalCells.
    if (!in.ok() || s->globalCount != program.globalCount || s->globalCount < 0
        || s->globalCount > kGlobalCells)
        return false;

    if (!in.expectTag("VARS"))
        return false;
    if (s->globalCount != 0)
        read_checked(in, static_cast<uint32_t>(s->globalCount), s, &s->globals);
    if (!in.expectTag("OBJE"))
        return false;
    for (uint32_t i = 0; i < program.objectCount && in.ok(); ++i) {
        const SEObject& o = program.objects[i];
        // An object stamped later than the saved program has no cells in the file. With a saved
        // time of 1000, an object stamped 1200 is passed over and keeps its loaded values; reading
        // for it would consume the next object's cells.
        if (o.variableCount > 0 && o.stamp <= s->programTime) {
            SaveStaticCells cells {i, {}};
            read_checked(in, static_cast<uint32_t>(o.variableCount), s, &cells.cells);
            s->objects.push_back(std::move(cells));
        }
    }
    if (!in.ok() || !parse_dynamic_objects(in, program, s) || !parse_tasks(in, s) || !parse_arrays(in, s)
        || !skip_string_area(in, program) || !parse_strings(in, s) || !parse_tables(in, s)
        || !in.expectTag("TEXT"))
        return false;
    // An entry takes 8 bytes, so the count from the header is checked against the rest of the file
    // before the vector is sized.
    if (textCount > in.left() / 8)
        return false;
    s->texts.resize(textCount);
    for (size_t k = 0; k < s->texts.size(); ++k) {
        s->texts[k].id = in.getI32();
        s->texts[k].handle = in.getI32();
        if (k > 0 && s->texts[k].id < s->texts[k - 1].id)
            return false; // the table is searched by halving
    }
    if (!in.expectTag("/STO"))
        return false;

    // Code addresses of another compilation move into the loaded program; without its stack file the
    // frames stay as they are.
    const bool remap = s->programTime != program.programTime;
    // remap_frames reads one 16-bit depth per code address after 8 bytes, so the stack file must
    // cover the whole code. The 2ull makes the product 64 bits wide.
    const bool frames = program.stackFile && program.stackFileSize >= 8 + 2ull * program.codeLength;
    for (SaveTask& t : s->tasks) {
        if (remap && (t.state == TASK_READY || t.state == TASK_WAITING)) {
            // The pc moves first, because remap_frames uses it as an index into the loaded
            // program's depths.
            t.pc = SAV_TranslateInProgram(program, t.pc, s->programTime);
            if (frames)
                remap_frames(program, s->programTime, &t);
        }
        // This holds for tasks of any state, translated or not: a single pc outside the loaded
        // code refuses the whole save.
        if (t.pc < 0 || static_cast<uint32_t>(t.pc) >= program.codeLength)
            return false;
    }
    return true;
}

// The steps build on each other: objects come before the tasks that refer to them, and arrays
// before the object-id array is settled. A false result can leave the program partly restored,
// since earlier steps are not undone.
bool SAV_ApplyScriptState(const SaveScriptState& s)
{
    StoryBase* base = gStoryBase;
    if (!base)
        return false;
    base->loadedLocation = s.location;
    base->saveFlags = s.checksMatch ? s.saveFlags : s.saveFlags & ~SAVF_CHECKED;
    if (!s.globals.empty())
        std::memcpy(base->globals, s.globals.data(), 4 * s.globals.size());
    for (const SaveStaticCells& o : s.objects)
        if (o.objectIndex < base->objectCount && base->objects[o.objectIndex].cells)
            std::memcpy(base->objects[o.objectIndex].cells, o.cells.data(), 4 * o.cells.size());
    for (const SaveDynamicObject& saved : s.dynamicObjects) {
        // The table key is -(id + 1), so object -2 is stored under 1 and object -3 under 2.
        SEObject* object = make_object(saved);
        if (!object
            || SYS_IdTableAdd(base->dynamicObjects, -(saved.id + 1), reinterpret_cast<intptr_t>(object)) < 0)
            return false;
    }
    for (const SaveTask& t : s.tasks)
        if (!apply_task(base, t))
            return false;
    // The freshly loaded program made its array of the static objects' ids; the save holds the one
    // of the saved program, which takes its place when it holds the same ids.
    auto* fresh = reinterpret_cast<SEArray*>(SYS_IdTableRemove(base->arrays, base->objectIdArray));
    // The fresh array has left the table by now, so its id is free in case a saved array uses the
    // same one.
    for (const SaveArray& a : s.arrays)
        if (!apply_array(base, a))
            return false;
    SE_ForgetCachedArrays();
    for (const SaveString& str : s.strings)
        if (!apply_string(base, str))
            return false;
    for (const SaveTable& t : s.tables)
        if (!apply_table(base, t))
            return false;
    // An empty saved list leaves the program's own texts and their count untouched.
    if (!s.texts.empty()) {
        const auto bytes = static_cast<uint32_t>(s.texts.size() * sizeof(SETextEntry));
        base->texts = static_cast<SETextEntry*>(SE_AllocMem(bytes, 0));
        if (!base->texts)
            return false;
        std::memcpy(base->texts, s.texts.data(), bytes);
        base->textCount = static_cast<int32_t>(s.texts.size());
    }
    // The counters are set once the tables are filled and before adopt_object_id_array, which may
    // ask the array table for a new id.
    base->dynamicObjects->lastId = s.lastIds[SLI_OBJECT];
    base->arrays->lastId = s.lastIds[SLI_ARRAY];
    base->tables->lastId = s.lastIds[SLI_TABLE];
    base->tasks->lastId = s.lastIds[SLI_TASK];
    base->dynamicStrings->lastId = s.lastIds[SLI_STRING];
    return fresh ? adopt_object_id_array(base, s, fresh) : true;
}
