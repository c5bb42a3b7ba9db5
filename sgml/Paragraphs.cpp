// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/Paragraphs.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <optional>

#include "sectiontext/lineformat/ANSI_OEM_Cnvrt.h"
#include "sgml/LayoutEngine.h"
#include "sgml/SGMLParser.h"
#include "sgml/TagNames.h"
#include "sgml/Tables.h"
#include "sgml/cells.h"
#include "sgml/designations.h"

namespace orvalin::sgml {

namespace {

// Builds the tree of numbered section elements while the input is parsed, then writes it as
// laid-out text or as labelled lines. Constructing an element reads its content at once:
// readParagraphContent leads to createChild, which constructs the nested elements, so a child is
// complete when its counters are added to its parent. Numbering is copied downwards by value,
// while the standards and section maps are shared by pointer and filled as references are met.
// Output walks the finished children, and the text writers pair a frame pushed on the layout
// engine with closeFrame.
constexpr char kHardSpace = static_cast<char>(0xB0);

void addCounters(StatCounters& d, const StatCounters& s) {
    d.privateCount += s.privateCount;
    d.publicCount += s.publicCount;
    d.commonCount += s.commonCount;
    d.standardRefs += s.standardRefs;
    d.sectionRefs += s.sectionRefs;
}

// Upper case in the current locale. Only bytes for which islower holds
// change, and no ASCII byte but 'a' to 'z' is one in any locale, so the
// others are not handed to toupper.
void upperInPlace(char* first, char* last) {
    for (; first != last; ++first) {
        const auto c = static_cast<unsigned char>(*first);
        if ((c >= 'a' && c <= 'z') || c >= 0x80)
            *first = static_cast<char>(std::toupper(c));
    }
}

std::string upper(std::string s) {
    upperInPlace(s.data(), s.data() + s.size());
    return s;
}


// A reference element or occurrence with its count block, from the node pools:
// a master records thousands of them and drops them with its sections.
template <class T>
std::shared_ptr<T> makePooledShared() {
    return std::allocate_shared<T>(PooledAllocator<T>{});
}

// A use count held in one byte stops at its largest value.
void countUse(std::uint8_t& count) {
    if (count < 255)
        ++count;
}

// The code of the first organisation variant whose name begins the reference
// id, each organisation's variants in table order as the designation matcher
// takes them: (variant - 1) x 64 + record - 1; 255 when none does.
std::uint8_t organisationCode(std::string_view referenceId) {
    const std::optional<StandardOrgCode> entry = standardOrgEntryNamedBy(referenceId);
    // The sum fits the byte only for entries 0 to 3 and records 0 to 63; entry 1, record 5 gives
    // 69.
    return entry ? static_cast<std::uint8_t>(orgEntryOf(*entry) * 64 + orgRecordOf(*entry)) : 255;
}

}  // namespace

void addStatisticsBlock(StatBlock& d, const StatBlock& s) {
    addCounters(d.paragraphs, s.paragraphs);
    addCounters(d.subparagraphs, s.subparagraphs);
    addCounters(d.specNotes, s.specNotes);
    addCounters(d.all, s.all);
    addCounters(d.text, s.text);
    // The visibility counts of a nested table stay in the block of the paragraph that holds it,
    // and only its references travel up in this group.
    d.tables.standardRefs += s.tables.standardRefs;
    d.tables.sectionRefs += s.tables.sectionRefs;
}

// ---- Construction ----

Para::Para(SGMLParser& parser, int tagId, Para* parent, const NumberingContext& numbering, int value,
           text::CMapStringToStandSummary* standards, const ReferenceMaps& maps, BaseOnly base)
    : Tag(parser, tagId, parent, true, base), standards_(standards), maps_(maps), numbering_(numbering) {
    // The paragraph must be its own context before any content is read, because the references
    // found in that content are collected through ParagraphContext.
    setContext(this);
    if (tagId >= tagGeneral && tagId <= tagExecutio)
        partNumber_ = tagId - tagGeneral + 1;
    else if (parent)
        partNumber_ = parent->partNumber();
    // Nesting past the counters keeps numbering at the deepest level.
    numbering_.level = std::min(numbering_.level + 1, NumberingContext::kLevels - 1);
    // The other counters are the parent's, copied by value. Under a Part built with value 2, the
    // third paragraph gets level 1 and counters 2, 3. Once the level is held at the last one, each
    // deeper element replaces the counter there instead of adding one.
    numbering_.counters[static_cast<size_t>(numbering_.level)] = value;
    // These captions are set before the content is read, so a title inside the note replaces them
    // and an empty title leaves them standing. They also make hasContentOrCaption true for a note
    // without children.
    if (tagId >= tagSpecNote && tagId <= tagInfosht) {
        captionEN_ = std::make_unique<Text>("SPEC NOTE");
        captionFR_ = std::make_unique<Text>("REDACTEUR");
    }
}

Para::Para(SGMLParser& parser, int tagId, Para* parent, const NumberingContext& numbering, int value,
           text::CMapStringToStandSummary* standards, const ReferenceMaps& maps)
    : Para(parser, tagId, parent, numbering, value, standards, maps, BaseOnly{}) {
    // Content is read in the body of the outermost constructor. Inside a base constructor, virtual
    // calls such as createChild would still reach the base version, so derived classes pass
    // BaseOnly and make this call themselves.
    readParagraphContent();
}

Para::~Para() = default;

void Para::readParagraphContent() {
    // The count restarts so that the first paragraph or subparagraph child is number 1.
    count_ = 0;
    readContent();
}

// Renders the title once for each language, 0 English and 1 French, into a scratch block through
// the query-only writer, and keeps the characters as that language's caption.
void Para::captureCaption(Tag& title) {
    LayoutEngine& engine = parser_.layout();
    for (int language = 0; language < 2; ++language) {
        ScratchBlock blockScratch(engine);
        CellBlock& block = *blockScratch;
        engine.renderIntoBlock(title, block, language, parser_.writers().queryOnlyWriter());
        // A language in which the title renders to nothing keeps the caption it had, such as the
        // default of a note.
        if (block.used < 1)
            continue;
        // The characters pass through storage kept for the thread, and are
        // trimmed and collapsed in place: the caption needs no other copy.
        thread_local std::string chars;
        chars.resize(static_cast<size_t>(std::clamp(block.used, 0, block.capacity())));
        cellsToChars(chars.data(), block.cells.data(), static_cast<int>(chars.size()));
        auto caption = std::make_unique<Text>(chars);
        caption->trim(true, true, true);
        (language ? captionFR_ : captionEN_) = std::move(caption);
    }
}

// Builds the structural children itself and leaves every other id to Tag::createChild. The new
// child's constructor reads its own content, so this method recurs through the whole nesting
// before the child is appended and counted.
Tag* Para::createChild(int id) {
    const bool structural = id == tagTitle || id == 72 || id == tagPara || id == tagSubPara ||
                            (id >= tagSpecNote && id <= 43) || id == tagText || id == tagTable || id == 69;
    // The depth belongs to the parser, so it counts nesting across all paragraphs. At the limit
    // even a structural id goes to Tag::createChild, which bounds the recursion made here.
    int& depth = parser_.elementDepth();
    if (!structural || depth >= SGMLParser::kMaxElementDepth)
        return Tag::createChild(id);
    // Lowers the depth on every way out, early returns and exceptions included; a missed decrement
    // would shrink the limit for the rest of the parse.
    struct DepthScope {
        int& d;
        explicit DepthScope(int& v) : d(v) { ++d; }
        ~DepthScope() { --d; }
    } scope(depth);

    if (id == tagTitle || id == 72) {
        // A title has no parent and is kept in titles_, not among the children, so writing the
        // children does not repeat it. The reference stays valid because the vector of owners may
        // move the pointer but not the Tag it points to.
        auto title = std::make_unique<Tag>(parser_, id, nullptr, false);
        Tag& t = *title;
        titles_.push_back(std::move(title));
        captureCaption(t);
        return (captionEN_ || captionFR_) ? &t : nullptr;
    }
    if (id == tagPara || id == tagSubPara) {
        std::unique_ptr<Para> child;
        // Paragraphs and subparagraphs share one count. The child is built with the next number,
        // but count_ moves only once it is kept: if the candidate for number 2 turns out empty, it
        // is dropped and the next one becomes number 2, leaving no gap.
        if (id == tagPara)
            child = std::make_unique<Para>(parser_, id, this, numbering_, count_ + 1, standards_, maps_);
        else
            child = std::make_unique<SubPara>(parser_, this, numbering_, count_ + 1, standards_, maps_);
        if (!child->hasContentOrCaption())
            return nullptr;
        ++count_;
        Para& added = *child;
        appendChild(std::move(child));
        addChildStatistics(statBlock_, added);
        return &added;
    }
    if (id >= tagSpecNote && id <= 43) {
        // The offset from tagSpecNote becomes the note kind that selects its wording in kindText.
        // A note takes no number, so count_ is left alone.
        auto note = std::make_unique<SpecNote>(parser_, id, this, numbering_, id - tagSpecNote, standards_, maps_);
        Para& added = *note;
        appendChild(std::move(note));
        addChildStatistics(statBlock_, added);
        return &added;
    }
    if (id == tagText) {
        auto text = std::make_unique<Tag>(parser_, id, this, true);
        // A text element without children is dropped before it can be counted.
        if (!text->children())
            return nullptr;
        Tag& added = *text;
        appendChild(std::move(text));
        countChild(statBlock_.all, statBlock_.text, added);
        return &added;
    }
    if (id == tagTable) {
        auto table = std::make_unique<Table>(parser_, this, numbering_, standards_, maps_);
        Para& added = *table;
        appendChild(std::move(table));
        // The mark is set first, so the table reaches countChild already marked as not counted.
        // For the group below the order is the reverse: it is counted with the visibility it was
        // read with and marked afterwards.
        added.setVisibility(visibilityNotCounted);
        addChildStatistics(statBlock_, added);
        return &added;
    }
    // Only id 69 is left at this point, since the other structural ids have returned above.
    auto group = std::make_unique<TGroup>(parser_, this);
    Tag& added = *group;
    appendChild(std::move(group));
    countChild(statBlock_.all, statBlock_.tables, added);
    added.setVisibility(visibilityNotCounted);
    return &added;
}

void Para::addChildStatistics(StatBlock& block, const Para& child) {
    // What the child gathered from its own descendants comes first; the child itself is then
    // counted by its kind. The child must be fully read, as later changes to its block are not
    // followed.
    addStatisticsBlock(block, child.statBlock());
    const int id = child.tagId();
    // A Part passes on the totals of its content but is not counted as an element.
    if (id >= tagGeneral && id <= tagExecutio)
        return;
    if (id == tagPara)
        countChild(block.all, block.paragraphs, child);
    else if (id == tagSubPara)
        countChild(block.all, block.subparagraphs, child);
    else if (id >= tagSpecNote && id <= tagInfosht)
        countChild(block.all, block.specNotes, child);
    else if (id == tagTable)
        countChild(block.all, block.tables, child);
    else
        countChild(block.all, block.all, child);
}

// ---- Numbering ----

std::string Para::paraNumber() const {
    // At level 0 the result is a word; deeper it joins the counters down to this level. Counters
    // 2, 1, 3 at level 2 give "2.1.3", and a note in the same place, whose own number is 0, gives
    // "2.1.0".
    const int level = numbering_.level;
    if (level < 0)
        return {};
    if (level == 0) {
        switch (numbering_.counters[0]) {
        case 0: return "SpecNote";
        case 1: return "GENERAL";
        case 2: return "PRODUCTS";
        case 3: return "EXECUTION";
        default: return "UNKNOWN";
        }
    }
    // Written into a buffer of the longest number: a counter below 100 as
    // its decimal digits, any other as "XX", joined by points.
    std::array<char, NumberingContext::kLevels * 12> buf;
    char* at = buf.data();
    const int last = std::min(level, NumberingContext::kLevels - 1);
    for (int i = 0; i <= last; ++i) {
        if (i)
            *at++ = '.';
        const int n = numbering_.counters[static_cast<size_t>(i)];
        if (n < 100) {
            // Twelve characters a level hold the point and the longest int, eleven with its sign,
            // so to_chars cannot run out of room.
            at = std::to_chars(at, buf.data() + buf.size(), n).ptr;
        } else {
            *at++ = 'X';
            *at++ = 'X';
        }
    }
    return std::string(buf.data(), at);
}

std::string Para::subParaLabel() const {
    // "." and the number left-aligned in four columns, without printf.
    const int n = std::clamp(numbering_.counters[static_cast<size_t>(std::max(numbering_.level, 0))], 0, 99);
    std::string label = ".";
    if (n >= 10)
        label += static_cast<char>('0' + n / 10);
    label += static_cast<char>('0' + n % 10);
    // The label is five characters long whatever the number: 7 gives ".7" and three spaces, 12
    // gives ".12" and two.
    label.resize(5, ' ');
    return label;
}

// Columns count from 1, so callers subtract 1 to get an indent. Number 0, which notes carry, gives
// column 22 at any level. Numbered elements start at 22 on level 2, 27 on level 3 and 32 on level
// 4.
int Para::firstColumn() const {
    const int level = numbering_.level;
    const int n = numbering_.counters[static_cast<size_t>(std::max(level, 0))];
    if (n == 0)
        return 22;
    if (level <= 0)
        return 1;
    if (level == 1)
        return 53;
    return 5 * level + 12;
}

int Para::nextColumn() const {
    const int level = numbering_.level;
    const int n = numbering_.counters[static_cast<size_t>(std::max(level, 0))];
    // A numbered element on level 2 wraps to column 27, five past its first column, which is the
    // width of the label from subParaLabel. Everything else wraps back to its first column.
    return firstColumn() + (level == 2 && n > 0 ? 5 : 0);
}

// An unnumbered element gets one blank line at every level. For numbered ones the gap is 2 on
// level 0, 3 on level 1 and 1 on level 2; deeper ones follow directly.
int Para::blankLinesBefore() const {
    const int level = numbering_.level;
    const int n = numbering_.counters[static_cast<size_t>(std::max(level, 0))];
    if (level <= 0)
        return n ? 2 : 1;
    if (level == 1)
        return n ? 3 : 1;
    if (level == 2)
        return 1;
    return n ? 0 : 1;
}

// ---- References ----

int Para::standardsLanguage() const {
    return standards_ ? standards_->setting() : -1;
}

// Splits the designation into key and qualifier, then counts the use under the key. "Abc-12 [m99]"
// gives key "ABC-12", qualifier "M99" and joint 1. The result is 1 when the reference was recorded
// and 0 when there is no map.
int Para::collectStandardReference(std::string_view designation, std::string_view referenceId, bool inPart1) {
    const std::uint8_t org = organisationCode(referenceId);
    std::string qualifier;
    bool hasQualifier = false;
    std::uint8_t joint = 0;
    std::string_view keyText = designation;
    const size_t open = designation.find('[');
    // Only a '[' opens a qualifier: the ']' is looked for after one.
    const size_t close = open != std::string::npos && open >= 5 ? designation.rfind(']') : std::string::npos;
    // A '[' among the first five characters, a missing ']' or a qualifier over the width leaves
    // the brackets in the key. Otherwise anything after the ']' is dropped from both key and
    // qualifier.
    if (open != std::string::npos && open >= 5 && close != std::string::npos && close > open &&
        close - open - 1 <= kQualifierLength) {
        hasQualifier = true;
        qualifier = upper(std::string(designation.substr(open + 1, close - open - 1)));
        const char before = designation[open - 1];
        // The joint remembers what stood before the bracket, so that it can be left out of the
        // key: 1 a space, 2 a hyphen, 3 the hard space, 0 nothing to leave out. The index is valid
        // because open is at least 5.
        joint = before == kHardSpace ? 3 : before == ' ' ? 1 : before == '-' ? 2 : 0;
        keyText = keyText.substr(0, joint ? open - 1 : open);
    }
    // Two spaces before the bracket therefore give the same key as one: the joint removes the
    // first and this loop the other.
    while (!keyText.empty() && keyText.back() == ' ')
        keyText.remove_suffix(1);
    // A key of the usual length is upper-cased on the stack and looked up
    // as it is; a string is made only for a new element.
    std::array<char, kStandardKeyLength> keyBuffer;
    // Declared out here because key is only a view and must not outlive the buffer or string it
    // points into.
    std::string longKey;
    std::string_view key;
    if (keyText.size() <= kStandardKeyLength) {
        std::copy(keyText.begin(), keyText.end(), keyBuffer.begin());
        upperInPlace(keyBuffer.data(), keyBuffer.data() + keyText.size());
        key = std::string_view(keyBuffer.data(), keyText.size());
    } else {
        longKey = upper(std::string(keyText));
        parser_.log().linef("WARNING: Standard designation longer than %zu characters, cut: '%s'", kStandardKeyLength,
                            longKey.c_str());
        // Designations that differ only after the cut share one element and one count.
        longKey.resize(kStandardKeyLength);
        key = longKey;
    }
    if (!standards_)
        return 0;
    // A known standard gains a use and perhaps a qualifier; its organisation code, joint and
    // inPart1 stay as the first reference set them.
    if (text::StandSummElem* element = standards_->find(key)) {
        countUse(element->count);
        if (hasQualifier) {
            auto& q = element->qualifiers;
            if (std::find(q.begin(), q.end(), qualifier) == q.end()) {
                // A new qualifier takes the first empty slot. When all are filled it overwrites
                // the last one, so the earlier slots keep the qualifiers met first.
                auto empty = std::find_if(q.begin(), q.end(), [](const std::string& s) { return s.empty(); });
                *(empty != q.end() ? empty : q.end() - 1) = qualifier;
            }
        }
        return 1;
    }
    auto element = makePooledShared<text::StandSummElem>();
    element->key = key;
    element->orgCode = org;
    element->joint = joint;
    element->qualifiers[0] = qualifier;
    element->count = 1;
    element->inPart1 = inPart1;
    standards_->setAt(element->key, element);
    return 1;
}

bool Para::collectSectionReference(int mapIndex, const std::string& sectionText, Node*, Tag*, bool inPart1) {
    // The range must be tested before the index is used. A null map means that such references are
    // not collected, which the caller learns from false.
    if (mapIndex < 0 || mapIndex > 2 || !maps_[static_cast<size_t>(mapIndex)])
        return false;
    text::CMapStringToReferenceID& map = *maps_[static_cast<size_t>(mapIndex)];
    // Section texts that agree in their first 14 characters are counted as one section.
    const std::string key = sectionText.substr(0, kSectionKeyLength);
    std::shared_ptr<text::RefIDElem> element;
    if (map.lookup(key, element)) {
        countUse(element->count);
    } else {
        element = makePooledShared<text::RefIDElem>();
        element->sectionNumber = key;
        element->count = 1;
        element->inPart1 = inPart1;
        map.setAt(key, element);
    }
    // The occurrence keeps the number of the paragraph it stands in, cut to
    // its field.
    auto use = makePooledShared<text::RefIDItemInstance>();
    const std::string number = paraNumber();
    // At most one byte less than the field is copied, and the length is stored beside it, so a
    // reader need not search for the end.
    const size_t n = std::min(number.size(), use->bytes.size() - 1);
    std::copy_n(number.begin(), n, use->bytes.begin());
    use->numberLength = static_cast<std::int32_t>(n);
    // Every occurrence is listed, even after the use count has stopped at 255.
    element->instanceList().append(use);
    // Appending last makes this the section that the two title methods below act on.
    referencedSections_.append(element);
    return true;
}

bool Para::lastReferencedSectionHasTitle() const {
    if (referencedSections_.empty())
        return false;
    const auto* e = dynamic_cast<const text::RefIDElem*>(referencedSections_.items().back().get());
    return e && !e->title.empty();
}

// Gives the title to the section collected last, replacing one already there;
// lastReferencedSectionHasTitle tells beforehand. The element is shared with the reference map, so
// the title is seen there too. With no section collected, nothing happens.
void Para::setLastReferencedSectionTitle(const std::string& title, const Text*) {
    if (referencedSections_.empty())
        return;
    // The title is shown to the user: it is kept in the ANSI set, as every
    // other title the program shows.
    static const text::ANSI_OEM_Cnvrt codePages;
    // The cut to 140 characters is made before the conversion, so it counts characters of the
    // source text.
    if (auto* e = dynamic_cast<text::RefIDElem*>(referencedSections_.items().back().get()))
        e->title = codePages.toAnsi(std::string_view(title).substr(0, 140));
}

// ---- Output ----

void Para::openFrame(LineWriter& writer) {
    // The paragraph is ended first, so text still waiting belongs to the frame it was laid out for
    // and not to the new one.
    parser_.layout().endParagraph(writer);
    parser_.layout().pushParaDef();
}

void Para::closeFrame(LineWriter& writer) {
    // The reverse order of opening: the last lines must end while this element's frame is still on
    // top.
    parser_.layout().endParagraph(writer);
    parser_.layout().popParaDef();
}

void Para::writeCaptionLine(LineWriter& writer, const std::string& text) {
    parser_.layout().layoutText(text, writer);
}

// Applies the audience filter and then calls the three-argument form, which is virtual, so a
// subparagraph or note writes itself its own way. The filter's second argument is 0 for
// paragraphs, 1 for subparagraphs and 2 for notes.
void Para::outputTo(int language, LineWriter& writer) {
    if (tagId_ == tagPara && parser_.filter.leavesOut(visibility_, 0))
        return;
    if (tagId_ >= tagSpecNote && tagId_ <= tagInfosht && parser_.filter.leavesOut(visibility_, 2))
        return;
    outputTo(0, language, writer);
}

void Para::outputTo(int, int language, LineWriter& writer) {
    LayoutEngine& engine = parser_.layout();
    // The closing closeFrame pops this frame. All its settings are made before the children are
    // written, because they push frames of their own.
    engine.pushFullWidthParaDef(writer);
    ParaDefFrame& f = engine.frame();
    const std::string number = paraNumber();
    f.setNumber(number);
    f.numberGap = 1;
    f.headerPending = 1;
    const Text* cap = caption(language);
    std::string captionText;
    if (cap) {
        captionText = std::string(cap->text());
    } else if (number == "2.1" || number == "3.1") {
        // The first article of PART 2 and 3 is often written without a
        // title: its content is kept, under its number alone.
        parser_.log().linef("   NOTE: Paragraph %s is missing a title.", number.c_str());
    } else {
        parser_.log().linef("   NOTE: Paragraph '%s' is missing a title.", number.c_str());
        captionText = "[Unknown]";
    }
    // With an empty caption, as for an untitled 2.1 or 3.1, the header consists of the number
    // alone.
    if (!captionText.empty()) {
        f.setCaption(captionText);
        f.captionGap = -19;
        f.numberAttr = 0x80;
        f.captionAttr = 0x80;
        f.underlineToEnd = 1;
        f.underlineMode = 2;
    }
    f.headerIndent = 0;
    f.headerLeader = 0x20;
    f.blankLinesBefore = blankLinesBefore();
    f.blankLinesAfterHeader = -1;
    f.blankLinesBeforeText = -1;
    // These indents are columns 22 and 27 counted from 0, the same places that firstColumn and
    // nextColumn give a numbered element on level 2.
    f.firstTextIndent = 21;
    f.nextTextIndent = 26;
    engine.flushLayout(writer);
    // The header's first side-column piece opens the first line, so the
    // text runs on beside it.
    engine.layoutPendingHeader(writer);
    Tag::outputTo(language, writer);
    // When the content is shorter than the header beside it, blank lines bring out the rest of the
    // header. The guard ends the loop after 64 lines even if the header never empties.
    for (int guard = 0; engine.header().used > 0 && guard < 64; ++guard)
        engine.emitBlankLines(1, writer);
    closeFrame(writer);
}

// Writes to the first writer given, or to the second if there is none, but hands both on to the
// children. A missing caption writes nothing here, without the "[Unknown]" of the text output.
void Para::outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) {
    LabelWriter* w = first ? first : second;
    if (!w)
        return;
    (*w)(nullptr, nullptr, 1);
    // The record kinds are 2 for a Part, 3 for a paragraph, 4 for a subparagraph and 5 for a note.
    numbering_.kind = 3;
    const std::string number = paraNumber();
    ParaKindRecord record{numbering_.kind, 0, 0, 0};
    (*w)(&record, number.c_str(), 0);
    (*w)(nullptr, (number + "  ").c_str(), 0);
    if (const Text* cap = caption(language))
        (*w)(nullptr, cap->getText(), 1);
    Tag::outputLabelsTo(language, first, second);
    (*w)(nullptr, nullptr, 1);
}

