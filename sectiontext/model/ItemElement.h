// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Elements and occurrences of the references found in section text: one
// element per distinct section number (RefIDElem) or standard designation
// (StdNoElem, StandSummElem), each with the list of its occurrences
// (RefIDItemInstance, StdNoItemInstance), and plain lists of elements.
//
// Ownership: occurrences and listed elements are held through shared
// pointers. An occurrence may stand in an element's list and in a section
// record's list at once; it is freed exactly once, when the last list that
// holds it lets go, so no holder can free what another still lists. The
// ownership flags of the lists and elements are kept as settings for their
// users: a list that owns its elements and does not delete their
// occurrences clears each element's ownsInstances when it dies.
//
// Texts (keys, numbers, titles, designations) are std::string of any
// length; the passes that fill them cut them to the widths they show.

#include "sectiontext/model/DocMeta.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::text {

class ItemElement;

// One occurrence of a reference.
class SRItemInstance {
public:
    virtual ~SRItemInstance() = default;
    // 7 for a section-number occurrence, 8 for a standard occurrence, 0 otherwise.
    virtual int kind() const { return 0; }
    // A copy of the same class.
    virtual std::shared_ptr<SRItemInstance> clone() const { return std::make_shared<SRItemInstance>(*this); }

    // Set by the filling pass.
    std::array<std::int32_t, 4> values{};
    std::array<std::uint8_t, 28> bytes{};
};

class RefIDItemInstance : public SRItemInstance {
public:
    static constexpr int kKind = 7;
    int kind() const override { return kKind; }
    std::shared_ptr<SRItemInstance> clone() const override { return std::make_shared<RefIDItemInstance>(*this); }

    std::int32_t numberPosition = 0;
    std::int32_t numberLength = 0;
    std::int32_t titlePosition = 0;
    std::int32_t titleLength = 0;
};

class StdNoItemInstance : public SRItemInstance {
public:
    static constexpr int kKind = 8;
    int kind() const override { return kKind; }
    std::shared_ptr<SRItemInstance> clone() const override { return std::make_shared<StdNoItemInstance>(*this); }

    std::uint16_t orgCode = 0;
    std::string referenceText;
    std::string location;
    std::int32_t partNumber = 0;
    // The parts the designation parser returned.
    std::array<std::string, 4> parsedParts;
    std::array<std::int32_t, 3> extraValues{};
};

// The occurrences of one element, or of one section record (which holds it
// as its RecordReferences).
class SRItemInstanceList : public RecordReferences {
public:
    using Items = std::vector<std::shared_ptr<SRItemInstance>>;

    void append(std::shared_ptr<SRItemInstance> item) { items_.push_back(std::move(item)); }
    void clear() { items_.clear(); }
    // Lets go of the occurrences; they live on in the other lists that hold them.
    void releaseOccurrences() override { items_.clear(); }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    const Items& items() const { return items_; }
    Items::const_iterator begin() const { return items_.begin(); }
    Items::const_iterator end() const { return items_.end(); }

    ItemElement* owner = nullptr;     // the element whose occurrences these are
    const DocMeta* record = nullptr;  // the section record they were found in

private:
    Items items_;
};

class ItemElement {
public:
    enum Flags : std::uint8_t { numberReplaced = 1, titleReplaced = 2, standardLinked = 4 };

    ItemElement() = default;
    virtual ~ItemElement() = default;
    ItemElement(const ItemElement&) = delete;
    ItemElement& operator=(const ItemElement&) = delete;

    // copyContents(other), then this element.
    ItemElement& copyFrom(const ItemElement& other);
    // 1 ItemElement, 2 RefIDElem, 3 StdNoElem, 5 StandSummElem.
    virtual int kind() const { return 1; }
    // Copies count, flags and inPart1, and gives this element a new list of
    // copies of the other's section-number and standard occurrences (no list
    // when the other has none).
    virtual void copyContents(const ItemElement& other);
    // The text under which the element is filed; empty for a bare element.
    virtual std::string keyText() const { return {}; }
    // The same text as a view: of the element's own field where it keeps the
    // key whole, else of scratch, which it is built into. Sorting asks for
    // keys many times and needs no copy of them.
    virtual std::string_view keyView(std::string& scratch) const {
        scratch = keyText();
        return scratch;
    }
    // A deep copy: every field and copies of the occurrences.
    virtual std::unique_ptr<ItemElement> clone() const;

    // The occurrence list, made on first use with this element as its owner.
    SRItemInstanceList& instanceList();
    const SRItemInstanceList* instanceListIfAny() const { return instances.get(); }

    std::uint8_t count = 0;
    std::uint8_t flags = 0;
    bool inPart1 = false;
    bool ownsInstances = true;
    std::unique_ptr<SRItemInstanceList> instances;
};

class RefIDElem : public ItemElement {
public:
    int kind() const override { return 2; }
    void copyContents(const ItemElement& other) override;
    std::string keyText() const override { return sectionNumber; }
    std::string_view keyView(std::string&) const override { return sectionNumber; }
    std::unique_ptr<ItemElement> clone() const override;

    std::uint8_t spare = 0;
    std::string sectionNumber;  // the key
    std::string newNumber;
    std::string title;
    std::string newTitle;
};

// The key of a cited standard: the organisation code's low byte as three
// digits, then the designation ("003A23.1").
std::string standardKey(unsigned orgCode, std::string_view designation);

class StdNoElem : public ItemElement {
public:
    int kind() const override { return 3; }
    void copyContents(const ItemElement& other) override;
    // The organisation code's low byte as three digits, then the designation:
    // "003A23.1".
    std::string keyText() const override;
    std::unique_ptr<ItemElement> clone() const override;

    std::uint8_t spare = 0;
    std::uint8_t parsed = 0;       // the parser found a significant length
    std::uint16_t orgCode = 0;
    std::string designation;
};

class StandSummElem : public ItemElement {
public:
    int kind() const override { return 5; }
    void copyContents(const ItemElement& other) override;
    std::string keyText() const override { return key; }
    std::string_view keyView(std::string&) const override { return key; }
    std::unique_ptr<ItemElement> clone() const override;

    std::string key;
    std::uint8_t orgCode = 0;
    std::uint8_t joint = 0;
    std::int32_t value = 0;
    std::array<std::string, 3> qualifiers;
};

// A list of elements, kept in order.
class ElementList {
public:
    using Items = std::vector<std::shared_ptr<ItemElement>>;

    ElementList() = default;
    virtual ~ElementList();
    ElementList(const ElementList&) = delete;
    ElementList& operator=(const ElementList&) = delete;

    // Appends at the tail.
    virtual void append(std::shared_ptr<ItemElement> element);
    void insertAt(std::size_t index, std::shared_ptr<ItemElement> element);
    void clear() { items_.clear(); }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    const Items& items() const { return items_; }
    Items::const_iterator begin() const { return items_.begin(); }
    Items::const_iterator end() const { return items_.end(); }

    bool ownsElements = false;
    bool deleteInstances = false;

private:
    Items items_;
};

// A number and a title kept with a list for its users.
struct ElementListInfo {
    std::string number;
    std::string title;
};

class CListRefIDElement : public ElementList {
public:
    CListRefIDElement() = default;  // the texts start empty, as clearInfo leaves them
    void clearInfo() { info = {}; }
    std::array<ElementListInfo, 2> info;
};

class CListStdNoElement : public ElementList {
public:
    CListStdNoElement() = default;
    void clearInfo() { info = {}; }
    std::array<ElementListInfo, 1> info;
};

}  // namespace orvalin::text
