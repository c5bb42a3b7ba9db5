// SPDX-License-Identifier: GPL-3.0-or-later
// The designer's header edits applied over a project's sections.

#include "workspace/headers/HeaderChange.h"

#include <gtest/gtest.h>

#include "platform/MessageSink.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;
using namespace std::string_literals;

namespace {

// Stored lines start with a zero byte and end in CR LF; the s suffix keeps that byte from ending
// the literal early.
std::string line(const std::string& text) { return "\0"s + text + "\r\n"; }

// "Project" with 19 blanks fills 26 columns and "Earthwork" with 21 fills 30, so number, page and
// date all start at offset 56. The blank line parts the header from the body.
const std::string kSection = line("Project" + std::string(19, ' ') + "Earthwork" + std::string(21, ' ') +
                                  "Section 31 23 00") +
                             line(std::string(56, ' ') + "Page 1") + line(std::string(56, ' ') + "2004-10-01") +
                             line("") + line("PART 1 - GENERAL");

class HeaderWalk : public ::testing::Test {
protected:
    void SetUp() override {
        io.setTransactionRecord(&transactions);
        // Kept as a member because some tests open the same file a second time.
        path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    }

    // Each section gets the same text, so what the walk does differently can depend only on type,
    // number and state. Type 0 is the plain kind that the walk rewrites.
    uint16_t add(const char* number, int type = 0) {
        SectionDescriptor d;
        d.type = type;
        d.state = 3;
        d.number = makeField(number, 7);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &c, kSection, type == 0, nullptr), 0);
        return c;
    }

    std::string stored(uint16_t c) {
        std::string text(1 << 16, '\0');
        size_t n = 0;
        EXPECT_EQ(io.readSectionText(c, text, &n), 0);
        // The buffer starts at 65536 characters and is cut to the length the read reported;
        // otherwise zero bytes would trail the text.
        text.resize(n);
        return text;
    }

    // The newest version of a section's chain.
    uint16_t latest(uint16_t c) {
        SectionQuery q;
        initSectionQuery(q);
        // Matches any type, state and flags, so structured sections are found as well as plain
        // ones.
        addSectionQueryCriterion(q, kAnyType, kAnyState, kAnyFlags, false);
        // Versions of one section share a base code. The first match is returned, so this relies
        // on the walk offering the newest version; a code with the kNoSection bit ends the loop.
        for (uint16_t x = io.firstSection(slot, true, q); !(x & kNoSection); x = io.nextSection(x, true, q))
            if (io.findBasecode(x) == io.findBasecode(c))
                return x;
        return kNoSection;
    }

    // Plays the designer's message sequence for one edit: 255 first, then the items, and 0 last.
    // The shift binds tighter than the or, so the project item goes out as 65537: item 1 in the
    // low half and 1 in the upper half. The date is item 5 in the same form.
    void change(HeaderChange& h, const std::string& project, const std::string& date) {
        h.onDesigner(nullptr, 255);
        h.onDesigner(&project, 1 | 1u << 16);
        h.onDesigner(&date, 5 | 1u << 16);
        const std::string none;
        h.onDesigner(&none, 6);
        h.onDesigner(nullptr, 0);
    }

    // Sections of the project as the file on disk holds them.
    int sectionsOnDisk() {
        // A second store object reads the file afresh, so versions that exist only in the memory
        // of io are not counted.
        KRVPIO disk;
        int s = 0;
        EXPECT_EQ(disk.openProject(path, 1, &s), 0);
        EXPECT_EQ(disk.loadProject(s), 0);
        return disk.countSections(s);
    }

    TestFolder folder;
    std::string path;
    KRVPIO io;
    TransactionRecord transactions;
    int slot = 0;
    ScriptedMessageSink sink;
    ScopedMessageSink scope{sink};
};

TEST_F(HeaderWalk, AChangeMakesNewVersionsOfThePlainSectionsOnly) {
    const uint16_t a = add("312300");
    const uint16_t b = add("312316");
    const uint16_t structured = add("033000", kTypeStructured);
    HeaderChange h(io, slot);
    int refreshed = 0;
    h.refreshViews = [&] { ++refreshed; };
    // The preview sits on the second plain section, so following merely the first new version
    // would be noticed.
    h.previewSection = b;
    uint16_t followed = kNoSection;
    h.followSection = [&](uint16_t c) { followed = c; };
    change(h, "Harbour Terminal", "2026-12-18");
    for (uint16_t old : {a, b}) {
        const uint16_t fresh = latest(old);
        ASSERT_NE(fresh, old);
        // The old version stays in the project, stamped, beside the new one that replaces it.
        EXPECT_TRUE(io.sectionEntry(old).isStamped());
        EXPECT_EQ(io.testSectionFlag(fresh, kFlagHeaderChanged), 1);
        EXPECT_EQ(io.testSectionFlag(fresh, kFlagHeaderResized), 0);
        const std::string text = stored(fresh);
        EXPECT_NE(text.find("Harbour Terminal"), std::string::npos);
        EXPECT_NE(text.find("2026-12-18"), std::string::npos);
        // The walk has to check each section out to edit it; null work data shows that none stayed
        // lent out.
        EXPECT_EQ(io.getSectionWorkData(old), nullptr);
    }
    EXPECT_EQ(latest(structured), structured);
    // One refresh for the whole walk, not one for each of the two sections.
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(followed, latest(b));
    EXPECT_EQ(h.previewSection, latest(b));
    EXPECT_FALSE(transactions.isOpen());
}

