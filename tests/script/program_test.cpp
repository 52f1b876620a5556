/*
 * Checks how a program file becomes the loaded state in gStoryBase. Tests describe a program as a
 * ProgramFile, scasm::write_program turns it into bytes, and loadBytes stores them as location 1
 * and loads them; RawBytes builds images and stack files with wrong or missing parts by hand. A
 * test that loads a second good program frees the first one before. A refused image must leave
 * nothing loaded, while a refused stack file leaves its program in place.
 */
#include "script/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "script/call_by_name.h"
#include "script/script_values.h"
#include "script/string_scramble.h"
#include "tests/script/script_fixture.h"
#include "tests/support/raw_bytes.h"
#include "tools/scasm/program_file.h"

namespace {
using scasm::ObjectRecord;
using scasm::ProgramFile;

// A program with a few code words and a string area, to which the tests add records.
ProgramFile small_program()
{
    ProgramFile p;
    p.code = {84, 10, 53};
    // The length is given because the text holds zero bytes. F is at offset 1 and G at 3; names
    // and static string handles are such offsets.
    p.strings = std::string("\0F\0G\0", 5);
    return p;
}

// A parent of -1 means none. The variable list is present even when initials is empty; a test that
// wants no list resets it afterwards.
ObjectRecord object(int32_t id, int32_t parent, std::vector<int32_t> initials)
{
    ObjectRecord o;
    o.id = id;
    o.parentId = parent;
    o.variables.emplace();
    for (int32_t v : initials)
        o.variables->push_back({0, 0, v});
    return o;
}

// The loader unscrambles the string area it reads, so an area written by hand has to pass through
// here first.
std::string scrambled(std::string plain)
{
    SE_ScrambleStrings(reinterpret_cast<uint8_t*>(plain.data()), plain.size());
    return plain;
}

class ProgramTest : public ScriptTest {
protected:
    void writeFile(const std::string& bytes, int32_t location = 1)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "L/%03d.obj", location);
        folder_.write(name, bytes);
    }
    int32_t loadBytes(const std::string& bytes)
    {
        writeFile(bytes);
        return SE_LoadProgram(1);
    }
};
} // namespace

