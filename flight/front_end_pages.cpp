// The page machine's rules: which page follows which, and what a key does on which page.

#include "dialogs/services.h"
#include "flight/front_end.h"
#include "script/services.h"
#include "sound/services.h"
#include "system/services.h"

namespace {
constexpr int16_t kKeyEsc = 27;
constexpr int16_t kKeyReturn = 13;
// Enter arrives under three codes. Those above 255 cannot collide with the character keys handled
// in the same switch.
constexpr int16_t kKeyEnter = 343;
constexpr int16_t kKeyPadEnter = 431;
constexpr int16_t kKeyDown = 258;
constexpr int16_t kKeyUp = 259;
constexpr int16_t kKeyF11 = 275;
constexpr int16_t kKeyF12 = 276;
constexpr int16_t kMenuSound = 957;
constexpr int32_t kCentrePan = 64;
constexpr int32_t kSoundObject = 1;

// The pages the story plays out of numeric order.
struct Jump {
    int16_t from, to;
};
// Pages not listed go to the next number. After 2132 the story plays 2082 to 2088, then 2091,
// 2092, 2089, 2093, 2094 and 2090, and takes up the numeric order again at 2133.
constexpr Jump kStoryJumps[] = {{900, kQuotationPage}, {kQuotationPage, kStoryStartPage}, {2132, 2082},
    {2088, 2091}, {2092, 2089}, {2089, 2093}, {2094, 2090}, {2090, 2133}};

bool german()
{
    return gSystemBase && gSystemBase->language == kLanguageGerman;
}

// Accepts the page number of either language, so the test does not depend on the language now set.
bool is_menu_page(int16_t page, int32_t which)
{
    return page == kMenuOpeningPage + which || page == kMenuOpeningPage + kGermanMenuOffset + which;
}

bool on_menu_pages(int16_t page)
{
    return is_menu_page(page, 0) || is_menu_page(page, 1) || is_menu_page(page, 2);
}

void call_sound_script(const char* name, int32_t value)
{
    SE_CallFunction(0, 0, kSoundObject, name, 1, 1, value);
}

// FE_Leave only sets flags and returns, so its place after the sound calls is not what ends the
// front end.
void new_game()
{
    call_sound_script("ChangeTrackMusic", 0);
    call_sound_script("Speak", 0);
    CD_StopDevice();
    FE_Leave(kChoiceNewGame);
}

void load_game()
{
    call_sound_script("ChangeTrackMusic", 0);
    CD_StopDevice();
    FE_Leave(kChoiceLoadGame);
}

// The case numbers are the columns of kMenuBodies.
void carry_out_menu_item(const FrontEndSession& session)
{
    switch (session.selection) {
    case 0:
        new_game();
        break;
    case 1:
        load_game();
        break;
    case 2:
        DLG_OpenOptionsMenu();
        break;
    case 3:
        FE_GoToPage(kQuotationPage);
        break;
    case 4:
        FE_GoToPage(kPresentationStartPage);
        break;
    case 5:
        FE_Leave(kChoiceQuit);
        break;
    case 6:
        FE_GoToPage(kSoundtrackOpeningPage);
        break;
    default:
        break;
    }
}

void move_selection(FrontEndSession& session, int32_t step)
{
    SFX_PlayEffect(kMenuSound, kCentrePan);
    // At least 1, because the remainder below would otherwise divide by zero.
    const int32_t count = session.itemCount > 0 ? session.itemCount : 1;
    // Adding count keeps the sum from going negative: up from item 0 of 6 gives (0 - 1 + 6) % 6 =
    // 5.
    session.selection = (session.selection + step + count) % count;
    // Makes FE_NextPage repeat the selection page instead of going on to the closing one.
    session.selectionMoved = true;
}

void move_soundtrack_row(int32_t step)
{
    SFX_PlayEffect(kMenuSound, kCentrePan);
    gJukeboxRow = static_cast<int16_t>((gJukeboxRow + step + kSoundtrackRows) % kSoundtrackRows);
}

// Follows the letters S, h, o and then w or W, whose case picks the viewer. S restarts the
// sequence from any state, and a letter of the sequence out of turn resets it. Other codes leave
// the state alone, so they may come in between.
void hidden_sequence(FrontEndSession& session, int16_t key)
{
    int32_t& state = session.hiddenState;
    switch (key) {
    case 'S':
        state = 1;
        break;
    case 'h':
        state = state == 1 ? 2 : 0;
        break;
    case 'o':
        state = state == 2 ? 3 : 0;
        break;
    case 'w':
    case 'W':
        if (state == 3)
            FE_Leave(key == 'w' ? kChoiceBodyViewer : kChoiceTakeViewer);
        else
            state = 0;
        break;
    default:
        break;
    }
}

void arrow(FrontEndSession& session, int32_t step)
{
    if (is_menu_page(gFEPage, 1))
        move_selection(session, step);
    else if (gFEPage == kSoundtrackPage)
        move_soundtrack_row(step);
}

void enter(FrontEndSession& session)
{
    if (is_menu_page(gFEPage, 1) || is_menu_page(gFEPage, 2))
        carry_out_menu_item(session);
    else if (gFEPage == kSoundtrackPage)
        FE_PlaySoundtrackRow(gJukeboxRow);
}

// On the soundtrack page this goes through the closing page, from which FE_NextPage returns to the
// menu's opening page. Outside the menu and that page, movies are stopped before the skip.
void escape()
{
    if (on_menu_pages(gFEPage))
        FE_GoToPage(FE_MenuPage(1));
    else if (gFEPage == kSoundtrackPage)
        FE_GoToPage(kSoundtrackClosingPage);
    else {
        MOV_StopAllMovies();
        FE_SkipToMenu();
    }
}
} // namespace