// ---- Part ----

Part::Part(SGMLParser& parser, int tagId, const NumberingContext& numbering, int value,
           text::CMapStringToStandSummary* standards, const ReferenceMaps& maps)
    : Para(parser, tagId, nullptr, numbering, value, standards, maps, BaseOnly{}) {
    readParagraphContent();
}

std::string Part::headingText(int language) const {
    static const char* const english[] = {"PART 1 - GENERAL", "PART 2 - PRODUCTS", "PART 3 - EXECUTION"};
    // The last string is split after \xC9 because a hex escape takes in every hex digit that
    // follows, and the C of the next letters would be read as one.
    static const char* const french[] = {"PARTIE 1 - G\xC9N\xC9RALITES", "PARTIE 2 - PRODUITS",
                                         "PARTIE 3 - EX\xC9" "CUTION"};
    const int i = std::clamp(tagId_ - tagGeneral, 0, 2);
    return language ? french[i] : english[i];
}

void Part::outputTo(int first, int language, LineWriter& writer) {
    LayoutEngine& engine = parser_.layout();
    openFrame(writer);
    ParaDefFrame& f = engine.frame();
    f.blankLinesBeforeText = blankLinesBefore();
    f.firstTextIndent = 0;
    f.nextTextIndent = 0;
    engine.pushTextAttr(0x8E);
    // The heading is laid out under its own text attribute and ended as a paragraph before any
    // child is written, so no child text runs on behind it.
    engine.layoutText(headingText(language), writer);
    engine.popTextAttr();
    engine.endParagraph(writer);
    if (children_) {
        for (auto& node : *children_) {
            if (node->isText())
                continue;
            // Only the paragraphs, tables and notes the Part built are
            // written: an infosht here was read as an inline element.
            auto* member = dynamic_cast<Para*>(node.get());
            if (!member)
                continue;
            const int id = member->tagId();
            if (id == tagPara || id == tagSubPara || id == tagTable) {
                // The call below goes straight to the three-argument form and bypasses the filter
                // in the two-argument one, so the filter is applied here.
                if (parser_.filter.leavesOut(member->visibility(), id == tagSubPara ? 1 : 0))
                    continue;
                member->outputTo(first, language, writer);
                // Only the first member actually written receives the caller's value; members left
                // out by the filter do not use it up.
                first = 0;
            } else if (id >= tagSpecNote && id <= tagInfosht) {
                if (parser_.filter.leavesOut(member->visibility(), 2))
                    continue;
                member->outputTo(first, language, writer);
                first = 0;
            }
        }
    }
    closeFrame(writer);
}