// Four bytes of junk put the stream at offset 4, where it is found; three bytes put it at offset
// 3, which the search skips. The result is then the same as for a missing file.
TEST_F(ProgramTest, FindsTheStreamAtTheFirstEvenStart)
{
    std::string program = scasm::write_program(small_program());
    EXPECT_EQ(loadBytes("junk" + program), 1);
    EXPECT_EQ(gStoryBase->codeLength, 3u);
    EXPECT_EQ(gStoryBase->code[1], 10);
    SE_FreeProgram();

    testing::internal::CaptureStdout();
    EXPECT_EQ(loadBytes("odd" + program), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File not found.\n");
    EXPECT_EQ(gStoryBase->loadedLocation, 0);
    EXPECT_EQ(gStoryBase->image, nullptr);
}

TEST_F(ProgramTest, MissingFileIsNotFound)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(SE_LoadProgram(7), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File not found.\n");
}

// Reading stops at the inserted tag, yet the load succeeds. The symbols and the string area lie
// behind it, so the function is not counted and the area stays empty.
TEST_F(ProgramTest, AnUnknownTagEndsTheStream)
{
    ProgramFile p = small_program();
    p.functions.push_back({1, 1, 0});
    std::string bytes = scasm::write_program(p);
    size_t symb = bytes.find("SYMB");
    ASSERT_NE(symb, std::string::npos);
    std::string cut = bytes.substr(0, symb) + "XXXX" + bytes.substr(symb);
    ASSERT_EQ(loadBytes(cut), 1);
    EXPECT_EQ(gStoryBase->functionCount, 0);
    EXPECT_EQ(gStoryBase->stringSize, 0u);
}

// Static handles run from 1 to stringSize - 1. Of the five bytes, 4 is the final zero and gives an
// empty text; 5, 0 and -1 give null, which SE_GetStringText turns into a space and a script error.
TEST_F(ProgramTest, UnscramblesTheStringArea)
{
    ASSERT_EQ(loadBytes(scasm::write_program(small_program())), 1);
    EXPECT_EQ(gStoryBase->stringSize, 5u);
    EXPECT_STREQ(SE_StaticString(1), "F");
    EXPECT_STREQ(SE_StaticString(3), "G");
    EXPECT_STREQ(SE_StaticString(4), "");
    EXPECT_EQ(SE_StaticString(5), nullptr);
    EXPECT_EQ(SE_StaticString(0), nullptr);
    EXPECT_EQ(SE_StaticString(-1), nullptr);
    EXPECT_STREQ(SE_GetStringText(5), " ");
    EXPECT_EQ(gScriptError, 1);
}

TEST_F(ProgramTest, TheLastStaticStringEndsInsideTheImage)
{
    // An area without a final zero byte still gives a terminated text.
    RawBytes bytes;
    // One code word, then the string area, which has no count and reaches to the end of the file.
    // Its last byte is a letter, so the terminating zero cannot come from the file.
    bytes.text("STO2").be32(1).be16(84).text("STRG").text(scrambled(std::string("\0open", 5)));
    ASSERT_EQ(loadBytes(bytes.str()), 1);
    EXPECT_STREQ(SE_StaticString(1), "open");
}

// Each triple starts with an address and a name offset: beta is at 1, Alpha at 6, gamma at 12.
// Sorted by name, the addresses read 2, 1, 3.
TEST_F(ProgramTest, SortsFunctionTablesByNameWithoutCase)
{
    ProgramFile p = small_program();
    p.strings = std::string("\0beta\0Alpha\0gamma\0", 18);
    p.functions = {{1, 1, 0}, {2, 6, 0}, {3, 12, 0}};
    ASSERT_EQ(loadBytes(scasm::write_program(p)), 1);
    ASSERT_EQ(gStoryBase->functionCount, 3);
    EXPECT_EQ(gStoryBase->functions[0].address, 2);
    EXPECT_EQ(gStoryBase->functions[1].address, 1);
    EXPECT_EQ(gStoryBase->functions[2].address, 3);
    ASSERT_NE(SE_FindGlobalFunction("ALPHA"), nullptr);
    EXPECT_EQ(SE_FindGlobalFunction("GaMmA")->address, 3);
    EXPECT_EQ(SE_FindGlobalFunction("delta"), nullptr);
}

// The records 30, 4, 17 are sorted to 4, 17, 30 and take their cells along. objectIdArray is the
// handle of a script array with the ids in that order.
TEST_F(ProgramTest, ObjectsAreSortedWithTheirIdsListed)
{
    ProgramFile p = small_program();
    p.objects = {object(30, -1, {}), object(4, -1, {1}), object(17, -1, {2, 3})};
    ASSERT_EQ(loadBytes(scasm::write_program(p)), 1);
    ASSERT_EQ(gStoryBase->objectCount, 3u);
    EXPECT_EQ(gStoryBase->objects[0].id, 4);
    EXPECT_EQ(gStoryBase->objects[2].id, 30);
    int32_t ids = gStoryBase->objectIdArray;
    ASSERT_NE(ids, 0);
    EXPECT_EQ(SE_ArraySize(ids), 3);
    EXPECT_EQ(SE_ArrayRead(ids, 0), 4);
    EXPECT_EQ(SE_ArrayRead(ids, 1), 17);
    EXPECT_EQ(SE_ArrayRead(ids, 2), 30);
    EXPECT_EQ(SE_FindObject(17)->cells[1], 3);
    EXPECT_EQ(gScriptError, 0);
}

// Making an array of 0 cells raises the script error, so a program without objects must not ask
// for one; the handle stays 0.
TEST_F(ProgramTest, NoObjectsMakeNoIdArray)
{
    ASSERT_EQ(loadBytes(scasm::write_program(small_program())), 1);
    EXPECT_EQ(gStoryBase->objectIdArray, 0);
    EXPECT_EQ(gScriptError, 0);
}

// Cells run from the oldest ancestor down: 10 and 11 from object 1, 20 from object 2, then the own
// 30 and 31. Three inherited cells make firstOwnVariable 3.
TEST_F(ProgramTest, ChildrenInheritTheVariablesOfEarlierParents)
{
    ProgramFile p = small_program();
    p.objectTag = "OBJ3";
    p.objects = {object(1, -1, {10, 11}), object(2, 1, {20}), object(3, 2, {30, 31})};
    p.objects[2].stamp = 77;
    ASSERT_EQ(loadBytes(scasm::write_program(p)), 1);
    SEObject* grandchild = SE_FindObject(3);
    ASSERT_NE(grandchild, nullptr);
    EXPECT_EQ(grandchild->variableCount, 5);
    EXPECT_EQ(grandchild->firstOwnVariable, 3);
    EXPECT_EQ(grandchild->stamp, 77);
    EXPECT_EQ(grandchild->parent, SE_FindObject(2));
    const int32_t expected[] = {10, 11, 20, 30, 31};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(grandchild->cells[k], expected[k]) << k;
}

// A child copies the variables of a parent that has already been read, and records are read in
// file order. Object 10 stands before its parent 20, so it keeps its one cell. To inherit, a child
// must follow its parent in the file.
TEST_F(ProgramTest, AParentReadLaterGivesNoInheritance)
{
    ProgramFile p = small_program();
    p.objects = {object(10, 20, {3}), object(20, -1, {1, 2, 4, 5})};
    ASSERT_EQ(loadBytes(scasm::write_program(p)), 1);
    SEObject* child = SE_FindObject(10);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parent, SE_FindObject(20)); // resolved after sorting
    EXPECT_EQ(child->variableCount, 1);
    EXPECT_EQ(child->cells[0], 3); // the parent's values stay out of the child's single cell
}

