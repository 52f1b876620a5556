// The flight input: the scripts see every key first and their answer decides what the engine does with
// it; the pause holds the program until a new key; the screenshot keys; the mailbox a waiting script
// leaves behind.

#include "flight/flight_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/flight/flight_fixture.h"

namespace {
class FlightInputTest : public FlightTest {
protected:
    void SetUp() override
    {
        FlightTest::SetUp();
        input_.flags |= INF_NEVER_BLOCK; // the pause loop's message pump drains and goes on
    }
    // Queues a key as a window message would, for the next read.
    static void type(int16_t key) { IN_QueueKey(key, 0); }
};

// Keys the pause loop reads, one per turn of the loop; 0 for a turn without a key.
std::vector<int16_t> pause_keys;
size_t pause_turns = 0;
void type_pause_key()
{
    const int16_t key = pause_turns < pause_keys.size() ? pause_keys[pause_turns] : 'q';
    ++pause_turns;
    if (key)
        IN_QueueKey(key, 0);
}
} // namespace

TEST_F(FlightInputTest, EveryFrameCallsInputButTheOneAfterASyntheticKey)
{
    EXPECT_EQ(FLY_ProcessInput(), 1);
    EXPECT_EQ(global(kInputs), 1) << "a frame without a key still asks with 0";
    EXPECT_EQ(global(kLastInput), 0);
    hold({ACTION_COMM}); // the ship control sends 'c' itself
    EXPECT_EQ(FLY_ProcessInput(), 1);
    EXPECT_EQ(global(kInputs), 3);
    EXPECT_EQ(global(kLastInput), 'c');
    hold({});
    EXPECT_EQ(FLY_ProcessInput(), 1);
    EXPECT_EQ(global(kInputs), 3) << "no key after the synthetic one: no call";
    EXPECT_EQ(FLY_ProcessInput(), 1);
    EXPECT_EQ(global(kInputs), 4);
    hold({ACTION_COMM});
    FLY_ProcessInput();
    hold({});
    type('k');
    FLY_ProcessInput();
    EXPECT_EQ(global(kLastInput), 'k') << "a real key is always asked about";
}

TEST_F(FlightInputTest, TheAnswerDecidesWhatTheEngineDoes)
{
    struct Case {
        int32_t answer;
        int32_t result;
        int16_t flightSwitch; // 'M' toggles it only when the engine takes the key
        int16_t lastFlightKey;
        bool turns; // the ship follows the cursor key
    };
    const Case cases[] = {
        {-2, 1, 1, 0, true},
        {-1, 0, 1, 0, false},
        {0, 1, 0, 'M', true},
        {1, 1, 1, 0, true},
        {2, 1, 1, 0, false},
        {3, 1, 1, 0, true},
    };
    for (const Case& c : cases) {
        setGlobal(kAnswer, c.answer);
        gFlightSwitch = 1;
        gLastFlightKey = 0;
        gLastCommandKey = 0;
        ship_->yawSpeed = 0;
        input_.buttonMask = BUTTON_LEFT;
        type('M');
        EXPECT_EQ(FLY_ProcessInput(), c.result) << c.answer;
        EXPECT_EQ(gFlightSwitch, c.flightSwitch) << c.answer;
        EXPECT_EQ(gLastFlightKey, c.lastFlightKey) << c.answer;
        EXPECT_EQ(ship_->yawSpeed > 0, c.turns) << c.answer;
    }
}

TEST_F(FlightInputTest, AnswerTwoLetsTheShipRampDownAndFireNothing)
{
    setGlobal(kAnswer, 2);
    ship_->pitchSpeed = 500;
    input_.buttonMask = BUTTON_UP;
    hold({ACTION_ROCKET, ACTION_COMM});
    FLY_ProcessInput();
    EXPECT_EQ(ship_->pitchSpeed, 318);
    EXPECT_EQ(global(kInputs), 1) << "only the frame's own call";
    EXPECT_EQ(gRocketArmed, 1);
}

