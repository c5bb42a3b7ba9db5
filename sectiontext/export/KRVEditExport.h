// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a section's record list back as line-format text: one output line
// per text line (its code byte and text), each followed by its attribute
// line when it has marks. Upper-casing of titles, renumbering and the
// import of word-processor documents end with it.
//
// On the way out it can edit the running header (replace the section
// number after the word "SECTION", upper-case or replace the section title
// in a rectangle of header lines and columns) and upper-case the lines of
// title records. It rebuilds the side-by-side lines of the two-column
// layout: a title in the left columns shares its lines with the first
// paragraph in the right columns.
//
// What the export writes reads back as the same records: bold and
// underline are carried by the attribute lines alone (no tag is ever
// written into the text, since the line-format reader takes tags as
// characters), every attribute mark stays under the character it marked,
// and a title keeps its article number.
//
// Lines are written in the list's own text layout: its tab columns place
// a paragraph beside its title and give text lines their codes, so a
// section of any layout reads back as it was.
//
// Built over a borrowed list, run once through exportMetaData(false, true);
// the lines are in output().

#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sectiontext/export/AttributeStack.h"
#include "sectiontext/export/DocExportMetaEmission.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orvalin::text {

// One rectangle of the running header; lines are counted as the export
// reads the header, attribute lines included.
struct HdrEditRange {
    int item = 0;
    int firstColumn = 0;
    int firstLine = 0;
    int lastColumn = 0;
    int lastLine = 0;
    bool enabled = false;
    std::optional<std::string> text;

    bool covers(int line) const { return line >= firstLine && line <= lastLine; }
};

void clearHdrEditRange(HdrEditRange& range);

class KRVEditExport : public DocExportMetaEmission, public ANSI_OEM_Cnvrt {
public:
    explicit KRVEditExport(MyMetaList& list);

    // Runs the export: exportToList(false, true).
    int run();

    int nextLine() override;

    void emitLinePair(std::string& text, std::string& attributes, KRVDataLinePair* pair) override;
    bool appendLine(const std::string& text) override;
    bool headerLine(std::string& out, std::string text, std::string attributes, bool hasAttributes) override;
    std::string endHeader() override { return {}; }
    void tableCell(int which) override { tableState = which; }
    void startParagraph(int kind, bool exact) override;
    std::string characterText(unsigned char ch) override { return std::string(1, static_cast<char>(ch)); }
    int attributeChange(std::string& target, int state, int bits, bool flush) override;
    void openGroup(std::string& out, int state, int kind) override;
    int closeGroup(std::string& out, int state) override;
    bool closeMark(std::string& out, int kind) override { return kind == -1 || kind == -4; }
    void resetAttributes(std::string& out, int state) override;
    void titleLineBreak(std::string&, int) override { skipNextLine = true; }
    void beginPart(std::string&) override { skipNextLine = true; }
    void numberGap(std::string& out, int numberWidth) override;
    void pageNumber(int flag, std::string& out) override { out += std::to_string(flag); }

    void emitTitle(bool lineFormat) override;
    void emitParagraph(bool lineFormat, int zero) override;

    HdrEditRange numberRange;
    HdrEditRange titleRange;
    HdrEditRange titleRecordsRange;
    int headerLineCounter = 0;

private:
    void writePair(const KRVDataLinePair& pair);
    void writeLines(const KRVDataLinePair& pair);
    void mergeLines(const KRVDataLinePair& pair);
    void moveCursorPastLine();
    void replaceHeaderNumber();

    std::optional<KRVDataLinePair> currentPair_;
    std::optional<DEList::Position> lastTitleLine_;
    std::optional<DEList::Position> lastWritten_;
    AttributeStack stack_;
    // Blanks put after a paragraph number that the next line's marks must skip.
    std::size_t pendingGap_ = 0;
};

// Joins output lines into stored text: each line ended by CR LF.
std::string joinLines(const DEList& lines);

}  // namespace orvalin::text
