// The citing sections of a cited item: each listed once, in the order added,
// however the sections come (in the report's order, repeated, or not).

#include "workspace/reports/XrefContainers.h"

#include <gtest/gtest.h>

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
