// What a front-end page adds to its cut: the cockpit body and its lights, music, speech and samples at
// set page times, and the captions that grow, stay and shrink in the cut scene.

#include <cstdint>

#include "engine3d/services.h"
#include "flight/front_end.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"

// Works out, for the current front-end page, which extras are due at the page's age in
// milliseconds. FE_SetUpPage starts a page's opening sounds, and FE_RunTimedEvents then compares
// the page time with fixed times, while marks kept in the page record which sample and speech
// events have fired. FE_MakeCockpit puts the body and its lights into the instruments scene, and
// FE_FollowActorLights later copies the actors' light values onto them. Captions run on the
// globals below: FE_ScheduleCaptions picks an entry and creates its text, then FE_AnimateCaption
// takes it through its phases until it clears gCaptionText.
int32_t gCaptionPage = 901;
// The entry at gCaptionNextIndex is shown once the page time exceeds this; kNoCaptionTime means
// that nothing is waiting.
int32_t gCaptionNextTime = 1000;
int32_t gCaptionNextIndex = 0;
// Null means that no caption is running, which is why an entry without text is stored as an empty
// string.
const char* gCaptionText = nullptr;
// Clock value at which the current phase began, not the caption as a whole; it moves on at each
// change of phase.
int32_t gCaptionStart = 0;
int32_t gCaptionDuration = 5000;
// 1 grows, 2 holds, 3 shrinks. It returns to 1 when a caption ends, ready for the next.
int32_t gCaptionPhase = 1;

