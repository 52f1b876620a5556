/*
 * Reads picture files into newly allocated bitmaps. The first four bytes choose the reader: FORM
 * and LIST files are decoded here, PACK and other files are handed on by name. An IFF image is
 * built by searching for each chunk from the image's start, decoding BODY row by row, turning
 * planes into chunky pixels where asked, and then creating the bitmap record. The images of a LIST
 * are read one by one through the same entry point and chained at `next`; their number and the
 * search position travel in globals, so they must be read in ascending order.
 */
#include "graphics2d/ilbm_reader.h"

#include <cstring>

#include "graphics2d/bitmap.h"
#include "graphics2d/bitmap_alloc.h"
#include "graphics2d/bitmap_surface.h"
#include "graphics2d/display.h"
#include "graphics2d/pack_reader.h"
#include "graphics2d/pen_tables.h"
#include "graphics2d/pixel_conversion.h"
#include "graphics2d/raw_bitmap_reader.h"
#include "system/services.h"

// The number of the image to read when RBMF_SUBIMAGE is set, counted from 0 for the first BMHD of
// the file. It is global because RBM_ReadBitmapFile takes only a name and flags. After a LIST of
// three readable images it is left at 3.
int32_t gIffImageNumber = 0;

namespace {

// With this limit a 16-bit row takes at most 4096 * 2 = 8192 bytes, which fits the int16_t row
// fields of the bitmap.
constexpr int32_t kMaxSide = 4096;
// 256 colours of three bytes each.
constexpr uint32_t kCmapMaxBytes = 768;
// Cleared from the request of the further images of a LIST.
constexpr uint32_t kListImageCleared = 0x800;

// Chunk-search memory: the LIST image last positioned to and the file position one byte before its BMHD.
int32_t gRememberedImage = 0;
// Both values outlive the reader, since every further image opens the file anew and continues from
// here. They are not tied to a file: a search for image 0 resets them, and a LIST starts with one.
int64_t gRememberedPosition = 0;

// The fields in their order in the file, 20 bytes in all. The struct is filled number by number,
// so its layout in memory need not match the file.
struct BitmapHeader {
    uint16_t width, height;
    int16_t left, top;
    uint8_t planes, masking, compression, pad;
    uint16_t transparent;
    uint8_t aspectWidth, aspectHeight;
    int16_t pageWidth, pageHeight;
};

// The reader's memory is not cleared when allocated, so each field that the other functions rely
// on is set here. The equal index and length make the first read fill the buffer.
void reader_start(IffReader* reader, FileHandle* file)
{
    reader->file = file;
    reader->bufferStart = 0;
    reader->length = 0;
    reader->index = 0;
    reader->atEnd = false;
}

// The position of the next byte to be handed out; the file itself is already further on, at the
// end of the buffered block.
int64_t reader_position(const IffReader* reader)
{
    return reader->bufferStart + reader->index;
}

// Drops the buffered bytes and the end mark, so reading can go on after the end was reached. The
// position is held within 0 to 0x7fffffff because SYS_SeekFile gets it as an int32_t.
void reader_seek(IffReader* reader, int64_t position)
{
    if (position < 0)
        position = 0;
    if (position > 0x7fffffff)
        position = 0x7fffffff;
    SYS_SeekFile(reader->file, static_cast<int32_t>(position), 0);
    reader->bufferStart = position;
    reader->length = 0;
    reader->index = 0;
    reader->atEnd = false;
}

// The next byte, or -1 at the end of the file.
int32_t read_byte(IffReader* reader)
{
    if (reader->index == reader->length) {
        if (reader->atEnd)
            return -1;
        // The used-up block is added to the start before the next one is loaded, which keeps
        // reader_position right across refills. Right after a seek the length is 0 and the start
        // stays.
        reader->bufferStart += reader->length;
        reader->index = 0;
        reader->length = SYS_ReadFile(reader->file, reader->buffer, sizeof reader->buffer);
        if (reader->length == 0) {
            reader->atEnd = true;
            return -1;
        }
    }
    return reader->buffer[reader->index++];
}

// Big-endian numbers; bytes past the end read as 0.
uint32_t read_be(IffReader* reader, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        int32_t c = read_byte(reader);
        value = value << 8 | static_cast<uint32_t>(c < 0 ? 0 : c);
    }
    return value;
}

