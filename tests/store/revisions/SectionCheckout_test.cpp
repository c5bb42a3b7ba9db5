/*
 * Exercises the loan cycle of stored sections through KRVPIO: a section is added to a project,
 * lent out as a work file or as text in memory, then checked in as a new revision, discarded or
 * reset. The fixture gives its tests an empty project in a fresh store and a clock set by hand.
 * The codenum is the thread to follow: a check-in yields a new one, and the loan either moves to
 * it or ends. Failures are provoked with write hooks, file locks, moved folders and sparse files,
 * after which entries, counts and loans are compared with what they were before.
 */
#include "store/revisions/SectionCheckout.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/BinaryFile.h"
#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/TempFiles.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "tests/store/CommitFixture.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::store;
using orvalin::platform::BinaryFile;
using orvalin::platform::LocalDateTime;
using orvalin::testing::TestFolder;

namespace {

// A clock at a set time whose ticks move on at every reading, so that the
// 2 s retrying open gives up at once instead of waiting.
class TestClock : public orvalin::platform::Clock {
public:
    // Stands still until a test assigns `time`, so the stamps written by a check-in can be
    // compared to the second.
    LocalDateTime now() const override { return time; }
    // Counts up by 500 before returning: the first reading gives 500, and four readings later it
    // gives 2500, which is 2 s further on without any real waiting.
    int64_t tickMs() const override { return ticks += 500; }
    LocalDateTime time{2026, 3, 14, 9, 26, 53, 6};
    // Mutable because tickMs() is const in the interface and still has to move the count.
    mutable int64_t ticks = 0;
};

// Reads back the number in a line "#<number>" at the head of a text, the
// way the real header reader takes the number from the running header.
class NumberLineHeaders : public NoSectionHeaderAccess {
public:
    // Returns 1 after replacing the number in the descriptor. Without a '#' it returns 0 and
    // leaves the descriptor as it came in.
    int readSectionHeader(bool, std::string_view text, const HdrLayoutBytes&, SectionDescriptor& d) override {
        const size_t at = text.find('#');
        if (at == std::string_view::npos)
            return 0;
        // Takes six characters whatever they are, so test texts need a full six-character number:
        // "#222222\r\n" gives "222222", but "#12\r\nbody" would take the line ending and "bo" as
        // well. A '#' at the very end gives an empty number, since substr accepts a start equal to
        // the length.
        d.number = makeField(text.substr(at + 1, 6), 7);
        return 1;
    }
};

// Fills in what the tests look at and leaves the other fields at the defaults of
// SectionDescriptor. Tests that need another role set it on the returned copy.
SectionDescriptor descriptor(std::string_view number, int32_t state = 3, int32_t type = 0) {
    SectionDescriptor d;
    d.state = state;
    d.type = type;
    d.number = makeField(number, 7);
    d.title = makeField("Cast-in-Place Concrete", 80);
    return d;
}

// Joins date and time with nothing between them, the form in which getSectionStamp() returns a
// stamp.
std::string stamp(const LocalDateTime& t) {
    return formatStampDate(t) + formatStampTime(t);
}

// Work files are compared by their tail because a format line can stand before the section text.
// The size test has to come first: the subtraction is unsigned and would wrap if the tail were
// longer than the string.
bool endsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class SectionCheckoutTest : public orvalin::store::testing::StoreFileTest {
protected:
    // The ASSERT matters here: a fatal failure in SetUp makes GoogleTest skip the test body, so no
    // test runs against a slot without a project.
    void SetUp() override {
        StoreFileTest::SetUp();
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    }

    // Uses EXPECT because the fatal ASSERT macros work only in functions that return void. The
    // source path is just a name handed along; the body comes from `text`.
    uint16_t add(std::string_view number, const std::string& text, int32_t state = 3, int32_t type = 0) {
        uint16_t c = kNoSection;
        const std::string part1 = "C:\\Masters\\src.mas";
        EXPECT_EQ(io.addSectionBuffer(slot, descriptor(number, state, type), &part1, &c, text, false, nullptr), 0);
        return c;
    }

    // Reads at most 4096 bytes, and a longer body would come back cut without an error, so texts
    // checked through this helper must stay below that.
    std::string storedText(uint16_t c) {
        std::vector<char> buf(4096);
        size_t n = 0;
        EXPECT_EQ(io.readSectionText(c, buf, &n), 0);
        return std::string(buf.data(), n);
    }

    // Fetches the entry anew at each call, so it shows the state left by the latest operation.
    int32_t stateOf(uint16_t c) { return io.sectionEntry(c).descriptor.state; }

    // The order of these members counts: the clock is built before the scoped clock that refers to
    // it and before the store, and is destroyed after both.
    TestClock clock;
    orvalin::platform::ScopedClock useClock{clock};
    KRVPIO io;
    int slot = 0;
};

// Follows one work file through two saves and a final check-in. Each round turns the codenum on
// loan into the parent of a new entry, which becomes the one to close in the next round.
TEST_F(SectionCheckoutTest, SaveSaveAndExitMakeAChainOfRevisions) {
    const uint16_t original = add("123456", "Original text\r\n");
    std::string path;
    ASSERT_EQ(io.checkOutSection(original, path, false, 1), 0);
    EXPECT_TRUE(endsWith(TestFolder::read(path), "Original text\r\n"));

    // Save, save, then save and exit, each at its own time.
    const LocalDateTime times[3] = {{2026, 3, 14, 10, 0, 1, 6}, {2026, 3, 14, 10, 5, 2, 6}, {2026, 3, 15, 8, 0, 3, 0}};
    // The last element is the codenum on loan; the earlier ones are its frozen predecessors.
    std::vector<uint16_t> chain{original};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const bool exit = i == 2;
        clock.time = times[i];
        // Replaces the whole file, including anything that stood before the text. The check-in
        // must therefore cope with a work file that has no format line.
        ASSERT_EQ(orvalin::store::writeFile(path, "Edit " + std::to_string(i) + "\r\n", kOpenCreate | kOpenWrite), 0);
        uint16_t next = kNoSection;
        // The third argument keeps the loan open: it is true for rounds 0 and 1 (save) and false
        // for round 2 (save and exit).
        ASSERT_EQ(io.closeSection(chain.back(), &next, !exit, false), 0);
        ASSERT_NE(next, kNoSection);
        EXPECT_NE(next, chain.back());
        const SectionEntry e = io.sectionEntry(next);
        EXPECT_EQ(e.descriptor.state, exit ? kEntryEdited : kEntrySaved);
        EXPECT_EQ(fieldText(e.descriptor.date), formatStampDate(times[i]).c_str());
        EXPECT_EQ(fieldText(e.descriptor.time),
                  formatStampTime(times[i]).c_str());
        // The parent is stored as the low 12 bits of its codenum with the top bit set, so low bits
        // of 0x001 give 0x8001. The upper four bits of the codenum are lost and cannot be
        // recovered from this word.
        EXPECT_EQ(e.parentWord, 0x8000 | (chain.back() & 0x0FFF));
        // The old version is frozen at this time.
        EXPECT_EQ(io.getSectionStamp(chain.back()).value(), stamp(times[i]));
        EXPECT_EQ(io.getSectionWorkData(chain.back()), nullptr);
        // Saved: still lent out under the new codenum, same work file.
        if (!exit) {
            ASSERT_NE(io.getSectionWorkData(next), nullptr);
            EXPECT_EQ(*io.getSectionWorkData(next), path);
        }
        chain.push_back(next);
    }
    EXPECT_EQ(stateOf(chain[0]), 3);  // the original keeps its state
    // Both middle entries were kEntrySaved when made; it is the check-in following each of them
    // that turned them into superseded ones.
    EXPECT_EQ(stateOf(chain[1]), kEntrySuperseded);
    EXPECT_EQ(stateOf(chain[2]), kEntrySuperseded);
    EXPECT_EQ(stateOf(chain[3]), kEntryEdited);
    // A stamp is put on a version when its successor is stored, so the newest one has none.
    EXPECT_FALSE(io.sectionEntry(chain[3]).isStamped());
    EXPECT_EQ(io.getSectionWorkData(chain[3]), nullptr);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The first body is still readable after three check-ins: revisions add bodies and do not
    // write over the old one.
    EXPECT_EQ(storedText(chain[0]), "Original text\r\n");
    EXPECT_EQ(storedText(chain[3]), "Edit 2\r\n");
    // One original and three revisions; no entry is reused or removed along the way.
    EXPECT_EQ(io.countSections(slot), 4);
}

