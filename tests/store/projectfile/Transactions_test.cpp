#include "store/projectfile/TransactionRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/BinaryFile.h"
#include "platform/MessageSink.h"
#include "store/projectfile/DirectoryJournal.h"
#include "store/projectfile/KRVPIO.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::store;
using orvalin::platform::BinaryFile;
using orvalin::testing::TestFolder;

namespace {

constexpr uint16_t kSaveSectEdit = 10;
constexpr uint16_t kClosSectEdit = 11;

}  // namespace

// ---- the record ------------------------------------------------------------------

TEST(TransactionRecord, OneTransactionAtATimeEndedByItsKindOrAny) {
    enum Op { Open, End };
    struct Step {
        Op op;
        int kind;
        int result;
        uint16_t kindAfter;
    } steps[] = {
        {End, 99, 0, 0},                        // nothing open
        {Open, kSaveSectEdit, 1, kSaveSectEdit},
        {Open, kClosSectEdit, 0, kSaveSectEdit},  // busy: the first kind stays
        {End, kClosSectEdit, 0, kSaveSectEdit},   // another kind does not end it
        {End, 99, 1, 0},                          // 99 ends any kind
        {End, kSaveSectEdit, 0, 0},
        {Open, kClosSectEdit, 1, kClosSectEdit},
        {End, kClosSectEdit, 1, 0},
    };
    TransactionRecord record;
    KRVPIO io;
    io.setTransactionRecord(&record);
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        const int rc = s.op == Open ? io.openTransaction(uint16_t(s.kind)) : io.endTransaction(s.kind);
        EXPECT_EQ(rc, s.result);
        EXPECT_EQ(record.kind, s.kindAfter);
        EXPECT_EQ(record.phase, s.kindAfter ? TransactionRecord::kStorePhase : 0);
    }
}

TEST(TransactionRecord, DisabledRecordReportsSuccessAndStaysAsItIs) {
    TransactionRecord record;
    EXPECT_TRUE(record.takeAndDisable(TransactionRecord::kSaveAsKind));
    EXPECT_EQ(record.enabled, 0);
    EXPECT_EQ(record.kindName(), "SAVEAsProject");
    KRVPIO io;
    io.setTransactionRecord(&record);
    EXPECT_EQ(io.openTransaction(kSaveSectEdit), 1);
    EXPECT_EQ(record.kind, TransactionRecord::kSaveAsKind);
    EXPECT_FALSE(record.open(kSaveSectEdit, 2));
    EXPECT_EQ(io.endTransaction(kSaveSectEdit), 1);
    EXPECT_EQ(record.endTransaction(99), 1);
    EXPECT_EQ(record.kind, TransactionRecord::kSaveAsKind);
    EXPECT_EQ(io.closeTransactionSectionProperties(0), 0);  // not checked, not cleared
    EXPECT_EQ(record.kind, TransactionRecord::kSaveAsKind);
    record.enableAndEnd();
    EXPECT_EQ(record.enabled, 1);
    EXPECT_FALSE(record.isOpen());

    // A save-as finding a transaction open leaves the record alone.
    ASSERT_TRUE(record.open(kSaveSectEdit, 1));
    EXPECT_FALSE(record.takeAndDisable(TransactionRecord::kSaveAsKind));
    EXPECT_EQ(record.enabled, 1);
    EXPECT_EQ(record.kind, kSaveSectEdit);
    EXPECT_EQ(record.phase, 1);
}

TEST(TransactionRecord, StoreWithoutARecordDoesNotLabel) {
    KRVPIO io;
    EXPECT_EQ(io.transactionRecord(), nullptr);
    EXPECT_EQ(io.openTransaction(kSaveSectEdit), 1);
    EXPECT_EQ(io.openTransaction(kSaveSectEdit), 1);
    EXPECT_EQ(io.endTransaction(kClosSectEdit), 1);
    EXPECT_EQ(io.closeTransactionSectionProperties(0), 0);
}

