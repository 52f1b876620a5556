/*
 * Checks that PLAT_WriteFileAtomically either puts the complete new content in place or leaves the
 * old file as it was, with a reason. The tests call it through the write helper and then look at
 * the folder from outside: content, permission bits, links and the list of entries. That list
 * matters most, since the writer works through a temporary file beside the target and a leftover
 * would show up there. Failing steps are forced through the global gAtomicWriteFault, which
 * FaultSwitch sets for one scope.
 */
#include "platform/os/atomic_file.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {
// The entries of a folder, sorted, without "." and "..".
std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as an empty folder.
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.push_back(entry->d_name);
    closedir(dir);
    // readdir promises no order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path)
{
    struct stat st;
    // The mask drops the file type and keeps the permission bits, so 0100644 becomes 0644. stat
    // follows links, so for a link this is the mode of its target; 0 also stands for a file that
    // cannot be looked up.
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool is_link(const std::string& path)
{
    struct stat st;
    // lstat looks at the link itself. stat would follow it and report the target, so a link would
    // never be recognised.
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool write(const std::string& path, const std::string& bytes, std::string* reason = nullptr)
{
    std::string ignored;
    // A caller that does not care about the reason may leave it out; the text then goes into a
    // local string.
    return PLAT_WriteFileAtomically(path, bytes.data(), bytes.size(), reason ? reason : &ignored);
}

// A process number no process can have: one above the system's largest.
long unused_pid()
{
    // The fallback stays in place if the system file cannot be opened, because a stream that has
    // already failed does not touch the variable.
    long largest = 4194304;
    std::ifstream("/proc/sys/kernel/pid_max") >> largest;
    return largest + 1;
}

// Puts the fault back whatever the test did.
struct FaultSwitch {
    // The destructor sets None and not the earlier value, so two of these must not be nested: the
    // inner one would switch the outer fault off as well.
    explicit FaultSwitch(AtomicWriteFault fault) { gAtomicWriteFault = fault; }
    ~FaultSwitch() { gAtomicWriteFault = AtomicWriteFault::None; }
};
} // namespace

TEST(AtomicFile, WritesANewFileWholeForItsOwnerOnly)
{
    TempFolder folder;
    std::string reason = "untouched";
    ASSERT_TRUE(write(folder.file("new.txt"), "first content\n", &reason));
    EXPECT_EQ(reason, "untouched"); // a reason only comes with a failure
    EXPECT_EQ(folder.read("new.txt"), "first content\n");
    EXPECT_EQ(mode_of(folder.file("new.txt")), 0600u);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> {"new.txt"});

    // Zero bytes are a valid content: the file must exist and be empty.
    ASSERT_TRUE(write(folder.file("empty.txt"), ""));
    EXPECT_TRUE(folder.exists("empty.txt"));
    EXPECT_EQ(folder.read("empty.txt"), "");
}

TEST(AtomicFile, ReplacingAFileKeepsItsPermissionBits)
{
    // 0444 and 0400 give even the owner no right to write. Replacing such a file still works,
    // because a rename needs write permission on the folder and not on the file.
    const mode_t cases[] = {0600, 0644, 0444, 0640, 0755, 0400};
    for (mode_t mode : cases) {
        TempFolder folder;
        folder.write("kept.cfg", "old");
        ASSERT_EQ(chmod(folder.file("kept.cfg").c_str(), mode), 0);
        ASSERT_TRUE(write(folder.file("kept.cfg"), "new")) << std::oct << mode;
        EXPECT_EQ(folder.read("kept.cfg"), "new") << std::oct << mode;
        EXPECT_EQ(mode_of(folder.file("kept.cfg")), mode) << std::oct << mode;
        EXPECT_EQ(entries(folder.path()), std::vector<std::string> {"kept.cfg"}) << std::oct << mode;
    }
}

TEST(AtomicFile, WritesThroughSymbolicLinksAndKeepsThem)
{
    struct Case {
        const char* linkTarget; // as stored in the link
        const char* file; // where the bytes land, below the folder
    };
    const Case cases[] = {
        {"real/settings.reg", "real/settings.reg"}, // relative to the link's folder
        {"chain", "real/settings.reg"}, // a link to a link
        {"real/missing.reg", "real/missing.reg"}, // a link whose file does not exist yet
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.write("real/settings.reg", "old");
        // 0640 differs from the 0600 of a newly made file, so the mode shows whether an existing
        // file was replaced or a new one made.
        ASSERT_EQ(chmod(folder.file("real/settings.reg").c_str(), 0640), 0);
        ASSERT_EQ(symlink("real/settings.reg", folder.file("chain").c_str()), 0);
        ASSERT_EQ(symlink(c.linkTarget, folder.file("link").c_str()), 0);
        ASSERT_TRUE(write(folder.file("link"), "through the link")) << c.linkTarget;
        EXPECT_TRUE(is_link(folder.file("link"))) << c.linkTarget;
        EXPECT_TRUE(is_link(folder.file("chain"))) << c.linkTarget;
        EXPECT_EQ(folder.read(c.file), "through the link") << c.linkTarget;
        EXPECT_EQ(mode_of(folder.file(c.file)), std::string(c.file) == "real/missing.reg" ? 0600u : 0640u)
            << c.linkTarget;
        // Writing to the missing target adds a second file beside settings.reg. In the other cases
        // the one file is replaced, and any temporary file left there would raise the count.
        EXPECT_EQ(entries(folder.file("real")).size(), std::string(c.file) == "real/missing.reg" ? 2u : 1u)
            << c.linkTarget;
    }

    TempFolder folder;
    folder.write("real/settings.reg", "old");
    // An absolute link target has to be used as it stands, not joined to the folder of the link.
    ASSERT_EQ(symlink(folder.file("real/settings.reg").c_str(), folder.file("absolute").c_str()), 0);
    ASSERT_TRUE(write(folder.file("absolute"), "absolute link"));
    EXPECT_TRUE(is_link(folder.file("absolute")));
    EXPECT_EQ(folder.read("real/settings.reg"), "absolute link");
}

