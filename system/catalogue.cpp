#include "system/catalogue.h"

// First form: no catalogue loads; every file is read from the file system.

int32_t SYS_LoadCatalogue(int32_t, const char*, int32_t) { return 0; }
void SYS_FreeCatalogue(Catalogue*) {}
CatalogueEntry* SYS_FindCatalogueEntry(Catalogue*, const char*) { return nullptr; }
