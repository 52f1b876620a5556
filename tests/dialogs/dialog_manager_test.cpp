// The dialog manager on the scripted host: messages in their order, item operations, the end with a
// result, nesting, the message box and the file chooser.
#include "dialogs/dialog_manager.h"

#include <string>
#include <vector>

#include "dialogs/file_chooser.h"
#include "dialogs/layouts.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using K = DialogItemKind;

// Runs dialogs from a script of user steps and checks the messages, results and item states that
// come back. A test queues its steps first, then opens a dialog; the scripted host feeds the steps
// to whichever dialog is on top, so one queue also serves nested dialogs and message boxes. Most
// manager tests share one layout and one logging procedure, which writes into a global log and
// ends the dialog on OK or Cancel. The file chooser tests reuse that fixture and add a temporary
// folder with real files.
constexpr ControlTemplate kControls[] = {
    {K::Button, IDOK, 10, 10, 80, 24, "OK", CTL_DEFAULT},
    {K::Button, IDCANCEL, 100, 10, 80, 24, "Cancel"},
    {K::Check, 10, 10, 40, 80, 20, "Box"},
    {K::Slider, 11, 10, 70, 200, 20, ""},
    {K::DropDown, 12, 10, 100, 200, 20, ""},
    {K::Edit, 13, 10, 130, 200, 20, ""},
    {K::Button, 14, 10, 160, 80, 24, "Off", CTL_DISABLED},
    {K::Radio, 20, 10, 190, 80, 20, "A"},
    {K::Radio, 21, 100, 190, 80, 20, "B"},
};
const DialogTemplate kLayout = {0, "Test", 300, 220, kControls};

// Global because dialog procedures are plain functions without a context; the fixture's SetUp
// empties it so that entries of an earlier test don't count.
std::vector<std::string> gLog;
size_t gChainDepth = 0;
int gChainRefused = 0;

// Logs a message as "number:low/high" of wParam, so a click on control 10 (WM_COMMAND, 273) reads
// "273:10/0".
intptr_t logging_proc(PlatWindow dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::string entry = std::to_string(message) + ":" + std::to_string(LOWORD(wParam)) + "/"
        + std::to_string(HIWORD(wParam));
    // A scroll message carries the control's handle in lParam, not its id in wParam, so the sender
    // is checked against the slider's handle.
    if (message == WM_HSCROLL)
        entry += lParam == static_cast<intptr_t>(GetDlgItem(dialog, 11)) ? " slider" : " other";
    gLog.push_back(entry);
    // The template holds no slider range, so it is set before the first step: the low word is the
    // minimum 5, the high word the maximum 50.
    if (message == WM_INITDIALOG)
        SendDlgItemMessage(dialog, 11, TBM_SETRANGE, 1, 5 | (50 << 16));
    // The results 42 and 7 differ from the button ids, so a test can tell that the value given to
    // EndDialog came back. The entry is already logged by now, which makes the closing command the
    // last one.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL))
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 42 : 7);
    return 0;
}

class DialogManager : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        gLog.clear();
    }
};

TEST_F(DialogManager, TheProcedureGetsEachActionAsItsControlsMessage)
{
    script(
        {DlgClick(10), DlgSlide(11, 30), DlgSelect(12, 0), DlgType(13, "x"), DlgActivate(1), DlgClick(IDOK)});
    intptr_t result = DLG_RunDialog(
        kLayout, 0,
        [](PlatWindow d, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
            // Control 12 starts without rows; this one gives the scripted selection of row 0
            // something to select.
            if (m == WM_INITDIALOG)
                SendDlgItemMessage(d, 12, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("row"));
            return logging_proc(d, m, w, l);
        },
        0);
    EXPECT_EQ(result, 42);
    // In step order after WM_INITDIALOG: click, slide to 30, selection change (1), edit change
    // (768), application activation (28), then OK.
    EXPECT_EQ(gLog,
        (std::vector<std::string> {
            "272:0/0", "273:10/0", "276:4/30 slider", "273:12/1", "273:13/768", "28:1/0", "273:1/0"}));
}

