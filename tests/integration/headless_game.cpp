#include "tests/integration/headless_game.h"

#include <stdlib.h>
#include <unistd.h>

#include "game/services.h"
#include "platform/real_backends.h"
#include "system/services.h"

void open_headless_game(const std::string& userFolder, int exitCode)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("XDG_CONFIG_HOME", (userFolder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (userFolder + "/data").c_str(), 1);
    if (chdir(CORVANE_DATA_ROOT) != 0)
        _exit(exitCode);
    PLAT_UseRealBackEnds();
    static char program[] = "WinCalled", noAbout[] = "/noabout", window[] = "-window";
    static char* args[] = {program, noAbout, window, nullptr};
    SYS_InstallHooks();
    SYS_OpenSettings(3, args);
    SYS_OpenBases();
}
