#pragma once
// The packed bitmap format: stored bitmap records with pixels compressed by a GIF-style LZW coder.
//
// Body: the marker "42", then sub-blocks (a length byte 1..255 and that many bytes) ended by a length byte
// of 0. Codes of 9 to 12 bits, least significant bit first, run on across sub-blocks; clear code 256, end
// code 257, first free code 258, 4096 table entries.

#include <cstddef>
#include <cstdint>

struct RBM;

constexpr int32_t kLzwTableSize = 4096;
constexpr int32_t kLzwMaxWidth = 12;

// The decoder's state. The input has an end: past it the code reader answers the end code.
struct LzwDecoder {
    uint16_t* prefix; // 4096 entries
    uint8_t* suffix; // 4096 entries
    uint8_t* stack; // 4096 bytes
    uint16_t* length; // 4096 entries: the length of each code's string
    int32_t stackDepth;
    const uint8_t* input;
    size_t inputSize;
    size_t position; // next byte of the input
    size_t blockEnd; // end of the current sub-block
    uint32_t bits; // bit buffer, least significant first
    int32_t bitCount;
    int32_t clearCode, endCode;
    int32_t width, widthLimit, nextFree;
    int32_t previous;
    uint8_t firstByte;
    bool firstCode; // the first code is taken as a clear code without reading
    bool ended;
};

// Reads a "PACK" file; null when it cannot be read.
RBM* RBM_ReadPackFile(const char* name, uint32_t flags);

// Decodes the body at `input` (the marker "42", then LZW sub-blocks) into the bitmap's pixels: height rows
// of rowBytes bytes, never more than `outputSize` bytes. Answers the input bytes consumed from the marker
// through the body's closing zero-length sub-block, 0 when the marker is missing or the tables cannot be
// allocated.
uint32_t RBM_DecodePackBody(
    RBM* bitmap, const uint8_t* input, size_t inputSize, int32_t codeSize, uint64_t outputSize);

// The decoder's steps.
int32_t RBM_LzwDecode(LzwDecoder* decoder, uint8_t* output, uint64_t outputSize, int32_t codeSize);
void RBM_LzwInit(LzwDecoder* decoder, int32_t codeSize);
void RBM_LzwResetTable(LzwDecoder* decoder, int32_t codeSize);
int32_t RBM_LzwNextCode(LzwDecoder* decoder);
void RBM_LzwSkipBlocks(LzwDecoder* decoder);
