#pragma once
// The settings store: registry-shaped keys of named, typed values. The product's key
// "Software\Talvane\CORVANE" is the text file settings.reg in the per-user configuration folder;
// the key exists when the file does. The file holds a header line and one `NAME TYPE DATA` line per
// value ("sz" quoted text, "hex" bytes in memory order, "dword" a 32-bit number). A UTF-8 byte-order
// mark, blank lines (also before the header) and comment lines ('#' or ';') are skipped. Every value
// the file holds is kept and written back, the game's own and any others, without a count limit that
// could crowd the game's own out; the file size limit bounds them.
//
// A key is written whole through the atomic writer (platform/os/atomic_file.h), so the file is the old
// one or the new one, never a mix of both: through a symbolic link to its file, with the permission
// bits of the file it replaces (a new file is readable by its owner only). A save that fails prints one
// line on stderr with the path and the reason, and leaves the old file.
//
// A file that exists but cannot be read, has no header line, is larger than kMaxSettingsFileSize or
// holds a malformed line is damaged. Its well-formed lines after the header are still read; a malformed
// line, an oversized value or a file without its header or past the limit reads as missing values,
// never as an error of the caller. Before a save writes over a damaged file, the file (a link's own file)
// is moved aside to "<file>.damaged", replacing an older one, with one line on stderr naming both
// paths; when it cannot be moved, the save fails and leaves it as it is.

#include <cstddef>
#include <cstdint>
#include <string>

// Value types, with the numbers the game uses.
constexpr uint32_t SETTINGS_SZ = 1; // text; its size counts the terminating zero
constexpr uint32_t SETTINGS_BINARY = 3; // bytes
constexpr uint32_t SETTINGS_DWORD = 4; // 32-bit number, 4 bytes little-endian

constexpr uint32_t kMaxSettingsValueSize = 65536;
constexpr size_t kMaxSettingsNameLength = 64;
constexpr size_t kMaxSettingsFileSize = 4u << 20;

struct SettingsKey;

// The file behind a key path ('\' or '/' between the parts, compared without case); empty when the
// store keeps no such key.
std::string PLAT_SettingsFilePath(const char* keyPath);

// Opens an existing key for reading; null when it does not exist or its file cannot be read at all.
SettingsKey* PLAT_OpenSettingsKey(const char* keyPath);
// Opens a key for writing, creating it (and its folders) when needed; the values already stored
// are kept unless they are set again. Null when the store keeps no such key.
SettingsKey* PLAT_CreateSettingsKey(const char* keyPath);
// Closes the key. A key opened for writing is written out first (a damaged file moved aside before);
// false when that failed, which it tells on stderr.
bool PLAT_CloseSettingsKey(SettingsKey* key);
// Deletes the subkey of a parent key. False when it existed and could not be deleted.
bool PLAT_DeleteSettingsKey(const char* parentPath, const char* subkey);

// Reads a value. With a null buffer, answers only its size (and type). Otherwise the buffer must hold
// the whole value: a smaller one fails. `size` holds the buffer size on entry and the value's on exit.
bool PLAT_QuerySettingsValue(
    SettingsKey* key, const char* name, uint32_t* type, void* buffer, uint32_t* size);
// Stores a value in a key opened for writing. Fails for a bad name, an oversized value or a dword
// that is not 4 bytes.
bool PLAT_SetSettingsValue(
    SettingsKey* key, const char* name, uint32_t type, const void* data, uint32_t size);

// The file form of a key, for the readers' tests and the fuzzer: a read-only key from the text,
// and the text of a key.
SettingsKey* PLAT_SettingsKeyFromText(const char* text, size_t length);
std::string PLAT_SettingsKeyText(const SettingsKey* key);
// Number of values in the key.
size_t PLAT_SettingsValueCount(const SettingsKey* key);
// What makes the text or file the key was read from damaged ("line 3 is malformed", "it has no header
// line", ...); empty when nothing does (a missing file included).
std::string PLAT_SettingsKeyDamage(const SettingsKey* key);

// The name of the machine's owner, which Windows kept as the registered owner: the full name of the
// user's account up to its first ',', else the login name.
std::string PLAT_RegisteredOwner();
// The same rule on given account fields (either may be null).
std::string PLAT_OwnerFromAccount(const char* fullNameField, const char* loginName);
