/*
 * Compresses data into a single gzip member with zlib and scrambles the result in place. pack_file
 * reads the input, pack calls gzip_member and then scramble, and pack_file writes the bytes out.
 * The order matters: scrambling comes last, over the gzip header and trailer as well. The output
 * file is opened only after packing has succeeded, so a failure before that leaves it alone.
 */
#include "tools/mkpack/mkpack.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "system/scramble.h"

namespace mkpack {
namespace {
constexpr int kGzipWindowBits = 15 + 16; // a 32 KiB window with the gzip wrapper
constexpr int kMemoryLevel = 8;
constexpr size_t kMaxExtra = 0xffff;

// Appends to the string without clearing it, so the caller passes an empty one.
bool read_file(const std::string& path, std::string* bytes)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes->append(chunk, got);
    bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}
} // namespace

bool gzip_member(const std::string& data, std::string* member, const HeaderFields& fields)
{
    // The gzip header stores the extra field's length in 16 bits.
    if (fields.extra.size() > kMaxExtra)
        return false;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit2(
            &stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY)
        != Z_OK)
        return false;
    // gz_header wants writable pointers, hence the copies. zlib keeps the pointers and reads them
    // during deflate, so the copies and the header must live until then.
    std::vector<Bytef> extra(fields.extra.begin(), fields.extra.end());
    std::string name = fields.name;
    std::string comment = fields.comment;
    gz_header header;
    std::memset(&header, 0, sizeof header);
    header.os = 3; // Unix, as gzip writes it
    header.extra = fields.extra.empty() ? Z_NULL : extra.data();
    header.extra_len = static_cast<uInt>(extra.size());
    header.name = fields.name.empty() ? Z_NULL : reinterpret_cast<Bytef*>(name.data());
    header.comment = fields.comment.empty() ? Z_NULL : reinterpret_cast<Bytef*>(comment.data());
    // With no field set, deflateSetHeader is skipped and zlib writes its own default header; the
    // values above, os included, then have no effect.
    bool withFields = !fields.extra.empty() || !fields.name.empty() || !fields.comment.empty();
    if (withFields && deflateSetHeader(&stream, &header) != Z_OK) {
        deflateEnd(&stream);
        return false;
    }
    // The buffer must hold the whole member because deflate is called just once. The spare 64
    // bytes leave room for field terminators and lengths; the string is cut to total_out
    // afterwards.
    member->resize(
        deflateBound(&stream, data.size()) + fields.extra.size() + name.size() + comment.size() + 64);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(member->data());
    stream.avail_out = static_cast<uInt>(member->size());
    int result = deflate(&stream, Z_FINISH);
    member->resize(stream.total_out);
    deflateEnd(&stream);
    // Only Z_STREAM_END means that all input was taken and the trailer written; Z_OK would mean
    // the output ran out of room.
    return result == Z_STREAM_END;
}

void scramble(std::string* bytes)
{
    SYS_ScrambleBytes(bytes->data(), bytes->size(), kPackedScrambleKey);
}

bool pack(const std::string& data, std::string* packed, const HeaderFields& fields)
{
    if (data.empty() || !gzip_member(data, packed, fields))
        return false;
    scramble(packed);
    return true;
}

std::string pack_file(const std::string& inputPath, const std::string& outputPath)
{
    std::string data;
    if (!read_file(inputPath, &data))
        return "cannot read " + inputPath;
    // pack would refuse empty data too, but the caller would then report a zlib failure.
    if (data.empty())
        return "nothing to pack in " + inputPath + " (an empty packed file does not load)";
    std::string packed;
    if (!pack(data, &packed))
        return "zlib failed on " + inputPath;
    std::FILE* out = std::fopen(outputPath.c_str(), "wb");
    if (!out)
        return "cannot write " + outputPath;
    bool ok = std::fwrite(packed.data(), 1, packed.size(), out) == packed.size();
    if (std::fclose(out) != 0 || !ok)
        return "cannot write " + outputPath;
    return {};
}

} // namespace mkpack
