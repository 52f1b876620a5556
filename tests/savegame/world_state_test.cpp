/*
 * Takes a small world along the save's path: SAV_CaptureWorld copies the globals and the object
 * tree into a SaveWorld, SAV_WriteWorld turns that into bytes, SAV_ParseWorld reads and validates
 * them, and SAV_ApplyWorld puts the result back into the globals. Tests that reload the object
 * tree free the live objects before applying, so what they find afterwards has come from the save.
 * Refusal tests change a captured SaveWorld or its bytes and expect the parse to fail. One fixture
 * builds the object tree, and a second adds the cockpit variables and the reset hook a load calls.
 */
#include "savegame/save_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialogs/services.h"
#include "savegame/hooks.h"
#include "savegame/save_stream.h"
#include "tests/world/world_fixture.h"
#include "world/services.h"

namespace {

std::vector<uint8_t> written(const SaveWorld& state)
{
    SaveWriter out;
    SAV_WriteWorld(out, state);
    return out.bytes();
}

// Leftover bytes count as a failure too, so a parse that stops early is caught as well as one that
// runs out of input.
bool parse(const std::vector<uint8_t>& bytes, SaveWorld* state)
{
    SaveReader in(bytes);
    return SAV_ParseWorld(in, state) && in.left() == 0;
}

std::vector<SAObject*> contents(SAObject* container)
{
    std::vector<SAObject*> out;
    for (ListNode* n = SYS_FirstNode(SA_Contents(container)); n; n = SYS_NextNode(n))
        out.push_back(SA_ObjectOf(n));
    return out;
}

// The galaxy base is opened after the base fixture is up and closed before it goes down, because
// fillWorld writes into gGalaxyBase. A failed ASSERT in SetUp makes googletest skip the test body
// but still run TearDown.
class WorldGroup : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        ASSERT_NE(GS_OpenGalaxyBase(), nullptr);
    }
    void TearDown() override
    {
        GS_CloseGalaxyBase();
        WorldTest::TearDown();
    }

    // A sector holding a station with a docked ship that has two threats, a missile after that ship,
    // and a stray laser at the top level.
    void fillWorld()
    {
        // The order of the moves matters: a later test expects the sector to list the station,
        // both foes and the missile in this sequence. The laser gets no container and is made
        // last, so it ends the captured object list, where tests reach it with objects.back() or
        // drop it with pop_back().
        sector_ = makeSector(0);
        station_ = make(SAC_STATION);
        ASSERT_EQ(SA_MoveObjectIntoContainer(station_, sector_), 1);
        ship_ = make(SAC_SHIP);
        ASSERT_EQ(SA_MoveObjectIntoContainer(ship_, station_), 1);
        foe1_ = make(SAC_SHIP);
        foe2_ = make(SAC_SHIP);
        SA_MoveObjectIntoContainer(foe1_, sector_);
        SA_MoveObjectIntoContainer(foe2_, sector_);
        // threatCount says how many slots of threats are in use. foe2_ is both a threat and the
        // target, which gives it the two references that the load test counts.
        SAShipData* data = SA_ShipData(ship_);
        data->threatCount = 2;
        data->threats[0] = foe1_;
        data->threats[1] = foe2_;
        data->target = foe2_;
        SA_ShipData(ship_)->courseType = CourseAttack;
        missile_ = make(SAC_MISSILE);
        SA_MoveObjectIntoContainer(missile_, sector_);
        SA_MissileData(missile_)->target = ship_;
        laser_ = make(SAC_LASER);
        SYS_FreeText(&ship_->name);
        ship_->name = SYS_CopyText("docked");
        gObjectBase->playerShip = foe1_;
        gObjectBase->lasersFired = 12;
        gGalaxyBase->sectors[3][4].gates = 5;
        gDustCount = 200;
    }

    SAObject* sector_ = nullptr;
    SAObject* station_ = nullptr;
    SAObject* ship_ = nullptr;
    SAObject* foe1_ = nullptr;
    SAObject* foe2_ = nullptr;
    SAObject* missile_ = nullptr;
    SAObject* laser_ = nullptr;
};

