#include "graphics2d/pack_reader.h"

#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/stored_bitmap.h"
#include "system/services.h"

namespace {

constexpr uint32_t kHeaderBytes = 12;
constexpr int32_t kCodeSize = 8;

// Moves to the next sub-block; false (and the end flag) at a zero-length one or at the end of the input.
// A block cut short by the end of the input keeps the bytes that are there; a length byte that is the
// input's last byte leaves no block at all.
bool next_block(LzwDecoder* d)
{
    if (d->position >= d->inputSize) {
        d->ended = true;
        return false;
    }
    const size_t length = d->input[d->position++];
    if (length == 0 || d->position >= d->inputSize) {
        d->ended = true;
        return false;
    }
    d->blockEnd = d->position + length;
    if (d->blockEnd > d->inputSize)
        d->blockEnd = d->inputSize;
    return true;
}

void free_lzw_tables(LzwDecoder* d)
{
    SYS_FreeMem(d->prefix, kLzwTableSize * 2);
    SYS_FreeMem(d->suffix, kLzwTableSize);
    SYS_FreeMem(d->stack, kLzwTableSize);
    SYS_FreeMem(d->length, kLzwTableSize * 2);
    d->prefix = nullptr;
    d->suffix = nullptr;
    d->stack = nullptr;
    d->length = nullptr;
}

void push(LzwDecoder* d, uint8_t byte)
{
    if (d->stackDepth < kLzwTableSize)
        d->stack[d->stackDepth++] = byte;
}

} // namespace

void RBM_LzwInit(LzwDecoder* d, int32_t codeSize)
{
    d->clearCode = 1 << codeSize;
    d->endCode = d->clearCode + 1;
    d->bits = 0;
    d->bitCount = 0;
    d->firstCode = true;
    d->ended = false;
    d->previous = 0;
    d->firstByte = 0;
}

void RBM_LzwResetTable(LzwDecoder* d, int32_t codeSize)
{
    d->width = codeSize + 1;
    d->widthLimit = 2 * d->clearCode;
    d->nextFree = d->clearCode + 2;
    d->stackDepth = 0;
}

int32_t RBM_LzwNextCode(LzwDecoder* d)
{
    while (d->bitCount < d->width) {
        if (d->ended)
            return d->endCode;
        if (d->position >= d->blockEnd && !next_block(d))
            return d->endCode;
        d->bits |= static_cast<uint32_t>(d->input[d->position++]) << d->bitCount;
        d->bitCount += 8;
    }
    const int32_t code = static_cast<int32_t>(d->bits & ((1u << d->width) - 1u));
    d->bits >>= d->width;
    d->bitCount -= d->width;
    return code;
}

void RBM_LzwSkipBlocks(LzwDecoder* d)
{
    d->position = d->blockEnd > d->position ? d->blockEnd : d->position;
    while (next_block(d))
        d->position = d->blockEnd;
}

int32_t RBM_LzwDecode(LzwDecoder* d, uint8_t* output, uint64_t outputSize, int32_t codeSize)
{
    d->prefix = static_cast<uint16_t*>(SYS_AllocMem(kLzwTableSize * 2, MEMF_CLEAR));
    d->suffix = static_cast<uint8_t*>(SYS_AllocMem(kLzwTableSize, MEMF_CLEAR));
    d->stack = static_cast<uint8_t*>(SYS_AllocMem(kLzwTableSize, MEMF_CLEAR));
    d->length = static_cast<uint16_t*>(SYS_AllocMem(kLzwTableSize * 2, MEMF_CLEAR));
    if (!d->prefix || !d->suffix || !d->stack || !d->length) {
        free_lzw_tables(d);
        return 0;
    }
    RBM_LzwInit(d, codeSize);
    RBM_LzwResetTable(d, codeSize);
    for (int32_t c = 0; c < d->clearCode; ++c)
        d->length[c] = 1;
    uint64_t i = 0;
    while (i < outputSize) {
        if (d->stackDepth > 0) {
            output[i++] = d->stack[--d->stackDepth];
            continue;
        }
        int32_t code;
        if (d->firstCode) {
            d->firstCode = false;
            code = d->clearCode;
        } else {
            code = RBM_LzwNextCode(d);
        }
        if (code == d->clearCode) {
            RBM_LzwResetTable(d, codeSize);
            do
                code = RBM_LzwNextCode(d);
            while (code == d->clearCode);
            // The end code, or any code not yet defined, right after a clear counts as 0.
            if (code > d->clearCode)
                code = 0;
            d->previous = code;
            d->firstByte = static_cast<uint8_t>(code);
            output[i++] = d->firstByte;
            continue;
        }
        if (code == d->endCode) {
            if (!d->ended) {
                RBM_LzwSkipBlocks(d);
                d->ended = true;
            }
            // From the end on the code reader answers only the end code: the rest of the picture is 0.
            std::memset(output + i, 0, static_cast<size_t>(outputSize - i));
            break;
        }
        // A code not yet in the table is the previous string and that string's first byte.
        int32_t expand = code;
        const bool pending = code >= d->nextFree;
        const uint8_t last = d->firstByte;
        if (pending) {
            expand = d->previous;
            if (code > d->nextFree)
                code = 0;
        }
        const uint32_t length = d->length[expand] + (pending ? 1u : 0u);
        if (length <= outputSize - i) {
            // The whole string fits: written from its end back to its first byte.
            uint8_t* out = output + i + length - 1;
            if (pending)
                *out-- = last;
            while (expand >= d->clearCode) {
                *out-- = d->suffix[expand];
                expand = d->prefix[expand];
            }
            *out = static_cast<uint8_t>(expand);
            i += length;
        } else {
            // The picture ends inside the string: its bytes go through the stack.
            if (pending)
                push(d, last);
            while (expand >= d->clearCode && d->stackDepth < kLzwTableSize) {
                push(d, d->suffix[expand]);
                expand = d->prefix[expand];
            }
            output[i++] = static_cast<uint8_t>(expand);
        }
        d->firstByte = static_cast<uint8_t>(expand);
        if (d->nextFree < kLzwTableSize) {
            d->prefix[d->nextFree] = static_cast<uint16_t>(d->previous);
            d->suffix[d->nextFree] = d->firstByte;
            d->length[d->nextFree] = static_cast<uint16_t>(d->length[d->previous] + 1);
            ++d->nextFree;
            if (d->nextFree >= d->widthLimit && d->width < kLzwMaxWidth) {
                ++d->width;
                d->widthLimit *= 2;
            }
        }
        d->previous = code;
    }
    RBM_LzwNextCode(d);
    // The body ends with its zero-length sub-block, so a following record starts right behind it.
    if (!d->ended)
        RBM_LzwSkipBlocks(d);
    free_lzw_tables(d);
    return 1;
}