// The new revision gets its descriptor from two places: the number is read out of the checked-in
// text by the header access, and the type drops from 8 to 0.
TEST_F(SectionCheckoutTest, CheckInTakesNumberFromTheHeaderAndStructuredBecomesLineFormat) {
    NumberLineHeaders headers;
    io.headerAccess = &headers;
    const uint16_t c = add("111111", "#111111\r\nbody\r\n", 3, 8);
    ASSERT_EQ(io.openSection(c, 2, false, false, 1, true, nullptr, false), 0);
    uint16_t next = kNoSection;
    // zcloseSection() takes the final text from the caller instead of from the work data. Its
    // "#222222" differs from the number in the old descriptor, so the check below can tell which
    // of the two was used.
    ASSERT_EQ(io.zcloseSection(c, "#222222\r\nnew body\r\n", &next, false), 0);
    const SectionEntry e = io.sectionEntry(next);
    EXPECT_EQ(fieldText(e.descriptor.number), "222222");
    EXPECT_EQ(e.descriptor.type, 0);
    EXPECT_EQ(e.descriptor.state, kEntryEdited);
    EXPECT_EQ(storedText(next), "#222222\r\nnew body\r\n");
}

// Runs the same cycle without a work file, and also shows that the two kinds of loan exclude each
// other.
TEST_F(SectionCheckoutTest, InMemoryCheckOutAndCheckIn) {
    const uint16_t c = add("123456", "Line one\r\nLine two\r\n");
    size_t lead = 99;
    ASSERT_EQ(io.openSection(c, 2, false, false, 1, true, &lead, true), 0);
    EXPECT_GT(lead, 0u);  // the fresh format line that was left out
    ASSERT_NE(io.getSectionWorkData(c), nullptr);
    // For a loan in memory the work data is the text itself, whereas for a loan by file it is the
    // path of the work file. Code using getSectionWorkData() must know which kind it has.
    EXPECT_EQ(*io.getSectionWorkData(c), "Line one\r\nLine two\r\n");
    // Two lines of eight characters, each with a CR and LF: 2 * (8 + 2) = 20.
    EXPECT_EQ(io.getSectionWorkDataLength(c), 20u);
    EXPECT_NE(io.getWorkFormat(c), nullptr);
    std::string path;
    EXPECT_EQ(io.checkOutSection(c, path, false, 1), kCheckedOut);

    // Saved and kept open in memory, then checked in with the last text.
    uint16_t saved = kNoSection;
    ASSERT_EQ(io.closeSection(c, &saved, true, false), 0);
    EXPECT_EQ(*io.getSectionWorkData(saved), "Line one\r\nLine two\r\n");
    uint16_t last = kNoSection;
    // The text passed in wins over the text still held in memory from the save, as the stored body
    // shows.
    ASSERT_EQ(io.zcloseSection(saved, "Line one\r\nchanged", &last, false), 0);
    EXPECT_EQ(stateOf(saved), kEntrySuperseded);
    EXPECT_EQ(stateOf(last), kEntryEdited);
    EXPECT_EQ(io.getSectionWorkData(last), nullptr);
    EXPECT_EQ(storedText(last), "Line one\r\nchanged");

    // A buffer smaller than the text gets exactly its size.
    std::vector<char> small(5);
    size_t n = 0;
    ASSERT_EQ(io.readSectionText(last, small, &n), 0);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(std::string(small.data(), 5), "Line ");
    // An invalid codenum is reported as success with a length of 0, so a caller has to look at the
    // length and not just at the result.
    EXPECT_EQ(io.readSectionText(kNoSection, small, &n), 0);
    EXPECT_EQ(n, 0u);
}

