/*
 * Tests external sections from the list file to the printer: parsing lines, turning a spec into a
 * descriptor and back, adding and editing entries, and finding, opening and printing their files.
 * Most tests use a fixture with a fresh project, a transaction record and a message sink, so they
 * can check the stored entry, the open transaction and the number of messages after one call. An
 * edit starts from fillExternalSpec(), changes some fields, sets replacement and goes to
 * applyExternalEdit(). Hooks for writing and printing are global and have to be taken out again by
 * the test that sets them.
 */
#include "workspace/external/ExternalSections.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "platform/BinaryFile.h"
#include "platform/FileResult.h"
#include "platform/MessageSink.h"
#include "platform/StoredPath.h"
#include "store/projectfile/KRVPIO.h"
#include "workspace/editing/SectionEditing.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;

namespace {

class ExternalSections : public ::testing::Test {
protected:
    void SetUp() override {
        io.setTransactionRecord(&transactions);
        const std::string path = folder.file("p.spp");
        // A fatal failure in SetUp() keeps the test body from running, so the tests can rely on an
        // open project in slot.
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    }

    // Collects the codes of all external entries in state 7. With withStamped false the walk skips
    // superseded versions. The end of the walk is recognised by the kNoSection bit, not by
    // comparing with one value.
    std::vector<uint16_t> codes(bool withStamped = true) {
        SectionQuery q;
        initSectionQuery(q);
        addSectionQueryCriterion(q, kTypeExternal, 7, kAnyFlags, false);
        q.criteria[0].role = 3;  // external entries
        std::vector<uint16_t> out;
        for (uint16_t c = io.firstSection(slot, !withStamped, q); !(c & kNoSection);
             c = io.nextSection(c, !withStamped, q))
            out.push_back(c);
        return out;
    }

    // A kind 2 entry of a file, exported and opened, used where it is.
    uint16_t addFileEntry(const std::string& path) {
        ExternalSectionSpec s;
        s.reset();
        s.kind = 2;
        s.number = "011100";
        s.usage = 2;
        s.fileMode = 1;
        uint16_t code = kNoSection;
        EXPECT_EQ(addExternalSection(io, slot, s, path, kNoReplacement, &code), 0);
        return code;
    }

