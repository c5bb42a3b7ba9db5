// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/Tables.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "sgml/LayoutEngine.h"
#include "sgml/NoCase.h"
#include "sgml/SGMLParser.h"
#include "sgml/TagNames.h"

namespace orvalin::sgml {

namespace {

// Ids that getNextTag reports for table elements. The child loops below compare against them, so
// the values must agree with the parser's own numbering.
enum : int {
    tagEntry = 65, tagRow = 66, tagColspec = 67, tagThead = 68, tagTgroup = 69,
    tagTbody = 70, tagTfoot = 71, tagTblttl = 72, tagSpanspec = 73
};

// A name matches a word exactly, or begins with the word's first five letters.
bool nameIs(std::string_view name, std::string_view word, bool exact) {
    if (exact)
        return equalNoCase(name, word);
    // A word of fewer than five letters, such as CHAR or COLS, can't match here, because the
    // name's cut has five letters. Rules for such words must set exact. The cut still tells COLNUM
    // (COLNU) from COLNAME (COLNA).
    return name.size() >= 5 && equalNoCase(name.substr(0, 5), word.substr(0, 5));
}

// Codes are 0 for L, 1 for R, 2 for CE, 3 for J and 4 for other words beginning with C, so CENTER
// gives 2 while CHAR or a bare C gives 4. An empty or unknown value returns current, which leaves
// the record as it was.
int alignOf(std::string_view v, int current) {
    if (v.empty())
        return current;
    switch (std::toupper(static_cast<unsigned char>(v[0]))) {
    case 'C': return v.size() > 1 && std::toupper(static_cast<unsigned char>(v[1])) == 'E' ? 2 : 4;
    case 'J': return 3;
    case 'L': return 0;
    case 'R': return 1;
    default: return current;
    }
}

// Names are cut to 50 characters wherever a decoder stores them, so an entry's colname and a
// colspec's colname are shortened alike and still compare equal in placeEntry.
std::string nameField(const std::string& v) {
    return v.substr(0, 50);
}

// Calls f(name, value) for each attribute pair of a tag.
template <typename F>
void forEachAttribute(const Tag& tag, F f) {
    std::string name, value;
    // Attributes are numbered from 1. The two strings are refilled for each pair, so f must copy
    // what it wants to keep.
    for (int i = 1; i <= tag.attrCount(); ++i) {
        tag.parser().getAttribute(i, tag.attributes(), name, value);
        f(name, value);
    }
}

// How an attribute's value is kept.
enum class Kept { Number, Name, Align, VAlign, Width };

// One attribute a decoder knows: its name (matched exactly, or by its first
// five letters), where its value goes and whether it is one of the newer
// attributes that are noted in the log. A rule's flag bit is its position.
template <typename R>
struct AttrRule {
    std::string_view word;
    bool exact;
    Kept kept;
    // One of the two member pointers is set and the other is null: name for Kept::Name, number for
    // the other kinds. decodeAttributes picks the pointer by kept without testing it.
    int R::*number;
    std::string R::*name;
    bool noted;
};

// The builders number, name and kept pair each kind with its pointer, so the rule tables can't
// leave the needed one null. Words match by their first five letters unless exact is passed, which
// number alone offers.
template <typename R>
constexpr AttrRule<R> number(std::string_view word, int R::*field, bool noted = false, bool exact = false) {
    return {word, exact, Kept::Number, field, nullptr, noted};
}
template <typename R>
constexpr AttrRule<R> name(std::string_view word, std::string R::*field) {
    return {word, false, Kept::Name, nullptr, field, false};
}
template <typename R>
constexpr AttrRule<R> kept(std::string_view word, Kept how, int R::*field) {
    return {word, false, how, field, nullptr, false};
}

// The number a value begins with (as atoi reads it), kept within a range no
// table can use up, so no sum of widths or positions can overflow.
int boundedNumber(const std::string& value) {
    constexpr long kLimit = 100000;
    // strtol gives 0 for text without a leading number and its largest or smallest long on
    // overflow. Clamping the long before the cast keeps the result within int.
    return static_cast<int>(std::clamp(std::strtol(value.c_str(), nullptr, 10), -kLimit, kLimit));
}

std::string lowered(std::string_view word) {
    std::string out(word);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Decodes every attribute pair of tag into record by the rules; who names
// the decoder in the log.
template <typename R, size_t N>
void decodeAttributes(const Tag& tag, R& record, const std::array<AttrRule<R>, N>& rules, const char* who) {
    ParseLog& log = tag.parser().log();
    forEachAttribute(tag, [&](const std::string& n, const std::string& v) {
        // Rules are tried in order and the first match wins. The return below leaves the lambda,
        // not the decoder, so the next attribute is still read; the unknown-attribute message is
        // reached when no rule matched.
        for (size_t i = 0; i < N; ++i) {
            const AttrRule<R>& rule = rules[i];
            if (!nameIs(n, rule.word, rule.exact))
                continue;
            // The bit follows the rule's place in its array, so reordering a rule table changes
            // what flags means. COLWIDTH is at index 5 of the ColSpec rules and sets 32.
            record.flags |= 1 << i;
            switch (rule.kept) {
            case Kept::Number: record.*rule.number = boundedNumber(v); break;
            case Kept::Name: record.*rule.name = nameField(v); break;
            case Kept::Align: record.*rule.number = alignOf(v, record.*rule.number); break;
            case Kept::VAlign:
                if (!v.empty()) {
                    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
                    int& field = record.*rule.number;
                    field = c == 'M' ? 1 : c == 'N' ? 2 : c == 'T' ? 0 : field;
                }
                break;
            case Kept::Width:
                // A width is a count of characters or points: never below 0.
                record.*rule.number = std::max(boundedNumber(v), 0);
                // The unit is noted for records that have a widthUnit field: "72pt" stores 72 with
                // unit 0, "12*" stores 12 with unit 1. Another form, such as a plain "72", keeps
                // the number, leaves the unit as it was and is logged.
                if constexpr (requires { record.widthUnit; }) {
                    auto up = [&](size_t k) { return std::toupper(static_cast<unsigned char>(v[k])); };
                    if (v.size() > 2 && up(v.size() - 2) == 'P' && up(v.size() - 1) == 'T')
                        record.widthUnit = 0;
                    else if (v.size() >= 2 && v.back() == '*')
                        record.widthUnit = 1;
                    else
                        log.linef("WARNING: %s - Problem decoding attribute '%s'", who, lowered(rule.word).c_str());
                }
                break;
            }
            if (rule.noted)
                log.linef("WARNING: %s - Decoded new attribute '%s'", who, lowered(rule.word).c_str());
            return;
        }
        log.linef("SEVR: %s - Unknown attribute '%s'!", who, n.c_str());
    });
}

// Reads the end tag the reader supplies after an element without content.
void readSuppliedEnd(SGMLParser& parser, const char* who) {
    // One tag is taken from the input, whichever kind it is, and a start tag is logged. At the end
    // of the input nothing is pending, so the function just returns.
    int isStart = 0, id = 0;
    if (!parser.getNextTag(&isStart, &id))
        return;
    if (isStart)
        parser.log().linef("%s - Unexpected start tag %d", who, id);
    parser.clearPending(isStart);
}

// Reads and drops an element that has no place where it stands.
void dropElement(SGMLParser& parser, Tag* parent, int id) {
    // The base constructor without BaseOnly reads the element's content, as TEntry relies on. The
    // object then goes out of scope with all it read, and the caller's loop stands at the next
    // sibling.
    Tag dropped(parser, id, parent, false);
}

// Total width of the columns a[1] onwards with space between them; a[0] is unused. Starting at
// -space cancels the gap after the last column: widths 30 and 20 with space 2 give -2 + 32 + 22 =
// 52. A reduction r[i] counts only if the column keeps at least minWidth, so with r of 5 and 14
// and a minimum of 8 the widths count as 25 and 20.
int fitWidth(const std::vector<int>& a, const std::vector<int>& r, int space, int minWidth) {
    int f = -space;
    for (size_t i = 1; i < a.size(); ++i) {
        int w = a[i];
        if (!r.empty() && a[i] - r[i] >= minWidth)
            w -= r[i];
        f += w + space;
    }
    return f;
}

}  // namespace

// ---- Table ----

Table::Table(SGMLParser& parser, Para* parent, const NumberingContext& numbering,
             text::CMapStringToStandSummary* standards, const ReferenceMaps& maps)
    : Para(parser, tagTable, parent, numbering, 99, standards, maps, BaseOnly{}) {
    std::string name, value;
    // Only the first attribute is examined, and its name and value must both match in full, apart
    // from letter case.
    if (parser.getAttribute(1, attrs_, name, value) > 0)
        fullWidth_ = equalNoCase(name, "TBLWIDTH") && equalNoCase(value, "FULL");
    readParagraphContent();
}

// The table takes the number of the level above it: the level is lowered by one, but not below -1,
// while paraNumber runs. The whole numbering context is then put back, so callers see no change
// although the method is const.
std::string Table::tableNumber() const {
    NumberingContext saved = numbering_;
    auto& self = const_cast<Table&>(*this);
    self.numbering_.level = std::max(numbering_.level - 1, -1);
    std::string number = paraNumber();
    self.numbering_ = saved;
    return number;
}

void Table::outputTo(int, int language, LineWriter& writer) {
    LayoutEngine& engine = parser_.layout();
    engine.endParagraph(writer);
    // The indents set here, and those computeWidths later moves to centre or widen the table,
    // belong to this pushed frame. The pop at the end must match it, or they would carry over into
    // the text after the table.
    engine.pushParaDef();
    ParaDefFrame& f = engine.frame();
    f.blankLinesBeforeText = blankLinesBefore();
    // firstColumn counts from 1 while an indent counts the cells before the text, hence the
    // subtraction.
    f.firstTextIndent = f.nextTextIndent = firstColumn() - 1;
    engine.endParagraphWithBlankLines(1, writer);
    if (language == 0) {
        const Text* cap = captionEN_ ? captionEN_.get() : captionFR_.get();
        if (cap) {
            cap->outputTo(parser_, writer);
            engine.endParagraphWithBlankLines(1, writer);
            engine.endParagraph(writer);
        }
    }
    const std::string number = tableNumber();
    if (children_) {
        for (auto& node : *children_) {
            if (node->isText())
                continue;
            Tag& child = static_cast<Tag&>(*node);
            // A tgroup goes through outputTable because it needs the table number and the
            // full-width setting, which outputTo has no parameters for.
            if (child.tagId() == tagTgroup)
                static_cast<TGroup&>(child).outputTable(language, number, fullWidth_, writer);
            else
                child.outputTo(language, writer);
        }
    }
    engine.endParagraph(writer);
    engine.popParaDef();
}

void Table::outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) {
    // The table's own labels go to one writer, first if present and otherwise second; with
    // neither, nothing is done. The children receive both and make their own choice.
    LabelWriter* w = first ? first : second;
    if (!w)
        return;
    (*w)(nullptr, nullptr, 1);
    // The number is taken before kind is changed to 12. tableNumber restores the context it found,
    // so calling it later would number with the new kind.
    const std::string number = tableNumber();
    numbering_.kind = 12;
    ParaKindRecord record{12, 0, 0, 0};
    (*w)(&record, number.c_str(), 0);
    if (const Text* cap = caption(language ? 1 : 0))
        (*w)(nullptr, cap->getText(), 1);
    if (children_) {
        for (auto& node : *children_) {
            if (node->isText())
                continue;
            static_cast<Tag&>(*node).outputLabelsTo(language, first, second);
        }
    }
    (*w)(nullptr, nullptr, 1);
}

// ---- Specifications ----

ColSpec::ColSpec(SGMLParser& parser, Tag* parent) : Tag(parser, tagColspec, parent, false, BaseOnly{}) {
    using R = ColSpecRecord;
    // The order of the rules fixes the bits in record.flags. CHAR is matched exactly since it is
    // too short for the five-letter match, and CHAROFF and CHAR are noted in the log when met.
    static const std::array<AttrRule<R>, 8> rules{
        number("COLNUM", &R::colnum),          name("COLNAME", &R::colname),
        kept("ALIGN", Kept::Align, &R::align), number("CHAROFF", &R::charoff, true),
        number("CHAR", &R::charCode, true, true), kept("COLWIDTH", Kept::Width, &R::colwidth),
        number("COLSEP", &R::colsep),          number("ROWSEP", &R::rowsep)};
    decodeAttributes(*this, record, rules, "ColSpec::ColSpec");
    // The supplied end tag must be taken here. Left in the input, it would reach the loop in
    // TGroup or TPart, which ends at the first end tag it sees, and the rest of the group would be
    // lost.
    readSuppliedEnd(parser, "ColSpec::ColSpec");
}

SpanSpec::SpanSpec(SGMLParser& parser, Tag* parent) : Tag(parser, tagSpanspec, parent, false, BaseOnly{}) {
    using R = SpanSpecRecord;
    static const std::array<AttrRule<R>, 8> rules{
        name("NAMEST", &R::namest),            name("NAMEEND", &R::nameend),
        name("SPANNAME", &R::spanname),        kept("ALIGN", Kept::Align, &R::align),
        number("CHAROFF", &R::charoff, true),  number("CHAR", &R::charCode, true, true),
        number("COLSEP", &R::colsep),          number("ROWSEP", &R::rowsep)};
    decodeAttributes(*this, record, rules, "SpanSpec::SpanSpec");
    readSuppliedEnd(parser, "SpanSpec::SpanSpec");
}

// ---- Entries, rows, parts ----

TEntry::TEntry(SGMLParser& parser, Tag* parent) : Tag(parser, tagEntry, parent, false) {
    // The base constructor has already read the content, so the attributes and the finished
    // children are handled here. An entry without children keeps its decoded spec and text lengths
    // as they were initialised.
    decodeEntrySpec();
    if (!children_)
        return;
    for (size_t i = 0; i < children_->size();) {
        Node* node = (*children_)[i].get();
        if (node->isText()) {
            std::string_view t = static_cast<Text*>(node)->text();
            // Up to eight spaces, or an empty string, count as layout between elements and are
            // removed. Other text is logged but stays among the children.
            if (t.size() <= 8 && std::all_of(t.begin(), t.end(), [](char c) { return c == ' '; })) {
                // Erasing moves the next child into position i, so the index is not advanced on
                // this path.
                children_->erase(children_->begin() + static_cast<long>(i));
                continue;
            }
            parser.log().linef("WARNING: TEntry::TEntry - Found wayward text string, len=%d text;'%.*s'",
                               static_cast<int>(t.size()), static_cast<int>(t.size()), t.data());
        } else {
            Tag& tag = static_cast<Tag&>(*node);
            if (tag.tagId() == tagEng || tag.tagId() == tagFr) {
                const int language = tag.tagId() == tagFr ? 1 : 0;
                ScratchBlock blockScratch(parser.layout());
                CellBlock& block = *blockScratch;
                // The eng or fr element is rendered just to count its cells. The count is added to
                // the length for its language, so two eng elements of 10 and 15 cells give 25.
                // TRow turns these lengths into the column widths wanted by computeWidths.
                parser.layout().renderIntoBlock(tag, block, language, parser.writers().queryOnlyWriter());
                (language ? frenchLength_ : englishLength_) += block.used;
            }
        }
        ++i;
    }
}

void TEntry::decodeEntrySpec() {
    using R = EntrySpec;
    // As in the other decoders, the position in this table is the flag bit: COLNAME sets 1,
    // SPANNAME 2 and MOREROWS 4.
    static const std::array<AttrRule<R>, 10> rules{
        name("COLNAME", &R::colname),            name("SPANNAME", &R::spanname),
        number("MOREROWS", &R::morerows),        number("COLSEP", &R::colsep),
        number("ROWSEP", &R::rowsep),            number("ROTATE", &R::rotate),
        kept("VALIGN", Kept::VAlign, &R::valign), kept("ALIGN", Kept::Align, &R::align),
        number("CHAROFF", &R::charoff, true),    number("CHAR", &R::charCode, true, true)};
    decodeAttributes(*this, spec, rules, "TEntry::decodeEntrySpec");
}

TRow::TRow(SGMLParser& parser, Tag* parent, ColumnTextWidths& widths)
    : Tag(parser, tagRow, parent, false, BaseOnly{}) {
    std::string name, value;
    // ROWSEP is recognised only as the first attribute; otherwise rowsep keeps its initial value.
    if (parser.getAttribute(1, attrs_, name, value) > 0 && equalNoCase(name, "ROWSEP"))
        rowsep = boundedNumber(value);
    int entries = 0;
    int isStart = 0, id = 0;
    while (parser.getNextTag(&isStart, &id)) {
        flushPendingText();
        if (isStart) {
            if (id == tagEntry) {
                auto entry = std::make_unique<TEntry>(parser, this);
                ++entries;
                // Entries are numbered from 1 and the number indexes the width arrays directly, so
                // slot 0 is unused and kEntries is the last valid index. Entries past it have been
                // read in full before they are dropped, which keeps the input in step.
                if (entries <= ColumnTextWidths::kEntries) {
                    auto k = static_cast<size_t>(entries);
                    // The group passes one widths object to all its parts and rows, so each slot
                    // ends up with the longest text of that position in the whole group. The
                    // position is the entry's order in its row; colname and spanname play no part
                    // here.
                    widths.english[k] = std::max(widths.english[k], entry->textLength(0));
                    widths.french[k] = std::max(widths.french[k], entry->textLength(1));
                    appendChild(std::move(entry));
                } else {
                    parser.log().linef("TRow::TRow - More than %d entries in a row, entry dropped.",
                                       ColumnTextWidths::kEntries);
                }
            } else {
                parser.log().linef("TRow::TRow - Unexpected child tag %d", id);
                dropElement(parser, this, id);
            }
        }
        parser.clearPending(isStart);
        // Each child constructor takes its own end tag, so an end tag seen here is the row's own.
        if (!isStart)
            break;
    }
    // Capped because entries also counts the dropped ones, and computeWidths uses largestRow as a
    // bound when it reads the width arrays.
    widths.largestRow = std::max(widths.largestRow, std::min(entries, ColumnTextWidths::kEntries));
}

TPart::TPart(SGMLParser& parser, int tagId, Tag* parent, ColumnTextWidths& widths)
    : Tag(parser, tagId, parent, false, BaseOnly{}) {
    // Kinds are 0 for the head, 1 for the foot and 2 for the body. The output methods choose
    // underlining and label marks by them.
    partKind = tagId == tagThead ? 0 : tagId == tagTfoot ? 1 : 2;
    valign = tagId == tagThead ? 2 : 0;
    std::string name, value;
    // Codes are 0 for TOP, 1 for MIDDLE and 2 for any other value given. Without the attribute,
    // the default set above stands: 2 for a head, 0 for the other parts.
    if (parser.getAttribute(1, attrs_, name, value) > 0 && equalNoCase(name, "VALIGN"))
        valign = equalNoCase(value, "TOP") ? 0 : equalNoCase(value, "MIDDLE") ? 1 : 2;
    int isStart = 0, id = 0;
    while (parser.getNextTag(&isStart, &id)) {
        flushPendingText();
        if (isStart) {
            if (id == tagRow) {
                appendChild(std::make_unique<TRow>(parser, this, widths));
            } else if (id == tagColspec) {
                // Built only to take the colspec and its end tag off the input; the columns used
                // for layout are those of the group.
                ColSpec dropped(parser, this);
            } else {
                parser.log().linef("TPart::TPart - Unexpected child tag %d", id);
                dropElement(parser, this, id);
            }
        }
        parser.clearPending(isStart);
        if (!isStart)
            break;
    }
}

// ---- Group ----

TGroup::TGroup(SGMLParser& parser, Tag* parent) : Tag(parser, tagTgroup, parent, false, BaseOnly{}) {
    // Without attributes groupSpec_ stays null, so code that reads it must test it first, as
    // columnCount and computeWidths do.
    if (!attrs_.empty()) {
        groupSpec_ = std::make_unique<GroupSpec>();
        decodeGroupSpec();
    }
    int isStart = 0, id = 0;
    while (parser.getNextTag(&isStart, &id)) {
        flushPendingText();
        if (isStart) {
            if (id == tagColspec) {
                auto spec = std::make_unique<ColSpec>(parser, this);
                if (static_cast<int>(columns_.size()) < kSlots) {
                    // A copy goes into columns_, where widths and positions are later rewritten,
                    // while the element itself is kept in specs_ as read. Colspecs beyond kSlots
                    // still go into specs_ but get no column.
                    ColSpecRecord r = spec->record;
                    // A colspec without a number takes its place in the order read, counted from
                    // 1.
                    if (r.colnum == 0)
                        r.colnum = static_cast<int>(columns_.size()) + 1;
                    columns_.push_back(r);
                } else {
                    parser.log().linef("Warning - TGroup::TGroup - More than %d colspecs, colspec dropped.", kSlots);
                }
                specs_.push_back(std::move(spec));
            } else if (id == tagSpanspec) {
                auto spec = std::make_unique<SpanSpec>(parser, this);
                if (static_cast<int>(spans_.size()) < kSlots)
                    spans_.push_back(spec->record);
                else
                    parser.log().linef("Warning - TGroup::TGroup - More than %d spanspecs, spanspec dropped.", kSlots);
                specs_.push_back(std::move(spec));
            } else if (id == tagThead || id == tagTbody || id == tagTfoot) {
                appendChild(std::make_unique<TPart>(parser, id, this, widths_));
            } else {
                parser.log().linef("Warning - TGroup::TGroup - Unexpected child tag %d", id);
                dropElement(parser, this, id);
            }
        }
        parser.clearPending(isStart);
        if (!isStart)
            break;
    }
    // Columns without a colspec are added so that layout can index them: COLS of 4 with two
    // colspecs adds numbers 3 and 4. The cap at kSlots keeps a large COLS from growing the list
    // further.
    const int wanted = std::min(columnCount(), kSlots);
    while (static_cast<int>(columns_.size()) < wanted) {
        ColSpecRecord r;
        r.colnum = static_cast<int>(columns_.size()) + 1;
        parser.log().linef("Warning - TGroup::TGroup - Initialising missing colspec %d", r.colnum);
        columns_.push_back(r);
    }
}

void TGroup::decodeGroupSpec() {
    using R = GroupSpec;
    static const std::array<AttrRule<R>, 7> rules{
        number("COLS", &R::cols, false, true),   number("TGROUPSTYLE", &R::tgroupstyle, true),
        number("COLSEP", &R::colsep),            number("ROWSEP", &R::rowsep),
        kept("ALIGN", Kept::Align, &R::align),   number("CHAROFF", &R::charoff, true),
        number("CHAR", &R::charCode, true, true)};
    decodeAttributes(*this, *groupSpec_, rules, "TGroup::decodeGroupSpec");
}

int TGroup::columnCount() const {
    // The larger of the columns on record and the COLS attribute, and at least 1, so it can serve
    // as a divisor. COLS itself isn't capped, so the result may exceed the size of columns_.
    const int cols = groupSpec_ ? groupSpec_->cols : 1;
    return std::max({static_cast<int>(columns_.size()), cols, 1});
}

// Settles the column widths and returns the total width W. Declared widths are summed first; if
// they exceed the line, widths are worked out from the text lengths in ever harsher stages. If no
// widths exist, the columns share the room equally. It also changes columnSpace_ and the current
// frame's indents, so it must run before placeEntry and before lines are written.
int TGroup::computeWidths(int language, const std::string& number, bool fullWidth) {
    ParseLog& log = parser_.log();
    const int slots = static_cast<int>(columns_.size());
    // Starting at minus one gap leaves gaps only between columns: widths 20 and 30 with a gap of 2
    // give -2 + 22 + 32 = 52. If no column adds a width, the sum stays at -columnSpace_, and that
    // value later selects equal widths.
    int m = -columnSpace_;
    // The unit of the first column decides how all the columns are read. In the other mode a
    // column whose width is 0 adds nothing, not even its gap.
    const bool proportional = !columns_.empty() && columns_[0].widthUnit == 1;
    for (int i = 0; i < slots; ++i) {
        ColSpecRecord& c = columns_[static_cast<size_t>(i)];
        // 5 is not a code that alignOf can return; a column still holding it takes the group's
        // alignment if the group had attributes.
        if (c.align == 5 && groupSpec_)
            c.align = groupSpec_->align;
        if (proportional) {
            m += c.colwidth + columnSpace_;
            log.linef("     Note - col_cnt=%d - increment full_colwidth by: colwidth (%d) + inter_col_space (%d) = %d",
                      i + 1, c.colwidth, columnSpace_, m);
        } else if (c.colwidth > 0) {
            c.colwidth /= 12;
            m += c.colwidth + columnSpace_;
            log.linef("     Note - col_cnt=%d - practical full_colwidth: colwidth (%d) + inter_col_space (%d) = %d",
                      i + 1, c.colwidth, columnSpace_, m);
        }
    }
    log.linef("   Table number %s: cols=%d width=%d", number.c_str(), columnCount(), m);

    int W = m;
    int minWidth = 8;
    if (m > kLineWidth) {
        // Only columns that occur in some row and also have a slot are fitted, which keeps both
        // arrays within bounds. In a, index 1 is the first column and holds its longest text in
        // the chosen language.
        const int n = std::min(widths_.largestRow, slots);
        std::vector<int> a(static_cast<size_t>(n) + 1, 0);
        for (int i = 1; i <= n; ++i)
            a[static_cast<size_t>(i)] = language ? widths_.french[static_cast<size_t>(i)]
                                                 : widths_.english[static_cast<size_t>(i)];
        // First stage: if the longest texts fit side by side, those lengths become the widths,
        // whatever was declared.
        int f = fitWidth(a, {}, columnSpace_, 0);
        bool fitted = false;
        if (f <= kLineWidth) {
            log.linef("      NOTE: set width to %d by summing actual widths.", f);
            fitted = true;
        }
        // Second stage: widths shrink roughly in proportion. For each gap, from the present one
        // down to 1, minimum widths from 8 down to 5 are tried, so a smaller minimum is preferred
        // to a smaller gap.
        for (int space = columnSpace_; !fitted && space >= 1; --space) {
            columnSpace_ = space;
            for (minWidth = 8; !fitted && minWidth >= 5; --minWidth) {
                // L becomes the narrowest width still above the minimum and serves as the unit of
                // reduction. If it stays at 9999, no column can shrink at this minimum and the
                // next lower one is tried.
                int L = 9999;
                for (int i = 1; i <= n; ++i)
                    if (a[static_cast<size_t>(i)] > minWidth)
                        L = std::min(L, a[static_cast<size_t>(i)]);
                if (L == 9999)
                    continue;
                // t grows until the narrowest shrinkable column would reach minWidth: with L of 12
                // and a minimum of 8, t runs from 1 to 4.
                for (int t = 1; L - t + 1 > minWidth; ++t) {
                    std::vector<int> r(a.size(), 0);
                    for (int i = 1; i <= n; ++i) {
                        const int ai = a[static_cast<size_t>(i)];
                        // q is the width measured in units of L, rounded, so wide columns give up
                        // more. With L of 10, widths 10, 26 and 40 have q of 1, 3 and 4, and t of
                        // 2 takes off 2, 6 and 8.
                        const int q = std::max(ai / L, 0) + (ai % L > L / 2 ? 1 : 0);
                        r[static_cast<size_t>(i)] = t * q;
                    }
                    f = fitWidth(a, r, columnSpace_, minWidth);
                    if (f <= kLineWidth) {
                        // The test must be the same as the one in fitWidth, or the widths stored
                        // would not add up to the f that was found to fit.
                        for (int i = 1; i <= n; ++i)
                            if (a[static_cast<size_t>(i)] - r[static_cast<size_t>(i)] >= minWidth)
                                a[static_cast<size_t>(i)] -= r[static_cast<size_t>(i)];
                        if (columnSpace_ == 2 && minWidth == 8)
                            log.linef("      NOTE: set width to %d by reducing actual widths.", f);
                        else
                            log.linef("      NOTE: set width to %d by reducing actual widths, min=%d col_space=%d.", f,
                                      minWidth, columnSpace_);
                        fitted = true;
                        break;
                    }
                }
            }
        }
        if (!fitted) {
            columnSpace_ = 1;
            // Third stage: with a gap of 1, every column at or above the minimum is cut to it,
            // however long its text. Ten such columns need 89 characters at 8, 79 at 7 and 59 at
            // 5. The cuts stay in a from one turn to the next.
            for (minWidth = 8; !fitted && minWidth >= 5; --minWidth) {
                for (int i = 1; i <= n; ++i)
                    if (a[static_cast<size_t>(i)] >= minWidth)
                        a[static_cast<size_t>(i)] = minWidth;
                f = fitWidth(a, {}, columnSpace_, 0);
                if (f <= kLineWidth) {
                    log.linef("      NOTE: set width to %d by reducing actual widths to 5 disproportionately, min=%d "
                              "col_space=%d.", f, minWidth, columnSpace_);
                    fitted = true;
                }
            }
        }
        // Last stage: each round takes one character from the columns that have at least h. A
        // column of 5 goes to 4, 3, 2 and 1 over the four rounds, so no width reaches 0.
        for (int h = 5; !fitted && h >= 2; --h) {
            for (int i = 1; i <= n; ++i)
                if (a[static_cast<size_t>(i)] >= h)
                    --a[static_cast<size_t>(i)];
            f = fitWidth(a, {}, columnSpace_, 0);
            if (f <= kLineWidth) {
                log.linef("      NOTE: set width to %d by reducing actual widths to 2 disproportionately, min=%d "
                          "col_space=%d.", f, h, columnSpace_);
                fitted = true;
            }
        }
        // The fitted widths replace the declared ones, and unit 1 marks them as character counts
        // that need no scaling. If no stage fitted, W keeps the declared total and outputTable
        // decides whether to write the table.
        if (fitted) {
            for (int i = 1; i <= n; ++i) {
                columns_[static_cast<size_t>(i - 1)].colwidth = a[static_cast<size_t>(i)];
                columns_[static_cast<size_t>(i - 1)].widthUnit = 1;
            }
            W = f;
        }
        if (fitted)
            minWidth = std::max(minWidth, 5);
    }

    // With more than two columns the first indent is held to 26, leaving more of the line for the
    // table. This has to come before T is worked out from it.
    ParaDefFrame& frame = parser_.layout().frame();
    if (columnCount() > 2 && frame.firstTextIndent > 26)
        frame.firstTextIndent = 26;
    // T is the room on the line after the right indent, the left margin and the first indent.
    const int T = kLineWidth - frame.firstRightIndent - frame.leftMargin - frame.firstTextIndent;
    // W still has its starting value, so there are no widths to use. E is one column's share
    // including its gap: with T of 60, four columns and a gap of 2, E is 62 / 4 = 15, the columns
    // get 13 and W is 58.
    if (W == -columnSpace_) {
        const int count = std::max(columnCount(), 1);
        int E = std::max((columnSpace_ + (fullWidth ? kLineWidth : T)) / count, columnSpace_ + minWidth);
        W = count * E - columnSpace_;
        // The minimum share can push the total past the line when there are many columns. The
        // share then shrinks until the total fits or each column is down to one character.
        while (W > kLineWidth && E > columnSpace_ + 1) {
            --E;
            W = count * E - columnSpace_;
        }
        for (ColSpecRecord& c : columns_)
            c.colwidth = E - columnSpace_;
        log.linef("     Note - equal widths: full_colwidth=%d colwidth=%d", W, E - columnSpace_);
    } else if (T - W > 0) {
        // Half the spare room is put before the table: T of 60 and W of 40 move both indents by
        // 10. An odd character is left over on the right.
        const int d = (T - W) / 2;
        frame.firstTextIndent += d;
        frame.nextTextIndent += d;
        log.linef("     Note - centre widths: fmt_firstline=%d fmt_otherline=%d", frame.firstTextIndent,
                  frame.nextTextIndent);
    }
    // A table wider than the room takes space back from the indent: with T of 50, W of 60 and an
    // indent of 12, the indent becomes 2. It stops at 0, so a wider table can still overrun T.
    if (W > T) {
        frame.firstTextIndent = std::max(frame.firstTextIndent - (W - T), 0);
        frame.nextTextIndent = frame.firstTextIndent;
    }
    return W;
}

// Finds the column an entry belongs to, counted from 1, and its first and last character positions
// in s and e, also from 1. The result can lie beyond the last slot when the row has more entries
// than columns; the caller must test for that before using it.
int TGroup::placeEntry(const TEntry& entry, int k, int& s, int& e) {
    const int slots = static_cast<int>(columns_.size());
    // The entry's order in the row is the default. A matching colname replaces it, and a span
    // whose start column is found replaces that in turn.
    int column = k;
    if (!entry.spec.colname.empty()) {
        for (int i = 0; i < slots; ++i)
            if (columns_[static_cast<size_t>(i)].colname == entry.spec.colname) {
                column = i + 1;
                break;
            }
    }
    // -1 means that no span applies, so 0 remains usable as a real span width.
    int spanWidth = -1;
    if (!entry.spec.spanname.empty()) {
        for (const SpanSpecRecord& span : spans_) {
            if (span.spanname != entry.spec.spanname)
                continue;
            for (int i = 0; i < slots; ++i)
                if (columns_[static_cast<size_t>(i)].colname == span.namest) {
                    column = i + 1;
                    break;
                }
            // The span reaches to the column named nameend; the search ends
            // at the last slot when no column has that name.
            spanWidth = 0;
            for (int i = column - 1; i < slots; ++i) {
                const ColSpecRecord& c = columns_[static_cast<size_t>(i)];
                if (equalNoCase(c.colname, span.nameend) || i == slots - 1) {
                    spanWidth += c.colwidth;
                    break;
                }
                spanWidth += c.colwidth + 1;
            }
        }
    }
    // The start is one past the earlier columns and their gaps: with widths 10 and 12 and a gap of
    // 2, the third column starts at 1 + 12 + 14 = 27.
    s = 1;
    for (int i = 1; i < column && i <= slots; ++i)
        s += columns_[static_cast<size_t>(i - 1)].colwidth + columnSpace_;
    // A column outside the slots has width 0, which gives e = s - 1, an empty range, unless a span
    // supplied a width.
    const int width = column >= 1 && column <= slots ? columns_[static_cast<size_t>(column - 1)].colwidth : 0;
    e = s + (spanWidth >= 0 ? spanWidth : width) - 1;
    // outputTable reads these positions back when it moves cells down to the bottom of a row.
    if (column >= 1 && column <= slots) {
        columns_[static_cast<size_t>(column - 1)].firstPos = s;
        columns_[static_cast<size_t>(column - 1)].lastPos = e;
    }
    return column;
}

// Writes the group row by row. Each entry is rendered to cells, wrapped into its column's band of
// a character grid, and the finished grid is written line by line with the frame's margin and
// indent. The grid holds one table row and is rebuilt for the next.
void TGroup::outputTable(int language, const std::string& number, bool fullWidth, LineWriter& writer) {
    if (!children_)
        return;
    // Reset because an earlier call may have left computeWidths with a gap of 1.
    columnSpace_ = 2;
    const int W = computeWidths(language, number, fullWidth);
    ParseLog& log = parser_.log();
    // A table of 73 characters or more is logged and left out completely, though its columns and
    // the frame's indents have been adjusted by now.
    if (W >= 73) {
        log.line("TGroup::outputTo - Computed table width greater than line width, aborting.");
        return;
    }
    LayoutEngine& engine = parser_.layout();
    bool underlinedBefore = false;
    std::vector<std::string> grid;
    for (auto& partNode : *children_) {
        if (partNode->isText())
            continue;
        auto& part = static_cast<TPart&>(*partNode);
        if (!part.children())
            continue;
        const auto& rows = *part.children();
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r]->isText()) {
                log.line("TGroup::outputTo - Unexpected tag: not a Row.");
                continue;
            }
            auto& row = static_cast<TRow&>(*rows[r]);
            // Every row starts with one blank line, so a row without text still writes a line;
            // more lines are added as entries wrap.
            grid.assign(1, std::string(kGridChars, ' '));
            std::vector<int> valigns;
            int k = 0;
            bool cut = false;
            if (row.children()) {
                for (auto& entryNode : *row.children()) {
                    if (entryNode->isText()) {
                        log.line("TGroup::outputTo - Unexpected tag: not an Entry.");
                        continue;
                    }
                    auto& entry = static_cast<TEntry&>(*entryNode);
                    ++k;
                    engine.endParagraph(writer);
                    ScratchBlock blockScratch(parser_.layout());
                    CellBlock& block = *blockScratch;
                    engine.renderIntoBlock(entry, block, language, parser_.writers().queryOnlyWriter());
                    int s = 0, e = 0;
                    const int column = placeEntry(entry, k, s, e);
                    // Stored before any of the checks below can skip the entry, so the index in
                    // valigns remains the entry's order in the row.
                    valigns.push_back(entry.spec.valign);
                    // Grid lines are kGridChars long, so e is cut to keep the destination span
                    // below inside the line.
                    if (e > kGridChars) {
                        log.linef("TGroup::outputTo - Entry %d reaches past %d characters, cut.", k, kGridChars);
                        e = kGridChars;
                    }
                    if (column > static_cast<int>(columns_.size())) {
                        log.linef("TGroup::outputTo - Entry %d beyond the group's %d columns, dropped.", k,
                                  static_cast<int>(columns_.size()));
                        continue;
                    }
                    // Nothing can be placed in an empty range, which arises from a column of width
                    // 0 or from a start beyond the cut at kGridChars.
                    if (s < 1 || s > e)
                        continue;
                    // Leading blanks and trailing paragraph marks are skipped so they don't use up
                    // width or add lines. An empty or blank entry ends with first past last, and
                    // the wrapping loop doesn't run.
                    int first = 0;
                    int last = block.used - 1;
                    while (first <= last && block.cells[static_cast<size_t>(first)].ch == ' ')
                        ++first;
                    while (last >= first && block.cells[static_cast<size_t>(last)].ch == paragraphMark)
                        --last;
                    std::span<const Cell> source(block.cells.data(), static_cast<size_t>(block.used));
                    // Each turn fills one grid line within this column. Lines already added by an
                    // earlier entry of the row are reused, so entries stand side by side and the
                    // tallest sets the height.
                    for (size_t line = 0; first <= last; ++line) {
                        if (line >= grid.size()) {
                            if (static_cast<int>(grid.size()) >= kGridLines) {
                                cut = true;
                                break;
                            }
                            grid.emplace_back(kGridChars, ' ');
                        }
                        // The span is taken after the grid has grown, because adding a line can
                        // move the strings it points into.
                        std::span<char> dest(grid[line].data() + (s - 1), static_cast<size_t>(e - s + 1));
                        int lastIndex = e - s;
                        int start = first;
                        // start comes back at the first cell not yet placed, and a nonzero result
                        // means the text is finished. If start hasn't moved, going on would add
                        // blank lines up to kGridLines without placing anything.
                        const int done = wrapCellsToWidth(source, start, last, dest, lastIndex, true);
                        if (done)
                            break;
                        if (start == first)  // nothing fitted: leave the rest
                            break;
                        first = start;
                    }
                }
            }
            if (cut)
                log.linef("TGroup::outputTo - Entry taller than %d lines, cut.", kGridLines);
            const int lines = static_cast<int>(grid.size());
            if (lines > 1) {
                // Entries whose valign is 2 are moved down to the bottom of the row. This waits
                // until all entries are placed, since the row's height isn't known before.
                for (size_t i = 0; i < valigns.size() && i < columns_.size(); ++i) {
                    if (valigns[i] != 2)
                        continue;
                    const ColSpecRecord& c = columns_[i];
                    const int s = c.firstPos, e = std::min(c.lastPos, kGridChars);
                    if (s < 1 || e < s)
                        continue;
                    const auto from = static_cast<size_t>(s - 1);
                    const auto width = static_cast<size_t>(e - s + 1);
                    // The band between from and from + width moves down a line at a time until its
                    // text touches the last line. Text on the first of three lines needs two
                    // steps; a blank band stops after lines - 1 steps.
                    for (int step = 0; step < lines - 1; ++step) {
                        if (grid.back().find_first_not_of(' ', from) < from + width)
                            break;
                        // Copying runs from the bottom up so that each line is read before it is
                        // overwritten; the top line is then blanked.
                        for (size_t l = grid.size() - 1; l > 0; --l)
                            grid[l].replace(from, width, grid[l - 1], from, width);
                        grid[0].replace(from, width, width, ' ');
                    }
                }
            }
            const bool lastRow = r + 1 == rows.size();
            for (int l = 0; l < lines; ++l) {
                // Within a group, one underline goes to the last line of the first head row
                // written or, with no head row before it, to the first line of the body. A body's
                // last row is underlined on its last line in any case.
                bool underline = false;
                const bool headEnd = part.partKind == 0 && l == lines - 1;
                const bool bodyStart = part.partKind == 2 && r == 0 && l == 0;
                if (!underlinedBefore && (headEnd || bodyStart))
                    underline = true;
                if (part.partKind == 2 && lastRow && l == lines - 1)
                    underline = true;
                if (underline)
                    underlinedBefore = true;
                const ParaDefFrame& f = engine.frame();
                std::vector<Cell> cells;
                cells.reserve(static_cast<size_t>(f.leftMargin + f.firstTextIndent + kGridChars));
                for (int i = 0; i < f.leftMargin; ++i)
                    cells.push_back(Cell{' ', attrText});
                for (int i = 0; i < f.firstTextIndent; ++i)
                    cells.push_back(Cell{f.firstLeader, attrText});
                const std::string& text = grid[static_cast<size_t>(l)];
                // Trailing blanks are not written. An underlined line is extended to the table
                // width instead, so the rule runs across columns without text.
                size_t end = text.find_last_not_of(' ');
                end = end == std::string::npos ? 0 : end + 1;
                // The clamp keeps end within the grid line, which the loop below indexes.
                if (underline)
                    end = std::max(end, static_cast<size_t>(std::clamp(W, 0, kGridChars)));
                for (size_t i = 0; i < end; ++i)
                    cells.push_back(Cell{static_cast<std::uint8_t>(text[i]), underline ? attrUnderline : attrText});
                writer(0, cells.data(), 0, static_cast<int>(cells.size()), 1);
            }
        }
    }
}

