#include "system/catalogue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/os.h"
#include "system/file.h"
#include "system/memory.h"
#include "system/scramble.h"
#include "system/system_base.h"
#include "system/text_reader.h"

namespace {
constexpr int32_t kMaxEntries = 0x7fff; // the entry count is a signed 16-bit number
constexpr size_t kShortNameLength = 256;

std::string gCatalogueFailure; // why the last SYS_LoadCatalogue answered 0

char ascii_upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
// The blanks the decimal conversion of a length skips (a line holds no line ends).
bool is_length_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

uint64_t load_word(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Upper-cases the ASCII letters of eight bytes at once: a byte below 0x80 is a lower-case letter when
// adding 0x1f sets its high bit ('a' and above) and adding 0x05 does not ('z' and below).
uint64_t upper_word(uint64_t word)
{
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    uint64_t low7 = word & kLow7;
    uint64_t fromA = low7 + 0x1f1f1f1f1f1f1f1full;
    uint64_t pastZ = low7 + 0x0505050505050505ull;
    uint64_t lower = fromA & ~pastZ & ~word & kHigh;
    return word ^ (lower >> 2);
}

// The last bytes of a name, fewer than eight, as one word with zeros after them.
uint64_t tail_word(const char* p, size_t count)
{
    uint64_t word = 0;
    for (size_t i = 0; i < count; ++i)
        word |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
    return word;
}

// Hash of a name, eight bytes at a time, with a final mix that spreads every input bit over the low
// bits that pick the slot.
uint64_t name_hash(const char* text, size_t length)
{
    uint64_t hash = 0x9e3779b97f4a7c15ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        hash = (hash ^ load_word(text + i)) * 0xff51afd7ed558ccdull;
        hash ^= hash >> 32;
    }
    hash = (hash ^ tail_word(text + i, length - i)) * 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    return hash ^ (hash >> 33);
}

// An upper-case copy of a name for one lookup, with its hash; the caller's text stays as it is. Short
// names live on the stack, longer ones in a block of the memory layer.
class UpperName {
public:
    explicit UpperName(const char* name)
        : length_(std::strlen(name))
    {
        size_t padded = (length_ / 8 + 1) * 8; // whole words, the last one ending the name
        if (padded <= sizeof buffer_) {
            text_ = buffer_;
        } else if (padded < UINT32_MAX) {
            size_ = static_cast<uint32_t>(padded);
            text_ = static_cast<char*>(SYS_AllocMem(size_, 0));
            if (!text_)
                return;
        } else {
            return;
        }
        size_t i = 0;
        for (; i + 8 <= length_; i += 8) {
            uint64_t word = upper_word(load_word(name + i));
            std::memcpy(text_ + i, &word, sizeof word);
        }
        uint64_t tail = upper_word(tail_word(name + i, length_ - i));
        std::memcpy(text_ + i, &tail, sizeof tail);
        hash_ = name_hash(text_, length_);
    }
    ~UpperName()
    {
        if (text_ && text_ != buffer_)
            SYS_FreeMem(text_, size_);
    }
    UpperName(const UpperName&) = delete;
    UpperName& operator=(const UpperName&) = delete;
    const char* chars() const { return text_; }
    uint64_t hash() const { return hash_; }

private:
    size_t length_;
    char buffer_[kShortNameLength];
    char* text_ = nullptr;
    uint32_t size_ = 0;
    uint64_t hash_ = 0;
};

// The hash index behind the entries in the catalogue's block: open addressing over a power-of-two table
// at most half full, so a probe sequence always ends at an empty slot. A slot holds its entry's index + 1
// (0: empty), where the name lies in the names block, and the top bits of the name's hash, which spare
// most name comparisons.
struct HashSlot {
    uint32_t nameOffset;
    uint16_t entry;
    uint16_t tag;
};

uint32_t hash_table_size(int32_t entryCount)
{
    uint32_t size = 1;
    while (size < 2u * static_cast<uint32_t>(entryCount))
        size <<= 1;
    return size;
}

HashSlot* hash_table(const Catalogue* catalogue)
{
    return reinterpret_cast<HashSlot*>(catalogue->entries + catalogue->entryCount);
}

// The first entry of an upper-case name with its hash, or null.
CatalogueEntry* search_entries(Catalogue* catalogue, const char* upperName, uint64_t hash)
{
    if (catalogue->entryCount <= 0)
        return nullptr;
    const HashSlot* table = hash_table(catalogue);
    const uint32_t mask = hash_table_size(catalogue->entryCount) - 1;
    const uint16_t tag = static_cast<uint16_t>(hash >> 48);
    for (uint32_t slot = static_cast<uint32_t>(hash) & mask;; slot = (slot + 1) & mask) {
        HashSlot probe = table[slot];
        if (probe.entry == 0)
            return nullptr;
        if (probe.tag == tag && std::strcmp(upperName, catalogue->names + probe.nameOffset) == 0)
            return catalogue->entries + probe.entry - 1;
    }
}

// Enters the sorted entries into the hash index; of equal names the first stays the one found.
void build_hash_table(Catalogue* catalogue)
{
    HashSlot* table = hash_table(catalogue);
    const uint32_t mask = hash_table_size(catalogue->entryCount) - 1;
    for (int32_t i = 0; i < catalogue->entryCount; ++i) {
        const char* name = catalogue->entries[i].name;
        uint64_t hash = name_hash(name, std::strlen(name));
        if (search_entries(catalogue, name, hash))
            continue;
        uint32_t slot = static_cast<uint32_t>(hash) & mask;
        while (table[slot].entry != 0)
            slot = (slot + 1) & mask;
        auto nameOffset = static_cast<uint32_t>(name - catalogue->names);
        table[slot] = {nameOffset, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(hash >> 48)};
    }
}

// Calls visit(start, end) for every line of the text; CR, LF, CR LF and LF CR end a line, and the end
// of the text ends the last one.
template<typename Visit> bool for_each_line(const char* p, const char* end, Visit visit)
{
    while (p < end) {
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        if (!visit(start, p))
            return false;
        if (p < end) {
            char first = *p++;
            if (p < end && (*p == '\r' || *p == '\n') && *p != first)
                ++p;
        }
    }
    return true;
}

struct IndexLine {
    const char* name;
    uint32_t nameLength;
    uint32_t length;
};

enum class LineKind { Skipped, Entry, Malformed };

// An entry line is a name up to the first blank or tab, one separator character, and the member length
// in decimal. Empty lines, lines that begin with a blank or '#', and lines without a separator are
// skipped; a length that is missing, negative or beyond 32 bits makes the index unusable.
LineKind parse_index_line(const char* p, const char* end, IndexLine* line)
{
    if (p == end || *p == ' ' || *p == '#')
        return LineKind::Skipped;
    const char* name = p;
    while (p < end && *p != ' ' && *p != '\t') {
        if (*p == '\0')
            return LineKind::Malformed;
        ++p;
    }
    if (p == end)
        return LineKind::Skipped;
    line->name = name;
    line->nameLength = static_cast<uint32_t>(p - name);
    ++p;
    while (p < end && is_length_blank(*p))
        ++p;
    if (p < end && *p == '+')
        ++p;
    if (p == end || !SYS_IsDigit(*p))
        return LineKind::Malformed;
    uint64_t length = 0;
    for (; p < end && SYS_IsDigit(*p); ++p) {
        length = length * 10 + static_cast<uint64_t>(*p - '0');
        if (length > UINT32_MAX)
            return LineKind::Malformed;
    }
    line->length = static_cast<uint32_t>(length);
    return LineKind::Entry;
}

// Calls visit(line) for every entry line of the index, the first line never being one. False when a
// line is malformed (its number, from 1, goes to `malformedLine`) or the visitor refuses.
template<typename Visit>
bool for_each_entry(const char* text, uint32_t size, uint32_t* malformedLine, Visit visit)
{
    uint32_t number = 0;
    return for_each_line(text, text + size, [&](const char* start, const char* end) {
        if (++number == 1)
            return true;
        IndexLine line;
        switch (parse_index_line(start, end, &line)) {
        case LineKind::Skipped:
            return true;
        case LineKind::Entry:
            return visit(line);
        case LineKind::Malformed:
            *malformedLine = number;
            return false;
        }
        return false;
    });
}

// Whether the index name has a suffix that gives its data file's name.
bool has_data_file_name(const char* indexName)
{
    size_t length = std::strlen(indexName);
    return length >= 4 && indexName[length - 4] == '.' && length < UINT32_MAX;
}

// The data file's name: the index name with its third-last character changed to 'd' when the
// fourth-last is '.' ("01.cat" gives "01.dat"). Null when the name has no such suffix or no memory.
char* data_file_name(const char* indexName)
{
    if (!has_data_file_name(indexName))
        return nullptr;
    char* name = SYS_CopyText(indexName);
    if (name)
        name[std::strlen(name) - 3] = 'd';
    return name;
}

// Size of the data file, or -1 when it does not open or its size cannot be told (with the reason).
int64_t data_file_size(const char* name, std::string* failure)
{
    std::FILE* stream = PLAT_OpenDataFile(name, "rb");
    if (!stream) {
        *failure = std::string("its data file ") + name + " does not open: " + std::strerror(errno);
        return -1;
    }
    int64_t size = -1;
    if (std::fseek(stream, 0, SEEK_END) == 0)
        size = std::ftell(stream);
    if (size < 0)
        *failure = std::string("the size of its data file ") + name + " cannot be told";
    std::fclose(stream);
    return size;
}

// The catalogue's block: the header, the entries and their hash index.
uint32_t catalogue_block_size(int32_t entryCount)
{
    return static_cast<uint32_t>(sizeof(Catalogue) + static_cast<size_t>(entryCount) * sizeof(CatalogueEntry)
        + hash_table_size(entryCount) * sizeof(HashSlot));
}

// Builds the catalogue of an unscrambled index text. Null, with the reason in `failure`, when the index
// is malformed, its members do not fit in the data file, or memory runs out.
Catalogue* build_catalogue(
    const char* text, uint32_t size, const char* indexName, int32_t local, std::string* failure)
{
    int32_t entryCount = 0;
    uint64_t namesSize = 0;
    uint64_t dataEnd = 0;
    uint32_t malformedLine = 0;
    bool wellFormed = for_each_entry(text, size, &malformedLine, [&](const IndexLine& line) {
        namesSize += line.nameLength + 1u;
        dataEnd += line.length;
        return ++entryCount <= kMaxEntries && dataEnd <= UINT32_MAX;
    });
    if (!wellFormed) {
        if (malformedLine)
            *failure = "line " + std::to_string(malformedLine) + " is malformed";
        else if (entryCount > kMaxEntries)
            *failure = "it has more than " + std::to_string(kMaxEntries) + " entries";
        else
            *failure = "its members' lengths add up past 4 GB";
        return nullptr;
    }

    if (!has_data_file_name(indexName)) {
        *failure = "its name has no suffix to make the data file's name of";
        return nullptr;
    }
    char* dataName = data_file_name(indexName);
    if (!dataName) {
        *failure = "out of memory";
        return nullptr;
    }
    int64_t dataSize = data_file_size(dataName, failure);
    if (dataSize >= 0 && dataEnd > static_cast<uint64_t>(dataSize))
        *failure = std::string("its members' lengths pass the end of ") + dataName + ": they add up to "
            + std::to_string(dataEnd) + " bytes, the file holds " + std::to_string(dataSize);
    auto* catalogue = (dataSize >= 0 && dataEnd <= static_cast<uint64_t>(dataSize))
        ? static_cast<Catalogue*>(SYS_AllocMem(catalogue_block_size(entryCount), MEMF_CLEAR))
        : nullptr;
    char* names = (catalogue && namesSize > 0)
        ? static_cast<char*>(SYS_AllocMem(static_cast<uint32_t>(namesSize), 0))
        : nullptr;
    if (failure->empty() && (!catalogue || (namesSize > 0 && !names)))
        *failure = "out of memory";
    if (!catalogue || (namesSize > 0 && !names)) {
        SYS_FreeMem(names, static_cast<uint32_t>(namesSize));
        SYS_FreeMem(catalogue, catalogue_block_size(entryCount));
        SYS_FreeText(&dataName);
        return nullptr;
    }
    catalogue->entryCount = static_cast<int16_t>(entryCount);
    catalogue->names = names;
    catalogue->namesSize = static_cast<uint32_t>(namesSize);
    catalogue->dataFileName = dataName;
    catalogue->kind = local ? CATK_LOCAL : CATK_DRIVE;
    catalogue->entries = reinterpret_cast<CatalogueEntry*>(catalogue + 1);

    CatalogueEntry* entry = catalogue->entries;
    char* nextName = names;
    uint32_t offset = 0;
    uint32_t unused = 0;
    for_each_entry(text, size, &unused, [&](const IndexLine& line) {
        entry->offset = offset;
        entry->length = line.length;
        entry->name = nextName;
        for (uint32_t i = 0; i < line.nameLength; ++i)
            *nextName++ = ascii_upper(line.name[i]);
        *nextName++ = '\0';
        offset += line.length;
        ++entry;
        return true;
    });
    // A stable sort keeps the first of two equal names first, and the index keeps the first.
    std::stable_sort(catalogue->entries, catalogue->entries + entryCount,
        [](const CatalogueEntry& a, const CatalogueEntry& b) {
            return SYS_CompareCatalogueEntries(&a, &b) < 0;
        });
    build_hash_table(catalogue);
    return catalogue;
}
} // namespace

