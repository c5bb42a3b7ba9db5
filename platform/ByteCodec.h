// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Little-endian field readers and writers for the stored records.
//
// Every stored record is decoded field by field from a byte span by a
// ByteReader and encoded into a growing buffer by a ByteWriter: there are no
// struct overlays, so the layout on disk does not depend on the compiler.
// A ByteReader never reads past its span: a read, skip or seek beyond the
// end sets the failed flag, returns zeros, leaves offset() where the failed
// field began and makes failedAt() the first byte that was missing, so the
// caller can report where the record was damaged. Once failed it stays failed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::platform {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    ByteReader(const void* data, size_t size)
        : bytes_(static_cast<const uint8_t*>(data), size) {}

    uint8_t u8() { return take(1) ? bytes_[pos_++] : 0; }
    uint16_t u16();
    uint32_t u32();
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64();
    // Copies n bytes into out (zero-filled when the span is short).
    void bytes(void* out, size_t n);
    // n bytes as they are, embedded NULs included.
    std::string fixed(size_t n);
    void skip(size_t n);
    void seek(size_t offset);

    size_t offset() const { return pos_; }
    size_t remaining() const { return failed_ ? 0 : bytes_.size() - pos_; }
    bool failed() const { return failed_; }
    // Offset of the first byte that could not be read, or offset() when none failed.
    size_t failedAt() const { return failed_ ? failedAt_ : pos_; }

private:
    bool take(size_t n) {
        if (failed_)
            return false;
        if (n > bytes_.size() - pos_) {
            failed_ = true;
            failedAt_ = bytes_.size();
            return false;
        }
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    size_t failedAt_ = 0;
    bool failed_ = false;
};

class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(size_t reserve) { buf_.reserve(reserve); }

    void u8(uint8_t v) { buf_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u64(uint64_t v);
    void bytes(const void* data, size_t n);
    // Writes exactly n bytes: the text cut to n, or padded with fill.
    void fixed(std::string_view text, size_t n, uint8_t fill = 0);
    void zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }

    size_t size() const { return buf_.size(); }
    const std::vector<uint8_t>& data() const { return buf_; }
    std::vector<uint8_t> take() { return std::move(buf_); }

private:
    std::vector<uint8_t> buf_;
};

// Single-field helpers for code that patches a field inside a record.
// Inline: every field of every record read goes through them.
inline uint16_t loadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t loadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void storeU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void storeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint16_t ByteReader::u16() {
    if (!take(2))
        return 0;
    const uint16_t v = loadU16(bytes_.data() + pos_);
    pos_ += 2;
    return v;
}

inline uint32_t ByteReader::u32() {
    if (!take(4))
        return 0;
    const uint32_t v = loadU32(bytes_.data() + pos_);
    pos_ += 4;
    return v;
}

}  // namespace orvalin::platform
