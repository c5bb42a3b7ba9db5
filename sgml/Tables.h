// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// CALS tables: table > tgroup > colspec, spanspec, thead, tbody, tfoot > row
// > entry. A table is a paragraph; its groups are laid out as character-cell
// tables: the column widths are fitted to the 72-column line, each entry's
// text is word-wrapped into its column in a grid of at most kGridLines lines
// of kGridChars characters, and the finished lines go straight to the line
// writer. The labelled form is one labelled line per entry.
//
// The work areas are fixed: 16 column and 16 span specifications per group,
// 50 entries per row, a grid of 32 lines of 200 characters. What does not fit
// is cut and logged; nothing is written outside them.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "sgml/Paragraphs.h"

namespace orvalin::sgml {

struct GroupSpec {
    int flags = 0;
    int cols = 0;
    int tgroupstyle = 0;
    int colsep = 0;
    int rowsep = 0;
    int align = 0;
    int charoff = 50;
    int charCode = 32;
};

struct ColSpecRecord {
    int flags = 0;
    int colnum = 0;
    std::string colname;
    int align = 5;
    int charoff = 0;
    int charCode = 0;
    int colwidth = 0;
    int widthUnit = 2;  // 0 points, 1 proportional, 2 not given
    int colsep = 0;
    int rowsep = 0;
    int firstPos = 0;
    int lastPos = 0;
};

struct SpanSpecRecord {
    int flags = 0;
    std::string namest;
    std::string nameend;
    std::string spanname;
    int align = 2;
    int charoff = 0;
    int charCode = 0;
    int colsep = 0;
    int rowsep = 0;
};

struct EntrySpec {
    int flags = 0;
    std::string colname;
    std::string spanname;
    int morerows = 0;
    int colsep = 0;
    int rowsep = 0;
    int rotate = 0;
    int valign = 0;
    int align = 5;
    int charoff = 0;
    int charCode = 0;
};

struct ColumnTextWidths {
    static constexpr int kEntries = 50;
    int largestRow = 0;
    std::array<int, kEntries + 1> english{};
    std::array<int, kEntries + 1> french{};
};

class Table : public Para {
public:
    Table(SGMLParser& parser, Para* parent, const NumberingContext& numbering,
          text::CMapStringToStandSummary* standards, const ReferenceMaps& maps);
    using Para::outputTo;
    void outputTo(int first, int language, LineWriter& writer) override;
    void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) override;
    bool fullWidth() const { return fullWidth_; }

private:
    std::string tableNumber() const;
    bool fullWidth_ = false;
};

class ColSpec : public Tag {
public:
    ColSpec(SGMLParser& parser, Tag* parent);
    ColSpecRecord record;
};

class SpanSpec : public Tag {
public:
    SpanSpec(SGMLParser& parser, Tag* parent);
    SpanSpecRecord record;
};

class TEntry : public Tag {
public:
    TEntry(SGMLParser& parser, Tag* parent);
    int textLength(int language) const { return language ? frenchLength_ : englishLength_; }
    void traceTextLengths(int& english, int& french) const override {
        english = englishLength_;
        french = frenchLength_;
    }
    EntrySpec spec;

private:
    void decodeEntrySpec();
    int englishLength_ = 0;
    int frenchLength_ = 0;
};

class TRow : public Tag {
public:
    TRow(SGMLParser& parser, Tag* parent, ColumnTextWidths& widths);
    void outputTo(int, LineWriter&) override {}
    int rowsep = 0;
};

class TPart : public Tag {
public:
    TPart(SGMLParser& parser, int tagId, Tag* parent, ColumnTextWidths& widths);
    void outputTo(int, LineWriter&) override {}
    int partKind = 0;  // 0 thead, 1 tfoot, 2 tbody
    int valign = 0;
};

class TGroup : public Tag {
public:
    static constexpr int kSlots = 16;
    static constexpr int kGridLines = 32;
    static constexpr int kGridChars = 200;
    static constexpr int kLineWidth = 72;

    TGroup(SGMLParser& parser, Tag* parent);
    int columnCount() const;
    // The fitted table width; places the table in the current frame.
    int computeWidths(int language, const std::string& number, bool fullWidth);
    void outputTable(int language, const std::string& number, bool fullWidth, LineWriter& writer);
    void outputTableLabels(int language, LabelWriter* first, LabelWriter* second);
    void outputTo(int language, LineWriter& writer) override { outputTable(language, {}, false, writer); }
    void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) override {
        outputTableLabels(language, first, second);
    }

    const std::vector<ColSpecRecord>& columns() const { return columns_; }
    int columnSpace() const { return columnSpace_; }

private:
    void decodeGroupSpec();
    // The first and last position of the k-th entry of a row; the column it
    // stands in (beyond the column slots when the group has too few).
    int placeEntry(const TEntry& entry, int k, int& s, int& e);

    std::unique_ptr<GroupSpec> groupSpec_;
    std::vector<ColSpecRecord> columns_;
    std::vector<SpanSpecRecord> spans_;
    ColumnTextWidths widths_;
    BackList specs_;  // the ColSpec and SpanSpec children
    int columnSpace_ = 2;
};

}  // namespace orvalin::sgml