TEST_F(FlightInputTest, ThePauseKeyAsksTheScriptsAndOnlyANewKeyEndsThePause)
{
    type(kKeyPause);
    EXPECT_EQ(FLY_ProcessInput(), 1);
    EXPECT_EQ(global(kPauses), 1);
    ASSERT_EQ(gObjectBase->baseFlags & SABF_PAUSED, SABF_PAUSED) << "the script paused the world";
    gObjectBase->baseFlags &= ~SABF_PAUSED;
    type(kKeyPause);
    EXPECT_EQ(FLY_ProcessInput(), 1);
    EXPECT_EQ(global(kPauses), 1) << "the held key again: no second notification";
    gObjectBase->baseFlags |= SABF_PAUSED;
    // Paused: the repeated pause key, then no key, then the pause key once more ends it.
    pause_keys = {kKeyPause, kKeyPause, 0, kKeyPause};
    pause_turns = 0;
    gFlightPauseStep = type_pause_key;
    const int32_t inputs = global(kInputs);
    type(kKeyPause);
    EXPECT_EQ(FLY_ProcessInput(), 1);
    EXPECT_EQ(pause_turns, 4u);
    EXPECT_EQ(gObjectBase->baseFlags & SABF_PAUSED, 0u);
    EXPECT_EQ(global(kResumes), 1);
    EXPECT_EQ(global(kInputs), inputs) << "the key that ended the pause is used up";
    EXPECT_EQ(gScreenshotRequest, 0);
}

TEST_F(FlightInputTest, APauseWithoutTheScriptsIsNoPause)
{
    setGlobal(kAnswer, 1); // the scripts take the key themselves: no notification
    type(kKeyPauseLetter);
    FLY_ProcessInput();
    EXPECT_EQ(global(kPauses), 0);
    EXPECT_EQ(gObjectBase->baseFlags & SABF_PAUSED, 0u);
}

TEST_F(FlightInputTest, ScreenshotKeysAskForAScreenshotButNotInsideThePause)
{
    for (int16_t key : {kKeyF9, kKeyPrintScreen}) {
        gScreenshotRequest = 0;
        type(key);
        FLY_ProcessInput();
        EXPECT_EQ(gScreenshotRequest, 1) << key;
    }
    gScreenshotRequest = 0;
    gObjectBase->baseFlags |= SABF_PAUSED;
    pause_keys = {kKeyF9};
    pause_turns = 0;
    gFlightPauseStep = type_pause_key;
    type(kKeyF9); // the pause loop's first read asks for one
    FLY_ProcessInput();
    EXPECT_EQ(gScreenshotRequest, 1);
    gScreenshotRequest = 0;
    gLastFlightKey = 0;
    gObjectBase->baseFlags |= SABF_PAUSED;
    pause_keys = {0, kKeyF9};
    pause_turns = 0;
    FLY_ProcessInput();
    EXPECT_EQ(pause_turns, 2u);
    EXPECT_EQ(gScreenshotRequest, 0) << "a key read inside the loop ends the pause and nothing more";
}

TEST_F(FlightInputTest, AScreenshotKeyHeldDownAsksForOnePicture)
{
    // The frames' keys: held for three frames, held again after another key, after none, and the other
    // screenshot key straight after the first.
    struct Case {
        int16_t key;
        int32_t request;
    };
    const Case cases[] = {{kKeyF9, 1}, {kKeyF9, 0}, {kKeyF9, 0}, {'a', 0}, {kKeyF9, 1}, {0, 0}, {kKeyF9, 1},
        {kKeyPrintScreen, 1}, {kKeyPrintScreen, 0}, {kKeyF9, 1}};
    int frame = 0;
    for (const Case& c : cases) {
        gScreenshotRequest = 0;
        if (c.key)
            type(c.key);
        FLY_ProcessInput();
        EXPECT_EQ(gScreenshotRequest, c.request) << "frame " << frame << ", key " << c.key;
        ++frame;
    }
    gScreenshotRequest = 0;
}

TEST_F(FlightInputTest, AScriptThatWaitsReadsAsZeroNotAsAnEarlierAnswer)
{
    ASSERT_NE(SYS_OpenProgramBase(), nullptr);
    gGalaxyBase->answerFlag = 1;
    gGalaxyBase->answerValue = -1; // an earlier call's leave
    EXPECT_EQ(FLY_AskFlightScript("Wait", 5), 0);
    EXPECT_EQ(gGalaxyBase->answerFlag, 0) << "still waiting";
    gGalaxyBase->answerValue = -1;
    EXPECT_EQ(FLY_AskFlightScript("NoSuchFunction", 5), 0) << "a missing function answers 0 at once";
    setGlobal(kAnswer, 7);
    EXPECT_EQ(FLY_AskFlightScript("Input", 5), 7);
    SYS_CancelAllWaits();
    SYS_CloseProgramBase();
}