TEST(TransactionRecord, KindNames) {
    struct Case {
        int kind;
        const char* name;
    } cases[] = {{0, "**UNKNOWN**"}, {10, "SAVESectEdit"}, {29, "ImportPlusPRJ"}, {31, "PRJPROP_Gen"},
                 {36, "PRJPROP_Hdr"}, {4, "***ERROR***"}, {39, "***ERROR***"}, {40, "***ERROR***"},
                 {99, "***ERROR***"}, {-1, "***ERROR***"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(TransactionRecord::transactionKindName(c.kind), c.name);
    }
}

// ---- entry commit -------------------------------------------------------------------

namespace {

class EntryCommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        io.setTransactionRecord(&record);
        ASSERT_EQ(io.appendEventRecord(s), 0);
    }
    void TearDown() override { BinaryFile::setWriteHook(nullptr); }

    // A new entry in the last group (a new group when it is full), dirty in memory only.
    uint16_t add(const std::string& title) {
        EXPECT_EQ(io.appendGroup(s), 0);
        const unsigned g = io.slot(s).directory->groupCount;
        SectionGroup* grp = io.group(s, g);
        const unsigned n = grp->entryCount() + 1u;
        SectionEntry e;
        e.descriptor.state = 3;
        e.descriptor.title = makeField(title, 80);
        grp->setEntry(n, e);
        grp->setEntryCount(uint16_t(n));
        auto* st = io.groupState(s, g);
        st->entryDirty[n - 1] = st->countDirty = st->groupDirty = 1;
        return makeCodenum(s, g, n);
    }

    // The title of the entry as the file holds it now.
    std::string titleOnDisk(uint16_t codenum) {
        const auto a = decodeCodenum(codenum);
        const std::string bytes = TestFolder::read(path);
        const size_t at = io.slot(s).directory->groupOffset[a.group - 1] + kGroupEntriesOffset +
                          (a.entry - 1) * kEntrySize + 80;
        if (bytes.size() < at + 80)
            return "";
        return fieldText(bytes.substr(at, 80));
    }
    uint16_t countOnDisk(unsigned g) {
        const std::string bytes = TestFolder::read(path);
        const size_t at = io.slot(s).directory->groupOffset[g - 1] + kGroupCountOffset;
        return orvalin::platform::loadU16(reinterpret_cast<const uint8_t*>(bytes.data() + at));
    }
    uint64_t entryOffset(uint16_t codenum) {
        const auto a = decodeCodenum(codenum);
        return io.slot(s).directory->groupOffset[a.group - 1] + kGroupEntriesOffset + (a.entry - 1) * kEntrySize;
    }
    // Everything so far on disk and committed, nothing dirty.
    void commitAll() {
        ASSERT_EQ(io.commit(s), 0);
        sink.statusIds.clear();
    }

    TestFolder folder;
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scopedSink{sink};
    TransactionRecord record;
    KRVPIO io;
    std::string path;
    int s = 0;
};

CodenumList listOf(std::initializer_list<uint32_t> items) {
    CodenumList l;
    for (uint32_t i : items)
        l.append(i);
    return l;
}

}  // namespace

TEST_F(EntryCommitTest, CommitWritesTheEntryAndMovesTheCommittedLength) {
    const uint16_t a = add("first");
    commitAll();
    const uint16_t b = add("second");
    SectionEntry e = io.sectionEntry(a);
    e.descriptor.title = makeField("first, changed", 80);
    io.group(s, 1)->setEntry(1, e);
    io.markSectionDirty(a);
    ASSERT_EQ(titleOnDisk(b), "");
    const uint32_t before = io.slot(s).committedLength;

    EXPECT_EQ(io.commitSection(b, a), 0);
    EXPECT_EQ(titleOnDisk(a), "first, changed");
    EXPECT_EQ(titleOnDisk(b), "second");
    EXPECT_EQ(countOnDisk(1), 2);
    EXPECT_EQ(sink.statusIds, (std::vector<int>{203, 204}));
    EXPECT_EQ(io.slot(s).committedLength, io.slot(s).fileEnd);
    EXPECT_EQ(io.groupState(s, 1)->entryDirty[1], 0u);
    EXPECT_EQ(io.slot(s).committedLength, before);  // nothing appended since
}

// The titles of the entries the file counts, as a second program reading
// it now (or after a crash of this one) would see them.
std::vector<std::string> titlesInFile(const std::string& path) {
    KRVPIO reader;
    int t = 0;
    std::vector<std::string> titles;
    if (reader.openProject(path, 1, &t) != 0 && t == 0)
        return {"<open failed>"};
    if (reader.loadProject(t) == 0)
        for (unsigned g = 1; g <= reader.slot(t).directory->groupCount; ++g)
            for (unsigned e = 1; e <= reader.group(t, g)->entryCount(); ++e)
                titles.push_back(fieldText(reader.sectionEntry(makeCodenum(t, g, e)).descriptor.title));
    reader.closeProject(t);
    return titles;
}