    TestFolder folder;
    KRVPIO io;
    TransactionRecord transactions;
    int slot = 0;
    ScriptedMessageSink sink;
    ScopedMessageSink scope{sink};
};

// Sets access and modification time to a whole second. Versions are told apart by file name and
// time, so fixed times keep the result independent of how fast the test runs.
void setMtime(const std::string& path, time_t when) {
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

TEST(ExternalListLine, SeparatorsNumbersAndPageCounts) {
    struct Case {
        const char* line;
        int message;
        const char* number;
        const char* title;
        int pages;
    };
    // The separator is a tab if there is one, then a comma, then a blank. With blanks the first
    // word is the number and the last one the page count, so the title keeps its inner blanks.
    // Fields after the one that failed stay empty: a bad number (208) leaves the title blank, and
    // so does a page count that is too large (209).
    const Case cases[] = {
        {"011100\tGeneral Requirements\t12", 0, "011100", "General Requirements", 12},
        {"011100 Some title words 7", 0, "011100", "Some title words", 7},
        {"01100\t\t254", 0, "01100", "", 254},
        {" 011100 , Padded title , 3 ", 0, "011100", "Padded title", 3},
        {"011100,Title only", 210, "011100", "", 0},
        {"011100", 211, "", "", 0},
        {"", 211, "", "", 0},
        {"1100\tToo short\t3", 208, "1100", "", 0},
        // A tab comes before any comma: the whole text up to it is the number.
        {"011100,a,b\t5", 208, "011100,a,b", "", 0},
        {"011100\tToo many pages\t300", 209, "011100", "", 0},
        // Text without digits reads as the byte value 0.
        {"011100\tNo count\tmany", 0, "011100", "No count", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ListLine l = parseListLine(c.line);
        EXPECT_EQ(l.message, c.message);
        EXPECT_EQ(l.number, c.number);
        EXPECT_EQ(l.title, c.title);
        EXPECT_EQ(l.pageCount, c.pages);
    }
}

TEST_F(ExternalSections, ListFileAddsEntriesUntilTheFirstBadLine) {
    // Four lines cover the four outcomes: added, added with a warning, refused, and never reached.
    // The last line is valid by itself, so a third entry would show that the run had gone on after
    // the error.
    const std::string list =
        folder.write("list.txt", "011100\tGeneral Requirements\t12\r\n024100,Demolition\r\nbad line\r\n03 30 00\tX\t1\r\n");
    EXPECT_EQ(addExternalList(io, slot, list), -1);
    const std::vector<uint16_t> added = codes();
    ASSERT_EQ(added.size(), 2u);
    // The descriptor is copied, so later calls on the project cannot change what is compared.
    const SectionDescriptor first = io.sectionEntry(added[0]).descriptor;
    EXPECT_EQ(io.getSectionNumberText(added[0]), "01 11 00");
    EXPECT_EQ(fieldText(first.title), "General Requirements");
    EXPECT_EQ(first.pageCount, 12);
    EXPECT_EQ(first.role, 3);
    EXPECT_EQ(first.type, kTypeExternal);
    EXPECT_EQ(first.state, 7);
    EXPECT_EQ(first.flags, 0x18);  // numbered, flag 1200
    const SectionDescriptor second = io.sectionEntry(added[1]).descriptor;
    EXPECT_EQ(io.getSectionNumberText(added[1]), "02 41 00");
    EXPECT_EQ(second.pageCount, 0);
    // Line 2 only warned (no page count); line 3 stopped the run.
    EXPECT_EQ(sink.boxes.size(), 2u);
}

TEST_F(ExternalSections, AMissingListFileIsReported) {
    EXPECT_NE(addExternalList(io, slot, folder.file("none.txt")), 0);
    EXPECT_TRUE(codes().empty());
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("none.txt"), std::string::npos);
}

TEST(ExternalSpec, AppliedAndReadBack) {
    struct Case {
        const char* name;
        ExternalSectionSpec spec;
        uint8_t flags, optionSet, optionValue, byte47;
        const char* number;
    };
    auto spec = [](int kind, int usage, int fileMode, int optionBits, int deletion, char language,
                   const char* number) {
        ExternalSectionSpec s;
        s.reset();
        s.kind = kind;
        s.usage = usage;
        s.fileMode = fileMode;
        s.optionBits = optionBits;
        s.deletion = deletion;
        s.language = language;
        s.number = number;
        s.title = "Title";
        s.pageCount = 9;
        return s;
    };
    // The flags add up from 0x08 for a number, 0x10 for flag 1200 and 0x20 for a file: 0x38 has
    // all three, and the file-only row lacks 0x08. In the options, optionSet says that an answer
    // was given and optionValue what it was: 'F' sets 0x01 in both, 'E' in optionSet alone, and no
    // language in neither. byte47 holds the option bits plus 0x01 for file mode 2, so 0x28 becomes
    // 0x29.
    const Case cases[] = {
        {"numbered without file", spec(1, 1, 0, 0, 0, 0, "011100"), 0x18, 0, 0, 0, "011100"},
        {"French, five digits", spec(1, 1, 0, 0, 0, 'F', "01100"), 0x18, 0x01, 0x01, 0, "01100"},
        {"file exported and opened, stored path", spec(2, 2, 2, 0x28, 0, 'E', "011100"), 0x38, 0x19, 0x18,
         0x29, "011100"},
        {"file only, opened", spec(3, 3, 1, 0, 0, 0, "011100"), 0x30, 0x18, 0x10, 0, ""},
        {"deletion", spec(1, 1, 0, 0x40, 1, 0, "011100"), 0x58, 0x08, 0x08, 0x40, "011100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionDescriptor d = newExternalDescriptor();
        // The return value tells whether the descriptor changed, which is how an edit can see that
        // there is nothing to write.
        EXPECT_NE(applyExternalSpec(c.spec, d), 0);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.optionSet, c.optionSet);
        EXPECT_EQ(d.optionValue, c.optionValue);
        EXPECT_EQ(d.kept47, c.byte47);
        EXPECT_EQ(fieldText(d.number), c.number);
        // Applying the same record again changes nothing.
        EXPECT_EQ(applyExternalSpec(c.spec, d), 0);
        const ExternalSectionSpec back = externalSpecOf(d, c.spec.secondPath);
        EXPECT_EQ(back.kind, c.spec.kind);
        EXPECT_EQ(back.deletion, c.spec.deletion);
        EXPECT_EQ(back.language, c.spec.language);
        // Kind 3 stores no number, so these fields cannot be expected to come back.
        if (c.spec.kind != 3) {
            EXPECT_EQ(back.number, c.spec.number);
            EXPECT_EQ(back.pageCount, 9);
            EXPECT_EQ(back.title, "Title");
        }
        if (c.spec.kind == 2) {
            EXPECT_EQ(back.usage, c.spec.usage);
            EXPECT_EQ(back.fileMode, c.spec.fileMode);
            EXPECT_EQ(back.optionBits, c.spec.optionBits);
        }
    }
}

TEST(ExternalSpec, InvalidNumbersAreStoredAsZeros) {
    ExternalSectionSpec s;
    s.reset();
    s.number = "1100";
    // The flag decides what is stored: the typed 1100 is dropped and six zeros take its place.
    s.numberInvalid = 1;
    SectionDescriptor d = newExternalDescriptor();
    applyExternalSpec(s, d);
    EXPECT_EQ(fieldText(d.number), "000000");
}

TEST(ExternalSpec, SecondSuffixIsKept) {
    ExternalSectionSpec s;
    s.reset();
    s.number = "01 11 00.05.03";
    SectionDescriptor d = newExternalDescriptor();
    applyExternalSpec(s, d);
    EXPECT_EQ(fieldText(d.number), "011100");
    // A suffix is stored as its number with the top bit set, so .05 becomes 0x80 + 5 = 0x85 and
    // .03 becomes 0x83.
    EXPECT_EQ(d.suffix1, 0x85);
    EXPECT_EQ(d.suffix2, 0x83);
}

TEST_F(ExternalSections, AMissingFileIsNotAdded) {
    ExternalSectionSpec s;
    s.reset();
    s.kind = 2;
    // The file is checked before anything is stored: the call fails, the project stays empty and
    // the user gets one message.
    EXPECT_EQ(addExternalSection(io, slot, s, folder.file("gone.pdf")), orvalin::platform::kFileNotFound);
    EXPECT_TRUE(codes().empty());
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("does not exist"), std::string::npos);
}

TEST_F(ExternalSections, ANewFileBecomesTheNextVersion) {
    const std::string a = folder.write("drawing.pdf", "%PDF-1.4 first");
    setMtime(a, 1000000000);
    const uint16_t old = addFileEntry(a);
    ASSERT_FALSE(old & kNoSection);
    // The header number is taken from the file name without its extension.
    EXPECT_EQ(fieldText(io.sectionEntry(old).descriptor.headerNumber), "drawing");

    // The same file again (same name, same time) adds nothing.
    ExternalSectionSpec same = fillExternalSpec(io, old);
    same.replacement = 2;
    same.newFilePath = a;
    // The result is 1 here as well as for a real replacement, so the number of entries is what
    // shows that nothing was added.
    EXPECT_EQ(applyExternalEdit(io, old, same), 1);
    EXPECT_EQ(codes().size(), 1u);

    const std::string b = folder.write("drawing-v2.pdf", "%PDF-1.4 second");
    setMtime(b, 1100000000);
    ExternalSectionSpec next = fillExternalSpec(io, old);
    next.replacement = 2;
    next.newFilePath = b;
    EXPECT_EQ(applyExternalEdit(io, old, next), 1);
    const std::vector<uint16_t> all = codes();
    ASSERT_EQ(all.size(), 2u);
    // The new entry may come before or after the old one in the walk, so it is found by
    // elimination.
    const uint16_t fresh = all[0] == old ? all[1] : all[0];
    EXPECT_TRUE(io.sectionEntry(old).isStamped());
    EXPECT_FALSE(io.sectionEntry(fresh).isStamped());
    EXPECT_EQ(fieldText(io.sectionEntry(fresh).descriptor.headerNumber), "drawing-v2");
    uint16_t parent = kNoSection;
    ASSERT_TRUE(io.getParentSection(fresh, false, &parent, false));
    // The low 12 bits of a code identify the section, so the upper bits are masked off on both
    // sides.
    EXPECT_EQ(parent & 0x0FFF, old & 0x0FFF);
    // The current version shows in a walk that skips superseded ones.
    EXPECT_EQ(codes(false), std::vector<uint16_t>{fresh});
}

TEST_F(ExternalSections, EditingInPlaceWritesOnlyAChange) {
    const uint16_t code = addFileEntry(folder.write("plan.pdf", "%PDF"));
    ExternalSectionSpec s = fillExternalSpec(io, code);
    s.replacement = 1;
    // The spec still equals the stored entry, so 0 is returned. The changed page count then gives
    // 1, still with a single entry, because replacement 1 edits in place.
    EXPECT_EQ(applyExternalEdit(io, code, s), 0);
    s.pageCount = 254;
    EXPECT_EQ(applyExternalEdit(io, code, s), 1);
    EXPECT_EQ(io.sectionEntry(code).descriptor.pageCount, 254);
    EXPECT_FALSE(transactions.isOpen());
    EXPECT_EQ(codes().size(), 1u);
}

TEST_F(ExternalSections, ABusyProjectIsNotEditedAndKeepsItsTransaction) {
    const uint16_t code = addFileEntry(folder.write("plan.pdf", "%PDF"));
    // Opens a transaction of another kind first. The edit has to give up before it touches the
    // entry, and must leave this record open with its kind 10.
    ASSERT_TRUE(transactions.open(10, TransactionRecord::kStorePhase));
    ExternalSectionSpec s = fillExternalSpec(io, code);
    s.replacement = 1;
    s.pageCount = 40;
    EXPECT_EQ(applyExternalEdit(io, code, s), kTransactionBusy);
    EXPECT_EQ(io.sectionEntry(code).descriptor.pageCount, 0);
    EXPECT_EQ(transactions.kind, 10);
    EXPECT_EQ(sink.boxes.size(), 1u);
}

// A save that failed used to be told twice and reported as a change.
TEST_F(ExternalSections, AFailedSaveIsToldOnceAndChangesNothing) {
    const uint16_t code = addFileEntry(folder.write("plan.pdf", "%PDF"));
    // Automatic saving makes the edit write the project file at once, so a write failure shows up
    // inside applyExternalEdit(). It is switched on after the entry was added.
    io.slot(slot).autoSave = 1;
    sink.boxes.clear();
    ExternalSectionSpec s = fillExternalSpec(io, code);
    s.replacement = 1;
    s.pageCount = 40;
    // Copied into a vector because the same entry is read again after the edit, and the whole
    // entry is compared, not just the page count.
    const auto bytesBefore = std::vector<uint8_t>(io.getSectionEntry(code).begin(), io.getSectionEntry(code).end());
    orvalin::platform::BinaryFile::setWriteHook([](const std::string&, uint64_t, size_t) { return false; });
    const int rc = applyExternalEdit(io, code, s);
    // The hook is removed right after the call and before the first ASSERT. An early return would
    // otherwise leave writing broken for the tests that follow.
    orvalin::platform::BinaryFile::setWriteHook(nullptr);
    EXPECT_LT(rc, 0);
    EXPECT_NE(rc, 1);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("rc=" + std::to_string(rc)), std::string::npos) << sink.boxes[0].text;
    const auto bytesAfter = std::vector<uint8_t>(io.getSectionEntry(code).begin(), io.getSectionEntry(code).end());
    EXPECT_EQ(bytesAfter, bytesBefore);
    EXPECT_FALSE(transactions.isOpen());
    // Tried again once the project can be written, the edit is stored.
    EXPECT_EQ(applyExternalEdit(io, code, s), 1);
    EXPECT_EQ(io.sectionEntry(code).descriptor.pageCount, 40);
    EXPECT_EQ(sink.boxes.size(), 1u);
}

