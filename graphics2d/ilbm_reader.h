#pragma once
// Picture files of the system's own formats, and the IFF ILBM reader: chunk search, BMHD, CMAP, CAMG and
// BODY, ByteRun1, bit planes into chunky pixels, and the images of a LIST.

#include <cstdint>

struct RBM;
struct FileHandle;

// The LIST image that a request with RBMF_SUBIMAGE reads; requests without it read image 0.
extern int32_t gIffImageNumber;

// A file read byte by byte through a small buffer, with its position known.
struct IffReader {
    FileHandle* file;
    int64_t bufferStart; // file position of buffer[0]
    uint32_t length; // bytes in the buffer
    uint32_t index; // next byte
    bool atEnd; // the last refill found nothing; stays so until a seek
    uint8_t buffer[4096];
};

// Reads a picture file into a bitmap as the request flags ask: "FORM" or "LIST" is IFF ILBM, "PACK" a
// packed bitmap file, anything else a raw bitmap file. Null when it cannot be read.
RBM* RBM_ReadBitmapFile(const char* name, uint32_t flags);

// Finds the next chunk with the four-byte tag and answers its length (0 when not found), leaving the file
// just behind the length. With `positionFlag`, the file is first positioned for LIST image `image`: the
// remembered image, the one after it, or image 1 (any other image ends the program with exit code 18).
// The tag's bytes are found wherever they occur; the chunk structure is not followed.
uint32_t RBM_FindIffChunk(const char* tag, IffReader* file, int32_t positionFlag, int32_t image);

// One picture row of up to 8 plane rows into pens, one byte per pixel (plane k gives bit k; the leftmost
// pixel is bit 7 of byte 0).
void RBM_PlanarToChunky8(const uint8_t* const planes[], uint8_t* out, int32_t bytes, int32_t count);
// One picture row of 16 plane rows into 16-bit values, low byte first.
void RBM_PlanarToChunky16(const uint8_t* const planes[16], uint8_t* out, int32_t bytes);
