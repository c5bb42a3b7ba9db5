// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running-header worker: it reads the running header of a section text
// into header data, lays header data out into header lines through a layout,
// and rebuilds a section text with a new header block.
//
// An HDRUtils is a value made for one job. Its creator sets the language mode
// (0 English, 1 French, 2 both), the layout family and the variant code,
// calls reset, gives a layout (setLayout or buildLayoutGrid), reads a header
// (getHdrData or getHdrDataFromFile) and then lays it out or reads its texts.
// The header-read flag stays set until the next reset.
//
// The letter grid has 10 lines of 160 cells; a cell holds 'A' + n - 1 when it
// belongs to item n, else a blank. Items whose rows or columns leave the grid
// are kept in the item records but never marked, read or written, so a
// damaged stored layout cannot make the worker index outside its lines.
//
// A header in the line format is a run of lines near the top of the text:
// after the format line and the identification line, an optional line of
// underscores, the header lines (each possibly followed by an attribute line
// of bold or underline marks) and an optional closing line of underscores.
// Every read stays inside the given bytes.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sectiontext/headers/HdrData.h"
#include "sectiontext/headers/HdrLayout.h"

namespace orvalin::text {

// The format code of a section text or file.
enum SectionTextFormat : int {
    kLineFormatText = 0,
    kSgmlText = 1,
    kRtfText = 2,
    kOleDocument = 3,
    kWordPerfectDocument = 4,
    kUnknownTextFormat = 8,
};

// A buffer too short to tell its format (15 bytes or less).
constexpr int kBufferTooShort = -73;
// rebuildSectionWithHeader: no place for the result.
constexpr int kNoResultPlace = -71;
// rebuildSectionWithHeader: a line before the old header has no line end
// within 163 bytes, or the text ends inside the old header block.
constexpr int kLineBeforeHeaderTooLong = -74;
constexpr int kTextEndsInHeader = -75;
// Nothing to lay out: no header was read into this worker.
constexpr int kNoHeaderRead = 177;

// The longest line copyLinesCRLF keeps before it cuts one.
constexpr std::size_t kMaxCopiedLine = 163;

// The bytes getHdrDataFromFile reads from the head of a file.
constexpr std::size_t kHeaderProbeBytes = 1024;

// The format of the text; 8 when no rule recognises it.
int chkSectionFormat(std::string_view buffer);

// Copies source into dest line by line. A line that ends in LF within its
// first 163 bytes is copied as it is (CR LF or LF). A longer one keeps its
// first 163 bytes less trailing blanks (and less the CR of its own line end)
// and gets CR LF; copying goes on after its real LF. A last line without LF
// is copied as well, unchanged when it fits and cut the same way when it
// does not, so no text is lost. Returns the number of lines written.
std::size_t copyLinesCRLF(std::string& dest, std::string_view source);

// 1-based position of a page text ("page", blanks and digits that end the
// line; any case) in a header line, or 0.
int findPageText(std::string_view line);
// Whether 10 consecutive characters of the line read as a date: YYYY?MM?DD,
// MM?DD?YYYY or DD?MM?YYYY (? any character).
bool holdsHeaderDate(std::string_view line);

// The section number in the number item's text: less a leading "Section"
// or "Sect" and the words before the number (a view into text).
std::string_view headerNumberText(std::string_view text);

// Splitting an item text at its line breaks (byte 14). 1 when the text has
// breaks and each of its first height parts fits width; otherwise 0, and
// when a part was too wide every break has become a blank.
int checkSplitFields(std::string& text, int height, int width);
// The part from start up to the next break into field; start moves past the
// break. 1 when another break follows, else 0.
int nextSplitField(std::string& field, size_t& start, std::string_view text);

// What the structured-master reader found in a section's header.
struct StructuredHeaderFields {
    std::string titleEnglish;
    std::string titleFrench;
    std::string number;
    std::string issueDate;
};

// The structured (SGML) master reader, as far as headers need it. The program
// installs the real reader once it is there; until then the stand-in answers
// kHeaderReaderNotAvailable and no header is read from a structured text.
constexpr int kHeaderReaderNotAvailable = -90;
class StructuredHeaderReader {
public:
    virtual ~StructuredHeaderReader() = default;
    // The first section header of the file at path (from offset 0); 0 or a code.
    virtual int readHeaderFromFile(const std::string& path, StructuredHeaderFields& out) = 0;
    // The same from text in memory.
    virtual int readHeaderFromBuffer(std::string_view text, StructuredHeaderFields& out) = 0;
};
// Borrowed; null restores the stand-in.
void setStructuredHeaderReader(StructuredHeaderReader* reader);
StructuredHeaderReader& structuredHeaderReader();

// The header lines a read collected (and, after a layout, the laid-out lines).
// Index 1..10 by header line; index 0 is unused.
struct HeaderLineArea {
    static constexpr int kSlots = 10;
    static constexpr size_t kLineChars = 160;
    unsigned width = 0;
    std::array<int, kSlots + 1> attrFlag{};
    std::array<char, kSlots + 1> attrCode{};
    std::array<std::string, kSlots + 1> attrText;
    std::string closingText;
    std::array<std::string, kSlots + 1> lines;

