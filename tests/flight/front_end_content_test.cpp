// What front-end pages add to their cuts: captions, speech and music steps, the cockpit body and its
// lights, the menu's item bodies, the soundtrack rows and the quotation fade.

#include <gtest/gtest.h>

#include <vector>

#include "engine3d/services.h"
#include "flight/front_end.h"
#include "system/services.h"
#include "tests/engine3d/jobs_fixture.h"

namespace {
// Tests front-end page steps one call at a time, without running the page loop. A test sets
// gFEPage and the clock, calls an FE_ function and checks the page record, the scenes or the
// globals it changed. Page times count from page.start and caption animation from gCaptionStart,
// both 5000 here, so a table's t is the offset added to 5000. Caption state lives in globals that
// outlast a test, so the fixture resets them before and after each one. The quotation and
// soundtrack tests at the end are pure lookups and use no fixture.
class FrontEndContentTest : public JobsTest {
protected:
    void SetUp() override
    {
        JobsTest::SetUp();
        gSceneSlots = &slots_;
        for (SceneSlotIndex index : {SCENE_COCKPIT, SCENE_CUT, SCENE_SECTOR})
            slots_.scenes[index] = B3D_SceneAlloc();
        // -1 stands for no sample; the zeroed record would otherwise hold 0.
        page_.sample = -1;
        at(5000);
        page_.start = 5000;
        gCaptionText = nullptr;
        gCaptionPhase = 1;
        gDemoEntryCount = 0;
    }
    // The scenes are freed while the base fixture is still up. gSceneSlots points into this
    // object, so it must be cleared before the object goes away.
    void TearDown() override
    {
        for (B3DScene* scene : slots_.scenes)
            if (scene)
                B3D_SceneFree(scene);
        gSceneSlots = nullptr;
        gDemoEntryCount = 0;
        gCaptionText = nullptr;
        gCaptionPhase = 1;
        gCaptionPage = 901;
        JobsTest::TearDown();
    }
    // A caption of one character of size 50 under a parent of size 100, in the cut scene.
    B3DInstance* caption()
    {
        B3DInstance* parent = B3D_InstAlloc();
        B3DInstance* child = B3D_InstAlloc();
        parent->size = 100;
        child->size = 50;
        B3D_InstAddToInst(child, parent);
        B3D_InstAddToScene(parent, slots_.scenes[SCENE_CUT]);
        return parent;
    }
    // caption() gives its parent a single child, so this is the caption's one character.
    static B3DInstance* firstChild(B3DInstance* parent)
    {
        return B3D_InstOf(SYS_FirstNode(&parent->children));
    }

    // Zeroed, so TearDown can skip the slots that SetUp did not fill.
    SceneSlots slots_ {};
    FrontEndPage page_ {};
};
} // namespace

TEST_F(FrontEndContentTest, ACaptionGrowsStaysAndShrinks)
{
    B3DInstance* inst = caption();
    gCaptionText = "Hello";
    gCaptionStart = 5000;
    gCaptionDuration = 1000;
    // The size covers 1900 in 200 ms, or 9.5 a millisecond: 100 ms of growth gives 100 + 950 =
    // 1050, and 100 ms of shrinking, at 1300, comes back to the same 1050.
    struct Case {
        int32_t t; // ms after the caption started
        Fixed size; // the parent's size after the call
        int32_t phase;
        int32_t answer;
    };
    // Growing 200 ms, held 1000 ms, shrinking 200 ms, each phase starting where the last one ended.
    const Case cases[] = {{0, 100, 1, 1}, {1, 110, 1, 1}, {99, 1041, 1, 1}, {100, 1050, 1, 1},
        {101, 1059, 1, 1}, {199, 1990, 1, 1}, {200, 2000, 1, 1}, {201, 2000, 2, 1}, {1200, 2000, 2, 1},
        {1201, 1990, 3, 1}, {1202, 1981, 3, 1}, {1300, 1050, 3, 1}, {1400, 100, 3, 1}, {1401, 100, 1, 0}};
    // The rows must stay in time order, because phase and sizes carry over from call to call. A
    // phase still owns its last millisecond: 200 answers phase 1 at full size, 201 is phase 2. At
    // 1401 the caption is over, so the answer is 0 and the phase is back at 1 for the next
    // caption.
    for (const Case& c : cases) {
        at(5000 + c.t);
        EXPECT_EQ(FE_AnimateCaption(inst), c.answer) << c.t;
        EXPECT_EQ(inst->size, c.size) << c.t;
        EXPECT_EQ(gCaptionPhase, c.phase) << c.t;
    }
    EXPECT_EQ(gCaptionText, nullptr);
    // With the text cleared, a further call has nothing to animate and answers 0 again.
    EXPECT_EQ(FE_AnimateCaption(inst), 0);
    // The character kept about half of the parent's size all the way (each step rounds down).
    EXPECT_NEAR(firstChild(inst)->size, inst->size / 2, 2);
}

