#pragma once
// Small projects for the commit, save-as and interruption tests: sections
// added the way a check-in adds them (event record, group, body appended,
// then the entry in memory), and a reader that lists what a file holds.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/BinaryFile.h"
#include "platform/TempFiles.h"
#include "store/projectfile/KRVPIO.h"
#include "tests/support/TestFolder.h"

namespace orvalin::store::testing {

struct SectionSpec {
    std::string number;       // stored section number
    std::string text;         // body text; empty with noBody
    int32_t type = 0;
    int32_t state = 3;
    int32_t role = 0;
    uint8_t flags = 0;
    bool stamped = false;
    bool noBody = false;
    int parent = -1;          // index into the specs added before, or -1
};

inline SectionEntry entryFor(const SectionSpec& spec) {
    SectionEntry e;
    e.descriptor.role = spec.role;
    e.descriptor.type = spec.type;
    e.descriptor.state = spec.state;
    e.descriptor.flags = spec.flags;
    e.descriptor.number = makeField(spec.number, 7);
    e.descriptor.title = makeField("Title " + spec.number, 80);
    e.descriptor.date = makeField("2026/01/02", 11);
    e.format.width = 600;
    e.format.flags = 0x88;
    e.kept450 = {0x12, 0x34};
    e.copySerial = 7;
    if (spec.stamped)
        e.stamp = makeField("2026/03/04", 11) + makeField("05:06:07", 9);
    return e;
}

// A section body as a check-in stores it.
struct StoredBody {
    std::string part1;
    std::string text;
};

// Adds entry to the last group (a new one when it is full) the way a
// check-in does: event record, group, body (none without one), then the
// entry in memory, marked dirty. Returns its codenum.
inline uint16_t addStoredEntry(KRVPIO& io, int s, SectionEntry entry, const std::optional<StoredBody>& body) {
    EXPECT_EQ(io.appendEventRecord(s), 0);
    EXPECT_EQ(io.appendGroup(s), 0);
    const unsigned g = io.slot(s).directory->groupCount;
    SectionGroup* grp = io.group(s, g);
    const unsigned n = grp->entryCount() + 1u;
    if (body) {
        uint32_t at = 0;
        EXPECT_EQ(io.writeSectionRecord(s, &body->part1, body->text, nullptr, &at), 0);
        entry.recordOffset = at - io.slot(s).directory->groupOffset[g - 1];
    }
    grp->setEntry(n, entry);
    grp->setEntryCount(static_cast<uint16_t>(n));
    auto* st = io.groupState(s, g);
    st->groupDirty = st->countDirty = st->entryDirty[n - 1] = 1;
    return makeCodenum(s, g, n);
}

// Adds one section; returns its codenum. Parent words name earlier codenums.
inline uint16_t addSection(KRVPIO& io, int s, const SectionSpec& spec, const std::vector<uint16_t>& earlier) {
    SectionEntry entry = entryFor(spec);
    if (spec.parent >= 0)
        entry.parentWord = static_cast<uint16_t>(0x8000 | (earlier.at(size_t(spec.parent)) & 0x0FFF));
    std::optional<StoredBody> body;
    if (!spec.noBody)
        body = StoredBody{"src/" + spec.number + ".mas", spec.text};
    return addStoredEntry(io, s, entry, body);
}

inline std::vector<uint16_t> addSections(KRVPIO& io, int s, const std::vector<SectionSpec>& specs) {
    std::vector<uint16_t> codes;
    for (const auto& spec : specs)
        codes.push_back(addSection(io, s, spec, codes));
    return codes;
}

inline SectionSpec plain(int i, size_t bodySize = 40) {
    SectionSpec s;
    s.number = std::to_string(100000 + i);
    s.text = "Section " + std::to_string(i) + " ";
    while (s.text.size() < bodySize)
        s.text += char('a' + (s.text.size() + i) % 26);
    return s;
}

// Writes a committed project of the given sections at path.
inline void writeProject(const std::string& path, const std::vector<SectionSpec>& specs) {
    KRVPIO io;
    int s = 0;
    ASSERT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
    io.slot(s).header->setTitle("Commit Test");
    io.slot(s).headerDirty = 1;
    addSections(io, s, specs);
    ASSERT_EQ(io.commit(s), 0);
    io.slot(s).temporary = 0;
    ASSERT_EQ(io.closeProject(s), 0);
}

// What a project holds: for each current (unstamped) section its number and
// body text; stamped entries are listed under "number@stamped".
struct ProjectContent {
    int openResult = 0;
    int loadResult = 0;
    std::map<std::string, std::string> sections;
};

inline ProjectContent readProject(const std::string& path) {
    ProjectContent c;
    KRVPIO io;
    int s = 0;
    c.openResult = io.openProject(path, 1, &s);
    if (c.openResult != 0)
        return c;
    c.loadResult = io.loadProject(s);
    if (c.loadResult == 0) {
        for (unsigned g = 1; g <= io.slot(s).directory->groupCount; ++g) {
            const SectionGroup& grp = *io.group(s, g);
            for (unsigned e = 1; e <= grp.entryCount(); ++e) {
                const SectionEntry entry = grp.entry(e);
                std::string key = fieldText(entry.descriptor.number);
                if (entry.isStamped())
                    key += "@stamped";
                std::string text;
                if (entry.recordOffset) {
                    const int rc = io.readSectionRecord(s, io.slot(s).directory->groupOffset[g - 1] + entry.recordOffset,
                                                        nullptr, nullptr, &text, nullptr);
                    if (rc != 0)
                        text = "<read error " + std::to_string(rc) + ">";
                }
                c.sections[key] = text;
            }
        }
    }
    io.closeProject(s);
    return c;
}

inline std::string readAll(const std::string& path) { return orvalin::testing::TestFolder::read(path); }

class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setPrivateTempFolderForTests(folder.file("tmp")); }
    void TearDown() override {
        platform::setPrivateTempFolderForTests("");
        platform::BinaryFile::setWriteHook(nullptr);
    }
    orvalin::testing::TestFolder folder;
};

}  // namespace orvalin::store::testing
