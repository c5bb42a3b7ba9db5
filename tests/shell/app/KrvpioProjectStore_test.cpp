/*
 * Exercises KrvpioProjectStore on real project files, which the fixture writes into a test folder
 * through a separate KRVPIO. A test opens a file into a slot and loads it before it adds entries
 * through the store's own KRVPIO, because those go into the slot's directory in memory. Sections
 * are then addressed by codes made from slot, group and entry, each counted from 1, while the
 * arrays in a group's state are indexed from 0. Tests that add entries by hand end with
 * discardProject instead of closeProject. The last test covers the text services that exist only
 * during a store's lifetime.
 */
#include "shell/app/KrvpioProjectStore.h"

#include "platform/MessageSink.h"
#include "sectiontext/headers/HDRUtils.h"
#include "store/settings/Profile.h"
#include "store/settings/SYSIO.h"
#include "tests/support/TestFolder.h"
#include "workspace/editing/COrvalinDoc.h"

#include <gtest/gtest.h>

using namespace orvalin::shell;
using orvalin::store::EditRunOptions;
using orvalin::store::KRVPIO;
using orvalin::store::makeCodenum;
using orvalin::store::SectionEntry;
using orvalin::testing::TestFolder;

namespace {

class KrvpioProjectStoreTest : public ::testing::Test {
protected:
    // A committed project of the given kind, made by the store itself.
    std::string makeProject(const std::string& name, int kind) {
        // This KRVPIO is local and apart from the fixture's store, so making a project takes up no
        // slot of the store under test.
        KRVPIO io;
        int s = 0;
        const std::string path = dir.file(name);
        EXPECT_EQ(io.createProject(kind, &s, false, 1, false, &path, true), 0);
        // The stored value is 0x82BC: the top bit beside 0x2BC, which is 700. Reading the format
        // back must give 700 alone.
        io.slot(s).header->defaultFormat.width = 0x8000 | 700;
        io.slot(s).header->defaultFormat.fontSize = 10;
        io.slot(s).header->defaultFormat.fontName = orvalin::store::makeField("Liberation Mono", 31);
        // The fields above were set directly in the slot's header, so the header is marked as
        // changed by hand before closeProject commits it.
        io.slot(s).headerDirty = 1;
        EXPECT_EQ(io.closeProject(s), 0);
        return path;
    }
    // Entries of the given types after the slot's last ones (in memory only);
    // a full group is followed by a new one.
    void addEntries(int slot, const std::vector<int>& types) {
        KRVPIO& io = store.krvpio();
        for (int t : types) {
            // Called before every entry, yet 65 entries end up in two groups, so a group is added
            // only when the last one has no room. A failed assertion returns from this helper
            // alone, and the calling test carries on.
            ASSERT_EQ(io.appendGroup(slot), 0);
            auto* group = io.group(slot, io.slot(slot).directory->groupCount);
            // Entries count from 1, so the next number is the count plus one. The 64th entry gets
            // n = 64 in group 1; the 65th finds an empty group 2 and gets n = 1.
            const unsigned n = group->entryCount() + 1u;
            SectionEntry e;
            e.descriptor.type = t;
            group->setEntry(n, e);
            group->setEntryCount(static_cast<uint16_t>(n));
        }
    }

    TestFolder dir;
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scope{sink};
    // Declared last and therefore destroyed first, while the message sink, its scope and the
    // folder still exist.
    KrvpioProjectStore store;
};

}  // namespace

TEST_F(KrvpioProjectStoreTest, OpensAProjectAndAnswersFromItsHeader) {
    const std::string path = makeProject("Install.spp", 6);
    int slot = 0;
    // Mode 1 opens read-only, as the mark checked below confirms; the tests that add entries open
    // with 2.
    ASSERT_EQ(store.openProject(path, 1, slot), 0);
    ASSERT_EQ(slot, 1);
    ASSERT_EQ(store.loadProject(slot), 0);
    EXPECT_TRUE(store.isSlotInUse(1));
    EXPECT_EQ(store.projectKind(1), 6);
    EXPECT_EQ(store.readOnlyMark(1), 1);  // opened read-only
    ProjectPageFormat f = store.projectPageFormat(1);
    EXPECT_EQ(f.width, 700);  // the keep-width bit is not part of the width
    EXPECT_EQ(f.fontSize, 10);
    EXPECT_EQ(f.fontName, "Liberation Mono");
    EXPECT_EQ(store.closeProject(1), 0);
    EXPECT_FALSE(store.isSlotInUse(1));
}

