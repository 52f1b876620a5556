#include "system/packed_file.h"

#include <zlib.h>

#include <cstring>

#include "system/byte_order.h"
#include "system/file.h"
#include "system/memory.h"
#include "system/scramble.h"

namespace {
// Input is fetched in chunks this large: every inflate call that ends before the stream does copies up
// to 32 KiB of output into zlib's window, so few calls keep that copying small.
constexpr uint32_t kChunkSize = 0x40000;
constexpr int64_t kMinPackedSize = 18; // header, the shortest deflate stream and the trailer
constexpr int64_t kMaxPackedSize = 0x7fffffff;
constexpr uint32_t kTrailerSize = 8;
constexpr uint32_t kMaxUnpackedSize = 256u << 20;
constexpr uint32_t kMaxDeflateRatio = 1032; // no deflate stream expands a byte into more than this
constexpr int32_t kMethodDeflate = 8;

// Header flags.
constexpr int kFlagHeaderCrc = 0x02;
constexpr int kFlagExtra = 0x04;
constexpr int kFlagName = 0x08;
constexpr int kFlagComment = 0x10;
constexpr int kFlagEncrypted = 0x20;
constexpr int kFlagsReserved = 0xc0;

// The exponents of the CRC-32 polynomial of gzip, x^32 left out.
constexpr int kCrcTerms[] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 16, 22, 23, 26};

// One unpack, start to end; reset by every SYS_LoadPackedFile.
struct PackedState {
    FileHandle* file;
    int64_t fileSize;
    int64_t bufferStart; // file offset of input[0]
    uint32_t inputFill;
    uint32_t inputPos;
    uint8_t* output;
    uint32_t outputSize;
    uint32_t outputFill;
    uint32_t crc;
    bool overflow;
    bool dataError;
    uint8_t input[kChunkSize];
    uint32_t crcTable[16][256]; // slice k advances the CRC over k more zero bytes
};

PackedState gPacked;

// Builds the tables from the polynomial's terms, the reflected form that gzip uses.
void build_crc_tables()
{
    uint32_t polynomial = 0;
    for (int term : kCrcTerms)
        polynomial |= 1u << (31 - term);
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? polynomial ^ (c >> 1) : c >> 1;
        gPacked.crcTable[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 16; ++k) {
            uint32_t c = gPacked.crcTable[k - 1][n];
            gPacked.crcTable[k][n] = (c >> 8) ^ gPacked.crcTable[0][c & 0xff];
        }
}

// The running CRC-32 over more bytes, sixteen at a time.
uint32_t update_crc(uint32_t crc, const uint8_t* p, size_t count)
{
    const auto& t = gPacked.crcTable;
    crc = ~crc;
    for (; count >= 16; p += 16, count -= 16) {
        uint32_t a = SYS_GetLE32(p) ^ crc;
        uint32_t b = SYS_GetLE32(p + 4);
        uint32_t c = SYS_GetLE32(p + 8);
        uint32_t d = SYS_GetLE32(p + 12);
        crc = t[15][a & 0xff] ^ t[14][(a >> 8) & 0xff] ^ t[13][(a >> 16) & 0xff] ^ t[12][a >> 24]
            ^ t[11][b & 0xff] ^ t[10][(b >> 8) & 0xff] ^ t[9][(b >> 16) & 0xff] ^ t[8][b >> 24]
            ^ t[7][c & 0xff] ^ t[6][(c >> 8) & 0xff] ^ t[5][(c >> 16) & 0xff] ^ t[4][c >> 24] ^ t[3][d & 0xff]
            ^ t[2][(d >> 8) & 0xff] ^ t[1][(d >> 16) & 0xff] ^ t[0][d >> 24];
    }
    for (; count > 0; ++p, --count)
        crc = t[0][(crc ^ *p) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void reset_input(int64_t fileOffset)
{
    gPacked.bufferStart = fileOffset;
    gPacked.inputFill = 0;
    gPacked.inputPos = 0;
}

// Fetches the next chunk, at most up to `end`, unscrambled; answers the bytes now in the buffer.
uint32_t fetch_chunk(int64_t end)
{
    gPacked.bufferStart += gPacked.inputFill;
    gPacked.inputFill = 0;
    gPacked.inputPos = 0;
    int64_t left = end - gPacked.bufferStart;
    if (left <= 0)
        return 0;
    uint32_t want = left < kChunkSize ? static_cast<uint32_t>(left) : kChunkSize;
    uint32_t got = SYS_ReadFile(gPacked.file, gPacked.input, want);
    SYS_ScrambleBytes(gPacked.input, got, kPackedScrambleKey);
    gPacked.inputFill = got;
    return got;
}

int fetch_byte()
{
    if (gPacked.inputPos == gPacked.inputFill && fetch_chunk(gPacked.fileSize) == 0)
        return -1;
    return gPacked.input[gPacked.inputPos++];
}

bool skip_bytes(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (fetch_byte() < 0)
            return false;
    return true;
}

bool skip_zero_ended()
{
    for (;;) {
        int c = fetch_byte();
        if (c <= 0)
            return c == 0;
    }
}

// Inflates the deflate stream from `start` up to the trailer into the output block. The stream must end
// exactly at the trailer; output beyond the block sets the overflow flag and is not stored.
void inflate_stream(int64_t start, int64_t end)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        gPacked.dataError = true;
        return;
    }
    reset_input(start);
    stream.next_out = gPacked.output;
    stream.avail_out = gPacked.outputSize;
    uint8_t spill[1];
    bool spilling = false;
    for (;;) {
        if (stream.avail_in == 0) {
            uint32_t got = fetch_chunk(end);
            if (got == 0) {
                gPacked.dataError = true; // the stream runs into the trailer or the file ends early
                break;
            }
            stream.next_in = gPacked.input;
            stream.avail_in = got;
        }
        uint8_t* before = stream.next_out;
        int result = inflate(&stream, Z_NO_FLUSH);
        size_t produced = static_cast<size_t>(stream.next_out - before);
        if (spilling && produced > 0) {
            gPacked.overflow = true;
            break;
        }
        if (!spilling)
            gPacked.crc = update_crc(gPacked.crc, before, produced);
        if (result == Z_STREAM_END) {
            // One member only: the stream ends where the trailer begins.
            if (stream.avail_in != 0 || gPacked.bufferStart + gPacked.inputFill != end)
                gPacked.dataError = true;
            break;
        }
        if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_in == 0)) {
            gPacked.dataError = true;
            break;
        }
        if (stream.avail_out == 0 && !spilling) {
            // The block is full; any further output means the trailer's length is too small.
            spilling = true;
            stream.next_out = spill;
            stream.avail_out = sizeof spill;
        }
    }
    gPacked.outputFill = gPacked.outputSize - (spilling ? 0 : stream.avail_out);
    inflateEnd(&stream);
}
} // namespace

