#include "platform/real_backends.h"

void PLAT_UseRealBackEnds() {}
