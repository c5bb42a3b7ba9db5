// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/LayoutEngine.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>
#include <type_traits>

#include "sgml/ParseLog.h"
#include "sgml/Tag.h"
#include "sgml/Text.h"

namespace orvalin::sgml {

namespace {

constexpr unsigned char kBlank = 0x20;
// Counts as a break wherever isBreak is asked, so it wraps, is skipped at a line start and is
// trimmed at a line end just as 0x20 is; the blanks joinRun and appendBlankCells add are 0x20.
constexpr unsigned char kSecondBlank = 0xFA;
// At the end of a line this gives way to the next run, unless its cell is underlined: then it is
// kept, because it carries the rule drawn after a header.
constexpr unsigned char kFiller = 0xB6;
// Matters at the start of a run: layoutTextRun turns it into a single blank or skips it, depending
// on the characters on both sides.
constexpr unsigned char kJoinMark = 0xB7;
constexpr unsigned char kLayoutBlankAttr = 112;
constexpr unsigned char kBaseAttr = 0x10;
constexpr unsigned char kUnderline = 0x80;
// A provisional mark on header cells. layoutHeaderLines changes it to kUnderline on the lines the
// underline mode selects and leaves it as it is on the others.
constexpr unsigned char kHeaderUnderlineAttr = 96;
constexpr int kMaxGap = 72;
// A run that cannot be placed after this many lines is dropped: only a
// damaged frame (margins wider than the line) could get there.
constexpr int kMaxLinesPerRun = 100000;

bool isBreak(unsigned char c) {
    return c == kBlank || c == kSecondBlank;
}

// Characters that attach to what stands before them. 0 is included because layoutTextRun passes it
// when a join mark is the last character of its run, and the mark is then skipped instead of
// becoming a trailing blank.
bool noBlankBefore(unsigned char c) {
    switch (c) {
    case 0: case kBlank: case kSecondBlank: case ',': case '.': case ':': case ';': case '\'': case ')':
    case 0xF8: case '%': case 0xFC: case 0xFD:
        return true;
    default:
        return false;
    }
}

// Asked about the last cell of the line: after a blank or an apostrophe, the next run follows
// directly.
bool noBlankAfter(unsigned char c) {
    return c == 0 || c == kBlank || c == kSecondBlank || c == '\'';
}

// Sets n cells to layout blanks, copying from a row of them rather than
// storing cell by cell.
void blankCells(Cell* cells, int n) {
    static const std::array<Cell, LayoutEngine::kHeaderCells> blanks{};
    while (n > 0) {
        const int k = std::min(n, LayoutEngine::kHeaderCells);
        std::memcpy(cells, blanks.data(), static_cast<size_t>(k) * sizeof(Cell));
        cells += k;
        n -= k;
    }
}

// One cell per character of text, in the first cells; the vector only ever
// grows (cells past the text are left as they are, never read), so the
// storage reused from run to run is not cleared each time.
void toCells(std::vector<Cell>& cells, std::string_view text, int attr) {
    if (cells.size() < text.size())
        cells.resize(text.size());
    textToCells(cells.data(), text, static_cast<unsigned char>(attr));
}

// Lends a vector's storage for the length of a call and takes it back after,
// so that a run laid out in a nested call cannot overwrite the caller's.
class BorrowedCells {
public:
    // The home vector is left empty while the storage is on loan, so a nested borrower starts with
    // a vector of its own.
    explicit BorrowedCells(std::vector<Cell>& home) : home_(home) { cells.swap(home_); }
    ~BorrowedCells() {
        // A nested call may have handed back a vector in the meantime; the larger of the two is
        // kept for the next run.
        if (cells.capacity() > home_.capacity())
            cells.swap(home_);
    }
    BorrowedCells(const BorrowedCells&) = delete;
    BorrowedCells& operator=(const BorrowedCells&) = delete;
    std::vector<Cell> cells;

private:
    std::vector<Cell>& home_;
};

}  // namespace

// The cells of the run being laid out, made from its text only when a pass
// needs more than reading it (a wrap, a word moved down): most runs fit on
// their line and are copied straight from the text.
class LayoutEngine::RunCells {
public:
    RunCells(std::vector<Cell>& home, std::string_view text, int attr)
        : home_(home), text_(text), attr_(static_cast<unsigned char>(attr)) {}

