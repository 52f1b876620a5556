#include "flight/front_end.h"

#include <cstdio>

#include "input/services.h"
#include "location/services.h"
#include "system/services.h"

int32_t gFrontEndReset = 0;
int16_t gIntroLocation = kFrontEndLocation;

namespace {
constexpr int kFileNotFoundMessage = 1;
} // namespace

// First form: the front end loads and starts its location, whose scripts run their "_Init" and first
// logic step, releases it again and answers quit; the title pages come with the front-end code.
FrontEndChoice FE_RunFrontEnd(int32_t)
{
    if (!SYS_LoadLocation(gIntroLocation))
        std::fputs(ExitMessages[kFileNotFoundMessage], stdout);
    SYS_InitLocation(gIntroLocation);
    SYS_UnloadLocation(0);
    IN_ReadKey(); // the key that ended the front end goes with it
    return 3;
}
void FE_ViewBodies() { }
void FE_ViewTakes() { }
