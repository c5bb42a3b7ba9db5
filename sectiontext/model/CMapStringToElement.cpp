// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/model/CMapStringToElement.h"

#include <algorithm>

namespace orvalin::text {

// Stores elements under string keys and turns the stored set into ordered output: a list of key
// texts or a summary of copies. Filling a summary walks the map through nextAssoc, copies with
// cloneElement and places each copy with insertSorted, which relies on compare. Those steps are
// virtual, so a derived map supplies its own order and copying; with the base versions a summary
// gains nothing.
int compareKeyBytes(std::string_view a, std::string_view b) {
    a = a.substr(0, std::min(a.find('\0'), a.size()));
    b = b.substr(0, std::min(b.find('\0'), b.size()));
    const int c = a.compare(b);  // char_traits<char> compares as unsigned char
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// A null element still takes up its key; the walks below skip it.
void CMapStringToElement::setAt(const std::string& key, std::shared_ptr<ItemElement> element) {
    map_[key] = std::move(element);
}

void CMapStringToElement::sortedKeys(std::vector<std::string>& list) const {
    list.clear();
    for (const auto& [key, element] : map_)
        if (element)
            list.push_back(element->keyText());
    // Sorts because keyText() need not follow the map's key order, and unique drops only adjacent
    // duplicates.
    std::sort(list.begin(), list.end(),
              [](const std::string& a, const std::string& b) { return a.compare(b) < 0; });
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

int CMapStringToElement::compare(const ItemElement&, const ItemElement&) const { return 0; }

void CMapStringToElement::nextAssoc(Position& position, std::shared_ptr<ItemElement>& element) const {
    element = position->second;
    ++position;
}

std::unique_ptr<ItemElement> CMapStringToElement::cloneElement(const ItemElement&) const { return nullptr; }

void CMapStringToElement::insertSorted(ElementList& list, std::shared_ptr<ItemElement> element) const {
    if (!element)
        return;
    // The list is kept in order, so the first element above the new one is
    // found by halving (summaries of long masters hold many elements).
    const auto& items = list.items();
    // Equal elements keep their order of insertion: adding 5 to 3, 5, 7 gives index 2.
    const auto above = std::upper_bound(
        items.begin(), items.end(), element,
        [&](const std::shared_ptr<ItemElement>& added, const std::shared_ptr<ItemElement>& listed) {
            return listed && compare(*listed, *added) > 0;
        });
    list.insertAt(static_cast<std::size_t>(above - items.begin()), std::move(element));
}

// Adds to what the summary already holds, so clear it first for fresh totals.
void CMapStringToElement::fillSummary(SRSummary& summary) const {
    for (Position position = startPosition(); !atEnd(position);) {
        std::shared_ptr<ItemElement> element;
        nextAssoc(position, element);
        if (!element)
            continue;
        std::shared_ptr<ItemElement> copy = cloneElement(*element);
        if (!copy)
            continue;
        if (copy->inPart1)
            ++summary.inPart1Count;
        // A copy with count 4 and inPart1 set adds 3 here. The totals are read before the move
        // below empties copy.
        summary.otherUses += copy->count - (copy->inPart1 ? 1 : 0);
        insertSorted(summary.items, std::move(copy));
    }
}

}  // namespace orvalin::text