int32_t SYS_ReadPackedHeader()
{
    if (!gPacked.file)
        return -1;
    int magic0 = fetch_byte();
    int magic1 = fetch_byte();
    if (magic0 != 0x1f || (magic1 != 0x8b && magic1 != 0x9e))
        return -1;
    int method = fetch_byte();
    int flags = fetch_byte();
    if (method < 0 || flags < 0 || (flags & (kFlagHeaderCrc | kFlagEncrypted | kFlagsReserved)))
        return -1;
    if (!skip_bytes(6)) // time, extra flags, operating system
        return -1;
    if (flags & kFlagExtra) {
        int low = fetch_byte();
        int high = fetch_byte();
        if (low < 0 || high < 0 || !skip_bytes(static_cast<uint32_t>(low | high << 8)))
            return -1;
    }
    if ((flags & kFlagName) && !skip_zero_ended())
        return -1;
    if ((flags & kFlagComment) && !skip_zero_ended())
        return -1;
    return method;
}

int32_t SYS_UnpackData()
{
    if (!gPacked.file)
        return 0;
    int64_t streamStart = gPacked.bufferStart + gPacked.inputPos;
    int64_t trailerStart = gPacked.fileSize - kTrailerSize;
    if (trailerStart <= streamStart)
        return 0;

    uint8_t trailer[kTrailerSize];
    if (SYS_SeekFile(gPacked.file, static_cast<int32_t>(trailerStart), 0) != 0
        || SYS_ReadFile(gPacked.file, trailer, kTrailerSize) != kTrailerSize)
        return 0;
    SYS_ScrambleBytes(trailer, kTrailerSize, kPackedScrambleKey);
    uint32_t storedCrc = SYS_GetLE32(trailer);
    uint32_t storedLength = SYS_GetLE32(trailer + 4);
    uint64_t deflateSize = static_cast<uint64_t>(trailerStart - streamStart);
    uint64_t limit = deflateSize * kMaxDeflateRatio < kMaxUnpackedSize ? deflateSize * kMaxDeflateRatio
                                                                       : kMaxUnpackedSize;
    if (storedLength == 0 || storedLength > limit)
        return 0;

    gPacked.output = static_cast<uint8_t*>(SYS_AllocMem(storedLength, 0));
    if (!gPacked.output)
        return 0;
    gPacked.outputSize = storedLength;
    if (SYS_SeekFile(gPacked.file, static_cast<int32_t>(streamStart), 0) != 0)
        return 0;
    inflate_stream(streamStart, trailerStart);
    bool complete = gPacked.outputFill == storedLength && gPacked.crc == storedCrc;
    return (!gPacked.overflow && !gPacked.dataError && complete) ? 1 : 0;
}

void* SYS_LoadPackedFile(const char* name)
{
    gPacked.output = nullptr;
    gPacked.outputSize = 0;
    gPacked.outputFill = 0;
    gPacked.overflow = false;
    gPacked.dataError = false;
    gPacked.crc = 0;
    gPacked.file = SYS_OpenFile(name, "rb");
    if (!gPacked.file)
        return nullptr;
    build_crc_tables();
    reset_input(0);
    gPacked.fileSize = SYS_GetOpenFileSize(gPacked.file);

    bool unpacked = gPacked.fileSize >= kMinPackedSize && gPacked.fileSize <= kMaxPackedSize
        && SYS_ReadPackedHeader() == kMethodDeflate && SYS_UnpackData() == 1;
    SYS_CloseFile(gPacked.file);
    gPacked.file = nullptr;
    if (!unpacked) {
        SYS_FreeMem(gPacked.output, gPacked.outputSize);
        gPacked.output = nullptr;
        return nullptr;
    }
    gLastFileSize = gPacked.outputSize;
    return gPacked.output;
}
