#include "savegame/save_game.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/services.h"
#include "location/services.h"
#include "platform/os/atomic_file.h"
#include "platform/os/os.h"
#include "savegame/save_slots.h"
#include "savegame/save_stream.h"
#include "sound/services.h"
#include "system/services.h"
#include "tests/world/world_fixture.h"
#include "tools/savedump/savedump.h"
#include "tools/scasm/assembler.h"
#include "world/services.h"

namespace {

// Every tag of a save file in its order; "INST" and "OBJE" stand twice.
const char* const kTags[] = {"KSA2", "SYSB", "PROB", "PDEL", "PDEW", "SFXA", "SFXB", "SFXC", "SFXM", "SFXD",
    "STOR", "VARS", "OBJE", "INST", "TASK", "ARRA", "STRG", "DSTR", "TABL", "TEXT", "/STO", "B3D ", "INST",
    "SCEN", "TAKE", "/B3D", "MOVA", "MOVD", "GALA", "/GAL", "SECT", "OBJE", "/SEC", "LOGO", "/LOG", "EXPL",
    "/EXP", "STAR", "/STA", "INS ", "INS3", "/INS", "STL1", "/STL", "/KSA"};

// A running game over the world's fixture: program base, galaxy, movie list and view slots, with a
// sector holding a station and a docked ship, and a scene with two instances.
class SaveGameFile : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        system_.base().description = &gSystemDescription;
        ASSERT_NE(SYS_OpenProgramBase(), nullptr);
        ASSERT_NE(GS_OpenGalaxyBase(), nullptr);
        ASSERT_NE(MOV_OpenLibrary(0), nullptr);
        savedSlots_ = gSceneSlots;
        gSceneSlots = &slots_;
    }
    void TearDown() override
    {
        gSceneSlots = savedSlots_;
        MOV_CloseLibrary();
        GS_CloseGalaxyBase();
        SYS_CloseProgramBase();
        WorldTest::TearDown();
    }
    void fillGame()
    {
        SAObject* sector = makeSector(0);
        SAObject* station = make(SAC_STATION);
        SA_MoveObjectIntoContainer(station, sector);
        SAObject* ship = make(SAC_SHIP);
        SA_MoveObjectIntoContainer(ship, station);
        B3DScene* scene = B3D_SceneAlloc();
        B3DInstance* parent = B3D_InstAlloc();
        B3D_InstAddToScene(parent, scene);
        B3DInstance* child = B3D_InstAlloc();
        B3D_InstAddToInst(child, parent);
        slots_.scenes[SCENE_SECTOR] = scene;
        system_.base().gameTime = 1234567;
        system_.base().clockSeconds = 1234;
        system_.base().clockMilliseconds = 567;
        gProgramBase->clockSeconds = 1234;
        gProgramBase->clockMilliseconds = 567;
    }
    std::vector<uint8_t> saved(int16_t location = 1)
    {
        SaveGame game;
        SAV_CaptureGame(&game, location, 0);
        SaveWriter out;
        SAV_WriteGame(out, game);
        return out.bytes();
    }
    // The offset of each tag of the sequence in the file.
    static std::vector<size_t> tagOffsets(const std::vector<uint8_t>& bytes)
    {
        std::vector<size_t> offsets;
        size_t from = 0;
        for (const char* tag : kTags) {
            for (size_t k = from; k + 4 <= bytes.size(); ++k)
                if (std::memcmp(bytes.data() + k, tag, 4) == 0) {
                    offsets.push_back(k);
                    from = k + 4;
                    break;
                }
        }
        return offsets;
    }
    uint32_t objectCount() const { return gObjectBase->ids->count; }
    static size_t waitCount()
    {
        size_t n = 0;
        for (ListNode* node = SYS_FirstNode(&gStoryBase->waitList); node; node = SYS_NextNode(node))
            ++n;
        return n;
    }

    SceneSlots slots_ {};
    SceneSlots* savedSlots_ = nullptr;
};

