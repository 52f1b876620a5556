/*
 * Appends numbers in either byte order, text and filler to one growing string; each appender
 * returns the object, so calls chain in file order.
 */
#pragma once
// Builds malformed and hand-made files byte by byte.

#include <cstdint>
#include <string>

class RawBytes {
public:
    RawBytes& u8(uint8_t v)
    {
        bytes_ += static_cast<char>(v);
        return *this;
    }
    RawBytes& be16(uint16_t v) { return u8(v >> 8).u8(v & 0xff); }
    // be32(0x01020304) splits into be16(0x0102) and be16(0x0304), so the bytes 01 02 03 04 follow.
    RawBytes& be32(uint32_t v) { return be16(v >> 16).be16(v & 0xffff); }
    RawBytes& le16(uint16_t v) { return u8(v & 0xff).u8(v >> 8); }
    RawBytes& le32(uint32_t v) { return le16(v & 0xffff).le16(v >> 16); }
    RawBytes& text(const std::string& s)
    {
        bytes_ += s;
        return *this;
    }
    RawBytes& fill(size_t count, uint8_t v)
    {
        bytes_.append(count, static_cast<char>(v));
        return *this;
    }
    const std::string& str() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    std::string bytes_;
};
