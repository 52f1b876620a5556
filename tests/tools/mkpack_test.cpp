/*
 * Packs short texts and checks the result at two levels: the gzip member with its header and
 * trailer, and the scrambled form built from it. zlib does the unpacking, so the packer is judged
 * by a separate reader. The file-level function returns a message that is empty on success, while
 * the in-memory ones return a bool.
 */
#include "tools/mkpack/mkpack.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "tests/support/temp_folder.h"

namespace {
// What gunzip makes of a gzip member.
std::string gunzip(const std::string& member)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer in place of its
    // own.
    inflateInit2(&stream, 15 + 16);
    // The output buffer is fixed at 1 MiB. Z_FINISH asks for everything in one call, so a longer
    // text would not reach Z_STREAM_END and would come back as "<bad>".
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
    stream.avail_in = static_cast<uInt>(member.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    int result = inflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : "<bad>";
}
} // namespace

TEST(Mkpack, WritesAGzipMemberLikeGzipN9)
{
    std::string member;
    ASSERT_TRUE(mkpack::gzip_member("hello hello hello\r\n", &member));
    // Ten header bytes and eight trailer bytes are the least a member can have; checking this
    // first keeps the substr calls below in range.
    ASSERT_GE(member.size(), 18u);
    // No flags and a zero time mean that equal input gives equal bytes. The 2 marks the strongest
    // compression and the 3 stands for Unix.
    const unsigned char header[] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 2, 3};
    EXPECT_EQ(member.substr(0, 10), std::string(reinterpret_cast<const char*>(header), 10));
    EXPECT_EQ(gunzip(member), "hello hello hello\r\n");
    // The member ends with the unpacked length, low byte first: 17 letters and blanks plus the
    // line end make 19.
    const unsigned char length[] = {19, 0, 0, 0};
    EXPECT_EQ(member.substr(member.size() - 4), std::string(reinterpret_cast<const char*>(length), 4));
}

TEST(Mkpack, ScramblesTheWholeMember)
{
    std::string member, packed;
    ASSERT_TRUE(mkpack::gzip_member("data", &member));
    ASSERT_TRUE(mkpack::pack("data", &packed));
    ASSERT_EQ(packed.size(), member.size());
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f ^ 0xc3);
    // Scrambling a second time undoes the first, so the result must be the plain member again.
    mkpack::scramble(&packed);
    EXPECT_EQ(packed, member);
}

TEST(Mkpack, WritesTheHeaderFieldsAskedFor)
{
    std::string member;
    ASSERT_TRUE(
        mkpack::gzip_member("data", &member, {"demo.txt", "a comment", std::string("AB\x02\x00xy", 6)}));
    // The three flag bits announce the extra field, the name and the comment. The extra field is
    // given with an explicit length because it contains a zero byte.
    EXPECT_EQ(static_cast<unsigned char>(member[3]), 0x04 | 0x08 | 0x10);
    EXPECT_EQ(gunzip(member), "data");
}

TEST(Mkpack, RefusesEmptyInput)
{
    TempFolder folder;
    std::string packed;
    EXPECT_FALSE(mkpack::pack("", &packed));
    folder.write("empty.txt", "");
    EXPECT_NE(mkpack::pack_file(folder.file("empty.txt"), folder.file("empty.pdb")), "");
    EXPECT_NE(mkpack::pack_file(folder.file("missing.txt"), folder.file("missing.pdb")), "");
    // A good file goes through the same call, which shows that the refusals above come from the
    // input.
    folder.write("demo.txt", "1;2;3;a;\n");
    EXPECT_EQ(mkpack::pack_file(folder.file("demo.txt"), folder.file("demo.pdb")), "");
    EXPECT_TRUE(folder.exists("demo.pdb"));
}
