/*
 * Tests files held in memory that stand in for data files on disk. PLAT_SetMemoryFile registers
 * bytes under a name, reads through PLAT_OpenDataFile find them before the disk, and writes still
 * go to the disk. The registered files outlive a test body, so the fixture removes them
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/os/os.h"
#include "tests/support/temp_folder.h"

namespace {
// Reads from the current position, not from the start, and closes the file, so the caller must not
// use it again.
std::string read_all(std::FILE* file)
{
    std::string text;
    char buffer[64];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    std::fclose(file);
    return text;
}

class MemoryFiles : public testing::Test {
protected:
    // Otherwise a name registered here would hide a disk file of the same name in later tests.
    void TearDown() override { PLAT_RemoveMemoryFiles(); }
    TempFolder folder_ {true};
};
} // namespace

TEST_F(MemoryFiles, AreReadInPlaceOfTheDataRootsFilesByNameWithoutCase)
{
    folder_.write("L/001.obj", "on disk");
    // The size is given separately and leaves out the terminating zero of the literal.
    PLAT_SetMemoryFile("L/001.obj", "in memory", 9);
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {{"L/001.obj", "in memory"}, {"l/001.OBJ", "in memory"}, {"L\\001.obj", "in memory"},
        {"L/002.obj", nullptr}};
    for (const Case& c : cases) {
        std::FILE* file = PLAT_OpenDataFile(c.name, "rb");
        if (!c.text) {
            EXPECT_EQ(file, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(read_all(file), c.text) << c.name;
    }
}

TEST_F(MemoryFiles, SizesSeeksAndReplacedBytes)
{
    // An empty file still exists: opening it succeeds, whereas an unknown name answers null.
    PLAT_SetMemoryFile("empty.txt", "", 0);
    std::FILE* empty = PLAT_OpenDataFile("empty.txt", "rb");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(read_all(empty), "");

    PLAT_SetMemoryFile("a.bin", "0123456789", 10);
    // Replaces the earlier bytes entirely; the end is now at 3, not 10.
    PLAT_SetMemoryFile("a.bin", "abc", 3);
    std::FILE* file = PLAT_OpenDataFile("a.bin", "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fseek(file, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(file), 3);
    ASSERT_EQ(std::fseek(file, 1, SEEK_SET), 0);
    EXPECT_EQ(read_all(file), "bc");
}

TEST_F(MemoryFiles, AWriteGoesToTheFileSystem)
{
    PLAT_SetMemoryFile("out.txt", "memory", 6);
    std::FILE* out = PLAT_OpenDataFile("out.txt", "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("disk", out);
    std::fclose(out);
    EXPECT_EQ(folder_.read("out.txt"), "disk");
    // The memory file still comes first for reading, so it has to go before the text on disk can
    // be seen.
    PLAT_RemoveMemoryFiles();
    std::FILE* in = PLAT_OpenDataFile("out.txt", "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_all(in), "disk");
}
