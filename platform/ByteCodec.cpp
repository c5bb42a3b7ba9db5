// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ByteCodec.h"

#include <cstring>

namespace orvalin::platform {

// Reads and writes the wider and variable-length fields of a record. Except for seek, which checks
// its own target, the readers ask take whether the bytes are there and then move pos_; after one
// failure take refuses everything. Writers append to buf_, numbers low byte first.
uint64_t ByteReader::u64() {
    uint64_t lo = u32();
    uint64_t hi = u32();
    return lo | (hi << 32);
}

void ByteReader::bytes(void* out, size_t n) {
    if (!take(n)) {
        std::memset(out, 0, n);
        return;
    }
    // An empty span or out may be null when n is 0, and memcpy does not accept null pointers even
    // then.
    if (n)
        std::memcpy(out, bytes_.data() + pos_, n);
    pos_ += n;
}

std::string ByteReader::fixed(size_t n) {
    if (!take(n))
        return std::string();
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
}

void ByteReader::skip(size_t n) {
    if (take(n))
        pos_ += n;
}

void ByteReader::seek(size_t offset) {
    if (failed_)
        return;
    // The end itself is a valid position: in a 10-byte span seek(10) succeeds and seek(11) fails.
    if (offset > bytes_.size()) {
        failed_ = true;
        failedAt_ = bytes_.size();
        return;
    }
    pos_ = offset;
}

void ByteWriter::u16(uint16_t v) {
    buf_.push_back(static_cast<uint8_t>(v));
    buf_.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::u32(uint32_t v) {
    // 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        buf_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::u64(uint64_t v) {
    u32(static_cast<uint32_t>(v));
    u32(static_cast<uint32_t>(v >> 32));
}

void ByteWriter::bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    buf_.insert(buf_.end(), p, p + n);
}

void ByteWriter::fixed(std::string_view text, size_t n, uint8_t fill) {
    // With n = 8, "ABC" is followed by five fill bytes, while a ten-byte text is cut to eight and
    // gets none.
    size_t k = text.size() < n ? text.size() : n;
    bytes(text.data(), k);
    buf_.insert(buf_.end(), n - k, fill);
}

}  // namespace orvalin::platform
