#pragma once
// The capture folder dialog: the folder screenshots are written into, created on request, kept as the
// screenshot file pattern "<folder>/%06d.tga".

#include <cstdint>
#include <string>

#include "platform/os/os.h"

constexpr int32_t kCaptureFolderLength = 256; // the most characters read from the edit

// The folder a pattern shows: cut after its last '/' (else its last '\'), the separator kept, a "%%"
// shown as '%'; a pattern without separator whole.
std::string DLG_CaptureFolderOf(const char* pattern);
// The pattern of a folder: one trailing '/' or '\' removed, every '\' turned into '/', every '%'
// doubled, "/%06d.tga" appended.
std::string DLG_CapturePatternFor(const std::string& folder);
// Ends with 1 for OK and Cancel; OK with a folder that does not exist asks to create it.
intptr_t DLG_CaptureFolderProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