    // Every field as a new area has it; the strings keep their room.
    void clear() {
        width = 0;
        attrFlag.fill(0);
        attrCode.fill(0);
        for (std::string& t : attrText)
            t.clear();
        closingText.clear();
        for (std::string& t : lines)
            t.clear();
    }
};

// Where the last read found the header in the text.
struct HeaderPosition {
    int formatLine = 0;
    int idLine = 0;
    int topRule = 0;
    int bottomRule = 0;
    int firstLine = 0;  // 1-based line number of the first header line
    int lineCount = 0;  // header lines, attribute lines not counted
    // The block the header takes in the text: from line blockStart (the
    // opening rule, else the first header line) blockLines lines, rules,
    // header lines and attribute lines.
    int blockStart = 0;
    int blockLines = 0;
    char topRuleByte = '@';
    char bottomRuleByte = '@';
};

// The two flags checkItemBorders gives.
struct ItemBorderCheck {
    bool conflict = false;
    bool gutter = false;
};

// The item places and letter grid that fitting a worker's layout to a
// header's lines gave, kept by the shape of those lines: the item rows that
// the lines' texts gave (a page, a date), which cells are blank and how long
// each line is. The fitting looks at nothing else, so a header of the same
// shape read by a worker in the same state is fitted the same way. For one
// starting state of the worker only (a reader keeps one for each layout it
// sets up).
// Where each item stands on each line of the letter grid: its first and
// last cell (from 0), first -1 where it has none.
struct HdrItemSpan {
    int first = -1;
    int last = -1;
};
using HdrItemSpans = std::array<std::array<HdrItemSpan, kHdrLayoutItemSlots + 1>, kHdrGridLines>;

class HdrFitMemo {
public:
    struct Fit {
        std::array<HdrLayoutItem, kHdrLayoutItemSlots> items{};
        std::array<std::string, kHdrGridLines> grid;
        HdrItemSpans spans{};  // of grid
    };
    // Kept shapes at most: a run over headers of ever new shapes keeps no more.
    static constexpr size_t kMaxShapes = 256;
    const Fit* find(const std::string& shape) const;
    void keep(const std::string& shape, Fit fit);
    size_t size() const { return fits_.size(); }
    // The shape of the lines 1..count of area with the items' rows, written
    // into shape.
    static void shapeOf(std::string& shape, const HeaderLineArea& area, int count,
                        const std::array<HdrLayoutItem, kHdrLayoutItemSlots>& items);
    std::string shape;  // the shape being looked up, its room kept

private:
    std::unordered_map<std::string, Fit> fits_;
};

class HDRUtils {
public:
    // A worker set up for a layout: its family and variant, reset, and the
    // layout's items in the letter grid; ready to read or lay out a header.
    static HDRUtils forLayout(const HdrLayout& layout, int languageMode);

    // Set by the creator before reset.
    int languageMode = 0;  // 0 English, 1 French, 2 both
    int family = kHdrFamilyKRV;
    int variantCode = 0;

    // ---- header data and layout ----
    // Clears the read flag, lines, position and header data; format code 8;
    // marks the grid from the family's default layout.
    void reset();
    // Family and variant code from layout, then its items into the grid.
    void setLayout(const HdrLayout& layout);
    // The items of layout (or of the family's default layout) into the grid.
    void buildLayoutGrid(const HdrLayout* layout);
    void markLayoutGrid();

    // -73 for a buffer of 15 bytes or less; else detects and keeps the
    // format (formatCode()) and returns 0.
    int chkBufferFormat(std::string_view buffer);
    int formatCode() const { return formatCode_; }

    // The first 1024 bytes of the file: 0 when they cannot be read or are
    // fewer than 16; else getHdrData(path, bytes, 8, false).
    int getHdrDataFromFile(const std::string& path);
    // format 8: detected first. Line format: 1 when a header was read, else
    // 0. Structured: read through the structured reader. Other formats: 1
    // with nothing read.
    int getHdrData(const std::string* path, std::string_view buffer, int format, bool join);
    // The section number as the header shows it, less a leading "Section" or
    // "Sect" and words before the number; empty without a header read.
    std::string getHeaderNumberText() const;
    void takeSgmlHeader(const StructuredHeaderFields& fields);

