// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Counters of a parse and the filter a conversion writes through.
//
// StatCounters are kept by every element for its subtree; six of them make a
// StatBlock, and a section's SectionStatistics are blocks of the whole
// section, of its three Parts and of its section-level notes, with two totals.
// The record layouts are fixed (plain ints, in this order) because the
// statistics dialog reads them field by field.

#include <array>
#include <memory>
#include <vector>

namespace orvalin::sgml {

struct StatCounters {
    int privateCount = 0;
    int publicCount = 0;
    int commonCount = 0;
    int standardRefs = 0;
    int sectionRefs = 0;
    friend bool operator==(const StatCounters&, const StatCounters&) = default;
};

struct StatBlock {
    StatCounters paragraphs;
    StatCounters subparagraphs;
    StatCounters specNotes;
    StatCounters all;
    StatCounters text;
    StatCounters tables;
    friend bool operator==(const StatBlock&, const StatBlock&) = default;
};

struct SectionStatistics {
    StatBlock section;
    StatBlock part1;
    StatBlock part2;
    StatBlock part3;
    StatBlock notes;
    int standardRefTotal = 0;
    int sectionRefTotal = 0;
    friend bool operator==(const SectionStatistics&, const SectionStatistics&) = default;
};

static_assert(sizeof(StatCounters) == 5 * sizeof(int));
static_assert(sizeof(SectionStatistics) == (5 * 6 * 5 + 2) * sizeof(int));

// Which audience a conversion writes: 0 everything, 1 private, 2 public; the
// 30 skip counters are six groups of five (the third counter of groups 1 to 4
// counts paragraphs, subparagraphs, spec notes and options left out).
struct OutputFilter {
    int filter = 0;
    std::array<int, 30> skipped{};

    // True when an element of this visibility is left out (and counted in
    // group, 0 to 5).
    bool leavesOut(int visibility, int group) {
        if (filter == 0 || visibility == 0 || visibility == 3 || visibility == filter)
            return false;
        if (group >= 0 && group < 6)
            ++skipped[static_cast<size_t>(group * 5 + 2)];
        return true;
    }
};

// The reference summaries a parse leaves behind are text::SRSummary
// (sectiontext/CMapStringToElement.h).

}  // namespace orvalin::sgml
