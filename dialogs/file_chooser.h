#pragma once
// The file chooser: a path typed or picked from the files of the working folder that match the
// filter's first patterns.

#include <cstddef>
#include <cstdint>

#include "platform/os/os.h"

// Runs the chooser over the owner. Opening needs an existing file; saving needs an existing folder
// and a Yes before an existing file is replaced. Answers 1 with the path (at most size - 1
// characters; a longer one is refused) in `path`, 0 when cancelled.
int32_t DLG_ChooseFile(
    PlatWindow owner, const char* filter, char* path, size_t size, bool save, const char* title);
