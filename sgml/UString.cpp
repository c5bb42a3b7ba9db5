// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/UString.h"

#include <stdexcept>

namespace orvalin::sgml {

// Fills the 16-byte character storage behind counted strings and moves those strings to and from
// their stored form. Short text stays in the object and longer text goes to a pool block. Storing
// writes the length with its terminator first, and loading checks that length before it replaces
// anything.
void CompactChars::fill(std::string_view text) {
    const std::size_t n = text.size();
    // The old content is not released here, so bytes_ must own no block on entry.
    if (n <= kInlineMax) {
        if (n)
            std::memcpy(bytes_, text.data(), n);
        setInline(n);
        return;
    }
    if (n >= UINT32_MAX)
        throw std::length_error("text run too long");
    auto* chars = static_cast<char*>(poolAllocate(n + 1));
    std::memcpy(chars, text.data(), n);
    chars[n] = '\0';
    // The block size is kept because release hands size + 1 back to the pool.
    const auto size = static_cast<std::uint32_t>(n);
    std::memcpy(bytes_, &chars, sizeof chars);
    std::memcpy(bytes_ + sizeof chars, &size, sizeof size);
    bytes_[kTag] = static_cast<char>(kOnHeap);
}

UString& UString::assign(const UString& other) {
    if (&other != this)
        chars_ = other.chars_;
    return *this;
}

void UString::store(platform::ByteWriter& out) const {
    out.i32(length());
    out.bytes(chars_.c_str(), chars_.size());
    out.u8(0);
}

bool UString::load(platform::ByteReader& in) {
    const std::int32_t n = in.i32();
    if (in.failed())
        return false;
    if (n <= 0) {
        chars_.assign({});
        return true;
    }
    if (static_cast<std::size_t>(n) > in.remaining()) {
        in.skip(static_cast<std::size_t>(n));  // marks the reader failed where the bytes ran out
        return false;
    }
    const std::string bytes = in.fixed(static_cast<std::size_t>(n));
    // The characters end at the terminator; a stored string without one keeps all its bytes.
    const std::size_t end = bytes.find('\0');
    chars_.assign(std::string_view(bytes.data(), end == std::string::npos ? bytes.size() : end));
    return true;
}

}  // namespace orvalin::sgml
