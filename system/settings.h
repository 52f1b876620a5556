#pragma once
// The stored settings: the values of the product's settings key, read into the settings record and
// the device settings at start-up and written back on a normal quit.

#include <cstdint>

// The screenshot name pattern when none is stored.
constexpr const char* kDefaultCapturePattern = "c:\\kcaps\\%06d.tga";
// A stored capture pattern is read into a buffer of this size.
constexpr uint32_t kCapturePatternBuffer = 500;

// Reads every stored value into the record; answers 1 when the key exists, 0 when it does not (then
// every default stays).
int32_t SYS_LoadSettings();
// Writes every value; answers 1 when all were written, 0 at the first failure.
int32_t SYS_SaveSettings();
// Removes the product's key, so that the next start runs with the defaults.
void SYS_DeleteSettings();
// The settings part of closing the record: writes the settings on code 0 unless they were written
// already, deletes them on code 35, frees the device settings' copies and ends the platform.
void SYS_CloseSettings(int32_t code);

// Whether a text is a usable screenshot name pattern: one decimal number ("%d", "%06d", "%u", ...),
// any number of "%%", nothing else taken from the argument list.
bool SYS_IsSafeCapturePattern(const char* pattern);
