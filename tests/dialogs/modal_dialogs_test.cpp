// The modal run around every dialog: the flags while it runs, the re-open served by the outermost
// dialog only, the input given back, the activation handler and the file dialog.
#include "dialogs/modal_dialogs.h"

#include <algorithm>

#include "dialogs/layouts.h"
#include "input/services.h"
#include "platform/dinput/scripted_dinput.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

// Runs DLG_RunModal with two dialog procedures, one nested in the other, and compares the shared
// flags while the outer dialog starts, right after the inner one returns and after the whole run.
// outer_proc opens the inner dialog on OK and ends on Cancel, so a script of OK then Cancel gives
// a nested run and Cancel alone a single one. The procedures leave what they saw in file-level
// globals, which the tests read afterwards. Other tests call the activation handler and the file
// dialog directly, and the last one lets a failing video re-open end the process.
struct Seen {
    int32_t dialogOpen = -1, appActive = -1;
    PlatWindow dialogWindow = 0;
};
Seen gDuring;
// Bits inner_proc adds to gReopenRequest; a test sets them before the run, and 0 asks for nothing.
uint32_t gInnerRequest = 0;

// Ends inside its own WM_INITDIALOG, so it uses up no scripted step: the click after the OK that
// opened it goes to the outer dialog again.
intptr_t inner_proc(PlatWindow d, uint32_t m, uintptr_t w, intptr_t l)
{
    if (m == WM_INITDIALOG) {
        gDialogWindow = d;
        // ORed in, not assigned, so bits already pending when the inner dialog opens survive.
        gReopenRequest |= gInnerRequest;
        // The outer dialog still reads 1 once this one has returned, so that value is put back by
        // DLG_RunModal and not by this procedure.
        gDialogOpen = 0;
        EndDialog(d, 5);
        return 1;
    }
    return DLG_HandleActivateApp(d, m, w, l);
}

PlatWindow gOuter = 0;
intptr_t gInnerResult = 0;
Seen gAfterInner;
bool gInputAfterInner = false;

intptr_t outer_proc(PlatWindow d, uint32_t m, uintptr_t w, intptr_t l)
{
    if (m == WM_INITDIALOG) {
        gDialogWindow = gOuter = d;
        // Taken before any scripted click; the -1 defaults would remain if the dialog never
        // started.
        gDuring = {gDialogOpen, gAppActive, gDialogWindow};
        return 1;
    }
    if (m == WM_COMMAND && LOWORD(w) == IDOK) {
        // Passing d as the owner nests the run. The call returns only when inner_proc has ended,
        // so the lines below it catch the state between the two dialogs.
        gInnerResult = DLG_RunModal(kTemplateCaptureFolder, d, inner_proc);
        gAfterInner = {gDialogOpen, gAppActive, gDialogWindow};
        gInputAfterInner = gInputBase != nullptr;
        return 1;
    }
    if (m == WM_COMMAND && LOWORD(w) == IDCANCEL) {
        gDialogOpen = 0;
        EndDialog(d, 3);
        return 1;
    }
    return DLG_HandleActivateApp(d, m, w, l);
}

class ModalDialogs : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Brings back the -1 defaults, so values seen by an earlier test can't pass for fresh
        // ones.
        gDuring = {};
        gAfterInner = {};
        gInnerRequest = 0;
        gInputAfterInner = false;
        gDisplay = GUI_OpenScreen(640, 480, 16, VIDF_WINDOW);
        ASSERT_NE(gDisplay, nullptr);
    }
    void TearDown() override
    {
        // Guarded because the tests differ: some never open the input, one closes it itself, and
        // one ends with it opened by the served request.
        if (gInputBase)
            IN_Close();
        GUI_CloseScreen(1);
        DialogTest::TearDown();
    }
};

TEST_F(ModalDialogs, TheGameWaitsWhileADialogRunsAndGoesOnAfterIt)
{
    script({DlgClick(IDCANCEL)});
    // Owner 0 still gives a dialog owned by gMainWindow, as the last check shows; 3 is the code
    // outer_proc hands to EndDialog.
    EXPECT_EQ(DLG_RunModal(kTemplateGamma, 0, outer_proc), 3);
    EXPECT_EQ(gDuring.dialogOpen, 1);
    EXPECT_EQ(gDuring.appActive, 0);
    EXPECT_EQ(gDialogWindow, 0u);
    EXPECT_EQ(gAppActive, 1);
    EXPECT_EQ(gDialogOpen, 0);
    EXPECT_EQ(scripted_os().windowsShown.back(), gMainWindow);
    EXPECT_EQ(scripted_dialogs().owners.front(), gMainWindow);
}

TEST_F(ModalDialogs, OnlyTheOutermostDialogServesTheRequest)
{
    gInnerRequest = REOPEN_INPUT;
    script({DlgClick(IDOK), DlgClick(IDCANCEL)});
    // The input must start closed, or finding it open at the end would prove nothing.
    ASSERT_EQ(gInputBase, nullptr);
    DLG_RunModal(kTemplateGamma, 0, outer_proc);
    EXPECT_EQ(gInnerResult, 5);
    // Back at the owner: nothing opened yet, the owner current again and still counted as open.
    EXPECT_FALSE(gInputAfterInner);
    EXPECT_EQ(gAfterInner.dialogWindow, gOuter);
    EXPECT_EQ(gAfterInner.dialogOpen, 1);
    EXPECT_EQ(gAfterInner.appActive, 1);
    // Back at the main window: the input opened again and the request cleared.
    EXPECT_NE(gInputBase, nullptr);
    EXPECT_EQ(gReopenRequest, 0u);
}

