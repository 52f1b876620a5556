/*
 * Checks two repairs of script values: SAV_ApplyTextCorrections, which swaps texts by language,
 * and SAV_FixOldScriptState, which frees leftover arrays and strings. The fixture installs its own
 * sound base to choose the language and builds the text table by hand. That table hangs on
 * gStoryBase, so a script is loaded before it is filled.
 */
#include "savegame/load_fixups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/services.h"
#include "sound/sound_effect_base.h"
#include "tests/script/script_fixture.h"

namespace {

class LoadFixups : public ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        load(".func F()\nreturn 0\n.endf\n");
        saved_ = gSoundEffectBase;
        gSoundEffectBase = &sound_;
    }
    void TearDown() override
    {
        // sound_ ends with the fixture, so the global must stop pointing at it first.
        gSoundEffectBase = saved_;
        ScriptTest::TearDown();
    }
    // A text table of dynamic strings: (text id, text), sorted by id.
    void setTexts(const std::vector<std::pair<int32_t, std::string>>& texts)
    {
        const auto bytes = static_cast<uint32_t>(texts.size() * sizeof(SETextEntry));
        gStoryBase->texts = static_cast<SETextEntry*>(SE_AllocMem(bytes, 0));
        gStoryBase->textCount = static_cast<int32_t>(texts.size());
        for (size_t k = 0; k < texts.size(); ++k)
            gStoryBase->texts[k] = {texts[k].first, SE_MakeString(texts[k].second.c_str())};
    }
    std::string text(int32_t id) { return SE_GetStringText(SE_ReadText(id)); }

    SoundEffectBase sound_ {};
    SoundEffectBase* saved_ = nullptr;
};

TEST_F(LoadFixups, TheLanguagesTableReplacesDynamicTexts)
{
    struct Case {
        int16_t language;
        std::string text315;
        std::string text2711;
    };
    // Only language 49 replaces text 315, while text 2711 is replaced in all four languages tried.
    const Case cases[] = {{44, "old 315", "Shield Prod. Facility 1MW"},
        {48, "old 315", "Shield Prod. Facility 1MW"}, {49, "T\xf6te alle Feinde ", "Panzerungsfertigung 1MW"},
        {50, "old 315", "Shield Prod. Facility 1MW"}};
    for (const Case& c : cases) {
        // Drops the previous case's corrected texts, so this one starts from the old wording.
        SE_FreeScriptValues();
        setTexts({{315, "old 315"}, {2711, "old 2711"}, {9999, "other"}});
        sound_.language = c.language;
        SAV_ApplyTextCorrections();
        EXPECT_EQ(text(315), c.text315) << c.language;
        EXPECT_EQ(text(2711), c.text2711) << c.language;
        EXPECT_EQ(text(9999), "other");
    }
}

TEST_F(LoadFixups, TheOldStateCleanUpFreesTheLeakedArraysAndStrings)
{
    setTexts({{683, "mark"}, {7000207, "Suffix"}, {7000208, "First"}, {7000209, "Second"},
        {7000218, "First Suffix"}});
    // The id of the string behind text 683, not the text's own number; a two-cell array of 0 and
    // this id is the leak to be found.
    const int32_t mark = SE_ReadText(683);
    const int32_t leaked[] = {0, mark};
    const int32_t kept[] = {0, mark + 1};
    const int32_t leakedArray = SE_MakeArrayFromCells(2, leaked);
    const int32_t threeCells[] = {0, mark, 0};
    const int32_t longerArray = SE_MakeArrayFromCells(3, threeCells);
    const int32_t otherArray = SE_MakeArrayFromCells(2, kept);
    const int32_t zeroArray = SE_MakeArrayFromCells(2, (const int32_t[]) {0, 0});
    // Second joined with Suffix is the leftover to be freed. First Suffix is also the text of row
    // 7000218 and stays, and Third has no row to match.
    const int32_t second = SE_MakeString("Second Suffix");
    const int32_t keptName = SE_MakeString("First Suffix");
    const int32_t unrelated = SE_MakeString("Third Suffix");
    SAV_FixOldScriptState();
    EXPECT_EQ(SE_FindArray(leakedArray), nullptr);
    EXPECT_NE(SE_FindArray(longerArray), nullptr) << "only two-cell arrays";
    EXPECT_NE(SE_FindArray(otherArray), nullptr);
    EXPECT_NE(SE_FindArray(zeroArray), nullptr) << "text 1101014 is not loaded: no array is its";
    // The string table is keyed by the negated id, and a result of 0 means the entry is gone.
    EXPECT_EQ(SYS_IdTableFind(gStoryBase->dynamicStrings, -second), 0);
    EXPECT_NE(SYS_IdTableFind(gStoryBase->dynamicStrings, -keptName), 0) << "the name that stays";
    EXPECT_NE(SYS_IdTableFind(gStoryBase->dynamicStrings, -unrelated), 0);
}

} // namespace
