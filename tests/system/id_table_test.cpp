/*
 * Exercises an integer-keyed hash table through its public calls and, where layout matters, by
 * reading its fields directly. A key's bucket is its low bits, key & (size - 1), and the keys in
 * many tests are picked to share a bucket or to fall into different ones. The fixture makes a
 * fresh table for each test and runs it once with fast memory and once without. The last tests
 * cover memory: blocks recycled through the size-class cache, everything returned on free, and the
 * answers given when the heap refuses.
 */
#include "system/id_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/os/scripted_os.h"
#include "system/memory.h"
#include "tests/support/fast_memory.h"

namespace {
class IdTables : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        scripted_os_reset();
        table_ = SYS_IdTableAlloc();
        ASSERT_NE(table_, nullptr);
    }
    void TearDown() override
    {
        SYS_IdTableFree(table_);
        scripted_os_reset();
    }
    // Built before SetUp and destroyed after TearDown, so the table is allocated and freed under
    // the same memory mode.
    FastMemoryMode mode_ {GetParam()};
    IdTable* table_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(FastMemory, IdTables, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// Size class of a node: its size in 8-byte units, rounded up, so that 12 bytes would give class 2.
constexpr uint32_t kNodeClass = (sizeof(IdTableNode) + 7) / 8;

// Key 0 both starts the walk and marks its end, so it cannot appear in the result.
std::vector<int32_t> keys_in_order(const IdTable* table)
{
    std::vector<int32_t> keys;
    for (int32_t key = SYS_IdTableNextKey(table, 0); key; key = SYS_IdTableNextKey(table, key)) {
        keys.push_back(key);
        // Leaves after count + 1 keys, so a cyclic chain gives a list that is too long instead of
        // a test that hangs.
        if (keys.size() > table->count)
            break; // a loop in the walk
    }
    return keys;
}
} // namespace

TEST_P(IdTables, StartEmpty)
{
    // The size already reads 4 though no bucket array exists yet, so find, next and remove below
    // must all cope with null buckets.
    EXPECT_EQ(table_->buckets, nullptr);
    EXPECT_EQ(table_->size, 4u);
    EXPECT_EQ(table_->lastId, 1);
    EXPECT_EQ(table_->count, 0u);
    EXPECT_EQ(SYS_IdTableFind(table_, 2), 0);
    EXPECT_EQ(SYS_IdTableNextKey(table_, 0), 0);
    EXPECT_EQ(SYS_IdTableRemove(table_, 2), 0);
}

TEST_P(IdTables, HandOutIdsFromTwo)
{
    int records[3];
    // The value stored is the record's address, which the typed lookup below must give back as the
    // same pointer.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SYS_IdTableNewId(table_, reinterpret_cast<intptr_t>(&records[i])), i + 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SYS_IdTableFindRecord<int>(table_, i + 2), &records[i]);
    EXPECT_EQ(table_->count, 3u);
    EXPECT_EQ(table_->lastId, 4);
}

TEST_P(IdTables, FreedIdsAreNotReusedBeforeTheWrap)
{
    EXPECT_EQ(SYS_IdTableNewId(table_, 10), 2);
    EXPECT_EQ(SYS_IdTableRemove(table_, 2), 10);
    // The search goes on from lastId and not from the lowest free id, so 3 comes next although 2
    // is free again.
    EXPECT_EQ(SYS_IdTableNewId(table_, 11), 3);
}

TEST_P(IdTables, IdsWrapFromTheLastValidIdBackToOne)
{
    // Set by hand to reach the wrap without handing out every id before it. The sequence is then
    // kMaxId - 1, kMaxId, 1; 0 is passed over, as lookups use it to answer "missing".
    table_->lastId = kMaxId - 1;
    EXPECT_EQ(SYS_IdTableNewId(table_, 1), kMaxId);
    EXPECT_EQ(SYS_IdTableNewId(table_, 2), 1);
    EXPECT_EQ(table_->lastId, 1);

    // Taken ids are skipped after the wrap.
    table_->lastId = kMaxId;
    // Key 2 is taken by a plain add. Starting after kMaxId, the search meets 1 and 2, both held,
    // and settles on 3.
    EXPECT_EQ(SYS_IdTableAdd(table_, 2, 3), 1);
    EXPECT_EQ(SYS_IdTableNewId(table_, 4), 3);
    EXPECT_EQ(SYS_IdTableFind(table_, kMaxId), 1);
    EXPECT_EQ(SYS_IdTableFind(table_, 1), 2);
    EXPECT_EQ(SYS_IdTableFind(table_, 3), 4);
}