TEST_F(SaveGameFile, AWholeFileParsesAndWritesTheSameBytes)
{
    fillGame();
    const std::vector<uint8_t> bytes = saved();
    EXPECT_EQ(tagOffsets(bytes).size(), std::size(kTags)) << "every tag in its order";
    SaveGame parsed;
    ASSERT_TRUE(SAV_ParseGame(bytes, *gStoryBase, &parsed));
    EXPECT_EQ(parsed.header.location, 1);
    EXPECT_EQ(parsed.header.programTime, gStoryBase->programTime);
    EXPECT_EQ(parsed.program.gameTime, 1234567u);
    parsed.script.stringArea.assign(gStoryBase->strings, gStoryBase->strings + gStoryBase->stringSize);
    SaveWriter again;
    SAV_WriteGame(again, parsed);
    EXPECT_EQ(again.bytes(), bytes);
}

TEST_F(SaveGameFile, LocationZeroStoresTheStartLocationAndNoWorldScriptGivesZeroes)
{
    fillGame();
    const std::vector<uint8_t> bytes = saved(0);
    SaveReader in(bytes);
    SaveHeader header {};
    ASSERT_TRUE(SAV_ParseHeader(in, &header));
    EXPECT_EQ(header.location, gStartLocation);
    EXPECT_EQ(header.currentSector, 0);
    EXPECT_EQ(header.gameAge, 0);
}

TEST_F(SaveGameFile, AFileCutAtAnyChunkBoundaryOrWithATagChangedIsRefused)
{
    fillGame();
    const std::vector<uint8_t> bytes = saved();
    const std::vector<size_t> offsets = tagOffsets(bytes);
    ASSERT_EQ(offsets.size(), std::size(kTags));
    for (size_t offset : offsets) {
        for (size_t cut : {offset, offset + 2, offset + 4}) {
            if (cut >= bytes.size())
                continue;
            SaveGame parsed;
            EXPECT_FALSE(SAV_ParseGame(std::span(bytes.data(), cut), *gStoryBase, &parsed)) << cut;
        }
        std::vector<uint8_t> changed = bytes;
        changed[offset + 1] ^= 0x20;
        SaveGame parsed;
        EXPECT_FALSE(SAV_ParseGame(changed, *gStoryBase, &parsed))
            << "tag at " << offset << " "
            << std::string(
                   bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset) + 4);
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    SaveGame parsed;
    EXPECT_FALSE(SAV_ParseGame(longer, *gStoryBase, &parsed)) << "a byte after the end tag";
}

TEST_F(SaveGameFile, PSaveWritesTheWholeFileToTheSlot)
{
    fillGame();
    EXPECT_EQ(P_Save(19, 0, 3, 1), 1);
    const std::string file = folder_.read("K3.sav");
    const std::vector<uint8_t> bytes = saved();
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), bytes);
}

TEST_F(SaveGameFile, AFailedSaveAnswersZeroAndKeepsTheOldFile)
{
    fillGame();
    folder_.write("K3.sav", "old");
    folder_.write(".user-data/talvane/corvane/tal/imp3.sav", "old fallback");
    gAtomicWriteFault = AtomicWriteFault::Rename;
    testing::internal::CaptureStderr();
    const int32_t answer = P_Save(19, 0, 3, 1);
    testing::internal::GetCapturedStderr();
    gAtomicWriteFault = AtomicWriteFault::None;
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(folder_.read("K3.sav"), "old");
    EXPECT_EQ(folder_.read(".user-data/talvane/corvane/tal/imp3.sav"), "old fallback");
}

TEST_F(SaveGameFile, ALoadThatCannotBeReadChangesNothing)
{
    fillGame();
    const std::vector<uint8_t> bytes = saved();
    const uint32_t objects = objectCount();
    const uint32_t generation = gStoryBase->generation;
    const uint32_t instances = gB3DBase->instances->count;
    struct Case {
        const char* what;
        std::string file;
    };
    const Case cases[] = {
        {"no file", ""},
        {"another tag", "KSA3" + std::string(bytes.begin() + 4, bytes.end())},
        {"cut in the script group",
            std::string(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 3))},
        {"cut before the end tag", std::string(bytes.begin(), bytes.end() - 1)},
        {"a location without a program",
            std::string(bytes.begin(), bytes.begin() + 7) + "\x09"
                + std::string(bytes.begin() + 8, bytes.end())},
    };
    for (const Case& c : cases) {
        if (!c.file.empty())
            folder_.write("K5.sav", c.file);
        testing::internal::CaptureStdout();
        IdTable* emptyTable = gEmptyScriptTable;
        const int32_t answer = P_Load(19, 0, 5);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(gEmptyScriptTable, emptyTable) << c.what;
        EXPECT_EQ(answer, 0) << c.what;
        EXPECT_EQ(objectCount(), objects) << c.what;
        EXPECT_EQ(gStoryBase->generation, generation) << c.what << ": the program was not touched";
        EXPECT_EQ(gB3DBase->instances->count, instances) << c.what;
        EXPECT_EQ(system_.base().gameTime, 1234567u) << c.what;
    }
}

