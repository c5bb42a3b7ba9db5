// The citing sections of a cited item: each listed once, in the order added,
// however the sections come (in the report's order, repeated, or not).

#include "workspace/reports/XrefContainers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace orvalin::workspace;

TEST(XrefContainers, CitingSectionsAreListedOnceInTheOrderAdded) {
    CSuperStandRefIDList report;
    std::vector<SectionRecord*> r;
    for (int i = 0; i < 40; ++i)
        r.push_back(&report.addTail());
    SectionRecord otherReport;  // a record of no list: place 0, like r[0]
    const struct {
        const char* name;
        std::vector<SectionRecord*> added;
        std::vector<SectionRecord*> listed;
    } cases[] = {
        {"in the report's order, each repeated", {r[1], r[1], r[4], r[4], r[4], r[9]}, {r[1], r[4], r[9]}},
        {"back to an earlier section", {r[5], r[2], r[5], r[2], r[7]}, {r[5], r[2], r[7]}},
        {"two records of one place", {r[0], &otherReport, r[0], &otherReport, r[3]}, {r[0], &otherReport, r[3]}},
        {"many, in order, then again", [&] {
             std::vector<SectionRecord*> v(r.begin(), r.end());
             v.insert(v.end(), r.begin(), r.end());
             return v;
         }(),
         r},
        {"many, backwards, then again", [&] {
             std::vector<SectionRecord*> v(r.rbegin(), r.rend());
             v.insert(v.end(), r.begin(), r.end());
             return v;
         }(),
         std::vector<SectionRecord*>(r.rbegin(), r.rend())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CitingSections citing;
        for (SectionRecord* s : c.added)
            citing.addTail(s);
        EXPECT_EQ(citing.records(), std::vector<const SectionRecord*>(c.listed.begin(), c.listed.end()));
        for (SectionRecord* s : r)
            EXPECT_EQ(citing.contains(s), std::find(c.listed.begin(), c.listed.end(), s) != c.listed.end());
        EXPECT_EQ(citing.contains(&otherReport),
                  std::find(c.listed.begin(), c.listed.end(), &otherReport) != c.listed.end());
    }
}

TEST(XrefContainers, KeysSortAsTheirBytesDoStably) {
    // Keys alike in their first eight bytes and not, shorter than eight and
    // longer, with NULs, blanks and bytes above 0x7F, repeated: sorted as
    // std::stable_sort sorts them by their bytes, equal keys kept in order.
    std::vector<std::string> keys = {"",
                                     std::string(1, '\0'),
                                     std::string(2, '\0'),
                                     "013300",
                                     "01330",
                                     "013300  #1",
                                     "013300.01#2",
                                     "013300\xB0",
                                     "\xFF",
                                     "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01",
                                     "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF",
                                     std::string("0133\0", 5),
                                     "12345678",
                                     "12345678a",
                                     "12345678",
                                     "123456789abc",
                                     "123456789abb",
                                     " 1",
                                     "013300"};
    std::mt19937 random(11);
    for (int n = 0; n < 300; ++n) {
        std::string key(random() % 12, '\0');
        for (char& c : key)
            c = "0123\0 \xB0\xFF"[random() % 8];
        keys.push_back(key);
    }
    // Each key with its place, so that the order of equal keys shows.
    std::vector<std::pair<std::string, size_t>> items;
    for (size_t i = 0; i < keys.size(); ++i)
        items.emplace_back(keys[i], i);
    auto expected = items;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    sortByKeys(items, [](const auto& item) { return std::string_view(item.first); });
    EXPECT_EQ(items, expected);
}

TEST(XrefContainers, RecordsKeepTheirPlacesAsMoreAreAdded) {
    CSuperStandRefIDList report;
    std::vector<SectionRecord*> added;
    for (size_t i = 0; i < 150; ++i) {
        added.push_back(&report.addTail());
        added.back()->number = std::to_string(i);
    }
    ASSERT_EQ(report.size(), added.size());
    for (size_t i = 0; i < added.size(); ++i) {
        EXPECT_EQ(&report.record(i), added[i]) << i;
        EXPECT_EQ(report.record(i).index, i);
        EXPECT_EQ(report.record(i).number, std::to_string(i));
    }
}

TEST(XrefContainers, SectionMapGivesTheRecordsOfANumberInTheOrderFiled) {
    // Numbers filed in any order, some more than once, asked for before and
    // after more are filed: each gives its records in the order filed, and
    // the numbers come in the order of their bytes, as a tree of lists gives
    // them. Keys alike in their first eight bytes and not, empty and with
    // bytes above 0x7F.
    CSuperStandRefIDList report;
    std::vector<SectionRecord*> r;
    for (int i = 0; i < 400; ++i)
        r.push_back(&report.addTail());
    const std::vector<std::string> numbers = {"013300", "01330", "0133000001", "0133000002", "", "\xB0" "1", "99"};
    std::mt19937 random(5);
    CMapStringToGlobalSectionNbrList map;
    std::map<std::string, std::vector<SectionRecord*>> expected;
    const auto check = [&] {
        std::vector<std::string_view> keys;
        for (const auto& [key, records] : expected) {
            keys.push_back(key);
            const std::span<SectionRecord* const> found = map.lookup(key);
            EXPECT_EQ(std::vector<SectionRecord*>(found.begin(), found.end()), records) << key;
        }
        EXPECT_EQ(map.sortedKeys(), keys);
        for (const std::string_view absent : {"0133", "01330000", "0133000003", "\xB0", "013300 "})
            EXPECT_TRUE(map.lookup(absent).empty()) << absent;
    };
    EXPECT_TRUE(map.empty());
    EXPECT_TRUE(map.lookup("013300").empty());
    for (size_t i = 0; i < r.size(); ++i) {
        std::string key = numbers[random() % numbers.size()];
        if (random() % 3 == 0)
            key += std::to_string(random() % 50);
        map.setAt(key, r[i]);
        expected[key].push_back(r[i]);
        if (i % 97 == 0)
            check();
    }
    check();
}
