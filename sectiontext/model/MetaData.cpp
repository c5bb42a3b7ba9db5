// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/model/MetaData.h"

#include "sectiontext/lineformat/texthelpers.h"

#include <algorithm>
#include <array>

namespace orvalin::text {

namespace {

// Holds a record list that is owned or borrowed, copies a record's cursors when that record is
// made current, and then cuts its text and attribute text at "<br>" into two line buffers, one
// pair for each call of nextLine. The editing operations change these buffers and not the record,
// so the next served line overwrites the edits. A record has to be set before lines are served,
// and freeing, replacing or handing over the list drops the current record too.
constexpr std::string_view lineBreakTag = "<br>";

// Serves the segment of `text` from `cursor` up to the next "<br>", whole:
// the anchors the hyperlink pass puts into a line make it far longer than
// any line typed, and a cut would lose the rest of the line and break an
// anchor apart.
void serveSegment(const std::string& text, std::size_t& cursor, std::string& out) {
    out.clear();
    if (cursor >= text.size()) {
        cursor = text.size();
        return;
    }
    const std::size_t end = text.find(lineBreakTag, cursor);
    const std::size_t stop = end == std::string::npos ? text.size() : end;
    out.assign(text, cursor, stop - cursor);
    // The cursor skips the tag, so a text that ends in "<br>" gives no empty last line: after "a"
    // in "a<br>" the cursor is 5, the text's end, and nothing more is served.
    cursor = end == std::string::npos ? text.size() : end + lineBreakTag.size();
}


bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

MetaData::~MetaData() {
    freeList();
    standardsSummary_.removeAll();
    referenceIds_.removeAll();
}

void MetaData::freeList() {
    // The two flags are read at this moment, so they have to be right before the list is freed. A
    // borrowed list leaves owned_ empty and is simply forgotten.
    if (owned_)
        deleteMetaList(std::move(owned_), ownsSectionRefItems, ownsStandardRefItems);
    list_ = nullptr;
    borrowed_ = false;
    current_ = nullptr;
}

void MetaData::createMetaList(int layout) {
    freeList();
    owned_ = std::make_unique<MyMetaList>(layout);
    list_ = owned_.get();
}

void MetaData::borrowList(MyMetaList* list) {
    freeList();
    list_ = list;
    borrowed_ = list != nullptr;
}

std::unique_ptr<MyMetaList> MetaData::takeList() {
    std::unique_ptr<MyMetaList> list = std::move(owned_);
    list_ = nullptr;
    current_ = nullptr;
    return list;
}

void MetaData::setCurrent(DocMeta* record) {
    current_ = record;
    // These are copies: nextLine moves them and not the record's own cursors, so setting the same
    // record again starts where the record says.
    textCursor_ = record ? record->textCursor : 0;
    attributeCursor_ = record ? record->attributeCursor : 0;
}

int MetaData::nextLine() {
    if (!current_ || textCursor_ >= current_->text.size())
        return 0;
    serveSegment(current_->text, textCursor_, lineText_);
    // Attributes may have fewer lines than the text; the served attribute line is then empty, not
    // left over from the line before.
    serveSegment(current_->attributeText, attributeCursor_, attributeLine_);
    return 1;
}

void MetaData::upperCaseLine(std::size_t from, std::size_t to) {
    from = std::max<std::size_t>(from, 1);
    to = std::min(to, lineText_.size());
    for (std::size_t i = from; i <= to; ++i) {
        char& c = lineText_[i - 1];
        c = static_cast<char>(oemUpperCase(static_cast<unsigned char>(c)));
    }
}

SectionNumberReplacement MetaData::replaceSectionNumber(std::string_view number, std::size_t from, std::size_t limit) {
    SectionNumberReplacement result;
    std::string& line = lineText_;
    const std::size_t searchEnd = std::min(std::max(limit, line.size()), maxEditColumn);
    // Blank padding up to the limit could not hold the word, so the search
    // runs over the line's own characters up to the limit.
    std::string upper = line.substr(0, searchEnd);
    for (char& c : upper)
        c = static_cast<char>(oemUpperCase(static_cast<unsigned char>(c)));

    constexpr std::string_view word = "SECTION";
    const std::size_t at = upper.find(word, std::max<std::size_t>(from, 1) - 1);
    if (at == std::string::npos) {
        result.status = SectionNumberReplacement::noSectionWord;
        return result;
    }
    // The number starts after the word, the character after it and any blanks.
    std::size_t numberStart = std::min(at + word.size() + 1, line.size());
    while (numberStart < line.size() && line[numberStart] == ' ')
        ++numberStart;
    const std::size_t numberEnd = numberStart + 5;
    // A sixth digit refuses the number, so "010001" is not read as "01000". The length test comes
    // first and keeps the loop below inside the line.
    bool fiveDigits = numberEnd <= line.size() && (numberEnd == line.size() || !isDigit(line[numberEnd]));
    for (std::size_t i = numberStart; fiveDigits && i < numberEnd; ++i)
        fiveDigits = isDigit(line[i]);
    if (!fiveDigits) {
        result.status = SectionNumberReplacement::notFiveDigits;
        return result;
    }

    // Blanks before the number, keeping one.
    const std::size_t wordEnd = at + word.size();
    std::size_t blanksBefore = 0;
    while (blanksBefore < numberStart - wordEnd && line[numberStart - 1 - blanksBefore] == ' ')
        ++blanksBefore;
    const auto extra = static_cast<std::ptrdiff_t>(number.size()) - 5;
    std::ptrdiff_t needed = std::max<std::ptrdiff_t>(extra, 0);
    // One blank stays in front. For "SECTION  01000   PART" and the eight characters "01 10 00", 3
    // more columns are needed: 1 comes from the two blanks before, 2 from the three after, and
    // "SECTION 01 10 00 PART" keeps PART in its column.
    const auto takeBefore = std::min<std::ptrdiff_t>(needed, std::max<std::ptrdiff_t>(blanksBefore, 1) - 1);
    needed -= takeBefore;

    // Blanks after the number, keeping one before further text.
    const std::string_view rest = std::string_view(line).substr(numberEnd);
    std::size_t blanksAfter = 0;
    while (blanksAfter < rest.size() && rest[blanksAfter] == ' ')
        ++blanksAfter;
    const std::string_view restText = rest.substr(blanksAfter);
    // Trailing blanks hold no text in place, so they count as free columns and are dropped.
    std::ptrdiff_t gapAfter = restText.empty() ? 0 : static_cast<std::ptrdiff_t>(blanksAfter);
    if (!restText.empty()) {
        const auto takeAfter = std::min<std::ptrdiff_t>(needed, std::max<std::ptrdiff_t>(gapAfter, 1) - 1);
        needed -= takeAfter;
        gapAfter -= takeAfter;
        if (extra < 0)
            gapAfter -= extra;  // a shorter number leaves the text after it in place
    }
    const std::size_t head = numberStart - static_cast<std::size_t>(takeBefore);
    const std::size_t newLength = head + number.size() + static_cast<std::size_t>(gapAfter) + restText.size();
    const std::size_t bound = std::min(std::max(limit, line.size()), maxEditColumn);
    // When blanks covered the whole growth, the line has not become longer and is not refused.
    // Otherwise "SECTION 01000" with limit 13 and an eight-character number needs 16 columns and
    // reports a shortfall of 3.
    if (needed > 0 && newLength > bound) {
        result.status = SectionNumberReplacement::noRoom;
        result.shortfall = newLength - bound;
        return result;
    }
    std::string replacedLine = line.substr(0, head);
    replacedLine.append(number);
    replacedLine.append(static_cast<std::size_t>(gapAfter), ' ');
    replacedLine.append(restText);
    line = std::move(replacedLine);
    result.status = SectionNumberReplacement::replaced;
    return result;
}

bool MetaData::fitIntoColumns(std::string_view text, int lineNumber, std::size_t from, std::size_t to) {
    if (from < 1 || to < from || to > maxEditColumn)
        return false;
    // The line must reach column `to` before the fill and the replacement, which both address
    // columns that a short line lacks. Blanking the field first means that a shorter text leaves
    // nothing of the old one behind it.
    if (lineText_.size() < to)
        lineText_.resize(to, ' ');
    std::fill(lineText_.begin() + static_cast<std::ptrdiff_t>(from - 1), lineText_.begin() + static_cast<std::ptrdiff_t>(to), ' ');
    std::string field;
    const std::size_t width = to - from + 1;
    fitTextToWidth(field, width, text, lineNumber);
    lineText_.replace(from - 1, std::min(field.size(), width), field, 0, std::min(field.size(), width));
    const std::size_t last = lineText_.find_last_not_of(' ');
    lineText_.resize(last == std::string::npos ? 0 : last + 1);
    return true;
}

}  // namespace orvalin::text
