// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/model/ReferenceScan.h"

#include "sectiontext/lineformat/FormatConstants.h"
#include "sectiontext/lineformat/bodylines.h"
#include "sectiontext/lineformat/bodyrecognisers.h"

#include <algorithm>

namespace orvalin::text {

namespace {

constexpr std::string_view lineBreakTag = "<br>";
constexpr int typeTitle = 21;
constexpr int typePart = 22;
constexpr int typeNote = 26;
constexpr int typePara = 28;

}  // namespace

ReferenceScan::ReferenceScan(bool sections, bool standards, bool sectionOccurrences)
    : DocExportMeta(0),
      collector_(noIds_, noStandards_, {.maps = false, .sectionOccurrences = sectionOccurrences}),
      sections_(sections),
      standards_(standards) {}

int ReferenceScan::scan(std::string_view text, bool firstLineFlag, CListRefIDElement& referenceIds,
                        CListStdNoElement& standards) {
    collector_.restart(referenceIds, standards);
    type_ = 0;
    keepsText_ = false;
    text_.clear();
    partCount_ = 0;
    hasTitle_ = false;
    title_.clear();
    enclosing_.clear();
    restart(text);
    const int rc = buildMetaList(firstLineFlag);
    endRecord();
    collector_.restart(noIds_, noStandards_);
    return rc;
}

// The same number and text as DocExportMeta::addRecord, taken only for the
// records whose number or text the compile pass looks at.
void ReferenceScan::addRecord(int kind, int variant, bool) {
    const int type = docMetaTypeOfBlockKind(kind);
    if (type != typeTitle && type != typePart && type != typeNote && type != typePara) {
        beginRecord(kind, {}, {});
        return;
    }
    const KRVLine& current = line();
    if (variant == DocMeta::marginPart) {
        const std::string_view text = marginText(current, layout());
        const std::size_t blank = text.find(' ');
        if (blank == std::string_view::npos) {
            beginRecord(kind, {}, cutBlanks(text));
            return;
        }
        std::size_t after = blank;
        while (after < text.size() && text[after] == ' ')
            ++after;
        beginRecord(kind, text.substr(0, blank), cutBlanks(text.substr(after)));
        return;
    }
    const std::string_view whole = variant == DocMeta::continuation || variant == DocMeta::afterIndent
                                       ? textAfterIndentText(current, layout()).text
                                       : wholeDisplayText(current);
    // A PART heading's number is its part digit, which the pass does not use.
    beginRecord(kind, {}, cutBlanks(whole));
}

// As DocExportMeta::addParagraphRecord.
void ReferenceScan::addParagraphRecord() {
    const KRVLine& current = line();
    const int level = paragraphLevelOf(current, layout());
    const LineText piece = textAfterIndentText(current, layout());
    std::string_view text = piece.text;
    int kind = -3;
    std::string_view number;
    ParagraphNumber split;
    if (!text.empty() && text[0] == '.') {
        split = splitParagraphNumber(current, layout(), piece);
        number = split.number;
        text = text.substr(std::min(split.removed, text.size()));
        kind = level >= 1 ? level : -3;
    } else if (level == -1 && isNoteWord(text, 1)) {
        kind = -1;
    }
    beginRecord(kind, number, cutBlanks(text));
}

// As DocExportMeta::appendToRecord, for the text only.
void ReferenceScan::appendToRecord(int variant, bool) {
    if (!keepsText_)
        return;
    const KRVLine& current = line();
    const std::string_view text = variant == DocMeta::wholeDisplay ? wholeDisplayText(current)
                                  : variant == DocMeta::marginPart ? marginText(current, layout())
                                                                   : textAfterIndentText(current, layout()).text;
    text_.append(lineBreakTag).append(cutBlanks(text));
}

void ReferenceScan::beginRecord(int kind, std::string_view number, std::string_view text) {
    endRecord();
    type_ = docMetaTypeOfBlockKind(kind);
    keepsText_ = type_ == typePart || type_ == typeNote || type_ == typePara;
    text_.assign(keepsText_ ? text : std::string_view());
    // The walk back from a paragraph ends at a title (the location's first
    // number), at a PART heading or a record of kind 0 (no title); on its
    // way it takes paragraphs of falling levels.
    if (type_ == typeTitle) {
        hasTitle_ = true;
        title_.assign(number);
        enclosing_.clear();
    } else if (type_ == typePart || kind == 0) {
        hasTitle_ = false;
        title_.clear();
        enclosing_.clear();
    } else if (type_ == typePara) {
        while (!enclosing_.empty() && enclosing_.back().first >= kind)
            enclosing_.pop_back();
        enclosing_.emplace_back(kind, std::string(number));
    }
}

void ReferenceScan::endRecord() {
    // The pass sees a record only when it has text to serve.
    if (!text_.empty()) {
        if (type_ == typePart) {
            ++partCount_;
        } else if (type_ == typeNote || type_ == typePara) {
            const bool inPart1 = partCount_ == 1;
            if (sections_)
                collector_.collectSections(text_, nullptr, inPart1, false);
            if (standards_) {
                // One location for all the designations of the record.
                bool located = false;
                collector_.collectStandards(text_, nullptr, inPart1, [&] {
                    if (!located) {
                        location_ = location();
                        located = true;
                    }
                    return location_;
                });
            }
        }
    }
    type_ = 0;
    keepsText_ = false;
    text_.clear();
}

std::string ReferenceScan::location() const {
    // The title's number, the enclosing paragraphs' numbers outermost first,
    // and ".0" for a note; a note before any paragraph and without a title
    // stands at the header.
    std::string path;
    if (hasTitle_) {
        path = title_;
        for (const auto& [level, number] : enclosing_)
            path += number;
        if (type_ == typeNote)
            path += ".0";
    } else if (type_ == typeNote && enclosing_.empty()) {
        path = "SPEC.NOTE.at.header";
    }
    if (path.size() > ReferenceCollector::maxLocation)
        path.resize(ReferenceCollector::maxLocation);
    return path;
}

}  // namespace orvalin::text