TEST_F(DialogManager, RunningOutOfStepsClosesAsEscDoes)
{
    // With no steps queued the host sends the Cancel command, id 2, and the procedure answers it
    // with 7.
    EXPECT_EQ(DLG_RunDialog(kLayout, 0, logging_proc, 0), 7);
    EXPECT_EQ(gLog.back(), "273:2/0");
}

TEST_F(DialogManager, ADialogThatNeverEndsIsGivenUp)
{
    // This procedure ignores the closing command too, so the run can end just by the host giving
    // up with -1.
    EXPECT_EQ(DLG_RunDialog(
                  kLayout, 0, [](PlatWindow, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; }, 0),
        -1);
}

TEST_F(DialogManager, ADialogThatCannotBeShownEndsWithoutAChoice)
{
    scripted_dialogs().unavailable = true;
    EXPECT_EQ(DLG_RunDialog(kLayout, 0, logging_proc, 0), -1);
    // The procedure still gets WM_INITDIALOG before the run fails.
    EXPECT_EQ(gLog, (std::vector<std::string> {"272:0/0"}));
    EXPECT_EQ(MessageBox(0, "Text", "Box", MB_YESNO), IDNO);
}

TEST_F(DialogManager, DisabledAndHiddenControlsCannotBeOperated)
{
    script({DlgClick(14), DlgClick(IDOK)});
    DLG_RunDialog(kLayout, 0, logging_proc, 0);
    // The click on disabled control 14 is recorded as refused and sends no message, which leaves
    // the log with WM_INITDIALOG and OK.
    EXPECT_EQ(scripted_dialogs().refused.size(), 1u);
    EXPECT_EQ(gLog.size(), 2u);
}

// Slider positions clamp to the range: the boundary and the values on both sides of each end.
TEST_F(DialogManager, SliderPositionsStayInTheirRange)
{
    const std::pair<int32_t, int32_t> cases[] = {{4, 5}, {5, 5}, {6, 6}, {49, 49}, {50, 50}, {51, 50}};
    for (auto [asked, shown] : cases) {
        // Clears the looks of the previous case, so that look 0 belongs to this one.
        scripted_dialogs_reset();
        script({DlgSlide(11, asked), DlgLook(), DlgClick(IDOK)});
        DLG_RunDialog(kLayout, 0, logging_proc, 0);
        ASSERT_NE(seenItem(0, 11), nullptr);
        EXPECT_EQ(seenItem(0, 11)->position, shown) << asked;
    }
}

TEST_F(DialogManager, ItemOperationsKeepTheControlsState)
{
    DLG_RunDialog(
        kLayout, 0,
        [](PlatWindow d, uint32_t m, uintptr_t, intptr_t) -> intptr_t {
            if (m != WM_INITDIALOG)
                return 0;
            // Adding a row answers its index.
            EXPECT_EQ(SendDlgItemMessage(d, 12, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("Alpha")), 0);
            EXPECT_EQ(SendDlgItemMessage(d, 12, CB_ADDSTRING, 0, reinterpret_cast<intptr_t>("beta")), 1);
            EXPECT_EQ(SendDlgItemMessage(d, 12, CB_SETITEMDATA, 1, 77), 1);
            // Two rows exist, so index 2 is the first one out of range.
            EXPECT_EQ(SendDlgItemMessage(d, 12, CB_SETITEMDATA, 2, 77), CB_ERR);
            EXPECT_EQ(SendDlgItemMessage(d, 12, CB_GETITEMDATA, 1, 0), 77);
            EXPECT_EQ(SendDlgItemMessage(d, 12, CB_GETCURSEL, 0, 0), CB_ERR);
            // A start of -1 searches from the first row; "BETA" finds "beta" because the
            // comparison ignores case.
            EXPECT_EQ(SendDlgItemMessage(d, 12, CB_FINDSTRINGEXACT, static_cast<uintptr_t>(-1),
                          reinterpret_cast<intptr_t>("BETA")),
                1);
            EXPECT_EQ(SendDlgItemMessage(d, 12, CB_SETCURSEL, 2, 0), CB_ERR);
            EXPECT_EQ(SendDlgItemMessage(d, 12, CB_SETCURSEL, 1, 0), 1);
            EXPECT_EQ(SendDlgItemMessage(d, 12, CB_GETCOUNT, 0, 0), 2);
            SendDlgItemMessage(d, 12, CB_RESETCONTENT, 0, 0);
            EXPECT_EQ(SendDlgItemMessage(d, 12, CB_GETCOUNT, 0, 0), 0);
            EXPECT_TRUE(SetDlgItemText(d, 13, "hello"));
            char small[3];
            // Three bytes hold two characters and the zero, and the answer counts the characters
            // without the zero.
            EXPECT_EQ(GetDlgItemText(d, 13, small, sizeof small), 2u);
            EXPECT_STREQ(small, "he");
            EXPECT_FALSE(SetDlgItemText(d, 99, "x"));
            CheckRadioButton(d, 20, 21, 21);
            EXPECT_EQ(IsDlgButtonChecked(d, 20), BST_UNCHECKED);
            EXPECT_EQ(IsDlgButtonChecked(d, 21), BST_CHECKED);
            // As in Win32, both calls answer the state before the change: 14 was disabled, 10 was
            // visible.
            EXPECT_TRUE(EnableWindow(GetDlgItem(d, 14), true));
            EXPECT_TRUE(ShowWindow(GetDlgItem(d, 10), SW_HIDE));
            EXPECT_EQ(GetDlgItem(d, 99), 0u);
            EXPECT_FALSE(EndDialog(GetDlgItem(d, 10), 1)); // a control is no dialog
            return 0;
        },
        0);
}