TEST_F(ProgramTest, AnObjectWithoutVarsHasNoVariablesAtAll)
{
    ProgramFile p = small_program();
    p.objects = {object(1, -1, {10}), object(2, 1, {})};
    // Without a variable list the object does not even get its parent's cell, and cells is null.
    p.objects[1].variables.reset();
    ASSERT_EQ(loadBytes(scasm::write_program(p)), 1);
    EXPECT_EQ(SE_FindObject(2)->variableCount, 0);
    EXPECT_EQ(SE_FindObject(2)->cells, nullptr);
}

// Equal ids are neither merged nor refused. Which of the two objects SE_FindObject answers is left
// open here.
TEST_F(ProgramTest, DuplicateIdsStayBoth)
{
    ProgramFile p = small_program();
    p.objects = {object(7, -1, {1}), object(7, -1, {2})};
    ASSERT_EQ(loadBytes(scasm::write_program(p)), 1);
    EXPECT_EQ(gStoryBase->objectCount, 2u);
    ASSERT_NE(SE_FindObject(7), nullptr);
    EXPECT_EQ(SE_FindObject(7)->id, 7);
}

// Globals outlive the program: the 9 that Set writes over 5 is still there after the second load.
// The second program's values 1 and 2 take effect with SE_ResetGlobals.
TEST_F(ProgramTest, GlobalsStartFromTheFirstProgramOnly)
{
    load(".global a = 5\n.global b = 6\n.func Set()\nlit.w 9\nstg 0\nret\n.endf\n", 1);
    EXPECT_EQ(global(0), 5);
    EXPECT_EQ(global(1), 6);
    call(0, "Set");
    EXPECT_EQ(global(0), 9);
    SE_FreeProgram();
    load(".global a = 1\n.global b = 2\n", 2);
    EXPECT_EQ(global(0), 9);
    SE_ResetGlobals();
    EXPECT_EQ(global(0), 1);
    EXPECT_EQ(global(1), 2);
}

// A stack file is the tag STCK, a 32-bit count and one 16-bit entry for each code word, so the
// count must be 3 here. When it does not fit, SE_LoadProgram answers 0 although the program is
// loaded.
TEST_F(ProgramTest, StackFileMustFitTheCode)
{
    std::string program = scasm::write_program(small_program());
    struct Case {
        const char* name;
        std::string stack;
        int32_t result;
    };
    const Case cases[] = {
        {"fits", RawBytes().text("STCK").be32(3).be16(0).be16(1).be16(2).str(), 1},
        {"another count", RawBytes().text("STCK").be32(4).be16(0).be16(1).be16(2).be16(0).str(), 0},
        {"another tag", RawBytes().text("STAK").be32(3).be16(0).be16(1).be16(2).str(), 0},
        {"shorter than its count", RawBytes().text("STCK").be32(3).be16(0).str(), 0},
        {"no count", RawBytes().text("STCK").str(), 0},
    };
    for (const Case& c : cases) {
        writeFile(program);
        folder_.write("L/001.pch", c.stack);
        EXPECT_EQ(SE_LoadProgram(1), c.result) << c.name;
        // Either way the program stays loaded.
        EXPECT_EQ(gStoryBase->loadedLocation, 1) << c.name;
        if (c.result == 1) {
            ASSERT_NE(gStoryBase->stackFile, nullptr);
            uint16_t depth = 0;
            // Tag and count take 8 bytes, so the entry of code word 2 is at 8 + 2 * 2 = 12.
            std::memcpy(&depth, gStoryBase->stackFile + 8 + 2 * 2, 2);
            EXPECT_EQ(depth, 2);
        }
        SE_FreeProgram();
    }
    folder_.write("L/001.pch", "");
    std::remove(folder_.file("L/001.pch").c_str());
    writeFile(program);
    EXPECT_EQ(SE_LoadProgram(1), 1) << "no stack file";
}

