// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A section as an HTML page for the preview: the running header as a
// preformatted block, the body as borderless tables that put article
// headings in a 170-pixel left column and the text in the right column
// (two-column layout), or everything in one cell (single-column layout,
// text layout 1). Bold and underline become tags, records of a comparison
// show as struck-through purple (deleted) or green bold italic (added),
// square brackets and fill-in blanks are red, notes blue.
//
// The page is pure ASCII and declares UTF-8: every character of section
// text that is not plain ASCII is written as an entity or a numeric
// reference, and "<", ">", "&" and quotes are always escaped. The only
// markup that comes from a record's text is the anchors that the
// hyperlink pass put there, found through the LinkMarks it kept, never by
// their text: markup typed into a section shows as text.
//
// Run once over a borrowed record list through exportToList(followPartners,
// false); the lines are in output().

#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sectiontext/export/AttributeStack.h"
#include "sectiontext/export/DocExportMetaEmission.h"
#include "sectiontext/model/ReferencePasses.h"

#include <array>
#include <cstddef>
#include <string>

namespace orvalin::text {

class HTMLExport : public DocExportMetaEmission, public ANSI_OEM_Cnvrt {
public:
    // marks: where the hyperlink pass put its anchors (none: no anchors pass).
    explicit HTMLExport(MyMetaList& list, const LinkMarks* marks = nullptr);

    int nextLine() override;

    void beginDocument() override;
    void endDocument() override;
    std::string endHeader() override;
    void tableCell(int which) override;
    void startParagraph(int kind, bool exact) override;
    std::string characterText(unsigned char ch) override;
    int attributeChange(std::string& target, int state, int bits, bool flush) override;
    void openMark(std::string& out, int kind) override;
    void openGroup(std::string& out, int state, int kind) override;
    int closeGroup(std::string& out, int state) override;
    bool closeMark(std::string& out, int kind) override;
    void beginRecord() override;
    void endRecord() override;
    void resetAttributes(std::string& out, int state) override;
    void titleLineBreak(std::string& out, int index) override;
    void numberGap(std::string& out, int numberWidth) override;
    void lineBreak(std::string& out) override;
    void paragraphEnd(std::string& out) override;
    void beginPart(std::string& out) override;
    void pageNumber(int flag, std::string& out) override;
    std::size_t passedMarkupLength(std::string_view text, std::size_t at) override;

    int tableMachineState() const { return tableState; }

private:
    // A line of the page's frame: never dropped by a pending skip.
    void frameLine(const std::string& line);
    void openTable(const char* lastCell, int block);

    const LinkMarks* marks_;
    AttributeStack stack_;
    // The record whose lines are served and where its served line began.
    const DocMeta* servedRecord_ = nullptr;
    std::size_t lineOffset_ = 0;
    std::size_t nextOffset_ = 0;
};

}  // namespace orvalin::text