TEST_F(WorldGroup, WhatIsWrittenParsesToTheSameBytes)
{
    fillWorld();
    SaveWorld state;
    SAV_CaptureWorld(&state);
    const std::vector<uint8_t> bytes = written(state);
    SaveWorld parsed;
    ASSERT_TRUE(parse(bytes, &parsed));
    EXPECT_EQ(written(parsed), bytes);
    EXPECT_EQ(parsed.sectorWords[SSW_TOP_LEVEL], 2) << "the sector and the laser";
    // The docked ship's threats fill the first two of the five slots.
    const SaveObject* ship = nullptr;
    for (const SaveObject& o : parsed.objects)
        if (o.words[SOW_ID] == ship_->id)
            ship = &o;
    ASSERT_NE(ship, nullptr);
    // For a ship, extra[11] is the threat count and extra[12] to extra[16] are the threat slots,
    // which hold object ids; unused slots are written as 0.
    EXPECT_EQ(ship->extra[11], 2);
    EXPECT_EQ(std::vector<int32_t>(ship->extra.begin() + 12, ship->extra.begin() + 17),
        (std::vector<int32_t> {foe1_->id, foe2_->id, 0, 0, 0}));
    EXPECT_EQ(ship->name, "docked");
    EXPECT_FALSE(parsed.logo) << "no personal logo was chosen";
}

// A sector slot naming the stray laser, which the load frees, must not keep pointing at it.
TEST_F(WorldGroup, ASectorSlotHoldsOnlyASector)
{
    fillWorld();
    SaveWorld state;
    SAV_CaptureWorld(&state);
    // Slot 0 names an object that the load drops, slot 1 one that survives but is a station. Both
    // must end up null, so finding an object under the id is not enough: its class counts too.
    state.sectorWords[SSW_SECTORS] = laser_->id;
    state.sectorWords[SSW_SECTORS + 1] = station_->id;
    SaveWorld parsed;
    ASSERT_TRUE(parse(written(state), &parsed));
    // Taking inst away first keeps SA_FreeAllObjects from freeing the 3-D instances, which the
    // saved records still name by id.
    for (SAObject* o : {sector_, station_, ship_, foe1_, foe2_, missile_, laser_})
        o->inst = nullptr;
    SA_FreeAllObjects();
    ASSERT_TRUE(SAV_ApplyWorld(parsed));
    EXPECT_EQ(gObjectBase->sectors[0], nullptr);
    EXPECT_EQ(gObjectBase->sectors[1], nullptr);
    SA_FreeAllObjects();
}

TEST_F(WorldGroup, ThePersonalLogoIsSavedAndComesBack)
{
    gLogoPicture.assign(kSaveLogoBytes, 0);
    gLogoPicture[5] = 9;
    SaveWorld state;
    SAV_CaptureWorld(&state);
    ASSERT_TRUE(state.logo);
    gLogoPicture.clear();
    SaveWorld parsed;
    ASSERT_TRUE(parse(written(state), &parsed));
    ASSERT_TRUE(SAV_ApplyWorld(parsed));
    ASSERT_EQ(gLogoPicture.size(), kSaveLogoBytes);
    EXPECT_EQ(gLogoPicture[5], 9);
    // The first load left a picture in gLogoPicture, so this second one has to clear it.
    parsed.logo = false;
    ASSERT_TRUE(SAV_ApplyWorld(parsed));
    EXPECT_TRUE(gLogoPicture.empty()) << "a save without a logo leaves none";
}