TEST_F(SectionCheckoutTest, CheckInKeepsALastLineWithoutLineFeed) {
    const uint16_t c = add("123456", "first\r\n");
    std::string path;
    ASSERT_EQ(io.checkOutSection(c, path, false, 1), 0);
    // The body must come back byte for byte: the unfinished last line is neither dropped nor given
    // a line ending.
    ASSERT_EQ(orvalin::store::writeFile(path, "first\r\nLAST LINE", kOpenCreate | kOpenWrite), 0);
    uint16_t next = kNoSection;
    ASSERT_EQ(io.closeSection(c, &next, false, false), 0);
    EXPECT_EQ(storedText(next), "first\r\nLAST LINE");
}

// Starts from a saved entry because a check-in would change its state as well as stamp it, so a
// rollback that forgets either one shows up in the byte comparison.
TEST_F(SectionCheckoutTest, FailedCheckInLeavesTheOldEntryAndTheLoan) {
    const uint16_t c = add("123456", "v1\r\n");
    std::string path;
    ASSERT_EQ(io.checkOutSection(c, path, false, 1), 0);
    uint16_t saved = kNoSection;
    ASSERT_EQ(io.closeSection(c, &saved, true, false), 0);  // old entry now "Saved" (5)
    ASSERT_EQ(orvalin::store::writeFile(path, "v3\r\n", kOpenCreate | kOpenWrite), 0);

    // Copied into a vector so that the comparison is with the bytes as they were before the
    // attempt.
    const auto bytesBefore = std::vector<uint8_t>(io.getSectionEntry(saved).begin(), io.getSectionEntry(saved).end());
    const int countBefore = io.countSections(slot);
    const uint32_t endBefore = io.slot(slot).fileEnd;
    const std::string project = folder.file("p.spp");
    int failed = 0;
    // Returning false makes a write fail. Other paths are let through, so the failure can only
    // come from writing the project file.
    BinaryFile::setWriteHook([&](const std::string& p, uint64_t, size_t) {
        if (p != project)
            return true;
        // Counted so that the test can prove the hook was reached and the check-in did not stop
        // earlier for another reason.
        ++failed;
        return false;
    });
    // Starts at 0 instead of kNoSection, so the check after the call shows that the failing call
    // itself resets it.
    uint16_t next = 0;
    EXPECT_EQ(io.closeSection(saved, &next, false, false), kWriteFailed);
    // The hook must be gone before the retry below, and before the locals it captures by reference
    // go out of scope.
    BinaryFile::setWriteHook(nullptr);
    EXPECT_GT(failed, 0);
    EXPECT_EQ(next, kNoSection);
    const auto bytesAfter = std::vector<uint8_t>(io.getSectionEntry(saved).begin(), io.getSectionEntry(saved).end());
    EXPECT_EQ(bytesAfter, bytesBefore);  // still "Saved", not stamped
    EXPECT_EQ(stateOf(saved), kEntrySaved);
    EXPECT_EQ(io.countSections(slot), countBefore);
    // The end of the file is back where it was, so the space meant for the failed revision is not
    // left claimed.
    EXPECT_EQ(io.slot(slot).fileEnd, endBefore);
    ASSERT_NE(io.getSectionWorkData(saved), nullptr);
    EXPECT_EQ(*io.getSectionWorkData(saved), path);
    EXPECT_TRUE(std::filesystem::exists(path));

    // The caller may simply try again.
    ASSERT_EQ(io.closeSection(saved, &next, false, false), 0);
    EXPECT_EQ(stateOf(saved), kEntrySuperseded);
    EXPECT_EQ(storedText(next), "v3\r\n");
}