// An entry commit used to write its group's count from memory, counting
// entries added before it and never written: after a crash or a discard the
// project opened with blank entries. The count now goes with those entries.
TEST_F(EntryCommitTest, EntryCommitNeverCountsAnEntryItHasNotWritten) {
    const uint16_t a = add("first");
    commitAll();
    add("second");  // added, never committed
    const uint16_t c = add("third");
    const uint16_t d = add("fourth");
    ASSERT_EQ(io.commitSection(c, kNoSection), 0);
    EXPECT_EQ(titlesInFile(path), (std::vector<std::string>{"first", "second", "third", "fourth"}));

    // The same through a list commit of the last entry, then a discard.
    const uint16_t e = add("fifth");
    ASSERT_EQ(io.commitSections(listOf({a, e}), true), 0);
    const std::vector<std::string> all{"first", "second", "third", "fourth", "fifth"};
    EXPECT_EQ(titlesInFile(path), all);
    add("sixth");
    ASSERT_EQ(io.saveSectionEntry(d), 0);
    ASSERT_EQ(io.discardProject(s), 0);
    s = 0;
    EXPECT_EQ(titlesInFile(path), all);
}

TEST_F(EntryCommitTest, CleanEntryStillCommitsDirtyGroupData) {
    const uint16_t a = add("first");
    commitAll();
    const uint32_t committed = io.slot(s).committedLength;
    uint32_t at = 0;
    ASSERT_EQ(io.writeSectionRecord(s, nullptr, "a body", nullptr, &at), 0);  // appended
    io.groupState(s, 1)->countDirty = 1;
    io.group(s, 1)->setEntryCount(1);
    EXPECT_EQ(io.commitSection(a, kNoSection), 0);
    EXPECT_GT(io.slot(s).committedLength, committed);
    EXPECT_EQ(io.slot(s).committedLength, io.slot(s).fileEnd);
    EXPECT_EQ(io.groupState(s, 1)->countDirty, 0u);
    EXPECT_EQ(sink.statusIds, (std::vector<int>{203, 204}));
}

TEST_F(EntryCommitTest, FailedWriteKeepsTheCommittedLengthAndTheWritingStatus) {
    const uint16_t a = add("first");
    const uint16_t b = add("second");
    const uint16_t c = add("third");
    commitAll();
    for (uint16_t x : {a, b, c}) {
        SectionEntry e = io.sectionEntry(x);
        e.descriptor.title = makeField(fieldText(e.descriptor.title) + ", changed", 80);
        io.group(s, 1)->setEntry(decodeCodenum(x).entry, e);
        io.markSectionDirty(x);
    }
    uint32_t at = 0;
    ASSERT_EQ(io.writeSectionRecord(s, nullptr, "more", nullptr, &at), 0);
    const uint32_t committed = io.slot(s).committedLength;
    const uint64_t failAt = entryOffset(b);
    BinaryFile::setWriteHook([failAt](const std::string&, uint64_t offset, size_t) { return offset != failAt; });

    EXPECT_EQ(io.commitSections(listOf({a, b, c}), true), kWriteFailed);
    EXPECT_EQ(sink.statusIds, (std::vector<int>{203}));
    EXPECT_EQ(io.slot(s).committedLength, committed);
    EXPECT_TRUE(io.isValidSlot(s));
    // Nothing is marked written until all of it is: every entry is still to
    // be written, and the journal that completes them stays.
    auto* st = io.groupState(s, 1);
    for (unsigned e = 0; e < 3; ++e)
        EXPECT_EQ(st->entryDirty[e], 1u) << e;
    EXPECT_TRUE(std::filesystem::exists(journalPathFor(path)));

    sink.statusIds.clear();
    EXPECT_EQ(io.commitSection(b, kNoSection), kWriteFailed);
    EXPECT_EQ(sink.statusIds, (std::vector<int>{203}));
    EXPECT_EQ(io.slot(s).committedLength, committed);
    BinaryFile::setWriteHook(nullptr);
    EXPECT_EQ(io.commitSections(listOf({a, b, c}), true), 0);
    EXPECT_EQ(io.slot(s).committedLength, io.slot(s).fileEnd);
    EXPECT_FALSE(std::filesystem::exists(journalPathFor(path)));
    for (uint16_t x : {a, b, c})
        EXPECT_EQ(titleOnDisk(x), fieldText(io.sectionEntry(x).descriptor.title));
}

