// The data tree reads the same from plain files as from a catalogue built of the same files.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "system/file.h"
#include "system/intro_tables.h"
#include "system/memory.h"
#include "system/packed_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/mkcat/mkcat.h"
#include "tools/mkpack/mkpack.h"

namespace {
// Changes ASCII letters only, so the result does not depend on the locale.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Takes over the block and frees it. Its length comes from the global that the last load set, so
// this must run straight after the load, before another file call changes that value. A failed
// load becomes the text "<null>" and is compared like any other answer.
std::string block_text(void* block)
{
    if (!block)
        return "<null>";
    std::string bytes(static_cast<char*>(block), gLastFileSize);
    SYS_FreeMem(block, gLastFileSize);
    return bytes;
}

// Reads to the end one byte at a time, then seeks to three bytes before the end and adds that byte
// as a number, so seeking is compared too. A file ending in ";" and a line end gives "|59".
std::string byte_reads(const char* name)
{
    FileHandle* handle = SYS_OpenFile(name, "rb");
    if (!handle)
        return "<null>";
    std::string bytes;
    // The value stays an int32_t until it has been tested, because a negative result marks the end
    // and would be lost in a char.
    for (int32_t c; (c = SYS_ReadFileByte(handle)) >= 0;)
        bytes += static_cast<char>(c);
    SYS_SeekFile(handle, -3, SEEKF_END);
    bytes += "|" + std::to_string(SYS_ReadFileByte(handle));
    SYS_CloseFile(handle);
    return bytes;
}

// Puts the return values of both loaders and then the rows they left in the global tables into one
// text, so a difference in any of these shows up in one comparison.
std::string tables()
{
    std::string text = std::to_string(SYS_LoadDemoTable()) + " " + std::to_string(SYS_LoadPixTable());
    for (int32_t i = 0; i < gDemoEntryCount; ++i)
        text += "\n" + std::to_string(gDemoEntries[i].page) + ";" + std::to_string(gDemoEntries[i].time) + ";"
            + std::to_string(gDemoEntries[i].duration) + ";" + gDemoEntries[i].text;
    for (int32_t i = 0; i < gPixEntryCount; ++i)
        text += "\n" + std::to_string(gPixEntries[i].page) + ";" + std::to_string(gPixEntries[i].seconds)
            + ";" + gPixEntries[i].name;
    return text;
}

// What the readers answer for every name of the tree, under the name as written and in upper case.
std::map<std::string, std::string> read_tree(
    const std::vector<mkcat::Member>& members, TestSystemBase& system)
{
    std::map<std::string, std::string> answers;
    for (const mkcat::Member& member : members) {
        // Looking up the upper-case name as well shows whether letter case is treated alike in
        // both kinds of tree.
        for (const std::string& name : {member.name, upper(member.name)}) {
            answers[name + " load"] = block_text(SYS_LoadFile(name.c_str(), 0));
            answers[name + " size"] = std::to_string(SYS_GetFileSize(name.c_str()));
            answers[name + " bytes"] = byte_reads(name.c_str());
            if (name.size() > 4 && (upper(name).ends_with(".PDB") || upper(name).ends_with(".PBD")))
                answers[name + " unpacked"] = block_text(SYS_LoadPackedFile(name.c_str()));
        }
    }
    // The flag selects the packed tables. It is cleared again before the second call, so the text
    // tables are read with the same base and the flag does not stay set.
    system.base().runFlags |= RUNF_PACKED;
    answers["tables packed"] = tables();
    system.base().runFlags &= ~RUNF_PACKED;
    answers["tables text"] = tables();
    return answers;
}

// Reads a tree as plain files, then packed into one catalogue, and compares the answers.
void expect_same_both_ways(const std::vector<mkcat::Member>& members)
{
    std::map<std::string, std::string> plain, catalogued;
    {
        // The inner block ends before the second tree is made, so the first folder and system are
        // gone by then. The system is created after the files are in place and destroyed before
        // the folder.
        TempFolder folder(true);
        for (const mkcat::Member& member : members)
            folder.write(member.name, member.bytes);
        TestSystemBase system;
        plain = read_tree(members, system);
    }
    {
        TempFolder folder(true);
        // This folder holds only the catalogue and its data file, so the answers cannot come from
        // plain files.
        ASSERT_EQ(mkcat::write_catalogue("01.cat", members), "");
        TestSystemBase system;
        ASSERT_TRUE(system.loadCatalogues({"01.cat"}));
        catalogued = read_tree(members, system);
    }
    // Looking up an absent name adds an empty answer to the map. The size check below therefore
    // catches names that only the catalogue run answered.
    for (const auto& [what, answer] : plain)
        EXPECT_EQ(catalogued[what], answer) << what;
    EXPECT_EQ(catalogued.size(), plain.size());
}

// A failed pack marks the test as failed but still returns the bytes, since EXPECT does not leave
// the function.
std::string packed(const std::string& text)
{
    std::string bytes;
    EXPECT_TRUE(mkpack::pack(text, &bytes));
    return bytes;
}
} // namespace

TEST(SampleTree, ReadsTheSameFromFilesAndFromACatalogue)
{
    std::vector<mkcat::Member> members;
    ASSERT_EQ(mkcat::members_from_tree(CORVANE_DATA_ROOT, &members), "");
    ASSERT_FALSE(members.empty());
    bool hasDemo = false;
    // The flag only ever turns true, so the position of the file in the list does not matter.
    for (const mkcat::Member& member : members)
        hasDemo = hasDemo || member.name == "demo.pdb";
    EXPECT_TRUE(hasDemo) << "the sample data has the packed caption table";
    expect_same_both_ways(members);
}

TEST(SampleTree, ASmallTreeReadsTheSameBothWays)
{
    // The packed captions differ from those in demo.txt below, so if only one of the two trees
    // picked the wrong form, the answers would differ.
    const std::string demo = "/ captions\r\n898; 0; 4000;Welcome aboard;\r\n898; 4500; 3000;Second;\r\n";
    const std::string pix = "898;3;title;\r\n";
    // The small tree gathers the awkward cases: names in mixed case and in folders, bytes above
    // 127, an empty file, a file of 5000 bytes, and a picture table that exists only as text.
    expect_same_both_ways({
        {"demo.txt", "1;1;1;the text form;\r\n"},
        {"demo.pdb", packed(demo)},
        {"pix.txt", pix},
        {"V/00001.bod", "body text;\r\n"},
        {"V/00001.pbd", packed("body text;\r\n")},
        {"Tex/Sun.jpg", std::string("\xff\xd8\xff\xe0", 4)},
        {"empty.bin", ""},
        {"L/001.obj", std::string(5000, '\x5a')},
    });
}
