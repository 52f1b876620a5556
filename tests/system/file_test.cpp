/*
 * Checks that plain files and catalogue members answer to the same open, read, seek, size and save
 * calls, and where the two differ. The fixture writes a few plain files and one catalogue into a
 * temporary folder and then loads the catalogue, after which a name can lead to either kind. Loads
 * leave their size in gLastFileSize and their failure in a text, so both must be read before the
 * next load. The save tests also compare what is printed and what is left on the disc. The
 * SwapBytes tests work on buffers in memory and need none of this.
 */
#include "system/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/atomic_file.h"
#include "platform/os/scripted_os.h"
#include "system/clock.h"
#include "system/memory.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_system_base.h"
#include "tools/mkcat/mkcat.h"

namespace {
// Turns a failed load into the text "<null>", so that tables can list it like any other content.
// The block is freed with the size its own load left in gLastFileSize, so no other load may come
// between.
std::string load(const char* name)
{
    void* block = SYS_LoadFile(name, 0);
    if (!block)
        return "<null>";
    std::string bytes(static_cast<char*>(block), gLastFileSize);
    SYS_FreeMem(block, gLastFileSize);
    return bytes;
}

std::string read_bytes(FileHandle* handle)
{
    std::string bytes;
    // The result stays an int32_t until the test against the end mark -1 is done, and only then
    // becomes a char.
    for (int32_t c; (c = SYS_ReadFileByte(handle)) >= 0;)
        bytes += static_cast<char>(c);
    return bytes;
}

// A data root with plain files and one catalogue of three members.
struct FileLayer : ::testing::Test {
    // Declared before system, so it is built first and destroyed last: the folder is there for as
    // long as system is.
    TempFolder folder {true};
    TestSystemBase system;

    void SetUp() override
    {
        folder.write("plain.txt", "plain bytes");
        folder.write("Sub/Mixed.TXT", "mixed case");
        folder.write("empty.bin", "");
        // write_catalogue answers with an empty string when it succeeds. The catalogue has to be
        // on the disc before loadCatalogues can find it.
        ASSERT_EQ(mkcat::write_catalogue(
                      "01.cat", {{"first.txt", "0123456789"}, {"V/00001.BOD", "body"}, {"empty.dat", ""}}),
            "");
        ASSERT_TRUE(system.loadCatalogues({"01.cat"}));
    }
};
} // namespace

TEST_F(FileLayer, LoadsMembersAndPlainFilesAlike)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Names match without regard to case for members and plain files alike. An empty file loads as
    // null, just like a missing one.
    const Case cases[] = {
        {"first.txt", "0123456789"},
        {"FIRST.TXT", "0123456789"},
        {"v/00001.bod", "body"},
        {"plain.txt", "plain bytes"},
        {"sub/mixed.txt", "mixed case"},
        {"SUB/MIXED.TXT", "mixed case"},
        {"empty.dat", "<null>"},
        {"empty.bin", "<null>"},
        {"missing.txt", "<null>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.name), c.bytes) << c.name;
        // The size is compared only where the load gave a block.
        if (c.bytes != "<null>") {
            EXPECT_EQ(gLastFileSize, c.bytes.size()) << c.name;
        }
    }
}

TEST_F(FileLayer, LeavesTheCallersNameAsItIs)
{
    // A writable array rather than a literal, so that a change made to the name in place would
    // show in the comparisons below.
    char name[] = "first.txt";
    FileHandle* handle = SYS_OpenFile(name, "rb");
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->flags & FILEF_MEMBER);
    SYS_CloseFile(handle);
    EXPECT_STREQ(name, "first.txt");
    EXPECT_EQ(SYS_GetFileSize(name), 10);
    EXPECT_STREQ(name, "first.txt");
}

TEST_F(FileLayer, ByteReadsEndAtTheMemberEnd)
{
    FileHandle* handle = SYS_OpenFile("V/00001.BOD", "rb");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(read_bytes(handle), "body");
    // The position counts from the member's own start, and a read at the end returns -1 without
    // moving it.
    EXPECT_EQ(handle->position, 4u);
    EXPECT_EQ(SYS_ReadFileByte(handle), -1);
    EXPECT_EQ(handle->position, 4u);
    SYS_CloseFile(handle);

    handle = SYS_OpenFile("plain.txt", "rb");
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->flags & FILEF_MEMBER);
    EXPECT_EQ(read_bytes(handle), "plain bytes");
    SYS_CloseFile(handle);
}