void Part::outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) {
    LabelWriter* w = first ? first : second;
    if (!w)
        return;
    ParaKindRecord record{2, 0, 0, 0};
    (*w)(&record, headingText(language).c_str(), 1);
    Tag::outputLabelsTo(language, first, second);
    (*w)(nullptr, nullptr, 1);
}

// ---- SubPara ----

SubPara::SubPara(SGMLParser& parser, Para* parent, const NumberingContext& numbering, int value,
                 text::CMapStringToStandSummary* standards, const ReferenceMaps& maps)
    : Para(parser, tagSubPara, parent, numbering, value, standards, maps, BaseOnly{}) {
    readParagraphContent();
}

// The children a subparagraph writes, in order: no Text runs and no empty
// text elements; label() runs once, before the first text element written.
template <typename Label, typename Write>
void forWrittenChildren(BackList* children, Label label, Write write) {
    // Shared by text and labelled output so that both choose the same children. If no text element
    // has content, the label is never written; a table or nested subparagraph standing before the
    // first text is written ahead of it.
    if (!children)
        return;
    bool labelled = false;
    for (auto& node : *children) {
        if (node->isText())
            continue;
        // The cast relies on every node that is not a Text being a Tag.
        Tag& child = static_cast<Tag&>(*node);
        if (child.tagId() == tagText) {
            if (!child.children())
                continue;
            if (!labelled) {
                label();
                labelled = true;
            }
        }
        write(child);
    }
}