// An entry that is not there used to give 0 without a word.
TEST_F(ExternalSections, EditingAnEntryThatIsGoneIsAnError) {
    const uint16_t code = addFileEntry(folder.write("plan.pdf", "%PDF"));
    sink.boxes.clear();
    ExternalSectionSpec s = fillExternalSpec(io, code);
    s.replacement = 1;
    s.pageCount = 40;
    const uint16_t gone = uint16_t(code + 5);
    // Confirms that the made-up code really has no entry; otherwise the call below would edit
    // something.
    ASSERT_TRUE(io.getSectionEntry(gone).empty());
    EXPECT_EQ(applyExternalEdit(io, gone, s), kBadSlot);
    EXPECT_EQ(sink.boxes.size(), 1u);
    EXPECT_FALSE(transactions.isOpen());
    EXPECT_EQ(io.sectionEntry(code).descriptor.pageCount, 0);
}

// The message used to name the section as ''.
TEST_F(ExternalSections, AListEntryThatCannotBeAddedIsNamed) {
    const std::string list = folder.write("list.txt", "011100\tGeneral Requirements\t12\r\n");
    // Writes to the project file fail and all others go through, so the list can be read but its
    // entry cannot be stored.
    orvalin::platform::BinaryFile::setWriteHook([](const std::string& p, uint64_t, size_t) {
        return p.find("p.spp") == std::string::npos;
    });
    const int rc = addExternalList(io, slot, list);
    orvalin::platform::BinaryFile::setWriteHook(nullptr);
    EXPECT_NE(rc, 0);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("Unable to add section '011100'"), std::string::npos) << sink.boxes[0].text;
}