    // Reads from the cells once they exist, because from then on a moved word may have changed the
    // content and the indices, and text_ no longer matches them.
    unsigned char ch(int i) const {
        if (borrowed_)
            return borrowed_->cells[static_cast<size_t>(i)].ch;
        return i == blankAt_ ? kBlank : static_cast<unsigned char>(text_[static_cast<size_t>(i)]);
    }
    // One blank can be remembered without making cells, which covers the usual single join mark. A
    // second one forces the cells to be made.
    void setBlank(int i) {
        if (!borrowed_ && blankAt_ < 0) {
            blankAt_ = i;
            return;
        }
        cells()[static_cast<size_t>(i)].ch = kBlank;
    }
    std::vector<Cell>& cells() {
        if (!borrowed_) {
            borrowed_.emplace(home_);
            toCells(borrowed_->cells, text_, attr_);
            // The blank noted earlier exists only as an index and has to be carried over, or the
            // join mark would show up as a character.
            if (blankAt_ >= 0)
                borrowed_->cells[static_cast<size_t>(blankAt_)].ch = kBlank;
        }
        return borrowed_->cells;
    }
    // Copies the cells from..to (both included) to out.
    void copy(Cell* out, int from, int to) {
        if (borrowed_) {
            copyCells(out, borrowed_->cells.data() + from, to - from + 1);
            return;
        }
        textToCells(out, std::string_view(text_.data() + from, static_cast<size_t>(to - from + 1)), attr_);
        // The text still holds the join mark at this position, so the copy is corrected
        // afterwards, and only if the position lies in the copied range.
        if (blankAt_ >= from && blankAt_ <= to)
            out[blankAt_ - from].ch = kBlank;
    }

private:
    std::vector<Cell>& home_;
    std::string_view text_;
    unsigned char attr_;
    int blankAt_ = -1;  // a join mark made a blank before the cells were made
    std::optional<BorrowedCells> borrowed_;
};

// Afterwards used is 0 whatever the attribute. Only the layout blank attribute also leaves written
// at 0, since clearUsed expects the cells past the mark to be layout blanks already.
void CellBlock::clear(unsigned char attr) {
    used = 0;
    written = 0;
    if (attr == kLayoutBlankAttr) {
        blankCells(cells.data(), capacity());
        return;
    }
    for (Cell& c : cells)
        c = Cell{' ', attr};
    // None of them is a layout blank: clearUsed must blank them all.
    written = capacity();
}

// Blanks only up to writtenEnd(), which keeps this cheap for wide blocks. It relies on code that
// shortens a line by way of shrinkTo or keeps the mark itself, as writeLine does.
void CellBlock::clearUsed() {
    blankCells(cells.data(), writtenEnd());
    used = 0;
    written = 0;
    // Every test build checks that nothing was written past the mark.
    assert(std::all_of(cells.begin(), cells.end(), [](const Cell& c) { return c == Cell{}; }));
}

std::string CellBlock::text() const {
    const int n = std::clamp(used, 0, capacity());
    std::string out(static_cast<size_t>(n), '\0');
    cellsToChars(out.data(), cells.data(), n);
    return out;
}

LayoutEngine::LayoutEngine(ParseLog& log) : log_(log) {
    reset();
}

// Only frame 0 is set back, because pushParaDef gives a frame its defaults when it is entered.
// line_ has to point at the main line again in case it was left on another block.
void LayoutEngine::reset() {
    state_ = LayoutState{};
    frameTop_ = 0;
    frames_[0] = ParaDefFrame{};
    textAttrs_.fill(0);
    textAttrs_[0] = kBaseAttr;
    textAttrTop_ = 0;
    line_ = &mainLine_;
    mainLine_.clear(kLayoutBlankAttr);
    header_.clear(kLayoutBlankAttr);
    headerLinesLaidOut_ = 0;
}

// The new frame takes the left margin and both right indents from the one below; everything else
// starts from its defaults. When the stack is full the top frame is reused and reset in the same
// way, so its former settings are lost.
void LayoutEngine::pushParaDef() {
    if (frameTop_ >= kFrames - 1)
        log_.line("PARADEF OVERFLOW!");
    else
        ++frameTop_;
    const ParaDefFrame& below = frames_[static_cast<size_t>(frameTop_ - 1)];
    ParaDefSettings fresh;
    fresh.leftMargin = below.leftMargin;
    fresh.firstRightIndent = below.firstRightIndent;
    fresh.nextRightIndent = below.nextRightIndent;
    // Defaults in place: the texts keep their storage for the next paragraph.
    ParaDefFrame& f = frames_[static_cast<size_t>(frameTop_)];
    static_cast<ParaDefSettings&>(f) = fresh;
    f.numberText.clear();
    f.captionText.clear();
}

// The running paragraph is ended first, while its own frame is still on top; after that the
// margins inherited by pushParaDef are set to zero.
void LayoutEngine::pushFullWidthParaDef(LineWriter& writer) {
    endParagraph(writer);
    pushParaDef();
    ParaDefFrame& f = frame();
    f.leftMargin = 0;
    f.firstRightIndent = 0;
    f.nextRightIndent = 0;
}

void LayoutEngine::addBlock() {
    // Blocks are held by pointer, so a block keeps its address when the vector grows.
    blocks_.push_back(std::make_unique<CellBlock>(kHeaderCells));
}

void LayoutEngine::popParaDef() {
    if (frameTop_ > 0)
        --frameTop_;
}

// Attributes add up: over the base 0x10, pushing 0x80 gives 0x90, and popping returns to 0x10. On
// a full stack the top entry is replaced by the one below it plus the new bits, and the depth
// stays the same.
void LayoutEngine::pushTextAttr(int bits) {
    if (textAttrTop_ >= kTextAttrs - 1) {
        log_.line("TEXTATR OVERFLOW!");
        textAttrs_[static_cast<size_t>(textAttrTop_)] = textAttrs_[static_cast<size_t>(textAttrTop_ - 1)] | bits;
        return;
    }
    textAttrs_[static_cast<size_t>(textAttrTop_ + 1)] = textAttrs_[static_cast<size_t>(textAttrTop_)] | bits;
    ++textAttrTop_;
}

void LayoutEngine::popTextAttr() {
    // Entry 0 holds the base attribute and is not popped, so surplus pops do no more than leave
    // the base in force.
    if (textAttrTop_ > 0)
        --textAttrTop_;
}

// The state gets a copy of the frame's margins, so a change to the frame has no effect on the
// current line until this runs again. The right indent starts as that of the first line;
// layoutTextRun switches to the next one after a wrap.
void LayoutEngine::resetLine() {
    line_->clearUsed();
    const ParaDefFrame& f = frame();
    state_.leftMargin = f.leftMargin;
    state_.rightIndent = f.firstRightIndent;
    state_.nextRightIndent = f.nextRightIndent;
}

void LayoutEngine::reportPendingBlankLines() {
    log_.line("******** ERROR 1 ********");
}

// With empty text this only prepares the state: the pending blank lines stay pending and come out
// when text arrives. With text the order is header, blank lines, run, so that the blank lines fall
// between the header and its text.
void LayoutEngine::openParagraph(std::string_view text, int attr, LineWriter& writer) {
    LayoutState& s = state_;
    s.paragraphOpen = -1;
    resetLine();
    beginParagraph(writer);
    const ParaDefFrame& f = frame();
    // A header that is built but has no line laid out yet still has to come out first, so the
    // blank lines before the text are not added in that case.
    if (header_.used == 0 || headerLinesLaidOut_ > 0)
        s.pendingBlankLines = std::max(s.pendingBlankLines, f.blankLinesBeforeText);
    s.lineLeader = f.firstLeader;
    s.nextLineLeader = f.nextLeader;
    s.textIndent = 0;
    s.nextTextIndent = 0;
    // -1 centres the line, a value below 99 is the indent itself, and 99 or more leaves the indent
    // at the 0 set just above. So 5 indents by five cells and 99 by none.
    auto indentRule = [](int value, int& indent, int& centre) {
        centre = 0;
        if (value == -1)
            centre = 1;
        else if (value < 99)
            indent = value;
    };
    indentRule(f.firstTextIndent, s.textIndent, s.centreLine);
    indentRule(f.nextTextIndent, s.nextTextIndent, s.centreNextLines);
    if (!text.empty()) {
        layoutPendingHeader(writer);
        if (s.pendingBlankLines >= 0)
            emitBlankLines(s.pendingBlankLines, writer);
        // -1 means that no blank lines are pending, while 0 is a request that still goes to
        // emitBlankLines.
        s.pendingBlankLines = -1;
        layoutTextRun(text, attr, writer);
    }
}

void LayoutEngine::appendBlankCells(int count, int attr) {
    CellBlock& line = *line_;
    // Blanks that do not fit into the block are dropped without a message.
    for (int i = 0; i < count && line.used < line.capacity(); ++i)
        line.cells[static_cast<size_t>(line.used++)] = Cell{kBlank, static_cast<unsigned char>(attr)};
}

// Inline: it runs for every run that continues a line.
inline bool LayoutEngine::joinRun(unsigned char c, int& p, int last) {
    CellBlock& line = *line_;
    auto lastCell = [&]() -> Cell& { return line.cells[static_cast<size_t>(line.used - 1)]; };
    bool result = false;
    if (c == kJoinMark) {
        result = true;
        // After a blank or an apostrophe the mark has no work left and is skipped. If it is the
        // whole run it stays, and the caller drops it.
        if (noBlankAfter(lastCell().ch) && p < last) {
            ++p;
            result = false;
        }
    } else if (c == kFiller) {
        // A filler meeting fillers: the plain ones at the line's end are removed and one is
        // skipped in the run, so the two sides join without a blank. An underlined one stops the
        // removal.
        while (line.used > 0 && lastCell().ch == kFiller) {
            lastCell().attr &= kUnderline;
            if (lastCell().attr & kUnderline)
                break;
            line.shrinkTo(line.used - 1);
        }
        if (p < last)
            ++p;
        return false;
    }
    bool foundFiller = false;
    while (line.used > 0 && lastCell().ch == kFiller) {
        foundFiller = true;
        // Only the underline bit is kept, and it decides: with it the cell stays and the run
        // follows directly, without it the cell is taken off the line.
        lastCell().attr &= kUnderline;
        if (lastCell().attr & kUnderline)
            return result;
        line.shrinkTo(line.used - 1);
    }
    if (foundFiller)
        return result;
    if (line.used == 0)
        return result;
    // A block laid out apart is as wide as its own line width, not 72 cells.
    if (!noBlankAfter(lastCell().ch) && !noBlankBefore(c) && line.used < state_.lineWidth && !result &&
        line.used < line.capacity())
        line.cells[static_cast<size_t>(line.used++)] = Cell{kBlank, kBaseAttr};
    return result;
}

// The rest of the run fits on the line, the usual case: copied whole, as the
// wrap copy would. Inline: it runs for nearly every run.
inline bool LayoutEngine::placeRestOfRun(RunCells& run, int p, int last, int width) {
    if (p > last)
        return true;
    CellBlock& line = *line_;
    const int index = line.used;
    // The last cell that may be filled. On a full line it is index - 1, which leaves room for
    // nothing. With width 72 and 60 cells used it is 71, so up to 12 more cells fit.
    const int limit = std::max(std::min(width, line.capacity()) - 1, index - 1);
    if (last - p > limit - index)
        return false;
    run.copy(line.cells.data() + index, p, last);
    line.used += last - p + 1;
    return true;
}

bool LayoutEngine::placeRun(RunCells& run, int& p, int last, int width, int cut) {
    if (p > last)
        return true;
    CellBlock& line = *line_;
    int limit = std::min(width, line.capacity()) - 1;
    if (limit < line.used - 1)
        limit = line.used - 1;
    int index = line.used;
    // wrapCellsInto moves p past what it took and sets limit to the last cell it filled, which is
    // why the count is worked out from limit afterwards. p then marks where the next line goes on.
    int finished = wrapCellsInto(run.cells(), p, last, line.cells, index, limit, cut != 0);
    int copied = limit - index + 1;
    if (copied > 0)
        line.used += copied;
    return finished == 1;
}

// Each pass fills one line: it settles the junction with what is already there, works out the
// width, moves a split word if needed and places what fits. If something is left, the line is
// flushed and the next pass goes on from p. The last line stays open, so that the next run can
// join it.
void LayoutEngine::layoutTextRun(std::string_view text, int attr, LineWriter& writer) {
    if (text.empty())
        return;
    LayoutState& s = state_;
    RunCells run(runScratch_, text, attr);
    int p = 0;
    int last = static_cast<int>(text.size()) - 1;
    for (int pass = 0; pass < kMaxLinesPerRun; ++pass) {
        CellBlock& line = *line_;
        if (line.used == 0) {
            int origin = s.leftMargin + s.textIndent;
            // writeLine puts cell 0 of the line at kOrigin and hands over the output from start,
            // so the cells between the two become the left margin. Margin 5 and indent 3 put start
            // eight cells before kOrigin.
            s.start = kOrigin - origin;
            s.activeLeader = s.lineLeader;
            // A join mark has nothing to join at the start of a line: it
            // would be written as a character.
            if (p <= last && run.ch(p) == kJoinMark)
                ++p;
            // Blanks at the start of a line would shift the text, both at the beginning of a
            // paragraph and after a wrap. A run of nothing else returns below and leaves the line
            // empty.
            while (p <= last && isBreak(run.ch(p)))
                ++p;
            if (p <= last && run.ch(p) == kFiller)
                ++p;
            if (p > last)
                return;
        } else {
            if (p > last)
                return;
            if (joinRun(run.ch(p), p, last)) {
                // With "a" on the line, a mark followed by "b" becomes a blank and gives "a b",
                // while a mark followed by "," is skipped and gives "a,".
                unsigned char next = p + 1 <= last ? run.ch(p + 1) : 0;
                if (noBlankBefore(next))
                    ++p;
                else
                    run.setBlank(p);
            }
            // The line begins with a header in a side column. Its fillers become blanks, keeping
            // their attribute, and the line is padded to the text indent, so the text starts at
            // the same cell beside a short header as beside a long one.
            if (s.sideWidth > 0) {
                for (int i = line.used - 1; i >= 0 && line.cells[static_cast<size_t>(i)].ch == kFiller; --i)
                    line.cells[static_cast<size_t>(i)].ch = kBlank;
                int pad = std::min(s.textIndent, line.capacity());
                while (line.used < pad)
                    line.cells[static_cast<size_t>(line.used++)] = Cell{kBlank, kLayoutBlankAttr};
                if (line.used == s.textIndent) {
                    while (p <= last && isBreak(run.ch(p)))
                        ++p;
                }
            }
        }
        // Beside a side header the indent consists of cells on the line itself and counts as used.
        // Otherwise it lies in start, outside the line, and has to come off the width: 72 with an
        // indent of 20 leaves 52.
        int width = s.sideWidth > 0 ? s.lineWidth - s.rightIndent - s.leftMargin
                                    : s.lineWidth - s.textIndent - s.rightIndent - s.leftMargin;
        width = std::clamp(width, 1, line.capacity());
        // A word can be split over two runs, for instance where the attribute changes. If nothing
        // breaks it at the junction and it does not fit, the part already on the line has to move
        // down with the rest.
        if (line.used > 0 && p <= last && (last - p + 1) > width - line.used &&
            !isBreak(line.cells[static_cast<size_t>(line.used - 1)].ch) && !isBreak(run.ch(p))) {
            int e = p;
            while (e <= last && !isBreak(run.ch(e)))
                ++e;
            // Width 20, 18 cells used ending in " ab", run "cdef gh": 18 + 4 is too much, so "ab"
            // leaves the line and the run becomes "abcdef gh".
            if (line.used + (e - p) > width) {
                int k = 0;
                for (int i = line.used - 1; i >= 0; --i) {
                    if (isBreak(line.cells[static_cast<size_t>(i)].ch)) {
                        k = i + 1;
                        break;
                    }
                }
                // Copied before the cells are blanked, and as whole cells, so the moved part keeps
                // its own attributes. Without a break on the line k is 0 and the whole line moves.
                std::vector<Cell> moved(line.cells.begin() + k, line.cells.begin() + line.used);
                for (int i = k; i < line.used; ++i)
                    line.cells[static_cast<size_t>(i)] = Cell{kBlank, kLayoutBlankAttr};
                line.shrinkTo(k);
                std::vector<Cell>& cells = run.cells();
                // The end is taken from last and not from the vector's size, because reused
                // storage may hold old cells past the text.
                moved.insert(moved.end(), cells.begin() + p, cells.begin() + last + 1);
                cells = std::move(moved);
                p = 0;
                last = static_cast<int>(cells.size()) - 1;
            }
        }
        // width < 2.5 * (width - used), in whole numbers.
        int cut = 2 * width < 5 * (width - line.used) ? 1 : 0;
        // The quick copy is tried first; only a run that does not fit has its cells made and
        // wrapped.
        bool placed = placeRestOfRun(run, p, last, width) || placeRun(run, p, last, width, cut);
        // Centring needs the final length, so start is worked out again after each run placed on
        // the line: 20 cells in a width of 72 start at column 26.
        if (s.centreLine) {
            int origin = s.leftMargin + (s.lineWidth - s.rightIndent - s.leftMargin - line.used) / 2;
            s.start = kOrigin - origin;
        }
        if (placed)
            return;
        flushLine(writer, 0);
        // From here on the settings for following lines apply. The switch waits until the line is
        // flushed, because writeLine uses the right indent to end a leader.
        s.textIndent = s.nextTextIndent;
        s.centreLine = s.centreNextLines;
        s.lineLeader = s.nextLineLeader;
        s.rightIndent = s.nextRightIndent;
        // A side header longer than one line continues beside the text, one line of it for each
        // line of text.
        layoutPendingHeader(writer);
    }
    log_.line("ERROR: Text run could not be laid out; the rest of it is dropped.");
}

// Gathers number, gap and caption into header_ as one row of cells and copies the frame's header
// settings into the state, where layoutHeaderLines reads them while it cuts the row into lines.
void LayoutEngine::startHeader(LineWriter& writer) {
    ParaDefFrame& f = frame();
    LayoutState& s = state_;
    header_.used = 0;
    headerLinesLaidOut_ = 0;
    s.pendingBlankLines = std::max(s.pendingBlankLines, f.blankLinesBefore);
    if (s.pendingBlankLines >= 0)
        emitBlankLines(s.pendingBlankLines, writer);
    s.pendingBlankLines = -1;
    auto appendHeaderBlanks = [&](int count, int attr) {
        // One gap is at most kMaxGap cells wide and ends early when the header buffer is full.
        count = std::min(count, kMaxGap);
        for (int i = 0; i < count && header_.used <= kHeaderLast; ++i)
            header_.cells[static_cast<size_t>(header_.used++)] = Cell{kBlank, static_cast<unsigned char>(attr)};
    };
    int g = 0;
    // With equal attributes, number, gap and caption text all get the underline mark, so the rule
    // runs through without a break. Otherwise the number keeps its own attribute and the gap is
    // plain.
    const bool numberJoinsCaption = f.numberAttr == f.captionAttr;
    if (f.hasNumber) {
        int a = f.hasCaption && numberJoinsCaption ? kHeaderUnderlineAttr : f.numberAttr;
        buildHeaderBuffer(f.numberText, a);
        g = f.numberGap;
    }
    int t = 0;
    if (f.hasCaption || f.captionBlock) {
        if (g > 0)
            appendHeaderBlanks(g, f.hasNumber && numberJoinsCaption ? kHeaderUnderlineAttr : kLayoutBlankAttr);
        // A caption laid out beforehand in a block is copied with its own attributes and takes
        // precedence over the caption text.
        if (f.captionBlock) {
            if (f.captionBlock->used > 0 && header_.used <= kHeaderLast) {
                int from = 0;
                int limit = kHeaderLast;
                int index = header_.used;
                wrapCellsInto(f.captionBlock->cells, from, f.captionBlock->used - 1, header_.cells, index, limit,
                              false);
                if (limit >= index)
                    header_.used += limit - index + 1;
            }
        } else {
            buildHeaderBuffer(f.captionText, kHeaderUnderlineAttr);
        }
        t = f.captionGap > 0 ? f.captionGap : 0;
    }
    s.pendingBlankLines = f.blankLinesAfterHeader;
    // The gap after the caption is only needed when the text goes on in the same line, which is
    // what -1 stands for here.
    if (s.pendingBlankLines == -1 && t > 0)
        appendHeaderBlanks(t, kLayoutBlankAttr);
    // Number and caption are used up now; clearing them keeps them from being built into a header
    // a second time.
    f.hasNumber = false;
    f.numberText.clear();
    f.hasCaption = false;
    f.captionText.clear();
    f.headerPending = 0;
    s.headerPos = 0;
    s.underlineMode = f.underlineMode;
    s.underlineToEnd = f.underlineToEnd;
    s.headerMargin = s.leftMargin;
    s.headerWidth = s.lineWidth - s.rightIndent - s.leftMargin;
    s.headerCentred = f.headerIndent == -1 ? 1 : 0;
    s.headerIndent = s.headerCentred ? 0 : f.headerIndent;
    s.headerLeader = static_cast<unsigned char>(f.headerLeader);
    // A negative caption gap asks for a side column: -20 gives one 20 cells wide, and then no
    // blanks are appended after the caption.
    s.sideWidth = f.captionGap < 0 ? -f.captionGap : 0;
}

void LayoutEngine::buildHeaderBuffer(std::string_view text, int attr) {
    if (text.empty())
        return;
    // This can run while layoutTextRun is in the middle of a run, between two of its lines, so the
    // scratch cells must be borrowed and not simply overwritten.
    BorrowedCells borrowed(runScratch_);
    std::vector<Cell>& cells = borrowed.cells;
    toCells(cells, text, attr);
    int from = 0;
    int index = header_.used;
    int limit = kHeaderLast;
    int done = 0;
    if (index <= kHeaderLast) {
        done = wrapCellsInto(cells, from, static_cast<int>(text.size()) - 1, header_.cells, index, limit, false);
        if (limit >= index)
            header_.used += limit - index + 1;
    }
    // What fitted remains in the header; only the overflow is lost and logged. A buffer that was
    // already full ends up here too, since done is still 0.
    if (!done) {
        log_.line("buildHeaderBuffer: Header buffer overflow!");
        log_.linef("        data from: %.*s<end>", static_cast<int>(text.size()), text.data());
    }
}

// Expects an empty line, because each header line is written from cell 0. Full-width headers are
// flushed line by line except for the last, which stays open for the text. Side headers give one
// line per call and resume at headerPos.
void LayoutEngine::layoutHeaderLines(LineWriter& writer) {
    LayoutState& s = state_;
    int p = s.headerPos;
    const int last = header_.used - 1;
    for (int pass = 0; pass < kMaxLinesPerRun; ++pass) {
        CellBlock& line = *line_;
        ++headerLinesLaidOut_;
        int w = s.sideWidth > 0 ? s.sideWidth : s.headerWidth - s.headerIndent;
        w = std::clamp(w, 1, line.capacity());
        int limit = w - 1;
        int finished = wrapCellsInto(header_.cells, p, last, line.cells, 0, limit, true);
        int n = limit + 1;
        line.used = std::min(line.used + std::max(n, 0), line.capacity());
        if (!finished) {
            // If only blanks remain, such as a gap after the caption, the header is finished;
            // otherwise they would cost an empty line.
            while (p <= last && header_.cells[static_cast<size_t>(p)].ch == kBlank)
                ++p;
            if (p > last)
                finished = 1;
        }
        // Mode 1 underlines each header line, mode 0 the first one and mode 2 the last one.
        if (s.underlineMode == 1 || (s.underlineMode == 0 && headerLinesLaidOut_ == 1) ||
            (s.underlineMode == 2 && finished)) {
            bool on = false;
            for (int i = 0; i < n; ++i) {
                Cell& c = line.cells[static_cast<size_t>(i)];
                if (c.attr == kHeaderUnderlineAttr) {
                    c.attr = kUnderline;
                    on = true;
                } else if (on && s.underlineToEnd) {
                    c.attr = kUnderline;
                }
            }
            if (on && s.underlineToEnd) {
                // Underlined fillers extend the rule to the end of the header width. joinRun
                // leaves them in place because of their underline bit.
                while (line.used < w && line.used < line.capacity())
                    line.cells[static_cast<size_t>(line.used++)] = Cell{kFiller, kUnderline};
            }
        }
        int origin;
        if (s.headerCentred) {
            int wide = s.sideWidth > 0 ? s.sideWidth : s.headerWidth;
            origin = s.headerMargin + (wide - line.used) / 2;
        } else {
            origin = s.headerMargin + s.headerIndent;
        }
        s.start = kOrigin - origin;
        if (s.sideWidth > 0 || s.headerCentred) {
            // writeLine would draw a leader across the whole line, so it is switched off here and
            // the leader is put into the cells instead. A side column of 20 with 12 cells used and
            // no indent gets one blank and seven leader cells.
            s.activeLeader = kBlank;
            if (s.headerLeader != kBlank) {
                int k = s.headerCentred ? (origin - s.headerMargin) - line.used : s.sideWidth - s.headerIndent - line.used;
                for (int i = 0; i < k && line.used < line.capacity(); ++i)
                    line.cells[static_cast<size_t>(line.used++)] =
                        Cell{i == 0 ? kBlank : s.headerLeader, kLayoutBlankAttr};
            }
        } else {
            s.activeLeader = s.headerLeader;
        }
        if (s.sideWidth > 0) {
            // The rest waits until the text line beside it has been written.
            if (!finished) {
                s.headerPos = p;
                return;
            }
            break;
        }
        if (finished)
            break;
        flushLine(writer, 0);
    }
    header_.used = 0;
    headerLinesLaidOut_ = 0;
    s.headerPos = 0;
    // Text follows on the header's own line, and centring would shift the header along with it.
    if (s.pendingBlankLines == -1)
        s.centreLine = 0;
}

// Copies the line into the output row at kOrigin, adds leaders or trims trailing blanks, hands the
// row to the writer and empties the line. Cells before kOrigin serve as the left margin.
void LayoutEngine::writeLine(LineWriter& writer, int endOfParagraph) {
    CellBlock& line = *line_;
    LayoutState& s = state_;
    static const std::array<Cell, kOutputCells> blankOutput{};
    const int copy = std::min({line.capacity(), kLineCells, kOutputCells - kOrigin});
    // Only leaders write outside the cells the line is copied to: the output
    // line is blanked whole only after them (or for a short line).
    if (outputHasLeaders_ || copy < kOutputCells - kOrigin) {
        output_ = blankOutput;
        outputHasLeaders_ = false;
    }
    copyCells(output_.data() + kOrigin, line.cells.data(), copy);
    int start = std::clamp(s.start, 0, kOutputCells - 1);
    int count = 0;
    if (s.activeLeader != kBlank) {
        outputHasLeaders_ = true;
        const Cell leader{static_cast<unsigned char>(s.activeLeader), kBaseAttr};
        // Fills the indent between the left margin and the line's own text with the leader.
        for (int i = std::max(s.leftMargin + start, 0); i <= 49; ++i)
            output_[static_cast<size_t>(i)] = leader;
        int e = std::min(start + s.lineWidth - s.rightIndent - 1, kOutputCells - 1);
        int i = e - 1;
        while (i >= 0 && isBreak(output_[static_cast<size_t>(i)].ch))
            --i;
        // The first cell after the text stays blank and the leader starts one further on: with the
        // text ending at 90 and e at 100, it covers 92 to 100.
        int t = i + 1;
        if (t < e) {
            for (int j = t + 1; j <= e; ++j)
                output_[static_cast<size_t>(j)] = leader;
        }
        count = e - start + 1;
    } else {
        int lastCell = std::min(kOrigin + line.used - 1, kOutputCells - 1);
        int lastNonBlank = -1;
        for (int i = lastCell; i >= 0; --i) {
            if (!isBreak(output_[static_cast<size_t>(i)].ch)) {
                lastNonBlank = i;
                break;
            }
        }
        // Trailing blanks are not handed over; a line of nothing but blanks goes out with length
        // 0.
        count = lastNonBlank >= 0 ? lastNonBlank - start + 1 : 0;
    }
    count = std::clamp(count, 0, kOutputCells - start);
    writer(0, output_.data(), start, count, endOfParagraph);
    // The first lineWidth cells go back to blanks; those past the written
    // mark already are.
    const int refill = std::min(std::max(s.lineWidth, 0), line.capacity());
    // Read before used is set to 0, since cells are added by raising used alone.
    const int written = line.writtenEnd();
    blankCells(line.cells.data(), std::min(refill, written));
    line.used = 0;
    // With a line width of 40 and cells written up to 60, the last 20 are not blanked here; the
    // mark stays at 60 so that clearUsed still reaches them.
    line.written = written > refill ? written : 0;
}

void LayoutEngine::writeBlankLines(int n, LineWriter& writer) {
    LayoutState& s = state_;
    // Has to be read before the flush empties the line. A side header that fills its column
    // exactly takes up one of the blank lines: n = 2 then gives one line after the flush instead
    // of two.
    int first = s.sideWidth > 0 && line_->used == s.sideWidth ? 2 : 1;
    flushLine(writer, 1);
    if (n >= first) {
        for (int i = 0; i < n - first + 1; ++i) {
            // A side header with lines left uses the blank lines for them; only when none is left
            // does an empty line go out.
            layoutPendingHeader(writer);
            if (line_->used > 0)
                flushLine(writer, 1);
            else
                writer(0, output_.data(), 0, 0, 1);
        }
    }
    layoutPendingHeader(writer);
}

void LayoutEngine::endParagraph(LineWriter& writer) {
    beginParagraph(writer);
    if (state_.closeParagraphs) {
        state_.paragraphOpen = 0;
        state_.pendingBlankLines = 0;
    }
    state_.pendingBlankLines = -1;
    // While a block is being rendered closeParagraphs is 0, so the line is not flushed and its
    // cells remain in the block as the result.
    if (state_.closeParagraphs)
        flushLine(writer, 1);
}

void LayoutEngine::endParagraphWithBlankLines(int n, LineWriter& writer) {
    beginParagraph(writer);
    state_.paragraphOpen = 0;
    // Requests do not add up, the larger one wins: 1 pending and n = 2 give 2.
    state_.pendingBlankLines = std::max(state_.pendingBlankLines, n);
    layoutPendingHeader(writer);
    emitBlankLines(state_.pendingBlankLines, writer);
    state_.pendingBlankLines = -1;
}

// Lays out a node in a block of its own, in the middle of another paragraph if need be. State,
// line and header buffer are set aside and put back afterwards, so the caller's paragraph goes on
// as if nothing had happened.
void LayoutEngine::renderIntoBlock(Node& node, CellBlock& block, int language, LineWriter& writer) {
    // Saved as bytes: a plain copy of the state is split into its fields.
    static_assert(std::is_trivially_copyable_v<LayoutState>);
    alignas(LayoutState) unsigned char savedState[sizeof(LayoutState)];
    std::memcpy(savedState, &state_, sizeof(LayoutState));
    CellBlock* savedLine = line_;
    // Only the used part of the header buffer means anything; it is most
    // often empty, so this costs nothing for the many small blocks.
    const std::vector<Cell> savedHeader(header_.cells.begin(), header_.cells.begin() + header_.used);
    const int savedLinesLaidOut = headerLinesLaidOut_;

    state_ = LayoutState{};
    state_.lineWidth = 0;
    state_.closeParagraphs = 0;
    state_.pendingBlankLines = -1;
    state_.start = 0;
    state_.activeLeader = 0;
    state_.lineLeader = 0;
    state_.nextLineLeader = 0;
    state_.headerLeader = 0;
    line_ = &block;
    // Done with shrinkTo and not by setting used, so that cells from an earlier rendering still
    // count as written and get blanked.
    block.shrinkTo(0);
    header_.used = 0;
    headerLinesLaidOut_ = 0;

    // The caller's frame is not ended here: a header it has pending (a list
    // item's number, a definition's term) belongs to the caller's next text,
    // and started in this block it would be lost with the block's state.
    pushParaDef();
    state_.lineWidth = std::min(block.capacity(), 640);
    state_.closeParagraphs = 0;
    // The frame pushed above inherits the caller's left margin, which has no place inside the
    // block.
    frame().leftMargin = 0;
    if (node.isText())
        layoutText(static_cast<Text&>(node).text(), textAttr(), writer);
    else
        static_cast<Tag&>(node).outputTo(language, writer);
    // Must come before the frame is popped and the state restored, as it still works on the
    // block's own paragraph.
    endParagraph(writer);
    popParaDef();

    std::memcpy(&state_, savedState, sizeof(LayoutState));
    line_ = savedLine;
    std::copy(savedHeader.begin(), savedHeader.end(), header_.cells.begin());
    header_.used = static_cast<int>(savedHeader.size());
    headerLinesLaidOut_ = savedLinesLaidOut;
}

}  // namespace orvalin::sgml
