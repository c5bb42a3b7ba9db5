// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export interface: every output of section text (RTF, HTML, the line
// format again) and every reference pass is a subclass of DocExport that
// overrides some of its events.
//
// A DocExport is a line-format reader with one virtual operation per output
// event. Two drivers call the events in a fixed order: exportText() here,
// which reads line-format text and recognises the body's structure as it
// goes, and the record driver of DocExportMetaEmission, which walks a
// section's record list. Output is collected as a list of output lines
// (output()) and, when a block list was made, as one block (DocStrs) per
// structural element.
//
// Block kinds: -26 outside any block (document start and end, and the
// bracket of every element), -11 running header, -9 footer, -7 text line,
// -6 article title, -5 PART heading, -4 section end, -3 and -2 blank lines
// (-3 inside a table), -1 specifier's note, 1 to 11 paragraph levels.
//
// Attribute bits (attributeChange): 1 bold, 2 underlined, 3 both; the
// attribute characters "*", "_" and "%" under a character give them.
// "Rich output" (output that renders text, RTF or HTML) means both rich
// flags are set; the line-format exporter clears richParagraphs.
//
// An exporter is made for one export: constructed, given its text or record
// list and its output lists, run once, and read through output().

#include "sectiontext/lineformat/KRVDataLinePair.h"
#include "sectiontext/lineformat/KRVParser.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace orvalin::text {

// A list of output lines. Positions (iterators) stay valid across
// insertions, so an exporter may go back and merge into lines it wrote.
class DEList {
public:
    using Lines = std::list<std::string>;
    using Position = Lines::iterator;

    void add(std::string line) { lines.push_back(std::move(line)); }
    std::size_t size() const { return lines.size(); }
    bool empty() const { return lines.empty(); }

    Lines lines;
};

// The lines of one structural element and what is recognised in them.
class DocStrs : public DEList {
public:
    static constexpr std::size_t maxNumber = 15;

    DocStrs(int kind, bool french, int value = 4);

    // Takes one output line of the block (before any line prefix): a title's
    // first line gives its number (first token) and text, a PART heading's
    // its part number, a note's and a paragraph's their number and text;
    // later lines add to the text after a blank.
    void addText(std::string_view line);

    int type = 0;
    bool french = false;
    int kind = 0;
    int value = 4;  // the second argument of the block's opening; for subclasses
    std::string number;
    std::string text;
    bool hasContent = false;
};

class DocExport : public KRVParser {
public:
    using BlockList = std::list<std::unique_ptr<DocStrs>>;

    // Reader layout 1 when layoutArg is 1, else 0; single column when
    // singleColumnArg is 1.
    DocExport(int singleColumnArg, int layoutArg);
    ~DocExport() override;

    // Back to the state after construction with the given column setting:
    // output name empty, no output list, no blocks.
    void resetExport(int singleColumnArg);

    // The output lists the drivers write to; a driver's caller makes them.
    DEList& makeOutput();
    BlockList& makeBlocks();
    DEList* output() const { return output_.get(); }
    BlockList* blocks() const { return blocks_.get(); }

    // The text driver: reads the reader's text (given with setBuffer) and
    // sends its events. With firstLineFlag the first line (the format line)
    // is skipped. 1, or 0 when the text has no line.
    int exportText(bool firstLineFlag);

    // Closes the current block (dropped when it holds no line) and opens a
    // new one of this kind; without a block list only the current kind and
    // the blank run change.
    void openBlock(int kind, int value);

    // ---- Settings, made by the caller or a subclass before a run ----
    bool singleColumn = true;    // false: two-column output, table cells announced
    bool french = false;         // part numbers follow "PARTIE"
    bool richOutput = true;      // output renders text
    bool richParagraphs = true;  // a paragraph's lines are one run (off for the line format)
    bool omitSectionEnd = true;  // the text driver writes the section end only when cleared
    std::string outputNameText;

    // ---- The events. The defaults are what a plain DocExport does. ----