TEST_F(KrvpioProjectStoreTest, KindAtAPathComesFromTheHeaderAloneWithoutASlot) {
    EXPECT_EQ(store.projectKindAt(makeProject("Install.spp", 6)), 6);
    EXPECT_EQ(store.projectKindAt(makeProject("Job.spp", 3)), 3);
    // Zero stands for every failure alike: no file, a file of 3 bytes, and 4096 bytes that are
    // long enough but hold no project header.
    EXPECT_EQ(store.projectKindAt(dir.file("absent.spp")), 0);
    EXPECT_EQ(store.projectKindAt(dir.write("short.spp", "HWX")), 0);
    EXPECT_EQ(store.projectKindAt(dir.write("other.spp", std::string(4096, 'x'))), 0);
    for (int s = 1; s <= 8; ++s)
        EXPECT_FALSE(store.isSlotInUse(s));
}

TEST_F(KrvpioProjectStoreTest, MissingFileTakesNoSlot) {
    // Starts at 7 so that the 0 expected afterwards proves that a failed open writes the slot
    // number itself.
    int slot = 7;
    EXPECT_NE(store.openProject(dir.file("absent.spp"), 1, slot), 0);
    EXPECT_EQ(slot, 0);
    // 0 and 9 lie just outside the slots 1 to 8 used elsewhere; the queries must answer them with
    // empty values as they do for a free slot.
    for (int s = 0; s <= 9; ++s) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(store.isSlotInUse(s));
        EXPECT_EQ(store.projectKind(s), 0);
        EXPECT_EQ(store.projectPageFormat(s).fontName, "");
        EXPECT_TRUE(store.ownSections(s).empty());
    }
}

TEST_F(KrvpioProjectStoreTest, OwnSectionsWalkTheGroupsInOrderAndFilterByType) {
    int slot = 0;
    ASSERT_EQ(store.openProject(makeProject("Job.spp", 3), 2, slot), 0);
    ASSERT_EQ(store.loadProject(slot), 0);
    // The 64 entries fill group 1 exactly. Index 1 is entry 2, since entries count from 1, so the
    // filter for type 6 must find entry 2 of group 1 and entry 1 of group 2.
    std::vector<int> types(64, 0);
    types[1] = 6;
    types.push_back(6);  // the first entry of group 2
    addEntries(slot, types);
    ASSERT_EQ(store.krvpio().slot(slot).directory->groupCount, 2);
    // Without a type argument, entries of all types are listed, including the ones of type 0.
    const std::vector<uint16_t> all = store.ownSections(slot);
    ASSERT_EQ(all.size(), 65u);
    EXPECT_EQ(all.front(), makeCodenum(slot, 1, 1));
    EXPECT_EQ(all[63], makeCodenum(slot, 1, 64));
    EXPECT_EQ(all.back(), makeCodenum(slot, 2, 1));
    EXPECT_EQ(store.ownSections(slot, 6), (std::vector<uint16_t>{makeCodenum(slot, 1, 2), makeCodenum(slot, 2, 1)}));
    EXPECT_TRUE(store.ownSections(slot, 8).empty());
    store.krvpio().discardProject(slot);
}

