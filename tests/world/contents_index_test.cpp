/*
 * Checks container searches answered through an index against a plain walk of the member list,
 * which serves as the reference. SetUp gives class 13 three type records before objects are made,
 * so subtypes 0 to 2 can be told apart. placed() fills a container; expectSearchesAgree() then
 * starts at the head and after each member in turn, and compares SA_FindInContainer with walk().
 * The tests cross the size at which the index appears, mix joins, moves and frees, empty a list
 * and ask for values out of range.
 */
#include <gtest/gtest.h>

#include <random>

#include "tests/world/world_fixture.h"
#include "world/contents_index.h"

namespace {
constexpr int16_t kWare = 13;
constexpr int16_t kWareTypes = 3;

class ContentsIndexTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // All three records are copies of the one for subtype 0, so these wares differ in their
        // subtype number alone. The installed table points into wares_, which must not be resized
        // while it is in use.
        wares_.assign(kWareTypes, *SA_TypeRecord(kWare, 0));
        tables_ = SA_TypeTables();
        tables_.tables[kWare] = wares_.data();
        tables_.counts[kWare] = kWareTypes;
        SA_SetTypeTables(&tables_);
    }
    SAObject* placed(SAObject* container, int16_t mainType, int16_t subType)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, container), 1);
        return object;
    }
    static int32_t length(SAObject* container)
    {
        int32_t n = 0;
        for (ListNode* node = SYS_FirstNode(SA_Contents(container)); node; node = SYS_NextNode(node))
            ++n;
        return n;
    }
    // The search by walking the list, as the index must answer it.
    static SAObject* walk(
        SAObject* container, int32_t mainType, int32_t subType, bool bySubType, SAObject* after)
    {
        // An object from another container is ignored as a starting point and the search begins at
        // the head. Otherwise it resumes with the following node, so the starting object itself is
        // never returned.
        ListNode* node = after && after->container == container ? SYS_NextNode(&after->node)
                                                                : SYS_FirstNode(SA_Contents(container));
        for (; node; node = SYS_NextNode(node)) {
            SAObject* object = SA_ObjectOf(node);
            if (object->mainType == mainType && (!bySubType || object->subType == subType))
                return object;
        }
        return nullptr;
    }
    // Every search from the start and from every member answers as the walk does.
    static void expectSearchesAgree(SAObject* container, const char* when)
    {
        // The null entry stands for a search from the head. A list of n members gives n + 1
        // starts, among them the last member, after which nothing can be found.
        std::vector<SAObject*> starts {nullptr};
        for (ListNode* node = SYS_FirstNode(SA_Contents(container)); node; node = SYS_NextNode(node))
            starts.push_back(SA_ObjectOf(node));
        for (SAObject* after : starts)
            for (int16_t mainType : {kWare, int16_t {11}, int16_t {SAC_SHIELD}}) {
                ASSERT_EQ(SA_FindInContainer(container, mainType, 0, false, after),
                    walk(container, mainType, 0, false, after))
                    << when << ", class " << mainType;
                for (int16_t subType = 0; subType < kWareTypes; ++subType)
                    ASSERT_EQ(SA_FindInContainer(container, mainType, subType, true, after),
                        walk(container, mainType, subType, true, after))
                        << when << ", class " << mainType << "/" << subType;
            }
    }

    std::vector<SATypeRecord> wares_;
    SATypeTables tables_ {};
};
} // namespace

TEST_F(ContentsIndexTest, AListGetsItsIndexFromSixteenMembersOn)
{
    struct Case {
        int32_t members;
        bool indexed;
    };
    // One below the threshold, on it and one above, so a comparison that is off by one in either
    // direction fails a case.
    const Case cases[]
        = {{kIndexedContentsFrom - 1, false}, {kIndexedContentsFrom, true}, {kIndexedContentsFrom + 1, true}};
    for (const Case& c : cases) {
        SAObject* station = make(SAC_STATION, 0);
        for (int32_t i = 0; i < c.members; ++i)
            placed(station, kWare, static_cast<int16_t>(i % kWareTypes));
        EXPECT_EQ(station->contentsIndex != nullptr, c.indexed) << c.members << " members";
        if (c.indexed) {
            EXPECT_EQ(station->contentsIndex->used, c.members);
        }
        expectSearchesAgree(station, "after filling");
        SA_FreeObject(station);
    }
}