// Compares byte by byte from the current position, without stepping over chunks by their lengths.
// On success the reader stands just behind the tag, at the chunk's length.
bool scan_for_tag(IffReader* reader, const char* tag)
{
    int matched = 0;
    for (;;) {
        const int32_t c = read_byte(reader);
        if (c < 0)
            return false;
        if (c == static_cast<uint8_t>(tag[matched])) {
            if (++matched == 4)
                return true;
        } else {
            // The byte that broke a partial match may itself start the tag.
            matched = c == static_cast<uint8_t>(tag[0]) ? 1 : 0;
        }
    }
}

// The order of the reads is the order of the file: each one moves the reader on, so fields that
// are not used later must be read too.
BitmapHeader read_header(IffReader* reader)
{
    BitmapHeader h;
    h.width = static_cast<uint16_t>(read_be(reader, 2));
    h.height = static_cast<uint16_t>(read_be(reader, 2));
    h.left = static_cast<int16_t>(read_be(reader, 2));
    h.top = static_cast<int16_t>(read_be(reader, 2));
    h.planes = static_cast<uint8_t>(read_be(reader, 1));
    h.masking = static_cast<uint8_t>(read_be(reader, 1));
    h.compression = static_cast<uint8_t>(read_be(reader, 1));
    h.pad = static_cast<uint8_t>(read_be(reader, 1));
    h.transparent = static_cast<uint16_t>(read_be(reader, 2));
    h.aspectWidth = static_cast<uint8_t>(read_be(reader, 1));
    h.aspectHeight = static_cast<uint8_t>(read_be(reader, 1));
    h.pageWidth = static_cast<int16_t>(read_be(reader, 2));
    h.pageHeight = static_cast<int16_t>(read_be(reader, 2));
    return h;
}

// The BODY's bytes: plain, or ByteRun1 as one stream whose runs may carry from one plane row into the
// next. Plain data past the end read as 0xFF; packed data that end leave the rest untouched.
struct BodyDecoder {
    // `literal` and `repeat` count the bytes still owed by the current run. At most one of them is
    // above 0, because a new control byte is read only when both are 0.
    IffReader* reader;
    bool packed;
    bool ended;
    int32_t literal;
    int32_t repeat;
    uint8_t repeatByte;
};

void read_plane_row(BodyDecoder* body, uint8_t* out, int32_t count)
{
    if (!body->packed) {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t c = read_byte(body->reader);
            out[i] = c < 0 ? 0xFF : static_cast<uint8_t>(c);
        }
        return;
    }
    int32_t i = 0;
    while (i < count && !body->ended) {
        if (body->literal > 0) {
            const int32_t c = read_byte(body->reader);
            if (c < 0) {
                body->ended = true;
                return;
            }
            out[i++] = static_cast<uint8_t>(c);
            --body->literal;
        } else if (body->repeat > 0) {
            out[i++] = body->repeatByte;
            --body->repeat;
        } else {
            // A control byte of 0 to 127 announces n + 1 plain bytes, and 129 to 255 one byte
            // repeated 257 - n times: 2 is followed by three plain bytes, 254 makes three copies.
            // 128 matches no branch, so the loop goes on to the next control byte.
            const int32_t n = read_byte(body->reader);
            if (n < 0) {
                body->ended = true;
            } else if (n <= 127) {
                body->literal = n + 1;
            } else if (n >= 129) {
                const int32_t c = read_byte(body->reader);
                if (c < 0) {
                    body->ended = true;
                } else {
                    body->repeat = 257 - n;
                    body->repeatByte = static_cast<uint8_t>(c);
                }
            }
        }
    }
}