TEST_F(KrvpioProjectStoreTest, SeriesCodesAndPageCountsFollowTheRunOptions) {
    int slot = 0;
    ASSERT_EQ(store.openProject(makeProject("Job.spp", 3), 2, slot), 0);
    ASSERT_EQ(store.loadProject(slot), 0);
    addEntries(slot, {0, 0});
    const uint16_t first = makeCodenum(slot, 1, 1), second = makeCodenum(slot, 1, 2);
    EXPECT_FALSE(store.seriesCodes(first));  // no run options
    store.krvpio().setEditRunOptions(first, std::make_unique<EditRunOptions>());
    // An empty series counts as none: the answer has no value, which differs from holding an empty
    // list.
    EXPECT_FALSE(store.seriesCodes(first));  // run options without a series
    auto o = std::make_unique<EditRunOptions>();
    // The second code stands first on purpose, to show that the series keeps its given order and
    // is not sorted by code.
    o->seriesCodes = {second, first};
    store.krvpio().setEditRunOptions(first, std::move(o));
    EXPECT_EQ(store.seriesCodes(first), (std::vector<uint16_t>{second, first}));

    store.setSeriesPageCount(second, 12);
    // 900 does not fit in a byte and must stop at 255; plain truncation would leave 132.
    store.setSeriesPageCount(first, 900);  // kept in a byte
    // The index is the entry number less one, so entry 2 is found at index 1.
    EXPECT_EQ(store.krvpio().groupState(slot, 1)->seriesPageCount[1], 12);
    EXPECT_EQ(store.krvpio().groupState(slot, 1)->seriesPageCount[0], 255);
    // Codes of no entry change nothing and do not fault.
    for (uint16_t code : {uint16_t(0x8000), makeCodenum(slot, 1, 3), makeCodenum(slot, 5, 1), makeCodenum(8, 1, 1)}) {
        SCOPED_TRACE(code);
        // The codes built by makeCodenum name entry 3 of a group of two, group 5 of a project with
        // one group, and slot 8, where nothing is open.
        store.setSeriesPageCount(code, 3);
        store.clearOpenEditorDocument(code);
        EXPECT_FALSE(store.seriesCodes(code));
    }
    // Had one of the stray codes landed on entry 2, its 12 would now be 3.
    EXPECT_EQ(store.krvpio().groupState(slot, 1)->seriesPageCount[1], 12);
    store.krvpio().discardProject(slot);
}

TEST_F(KrvpioProjectStoreTest, TheOpenEditorMarkReachesTheEditorDocument) {
    int slot = 0;
    ASSERT_EQ(store.openProject(makeProject("Job.spp", 3), 2, slot), 0);
    ASSERT_EQ(store.loadProject(slot), 0);
    addEntries(slot, {0, 0});
    const uint16_t first = makeCodenum(slot, 1, 1);
    orvalin::workspace::COrvalinDoc doc(dir.file("none.spd"));
    doc.latestCode = 0x0123;
    EXPECT_EQ(store.openEditorDocument(first), nullptr);
    // The state takes the bare address of a document on this test's stack, so the mark must be
    // gone before doc is destroyed. Index 0 belongs to entry 1.
    store.krvpio().groupState(slot, 1)->editorDocument[0] = &doc;
    EditorDocumentLink* link = store.openEditorDocument(first);
    ASSERT_NE(link, nullptr);
    // The value set in latestCode comes back through the link, which shows that it leads to this
    // very document.
    EXPECT_EQ(link->currentCode(), 0x0123);
    EXPECT_FALSE(link->codeBeforeFirstSave());
    // The mark belongs to one entry, so its neighbour in the same group has no document.
    EXPECT_EQ(store.openEditorDocument(makeCodenum(slot, 1, 2)), nullptr);
    store.clearOpenEditorDocument(first);
    EXPECT_EQ(store.openEditorDocument(first), nullptr);
    store.krvpio().discardProject(slot);
}

TEST_F(KrvpioProjectStoreTest, AutoSaveComesFromTheProgramSettingsWhenAProjectOpens) {
    const std::string path = makeProject("Job.spp", 3);
    int slot = 0;
    ASSERT_EQ(store.openProject(path, 2, slot), 0);
    EXPECT_EQ(store.krvpio().slot(slot).autoSave, 0);  // no settings object: off
    ASSERT_EQ(store.closeProject(slot), 0);

    orvalin::store::MemoryProfile profile;
    orvalin::store::SYSIO sysio(profile);
    // The settings are reached through a global pointer to a local object, so it is reset to null
    // at the end, before sysio goes out of scope.
    orvalin::store::setProgramSettings(&sysio);
    sysio.settings().AutoSaveSectionEdits = 1;
    // The slot takes the setting over while it is being opened, which is why the project was
    // closed and is opened again after the change.
    ASSERT_EQ(store.openProject(path, 2, slot), 0);
    EXPECT_EQ(store.krvpio().slot(slot).autoSave, 1);
    ASSERT_EQ(store.closeProject(slot), 0);
    orvalin::store::setProgramSettings(nullptr);
}

