// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A counted string of the element tree: its characters and a length that
// counts the terminator too (an empty string has length 1). The characters
// are OEM bytes; getText() sees them up to the first NUL.
//
// Stored form: the length as a little-endian 32-bit int, then that many
// bytes (the characters and the terminator); only the int when the length
// is 0 or below.

#include "platform/ByteCodec.h"
#include "sgml/NodePool.h"

#include <string>
#include <string_view>

namespace orvalin::sgml {

class UString {
public:
    UString() = default;
    // A copy of text; null gives the empty string.
    explicit UString(const char* text) : chars_(text ? text : "") {}
    explicit UString(std::string_view text) : chars_(text) {}
    virtual ~UString() = default;
    UString(const UString&) = default;
    UString& operator=(const UString&) = default;

    // Takes the other's characters and length.
    UString& assign(const UString& other);

    virtual const char* getText() const { return chars_.c_str(); }
    virtual const char* getChars() const { return getText(); }
    // Equal lengths and characters.
    virtual bool isEqual(const UString& other) const { return chars_ == other.chars_; }
    // Before the other by unsigned byte values.
    virtual bool isLess(const UString& other) const { return chars_.compare(other.chars_) < 0; }

    // Characters plus the terminator.
    int length() const { return static_cast<int>(chars_.size()) + 1; }
    std::string_view text() const { return chars_; }

    void store(platform::ByteWriter& out) const;
    // False, with the string left as it was, when the bytes end too soon.
    bool load(platform::ByteReader& in);

protected:
    // Takes text as the characters; text may lie within the current ones.
    void replaceText(std::string_view text) { chars_.assign(text.data(), text.size()); }

private:
    // Text runs of the element tree are made and dropped by the hundred
    // thousand: characters past the inline buffer come from the node pools.
    PooledString chars_;
};

}  // namespace orvalin::sgml