TEST_F(SectionCheckoutTest, FailedWorkFileWriteLeavesNothingLentOut) {
    const uint16_t c = add("123456", "text\r\n");
    // Refuses writes to work files, recognised by ".spd" in the path, and lets writes to the
    // project through.
    BinaryFile::setWriteHook([](const std::string& p, uint64_t, size_t) { return p.find(".spd") == std::string::npos; });
    std::string path;
    EXPECT_EQ(io.checkOutSection(c, path, false, 1), kWriteFailed);
    BinaryFile::setWriteHook(nullptr);
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(io.getSectionWorkData(c), nullptr);
    // The file that could not be written must be removed again, not left behind empty in the
    // private folder.
    EXPECT_TRUE(std::filesystem::is_empty(orvalin::platform::privateTempFolder()));
    // A loan left over from the failure would make this second attempt return kCheckedOut.
    EXPECT_EQ(io.checkOutSection(c, path, false, 1), 0);
}

// Two sections share one number and a third has a number unfit for a file name; all three must
// still get files of their own in the private folder.
TEST_F(SectionCheckoutTest, WorkFilesNeverShareANameAndStayPrivate) {
    const uint16_t a = add("123456", "first section\r\n");
    const uint16_t b = add("123456", "second section\r\n");
    const uint16_t odd = add("7A123", "odd number\r\n");
    // A file that happens to carry the plain name is somebody else's: untouched.
    const std::string tmp = orvalin::platform::privateTempFolder();
    // This is the name a work file would get from the bare number, so the check-out has to find
    // another one.
    const std::string planted = tmp + "/123456.spd";
    ASSERT_EQ(orvalin::store::writeFile(planted, "not ours", kOpenCreate | kOpenWrite), 0);

    std::string pa, pb, po;
    ASSERT_EQ(io.checkOutSection(a, pa, false, 1), 0);
    ASSERT_EQ(io.checkOutSection(b, pb, false, 1), 0);
    ASSERT_EQ(io.checkOutSection(odd, po, false, 1), 0);
    EXPECT_NE(pa, pb);
    EXPECT_NE(pa, planted);
    // The first pair spells out its type so that the plain braces after it can be converted to the
    // same type.
    for (const auto& [p, prefix] : {std::pair{pa, "123456"}, {pb, "123456"}, {po, "KRV"}}) {
        SCOPED_TRACE(p);
        const std::filesystem::path fp(p);
        EXPECT_EQ(fp.parent_path(), std::filesystem::path(tmp));
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // "starts with" test.
        EXPECT_EQ(fp.filename().string().rfind(prefix, 0), 0u);
        EXPECT_EQ(fp.extension(), ".spd");
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0);
        // The mask keeps the permission bits of group and others: 0600 gives 0 and passes, while
        // 0644 would give 044.
        EXPECT_EQ(st.st_mode & 077, 0u);
    }
    EXPECT_TRUE(endsWith(TestFolder::read(pa), "first section\r\n"));
    EXPECT_TRUE(endsWith(TestFolder::read(pb), "second section\r\n"));
    EXPECT_EQ(TestFolder::read(planted), "not ours");

    // A second program with its own store makes yet another name.
    KRVPIO other;
    int s2 = 0;
    const std::string otherPath = folder.file("q.spp");
    ASSERT_EQ(other.createProject(3, &s2, false, 1, false, &otherPath, true), 0);
    uint16_t c2 = kNoSection;
    ASSERT_EQ(other.addSectionBuffer(s2, descriptor("123456"), nullptr, &c2, "third\r\n", false, nullptr), 0);
    std::string p2;
    ASSERT_EQ(other.checkOutSection(c2, p2, false, 1), 0);
    EXPECT_NE(p2, pa);
    EXPECT_NE(p2, pb);
    EXPECT_TRUE(endsWith(TestFolder::read(pa), "first section\r\n"));
}

// A number in a known form becomes the file name prefix itself; anything else is replaced by
// "KRV". That keeps a number such as "../../x" from bringing path separators into the name. Length
// alone does not decide: "123456" is known and "523456" is not.
TEST(WorkFileNumber, KnownForms) {
    const std::pair<const char*, bool> cases[] = {
        {"12345", true},  {"A1234", true},   {"Z1234", true},      {"H1234", false},     {"7A123", false},
        {"123456", true}, {"523456", false}, {"01234567", true},   {"0123456789", true}, {"1234567", false},
        {"", false},      {"../../x", false}, {"12 456", false},
    };
    for (const auto& [number, known] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(isKnownWorkFileNumber(number), known);
        EXPECT_EQ(workFilePrefix(number), known ? std::string(number) : std::string("KRV"));
    }
}

