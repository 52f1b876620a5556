#pragma once
// Catalogues: an index file "%02d.cat" and its data file "%02d.dat", read as one tree of members. The
// index lists the members' names and lengths; the data file holds their bytes back to back.

#include <cstdint>

struct CatalogueEntry {
    uint32_t offset; // of the member in the data file
    uint32_t length;
    char* name; // upper case, inside the names block
};

// One block: this header, the entries sorted by name, then a hash index of the entries for the lookups.
struct Catalogue {
    int16_t entryCount;
    char* names; // every member name, each ended by a zero byte
    uint32_t namesSize;
    char* dataFileName;
    uint16_t kind; // CATK_LOCAL or CATK_DRIVE
    CatalogueEntry* entries;
};

constexpr uint16_t CATK_LOCAL = 1; // in the working folder; tried first when it answered the last lookup
constexpr uint16_t CATK_DRIVE = 2;

// Loads one catalogue into entry `index` of the SystemBase's catalogue array, which must have room for
// it; 1 or 0. The index file comes from the file system. An index whose lengths overflow or pass the
// end of its data file, or that has more entries than a catalogue holds, does not load.
int32_t SYS_LoadCatalogue(int32_t index, const char* indexName, int32_t local);
// Why the last SYS_LoadCatalogue answered 0, for a message ("line 3 is malformed", "its data file
// 01.dat does not open: No such file or directory", ...); empty after one that loaded.
const char* SYS_CatalogueFailure();
// Frees one catalogue record with its names and data-file name.
void SYS_FreeCatalogue(Catalogue* catalogue);
// The entry of the name, compared without regard to case; null when the catalogue does not hold it.
CatalogueEntry* SYS_FindCatalogueEntry(Catalogue* catalogue, const char* name);
// The entry of the name in the loaded catalogues, when they are on: the catalogue of the last hit
// first (when it is not the first one and lies in the working folder), then every catalogue from the
// first; a hit there becomes the last hit. Stores the answering catalogue's index in `catalogueIndex`.
CatalogueEntry* SYS_FindCatalogueMember(const char* name, int16_t* catalogueIndex);

// Comparators of the search (an upper-case name against an entry) and of the sort (two entries):
// unsigned bytes, the shorter name first when one is the start of the other.
int SYS_CompareCatalogueName(const void* name, const void* entry);
int SYS_CompareCatalogueEntries(const void* a, const void* b);
