#pragma once
// A built world with the cockpit: the world fixture's bases, scene slots of the test's own, a sector in
// slot 0 with the player ship in it, bodies for every HUD element, and the cockpit scene open and
// enabled. The flight-start values are set before the scene opens, as the flight does.

#include "flight/services.h"
#include "tests/world/world_fixture.h"
#include "tools/scasm/assembler.h"

constexpr int32_t kTestCockpitBody = 700;

class CockpitTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        if (HasFatalFailure())
            return;
        previousSlots_ = gSceneSlots;
        gSceneSlots = &slots_;
        for (int32_t body : {8, 10, 22, 24, 29, 60, 63, 92, 258, 260, 481, 482})
            makeBody(body);
        makeBody(kTestCockpitBody);
        shipTypes_.assign(2, SATypeRecord {});
        for (SATypeRecord& type : shipTypes_) {
            type.body = -1;
            type.kind = 1; // no container
            type.ship.maxSpeed = 10000;
            type.ship.cockpitBody = kTestCockpitBody;
        }
        tables_ = SA_TypeTables();
        tables_.tables[SAC_SHIP] = shipTypes_.data();
        tables_.counts[SAC_SHIP] = static_cast<uint16_t>(shipTypes_.size());
        SA_SetTypeTables(&tables_);
        sector_ = makeSector();
        ship_ = place(SAC_SHIP, 1, 0, 0, 0);
        gObjectBase->playerShip = ship_;
        system_.base().frameDelay = 20;
        FLY_ResetFlightState();
        HUD_OpenCockpitScene(0);
    }
    void TearDown() override
    {
        HUD_CloseCockpitScene();
        gObjectBase->playerShip = nullptr;
        gObjectBase->cameraObject = nullptr;
        FLY_ResetFlightState();
        gSceneSlots = previousSlots_;
        WorldTest::TearDown();
    }
    // A new object of the class in the sector at the world position.
    SAObject* place(int16_t mainType, int16_t subType, Fixed x, Fixed y, Fixed z)
    {
        SAObject* object = make(mainType, subType);
        EXPECT_EQ(SA_MoveObjectIntoContainer(object, sector_), 1);
        if (object->inst)
            setWorldPosition(object, x, y, z);
        return object;
    }
    // Loads a program of event functions in place of the wrappers.
    void loadEvents(const char* source)
    {
        SE_FreeProgram();
        const scasm::Assembly assembly = scasm::assemble(source);
        ASSERT_TRUE(assembly.ok()) << assembly.messages();
        folder_.write("L/003.obj", assembly.program);
        folder_.write("L/003.pch", assembly.stackFile);
        ASSERT_EQ(SE_LoadProgram(3), 1);
    }
    static B3DScene* scene() { return HUD_CockpitScene(); }
    static const HUDElement& element(int slot) { return gHUDElements[slot]; }
    static bool inScene(const B3DInstance* record) { return record && record->scene == HUD_CockpitScene(); }

    SceneSlots slots_ {};
    SceneSlots* previousSlots_ = nullptr;
    std::vector<SATypeRecord> shipTypes_;
    SATypeTables tables_ {};
    SAObject* sector_ = nullptr;
    SAObject* ship_ = nullptr;
};
