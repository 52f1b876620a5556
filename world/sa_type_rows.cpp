// The SA_ rows that read the type tables. A class or type number outside its table answers 0.

#include "world/object_classes.h"
#include "world/sa_call.h"

namespace {
using HeadField = int32_t SATypeRecord::*;
using ShipField = int32_t SAShipType::*;

// The member to read is a template argument, so a further int32_t field of the record needs only a
// table entry. The class and subtype are read at full 32-bit width.
template<HeadField Field> void type_field(SACall& c)
{
    const SATypeRecord* type = SA_TypeRecord(c.arg(1), c.arg(2));
    c.reply(type ? type->*Field : 0);
}

// The same for rows that read their class and subtype as signed 16-bit values.
template<HeadField Field> void type_field16(SACall& c)
{
    const SATypeRecord* type = SA_TypeRecord(c.s16(1), c.s16(2));
    c.reply(type ? type->*Field : 0);
}

// The class is fixed to SAC_SHIP, so the script passes only the subtype and the ship part is read
// from ship records alone.
template<ShipField Field> void ship_type_field(SACall& c)
{
    const SATypeRecord* type = SA_TypeRecord(SAC_SHIP, c.arg(1));
    c.reply(type ? type->ship.*Field : 0);
}

// No record is fetched here: SA_GetTypeMaxSpeed does the whole lookup from the class and subtype.
void get_type_max_speed(SACall& c)
{
    c.reply(SA_GetTypeMaxSpeed(c.s16(1), c.s16(2)));
}

void get_type_acceleration(SACall& c)
{
    const int16_t mainType = c.s16(1);
    const SATypeRecord* type = SA_TypeRecord(mainType, c.s16(2));
    // The class decides which part of the record is read, so it is tested together with the
    // record. Classes other than ships and missiles answer 0.
    if (type && mainType == SAC_SHIP)
        c.reply(type->ship.acceleration);
    else if (type && mainType == SAC_MISSILE)
        c.reply(type->missile.acceleration);
    else
        c.reply(0);
}

void get_type_comp_body(SACall& c)
{
    const SATypeRecord* type = SA_TypeRecord(c.arg(1), c.arg(2));
    // A compBody of 0 falls back to the type's normal body: compBody 0 with body 57 answers 57.
    // get_comp_body falls back to the live instance instead, as it starts from an object.
    c.reply(type ? (type->compBody ? type->compBody : type->body) : 0);
}

// Has its own row because type_field accepts int32_t members only.
void get_type_kind(SACall& c)
{
    const SATypeRecord* type = SA_TypeRecord(c.arg(1), c.arg(2));
    c.reply(type ? type->kind : 0);
}

// As in the shield row below, the class is fixed and the only argument is the subtype.
void get_laser_type_energy_max(SACall& c)
{
    const SATypeRecord* type = SA_TypeRecord(SAC_LASER, c.arg(1));
    c.reply(type ? type->laser.energyMax : 0);
}

void get_shield_type_energy_max(SACall& c)
{
    const SATypeRecord* type = SA_TypeRecord(SAC_SHIELD, c.arg(1));
    c.reply(type ? type->shield.energyMax : 0);
}
} // namespace

// The highest index is 196, so the table needs at least 197 entries. Rows 104 to 106 use the
// 16-bit reader; changing them to type_field would change how values beyond 16 bits are taken.
void SA_AddTypeRows(SARow rows[])
{
    rows[78] = type_field<&SATypeRecord::textId>;
    rows[86] = ship_type_field<&SAShipType::maxLasers>;
    rows[102] = get_type_max_speed;
    rows[103] = get_type_acceleration;
    rows[104] = type_field16<&SATypeRecord::yawStep>;
    rows[105] = type_field16<&SATypeRecord::pitchStep>;
    rows[106] = type_field16<&SATypeRecord::rollStep>;
    rows[107] = type_field<&SATypeRecord::body>;
    rows[108] = get_type_comp_body;
    rows[172] = ship_type_field<&SAShipType::cockpitBody>;
    rows[173] = ship_type_field<&SAShipType::maxLaserType>;
    rows[174] = ship_type_field<&SAShipType::maxShieldType>;
    rows[175] = ship_type_field<&SAShipType::maxShields>;
    rows[176] = ship_type_field<&SAShipType::maxRocketType>;
    rows[177] = ship_type_field<&SAShipType::maxRockets>;
    rows[178] = ship_type_field<&SAShipType::maxExtraSpeed>;
    rows[179] = ship_type_field<&SAShipType::maxExtraRotSpeed>;
    rows[180] = ship_type_field<&SAShipType::tradeContainerSize>;
    rows[181] = ship_type_field<&SAShipType::maxTradeContainerSize>;
    rows[182] = ship_type_field<&SAShipType::powerGeneration>;
    rows[184] = type_field<&SATypeRecord::volume>;
    rows[185] = type_field<&SATypeRecord::relValue>;
    rows[186] = type_field<&SATypeRecord::priMaxP>;
    rows[187] = type_field<&SATypeRecord::secMaxP>;
    rows[188] = get_type_kind;
    rows[189] = get_laser_type_energy_max;
    rows[190] = get_shield_type_energy_max;
    rows[196] = ship_type_field<&SAShipType::dockBaySize>;
}