int SYS_CompareCatalogueName(const void* name, const void* entry)
{
    return std::strcmp(static_cast<const char*>(name), static_cast<const CatalogueEntry*>(entry)->name);
}

int SYS_CompareCatalogueEntries(const void* a, const void* b)
{
    return std::strcmp(
        static_cast<const CatalogueEntry*>(a)->name, static_cast<const CatalogueEntry*>(b)->name);
}

int32_t SYS_LoadCatalogue(int32_t index, const char* indexName, int32_t local)
{
    gCatalogueFailure.clear();
    SystemBase* base = gSystemBase;
    if (!base || !base->catalogues || !indexName || index < 0 || index >= kMaxEntries
        || (base->catalogueCount > 0 && index >= base->catalogueCount) || base->catalogues[index]) {
        gCatalogueFailure = "there is no free place for it in the list of catalogues";
        return 0;
    }

    // The index itself always comes from the file system.
    Catalogue** catalogues = base->catalogues;
    base->catalogues = nullptr;
    auto* text = static_cast<char*>(SYS_LoadFile(indexName, 0));
    uint32_t size = gLastFileSize;
    base->catalogues = catalogues;
    if (!text) {
        gCatalogueFailure = SYS_LoadFileFailure();
        return 0;
    }

    SYS_ScrambleBytes(text, size, kIndexScrambleKey);
    Catalogue* catalogue = build_catalogue(text, size, indexName, local, &gCatalogueFailure);
    SYS_FreeMem(text, size);
    if (!catalogue)
        return 0;
    base->catalogues[index] = catalogue;
    return 1;
}