TEST_F(WorldGroup, ALoadedWorldIsTheSavedOneWithoutTheStrayLaser)
{
    fillWorld();
    SaveWorld state;
    SAV_CaptureWorld(&state);
    const int32_t sectorId = sector_->id, stationId = station_->id, shipId = ship_->id, laserId = laser_->id;
    const int32_t foe1Id = foe1_->id, foe2Id = foe2_->id, missileId = missile_->id;
    SaveWorld parsed;
    ASSERT_TRUE(parse(written(state), &parsed));
    // The instances stay, as the 3-D group read before would have made them again.
    for (SAObject* o : {sector_, station_, ship_, foe1_, foe2_, missile_, laser_})
        o->inst = nullptr;
    SA_FreeAllObjects();
    gGalaxyBase->sectors[3][4].gates = 0;
    gDustCount = 0;
    ASSERT_TRUE(SAV_ApplyWorld(parsed));

    SAObject* sector = SA_FindObject(sectorId);
    SAObject* station = SA_FindObject(stationId);
    SAObject* ship = SA_FindObject(shipId);
    ASSERT_TRUE(sector && station && ship);
    EXPECT_EQ(ship->container, station) << "a docked ship comes back in its station";
    EXPECT_EQ(contents(station), (std::vector<SAObject*> {ship}));
    EXPECT_EQ(contents(sector),
        (std::vector<SAObject*> {
            station, SA_FindObject(foe1Id), SA_FindObject(foe2Id), SA_FindObject(missileId)}));
    EXPECT_EQ(SA_FindObject(laserId), nullptr) << "the stray laser is gone";
    EXPECT_EQ(gObjectBase->sectors[0], sector);
    EXPECT_EQ(gObjectBase->playerShip, SA_FindObject(foe1Id));
    EXPECT_EQ(SA_ShipData(ship)->threatCount, 2);
    EXPECT_EQ(SA_ShipData(ship)->threats[1].object, SA_FindObject(foe2Id));
    EXPECT_EQ(SA_ShipData(ship)->target.object, SA_FindObject(foe2Id));
    EXPECT_EQ(SA_FindObject(foe2Id)->referenceCount, 2) << "the references are counted";
    EXPECT_EQ(SA_MissileData(SA_FindObject(missileId))->target.object, ship);
    EXPECT_STREQ(ship->name, "docked");
    EXPECT_EQ(gObjectBase->lasersFired, 12);
    EXPECT_EQ(gGalaxyBase->sectors[3][4].gates, 5u);
    EXPECT_EQ(gDustCount, 200);

    // A second capture must equal the first once the laser is taken out: its record is last, and
    // the top-level count falls from 2 to 1 with the sector alone left. This also covers fields
    // not checked one by one above.
    SaveWorld again;
    SAV_CaptureWorld(&again);
    state.objects.pop_back(); // the laser, the last top-level tree
    state.sectorWords[SSW_TOP_LEVEL] = 1;
    const std::vector<uint8_t> a = written(again), b = written(state);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(a[k], b[k]) << "offset " << k;
}

TEST_F(WorldGroup, EveryTruncationFails)
{
    fillWorld();
    SaveWorld state;
    SAV_CaptureWorld(&state);
    const std::vector<uint8_t> bytes = written(state);
    // Every length is tried within about 600 bytes of either end, and every seventh in between:
    // after 599 comes 600, then 607 in a long save. The full length is left out because it is the
    // one that parses.
    for (size_t size = 0; size < bytes.size(); size += (size < 600 || size + 600 > bytes.size()) ? 1 : 7) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(size));
        SaveWorld parsed;
        EXPECT_FALSE(parse(cut, &parsed)) << size;
    }
}

