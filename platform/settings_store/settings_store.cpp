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

#include "platform/os/os.h"

namespace {
constexpr const char* kHeaderLine = "#corvane-settings 1";
constexpr const char* kProductKey = "software/talvane/corvane";
constexpr const char* kSettingsFileName = "settings.reg";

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

// Stores or replaces a value; a new name beyond the value limit is dropped.
void put_value(SettingsKey* key, const std::string& name, uint32_t type, std::vector<uint8_t> data)
{
    std::string folded = lower(name);
    auto found = key->index.find(folded);
    if (found != key->index.end()) {
        key->values[found->second].type = type;
        key->values[found->second].data = std::move(data);
        return;
    }
    if (key->values.size() >= kMaxSettingsValues)
        return;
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

// One `NAME TYPE DATA` line; a malformed one stores nothing.
void parse_line(SettingsKey* key, const char* start, const char* end)
{
    LineReader in {start, end};
    in.skip_blanks();
    if (in.at_end() || *in.p == '#' || *in.p == ';')
        return;
    std::string name = in.word();
    if (!valid_name(name.c_str()))
        return;
    in.skip_blanks();
    std::string type = lower(in.word());
    in.skip_blanks();
    std::vector<uint8_t> data;
    if (type == "sz") {
        if (!parse_sz(in, data))
            return;
        put_value(key, name, SETTINGS_SZ, std::move(data));
    } else if (type == "hex") {
        if (!parse_hex(in, data))
            return;
        put_value(key, name, SETTINGS_BINARY, std::move(data));
    } else if (type == "dword") {
        if (!parse_dword(in, data))
            return;
        put_value(key, name, SETTINGS_DWORD, std::move(data));
    }
}

// Fills the key from the file text. Without the header line the text holds no values.
void parse_text(SettingsKey* key, const char* text, size_t length)
{
    const char* end = text + length;
    const char* line = text;
    bool first = true;
    while (line < end) {
        const char* stop = static_cast<const char*>(std::memchr(line, '\n', end - line));
        const char* next = stop ? stop + 1 : end;
        if (!stop)
            stop = end;
        const char* lineEnd = stop;
        while (lineEnd > line && (lineEnd[-1] == '\r' || is_blank(lineEnd[-1])))
            --lineEnd;
        if (first) {
            if (std::string(line, lineEnd) != kHeaderLine)
                return;
            first = false;
        } else {
            parse_line(key, line, lineEnd);
        }
        line = next;
    }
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

bool read_whole_file(const std::string& path, std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
        if (text.size() > kMaxSettingsFileSize) {
            text.clear(); // too large to be ours: no values
            break;
        }
    }
    std::fclose(file);
    return true;
}

bool key_file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

SettingsKey* load_key(const std::string& path, bool writable)
{
    auto* key = new SettingsKey {path, writable, {}, {}};
    std::string text;
    if (key_file_exists(path) && read_whole_file(path, text))
        parse_text(key, text.data(), text.size());
    return key;
}

bool write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Writes the key to a temporary file beside its file, flushes it to the disc and puts it in place.
bool commit_key(const SettingsKey* key)
{
    if (!PLAT_MakeParentFolders(key->path))
        return false;
    std::string temporary = key->path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
        return false;
    bool ok = fchmod(fd, 0600) == 0 && write_all(fd, PLAT_SettingsKeyText(key)) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok && rename(temporary.c_str(), key->path.c_str()) == 0)
        return true;
    unlink(temporary.c_str());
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
    if (path.empty() || !key_file_exists(path) || access(path.c_str(), R_OK) != 0)
        return nullptr;
    return load_key(path, false);
}

SettingsKey* PLAT_CreateSettingsKey(const char* keyPath)
{
    std::string path = PLAT_SettingsFilePath(keyPath);
    if (path.empty())
        return nullptr;
    return load_key(path, true);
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
    auto* key = new SettingsKey {{}, false, {}, {}};
    if (length <= kMaxSettingsFileSize)
        parse_text(key, text, length);
    return key;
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
