// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/SectCon.h"

#include <algorithm>
#include <array>
#include <vector>

#include "sectiontext/lineformat/SectionNumbers.h"
#include "sgml/InlineElements.h"
#include "sgml/LayoutEngine.h"
#include "sgml/SGMLParser.h"
#include "sgml/TagNames.h"
#include "sgml/Tables.h"

namespace orvalin::sgml {

namespace {

constexpr std::array<unsigned char, 30> kRulerHead = {0x03, 0x21, 0x21, 0x36, 0x20, 0x36, 0x3B, 0x40, 0x45, 0x4A,
                                                      0x4F, 0x54, 0x59, 0x5E, 0x63, 0x68, 0x68, 0x68, 0x68, 0x68,
                                                      0x68, 0x21, 0x21, 0x20, 0x21, 0x20, 0x21, 0x20, 0x23, 0x21};

// The title is held twice: split over three rows for the editor text header, and as one string for
// the labelled lines.
struct MasterTitle {
    std::array<const char*, 3> lines;
    const char* labelled;
};
constexpr MasterTitle kEnglishTitle{{"Kreviano", "Master Construction", "Specification"},
                                    "Kreviano Master Construction Specification"};
constexpr MasterTitle kFrenchTitle{{"Cahier pavborin", "de la construction", "Kreviano"},
                                   "Cahier pavborin de la construction Kreviano"};

const MasterTitle& masterTitle(int language) {
    return language ? kFrenchTitle : kEnglishTitle;
}

// The member pointer picks the counter, so one sum serves both standard and section references.
int sumRefs(const StatBlock& b, int StatCounters::*field) {
    return b.paragraphs.*field + b.subparagraphs.*field + b.specNotes.*field + b.all.*field + b.text.*field +
           b.tables.*field;
}

// Writes text into line from column at, growing the line's used length.
void putAt(std::string& line, int& used, int at, std::string_view text) {
    // Text past the line width is cut off. The line must already be cellLineWidth long, because
    // characters are overwritten in place and nothing is appended.
    for (size_t i = 0; i < text.size() && at + static_cast<int>(i) < cellLineWidth; ++i)
        line[static_cast<size_t>(at) + i] = text[i];
    // The used length only grows: ten characters at column 26 make it at least 36, and a later,
    // shorter write further left does not reduce it.
    used = std::max(used, std::min(at + static_cast<int>(text.size()), cellLineWidth));
}

}  // namespace

SectCon::SectCon(SGMLParser& parser, int tagId, int lastMajorId, int language)
    : Tag(parser, tagId, nullptr, false, BaseOnly{}),
      referencesEN_(std::make_unique<text::CMapStringToReferenceID>()),
      referencesFR_(std::make_unique<text::CMapStringToReferenceID>()) {
    standards_.setSetting(language);
    // Raw pointers to the two maps owned by this object; they are handed on to the parts, notes
    // and tables built in readBody.
    maps_ = {referencesEN_.get(), referencesFR_.get(), nullptr};
    level_ = levelOf(lastMajorId);
    // Last, because reading builds the children, which are given the standards and maps set up
    // above.
    readBody();
}

SectCon::~SectCon() = default;

void SectCon::readBody() {
    int isStart = 0;
    int id = 0;
    // The section's own start tag has been read already. The loop relies on each child constructor
    // reading up to its own end tag: the first end tag seen here closes the section, and its id is
    // not compared. Running out of input ends it too.
    while (parser_.getNextTag(&isStart, &id)) {
        // The pending text stood before this tag, so it is stored before the child is built to
        // keep document order.
        flushPendingText();
        if (isStart) {
            if (!children_)
                children_.emplace();
            if (id == tagAprvldt) {
                // The date element is read into a local and never joins the children, so outputTo
                // does not write it. If only blanks remain after trimming, approvalDate_ stays
                // null.
                Tag date(parser_, id, nullptr, false);
                Text text(collectTextFrom(date, 0, 0, id, false));
                text.trim(true, false, true);
                if (!text.text().empty())
                    approvalDate_ = std::make_unique<Text>(text.text());
            } else if (id >= tagGeneral && id <= tagExecutio) {
                // The ids from tagGeneral to tagExecutio must stay in sequence, since the part's
                // number is worked out from them: tagGeneral gives 1.
                auto part = std::make_unique<Part>(parser_, id, numbering_, id - tagGeneral + 1, &standards_, maps_);
                StatBlock& block = id == tagGeneral ? statistics_.part1
                                   : id == tagProducts ? statistics_.part2
                                                       : statistics_.part3;
                // Statistics are taken before the move below, after which part is null.
                Para::addChildStatistics(block, *part);
                appendChild(std::move(part));
            } else if (id >= tagSpecNote && id <= tagInfosht) {
                // Unlike parts, notes are numbered from 0: tagSpecNote itself gives 0.
                auto note = std::make_unique<SpecNote>(parser_, id, nullptr, numbering_, id - tagSpecNote, &standards_,
                                                       maps_);
                Para::addChildStatistics(statistics_.notes, *note);
                appendChild(std::move(note));
            } else if (id == tagTable) {
                // A table directly under the section is not added to any statistics block here.
                appendChild(std::make_unique<Table>(parser_, nullptr, numbering_, &standards_, maps_));
            } else {
                // Other elements are kept as plain tags. Of these, outputTo writes only tagText,
                // and only when it has children.
                appendChild(std::make_unique<Tag>(parser_, id, nullptr, false));
            }
        }
        // Must come after the child is built, because constructors take their attributes from the
        // pending block. After a pushed-back tag it does nothing, so that tag keeps its data.
        parser_.clearPending(isStart);
        if (!isStart)
            break;
    }
    StatBlock& whole = statistics_.section;
    addStatisticsBlock(whole, statistics_.part1);
    addStatisticsBlock(whole, statistics_.part2);
    addStatisticsBlock(whole, statistics_.part3);
    addStatisticsBlock(whole, statistics_.notes);
    // Both totals are read from the section block, so the four additions above have to come first.
    statistics_.standardRefTotal = sumRefs(whole, &StatCounters::standardRefs);
    statistics_.sectionRefTotal = sumRefs(whole, &StatCounters::sectionRefs);
}

std::string SectCon::identification(int language, const std::string& key) const {
    // Key "01234" gives "A-KRV01234++" in English and "A-PVB01234++" in French.
    return std::string("A-") + (language ? "PVB" : "KRV") + key + "++";
}

// ---- Editor text ----

void SectCon::outputTo(int language, const std::string& key, const std::string& title, const std::string& date,
                       bool mapIssueDate, int headerOption, LineWriter& writer) {
    LayoutEngine& engine = parser_.layout();
    // Stays in force for header and body and is matched by popParaDef at the end; a return added
    // in between would leave it pushed.
    engine.pushFullWidthParaDef(writer);
    outputHeaderLines(language, key, writer);
    outputHeaderBlock(language, key, title, date, mapIssueDate, headerOption, writer);
    // Tells a part or note that nothing of its kind came before it. Text and tables do not clear
    // it.
    int first = 1;
    if (children_) {
        for (auto& node : *children_) {
            if (node->isText()) {
                // Loose text between the parts is trimmed but never written.
                static_cast<Text&>(*node).trim(true, false, true);
                continue;
            }
            Tag& child = static_cast<Tag&>(*node);
            const int id = child.tagId();
            if (id >= tagGeneral && id <= tagExecutio) {
                static_cast<Part&>(child).outputTo(first, language, writer);
                first = 0;
            } else if (id >= tagSpecNote && id <= tagInfosht) {
                // Checked before first is cleared, so when an opening note is left out the next
                // part or note still counts as the first.
                if (parser_.filter.leavesOut(child.visibility(), 2))
                    continue;
                static_cast<SpecNote&>(child).outputTo(first, language, writer);
                first = 0;
            } else if ((id == tagText || id == tagTable) && child.children()) {
                child.outputTo(language, writer);
            }
        }
    }
    engine.endParagraph(writer);
    engine.endParagraph(writer);
    engine.popParaDef();
}

void SectCon::outputHeaderLines(int language, const std::string& key, LineWriter& writer) {
    std::array<Cell, kRulerCells> ruler{};
    for (int i = 0; i < kRulerCells; ++i) {
        // Cells 0 to 29 come from the table, 30 to 43 are blanks, and the rest are zero apart from
        // cell 44, which depends on the language. That test wants exactly 1, while the title and
        // identification take any nonzero language as French.
        unsigned char c = i < 30 ? kRulerHead[static_cast<size_t>(i)] : (i < 45 ? ' ' : 0);
        if (i == 44)
            c = language == 1 ? '!' : ' ';
        ruler[static_cast<size_t>(i)] = Cell{c, attrText};
    }
    writer(0, ruler.data(), 0, kRulerCells, 1);

    std::array<Cell, cellLineWidth> line{};
    // The cut keeps the fill count below from going negative.
    std::string id = identification(language, key).substr(0, cellLineWidth);
    Cell* end = textToCells(line.data(), id, attrUnderline);
    fillCells(end, paragraphMark, attrUnderline, cellLineWidth - static_cast<int>(id.size()));
    writer(0, line.data(), 0, cellLineWidth, 1);
}

void SectCon::outputHeaderBlock(int language, const std::string& key, const std::string& title,
                                const std::string& date, bool mapIssueDate, int headerOption, LineWriter& writer) {
    std::array<std::string, kBlockLines> lines;
    std::array<int, kBlockLines> used{};
    // Blank-filled to full width so that putAt can write at any column and gaps come out as
    // blanks.
    for (std::string& l : lines)
        l.assign(cellLineWidth, ' ');
    const MasterTitle& master = masterTitle(language);
    for (int i = 0; i < 3; ++i)
        putAt(lines[static_cast<size_t>(i)], used[static_cast<size_t>(i)], 0, master.lines[static_cast<size_t>(i)]);

    // Any option outside 0 to 2 is treated as 3.
    int mode = headerOption >= 0 && headerOption <= 2 ? headerOption : 3;
    int w = 8;
    // Width and mode are passed by address and may come back changed, so the title width, number
    // column and label below must be worked out after this call.
    const std::string number = text::fitSectionNumber(key, &w, &mode);

    // The title, word-wrapped into the column between the master title and
    // the number.
    int rows = 0;
    if (!title.empty()) {
        std::vector<Cell> cells(title.size());
        textToCells(cells.data(), title, attrText);
        // The title starts at column 26 and the number at 64 - w, which leaves two blanks between
        // them: with w = 8 the title fills columns 26 to 53 and the number starts at 56. The
        // minimum of 1 keeps piece from being empty.
        const int width = std::max(36 - w, 1);
        int start = 0;
        const int last = static_cast<int>(cells.size()) - 1;
        std::vector<Cell> piece(static_cast<size_t>(width));
        bool finished = false;
        while (!finished) {
            // Every row is taken and title text is left over; the rest is dropped with a note in
            // the log.
            if (rows == kBlockLines) {
                parser_.log().line("   NOTE: section title does not fit in header, truncated.");
                break;
            }
            int limit = width - 1;
            const int before = start;
            finished = wrapCellsInto(cells, start, last, piece, 0, limit, false) == 1;
            // No progress means nothing could be placed with the last argument false, so the same
            // piece is tried again with it true. limit is passed in again at full width because
            // the first try may have changed it.
            if (!finished && start == before) {
                limit = width - 1;
                finished = wrapCellsInto(cells, start, last, piece, 0, limit, true) == 1;
            }
            std::string text = cellsToString(piece.data(), limit + 1);
            const size_t firstChar = text.find_first_not_of(' ');
            // The blanks at the front go so that each row starts at column 26. A row of nothing
            // but blanks is emptied by the loop below.
            text.erase(0, std::min<size_t>(firstChar == std::string::npos ? 0 : firstChar, 26));
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            putAt(lines[static_cast<size_t>(rows)], used[static_cast<size_t>(rows)], 26, text);
            ++rows;
            // Both tries left start where it was, so further turns would only repeat this row
            // until the block is full.
            if (!finished && start == before)
                break;
            // Blanks at the break are skipped so the next row starts with a word; if only blanks
            // remain, no empty row is added.
            while (!finished && start <= last && cells[static_cast<size_t>(start)].ch == ' ')
                ++start;
            if (start > last)
                finished = true;
        }
    }
    // The master title always takes three rows, even beside a one-row or empty section title.
    rows = std::max(rows, 3);

    const int column = 64 - w;
    // The blanks after the word shrink as the number grows: a 5-character number gets three and a
    // 6-character one two, so both label texts come to 15 characters and end in the same column.
    const int k = number.size() == 5 ? 3 : number.size() == 6 ? 2 : 1;
    const std::string label = mode == 2 ? std::string("Sect   ").substr(0, static_cast<size_t>(4 + k))
                                        : std::string("Section   ").substr(0, static_cast<size_t>(7 + k));
    used[0] = column;
    putAt(lines[0], used[0], column, label + number);
    used[1] = column;
    putAt(lines[1], used[1], column, "Page  1");

    std::string shown;
    // Without mapping, the first ten characters are shown whatever their format. With it, only a
    // date of exactly ten characters is shown; any other length, even an empty date, is logged and
    // the place left blank.
    if (!mapIssueDate) {
        shown = date.substr(0, 10);
    } else if (date.size() == 10) {
        shown = date;
    } else {
        parser_.log().line("   NOTE: section date format is non-standard,");
        parser_.log().linef("         expected len %d, found len %d.", 10, static_cast<int>(date.size()));
    }
    // The date goes on the last row. As there are at least three, it never meets the number on row
    // 0 or the page on row 1.
    const size_t dateLine = static_cast<size_t>(rows - 1);
    if (!shown.empty()) {
        used[dateLine] = column;
        putAt(lines[dateLine], used[dateLine], column, shown);
    }

    std::array<Cell, cellLineWidth> cells{};
    for (int i = 0; i < rows; ++i) {
        const std::string& l = lines[static_cast<size_t>(i)];
        // Rows before the last are written only up to their used length; the last is filled to
        // full width with underlined paragraph marks, which closes the header block.
        if (i < rows - 1) {
            textToCells(cells.data(), std::string_view(l).substr(0, static_cast<size_t>(used[static_cast<size_t>(i)])),
                        attrText);
            writer(0, cells.data(), 0, used[static_cast<size_t>(i)], 1);
        } else {
            const int n = used[static_cast<size_t>(i)];
            Cell* end = textToCells(cells.data(), std::string_view(l).substr(0, static_cast<size_t>(n)), attrUnderline);
            fillCells(end, paragraphMark, attrUnderline, cellLineWidth - n);
            writer(0, cells.data(), 0, cellLineWidth, 1);
        }
    }
}

// ---- Labelled lines ----

void SectCon::outputLabelsTo(int language, const std::string& key, const std::string& title,
                             const std::string& date, LabelWriter* first, LabelWriter* second) {
    if (first) {
        // The identification line goes to the first writer only; when just the second is given, it
        // is not written.
        ParaKindRecord record{6, 0, 0, 0};
        (*first)(&record, identification(language, key).c_str(), 1);
    }
    // One writer gets the header lines: the first if present, otherwise the second. The body below
    // is passed both.
    LabelWriter* w = first ? first : second;
    if (!w)
        return;
    outputHeaderLabels(language, key, title, date, *w);
    // Named with its class because the overload declared here hides the one in Tag.
    Tag::outputLabelsTo(language, first, second);
    (*w)(nullptr, nullptr, 1);
}

void SectCon::outputHeaderLabels(int language, const std::string& key, const std::string& title,
                                 const std::string& date, LabelWriter& writer) {
    auto line = [&](int kind, const std::string& text) {
        // The record and the text end with this call, so a writer must not keep their pointers.
        ParaKindRecord record{kind, 0, 0, 0};
        writer(&record, text.c_str(), 1);
    };
    line(7, masterTitle(language).labelled);
    line(8, title);
    line(9, "Section   " + key);
    // The page line (kind 11) comes before the date (kind 10), so the kinds do not arrive in
    // rising order. The number line above uses the key as given, without fitSectionNumber.
    line(11, "Page  1");
    line(10, date);
}

}  // namespace orvalin::sgml
