#pragma once
// Integer-keyed chained hash tables. Every script-visible handle is an id that such a table maps to
// its record.

#include <cstdint>

constexpr int32_t kMaxId = 0x7ffffffe;

struct IdTableNode {
    IdTableNode* next;
    int32_t key;
    intptr_t value; // a record pointer or an integer
};

struct IdTable {
    IdTableNode** buckets; // null until the first add
    uint32_t size; // number of buckets, a power of two
    int32_t lastId; // last id handed out
    uint32_t count; // stored keys
};

// A new empty table {no buckets, 4, last id 1, 0 keys}; null when no memory was left.
IdTable* SYS_IdTableAlloc();
// 1 when a new node was stored, 0 when the key was present (its value is replaced), -1 when no memory
// was left for the node.
int32_t SYS_IdTableAdd(IdTable* table, int32_t key, intptr_t value);
// Rehashes into a bucket array of the new size, twice the old one. Without memory for the new array the
// table keeps its old one.
void SYS_IdTableGrow(IdTable* table, uint32_t newSize);
// Iteration in bucket order: 0 starts, 0 ends.
int32_t SYS_IdTableNextKey(const IdTable* table, int32_t key);

// The node holding the key, or null.
IdTableNode* SYS_IdTableFindNode(const IdTable* table, int32_t key);
// The value under the key, or 0 when it is absent.
inline intptr_t SYS_IdTableFind(const IdTable* table, int32_t key)
{
    IdTableNode* node = SYS_IdTableFindNode(table, key);
    return node ? node->value : 0;
}
template<typename T> T* SYS_IdTableFindRecord(const IdTable* table, int32_t key)
{
    return reinterpret_cast<T*>(SYS_IdTableFind(table, key));
}
// Takes the key out; answers its value, or 0 when it was absent.
intptr_t SYS_IdTableRemove(IdTable* table, int32_t key);
// Hands out the next free id after the last one and stores the value under it. Ids wrap from 0x7ffffffe
// back to 1; 0 means every id is taken or no memory was left.
int32_t SYS_IdTableNewId(IdTable* table, intptr_t value);
// Frees every node, the bucket array and the header.
void SYS_IdTableFree(IdTable* table);
