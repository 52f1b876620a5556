#pragma once
// The search index of a container's contents: the class and subtype of every member side by side in
// list order, so that the type searches scan a small array instead of following the list through records
// scattered over the heap. Members join a contents list at its tail, so the index's order is the list's;
// a member placed elsewhere (a hangar's launch order) has the index made anew. A member that leaves keeps a
// vacant entry until the vacant entries outnumber the members; the index is then closed up. A container gets
// its index once its list is long enough to be worth one; without one (a short list, or no memory) the
// searches walk the list. An index that exists always holds the whole list.

#include <cstdint>

#include "world/object_base.h"

struct SAContentsIndex {
    uint32_t* keys; // SA_TypeKey of each member; kVacantTypeKey where a member left
    SAObject** members;
    int32_t used; // entries, the vacant ones among them
    int32_t vacant;
    int32_t capacity;
};

// Lists shorter than this are walked.
constexpr int32_t kIndexedContentsFrom = 16;
// No class is 0xffff, so a vacant entry matches no search.
constexpr uint32_t kVacantTypeKey = 0xffffffff;

constexpr uint32_t SA_TypeKey(uint16_t mainType, int16_t subType)
{
    return (uint32_t {mainType} << 16) | static_cast<uint16_t>(subType);
}

// The member has just been appended to the container's contents list.
void SA_IndexJoin(SAObject* container, SAObject* member);
// The member is about to leave its container's contents list.
void SA_IndexLeave(SAObject* member);
// Frees the container's index.
void SA_FreeContentsIndex(SAObject* container);
// The first member from the entry after `after` (from the start when `after` is no member of this
// container) whose key, masked, equals `key`; null at the end. `*indexed` tells whether the container had
// an index to search; without one the caller walks the list.
SAObject* SA_IndexFind(
    SAObject* container, uint32_t key, uint32_t mask, const SAObject* after, bool* indexed);