TEST_F(ExternalSections, EditingIsRefusedWhereItMustBe) {
    const uint16_t code = addFileEntry(folder.write("plan.pdf", "%PDF"));
    EXPECT_EQ(externalEditRefusal(io, code, 0), 0);
    // The same entry is editable with 0 and refused with 2, so the last argument alone decides
    // here.
    EXPECT_EQ(externalEditRefusal(io, code, 2), kStatusAlreadyOpen);
    // Stamping makes the entry an earlier version, which can no longer be edited even with 0.
    ASSERT_TRUE(io.stampSection(code));
    EXPECT_EQ(externalEditRefusal(io, code, 0), kStatusEarlierVersion);
}

TEST_F(ExternalSections, StoredFilesAreConfinedToTheFolder) {
    // A second folder plays the home folder. Both files exist when the entries are added, so a
    // refusal further down depends on where the file lies and not on whether it is there.
    TestFolder home;
    const std::string inside = home.write("doc.pdf", "%PDF");
    const std::string outside = folder.write("secret.pdf", "%PDF");
    const uint16_t in = addFileEntry(inside);
    const uint16_t out = addFileEntry(outside);
    std::string path;
    EXPECT_EQ(externalFileOf(io, in, home.path(), &path), 0);
    EXPECT_EQ(path, inside);
    EXPECT_EQ(externalFileOf(io, out, home.path(), &path), orvalin::platform::fileResultOf(orvalin::platform::Confined::Outside));
    // With the file gone, the same entry that gave 0 now gives file not found, a different result
    // from the one for a path outside the folder.
    ASSERT_EQ(::unlink(inside.c_str()), 0);
    EXPECT_EQ(externalFileOf(io, in, home.path(), &path), orvalin::platform::kFileNotFound);
}