TEST_F(ContentsIndexTest, SearchesAgreeWithTheListThroughJoiningLeavingAndFreeing)
{
    SAObject* sector = makeSector(0);
    SAObject* station = placed(sector, SAC_STATION, 0);
    // The fixed seed makes the 600 steps the same in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<SAObject*> objects;
    for (int step = 0; step < 600; ++step) {
        // Draws 0 to 4 add an object, 5 and 6 move one to the other container, 7 moves it to the
        // tail of its own, 8 and 9 free it. Joins outnumber frees five to two, so the lists grow
        // past the threshold.
        const uint32_t draw = random() % 10;
        if (draw < 5 || objects.empty()) {
            const int16_t mainType = (random() % 3 == 0) ? int16_t {11} : kWare;
            const auto subType = static_cast<int16_t>(mainType == kWare ? random() % kWareTypes : 0);
            objects.push_back(placed(random() % 2 ? sector : station, mainType, subType));
        } else {
            const size_t at = random() % objects.size();
            SAObject* object = objects[at];
            if (draw < 8) {
                // Into the other container, or to the tail of its own.
                SAObject* to
                    = draw == 7 ? object->container : (object->container == sector ? station : sector);
                ASSERT_EQ(SA_MoveObjectIntoContainer(object, to), 1);
            } else {
                SA_FreeObject(object);
                // The pointer has to go with the object, or a later draw would move or free it
                // again.
                objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
        if (step % 50 == 49) {
            expectSearchesAgree(sector, "sector");
            expectSearchesAgree(station, "station");
        }
    }
    ASSERT_NE(sector->contentsIndex, nullptr);
    EXPECT_LE(sector->contentsIndex->vacant, std::max(kIndexedContentsFrom, length(sector)))
        << "vacant entries are closed up once they outnumber the members";
    // The scripts' searches go through the same index.
    SAObject* first = walk(sector, kWare, 2, true, nullptr);
    // Scripts get an id, with 0 for no match, so a null from the walk is turned into 0 before
    // comparing.
    EXPECT_EQ(sa("SA_FindObjectSubType", {kWare, 2}), first ? first->id : 0);
    EXPECT_EQ(sa("SA_FindObjectType", {11}),
        walk(sector, 11, 0, false, nullptr) ? walk(sector, 11, 0, false, nullptr)->id : 0);
}

TEST_F(ContentsIndexTest, EmptyingAListResetsItsIndexAndFreeingTheContainerFreesIt)
{
    SAObject* station = make(SAC_STATION, 0);
    std::vector<SAObject*> members;
    // Three times the threshold makes sure the index exists before the members are freed from the
    // head on. It must then stay allocated, with both counters back at 0.
    for (int32_t i = 0; i < 3 * kIndexedContentsFrom; ++i)
        members.push_back(placed(station, kWare, 0));
    for (SAObject* member : members)
        SA_FreeObject(member);
    ASSERT_NE(station->contentsIndex, nullptr);
    EXPECT_EQ(station->contentsIndex->used, 0);
    EXPECT_EQ(station->contentsIndex->vacant, 0);
    EXPECT_EQ(SA_FindInContainer(station, kWare, 0, false, nullptr), nullptr);
    SAObject* late = placed(station, kWare, 1);
    EXPECT_EQ(SA_FindInContainer(station, kWare, 1, true, nullptr), late);
    SA_FreeObject(station); // the fixture sees every block given back
}

TEST_F(ContentsIndexTest, ClassesAndSubtypesOutsideTheirRangesFindNothing)
{
    SAObject* station = make(SAC_STATION, 0);
    for (int32_t i = 0; i < kIndexedContentsFrom; ++i)
        placed(station, kWare, 0);
    // Cut to 16 bits, 0x1000d is 13, the class of the members, so a search that narrowed the
    // number too early would find one.
    for (int32_t mainType : {-1, kClassCount, 0xffff, 0x1000d})
        EXPECT_EQ(SA_FindInContainer(station, mainType, 0, false, nullptr), nullptr) << mainType;
    // 0x10000 and INT32_MIN both have zero in their low 16 bits and would match subtype 0 if
    // narrowed.
    for (int32_t subType : {-1, 0x10000, INT32_MIN})
        EXPECT_EQ(SA_FindInContainer(station, kWare, subType, true, nullptr), nullptr) << subType;
    EXPECT_NE(SA_FindInContainer(station, kWare, 0, true, nullptr), nullptr);
}