// Shows that kWorkFileInUse is a notice about the file left behind, not a failed operation: both
// the check-in and the discard have done their work by the time they return it.
TEST_F(SectionCheckoutTest, WorkFileHeldByTheEditorIsInUse) {
    const uint16_t c = add("123456", "text\r\n");
    std::string path;
    ASSERT_EQ(io.checkOutSection(c, path, false, 1), 0);
    // The editor side keeps an exclusive lock while it has the file.
    BinaryFile editor;
    ASSERT_EQ(editor.open(path, BinaryFile::Mode::ReadWrite), 0);
    ASSERT_TRUE(editor.tryLockExclusive());
    // Writes over the first 8 bytes ("edited" and CR LF), then cuts the file to that length.
    // Without the cut, the rest of the old, longer content would be checked in too.
    ASSERT_EQ(editor.writeAt(0, "edited\r\n", 8), 0);
    ASSERT_EQ(editor.truncate(8), 0);

    uint16_t next = kNoSection;
    // Unlike after kWriteFailed, `next` is valid here, and a caller that treats every nonzero
    // result as a failure would lose track of the new revision.
    EXPECT_EQ(io.closeSection(c, &next, false, false), kWorkFileInUse);
    // The revision is stored all the same and the loan is over.
    ASSERT_NE(next, kNoSection);
    EXPECT_EQ(io.getSectionWorkData(next), nullptr);
    EXPECT_EQ(io.getSectionWorkData(c), nullptr);
    EXPECT_EQ(storedText(next), "edited\r\n");
    EXPECT_TRUE(std::filesystem::exists(path));

    // Discard: in use while locked, removed once the editor lets go.
    std::string p2;
    ASSERT_EQ(io.checkOutSection(next, p2, false, 1), 0);
    BinaryFile editor2;
    ASSERT_EQ(editor2.open(p2, BinaryFile::Mode::ReadWrite), 0);
    ASSERT_TRUE(editor2.tryLockExclusive());
    EXPECT_EQ(io.discardSection(next), kWorkFileInUse);
    EXPECT_EQ(io.getSectionWorkData(next), nullptr);
    editor2.close();
    // A new check-out is needed because the discard above ended the loan even though it could not
    // delete the file.
    std::string p3;
    ASSERT_EQ(io.checkOutSection(next, p3, false, 1), 0);
    EXPECT_EQ(io.discardSection(next), 0);
    EXPECT_FALSE(std::filesystem::exists(p3));
}

namespace {
// HOME set for the life of the object.
class ScopedHome {
public:
    // The old value is copied into a string before setenv(), which may invalidate the pointer from
    // getenv().
    explicit ScopedHome(const std::string& home) {
        if (const char* h = std::getenv("HOME"))
            saved_ = h;
        ::setenv("HOME", home.c_str(), 1);
    }
    // Puts back the old value, or removes HOME if there was none, so that later tests do not see
    // it as an empty string.
    ~ScopedHome() {
        if (saved_)
            ::setenv("HOME", saved_->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    // Empty means HOME was not set at all, which differs from being set to "".
    std::optional<std::string> saved_;
};
}  // namespace

// A kept edit whose project folder could not take it used to stay in the
// private folder, which the next start clears.
TEST_F(SectionCheckoutTest, AKeptEditGoesHomeWhenTheProjectFolderCannotTakeIt) {
    // The project gets a folder of its own so that it can be moved away without disturbing the
    // rest of the test folder.
    std::filesystem::create_directories(folder.file("jobs"));
    const std::string project = folder.file("jobs/Job.spp");
    int s = 0;
    ASSERT_EQ(io.createProject(3, &s, false, 1, false, &project, true), 0);
    const std::string part1 = "C:\\Masters\\src.mas";
    uint16_t c = kNoSection;
    ASSERT_EQ(io.addSectionBuffer(s, descriptor("123456"), &part1, &c, "precious edit\r\n", false, nullptr), 0);
    std::string work;
    ASSERT_EQ(io.checkOutSection(c, work, false, 1), 0);
    // Marks the loan so that closing the project saves the work file instead of deleting it with
    // the other loans.
    ASSERT_EQ(io.keepWorkData(c), 0);
    // The project's folder is gone by the time the project closes.
    std::filesystem::rename(folder.file("jobs"), folder.file("moved"));
    TestFolder home;
    orvalin::platform::ScriptedMessageSink sink;
    {
        ScopedHome useHome(home.path());
        orvalin::platform::ScopedMessageSink scope(sink);
        ASSERT_EQ(io.discardProject(s), 0);
    }
    // The name is built from the project file and the section number: "Job.spp" and "123456" give
    // "Job 123456 kept.spd".
    const std::string kept = home.file("Job 123456 kept.spd");
    ASSERT_TRUE(std::filesystem::exists(kept));
    EXPECT_TRUE(endsWith(TestFolder::read(kept), "precious edit\r\n"));
    // The edit is moved, not copied, so nothing stays in the private folder.
    EXPECT_FALSE(std::filesystem::exists(work));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("kept in '" + kept + "'"), std::string::npos) << sink.boxes[0].text;
}

// When no folder takes it, the edit stays where it is and the message says
// that it must be copied out.
TEST_F(SectionCheckoutTest, AKeptEditThatCannotBeMovedStaysAndIsNamed) {
    std::filesystem::create_directories(folder.file("jobs"));
    const std::string project = folder.file("jobs/Job.spp");
    int s = 0;
    ASSERT_EQ(io.createProject(3, &s, false, 1, false, &project, true), 0);
    const std::string part1 = "C:\\Masters\\src.mas";
    uint16_t c = kNoSection;
    ASSERT_EQ(io.addSectionBuffer(s, descriptor("123456"), &part1, &c, "precious edit\r\n", false, nullptr), 0);
    std::string work;
    ASSERT_EQ(io.checkOutSection(c, work, false, 1), 0);
    ASSERT_EQ(io.keepWorkData(c), 0);
    std::filesystem::rename(folder.file("jobs"), folder.file("moved"));
    orvalin::platform::ScriptedMessageSink sink;
    {
        // HOME names a folder that does not exist, so the second choice fails as well as the
        // project's own folder.
        ScopedHome useHome(folder.file("no such home"));
        orvalin::platform::ScopedMessageSink scope(sink);
        // Closing still succeeds; the message is what tells the user where the edit is.
        ASSERT_EQ(io.discardProject(s), 0);
    }
    EXPECT_TRUE(endsWith(TestFolder::read(work), "precious edit\r\n"));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("kept in '" + work + "'"), std::string::npos) << sink.boxes[0].text;
    EXPECT_NE(sink.boxes[0].text.find("copy it elsewhere"), std::string::npos);
}

