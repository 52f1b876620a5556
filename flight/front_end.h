#pragma once
// The title and front-end sequence: a machine of numbered pages, each a cut played in the intro
// location's scenes, with keys that move between pages or make a choice for the program loop; and the
// two developer viewers.

#include <cstddef>
#include <cstdint>

// The front end's answer to the program loop.
using FrontEndChoice = int16_t;
constexpr FrontEndChoice kChoiceNone = 0; // a page's cut does not exist
constexpr FrontEndChoice kChoiceNewGame = 1;
constexpr FrontEndChoice kChoiceBodyViewer = 2;
constexpr FrontEndChoice kChoiceQuit = 3;
constexpr FrontEndChoice kChoiceTakeViewer = 4;
constexpr FrontEndChoice kChoiceLoadGame = 10;

// Pages the machine treats specially.
constexpr int16_t kFirstFrontEndPage = 898;
constexpr int16_t kQuotationPage = 2255;
constexpr int16_t kStoryStartPage = 2130;
constexpr int16_t kMenuOpeningPage = 2126;
constexpr int16_t kMenuPage = 2127;
constexpr int16_t kMenuClosingPage = 2128;
constexpr int16_t kGermanMenuOffset = 2221 - 2126; // 2221..2223 are the German menu pages
constexpr int16_t kPresentationStartPage = 901;
constexpr int16_t kPresentationEndPage = 946;
constexpr int16_t kSoundtrackOpeningPage = 2218;
constexpr int16_t kSoundtrackPage = 2219;
constexpr int16_t kSoundtrackClosingPage = 2220;
constexpr int16_t kStoryEndPage = 2142;

extern int32_t gFrontEndReset;
extern int16_t gFEPage; // the current page: its cut number
extern int16_t gFEChoice; // what FE_RunFrontEnd will answer
extern int32_t gFEGoesOn; // the page loop goes on; cleared by every choice
extern int32_t gFEPageGoesOn; // the current page goes on; cleared to end it at the end of the frame
extern int32_t gFrontEndActive; // 1 while FE_RunFrontEnd runs
extern int32_t gMenuMusicOn; // the menu music was started on the menu's opening page
extern int32_t gLongGameSaved; // a save older than a day of game time exists: seven menu items
// The location the front end loads; the front end's own location unless a test chooses another.
extern int16_t gIntroLocation;
// The selected row 0..17 of the soundtrack page; kept across pages and calls.
extern int16_t gJukeboxRow;

// What one call of FE_RunFrontEnd keeps across its pages.
struct FrontEndSession {
    int32_t selection; // menu item, 0 .. itemCount - 1
    int32_t itemCount; // 7 with gLongGameSaved, else 6
    bool selectionMoved; // during the current page
    int16_t lastKey; // the key of the previous frame; a repeat of it is no key
    int32_t hiddenState; // 0..3 of the hidden key sequence
};

struct B3DInstance;
struct J3DCut;

// What one page holds while it plays; released when it ends.
constexpr int32_t kMaxPageActors = 200;
struct FrontEndPage {
    J3DCut* cut;
    int32_t start; // game clock when the page started
    B3DInstance* actors[kMaxPageActors]; // the lights and bare instances of the cut's rows, in row order
    int32_t actorCount;
    B3DInstance* camera; // "Cutscene camera", moved by the cut's camera row
    B3DInstance* cockpit; // the cockpit body in the instruments scene, or none
    B3DInstance* caption; // the caption's text instance in the cut scene, or none
    int32_t sample; // the page's sample, -1 for none
    int16_t eventStep;
    int32_t lastSpeech; // the last speech the page's timed events started
};

// Caption state; it outlives pages and calls.
extern int32_t gCaptionPage;
extern int32_t gCaptionNextTime; // page time of the next caption; kNoCaptionTime for none
extern int32_t gCaptionNextIndex;
extern const char* gCaptionText; // the caption on screen, or none
extern int32_t gCaptionStart; // game clock when the current phase started
extern int32_t gCaptionDuration; // ms at full size
extern int32_t gCaptionPhase; // 1 growing, 2 shown, 3 shrinking
constexpr int32_t kNoCaptionTime = 999999;
// The quotation chosen for the quotation page, -1 for none yet.
extern int32_t gQuoteIndex;

