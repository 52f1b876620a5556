/*
 * Turns named byte strings into a scrambled text index and a scrambled data file. write_catalogue
 * derives the data path, checks each member, builds both files in memory and only then writes to
 * disk. The index holds lengths but no offsets, so a member's place in the data is the sum of the
 * lengths before it, and both files must list members in the same order. members_from_tree and
 * read_file gather the input.
 */
#include "tools/mkcat/mkcat.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>

#include "system/scramble.h"

namespace mkcat {
namespace {
constexpr size_t kMaxMembers = 0x7fff; // the reader's entry count is a signed 16-bit number
constexpr const char* kTitleLine = "CORVANE catalogue";

// Changes ASCII letters only and ignores the locale; write_catalogue uses the result as its key
// for finding duplicates.
std::string upper(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

bool write_file(const std::string& path, const std::string& bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // The file is closed even after a short write, and the close counts too because buffered bytes
    // may fail only then.
    return std::fclose(out) == 0 && ok;
}
} // namespace

std::string check_member_name(const std::string& name)
{
    if (name.empty())
        return "empty member name";
    if (name[0] == '#')
        return "member name starts with '#': " + name;
    // The explicit length 5 keeps the zero byte in the set; without it the string would end before
    // that byte.
    if (name.find_first_of(std::string(" \t\r\n\0", 5)) != std::string::npos)
        return "member name holds a blank, tab, line end or zero byte: " + name;
    return {};
}

std::string data_file_name(const std::string& indexPath)
{
    size_t length = indexPath.size();
    // The length is tested first, since length - 4 would wrap around for a shorter path.
    if (length < 4 || indexPath[length - 4] != '.')
        return {};
    std::string name = indexPath;
    name[length - 3] = 'd';
    return name;
}

std::string index_text(const std::vector<Member>& members)
{
    std::string text = std::string(kTitleLine) + "\r\n";
    for (const Member& member : members)
        text += member.name + " " + std::to_string(member.bytes.size()) + "\r\n";
    return text;
}

std::string write_catalogue(const std::string& indexPath, const std::vector<Member>& members)
{
    std::string dataPath = data_file_name(indexPath);
    if (dataPath.empty())
        return "index name needs a three-letter suffix (\"01.cat\"): " + indexPath;
    if (members.size() > kMaxMembers)
        return "more than 32767 members";
    std::set<std::string> seen;
    uint64_t total = 0;
    for (const Member& member : members) {
        if (std::string reason = check_member_name(member.name); !reason.empty())
            return reason;
        // The key is upper-cased, so "a.bod" and "A.BOD" collide, while the index keeps the
        // caller's spelling.
        if (!seen.insert(upper(member.name)).second)
            return "member named twice: " + member.name;
        total += member.bytes.size();
    }
    // The sum is 64 bits wide so that it can be compared with the 32-bit limit before anything is
    // cut off.
    if (total > UINT32_MAX)
        return "members larger than 4 GiB together";

    std::string index = index_text(members);
    SYS_ScrambleBytes(index.data(), index.size(), kIndexScrambleKey);
    std::string data;
    data.reserve(static_cast<size_t>(total));
    for (const Member& member : members)
        data += member.bytes;
    // One call covers the joined bytes; members are not scrambled one by one.
    SYS_ScrambleBytes(data.data(), data.size(), kMemberScrambleKey);
    // The data goes first, so a failure here leaves an existing index untouched.
    if (!write_file(dataPath, data))
        return "cannot write " + dataPath;
    if (!write_file(indexPath, index))
        return "cannot write " + indexPath;
    return {};
}

bool read_file(const std::string& path, std::string* bytes)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    bytes->clear();
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes->append(chunk, got);
    // A zero count ends the loop at the file's end and on an error alike; only ferror tells them
    // apart.
    bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

std::string members_from_tree(const std::string& folder, std::vector<Member>* members)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<std::string> names;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file())
            names.push_back(fs::relative(it->path(), folder).generic_string());
    if (error)
        return "cannot list " + folder + ": " + error.message();
    // Directory order is unspecified; sorting makes the same tree give the same catalogue.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Member member {name, {}};
        if (!read_file(folder + "/" + name, &member.bytes))
            return "cannot read " + folder + "/" + name;
        members->push_back(std::move(member));
    }
    return {};
}

} // namespace mkcat
