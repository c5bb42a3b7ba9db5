#include "sgml/AttrPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sgml/ParseLog.h"

using namespace orvalin::sgml;

namespace {

// The pool's rule written plainly: an entry already somewhere in the area is
// not stored again; a new one is appended while it fits.
struct PlainArea {
    std::string area;
    size_t capacity;
    bool intern(const std::string& entry) {
        if (area.find(entry) != std::string::npos)
            return true;
        if (area.size() + entry.size() + 1 > capacity)
            return false;
        area += entry;
        return true;
    }
};

}  // namespace

TEST(AttrPool, RepeatedEntriesAgreeWithAPlainSearchOfTheArea) {
    // Repeats, entries that stand inside others, more distinct values than
    // the recent-entry slots, a reset, and a pool that fills up.
    std::vector<std::string> values;
    for (int i = 0; i < 700; ++i)
        values.push_back("v" + std::to_string(i % 350) + std::string(static_cast<size_t>(i % 7), 'x'));
    for (const char* v : {"3abc", "x3abcd", "3abc", "", "abc", "bc", "S013300", "S0133", "0133"})
        values.push_back(v);
    const std::vector<std::string> names = {"id", "ID", "class", "PRIVPUB", "d", "id", "lass", "rid", "idref"};

    ParseLog log;
    AttrPool pool(&log);
    for (int round = 0; round < 2; ++round) {
        pool.reset();
        PlainArea plainNames{"", AttrPool::kNameArea};
        PlainArea plainValues{"", AttrPool::kValueArea};
        for (int repeat = 0; repeat < 3; ++repeat) {
            for (const std::string& name : names) {
                SCOPED_TRACE(name);
                const int offset = pool.internName(name);
                EXPECT_EQ(offset > 0, plainNames.intern(std::string(1, static_cast<char>(name.size())) + name));
                EXPECT_EQ(pool.nameAt(offset), name);
                EXPECT_EQ(pool.namesUsed(), plainNames.area.size());
            }
            for (const std::string& value : values) {
                SCOPED_TRACE(value);
                const int offset = pool.internValue(value);
                const bool kept = plainValues.intern(std::string(1, static_cast<char>(value.size() + '0')) + value);
                EXPECT_EQ(offset > 0, kept);
                if (kept) {
                    EXPECT_EQ(pool.valueAt(offset), value);
                }
                EXPECT_EQ(pool.valuesUsed(), plainValues.area.size());
            }
        }
    }
    // A pool that fills: refused entries stay refused, kept ones stay found.
    pool.reset();
    PlainArea plain{"", AttrPool::kValueArea};
    for (int i = 0; i < 1600; ++i) {
        const std::string value = std::string(78, static_cast<char>('a' + i % 26)) + std::to_string(i % 800);
        const int offset = pool.internValue(value);
        ASSERT_EQ(offset > 0, plain.intern(std::string(1, static_cast<char>(value.size() + '0')) + value)) << i;
        ASSERT_EQ(pool.valuesUsed(), plain.area.size()) << i;
        if (offset > 0) {
            ASSERT_EQ(pool.valueAt(offset), value) << i;
        }
    }
    EXPECT_GT(log.linesReported(), 0);
}