TEST_F(ExternalSections, OpeningAMissingFileSaysSo) {
    TestFolder home;
    const std::string inside = home.write("gone.pdf", "%PDF");
    const uint16_t code = addFileEntry(inside);
    ASSERT_EQ(::unlink(inside.c_str()), 0);
    const char* before = std::getenv("HOME");
    // The value is copied because setenv() may invalidate the pointer that getenv() returned. HOME
    // points at the test folder during the call, so that the path counts as inside and the missing
    // file is what gets reported.
    const std::string saved = before ? before : "";
    ::setenv("HOME", home.path().c_str(), 1);
    sink.boxes.clear();
    const int rc = openExternalSection(io, code, false);
    ::setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(rc, orvalin::platform::kFileNotFound);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("gone.pdf' does not exist"), std::string::npos);
}

TEST_F(ExternalSections, PrintingGoesToThePrinterHook) {
    TestFolder home;
    const std::string inside = home.write("print.pdf", "%PDF");
    const uint16_t code = addFileEntry(inside);
    const std::string saved = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.path().c_str(), 1);
    std::string printed;
    // The hook stands in for the printer: it notes the path and returns 0, which
    // openExternalSection() passes on as success. It refers to a local string, so it has to be
    // removed before the test ends.
    setExternalPrintHook([&](const std::string& p) {
        printed = p;
        return 0;
    });
    EXPECT_EQ(openExternalSection(io, code, true), 0);
    setExternalPrintHook(nullptr);
    EXPECT_NE(openExternalSection(io, code, true), 0);  // no printer: refused with a message
    ::setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(printed, inside);
}
