// The front end's own pages: the main menu's item bodies, the soundtrack list drawn into three textures,
// the quotation page fading a quotation in and out; and the dialogs the function keys open.

#include <algorithm>

#include "dialogs/services.h"
#include "engine3d/services.h"
#include "flight/front_end.h"
#include "graphics2d/services.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"

// Draws the front end's own pages each frame, choosing by gFEPage in FE_DrawMenuPages: menu items
// are existing actors that are switched, while the soundtrack list and the quotation are painted
// into textures. The highlighted row is shared with the key handling, which moves it, and with
// FE_PlaySoundtrackRow, whose caller passes the row in. The quotation page chooses its text on the
// first call, then repaints only when the fade level changes. The two dialog functions prepare the
// interruption and flip the display before opening their dialog.
int16_t gJukeboxRow = 0;
// Anything outside the table, such as -1, makes the next quotation page choose at random; a valid
// index is kept, so the same quotation returns.
int32_t gQuoteIndex = -1;

namespace {
constexpr int32_t kSoundtrackTracks[kSoundtrackRows]
    = {11, 10, 20, 21, 22, 23, 24, 25, 26, 27, 30, 31, 14, 12, 15, 28, 19, 29};
constexpr int32_t kSoundObject = 1;

// The item bodies of the main menu, English and German; item 6 shows only with a long game saved.
constexpr int32_t kMenuBodies[2][7]
    = {{458, 459, 480, 389, 485, 460, 523}, {478, 581, 582, 519, 520, 521, 522}};
constexpr int32_t kLongGameItem = 6;

struct SoundtrackRow {
    const char* title;
    const char* label;
};
// Titles go into the first texture and labels into the other two, row for row with
// kSoundtrackTracks.
constexpr SoundtrackRow kSoundtrackText[kSoundtrackRows] = {{"Long Night Falling", "The story"},
    {"Harbour Lights", "The main menu"}, {"Drift", "Quiet space"}, {"Convoy", "Escort duty"},
    {"Red Giant", "Near a sun"}, {"Salvage", "Among wrecks"}, {"Cold Iron", "A station"},
    {"Engage", "Combat"}, {"Pursuit", "The chase"}, {"Last Stand", "Heavy combat"}, {"Homeward", "Returning"},
    {"Open Gate", "Gate travel"}, {"Outpost", "Docking"}, {"Markets", "Trading"}, {"Black Flag", "Pirates"},
    {"Ash", "After a battle"}, {"Signal", "A message"}, {"Far Shore", "The end"}};

struct Quotation {
    const char* english;
    // Null makes draw_quotation use the English text even when the language is German.
    const char* german; // or none
    const char* author;
};
// Must equal the number of entries below. A shorter list would still compile, but would end in
// null texts that the random choice could reach.
constexpr int32_t kQuotations = 39;
constexpr Quotation kQuotationTable[kQuotations] = {
    {"A map is a promise#the road has not yet broken.",
        "Eine Karte ist ein Versprechen,#das die Strasse noch nicht gebrochen hat.", "Ilse Varro, surveyor"},
    {"Every harbour was once#somebody's horizon.", nullptr, "Captain Odo Merrin"},
    {"The dark between the stars#is only a longer night.", nullptr, "Pilot's saying"},
    {"Fuel first, pride second,#opinions last.", nullptr, "Freight manual, chapter one"},
    {"No engine ever ran#on good intentions.", nullptr, "Tamsin Hale, mechanic"},
    {"We did not leave home.#We took it with us.", nullptr, "Colony charter"},
    {"A quiet scanner is the loudest warning.", nullptr, "Patrol wisdom"},
    {"Trade is a war#where both sides may win.", nullptr, "Merchant guild motto"},
    {"The sky is not the limit.#It is the floor.", nullptr, "Academy graduate"},
    {"Stars do not care who owns them.", nullptr, "Anonymous miner"},
    {"Every gate leads somewhere.#Not every gate leads back.", nullptr, "Old navigator"},
    {"Courage is fear#that has done its sums.", nullptr, "Wing leader Aster Kohl"},
    {"Light takes years to arrive.#Rumours take minutes.", nullptr, "Station barkeeper"},
    {"Distance is only time#you have not spent yet.", nullptr, "Long-haul pilot"},
    {"Repair what you can.#Remember what you cannot.", nullptr, "Dock foreman"},
    {"A ship is a small world#with a large appetite.", nullptr, "Quartermaster Benn Ysolde"},
    {"The first shot is a question.#The second is an answer.", nullptr, "Fleet doctrine"},
    {"Silence out here#is never empty.", nullptr, "Listening post log"},
    {"Old maps, new dangers.", nullptr, "Cartographers' joke"},
    {"Home is where the air is.", nullptr, "Habitat graffiti"},
    {"The brave fly far.#The wise fly back.", nullptr, "Instructor Mara Tell"},
    {"A sun is a campfire#for a whole family of worlds.", nullptr, "Children's primer"},
    {"Keep your shields up#and your prices down.", nullptr, "Trader's rule"},
    {"Nobody is lost#who still has a bearing.", nullptr, "Rescue service motto"},
    {"Metal remembers#every blow it took.", nullptr, "Hull smith"},
    {"The galaxy is wide,#but the docking bays are narrow.", nullptr, "Traffic control"},
    {"Patience is the cheapest fuel.", nullptr, "Drifter's proverb"},
    {"A promise made in orbit#falls to the ground.", nullptr, "Diplomat Ren Ostra"},
    {"Victory counts the ships.#Peace counts the crews.", nullptr, "Admiral Hesk"},
    {"Where the charts end,#the stories begin.", nullptr, "Explorer's journal"},
    {"Even a comet#comes home eventually.", nullptr, "Astronomer Pell"},
    {"Do not race the dark.#It has had a head start.", nullptr, "Veteran pilot"},
    {"Cargo is just money#that has learned to travel.", nullptr, "Broker Lina Vask"},
    {"An empty sector#is a full question.", nullptr, "Survey report"},
    {"Trust the instruments,#then trust your eyes.", nullptr, "Flight school"},
    {"Every legend#started as a delay.", nullptr, "Spaceport saying"},
    {"The void keeps no grudges#and no secrets.", nullptr, "Salvager Drum"},
    {"Build well.#Space is a harsh inspector.", nullptr, "Shipwright's oath"},
    {"We looked up,#and then we went.", "Wir sahen hinauf,#und dann gingen wir.", "Founding speech"},
};

const char* gQuoteText = nullptr;
const char* gQuoteAuthor = nullptr;
// Kept across frames so that the texture is left alone while the level stands still, as it does
// for most of the page's time.
int32_t gQuoteLevel = 0; // the fade level last drawn
// Lies just below the first story speech, 814001, so marking the quotation as begun does not hold
// back any story line.
constexpr int32_t kQuotationSpeech = 814000;

// Without a system base the language counts as English.
bool german()
{
    return gSystemBase && gSystemBase->language == kLanguageGerman;
}

// Covers the whole range from opening to closing page in both languages.
bool menu_page(int16_t page)
{
    return (page >= kMenuOpeningPage && page <= kMenuClosingPage)
        || (page >= kMenuOpeningPage + kGermanMenuOffset && page <= kMenuClosingPage + kGermanMenuOffset);
}

void draw_menu(const FrontEndSession& session, const FrontEndPage& page)
{
    for (int32_t i = 0; i < page.actorCount; ++i) {
        B3DInstance* actor = page.actors[i];
        // Tries both languages' bodies whatever the current language, because the actor's body
        // number alone tells which item it is.
        for (const auto& bodies : kMenuBodies)
            for (int32_t item = 0; item < 7; ++item) {
                if (actor->bodyNumber != bodies[item])
                    continue;
                // The selected item is held at level of detail 1 and the others at 0; this is how
                // the highlight is made.
                B3D_SetInstFixedLod(actor, item == session.selection ? 1 : 0);
                if (item == kLongGameItem)
                    B3D_SetInstTreeInvis(actor, gLongGameSaved ? 0 : 1);
            }
    }
}

struct TexturePens {
    int16_t white, black, blue;
};

// Finds the pens in the bitmap's own palette, so each texture needs its own set. Without a palette
// all three are pen 0.
TexturePens pens_of(const RBM* bitmap)
{
    if (!bitmap->palette || bitmap->penCount <= 0)
        return {0, 0, 0};
    const auto end = static_cast<uint32_t>(bitmap->penCount);
    return {static_cast<int16_t>(RBM_NearestPen(bitmap->palette, 0, end, 255, 255, 255)),
        static_cast<int16_t>(RBM_NearestPen(bitmap->palette, 0, end, 1, 1, 1)),
        static_cast<int16_t>(RBM_NearestPen(bitmap->palette, 0, end, 68, 68, 255))};
}

// A bar across the bitmap, clipped to it.
void fill_row(RBM* bitmap, int32_t y, int32_t height, int16_t pen)
{
    // A bar at y = 118 and 13 high in a bitmap of 128 rows ends at 128 instead of 131, so 10 rows
    // are filled. One wholly outside draws nothing.
    const int32_t top = std::max(y, 0);
    const int32_t bottom = std::min<int32_t>(y + height, bitmap->height);
    if (bottom > top)
        RBM_RectFill(
            bitmap, 0, static_cast<int16_t>(top), bitmap->width, static_cast<int16_t>(bottom - top), pen);
}

void draw_soundtrack()
{
    constexpr int32_t kSlots[3] = {61, 62, 63};
    RBM* bitmaps[3];
    TexturePens pens[3];
    for (int k = 0; k < 3; ++k) {
        bitmaps[k] = R3D_LockTexture(kSlots[k], 1);
        // A texture without a bitmap leaves its pens unset, so each later use tests the bitmap
        // before it reads them.
        if (!bitmaps[k])
            continue;
        pens[k] = pens_of(bitmaps[k]);
        RBM_RectFill(bitmaps[k], 0, 0, bitmaps[k]->width, bitmaps[k]->height, pens[k].black);
        R3D_LockTexture(kSlots[k], 0);
    }
    for (int32_t i = 0; i < kSoundtrackRows; ++i) {
        // Rows are 13 pixels apart. Rows 0 to 8 have their labels in the second texture and the
        // rest in the third, where they start again at the top: row 8 has y = 104 and its label at
        // 108, row 9 has y = 117 and its label at 117 - 113 = 4.
        const int32_t y = 13 * i;
        const bool selected = i == gJukeboxRow;
        const int labelTexture = i <= 8 ? 1 : 2;
        const int32_t labelY = i <= 8 ? y + 4 : y - 113;
        // The white bar has to be filled before the texts, which would otherwise be painted over.
        // The selected row is then written in blue, as white would vanish on the bar.
        if (selected) {
            if (bitmaps[0])
                fill_row(bitmaps[0], y + 1, 13, pens[0].white);
            const int barTexture = y < 117 ? 1 : 2;
            if (bitmaps[barTexture])
                fill_row(
                    bitmaps[barTexture], barTexture == 1 ? y + 1 : y - 116 + 1, 13, pens[barTexture].white);
        }
        if (bitmaps[0] && gFontOcr9_12)
            GUI_DrawText(gFontOcr9_12, bitmaps[0], kSoundtrackText[i].title, 3, static_cast<int16_t>(y + 4),
                bitmaps[0]->width, selected ? pens[0].blue : pens[0].white, 1);
        if (RBM* label = bitmaps[labelTexture]; label && gFontOcr9_12)
            GUI_DrawText(gFontOcr9_12, label, kSoundtrackText[i].label, 3, static_cast<int16_t>(labelY),
                label->width, selected ? pens[labelTexture].blue : pens[labelTexture].white, 1);
    }
}

void draw_quotation(FrontEndPage& page)
{
    // True on the first call for the page only, since the mark is raised inside. The text pointers
    // chosen here serve the whole fade.
    if (page.lastSpeech < kQuotationSpeech) {
        if (gQuoteIndex < 0 || gQuoteIndex >= kQuotations)
            gQuoteIndex = SYS_RandomBelow(kQuotations);
        page.lastSpeech = kQuotationSpeech;
        const Quotation& q = kQuotationTable[gQuoteIndex];
        gQuoteText = german() && q.german ? q.german : q.english;
        gQuoteAuthor = q.author;
        FE_CallSoundScript("ChangeTrackMusic", 0);
        FE_CallSoundScript("Speak", 0);
    }
    const int32_t level = FE_QuotationLevel(FE_PageTime(page));
    // An unchanged level means the texture already shows the right picture.
    if (!gQuoteText || level == gQuoteLevel)
        return;
    RBM* bitmap = R3D_LockTexture(61, 1);
    if (!bitmap)
        return;
    RBM_RectFill(bitmap, 0, 0, bitmap->width, bitmap->height, 0);
    const GUIFont* font = gFontHelv13;
    // At levels up to 10 the texture is cleared but stays empty. On the way in, the text first
    // appears at 167 ms, when the level reaches 11.
    if (level > 10 && font) {
        const int16_t pen = FE_QuotationPen(level);
        const int16_t w = bitmap->width;
        const int16_t h = bitmap->height;
        // The quotation is centred across the width and starts near a quarter of the height: with
        // 128 rows and a cell of 13, at 32 - 6 = 26.
        GUI_DrawTextBlockCentred(font, bitmap, gQuoteText, static_cast<int16_t>(w / 2),
            static_cast<int16_t>(h / 4 - font->cellHeight / 2), static_cast<int16_t>(w - 1), pen, 1, 3);
        // The author is set against the right edge with a gap of 2 pixels; a name wider than the
        // texture starts at 0 instead of a negative column.
        const int32_t x = std::max<int32_t>(w - GUI_TextLength(font, gQuoteAuthor, 1) - 2, 0);
        GUI_DrawText(font, bitmap, gQuoteAuthor, static_cast<int16_t>(x),
            static_cast<int16_t>(h - font->cellHeight - 1), static_cast<int16_t>(w - 1), pen, 1);
    }
    R3D_LockTexture(61, 0);
    // Recorded only after painting, so a frame on which the texture gave no bitmap is tried again
    // on the next.
    gQuoteLevel = level;
}
} // namespace

