/*
 * Checks a map from a section number to an id and a text: a key holds one pair, the later
 * replacing the earlier, and the keys can be listed in byte order.
 */
#include "shell/installer/FileNumberMap.h"

#include <gtest/gtest.h>

namespace orvalin::shell::installer {
namespace {

TEST(FileNumberMap, ASecondPairUnderAKeyReplacesTheFirst) {
    CMapStringToStringValue map;
    EXPECT_EQ(map.setAt("041111", 1, "first"), 0);
    EXPECT_EQ(map.setAt("041111", 2, "second"), 1);
    uint16_t id = 0;
    std::string text;
    ASSERT_EQ(map.lookup("041111", id, text), 1);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(text, "second");
    EXPECT_EQ(map.lookup("041112", id, text), 0);
    EXPECT_EQ(map.size(), 1u);
}

TEST(FileNumberMap, KeysSortByUnsignedBytes) {
    CMapStringToStringValue map;
    for (const char* key : {"04111_01", "041119", "04111", "\xC9t\xE9", "041110"})
        map.setAt(key, 0, "");
    // The leftover entry proves that the list is replaced, not appended to.
    std::vector<std::string> keys{"stale"};
    map.sortedKeys(keys);
    // Underscore is 0x5F, after the digits; compared as signed, 0xC9 would sort first.
    const std::vector<std::string> expected{"04111", "041110", "041119", "04111_01", "\xC9t\xE9"};
    EXPECT_EQ(keys, expected);
}

}  // namespace
}  // namespace orvalin::shell::installer