    // The quoted-token reader over a text of at most 255 characters.
    const std::string& setTokenText(std::string_view text);
    // The next token from cursor (an index into the token text; nothing once
    // the text is used up). Start with cursor 0.
    std::string nextQuotedToken(std::optional<size_t>& cursor) const;

    // ---- reading a line-format header ----
    int readLineFormatHeader(std::string_view text, bool join);
    // The same, with the fittings of headers of the same shape taken from
    // fits (and kept there); fits must belong to this worker's starting state.
    int readLineFormatHeader(std::string_view text, bool join, HdrFitMemo* fits);
    // Border fitting and text cutting on lines a caller collected.
    void readHeaderFromLines(const HeaderLineArea& area, int count);
    int collectHeaderLines(HeaderLineArea& area, HeaderPosition& pos, std::string_view text) const;
    // The section title (of the worker's language) and the section number
    // as a copy of this worker would hold them after
    // readLineFormatHeader(text, false, &fits), read without the copy and
    // leaving this worker as it is: only those two items are cut from the
    // header lines, which go into lines (its room kept from call to call).
    // For listing many sections through one worker in its starting state;
    // 1 when a header was read, else 0 (title and number left alone).
    int readTitleAndNumber(std::string_view text, HdrFitMemo& fits, HeaderLineArea& lines, std::string& title,
                           std::string& number) const;
    void assignHeaderRows(const HeaderLineArea& area, int count);
    ItemBorderCheck checkItemBorders(const HeaderLineArea& area) const;
    bool fitItemsToText(const HeaderLineArea& area, int count, bool conflictMode);
    void extractItemTexts(const HeaderLineArea& area, int count, bool join);

    // ---- laying header data out ----
    // Up to rows lines of columns cells in the line slots; 0, or 177 without
    // a header read. Rows beyond the grid and columns beyond a line are cut.
    int setHdrDataIntoLayout(int count, int rows, int columns);
    // A new text: the lines before the old header, the new header block, the
    // rest of the old text. 0, -71, 177, -74, -75 (out then empty).
    int rebuildSectionWithHeader(std::string* out, std::string_view text, const HdrLayout& layout);

    // ---- state ----
    bool headerRead() const { return headerRead_; }
    HdrDataBlock& block() { return block_; }
    const HdrDataBlock& block() const { return block_; }
    HdrData& data() { return block_.data; }
    const HdrData& data() const { return block_.data; }
    const HeaderPosition& position() const { return position_; }
    const HeaderLineArea& lineArea() const { return area_; }
    int linesStored() const { return linesStored_; }
    // Grid line 1..10 (160 cells).
    const std::string& gridLine(int line) const { return grid_[size_t(line - 1)]; }
    const HdrLayoutItem& item(int n) const { return items_[size_t(n - 1)]; }
    int itemCount() const { return family == kHdrFamilyCSC ? 6 : 5; }

private:
    bool usable(int n) const;
    int leftNeighbour(int n) const;
    int defaultGap(int n) const;
    char letterOf(int n) const { return char('A' + n - 1); }
    std::string* itemField(int n);
    // The items' places on the lines of the letter grid.
    void itemSpans(HdrItemSpans& spans) const;
    // The rows the header lines' texts give items of the family.
    static void assignRows(std::array<HdrLayoutItem, kHdrLayoutItemSlots>& items, int family,
                           const HeaderLineArea& area, int count);
    // The pieces of item n on the lines appended to field, as extracting
    // the texts without joining appends them.
    static void appendItemPieces(std::string& field, int n, const HeaderLineArea& area, int count,
                                 const HdrItemSpans& spans);
    // extractItemTexts with the items' places on the grid given.
    void extractItemTextsAt(const HeaderLineArea& area, int count, bool join, const HdrItemSpans& spans);
    bool leftBorderClear(const HeaderLineArea& area, int n, int row) const;
    bool rightBorderClear(const HeaderLineArea& area, int n, int row) const;
    int rightNeighbourAt(int n, int row) const;

    std::string tokens_;
    bool headerRead_ = false;
    int formatCode_ = kUnknownTextFormat;
    std::array<HdrLayoutItem, kHdrLayoutItemSlots> items_{};
    std::array<std::string, kHdrGridLines> grid_;
    HeaderLineArea area_;
    HeaderPosition position_;
    int linesStored_ = 0;
    unsigned widthUsed_ = 0;
    HdrDataBlock block_;
};

}  // namespace orvalin::text
