#include "platform/settings_store/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/os/atomic_file.h"
#include "platform/os/os.h"

namespace {
constexpr const char* kHeaderLine = "#corvane-settings 1";
constexpr const char* kProductKey = "software/talvane/corvane";
constexpr const char* kSettingsFileName = "settings.reg";
constexpr const char* kDamagedSuffix = ".damaged";
constexpr const char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t kByteOrderMarkLength = sizeof kByteOrderMark - 1;

struct StoredValue {
    std::string name; // as first stored
    uint32_t type;
    std::vector<uint8_t> data;
};

} // namespace

struct SettingsKey {
    std::string path; // the file; empty for a key made from text
    bool writable;
    std::vector<StoredValue> values;
    std::unordered_map<std::string, size_t> index; // lower-case name to position in `values`
    std::string damage; // what is wrong with the text the key was read from; empty when nothing
};

namespace {
std::string lower(const std::string& text)
{
    std::string result = text;
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// "Software\Talvane\CORVANE" and its spellings to "software/talvane/corvane".
std::string normal_key_path(const char* keyPath)
{
    std::string path;
    for (const char* p = keyPath; *p; ++p)
        path += (*p == '\\') ? '/' : *p;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return lower(path);
}

bool is_name_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool valid_name(const char* name)
{
    size_t length = 0;
    for (; name[length]; ++length)
        if (length >= kMaxSettingsNameLength || !is_name_char(name[length]))
            return false;
    return length > 0;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// Stores or replaces a value. There is no count limit, so values of other programs or versions never
// crowd out the game's own; the file's size limit bounds what a key read from a file holds.
void put_value(SettingsKey* key, const std::string& name, uint32_t type, std::vector<uint8_t> data)
{
    std::string folded = lower(name);
    auto found = key->index.find(folded);
    if (found != key->index.end()) {
        key->values[found->second].type = type;
        key->values[found->second].data = std::move(data);
        return;
    }
    key->index.emplace(folded, key->values.size());
    key->values.push_back({name, type, std::move(data)});
}

// A bounded cursor over one line.
struct LineReader {
    const char* p;
    const char* end;

    void skip_blanks()
    {
        while (p < end && is_blank(*p))
            ++p;
    }
    bool at_end() const { return p == end; }
    std::string word()
    {
        const char* start = p;
        while (p < end && !is_blank(*p))
            ++p;
        return std::string(start, p);
    }
};

bool parse_sz(LineReader& in, std::vector<uint8_t>& data)
{
    if (in.at_end() || *in.p != '"')
        return false;
    ++in.p;
    while (true) {
        if (in.at_end())
            return false;
        char c = *in.p++;
        if (c == '"')
            break;
        if (c == '\\') {
            if (in.at_end())
                return false;
            char e = *in.p++;
            if (e == '\\' || e == '"') {
                c = e;
            } else if (e == 'x' && in.end - in.p >= 2 && hex_digit(in.p[0]) >= 0 && hex_digit(in.p[1]) >= 0) {
                c = static_cast<char>(hex_digit(in.p[0]) * 16 + hex_digit(in.p[1]));
                in.p += 2;
            } else {
                return false;
            }
        }
        if (data.size() >= kMaxSettingsValueSize - 1)
            return false;
        data.push_back(static_cast<uint8_t>(c));
    }
    in.skip_blanks();
    return in.at_end();
}

bool parse_hex(LineReader& in, std::vector<uint8_t>& data)
{
    while (true) {
        in.skip_blanks();
        if (in.at_end())
            return true;
        if (in.end - in.p < 2)
            return false;
        int high = hex_digit(in.p[0]);
        int low = hex_digit(in.p[1]);
        if (high < 0 || low < 0 || data.size() >= kMaxSettingsValueSize)
            return false;
        data.push_back(static_cast<uint8_t>(high * 16 + low));
        in.p += 2;
    }
}

bool parse_dword(LineReader& in, std::vector<uint8_t>& data)
{
    std::string text = in.word();
    in.skip_blanks();
    if (text.empty() || !in.at_end())
        return false;
    uint64_t value = 0;
    size_t i = 0;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    for (; i < text.size(); ++i) {
        int digit = hex_digit(text[i]);
        if (digit < 0 || digit >= base)
            return false;
        value = value * base + digit;
        if (value > 0xffffffffu)
            return false;
    }
    for (int b = 0; b < 4; ++b)
        data.push_back(static_cast<uint8_t>(value >> (8 * b)));
    return true;
}

// One `NAME TYPE DATA` line, a blank line or a comment. False for a malformed line, which stores
// nothing.
bool parse_line(SettingsKey* key, const char* start, const char* end)
{
    LineReader in {start, end};
    in.skip_blanks();
    if (in.at_end() || *in.p == '#' || *in.p == ';')
        return true;
    std::string name = in.word();
    if (!valid_name(name.c_str()))
        return false;
    in.skip_blanks();
    std::string type = lower(in.word());
    in.skip_blanks();
    std::vector<uint8_t> data;
    uint32_t stored;
    if (type == "sz" && parse_sz(in, data))
        stored = SETTINGS_SZ;
    else if (type == "hex" && parse_hex(in, data))
        stored = SETTINGS_BINARY;
    else if (type == "dword" && parse_dword(in, data))
        stored = SETTINGS_DWORD;
    else
        return false;
    put_value(key, name, stored, std::move(data));
    return true;
}

// Fills the key from the file text. A byte-order mark and blank lines may stand before the header line;
// without the header the text holds no values. The well-formed lines after it are read, also when
// others are malformed. Answers what is wrong with the text (the missing header, the first malformed
// line), empty when nothing is.
std::string parse_text(SettingsKey* key, const char* text, size_t length)
{
    const char* end = text + length;
    const char* line = text;
    if (length >= kByteOrderMarkLength && std::memcmp(text, kByteOrderMark, kByteOrderMarkLength) == 0)
        line += kByteOrderMarkLength;
    bool header = false;
    size_t number = 0;
    size_t firstMalformed = 0;
    while (line < end) {
        ++number;
        const char* stop = static_cast<const char*>(std::memchr(line, '\n', end - line));
        const char* next = stop ? stop + 1 : end;
        if (!stop)
            stop = end;
        const char* lineEnd = stop;
        while (lineEnd > line && (lineEnd[-1] == '\r' || is_blank(lineEnd[-1])))
            --lineEnd;
        const char* lineStart = line;
        line = next;
        if (header) {
            if (!parse_line(key, lineStart, lineEnd) && firstMalformed == 0)
                firstMalformed = number;
            continue;
        }
        const char* firstMark = lineStart;
        while (firstMark < lineEnd && is_blank(*firstMark))
            ++firstMark;
        if (firstMark == lineEnd)
            continue;
        if (std::string(lineStart, lineEnd) != kHeaderLine)
            break;
        header = true;
    }
    if (!header)
        return "it has no header line";
    if (firstMalformed)
        return "line " + std::to_string(firstMalformed) + " is malformed";
    return {};
}

void append_value_text(std::string& out, const StoredValue& value)
{
    static const char digits[] = "0123456789abcdef";
    out += value.name;
    if (value.type == SETTINGS_SZ) {
        out += " sz \"";
        for (uint8_t byte : value.data) {
            if (byte == '"' || byte == '\\') {
                out += '\\';
                out += static_cast<char>(byte);
            } else if (byte < 0x20 || byte >= 0x7f) {
                out += "\\x";
                out += digits[byte >> 4];
                out += digits[byte & 15];
            } else {
                out += static_cast<char>(byte);
            }
        }
        out += '"';
    } else if (value.type == SETTINGS_DWORD && value.data.size() == 4) {
        uint32_t word
            = value.data[0] | value.data[1] << 8 | value.data[2] << 16 | uint32_t(value.data[3]) << 24;
        out += " dword " + std::to_string(word);
    } else {
        out += " hex";
        for (uint8_t byte : value.data) {
            out += ' ';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    out += '\n';
}

std::string too_large()
{
    return "it is larger than " + std::to_string(kMaxSettingsFileSize >> 20) + " MB";
}

std::string unreadable(int error)
{
    return std::string("it cannot be read: ") + std::strerror(error);
}

enum class FileState { Missing, Read, Unreadable };

// Reads the file behind a key into `text`. A file past the size limit is read no further: it answers
// Read with no text and `damage` saying so. A file that is there but cannot be read answers Unreadable
// with the reason in `damage`.
FileState read_key_file(const std::string& path, std::string& text, std::string& damage)
{
    // Without blocking: a pipe in the file's place must not hang the start-up.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return FileState::Missing;
        damage = unreadable(errno);
        return FileState::Unreadable;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        damage = unreadable(errno);
        close(fd);
        return FileState::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        damage = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        close(fd);
        return FileState::Unreadable;
    }
    char buffer[65536];
    FileState state = FileState::Read;
    while (true) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            damage = unreadable(errno);
            text.clear();
            state = FileState::Unreadable;
            break;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
        if (text.size() > kMaxSettingsFileSize) {
            damage = too_large();
            text.clear();
            break;
        }
    }
    close(fd);
    return state;
}

SettingsKey* load_key(const std::string& path, bool writable, FileState* state)
{
    auto* key = new SettingsKey {path, writable, {}, {}, {}};
    std::string text;
    *state = read_key_file(path, text, key->damage);
    if (*state == FileState::Read && key->damage.empty())
        key->damage = parse_text(key, text.data(), text.size());
    return key;
}

// Moves a damaged file out of the save's way: the file (a symbolic link's own file) becomes
// "<file>.damaged", replacing an older one, and one line on stderr names both. False, with one line
// saying why, when it cannot be moved; then it must not be written over.
bool move_damaged_aside(const SettingsKey* key)
{
    std::string file;
    std::string reason;
    if (!PLAT_ResolveLinks(key->path, &file, &reason)) {
        std::fprintf(stderr,
            "settings: %s is damaged (%s) and cannot be moved aside: %s; it is not saved over\n",
            key->path.c_str(), key->damage.c_str(), reason.c_str());
        return false;
    }
    const std::string aside = file + kDamagedSuffix;
    int error = 0;
    if (rename(file.c_str(), aside.c_str()) != 0) {
        error = errno;
        // An older damaged file of the other kind (a file against a folder) stands in the way.
        struct stat st;
        if ((error == EISDIR || error == ENOTDIR || error == ENOTEMPTY || error == EEXIST)
            && lstat(aside.c_str(), &st) == 0) {
            bool removed = (S_ISDIR(st.st_mode) ? rmdir(aside.c_str()) : unlink(aside.c_str())) == 0;
            error = removed && rename(file.c_str(), aside.c_str()) == 0 ? 0 : errno;
        }
    }
    if (error == ENOENT)
        return true; // gone since it was read: nothing to keep
    if (error != 0) {
        std::fprintf(stderr,
            "settings: %s is damaged (%s) and cannot be moved aside to %s: %s; it is not saved over\n",
            file.c_str(), key->damage.c_str(), aside.c_str(), std::strerror(error));
        return false;
    }
    std::fprintf(stderr, "settings: %s is damaged (%s); moved it aside to %s\n", file.c_str(),
        key->damage.c_str(), aside.c_str());
    return true;
}

// Writes the key whole in place of its file, a damaged file moved aside first. A failure prints one
// line with the path and the reason.
bool commit_key(const SettingsKey* key)
{
    if (!key->damage.empty() && !move_damaged_aside(key))
        return false;
    const std::string text = PLAT_SettingsKeyText(key);
    std::string reason;
    if (!PLAT_MakeParentFolders(key->path))
        reason = std::string("making its folder: ") + std::strerror(errno);
    else if (PLAT_WriteFileAtomically(key->path, text.data(), text.size(), &reason))
        return true;
    std::fprintf(stderr, "settings: cannot save %s: %s\n", key->path.c_str(), reason.c_str());
    return false;
}

StoredValue* find_value(SettingsKey* key, const char* name)
{
    auto found = key->index.find(lower(name));
    return found == key->index.end() ? nullptr : &key->values[found->second];
}
} // namespace

std::string PLAT_SettingsFilePath(const char* keyPath)
{
    if (normal_key_path(keyPath) != kProductKey)
        return {};
    return PLAT_UserConfigFolder() + kSettingsFileName;
}

SettingsKey* PLAT_OpenSettingsKey(const char* keyPath)
{
    std::string path = PLAT_SettingsFilePath(keyPath);
    if (path.empty())
        return nullptr;
    FileState state;
    SettingsKey* key = load_key(path, false, &state);
    if (state != FileState::Read) {
        delete key;
        return nullptr;
    }
    return key;
}

SettingsKey* PLAT_CreateSettingsKey(const char* keyPath)
{
    std::string path = PLAT_SettingsFilePath(keyPath);
    if (path.empty())
        return nullptr;
    FileState state;
    return load_key(path, true, &state);
}

bool PLAT_CloseSettingsKey(SettingsKey* key)
{
    if (!key)
        return false;
    bool ok = !key->writable || commit_key(key);
    delete key;
    return ok;
}

bool PLAT_DeleteSettingsKey(const char* parentPath, const char* subkey)
{
    std::string keyPath = std::string(parentPath) + "\\" + subkey;
    std::string path = PLAT_SettingsFilePath(keyPath.c_str());
    if (path.empty())
        return true;
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool PLAT_QuerySettingsValue(SettingsKey* key, const char* name, uint32_t* type, void* buffer, uint32_t* size)
{
    if (!key || !name || !size)
        return false;
    const StoredValue* value = find_value(key, name);
    if (!value)
        return false;
    // A text reports its terminating zero, as the registry does.
    bool text = value->type == SETTINGS_SZ;
    uint32_t length = static_cast<uint32_t>(value->data.size()) + (text ? 1 : 0);
    if (type)
        *type = value->type;
    if (!buffer) {
        *size = length;
        return true;
    }
    if (*size < length)
        return false;
    if (!value->data.empty())
        std::memcpy(buffer, value->data.data(), value->data.size());
    if (text)
        static_cast<uint8_t*>(buffer)[value->data.size()] = 0;
    *size = length;
    return true;
}

bool PLAT_SetSettingsValue(SettingsKey* key, const char* name, uint32_t type, const void* data, uint32_t size)
{
    if (!key || !key->writable || !name || !valid_name(name) || size > kMaxSettingsValueSize)
        return false;
    if (size && !data)
        return false;
    if (type == SETTINGS_DWORD && size != 4)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> stored(bytes, bytes + size);
    if (type == SETTINGS_SZ && !stored.empty() && stored.back() == 0)
        stored.pop_back();
    put_value(
        key, name, type == SETTINGS_SZ || type == SETTINGS_DWORD ? type : SETTINGS_BINARY, std::move(stored));
    return true;
}

SettingsKey* PLAT_SettingsKeyFromText(const char* text, size_t length)
{
    auto* key = new SettingsKey {{}, false, {}, {}, {}};
    key->damage = length <= kMaxSettingsFileSize ? parse_text(key, text, length) : too_large();
    return key;
}

std::string PLAT_SettingsKeyDamage(const SettingsKey* key)
{
    return key ? key->damage : std::string();
}

std::string PLAT_SettingsKeyText(const SettingsKey* key)
{
    std::string out = std::string(kHeaderLine) + "\n";
    for (const StoredValue& value : key->values)
        append_value_text(out, value);
    return out;
}

size_t PLAT_SettingsValueCount(const SettingsKey* key)
{
    return key ? key->values.size() : 0;
}

std::string PLAT_OwnerFromAccount(const char* fullNameField, const char* loginName)
{
    std::string owner;
    if (fullNameField)
        owner.assign(fullNameField, std::strcspn(fullNameField, ","));
    if (owner.empty() && loginName)
        owner = loginName;
    return owner;
}

std::string PLAT_RegisteredOwner()
{
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result)
        return PLAT_OwnerFromAccount(result->pw_gecos, result->pw_name);
    return PLAT_OwnerFromAccount(nullptr, std::getenv("LOGNAME"));
}