namespace {
constexpr int32_t kSoundObject = 1;
constexpr int32_t kCentrePan = 64;
constexpr uint32_t kSunLight = 0x800000; // lights the instruments scene like a sun
constexpr Fixed kCockpitDepth = 1800;
constexpr Fixed kCockpitLightDepth = 65536;

struct CockpitPage {
    int16_t page;
    int32_t body;
};
constexpr CockpitPage kCockpitPages[] = {{905, 526}, {909, 543}, {913, 531}, {916, 528}, {921, 525},
    {925, 527}, {927, 527}, {932, 535}, {935, 524}, {938, 545}};

struct StorySpeech {
    int16_t page;
    int32_t speech;
    int32_t from; // page time
};
// The numbers rise in the order in which the story plays the pages, so lastSpeech can serve as a
// mark: a line is spoken only while the mark is below its number.
constexpr StorySpeech kStorySpeech[] = {{2082, 814002, 500}, {2083, 814003, 100}, {2084, 814004, 500},
    {2085, 814005, 500}, {2088, 814006, 500}, {2089, 814007, 500}, {2090, 814008, 500}, {2134, 814009, 500},
    {2135, 814010, 500}, {2139, 814011, 500}};

constexpr int32_t kStoryTrack = 11;
constexpr int32_t kStorySpeechStart = 814001;
constexpr int32_t kStorySpeechEnd = 814012;
constexpr int32_t kMenuTrack = 10;

// Null both when there is no slot table and when the slot itself is empty, so callers need a
// single test.
B3DScene* slot(SceneSlotIndex index)
{
    return gSceneSlots ? gSceneSlots->scenes[index] : nullptr;
}

// FE_MakeCockpit and FE_FollowActorLights must choose actors by this same test, because they pair
// lights with actors by counting.
bool directional_light(const B3DInstance* record)
{
    return record && (record->flags & B3DF_LIGHT) && !(record->flags & B3DF_SPOT);
}

void start_page_sample(FrontEndPage& page, int16_t id)
{
    SFX_PlayEffect(id, kCentrePan);
    page.sample = id; // recorded even when it did not load
}

// A sample of -1 means none, so stopping twice does no harm.
void stop_page_sample(FrontEndPage& page)
{
    if (page.sample != -1)
        SFX_StopSampleChannels(page.sample);
    page.sample = -1;
}

// Page samples: 920 and 929 stop theirs at 10 s (920 with the closing effect); 932 starts 944 at 1.6 s.
void sample_events(FrontEndPage& page, int32_t t)
{
    if (gFEPage == 920 && page.eventStep == 0 && t >= 10000) {
        stop_page_sample(page);
        SFX_PlayEffect(945, kCentrePan);
        page.eventStep = 1;
    } else if (gFEPage == 929 && page.eventStep == 0 && t >= 10000) {
        stop_page_sample(page);
        page.eventStep = 1;
    } else if (gFEPage == 932 && page.eventStep == 0 && t >= 1600) {
        start_page_sample(page, 944);
        page.eventStep = 1;
    } else if (gFEPage == 932 && page.eventStep == 1 && t >= 10000) {
        stop_page_sample(page);
        SFX_PlayEffect(945, kCentrePan);
        page.eventStep = 2;
    }
}

void speech_events(FrontEndPage& page, int32_t t)
{
    if (gFEPage == kStoryStartPage) {
        // Raising the mark before the call keeps the track change from being repeated on the next
        // frame.
        if (page.lastSpeech < kStorySpeechStart && t >= 0) {
            page.lastSpeech = kStorySpeechStart;
            FE_CallSoundScript("ChangeTrackMusic", kStoryTrack);
        }
        if (t >= 800)
            FE_CallSoundScript("Speak", page.lastSpeech);
        return;
    }
    if (gFEPage == kStoryEndPage) {
        if (page.lastSpeech < kStorySpeechEnd && t >= 40500) {
            page.lastSpeech = kStorySpeechEnd;
            // Forgets the quotation, so that draw_quotation draws a new one at random the next
            // time its page is shown.
            gQuoteIndex = -1;
            FE_CallSoundScript("Speak", kStorySpeechEnd);
        }
        return;
    }
    for (const StorySpeech& s : kStorySpeech)
        if (gFEPage == s.page && page.lastSpeech < s.speech && t >= s.from) {
            page.lastSpeech = s.speech;
            FE_CallSoundScript("Speak", s.speech);
        }
}

// The caption's size e: every character keeps its share of the parent's size.
void apply_caption_size(B3DInstance* caption, Fixed e)
{
    const Fixed s = caption->size;
    // A size of zero has no proportions to keep and would be divided by below, so the caption is
    // left as it is.
    if (s == 0)
        return;
    for (ListNode* node = SYS_FirstNode(&caption->children); node; node = SYS_NextNode(node)) {
        B3DInstance* child = B3D_InstOf(node);
        // The product is taken in 64 bits because two Fixed values can exceed 32. Going from 100
        // to 2000, a child of 50 becomes 2000 * 50 / 100 = 1000. Setting the same size again
        // changes nothing, so the hold phase may do so every frame.
        B3D_InstSetSize(child, static_cast<Fixed>(static_cast<int64_t>(e) * child->size / s));
    }
    caption->size = e;
}

// The size of a growing (or, mirrored, shrinking) caption t ms into its 200 ms phase.
Fixed growing_size(int32_t t, bool shrinking)
{
    if (t >= 200)
        return shrinking ? 100 : 2000;
    if (t <= 0)
        return shrinking ? 2000 : 100;
    // Linear around the midpoint 1050 at 100 ms. At t = 50 the step is 1900 * -50 / 200 = -475,
    // giving 575 while growing and 1525 while shrinking.
    const int32_t step = 1900 * (t - 100) / 200;
    return shrinking ? 1050 - step : 1050 + step;
}

// Returns the first match in table order, not the one with the earliest time, or -1 when the page
// has none. The time in after counts only when strictlyAfter is set.
int32_t find_caption(int16_t page, int32_t after, bool strictlyAfter)
{
    for (int32_t i = 0; i < gDemoEntryCount && i < kIntroTableEntries; ++i)
        if (gDemoEntries[i].page == page && (!strictlyAfter || gDemoEntries[i].time > after))
            return i;
    return -1;
}
} // namespace

// Age of the page in milliseconds; page.start must have been set from the same clock.
int32_t FE_PageTime(const FrontEndPage& page)
{
    return P_CmpTime(J3D_GameClock(), page.start);
}

