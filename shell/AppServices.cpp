// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/AppServices.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace orvalin::shell {

// Keeps integers in the profile as decimal text and picks a template's extension or filter by id.
std::optional<int> Profile::readInt(const std::string& section, const std::string& key) const {
    std::optional<std::string> text = readString(section, key);
    if (!text || text->empty())
        return std::nullopt;
    // strtol reports overflow through errno but never clears it, so a stale value would reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text->c_str(), &end, 10);
    // Trailing text makes the value absent: "12x" stops at 'x' and yields nothing instead of 12.
    if (errno != 0 || end == text->c_str() || *end != '\0' || v < INT_MIN || v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(v);
}

DocTemplate AppServices::makeTemplate(int id) {
    DocTemplate t;
    t.id = id;
    if (id == 129)
        t.extension = ".spp";
    else if (id == 132)
        t.extension = ".prj";
    else if (id == 136)
        t.filter = "*.mas;*.doc";
    else if (id == 135)
        t.filter = "*";
    return t;
}

void Profile::writeInt(const std::string& section, const std::string& key, int value) {
    writeString(section, key, std::to_string(value));
}

}  // namespace orvalin::shell