// The record with stamp 0x3a000000 is found under that key, the one with stamp 0 under key 1,
// though it still holds 0 as its stamp.
TEST_F(ProgramTest, KeepsPatchRecordsByStamp)
{
    ProgramFile p = small_program();
    p.stamp = 0x40000000;
    p.patches = {{0, {{100, 120}, {200, 230}}}, {0x3a000000, {{5, 6}}}};
    ASSERT_EQ(loadBytes(scasm::write_program(p)), 1);
    EXPECT_EQ(gStoryBase->programTime, 0x40000000);
    auto* zero = SYS_IdTableFindRecord<SEPatchRecord>(gStoryBase->patchLists, 1);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->stamp, 0);
    ASSERT_EQ(zero->pairCount, 2);
    EXPECT_EQ(zero->pairs[1].oldAddress, 200);
    EXPECT_EQ(zero->pairs[1].newAddress, 230);
    auto* other = SYS_IdTableFindRecord<SEPatchRecord>(gStoryBase->patchLists, 0x3a000000);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->pairs[0].newAddress, 6);
    SE_FreeProgram();
    EXPECT_EQ(gStoryBase->patchLists->count, 0u);
}

TEST_F(ProgramTest, RefusesMalformedPrograms)
{
    auto with_objects = [](std::vector<ObjectRecord> objects) {
        ProgramFile p = small_program();
        p.objects = std::move(objects);
        return scasm::write_program(p);
    };
    std::string good = scasm::write_program(small_program());
    ProgramFile manyGlobals = small_program();
    manyGlobals.globals.resize(1001);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A code count of 0 puts the chunk under test right behind it. Many counts promise more than
    // the bytes hold, such as 100 code words with two bytes there. In the parent cases 1 leads to
    // 2 and back, or to itself, so a plain walk up the parents would never end.
    const Case cases[] = {
        {"code count past the end", RawBytes().text("STO2").be32(100).be16(84).str()},
        {"code count huge", RawBytes().text("STO2").be32(0xffffffff).str()},
        {"symbol count past the end", RawBytes().text("STO2").be32(0).text("SYMB").be32(3).fill(12, 0).str()},
        {"symbol count above 0xffff", RawBytes().text("STO2").be32(0).text("SYMB").be32(0x10000).str()},
        {"variable count past the end", RawBytes().text("STO2").be32(0).text("VARS").be32(2).str()},
        {"more than 1000 globals", scasm::write_program(manyGlobals)},
        {"stamp cut off", RawBytes().text("STO2").be32(0).text("CTIM").be16(1).str()},
        {"object count past the end", RawBytes().text("STO2").be32(0).text("OBJE").be32(5).be32(1).str()},
        {"object entry cut off",
            RawBytes().text("STO2").be32(0).text("OBJ3").be32(1).be32(1).be32(0xffffffff).str()},
        {"object table past the end",
            RawBytes()
                .text("STO2")
                .be32(0)
                .text("OBJE")
                .be32(1)
                .be32(1)
                .text("VARS")
                .be32(9)
                .fill(12, 0)
                .str()},
        {"patch pairs past the end",
            RawBytes().text("STO2").be32(0).text("PTCH").be32(1).be32(0).be32(4).fill(8, 0).str()},
        {"patch count past the end",
            RawBytes().text("STO2").be32(0).text("PTCH").be32(2).be32(0).be32(0).str()},
        {"a parent cycle", with_objects({object(1, 2, {}), object(2, 1, {})})},
        {"its own parent", with_objects({object(1, 1, {})})},
        {"a second object chunk",
            RawBytes().text("STO2").be32(0).text("OBJE").be32(1).be32(1).text("OBJE").be32(1).be32(2).str()},
    };
    // A refusal has to leave nothing behind, since the next image is loaded without a free in
    // between.
    for (const Case& c : cases) {
        EXPECT_EQ(loadBytes(c.bytes), 0) << c.name;
        EXPECT_EQ(gStoryBase->loadedLocation, 0) << c.name;
        EXPECT_EQ(gStoryBase->image, nullptr) << c.name;
        EXPECT_EQ(gStoryBase->objects, nullptr) << c.name;
    }
    EXPECT_EQ(loadBytes(good), 1);
}