TEST_F(WorldGroup, FaultsAreRefused)
{
    fillWorld();
    SaveWorld good;
    SAV_CaptureWorld(&good);
    struct Case {
        const char* what;
        void (*change)(SaveWorld*);
        bool ok;
    };
    // Finds the named ship: the class is bits 16 to 23 of the type word, and fillWorld gives the
    // docked ship its name. Falls back to the first object.
    auto ship = [](SaveWorld* s) -> SaveObject& {
        for (SaveObject& o : s->objects)
            if (((o.words[SOW_TYPE] >> 16) & 0xff) == SAC_SHIP && !o.name.empty())
                return o;
        return s->objects[0];
    };
    // The cases store plain function pointers, and a lambda converts to one only when it captures
    // nothing. A static local can be used without a capture, so they reach the helper through this
    // copy.
    static decltype(ship) shipOf = ship;
    // objects[0] is the sector and objects[1] the station inside it, so naming the station as the
    // sector's container closes a loop. A container id that matches nothing is accepted, unlike a
    // repeated object id. Counts are tried on both sides of their limits: 5 and 6 threats, 512 and
    // 513 dust particles.
    const Case cases[] = {
        {"as saved", [](SaveWorld*) {}, true},
        {"five threats", [](SaveWorld* s) { shipOf(s).extra[11] = 5; }, true},
        {"six threats", [](SaveWorld* s) { shipOf(s).extra[11] = 6; }, false},
        {"a negative threat count", [](SaveWorld* s) { shipOf(s).extra[11] = -1; }, false},
        {"class 20",
            [](SaveWorld* s) {
                // The class goes into the upper half of the type word: 20 << 16 is 0x140000, class
                // 20 with subtype 0. extra is replaced along with it, as the number of extra words
                // depends on the class.
                s->objects.back().words[SOW_TYPE] = 20 << 16;
                s->objects.back().extra = {0};
            },
            true},
        {"class 21",
            [](SaveWorld* s) {
                s->objects.back().words[SOW_TYPE] = 21 << 16;
                s->objects.back().extra = {};
            },
            false},
        {"a subtype past the type table",
            [](SaveWorld* s) { shipOf(s).words[SOW_TYPE] = SAC_SHIP << 16 | 0x7fff; }, false},
        {"two objects of one id",
            [](SaveWorld* s) { s->objects[1].words[SOW_ID] = s->objects[0].words[SOW_ID]; }, false},
        {"two objects of one instance",
            [](SaveWorld* s) {
                s->objects[0].words[SOW_INST] = 77;
                s->objects[1].words[SOW_INST] = 77;
            },
            false},
        {"two objects of two instances",
            [](SaveWorld* s) {
                s->objects[0].words[SOW_INST] = 77;
                s->objects[1].words[SOW_INST] = 78;
            },
            true},
        {"a container cycle",
            [](SaveWorld* s) { s->objects[0].words[SOW_CONTAINER] = s->objects[1].words[SOW_ID]; }, false},
        {"a container that names nothing", [](SaveWorld* s) { s->objects[1].words[SOW_CONTAINER] = 999999; },
            true},
        {"512 dust particles", [](SaveWorld* s) { s->dustCount = 512; }, true},
        {"513 dust particles", [](SaveWorld* s) { s->dustCount = 513; }, false},
        {"a negative dust count", [](SaveWorld* s) { s->dustCount = -1; }, false},
        {"a logo",
            [](SaveWorld* s) {
                s->logo = true;
                s->logoBytes.assign(kSaveLogoBytes, 7);
            },
            true},
    };
    for (const Case& c : cases) {
        SaveWorld state = good;
        c.change(&state);
        SaveWorld parsed;
        EXPECT_EQ(parse(written(state), &parsed), c.ok) << c.what;
    }
    // The object tree varies in length while the parts behind the flag do not, so the flag is
    // counted back from the end: those parts add up to 8772 bytes and the flag is the byte before
    // them. This holds for a save without a logo, where no picture bytes follow the flag.
    std::vector<uint8_t> bytes = written(good);
    // The logo flag is the byte after the object tree's closing tag.
    const size_t flag
        = bytes.size() - (4 + 4 + 4 + 4 + 4 + 4 + 4 + 4 + 512 * 16 + 4 + 4 + 244 + 4 + 24 * 12 + 4) - 1;
    // The first letter of the four-byte closing tag must lie four bytes before the flag. If the
    // layout changes, the test stops here and does not alter some other byte.
    ASSERT_EQ(bytes[flag - 4], 'L');
    bytes[flag] = 2;
    SaveWorld parsed;
    EXPECT_FALSE(parse(bytes, &parsed)) << "a logo flag of 2";
}

// The cockpit state as a flight start leaves it, without the flight layer: what a load's reset gives.
void reset_cockpit()
{
    gCockpitCamera = nullptr;
    std::fill(std::begin(gCockpitLights), std::end(gCockpitLights), nullptr);
    for (HUDElement& e : gHUDElements)
        e = {};
    gTarget = nullptr;
    gLockState = 0;
    gCockpitSlideState = 0;
    gCockpitSlidePos = 0;
    gMessageState = gMessageStart = gMessageDuration = gNavMapState = gNavMapStart = 0;
    gBayDoorContent[0] = gBayDoorContent[1] = 0;
    gMissileType = -1;
    gAlertAnnounced = 0;
    gAlertLevel = 0;
    gLookAngleA = gLookTargetB = 0;
    std::fill(std::begin(gLookRotation), std::end(gLookRotation), 0);
    gCamDisplayTime = 0;
    gScannerRange = 10000000;
}