TEST_P(IdTables, GrowAtEightKeysPerBucket)
{
    struct Case {
        uint32_t keys;
        uint32_t size;
    };
    // Each pair sits just below and right at a threshold: 4 buckets double at 4 * 8 = 32 keys, 8
    // at 64 and 16 at 128.
    const Case cases[] = {{31, 4}, {32, 8}, {63, 8}, {64, 16}, {127, 16}, {128, 32}};
    uint32_t added = 0;
    for (const Case& c : cases) {
        while (added < c.keys) {
            // Multiples of 7 spread over the buckets, as 7 is odd: 7, 14, 21 and 28 fall into
            // buckets 3, 2, 1 and 0 of four.
            ++added;
            ASSERT_EQ(SYS_IdTableAdd(table_, static_cast<int32_t>(added * 7), added), 1);
        }
        EXPECT_EQ(table_->size, c.size) << c.keys << " keys";
        EXPECT_EQ(table_->count, c.keys);
    }
    // After three growths, each key must still be found in the bucket its low bits now select.
    for (uint32_t key = 1; key <= added; ++key)
        EXPECT_EQ(SYS_IdTableFind(table_, static_cast<int32_t>(key * 7)), static_cast<intptr_t>(key));
}

TEST_P(IdTables, GrowReversesNodesThatStayTogether)
{
    for (int32_t key : {0x10, 0x20, 0x30}) // one bucket in 4 and in 8 buckets
        SYS_IdTableAdd(table_, key, key);
    // Adding appends to the chain, so the walk shows insertion order until the growth turns it
    // round.
    EXPECT_EQ(keys_in_order(table_), (std::vector<int32_t> {0x10, 0x20, 0x30}));
    SYS_IdTableGrow(table_, 8);
    EXPECT_EQ(table_->size, 8u);
    EXPECT_EQ(keys_in_order(table_), (std::vector<int32_t> {0x30, 0x20, 0x10}));
}

TEST_P(IdTables, AddingAPresentKeyReplacesItsValue)
{
    EXPECT_EQ(SYS_IdTableAdd(table_, 9, 100), 1);
    EXPECT_EQ(SYS_IdTableAdd(table_, 13, 200), 1); // same bucket, after 9
    // Add answers 1 for a new key and 0 for a replaced value. Both the head of the chain and a
    // later node are replaced, and the count stays at 2.
    EXPECT_EQ(SYS_IdTableAdd(table_, 13, 300), 0);
    EXPECT_EQ(SYS_IdTableAdd(table_, 9, 400), 0);
    EXPECT_EQ(table_->count, 2u);
    EXPECT_EQ(SYS_IdTableFind(table_, 9), 400);
    EXPECT_EQ(SYS_IdTableFind(table_, 13), 300);
}

TEST_P(IdTables, NextKeyVisitsEveryKeyOnceInBucketOrder)
{
    std::set<int32_t> added;
    // A fixed seed gives the same keys on each run. They lie in 1 to kMaxId, never 0, and repeats
    // are left out by the set, so set and table hold the same keys.
    uint32_t seed = 12345;
    while (added.size() < 300) {
        seed = seed * 1103515245u + 12345u;
        int32_t key = static_cast<int32_t>((seed >> 1) % kMaxId) + 1;
        if (added.insert(key).second)
            SYS_IdTableAdd(table_, key, 1);
    }
    std::vector<int32_t> keys = keys_in_order(table_);
    ASSERT_EQ(keys.size(), added.size());
    // Equal sizes together with equal sets rule out both a key visited twice and a key left out.
    EXPECT_EQ(std::set<int32_t>(keys.begin(), keys.end()), added);
    // Bucket numbers may not fall along the walk; the order inside a bucket is left unchecked.
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE(static_cast<uint32_t>(keys[i - 1]) & (table_->size - 1),
            static_cast<uint32_t>(keys[i]) & (table_->size - 1));
    EXPECT_EQ(SYS_IdTableNextKey(table_, keys.back()), 0);
}

TEST_P(IdTables, NextKeyOfAMissingKeyScansFromItsBucket)
{
    SYS_IdTableAdd(table_, 5, 1); // bucket 1
    SYS_IdTableAdd(table_, 6, 1); // bucket 2
    SYS_IdTableAdd(table_, 3, 1); // bucket 3
    EXPECT_EQ(SYS_IdTableNextKey(table_, 0), 5);
    EXPECT_EQ(SYS_IdTableNextKey(table_, 5), 6);
    // A key that is absent still selects a bucket: 10 & 3 is 2, which holds 6. Key 4 selects
    // bucket 0, which is empty, so the scan moves on to 5 in bucket 1.
    EXPECT_EQ(SYS_IdTableNextKey(table_, 10), 6); // missing, bucket 2
    EXPECT_EQ(SYS_IdTableNextKey(table_, 4), 5); // missing, bucket 0
    EXPECT_EQ(SYS_IdTableNextKey(table_, 3), 0);
}