constexpr const char* kRestartProgram = R"(
.global g = 5
.func _Restart(n)
    return 0
.endf
.func Park()
    lib "P_Delay", 60000
    return
.endf
)";

TEST_F(SaveGameFile, ALoadedGameGoesOnFromTheSavedState)
{
    const scasm::Assembly assembly = scasm::assemble(kRestartProgram);
    ASSERT_TRUE(assembly.ok()) << assembly.messages();
    folder_.write("L/002.obj", assembly.program);
    folder_.write("L/002.pch", assembly.stackFile);
    SE_FreeProgram();
    ASSERT_EQ(SE_LoadProgram(2), 1);
    gWorldHooks.unloadLocation = SYS_UnloadLocation;
    fillGame();
    gStoryBase->globals[0] = 77;
    SE_CallFunction(kWorldRequesterSlot, 9, 0, "Park", 1, 0);
    ASSERT_EQ(gStoryBase->waitList.head != reinterpret_cast<ListNode*>(&gStoryBase->waitList.tail), true);
    const uint32_t objects = objectCount();
    const int32_t shipId = SA_ObjectOf(SYS_FirstNode(SA_Contents(SA_ObjectOf(SYS_FirstNode(
                                           SA_Contents(SA_ObjectOf(SYS_FirstNode(&gObjectBase->objects))))))))
                               ->id;
    const int32_t sceneId = slots_.scenes[SCENE_SECTOR]->id;
    ASSERT_EQ(P_Save(19, 0, 4, 2), 1);

    // The game moves on, then the save is loaded.
    gStoryBase->globals[0] = 1;
    make(SAC_SHIP);
    system_.base().gameTime = 5000;
    // The restart loop's steps pump the messages without waiting; none are left from earlier tests.
    PlatMessage message;
    while (gOs->peekMessage(&message)) { }
    gAppActive = 1;
    testing::internal::CaptureStdout();
    const int32_t answer = P_Load(19, 0, 4);
    testing::internal::GetCapturedStdout();
    gAppActive = 0;
    ASSERT_EQ(answer, 1);
    EXPECT_EQ(gStoryBase->globals[0], 77);
    EXPECT_EQ(objectCount(), objects);
    SAObject* ship = SA_FindObject(shipId);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->container->mainType, SAC_STATION);
    EXPECT_GE(system_.base().gameTime, 1234567u) << "the clock goes on from the saved time";
    EXPECT_EQ(waitCount(), 1u) << "the parked task waits again";
    ASSERT_NE(slots_.scenes[SCENE_SECTOR], nullptr);
    EXPECT_EQ(slots_.scenes[SCENE_SECTOR]->id, sceneId);
    EXPECT_EQ(slots_.scenes[SCENE_SECTOR], B3D_FindScene(sceneId)) << "the view slot names the loaded scene";
    gWorldHooks.unloadLocation = nullptr;
}

TEST_F(SaveGameFile, TheDumperShowsEveryGroupAndRefusesADamagedFile)
{
    fillGame();
    const std::vector<uint8_t> bytes = saved();
    const std::string text = savedump::dump(bytes, *gStoryBase);
    for (const char* expected :
        {"KSA2 location 1", "SYSB clock 1234 s 567 ms", "PDEL 0 waits", "STOR location 1", "B3D ",
            "SCEN scene", "OBJE 3 objects", "class 7 subtype 0", "STAR spotlight 0",
            "INS  lock state 0, target 0, camera 0", "INS3 0 of 24 elements shown", "STL1 scenes", "/KSA"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    const std::string damaged = savedump::dump(std::span(bytes.data(), bytes.size() - 1), *gStoryBase);
    EXPECT_EQ(damaged.find("not a save file"), 0u) << damaged;
}

} // namespace
