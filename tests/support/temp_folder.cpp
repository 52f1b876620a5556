/*
 * Makes a uniquely named folder, optionally enters it, and on destruction goes back and deletes
 * the whole tree. Names given to the file methods are taken relative to the folder, whether or not
 * it was entered.
 */
#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder(bool enter)
    : entered_(enter)
{
    std::string pattern = (fs::temp_directory_path() / "corvane-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern holds the real path only after this call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    if (enter) {
        previousWorkingFolder_ = fs::current_path().string();
        fs::current_path(path_);
        setenv("XDG_DATA_HOME", (path_ + "/.user-data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path_ + "/.user-config").c_str(), 1);
    }
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    // The working folder is left before it is deleted; the error_code forms keep the destructor
    // from throwing on a file system error.
    if (entered_)
        fs::current_path(previousWorkingFolder_, ignored);
    fs::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::string& bytes) const
{
    fs::path target = fs::path(path_) / name;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary);
    out << bytes;
}

std::string TempFolder::read(const std::string& name) const
{
    std::ifstream in(fs::path(path_) / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempFolder::exists(const std::string& name) const
{
    return fs::exists(fs::path(path_) / name);
}
