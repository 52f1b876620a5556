/*
 * Checks what laser and shield values the world code gives to ships, wares and other objects, how
 * those values pick a ship's nearest enemy, and how groups come to be friends or foes. The fixture
 * swaps in shield types with round maxima and puts one ship into a sector; each test then adds the
 * equipment or further objects it needs. Calls go mainly through sa(), which runs a function by
 * its script name with plain integers, so object ids, 16-bit cuts and script errors are tested
 * along with the sums. Direct calls read the results back from the same objects.
 */
#include <gtest/gtest.h>

#include "tests/world/world_fixture.h"

namespace {
class StrengthTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        // Shields of 1000 and 3000, lasers of 1000 and 2500 at most.
        tables_ = SA_TypeTables();
        // Both records are copied before they are changed, so the new maxima stay out of the
        // sample records that other tests read.
        shields_[0] = *SA_TypeRecord(SAC_SHIELD, 0);
        shields_[1] = *SA_TypeRecord(SAC_SHIELD, 1);
        shields_[0].shield.energyMax = 1000;
        shields_[1].shield.energyMax = 3000;
        // This stores a pointer to the fixture's own array, not a copy of it. The array therefore
        // has to live as long as the tables are in use, which is why it is a member and not a
        // local of SetUp.
        tables_.tables[SAC_SHIELD] = shields_;
        SA_SetTypeTables(&tables_);
        // The sector has to exist before the first place(), which links every object into it.
        sector_ = makeSector();
        ship_ = place(SAC_SHIP, 1, 0);
    }
    void TearDown() override
    {
        // The sector is freed while the world of the base fixture still stands; the base TearDown
        // comes last.
        SA_FreeObject(sector_);
        WorldTest::TearDown();
    }
    // The object is linked into the sector as well as given a position: the enemy search finds
    // nothing for a ship that is in no sector.
    SAObject* place(int16_t mainType, int16_t subType, Fixed x)
    {
        SAObject* object = make(mainType, subType);
        SA_RelinkIntoContainer(object, sector_);
        setWorldPosition(object, x, 0, 0);
        return object;
    }
    // The charge is a fraction of the type's maximum, with kFixedOne for full. An item of type
    // maximum 1000 at kFixedOne / 2 thus counts 500. The two null tests let one helper serve
    // lasers and shields alike, as an item takes the charge through whichever data it has.
    SAObject* equip(SAObject* carrier, int16_t mainType, int16_t subType, Fixed charge)
    {
        SAObject* item = make(mainType, subType);
        SA_RelinkIntoContainer(item, carrier);
        if (SALaserData* laser = SA_LaserData(item))
            laser->charge = charge;
        if (SAShieldData* shield = SA_ShieldData(item))
            shield->charge = charge;
        return item;
    }
    // A foe of the ship's group 1.
    SAObject* foe(Fixed x)
    {
        SAObject* object = place(SAC_SHIP, 1, x);
        // Group 2 makes a foe only for a ship whose foeMask has bit 2 set, so the test has to set
        // that mask itself.
        object->group = 2;
        return object;
    }

    SATypeTables tables_ {};
    SATypeRecord shields_[2] {};
    SAObject* sector_ = nullptr;
    SAObject* ship_ = nullptr;
};
} // namespace

TEST_F(StrengthTest, SetShieldFillsEveryShieldToThePartOfTheirSum)
{
    SAObject* small = equip(ship_, SAC_SHIELD, 0, 0);
    SAObject* large = equip(ship_, SAC_SHIELD, 1, 0);
    struct Case {
        int32_t value;
        int32_t answer;
        Fixed charge;
    };
    // All shields get the same fraction, value / 4000 in 16.16 and rounded down: 3999 * 65536 /
    // 4000 = 65519.6 gives 65519, and 1000 gives 16384, a quarter. Values above the sum are cut to
    // 4000, and the answer is the value after that cut.
    const Case cases[] = {
        {1000000, 4000, kFixedOne},
        {4001, 4000, kFixedOne},
        {4000, 4000, kFixedOne},
        {3999, 3999, 65519},
        {1000, 1000, 16384},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sa("SA_SetShield", {ship_->id, c.value}), c.answer) << c.value;
        EXPECT_EQ(SA_ShieldData(small)->charge, c.charge) << c.value;
        EXPECT_EQ(SA_ShieldData(large)->charge, c.charge) << c.value;
    }
    SA_SetShield(ship_, 1000);
    EXPECT_EQ(sa("SA_GetShield", {ship_->id}), 1000);
    EXPECT_EQ(sa("SA_GetMaxShield", {ship_->id}), 4000);
    // The quarter charge of the 3000 shield: 3000 * 16384 / 65536 = 750. Reading works on a single
    // item as well as on its carrier, while setting, tested below, needs a carrier.
    EXPECT_EQ(sa("SA_GetShield", {large->id}), 750) << "a shield alone";
    EXPECT_EQ(sa("SA_GetMaxShield", {large->id}), 3000);
    EXPECT_EQ(sa("SA_GetLaser", {ship_->id}), 0) << "no lasers";
    EXPECT_EQ(sa("SA_SetLaser", {ship_->id, 500}), 0) << "no lasers to fill";
    EXPECT_EQ(sa("SA_SetShield", {large->id, 500}), 0) << "a shield is no carrier";
    EXPECT_EQ(sa("SA_SetShield", {12345, 500}), 0);
    EXPECT_TRUE(scriptError());
}