TEST_F(FileLayer, BlockReadsStopAtTheMemberEnd)
{
    FileHandle* handle = SYS_OpenFile("first.txt", "rb");
    ASSERT_NE(handle, nullptr);
    char buffer[32] = {};
    EXPECT_EQ(SYS_ReadFile(handle, buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "012");
    // 32 bytes are asked for, but only 10 - 3 = 7 are left. The call returns what it could read,
    // and 0 once nothing is left.
    EXPECT_EQ(SYS_ReadFile(handle, buffer, sizeof buffer), 7u);
    EXPECT_EQ(std::string(buffer, 7), "3456789");
    EXPECT_EQ(SYS_ReadFile(handle, buffer, sizeof buffer), 0u);
    SYS_CloseFile(handle);
}

TEST_F(FileLayer, SeeksInAMemberAreClamped)
{
    struct Case {
        uint32_t start;
        int32_t offset;
        int32_t origin;
        uint32_t position;
        int32_t next; // the byte read there
    };
    // The target is clamped to 0..10: 4 - 9 gives 0, and 10 + 5 gives 10, where the next read
    // returns -1. Origins 3 and -1 name no starting point, so the position stays at 7, yet the
    // call still returns 0.
    const Case cases[] = {
        {0, 3, SEEKF_START, 3, '3'},
        {0, -5, SEEKF_START, 0, '0'},
        {0, 100, SEEKF_START, 10, -1},
        {4, 2, SEEKF_CURRENT, 6, '6'},
        {4, -9, SEEKF_CURRENT, 0, '0'},
        {0, -2, SEEKF_END, 8, '8'},
        {0, 5, SEEKF_END, 10, -1},
        {0, -20, SEEKF_END, 0, '0'},
        {7, 1, 3, 7, '7'},
        {7, 1, -1, 7, '7'},
    };
    for (const Case& c : cases) {
        FileHandle* handle = SYS_OpenFile("first.txt", "rb");
        ASSERT_NE(handle, nullptr);
        // Puts the handle at the row's start, which the rows with SEEKF_CURRENT or an unknown
        // origin depend on.
        ASSERT_EQ(SYS_SeekFile(handle, static_cast<int32_t>(c.start), SEEKF_START), 0);
        EXPECT_EQ(SYS_SeekFile(handle, c.offset, c.origin), 0);
        EXPECT_EQ(handle->position, c.position) << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(SYS_ReadFileByte(handle), c.next) << c.start << " " << c.offset << " " << c.origin;
        SYS_CloseFile(handle);
    }
}

TEST_F(FileLayer, SeeksInAPlainFileAreTheStreamsSeeks)
{
    FileHandle* handle = SYS_OpenFile("plain.txt", "rb");
    ASSERT_NE(handle, nullptr);
    // Five bytes before the end of the 11 is index 6, the 'b'. Reading it moves to 7, and one step
    // further is the 't' at 8.
    EXPECT_EQ(SYS_SeekFile(handle, -5, SEEKF_END), 0);
    EXPECT_EQ(SYS_ReadFileByte(handle), 'b');
    EXPECT_EQ(SYS_SeekFile(handle, 1, SEEKF_CURRENT), 0);
    EXPECT_EQ(SYS_ReadFileByte(handle), 't');
    // Here a plain file differs from a member: a target before the start or an unknown origin is
    // refused with -1 instead of being clamped or ignored.
    EXPECT_EQ(SYS_SeekFile(handle, -1, SEEKF_START), -1);
    EXPECT_EQ(SYS_SeekFile(handle, 0, 3), -1);
    EXPECT_EQ(SYS_GetOpenFileSize(handle), 11);
    SYS_CloseFile(handle);
}

// A size of 0 stands for a missing file as well as an empty one, so it cannot tell them apart.
TEST_F(FileLayer, GetsSizesOfMembersAndFiles)
{
    EXPECT_EQ(SYS_GetFileSize("first.txt"), 10);
    EXPECT_EQ(SYS_GetFileSize("plain.txt"), 11);
    EXPECT_EQ(SYS_GetFileSize("missing.txt"), 0);
    EXPECT_EQ(SYS_GetFileSize("empty.dat"), 0);
}

TEST_F(FileLayer, ALoadThatFailsSaysWhy)
{
    // Writing a file inside it makes "folder" a directory, a name that exists but cannot be
    // loaded.
    folder.write("folder/inside", "x");
    struct Case {
        const char* name;
        std::string failure;
    };
    // The row that loads comes last, to show that a success clears the reason left by the failure
    // before it.
    const Case cases[] = {
        {"missing.txt", "it does not open: No such file or directory"},
        {"empty.bin", "it is empty"},
        {"empty.dat", "it is empty"}, // a member
        {"folder", "it does not open: Is a directory"},
        {"plain.txt", ""},
    };
    for (const Case& c : cases) {
        load(c.name);
        EXPECT_EQ(SYS_LoadFileFailure(), c.failure) << c.name;
    }
}

TEST_F(FileLayer, PlainFilesAreReadWhenCataloguesAreOff)
{
    // The same name now exists as a member and as a plain file. The member wins until
    // RUNF_CATALOGUES is cleared.
    folder.write("first.txt", "from the file system");
    EXPECT_EQ(load("first.txt"), "0123456789");
    system.base().runFlags &= ~RUNF_CATALOGUES;
    EXPECT_EQ(load("first.txt"), "from the file system");
}

TEST_F(FileLayer, SavesPlainFilesAndLeavesMembers)
{
    const std::string data = "saved";
    // The fixture makes no "out" folder, so the save has to create it.
    EXPECT_EQ(SYS_SaveFile(data.data(), static_cast<uint32_t>(data.size()), "out/saved.bin"), 1);
    EXPECT_EQ(folder.read("out/saved.bin"), "saved");

    std::string before = folder.read("01.dat");
    // A save under a member's name returns 1 but stores nothing: the data file keeps its bytes and
    // no plain file appears. The return value alone does not show that data was written.
    EXPECT_EQ(SYS_SaveFile(data.data(), static_cast<uint32_t>(data.size()), "first.txt"), 1);
    EXPECT_EQ(folder.read("01.dat"), before);
    EXPECT_FALSE(folder.exists("first.txt"));
}

TEST_F(FileLayer, ReportsASaveThatCannotOpen)
{
    // A plain file takes the place of the folder, so the path below it cannot be made.
    folder.write("blocker", "a file where a folder would be");
    testing::internal::CaptureStdout();
    EXPECT_EQ(SYS_SaveFile("x", 1, "blocker/saved.bin"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File (maybe intentionally) not found\n");
}

TEST_F(FileLayer, ASaveThatFailsKeepsTheOldFileAndSaysWhy)
{
    struct Case {
        AtomicWriteFault fault;
        std::string reason;
    };
    // Each row breaks a different step of the save: writing the temporary file, flushing it, or
    // renaming it over the old one. Until the rename succeeds the old file must stay whole.
    const Case cases[] = {
        {AtomicWriteFault::Write, "writing the temporary file: No space left on device"},
        {AtomicWriteFault::Sync, "flushing the temporary file to the disc: Input/output error"},
        {AtomicWriteFault::Rename, "putting the new file in place: Permission denied"},
    };
    folder.write("reports/old.txt", "the old report");
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        gAtomicWriteFault = c.fault;
        EXPECT_EQ(SYS_SaveFile("a new report", 12, "reports/old.txt"), 0) << c.reason;
        // The fault is a global, so it is cleared at once, or the later saves would fail too.
        gAtomicWriteFault = AtomicWriteFault::None;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "cannot save reports/old.txt: " + c.reason + "\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "File (maybe intentionally) not found\n");
        EXPECT_EQ(folder.read("reports/old.txt"), "the old report") << c.reason;
        // One entry in the folder means that the failed save left no temporary file beside the old
        // report.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("reports")),
                      std::filesystem::directory_iterator()),
            1)
            << c.reason;
    }
    EXPECT_EQ(SYS_SaveFile("a new report", 12, "REPORTS/OLD.TXT"), 1); // matched without regard to case
    EXPECT_EQ(folder.read("reports/old.txt"), "a new report");
}