void SubPara::outputTo(int, int language, LineWriter& writer) {
    if (parser_.filter.leavesOut(visibility_, 1))
        return;
    LayoutEngine& engine = parser_.layout();
    openFrame(writer);
    forWrittenChildren(
        children(),
        [&] {
            ParaDefFrame& f = engine.frame();
            // Set when the label is due, on the frame opened above, since children written earlier
            // have closed theirs. The third subparagraph on level 2 starts at indent 21 with ".3"
            // padded to five characters and wraps to indent 26.
            f.blankLinesBeforeText = blankLinesBefore();
            f.firstTextIndent = firstColumn() - 1;
            f.nextTextIndent = nextColumn() - 1;
            engine.layoutText(subParaLabel(), writer);
        },
        [&](Tag& child) { child.outputTo(language, writer); });
    closeFrame(writer);
    engine.state().closeParagraphs = 1;
}

void SubPara::outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) {
    LabelWriter* w = first ? first : second;
    if (!w)
        return;
    (*w)(nullptr, nullptr, 1);
    forWrittenChildren(
        children(),
        [&] {
            numbering_.kind = 4;
            ParaKindRecord record{4, 0, 0, 0};
            (*w)(&record, paraNumber().c_str(), 0);
            (*w)(nullptr, subParaLabel().c_str(), 0);
        },
        [&](Tag& child) { child.outputLabelsTo(language, first, second); });
    (*w)(nullptr, nullptr, 1);
}