// The blocks that belong to a picture until the bitmap takes them over. Each size must change
// together with its pointer, as memory is freed with its size.
struct Buffers {
    uint8_t* pixels = nullptr;
    uint32_t pixelBytes = 0;
    uint8_t* lines = nullptr;
    uint32_t lineBytes = 0;
    RBMPalette* palette = nullptr;
    uint32_t paletteBytes = 0;

    void free_all()
    {
        SYS_FreeMem(pixels, pixelBytes);
        SYS_FreeMem(lines, lineBytes);
        SYS_FreeMem(palette, paletteBytes);
        pixels = lines = nullptr;
        palette = nullptr;
    }
};

// Converts picture row r, whose plane rows lie one after another at the start of its chunky row.
void convert_row(const RBM* layout, uint8_t* pixels, int32_t r, int32_t planes, int32_t planeRow,
    uint8_t* lines, uint32_t lineStride)
{
    // The plane rows lie in the same memory the pixels go to. Everything is therefore decoded into
    // `lines` first; writing pixels straight into the row would overwrite planes not yet read.
    uint8_t* row = pixels + static_cast<int64_t>(r) * layout->rowStep;
    const uint8_t* plane[24];
    for (int32_t k = 0; k < planes; ++k)
        plane[k] = row + static_cast<int64_t>(k) * planeRow;
    const int32_t columns = planeRow * 8;
    if (planes <= 8) {
        RBM_PlanarToChunky8(plane, lines, planeRow, planes);
        std::memcpy(row, lines, static_cast<size_t>(layout->rowStep));
    } else if ((layout->flags & (RBMF_24BIT | RBMF_32BIT)) != 0) {
        // Planes 0 to 7 hold red, 8 to 15 green and 16 to 23 blue, lowest bit first, while the
        // pixel is stored as blue, green, red.
        uint8_t* red = lines;
        uint8_t* green = lines + lineStride;
        uint8_t* blue = lines + 2 * lineStride;
        RBM_PlanarToChunky8(plane, red, planeRow, 8);
        RBM_PlanarToChunky8(plane + 8, green, planeRow, 8);
        RBM_PlanarToChunky8(plane + 16, blue, planeRow, 8);
        const int32_t bpp = layout->bytesPerPixel;
        for (int32_t c = 0; c < columns; ++c) {
            uint8_t* pixel = row + static_cast<int64_t>(c) * bpp;
            pixel[0] = blue[c];
            pixel[1] = green[c];
            pixel[2] = red[c];
            if (bpp == 4)
                pixel[3] = 0;
        }
    } else {
        // The top 5, 6 and 5 bits of blue, green and red make a 5-6-5 value, in rows of the 16-bit layout.
        const uint8_t* sixteen[16];
        // Planes 19 to 23 are blue's bits 3 to 7 and become bits 0 to 4; green's bits 2 to 7
        // become bits 5 to 10 and red's bits 3 to 7 bits 11 to 15. Pure red 255, 0, 0 thus gives
        // 0xF800.
        for (int k = 0; k < 5; ++k)
            sixteen[k] = plane[19 + k];
        for (int k = 0; k < 6; ++k)
            sixteen[5 + k] = plane[10 + k];
        for (int k = 0; k < 5; ++k)
            sixteen[11 + k] = plane[3 + k];
        RBM_PlanarToChunky16(sixteen, lines, planeRow);
        // Rows are packed from the start of the block at two bytes a column, not at the layout's
        // row step; read_ilbm_image sets the matching row step and cuts the block once all rows
        // are done.
        std::memcpy(pixels + static_cast<int64_t>(r) * columns * 2, lines, static_cast<size_t>(columns) * 2);
    }
}

