// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/Tag.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "sgml/InlineElements.h"
#include "sgml/LayoutEngine.h"
#include "sgml/NoCase.h"
#include "sgml/OutputWriters.h"
#include "sgml/SGMLParser.h"
#include "sgml/TagNames.h"
#include "sgml/Text.h"

namespace orvalin::sgml {

// Builds a tree of elements and text from the parser's tag stream, and can write that tree back
// out as an indented trace. Construction is recursive: a constructor reads its element's content,
// createChild constructs the nested element, and that constructor reads on from the same parser
// until its own end tag. Pending text, pending attribute pairs and the nesting depth live in the
// parser and are shared by the elements under construction, so they must be taken before reading
// goes on. Children are owned by a compact list that keeps a single child in place and moves to a
// pool block for more.
std::string Node::className() const {
    return classNameOf(typeid(*this));
}

// ---- BackList ----

void BackList::reserve(std::size_t n) {
    if (n <= capacity_)
        return;
    // The capacity is stored in 32 bits, so a larger request has to fail before the cast below
    // could cut it.
    if (n > UINT32_MAX)
        throw std::length_error("too many children for one element");
    value_type* from = slots();
    value_type* to = nullptr;
    if (n > 1)
        to = static_cast<value_type*>(poolAllocate(n * sizeof(value_type)));
    else
        to = reinterpret_cast<value_type*>(one_);  // an empty list taking its first slot
    if (to != from) {
        // Items are moved across and the old slots destroyed while the old block still exists;
        // freeing it first would leave from dangling.
        for (std::uint32_t i = 0; i < size_; ++i) {
            new (to + i) value_type(std::move(from[i]));
            from[i].~value_type();
        }
    }
    // A capacity of 0 or 1 owns no pool block. The size handed back is computed from capacity_, so
    // capacity_ must keep the exact count that was allocated until this point.
    if (capacity_ > 1)
        poolFree(items_, std::size_t{capacity_} * sizeof(value_type));
    if (n > 1)
        items_ = to;
    capacity_ = static_cast<std::uint32_t>(n);
}

// Closes the gap by moving later items down one slot, then destroys the vacated last one. With
// three items and pos at index 1, item 2 moves to slot 1 and the size becomes 2. The result points
// at the item that followed, or at the end if the last was erased; the capacity stays.
BackList::iterator BackList::erase(const_iterator pos) {
    value_type* items = slots();
    const auto at = static_cast<std::size_t>(pos - items);
    std::move(items + at + 1, items + size_, items + at);
    items[--size_].~value_type();
    return items + at;
}

// Takes over the other list's items and leaves it empty with capacity 0. This list's own items are
// not released here, so it must hold none and own no block before the call.
void BackList::take(BackList& other) noexcept {
    // An item stored in place lives inside the other object and has to be moved; a pool block just
    // changes owner by its pointer.
    if (other.capacity_ == 1) {
        if (other.size_ == 1) {
            new (one_) value_type(std::move(other.slots()[0]));
            other.slots()[0].~value_type();
        }
    } else {
        items_ = other.items_;
    }
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.items_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
}

void BackList::release() noexcept {
    clear();
    if (capacity_ > 1)
        poolFree(items_, std::size_t{capacity_} * sizeof(value_type));
    items_ = nullptr;
    capacity_ = 0;
}

Tag::Tag(SGMLParser& parser, int tagId, Tag* parent, bool readsPrivPub, BaseOnly base)
    : parser_(parser), tagId_(tagId) {
    // The pairs must be taken before any content is read, because nested elements collect theirs
    // through the same parser.
    if (base.takesAttributes)
        captureAttributes();
    setVisibilityFromPrivPub(readsPrivPub);
    context_ = parent ? parent->context() : nullptr;
}

Tag::Tag(SGMLParser& parser, int tagId, Tag* parent, bool readsPrivPub)
    : Tag(parser, tagId, parent, readsPrivPub, BaseOnly{}) {
    // Runs while the object is still a Tag, so overrides in a derived class are not reached from
    // here. The delegated constructor has finished by now, so an exception thrown while reading
    // still runs the destructor.
    readContent();
}

Tag::~Tag() = default;

void Tag::captureAttributes() {
    // Most elements have no attributes: nothing to copy or allocate.
    if (!parser_.pendingPairs().empty())
        attrs_ = parser_.takePendingPairs();
}

// Matches without regard to case. A missing, empty or unknown value leaves the visibility as it
// was.
void Tag::readPrivPub() {
    const std::string_view value = parser_.findAttributeView(attrs_, "PRIVPUB");
    if (value.empty())
        return;
    if (equalNoCase(value, "private"))
        visibility_ = visibilityPrivate;
    else if (equalNoCase(value, "public"))
        visibility_ = visibilityPublic;
}

std::string Tag::attribute(std::string_view name) const {
    return std::string(attributeView(name));
}

std::string_view Tag::attributeView(std::string_view name) const {
    return parser_.findAttributeView(attrs_, name);
}

void Tag::readContent() {
    bool content = false;
    int isStart = 0;
    int id = 0;
    while (parser_.getNextTag(&isStart, &id)) {
        // Text gathered ahead of a tag is stored before the tag is handled, which keeps the
        // children in document order. For a plain element x in "a<x>2</x>b", the first round
        // stores "a" and builds x, which consumes "2" and its end tag; the next round stores "b"
        // and stops.
        if (flushPendingText()) {
            content = true;
            textRunAdded(static_cast<const Text&>(*children_->back()));
        }
        if (isStart) {
            if (!children_)
                children_.emplace();
            if (Tag* child = createChild(id)) {
                content = true;
                childBuilt(*child);
            }
        }
        parser_.clearPending(isStart);
        if (!isStart)
            break;
    }
    // A list created for a child that was then refused is dropped again, so after reading, a null
    // list means no content. createChild relies on this to discard empty language elements.
    if (!content)
        children_.reset();
}

bool Tag::flushPendingText() {
    if (parser_.pendingText().empty())
        return false;
    appendPendingText();
    return true;
}

void Tag::appendPendingText() {
    // The text node copies the block once; the block keeps its capacity.
    appendChild(std::make_unique<Text>(parser_.pendingText()));
    parser_.dropPendingText();
}

// Takes ownership of the raw pointer. The list must already exist.
void Tag::appendToNewBlock(Node* node) {
    // A missing list starts with its one child in place; the second child
    // takes a block with room for four, and a full block doubles.
    children_->push_back(std::unique_ptr<Node>(node));
}

// Finds the node by address and destroys it, so the caller's pointer is dangling afterwards. A
// list emptied this way stays in place, unlike in readContent.
void Tag::removeChild(const Node* node) {
    if (!children_)
        return;
    auto it = std::find_if(children_->begin(), children_->end(),
                           [&](const std::unique_ptr<Node>& n) { return n.get() == node; });
    if (it != children_->end())
        children_->erase(it);
}

// Returns null when no child was added: at the depth limit, or for a tagEng or tagFr element
// without content. Otherwise the child has read its content before it joins this element's list.
Tag* Tag::createChild(int id) {
    int& depth = parser_.elementDepth();
    if (depth >= SGMLParser::kMaxElementDepth) {
        parser_.log().linef("WARNING: Element '%s' nested deeper than %d elements; its content joins its parent.",
                            std::string(tagName(id)).c_str(), SGMLParser::kMaxElementDepth);
        // Discards the refused element's attributes, which would otherwise stay pending for the
        // next element.
        parser_.takePendingPairs();
        return nullptr;
    }
    // Counts the depth back down on each way out, including the early return and an exception from
    // a child constructor.
    struct DepthScope {
        int& d;
        explicit DepthScope(int& depth) : d(depth) { ++d; }
        ~DepthScope() { --d; }
    } scope(depth);
    std::unique_ptr<Tag> node;
    switch (id) {
    case tagSectref:
    case tagTermref:
    case tagStandref:
    case tagParentRf:
        node = std::make_unique<Refph>(parser_, id, this);
        break;
    case tagEng:
    case tagFr:
        node = std::make_unique<EFText>(parser_, id, this);
        if (!node->children())
            return nullptr;
        break;
    case tagSup:
    case tagSub:
        node = std::make_unique<SubSuper>(parser_, id, this);
        break;
    case tagFrac:
        node = std::make_unique<Fraction>(parser_, id, this);
        break;
    case tagAction:
        node = std::make_unique<Action>(parser_, id, this);
        break;
    case tagEmpty:
        node = std::make_unique<Empty>(parser_, id, this);
        break;
    case tagOptions:
        node = std::make_unique<Options>(parser_, id, this);
        break;
    case tagGraphic:
        node = std::make_unique<Graphic>(parser_, id, this);
        break;
    case tagPispec:
        node = std::make_unique<ProcInst>(parser_, id, this);
        break;
    default:
        // These range tests depend on the order of the tag constants; an id placed between the
        // bounds is built as a list.
        if (id >= tagOL && id <= tagNL)
            node = std::make_unique<Ulst>(parser_, id, this);
        else if (id >= tagDL && id <= tagVarl)
            node = std::make_unique<Dlst>(parser_, id, this);
        else
            node = std::make_unique<Tag>(parser_, id, this, false);
        break;
    }
    // The reference is taken first because node is null after the move; the object itself stays at
    // its address.
    Tag& added = *node;
    appendChild(std::move(node));
    childAdded(added);
    return &added;
}

// Adds the child's subtree counts and its own references to sum, while the child's own visibility
// goes to byVisibility. A private child with 1 standard reference of its own and 3 below it adds 4
// to sum.standardRefs and 1 to byVisibility.privateCount.
void Tag::countChild(StatCounters& sum, StatCounters& byVisibility, const Tag& child) {
    const StatCounters& c = child.statistics();
    sum.privateCount += c.privateCount;
    sum.publicCount += c.publicCount;
    sum.commonCount += c.commonCount;
    sum.standardRefs += c.standardRefs;
    sum.sectionRefs += c.sectionRefs;
    sum.standardRefs += child.standardRefCount_;
    sum.sectionRefs += child.sectionRefCount_;
    switch (child.visibility_) {
    case visibilityPrivate: ++byVisibility.privateCount; break;
    case visibilityPublic: ++byVisibility.publicCount; break;
    case visibilityCommon: ++byVisibility.commonCount; break;
    default: break;
    }
}

int Tag::levelOf(int id) {
    switch (id) {
    case tagSectl2: return 2;
    case tagSectl3: return 3;
    case tagSectl4: return 4;
    default: return 0;
    }
}

// Searches backwards for the last text among the direct children. Without one, the caller's string
// is left unchanged.
void Tag::revisionText(std::string& text) {
    if (!children_)
        return;
    for (auto it = children_->rbegin(); it != children_->rend(); ++it) {
        if ((*it)->isText()) {
            text = std::string(static_cast<const Text&>(**it).text());
            return;
        }
    }
}

// ---- Trace dump ----

void Tag::writeTraceLine(LineWriter& writer, const std::string& text, int depth, bool first) {
    LayoutEngine& engine = parser_.layout();
    if (!first) {
        ParaDefFrame& f = engine.frame();
        f.blankLinesBeforeText = 0;
        f.firstTextIndent = 2 * depth + 15;
        f.nextTextIndent = 2 * depth + 18;
    }
    Text(text).outputTo(parser_, writer);
    engine.endParagraph(writer);
}

void Tag::writeTraceHeading(LineWriter& writer, int depth) {
    std::string number;
    const Text* captionEN = nullptr;
    const Text* captionFR = nullptr;
    if (kindCode() == 5) {
        number = paraNumber();
        captionEN = caption(0);
        captionFR = caption(1);
    }
    // Stays -1 where an element reports no lengths, which suppresses the length line below.
    int lengthEN = -1;
    int lengthFR = -1;
    traceTextLengths(lengthEN, lengthFR);

    char head[64];
    std::string cls = className();
    std::string name(tagName(tagId_));
    // The ten blanks stand for the class field and its separators (1 + 8 + 1), so names line up in
    // both forms.
    if (cls == "Tag")
        std::snprintf(head, sizeof head, "%3.3d          ", tagId_);
    else
        std::snprintf(head, sizeof head, "%3.3d %8.8s ", tagId_, cls.c_str());
    std::string line = head;
    // A negative depth would turn into a huge count in the cast.
    line.append(static_cast<size_t>(2 * std::max(depth, 0)), ' ');
    char nameField[16];
    std::snprintf(nameField, sizeof nameField, "%8.8s", name.c_str());
    line += nameField;
    writeTraceLine(writer, line, depth, true);
    const std::string mark(3, static_cast<char>(0xCD));
    if (!number.empty())
        writeTraceLine(writer, mark + "number:" + number, depth, false);
    if (captionEN)
        writeTraceLine(writer, mark + "ETitle:" + std::string(captionEN->text()), depth, false);
    if (captionFR)
        writeTraceLine(writer, mark + "FTitle:" + std::string(captionFR->text()), depth, false);
    if (lengthEN > 0 || lengthFR > 0) {
        char lengths[64];
        std::snprintf(lengths, sizeof lengths, "ETextLength:%d  FTextLength:%d", lengthEN, lengthFR);
        writeTraceLine(writer, mark + lengths, depth, false);
    }
    const std::string attrMark(3, static_cast<char>(0xC4));
    // Attributes are numbered from 1, so the upper bound is included.
    for (int i = 1; i <= attrCount(); ++i) {
        std::string attrName;
        std::string attrValue;
        if (parser_.getAttribute(i, attrs_, attrName, attrValue) > 0)
            writeTraceLine(writer, attrMark + attrName + ":" + attrValue, depth, false);
    }
}

void Tag::traceDump(LineWriter& writer, int depth) {
    LayoutEngine& engine = parser_.layout();
    // Pairs with popParaDef at the end; nested dumps push their own frame, so their indents do not
    // disturb this one.
    engine.pushFullWidthParaDef(writer);
    writeTraceHeading(writer, depth);

    if (children_) {
        bool inTextRun = false;
        // Ends a run of adjacent text nodes with one marker; clearing the flag keeps the marker
        // from being written again when no text follows.
        auto endTextRun = [&] {
            if (inTextRun) {
                Text(std::string{static_cast<char>(0xB6), static_cast<char>(0xFE)}).outputTo(parser_, writer);
                inTextRun = false;
            }
        };
        for (auto& child : *children_) {
            if (child->isText()) {
                ParaDefFrame& f = engine.frame();
                // Set again for each text node, since the heading's extra lines leave a deeper
                // hanging indent in this frame.
                f.blankLinesBeforeText = 0;
                f.firstTextIndent = 2 * depth + 15;
                f.nextTextIndent = 2 * depth + 15;
                static_cast<const Text&>(*child).outputTo(parser_, writer);
                inTextRun = true;
            } else {
                endTextRun();
                static_cast<Tag&>(*child).traceDump(writer, depth + 1);
            }
        }
        endTextRun();
    }
    engine.flushLine(writer, 1);
    engine.endParagraph(writer);
    engine.popParaDef();
}

}  // namespace orvalin::sgml
