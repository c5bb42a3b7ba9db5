// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/UString.h"

namespace orvalin::sgml {

UString& UString::assign(const UString& other) {
    if (&other != this)
        chars_ = other.chars_;
    return *this;
}

void UString::store(platform::ByteWriter& out) const {
    out.i32(length());
    out.bytes(chars_.data(), chars_.size());
    out.u8(0);
}

bool UString::load(platform::ByteReader& in) {
    const std::int32_t n = in.i32();
    if (in.failed())
        return false;
    if (n <= 0) {
        chars_.clear();
        return true;
    }
    if (static_cast<std::size_t>(n) > in.remaining()) {
        in.skip(static_cast<std::size_t>(n));  // marks the reader failed where the bytes ran out
        return false;
    }
    const std::string bytes = in.fixed(static_cast<std::size_t>(n));
    // The characters end at the terminator; a stored string without one keeps all its bytes.
    const std::size_t end = bytes.find('\0');
    chars_.assign(bytes.data(), end == std::string::npos ? bytes.size() : end);
    return true;
}

}  // namespace orvalin::sgml