const char* SYS_CatalogueFailure()
{
    return gCatalogueFailure.c_str();
}

void SYS_FreeCatalogue(Catalogue* catalogue)
{
    if (!catalogue)
        return;
    SYS_FreeMem(catalogue->names, catalogue->namesSize);
    SYS_FreeText(&catalogue->dataFileName);
    SYS_FreeMem(catalogue, catalogue_block_size(catalogue->entryCount > 0 ? catalogue->entryCount : 0));
}

CatalogueEntry* SYS_FindCatalogueEntry(Catalogue* catalogue, const char* name)
{
    if (!catalogue || !name)
        return nullptr;
    UpperName upper(name);
    return upper.chars() ? search_entries(catalogue, upper.chars(), upper.hash()) : nullptr;
}

CatalogueEntry* SYS_FindCatalogueMember(const char* name, int16_t* catalogueIndex)
{
    SystemBase* base = gSystemBase;
    if (!name || !base || !base->catalogues || !(base->runFlags & RUNF_CATALOGUES)
        || base->catalogueCount <= 0)
        return nullptr;
    UpperName upper(name);
    if (!upper.chars())
        return nullptr;
    const uint64_t hash = upper.hash();
    Catalogue** catalogues = base->catalogues;
    int16_t last = base->lastCatalogue;
    if (last > 0 && last < base->catalogueCount && catalogues[last]
        && (catalogues[last]->kind & CATK_LOCAL)) {
        if (CatalogueEntry* entry = search_entries(catalogues[last], upper.chars(), hash)) {
            *catalogueIndex = last;
            return entry;
        }
    }
    for (int16_t i = 0; i < base->catalogueCount; ++i) {
        if (!catalogues[i])
            continue;
        if (CatalogueEntry* entry = search_entries(catalogues[i], upper.chars(), hash)) {
            base->lastCatalogue = i;
            *catalogueIndex = i;
            return entry;
        }
    }
    return nullptr;
}