TEST_F(FrontEndContentTest, ACaptionOfDurationZeroShrinksAtOnce)
{
    B3DInstance* inst = caption();
    gCaptionText = "Brief";
    gCaptionStart = 5000;
    gCaptionDuration = 0;
    at(5201);
    // One call passes through several phases: 201 ms is past the 200 ms of growth and the empty
    // hold, so the caption is already 1 ms into shrinking, 2000 - 9.5, kept as 1990.
    EXPECT_EQ(FE_AnimateCaption(inst), 1);
    EXPECT_EQ(gCaptionPhase, 3);
    EXPECT_EQ(inst->size, 1990);
    EXPECT_EQ(firstChild(inst)->size, 995);
    // 402 ms is past the whole life of 200 + 0 + 200 ms.
    at(5402);
    EXPECT_EQ(FE_AnimateCaption(inst), 0);
    EXPECT_EQ(gCaptionText, nullptr);
}

TEST_F(FrontEndContentTest, CaptionsAreShownOncePastTheirTimeAndTheFirstOfEqualTimesWins)
{
    char first[] = "First";
    char twin[] = "Twin";
    char later[] = "Later";
    // Each entry holds page, time, duration and text. The twin shares page and time with the first
    // entry and must never show; the entry of page 951 must not leak into page 950.
    gDemoEntries[0] = {950, 300, 500, first};
    gDemoEntries[1] = {950, 300, 500, twin};
    gDemoEntries[2] = {950, 900, 0, later};
    gDemoEntries[3] = {951, 100, 0, later};
    gDemoEntryCount = 4;
    gFEPage = 950;
    struct Case {
        int32_t t;
        const char* text;
        int32_t next;
    };
    // An entry is due only strictly after its time: at 300 nothing shows and 300 is still the next
    // time, at 301 the first text shows and the next time jumps to 900, past the twin.
    const Case cases[] = {{299, nullptr, 300}, {300, nullptr, 300}, {301, first, 900}, {302, first, 900},
        {900, first, 900}, {901, later, kNoCaptionTime}, {5000, later, kNoCaptionTime}};
    for (const Case& c : cases) {
        at(5000 + c.t);
        FE_ScheduleCaptions(page_);
        // Compares pointers, not characters, so it tells which entry was chosen.
        EXPECT_EQ(gCaptionText, c.text) << c.t;
        EXPECT_EQ(gCaptionNextTime, c.next) << c.t;
    }
    ASSERT_NE(page_.caption, nullptr);
    EXPECT_EQ(page_.caption->scene, slots_.scenes[SCENE_CUT]);
    EXPECT_EQ(page_.caption->position[2], 30000);
    // A page without entries shows none.
    gCaptionText = nullptr;
    gFEPage = 952;
    at(20000);
    FE_ScheduleCaptions(page_);
    EXPECT_EQ(gCaptionText, nullptr);
    EXPECT_EQ(gCaptionNextTime, kNoCaptionTime);
}

TEST_F(FrontEndContentTest, StoryPagesSpeakOncePastTheirThreshold)
{
    struct Case {
        int16_t page;
        int32_t t;
        int32_t speech; // the last speech after the step
    };
    // Unlike captions, speech starts at the threshold itself: page 2082 is silent at 499 and
    // speaks at 500. Page 2130 speaks from 0, and 2086 has no speech even after 5000 ms.
    const Case cases[] = {{2082, 499, 0}, {2082, 500, 814002}, {2082, 501, 814002}, {2083, 99, 0},
        {2083, 100, 814003}, {2083, 101, 814003}, {2139, 500, 814011}, {2130, 0, 814001}, {2130, 900, 814001},
        {2142, 40499, 0}, {2142, 40500, 814012}, {2142, 40501, 814012}, {2086, 5000, 0}};
    for (const Case& c : cases) {
        // A fresh record for each row, so lastSpeech starts at 0 and no row depends on the one
        // before.
        FrontEndPage page {};
        page.start = 5000;
        gFEPage = c.page;
        gQuoteIndex = 7;
        at(5000 + c.t);
        FE_RunTimedEvents(page);
        EXPECT_EQ(page.lastSpeech, c.speech) << c.page << " at " << c.t;
        // Speech 814012 also sets the quote index to -1; the 7 set above shows that the other rows
        // leave it alone.
        EXPECT_EQ(gQuoteIndex, c.speech == 814012 ? -1 : 7) << c.page;
    }
    // The fixture does not reset this global, so the test puts it back to -1 itself.
    gQuoteIndex = -1;
}

TEST_F(FrontEndContentTest, MenuMusicStartsOnTheOpeningPageOnly)
{
    gMenuMusicOn = 0;
    gFEPage = 2126;
    FE_RunTimedEvents(page_);
    EXPECT_EQ(gMenuMusicOn, 1);
    // Moving on to 2127 must switch the music off again, not merely fail to start it.
    gFEPage = 2127;
    FE_RunTimedEvents(page_);
    EXPECT_EQ(gMenuMusicOn, 0);
}

