// Every test process runs with the hooks the program's composition fills in at start-up, so the layers
// reach each other as they do in the game.

#include "game/hooks.h"

namespace {
[[maybe_unused]] const bool installed = (SYS_InstallHooks(), true);
} // namespace
