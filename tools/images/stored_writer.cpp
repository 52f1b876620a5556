/*
 * Serialises a chain of bitmaps into one file, raw or packed. Both writers follow the next links
 * and put out, for each bitmap, a record, a palette block where it has one, and the pixels, either
 * copied from memory or LZW-coded. The packed writer also sums the unpacked sizes for its file
 * header. The encoder hands codes of growing width to a bit writer, which gathers bytes into
 * sub-blocks that each start with their length.
 */
#include "tools/images/stored_writer.h"

#include <stdexcept>
#include <unordered_map>

#include "graphics2d/bitmap.h"

namespace images {

namespace {

// The flags a stored record keeps: its layout and palette, not how the reader stored it.
constexpr uint32_t kStoredFlags = RBMF_CHUNKY | RBMF_INTERLEAVED | RBMF_VIEW | RBMF_NOMASK | RBMF_DEPTHFLAGS
    | RBMF_OWNPALETTE | RBMF_ROWTABLES;

void put_be16(std::string& out, uint32_t v)
{
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void put_be32(std::string& out, uint32_t v)
{
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}

// Both file writers ask this, so they agree on which records are followed by a palette. A view
// gets none, even if its palette pointer is set.
bool has_palette_block(const RBM* bitmap)
{
    return !RBM_IsView(bitmap) && bitmap->depth <= 8 && bitmap->palette;
}

// Bit writer: least significant bit first, into sub-blocks.
class CodeWriter {
public:
    explicit CodeWriter(size_t blockSize)
        : blockSize_(blockSize)
    {
        // The length is stored in one byte, and a length of 0 marks the end of the stream.
        if (blockSize_ < 1 || blockSize_ > 255)
            throw std::runtime_error("sub-blocks hold 1..255 bytes");
    }
    // New bits go above those still waiting, so the code must have no bits beyond its width or
    // they would spill into the next one. Code 256 in 9 bits puts out 0x00 and leaves a 1; code 65
    // in 9 bits then puts out 0x83 and leaves two zero bits.
    void put(uint32_t code, int32_t width)
    {
        bits_ |= static_cast<uint64_t>(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            byte(static_cast<uint8_t>(bits_ & 0xFF));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    // Fills the last byte up with zero bits, sends the short block and adds the end marker. The
    // state is not reset, so a writer can be finished only once.
    std::string finish()
    {
        if (count_ > 0)
            byte(static_cast<uint8_t>(bits_ & 0xFF));
        flush();
        out_ += '\0';
        return out_;
    }

private:
    void byte(uint8_t b)
    {
        block_ += static_cast<char>(b);
        if (block_.size() == blockSize_)
            flush();
    }
    void flush()
    {
        // An empty block would write a zero length and end the stream early. This happens in
        // finish when the data has exactly filled the last block.
        if (block_.empty())
            return;
        out_ += static_cast<char>(block_.size());
        out_ += block_;
        block_.clear();
    }
    size_t blockSize_;
    uint64_t bits_ = 0;
    int32_t count_ = 0;
    std::string block_;
    std::string out_;
};

} // namespace

// The fields up to the surface word add up to 52 bytes, the whole record of a view; other records
// are filled with zeros to 108. Field order and widths are the file layout, so a change here must
// keep these sums.
std::string StoreRecord(const RBM* bitmap, uint32_t pixelsOffset, bool more)
{
    std::string out;
    put_be32(out, pixelsOffset);
    put_be16(out, static_cast<uint16_t>(bitmap->width));
    put_be16(out, static_cast<uint16_t>(bitmap->height));
    put_be16(out, static_cast<uint16_t>(bitmap->depth));
    put_be16(out, static_cast<uint16_t>(bitmap->penCount));
    put_be16(out, static_cast<uint16_t>(bitmap->bytesPerPixel));
    out += '\0';
    out += '\0';
    put_be32(out, bitmap->flags & kStoredFlags);
    put_be16(out, static_cast<uint16_t>(bitmap->rowBytes));
    put_be16(out, static_cast<uint16_t>(bitmap->rowStep));
    put_be32(out, static_cast<uint32_t>(bitmap->planeSize));
    put_be32(out, static_cast<uint32_t>(bitmap->planeOffset));
    put_be32(out, 0); // blockSize
    put_be32(out, 0); // mask
    put_be32(out, more ? 1 : 0);
    put_be32(out, 0); // name
    put_be32(out, 0); // surface
    if (!RBM_IsView(bitmap))
        out.append(108 - 52, '\0');
    return out;
}

std::string StorePalette(const RBM* bitmap)
{
    std::string out;
    const uint32_t count = RBM_PaletteCount(bitmap->palette);
    put_be32(out, count << 16);
    for (uint32_t p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c)
            put_be32(out, RBM_PaletteEntry(bitmap->palette, p)[c]);
    // The words come first, 4 + 12 * count bytes, so 28 for two colours; the rest of the block is
    // zeros. RBM_PaletteBytes must not return less than that, or the subtraction would wrap.
    out.append(RBM_PaletteBytes(count) - out.size(), '\0');
    return out;
}

std::string StorePixels(const RBM* bitmap)
{
    return std::string(reinterpret_cast<const char*>(bitmap->pixels), RBM_PixelBytes(bitmap));
}

std::string WriteRawBitmap(const RBM* bitmap)
{
    std::string out;
    for (const RBM* b = bitmap; b; b = b->next) {
        // The palette, or the pixels without one, follow the record directly, so its size is also
        // their offset.
        const uint32_t recordBytes = RBM_IsView(b) ? 52 : 108;
        out += StoreRecord(b, recordBytes, b->next != nullptr);
        if (has_palette_block(b))
            out += StorePalette(b);
        out += StorePixels(b);
    }
    return out;
}

std::string PackCodes(const uint32_t* codes, const int32_t* widths, size_t count, size_t blockSize)
{
    CodeWriter writer(blockSize);
    for (size_t i = 0; i < count; ++i)
        writer.put(codes[i], widths[i]);
    return writer.finish();
}

std::string LzwEncode(const uint8_t* data, size_t size, const LzwOptions& options)
{
    constexpr uint32_t kClear = 256, kEnd = 257, kFirstFree = 258, kTable = 4096;
    CodeWriter writer(options.blockSize);
    std::unordered_map<uint32_t, uint32_t> table;
    uint32_t nextFree = kFirstFree;
    int32_t width = 9;
    // The decoder widens once its next free code reaches 2^width after an add; it adds one entry behind
    // the encoder, so the encoder widens after emitting a code while its next free code is at 2^width.
    auto emit = [&](uint32_t code) {
        writer.put(code, width);
        // With nextFree at 512 the current code still goes out in 9 bits and the next one in 10.
        // Growth stops at 12 bits, the width of the largest table code, 4095.
        if (nextFree >= (1u << width) && width < 12)
            ++width;
    };
    auto reset = [&]() {
        table.clear();
        nextFree = kFirstFree;
        width = 9;
    };
    if (options.initialClear)
        writer.put(kClear, width);
    // The loop below starts from a first byte, so empty input is handled apart and consists of the
    // end code after any clear code.
    if (size == 0) {
        writer.put(kEnd, width);
        return writer.finish();
    }
    uint32_t current = data[0];
    for (size_t i = 1; i < size; ++i) {
        // A string is known by its prefix code and its last byte. Codes stay below 4096, so the
        // key fits 20 bits and is unique: prefix 258 and byte 65 give 66113.
        const uint32_t key = current << 8 | data[i];
        auto found = table.find(key);
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        // The longest known string ends here. For the bytes 65 65 65, code 65 goes out and the
        // pair becomes 258; the other two bytes then match it and go out as 258.
        emit(current);
        if (nextFree < kTable) {
            table.emplace(key, nextFree++);
        } else if (options.clearWhenFull) {
            // The clear code is written before the reset because the decoder still reads at the
            // old width of 12 bits.
            writer.put(kClear, width);
            reset();
        }
        current = data[i];
    }
    // The last string goes through emit rather than put because it can still widen the end code
    // that follows.
    emit(current);
    writer.put(kEnd, width);
    return writer.finish();
}

std::string WritePack(const RBM* bitmap, const LzwOptions& options)
{
    std::string records;
    uint64_t decoded = 0;
    for (const RBM* b = bitmap; b; b = b->next) {
        const uint32_t recordBytes = RBM_IsView(b) ? 52 : 108;
        records += StoreRecord(b, recordBytes, b->next != nullptr);
        decoded += recordBytes + RBM_PixelBytes(b);
        if (has_palette_block(b)) {
            const std::string palette = StorePalette(b);
            records += palette;
            decoded += palette.size();
        }
        records += "42";
        const size_t bytes = static_cast<size_t>(b->rowBytes) * static_cast<size_t>(b->height);
        records += LzwEncode(b->pixels, bytes, options);
    }
    // The unpacked total is known only after the loop, so the header is built last and placed in
    // front of the records.
    std::string out = "PACK";
    put_be32(out, 0);
    put_be32(out, static_cast<uint32_t>(decoded));
    return out + records;
}

} // namespace images
