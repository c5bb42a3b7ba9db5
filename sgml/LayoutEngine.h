// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line-layout engine: turns the text runs of the elements into lines of
// at most 72 cells with paragraph headers, indents, leaders and underlining,
// and hands each finished line to a LineWriter.
//
// An element describes its paragraph by pushing and filling a frame on the
// paragraph-definition stack; its text then flows in run by run (layoutText).
// The engine joins runs (a blank between words, none before punctuation, the
// join mark 0xB7 and the filler 0xB6), wraps them at blanks, sets the header
// (number and caption) above, in front of or in a side column beside the
// text, and writes every finished line as (0, 123 cells, start, count, flag):
// the current line's cell 0 stands in output cell 51, so it is written at
// column 51 - start.
//
// One engine belongs to one parser and is cleared at the start of every
// parse. Every area is fixed: 20 frames, 20 text attributes, a 72-cell line,
// a 640-cell header (568 cells used), a 123-cell output line; pushing past a
// stack's end reuses its top (logged), header text past its end is dropped
// (logged), and no write ever leaves an area.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sgml/LineWriter.h"

namespace orvalin::sgml {

class Node;
class ParseLog;

// A run of laid-out cells.
//
// The engine writes a cell other than a layout blank only below `used`, so
// the cells from the highest `used` since the last clear on are still blank:
// code that lowers `used` goes through shrinkTo, which remembers that mark,
// and clearUsed blanks only the cells below it.
struct CellBlock {
    explicit CellBlock(int capacity = 640) : cells(static_cast<size_t>(capacity)) { clear(); }
    // Every cell to a blank of the attribute.
    void clear(unsigned char attr = 112);
    // The same for the layout-blank attribute, touching only cells that may
    // have been written since the last clear.
    void clearUsed();
    // Lowers used to n, keeping the mark of the cells written.
    void shrinkTo(int n) {
        written = std::max(written, used);
        used = n;
    }
    // The end of the cells that may differ from a layout blank.
    int writtenEnd() const { return std::min(std::max(written, used), capacity()); }
    int capacity() const { return static_cast<int>(cells.size()); }
    std::string text() const;  // the characters of the used cells

    int used = 0;
    std::vector<Cell> cells;

private:
    friend class LayoutEngine;
    int written = 0;  // the highest used before the last shrinkTo
};

// The settings of a paragraph-definition frame; the texts are apart so that a
// frame can be set back to its defaults keeping the texts' storage.
struct ParaDefSettings {
    int leftMargin = 0;
    int firstRightIndent = 0;
    int nextRightIndent = 0;
    int headerPending = 0;
    int headerIndent = 0;
    int headerLeader = 32;
    bool hasNumber = false;
    int numberGap = 0;
    bool hasCaption = false;
    const CellBlock* captionBlock = nullptr;
    int captionGap = 0;
    int blankLinesBefore = 0;
    int blankLinesAfterHeader = 0;
    int underlineToEnd = 0;
    int underlineMode = 1;
    int blankLinesBeforeText = 0;
    int firstTextIndent = 0;
    int nextTextIndent = 0;
    unsigned char firstLeader = 32;
    unsigned char nextLeader = 32;
    int numberAttr = 112;
    int captionAttr = 112;
};

struct ParaDefFrame : ParaDefSettings {
    std::string numberText;
    std::string captionText;

    void setNumber(std::string_view text) {
        numberText.assign(text);
        hasNumber = true;
    }
    void setCaption(std::string_view text) {
        captionText.assign(text);
        hasCaption = true;
    }
};

struct LayoutState {
    int lineWidth = 72;
    int closeParagraphs = 1;
    int pendingBlankLines = -1;
    int paragraphOpen = 0;
    int start = 51;
    int activeLeader = 0x20;
    int leftMargin = 0;
    int rightIndent = 0;
    int nextRightIndent = 0;
    int textIndent = 0;
    int nextTextIndent = 0;
    int centreLine = 0;
    int centreNextLines = 0;
    unsigned char lineLeader = 0x20;
    unsigned char nextLineLeader = 0x20;
    int headerPos = 0;
    int underlineMode = 0;
    int underlineToEnd = 0;
    int headerMargin = 0;
    int headerWidth = 0;
    int headerCentred = 0;
    int headerIndent = 0;
    unsigned char headerLeader = 0x20;
    int sideWidth = 0;
};

class LayoutEngine {
public:
    static constexpr int kFrames = 20;
    static constexpr int kTextAttrs = 20;
    static constexpr int kLineCells = 72;
    static constexpr int kHeaderCells = 640;
    static constexpr int kHeaderLast = 567;
    static constexpr int kOutputCells = 123;
    static constexpr int kOrigin = 51;

    explicit LayoutEngine(ParseLog& log);

    // Clears everything for a new parse.
    void reset();