// Reads image `image` of an open IFF file. The file stays open.
RBM* read_ilbm_image(IffReader* reader, const char* name, uint32_t flags)
{
    // Without RBMF_SUBIMAGE the number is 0, which makes each search start at the beginning of the
    // file.
    const int32_t image = (flags & RBMF_SUBIMAGE) ? gIffImageNumber : 0;
    if (RBM_FindIffChunk("BMHD", reader, 1, image) == 0)
        return nullptr;
    const BitmapHeader header = read_header(reader);
    const int32_t width = header.width, height = header.height, planes = header.planes;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide)
        return nullptr;
    // Compression may be 0 for plain or 1 for packed data; read_plane_row knows no other.
    if (!((planes >= 1 && planes <= 8) || planes == 24) || header.compression > 1)
        return nullptr;
    const bool chunky = flags & RBMF_CHUNKY;
    const bool trueColour = planes == 24;
    // Paletted pictures come as pens, 24 planes only as 16-, 24- or 32-bit chunky pixels.
    if (trueColour != ((flags & RBMF_DEPTHFLAGS) != 0) || (trueColour && !chunky))
        return nullptr;

    Buffers buffers;
    uint32_t added = RBMF_OWNPALETTE;
    uint32_t count = 0;
    if (!trueColour) {
        const uint32_t length = RBM_FindIffChunk("CMAP", reader, 1, image);
        if (length == 0)
            return nullptr;
        // At most 256 colours; the block holds a colour for every pen the planes can make.
        const uint32_t colours = (length > kCmapMaxBytes ? kCmapMaxBytes : length) / 3;
        count = colours;
        // Five planes with a CMAP of 16 colours get room for 32 entries. The upper 16 stay 0 from
        // the cleared allocation, while the count in the first word remains 16.
        buffers.paletteBytes = RBM_PaletteBytes(colours > (1u << planes) ? colours : (1u << planes));
        buffers.palette = static_cast<RBMPalette*>(SYS_AllocMem(buffers.paletteBytes, MEMF_CLEAR));
        if (!buffers.palette)
            return nullptr;
        buffers.palette[0] = count << 16;
        for (uint32_t j = 0; j < colours; ++j) {
            uint32_t* entry = RBM_PaletteEntry(buffers.palette, j);
            // Repeats the 8-bit value in all four bytes, so 0x80 becomes 0x80808080 and 0xFF the
            // full 0xFFFFFFFF.
            for (int c = 0; c < 3; ++c)
                entry[c] = read_be(reader, 1) * 0x01010101u;
        }
    } else {
        buffers.paletteBytes = kTrueColourPaletteSize;
        buffers.palette = static_cast<RBMPalette*>(SYS_AllocMem(buffers.paletteBytes, MEMF_CLEAR));
        if (!buffers.palette)
            return nullptr;
        // The last depth flag of 16, 24, 32 wins.
        const uint32_t depthFlag
            = (flags & RBMF_32BIT) ? RBMF_32BIT : ((flags & RBMF_24BIT) ? RBMF_24BIT : RBMF_16BIT);
        // All requested depth flags go out and the chosen one comes back through `added`. Later
        // tests for a depth must look at the layout or the bitmap, not at `flags`.
        flags &= ~RBMF_DEPTHFLAGS;
        added |= RBMF_CHUNKY | depthFlag;
        buffers.palette[0] = RBMP_TRUECOLOUR | (depthFlag == RBMF_16BIT ? RBMP_16BIT : RBMP_24BIT);
    }
    if (RBM_FindIffChunk("CAMG", reader, 1, image) != 0)
        read_be(reader, 4);

    // The layout describes the picture as it is loaded. A 16-bit picture is laid out with its 24
    // planes here and gets its real depth and row size only after the rows are converted.
    RBM layout = {};
    layout.flags = flags | added;
    if (!RBM_SetLayout(&layout, width, height, (layout.flags & RBMF_32BIT) ? 32 : planes)) {
        buffers.free_all();
        return nullptr;
    }
    // This must be the last search before decoding: it leaves the reader on the first byte of the
    // BODY data, where read_plane_row begins.
    if (RBM_FindIffChunk("BODY", reader, 1, image) == 0) {
        buffers.free_all();
        return nullptr;
    }

    buffers.pixelBytes = static_cast<uint32_t>(RBM_PixelBytes(&layout));
    // Cleared, so rows that a packed BODY ends too early to fill stay 0.
    buffers.pixels = static_cast<uint8_t*>(SYS_AllocMem(buffers.pixelBytes, MEMF_CLEAR));
    // Plane rows are padded to whole 16-bit words: a width of 20 gives 4 bytes, or 32 columns.
    const int32_t planeRow = ((width + 15) / 16) * 2;
    const uint32_t lineStride = static_cast<uint32_t>((planeRow + 4) * layout.bytesPerPixel * 8);
    if (chunky) {
        buffers.lineBytes = lineStride * ((layout.flags & (RBMF_24BIT | RBMF_32BIT)) != 0 ? 3 : 1);
        buffers.lines = static_cast<uint8_t*>(SYS_AllocMem(buffers.lineBytes, MEMF_CLEAR));
    }
    if (!buffers.pixels || (chunky && !buffers.lines)) {
        buffers.free_all();
        return nullptr;
    }

    // One decoder serves the whole BODY; starting a new one per row would lose the rest of a run
    // that crosses a row's end.
    BodyDecoder body = {reader, header.compression == 1, false, 0, 0, 0};
    // The widest picture, 4096 pixels, fills this buffer exactly with 512 bytes. The mask row has
    // to be read although it is dropped, or its bytes would land in the next row's first plane.
    uint8_t maskRow[kMaxSide / 8];
    for (int32_t r = 0; r < height; ++r) {
        for (int32_t k = 0; k < planes; ++k) {
            // For chunky pixels the plane rows are set side by side at the start of the pixel row,
            // where convert_row expects them. Planar bitmaps keep each plane in an area of its
            // own, `planeOffset` apart.
            const int64_t offset = chunky
                ? static_cast<int64_t>(r) * layout.rowStep + static_cast<int64_t>(k) * planeRow
                : static_cast<int64_t>(r) * layout.rowStep + static_cast<int64_t>(k) * layout.planeOffset;
            read_plane_row(&body, buffers.pixels + offset, planeRow);
        }
        // A stored mask plane follows the planes of each row; it is not kept.
        if (header.masking == 1)
            read_plane_row(&body, maskRow, planeRow);
        if (chunky)
            convert_row(&layout, buffers.pixels, r, planes, planeRow, buffers.lines, lineStride);
    }
    SYS_FreeMem(buffers.lines, buffers.lineBytes);
    // Set to null so that a later free_all does not free the lines a second time.
    buffers.lines = nullptr;

    // A view has its own record size and gets neither palette nor name, hence the tests of `view`
    // further down.
    const bool view = layout.flags & RBMF_VIEW;
    auto* bitmap = static_cast<RBM*>(SYS_AllocMem(view ? kViewRecordSize : kFullRecordSize, MEMF_CLEAR));
    if (!bitmap) {
        buffers.free_all();
        return nullptr;
    }
    std::memcpy(bitmap, &layout, view ? kViewRecordSize : kFullRecordSize);
    if (layout.flags & RBMF_16BIT) {
        bitmap->bytesPerPixel = 2;
        bitmap->depth = 16;
        // Two bytes for each of the planeRow * 8 columns: a width of 20 has 4 plane bytes and a
        // row of 64 bytes.
        bitmap->rowBytes = bitmap->rowStep = static_cast<int16_t>(planeRow * 16);
        const uint32_t shrunk = static_cast<uint32_t>(bitmap->planeSize) * 16;
        uint8_t* smaller
            = static_cast<uint8_t*>(SYS_ReallocMem(buffers.pixels, shrunk, buffers.pixelBytes, 0));
        // The old block still stands in `buffers` with its old size, so free_all gives it back.
        // The record is not part of `buffers` and is freed separately.
        if (!smaller) {
            SYS_FreeMem(bitmap, view ? kViewRecordSize : kFullRecordSize);
            buffers.free_all();
            return nullptr;
        }
        buffers.pixels = smaller;
        buffers.pixelBytes = shrunk;
    }
    // From here the bitmap owns the pixels, and below also the palette unless it is a view. Later
    // failures therefore go through RBM_FreeBitmap instead of free_all.
    bitmap->pixels = buffers.pixels;
    buffers.pixels = nullptr;
    if (view) {
        SYS_FreeMem(buffers.palette, buffers.paletteBytes);
    } else {
        bitmap->palette = buffers.palette;
        bitmap->paletteSize = static_cast<int32_t>(buffers.paletteBytes);
        bitmap->penCount = static_cast<int16_t>(count);
        RBM_TouchPalette(bitmap);
    }
    buffers.palette = nullptr;

    if (!RBM_InitBuffers(bitmap)) {
        RBM_FreeBitmap(bitmap);
        return nullptr;
    }
    if (!view)
        RBM_SetName(bitmap, name);
    // Only pens can share the screen's palette, so pictures with a depth flag are left out, as are
    // views, which have no palette here.
    if ((flags & RBMF_REMAP) && !RBM_HasDepthFlag(bitmap) && !view && RBM_ScreenBitmap())
        RBM_SharePalette(RBM_ScreenBitmap(), bitmap);
    if (RBM_HasDepthFlag(bitmap) && !(flags & RBMF_KEEPLAYOUT))
        RBM_Convert565(bitmap, 0);
    if (!RBM_CreatePixels(bitmap)) {
        // Its pixels are still in memory: they go with it.
        bitmap->flags &= ~RBMF_SURFACE;
        RBM_FreeBitmap(bitmap);
        return nullptr;
    }
    return bitmap;
}

