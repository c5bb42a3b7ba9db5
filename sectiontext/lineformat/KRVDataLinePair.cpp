// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/lineformat/KRVDataLinePair.h"

#include "platform/ByteCodec.h"

#include <algorithm>
#include <cstring>

namespace orvalin::text {

namespace {

// Holds one text line and its attribute line, and converts the pair to and from a fixed-size byte
// image. The constructor and setters pass text through cut(), and the loading and appending code
// applies the same limit, so each length fits the image's single length byte. image() and
// fromImage() go field by field in the same order, while loadFrom() reads by absolute offset and
// ignores the length bytes.
constexpr std::size_t reservedSize = 4;
constexpr std::size_t textField = KRVDataLinePair::maxText + 1;
constexpr std::size_t paddingSize = 2;
static_assert(reservedSize + 1 + 1 + 1 + textField + 1 + textField + paddingSize == KRVDataLinePair::imageSize);

constexpr std::size_t offsetCode1 = 6;
constexpr std::size_t offsetText1 = 7;
constexpr std::size_t offsetLead2 = offsetText1 + textField;
constexpr std::size_t offsetText2 = offsetLead2 + 1;

std::string_view cut(std::string_view text) {
    return text.substr(0, std::min(text.size(), KRVDataLinePair::maxText));
}

// A text field up to its first NUL, at most 160 characters.
std::string_view untilNul(std::string_view field) {
    // Cutting first keeps the search inside the first 160 bytes, so a field with no NUL there
    // still gives at most 160 characters.
    field = cut(field);
    const std::size_t nul = field.find('\0');
    return nul == std::string_view::npos ? field : field.substr(0, nul);
}

}  // namespace

KRVDataLinePair::KRVDataLinePair(std::uint8_t code, std::string_view text, std::uint8_t lead,
                                 std::string_view attributes)
    : code_(code), text_(cut(text)), lead_(lead), attributes_(cut(attributes)) {}

void KRVDataLinePair::setLine(std::uint8_t code, std::string_view text) {
    code_ = code;
    text_.assign(cut(text));
}

void KRVDataLinePair::setAttributeLine(std::uint8_t lead, std::string_view attributes) {
    lead_ = lead;
    attributes_.assign(cut(attributes));
}

void KRVDataLinePair::clear() {
    *this = KRVDataLinePair();
}

std::string KRVDataLinePair::image() const {
    platform::ByteWriter out(imageSize);
    out.zeros(reservedSize);
    // The lengths go before both texts, so fromImage() must read both before either text.
    out.u8(static_cast<std::uint8_t>(text_.size()));
    out.u8(static_cast<std::uint8_t>(attributes_.size()));
    out.u8(code_);
    out.fixed(text_, textField);
    out.u8(lead_);
    out.fixed(attributes_, textField);
    out.zeros(paddingSize);
    const std::vector<std::uint8_t>& bytes = out.data();
    return std::string(bytes.begin(), bytes.end());
}

std::optional<KRVDataLinePair> KRVDataLinePair::fromImage(std::string_view bytes) {
    if (!isImage(bytes))
        return std::nullopt;
    platform::ByteReader in(bytes.data(), bytes.size());
    in.skip(reservedSize);
    // A stored length of 200 is taken as 160, which keeps the text limit even for a damaged image.
    const std::size_t length1 = std::min<std::size_t>(in.u8(), maxText);
    const std::size_t length2 = std::min<std::size_t>(in.u8(), maxText);
    KRVDataLinePair pair;
    pair.code_ = in.u8();
    pair.text_ = in.fixed(textField).substr(0, length1);
    pair.lead_ = in.u8();
    pair.attributes_ = in.fixed(textField).substr(0, length2);
    return pair;
}

KRVDataLinePair& KRVDataLinePair::assignFrom(std::string_view image) {
    if (std::optional<KRVDataLinePair> pair = fromImage(image))
        *this = std::move(*pair);
    else
        clear();
    return *this;
}

void KRVDataLinePair::append(const KRVDataLinePair& other) {
    text_.append(other.text_);
    // The minimum means resize() only shortens: 100 and 100 characters become 160, while 20 and 30
    // stay 50 without padding.
    text_.resize(std::min(text_.size(), maxText));
    attributes_.append(other.attributes_);
    attributes_.resize(std::min(attributes_.size(), maxText));
    code_ = std::max(code_, other.code_);
    // Only the other lead is raised: 3 counts as 67 and beats a current 64. The result is
    // therefore at least 64, even if this pair's lead was lower.
    const auto otherLead = static_cast<std::uint8_t>(other.lead_ < 64 ? 64 + other.lead_ : other.lead_);
    lead_ = std::max(lead_, otherLead);
}

void KRVDataLinePair::loadFrom(std::string_view image) {
    // Clearing before the size check leaves an empty pair when the bytes are not an image.
    clear();
    if (!isImage(image))
        return;
    code_ = static_cast<std::uint8_t>(image[offsetCode1]);
    text_.assign(untilNul(image.substr(offsetText1, textField)));
    // The sum is narrowed to one byte, so code 3 gives 67, but 200 wraps to 8.
    lead_ = static_cast<std::uint8_t>(static_cast<std::uint8_t>(image[offsetLead2]) + 64);
    attributes_.assign(untilNul(image.substr(offsetText2, textField)));
}

}  // namespace orvalin::text
