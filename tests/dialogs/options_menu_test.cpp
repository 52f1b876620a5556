// The in-game options menu: the buttons left in the front end, which dialogs close the menu and which
// keep it, the quit question, leaving the flight, asking the scripts for a load, and the device re-open
// served only when the menu closes.
#include "dialogs/options_menu.h"

#include <memory>

#include "dialogs/layouts.h"
#include "input/services.h"
#include "platform/dinput/scripted_dinput.h"
#include "tests/support/temp_folder.h"
#include "tests/dialogs/dialog_fixture.h"
#include "world/services.h"

namespace {

std::vector<uint32_t> gMainMessages;
int gLeaves = 0;

class OptionsMenu : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        gMainMessages.clear();
        gLeaves = 0;
        gInputHooks.windowProcedure = [](PlatWindow, uint32_t message, uintptr_t, intptr_t) -> intptr_t {
            gMainMessages.push_back(message);
            return 0;
        };
        gDialogHooks.leaveFlight = [] { ++gLeaves; };
        objects_ = std::make_unique<ObjectBase>();
        galaxy_ = std::make_unique<GalaxyBase>();
        objects_->playerShip = reinterpret_cast<SAObject*>(&ship_);
        gObjectBase = objects_.get();
        gGalaxyBase = galaxy_.get();
        gDisplay = GUI_OpenScreen(640, 480, 16, VIDF_WINDOW);
        ASSERT_NE(gDisplay, nullptr);
        scripted_dinput_reset();
        ASSERT_NE(IN_Open(gSystemBase->inputFlags), nullptr);
    }
    void TearDown() override
    {
        IN_Close();
        GUI_CloseScreen(1);
        gInputHooks.windowProcedure = nullptr;
        gDialogHooks.leaveFlight = nullptr;
        gObjectBase = nullptr;
        gGalaxyBase = nullptr;
        DialogTest::TearDown();
    }
    std::unique_ptr<ObjectBase> objects_;
    std::unique_ptr<GalaxyBase> galaxy_;
    int ship_ = 0;
};

TEST_F(OptionsMenu, ContinueAndEscAnswerZeroAfterTheMenuLoopMessage)
{
    for (int32_t id : {IDC_MENU_CONTINUE, IDCANCEL}) {
        scripted_dialogs_reset();
        gMainMessages.clear();
        script({DlgLook(), id == IDCANCEL ? DlgClose() : DlgClick(id)});
        EXPECT_EQ(DLG_OpenOptionsMenu(), 0);
        EXPECT_EQ(gMainMessages.at(0), WM_ENTERMENULOOP);
        EXPECT_TRUE(seenItem(0, IDC_MENU_END_GAME)->enabled);
        EXPECT_TRUE(seenItem(0, IDC_MENU_LOAD)->enabled);
        EXPECT_EQ(gAppActive, 1);
    }
}

TEST_F(OptionsMenu, WithoutAPlayerShipEndGameAndLoadAreOff)
{
    objects_->playerShip = nullptr;
    script({DlgLook(), DlgClick(IDC_MENU_END_GAME), DlgClick(IDC_MENU_LOAD), DlgClick(IDC_MENU_CONTINUE)});
    EXPECT_EQ(DLG_OpenOptionsMenu(), 0);
    EXPECT_FALSE(seenItem(0, IDC_MENU_END_GAME)->enabled);
    EXPECT_FALSE(seenItem(0, IDC_MENU_LOAD)->enabled);
    EXPECT_EQ(scripted_dialogs().refused.size(), 2u);
    EXPECT_EQ(gLeaves, 0);
}

TEST_F(OptionsMenu, EndGameLeavesTheFlightAndLoadClearsTheAnswerFlag)
{
    script({DlgClick(IDC_MENU_END_GAME)});
    EXPECT_EQ(DLG_OpenOptionsMenu(), 1);
    EXPECT_EQ(gLeaves, 1);
    scripted_dialogs_reset();
    galaxy_->answerFlag = 1;
    script({DlgClick(IDC_MENU_LOAD)});
    EXPECT_EQ(DLG_OpenOptionsMenu(), 1); // the scripts are asked once it closed; none are loaded here
    EXPECT_EQ(galaxy_->answerFlag, 0);
}