// Takes over the open file and closes it on every path.
RBM* read_ilbm(FileHandle* file, const char* name, uint32_t flags)
{
    auto* reader = static_cast<IffReader*>(SYS_AllocMem(sizeof(IffReader), 0));
    if (!reader) {
        SYS_CloseFile(file);
        return nullptr;
    }
    reader_start(reader, file);
    RBM* first = read_ilbm_image(reader, name, flags);
    bool list = false;
    // A further image of a LIST skips this test. Otherwise each of them would start reading the
    // whole chain again.
    if (first && !(flags & RBMF_SUBIMAGE)) {
        reader_seek(reader, 0);
        list = scan_for_tag(reader, "LIST");
    }
    SYS_CloseFile(file);
    SYS_FreeMem(reader, sizeof(IffReader));
    if (!list)
        return first;

    // The further images of a LIST hang at `next`, each read on its own.
    first->flags |= RBMF_CHAIN;
    // Built from the finished first bitmap's flags, not from the caller's, so the followers are
    // requested with what the first one became.
    const uint32_t request = (first->flags | RBMF_CHAIN | RBMF_SUBIMAGE) & ~kListImageCleared;
    RBM* last = first;
    gIffImageNumber = 1;
    for (;;) {
        // The first image that cannot be read ends the chain, whether the file holds no more or
        // the read failed; the images before it are kept.
        RBM* following = RBM_ReadBitmapFile(name, request);
        if (!following)
            break;
        last->next = following;
        last = following;
        ++gIffImageNumber;
    }
    return first;
}

} // namespace

