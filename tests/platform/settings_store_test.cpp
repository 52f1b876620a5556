/*
 * Checks a store that keeps named, typed values as lines of a text file, from parsing and writing
 * to damaged files and failed saves. The parsing tests hand text straight to
 * PLAT_SettingsKeyFromText, while the others make a TempFolder first and work on the settings file
 * inside it. A key is created for writing or opened for reading, its values are set or queried,
 * and then it is closed. Closing a created key is what saves the file and reports failure, so the
 * tests look at the file and at the messages after the close.
 */
#include "platform/settings_store/settings_store.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/atomic_file.h"
#include "platform/os/os.h"
#include "tests/support/temp_folder.h"

namespace {
// The path of the settings file comes from this key: the parts after the first one, in lower case,
// become its folders.
constexpr const char* kKey = "Software\\Talvane\\CORVANE";

std::vector<uint8_t> bytes_of(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The value's bytes, or nothing when it reads as missing.
bool query(SettingsKey* key, const char* name, std::vector<uint8_t>* data, uint32_t* type = nullptr)
{
    // Asks twice: without a buffer the call gives the size, then a buffer of just that size
    // receives the bytes.
    uint32_t size = 0;
    if (!PLAT_QuerySettingsValue(key, name, type, nullptr, &size))
        return false;
    // The filler makes a byte the store failed to write show up as a wrong value instead of a
    // plausible zero.
    data->assign(size, 0xEE);
    return PLAT_QuerySettingsValue(key, name, type, data->data(), &size) && size == data->size();
}

// Parses the text and answers the bytes of one value ("missing" when it reads as missing).
std::string value_from_text(const std::string& text, const char* name)
{
    SettingsKey* key = PLAT_SettingsKeyFromText(text.data(), text.size());
    std::vector<uint8_t> data;
    // The bytes are copied out before the key is closed. For a text value they include the ending
    // zero, so an empty text gives a string of length 1, not 0.
    std::string result = query(key, name, &data) ? std::string(data.begin(), data.end()) : "missing";
    PLAT_CloseSettingsKey(key);
    return result;
}

std::string with_header(const std::string& lines)
{
    return "#corvane-settings 1\n" + lines;
}
} // namespace

TEST(SettingsStore, ProductKeyIsTheSettingsFileOfTheConfigFolder)
{
    // Has to outlive the settings calls of the test, because the settings path leads into this
    // folder.
    TempFolder folder(true);
    std::string expected = folder.path() + "/.user-config/talvane/corvane/settings.reg";
    EXPECT_EQ(PLAT_SettingsFilePath(kKey), expected);
    // Letter case, the kind of slash and a slash at the end make no difference to which key is
    // meant.
    EXPECT_EQ(PLAT_SettingsFilePath("software/talvane/corvane/"), expected);
    // A key other than the product's own has no path, and so can be neither opened nor created.
    EXPECT_EQ(PLAT_SettingsFilePath("Software\\Talvane\\OTHER"), "");
    EXPECT_EQ(PLAT_OpenSettingsKey("Software\\Talvane\\OTHER"), nullptr);
    EXPECT_EQ(PLAT_CreateSettingsKey("Software\\Microsoft"), nullptr);
}

TEST(SettingsStore, KeyExistsExactlyWhileItsFileDoes)
{
    TempFolder folder(true);
    EXPECT_EQ(PLAT_OpenSettingsKey(kKey), nullptr);

    SettingsKey* key = PLAT_CreateSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    // Closing saves even when no value was set, so an empty key still leaves a file and can be
    // opened later.
    ASSERT_TRUE(PLAT_CloseSettingsKey(key));
    EXPECT_TRUE(folder.exists(".user-config/talvane/corvane/settings.reg"));

    key = PLAT_OpenSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(PLAT_SettingsValueCount(key), 0u);
    EXPECT_TRUE(PLAT_CloseSettingsKey(key));

    EXPECT_TRUE(PLAT_DeleteSettingsKey("Software\\Talvane", "CORVANE"));
    EXPECT_EQ(PLAT_OpenSettingsKey(kKey), nullptr);
    EXPECT_TRUE(PLAT_DeleteSettingsKey("Software\\Talvane", "CORVANE")); // already gone
}

// Writes one value of each type and an empty one, compares the exact text of the file, then reads
// the values back through a second key so that they come from the disc.
TEST(SettingsStore, WrittenValuesReadBackWithTheirTypesAndSizes)
{
    TempFolder folder(true);
    SettingsKey* key = PLAT_CreateSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    const uint8_t flags[4] = {0x00, 0x01, 0x00, 0x00};
    // A dword is passed as four bytes with the lowest first: 2a 00 00 00 is 42, which the file
    // shows in decimal.
    const uint8_t ship[4] = {0x2a, 0, 0, 0};
    EXPECT_TRUE(PLAT_SetSettingsValue(key, "SYSVIDEOFLAGS", SETTINGS_BINARY, flags, 4));
    // The size is 13 characters and the ending zero. The zero is not written to the file; reading
    // puts it back, and the value has 14 bytes again.
    EXPECT_TRUE(PLAT_SetSettingsValue(key, "PLAYERNAME", SETTINGS_SZ, "Ann \"Ace\" \\ X", 14));
    EXPECT_TRUE(PLAT_SetSettingsValue(key, "PLAYERSHIP", SETTINGS_DWORD, ship, 4));
    // A null pointer is accepted with size 0, and the line in the file then ends after its type.
    EXPECT_TRUE(PLAT_SetSettingsValue(key, "EMPTY", SETTINGS_BINARY, nullptr, 0));
    ASSERT_TRUE(PLAT_CloseSettingsKey(key));

    std::string text = folder.read(".user-config/talvane/corvane/settings.reg");
    // Lines stand in the order the values were set, and quotes and backslashes inside a text get a
    // backslash in front.
    EXPECT_EQ(text,
        "#corvane-settings 1\n"
        "SYSVIDEOFLAGS hex 00 01 00 00\n"
        "PLAYERNAME sz \"Ann \\\"Ace\\\" \\\\ X\"\n"
        "PLAYERSHIP dword 42\n"
        "EMPTY hex\n");

    key = PLAT_OpenSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    std::vector<uint8_t> data;
    uint32_t type = 0;
    // The name was written in capitals; looking it up ignores case.
    ASSERT_TRUE(query(key, "sysvideoflags", &data, &type));
    EXPECT_EQ(data, std::vector<uint8_t>(flags, flags + 4));
    EXPECT_EQ(type, SETTINGS_BINARY);
    ASSERT_TRUE(query(key, "PLAYERNAME", &data, &type));
    EXPECT_EQ(data, bytes_of(std::string("Ann \"Ace\" \\ X") + '\0')); // size counts the zero
    EXPECT_EQ(type, SETTINGS_SZ);
    ASSERT_TRUE(query(key, "PLAYERSHIP", &data, &type));
    EXPECT_EQ(data, std::vector<uint8_t>(ship, ship + 4));
    EXPECT_EQ(type, SETTINGS_DWORD);
    // An empty value is not a missing one: the query succeeds with size 0, while an unknown name
    // makes it fail.
    ASSERT_TRUE(query(key, "EMPTY", &data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(query(key, "NOSUCHVALUE", &data));
    PLAT_CloseSettingsKey(key);
}

TEST(SettingsStore, FileIsPrivateAndNoTemporaryFileStays)
{
    TempFolder folder(true);
    SettingsKey* key = PLAT_CreateSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(PLAT_CloseSettingsKey(key));
    struct stat st;
    ASSERT_EQ(stat(PLAT_SettingsFilePath(kKey).c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: the owner may read and write,
    // others nothing. The folder adds the owner's right to enter it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder.file(".user-config/talvane/corvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::vector<std::string> names;
    DIR* dir = opendir(folder.file(".user-config/talvane/corvane").c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    closedir(dir);
    EXPECT_EQ(names, std::vector<std::string> {"settings.reg"});
}

TEST(SettingsStore, BufferMustHoldTheWholeValue)
{
    std::string text = with_header("V hex 01 02 03 04\n");
    SettingsKey* key = PLAT_SettingsKeyFromText(text.data(), text.size());
    uint8_t buffer[8] = {};
    // On the way in, size is the room in the buffer. Three bytes are too few for a value of four,
    // and the call fails rather than handing over a part.
    uint32_t size = 3;
    EXPECT_FALSE(PLAT_QuerySettingsValue(key, "V", nullptr, buffer, &size));
    size = 8;
    ASSERT_TRUE(PLAT_QuerySettingsValue(key, "V", nullptr, buffer, &size));
    // On the way out, size is the length of the value, 4, and no longer the room of 8.
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(buffer[4], 0); // the rest of the buffer is left alone
    PLAT_CloseSettingsKey(key);
}

TEST(SettingsStore, ReadsWellFormedLines)
{
    struct Case {
        std::string lines;
        std::string expected;
    };
    // Hex digits may be spaced or run together, type words ignore case, and tabs, extra blanks, a
    // carriage return or a missing last newline do no harm. The dword 0x10 becomes 10 00 00 00.
    // The text "a\x41\\\"" becomes a, A, backslash, quote and the ending zero, five bytes.
    // Expected values that contain a zero need an explicit length, or the string would stop at it.
    const Case cases[] = {
        {"V hex 00 ff\n", std::string("\0\xff", 2)}, {"V hex 00ff\n", std::string("\0\xff", 2)},
        {"V HEX 41\n", "A"}, {"\tV \t hex 41 \r\n", "A"}, {"V dword 0x10\n", std::string("\x10\0\0\0", 4)},
        {"V dword 4294967295\n", "\xff\xff\xff\xff"},
        {"V sz \"a\\x41\\\\\\\"\"\n", std::string("aA\\\"\0", 5)}, {"V sz \"\"\n", std::string("\0", 1)},
        {"# comment\n; comment\n\nV hex 41", "A"},
        {"v hex 01\nV hex 02\n", "\x02"}, // the last duplicate wins, names without case
        {"V hex 01\nV hex zz\n", "\x01"}, // a malformed duplicate stores nothing
        {"V sz \"x\"\nV hex 42\n", "B"}, // type follows the last duplicate
    };
    for (const Case& c : cases)
        EXPECT_EQ(value_from_text(with_header(c.lines), "V"), c.expected) << c.lines;
}

TEST(SettingsStore, MalformedLinesReadAsMissing)
{
    // Names may have up to 64 characters; the checks after the loop read one of 64 and find one of
    // 65 missing.
    const std::string names64(64, 'N');
    // Among the faults are an odd number of hex digits, a quote left open, text after the closing
    // quote, an unknown escape or type, a dash in the name, and 0x100000000, which is one more
    // than a dword can hold.
    const char* cases[] = {
        "V",
        "V hex", // this one is well formed: an empty value
        "V hex 0",
        "V hex 0g",
        "V hex 001",
        "V sz \"abc",
        "V sz abc",
        "V sz \"a\" b",
        "V sz \"\\q\"",
        "V sz \"\\x4\"",
        "V dword",
        "V dword -1",
        "V dword 0x100000000",
        "V dword 12 13",
        "V dword 0x",
        "V blob 00",
        "V-1 hex 00",
    };
    for (const char* line : cases) {
        const bool wellFormed = std::string(line) == "V hex";
        const std::string text = with_header(std::string(line) + "\n");
        // A well formed empty value gives an empty string, which is why value_from_text has a
        // separate word for a missing one.
        EXPECT_EQ(value_from_text(text, "V"), wellFormed ? "" : "missing") << line;
        SettingsKey* key = PLAT_SettingsKeyFromText(text.data(), text.size());
        EXPECT_EQ(PLAT_SettingsKeyDamage(key), wellFormed ? "" : "line 2 is malformed") << line;
        PLAT_CloseSettingsKey(key);
    }
    EXPECT_EQ(value_from_text(with_header(names64 + " hex 01\n"), names64.c_str()), "\x01");
    EXPECT_EQ(value_from_text(with_header(names64 + "N hex 01\n"), (names64 + "N").c_str()), "missing");
}

TEST(SettingsStore, FileWithoutItsHeaderHoldsNoValues)
{
    // Another version number, a blank before the header or a value line ahead of it all count as
    // no header, and the value lines are then ignored although they are well formed. One whole
    // byte-order mark may come first, but not part of one and not two.
    const char* cases[] = {
        "V hex 01\n", "#corvane-settings 2\nV hex 01\n", "", "\n\nV hex 01\n",
        " #corvane-settings 1\nV hex 01\n",
        "\xEF\xBB#corvane-settings 1\nV hex 01\n", // part of a byte-order mark
        "\xEF\xBB\xBF\xEF\xBB\xBF#corvane-settings 1\nV hex 01\n", // two of them
    };
    for (const char* text : cases) {
        EXPECT_EQ(value_from_text(text, "V"), "missing") << text;
        SettingsKey* key = PLAT_SettingsKeyFromText(text, std::strlen(text));
        EXPECT_EQ(PLAT_SettingsKeyDamage(key), "it has no header line") << text;
        PLAT_CloseSettingsKey(key);
    }
    // The header may end in a carriage return and a newline.
    EXPECT_EQ(value_from_text("#corvane-settings 1\r\nV hex 01\r\n", "V"), "\x01");
}

TEST(SettingsStore, AByteOrderMarkAndBlankLinesBeforeTheHeaderAreSkipped)
{
    // Blank lines here may contain blanks, tabs and carriage returns, and the header line itself
    // may have a blank at its end.
    const char* cases[] = {
        "#corvane-settings 1\nV hex 01\n",
        "\n#corvane-settings 1\nV hex 01\n",
        "\r\n \t\n\n#corvane-settings 1\r\nV hex 01\r\n",
        "\xEF\xBB\xBF#corvane-settings 1\nV hex 01\n",
        "\xEF\xBB\xBF\n\n#corvane-settings 1 \nV hex 01\n",
        "\xEF\xBB\xBF#corvane-settings 1\n\n\nV hex 01",
    };
    for (const char* text : cases) {
        EXPECT_EQ(value_from_text(text, "V"), "\x01") << text;
        SettingsKey* key = PLAT_SettingsKeyFromText(text, std::strlen(text));
        EXPECT_EQ(PLAT_SettingsKeyDamage(key), "") << text;
        PLAT_CloseSettingsKey(key);
    }
}

TEST(SettingsStore, AMalformedLineDamagesTheTextAndTheOtherLinesStillRead)
{
    struct Case {
        std::string text;
        std::string damage;
    };
    const Case cases[] = {
        {with_header("A hex 01\nB hex zz\nC hex 03\n"), "line 3 is malformed"},
        {with_header("A hex 01\nB hex 02\nC hex 03\n"), ""},
        {with_header("# comment\n; comment\n\nA hex 01\nB blob 02\nC hex 03\nbad\n"), "line 6 is malformed"},
        {"\xEF\xBB\xBF\n#corvane-settings 1\nA hex 01\nB\nC hex 03", "line 4 is malformed"},
    };
    for (const Case& c : cases) {
        SettingsKey* key = PLAT_SettingsKeyFromText(c.text.data(), c.text.size());
        EXPECT_EQ(PLAT_SettingsKeyDamage(key), c.damage) << c.text;
        std::vector<uint8_t> data;
        EXPECT_TRUE(query(key, "A", &data)) << c.text;
        EXPECT_TRUE(query(key, "C", &data)) << c.text;
        PLAT_CloseSettingsKey(key);
    }
}

TEST(SettingsStore, TextPastTheSizeLimitIsDamagedAndHoldsNoValues)
{
    struct Case {
        size_t size;
        std::string damage;
    };
    // The limit itself is still allowed; one byte more is damage.
    const Case cases[] = {
        {kMaxSettingsFileSize - 1, ""},
        {kMaxSettingsFileSize, ""},
        {kMaxSettingsFileSize + 1, "it is larger than 4 MB"},
    };
    for (const Case& c : cases) {
        std::string text = with_header("V hex 01\n");
        // Pads with one long comment line up to the exact size: header and value take 29 bytes,
        // then come size - 30 hashes and a newline.
        text += std::string(c.size - text.size() - 1, '#') + "\n";
        ASSERT_EQ(text.size(), c.size);
        SettingsKey* key = PLAT_SettingsKeyFromText(text.data(), text.size());
        EXPECT_EQ(PLAT_SettingsKeyDamage(key), c.damage) << c.size;
        // Past the limit nothing is taken from the text, not even V, which stands at its very
        // start.
        EXPECT_EQ(PLAT_SettingsValueCount(key), c.damage.empty() ? 1u : 0u) << c.size;
        PLAT_CloseSettingsKey(key);
    }
}

TEST(SettingsStore, EveryValueIsKeptHoweverManyThereAre)
{
    TempFolder folder(true);
    std::string lines;
    for (int i = 0; i < 5000; ++i)
        lines += "UNKNOWN" + std::to_string(i) + " hex 01\n";
    folder.write(".user-config/talvane/corvane/settings.reg", with_header(lines + "LAST hex 02\n"));
    // Creating a key that already has a file loads the values in it, so the ones set later add to
    // them.
    SettingsKey* key = PLAT_CreateSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    // The 5000 numbered values and LAST.
    EXPECT_EQ(PLAT_SettingsValueCount(key), 5001u);
    std::vector<uint8_t> data;
    ASSERT_TRUE(query(key, "LAST", &data));
    EXPECT_EQ(data, std::vector<uint8_t> {2});
    const uint8_t three = 3;
    ASSERT_TRUE(PLAT_SetSettingsValue(key, "NEW", SETTINGS_BINARY, &three, 1));
    ASSERT_TRUE(PLAT_CloseSettingsKey(key));
    // Saving rewrites the whole file: the old values keep their order and a new name goes to the
    // end.
    EXPECT_EQ(folder.read(".user-config/talvane/corvane/settings.reg"),
        with_header(lines + "LAST hex 02\nNEW hex 03\n"));
}

TEST(SettingsStore, HugeValuesReadAsMissing)
{
    // The limit is on the decoded bytes, not on the length of the line: each byte takes three
    // characters here, and a value of exactly the limit still reads.
    std::string hex;
    for (uint32_t i = 0; i < kMaxSettingsValueSize; ++i)
        hex += " 5a";
    EXPECT_EQ(value_from_text(with_header("V hex" + hex + "\n"), "V").size(), kMaxSettingsValueSize);
    EXPECT_EQ(value_from_text(with_header("V hex" + hex + " 5a\n"), "V"), "missing");

    // For a text the ending zero counts towards the limit, so the longest one has one character
    // less than the limit.
    std::string text(kMaxSettingsValueSize - 1, 'a');
    EXPECT_EQ(value_from_text(with_header("V sz \"" + text + "\"\n"), "V").size(), kMaxSettingsValueSize);
    EXPECT_EQ(value_from_text(with_header("V sz \"" + text + "a\"\n"), "V"), "missing");
}

TEST(SettingsStore, OversizedOrGarbledFileOpensWithoutValues)
{
    TempFolder folder(true);
    // The padding alone is as large as the limit, so the header and the value push the file past
    // it.
    std::string big = with_header("V hex 01\n") + std::string(kMaxSettingsFileSize, '#');
    folder.write(".user-config/talvane/corvane/settings.reg", big);
    SettingsKey* key = PLAT_OpenSettingsKey(kKey);
    // A file that can be read but makes no sense still gives a key, one without values, so a
    // caller can't take a null key as the sign of damage.
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(PLAT_SettingsValueCount(key), 0u);
    PLAT_CloseSettingsKey(key);

    // The length is given because the first byte is zero, and without it the string would be
    // empty.
    folder.write(".user-config/talvane/corvane/settings.reg", std::string("\0\xff\n\x01garbage", 11));
    key = PLAT_OpenSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(PLAT_SettingsValueCount(key), 0u);
    PLAT_CloseSettingsKey(key);
}

TEST(SettingsStore, RefusesValuesItCannotStore)
{
    TempFolder folder(true);
    SettingsKey* key = PLAT_CreateSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    // One byte over the limit. The same buffer is used again below with its size cut to the limit,
    // which is accepted.
    std::vector<uint8_t> big(kMaxSettingsValueSize + 1);
    const uint8_t three[3] = {};
    // A blank separates the name from the type in a line, so a name that contains one could not be
    // read back.
    EXPECT_FALSE(PLAT_SetSettingsValue(key, "BAD NAME", SETTINGS_BINARY, three, 3));
    EXPECT_FALSE(PLAT_SetSettingsValue(key, "", SETTINGS_BINARY, three, 3));
    EXPECT_FALSE(
        PLAT_SetSettingsValue(key, "BIG", SETTINGS_BINARY, big.data(), static_cast<uint32_t>(big.size())));
    // A dword has to be exactly four bytes.
    EXPECT_FALSE(PLAT_SetSettingsValue(key, "WORD", SETTINGS_DWORD, three, 3));
    EXPECT_TRUE(PLAT_SetSettingsValue(key, "MAX", SETTINGS_BINARY, big.data(), kMaxSettingsValueSize));
    EXPECT_TRUE(PLAT_CloseSettingsKey(key));

    key = PLAT_OpenSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    // A key from PLAT_OpenSettingsKey is for reading, and setting a value on it is refused.
    EXPECT_FALSE(PLAT_SetSettingsValue(key, "READONLY", SETTINGS_BINARY, three, 3));
    // MAX alone reached the file; the refused values left nothing behind.
    EXPECT_EQ(PLAT_SettingsValueCount(key), 1u);
    PLAT_CloseSettingsKey(key);
}

TEST(SettingsStore, WritingKeepsTheValuesNotSetAgain)
{
    TempFolder folder(true);
    folder.write(
        ".user-config/talvane/corvane/settings.reg", with_header("OLD hex 01\nBOTH hex 02\nbad line\n"));
    SettingsKey* key = PLAT_CreateSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    const uint8_t three = 3;
    EXPECT_TRUE(PLAT_SetSettingsValue(key, "BOTH", SETTINGS_BINARY, &three, 1));
    EXPECT_TRUE(PLAT_SetSettingsValue(key, "NEW", SETTINGS_BINARY, &three, 1));
    // Capturing starts after the key was created, so the message it finds is one that the close
    // printed.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(PLAT_CloseSettingsKey(key));
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("is damaged (line 4 is malformed)"), std::string::npos);
    EXPECT_EQ(folder.read(".user-config/talvane/corvane/settings.reg"),
        with_header("OLD hex 01\nBOTH hex 03\nNEW hex 03\n"));
    // The line the store could not read is kept in the damaged file.
    EXPECT_EQ(folder.read(".user-config/talvane/corvane/settings.reg.damaged"),
        with_header("OLD hex 01\nBOTH hex 02\nbad line\n"));
}

TEST(SettingsStore, EveryByteOfATextSurvivesTheFile)
{
    std::string text;
    // Starts at 1 because the zero comes separately below, with more text after it to show that a
    // zero inside a text does not end it.
    for (int byte = 1; byte < 256; ++byte)
        text += static_cast<char>(byte);
    text += std::string("\0tail", 5);
    TempFolder folder(true);
    SettingsKey* key = PLAT_CreateSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    ASSERT_TRUE(
        PLAT_SetSettingsValue(key, "T", SETTINGS_SZ, text.data(), static_cast<uint32_t>(text.size())));
    ASSERT_TRUE(PLAT_CloseSettingsKey(key));
    std::string file = folder.read(".user-config/talvane/corvane/settings.reg");
    // The file has nothing but printable ASCII and newlines, so other bytes have to be stored as
    // escapes.
    for (char c : file)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << int(static_cast<unsigned char>(c));
    // The size passed in counted no ending zero, and one is added on reading. PLAYERNAME above was
    // passed with its zero and got no second one, so a text ends up with a zero either way.
    EXPECT_EQ(value_from_text(file, "T"), text + '\0');
}

TEST(SettingsStore, ADamagedFileIsMovedAsideBeforeASaveReplacingAnOlderOne)
{
    // What already lies at the .damaged path before the save.
    enum class Older { None, File, Folder };
    struct Case {
        const char* what;
        bool folderInPlace; // the damaged "file" is a folder
        Older older;
        std::string damage;
    };
    // A rename cannot put a file over a folder or a folder over a file, so the cases that mix the
    // two need the older one cleared away first. The older folder is empty here; the next test has
    // one that is not.
    const Case cases[] = {
        {"malformed line", false, Older::None, "line 2 is malformed"},
        {"malformed line, older file aside", false, Older::File, "line 2 is malformed"},
        {"malformed line, older folder aside", false, Older::Folder, "line 2 is malformed"},
        {"folder in place", true, Older::None, "it is a folder"},
        {"folder in place, older file aside", true, Older::File, "it is a folder"},
    };
    for (const Case& c : cases) {
        TempFolder folder(true);
        const std::string file = ".user-config/talvane/corvane/settings.reg";
        const std::string path = folder.file(file);
        const std::string damagedText = with_header("bad line\nKEPT hex 07\n");
        // Writing a file below the settings path makes that path a folder.
        if (c.folderInPlace)
            folder.write(file + "/inside", "x");
        else
            folder.write(file, damagedText);
        if (c.older == Older::File)
            folder.write(file + ".damaged", "older");
        if (c.older == Older::Folder) {
            ASSERT_EQ(mkdir((path + ".damaged").c_str(), 0700), 0);
        }

        testing::internal::CaptureStderr();
        SettingsKey* key = PLAT_CreateSettingsKey(kKey);
        ASSERT_NE(key, nullptr) << c.what;
        // The damage is known as soon as the key is created, but the file is moved at the close.
        EXPECT_EQ(PLAT_SettingsKeyDamage(key), c.damage) << c.what;
        const uint8_t one = 1;
        ASSERT_TRUE(PLAT_SetSettingsValue(key, "NEW", SETTINGS_BINARY, &one, 1));
        EXPECT_TRUE(PLAT_CloseSettingsKey(key)) << c.what;
        // Comparing the whole output also proves that the move is reported once and that nothing
        // else is printed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "settings: " + path + " is damaged (" + c.damage + "); moved it aside to " + path + ".damaged\n")
            << c.what;

        // The readable values of a damaged file are carried into the new one, while a folder has
        // none to carry.
        const std::string kept = c.folderInPlace ? "NEW hex 01\n" : "KEPT hex 07\nNEW hex 01\n";
        EXPECT_EQ(folder.read(file), with_header(kept)) << c.what;
        if (c.folderInPlace) {
            EXPECT_TRUE(folder.exists(file + ".damaged/inside")) << c.what;
        } else {
            EXPECT_EQ(folder.read(file + ".damaged"), damagedText) << c.what;
        }
    }
}

TEST(SettingsStore, ADamagedFileThatCannotBeMovedAsideIsNotSavedOver)
{
    TempFolder folder(true);
    const std::string file = ".user-config/talvane/corvane/settings.reg";
    const std::string path = folder.file(file);
    folder.write(file, with_header("bad line\n"));
    // A folder with something in it is not cleared away, so the damaged file has nowhere to go.
    // The close then fails and leaves the file as it was, because saving would lose the line that
    // could not be read.
    folder.write(file + ".damaged/inside", "an older folder that is not empty");
    testing::internal::CaptureStderr();
    SettingsKey* key = PLAT_CreateSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    EXPECT_FALSE(PLAT_CloseSettingsKey(key));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "settings: " + path + " is damaged (line 2 is malformed) and cannot be moved aside to " + path
            + ".damaged: Directory not empty; it is not saved over\n");
    EXPECT_EQ(folder.read(file), with_header("bad line\n"));
}

TEST(SettingsStore, ReadingADamagedFileLeavesItAndTellsNothing)
{
    TempFolder folder(true);
    const std::string file = ".user-config/talvane/corvane/settings.reg";
    folder.write(file, with_header("bad line\nV hex 01\n"));
    testing::internal::CaptureStderr();
    // Opening for reading finds the same damage as creating would, but its close saves nothing, so
    // it has no reason to move the file or print a message.
    SettingsKey* key = PLAT_OpenSettingsKey(kKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(PLAT_SettingsKeyDamage(key), "line 2 is malformed");
    std::vector<uint8_t> data;
    EXPECT_TRUE(query(key, "V", &data));
    EXPECT_TRUE(PLAT_CloseSettingsKey(key));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(folder.read(file), with_header("bad line\nV hex 01\n"));
    EXPECT_FALSE(folder.exists(file + ".damaged"));

    // A key whose file cannot be read at all does not open for reading.
    TempFolder other(true);
    // The settings path now leads into the newer folder. In the first one the key would still
    // open, since its file is damaged but readable.
    other.write(file + "/inside", "x");
    EXPECT_EQ(PLAT_OpenSettingsKey(kKey), nullptr);
}

TEST(SettingsStore, AFailedSaveKeepsTheOldFileAndTellsWhy)
{
    struct Case {
        AtomicWriteFault fault;
        std::string reason;
    };
    // Each message gives the step that failed, then the system's own words for the error.
    const Case cases[] = {
        {AtomicWriteFault::Write, "writing the temporary file: No space left on device"},
        {AtomicWriteFault::Sync, "flushing the temporary file to the disc: Input/output error"},
        {AtomicWriteFault::Rename, "putting the new file in place: Permission denied"},
    };
    for (const Case& c : cases) {
        TempFolder folder(true);
        const std::string file = ".user-config/talvane/corvane/settings.reg";
        folder.write(file, with_header("OLD hex 01\n"));
        SettingsKey* key = PLAT_CreateSettingsKey(kKey);
        ASSERT_NE(key, nullptr);
        std::vector<uint8_t> big(kMaxSettingsValueSize, 0x5a);
        ASSERT_TRUE(PLAT_SetSettingsValue(key, "BIG", SETTINGS_BINARY, big.data(), kMaxSettingsValueSize));
        testing::internal::CaptureStderr();
        // The fault is a global switch, so it is set just before the close and cleared right after
        // it. The check in between is an EXPECT, which goes on after a failure; an ASSERT would
        // leave the test with the fault still set.
        gAtomicWriteFault = c.fault;
        EXPECT_FALSE(PLAT_CloseSettingsKey(key)) << c.reason;
        gAtomicWriteFault = AtomicWriteFault::None;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "settings: cannot save " + folder.file(file) + ": " + c.reason + "\n");
        // The new text goes to a temporary file first and takes the old one's place at the last
        // step, so a failure at any of the three leaves the old file whole.
        EXPECT_EQ(folder.read(file), with_header("OLD hex 01\n")) << c.reason;
        std::vector<std::string> names;
        DIR* dir = opendir(folder.file(".user-config/talvane/corvane").c_str());
        ASSERT_NE(dir, nullptr);
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
        EXPECT_EQ(names, std::vector<std::string> {"settings.reg"}) << c.reason;
    }
}

TEST(SettingsStore, CloseReportsAFileThatCannotBeWritten)
{
    TempFolder folder(true);
    folder.write("not-a-folder", "x");
    // Points the config folder at a plain file, so the folders below it cannot be made. The last
    // argument lets setenv replace a value that is already set.
    setenv("XDG_CONFIG_HOME", folder.file("not-a-folder").c_str(), 1);
    SettingsKey* key = PLAT_CreateSettingsKey(kKey);
    // Creating the key succeeds all the same; the trouble shows when the close tries to make the
    // folder.
    ASSERT_NE(key, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PLAT_CloseSettingsKey(key));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "settings: cannot save " + folder.file("not-a-folder/talvane/corvane/settings.reg")
            + ": making its folder: Not a directory\n");
}

TEST(SettingsStore, OwnerIsTheFullNameUpToItsFirstCommaElseTheLogin)
{
    struct Case {
        const char* fullName;
        const char* login;
        std::string owner;
    };
    // Nothing before the first comma counts as no name, so ",Room 4" gives the login just as an
    // empty or null name does. With neither name nor login the owner is empty.
    const Case cases[] = {
        {"Ann Smith,Room 4,,", "ann", "Ann Smith"},
        {"Ann Smith", "ann", "Ann Smith"},
        {"", "ann", "ann"},
        {",Room 4", "ann", "ann"},
        {nullptr, "ann", "ann"},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLAT_OwnerFromAccount(c.fullName, c.login), c.owner)
            << (c.fullName ? c.fullName : "(null)");
    // The real answer depends on the account that runs the test, so it is only checked for not
    // being empty.
    EXPECT_FALSE(PLAT_RegisteredOwner().empty());
}
