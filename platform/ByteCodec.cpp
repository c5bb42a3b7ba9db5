// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ByteCodec.h"

#include <cstring>

namespace orvalin::platform {

bool ByteReader::take(size_t n) {
    if (failed_)
        return false;
    if (n > bytes_.size() - pos_) {
        failed_ = true;
        failedAt_ = bytes_.size();
        return false;
    }
    return true;
}

uint8_t ByteReader::u8() {
    if (!take(1))
        return 0;
    return bytes_[pos_++];
}

uint16_t ByteReader::u16() {
    if (!take(2))
        return 0;
    uint16_t v = loadU16(bytes_.data() + pos_);
    pos_ += 2;
    return v;
}

uint32_t ByteReader::u32() {
    if (!take(4))
        return 0;
    uint32_t v = loadU32(bytes_.data() + pos_);
    pos_ += 4;
    return v;
}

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
    size_t k = text.size() < n ? text.size() : n;
    bytes(text.data(), k);
    buf_.insert(buf_.end(), n - k, fill);
}

uint16_t loadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t loadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void storeU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void storeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace orvalin::platform