// The mark of a kept edit used to outlive a dropped temporary entry and
// pass to the next entry made in its place.
TEST_F(SectionCheckoutTest, AnEntryInTheDroppedTemporaryEntrysPlaceKeepsNoMark) {
    // Describes the temporary entry that dropTemporarySection() accepts below: own-data role,
    // state 12 and no number.
    SectionDescriptor d = descriptor("");
    d.role = kRoleOwnData;
    d.state = 12;
    const std::string part1;
    uint16_t temp = kNoSection;
    ASSERT_EQ(io.addSectionBuffer(slot, d, &part1, &temp, "series\r\n", false, nullptr), 0);
    std::string tempWork;
    ASSERT_EQ(io.checkOutSection(temp, tempWork, false, 1), 0);
    ASSERT_EQ(io.keepWorkData(temp), 0);
    ASSERT_EQ(io.dropTemporarySection(temp), 0);

    const uint16_t fresh = add("123456", "text\r\n");
    // Fatal on purpose: if the new entry landed elsewhere, the rest would pass without testing a
    // reused place.
    ASSERT_EQ(fresh, temp);  // the same place in the directory
    std::string work;
    ASSERT_EQ(io.checkOutSection(fresh, work, false, 1), 0);
    orvalin::platform::ScriptedMessageSink sink;
    {
        orvalin::platform::ScopedMessageSink scope(sink);
        ASSERT_EQ(io.discardProject(slot), 0);
    }
    // An ordinary loan: its work file goes with the project, nothing is "kept".
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes[0].text;
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_FALSE(std::filesystem::exists(folder.file("p 123456 kept.spd")));
}

// Discarding gives up the loan and the work file but not the revision already saved. That entry
// stays and merely changes from saved to edited.
TEST_F(SectionCheckoutTest, DiscardAfterASaveGoesBackToEdited) {
    const uint16_t c = add("123456", "text\r\n");
    std::string path;
    ASSERT_EQ(io.checkOutSection(c, path, false, 1), 0);
    uint16_t saved = kNoSection;
    ASSERT_EQ(io.closeSection(c, &saved, true, false), 0);
    EXPECT_EQ(stateOf(saved), kEntrySaved);
    EXPECT_EQ(io.discardSection(saved), 0);
    EXPECT_EQ(stateOf(saved), kEntryEdited);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(io.discardSection(saved), kNoWorkData);
}

// Steps through the refusals in an order that matters: the entry is first not lent, then lent,
// then reset, then stamped, and each call depends on the state left by the one before.
TEST_F(SectionCheckoutTest, ResultCodes) {
    const uint16_t c = add("123456", "text\r\n");
    uint16_t bare = kNoSection;
    // With neither a source file nor a linked path, the entry exists without a body, and both ways
    // of lending it out are refused.
    ASSERT_EQ(io.addSection(slot, descriptor("222222"), nullptr, &bare, false, nullptr, nullptr), 0);
    std::string path;
    EXPECT_EQ(io.checkOutSection(bare, path, false, 1), kNoStoredBody);
    EXPECT_EQ(io.openSection(bare, 2, false, false, 1, true, nullptr, false), kNoStoredBody);
    EXPECT_EQ(io.checkOutSection(makeCodenum(5, 1, 1), path, false, 1), kBadSlot);
    EXPECT_EQ(io.closeSection(c, nullptr, false, false), kNoWorkData);
    EXPECT_EQ(io.resetSection(c), kNoWorkData);
    // Empty text is refused for an ordinary section; a link entry, whose content is its path, may
    // have it.
    EXPECT_EQ(io.addSectionBuffer(slot, descriptor("1"), nullptr, nullptr, "", false, nullptr), kShortRead);
    EXPECT_EQ(io.addSectionBuffer(9, descriptor("1"), nullptr, nullptr, "x", false, nullptr), kBadSlot);

    ASSERT_EQ(io.checkOutSection(c, path, false, 1), 0);
    std::string again;
    EXPECT_EQ(io.checkOutSection(c, again, false, 1), kCheckedOut);
    // A lent entry cannot be stamped. The same kind of call succeeds after the reset below has
    // ended the loan.
    EXPECT_EQ(io.stampSectionState(c, kKeepEntryState), kCheckedOut);
    EXPECT_EQ(io.resetSection(c), 0);  // the file stays: reset deletes nothing
    EXPECT_TRUE(std::filesystem::exists(path));

    // This call both sets the state to 7 and stamps the entry, which is why the next one finds it
    // already stamped.
    EXPECT_EQ(io.stampSectionState(c, 7), 0);
    EXPECT_EQ(stateOf(c), 7);
    EXPECT_EQ(io.stampSectionState(c, kKeepEntryState), kAlreadyStamped);
    // An old version that is already frozen cannot take a revision.
    ASSERT_EQ(io.openSection(c, 2, false, false, 1, true, nullptr, false), 0);
    const int before = io.countSections(slot);
    EXPECT_EQ(io.zcloseSection(c, "x", nullptr, false), kAlreadyStamped);
    EXPECT_EQ(io.countSections(slot), before);

    // A structured entry is never stamped.
    const uint16_t s = add("333333", "<SECTION>", 0, 1);
    // The result is 0 although nothing changes, so a caller cannot conclude from success that the
    // entry carries a stamp.
    EXPECT_EQ(io.stampSectionState(s, 6), 0);
    EXPECT_FALSE(io.sectionEntry(s).isStamped());
    EXPECT_EQ(stateOf(s), 0);
}

