/*
 * Maps 32-bit keys to pointer-sized values through chains that hang off a bucket array, which the
 * first add creates. Adding a key and handing out an id share one walk that stops at the key's
 * node or at the chain's end, where a new node is linked. Growth relinks the existing nodes into a
 * larger array, so node addresses survive it while links into the old array do not. Values are
 * opaque here: removal hands the value back, and freeing the table leaves any record behind a
 * value to its owner.
 */
#include "system/id_table.h"

#include "system/memory.h"

namespace {
constexpr uint32_t kInitialBuckets = 4;
constexpr uint32_t kKeysPerBucket = 8;

// The mask works as a remainder only while size is a power of two. With 4 buckets, key 6 lands in
// bucket 2 and key -1, taken as unsigned, in bucket 3.
uint32_t bucket_of(const IdTable* table, int32_t key)
{
    return static_cast<uint32_t>(key) & (table->size - 1);
}

uint32_t bucket_bytes(uint32_t size)
{
    return size * static_cast<uint32_t>(sizeof(IdTableNode*));
}

// The link that holds the key's node, or the null link at the end of its chain where a new node goes.
IdTableNode** chain_end_or_key(IdTable* table, int32_t key)
{
    IdTableNode** link = &table->buckets[bucket_of(table, key)];
    while (*link && (*link)->key != key)
        link = &(*link)->next;
    return link;
}

// Stores a new node at the end link of the key's chain: 1, or -1 without memory.
int32_t store_at(IdTable* table, IdTableNode** link, int32_t key, intptr_t value)
{
    auto* node = static_cast<IdTableNode*>(SYS_AllocMem(sizeof(IdTableNode), 0));
    if (!node)
        return -1;
    *node = {nullptr, key, value};
    *link = node;
    // The 32nd key in 4 buckets grows the table to 8, the 64th to 16. If growing fails, the key
    // still counts as stored and the next new key tries again. `link` must not be used after this,
    // as it may point into the released array.
    if (++table->count >= kKeysPerBucket * table->size)
        SYS_IdTableGrow(table, 2 * table->size);
    return 1;
}

// The first key of the first non-empty bucket from `from` on, or 0.
int32_t first_key_from(const IdTable* table, uint32_t from)
{
    for (uint32_t b = from; b < table->size; ++b)
        if (table->buckets[b])
            return table->buckets[b]->key;
    return 0;
}
} // namespace

IdTable* SYS_IdTableAlloc()
{
    auto* table = static_cast<IdTable*>(SYS_AllocMem(sizeof(IdTable), MEMF_CLEAR));
    if (!table)
        return nullptr;
    // Needed even without an array, because the first add allocates this many buckets.
    table->size = kInitialBuckets;
    table->lastId = 1;
    return table;
}

IdTableNode* SYS_IdTableFindNode(const IdTable* table, int32_t key)
{
    if (!table->buckets)
        return nullptr;
    for (IdTableNode* node = table->buckets[bucket_of(table, key)]; node; node = node->next)
        if (node->key == key)
            return node;
    return nullptr;
}

int32_t SYS_IdTableAdd(IdTable* table, int32_t key, intptr_t value)
{
    if (!table->buckets) {
        table->buckets = static_cast<IdTableNode**>(SYS_AllocMem(bucket_bytes(table->size), MEMF_CLEAR));
        if (!table->buckets)
            return -1;
    }
    IdTableNode** link = chain_end_or_key(table, key);
    if (*link) {
        (*link)->value = value;
        return 0;
    }
    return store_at(table, link, key, value);
}

void SYS_IdTableGrow(IdTable* table, uint32_t newSize)
{
    if (!table->buckets) {
        table->size = newSize; // the first add makes the array
        return;
    }
    auto* fresh = static_cast<IdTableNode**>(SYS_AllocMem(bucket_bytes(newSize), MEMF_CLEAR));
    if (!fresh)
        return; // the table keeps working with its old buckets
    uint32_t oldSize = table->size;
    IdTableNode** old = table->buckets;
    table->size = newSize;
    table->buckets = fresh;
    for (uint32_t b = 0; b < oldSize; ++b) {
        IdTableNode* node = old[b];
        while (node) {
            // Read before relinking, which overwrites it. Pushing at the head can reverse the
            // order of keys within a chain.
            IdTableNode* next = node->next;
            IdTableNode** head = &fresh[bucket_of(table, node->key)];
            node->next = *head;
            *head = node;
            node = next;
        }
    }
    SYS_FreeHashMem(old, bucket_bytes(oldSize));
}

// An absent key restarts at the head of its own bucket, so a loop that removes keys should fetch
// the next key before removing the current one. Growth between two calls changes the order.
int32_t SYS_IdTableNextKey(const IdTable* table, int32_t key)
{
    if (!table->buckets)
        return 0;
    if (key == 0)
        return first_key_from(table, 0);
    uint32_t bucket = bucket_of(table, key);
    for (IdTableNode* node = table->buckets[bucket]; node; node = node->next) {
        if (node->key == key)
            return node->next ? node->next->key : first_key_from(table, bucket + 1);
    }
    return first_key_from(table, bucket);
}

intptr_t SYS_IdTableRemove(IdTable* table, int32_t key)
{
    if (!table->buckets)
        return 0;
    for (IdTableNode** link = &table->buckets[bucket_of(table, key)]; *link; link = &(*link)->next) {
        IdTableNode* node = *link;
        if (node->key == key) {
            intptr_t value = node->value;
            *link = node->next;
            SYS_FreeHashMem(node, sizeof(IdTableNode));
            --table->count;
            return value;
        }
    }
    return 0;
}

int32_t SYS_IdTableNewId(IdTable* table, intptr_t value)
{
    int32_t start = table->lastId;
    int32_t candidate = start;
    for (;;) {
        // 0x7ffffffe + 1 exceeds kMaxId and becomes 1. As a new table's lastId is 1, its first id
        // is 2, and 1 comes up only after the wrap.
        candidate
            = (static_cast<uint32_t>(candidate) + 1u > static_cast<uint32_t>(kMaxId)) ? 1 : candidate + 1;
        table->lastId = candidate;
        if (!table->buckets)
            return SYS_IdTableAdd(table, candidate, value) == 1 ? candidate : 0;
        // One walk of the chain tells whether the candidate is taken and, if not, where its node goes.
        IdTableNode** link = chain_end_or_key(table, candidate);
        if (!*link)
            return store_at(table, link, candidate, value) == 1 ? candidate : 0;
        // The starting id is tried last, so coming back to it occupied means the whole range is
        // taken.
        if (candidate == start)
            return 0;
    }
}

void SYS_IdTableFree(IdTable* table)
{
    if (!table)
        return;
    if (table->buckets) {
        for (uint32_t b = 0; b < table->size; ++b) {
            IdTableNode* node = table->buckets[b];
            while (node) {
                IdTableNode* next = node->next;
                SYS_FreeHashMem(node, sizeof(IdTableNode));
                node = next;
            }
        }
        // The size must match the one allocated, since the memory layer picks its cache by it.
        SYS_FreeHashMem(table->buckets, bucket_bytes(table->size));
    }
    SYS_FreeHashMem(table, sizeof(IdTable));
}
