#pragma once
// The game as the executable opens it, headless: the offscreen video driver, OpenAL's null driver, the
// per-user folders inside the test's folder, the sample data root as the working folder, the real back
// ends, the program's hooks, the settings of "/noabout -window" and every base. For a child process:
// when the data root cannot be entered it ends with `exitCode`.

#include <string>

void open_headless_game(const std::string& userFolder, int exitCode);
