/*
 * Keeps one table of replacement texts per language and hands out the matching one as a bare
 * pointer. The pointer carries no length, so a reader has to stop at the row whose id is 0. The
 * two tables are not parallel: their ids and lengths differ, so a row position in one says nothing
 * about the other.
 */
#include "system/text_corrections.h"

#include "system/system_base.h"

// Station names, the survey satellite and the labels of the command menu, in text-id order.
const TextCorrection kEnglishCorrections[] = {
    {2711, "Harbour of Corvane"},
    {2713, "Talvane Orbital Yard"},
    {2717, "Keld's Refinery"},
    {2722, "Meridian Trade Post"},
    {2728, "Ashgrove Station"},
    {2734, "Outer Drift Depot"},
    {2739, "Farlight Relay"},
    {2745, "Brightwater Dock"},
    {3842, "Survey Satellite"},
    {3894, "A survey satellite. It reports every ship within its range to the trade net."},
    {1102004, "Dock"},
    {1102010, "Undock"},
    {1102016, "Hail"},
    {1102022, "Follow"},
    {1102030, "Attack"},
    {1102036, "Protect"},
    {1102042, "Wait"},
    {1102050, "Trade"},
    {1102058, "Jump"},
    {1102064, "Hold position"},
    {1102072, "Return home"},
    {1102080, "Cancel order"},
    {0, nullptr},
};

// A \x escape takes in every hex digit that follows, so words are split after it where needed:
// unsplit, the "c" of "ck" or the "e" of "ere" would join the character code.
const TextCorrection kGermanCorrections[] = {
    {315, "Schildgenerator"},
    {357,
        "Lasergesch\xFC"
        "tz"},
    {738, "Frachtraumerweiterung"},
    {2711, "Hafen von Corvane"},
    {2713, "Orbitalwerft Talvane"},
    {2717, "Kelds Raffinerie"},
    {2722, "Handelsposten Meridian"},
    {2728, "Station Aschenhain"},
    {2734,
        "Depot \xC4u\xDF"
        "ere Drift"},
    {2739, "Relais Fernlicht"},
    {2745, "Dock Hellwasser"},
    {3893, "Vermessungssatellit"},
    {3895, "Ein Vermessungssatellit. Er meldet jedes Schiff in seiner Reichweite an das Handelsnetz."},
    {1100011,
        "Zur\xFC"
        "ck"},
    {1101016, "Befehl abbrechen"},
    {0, nullptr},
};

// Rows plus the ending entry; adding or removing a row means changing the count here too.
static_assert(sizeof(kEnglishCorrections) / sizeof(TextCorrection) == 22 + 1);
static_assert(sizeof(kGermanCorrections) / sizeof(TextCorrection) == 15 + 1);

const TextCorrection* SYS_TextCorrections(int32_t language)
{
    return language == kLanguageGerman ? kGermanCorrections : kEnglishCorrections;
}