TEST_F(StrengthTest, LasersAddTheirChargedEnergyToTheStrength)
{
    equip(ship_, SAC_LASER, 0, kFixedOne / 2);
    equip(ship_, SAC_LASER, 1, kFixedOne);
    equip(ship_, SAC_SHIELD, 0, kFixedOne);
    // Each laser adds its maximum times its charge: half of 1000 and all of 2500. The strength
    // then adds the full shield of 1000 to these 3000.
    EXPECT_EQ(sa("SA_GetLaser", {ship_->id}), 500 + 2500);
    EXPECT_EQ(sa("SA_GetMaxLaser", {ship_->id}), 3500);
    EXPECT_EQ(sa("SA_GetStrength", {ship_->id}), 3000 + 1000);
    // 1750 of 3500 is exactly one half, so both lasers move to the same charge and 500 + 1250
    // reads back without a rounding loss.
    EXPECT_EQ(sa("SA_SetLaser", {ship_->id, 1750}), 1750);
    EXPECT_EQ(SA_GetLaser(ship_), 1750) << "both at half";
    // The sector carries its ships' equipment only through them: its own contents hold no lasers.
    EXPECT_EQ(SA_GetMaxLaser(sector_), 0);
}

TEST_F(StrengthTest, ValuesOfObjectsWithoutEquipment)
{
    SAObject* shot = make(SAC_SHOT, 0);
    SAObject* missile = make(SAC_MISSILE, 0);
    const int32_t damage = SA_TypeRecord(SAC_SHOT, 0)->shot.damage;
    const int32_t strength = SA_TypeRecord(SAC_MISSILE, 0)->missile.strength;
    struct Case {
        SAObject* object;
        int32_t laser, shield, maxShield, total;
    };
    // Beacons of subtypes 2 to 5 (the sample tables hold one beacon type).
    SAObject* beacons[4] = {};
    for (int16_t k = 0; k < 4; ++k) {
        // Made as subtype 0, which has a type record, and renumbered afterwards. The expected
        // values show that the shield of a beacon depends on the subtype number: 100 for 2 and 5,
        // none for 3 and 4.
        beacons[k] = make(SAC_BEACON, 0);
        beacons[k]->subType = static_cast<int16_t>(2 + k);
    }
    // The total is laser plus current shield. A shot or missile has one value that counts on both
    // sides, hence twice the damage or strength, whereas planets and statics have a shield and no
    // laser.
    const Case cases[] = {
        {shot, damage, damage, damage, 2 * damage},
        {missile, strength, strength, strength, 2 * strength},
        {make(SAC_PLANET, 0), 0, 10000000, 10000000, 10000000},
        {make(SAC_STATIC, 0), 0, 100000, 100000, 100000},
        {beacons[0], 0, 100, 100, 100},
        {beacons[1], 0, 0, 0, 0},
        {beacons[2], 0, 0, 0, 0},
        {beacons[3], 0, 100, 100, 100},
        {make(SAC_SUN, 0), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SA_GetLaser(c.object), c.laser) << c.object->mainType << "/" << c.object->subType;
        EXPECT_EQ(SA_GetShield(c.object), c.shield) << c.object->mainType << "/" << c.object->subType;
        EXPECT_EQ(SA_GetMaxShield(c.object), c.maxShield) << c.object->mainType << "/" << c.object->subType;
        EXPECT_EQ(SA_GetStrength(c.object), c.total) << c.object->mainType << "/" << c.object->subType;
    }
}