// The page's time: ms since it started, on the game clock.
int32_t FE_PageTime(const FrontEndPage& page);
// The cockpit body of the pages that show one, with a light for each directional actor light.
void FE_MakeCockpit(FrontEndPage& page);
// The cockpit lights take the colours and view positions of the actor lights.
void FE_FollowActorLights(const FrontEndPage& page);
// The page's set-up after its actors: music and samples.
void FE_SetUpPage(FrontEndPage& page);
// The page's events at its current time: music, speech and samples.
void FE_RunTimedEvents(FrontEndPage& page);
// Shows the caption of the caption table that is due on the page.
void FE_ScheduleCaptions(FrontEndPage& page);
// Grows, holds and shrinks the caption; 0 when none is current or it has just ended.
int32_t FE_AnimateCaption(B3DInstance* caption);
// The per-frame work of the menu, soundtrack and quotation pages.
void FE_DrawMenuPages(const FrontEndSession& session, FrontEndPage& page);
// The quotation page's fade level 0..30 at a page time, and its pen.
int32_t FE_QuotationLevel(int32_t pageTime);
int16_t FE_QuotationPen(int32_t level);
// The English text of a quotation, or none outside the table.
const char* FE_QuotationText(int32_t index);
// Calls a function of the intro location's sound object with one value.
void FE_CallSoundScript(const char* name, int32_t value);
void FE_CallSoundScript(const char* name);

// Called at the start of every front-end frame when set, told whether the frame is its page's first;
// tests drive their clock and keys through it.
extern void (*gFrontEndFrameStart)(bool firstOfPage);

// Plays pages from the start page until a choice is made or a page's cut is missing; answers the choice.
FrontEndChoice FE_RunFrontEnd(int32_t startPage);
// Sends a running front end to the main menu page of the current language at the end of the frame.
void FE_SkipToMenu();

// The main menu page (opening, menu or closing: 0, 1, 2) of the current language.
int16_t FE_MenuPage(int32_t which);
// The page that follows a page whose jobs have all ended.
int16_t FE_NextPage(int16_t page, bool selectionMoved);
// Takes one frame's key: the repeat rule, the page keys and the hidden sequence.
void FE_HandleKey(FrontEndSession& session, int16_t key);
// Leaves the front end with the choice at the end of the frame.
void FE_Leave(FrontEndChoice choice);
// Ends the current page at the end of the frame; page p comes next.
void FE_GoToPage(int16_t page);

// The soundtrack page's rows: the track of a row (rows outside 0..17 give the menu's track).
constexpr int32_t kSoundtrackRows = 18;
int32_t FE_SoundtrackTrack(int32_t row);
void FE_PlaySoundtrackRow(int32_t row);

// A screenshot of the back buffer is due at the end of the frame.
extern int32_t gScreenshotRequest;
// Shows the picture over the whole screen for the seconds (or until a mouse button is held); 1 when it
// was shown, 0 when its name leaves the data folder or it does not load.
int32_t P_ViewRBMFullscreen(const char* name, int32_t seconds);
// The picture's file by the screen's colour depth, through the picture pattern; 0 for a name that
// leaves the data folder or does not fit.
int32_t FE_PictureFileName(const char* name, int32_t depth, char* out, size_t size);
uint32_t FE_PictureFlags(int32_t depth);
// Saves the requested screenshot: the save's result, or 0 without a request.
int32_t FLY_ServeScreenshot();
// Empties the timed-effect and smoke lists.
void FLY_FreeEffectLists();

// The set-up dialogs the front end's function keys open, after the interruption is prepared.
void DLG_OpenGraphicsFromFrontEnd();
void DLG_OpenSoundFromFrontEnd();

void FE_ViewBodies();
void FE_ViewTakes();
// The text id of the type whose cut is the number (stations, ships, gates), 3751 for none.
int32_t FE_GetCutTypeTextId(int32_t cut);
// The text of the id; a blank when it is missing.
const char* FE_GetTextString(int32_t textId);