TEST(AtomicFile, ALinkLoopFailsWithItsReason)
{
    TempFolder folder;
    // A link may point to a name that does not exist yet, so the loop can be built one link at a
    // time.
    ASSERT_EQ(symlink("b", folder.file("a").c_str()), 0);
    ASSERT_EQ(symlink("a", folder.file("b").c_str()), 0);
    std::string reason;
    EXPECT_FALSE(write(folder.file("a"), "x", &reason));
    EXPECT_EQ(reason, "following the symbolic links: Too many levels of symbolic links");
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string> {"a", "b"}));
}

TEST(AtomicFile, AFailedStepKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    struct Case {
        AtomicWriteFault fault;
        std::string reason;
    };
    const Case cases[] = {
        {AtomicWriteFault::Write, "writing the temporary file: No space left on device"},
        {AtomicWriteFault::Sync, "flushing the temporary file to the disc: Input/output error"},
        {AtomicWriteFault::Rename, "putting the new file in place: Permission denied"},
    };
    // Much longer than the old content, so even a partly written replacement would be noticed.
    const std::string replacement(10000, 'n');
    for (const Case& c : cases) {
        TempFolder folder;
        folder.write("file.txt", "the old bytes");
        ASSERT_EQ(chmod(folder.file("file.txt").c_str(), 0644), 0);
        // Set only after the old file is ready, and active for both writes below.
        FaultSwitch fault(c.fault);
        std::string reason;
        EXPECT_FALSE(write(folder.file("file.txt"), replacement, &reason)) << c.reason;
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(folder.read("file.txt"), "the old bytes") << c.reason;
        EXPECT_EQ(mode_of(folder.file("file.txt")), 0644u) << c.reason;
        // With no old file to keep, a failure must leave neither new.txt nor a temporary file.
        EXPECT_FALSE(write(folder.file("new.txt"), replacement)) << c.reason;
        EXPECT_EQ(entries(folder.path()), std::vector<std::string> {"file.txt"}) << c.reason;
    }
}

TEST(AtomicFile, FailsWithAReasonWhereNoFileCanBeMade)
{
    TempFolder folder;
    folder.write("a-file", "x");
    folder.write("folder/inside", "x");
    struct Case {
        std::string path;
        std::string reason;
    };
    // The three paths fail at three different steps. A missing folder is noticed only when the
    // temporary file is made, a file used as a folder already at the lookup, and a folder as the
    // target only at the final rename.
    const Case cases[] = {
        {folder.file("missing/file.txt"), "making the temporary file: No such file or directory"},
        {folder.file("a-file/file.txt"), "looking up the file: Not a directory"},
        {folder.file("folder"), "putting the new file in place: Is a directory"},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(write(c.path, "bytes", &reason)) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
    // In the last case the temporary file had already been made, so this also shows that it was
    // removed after the failed rename.
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string> {"a-file", "folder"}));
    EXPECT_EQ(entries(folder.file("folder")), std::vector<std::string> {"inside"});
}

TEST(AtomicFile, RemovesOnlyTheTemporaryFilesOfKilledWrites)
{
    TempFolder folder;
    const std::string dead = std::to_string(unused_pid());
    const std::string living = std::to_string(getppid()); // the test runner, alive while the test runs
    folder.write("file.txt", "old");
    // A temporary name is the target's name, ".tmp-", a process number, a dash and six characters.
    // It counts as left over when that process is gone or is the writing process itself.
    const std::vector<std::string> stale = {
        "file.txt.tmp-" + dead + "-a1B2c3",
        "file.txt.tmp-" + std::to_string(getpid()) + "-zzzzzz", // this process's own earlier number
    };
    const std::vector<std::string> kept = {
        "file.txt.tmp-" + living + "-a1B2c3", // a write still under way
        "file.txt.tmp-" + dead + "-a1B2c", // five characters: not a name the writer makes
        "file.txt.tmp-" + dead + "-a1B2c3d", "file.txt.tmp--a1B2c3", "file.txt.tmp-x" + dead + "-a1B2c3",
        "file.txt.backup",
        "other.txt.tmp-" + dead + "-a1B2c3", // another file's
    };
    for (const std::string& name : stale)
        folder.write(name, "part");
    for (const std::string& name : kept)
        folder.write(name, "part");
    // The clearing is part of an ordinary write to the same target; no separate call is needed.
    ASSERT_TRUE(write(folder.file("file.txt"), "new"));
    std::vector<std::string> expected = kept;
    expected.push_back("file.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(folder.path()), expected);
}