TEST_F(DialogManager, ANestedDialogReturnsToItsOwner)
{
    // The first click opens the inner dialog, which takes the OK; the look and the Cancel are left
    // for the outer one.
    script({DlgClick(10), DlgClick(IDOK), DlgLook(), DlgClick(IDCANCEL)});
    // Static, because a lambda that captures nothing is needed to convert to a procedure pointer.
    static intptr_t inner = 0;
    intptr_t outer = DLG_RunDialog(
        kLayout, 0,
        [](PlatWindow d, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
            if (m == WM_COMMAND && LOWORD(w) == 10)
                inner = DLG_RunDialog(kLayout, d, logging_proc, 0);
            return logging_proc(d, m, w, l);
        },
        0);
    EXPECT_EQ(inner, 42);
    EXPECT_EQ(outer, 7);
    EXPECT_EQ(scripted_dialogs().shown, (std::vector<std::string> {"Test", "Test"}));
    EXPECT_EQ(scripted_dialogs().seen.size(), 1u);
}

TEST_F(DialogManager, TheMessageBoxAnswersItsButtons)
{
    const std::pair<ScriptedStep, int32_t> cases[]
        = {{DlgClick(IDYES), IDYES}, {DlgClick(IDNO), IDNO}, {DlgClose(), IDNO}};
    for (const auto& [step, answer] : cases) {
        scripted_dialogs_reset();
        script({DlgLook(), step});
        EXPECT_EQ(MessageBox(0, "Line one\nline two", "Warning!", MB_YESNO | MB_ICONWARNING), answer);
        ASSERT_EQ(scripted_dialogs().seen.size(), 1u);
        EXPECT_EQ(scripted_dialogs().seen[0].title, "Warning!");
    }
    // Without steps the box is closed, and a box with just an OK button answers IDOK to that.
    scripted_dialogs_reset();
    EXPECT_EQ(MessageBox(0, "Done", "Error!", MB_OK | MB_ICONERROR), IDOK);
}

TEST_F(DialogManager, TheGermanBoxSaysJaAndNein)
{
    gSystemBase->language = kLanguageGerman;
    script({DlgLook(), DlgClick(IDYES)});
    MessageBox(0, "Text", "Achtung!", MB_YESNO);
    EXPECT_EQ(seenItem(0, IDYES)->text, "Ja");
    EXPECT_EQ(seenItem(0, IDNO)->text, "Nein");
}

TEST_F(DialogManager, NestingStopsAtItsDepth)
{
    struct Chain {
        // Opens another dialog from each WM_INITDIALOG until one is refused with -1. The others
        // end with 1, so a single refusal is counted, and the refused dialog gets no WM_INITDIALOG
        // that would raise the depth count.
        static intptr_t proc(PlatWindow d, uint32_t m, uintptr_t, intptr_t)
        {
            if (m == WM_INITDIALOG) {
                ++gChainDepth;
                if (DLG_RunDialog(kLayout, d, proc, 0) == -1)
                    ++gChainRefused;
                EndDialog(d, 1);
            }
            return 0;
        }
    };
    gChainDepth = 0;
    gChainRefused = 0;
    EXPECT_EQ(DLG_RunDialog(kLayout, 0, Chain::proc, 0), 1);
    EXPECT_EQ(gChainDepth, kMaxDialogDepth);
    EXPECT_EQ(gChainRefused, 1);
}

