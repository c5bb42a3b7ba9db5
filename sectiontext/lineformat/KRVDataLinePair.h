// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One line of the line format and its attribute line, as the line-format
// exporter assembles them, and its fixed 332-byte image.
//
// Line 1 is the text line (a code byte and at most 160 characters), line 2
// its attribute line (a lead, 64 plus the attribute line's code, and at most
// 160 attribute characters). Texts longer than 160 characters are cut.
//
// The image travels through the exporters' output as a string of exactly
// 332 bytes, written and read field by field:
//
//   OFFSET  SIZE  FIELD
//        0     4  reserved, zero
//        4     1  length of text 1 (0 to 160)
//        5     1  length of text 2 (0 to 160)
//        6     1  code of line 1
//        7   161  text 1, NUL-padded
//      168     1  lead of line 2
//      169   161  text 2, NUL-padded
//      330     2  padding, zero
//
// A string of any other size is not an image. Reading an image never trusts
// a length above 160.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvalin::text {

class KRVDataLinePair {
public:
    static constexpr std::size_t imageSize = 332;
    static constexpr std::size_t maxText = 160;

    KRVDataLinePair() = default;
    KRVDataLinePair(std::uint8_t code, std::string_view text, std::uint8_t lead, std::string_view attributes);

    std::uint8_t code() const { return code_; }
    const std::string& text() const { return text_; }
    std::uint8_t lead() const { return lead_; }
    const std::string& attributes() const { return attributes_; }
    void setLine(std::uint8_t code, std::string_view text);
    void setAttributeLine(std::uint8_t lead, std::string_view attributes);
    // Texts empty, code 0, lead "@".
    void clear();
    bool empty() const { return text_.empty() && attributes_.empty(); }

    // The 332-byte image.
    std::string image() const;
    static bool isImage(std::string_view bytes) { return bytes.size() == imageSize; }
    // The pair an image holds; nothing when the bytes are not an image.
    static std::optional<KRVDataLinePair> fromImage(std::string_view bytes);

    // Loads the pair from an image (cleared when the bytes are not one) and returns it.
    KRVDataLinePair& assignFrom(std::string_view image);
    // Appends the other pair's texts (each cut at 160 characters); the code
    // becomes the greater of the two, the lead the greater of the two leads,
    // where an other lead below 64 counts as 64 plus its value.
    void append(const KRVDataLinePair& other);
    // Loads from an image whose texts end at their first NUL and whose
    // line-2 byte is a code: the lead becomes that code plus 64.
    void loadFrom(std::string_view image);

    friend bool operator==(const KRVDataLinePair&, const KRVDataLinePair&) = default;

private:
    std::uint8_t code_ = 0;
    std::string text_;
    std::uint8_t lead_ = '@';
    std::string attributes_;
};

}  // namespace orvalin::text