    // ---- Frames and attributes ----
    void pushParaDef();
    // Ends the paragraph and pushes a frame that spans the whole line (no
    // margin, no right indents).
    void pushFullWidthParaDef(LineWriter& writer);
    void popParaDef();
    ParaDefFrame& frame() { return frames_[static_cast<size_t>(frameTop_)]; }
    int frameDepth() const { return frameTop_; }
    void pushTextAttr(int bits);
    void popTextAttr();
    int textAttr() const { return textAttrs_[static_cast<size_t>(textAttrTop_)]; }

    // ---- Layout ----
    // Runs into an open paragraph, by far the most, go straight to the run
    // layout; the first run of a paragraph opens it.
    void layoutText(std::string_view text, int attr, LineWriter& writer) {
        if (!state_.paragraphOpen) {
            openParagraph(text, attr, writer);
            return;
        }
        if (state_.pendingBlankLines >= 0)
            reportPendingBlankLines();
        layoutTextRun(text, attr, writer);
    }
    // The same with the top text attribute, as a Text node is laid out.
    void layoutText(std::string_view text, LineWriter& writer) { layoutText(text, textAttr(), writer); }
    void flushLayout(LineWriter& writer) { layoutText({}, textAttr(), writer); }
    // These three are called far more often than they have work to do: the
    // test for that is inline, the work out of line.
    void beginParagraph(LineWriter& writer) {
        if (frame().headerPending)
            startHeader(writer);
    }
    void layoutPendingHeader(LineWriter& writer) {
        if (header_.used == 0)
            state_.sideWidth = 0;
        else
            layoutHeaderLines(writer);
    }
    void flushLine(LineWriter& writer, int endOfParagraph) {
        if (line_->used > 0)
            writeLine(writer, endOfParagraph);
    }
    // Most calls, from a paragraph's first run, have nothing to write: that
    // test is inline.
    void emitBlankLines(int n, LineWriter& writer) {
        if (n <= 0 && line_->used == 0 && header_.used == 0)
            state_.sideWidth = 0;  // all a call does when nothing is pending
        else
            writeBlankLines(n, writer);
    }
    void endParagraph(LineWriter& writer);
    void endParagraphWithBlankLines(int n, LineWriter& writer);
    // Lays a node (a Text, or an element with its outputTo) out into block as
    // one line of up to the block's capacity.
    void renderIntoBlock(Node& node, CellBlock& block, int language, LineWriter& writer);
    void buildHeaderBuffer(std::string_view text, int attr);

    // Blocks of 640 cells lent for one use at a time (nested uses get their
    // own), so laying out the many small elements allocates nothing.
    // Inline: a block is lent for every option, reference and title rendered.
    CellBlock& borrowBlock() {
        if (blocksLent_ == blocks_.size())
            addBlock();
        CellBlock& block = *blocks_[blocksLent_++];
        block.clearUsed();
        return block;
    }
    void returnBlock() {
        if (blocksLent_ > 0)
            --blocksLent_;
    }

    LayoutState& state() { return state_; }
    const CellBlock& line() const { return *line_; }
    const CellBlock& header() const { return header_; }
    int headerLinesLaidOut() const { return headerLinesLaidOut_; }

private:
    void openParagraph(std::string_view text, int attr, LineWriter& writer);
    void reportPendingBlankLines();
    void startHeader(LineWriter& writer);
    void layoutHeaderLines(LineWriter& writer);
    void writeLine(LineWriter& writer, int endOfParagraph);
    void writeBlankLines(int n, LineWriter& writer);
    void addBlock();
    void resetLine();
    void layoutTextRun(std::string_view text, int attr, LineWriter& writer);
    class RunCells;
    bool joinRun(unsigned char first, int& p, int last);
    bool placeRestOfRun(RunCells& run, int p, int last, int width);
    bool placeRun(RunCells& run, int& p, int last, int width, int cut);
    void appendBlankCells(int count, int attr);

    ParseLog& log_;
    LayoutState state_;
    std::array<ParaDefFrame, kFrames> frames_;
    int frameTop_ = 0;
    std::array<int, kTextAttrs> textAttrs_{};
    int textAttrTop_ = 0;
    CellBlock mainLine_{kLineCells};
    CellBlock* line_ = &mainLine_;
    CellBlock header_{kHeaderCells};
    int headerLinesLaidOut_ = 0;
    std::array<Cell, kOutputCells> output_{};
    bool outputHasLeaders_ = false;  // output_ holds cells written outside the copied line
    std::vector<std::unique_ptr<CellBlock>> blocks_;
    size_t blocksLent_ = 0;
    std::vector<Cell> runScratch_;  // storage lent to the run being laid out
};

// A block of the engine's pool, cleared, for the scope of one use.
class ScratchBlock {
public:
    explicit ScratchBlock(LayoutEngine& engine) : engine_(engine), block_(engine.borrowBlock()) {}
    ~ScratchBlock() { engine_.returnBlock(); }
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;
    CellBlock& operator*() { return block_; }
    CellBlock* operator->() { return &block_; }

private:
    LayoutEngine& engine_;
    CellBlock& block_;
};

}  // namespace orvalin::sgml