    // 1. At the end of every emitted line: appendLine(text).
    virtual void emitLinePair(std::string& text, std::string& attributes, KRVDataLinePair* pair);
    // 2. Adds a line to the output list and the current block and counts it;
    //    drops it (false) when skipNextLine is set (clearing it) or it is empty.
    virtual bool appendLine(const std::string& text);
    // 3, 4. At the start and at the end of the document.
    virtual void beginDocument() {}
    virtual void endDocument() {}
    // 5, 6. Around the running header; endHeader's result is appended.
    virtual void beginHeader() {}
    virtual std::string endHeader() { return {}; }
    // 7. One running-header line: writes its characters with their
    //    attributes into out, the page number as pageNumber(); true when the
    //    line was handled (afterHeaderLine follows).
    virtual bool headerLine(std::string& out, std::string text, std::string attributes, bool hasAttributes);
    // 8. Before a header line, rich output only.
    virtual void prepareHeaderLine(std::string& /*text*/, bool /*hasAttributes*/) {}
    // 9. For the last attributed blank of a padded line, rich output only:
    //    true keeps it (as a hard space).
    virtual bool keepTrailingBlank(std::string& /*out*/) { return false; }
    // 10, 11. Around the footer.
    virtual void beginFooter() {}
    virtual void endFooter() {}
    // 12. A blank body line: a -2 block, startParagraph and blankParagraph
    //     with -2 (-3 inside a table).
    virtual void blankLine();
    // 13. Two-column output only: 1 before a PART heading or title, 2 before
    //     a paragraph, 0 before a text line or the section end, 3 before a
    //     text record.
    virtual void tableCell(int /*which*/) {}
    // 14. When an element starts; exact is false for a continuation line.
    virtual void startParagraph(int /*kind*/, bool /*exact*/) {}
    // 15. The section end.
    virtual void sectionEnd(std::string& /*out*/) {}
    // 16. The output text of one character.
    virtual std::string characterText(unsigned char /*ch*/) { return {}; }
    // 17. Before every character: moves from state to the attribute bits;
    //     returns the new state. flush: the exporter may flush what it has.
    virtual int attributeChange(std::string& /*target*/, int /*state*/, int /*bits*/, bool /*flush*/) { return 0; }
    // 18. Before a marked run: -4 a blank field "[______]", else the
    //     paragraph's or note's kind.
    virtual void openMark(std::string& /*out*/, int /*kind*/) {}
    // 19, 20. An element or line group opens and closes; closeGroup returns the state.
    virtual void openGroup(std::string& /*out*/, int /*state*/, int /*kind*/) {}
    virtual int closeGroup(std::string& /*out*/, int /*state*/) { return 255; }
    // 21. After a marked run; kind 99 closes whatever is open at an
    //     element's end. True when it wrote something that must be kept.
    virtual bool closeMark(std::string& /*out*/, int /*kind*/) { return false; }
    // 22, 23. Record driver: around a PART, title, paragraph, note or text record.
    virtual void beginRecord() {}
    virtual void endRecord() {}
    // 24. After the characters of a line.
    virtual void finishLine(std::string& /*out*/) {}
    // 25. After a line whose last attribute state is not 0.
    virtual void resetAttributes(std::string& /*out*/, int /*state*/) {}
    // 26. After each line of a title (index from 1).
    virtual void titleLineBreak(std::string& /*out*/, int /*index*/) {}
    // 27. After a paragraph number (its width; -1 when there was none).
    virtual void numberGap(std::string& /*out*/, int /*numberWidth*/) {}
    // 28. After a line that ends a paragraph line.
    virtual void lineBreak(std::string& /*out*/) {}
    // 29, 30. When an element ends; the alias where a paragraph goes on
    //     with a line that has text only in the margin.
    virtual void paragraphEnd(std::string& /*out*/) {}
    virtual void paragraphEndAlias(std::string& out) { paragraphEnd(out); }
    // 31, 32. Before a PART heading's line and before a title's lines.
    virtual void beginPart(std::string& /*out*/) {}
    virtual void beginTitle(std::string& /*out*/) {}
    // 33. After a header line for which headerLine returned true.
    virtual void afterHeaderLine() {}
    // 34. After startParagraph of a blank line.
    virtual void blankParagraph(int /*kind*/) {}
    // 35. Where a header line shows the page number.
    virtual void pageNumber(int /*flag*/, std::string& /*out*/) {}
    // 36. The name of the output.
    virtual std::string outputName() { return outputNameText; }
    // 37. Before a line is added to a block that has no content yet, or
    //     when there is no block.
    virtual bool firstLinePrefix(std::string& /*out*/) { return false; }

    // The length of markup at `at` of a line being emitted that passes
    // through unchanged (0: none, the "<" is a character). Text typed into
    // a section is never markup, whatever it looks like, so by default
    // nothing passes and every character goes through characterText. Only
    // the HTML export answers otherwise, from where the hyperlink pass
    // recorded that it put its anchors.
    virtual std::size_t passedMarkupLength(std::string_view text, std::size_t at);

    bool isRich() const { return richOutput && richParagraphs; }
    int lineCount() const { return lineCount_; }
    int blockKind() const { return blockKind_; }
    DocStrs* currentBlock() const { return currentBlock_; }

protected:
    // Writes one line: its characters with their attributes, blank fields
    // marked, markup passed through, then emitLinePair. `padChar` 0 pads nothing.
    void emitLine(std::string text, std::string attributes, std::string& out, bool endsParagraph, char padChar,
                  KRVDataLinePair* pair = nullptr);
    // The end of an element: paragraphEnd, closeGroup, closeMark(kind),
    // appended; a closing that was dropped is asked for again.
    void elementEnd(int markKind);
    // Closes the current block, dropping it when it holds no line.
    void closeCurrentBlock();
    void resetState();

    bool skipNextLine = false;
    int blankSkip = 0;
    int blankRun = 0;
    std::string htmlText;
    int tableState = 0;
    int lineCount_ = 0;
    int blockKind_ = -26;

private:
    bool exportHeader();
    void exportBody();
    void exportPart();
    void exportTitle();
    void exportParagraph();
    void exportTextLine(int kind);
    void exportSectionEnd();
    void exportFooter();

    std::unique_ptr<DEList> output_;
    std::unique_ptr<BlockList> blocks_;
    DocStrs* currentBlock_ = nullptr;
};

}  // namespace orvalin::text
