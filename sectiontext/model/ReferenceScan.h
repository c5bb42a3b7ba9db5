// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The references of one section's line-format text, found without building
// its records: the elements, counts, titles, occurrences and paragraph
// locations that the loader (DocExportMeta, layout 0) followed by the
// compile pass (CompileMetaDataReferences) give, for readers that want
// nothing else, such as the cross-reference reports, which read every
// section of a project.
//
// The text is read line by line by the loader's own rules (the scan is a
// loader whose record making keeps less). Of each record only what the
// compile pass looks at is kept while the record is being read: the text of
// a paragraph or note, the number of a title or paragraph, whether a PART
// heading has text. The pass's walk back from a paragraph to its title
// becomes a running outline: the current title and the paragraphs that
// enclose the current one (each of a lower level than the next), reset at
// every title and PART heading.
//
// Differences from the pass that callers see: occurrences are listed in
// their elements only (there are no records to list them in), and no maps
// are kept. One scan reads any number of texts in turn, keeping the room of
// its buffers and the designations it has taken apart.
//
// scanLines walks the same lines by the same rules without the loader's
// line objects (each line a view of the text, its display made only where
// a rule asks for it); scanForReport keeps of what it finds only what the
// reports print (ReportCitations), without element objects. A report reads
// every section this way: the loader's walk is kept for the other readers
// and as the measure the faster walks are tested against.

#include "sectiontext/model/DocExportMeta.h"
#include "sectiontext/model/ItemElement.h"
#include "sectiontext/model/ReferencePasses.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvalin::text {

class ReferenceScan : private DocExportMeta {
public:
    // What to collect: section-number references, standard designations or
    // both; without sectionOccurrences the section-number elements come
    // without their occurrences (their counts, titles and order stay).
    ReferenceScan(bool sections, bool standards, bool sectionOccurrences = true);

    // Reads text, appending what it cites to the lists as the pass would
    // fill them; with firstLineFlag its first line (the format line) is
    // skipped. 1, or 0 when the text has no line.
    int scan(std::string_view text, bool firstLineFlag, CListRefIDElement& referenceIds,
             CListStdNoElement& standards);
    // The same, the lines read as views of the text by the same rules (their
    // ends, the 160-byte cut, the attribute lines they skip) and taken apart
    // in place: no line object is filled for each line, nothing is copied but
    // the text of the paragraphs and notes that may cite what is collected
    // (a line that cannot is not looked at again). For readers of many
    // sections.
    int scanLines(std::string_view text, bool firstLineFlag, CListRefIDElement& referenceIds,
                  CListStdNoElement& standards);
    // scanLines keeping only what a report prints: into is emptied and
    // filled as the elements and their occurrences would be.
    int scanForReport(std::string_view text, bool firstLineFlag, ReportCitations& into);

private:
    void addRecord(int kind, int variant, bool withAttributes) override;
    void addParagraphRecord() override;
    void appendToRecord(int variant, bool withAttributes) override;

    // One line as scanLines reads it: its code byte, its text (trailing
    // white space cut) and the blanks its code puts before the text.
    struct ViewLine {
        std::uint8_t code = 0;
        std::string_view text;
        std::size_t indent = 0;
    };
    void beginScan(CListRefIDElement& referenceIds, CListStdNoElement& standards);
    int finishScan(int rc);
    // The loader's walk over the lines of scanLines.
    void splitLines(std::string_view text);
    // The current line; the final empty line once past it.
    const ViewLine& viewLine() const {
        return lines_[std::min(static_cast<std::size_t>(std::max<std::ptrdiff_t>(at_, 0)), lines_.size() - 1)];
    }
    int viewState() const;
    bool takeView();
    int walkLines(bool firstLineFlag);
    void walkBody();
    void walkTitleBlock();
    void walkParagraphBlock();
    void walkTextBlock();
    void viewRecord(int kind, int variant);
    void viewParagraphRecord();
    void viewAppend(int variant);
    // A line's piece of a record's text: indent blanks, then text (a view of
    // the text read, or of a line the loader made); no indent when no text.
    struct Piece {
        std::size_t indent = 0;
        std::string_view text;
        Piece() = default;
        Piece(std::string_view t) : text(t) {}
        Piece(std::size_t blanks, std::string_view t) : indent(t.empty() ? 0 : blanks), text(t) {}
    };
    Piece viewWholeDisplay(const ViewLine& line) const;
    Piece viewMargin(const ViewLine& line) const;

    // Ends the record being read (collecting its references) and begins one.
    void beginRecord(int kind, std::string_view number, Piece text);
    // Begins one from a margin text: its number before the first blank, its
    // text after the blanks that follow.
    void beginMarginRecord(int kind, Piece text);
    // The next line's piece of the record's text, after a line break.
    void appendPiece(Piece piece);
    // A piece of the record's text, the first or one after a line break.
    void keepPiece(Piece piece);
    void endRecord();
    void endTextRecord();
    // The location the compile pass records for the record being read, into path.
    void locate(std::string& path) const;

    CListRefIDElement noIds_;  // the collector's lists between scans
    CListStdNoElement noStandards_;
    ReferenceCollector collector_;
    ReportCitations* report_ = nullptr;  // where scanForReport collects
    bool sections_;
    bool standards_;

    int type_ = 0;
    bool keepsText_ = false;  // a PART heading, paragraph or note: its text is looked at when it ends
    // Reading lines in place, the pieces of the record's text stay views of
    // the text until the record ends, and are joined only when one of them
    // may cite what is collected (most paragraphs cite nothing); the
    // loader's lines are gone by then, and their text is joined at once.
    bool inPlace_ = false;
    std::vector<Piece> pieces_;
    bool sectionsMayCite_ = false;
    bool standardsMayCite_ = false;
    std::string text_;
    int partCount_ = 0;
    bool hasTitle_ = false;
    // The outline's numbers are views: of the text read in place, else of
    // the copies kept here (a deque keeps its strings in place as it grows).
    std::string_view title_;
    std::string ownTitle_;
    // The paragraphs that enclose the current one and the current one:
    // level and number, the levels rising.
    std::vector<std::pair<int, std::string_view>> enclosing_;  // the first depth_ of them
    std::deque<std::string> ownNumbers_;
    std::size_t depth_ = 0;
    std::string location_;  // the record's location, once asked for

    std::vector<ViewLine> lines_;  // the lines of scanLines and the final empty line
    // The indent each code byte gives a line, for the layout of indentLayout_.
    std::array<std::uint16_t, 256> indentOfCode_{};
    int indentLayout_ = -1;
    std::ptrdiff_t at_ = -1;       // the current line; past the final line when finished
    bool viewPending_ = false;
    std::ptrdiff_t viewMark_ = -1;
};

}  // namespace orvalin::text
