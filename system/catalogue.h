#pragma once
// Catalogues: an index file "%02d.cat" and its data file, read as one tree of members.

#include <cstdint>

struct CatalogueEntry {
    uint32_t offset; // of the member in the data file
    uint32_t length;
    char* name;      // upper case, inside the names block
};

struct Catalogue {
    int16_t entryCount;
    char* names;
    uint32_t namesSize;
    char* dataFileName;
    uint16_t kind; // CATK_LOCAL or CATK_DRIVE
    CatalogueEntry* entries;
};

constexpr uint16_t CATK_LOCAL = 1;
constexpr uint16_t CATK_DRIVE = 2;

// Loads one catalogue into entry `index` of the SystemBase's catalogue array; 1 or 0.
int32_t SYS_LoadCatalogue(int32_t index, const char* indexName, int32_t local);
// Frees one catalogue record with its names and data-file name.
void SYS_FreeCatalogue(Catalogue* catalogue);
CatalogueEntry* SYS_FindCatalogueEntry(Catalogue* catalogue, const char* name);
