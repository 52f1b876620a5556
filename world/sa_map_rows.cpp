// The SA_ rows of the galaxy map.

#include "world/galaxy_map.h"
#include "world/sa_call.h"
#include "world/sa_screen_rows.h"

namespace {
void build_galaxy_map(SACall& c)
{
    // The first four arguments keep just their low 16 bits, read as signed, so 40000 arrives as
    // -25536; the last two pass whole.
    SA_BuildGalaxyMap(c.s16(1), c.s16(2), c.s16(3), c.s16(4), c.arg(5), c.arg(6));
    c.reply(0);
}

void clear_galaxy_map(SACall& c)
{
    SA_ClearGalaxyMap();
    c.reply(0);
}
} // namespace

void SA_AddMapRows(SARow rows[])
{
    rows[167] = build_galaxy_map;
    rows[168] = clear_galaxy_map;
}
