#pragma once
// The byte streams of a saved game. Every value is big-endian; a writer appends to a growing block
// that is written as a whole, a reader walks a loaded block and checks every read against the bytes
// left, so that a short or damaged file fails at the first read that passes its end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class SaveWriter {
public:
    void put32(uint32_t value);
    void putI32(int32_t value) { put32(static_cast<uint32_t>(value)); }
    void put16(uint16_t value);
    void putI16(int16_t value) { put16(static_cast<uint16_t>(value)); }
    void put8(uint8_t value) { bytes_.push_back(value); }
    // The four characters of a tag.
    void putTag(const char* tag);
    void putBytes(const void* data, size_t size);
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

class SaveReader {
public:
    explicit SaveReader(std::span<const uint8_t> data)
        : data_(data)
    {
    }
    // A read past the end answers 0 and marks the reader failed; every later read answers 0 too.
    uint32_t get32()
    {
        if (failed_ || data_.size() - position_ < 4) {
            failed_ = true;
            return 0;
        }
        const uint8_t* b = data_.data() + position_;
        position_ += 4;
        return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16
            | static_cast<uint32_t>(b[2]) << 8 | b[3];
    }
    int32_t getI32() { return static_cast<int32_t>(get32()); }
    uint16_t get16();
    int16_t getI16() { return static_cast<int16_t>(get16()); }
    uint8_t get8();
    // Reads four bytes and answers whether they are the tag; a mismatch marks the reader failed.
    bool expectTag(const char* tag);
    // The next four bytes are the tag; nothing is read.
    bool nextIs(const char* tag) const;
    bool getBytes(void* out, size_t size);
    bool skip(size_t size);
    // A count read from the file that must be at most `limit` and whose items of at least `itemBytes`
    // each must fit in the bytes left; a count that cannot marks the reader failed and answers 0.
    uint32_t getCount(uint32_t limit, size_t itemBytes);
    // Marks the reader failed: a value out of its range.
    void fail() { failed_ = true; }
    bool ok() const { return !failed_; }
    size_t left() const { return failed_ ? 0 : data_.size() - position_; }
    size_t position() const { return position_; }
    bool seek(size_t position);
    std::span<const uint8_t> rest() const
    {
        return failed_ ? std::span<const uint8_t>() : data_.subspan(position_);
    }

private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
    bool failed_ = false;
};
