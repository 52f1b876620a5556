/*
 * Turns an object's type record and the charges of its equipment into laser and shield figures,
 * and spreads a given figure back over that equipment. A getter first tries the values that need
 * no contents, such as those of projectiles and planets, and then, for a carrier, walks its
 * contents list and adds up the items of the wanted class. A charge is a fixed-point share of the
 * type's energyMax, so the energy held now is the product of the two. The setters write these same
 * charges, and no sum is cached between calls.
 */
#include "world/strength.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "world/object_base.h"
#include "world/object_classes.h"

namespace {
constexpr int32_t kPlanetShield = 10000000;
constexpr int32_t kStaticShield = 100000;
constexpr int32_t kBeaconShield = 100;
constexpr int32_t kFuelUnit = 5000; // a ware of class 16, subtype 0
constexpr int32_t kCargoUnit = 500; // a ware of class 11
constexpr int32_t kItemUnit = 100;

// Sums are kept in 64 bits and answered within the 32-bit range.
int32_t saturate(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Anything but a laser is read through the shield part of the record, so callers pass lasers and
// shields only.
int32_t energy_max(const SAObject* item)
{
    const SATypeRecord* type = SA_ObjectType(item);
    if (!type)
        return 0;
    return item->mainType == SAC_LASER ? type->laser.energyMax : type->shield.energyMax;
}

Fixed charge_of(SAObject* item)
{
    if (const SALaserData* laser = SA_LaserData(item))
        return laser->charge;
    const SAShieldData* shield = SA_ShieldData(item);
    return shield ? shield->charge : 0;
}

// The energy of the carrier's equipment of the class: charged, or at most.
int64_t equipment_sum(SAObject* carrier, uint16_t mainType, bool charged)
{
    int64_t sum = 0;
    for (ListNode* node = SYS_FirstNode(SA_Contents(carrier)); node; node = SYS_NextNode(node)) {
        SAObject* item = SA_ObjectOf(node);
        if (item->mainType != mainType)
            continue;
        // A shield of energyMax 5000 at charge 0x8000 adds 2500 when charged is set and 5000 when
        // it is not.
        sum += charged ? SYS_FixMul(charge_of(item), energy_max(item)) : energy_max(item);
    }
    return sum;
}

// What a shot or a missile stands for, both as laser and as shield; false for other objects.
bool projectile_value(const SAObject* object, int32_t* value)
{
    const SATypeRecord* type = SA_ObjectType(object);
    if (object->mainType == SAC_SHOT)
        *value = type ? type->shot.damage : 0;
    else if (object->mainType == SAC_MISSILE)
        *value = type ? type->missile.strength : 0;
    else
        return false;
    return true;
}

// The fixed shield values of planets, static objects and beacons; false for other objects.
bool fixed_shield(const SAObject* object, int32_t* value)
{
    switch (object->mainType) {
    case SAC_PLANET:
        *value = kPlanetShield;
        return true;
    case SAC_STATIC:
        *value = kStaticShield;
        return true;
    // Subtypes 3 and 4 have the value 0 but still count as handled, so the caller answers 0
    // without looking further.
    case SAC_BEACON:
        *value = object->subType == 3 || object->subType == 4 ? 0 : kBeaconShield;
        return true;
    default:
        return false;
    }
}

int32_t count_of(SAObject* object)
{
    if (const SALaserData* laser = SA_LaserData(object))
        return laser->count;
    if (object->mainType >= SAC_WARE_FIRST && object->mainType <= SAC_WARE_LAST && object->classData)
        return static_cast<const SAWareData*>(object->classData)->count;
    return 0;
}

int32_t laser_part(SAObject* object, bool charged)
{
    int32_t value = 0;
    // A projectile carries no charge, so its present and its greatest laser part are the same.
    if (projectile_value(object, &value))
        return value;
    return SA_IsEquipmentCarrier(object) ? saturate(equipment_sum(object, SAC_LASER, charged)) : 0;
}

int32_t fill(SAObject* object, uint16_t mainType, int32_t value)
{
    if (!SA_IsEquipmentCarrier(object))
        return 0;
    // The divisor below is the summed maximum, so a carrier with no equipment of the class, or
    // with none that holds energy, has to leave here.
    const int64_t c = equipment_sum(object, mainType, false);
    if (c == 0)
        return 0;
    const int64_t a = std::min<int64_t>(value, c);
    // The product is formed in 64 bits because it passes the 32-bit range from a = 32768 on. With
    // shields of 5000 and 125000 and a value of 65000, f is 65000 * 65536 / 130000 = 0x8000, so
    // they then hold 2500 and 62500. The division drops the remainder, so a later getter can
    // answer slightly less than a.
    const auto f = static_cast<Fixed>(a * kFixedOne / c);
    for (ListNode* node = SYS_FirstNode(SA_Contents(object)); node; node = SYS_NextNode(node)) {
        SAObject* item = SA_ObjectOf(node);
        if (SALaserData* laser = mainType == SAC_LASER ? SA_LaserData(item) : nullptr)
            laser->charge = f;
        if (SAShieldData* shield = mainType == SAC_SHIELD ? SA_ShieldData(item) : nullptr)
            shield->charge = f;
    }
    return static_cast<int32_t>(a);
}
} // namespace

bool SA_IsEquipmentCarrier(const SAObject* object)
{
    return object->mainType == SAC_SHIP || object->mainType == SAC_SECTOR || object->mainType == SAC_GATE
        || SA_IsContainer(object);
}

int32_t SA_GetLaser(SAObject* object)
{
    return laser_part(object, true);
}

int32_t SA_GetMaxLaser(SAObject* object)
{
    return laser_part(object, false);
}

int32_t SA_GetShield(SAObject* object)
{
    int32_t value = 0;
    if (projectile_value(object, &value) || fixed_shield(object, &value))
        return value;
    if (object->mainType == SAC_SHIELD)
        return SYS_FixMul(charge_of(object), energy_max(object));
    return SA_IsEquipmentCarrier(object) ? saturate(equipment_sum(object, SAC_SHIELD, true)) : 0;
}

int32_t SA_GetMaxShield(SAObject* object)
{
    int32_t value = 0;
    if (projectile_value(object, &value))
        return value;
    if (object->mainType == SAC_SHIELD)
        return energy_max(object);
    if (fixed_shield(object, &value))
        return value;
    if (SA_IsEquipmentCarrier(object))
        return saturate(equipment_sum(object, SAC_SHIELD, false));
    // Wares hold no charge, so their figure grows with the count: 7 units of class 16, subtype 0
    // give 35000. From 429497 such units on, the product passes the 32-bit range and is held at
    // its upper end.
    const int64_t count = count_of(object);
    if (object->mainType == SAC_WARE_LAST && object->subType == 0)
        return saturate(count * kFuelUnit);
    if (object->mainType == SAC_WARE_FIRST)
        return saturate(count * kCargoUnit);
    // Other subtypes of the last ware class also end up here, since the test above takes subtype 0
    // alone.
    if (object->mainType == SAC_LASER
        || (object->mainType > SAC_WARE_FIRST && object->mainType <= SAC_WARE_LAST))
        return saturate(count * kItemUnit);
    return 0;
}

int32_t SA_GetStrength(SAObject* object)
{
    // A projectile enters both parts, so a shot of damage 400 has strength 800. One part is
    // widened first so that two large parts cannot overflow before the clamp.
    return saturate(static_cast<int64_t>(SA_GetLaser(object)) + SA_GetShield(object));
}

int32_t SA_SetLaser(SAObject* object, int32_t value)
{
    return fill(object, SAC_LASER, value);
}

int32_t SA_SetShield(SAObject* object, int32_t value)
{
    return fill(object, SAC_SHIELD, value);
}