void FE_CallSoundScript(const char* name, int32_t value)
{
    SE_CallFunction(0, 0, kSoundObject, name, 1, 1, value);
}

// Passes a count of 0 where the other overload passes 1 and its value.
void FE_CallSoundScript(const char* name)
{
    SE_CallFunction(0, 0, kSoundObject, name, 1, 0);
}

void FE_MakeCockpit(FrontEndPage& page)
{
    B3DScene* instruments = slot(SCENE_COCKPIT);
    const CockpitPage* entry = nullptr;
    for (const CockpitPage& c : kCockpitPages)
        if (c.page == gFEPage)
            entry = &c;
    // Pages outside the table get neither body nor lights.
    if (!entry || !instruments)
        return;
    if ((page.cockpit = B3D_InstAlloc())) {
        B3D_InstSetBody(page.cockpit, entry->body);
        B3D_InstSetPos(page.cockpit, 0, 0, kCockpitDepth);
        B3D_InstAddToScene(page.cockpit, instruments);
        B3D_InstSetRot(page.cockpit, 0, 0, 0);
    }
    for (int32_t i = 0; i < page.actorCount; ++i) {
        const B3DInstance* actor = page.actors[i];
        if (!directional_light(actor))
            continue;
        // One light for each directional actor. The page keeps no pointer to it;
        // FE_FollowActorLights finds it again by walking the scene's list.
        B3DInstance* light = B3D_LightAlloc();
        if (!light)
            continue;
        B3D_LightSetColor(light, actor->lightColor[0], actor->lightColor[1], actor->lightColor[2]);
        B3D_InstSetPos(light, 0, 0, kCockpitLightDepth);
        light->flags |= kSunLight;
        B3D_InstSetRot(light, 0, 0, 0);
        B3D_InstAddToScene(light, instruments);
    }
}

// Pairs the n-th directional actor with the n-th light in the instruments scene. The list position
// is carried across the loop, so no light is used twice.
void FE_FollowActorLights(const FrontEndPage& page)
{
    B3DScene* instruments = slot(SCENE_COCKPIT);
    if (!page.cockpit || !instruments)
        return;
    ListNode* node = SYS_FirstNode(&instruments->instances);
    for (int32_t i = 0; i < page.actorCount; ++i) {
        const B3DInstance* actor = page.actors[i];
        if (!directional_light(actor))
            continue;
        while (node && !(B3D_InstOf(node)->flags & B3DF_LIGHT))
            node = SYS_NextNode(node);
        // There can be fewer lights than actors, since FE_MakeCockpit skips a light it could not
        // allocate.
        if (!node)
            return;
        B3DInstance* light = B3D_InstOf(node);
        B3D_LightSetColor(light, actor->lightColor[0], actor->lightColor[1], actor->lightColor[2]);
        B3D_InstSetPos(light, actor->viewPosition[0], actor->viewPosition[1], actor->viewPosition[2]);
        node = SYS_NextNode(node);
    }
}

void FE_SetUpPage(FrontEndPage& page)
{
    switch (gFEPage) {
    case kFirstFrontEndPage:
        FE_CallSoundScript("ChangeTrackMusic", 32);
        FE_CallSoundScript("PlayMusicToEnd");
        break;
    // The samples started for 920 and 929 are the ones sample_events stops at 10 s.
    case 920:
        start_page_sample(page, 944);
        break;
    case 929:
        start_page_sample(page, 946);
        break;
    case 932:
        start_page_sample(page, 943);
        break;
    default:
        break;
    }
}

void FE_RunTimedEvents(FrontEndPage& page)
{
    const int32_t t = FE_PageTime(page);
    if (gFEPage == 899 && t >= 4600) {
        FE_CallSoundScript("ChangeTrackMusic", 33);
        FE_CallSoundScript("PlayMusicToEnd");
    }
    // The flag limits the request to one while the opening page lasts. The next menu page clears
    // it, so a later return to the opening page asks for the track again.
    if (gFEPage == FE_MenuPage(0) && !gMenuMusicOn) {
        FE_CallSoundScript("ChangeTrackMusic", kMenuTrack);
        gMenuMusicOn = 1;
    }
    if (gFEPage == FE_MenuPage(1))
        gMenuMusicOn = 0;
    sample_events(page, t);
    speech_events(page, t);
}