// The controls dialog's Cancel keeps the menu, its OK closes it; the input re-open either asks for waits
// for the menu to close.
TEST_F(OptionsMenu, ADialogsOkClosesTheMenuAndItsCancelKeepsIt)
{
    const std::pair<int32_t, intptr_t> cases[] = {{IDC_CONTROLS_CANCEL, 0}, {IDC_CONTROLS_OK, 1}};
    for (auto [button, result] : cases) {
        scripted_dialogs_reset();
        script({DlgClick(IDC_MENU_KEYS), DlgClick(button), DlgClick(IDC_MENU_CONTINUE)});
        static uint32_t requestInMenu;
        requestInMenu = 99;
        const intptr_t answer = DLG_RunModal(
            kTemplateOptionsMenu, 0, [](PlatWindow w, uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
                if (m == WM_COMMAND && LOWORD(wp) == IDC_MENU_CONTINUE)
                    requestInMenu = gReopenRequest;
                return DLG_OptionsMenuProc(w, m, wp, lp);
            });
        EXPECT_EQ(answer, result) << button;
        EXPECT_EQ(requestInMenu, result ? 99u : 4u) << button; // Continue was reached only after Cancel
        EXPECT_EQ(gReopenRequest, 0u) << button; // served as the menu closed
        EXPECT_EQ(scripted_dialogs().shown.at(1), "Key / button mapping");
    }
}

TEST_F(OptionsMenu, TheCaptureFolderKeepsTheMenuOpenEitherWay)
{
    TempFolder folder {true};
    script({DlgClick(IDC_MENU_CAPTURE_FOLDER), DlgClick(IDCANCEL), DlgClick(IDC_MENU_CAPTURE_FOLDER),
        DlgType(IDC_CAPTURE_FOLDER, "shots"), DlgClick(IDOK), DlgClick(IDYES), DlgClick(IDC_MENU_CONTINUE)});
    EXPECT_EQ(DLG_OpenOptionsMenu(), 0);
    EXPECT_EQ(scripted_dialogs().shown.size(), 4u); // the menu, the folder twice, the question to make it
    EXPECT_TRUE(folder.exists("shots"));
}

TEST_F(OptionsMenu, TheLogoDialogAlwaysClosesTheMenu)
{
    script({DlgClick(IDC_MENU_LOGO), DlgClick(IDCANCEL)});
    EXPECT_EQ(DLG_OpenOptionsMenu(), 1);
}

TEST_F(OptionsMenu, QuitAnsweredNoLeavesTheMenuOpen)
{
    script({DlgClick(IDC_MENU_QUIT), DlgLook(), DlgClick(IDNO), DlgClick(IDC_MENU_CONTINUE)});
    EXPECT_EQ(DLG_OpenOptionsMenu(), 0);
    EXPECT_EQ(scripted_dialogs().shown.size(), 2u);
}

void quit_with_yes()
{
    // The end of the program frees the world's bases, which are the test's own here.
    gObjectBase = nullptr;
    gGalaxyBase = nullptr;
    scripted_dialogs().steps = {DlgClick(IDC_MENU_QUIT), DlgClick(IDYES)};
    DLG_OpenOptionsMenu();
}

TEST_F(OptionsMenu, QuitAnsweredYesEndsTheProgramWithStatusZero)
{
    EXPECT_EXIT(quit_with_yes(), ::testing::ExitedWithCode(0), "");
}

TEST_F(OptionsMenu, TheGermanMenuIsUsedForLanguage49)
{
    gSystemBase->language = kLanguageGerman;
    script({DlgLook(), DlgClick(IDC_MENU_CONTINUE)});
    EXPECT_EQ(DLG_OpenOptionsMenu(), 0);
    EXPECT_EQ(seenItem(0, IDC_MENU_CONTINUE)->text,
        "Zur\xFC"
        "ck ins Spiel");
}

} // namespace