// Returns the chunk's length and leaves the reader at its data, or returns 0 when the tag is not
// found. With `positionFlag` the search starts at the given image, otherwise at the current
// position.
uint32_t RBM_FindIffChunk(const char* tag, IffReader* file, int32_t positionFlag, int32_t image)
{
    if (positionFlag) {
        if (image < 1) {
            reader_seek(file, 0);
            gRememberedImage = 0;
            gRememberedPosition = 0;
        } else {
            reader_seek(file, gRememberedPosition);
            if (image == gRememberedImage) {
                // Positioned already.
            } else if (image == gRememberedImage + 1 && image > 1) {
                // The remembered position is one byte before the BMHD tag, so adding 9 steps over
                // that byte, the tag and the length. With the tag at 100 it is 99, and the search
                // for the next BMHD starts at 108.
                reader_seek(file, gRememberedPosition + 9);
                RBM_FindIffChunk("BMHD", file, 0, image);
                // Finding a chunk consumes its tag and length, 8 bytes; going back 9 lands one
                // byte before the tag.
                reader_seek(file, reader_position(file) - 9);
                gRememberedImage = image;
                gRememberedPosition = reader_position(file);
            } else if (image == 1) {
                // The first BMHD found belongs to image 0, the second to image 1.
                reader_seek(file, 0);
                RBM_FindIffChunk("BMHD", file, 0, image);
                RBM_FindIffChunk("BMHD", file, 0, image);
                reader_seek(file, reader_position(file) - 9);
                gRememberedImage = 1;
                gRememberedPosition = reader_position(file);
            } else {
                // Only the remembered image, the one after it, or image 1 can be reached; any
                // other number ends in this exit.
                P_Leave(kExitBadBitmap);
            }
        }
    }
    if (!scan_for_tag(file, tag))
        return 0;
    return read_be(file, 4);
}

