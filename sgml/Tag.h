// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The element tree of a structured section.
//
// Every element read from the tag stream becomes a Tag (or a class derived
// from it); its character data becomes Text children. A node is complete when
// its constructor returns: it has captured its attribute pairs, read its
// visibility from PRIVPUB and read its content up to its end tag (or the end
// of the input, which keeps what was read). Child elements are built by the
// node itself, depth first in document order, and counted into the node's
// StatCounters as they are added. Nodes own their children; a tree lives as
// long as its top node.
//
// A node keeps the parser it was read by: output and trace dump lay its text
// out through that parser's layout engine.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <utility>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sgml/AttrPool.h"
#include "sgml/LineWriter.h"
#include "sgml/NodePool.h"
#include "sgml/Statistics.h"

namespace orvalin::sgml {

class SGMLParser;
class Tag;
class Text;

// A node of the tree: an element (Tag) or a run of character data (Text).
class Node {
public:
    virtual ~Node() = default;
    // Nodes come from the per-thread free lists of sgml/NodePool.h.
    static void* operator new(std::size_t size) { return poolAllocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { poolFree(block, size); }
    // The class name shown by the trace dump ("Tag", "Text", "Refph", ...).
    std::string className() const;
    virtual bool isText() const { return false; }
};

// The children of an element, in document order: a vector of owned nodes
// cut down to a pointer and two 32-bit counts (a large section has a hundred
// thousand elements, and the smaller each is, the more of the tree stays in
// the cache while it is laid out). A list of capacity one keeps its child in
// place of the pointer: most elements (references, list items, sub- and
// superscripts, options) hold one text run, and need no block and no jump to
// reach it. Larger lists take their storage from the node pools.
class BackList {
public:
    using value_type = std::unique_ptr<Node>;
    using iterator = value_type*;
    using const_iterator = const value_type*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    BackList() = default;
    BackList(BackList&& other) noexcept { take(other); }
    BackList& operator=(BackList&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    BackList(const BackList&) = delete;
    BackList& operator=(const BackList&) = delete;
    ~BackList() { release(); }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    iterator begin() { return slots(); }
    iterator end() { return slots() + size_; }
    const_iterator begin() const { return slots(); }
    const_iterator end() const { return slots() + size_; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    value_type& operator[](std::size_t i) { return slots()[i]; }
    const value_type& operator[](std::size_t i) const { return slots()[i]; }
    value_type& front() { return slots()[0]; }
    const value_type& front() const { return slots()[0]; }
    value_type& back() { return slots()[size_ - 1]; }
    const value_type& back() const { return slots()[size_ - 1]; }

    void push_back(value_type node) {
        if (size_ == capacity_)
            reserve(capacity_ == 0 ? 1 : capacity_ == 1 ? 4 : std::size_t{capacity_} * 2);
        new (slots() + size_) value_type(std::move(node));
        ++size_;
    }
    // Room for n children without another allocation.
    void reserve(std::size_t n);
    // Destroys the child at pos; the ones after it move up.
    iterator erase(const_iterator pos);
    void clear() {
        value_type* items = slots();
        for (std::uint32_t i = 0; i < size_; ++i)
            items[i].~value_type();
        size_ = 0;
    }

private:
    // Slot i holds a live child when i < size_.
    value_type* slots() {
        return capacity_ == 1 ? std::launder(reinterpret_cast<value_type*>(one_)) : items_;
    }
    const value_type* slots() const {
        return capacity_ == 1 ? std::launder(reinterpret_cast<const value_type*>(one_)) : items_;
    }
    // Takes the other's children, leaving it empty without storage.
    void take(BackList& other) noexcept;
    void release() noexcept;

    union {
        value_type* items_ = nullptr;               // capacity above 1
        alignas(value_type) std::byte one_[sizeof(value_type)];  // capacity 1
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
};

// The child list of an element, or none (an element without content): a
// list with storage is there, one without is not, so "none" costs no flag.
class MaybeBackList {
public:
    explicit operator bool() const { return list_.capacity() != 0; }
    BackList& operator*() { return list_; }
    const BackList& operator*() const { return list_; }
    BackList* operator->() { return &list_; }
    const BackList* operator->() const { return &list_; }
    // An empty list, with room for the one child most elements have.
    void emplace() {
        list_.clear();
        list_.reserve(1);
    }
    void reset() { list_ = BackList(); }

private:
    BackList list_;
};

// What an inline element needs of the paragraph it stands in (the
// paragraph elements implement it; an element built without a paragraph has
// none).
class ParagraphContext {
public:
    virtual ~ParagraphContext() = default;
    // 0 English, 1 French, 2 neither: the language of the text being read.
    virtual int textLanguage() const = 0;
    virtual void setTextLanguage(int language) = 0;
    virtual bool afterSectionRef() const = 0;
    virtual void setAfterSectionRef() = 0;
    virtual void clearAfterSectionRef() = 0;
    // 1, 2 or 3 inside a Part; 0 at section level.
    virtual int partNumber() const = 0;
    // The language of the section's standards map, -1 when there is none.
    virtual int standardsLanguage() const = 0;
    // Records a normalised standard designation; nonzero when the map was reached.
    virtual int collectStandardReference(std::string_view designation, std::string_view referenceId,
                                         bool inPart1) = 0;
    // Records a section reference made in text of language mapIndex; true
    // when it was recorded (and added to the paragraph's referenced sections).
    virtual bool collectSectionReference(int mapIndex, const std::string& sectionText, Node* instanceValue,
                                         Tag* element, bool inPart1) = 0;
    // The referenced sections of the paragraph: whether there are any and
    // whether the last one already has a title.
    virtual bool hasReferencedSections() const = 0;
    virtual bool lastReferencedSectionHasTitle() const = 0;
    // Gives the last referenced section its title (section-text bytes, at most
    // 140 characters, kept in the ANSI set) and, when text is given, stores it
    // in its latest use.
    virtual void setLastReferencedSectionTitle(const std::string& title, const Text* text) = 0;
};

// Frees the counters of an element.
struct PooledCountersDelete {
    void operator()(StatCounters* counters) const noexcept {
        counters->~StatCounters();
        poolFree(counters, sizeof(StatCounters));
    }
};

// Visibility of an element.
enum Visibility : int { visibilityCommon = 0, visibilityPrivate = 1, visibilityPublic = 2, visibilityNotCounted = 3 };

class Tag : public Node {
public:
    // Reads the whole element whose start tag was just read (its pending
    // attribute pairs are taken over). parent may be null.
    Tag(SGMLParser& parser, int tagId, Tag* parent, bool readsPrivPub);
    ~Tag() override;

    // ---- Overridable operations ----
    virtual int kindCode() const { return 1; }
    virtual void outputTo(int language, LineWriter& writer);
    // The first label writer is used when given, else the second.
    virtual void outputLabelsTo(int language, LabelWriter* first, LabelWriter* second);
    // Splits a section's header element into number and titles.
    virtual void parseHeader(std::string& number, std::string& titleEN, std::string& titleFR);
    // Copy of the element's last Text child (untouched when there is none).
    virtual void revisionText(std::string& text);
    // The element's paragraph number; "" for elements that have none.
    virtual std::string paraNumber() const { return {}; }
    // The paragraph caption in a language (0 English, 1 French), or none.
    virtual const Text* caption(int language) const { return nullptr; }
    // English and French text lengths shown by the trace dump; -1 for none.
    virtual void traceTextLengths(int& english, int& french) const {
        english = -1;
        french = -1;
    }

    // Dumps the subtree as indented lines (a heading per element, then its
    // children) for diagnosis.
    void traceDump(LineWriter& writer, int depth);
    // The heading lines of the dump; a table group writes its own.
    virtual void writeTraceHeading(LineWriter& writer, int depth);

    // ---- Fields ----
    int tagId() const { return tagId_; }
    static int levelOf(int tagId);
    int standardRefCount() const { return standardRefCount_; }
    unsigned sectionRefCount() const { return sectionRefCount_; }
    ParagraphContext* context() const { return context_; }
    int visibility() const { return visibility_; }
    void setVisibility(int visibility) { visibility_ = static_cast<std::int8_t>(visibility); }
    const StatCounters& statistics() const { return stats_ ? *stats_ : kNoCounts; }
    StatCounters& statistics() { return counters(); }
    const BackList* children() const { return children_ ? &*children_ : nullptr; }
    BackList* children() { return children_ ? &*children_ : nullptr; }
    const AttrList& attributes() const { return attrs_; }
    int attrCount() const { return static_cast<int>(attrs_.size()); }
    SGMLParser& parser() const { return parser_; }
    // The value of an attribute (without regard to case); "" when absent.
    std::string attribute(std::string_view name) const;
    // The same as a view into the parser's attribute pool, valid until its
    // next parse.
    std::string_view attributeView(std::string_view name) const;

    void childAdded(const Tag& child) {
        if (child.addsToCounts())
            countChild(counters(), counters(), child);
    }
    static void countChild(StatCounters& sum, StatCounters& byVisibility, const Tag& child);

    // Appends a node to the children (creating the list).
    void appendChild(std::unique_ptr<Node> node) {
        // Inline: every node of a tree passes here; only a full or missing
        // list needs the out-of-line path.
        if (children_->size() < children_->capacity())
            children_->push_back(std::move(node));
        else
            appendToNewBlock(node.release());
    }
    // Takes a child out of the list and destroys it.
    void removeChild(const Node* node);

protected:
    struct BaseOnly {
        bool takesAttributes = true;
    };
    // Base set-up only: attributes, visibility, context; no content read.
    Tag(SGMLParser& parser, int tagId, Tag* parent, bool readsPrivPub, BaseOnly);

    void captureAttributes();
    // Inline: every element passes here, and most have no attributes to read.
    void setVisibilityFromPrivPub(bool readsPrivPub) {
        sectionRefCount_ = 0;
        standardRefCount_ = 0;
        visibility_ = readsPrivPub ? visibilityCommon : visibilityNotCounted;
        if (!attrs_.empty())
            readPrivPub();
    }
    // The visibility PRIVPUB names, when it names one.
    void readPrivPub();
    // The generic content loop; calls the two hooks below as content comes.
    void readContent();
    // A text run was added to the children.
    virtual void textRunAdded(const Text&) {}
    // A child element was built and added.
    virtual void childBuilt(Tag&) {}
    // Turns the pending character data into a Text child; true when it did.
    bool flushPendingText();
    // Appends where the child list has no room left (or is missing), taking
    // the node over (a plain pointer: no owner object to pass and destroy).
    void appendToNewBlock(Node* node);
    // The Text child of flushPendingText for a pending text that is not empty.
    // Kept apart so that the check made for every tag, most often finding no
    // text, does not pay for setting up the child.
    void appendPendingText();
    // Builds the inline element (or generic element) for a start tag; the
    // child appended, or null when none was. Structural elements build their
    // own children here.
    virtual Tag* createChild(int childTagId);
    void setContext(ParagraphContext* context) { context_ = context; }

    // Ordered so that the fields pack into 64 bytes (a pool size class):
    // every element of a large section is read again when it is laid out.
    SGMLParser& parser_;
    MaybeBackList children_;  // none: the element has no content
    AttrList attrs_;
    ParagraphContext* context_ = nullptr;
    // The counters of the subtree, apart and made only when something is
    // counted: most inline elements count nothing.
    std::unique_ptr<StatCounters, PooledCountersDelete> stats_;
    int tagId_ = 0;
    unsigned short sectionRefCount_ = 0;
    std::uint8_t standardRefCount_ = 0;  // a reference element counts itself once
    std::int8_t visibility_ = visibilityNotCounted;  // a Visibility

    static constexpr StatCounters kNoCounts{};
    // Whether adding this element changes its parent's counters.
    bool addsToCounts() const {
        return stats_ || standardRefCount_ || sectionRefCount_ || visibility_ == visibilityPrivate ||
               visibility_ == visibilityPublic || visibility_ == visibilityCommon;
    }
    StatCounters& counters() {
        if (!stats_)
            stats_.reset(new (poolAllocate(sizeof(StatCounters))) StatCounters{});
        return *stats_;
    }

    // One heading line: the first at the element's indent, later ones
    // indented under it.
    void writeTraceLine(LineWriter& writer, const std::string& text, int depth, bool first);
};

}  // namespace orvalin::sgml