int gResets = 0;

// Adds the cockpit globals and a reset hook that counts its calls in gResets. TearDown removes the
// hook and clears the cockpit pointers while the world is still up, so neither outlives the test.
class CockpitGroup : public WorldGroup {
protected:
    void SetUp() override
    {
        WorldGroup::SetUp();
        reset_cockpit();
        gResets = 0;
        gSaveGameHooks.resetFlightState = [] {
            ++gResets;
            reset_cockpit();
        };
    }
    void TearDown() override
    {
        gSaveGameHooks.resetFlightState = nullptr;
        reset_cockpit();
        WorldGroup::TearDown();
    }

    // A cockpit in the middle of a flight: a camera, two lights, two shown elements, a target, a lock
    // being made, the body sliding, a message being shown and the look turned.
    void fillCockpit()
    {
        camera_ = B3D_CameraAlloc();
        light_ = B3D_LightAlloc();
        element_ = B3D_InstAlloc();
        ASSERT_TRUE(camera_ && light_ && element_);
        gCockpitCamera = camera_;
        gCockpitLights[0] = light_;
        gHUDElements[HUD_MESSAGE1] = {1, element_, 258};
        gHUDElements[HUD_GRID] = {0, nullptr, -1};
        target_ = make(SAC_SHIP);
        gTarget = target_;
        gLockState = 2;
        gLockDeadline = 4321;
        gCockpitSlideState = 3;
        gCockpitSlidePos = 640;
        gMessageState = 2;
        gMessageStart = 100;
        gMessageDuration = 20000;
        gNavMapState = 1;
        gNavMapStart = 150;
        gBayDoorContent[0] = -2;
        gBayDoorContent[1] = 300;
        gMissileType = 4;
        gAlertAnnounced = 2;
        gAlertLevel = 1;
        gLookAngleA = -0x4000;
        gLookTargetB = 0x2000;
        gLookRotation[0] = gLookRotation[4] = gLookRotation[8] = 0x10000;
        // Element 5 is row 1, column 2 of the 3 by 3 matrix, counted from 0. Stored column by
        // column, its -7 would land at index 7, so this value shows the order.
        gLookRotation[5] = -7;
        gCamDisplayTime = 90;
    }
    // The globals are cleared before the instances they point at are freed. Tests that call
    // fillCockpit end with this, since the fixture's own TearDown resets the globals without
    // freeing the instances.
    void freeCockpit()
    {
        reset_cockpit();
        for (B3DInstance* i : {camera_, light_, element_})
            B3D_InstFree(i);
    }

    B3DInstance* camera_ = nullptr;
    B3DInstance* light_ = nullptr;
    B3DInstance* element_ = nullptr;
    SAObject* target_ = nullptr;
};

TEST_F(CockpitGroup, TheRecordHoldsTheCockpitWordsAtTheirPlaces)
{
    fillCockpit();
    SaveWorld state;
    SAV_CaptureWorld(&state);
    const int32_t* w = state.instruments;
    EXPECT_EQ(w[INW_LOCK_STATE], 2);
    EXPECT_EQ(w[INW_LOCK_DEADLINE], 4321);
    EXPECT_EQ(w[INW_TARGET], target_->id);
    EXPECT_EQ(w[INW_CAMERA], camera_->id);
    EXPECT_EQ(w[INW_LIGHTS], light_->id);
    EXPECT_EQ(w[INW_LIGHTS + 1], 0);
    EXPECT_EQ(w[INW_SLIDE_STATE], 3);
    EXPECT_EQ(w[INW_SLIDE_POS], 640);
    // Two 16-bit values share the word: -2 is 0xfffe in the upper half and 300 is 0x012c in the
    // lower, giving 0xfffe012c.
    EXPECT_EQ(w[INW_BAY_DOOR_CONTENT], static_cast<int32_t>(0xfffe012cu)) << "the first value high";
    EXPECT_EQ(w[INW_LOOK_ROTATION + 5], -7) << "row by row";
    EXPECT_EQ(w[INW_LOCK_AUX], 0) << "a word without a variable";
    EXPECT_EQ(w[INW_MESSAGE_STATE], 2);
    EXPECT_EQ(state.hud[HUD_MESSAGE1][SHW_SHOWN], 1);
    EXPECT_EQ(state.hud[HUD_MESSAGE1][SHW_INSTANCE], element_->id);
    EXPECT_EQ(state.hud[HUD_MESSAGE1][SHW_BODY], 258);
    EXPECT_EQ(state.hud[HUD_GRID][SHW_BODY], -1);
    // Offsets in the written group: the record follows "INS " right after the dust group.
    const std::vector<uint8_t> bytes = written(state);
    // Counted from the end, 244 + 4 + 288 + 4 = 540 bytes: the record itself, then 24 HUD entries
    // of three words with four bytes before and after them. The tag check confirms the offset
    // before single bytes are read.
    const size_t record = bytes.size() - (244 + 4 + 24 * 12 + 4);
    ASSERT_EQ(
        std::string(bytes.begin() + static_cast<long>(record) - 4, bytes.begin() + static_cast<long>(record)),
        "INS ");
    // Words are written high byte first, so a small value shows in the last of its four bytes. 640
    // is 0x0280: its 2 is the third byte and 0x80 the last.
    EXPECT_EQ(bytes[record + 20 + 3], 2) << "the lock state at offset 20";
    EXPECT_EQ(bytes[record + 200 + 2], 640 >> 8) << "the slide position at offset 200";
    freeCockpit();
}