TEST_F(FileLayer, ASaveGivesTheReasonWhenNoFileCanBeMade)
{
    folder.write("blocker", "a file where a folder would be");
    testing::internal::CaptureStderr();
    EXPECT_EQ(SYS_SaveFile("x", 1, "blocker/saved.bin"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "cannot save blocker/saved.bin: looking up the file: Not a directory\n");
    EXPECT_EQ(folder.read("blocker"), "a file where a folder would be");
    testing::internal::CaptureStderr();
    // A null block with a length of 1 fails as a write, and no file of that name may remain.
    EXPECT_EQ(SYS_SaveFile(nullptr, 1, "nothing.bin"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "cannot save nothing.bin: writing the file: Invalid argument\n");
    EXPECT_FALSE(folder.exists("nothing.bin"));
}

TEST_F(FileLayer, DriveNamesMapIntoTheUserFolder)
{
    // The drive prefix gives way to a folder below the data root. Slashes or backslashes and the
    // case of the drive letter make no difference, so the load finds the file just saved.
    EXPECT_EQ(SYS_SaveFile("12345678", 8, "C:/tal/video.cfg"), 1);
    EXPECT_EQ(folder.read(".user-data/talvane/corvane/tal/video.cfg"), "12345678");
    EXPECT_EQ(load("c:\\tal\\video.cfg"), "12345678");
}

TEST_F(FileLayer, AMemberIsNeverOpenedForWriting)
{
    // On a plain file "wb" would empty it. On a member the mode has no such effect, and the handle
    // reads the old bytes.
    FileHandle* handle = SYS_OpenFile("first.txt", "wb");
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->flags & FILEF_MEMBER);
    EXPECT_EQ(read_bytes(handle), "0123456789");
    SYS_CloseFile(handle);
}

TEST_F(FileLayer, ClosingAFileRestartsTheFrameTimer)
{
    scripted_os_reset();
    scripted_os().clock = 1000;
    SYS_InitMilliClock();
    scripted_os().clock = 1600; // a long load
    FileHandle* handle = SYS_OpenFile("plain.txt", "rb");
    ASSERT_NE(handle, nullptr);
    SYS_CloseFile(handle);
    // Closing at 1600 restarts the timer, so the delay is 40 and not the 640 since
    // SYS_InitMilliClock.
    scripted_os().clock = 1640;
    EXPECT_EQ(SYS_GetFrameDelay(), 40u);
}

TEST(SwapBytes, ConvertsFieldsByTheDescriptor)
{
    struct Case {
        std::vector<char> descriptor;
        uint32_t length;
        std::vector<int> order; // where each result byte came from
    };
    // The descriptor lists field widths and starts again when it runs out. Widths 2 and 4 are
    // reversed and a width of 1 is passed over. Other widths take up no bytes: {1, 3, 2} keeps
    // byte 0, ignores the 3 and swaps bytes 1 and 2.
    const Case cases[] = {
        {{4, 2, 2}, 16, {3, 2, 1, 0, 5, 4, 7, 6, 11, 10, 9, 8, 13, 12, 15, 14}},
        {{1, 2}, 7, {0, 2, 1, 3, 5, 4, 6}},
        {{1, 3, 2}, 6, {0, 2, 1, 3, 5, 4}},
        // A field that would pass the end stays as it is.
        {{4}, 6, {3, 2, 1, 0, 4, 5}},
        {{2}, 5, {1, 0, 3, 2, 4}},
        // Descriptors that never move leave the buffer alone (and return).
        {{}, 4, {0, 1, 2, 3}},
        {{3, 5}, 4, {0, 1, 2, 3}},
        {{4}, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(16);
        // Each byte holds its own index, so a moved byte tells where it came from.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i);
        std::vector<char> descriptor = c.descriptor;
        // A 0 ends the descriptor, so the empty one consists of this byte alone.
        descriptor.push_back(0);
        SYS_SwapBytes(bytes.data(), descriptor.data(), c.length);
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_EQ(bytes[i], c.order[i]) << "case with length " << c.length << ", byte " << i;
        for (size_t i = c.length; i < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], i) << "byte beyond the length " << i;
    }
}

TEST(SwapBytes, ConvertsBackWithTheSameCall)
{
    uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
    const char descriptor[] = {4, 2, 0};
    SYS_SwapBytes(bytes, descriptor, sizeof bytes);
    uint32_t word;
    uint16_t half;
    // Copied out with memcpy, since a byte array need not be aligned for a uint32_t. The expected
    // values are those of a little-endian machine.
    std::memcpy(&word, bytes, 4);
    std::memcpy(&half, bytes + 4, 2);
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(half, 0x9abc);
    // Reversing a field twice restores it, so one call serves both directions.
    SYS_SwapBytes(bytes, descriptor, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[5], 0xbc);
}