// ---- SpecNote ----

SpecNote::SpecNote(SGMLParser& parser, int tagId, Para* parent, const NumberingContext& numbering, int noteKind,
                   text::CMapStringToStandSummary* standards, const ReferenceMaps& maps)
    : Para(parser, tagId, parent, numbering, 0, standards, maps, BaseOnly{}), noteKind_(noteKind) {
    // The base was given number 0, which selects the unnumbered layout: column 22 for first and
    // following lines, and one blank line before.
    readParagraphContent();
}

const char* SpecNote::kindText(int kind, int language) {
    static const char* const english[] = {": ", ": DESCRIPTION: ", ": ENVIRONMENTAL: ", ": SUPPORT: ",
                                          ": INFORMATION: "};
    static const char* const french[] = {": ", ": OBJET: ", ": PROTECTION DE L'ENVIRONNEMENT: ", ": VALIDATION: ",
                                         ": INFORMATION: "};
    // A kind outside the tables takes the nearest entry, so the index stays valid.
    const int i = std::clamp(kind, 0, 4);
    return language ? french[i] : english[i];
}

// Does not test the filter itself; the Part or the two-argument outputTo has done so. Caption and
// kind join into one lead-in, "SPEC NOTE" and ": SUPPORT: " giving "SPEC NOTE: SUPPORT: ", and the
// note's text follows.
void SpecNote::outputTo(int, int language, LineWriter& writer) {
    LayoutEngine& engine = parser_.layout();
    openFrame(writer);
    ParaDefFrame& f = engine.frame();
    f.blankLinesBeforeText = blankLinesBefore();
    f.firstTextIndent = firstColumn() - 1;
    f.nextTextIndent = nextColumn() - 1;
    if (const Text* cap = caption(language)) {
        engine.pushTextAttr(0x80);
        cap->outputTo(parser_, writer);
        engine.popTextAttr();
    }
    engine.layoutText(kindText(noteKind_, language), writer);
    Tag::outputTo(language, writer);
    // Below level 3 a numbered subparagraph asks for no blank line before it, so the note provides
    // the separation itself.
    if (numbering_.level > 3)
        engine.endParagraphWithBlankLines(1, writer);
    engine.state().closeParagraphs = 1;
    closeFrame(writer);
}

void SpecNote::outputLabelsTo(int language, LabelWriter* first, LabelWriter* second) {
    LabelWriter* w = first ? first : second;
    if (!w)
        return;
    (*w)(nullptr, nullptr, 1);
    numbering_.kind = 5;
    // The record goes out without a number, as a note has none of its own; caption and kind follow
    // as separate pieces.
    ParaKindRecord record{5, 0, 0, 0};
    (*w)(&record, nullptr, 0);
    if (const Text* cap = caption(language))
        (*w)(nullptr, cap->getText(), 0);
    (*w)(nullptr, kindText(noteKind_, language), 0);
    Tag::outputLabelsTo(language, first, second);
    (*w)(nullptr, nullptr, 1);
}

}  // namespace orvalin::sgml