TEST_F(CockpitGroup, ALoadGivesTheSavedCockpitWithItsPhasesRestartedNow)
{
    fillCockpit();
    SaveWorld state;
    SAV_CaptureWorld(&state);
    SaveWorld parsed;
    ASSERT_TRUE(parse(written(state), &parsed));
    reset_cockpit();
    // The save has no place for the scanner range. With 5 put in here after the reset, 10000000
    // can return only through the hook that SAV_ApplyWorld calls.
    gScannerRange = 5;
    setGameTime(77000);
    // The instances stay, as the 3-D group read before would have made them again.
    target_->inst = nullptr;
    SA_FreeAllObjects();
    ASSERT_TRUE(SAV_ApplyWorld(parsed));
    EXPECT_EQ(gResets, 1) << "the flight-start values come first";
    EXPECT_EQ(gScannerRange, 10000000) << "a word the save does not carry has its flight-start value";
    EXPECT_EQ(gCockpitCamera, camera_);
    EXPECT_EQ(gCockpitLights[0], light_);
    EXPECT_EQ(gCockpitLights[1], nullptr);
    EXPECT_EQ(gHUDElements[HUD_MESSAGE1].instance, element_);
    EXPECT_EQ(gHUDElements[HUD_MESSAGE1].shown, 1);
    EXPECT_EQ(gHUDElements[HUD_MESSAGE1].body, 258);
    EXPECT_EQ(gHUDElements[HUD_GRID].body, -1);
    EXPECT_EQ(gTarget, SA_LookupObject(state.instruments[INW_TARGET]));
    // Needed beside the line above, which would also pass if both sides were null.
    EXPECT_NE(gTarget, nullptr);
    EXPECT_EQ(gLockState, 2);
    EXPECT_EQ(gLockDeadline, 4321);
    EXPECT_EQ(gCockpitSlideState, 3);
    EXPECT_EQ(gCockpitSlidePos, 640);
    EXPECT_EQ(gBayDoorContent[0], -2);
    EXPECT_EQ(gBayDoorContent[1], 300) << "both halves come back whole";
    EXPECT_EQ(gMissileType, 4);
    EXPECT_EQ(gAlertAnnounced, 2);
    EXPECT_EQ(gAlertLevel, 1);
    EXPECT_EQ(gLookAngleA, -0x4000);
    EXPECT_EQ(gLookTargetB, 0x2000);
    EXPECT_EQ(gLookRotation[5], -7);
    EXPECT_EQ(gMessageState, 2);
    EXPECT_EQ(gMessageDuration, 20000);
    EXPECT_EQ(gMessageStart, 77000) << "the message's phase starts again at the load";
    EXPECT_EQ(gCamDisplayTime, 77000) << "and so does the camera display's";
    // Unlike the two times above, this one is taken from the save unchanged.
    EXPECT_EQ(gNavMapStart, 150);
    // Ids that name nothing give no references.
    parsed.instruments[INW_CAMERA] = 999999;
    parsed.instruments[INW_TARGET] = 999999;
    parsed.hud[HUD_MESSAGE1][SHW_INSTANCE] = 999999;
    SA_FreeAllObjects();
    ASSERT_TRUE(SAV_ApplyWorld(parsed));
    EXPECT_EQ(gCockpitCamera, nullptr);
    EXPECT_EQ(gTarget, nullptr);
    EXPECT_EQ(gHUDElements[HUD_MESSAGE1].instance, nullptr);
    freeCockpit();
}

