// SPDX-License-Identifier: GPL-3.0-or-later
#include "sectiontext/CMapStringToElement.h"

#include <algorithm>

namespace orvalin::text {

// Keeps elements in a map by string key and turns them into sorted key lists and summaries.
// fillSummary walks the map, asks cloneElement for a copy of each element, adds the copy's counts
// to the totals and hands the copy to insertSorted, which places it by compare. As defined here,
// cloneElement gives no copy and compare calls all elements equal, so fillSummary adds nothing
// until cloneElement is replaced.
int compareKeyBytes(std::string_view a, std::string_view b) {
    a = a.substr(0, std::min(a.find('\0'), a.size()));
    b = b.substr(0, std::min(b.find('\0'), b.size()));
    const int c = a.compare(b);  // char_traits<char> compares as unsigned char
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void CMapStringToElement::setAt(const std::string& key, std::shared_ptr<ItemElement> element) {
    map_[key] = std::move(element);
}

void CMapStringToElement::sortedKeys(std::vector<std::string>& list) const {
    list.clear();
    for (const auto& [key, element] : map_)
        if (element)
            list.push_back(element->keyText());
    std::sort(list.begin(), list.end(),
              [](const std::string& a, const std::string& b) { return a.compare(b) < 0; });
    // unique drops only neighbouring duplicates, so the sort has to come first.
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
    // Stops at the first greater item, so equal elements keep the order in which they were
    // inserted; null items are stepped over.
    std::size_t index = 0;
    for (; index < list.size(); ++index)
        if (list.items()[index] && compare(*list.items()[index], *element) > 0)
            break;
    list.insertAt(index, std::move(element));
}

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
        // A use in part 1 is counted apart: a count of 5 with inPart1 set adds 1 to inPart1Count
        // and 4 here. The copy is read before the next line moves it away.
        summary.otherUses += copy->count - (copy->inPart1 ? 1 : 0);
        insertSorted(summary.items, std::move(copy));
    }
}

}  // namespace orvalin::text