// An entry commit whose in-place writes were cut short: the program ends
// without another word, and the next open finds every entry of the commit
// written, not some of them.
TEST_F(EntryCommitTest, CommitCutShortIsCompletedAtTheNextOpen) {
    const uint16_t a = add("first");
    commitAll();
    const uint16_t b = add("second");  // the entry count and the new entry
    SectionEntry e = io.sectionEntry(a);
    e.descriptor.title = makeField("first, changed", 80);
    io.group(s, 1)->setEntry(1, e);
    io.markSectionDirty(a);
    // The entries reach the file, the entry count does not.
    const uint64_t failAt = io.slot(s).directory->groupOffset[0] + 22;
    BinaryFile::setWriteHook([failAt](const std::string&, uint64_t offset, size_t) { return offset != failAt; });
    EXPECT_EQ(io.commitSection(b, a), kWriteFailed);
    BinaryFile::setWriteHook(nullptr);
    io.slot(s).temporary = 0;
    ASSERT_EQ(titleOnDisk(a), "first, changed");  // the torn state the journal mends
    ASSERT_EQ(countOnDisk(1), 1);
    io.slot(s).file.reset();  // the program ends: its lock goes with it

    KRVPIO again;
    int t = 0;
    ASSERT_EQ(again.openProject(path, 2, &t), 0);
    ASSERT_EQ(again.loadProject(t), 0);
    EXPECT_FALSE(std::filesystem::exists(journalPathFor(path)));
    ASSERT_EQ(again.group(t, 1)->entryCount(), 2);
    EXPECT_EQ(fieldText(again.sectionEntry(makeCodenum(t, 1, 1)).descriptor.title), "first, changed");
    EXPECT_EQ(fieldText(again.sectionEntry(makeCodenum(t, 1, 2)).descriptor.title), "second");
}

// Writing an entry that names a body appended since the last commit keeps
// that body through a later discard: the file never holds an entry whose
// body was cut off.
TEST_F(EntryCommitTest, SavedEntryKeepsItsNewBodyThroughADiscard) {
    const uint16_t a = add("first");
    commitAll();
    uint32_t at = 0;
    ASSERT_EQ(io.writeSectionRecord(s, nullptr, "the new body", nullptr, &at), 0);
    SectionEntry e = io.sectionEntry(a);
    e.recordOffset = at - io.slot(s).directory->groupOffset[0];
    io.group(s, 1)->setEntry(1, e);
    io.markSectionDirty(a);
    ASSERT_EQ(io.saveSectionEntry(a), 0);
    EXPECT_EQ(io.slot(s).committedLength, io.slot(s).fileEnd);
    io.slot(s).temporary = 0;
    ASSERT_EQ(io.discardProject(s), 0);

    KRVPIO again;
    int t = 0;
    ASSERT_EQ(again.openProject(path, 1, &t), 0);
    ASSERT_EQ(again.loadProject(t), 0);
    std::string text;
    const uint32_t body = again.group(t, 1)->recordOffset(1);
    ASSERT_EQ(again.readSectionRecord(t, again.slot(t).directory->groupOffset[0] + body, nullptr, nullptr, &text,
                                      nullptr),
              0);
    EXPECT_NE(text.find("the new body"), std::string::npos);
}