int16_t FE_MenuPage(int32_t which)
{
    return static_cast<int16_t>(kMenuOpeningPage + which + (german() ? kGermanMenuOffset : 0));
}

// Clears both flags, ending the page and the front end together; gFEChoice holds the reason.
void FE_Leave(FrontEndChoice choice)
{
    gFEPageGoesOn = 0;
    gFEChoice = choice;
    gFEGoesOn = 0;
}

// Ends the current page but, unlike FE_Leave, leaves gFEGoesOn as it is.
void FE_GoToPage(int16_t page)
{
    gFEPage = page;
    gFEPageGoesOn = 0;
}

// Successor of a page that ran to its end. The jumps are tried first, then the special pages, and
// last the next number.
int16_t FE_NextPage(int16_t page, bool selectionMoved)
{
    for (const Jump& jump : kStoryJumps)
        if (page == jump.from)
            return jump.to;
    if (page == kStoryEndPage || page == kSoundtrackClosingPage || page == kPresentationEndPage) {
        // Lets FE_RunTimedEvents ask for the menu track again on the opening page.
        gMenuMusicOn = 0;
        return FE_MenuPage(0);
    }
    // The list follows itself until a key leads away from it.
    if (page == kSoundtrackPage)
        return kSoundtrackPage;
    // With the selection untouched the menu goes on to its closing page, and from there to the
    // presentation.
    if (is_menu_page(page, 1))
        return FE_MenuPage(selectionMoved ? 1 : 2);
    if (is_menu_page(page, 2))
        return kPresentationStartPage;
    return static_cast<int16_t>(page + 1);
}

void FE_HandleKey(FrontEndSession& session, int16_t key)
{
    // A key acts once until a different code arrives. Without this, holding an arrow would move
    // the selection on every frame.
    if (key == session.lastKey)
        return; // held over from the previous frame
    session.lastKey = key;
    switch (key) {
    case 'Q':
    case 'q':
        FE_Leave(kChoiceQuit);
        break;
    case kKeyF11:
        DLG_OpenGraphicsFromFrontEnd();
        break;
    case kKeyF12:
        DLG_OpenSoundFromFrontEnd();
        break;
    case 'i':
        FE_GoToPage(kQuotationPage);
        break;
    case kKeyEsc:
        escape();
        break;
    case kKeyUp:
        arrow(session, -1);
        break;
    case kKeyDown:
        arrow(session, 1);
        break;
    case kKeyReturn:
    case kKeyEnter:
    case kKeyPadEnter:
        enter(session);
        break;
    case 'l':
        load_game();
        break;
    // Differs from the capital S, which falls through to hidden_sequence.
    case 's':
        new_game();
        break;
    default:
        hidden_sequence(session, key);
        break;
    }
}