// The level runs from 0 to 30 over the first 500 ms, stays at 30 until 9900 and falls to 0 by
// 10200. At t = 250 it is 15, at t = 499 it is 15 + 30 * 249 / 500 = 29, and at t = 10050 it is 15
// again. The clamp also gives 0 for a negative time.
int32_t FE_QuotationLevel(int32_t t)
{
    if (t < 500)
        return std::clamp(15 + 30 * (t - 250) / 500, 0, 30);
    if (t <= 9900)
        return 30;
    if (t < 10200)
        return std::clamp(15 - 30 * (t - 10050) / 300, 0, 30);
    return 0;
}

int16_t FE_QuotationPen(int32_t level)
{
    constexpr int kWhite = 1;
    const int32_t m = std::clamp(level, 0, 30);
    // Levels beyond the dark table take the first light row, so the dark table is never indexed
    // past its rows.
    return m >= kShadeDarkRows ? gPenShadesLight[0][kWhite] : gPenShadesDark[m][kWhite];
}

// Always the English text, whatever the language; null for an index outside the table.
const char* FE_QuotationText(int32_t index)
{
    return index >= 0 && index < kQuotations ? kQuotationTable[index].english : nullptr;
}

void FE_DrawMenuPages(const FrontEndSession& session, FrontEndPage& page)
{
    if (menu_page(gFEPage))
        draw_menu(session, page);
    else if (gFEPage >= kSoundtrackOpeningPage && gFEPage <= kSoundtrackClosingPage)
        draw_soundtrack();
    else if (gFEPage == kQuotationPage)
        draw_quotation(page);
}

// A row outside the list falls back to row 1, track 10, the one the main menu plays.
int32_t FE_SoundtrackTrack(int32_t row)
{
    return row >= 0 && row < kSoundtrackRows ? kSoundtrackTracks[row] : kSoundtrackTracks[1];
}

void FE_PlaySoundtrackRow(int32_t row)
{
    SE_CallFunction(0, 0, kSoundObject, "ChangeTrackMusic", 1, 1, FE_SoundtrackTrack(row));
}

// The order matters: GDI draws a dialog into its own surface, which has to be the visible one
// before the dialog opens.
void DLG_OpenGraphicsFromFrontEnd()
{
    P_PrepareInterruption();
    DLG_FlipToGDISurface();
    DLG_OpenGraphics();
}

void DLG_OpenSoundFromFrontEnd()
{
    P_PrepareInterruption();
    DLG_FlipToGDISurface();
    DLG_OpenSoundOptions();
}
