#pragma once
// Screenshots: the TGA writer of a bitmap, and the numbered screenshots of the capture pattern that the
// flight loop, the front end, the viewers and the D_ library take.

#include <cstddef>
#include <cstdint>

struct RBM;

// The TGA file: an 18-byte header (numbers little-endian), the colour map of a colour-mapped picture,
// then the rows from the top.
constexpr uint32_t kTgaHeaderSize = 18;
constexpr uint8_t TGA_COLOURMAPPED = 1;
constexpr uint8_t TGA_TRUECOLOUR = 2;
constexpr uint8_t kTgaMapEntryBits = 24;
constexpr uint8_t TGA_TOPDOWN = 0x20; // image descriptor: the first row is the top one

// Room for a screenshot name: the longest capture pattern the settings keep with its one number.
constexpr size_t kScreenshotNameSize = 640;

// A one-shot screenshot number: when it is not 0, the next SYS_SaveScreenshot names its file by it,
// continues the counter after it and clears it. The viewers set it.
extern int32_t gScreenshotNumber;

// Writes a chunky 8-, 16-, 24- or 32-bit bitmap as a TGA file, built whole in memory and written
// through the whole-file writer, so the file is the old one or the new one. 8 bits: a colour-mapped
// picture with one map entry (blue, green, red) per pen. 16 bits: 5-5-5 words, converted from the
// display's layout in the file only; the bitmap keeps its pixels. 24 and 32 bits: the pixel bytes as they
// lie in memory. Every row holds the bitmap's width of pixels. Answers 1 when written (a catalogue member
// is left as it is and answers 1 too), 0 when the bitmap has no such format, did not lock, or the file
// could not be written.
int32_t D_SaveTGAScreenshot(RBM* bitmap, const char* name);

// The capture pattern of the settings record when it is one the settings accept (one decimal number),
// else null: without it no screenshot is written.
const char* SYS_CapturePattern();
// The capture pattern with the number; 0 when there is no usable pattern or the name does not fit.
int32_t SYS_FormatScreenshotName(char* name, size_t size, int32_t number);

// Saves the bitmap as the next numbered screenshot: the counter goes up first, past the numbers whose
// file is there already, then names the file, unless a one-shot number names it (a file of that number
// is replaced) and moves the counter on past it. Answers the writer's result, or 1
// without writing anything when there is no settings record or no usable capture pattern.
int32_t SYS_SaveScreenshot(RBM* bitmap);