TEST_F(ModalDialogs, RequestsOfTwoDialogsAddUp)
{
    // Already pending before either dialog opens; the inner one then adds its own bit, and both
    // must be there together.
    gReopenRequest = REOPEN_VIDEO;
    gInnerRequest = REOPEN_INPUT;
    uint32_t seen = 0;
    // The lambda captures nothing, so that it can serve as a plain dialog procedure; it reaches
    // the local through this static pointer, which is set again on each run.
    static uint32_t* out = nullptr;
    out = &seen;
    script({DlgClick(IDOK), DlgClick(IDCANCEL)});
    DLG_RunModal(kTemplateGamma, 0, [](PlatWindow d, uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
        intptr_t r = outer_proc(d, m, w, l);
        // Read after outer_proc has returned, because the whole inner dialog runs inside that
        // call.
        if (m == WM_COMMAND && LOWORD(w) == IDOK)
            *out = gReopenRequest;
        if (m == WM_COMMAND && LOWORD(w) == IDCANCEL)
            gReopenRequest = 0; // nothing to serve at the end: the test has no screen
        return r;
    });
    EXPECT_EQ(seen, REOPEN_VIDEO | REOPEN_INPUT);
}

TEST_F(ModalDialogs, TheActivationAsksForTheVideoOnlyWithAnInputBase)
{
    // SetUp opens no input, so this activation must leave the request at 0.
    EXPECT_EQ(DLG_HandleActivateApp(0, WM_ACTIVATEAPP, 1, 0), 0);
    EXPECT_EQ(gReopenRequest, 0u);
    ASSERT_NE(IN_Open(gSystemBase->inputFlags), nullptr);
    // Set to 1 so that the later drop to 0 can be seen. The next two calls must not cause it: one
    // is a deactivation, with 0 as its first parameter, the other a different message.
    gAppActive = 1;
    EXPECT_EQ(DLG_HandleActivateApp(0, WM_ACTIVATEAPP, 0, 0), 0);
    EXPECT_EQ(DLG_HandleActivateApp(0, WM_COMMAND, 1, 0), 0);
    EXPECT_EQ(gReopenRequest, 0u);
    EXPECT_EQ(gAppActive, 1);
    gReopenRequest = REOPEN_INPUT;
    EXPECT_EQ(DLG_HandleActivateApp(0, WM_ACTIVATEAPP, 1, 0), 0);
    EXPECT_EQ(gReopenRequest, REOPEN_INPUT | REOPEN_VIDEO);
    EXPECT_EQ(gAppActive, 0);
    EXPECT_EQ(scripted_os().windowsShown.back(), gMainWindow);
    gReopenRequest = 0;
}

TEST_F(ModalDialogs, TheFileDialogLeavesTheDialogOpenForItsCaller)
{
    // Starts filled to show that Cancel empties the buffer instead of keeping the old path.
    char path[kPathBufferSize] = "old";
    script({DlgLook(), DlgClick(IDCANCEL)});
    EXPECT_EQ(DLG_FileDialog("All\0*\0\0", path, 0, 0, "Pick"), 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(gDialogOpen, 1);
    EXPECT_EQ(gAppActive, 1);
    EXPECT_EQ(gDialogWindow, 0u);
    EXPECT_EQ(scripted_dialogs().seen.at(0).title, "Pick");
}

// The openers pick the template by the language: 49 German, any other English.
TEST_F(ModalDialogs, OpenersPickTheTemplateByLanguage)
{
    // 48 and 50 are the neighbours of 49 and show that the comparison is exact.
    const std::pair<int32_t, const char*> cases[]
        = {{48, "Gamma Control"}, {49, "Gamma-Regelung"}, {50, "Gamma Control"}};
    for (auto [language, title] : cases) {
        scripted_dialogs_reset();
        gSystemBase->language = language;
        script({DlgLook(), DlgClick(IDCANCEL)});
        EXPECT_EQ(DLG_OpenGamma(0), 1);
        EXPECT_EQ(scripted_dialogs().seen.at(0).title, title);
    }
}

} // namespace

namespace {

TEST_F(ModalDialogs, TheInputIsBoundToTheMainWindowAfterEveryDialogNestedOrNot)
{
    scripted_dinput_reset();
    scripted_dinput().available = true;
    ASSERT_NE(IN_Open(gSystemBase->inputFlags), nullptr);
    // Cleared after IN_Open, so that only the bindings made by the modal runs are counted: one as
    // the inner dialog ends and one as the outer does, 2 in all.
    scripted_dinput().calls.clear();
    script({DlgClick(IDOK), DlgClick(IDCANCEL)});
    DLG_RunModal(kTemplateGamma, 0, outer_proc);
    const std::string bound = "cooperative keyboard 6 " + std::to_string(gMainWindow);
    EXPECT_EQ(std::count(scripted_dinput().calls.begin(), scripted_dinput().calls.end(), bound), 2);
    IN_Close();
    scripted_dinput_reset();
}

void run_with_failing_video()
{
    gSystemBase->videoMode.width = 0; // no screen of that size opens
    gInnerRequest = REOPEN_VIDEO;
    DLG_RunModal(kTemplateCaptureFolder, 0, inner_proc);
}

TEST_F(ModalDialogs, AVideoReopenThatFailsEndsTheProgramWithCodeSeven)
{
    // EXPECT_EXIT runs the statement in a child process, so the changed video mode and the pending
    // request don't reach the other tests.
    EXPECT_EXIT(run_with_failing_video(), ::testing::ExitedWithCode(7), "");
}

} // namespace
