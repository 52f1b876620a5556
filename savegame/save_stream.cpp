/*
 * Moves values between memory and the bytes of a save, most significant byte first. The reads
 * share the failed mark: once it is set, left() answers 0, so the size tests here refuse every
 * later read of a byte or more without asking for the mark.
 */
#include "savegame/save_stream.h"

#include <cstring>

void SaveWriter::put32(uint32_t value)
{
    const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    bytes_.insert(bytes_.end(), b, b + 4);
}

void SaveWriter::put16(uint16_t value)
{
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    bytes_.push_back(static_cast<uint8_t>(value));
}

void SaveWriter::putTag(const char* tag)
{
    putBytes(tag, 4);
}

void SaveWriter::putBytes(const void* data, size_t size)
{
    const auto* b = static_cast<const uint8_t*>(data);
    // An empty block may come with a null pointer, which is kept out of the pointer arithmetic.
    if (size)
        bytes_.insert(bytes_.end(), b, b + size);
}

uint16_t SaveReader::get16()
{
    if (left() < 2) {
        failed_ = true;
        return 0;
    }
    const uint8_t* b = data_.data() + position_;
    position_ += 2;
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint8_t SaveReader::get8()
{
    if (left() < 1) {
        failed_ = true;
        return 0;
    }
    return data_[position_++];
}

bool SaveReader::nextIs(const char* tag) const
{
    return left() >= 4 && std::memcmp(data_.data() + position_, tag, 4) == 0;
}

bool SaveReader::expectTag(const char* tag)
{
    if (!nextIs(tag)) {
        failed_ = true;
        return false;
    }
    position_ += 4;
    return true;
}

bool SaveReader::getBytes(void* out, size_t size)
{
    if (left() < size) {
        failed_ = true;
        return false;
    }
    if (size)
        std::memcpy(out, data_.data() + position_, size);
    position_ += size;
    return true;
}

bool SaveReader::skip(size_t size)
{
    if (left() < size) {
        failed_ = true;
        return false;
    }
    position_ += size;
    return true;
}

uint32_t SaveReader::getCount(uint32_t limit, size_t itemBytes)
{
    const uint32_t count = get32();
    // The bytes left are taken after the count itself: with 50 left and items of 24, a count of 2
    // passes and 3 fails, before the caller sizes anything by it.
    if (!ok() || count > limit || (itemBytes && count > left() / itemBytes)) {
        failed_ = true;
        return 0;
    }
    return count;
}

bool SaveReader::seek(size_t position)
{
    // A failed reader stays failed; seeking back does not revive it.
    if (failed_ || position > data_.size()) {
        failed_ = true;
        return false;
    }
    position_ = position;
    return true;
}