// The caller learned at the open that the project is read-only: its saves
// are no failures, one by one, and the edits stay in memory for a save
// under another name.
TEST_F(EntryCommitTest, ReadOnlyProjectIsNeverWrittenAndKeepsTheEditDirty) {
    const uint16_t a = add("first");
    commitAll();
    io.markSectionDirty(a);
    io.slot(s).header->readOnly = 1;
    const std::string before = TestFolder::read(path);
    io.slot(s).autoSave = 1;
    ASSERT_EQ(io.openTransaction(kSaveSectEdit), 1);

    EXPECT_EQ(io.saveSectionEntry(a), 0);
    EXPECT_EQ(io.commitSection(a, kNoSection), 0);
    EXPECT_EQ(io.commitSections(listOf({a}), true), 0);
    EXPECT_EQ(io.closeTransactionSectionProperties(a), 0);
    EXPECT_FALSE(record.isOpen());
    EXPECT_TRUE(sink.statusIds.empty());
    EXPECT_TRUE(sink.boxes.empty());  // a read-only project is no auto-save failure
    EXPECT_EQ(TestFolder::read(path), before);
    EXPECT_EQ(io.groupState(s, 1)->entryDirty[0], 1u);

    // The project document's one forced save writes it.
    io.slot(s).saveEvenIfReadOnly = 1;
    EXPECT_EQ(io.saveSectionEntry(a), 0);
    EXPECT_EQ(io.groupState(s, 1)->entryDirty[0], 0u);
}

// A forced save is for a project marked read-only that this program holds
// as its writer; a project opened only for reading stays unwritten, and
// closing it frees its slot instead of failing with its changes kept.
TEST_F(EntryCommitTest, ReaderIsNeverWrittenEvenWhenSavingIsForced) {
    const uint16_t first = add("first");
    commitAll();
    ASSERT_EQ(io.closeProject(s), 0);
    const std::string before = TestFolder::read(path);

    int r = 0;
    ASSERT_EQ(io.openProject(path, 1, &r), 0);
    ASSERT_EQ(io.loadProject(r), 0);
    io.slot(r).saveEvenIfReadOnly = 1;
    const uint16_t a = makeCodenum(r, 1, decodeCodenum(first).entry);
    io.markSectionDirty(a);
    EXPECT_FALSE(io.acceptsChanges(r));
    EXPECT_EQ(io.saveSectionEntry(a), 0);
    EXPECT_EQ(io.commitSection(a, kNoSection), 0);
    EXPECT_EQ(io.commitSections(listOf({a}), true), 0);
    EXPECT_EQ(io.groupState(r, 1)->entryDirty[0], 1u);
    EXPECT_EQ(io.commitProject(r), 0);
    EXPECT_EQ(io.closeProject(r), 0);
    EXPECT_FALSE(io.isValidSlot(r));
    EXPECT_EQ(TestFolder::read(path), before);
    EXPECT_FALSE(std::filesystem::exists(journalPathFor(path)));
}

TEST_F(EntryCommitTest, ListsOfHolesOrNothingDoNothing) {
    add("first");
    commitAll();
    CodenumList holes = listOf({0x8000, 0x8001, 0xFFFF8000u});
    CodenumList empty;
    CodenumList overstated = listOf({0x8000});
    overstated.lastIndex = 500;  // more than the items it holds
    for (const CodenumList* l : {&holes, &empty, &overstated}) {
        EXPECT_EQ(io.commitSections(*l, true), 0);
        EXPECT_TRUE(sink.statusIds.empty());
    }
}

TEST_F(EntryCommitTest, CommittedGroupsStayInTheChainAfterADiscard) {
    for (int i = 0; i < 64; ++i)
        add("g1 " + std::to_string(i));
    commitAll();
    // Two groups appended since: their records are in the file, the links to
    // them only in memory.
    const uint16_t inSecond = add("second group");
    for (int i = 1; i < 64; ++i)
        add("g2 " + std::to_string(i));
    const uint16_t inThird = add("third group");
    ASSERT_EQ(io.slot(s).directory->groupCount, 3);

    EXPECT_EQ(io.commitSections(listOf({inSecond, 0x8000, inThird}), true), 0);
    io.slot(s).temporary = 0;  // a saved project: the discard keeps its file
    ASSERT_EQ(io.discardProject(s), 0);  // back to the committed length

    KRVPIO again;
    int t = 0;
    ASSERT_EQ(again.openProject(path, 1, &t), 0);
    ASSERT_EQ(again.loadProject(t), 0);
    ASSERT_EQ(again.slot(t).directory->groupCount, 3);
    EXPECT_EQ(fieldText(again.sectionEntry(makeCodenum(t, 2, 1)).descriptor.title), "second group");
    EXPECT_EQ(fieldText(again.sectionEntry(makeCodenum(t, 3, 1)).descriptor.title), "third group");
    EXPECT_EQ(again.group(t, 3)->entryCount(), 1);
}

