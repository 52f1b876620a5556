#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/os.h"

namespace {
constexpr const char* kProductFolder = "/talvane/corvane/";

// The folder a base-directory variable names, else the fallback under $HOME. Only an absolute path
// counts: a relative one would move with the working folder (the data root), so it is ignored.
std::string xdg_folder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    std::string base;
    if (value && value[0] == '/') {
        base = value;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + fallback;
    }
    return base + kProductFolder;
}

bool is_drive_name(const char* name)
{
    return std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':'
        && (name[2] == '/' || name[2] == '\\');
}

bool is_write_mode(const char* mode)
{
    return std::strpbrk(mode, "wa+") != nullptr;
}

// The entry of `folder` whose name equals `part` without regard to case; the exact name when it exists.
std::string match_entry(const std::string& folder, const std::string& part)
{
    std::string probe = folder.empty() ? part : folder + "/" + part;
    struct stat st;
    if (stat(probe.c_str(), &st) == 0)
        return part;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return part;
    std::string found = part;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, part.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Resolves each part of a name against the folders as they are on disk.
std::string match_relative(const std::string& name)
{
    // An absolute name (a file the player chose anywhere) keeps its root.
    std::string result = name.starts_with('/') ? "/" : "";
    size_t start = result.size();
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty() && part != "." && part != "..")
            part = match_entry(result, part);
        result = result.empty() || result == "/" ? result + part : result + "/" + part;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return result;
}
} // namespace

std::string PLAT_UserDataFolder()
{
    return xdg_folder("XDG_DATA_HOME", "/.local/share");
}
std::string PLAT_UserConfigFolder()
{
    return xdg_folder("XDG_CONFIG_HOME", "/.config");
}

std::string PLAT_MapPath(const char* name)
{
    std::string path;
    if (is_drive_name(name)) {
        path = PLAT_UserDataFolder();
        name += 3;
    }
    for (const char* p = name; *p; ++p)
        path += (*p == '\\') ? '/' : *p;
    return path;
}

bool PLAT_MakeParentFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

std::string PLAT_DataFilePath(const char* name)
{
    std::string path = PLAT_MapPath(name);
    return is_drive_name(name) ? path : match_relative(path);
}

std::FILE* PLAT_OpenDataFile(const char* name, const char* mode)
{
    if (!is_write_mode(mode))
        if (std::FILE* memory = PLAT_OpenMemoryFile(name))
            return memory;
    std::string path = PLAT_DataFilePath(name);
    if (is_write_mode(mode))
        PLAT_MakeParentFolders(path);
    std::FILE* stream = std::fopen(path.c_str(), mode);
    // A folder opens for reading here, but its size and bytes are nonsense: it is no data file.
    struct stat st;
    if (stream && fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(stream);
        errno = EISDIR;
        return nullptr;
    }
    return stream;
}