TEST_P(IdTables, RemoveUnlinksFirstMiddleAndLastNodes)
{
    for (int32_t key : {1, 5, 9, 13}) // one chain
        SYS_IdTableAdd(table_, key, key * 10);
    // Takes out a middle node, then the head, then the tail, leaving 9 alone. Removing 13 again
    // answers 0, as for a key never added.
    EXPECT_EQ(SYS_IdTableRemove(table_, 5), 50);
    EXPECT_EQ(SYS_IdTableRemove(table_, 1), 10);
    EXPECT_EQ(SYS_IdTableRemove(table_, 13), 130);
    EXPECT_EQ(SYS_IdTableRemove(table_, 13), 0);
    EXPECT_EQ(table_->count, 1u);
    EXPECT_EQ(keys_in_order(table_), std::vector<int32_t> {9});
    EXPECT_EQ(table_->size, 4u); // tables never shrink
}

TEST_P(IdTables, NodesAndHeadersRecycleThroughTheSizeClassCache)
{
    static_assert((sizeof(IdTable) + 7) / 8 == kNodeClass, "headers and nodes share one class");
    SYS_IdTableAdd(table_, 2, 1);
    // Read after the first add, which also has to create the bucket array, so that from here on
    // only nodes and headers move through the cache.
    uint32_t cached = gSizeClassCaches[kNodeClass].count;
    uint32_t count = gAllocCount;
    SYS_IdTableRemove(table_, 2);
    EXPECT_EQ(gSizeClassCaches[kNodeClass].count, cached + 1);
    SYS_IdTableAdd(table_, 3, 1);
    EXPECT_EQ(gSizeClassCaches[kNodeClass].count, cached);
    SYS_IdTableRemove(table_, 3);
    IdTable* other = SYS_IdTableAlloc(); // the header is the node just freed
    EXPECT_EQ(gSizeClassCaches[kNodeClass].count, cached);
    SYS_IdTableFree(other);
    EXPECT_EQ(gSizeClassCaches[kNodeClass].count, cached + 1);
    EXPECT_EQ(gAllocCount, count); // nothing came from the pool
}

TEST_P(IdTables, FreeingATableGivesEverythingBack)
{
    // Cached blocks still count as held, so the caches are emptied before both readings. A hundred
    // ids take the table from 4 to 16 buckets, so the outgrown bucket arrays must be given back
    // too.
    SYS_FlushMemCaches();
    uint64_t held = gAllocatedBytes;
    IdTable* table = SYS_IdTableAlloc();
    for (int i = 0; i < 100; ++i)
        SYS_IdTableNewId(table, i);
    SYS_IdTableFree(table);
    SYS_FlushMemCaches();
    EXPECT_EQ(gAllocatedBytes, held);
}

namespace {
void* refuse(size_t)
{
    return nullptr;
}
} // namespace

TEST(IdTableMemory, AfterIgnoreAddAnswersMinusOneAndTheHandOutZero)
{
    FastMemoryMode mode(false); // every block not cached comes from the heap, which refuses
    scripted_os_reset();
    scripted_os().abortRetryIgnoreAnswer = BoxAnswer::Ignore;
    IdTable* table = SYS_IdTableAlloc();
    ASSERT_NE(table, nullptr);
    // Without this, a cached block could serve one of the requests below and the heap would not be
    // asked.
    SYS_FlushMemCaches();
    gHeap.allocate = refuse;
    EXPECT_EQ(SYS_IdTableAlloc(), nullptr);
    EXPECT_EQ(SYS_IdTableAdd(table, 2, 1), -1);
    EXPECT_EQ(SYS_IdTableNewId(table, 1), 0);
    EXPECT_EQ(table->count, 0u);
    // One box for each of the three refused calls.
    EXPECT_EQ(scripted_os().boxes.size(), 3u);
    gHeap = kStandardHeap;
    // The refused hand-out has used up id 2 although nothing was stored, so the next id is 3.
    EXPECT_EQ(SYS_IdTableNewId(table, 1), 3);
    SYS_IdTableFree(table);
    scripted_os_reset();
}

TEST_P(IdTables, NewIdsJoinTheirChainsWhereAddedKeysWould)
{
    // Ids 2..31 through both ways, with ids freed in between so that new ids fill chains that hold
    // others; 31 keys stay below the growth at 32, so the four chains grow long.
    IdTable* added = SYS_IdTableAlloc();
    ASSERT_NE(added, nullptr);
    for (int32_t i = 0; i < 30; ++i) {
        const int32_t id = SYS_IdTableNewId(table_, i);
        ASSERT_EQ(SYS_IdTableAdd(added, id, i), 1);
        // Every third round frees the id handed out one round earlier: at i = 2 the new id is 4
        // and 3 goes.
        if (i % 3 == 2) {
            SYS_IdTableRemove(table_, id - 1);
            SYS_IdTableRemove(added, id - 1);
        }
    }
    EXPECT_EQ(table_->count, added->count);
    EXPECT_EQ(table_->size, added->size);
    // Equal walks show that both ways of inserting put a node at the same place in its chain, not
    // just in the same bucket.
    EXPECT_EQ(keys_in_order(table_), keys_in_order(added));
    SYS_IdTableFree(added);
}