void FE_ScheduleCaptions(FrontEndPage& page)
{
    if (gFEPage != gCaptionPage) {
        // On a new page the old time must go first: without a caption for this page the index
        // keeps its former value, and only the time holds the caption back.
        gCaptionNextTime = kNoCaptionTime;
        if (int32_t i = find_caption(gFEPage, 0, false); i >= 0) {
            gCaptionNextTime = gDemoEntries[i].time;
            gCaptionNextIndex = i;
        }
        gCaptionPage = gFEPage;
    }
    const int32_t t = FE_PageTime(page);
    if (t <= gCaptionNextTime || gCaptionNextIndex < 0 || gCaptionNextIndex >= gDemoEntryCount)
        return;
    const DemoEntry& entry = gDemoEntries[gCaptionNextIndex];
    gCaptionText = entry.text ? entry.text : "";
    gCaptionStart = J3D_GameClock();
    gCaptionDuration = entry.duration;
    B3DScene* cutScene = slot(SCENE_CUT);
    // One caption exists at a time, so the previous text leaves its scene and is freed before its
    // pointer is replaced.
    if (page.caption) {
        B3D_InstDeleteFromScene(page.caption, page.caption->scene);
        B3D_InstFree(page.caption);
        page.caption = nullptr;
    }
    if (cutScene
        && (page.caption = B3D_CreateTextInst(gCaptionText, gB3DFont.data(), 0x22, kB3DFontLineWidth))) {
        // Starts at the size growing_size gives at 0 ms, so there is no jump on the first animated
        // frame.
        B3D_InstSetSize(page.caption, 100);
        B3D_InstSetPos(page.caption, 0, 0, 30000);
        B3D_InstAddToScene(page.caption, cutScene);
    }
    gCaptionNextTime = kNoCaptionTime;
    // Searches from the present time, not from the entry just shown. With entries at 1000 and 1010
    // and a frame at 1020, the first is shown and the second passed over.
    if (int32_t i = find_caption(gFEPage, t, true); i >= 0) {
        gCaptionNextTime = gDemoEntries[i].time;
        gCaptionNextIndex = i;
    }
}

// Returns 1 while a caption runs and 0 when there is none or it has just ended. The phases are
// tested in turn without else, so one late frame can cross several. Started at 1000 with a
// duration of 5000, a caption grows until 1200, holds until 6200 and is over after 6400. Without
// an instance the timing still runs.
int32_t FE_AnimateCaption(B3DInstance* caption)
{
    if (!gCaptionText)
        return 0;
    const int32_t now = J3D_GameClock();
    int32_t t = P_CmpTime(now, gCaptionStart);
    if (gCaptionPhase == 1) {
        if (t > 200) {
            gCaptionPhase = 2;
            // Adds the length of the phase instead of taking the present time, so a late frame
            // does not lengthen the caption.
            gCaptionStart = SYS_ClockAdd(gCaptionStart, 200);
        } else if (caption)
            apply_caption_size(caption, growing_size(t, false));
    }
    if (gCaptionPhase == 2) {
        t = P_CmpTime(now, gCaptionStart);
        if (t > gCaptionDuration) {
            gCaptionPhase = 3;
            gCaptionStart = SYS_ClockAdd(gCaptionStart, gCaptionDuration);
        } else if (caption)
            apply_caption_size(caption, 2000);
    }
    if (gCaptionPhase == 3) {
        t = P_CmpTime(now, gCaptionStart);
        if (t > 200) {
            gCaptionPhase = 1;
            gCaptionText = nullptr;
            return 0;
        }
        if (caption)
            apply_caption_size(caption, growing_size(t, true));
    }
    return 1;
}
