// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/lineformat/KRVParser.h"

#include "sectiontext/lineformat/FormatConstants.h"

#include <algorithm>
#include <cstring>

namespace orvalin::text {

namespace {

// Bytes 64 to 127 begin an attribute line; code bytes are below 12 and bytes
// of 128 and above are text, so neither is taken for a lead.
bool isAttributeLead(unsigned char byte) {
    return byte >= 64 && byte < 128;
}

bool isTrailingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view cutTrailingSpace(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && isTrailingSpace(s[n - 1]))
        --n;
    return s.substr(0, n);
}

}  // namespace

KRVParser::KRVParser(int layout) : layout_(checkedTextLayout(layout)) {}

void KRVParser::setBuffer(std::string_view text) {
    // A null pointer is no text at all, whatever the length: the reader
    // serves nothing rather than an empty line.
    text_ = text.data() ? text : std::string_view();
    hasBuffer_ = text.data() != nullptr;
    cursor_ = 0;
    lineStart_ = 0;
}

void KRVParser::restart(std::string_view text) {
    pending_ = false;
    rewindMark_.reset();
    line_.setText(0, {}, 0);
    line_.clearAttributeLine();
    lineCount_ = 0;
    lineCountBeforeLine_ = 0;
    savedLineCount_ = 0;
    endState_ = reading;
    setBuffer(text);
}

void KRVParser::setLayout(int layout) {
    layout_ = checkedTextLayout(layout);
}

int KRVParser::firstColumn() const {
    return firstTabColumn(layout_);
}

// The line from `from` (just after its code byte or lead) runs to the next
// line feed, or to the end of the text when there is none; a carriage return
// before the line feed belongs to the line end. The search is bounded by the
// text's length only: NUL bytes are part of the line. Whatever the line's
// length, the next line begins after its real line end, so the bytes of an
// over-long line beyond the kept 160 are never read as lines of their own.
KRVParser::Extent KRVParser::measure(std::size_t from) const {
    const std::size_t size = text_.size();
    if (from >= size)
        return {0, size};
    std::size_t textEnd = size;
    std::size_t next = size;
    if (const void* found = std::memchr(text_.data() + from, '\n', size - from)) {
        const auto lineFeed = static_cast<std::size_t>(static_cast<const char*>(found) - text_.data());
        next = lineFeed + 1;
        textEnd = lineFeed;
        if (textEnd > from && text_[textEnd - 1] == '\r')
            --textEnd;
    }
    return {std::min(textEnd - from, maxLineText), next};
}

std::string_view KRVParser::lineText(std::size_t from, const Extent& extent) const {
    return cutTrailingSpace(text_.substr(std::min(from, text_.size()), extent.textLength));
}

int KRVParser::readLine() {
    if (!hasBuffer_)
        return 0;
    if (endState_ != reading) {
        endState_ = finished;
        return 0;
    }
    lineCountBeforeLine_ = lineCount_;
    if (cursor_ >= text_.size()) {
        // The final empty line: served once, not counted.
        endState_ = finalLineServed;
        cursor_ = lineStart_ = text_.size();
        line_.setText(0, {}, 0);
        line_.clearAttributeLine();
        return 1;
    }

    lineStart_ = cursor_;
    const auto code = static_cast<std::uint8_t>(text_[cursor_++]);
    const Extent textExtent = measure(cursor_);
    ++lineCount_;
    line_.setText(code, lineText(cursor_, textExtent), tabColumnForCode(layout_, code));
    cursor_ = textExtent.next;

    if (cursor_ >= text_.size() || !isAttributeLead(static_cast<unsigned char>(text_[cursor_]))) {
        line_.clearAttributeLine();
        return 1;
    }
    const auto lead = static_cast<std::uint8_t>(text_[cursor_++]);
    const Extent attributeExtent = measure(cursor_);
    ++lineCount_;
    line_.setAttributeLine(lead, lineText(cursor_, attributeExtent), tabColumnForLead(layout_, lead));
    cursor_ = attributeExtent.next;
    return 1;
}

bool KRVParser::takeNextLine() {
    if (pending_) {
        pending_ = false;
        return true;
    }
    return readLine() == 1;
}

void KRVParser::pushBack() {
    pending_ = true;
    line_.used = false;
    line_.attributesUsed = false;
}

void KRVParser::saveRewindMark() {
    rewindMark_ = lineStart_;
    savedLineCount_ = lineCountBeforeLine_;
}

bool KRVParser::rewindToMark() {
    if (!rewindMark_)
        return false;
    cursor_ = std::min(*rewindMark_, text_.size());
    lineCount_ = savedLineCount_;
    endState_ = reading;
    pending_ = false;
    rewindMark_.reset();
    return true;
}

}  // namespace orvalin::text
