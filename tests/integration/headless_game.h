#pragma once
// The game as the executable opens it, headless: the offscreen video driver, OpenAL's null driver, the
// per-user folders inside the test's folder, the working folder a mirror of the sample data root made
// there (links to its entries, so that saved games land in the test's folder), the real back ends, the
// program's hooks, the settings of "/noabout -window" and every base. For a child process: when the
// mirror cannot be made or entered it ends with `exitCode`.

#include <SDL_scancode.h>

#include <string>

void open_headless_game(const std::string& userFolder, int exitCode);

// A key pressed or let go, as SDL delivers it to the game's keyboard device.
void push_key(SDL_Scancode scancode, bool down);