TEST_F(SectionCheckoutTest, LinkEntryHoldsThePathOnly) {
    SectionDescriptor d = descriptor("");
    d.role = kRoleLink;
    d.type = 7;
    const std::string linked = "..\\Other\\project.spp";
    uint16_t c = kNoSection;
    // Here the linked path has an argument of its own, while addSectionBuffer() below takes it in
    // the place of the source path.
    ASSERT_EQ(io.addSection(slot, d, nullptr, &c, false, &linked, nullptr), 0);
    std::string path;
    ASSERT_EQ(io.readLinkedProjectPath(c, path), 0);
    EXPECT_EQ(path, linked);
    uint16_t c2 = kNoSection;
    ASSERT_EQ(io.addSectionBuffer(slot, d, &linked, &c2, "", false, nullptr), 0);
}

TEST_F(SectionCheckoutTest, AddFromFileTakesTheFileBackOnError) {
    const std::string src = folder.write("src.mas", "from a file\r\n");
    uint16_t c = kNoSection;
    ASSERT_EQ(io.addSection(slot, descriptor("444444"), &src, &c, false, nullptr, nullptr), 0);
    EXPECT_EQ(storedText(c), "from a file\r\n");
    const int before = io.countSections(slot);
    const std::string missing = folder.file("missing.mas");
    // `c` still holds the codenum of the first add, so the check after this call shows that a
    // failed add resets it.
    EXPECT_EQ(io.addSection(slot, descriptor("444445"), &missing, &c, false, nullptr, nullptr),
              orvalin::platform::kFileNotFound);
    EXPECT_EQ(c, kNoSection);
    EXPECT_EQ(io.countSections(slot), before);  // no entry without its body
}

// A file too large for any project file is refused by its size, before it is
// read whole: a sparse 5 GiB file costs no disk and must cost no memory.
TEST_F(SectionCheckoutTest, FileTooLargeForTheProjectIsRefusedUnread) {
    const std::string huge = folder.write("huge.mas", "x");
    // 5 << 30 is 5368709120, more than a 32-bit file position can hold (4294967295). The ULL
    // suffix is needed because the shift would overflow a plain int.
    std::filesystem::resize_file(huge, 5ULL << 30);
    uint16_t c = kNoSection;
    const int before = io.countSections(slot);
    EXPECT_EQ(io.addSection(slot, descriptor("555555"), &huge, &c, false, nullptr, nullptr), kWriteFailed);
    EXPECT_EQ(io.countSections(slot), before);

    const uint16_t lent = add("555556", "text\r\n");
    std::string path;
    ASSERT_EQ(io.checkOutSection(lent, path, false, 1), 0);
    // The same limit applies to a work file that grew while it was lent out, here with its
    // original text still at the head.
    std::filesystem::resize_file(path, 5ULL << 30);
    uint16_t next = kNoSection;
    EXPECT_EQ(io.closeSection(lent, &next, false, false), kWriteFailed);
    EXPECT_EQ(next, kNoSection);
    // The loan is still there; given up, the old revision is as it was.
    ASSERT_EQ(io.discardSection(lent), 0);
    EXPECT_EQ(storedText(lent), "text\r\n");
}

// Structured masters: a converter that serves a ruler line and then the
// text with its filter kind, so the filtered copy shows what it was made with.
class FakeConverter : public StructuredConverter {
public:
    // Ignores the last number and treats a null `lineText` as nothing to deliver, still returning
    // 0.
    int convertSection(std::string_view structured, const OutputFilter& filter, bool french, int,
                       std::string* lineText) override {
        // The 48 letters are the ruler line, which must not reach the stored copy. For "<SECTION>"
        // with kind 1 in French, what remains is "filter 1 fr <SECTION>" and a line ending.
        if (lineText)
            *lineText = std::string(48, 'R') + "filter " + std::to_string(filter.kind) + (french ? " fr " : " en ") +
                        std::string(structured) + "\r\n";
        return 0;
    }
};