TEST_F(CockpitGroup, StatesOutsideTheirRangesAreRefused)
{
    SaveWorld good;
    SAV_CaptureWorld(&good);
    struct Case {
        int word; // an instrument word, or -1 - slot * 3 - HUD word
        int32_t value;
        bool ok;
    };
    // HUD words are coded as negative numbers so that one field serves both tables; the extra -1
    // keeps slot 0, word 0 apart from instrument word 0. Slot 2, word 1 gives -1 - 6 - 1 = -8, and
    // the loop turns it back: 7 / 3 = 2 and 7 % 3 = 1.
    const int shown = -1 - HUD_MESSAGE1 * 3 - SHW_SHOWN, body = -1 - HUD_MESSAGE1 * 3 - SHW_BODY;
    // Values are tried on the limits and one step past them. The missile type and the flight
    // switch must fit a signed 16-bit number, and the missile type may go no lower than -1. For
    // the message duration and the HUD body the cases fix only the lower limit.
    const Case cases[] = {
        {INW_LOCK_STATE, -1, false},
        {INW_LOCK_STATE, 0, true},
        {INW_LOCK_STATE, 4, true},
        {INW_LOCK_STATE, 5, false},
        {INW_SLIDE_STATE, -1, false},
        {INW_SLIDE_STATE, 5, true},
        {INW_SLIDE_STATE, 6, false},
        {INW_SLIDE_POS, -1, false},
        {INW_SLIDE_POS, 0, true},
        {INW_SLIDE_POS, 1000, true},
        {INW_SLIDE_POS, 1001, false},
        {INW_MESSAGE_STATE, -1, false},
        {INW_MESSAGE_STATE, 4, true},
        {INW_MESSAGE_STATE, 5, false},
        {INW_NAV_MAP_STATE, -1, false},
        {INW_NAV_MAP_STATE, 3, true},
        {INW_NAV_MAP_STATE, 4, false},
        {INW_ALERT_ANNOUNCED, -1, false},
        {INW_ALERT_ANNOUNCED, 2, true},
        {INW_ALERT_ANNOUNCED, 3, false},
        {INW_ALERT_PENDING, -1, false},
        {INW_ALERT_PENDING, 2, true},
        {INW_ALERT_PENDING, 3, false},
        {INW_MISSILE_TYPE, -2, false},
        {INW_MISSILE_TYPE, -1, true},
        {INW_MISSILE_TYPE, 0, true},
        {INW_MISSILE_TYPE, 32767, true},
        {INW_MISSILE_TYPE, 32768, false},
        {INW_FLIGHT_SWITCH, -32769, false},
        {INW_FLIGHT_SWITCH, -32768, true},
        {INW_FLIGHT_SWITCH, 32767, true},
        {INW_FLIGHT_SWITCH, 32768, false},
        {INW_MESSAGE_DURATION, -1, false},
        {INW_MESSAGE_DURATION, 0, true},
        {INW_MESSAGE_DURATION, 1, true},
        {shown, -1, false},
        {shown, 0, true},
        {shown, 1, true},
        {shown, 2, false},
        {body, -2, false},
        {body, -1, true},
        {body, 0, true},
    };
    for (const Case& c : cases) {
        SaveWorld state = good;
        if (c.word >= 0)
            state.instruments[c.word] = c.value;
        else
            state.hud[(-1 - c.word) / 3][(-1 - c.word) % 3] = c.value;
        SaveWorld parsed;
        EXPECT_EQ(parse(written(state), &parsed), c.ok) << "word " << c.word << " = " << c.value;
    }
}

} // namespace
