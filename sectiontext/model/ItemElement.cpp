// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/model/ItemElement.h"

namespace orvalin::text {

// Implements copying, key building and list handling for reference elements. A copy duplicates the
// occurrences instead of sharing them, and clone builds an element of the same class and fills it
// through copyContents. Each derived copyContents runs the base version first and then adds its
// own fields if the source is of its class.
ItemElement& ItemElement::copyFrom(const ItemElement& other) {
    copyContents(other);
    return *this;
}

void ItemElement::copyContents(const ItemElement& other) {
    // Without this check, copying an element onto itself would destroy the occurrences before they
    // are read.
    if (&other == this)
        return;
    count = other.count;
    flags = other.flags;
    inPart1 = other.inPart1;
    instances.reset();
    if (!other.instances)
        return;
    auto copy = std::make_unique<SRItemInstanceList>();
    // The new list belongs to this element but still points to the section record in which the
    // source's occurrences were found.
    copy->owner = this;
    copy->record = other.instances->record;
    for (const auto& item : *other.instances)
        if (item && (item->kind() == RefIDItemInstance::kKind || item->kind() == StdNoItemInstance::kKind))
            copy->append(item->clone());
    instances = std::move(copy);
}

std::unique_ptr<ItemElement> ItemElement::clone() const {
    auto copy = std::make_unique<ItemElement>();
    copy->copyContents(*this);
    copy->ownsInstances = ownsInstances;
    return copy;
}

// The reference holds until copyContents replaces the list.
SRItemInstanceList& ItemElement::instanceList() {
    if (!instances) {
        instances = std::make_unique<SRItemInstanceList>();
        instances->owner = this;
    }
    return *instances;
}

namespace {

// Elements have no copy constructor, so a default one is made and filled. ownsInstances is set
// separately because copyContents leaves it alone.
template <typename Elem>
std::unique_ptr<ItemElement> cloneAs(const Elem& element) {
    auto copy = std::make_unique<Elem>();
    copy->copyContents(element);
    copy->ownsInstances = element.ownsInstances;
    return copy;
}

}  // namespace

void RefIDElem::copyContents(const ItemElement& other) {
    ItemElement::copyContents(other);
    // For a source of another class the cast gives null, and only the base fields and occurrences
    // are taken over.
    if (const auto* o = dynamic_cast<const RefIDElem*>(&other); o && o != this) {
        spare = o->spare;
        sectionNumber = o->sectionNumber;
        newNumber = o->newNumber;
        title = o->title;
        newTitle = o->newTitle;
    }
}

std::unique_ptr<ItemElement> RefIDElem::clone() const { return cloneAs(*this); }

void StdNoElem::copyContents(const ItemElement& other) {
    ItemElement::copyContents(other);
    if (const auto* o = dynamic_cast<const StdNoElem*>(&other); o && o != this) {
        spare = o->spare;
        parsed = o->parsed;
        orgCode = o->orgCode;
        designation = o->designation;
    }
}

// Codes that differ by a multiple of 256 share a key prefix: 259 has the low byte 3 and gives
// "003", just as 3 does.
std::string standardKey(unsigned orgCode, std::string_view designation) {
    // The low byte as three digits ("%3.3d" of 0 to 255), without the cost
    // of a formatted print: keys are asked for every citation of a report.
    const unsigned low = orgCode & 0xFFu;
    std::string key;
    key.reserve(3 + designation.size());
    key += static_cast<char>('0' + low / 100);
    key += static_cast<char>('0' + low / 10 % 10);
    key += static_cast<char>('0' + low % 10);
    key += designation;
    return key;
}

std::string StdNoElem::keyText() const { return standardKey(orgCode, designation); }

std::unique_ptr<ItemElement> StdNoElem::clone() const { return cloneAs(*this); }

void StandSummElem::copyContents(const ItemElement& other) {
    ItemElement::copyContents(other);
    // A StdNoElem does not pass this cast, so its orgCode is not carried over.
    if (const auto* o = dynamic_cast<const StandSummElem*>(&other); o && o != this) {
        key = o->key;
        orgCode = o->orgCode;
        joint = o->joint;
        value = o->value;
        qualifiers = o->qualifiers;
    }
}

std::unique_ptr<ItemElement> StandSummElem::clone() const { return cloneAs(*this); }

// The body runs before items_ is destroyed, so elements that are also held elsewhere see the
// cleared flag. Calling clear() beforehand leaves no elements to mark.
ElementList::~ElementList() {
    if (ownsElements && !deleteInstances)
        for (const auto& element : items_)
            if (element)
                element->ownsInstances = false;
}

void ElementList::append(std::shared_ptr<ItemElement> element) { items_.push_back(std::move(element)); }

void ElementList::insertAt(std::size_t index, std::shared_ptr<ItemElement> element) {
    // An index past the end appends: with three elements, index 7 becomes 3. The insertion does
    // not pass through the virtual append.
    if (index > items_.size())
        index = items_.size();
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(element));
}

}  // namespace orvalin::text
