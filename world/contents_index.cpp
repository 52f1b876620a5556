/*
 * Keeps a container's type keys and member pointers in two parallel arrays, built from the
 * contents list and then updated as members join and leave. Each member stores its own position in
 * indexEntry, so leaving needs no search, and whatever moves an entry must update that field. When
 * memory runs out or an entry does not match its member, the whole index is dropped, because a
 * partial one would give wrong answers; a later join may build it again.
 */
#include "world/contents_index.h"

#include "system/services.h"

namespace {
// Keeps the sizes in range: 1 << 26 pointers of 8 bytes take 1 << 29 bytes, which fits the 32-bit
// byte counts, and doubling the capacity cannot overflow int32_t.
constexpr int32_t kLargestCapacity = 1 << 26;

void free_arrays(SAContentsIndex* index)
{
    const auto capacity = static_cast<uint32_t>(index->capacity);
    if (index->keys)
        SYS_FreeMem(index->keys, capacity * sizeof(uint32_t));
    if (index->members)
        SYS_FreeMem(index->members, capacity * sizeof(SAObject*));
    *index = {};
}

void drop_index(SAObject* container)
{
    if (SAContentsIndex* index = container->contentsIndex) {
        free_arrays(index);
        SYS_FreeMem(index, sizeof(SAContentsIndex));
        container->contentsIndex = nullptr;
    }
}

// Room for `capacity` entries, keeping the entries in use; false without memory (nothing changed).
bool reserve(SAContentsIndex* index, int32_t capacity)
{
    if (capacity <= index->capacity)
        return true;
    if (capacity > kLargestCapacity)
        return false;
    const auto n = static_cast<uint32_t>(capacity);
    auto* keys = static_cast<uint32_t*>(SYS_AllocMem(n * sizeof(uint32_t), 0));
    auto* members = static_cast<SAObject**>(SYS_AllocMem(n * sizeof(SAObject*), 0));
    if (!keys || !members) {
        if (keys)
            SYS_FreeMem(keys, n * sizeof(uint32_t));
        if (members)
            SYS_FreeMem(members, n * sizeof(SAObject*));
        return false;
    }
    for (int32_t i = 0; i < index->used; ++i) {
        keys[i] = index->keys[i];
        members[i] = index->members[i];
    }
    // free_arrays clears the whole struct, so both counts are saved before it runs.
    const int32_t used = index->used;
    const int32_t vacant = index->vacant;
    free_arrays(index);
    *index = {keys, members, used, vacant, capacity};
    return true;
}

// The caller makes sure that used is below capacity; nothing is checked here.
void append(SAContentsIndex* index, SAObject* member)
{
    index->keys[index->used] = SA_TypeKey(member->mainType, member->subType);
    index->members[index->used] = member;
    member->indexEntry = index->used++;
}

// Closes up the vacant entries, keeping the order.
void close_up(SAContentsIndex* index)
{
    // Works in place, as kept never passes i. For A, vacant, B the result is A, B, and B's
    // indexEntry goes from 2 to 1.
    int32_t kept = 0;
    for (int32_t i = 0; i < index->used; ++i) {
        if (!index->members[i])
            continue;
        index->keys[kept] = index->keys[i];
        index->members[kept] = index->members[i];
        index->members[kept]->indexEntry = kept;
        ++kept;
    }
    index->used = kept;
    index->vacant = 0;
}

// Makes the container's index from its list once the list is long enough; nothing without memory.
void build_index(SAObject* container, ListHead* contents)
{
    int32_t length = 0;
    for (ListNode* node = SYS_FirstNode(contents); node && length < kIndexedContentsFrom;
         node = SYS_NextNode(node))
        ++length;
    if (length < kIndexedContentsFrom)
        return;
    auto* index = static_cast<SAContentsIndex*>(SYS_AllocMem(sizeof(SAContentsIndex), MEMF_CLEAR));
    if (!index)
        return;
    // Attached before it is filled, so that drop_index can find and free it if growing fails. The
    // capacity runs 0, 16, 48, 112 while the list is copied.
    container->contentsIndex = index;
    for (ListNode* node = SYS_FirstNode(contents); node; node = SYS_NextNode(node)) {
        if (index->used == index->capacity && !reserve(index, 2 * index->capacity + kIndexedContentsFrom)) {
            drop_index(container);
            return;
        }
        append(index, SA_ObjectOf(node));
    }
}
} // namespace

void SA_IndexJoin(SAObject* container, SAObject* member)
{
    SAContentsIndex* index = container->contentsIndex;
    if (!index) {
        // The list already contains the new member, so build_index picks it up; appending it here
        // as well would enter it twice.
        if (ListHead* contents = SA_Contents(container))
            build_index(container, contents);
        return;
    }
    // With 48 entries in use and 12 vacant, closing up leaves 36 and room for 12 more; with 11
    // vacant the arrays grow to 96 instead.
    if (index->used == index->capacity) {
        // Closing up pays only when it frees a good part of the room; else the index grows.
        if (4 * index->vacant >= index->used)
            close_up(index);
        else if (!reserve(index, 2 * index->capacity)) {
            // An index that cannot hold the whole list is no index: the searches walk the list.
            drop_index(container);
            return;
        }
    }
    append(index, member);
}

void SA_IndexLeave(SAObject* member)
{
    SAObject* container = member->container;
    SAContentsIndex* index = container ? container->contentsIndex : nullptr;
    if (!index)
        return;
    const int32_t entry = member->indexEntry;
    if (entry < 0 || entry >= index->used || index->members[entry] != member) {
        drop_index(container); // out of step: searching it could answer wrong
        return;
    }
    index->keys[entry] = kVacantTypeKey;
    index->members[entry] = nullptr;
    member->indexEntry = 0;
    // An index with nothing but vacant entries restarts at zero without moving anything. Otherwise
    // 40 entries with 20 vacant stay as they are, and the 21st vacancy closes them up to 19.
    if (++index->vacant == index->used)
        index->used = index->vacant = 0;
    else if (index->vacant > kIndexedContentsFrom && 2 * index->vacant > index->used)
        close_up(index);
}

void SA_FreeContentsIndex(SAObject* container)
{
    drop_index(container);
}

SAObject* SA_IndexFind(SAObject* container, uint32_t key, uint32_t mask, const SAObject* after, bool* indexed)
{
    const SAContentsIndex* index = container->contentsIndex;
    *indexed = index != nullptr;
    if (!index)
        return nullptr;
    const int32_t start = after && after->container == container ? after->indexEntry + 1 : 0;
    const uint32_t* keys = index->keys;
    // The mask has to include the class bits, which are 0xffff in a vacant entry. With the low
    // half alone, a search for subtype -1 would match a vacant entry and return null as if the
    // list had ended.
    key &= mask;
    for (int32_t i = start; i < index->used; ++i)
        if ((keys[i] & mask) == key)
            return index->members[i];
    return nullptr;
}