// Writes one label for each entry, with its row and its place in the row, both counted from 1.
// Rows are counted afresh in each part, and text nodes between elements don't count.
void TGroup::outputTableLabels(int language, LabelWriter* first, LabelWriter* second) {
    LabelWriter* w = first ? first : second;
    if (!children_ || !w)
        return;
    LayoutEngine& engine = parser_.layout();
    bool headSeen = false;
    for (auto& partNode : *children_) {
        if (partNode->isText())
            continue;
        auto& part = static_cast<TPart&>(*partNode);
        // Set before the test for children, so a head without rows still counts as a head for the
        // parts after it.
        if (part.partKind == 0)
            headSeen = true;
        if (!part.children())
            continue;
        int rowNumber = 0;
        for (auto& rowNode : *part.children()) {
            if (rowNode->isText())
                continue;
            // Counted before the test for children, so a row without entries still uses up its
            // number.
            ++rowNumber;
            auto& row = static_cast<TRow&>(*rowNode);
            if (!row.children())
                continue;
            int k = 0;
            for (auto& entryNode : *row.children()) {
                if (entryNode->isText())
                    continue;
                ++k;
                ScratchBlock blockScratch(parser_.layout());
                CellBlock& block = *blockScratch;
                engine.renderIntoBlock(static_cast<Tag&>(*entryNode), block, language,
                                       parser_.writers().queryOnlyWriter());
                ParaKindRecord record{13, 0, rowNumber, k};
                // Outside the head, the first row of a part gets 0 when no head came before it, so
                // it is marked differently from the rows below; the others get 1. Head entries
                // keep the record as built.
                if (part.partKind != 0)
                    record.isBody = (!headSeen && rowNumber == 1) ? 0 : 1;
                (*w)(&record, block.text().c_str(), 1);
            }
        }
    }
}

}  // namespace orvalin::sgml