// The program's store reads the running header of a section checked back in.
TEST_F(KrvpioProjectStoreTest, CheckInTakesTheNumberFromTheSectionsHeader) {
    const std::string path = makeProject("Header.spp", 3);
    int slot = 0;
    ASSERT_EQ(store.openProject(path, 2, slot), 0);
    ASSERT_EQ(store.loadProject(slot), 0);
    KRVPIO& io = store.krvpio();
    // A line is one zero byte, the text, and a carriage return with line feed. The zero byte needs
    // the count constructor, because a plain literal would end at it.
    const auto line = [](const std::string& s) { return std::string(1, '\0') + s + "\r\n"; };
    const auto header = [&](const std::string& number) {
        std::string title = "Summary of Work";
        // Padding the 15 characters of the title to 30 puts the number at column 56 (26 + 30). The
        // page and date lines reach the same column with one byte and 55 blanks.
        title.resize(30, ' ');
        return line("KRV-ID") + line(std::string(26, ' ') + title + number) +
               line("\xB0" + std::string(55, ' ') + "Page 1") + line("\xB0" + std::string(55, ' ') + "2004-10-15") +
               line("") + line("PART 1 GENERAL");
    };
    orvalin::store::SectionDescriptor d;
    d.state = 3;
    d.number = orvalin::store::makeField("011000", 7);
    uint16_t code = orvalin::store::kNoSection;
    ASSERT_EQ(io.addSectionBuffer(slot, d, nullptr, &code, header("01 10 00"), false, nullptr), 0);
    ASSERT_EQ(io.openSection(code, 2, false, false, 1, true, nullptr, false), 0);
    uint16_t next = orvalin::store::kNoSection;
    // The text checked in carries another number than the one added. The entry is then read under
    // the code returned in next, and the number must have lost both its blanks and the word before
    // it.
    ASSERT_EQ(io.zcloseSection(code, header("Section 02 20 00"), &next, false), 0);
    const SectionEntry e = io.sectionEntry(next);
    EXPECT_EQ(orvalin::store::fieldText(e.descriptor.number), "022000");
    EXPECT_EQ(orvalin::store::fieldText(e.descriptor.title), "Summary of Work");
    EXPECT_EQ(orvalin::store::fieldText(e.descriptor.headerDate), "2004-10-15");
}

TEST(KrvpioProjectStoreServices, StructuredSectionsAreServedWhileTheStoreLives) {
    const std::string section = "<sect id=S013300><header><no>01 33 00</no><title><eng>Submittals</eng></title>"
                                "</header><sectcon><general><para><title><eng>Summary</eng></title>"
                                "<text><eng>Body.</eng></text></para></general></sectcon></sect>";
    orvalin::text::StructuredHeaderFields fields;
    {
        KrvpioProjectStore store;
        // The reader is fetched anew for each call, since what it answers depends on whether a
        // store exists at that moment.
        ASSERT_EQ(orvalin::text::structuredHeaderReader().readHeaderFromBuffer(section, fields), 0);
        EXPECT_EQ(fields.number, "01 33 00");
        EXPECT_EQ(fields.titleEnglish, "Submittals");
        ASSERT_NE(store.krvpio().bodyServices.converter, nullptr);
        std::string text;
        EXPECT_EQ(store.krvpio().bodyServices.converter->convertSection(section, {}, false, 1, &text), 0);
        // The input holds no paragraph number, so "1.1" can only come from the converter.
        EXPECT_NE(text.find("1.1 Summary"), std::string::npos);
    }
    EXPECT_EQ(orvalin::text::structuredHeaderReader().readHeaderFromBuffer(section, fields),
              orvalin::text::kHeaderReaderNotAvailable);
}