TEST_F(FrontEndContentTest, PageSamplesStartAndStopAtTheirTimes)
{
    struct Case {
        int16_t page;
        int32_t t;
        int32_t sample;
        int16_t step;
    };
    // Setup starts the sample and the timed step changes it. Page 920 keeps 944 up to 9999 and
    // drops to -1 at 10000, while page 932 swaps 943 for 944 at 1600. The step count goes to 1
    // with the change.
    const Case cases[] = {{920, 9999, 944, 0}, {920, 10000, -1, 1}, {929, 10000, -1, 1}, {932, 1599, 943, 0},
        {932, 1600, 944, 1}};
    for (const Case& c : cases) {
        FrontEndPage page {};
        page.sample = -1;
        page.start = 5000;
        gFEPage = c.page;
        at(5000);
        FE_SetUpPage(page);
        at(5000 + c.t);
        FE_RunTimedEvents(page);
        EXPECT_EQ(page.sample, c.sample) << c.page << " at " << c.t;
        EXPECT_EQ(page.eventStep, c.step) << c.page << " at " << c.t;
    }
}

TEST_F(FrontEndContentTest, CockpitPagesShowTheirBodyWithALightPerDirectionalActorLight)
{
    B3DInstance* sun = B3D_LightAlloc();
    B3D_LightSetColor(sun, 10, 20, 30);
    B3DInstance* spot = B3D_LightAlloc();
    spot->flags |= B3DF_SPOT;
    B3DInstance* body = B3D_InstAlloc();
    // Of these three actors only the plain light should get a cockpit light; the spot and the body
    // are there to be passed over.
    page_.actors[0] = spot;
    page_.actors[1] = body;
    page_.actors[2] = sun;
    page_.actorCount = 3;
    B3DScene* instruments = slots_.scenes[SCENE_COCKPIT];
    // The neighbours of page 905 must leave both the record and the cockpit scene empty.
    for (int16_t page : {904, 906}) {
        gFEPage = page;
        FE_MakeCockpit(page_);
        EXPECT_EQ(page_.cockpit, nullptr) << page;
        EXPECT_TRUE(SYS_IsListEmpty(&instruments->instances)) << page;
    }
    gFEPage = 905;
    FE_MakeCockpit(page_);
    ASSERT_NE(page_.cockpit, nullptr);
    EXPECT_EQ(page_.cockpit->position[2], 1800);
    const std::vector<B3DInstance*> inside = members(&instruments->instances);
    // The body and one light, in that order; a third member would mean the spot or the body had
    // been given a light too. It stops the test here because inside[1] is read next.
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[0], page_.cockpit);
    B3DInstance* light = inside[1];
    EXPECT_TRUE(light->flags & B3DF_LIGHT);
    EXPECT_TRUE(light->flags & 0x800000);
    EXPECT_EQ(light->lightColor[2], 30);
    // The cockpit light follows the actor light's colour and view position.
    B3D_LightSetColor(sun, 200, 100, 50);
    // The cockpit light takes its position from the actor's viewPosition, not from its position.
    sun->viewPosition[0] = 7;
    sun->viewPosition[1] = -8;
    sun->viewPosition[2] = 9;
    FE_FollowActorLights(page_);
    EXPECT_EQ(light->lightColor[0], 200);
    EXPECT_EQ(light->position[0], 7);
    EXPECT_EQ(light->position[1], -8);
    EXPECT_EQ(light->position[2], 9);
    // The test never put these actors in a scene, so it frees them itself.
    for (B3DInstance* record : {sun, spot, body})
        B3D_InstFree(record);
}

TEST(FrontEndQuotation, TheFadeRisesHoldsAndFalls)
{
    struct Case {
        int32_t t;
        int32_t level;
    };
    // The level climbs from 0 to 30 in 500 ms, holds until 9900 and is back at 0 at 10200. It is
    // already 1 after the first millisecond and still 1 in the last one before the end; times
    // outside the range give 0.
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 1}, {250, 15}, {499, 29}, {500, 30}, {501, 30}, {9899, 30},
        {9900, 30}, {9901, 29}, {10050, 15}, {10199, 1}, {10200, 0}, {10201, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FE_QuotationLevel(c.t), c.level) << c.t;
    // Indexes 0 and 38 are the ends of the range; one step beyond either gives null.
    EXPECT_NE(FE_QuotationText(0), nullptr);
    EXPECT_NE(FE_QuotationText(38), nullptr);
    EXPECT_EQ(FE_QuotationText(39), nullptr);
    EXPECT_EQ(FE_QuotationText(-1), nullptr);
}

TEST(FrontEndSoundtrack, RowsGiveTheirTracks)
{
    struct Case {
        int32_t row;
        int32_t track;
    };
    // Rows -1 and 18 lie just outside the list and fall back to track 10, which is also the track
    // of row 1.
    const Case cases[] = {{-1, 10}, {0, 11}, {1, 10}, {16, 19}, {17, 29}, {18, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(FE_SoundtrackTrack(c.row), c.track) << c.row;
}
