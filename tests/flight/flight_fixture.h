#pragma once
// A built world for the flight's input and ship control: a sector with the player's fighter in it, a
// flight script object answering from its globals, an input base of the test's own and one ButtonMask
// bit for each bound action.

#include <gtest/gtest.h>

#include "flight/cockpit.h"
#include "flight/flight_input.h"
#include "flight/flight_loop.h"
#include "flight/front_end.h"
#include "flight/ship_control.h"
#include "input/services.h"
#include "tests/world/world_fixture.h"
#include "tools/scasm/assembler.h"

// The flight's script object: "Input" records its keys and answers the global answer, "CheckEquipment"
// answers the global equipped, "NotifyPause" pauses the world on 1, and the notifications count.
constexpr const char* kFlightScript = R"(
.global equipped = 1
.global inputs = 0
.global lastInput = 0
.global noEquipment = 0
.global lastNoEquipment = 0
.global stops = 0
.global answer = 0
.global pauses = 0
.global resumes = 0
.object 2100
    .func Input(key)
        reserve auto
        load @inputs
        push 1
        add
        store @inputs
        drop
        load $key
        store @lastInput
        drop
        load @answer
        return
    .endf
    .func NotifyPause(on)
        reserve auto
        load $on
        jz resume
        lib "SA_SetPause"
        drop
        load @pauses
        push 1
        add
        store @pauses
        drop
        return 0
    resume:
        load @resumes
        push 1
        add
        store @resumes
        drop
        return 0
    .endf
    .func CheckEquipment(what)
        reserve auto
        load @equipped
        return
    .endf
    .func NotifyNoEquipment(what)
        reserve auto
        load @noEquipment
        push 1
        add
        store @noEquipment
        drop
        load $what
        store @lastNoEquipment
        drop
        return 0
    .endf
    .func Wait(x)
        reserve auto
        lib "P_Delay", 100000
        return
    .endf
    .func StopFastForward()
        reserve auto
        load @stops
        push 1
        add
        store @stops
        drop
        return 0
    .endf
.endobj
)";
enum Global {
    kEquipped,
    kInputs,
    kLastInput,
    kNoEquipment,
    kLastNoEquipment,
    kStops,
    kAnswer,
    kPauses,
    kResumes
};

// Mapping bits of the actions in these tests: one ButtonMask bit each, away from the steering keys.
constexpr uint32_t kActionBit[kKeyMappingActions] = {0x20, 0x40, 0, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000,
    0x2000, 0, 0, 0x4000, 0x1, 0x10, 0x2, 0x4, 0x8, 0x8000, 0x10000, 0x20000, 0x40000};

class FlightTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        ASSERT_NE(GS_OpenGalaxyBase(), nullptr);
        SE_FreeProgram();
        const scasm::Assembly assembly = scasm::assemble(kFlightScript);
        ASSERT_TRUE(assembly.ok()) << assembly.messages();
        folder_.write("L/001.obj", assembly.program);
        folder_.write("L/001.pch", assembly.stackFile);
        ASSERT_EQ(SE_LoadProgram(1), 1);
        for (int i = 0; i < kKeyMappingActions; ++i)
            system_.base().keyMapping[i] = kActionBit[i];
        gInputBase = &input_;
        gFrameDelay = 20;
        setGameTime(100000);
        sector_ = makeSector();
        ship_ = make(SAC_SHIP, 1);
        ASSERT_EQ(SA_MoveObjectIntoContainer(ship_, sector_), 1);
        ASSERT_NE(ship_->inst, nullptr);
        ship_->flags &= ~SAF_STEERING;
        ship_->viewAngle = kNormalViewAngle;
        gObjectBase->playerShip = ship_;
        resetState();
    }
    void TearDown() override
    {
        gInputBase = nullptr;
        gFrameDelay = 0;
        resetState();
        GS_CloseGalaxyBase();
        WorldTest::TearDown();
    }
    static void resetState()
    {
        gManoeuvring = gZoomHeld = gZoomFrom = gZoomTo = gZoomStart = gZoomLast = gZoomOutSound = 0;
        gZoomLevelShown = gZoomLevelStamp = gStickForceX = gStickForceY = gBoostTime = gBoostBaseAngle = 0;
        gWarpDesiredSpeed = 0;
        gLastCommandKey = gLastKeypadKey = 0;
        gRocketArmed = gAutoTargetArmed = 1;
        gFlightSwitch = 1;
        gSkipIdleInput = 0;
        gLastFlightKey = gLastScreenshotKey = 0;
        gScreenshotRequest = 0;
        gFlightPauseStep = nullptr;
        gKeyCount = 0;
        gKeyReadIndex = gKeyWriteIndex = -1;
        gLookTargetA = gLookTargetB = 0;
    }
    int32_t global(Global g) const { return gStoryBase->globals[g]; }
    void setGlobal(Global g, int32_t value) { gStoryBase->globals[g] = value; }
    // One frame of the ship control, the game clock moved by the frame delay first.
    void frame(int16_t key = 0, int32_t withInput = 1)
    {
        setGameTime(static_cast<int32_t>(system_.base().gameTime) + gFrameDelay);
        FLY_ControlShip(key, withInput);
    }
    void hold(std::initializer_list<FlightAction> actions)
    {
        input_.buttonMask = 0;
        for (FlightAction a : actions)
            input_.buttonMask |= kActionBit[a];
    }

    InputBase input_ {};
    SAObject* sector_ = nullptr;
    SAObject* ship_ = nullptr;
};
