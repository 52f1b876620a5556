#include "system/location.h"

// First form: no location is ever loaded, so there is nothing to unload.
void SYS_UnloadLocation(int32_t) { }