TEST_F(StrengthTest, TheMaximumShieldOfWaresFollowsTheirCount)
{
    struct Case {
        int16_t mainType, subType;
        int32_t count, answer;
    };
    // The answer is a value per unit times the count: 500, 100 and 5000 a piece for the first ware
    // class, the plain ones and subtype 0 of the last class. A laser counts here as a ware of 100
    // a piece, whatever energy it could hold.
    const Case cases[] = {
        {SAC_WARE_FIRST, 0, 3, 1500},
        {12, 0, 3, 300},
        {15, 0, 3, 300},
        {SAC_WARE_LAST, 0, 3, 15000},
        {SAC_WARE_LAST, 1, 3, 300},
        {SAC_LASER, 0, 3, 300},
    };
    for (const Case& c : cases) {
        SAObject* ware = make(c.mainType, 0);
        ware->subType = c.subType; // the sample tables hold one type of each ware class
        SA_SetCount(ware, c.count);
        EXPECT_EQ(sa("SA_GetMaxShield", {ware->id}), c.answer) << c.mainType << "/" << c.subType;
    }
}

TEST_F(StrengthTest, TheNearestEnemyIsAFoeNearerThanTheBound)
{
    ship_->group = 1;
    // Bit n of the mask stands for group n, so group 2 is hostile and group 3 is not.
    SA_ShipData(ship_)->foeMask = 1u << 2;
    // Nearer than any foe and of the hostile group, yet it must not be found, because a shot is no
    // enemy to aim at. The ship of group 3 at 20 tests the same for a group without a foe bit.
    SAObject* shot = place(SAC_SHOT, 0, 10);
    shot->group = 2;
    SAObject* friendly = place(SAC_SHIP, 1, 20);
    friendly->group = 3;
    SAObject* first = foe(1000);
    foe(-1000);
    SAObject* far = foe(5000);
    EXPECT_EQ(sa("SA_FindNearestEnemy", {ship_->id}), first->id) << "the earlier of two at one distance";
    struct Case {
        int32_t bound;
        int32_t answer;
    };
    // The bound is exclusive: a foe at 1000 is missed with 1000 and found with 1001. A bound of 0
    // finds nothing, unlike the call above that leaves the bound out.
    const Case cases[] = {{0, 0}, {999, 0}, {1000, 0}, {1001, first->id}};
    for (const Case& c : cases)
        EXPECT_EQ(sa("SA_FindNearestEnemy", {ship_->id, c.bound}), c.answer) << c.bound;
    // Strength: the two near foes carry nothing; the far one a shield of 1000.
    equip(far, SAC_SHIELD, 0, kFixedOne);
    // The lower limit of strength is exclusive too, so a foe of 1000 passes 999 and fails 1000.
    // The near foes have strength 0 and drop out in each case.
    const Case strengths[] = {{999, far->id}, {1000, 0}, {1001, 0}};
    for (const Case& c : strengths)
        EXPECT_EQ(sa("SA_FindNearestEnemyByStrength", {ship_->id, c.bound, 2000}), c.answer) << c.bound;
    // With a lower limit of 0 the unarmed foes still fail, as 0 is not above 0, and the far one
    // needs an upper limit of at least 1001.
    const Case uppers[] = {{999, 0}, {1000, 0}, {1001, far->id}};
    for (const Case& c : uppers)
        EXPECT_EQ(sa("SA_FindNearestEnemyByStrength", {ship_->id, 0, c.bound}), c.answer) << c.bound;
    EXPECT_EQ(sa("SA_FindNearestEnemyByStrength", {ship_->id, 0, 1001, 4000}), 0) << "beyond the bound";
    // Only a negative lower limit lets strength 0 through, and then the nearest foe wins again.
    EXPECT_EQ(sa("SA_FindNearestEnemyByStrength", {ship_->id, -1, 1}), first->id);

    SAObject* outside = make(SAC_SHIP, 1);
    // With every foe bit set, the answer of 0 can come only from the missing sector, not from a
    // lack of enemies.
    SA_ShipData(outside)->foeMask = ~0u;
    EXPECT_EQ(sa("SA_FindNearestEnemy", {outside->id}), 0) << "not in a sector";
    EXPECT_FALSE(scriptError());
}

