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

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace orvalin::sgml {

// The characters of a counted string in 16 bytes: up to 14 of them in place
// (most text runs of a tree are short: a list item, a superscript, the blank
// between two elements), longer ones in an exact-size block from the node
// pools. Always followed by a NUL; may hold NULs of its own.
class CompactChars {
public:
    CompactChars() { setInline(0); }
    explicit CompactChars(std::string_view text) { fill(text); }
    CompactChars(const CompactChars& other) { fill(other.view()); }
    CompactChars(CompactChars&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.setInline(0);
    }
    CompactChars& operator=(const CompactChars& other) {
        if (&other != this)
            assign(other.view());
        return *this;
    }
    CompactChars& operator=(CompactChars&& other) noexcept {
        if (&other != this) {
            release();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.setInline(0);
        }
        return *this;
    }
    ~CompactChars() { release(); }

    // text may lie within the current characters.
    void assign(std::string_view text) {
        CompactChars taken(text);
        release();
        std::memcpy(bytes_, taken.bytes_, sizeof bytes_);
        taken.setInline(0);
    }
    const char* c_str() const { return isInline() ? bytes_ : heapChars(); }
    std::size_t size() const { return isInline() ? static_cast<unsigned char>(bytes_[kTag]) : heapSize(); }
    std::string_view view() const { return {c_str(), size()}; }

private:
    static constexpr std::size_t kTag = 15;         // the count in place, or kOnHeap
    static constexpr std::size_t kInlineMax = 14;  // and the NUL after them
    static constexpr unsigned char kOnHeap = 0xFF;

    bool isInline() const { return static_cast<unsigned char>(bytes_[kTag]) != kOnHeap; }
    char* heapChars() const {
        char* chars;
        std::memcpy(&chars, bytes_, sizeof chars);
        return chars;
    }
    std::size_t heapSize() const {
        std::uint32_t n;
        std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
        return n;
    }
    void setInline(std::size_t n) {
        bytes_[n] = '\0';
        bytes_[kTag] = static_cast<char>(n);
    }
    void fill(std::string_view text);
    void release() {
        if (!isInline())
            poolFree(heapChars(), heapSize() + 1);
    }

    alignas(char*) char bytes_[16];
};

class UString {
public:
    UString() = default;
    // A copy of text; null gives the empty string.
    explicit UString(const char* text) : chars_(text ? std::string_view(text) : std::string_view()) {}
    explicit UString(std::string_view text) : chars_(text) {}
    virtual ~UString() = default;
    UString(const UString&) = default;
    UString& operator=(const UString&) = default;

    // Takes the other's characters and length.
    UString& assign(const UString& other);

    virtual const char* getText() const { return chars_.c_str(); }
    virtual const char* getChars() const { return getText(); }
    // Equal lengths and characters.
    virtual bool isEqual(const UString& other) const { return text() == other.text(); }
    // Before the other by unsigned byte values.
    virtual bool isLess(const UString& other) const { return text().compare(other.text()) < 0; }

    // Characters plus the terminator.
    int length() const { return static_cast<int>(chars_.size()) + 1; }
    std::string_view text() const { return chars_.view(); }

    void store(platform::ByteWriter& out) const;
    // False, with the string left as it was, when the bytes end too soon.
    bool load(platform::ByteReader& in);

protected:
    // Takes text as the characters; text may lie within the current ones.
    void replaceText(std::string_view text) { chars_.assign(text); }

private:
    // Text runs of the element tree are made and dropped by the hundred
    // thousand: kept small, their longer characters from the node pools.
    CompactChars chars_;
};

}  // namespace orvalin::sgml
