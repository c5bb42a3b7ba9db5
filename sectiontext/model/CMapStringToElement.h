// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// String-keyed maps of reference elements, and the sorted summary that a
// map's elements are copied into.
//
// A map files each element under a key text; it holds its elements through
// shared pointers and never frees one that another holder still has. Keys
// are compared as unsigned bytes. Iteration follows the keys' byte order, so
// every walk over a map is repeatable.
//
// The typed maps (CMapStringToReferenceID, CMapStringToStandSummary,
// CMapStringToStandardNo) order their elements by section number, key or
// designation and make deep copies of them for summaries.

#include "sectiontext/model/ItemElement.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace orvalin::text {

// Orders two texts byte by byte as unsigned bytes up to the first NUL: -1, 0 or 1.
int compareKeyBytes(std::string_view a, std::string_view b);

// The sorted copies of a map's elements with two totals.
struct SRSummary {
    int inPart1Count = 0;  // listed elements first used in PART 1
    int otherUses = 0;     // their use counts, less 1 for each first used in PART 1
    ElementList items;     // copies, owned by the summary

    SRSummary() { items.ownsElements = true; items.deleteInstances = true; }
    void clear() {
        inPart1Count = 0;
        otherUses = 0;
        items.clear();
    }
};

class CMapStringToElement {
public:
    // Ordered as std::string orders; the transparent comparison lets a key be
    // looked up as a view without making a string of it.
    using Map = std::map<std::string, std::shared_ptr<ItemElement>, std::less<>>;
    using Position = Map::const_iterator;

    CMapStringToElement() = default;
    virtual ~CMapStringToElement() = default;
    CMapStringToElement(const CMapStringToElement&) = delete;
    CMapStringToElement& operator=(const CMapStringToElement&) = delete;

    // Files element under key, replacing what was filed there.
    void setAt(const std::string& key, std::shared_ptr<ItemElement> element);
    bool removeKey(const std::string& key) { return map_.erase(key) > 0; }
    void removeAll() { map_.clear(); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }

    // Iteration: start at startPosition(); nextAssoc hands out the element at
    // the position and advances it; done when atEnd(position).
    Position startPosition() const { return map_.begin(); }
    bool atEnd(Position position) const { return position == map_.end(); }

    // The keyText() of every element, ascending by unsigned bytes, each once.
    virtual void sortedKeys(std::vector<std::string>& list) const;
    // Orders two elements; all are equal in the base map.
    virtual int compare(const ItemElement& a, const ItemElement& b) const;
    virtual void nextAssoc(Position& position, std::shared_ptr<ItemElement>& element) const;
    // A deep copy of an element of the map's class; none in the base map.
    virtual std::unique_ptr<ItemElement> cloneElement(const ItemElement& element) const;
    // Before the first listed element that compares above it, else at the tail.
    virtual void insertSorted(ElementList& list, std::shared_ptr<ItemElement> element) const;
    // Inserts a copy of every element into the summary and adds up its totals.
    virtual void fillSummary(SRSummary& summary) const;
    virtual std::int32_t setting() const { return setting_; }
    virtual void setSetting(std::int32_t value) { setting_ = value; }

protected:
    Map map_;

private:
    std::int32_t setting_ = 0;
};

// A map whose elements are of one class.
template <typename Elem>
class TypedElementMap : public CMapStringToElement {
public:
    // The element filed under key; null when none (or not of the map's class).
    bool lookup(const std::string& key, std::shared_ptr<Elem>& element) const {
        const auto it = map_.find(key);
        element = it == map_.end() || !ofMapClass(it->second.get()) ? nullptr
                                                                    : std::static_pointer_cast<Elem>(it->second);
        return element != nullptr;
    }
    // The same without sharing the element: for a caller that only updates it.
    Elem* find(std::string_view key) const {
        const auto it = map_.find(key);
        return it == map_.end() ? nullptr : ofMapClass(it->second.get());
    }
    void nextAssocWithKey(Position& position, std::string& key, std::shared_ptr<Elem>& element) const {
        key = position->first;
        element = std::dynamic_pointer_cast<Elem>(position->second);
        ++position;
    }
    void nextElement(Position& position, std::shared_ptr<Elem>& element) const {
        element = std::dynamic_pointer_cast<Elem>(position->second);
        ++position;
    }
    int compare(const ItemElement& a, const ItemElement& b) const override {
        const auto* x = dynamic_cast<const Elem*>(&a);
        const auto* y = dynamic_cast<const Elem*>(&b);
        if (!x || !y)
            return 0;
        return compareKeyBytes(orderText(*x), orderText(*y));
    }
    std::unique_ptr<ItemElement> cloneElement(const ItemElement& element) const override {
        const auto* e = dynamic_cast<const Elem*>(&element);
        return e ? e->clone() : nullptr;
    }

protected:
    virtual std::string_view orderText(const Elem& element) const = 0;

private:
    // The element as the map's class; null when it is none. An element of
    // exactly that class, the usual case, needs no walk of the hierarchy.
    static Elem* ofMapClass(ItemElement* element) {
        if (!element)
            return nullptr;
        return typeid(*element) == typeid(Elem) ? static_cast<Elem*>(element) : dynamic_cast<Elem*>(element);
    }
};

class CMapStringToReferenceID : public TypedElementMap<RefIDElem> {
protected:
    std::string_view orderText(const RefIDElem& e) const override { return e.sectionNumber; }
};

class CMapStringToStandSummary : public TypedElementMap<StandSummElem> {
protected:
    std::string_view orderText(const StandSummElem& e) const override { return e.key; }
};

class CMapStringToStandardNo : public TypedElementMap<StdNoElem> {
protected:
    std::string_view orderText(const StdNoElem& e) const override { return e.designation; }
};

}  // namespace orvalin::text
