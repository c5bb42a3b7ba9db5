// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The large project the store benchmarks work on: a new project file of 64
// groups of 64 sections (4096), each entry saved (state 3) with the number
// 100000 + i and the title "Section <i>", and a stored body the benchmark
// chooses. The sections are only marked dirty: the benchmark commits or
// closes the project as it needs.

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "store/projectfile/KRVPIO.h"

namespace orvalin::bench {

inline constexpr unsigned kBenchSections = 64 * 64;

// What section i stores.
struct BenchSection {
    std::optional<std::string> part1;  // none: the record has no first part
    std::string text;
};

// Creates the project at path in a slot of io and returns the slot; aborts
// when the project cannot be made, since nothing could be measured. A
// benchmark of how a cost grows makes smaller projects (count sections).
inline int createBenchProject(store::KRVPIO& io, const std::string& path,
                              const std::function<BenchSection(unsigned i)>& sectionOf,
                              unsigned count = kBenchSections) {
    using namespace orvalin::store;
    int s = 0;
    if (io.createProject(3, &s, false, 1, false, &path, true) != 0)
        std::abort();
    for (unsigned i = 0; i < count; ++i) {
        io.appendEventRecord(s);
        io.appendGroup(s);
        const unsigned g = io.slot(s).directory->groupCount;
        SectionGroup* grp = io.group(s, g);
        const unsigned n = grp->entryCount() + 1u;
        uint32_t at = 0;
        const BenchSection section = sectionOf(i);
        io.writeSectionRecord(s, section.part1 ? &*section.part1 : nullptr, section.text, nullptr, &at);
        SectionEntry e;
        e.descriptor.state = 3;
        e.descriptor.number = makeField(std::to_string(100000 + i), 7);
        e.descriptor.title = makeField("Section " + std::to_string(i), 80);
        e.recordOffset = at - io.slot(s).directory->groupOffset[g - 1];
        grp->setEntry(n, e);
        grp->setEntryCount(static_cast<uint16_t>(n));
        auto* st = io.groupState(s, g);
        st->groupDirty = st->countDirty = st->entryDirty[n - 1] = 1;
    }
    return s;
}

}  // namespace orvalin::bench