// A list commit of an entry in the second of two groups appended since the
// last commit wrote only the link that leads to the entry's own group: the
// file's chain stopped before the first new group, and the entry was lost
// with the discard. Every group before it now reaches the file whole.
TEST_F(EntryCommitTest, ListCommitOfALaterNewGroupKeepsTheGroupsBeforeIt) {
    for (int i = 0; i < 64; ++i)
        add("g1 " + std::to_string(i));
    commitAll();
    for (int i = 0; i < 64; ++i)
        add("g2 " + std::to_string(i));
    const uint16_t inThird = add("third group");
    ASSERT_EQ(decodeCodenum(inThird).group, 3u);

    EXPECT_EQ(io.commitSections(listOf({inThird}), true), 0);
    io.slot(s).temporary = 0;  // a saved project: the discard keeps its file
    ASSERT_EQ(io.discardProject(s), 0);
    s = 0;
    const std::vector<std::string> titles = titlesInFile(path);
    ASSERT_EQ(titles.size(), 129u);
    EXPECT_EQ(titles[64], "g2 0");
    EXPECT_EQ(titles.back(), "third group");
}

TEST_F(EntryCommitTest, ClosingTheTransactionAutoSavesTheTouchedEntry) {
    const uint16_t a = add("first");
    commitAll();
    SectionEntry e = io.sectionEntry(a);
    e.descriptor.title = makeField("renamed", 80);
    io.group(s, 1)->setEntry(1, e);
    io.markSectionDirty(a);

    // No transaction open: -34, nothing saved.
    io.slot(s).autoSave = 1;
    EXPECT_EQ(io.closeTransactionSectionProperties(a), kNoTransaction);
    EXPECT_EQ(titleOnDisk(a), "first");

    // Without auto-save the transaction closes and nothing is written.
    io.slot(s).autoSave = 0;
    ASSERT_EQ(io.openTransaction(kSaveSectEdit), 1);
    EXPECT_EQ(io.closeTransactionSectionProperties(a), 0);
    EXPECT_FALSE(record.isOpen());
    EXPECT_EQ(titleOnDisk(a), "first");

    // A failed auto-save is reported with the transaction's name.
    io.slot(s).autoSave = 1;
    ASSERT_EQ(io.openTransaction(kSaveSectEdit), 1);
    BinaryFile::setWriteHook([](const std::string&, uint64_t, size_t) { return false; });
    EXPECT_EQ(io.closeTransactionSectionProperties(a), kWriteFailed);
    BinaryFile::setWriteHook(nullptr);
    EXPECT_FALSE(record.isOpen());
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text,
              "KRVPIO::closeTransactionSectionProperties - Error auto-saving 'SAVESectEdit', rc=-55.");
    EXPECT_EQ(sink.boxes[0].icon, orvalin::platform::MsgIcon::Warning);

    // With auto-save the entry reaches the file.
    ASSERT_EQ(io.openTransaction(kClosSectEdit), 1);
    EXPECT_EQ(io.closeTransactionSectionProperties(a), 0);
    EXPECT_EQ(titleOnDisk(a), "renamed");
    EXPECT_EQ(io.groupState(s, 1)->entryDirty[0], 0u);
}

TEST_F(EntryCommitTest, SaveSectionEntryWritesOnlyDirtyEntries) {
    const uint16_t a = add("first");
    commitAll();
    SectionEntry e = io.sectionEntry(a);
    e.descriptor.title = makeField("not marked", 80);
    io.group(s, 1)->setEntry(1, e);
    EXPECT_EQ(io.saveSectionEntry(a), 0);
    EXPECT_EQ(titleOnDisk(a), "first");
    io.markSectionDirty(a);
    EXPECT_EQ(io.saveSectionEntry(a), 0);
    EXPECT_EQ(titleOnDisk(a), "not marked");
    EXPECT_EQ(io.saveSectionEntry(makeCodenum(s, 1, 40)), 0);  // no such entry: nothing
    EXPECT_EQ(io.saveSectionEntry(makeCodenum(6, 1, 1)), kBadSlot);
    EXPECT_EQ(io.commitSection(makeCodenum(6, 1, 1), kNoSection), kBadSlot);
}