TEST_F(SectionCheckoutTest, SpawnMakesAFilteredCopyOfAStructuredMaster) {
    FakeConverter converter;
    io.bodyServices.converter = &converter;
    const uint16_t m = add("555555", "<SECTION>", 0, 1);
    ASSERT_EQ(io.checkSectionRecord(m, true), 0);
    uint16_t copy = kNoSection;
    // The stored text shows where two of the arguments go: 1 becomes the filter kind and the final
    // true selects French.
    ASSERT_EQ(io.spawnSection(m, &copy, 1, 4, true), 0);
    const SectionEntry e = io.sectionEntry(copy);
    EXPECT_EQ(e.descriptor.type, 0);
    EXPECT_EQ(e.descriptor.state, kEntryFiltered);
    // Tests two bits at once: 0x04 must be set and 0x01 clear.
    EXPECT_EQ(e.descriptor.optionSet & 0x05, 0x04);
    EXPECT_EQ(e.descriptor.optionValue & 0x04, 0x04);
    // The copy points to its master in the same form in which a revision points to its
    // predecessor.
    EXPECT_EQ(e.parentWord, 0x8000 | (m & 0x0FFF));
    EXPECT_EQ(io.getMasterCode(copy), m & 0x0FFF);
    EXPECT_EQ(io.getSectionWorkData(m), nullptr);
    EXPECT_EQ(storedText(copy), "filter 1 fr <SECTION>\r\n");

    // Checking the copy in leaves the master as it was.
    const auto masterBefore = io.sectionEntry(m);
    std::string path;
    ASSERT_EQ(io.checkOutSection(copy, path, false, 1), 0);
    uint16_t next = kNoSection;
    ASSERT_EQ(io.closeSection(copy, &next, false, false), 0);
    EXPECT_EQ(io.sectionEntry(m), masterBefore);
}

}  // namespace

namespace {

// A merge that records being called and hands back a layout of its own.
class RecordingMerge : public NoSectionHeaderAccess {
public:
    // Leaves the section text alone and marks byte 5 of the layout with 99, a value the last test
    // can recognise in the stored revision. The layout pointer may be null.
    int mergeProjectHeaderIntoSection(KRVPIO&, uint16_t, int, HdrLayoutBytes* layoutOut, bool) override {
        ++calls;
        if (layoutOut)
            (*layoutOut)[5] = 99;
        return 1;
    }
    int calls = 0;
};

// Varies one thing at a time between the section's layout and what the project expects. No project
// file is needed, since the decision depends on the arguments alone.
TEST(SectionHeaderAlignment, WhatTheProjectAsks) {
    KRVPIO io;
    const HdrLayoutBytes standard = io.defaultLayout();
    ProjectHeader project = ProjectHeader::defaults(standard);
    project.headerOptions = 1;
    HdrLayoutBytes krv = standard;  // the KRV family's default: the standard items, kind 1
    krv[1] = 1;
    HdrLayoutBytes gapOnly = krv;
    // Flipping the lowest bit guarantees a different byte whatever the default is. The items begin
    // at byte 8, hence the sums.
    gapOnly[8 + 2] ^= 1;  // the first item's gap
    HdrLayoutBytes moved = krv;
    moved[8 + 4] ^= 1;  // the first item's first column
    HdrLayoutBytes csc = krv;
    csc[1] = 2;

    EXPECT_FALSE(sectionHeaderNeedsAlignment(project, krv, 0, standard));
    EXPECT_TRUE(sectionHeaderNeedsAlignment(project, standard, 0, standard));  // kind 0 is not the family default
    EXPECT_TRUE(sectionHeaderNeedsAlignment(project, moved, 0, standard));
    EXPECT_TRUE(sectionHeaderNeedsAlignment(project, csc, 0, standard));  // another family
    // The same layout needed alignment with flags of 0, so it is 0x84 that makes the difference.
    EXPECT_FALSE(sectionHeaderNeedsAlignment(project, moved, 0x84, standard));  // keeps its own header
    // With the option off even a moved column is left as it is.
    project.headerOptions = 0;
    EXPECT_FALSE(sectionHeaderNeedsAlignment(project, moved, 0, standard));
    project.headerOptions = 1;
    // From here the section is measured against the project's own layout instead of the family
    // default.
    project.customHeader = 1;
    project.layout = krv;
    EXPECT_FALSE(sectionHeaderNeedsAlignment(project, gapOnly, 0, standard));  // gaps follow the project
    EXPECT_TRUE(sectionHeaderNeedsAlignment(project, moved, 0, standard));
}

TEST_F(SectionCheckoutTest, AlignedHeaderLayoutBecomesTheRevisionsLayout) {
    RecordingMerge merge;
    io.headerAccess = &merge;
    const uint16_t c = add("123456", "text\r\n");
    // One changed column is enough to make the project differ from the section and so trigger the
    // merge at check-out.
    HdrLayoutBytes custom = io.defaultLayout();
    custom[8 + 4] ^= 1;
    // Must come before the check-out, because that is when the header is aligned.
    io.setProjectHeaderLayout(slot, custom);
    std::string path;
    ASSERT_EQ(io.checkOutSection(c, path, false, 1), 0);
    EXPECT_EQ(merge.calls, 1);
    // The merged layout waits beside the loan and is written only with the check-in: the new
    // revision gets it, and the old entry keeps the default.
    ASSERT_NE(io.getPendingLayout(c), nullptr);
    uint16_t next = kNoSection;
    ASSERT_EQ(io.closeSection(c, &next, false, false), 0);
    EXPECT_EQ(io.sectionEntry(next).layout[5], 99);
    EXPECT_EQ(io.sectionEntry(c).layout, io.defaultLayout());
}

}  // namespace
