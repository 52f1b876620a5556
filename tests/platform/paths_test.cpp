/*
 * Checks how folders and file names are turned into paths. The user folders depend on environment
 * variables, which ScopedEnvironment changes for one case and restores when it goes out of scope.
 * Data file names are resolved against a temporary folder with a real file in it, since matching
 * without case needs something on disk to match.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "platform/os/os.h"
#include "tests/support/temp_folder.h"

namespace {
// Sets environment variables for one test and puts the earlier values back afterwards.
class ScopedEnvironment {
public:
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved_) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const char* value)
    {
        // Only the first change of a name saves the old value. A second set would otherwise save
        // the test's own value as the one to restore.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            // Copied into a string before setenv runs, because the pointer from getenv may not
            // survive the change.
            saved_[name] = {old != nullptr, old ? old : ""};
        }
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    // The flag tells whether the variable existed, which keeps an unset variable apart from one
    // set to an empty text.
    std::map<std::string, std::pair<bool, std::string>> saved_;
};
} // namespace

// An unset, empty or relative value falls back to the folder under HOME. An absolute one is used
// with a slash and the rest appended, which is why "/" gives a path with two slashes.
TEST(Paths, OnlyAnAbsoluteBaseFolderCountsElseTheOneUnderHome)
{
    TempFolder home;
    const std::string config = home.path() + "/.config/talvane/corvane/";
    const std::string data = home.path() + "/.local/share/talvane/corvane/";
    struct Case {
        const char* value; // of XDG_CONFIG_HOME and XDG_DATA_HOME; null: not set
        std::string configFolder;
        std::string dataFolder;
    };
    const Case cases[] = {
        {nullptr, config, data},
        {"", config, data},
        {"relative/folder", config, data},
        {"./folder", config, data},
        {"~/folder", config, data}, // the shell's '~' is not a path
        {"/", "//talvane/corvane/", "//talvane/corvane/"},
        {"/absolute/folder", "/absolute/folder/talvane/corvane/", "/absolute/folder/talvane/corvane/"},
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so each case starts from the real environment.
        ScopedEnvironment environment;
        environment.set("HOME", home.path().c_str());
        environment.set("XDG_CONFIG_HOME", c.value);
        environment.set("XDG_DATA_HOME", c.value);
        const char* shown = c.value ? c.value : "(not set)";
        EXPECT_EQ(PLAT_UserConfigFolder(), c.configFolder) << shown;
        EXPECT_EQ(PLAT_UserDataFolder(), c.dataFolder) << shown;
        // The drive prefix is dropped, backslashes become slashes, and the rest goes under the
        // data folder.
        EXPECT_EQ(PLAT_MapPath("C:\\tal\\video.cfg"), c.dataFolder + "tal/video.cfg") << shown;
    }
}

// Relative names are matched on disk without regard to case; an absolute name keeps its root.
TEST(Paths, DataFileNamesAreMatchedWithoutCaseAndAbsoluteOnesStayAbsolute)
{
    TempFolder folder {true};
    folder.write("Images/Logo01.jpg", "x");
    const std::string absolute = folder.path() + "/Images/Logo01.jpg";
    struct Case {
        std::string name;
        std::string path;
    };
    // A relative result takes the spelling found on disk and stays relative. For the missing file
    // only the folder part is corrected and the last part is kept as given. Absolute names are
    // matched without case too, as the fifth case shows.
    const Case cases[] = {
        {"images\\logo01.jpg", "Images/Logo01.jpg"},
        {"IMAGES/LOGO01.JPG", "Images/Logo01.jpg"},
        {"images/missing.jpg", "Images/missing.jpg"},
        {absolute, absolute},
        {folder.path() + "/images/logo01.JPG", absolute},
        {"/", "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLAT_DataFilePath(c.name.c_str()), c.path) << c.name;
    std::FILE* file = PLAT_OpenDataFile(absolute.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (file)
        std::fclose(file);
}