uint32_t RBM_DecodePackBody(
    RBM* bitmap, const uint8_t* input, size_t inputSize, int32_t codeSize, uint64_t outputSize)
{
    if (inputSize < 2 || input[0] != '4' || input[1] != '2')
        return 0;
    LzwDecoder decoder = {};
    decoder.input = input;
    decoder.inputSize = inputSize;
    decoder.position = 2;
    decoder.blockEnd = 2;
    uint64_t wanted = static_cast<uint64_t>(bitmap->rowBytes) * static_cast<uint64_t>(bitmap->height);
    if (wanted > outputSize)
        wanted = outputSize;
    if (!RBM_LzwDecode(&decoder, bitmap->pixels, wanted, codeSize))
        return 0;
    return static_cast<uint32_t>(decoder.position);
}

// Each record gets a block of its own that holds its pixels; the first hangs the others at `next`.
RBM* RBM_ReadPackFile(const char* name, uint32_t flags)
{
    if (flags & RBMF_SUBIMAGE)
        return nullptr;
    auto* file = static_cast<uint8_t*>(SYS_LoadFile(name, 0));
    if (!file)
        return nullptr;
    const uint32_t size = gLastFileSize;
    RBM* first = nullptr;
    RBM* last = nullptr;
    auto fail = [&]() -> RBM* {
        RBM_FreeBitmap(first);
        SYS_FreeMem(file, size);
        return nullptr;
    };
    if (size < kHeaderBytes)
        return fail();
    // The word at offset 4 is not used; the decoded size bounds what the records may hold.
    const uint64_t decodedSize = SYS_GetBE32(file + 8);
    uint64_t decoded = 0;
    uint64_t offset = kHeaderBytes;
    for (;;) {
        StoredRecord record;
        if (!RBM_ParseStoredRecord(file + offset, size - offset, &record))
            return fail();
        uint32_t request = flags;
        if (!RBM_AgreeStoredFlags(record.flags, &request))
            return fail();
        if (record.next != 0 && (request & RBMF_SURFACE))
            return fail();
        if (!first && record.next != 0)
            request |= RBMF_CHAIN;
        RBM* bitmap = RBM_MakeStoredBitmap(record, request, name);
        if (!bitmap)
            return fail();
        uint64_t body = offset + record.recordBytes;
        uint64_t recordDecoded = record.recordBytes;
        if (RBM_StoredHasPalette(record)) {
            const uint32_t paletteBytes
                = body < size ? RBM_ReadStoredPalette(file + body, size - body, record, bitmap) : 0;
            if (paletteBytes == 0) {
                RBM_FreeBitmap(bitmap);
                return fail();
            }
            body += paletteBytes;
            recordDecoded += paletteBytes;
        }
        const uint64_t pixelBytes = RBM_StoredPixelBytes(record);
        decoded += recordDecoded + pixelBytes;
        if (decoded > decodedSize) {
            RBM_FreeBitmap(bitmap);
            return fail();
        }
        bitmap->pixels = static_cast<uint8_t*>(SYS_AllocMem(static_cast<uint32_t>(pixelBytes), MEMF_CLEAR));
        if (!bitmap->pixels) {
            RBM_FreeBitmap(bitmap);
            return fail();
        }
        bitmap->blockSize = static_cast<int32_t>(pixelBytes);
        if (!first)
            first = bitmap;
        else
            last->next = bitmap;
        last = bitmap;
        // A body without its marker leaves the pixels 0; the next record is looked for at the body's start.
        const uint32_t consumed
            = body < size ? RBM_DecodePackBody(bitmap, file + body, size - body, kCodeSize, pixelBytes) : 0;
        // The side buffers (the mask among them) are built from the decoded pixels.
        if (!RBM_FinishStoredRecord(bitmap, flags))
            return fail();
        if (record.next == 0)
            break;
        offset = body + consumed;
        if (offset >= size)
            P_Leave(kExitBadBitmap);
    }
    SYS_FreeMem(file, size);
    if ((flags & RBMF_REMAP) && !RBM_IsView(first))
        RBM_RemapToScreen(first);
    return first;
}
