#include "tests/integration/headless_game.h"

#include <stdlib.h>
#include <unistd.h>

#include <SDL.h>

#include <filesystem>

#include "game/services.h"
#include "platform/real_backends.h"
#include "system/services.h"

void open_headless_game(const std::string& userFolder, int exitCode)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("XDG_CONFIG_HOME", (userFolder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (userFolder + "/data").c_str(), 1);
    // The working folder mirrors the data root entry by entry, so that what the game writes there (saved
    // games) stays in the test's folder; a second run in the same folder finds the mirror made.
    const std::filesystem::path root = userFolder + "/root";
    std::error_code error;
    std::filesystem::create_directories(root, error);
    for (const auto& entry : std::filesystem::directory_iterator(CORVANE_DATA_ROOT, error)) {
        const std::filesystem::path link = root / entry.path().filename();
        if (!std::filesystem::is_symlink(link, error))
            std::filesystem::create_symlink(entry.path(), link, error);
        if (error)
            break;
    }
    if (error || chdir(root.c_str()) != 0)
        _exit(exitCode);
    PLAT_UseRealBackEnds();
    static char program[] = "WinCalled", noAbout[] = "/noabout", window[] = "-window";
    static char* args[] = {program, noAbout, window, nullptr};
    SYS_InstallHooks();
    SYS_OpenSettings(3, args);
    SYS_OpenBases();
}

void push_key(SDL_Scancode scancode, bool down)
{
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    SDL_PushEvent(&event);
}