class FileChooser : public DialogManager {
protected:
    TempFolder folder {true};
    char path[32] = "old";
    // A description and its patterns, each ended by a zero, with an empty string closing the list;
    // semicolons separate patterns.
    const char* filter = "Pictures\0*.png;*.JPG\0\0";
};

TEST_F(FileChooser, ListsTheMatchingFilesAndTakesAPickedOne)
{
    folder.write("b.PNG", "x");
    folder.write("a.jpg", "x");
    folder.write("c.txt", "x");
    script({DlgLook(), DlgSelect(IDC_FILE_LIST, 1), DlgClick(IDOK)});
    EXPECT_EQ(DLG_ChooseFile(0, filter, path, sizeof path, false, "Open"), 1);
    // Matching ignores case and the rows are sorted, though b.PNG was written first; row 1 is
    // therefore b.PNG.
    EXPECT_EQ(seenItem(0, IDC_FILE_LIST)->rows, (std::vector<std::string> {"a.jpg", "b.PNG"}));
    EXPECT_STREQ(path, "b.PNG");
}

TEST_F(FileChooser, OpeningAMissingFileSaysSoAndStaysOpen)
{
    // The second OK dismisses the error box, and Cancel then reaches the chooser, which is still
    // open.
    script(
        {DlgType(IDC_FILE_PATH, "none.png"), DlgClick(IDOK), DlgLook(), DlgClick(IDOK), DlgClick(IDCANCEL)});
    EXPECT_EQ(DLG_ChooseFile(0, filter, path, sizeof path, false, "Open"), 0);
    EXPECT_EQ(scripted_dialogs().seen[0].title, "Error!");
    // Cancelling leaves the path empty; the "old" it held before the call is not kept.
    EXPECT_STREQ(path, "");
}

TEST_F(FileChooser, SavingOverAFileAsksFirst)
{
    folder.write("s.png", "x");
    // Answering No returns to the chooser with the typed name in place, so the next OK asks again.
    script(
        {DlgType(IDC_FILE_PATH, "s.png"), DlgClick(IDOK), DlgClick(IDNO), DlgClick(IDOK), DlgClick(IDYES)});
    EXPECT_EQ(DLG_ChooseFile(0, filter, path, sizeof path, true, "Save"), 1);
    EXPECT_STREQ(path, "s.png");
    EXPECT_EQ(scripted_dialogs().shown, (std::vector<std::string> {"Save", "Warning!", "Warning!"}));
}

TEST_F(FileChooser, SavingIntoAMissingFolderIsRefused)
{
    // The second OK dismisses the error box; the steps then run out, which cancels the chooser and
    // gives 0.
    script({DlgType(IDC_FILE_PATH, "no/such.png"), DlgClick(IDOK), DlgClick(IDOK)});
    EXPECT_EQ(DLG_ChooseFile(0, filter, path, sizeof path, true, "Save"), 0);
    EXPECT_EQ(scripted_dialogs().shown[1], "Error!");
}

// A path must leave room for its zero: the buffer's length minus one, and one more.
TEST_F(FileChooser, APathLongerThanTheBufferIsRefused)
{
    // With a 32-byte buffer these are 31 and 32 characters. Both files exist, so the longer name
    // is refused for its length and not as missing.
    const std::string fits(sizeof path - 1, 'f');
    const std::string longer(sizeof path, 'g');
    folder.write(fits, "x");
    folder.write(longer, "x");
    script({DlgType(IDC_FILE_PATH, longer), DlgClick(IDOK), DlgClick(IDOK), DlgType(IDC_FILE_PATH, fits),
        DlgClick(IDOK)});
    EXPECT_EQ(DLG_ChooseFile(0, nullptr, path, sizeof path, false, "Open"), 1);
    EXPECT_EQ(std::string(path), fits);
}

} // namespace
