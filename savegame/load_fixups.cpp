/*
 * Repairs script state after a load in two independent passes. One walks a correction list chosen
 * by language and overwrites the strings that hold an outdated page text; the other searches the
 * script engine's arrays and dynamic strings for values of a known shape and frees them. Both work
 * on gStoryBase and return at once without it, so the loaded script state has to be in place
 * before either runs.
 */
#include "savegame/load_fixups.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"

// The walk is linear and stops at the first id 0, so rows may stand in any order but a new one has
// to go above the last row.
const LoadTextCorrection kLoadCorrectionsEnglish[] = {
    {3842,
        "These satellites transmit all navigational data of the system they are installed in, to your "
        "shipcomputer to allow your galaxy map to display online information of all ships and stations. "
        "Installing such a satellite is mandatory to controll distant systems remotely."},
    {3894,
        "These satellites transmit all navigational data of the system they are installed in, to your "
        "shipcomputer to allow your galaxy map to display online information of all ships and stations. "
        "Installing such a satellite is mandatory to controll distant systems remotely."},
    {2711, "Shield Prod. Facility 1MW"},
    {2715, "Your Shield Prod. Fac. 1MW"},
    {2721, "Shield Prod. Facility 5MW"},
    {2725, "Your Shield Prod. Fac. 5MW"},
    {2731, "Shield Prod. Facility 25MW"},
    {2735, "Your Shield Prod. Fac. 25MW"},
    {2741, "Shield Prod. Facility 125MW"},
    {2745, "Your Shield Prod. Fac. 125MW"},
    {1102004, "Broadcast: Nav: All transports"},
    {1102009, "Broadcast: Fight: All fighters"},
    {1102010, "Broadcast: Fight: Wingmen"},
    {1102011, "Broadcast: Fight: Other fighters"},
    {1102013, "Broadcast: Fight: Fight drones"},
    {1102020, "Navigation commands..."},
    {1102022, "Nav: All transports..."},
    {1102032, "Nav: Fight drones..."},
    {1102040, "Fight commands..."},
    {1102048, "Fight: Fight drones..."},
    {1102050, "Trade commands..."},
    {1102080, "Broadcast: To all my fight drones in sector..."},
    {0, nullptr},
};

// Umlauts are written as hex escapes to keep the bytes Windows-1252. Such an escape swallows each
// hex digit after it, so a letter from a to f directly behind one needs the literal split in two.
const LoadTextCorrection kLoadCorrectionsGerman[] = {
    {738, "Produkt Verkaufspreis"},
    {1101016, "**** Kein Kommunikationssatellit - fernsteuern nicht m\xf6glich ****"},
    {3893, "Navigationssatellit"},
    {3895, "Ihre Satellitenfertigung"},
    {1100011, "Markiere als Ziel"},
    {2711, "Panzerungsfertigung 1MW"},
    {2715, "Ihre Panzerungsfertigung 1MW"},
    {2721, "Panzerungsfertigung 5MW"},
    {2725, "Ihre Panzerungsfertigung 5MW"},
    {2731, "Panzerungsfertigung 25MW"},
    {2735, "Ihre Panzerungsfertigung 25MW"},
    {2741, "Panzerungsfertigung 125MW"},
    {2745, "Ihre Panzerungsfertigung 125MW"},
    {315, "T\xf6te alle Feinde "},
    {357, "T\xf6te alle Feinde "},
    {0, nullptr},
};

namespace {
constexpr int32_t kLeakedArrayTexts[] = {683, 1101014};
constexpr int32_t kSuffixText = 7000207;
constexpr int32_t kLeakedNameTexts = 7000208; // ten of them
// Directly follows the ten: 7000208 + 9 is 7000217.
constexpr int32_t kKeptNameText = 7000218;
constexpr size_t kMaxNameLength = 127;

// Collects the matching keys first and leaves the freeing to the caller's own loop, because
// removing an entry during the walk would change the table under SYS_IdTableNextKey. Key 0 both
// starts and ends the walk, so it can't be a real entry.
template<typename F> std::vector<int32_t> keys_where(const IdTable* table, F f)
{
    std::vector<int32_t> keys;
    for (int32_t key = SYS_IdTableNextKey(table, 0); key; key = SYS_IdTableNextKey(table, key))
        if (f(key, SYS_IdTableFind(table, key)))
            keys.push_back(key);
    return keys;
}
} // namespace

void SAV_ApplyTextCorrections()
{
    if (!gStoryBase)
        return;
    const bool german = gSoundEffectBase && gSoundEffectBase->language == kLanguageGerman;
    for (const LoadTextCorrection* c = german ? kLoadCorrectionsGerman : kLoadCorrectionsEnglish; c->textId;
         ++c) {
        // A positive handle belongs to the string area, which is left as it is.
        const int32_t handle = SE_ReadText(c->textId);
        if (handle <= 0)
            SE_ReplaceStringText(handle, c->text);
    }
}

void SAV_FixOldScriptState()
{
    StoryBase* base = gStoryBase;
    if (!base)
        return;
    // Read once before the walk: the cells are compared by handle, not by the characters behind
    // it.
    const int32_t marks[] = {SE_ReadText(kLeakedArrayTexts[0]), SE_ReadText(kLeakedArrayTexts[1])};
    for (int32_t id : keys_where(base->arrays, [&](int32_t, intptr_t v) {
             const auto* a = reinterpret_cast<const SEArray*>(v);
             // A text that is not loaded names no array.
             return a->length == 2 && a->cells[1] != 0
                 && (a->cells[1] == marks[0] || a->cells[1] == marks[1]);
         }))
        SE_ArrayFree(id);
    // Without the suffix no name can be built, so only the string pass is skipped; the arrays are
    // already freed.
    const int32_t suffixHandle = SE_ReadText(kSuffixText);
    if (!suffixHandle)
        return;
    const std::string suffix = SE_GetStringText(suffixHandle);
    std::vector<std::string> names;
    for (int32_t k = 0; k < 10; ++k) {
        char name[kMaxNameLength + 1];
        // snprintf cuts a longer name at 127 characters, and the cut form is what gets compared.
        std::snprintf(
            name, sizeof name, "%s %s", SE_GetStringText(SE_ReadText(kLeakedNameTexts + k)), suffix.c_str());
        names.push_back(name);
    }
    const std::string kept = SE_GetStringText(SE_ReadText(kKeptNameText));
    // The table holds dynamic strings under positive keys while scripts use the negated key: key
    // 12 is handle -12, hence the sign change when freeing. The kept text is tested first, so it
    // survives even if it equals one of the ten names.
    for (int32_t key : keys_where(base->dynamicStrings, [&](int32_t key, intptr_t v) {
             const char* text = reinterpret_cast<const char*>(v);
             if (key <= 0 || kept == text)
                 return false;
             for (const std::string& name : names)
                 if (name == text)
                     return true;
             return false;
         }))
        SE_FreeString(-key);
}