// Plane k supplies bit k of each pen, and bit 7 of a plane byte is the leftmost of its eight
// pixels. With 0x80 in planes 0 and 2 and 0 in plane 1, the first pixel is 5 and the next seven
// are 0. `out` needs eight bytes per plane byte.
void RBM_PlanarToChunky8(const uint8_t* const planes[], uint8_t* out, int32_t bytes, int32_t count)
{
    for (int32_t i = 0; i < bytes; ++i) {
        uint8_t* pixels = out + static_cast<int64_t>(i) * 8;
        std::memset(pixels, 0, 8);
        for (int32_t k = 0; k < count; ++k) {
            const uint32_t bits = planes[k][i];
            for (int j = 0; j < 8; ++j)
                pixels[j] |= static_cast<uint8_t>(((bits >> (7 - j)) & 1u) << k);
        }
    }
}

void RBM_PlanarToChunky16(const uint8_t* const planes[16], uint8_t* out, int32_t bytes)
{
    for (int32_t i = 0; i < bytes; ++i) {
        uint16_t values[8] = {};
        for (int k = 0; k < 16; ++k) {
            const uint32_t bits = planes[k][i];
            for (int j = 0; j < 8; ++j)
                values[j] |= static_cast<uint16_t>(((bits >> (7 - j)) & 1u) << k);
        }
        for (int j = 0; j < 8; ++j) {
            // The low byte is written first, whatever the processor's own byte order.
            out[(i * 8 + j) * 2] = static_cast<uint8_t>(values[j] & 0xFF);
            out[(i * 8 + j) * 2 + 1] = static_cast<uint8_t>(values[j] >> 8);
        }
    }
}

// A file with fewer than four bytes goes to the raw reader. The handle is passed on only to
// read_ilbm; the other two readers get the name, so the file is closed before they are called.
RBM* RBM_ReadBitmapFile(const char* name, uint32_t flags)
{
    FileHandle* file = SYS_OpenFile(name, "rb");
    if (!file)
        return nullptr;
    uint8_t magic[4] = {};
    const uint32_t got = SYS_ReadFile(file, magic, 4);
    if (got == 4 && (std::memcmp(magic, "FORM", 4) == 0 || std::memcmp(magic, "LIST", 4) == 0))
        return read_ilbm(file, name, flags);
    SYS_CloseFile(file);
    if (got == 4 && std::memcmp(magic, "PACK", 4) == 0)
        return RBM_ReadPackFile(name, flags);
    return RBM_ReadRawBitmapFile(name, flags);
}