TEST_F(StrengthTest, RelationsSetByGroupAndByObject)
{
    SAShipData* data = SA_ShipData(ship_);
    ship_->group = 1;
    struct Case {
        int16_t relation;
        uint32_t friends, foes;
    };
    const Case cases[]
        = {{-1, 0, 1u << 5}, {0, 0, 0}, {1, 1u << 5, 0}, {-32768, 0, 1u << 5}, {32767, 1u << 5, 0}};
    // The cases run on the masks the previous one left, so going from -1 through 0 to 1 also
    // proves that a new relation clears the opposite bit. Only the sign of the relation counts.
    for (const Case& c : cases) {
        EXPECT_EQ(sa("SA_SetGroupRelation", {ship_->id, 5, c.relation}), 0);
        EXPECT_EQ(data->friendMask, c.friends) << c.relation;
        EXPECT_EQ(data->foeMask, c.foes) << c.relation;
    }
    // Group numbers wrap at the 32 bits of a mask: 37 - 32 = 5. The relation is cut to 16 bits,
    // where 65535 is -1.
    EXPECT_EQ(sa("SA_SetGroupRelation", {ship_->id, 37, 65535}), 0) << "relation -1 of group 5";
    EXPECT_EQ(data->foeMask, 1u << 5);
    EXPECT_FALSE(scriptError());

    // The own group and the player's ship stay neutral; a foe there is an error.
    data->friendMask = data->foeMask = ~0u;
    // The masks start with all bits set, so a zero bit afterwards was cleared by the call and was
    // not merely left alone.
    EXPECT_EQ(sa("SA_SetGroupRelation", {ship_->id, 1, 1}), 0);
    EXPECT_EQ(data->friendMask & 0x2, 0u);
    EXPECT_EQ(data->foeMask & 0x2, 0u);
    EXPECT_FALSE(scriptError());
    gObjectBase->playerShip = ship_;
    EXPECT_EQ(sa("SA_SetGroupRelation", {ship_->id, 5, -1}), 0);
    EXPECT_EQ(data->friendMask & (1u << 5), 0u);
    EXPECT_EQ(data->foeMask & (1u << 5), 0u);
    EXPECT_TRUE(scriptError());
    // Reset before the next checks, which expect the ship to take a relation other than neutral.
    gObjectBase->playerShip = nullptr;

    SAObject* other = place(SAC_STATION, 0, 0);
    other->group = 3;
    EXPECT_EQ(sa("SA_SetRelation", {ship_->id, other->id, 1}), 0);
    EXPECT_EQ(SA_GetRelation(ship_, other), 1);
    // Relations are one-sided: the station turns hostile to group 1 while the ship's friendly view
    // of group 3 is kept in the ship's own masks.
    EXPECT_EQ(sa("SA_SetRelation", {other->id, ship_->id, -1}), 0);
    EXPECT_EQ(SA_GetRelation(other, ship_), -1) << "a station holds opinions too";
    // The setters answer 0 on success and on failure alike, so only the script error tells the two
    // apart.
    EXPECT_EQ(sa("SA_SetGroupRelation", {make(SAC_SUN, 0)->id, 5, 1}), 0);
    EXPECT_TRUE(scriptError()) << "a sun has no masks";
    EXPECT_EQ(sa("SA_SetRelation", {ship_->id, 12345, 1}), 0);
    EXPECT_TRUE(scriptError());
}

TEST_F(StrengthTest, AStationOfClass6InGroup9ShowsItsMarkings)
{
    // The body is made before the group changes, so that the marking has a loaded body to switch
    // to.
    makeBody(kGroup9MarkBody);
    SAObject* station = make(SAC_STATION2, 0);
    B3DInstance* marking = B3D_InstAlloc();
    B3DInstance* other = B3D_InstAlloc();
    marking->bodyNumber = kGroupMarkBodies[2];
    // A child whose body is not among the group markings, to show that the switch leaves other
    // parts of the station alone.
    other->bodyNumber = 999;
    B3D_InstAddToInst(marking, station->inst);
    B3D_InstAddToInst(other, station->inst);
    EXPECT_EQ(sa("SA_SetGroup", {station->id, 8}), 0);
    EXPECT_EQ(marking->bodyNumber, kGroupMarkBodies[2]) << "group 8 keeps the markings";
    EXPECT_EQ(sa("SA_SetGroup", {station->id, 65536 + 9}), 0) << "16 bits of the group";
    EXPECT_EQ(station->group, 9);
    EXPECT_EQ(marking->bodyNumber, kGroup9MarkBody);
    EXPECT_EQ(other->bodyNumber, 999);
    SAObject* plain = make(SAC_STATION, 0);
    EXPECT_EQ(sa("SA_SetGroup", {plain->id, 65535}), 0);
    EXPECT_EQ(plain->group, -1);
    // The station goes before the body, because its marking still shows that body.
    SA_FreeObject(station);
    B3D_FreeBody(B3D_FindLoadedBody(kGroup9MarkBody));
}
