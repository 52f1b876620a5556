/*
 * Calls the world's script functions by name, as a script would, and checks answers, stored state
 * and the script error. A call either answers at once, which sa() returns as a value, or leaves
 * the script waiting, which it returns as nullopt. A waiting script gets its answer later, and
 * frame() hands it over as a pair of handle and value. An object holds one waiter, so a new course
 * command or a stop answers the one before it. Most tests run tables of cases through the same few
 * lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "tests/world/world_fixture.h"

using SALibraryTest = WorldTest;

TEST_F(SALibraryTest, IndexesWithoutAFunctionAnswerZeroWithTheScriptError)
{
    // 199 is the last index of the table, so 200, 201 and 1000 lie past its end and -1 before its
    // start, while 89, 109 and 157 are gaps within it.
    for (int32_t index : {89, 109, 157, 199 + 1, 201, 1000, -1}) {
        // Dispatches by number, since an index without a function has no name to call. The call
        // reports 1 even so, and the zero answer arrives as a reply to handle 5.
        EXPECT_EQ(SA_Dispatch(kWorldRequesterSlot, 5, index, 0, nullptr), 1);
        EXPECT_EQ(takeReplies(), (std::vector<WorldReply> {{5, 0}})) << index;
        EXPECT_TRUE(scriptError()) << index;
    }
    // The last index of the table has its function.
    SAObject* ship = make(SAC_SHIP, 1);
    EXPECT_EQ(sa(199, {ship->id, 0, 0, 0, 0, 0}), std::nullopt) << "SA_GlidePos waits";
    EXPECT_FALSE(scriptError());
}

TEST_F(SALibraryTest, FunctionsNotBuiltYetAnswerZeroWithTheScriptError)
{
    SAObject* ship = make(SAC_SHIP, 1);
    for (const char* name : {"SA_ShootMissileOnObject", "SA_FireOnObject"}) {
        // The answer comes at once. A nullopt here would leave the calling script waiting.
        EXPECT_EQ(sa(name, {ship->id, 0, 0, 0}), 0) << name;
        EXPECT_TRUE(scriptError()) << name;
    }
}

TEST_F(SALibraryTest, AnUnknownIdAnswersZeroOrMinusOneForTheBodyGetters)
{
    struct Case {
        const char* name;
        int32_t answer;
    };
    // For the body getters 0 could not mark a failure apart from a body numbered 0, so the
    // expected answer there is -1.
    const Case cases[] = {
        {"SA_GetPosX", 0},
        {"SA_GetFlags", 0},
        {"SA_GetCount", 0},
        {"SA_GetMainType", 0},
        {"SA_SetFlags", 0},
        {"SA_GetObjectTextID", 0},
        {"SA_GetInst3D", 0},
        {"SA_GetBody", -1},
        {"SA_GetCompBody", -1},
    };
    for (const Case& c : cases) {
        // The second argument serves SA_SetFlags: with it present, the error can come only from
        // the unknown id.
        EXPECT_EQ(sa(c.name, {12345, 1}), c.answer) << c.name;
        EXPECT_TRUE(scriptError()) << c.name;
    }
    // Scripts can use this call to test whether an id still exists without raising an error.
    EXPECT_EQ(sa("SA_FindObject", {12345}), 0);
    EXPECT_FALSE(scriptError()) << "the plain lookup raises none";
    SAObject* ship = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_FindObject", {ship->id}), ship->id);
}

TEST_F(SALibraryTest, MissingArgumentsReadZeroAndRaiseTheScriptError)
{
    SAObject* ship = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_SetMass", {ship->id, 500}), 500);
    EXPECT_FALSE(scriptError());
    // The missing mass does not cancel the call. It is read as 0 and stored, so the 500 from
    // before is lost.
    EXPECT_EQ(sa("SA_SetMass", {ship->id}), 0);
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(ship->mass, 0);
}

TEST_F(SALibraryTest, CreatesFindsAndFreesObjects)
{
    const int32_t id = sa("SA_AllocObject", {SAC_SHIP, 1}).value();
    ASSERT_NE(id, 0);
    // The class goes into the high 16 bits and the subtype into the low ones: class 7 and subtype
    // 1 give 0x70001.
    EXPECT_EQ(sa("SA_GetType", {id}), 0x70001);
    EXPECT_EQ(sa("SA_AllocObject", {SAC_UNUSED, 0}), 0);
    // Only the low 16 bits of each argument count: 0x10007 becomes class 7 and 0x20001 becomes
    // subtype 1.
    const int32_t second = sa("SA_AllocObject", {0x10007, 0x20001}).value();
    EXPECT_EQ(sa("SA_GetType", {second}), 0x70001) << "class and subtype are 16-bit";
    EXPECT_EQ(sa("SA_FreeObject", {id}), 0);
    EXPECT_EQ(SA_FindObject(id), nullptr);
    EXPECT_FALSE(scriptError());
}

TEST_F(SALibraryTest, GetTypeSignExtendsTheSubtype)
{
    SAObject* ship = make(SAC_SHIP, 1);
    struct Case {
        int16_t subType;
        int32_t answer;
    };
    // A negative subtype fills the high half with ones and covers the class: 0x70000 combined with
    // 0xffffffff is -1, and with 0xfffffffe it stays 0xfffffffe. For such a subtype the class
    // cannot be read back from the answer.
    const Case cases[] = {{3, 0x70003}, {0, 0x70000}, {-1, -1}, {-2, static_cast<int32_t>(0xfffffffe)}};
    for (const Case& c : cases) {
        ship->subType = c.subType;
        EXPECT_EQ(sa("SA_GetType", {ship->id}), c.answer) << c.subType;
    }
    ship->subType = 1;
}

TEST_F(SALibraryTest, ExtraSpeedsAcceptTheirLimitAndRefuseOneMore)
{
    SAObject* ship = make(SAC_SHIP, 1);
    SAShipData* data = SA_ShipData(ship);
    struct Case {
        const char* name;
        int32_t tenths;
        bool accepted;
        Fixed SAShipData::*field;
    };
    // The limits are 999 and 2457 tenths, both included. The member pointer lets one loop check
    // two different fields.
    const Case cases[] = {
        {"SA_SetExtraSpeed", 998, true, &SAShipData::extraSpeed},
        {"SA_SetExtraSpeed", 999, true, &SAShipData::extraSpeed},
        {"SA_SetExtraSpeed", 1000, false, &SAShipData::extraSpeed},
        {"SA_SetExtraRotSpeed", 2456, true, &SAShipData::extraRotSpeed},
        {"SA_SetExtraRotSpeed", 2457, true, &SAShipData::extraRotSpeed},
        {"SA_SetExtraRotSpeed", 2458, false, &SAShipData::extraRotSpeed},
    };
    for (const Case& c : cases) {
        // A marker value that must survive a refused call.
        data->*c.field = 123;
        // The answer is 0 whether the value is accepted or not, so a script can tell a refusal
        // only by the script error.
        EXPECT_EQ(sa(c.name, {ship->id, c.tenths}), 0);
        EXPECT_EQ(scriptError(), !c.accepted) << c.name << " " << c.tenths;
        // Tenths turn into 16.16 fixed point, and the division drops the remainder.
        EXPECT_EQ(data->*c.field, c.accepted ? static_cast<Fixed>(int64_t {c.tenths} * 65536 / 10) : 123);
    }
    EXPECT_EQ(data->extraRotSpeed, 123);
    data->extraSpeed = 0;
    EXPECT_EQ(sa("SA_SetExtraSpeed", {ship->id, 999}), 0);
    // 999 * 65536 / 10 is 6547046.4, cut to 6547046.
    EXPECT_EQ(data->extraSpeed, 6547046);
    EXPECT_EQ(sa("SA_SetExtraSpeed", {make(SAC_STATION)->id, 5}), 0);
    EXPECT_TRUE(scriptError()) << "not a ship";
}

TEST_F(SALibraryTest, CourseCommandsStoreTheirParametersAndWait)
{
    SAObject* ship = make(SAC_SHIP, 1);
    SAObject* target = make(SAC_SHIP, 0);
    SAShipData* data = SA_ShipData(ship);
    EXPECT_EQ(sa("SA_GlidePos", {ship->id, 1, 2, 3, 1000, 444}), std::nullopt);
    EXPECT_EQ(data->courseType, CourseGlidePos);
    EXPECT_EQ(data->courseParam, 0x00020004);
    EXPECT_EQ(data->destX, 1);
    EXPECT_EQ(data->destZ, 3);
    // The three angles are not stored alike. The first two keep their full value, while the third
    // is reduced to 16 bits: -70000 + 2 * 65536 = 61072.
    EXPECT_EQ(sa("SA_RotateToAngles", {ship->id, 70000, -5, -70000}), std::nullopt);
    EXPECT_EQ(data->courseType, CourseRotateToAngles);
    EXPECT_EQ(data->destX, 70000);
    EXPECT_EQ(data->destY, -5);
    EXPECT_EQ(data->destZ, 61072);
    // Without a third argument the course gets the parameter 400000; the call below passes 5 and
    // has it stored as it is.
    EXPECT_EQ(sa("SA_TurnToObject", {ship->id, target->id}), std::nullopt);
    EXPECT_EQ(data->courseParam, 400000);
    EXPECT_EQ(data->target, target);
    EXPECT_EQ(sa("SA_TurnToObject", {ship->id, target->id, 5}), std::nullopt);
    EXPECT_EQ(data->courseParam, 5);
    setGameTime(1000);
    EXPECT_EQ(sa("SA_AttackObject", {ship->id, target->id}), std::nullopt);
    EXPECT_EQ(data->courseType, CourseAttack);
    // The first evaluation may fall at any time from now up to, but not including, 1000 later, so
    // the test checks a range and not one value.
    EXPECT_GE(data->nextEvalTime, 1000);
    EXPECT_LT(data->nextEvalTime, 2000);
    EXPECT_EQ(sa("SA_EscortObject", {ship->id, target->id, 7, 8, 9, 10}), std::nullopt);
    EXPECT_EQ(data->courseType, CourseEscort);
    EXPECT_EQ(data->destY, 8);
    EXPECT_EQ(data->courseParam, 10);
    EXPECT_EQ(sa("SA_FollowObjectByCut", {ship->id, target->id, 600, 3}), std::nullopt);
    EXPECT_EQ(data->courseType, CourseFollowByCut);
    EXPECT_EQ(data->rowId, 3);
    EXPECT_FALSE(scriptError());
    // Each command displaced the waiter before it: seven answered 3 so far, the last one still waits.
    const std::vector<WorldReply> replies = frame();
    // Seven commands were given, and each one after the first answered the waiter of its
    // predecessor, which makes six replies.
    EXPECT_EQ(replies.size(), 6u);
    for (const WorldReply& reply : replies)
        EXPECT_EQ(reply.value, 3);
    EXPECT_NE(ship->waitSlot, 0);
}

TEST_F(SALibraryTest, ACommandForANonShipAnswersZeroAtOnce)
{
    SAObject* station = make(SAC_STATION);
    // Answering at once matters here: an object that cannot fly a course would never finish it and
    // never wake the script.
    EXPECT_EQ(sa("SA_MovePos", {station->id, 0, 0, 0, 100}), 0);
    EXPECT_EQ(station->waitSlot, 0);
    SAObject* ship = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_AttackObject", {ship->id, 4711}), 0) << "the target must exist";
    EXPECT_TRUE(scriptError());
    // A ship stands in for the station here, and a station for the carrier in the next call. Both
    // ids exist, so it is the class of the object that gets refused.
    EXPECT_EQ(sa("SA_ClearObjectFromHangar", {ship->id, ship->id}), 0) << "the station must be one";
    EXPECT_EQ(sa("SA_ClearObjectFromCarrier", {ship->id, station->id}), 0) << "the carrier must be a ship";
    // The checks come before anything is stored, so none of the refused commands has left a course
    // behind.
    EXPECT_EQ(SA_ShipData(ship)->courseType, CourseNone);
}

TEST_F(SALibraryTest, ASecondCommandAnswersTheFirstWaiterThree)
{
    SAObject* ship = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_MovePos", {ship->id, 0, 0, 0, 100}, 1), std::nullopt);
    EXPECT_EQ(sa("SA_MovePos", {ship->id, 5, 5, 5, 100}, 2), std::nullopt);
    // The displaced script gets 3, the same value that a lost target gives, so a script cannot
    // tell the two apart by the answer alone.
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{1, 3}}));
    EXPECT_NE(ship->waitSlot, 0) << "the second caller waits";
    // The stop answers its own caller with 0 straight away. Its second argument goes to the script
    // that waits under handle 2.
    EXPECT_EQ(sa("SA_StopObject", {ship->id, 1}, 3), 0);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{2, 1}}));
}

TEST_F(SALibraryTest, StopObjectAnswersThePendingWaiterWithItsValue)
{
    SAObject* ship = make(SAC_SHIP, 1);
    EXPECT_EQ(sa("SA_MovePos", {ship->id, 0, 0, 0, 100}, 1), std::nullopt);
    EXPECT_EQ(sa("SA_StopObject", {ship->id, 7}, 2), 0);
    EXPECT_EQ(SA_ShipData(ship)->courseType, CourseNone);
    // The slot is free as soon as the stop returns, though the reply itself is only handed over by
    // the next frame().
    EXPECT_EQ(ship->waitSlot, 0);
    EXPECT_EQ(frame(), (std::vector<WorldReply> {{1, 7}}));
    // With no waiter left the value 7 goes nowhere, and no reply is made up for it.
    EXPECT_EQ(sa("SA_StopObject", {ship->id, 7}, 3), 0) << "nothing pending";
    EXPECT_TRUE(frame().empty());
}

TEST_F(SALibraryTest, SetPlayerLandNeedsThePlayersShip)
{
    SAObject* station = make(SAC_STATION);
    // No player's ship is set yet, and the call still answers 0, so the answer says nothing about
    // whether a landing began.
    EXPECT_EQ(sa("SA_SetPlayerLand", {station->id}), 0);
    SAObject* player = make(SAC_SHIP, 1);
    gObjectBase->playerShip = player;
    setGameTime(100);
    EXPECT_EQ(sa("SA_SetPlayerLand", {station->id}), 0);
    EXPECT_EQ(SA_ShipData(player)->courseType, CoursePlayerLand);
    EXPECT_EQ(SA_ShipData(player)->target, station);
    // The evaluation is put 60000 after the current time: 100 + 60000 = 60100.
    EXPECT_EQ(SA_ShipData(player)->nextEvalTime, 60100);
    EXPECT_EQ(player->waitSlot, 0) << "no wait";
    // Id 0 is a valid argument that ends the landing and drops the target. It does not count as an
    // unknown object, as the check for the script error shows.
    EXPECT_EQ(sa("SA_SetPlayerLand", {0}), 0);
    EXPECT_EQ(SA_ShipData(player)->courseType, CourseNone);
    EXPECT_EQ(SA_ShipData(player)->target, nullptr);
    EXPECT_FALSE(scriptError());
}

TEST_F(SALibraryTest, GetSceneAnswersTheSlotScenesFromOneToNine)
{
    B3DScene* sector = B3D_SceneAlloc();
    B3DScene* comp2 = B3D_SceneAlloc();
    // Zeroed, so that the slots not filled below hold no scene and answer 0.
    SceneSlots slots = {};
    slots.scenes[SCENE_SECTOR] = sector;
    slots.scenes[SCENE_COMP2] = comp2;
    gSceneSlots = &slots;
    struct Case {
        int32_t n;
        int32_t id;
    };
    // Slots 1 and 8 hold the two scenes. 2 and 9 are valid but empty, while 0 and 10 lie outside
    // the range; a script gets 0 in both situations.
    const Case cases[] = {{0, 0}, {1, sector->id}, {2, 0}, {8, comp2->id}, {9, 0}, {10, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(sa("SA_GetScene", {c.n}), c.id) << c.n;
    // The global points at a local variable, so it has to be cleared before the test returns.
    gSceneSlots = nullptr;
    B3D_SceneFree(sector);
    B3D_SceneFree(comp2);
}

TEST_F(SALibraryTest, SetGalaxyPlaysACutInTheGalaxySceneAndCutZeroEndsIt)
{
    // The cut number becomes a file name of five digits, so cut 3 is read from this file.
    folder_.write("cut/00003.bod",
        "VER:2;\nP 0; B -1; { 0; 0;0;0; 0;0;0; 1000; 1; } { 0; 65536;0;0; 0;0;0; 0; -1; }\n"
        "P 1; B 5; { 0; 0;0;0; 0;0;0; 0; -1; }\n");
    B3DScene* galaxy = B3D_SceneAlloc();
    B3DInstance* camera = B3D_CameraAlloc();
    // The take is expected to use this camera, which it can only find through the scene, as the
    // script passes nothing but the cut number.
    B3D_CameraAddToScene(camera, galaxy);
    SceneSlots slots = {};
    slots.scenes[SCENE_GALAXY] = galaxy;
    gSceneSlots = &slots;

    EXPECT_EQ(sa("SA_SetGalaxy", {3}), 1);
    ASSERT_NE(slots.take, nullptr);
    EXPECT_EQ(slots.take->scene, galaxy);
    EXPECT_EQ(slots.take->camera, camera);
    // The id is kept instead of the pointer, because the take is freed by the next call and must
    // not be touched after that.
    const int32_t first = slots.take->id;
    EXPECT_EQ(sa("SA_SetGalaxy", {0}), 0);
    EXPECT_EQ(slots.take, nullptr);
    EXPECT_EQ(J3D_FindTake(first), nullptr) << "cut 0 frees the take that plays";

    EXPECT_EQ(sa("SA_SetGalaxy", {3}), 1);
    J3DTake* second = slots.take;
    ASSERT_NE(second, nullptr);
    // Only the low 16 bits are used, so 0x10000 acts as cut 0 and ends the take that plays.
    EXPECT_EQ(sa("SA_SetGalaxy", {0x10000}), 0) << "a cut whose low 16 bits are 0";
    EXPECT_EQ(slots.take, nullptr);
    // A cut without a file is answered with 0 but is no script error.
    EXPECT_EQ(sa("SA_SetGalaxy", {77}), 0) << "no file for cut 77";
    EXPECT_FALSE(scriptError());

    gSceneSlots = nullptr;
    // Takes refer to the scene and its camera, so they are freed before the scene.
    J3D_FreeAllTakes();
    B3D_SceneFree(galaxy);
    J3D_FreeAllCuts();
}

TEST_F(SALibraryTest, TypeGettersAnswerTheirFieldsAndZeroOutsideTheTables)
{
    const SATypeRecord* fighter = SA_TypeRecord(SAC_SHIP, 1);
    // The number of ship types, which makes ships - 1 the last valid subtype and ships the first
    // one outside.
    const uint16_t ships = SA_TypeTables().counts[SAC_SHIP];
    struct Case {
        const char* name;
        std::vector<int32_t> args;
        int32_t answer;
    };
    // Class and subtype are again cut to 16 bits, so 0x10007 and 0x10001 find the fighter. Outside
    // the tables the answer is 0, also for a negative subtype. A class whose records have no such
    // value gives 0 as well, so 0 does not prove that a type is missing. Speed and acceleration
    // come from the part of the record that belongs to the class, as the ship and the missile
    // show.
    const Case cases[] = {
        {"SA_GetTypeBody", {SAC_SHIP, 1}, fighter->body},
        {"SA_GetTypeBody", {SAC_SHIP, ships - 1}, SA_TypeRecord(SAC_SHIP, ships - 1)->body},
        {"SA_GetTypeBody", {SAC_SHIP, ships}, 0},
        {"SA_GetTypeBody", {SAC_SHIP, -1}, 0},
        {"SA_GetTypeBody", {SAC_SECTOR, 0}, 0},
        {"SA_GetTypeCompBody", {SAC_SHIP, 1}, fighter->body},
        {"SA_GetTypeCompBody", {21, 0}, 0},
        {"SA_GetTypeTextID", {SAC_SHIP, 1}, fighter->textId},
        {"SA_GetTypeStepX", {SAC_SHIP, 1}, fighter->yawStep},
        {"SA_GetTypeStepY", {SAC_SHIP, 1}, fighter->pitchStep},
        {"SA_GetTypeStepZ", {0x10007, 0x10001}, fighter->rollStep},
        {"SA_GetTypeGSubType", {SAC_SHIP, 1}, 4},
        {"SA_GetTypeGSubType", {SAC_GATE, 0}, -1},
        {"SA_GetTypeMaxSpeed", {SAC_SHIP, 1}, fighter->ship.maxSpeed},
        {"SA_GetTypeMaxSpeed", {SAC_STATION, 0}, 0},
        {"SA_GetTypeMaxSpeed", {SAC_CAMERA, 0}, 120000},
        {"SA_GetTypeAcceleration", {SAC_SHIP, 1}, fighter->ship.acceleration},
        {"SA_GetTypeAcceleration", {SAC_MISSILE, 0}, SA_TypeRecord(SAC_MISSILE, 0)->missile.acceleration},
        {"SA_GetTypeAcceleration", {SAC_SHOT, 0}, 0},
        {"SA_GetMaxShipTypeLasers", {0}, 6},
        {"SA_GetShipTypeCockpitBody", {0}, kCockpitBody},
        {"SA_GetShipTypeDockBaySize", {0}, 16},
        {"SA_GetShipTypeDockBaySize", {ships}, 0},
        {"SA_GetLaserTypeEnergyMax", {0}, 1000},
        {"SA_GetShieldTypeEnergyMax", {1}, 125000},
        {"SA_GetShieldTypeEnergyMax", {-1}, 0},
        {"SA_GetTypeRelValue", {SAC_STATION, 0}, 10000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sa(c.name, c.args), c.answer) << c.name << " " << c.args[0];
    EXPECT_FALSE(scriptError());
}

TEST_F(SALibraryTest, QueriesReadTheObjectAndItsInstance)
{
    SAObject* ship = make(SAC_SHIP, 1);
    B3D_InstSetPos(ship->inst, 10, 20, 30);
    // A turned ship, so that the direction getters are not checked against an unturned matrix.
    B3D_InstSetRot(ship->inst, 0x4000, 0, 0);
    ship->flags |= SAF_COLLIDED;
    ship->speed = 99;
    SAObject* laser = make(SAC_LASER);
    SAObject* camera = make(SAC_CAMERA);
    SA_CameraData(camera)->count = 4;
    SAObject* sector = makeSector();
    struct Case {
        const char* name;
        SAObject* object;
        int32_t answer;
    };
    // The direction is the third row of the rotation matrix, elements 6 to 8. Getters for ship
    // values also accept other classes: the laser has no course and no cut and answers 0 without
    // an error. A sector has no body and gives -1, and its text id does not come from the type
    // tables.
    const Case cases[] = {
        {"SA_GetPosX", ship, 10},
        {"SA_GetPosY", ship, 20},
        {"SA_GetPosZ", ship, 30},
        {"SA_GetDirX", ship, ship->inst->rotation[6]},
        {"SA_GetDirZ", ship, ship->inst->rotation[8]},
        {"SA_CollisionObject", ship, 1},
        {"SA_CollisionObject", laser, 0},
        {"SA_GetSpeed", ship, 99},
        {"SA_GetCount", laser, 0},
        {"SA_GetCount", camera, 4},
        {"SA_GetCount", ship, 1},
        {"SA_GetObjectTextID", sector, kSectorTextId},
        {"SA_GetObjectTextID", ship, SA_TypeRecord(SAC_SHIP, 1)->textId},
        {"SA_GetBody", sector, -1},
        {"SA_GetCourseType", laser, 0},
        {"SA_GetCollisionObjects", ship, 0},
        {"SA_GetDestination", ship, 0},
        {"SA_GetCutID", laser, 0},
        {"SA_GetInst3D", ship, ship->inst->id},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sa(c.name, {c.object->id}), c.answer) << c.name;
    EXPECT_FALSE(scriptError());
}

TEST_F(SALibraryTest, CollisionObjectsComeAsAnArrayWithTheHoles)
{
    SAObject* ship = make(SAC_SHIP, 1);
    SAObject* other = make(SAC_SHIP, 1);
    SAShipData* data = SA_ShipData(ship);
    // Two entries are counted but only the second is filled, so the first is the hole.
    data->threatCount = 2;
    data->threats[1] = other;
    const int32_t array = sa("SA_GetCollisionObjects", {ship->id}).value();
    // A ship without threats answers 0 instead of an empty array, so a script has to test for 0
    // before it reads.
    ASSERT_NE(array, 0);
    EXPECT_EQ(SE_ArraySize(array), 2);
    // The hole is kept as 0 and the entries after it do not move up, so array positions match
    // those in threats.
    EXPECT_EQ(SE_ArrayRead(array, 0), 0);
    EXPECT_EQ(SE_ArrayRead(array, 1), other->id);
    // The array belongs to the caller, who has to free it.
    SE_ArrayFree(array);
}

TEST_F(SALibraryTest, MovesIntoContainersAnswerAndRefuse)
{
    // The body gets a single laser mount, which the first laser takes up.
    makeBody(kFighterBody, 1);
    SAObject* ship = make(SAC_SHIP, 1);
    SAObject* laser = make(SAC_LASER);
    SAObject* second = make(SAC_LASER);
    EXPECT_EQ(sa("SA_MoveLaserIntoContainer", {laser->id, ship->id, 1}), 1);
    EXPECT_EQ(sa("SA_GetLaserPosition", {laser->id}), 1);
    // A full mount is an ordinary outcome that a script can test for, so it answers 0 without the
    // script error.
    EXPECT_EQ(sa("SA_MoveLaserIntoContainer", {second->id, ship->id, -2}), 0) << "the one mount is full";
    EXPECT_FALSE(scriptError());
    EXPECT_EQ(sa("SA_GetLaserPosition", {second->id}), -2) << "the mount is stored all the same";
    // The laser already sits in the ship. Accepting the move would make each the container of the
    // other, and a walk up or down the containers would never end.
    EXPECT_EQ(sa("SA_MoveObjectIntoContainer", {ship->id, laser->id}), 0) << "into its own contents";
    EXPECT_TRUE(scriptError());
    EXPECT_EQ(sa("SA_MoveObjectIntoContainer", {ship->id, 999}), 0);
    EXPECT_TRUE(scriptError());
}

TEST_F(SALibraryTest, SearchesInContainersStartAfterAnObjectOfThatContainer)
{
    SAObject* station = make(SAC_STATION);
    SAObject* a = make(SAC_SHIP, 1);
    SAObject* b = make(SAC_SHIP, 0);
    SAObject* c = make(SAC_SHIP, 1);
    for (SAObject* object : {a, b, c})
        SA_MoveObjectIntoContainer(object, station);
    EXPECT_EQ(sa("SA_FindObjectTypeInContainer", {station->id, SAC_SHIP}), a->id);
    EXPECT_EQ(sa("SA_FindObjectTypeInContainer", {station->id, SAC_SHIP, a->id}), b->id);
    EXPECT_EQ(sa("SA_FindObjectTypeInContainer", {station->id, SAC_SHIP, c->id}), 0);
    // The station is not among its own contents, so the search begins at the start, just as it
    // does with no object given.
    EXPECT_EQ(sa("SA_FindObjectTypeInContainer", {station->id, SAC_SHIP, station->id}), a->id);
    // b lies between the two but has subtype 0, so the search passes over it.
    EXPECT_EQ(sa("SA_FindObjectSubTypeInContainer", {station->id, SAC_SHIP, 1, a->id}), c->id);
    EXPECT_EQ(sa("SA_FindObjectSubTypeInContainer", {station->id, SAC_SHIP, 0}), b->id);
    // A laser holds nothing to search, which gives 0 and no error.
    EXPECT_EQ(sa("SA_FindObjectTypeInContainer", {make(SAC_LASER)->id, SAC_SHIP}), 0);
    EXPECT_FALSE(scriptError());
}

TEST_F(SALibraryTest, BaseValuesAndFlags)
{
    gObjectBase->lasersFired = 3;
    gObjectBase->totalDistance = 8;
    EXPECT_EQ(sa("SA_GetLaserFired"), 3);
    EXPECT_EQ(sa("SA_GetTotalDistance"), 8);
    EXPECT_EQ(sa("SA_SetPlayerBoost", {1}), 0);
    EXPECT_EQ(gObjectBase->baseFlags, SABF_BOOST);
    EXPECT_EQ(sa("SA_SetPlayerBoost", {0}), 0);
    EXPECT_EQ(gObjectBase->baseFlags, 0u);
    SAObject* ship = make(SAC_SHIP, 1);
    // The answer is the new set of flags. The value uses the highest and the lowest bit to show
    // that all 32 bits pass through, although script numbers are signed.
    EXPECT_EQ(
        sa("SA_SetFlags", {ship->id, static_cast<int32_t>(0x80000001)}), static_cast<int32_t>(0x80000001));
    EXPECT_EQ(sa("SA_GetFlags", {ship->id}), static_cast<int32_t>(0x80000001));
    struct Case {
        std::vector<int32_t> args;
        bool moved;
    };
    // A missing argument switches the flag on, 0 switches it off and 1 on. The value 2 leaves it
    // alone, which is why it is tried once with the flag set and once with it cleared. The order
    // of the cases matters, as each starts from the state the last one left.
    const Case cases[] = {{{ship->id}, true}, {{ship->id, 0}, false}, {{ship->id, 1}, true},
        {{ship->id, 2}, true}, {{ship->id, 0}, false}, {{ship->id, 2}, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(sa("SA_ForceMove", c.args), 0);
        EXPECT_EQ((ship->flags & SAF_MOVEDEXTERN) != 0, c.moved);
    }
    // Any number is stored as it is; -17 belongs to no object and is still read back.
    EXPECT_EQ(sa("SA_SetEventObject", {ship->id, -17}), 0);
    EXPECT_EQ(sa("SA_GetEventObject", {ship->id}), -17);
    EXPECT_EQ(sa("SA_SetDesiredSpeed", {ship->id, 400}), 1);
    EXPECT_EQ(ship->desiredSpeed, 400);
    EXPECT_EQ(sa("SA_SetSpeed", {ship->id, 300}), 1);
    EXPECT_EQ(sa("SA_SetSpeed", {4711, 300}), 0);
    EXPECT_TRUE(scriptError());
}

TEST_F(SALibraryTest, OpenHangarDoorsActsOnContainersOnly)
{
    // 5000 before the clock wraps round, so that the door time below has to cross the wrap.
    setGameTime(kClockCircleMs - 5000);
    SAObject* station = make(SAC_STATION);
    SAObject* fighter = make(SAC_SHIP, 1);
    const int32_t before = SA_ShipData(fighter)->bay.createTime;
    EXPECT_EQ(sa("SA_OpenHangarDoors", {station->id}), 0);
    // The doors get a time 15000 ahead: 5000 are left to the wrap, and the remaining 10000 count
    // from zero.
    EXPECT_EQ(SA_StationData(station)->bay.createTime, 10000);
    EXPECT_EQ(sa("SA_OpenHangarDoors", {fighter->id}), 0);
    // The fighter is refused silently, with the same answer 0; only the unchanged time shows it.
    EXPECT_EQ(SA_ShipData(fighter)->bay.createTime, before);
}

TEST_F(SALibraryTest, SetRelativePosPlacesInTheReferencesFrameWithoutScaling)
{
    SAObject* ref = make(SAC_STATION);
    SAObject* object = make(SAC_SHIP, 1);
    // The reference is moved, turned and given a size of ten units, so a mistake in any of the
    // three would change the result.
    B3D_InstSetPos(ref->inst, kFixedOne, 0, 0);
    B3D_InstSetRot(ref->inst, 0, 0x4000, 0);
    ref->inst->size = 10 * kFixedOne;
    Fixed rotation[9];
    std::copy(std::begin(object->inst->rotation), std::end(object->inst->rotation), rotation);
    EXPECT_EQ(sa("SA_SetRelativePos", {object->id, ref->id, 0, 0, 2 * kFixedOne}), 0);
    const Fixed* forward = &ref->inst->rotation[6];
    // The offset is two units along the reference's own forward axis, hence twice that axis added
    // to its position. The size of 10 does not enter. The tolerance of 2 allows for rounding in
    // fixed point.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(object->inst->position[i], ref->inst->position[i] + 2 * forward[i], 2) << i;
    // Only the position is set; the object does not take over the turn of the reference.
    EXPECT_TRUE(std::equal(std::begin(rotation), std::end(rotation), object->inst->rotation));
    EXPECT_EQ(sa("SA_CheckDockingClose", {object->id, ref->id}), 0);
    EXPECT_FALSE(scriptError());
}

TEST_F(SALibraryTest, TheGridAndTheBayDoorIndicatorTakeTheScriptsValues)
{
    // The value is kept as given and not reduced to 0 or 1, so -1 comes back as -1.
    for (int32_t on : {1, 0, -1}) {
        EXPECT_EQ(sa("SA_SetGrid", {on}), 0);
        EXPECT_EQ(sa("SA_GetGrid"), on);
    }
    // The two contents are cut to 16 bits, while the count keeps its full width, which is why the
    // same number is passed for both.
    EXPECT_EQ(sa("SA_SetBayDoorContent", {0x12345, -1, 0x12345}), 0);
    EXPECT_EQ(gBayDoorContent[0], 0x2345) << "taken as 16 bits";
    EXPECT_EQ(gBayDoorContent[1], -1);
    EXPECT_EQ(gBayDoorCount, 0x12345);

    EXPECT_EQ(sa("SA_SetBayDoorStatus", {2}), 0);
    EXPECT_EQ(gBayDoorStatus, 2) << "without a player's ship only the status changes";
    SAObject* ship = make(SAC_SHIP, 1);
    gObjectBase->playerShip = ship;
    struct Case {
        int32_t value;
        bool unshielded;
    };
    // Any value other than 0 sets the flag on the player's ship, including -1. The zeros in
    // between show that it is cleared again each time.
    for (const Case& c : {Case {-1, true}, Case {0, false}, Case {1, true}, Case {0, false}}) {
        EXPECT_EQ(sa("SA_SetBayDoorStatus", {c.value}), 0);
        EXPECT_EQ(gBayDoorStatus, c.value);
        EXPECT_EQ((ship->flags & SAF_BAYDOOR) != 0, c.unshielded) << c.value;
    }
    EXPECT_FALSE(scriptError());
}