TEST_F(HeaderWalk, OnlyStructuredSectionsChangeNothing) {
    add("033000", kTypeStructured);
    HeaderChange h(io, slot);
    int refreshed = 0;
    h.refreshViews = [&] { ++refreshed; };
    // The result counts the sections given a new version. With none, the views are not refreshed
    // either.
    EXPECT_EQ(h.applyResize(), 0);
    EXPECT_EQ(refreshed, 0);
    EXPECT_EQ(io.countSections(slot), 1);
}

TEST_F(HeaderWalk, AChangeThenAResizeLeavesTheResizeFlag) {
    const uint16_t a = add("312300");
    HeaderChange h(io, slot);
    change(h, "Harbour Terminal", "2026-12-18");
    EXPECT_EQ(h.applyResize(), 1);
    const uint16_t fresh = latest(a);
    // The resize builds on the version the change made, and its flag replaces the earlier one, so
    // a section shows only its latest kind of edit.
    EXPECT_EQ(io.testSectionFlag(fresh, kFlagHeaderResized), 1);
    EXPECT_EQ(io.testSectionFlag(fresh, kFlagHeaderChanged), 0);
}

TEST_F(HeaderWalk, AnAutoSavingProjectSavesTheNewVersions) {
    add("312300");
    add("312316");
    // Commits first so that the file gives a true starting count; autoSave is switched on only
    // afterwards.
    ASSERT_EQ(io.commitProject(slot), 0);
    const int before = sectionsOnDisk();
    io.slot(slot).autoSave = 1;
    HeaderChange h(io, slot);
    EXPECT_EQ(h.applyResize(), 2);
    // Two new versions join the two old ones in the file, without any commit by the test.
    EXPECT_EQ(sectionsOnDisk(), before + 2);
}

// A section lent out to the editor stops the walk; what was made before it
// is kept and, in an auto-saving project, saved (it used to stay unsaved).
TEST_F(HeaderWalk, AWalkStoppedByAFailureSavesWhatItMade) {
    const uint16_t a = add("312300");
    const uint16_t b = add("312316");
    ASSERT_EQ(io.commitProject(slot), 0);
    const int before = sectionsOnDisk();
    std::string work;
    // Checked out here, b cannot be opened by the walk, which reaches a first.
    ASSERT_EQ(io.checkOutSection(b, work, false, 0), 0);
    io.slot(slot).autoSave = 1;
    HeaderChange h(io, slot);
    // Only a was finished, so the count is 1 and the file below grows by one section, not two.
    EXPECT_EQ(h.applyResize(), 1);
    EXPECT_NE(latest(a), a);
    EXPECT_EQ(latest(b), b);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("PFileViewers::resizeHeader::ZopenSection::"), std::string::npos);
    EXPECT_EQ(sectionsOnDisk(), before + 1);
}

// A store that refuses the new version leaves the section as it was, not
// lent out (it used to keep its work data).
TEST_F(HeaderWalk, AFailedCloseResetsTheSection) {
    const uint16_t added = add("312300");
    ASSERT_EQ(io.commitProject(slot), 0);
    ASSERT_EQ(io.closeProject(slot), 0);
    // Reopened with 1 as the second argument, the project can be read but takes no new version,
    // which makes the closing step of the walk fail.
    ASSERT_EQ(io.openProject(path, 1, &slot), 0);
    ASSERT_EQ(io.loadProject(slot), 0);
    // A section code contains its slot, and the reopened project may sit in another one. Group and
    // entry stay valid, so the code is rebuilt from them and the new slot.
    const uint16_t code = makeCodenum(slot, decodeCodenum(added).group, decodeCodenum(added).entry);
    HeaderChange h(io, slot);
    EXPECT_EQ(h.applyResize(), 0);
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    // The old version may be stamped only once its successor exists; here it must remain the
    // current one.
    EXPECT_FALSE(io.sectionEntry(code).isStamped());
    EXPECT_EQ(io.countSections(slot), 1);
    EXPECT_FALSE(transactions.isOpen());
}

}  // namespace
