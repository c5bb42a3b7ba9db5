// SPDX-License-Identifier: GPL-3.0-or-later
#include "sgml/AttrPool.h"

#include "sgml/ParseLog.h"

namespace orvalin::sgml {

void AttrPool::reset() {
    namesUsed_ = 0;
    valuesUsed_ = 0;
    names_[0] = '\0';
    values_[0] = '\0';
}

int AttrPool::intern(std::string_view entry, char* area, size_t capacity, size_t& used) {
    std::string_view stored(area, used);
    size_t found = stored.find(entry);
    if (found != std::string_view::npos)
        return static_cast<int>(found) + 1;
    // Room for the entry and the NUL that ends the area.
    if (used + entry.size() + 1 > capacity) {
        if (log_)
            log_->linef("ERROR: Attribute pool full, '%.*s' not kept.", static_cast<int>(entry.size() - 1),
                        entry.data() + 1);
        return 0;
    }
    entry.copy(area + used, entry.size());
    int offset = static_cast<int>(used) + 1;
    used += entry.size();
    area[used] = '\0';
    return offset;
}

int AttrPool::internName(std::string_view name) {
    if (name.size() > kMaxName) {
        if (log_)
            log_->linef("WARNING: Attribute name '%.*s' longer than %zu characters, cut.",
                        static_cast<int>(name.size()), name.data(), kMaxName);
        name = name.substr(0, kMaxName);
    }
    std::string entry(1, static_cast<char>(name.size()));
    entry.append(name);
    return intern(entry, names_.data(), names_.size(), namesUsed_);
}

int AttrPool::internValue(std::string_view value) {
    if (value.size() > kMaxValue) {
        if (log_)
            log_->linef("WARNING: Attribute value '%.*s' longer than %zu characters, cut.",
                        static_cast<int>(value.size()), value.data(), kMaxValue);
        value = value.substr(0, kMaxValue);
    }
    std::string entry(1, static_cast<char>(value.size() + '0'));
    entry.append(value);
    return intern(entry, values_.data(), values_.size(), valuesUsed_);
}

}  // namespace orvalin::sgml
