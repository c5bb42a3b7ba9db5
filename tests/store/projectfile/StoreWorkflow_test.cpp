// The project store driven end to end the way the program drives it: a
// project document creates, commits, closes and reopens projects; the project
// window adds sections, lends them to the editor and takes the edits back
// under a transaction label, copies and exports sections; a project opened
// for reading refuses every write; and all of it inside the eight slots.
// Everything goes through the store's public operations and real files.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MessageSink.h"
#include "platform/TempFiles.h"
#include "store/files/FileUtilities.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionFormats.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::store;
using orvalin::platform::LocalDateTime;
using orvalin::testing::TestFolder;

namespace {

using namespace std::string_literals;

// Transaction kinds. In these tests 10 labels a check-in that keeps the section with the editor,
// 11 one that lets it go, and 13 a copy between projects. The same kind must be given when the
// transaction is opened and when it is ended.
constexpr uint16_t kSaveSectEdit = 10;
constexpr uint16_t kClosSectEdit = 11;
constexpr uint16_t kCopyToProj = 13;

// A set clock whose ticks move on at every reading: the 2 s retrying open of
// a work file gives up at once instead of hanging a test that gets it wrong.
class TickingClock : public orvalin::platform::FixedClock {
public:
    using FixedClock::FixedClock;
    // A wait of 2 s is over four readings after the one that started it. The calendar time does
    // not move with the ticks; a test changes it with set.
    int64_t tickMs() const override { return ticks_ += 500; }

private:
    mutable int64_t ticks_ = 0;
};

// Keeps one element for each call, so the size tells how often the store reported a reset and the
// value how many sections it reported.
class RecordingNotices : public StoreNotices {
public:
    void sectionsResetAtLoad(int count) override { resets.push_back(count); }
    std::vector<int> resets;
};

// A long-form format line written out byte by byte: tab stops every five
// columns (capped at the width), the first tab attribute set both ways.
std::string formatLine(bool french, bool justified, int columns, std::string_view font, int size) {
    // The length is passed because the line starts with a NUL. Numbers are stored as a character
    // 32 above their value, so none of them can look like a NUL or a line end. Other tests rely on
    // two offsets: the page width is at byte 21 and the language at byte 45.
    std::string l("\0\x03", 2);
    l += "!!6";
    l += justified ? '!' : ' ';
    // Thirteen stops: 5, 10 and so on to 65. With 60 columns the twelfth is 60 and the thirteenth
    // is held there too. The last stop is then repeated twice to fill bytes 19 and 20.
    for (int k = 0; k < 13; ++k)
        l += char(std::min(5 + 5 * k, columns) + 32);
    l += l.back();
    l += l.back();
    l += char(columns + 32);
    l += "!! ! !";
    l += " #";
    l += '!' + std::string(14, ' ');
    // Byte 45, after 2 + 3 + 1 + 13 + 2 + 1 + 6 + 2 + 15 bytes. A change to anything before it
    // shifts the language flag and breaks the tests that read this offset.
    l += french ? '!' : ' ';
    l += '!' + std::string(14, ' ');
    l += char(size + 32);
    l += font;
    l += '\0';
    l += "\r\n";
    return l;
}

// The text after a leading format line (the whole text when it has none).
std::string bodyOf(const std::string& text) {
    // A code line begins with a NUL too, so the second byte decides: only the value 3 marks a
    // format line. The size check comes first and lets the text of a single NUL pass through
    // whole.
    if (text.size() < 2 || text[0] != '\0' || text[1] != 3)
        return text;
    // Without a line feed, find gives npos, and npos + 1 is 0, so the whole text is returned.
    return text.substr(text.find('\n') + 1);
}

SectionDescriptor descriptor(std::string_view number, std::string_view title = "Section") {
    SectionDescriptor d;
    // State 3 is what an added section starts with here; the edit tests expect the oldest version
    // of a chain to keep it.
    d.state = 3;
    d.number = makeField(number, 7);
    d.title = makeField(title, 80);
    return d;
}

std::string numberOf(const KRVPIO& io, uint16_t c) { return fieldText(io.sectionEntry(c).descriptor.number); }

std::string stampOf(const LocalDateTime& t) {
    // Date and time are joined without a separator, the form in which the store keeps the stamp of
    // a replaced version.
    return formatStampDate(t) + formatStampTime(t);
}

// The sections of a slot in directory order; stamped versions too unless skipped.
std::vector<uint16_t> sectionsOf(KRVPIO& io, int slot, bool skipStamped = false) {
    // The query accepts any type, state and flags, so skipStamped alone decides what is left out.
    // The same query and flag go into firstSection and nextSection, and kNoSection ends the walk.
    SectionQuery q;
    initSectionQuery(q);
    addSectionQueryCriterion(q, kAnyType, kAnyState, kAnyFlags, false);
    std::vector<uint16_t> out;
    for (uint16_t c = io.firstSection(slot, skipStamped, q); c != kNoSection; c = io.nextSection(c, skipStamped, q))
        out.push_back(c);
    return out;
}

// What the project window gets when it opens a section into memory: the
// fresh format line and the stored text behind it.
struct ReadBack {
    int rc = 0;
    std::string line;
    std::string body;
};

ReadBack readBack(KRVPIO& io, uint16_t c) {
    ReadBack r;
    size_t lead = 0;
    // On success, lead receives the length of the format line that the store puts before the text.
    // That is the point where the text is split into line and body.
    r.rc = io.openSection(c, 2, false, false, 1, false, &lead, false);
    if (r.rc != 0)
        return r;
    // The text is copied before resetSection, which releases the work data that the pointer leads
    // to. The reset also leaves the section free for the next open.
    const std::string text = *io.getSectionWorkData(c);
    EXPECT_EQ(io.resetSection(c), 0);
    r.line = text.substr(0, lead);
    r.body = text.substr(lead);
    return r;
}

// The text as stored, without any format line (readSectionText).
std::string storedText(KRVPIO& io, uint16_t c) {
    // Room for 65,536 bytes, more than the texts of these tests need. The string is built from the
    // reported length n, so NUL bytes inside the text and at its start are kept.
    std::vector<char> buf(1 << 16);
    size_t n = 0;
    EXPECT_EQ(io.readSectionText(c, buf, &n), 0);
    return std::string(buf.data(), n);
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string projectLine(const KRVPIO& io, int slot) {
    // The format line built here has a fixed size of 48 bytes, line end included, which lets a
    // test compare it by position with the line of an opened section.
    std::array<uint8_t, 48> line{};
    EXPECT_EQ(io.buildProjectFormatLine(slot, line), 0);
    return std::string(line.begin(), line.end());
}

class StoreWorkflow : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before a test checks anything out, so that work files are created inside the test's
        // own folder and can be recognised by their path.
        orvalin::platform::setPrivateTempFolderForTests(folder.file("tmp"));
        io.setTransactionRecord(&transactions);
    }
    void TearDown() override { orvalin::platform::setPrivateTempFolderForTests(""); }

    // A new project with its file at path, as the program makes one and fills it.
    int create(const std::string& path) {
        // Starts at 0, which is not a valid slot, so callers can test the result with ASSERT_NE(s,
        // 0).
        int s = 0;
        EXPECT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        return s;
    }

    uint16_t add(int s, std::string_view number, const std::string& text, std::string_view title = "Section") {
        uint16_t c = kNoSection;
        // The path is only text that is stored with the section; no such file is needed, since the
        // body comes from memory. Its length counts in the size that the save-as test works out.
        const std::string part1 = "C:\\Masters\\" + std::string(number) + ".mas";
        EXPECT_EQ(io.addSectionBuffer(s, descriptor(number, title), &part1, &c, text, true, nullptr), 0);
        return c;
    }

    // Opens and loads an existing project: the slot, or 0 on failure.
    int open(const std::string& path, int mode = 3) {
        int s = 0;
        const int rc = io.openProject(path, mode, &s);
        // Read-only is accepted beside 0, because the store may fall back to reading and still
        // give a slot. A slot of 0 is the real sign of failure, and a project that was not opened
        // is not loaded.
        EXPECT_TRUE(rc == 0 || rc == kOpenedReadOnly) << rc;
        if (s == 0)
            return 0;
        EXPECT_EQ(io.loadProject(s), 0);
        return s;
    }

    // A committed project of the given sections (number -> text), closed.
    void writeProject(const std::string& path, const std::vector<std::pair<std::string, std::string>>& sections) {
        // An ASSERT here ends this helper and not the calling test. The project is closed at the
        // end, so the caller starts from what is on disk.
        const int s = create(path);
        for (const auto& [number, text] : sections)
            add(s, number, text);
        ASSERT_EQ(io.commitProject(s), 0);
        ASSERT_EQ(io.closeProject(s), 0);
    }

    // The lent-out work file replaced by what the editor saved.
    void editorWrites(const std::string& workFile, const std::string& text) {
        ASSERT_EQ(writeFile(workFile, text, kOpenCreate | kOpenWrite | kOpenBinary), 0);
    }

    // A check-in labelled as the project window labels it.
    int labelledCheckIn(uint16_t kind, uint16_t codenum, uint16_t* newCodenum, bool keepOpen) {
        // These checks do not stop the helper, so endTransaction runs even when the check-in
        // fails. An open transaction left behind would spoil the next labelled check-in. The
        // result of closeSection is handed back for the caller to judge.
        EXPECT_EQ(io.openTransaction(kind), 1);
        EXPECT_EQ(transactions.kindName(), TransactionRecord::transactionKindName(kind));
        const int rc = io.closeSection(codenum, newCodenum, keepOpen, false);
        EXPECT_EQ(io.endTransaction(kind), 1);
        EXPECT_FALSE(transactions.isOpen());
        return rc;
    }

    // The store is the last member because it holds pointers to settings, transactions and
    // notices. Members are destroyed in reverse order, so it goes first, while those objects, the
    // clock, the sink and the folder still exist.
    TestFolder folder;
    TickingClock clock{LocalDateTime{2026, 2, 3, 9, 0, 0, 2}};
    orvalin::platform::ScopedClock useClock{clock};
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink useSink{sink};
    RecordingNotices notices;
    DefaultStoreSettings settings;
    TransactionRecord transactions;
    KRVPIO io{StoreDependencies{nullptr, &settings, nullptr, &notices}};
};

// ---- create, commit, close, reopen -------------------------------------------

struct TextCase {
    const char* name;
    std::string number;
    std::string text;
    bool french;  // the text's own format line says French
};

const std::vector<TextCase>& textCases() {
    // The s suffix keeps the NUL bytes, since it takes the length from the literal. Where a hex
    // escape is followed by a letter that is also a hex digit, as in "\x87" "ais", the literal is
    // split so that the escape ends there.
    static const std::vector<TextCase> cases = {
        {"format, attribute lines, last line open", "011100",
         "\0PART 1 - GENERAL\r\n@_________________\r\n\x01" "1.1 Scope\r\nA***** \r\n\0no line feed at the end"s,
         false},
        {"OEM bytes and embedded NULs", "033000",
         "\0Hard\xB0space \xB6 mark \xFA break \x82\x8A\xE9\xC9\r\n\0NUL\0inside\0\r\n\x0B\xFF\xFE\r\n"s, false},
        {"own long-form format line", "042000",
         formatLine(true, true, 60, "Arial", 10) + "\0Texte en fran\x87" "ais\r\n\x02" "ind\x82nt\x82"s, true},
        {"bare line feeds", "051000", "\0unix lines\n\x03three\n\n"s, false},
        {"a single byte", "061000", "\0"s, false},
    };
    return cases;
}

TEST_F(StoreWorkflow, SectionsReadBackByteForByteAfterCommitCloseAndReopen) {
    const std::string path = folder.file("spec.spp");
    const int s = create(path);
    ASSERT_NE(s, 0);
    std::vector<uint16_t> added;
    for (const TextCase& tc : textCases())
        added.push_back(add(s, tc.number, tc.text));
    // One section added from a file, as the add-files dialog does.
    const std::string source = folder.write("src/071000.mas", "\0From a file\r\n\0second line"s);
    uint16_t fromFile = kNoSection;
    ASSERT_EQ(io.addSection(s, descriptor("071000"), &source, &fromFile, false, nullptr, nullptr), 0);
    // Here 2 means that there are changes to commit and 0 that there are none. The commit, not the
    // close, brings it back to 0.
    EXPECT_EQ(io.getModifiedState(s), 2);
    ASSERT_EQ(io.commitProject(s), 0);
    EXPECT_EQ(io.getModifiedState(s), 0);
    ASSERT_EQ(io.closeProject(s), 0);
    EXPECT_FALSE(io.isValidSlot(s));
    // The file as committed, kept to show at the end that opening, reading and closing leave it
    // byte for byte the same.
    const std::string written = TestFolder::read(path);

    const int r = open(path);
    ASSERT_NE(r, 0);
    const std::vector<uint16_t> walk = sectionsOf(io, r);
    ASSERT_EQ(walk.size(), textCases().size() + 1);
    const std::string projectFormat = projectLine(io, r);
    for (size_t i = 0; i < textCases().size(); ++i) {
        const TextCase& tc = textCases()[i];
        SCOPED_TRACE(tc.name);
        const uint16_t c = walk[i];
        // The upper bits of a codenum depend on the slot, so only the lower 12 are compared. They
        // must survive the reopening, as must the order in which the sections were added.
        EXPECT_EQ(c & 0x0FFF, added[i] & 0x0FFF);
        EXPECT_EQ(numberOf(io, c), tc.number);
        EXPECT_EQ(storedText(io, c), bodyOf(tc.text));
        const ReadBack rb = readBack(io, c);
        ASSERT_EQ(rb.rc, 0);
        EXPECT_EQ(rb.body, bodyOf(tc.text));
        // A fresh line of the effective format: the project's values, with
        // the section's own language.
        ASSERT_GE(rb.line.size(), 48u);
        EXPECT_EQ(rb.line.substr(rb.line.size() - 2), "\r\n");
        // Bytes 0 to 44 include the page width. The section added with its own line of 60 columns
        // in Arial therefore comes back with the project's values here, and only its language at
        // byte 45 is its own.
        EXPECT_EQ(rb.line.substr(0, 45), projectFormat.substr(0, 45));
        EXPECT_EQ(rb.line[45], tc.french ? '!' : ' ');
        FormatLineBytes parsed = defaultFormatLine();
        // The line is parsed with the body behind it, to show that the parser stops at the end of
        // the line: it must report exactly the length of the line.
        EXPECT_EQ(parseFormatLine(parsed, rb.line + rb.body), rb.line.size());
    }
    EXPECT_EQ(storedText(io, walk.back()), "\0From a file\r\n\0second line"s);
    std::string part1;
    // For a section added from a file, the stored path is the path of that file.
    EXPECT_EQ(io.readLinkedProjectPath(walk.back(), part1), 0);
    EXPECT_EQ(part1, source);

    // Looking at a project changes nothing: closing it writes nothing.
    EXPECT_EQ(io.getModifiedState(r), 0);
    ASSERT_EQ(io.closeProject(r), 0);
    EXPECT_EQ(TestFolder::read(path), written);
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_TRUE(notices.resets.empty());
}

// ---- the road of one edit -----------------------------------------------------

struct EditRoadCase {
    const char* name;
    bool autoSave;  // the project window commits every check-in; else Save commits the project
};

class StoreWorkflowEditRoad : public StoreWorkflow, public ::testing::WithParamInterface<EditRoadCase> {};

TEST_P(StoreWorkflowEditRoad, SaveSaveAndExitMakeAChainThatSurvivesReopening) {
    const EditRoadCase param = GetParam();
    const std::string path = folder.file("road.spp");
    // The split after "\0" is needed: an octal escape takes up to three digits, so "\0123456"
    // would begin with \012, a line feed, and lose the digits 1 and 2 of the number.
    const std::string original = "\0" "123456 CONCRETE\r\n\0\r\n\x01" "1.1 Original\r\n"s;
    writeProject(path, {{"123456", original}, {"234567", "\0Other section\r\n"s}});
    const std::string committedBefore = TestFolder::read(path);

    // Must be set before the project is opened, because the slot takes the setting over when it
    // opens, as the check below shows.
    settings.autoSave = param.autoSave ? 1 : 0;
    const int s = open(path);
    ASSERT_NE(s, 0);
    ASSERT_EQ(io.slot(s).autoSave, param.autoSave ? 1 : 0);
    const std::vector<uint16_t> start = sectionsOf(io, s);
    ASSERT_EQ(start.size(), 2u);
    const uint16_t first = start[0], other = start[1];

    // The editor gets a work file of its own: the fresh format line and the text.
    std::string work;
    ASSERT_EQ(io.checkOutSection(first, work, false, 1), 0);
    EXPECT_EQ(work.rfind(orvalin::platform::privateTempFolder(), 0), 0u) << work;
    EXPECT_NE(work.find("123456"), std::string::npos) << work;
    const std::string lent = TestFolder::read(work);
    ASSERT_EQ(bodyOf(lent), original);
    // What precedes the original text in the lent file is the format line. It is kept because the
    // editor's first save writes it back unchanged.
    const std::string line = lent.substr(0, lent.size() - original.size());
    std::string again;
    // A section that is lent out can be neither lent again nor given a stamp; both calls answer
    // kCheckedOut and the first loan stays as it is.
    EXPECT_EQ(io.checkOutSection(first, again, false, 1), kCheckedOut);
    EXPECT_EQ(io.stampSectionState(first, kKeepEntryState), kCheckedOut);

    // Save, save with a narrower page, then save and exit.
    const LocalDateTime times[3] = {{2026, 2, 3, 10, 15, 1, 2}, {2026, 2, 3, 11, 30, 2, 2}, {2026, 2, 4, 8, 5, 9, 3}};
    const std::string narrow = formatLine(false, false, 60, "Courier New", 11);
    const std::string texts[3] = {"\0" "123456 CONCRETE\r\n\0\r\n\x01" "1.1 First edit\r\n"s,
                                  "\0" "123456 CONCRETE\r\n\0\r\n\x01" "1.1 Second edit\r\n"s,
                                  "\0" "123456 CONCRETE\r\n\0\r\n\x01" "1.1 Final, no line end"s};
    // The first save keeps the page of 72 columns, the other two report 60. The widths are
    // compared at the end for the versions at positions 1 and 3.
    const std::string lines[3] = {line, narrow, narrow};
    std::vector<uint16_t> chain{first};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const bool exit = i == 2;
        clock.set(times[i]);
        editorWrites(work, lines[i] + texts[i]);
        uint16_t next = kNoSection;
        ASSERT_EQ(labelledCheckIn(exit ? kClosSectEdit : kSaveSectEdit, chain.back(), &next, !exit), 0);
        // A valid codenum has none of the bits of kNoSection set. The new one must also differ
        // from all earlier versions and from the other section, because a check-in adds an entry
        // and does not reuse one.
        ASSERT_FALSE(next & kNoSection);
        EXPECT_EQ(std::count(chain.begin(), chain.end(), next), 0);
        EXPECT_NE(next, other);
        const SectionEntry e = io.sectionEntry(next);
        // The state tells whether the editor still has the section: saved while it goes on, edited
        // after the last check-in. A saved entry found at load is treated differently, as the test
        // about the reset shows.
        EXPECT_EQ(e.descriptor.state, exit ? kEntryEdited : kEntrySaved);
        EXPECT_EQ(fieldText(e.descriptor.date), fieldText(formatStampDate(times[i])));
        EXPECT_EQ(fieldText(e.descriptor.time),
                  fieldText(formatStampTime(times[i])));
        EXPECT_FALSE(e.isStamped());
        // The version it replaces is frozen at this moment.
        EXPECT_EQ(*io.getSectionStamp(chain.back()), stampOf(times[i]));
        EXPECT_EQ(io.getSectionWorkData(chain.back()), nullptr);
        if (exit) {
            EXPECT_EQ(io.getSectionWorkData(next), nullptr);
            EXPECT_FALSE(exists(work)) << "the work file is removed when the editor lets go";
        } else {
            // For a section lent out as a file, the work data is the path of that file and not its
            // text. It moves from the replaced version to the new one.
            ASSERT_NE(io.getSectionWorkData(next), nullptr);
            EXPECT_EQ(*io.getSectionWorkData(next), work) << "the editor goes on with the same file";
        }
        if (param.autoSave) {
            // Both entries are named because both changed: the new version was added and the one
            // before it received its stamp. Once they are written, the project has nothing left to
            // commit.
            EXPECT_EQ(io.commitSection(next, chain.back()), 0);
            EXPECT_EQ(io.getModifiedState(s), 0);
        }
        chain.push_back(next);
    }
    // Brings parents and newest versions up to date in memory before they are checked on the slot
    // that is still open. After the reopening the same checks run without this call.
    io.rebuildSectionLinks(s);

    // Runs on the chain in memory and again on the one read from disk, so it takes the codenums as
    // an argument and compares across slots by the lower 12 bits.
    auto checkChain = [&](const std::vector<uint16_t>& c) {
        ASSERT_EQ(c.size(), 4u);
        // The two versions that were saved and then replaced are superseded. The original keeps
        // state 3 although it is stamped as well, which is why its stamp is checked apart from its
        // state.
        const int32_t states[4] = {3, kEntrySuperseded, kEntrySuperseded, kEntryEdited};
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const SectionEntry e = io.sectionEntry(c[i]);
            EXPECT_EQ(e.descriptor.state, states[i]);
            EXPECT_EQ(numberOf(io, c[i]), "123456");
            EXPECT_EQ(e.isStamped(), i < 3);
            if (i < 3) {
                EXPECT_EQ(e.stamp, stampOf(times[i]));
            }
            if (i > 0) {
                uint16_t parent = kNoSection;
                EXPECT_EQ(io.getParentSection(c[i], false, &parent, false), 1);
                EXPECT_EQ(parent & 0x0FFF, c[i - 1] & 0x0FFF);
            }
            EXPECT_EQ(io.getBasecode(c[i]), c[3] & 0x0FFF) << "every version knows the newest";
        }
        EXPECT_EQ(bodyOf(storedText(io, c[1])), texts[0]);
        EXPECT_EQ(storedText(io, c[2]), texts[1]);
        EXPECT_EQ(storedText(io, c[3]), texts[2]);
        // The narrower page the editor reported stays the section's own.
        EXPECT_EQ(readBack(io, c[1]).line[21], char(72 + 32));
        // The width is stored 32 higher at byte 21: 72 reads as 104 and 60 as 92.
        EXPECT_EQ(readBack(io, c[3]).line[21], char(60 + 32));
        // Without the stamped versions two sections remain, in directory order: the other one,
        // then the newest version, which was added last. The slot bits are taken from the chain
        // because the project may have been reopened in a different slot.
        EXPECT_EQ(sectionsOf(io, decodeCodenum(c[0]).slot, true),
                  (std::vector<uint16_t>{static_cast<uint16_t>((c[0] & 0x7000) | (other & 0x0FFF)), c[3]}));
    };
    checkChain(chain);

    if (param.autoSave) {
        // Every check-in reached the file: giving the project up keeps them.
        ASSERT_EQ(io.discardProject(s), 0);
    } else {
        EXPECT_EQ(io.getModifiedState(s), 2);
        ASSERT_EQ(io.commitProject(s), 0);
        ASSERT_EQ(io.closeProject(s), 0);
    }
    EXPECT_NE(TestFolder::read(path), committedBefore);
    const int r = open(path);
    ASSERT_NE(r, 0);
    // The file holds the original, the other section and three revisions. Index 1 is the other
    // section and is left out of the chain.
    const std::vector<uint16_t> reopened = sectionsOf(io, r);
    ASSERT_EQ(reopened.size(), 5u);
    checkChain({reopened[0], reopened[2], reopened[3], reopened[4]});
    EXPECT_TRUE(notices.resets.empty());
    EXPECT_TRUE(sink.boxes.empty());
    ASSERT_EQ(io.closeProject(r), 0);
}

// The case name becomes the end of the test name, where gtest allows only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Commit, StoreWorkflowEditRoad,
                         ::testing::Values(EditRoadCase{"ProjectSave", false}, EditRoadCase{"AutoSave", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry commit after a check-in used to write only the link of the group
// just before the new entry's group. With two or more groups appended since
// the last commit the first new group stayed out of the chain on disk, and
// the edit was lost at the next kill or discard while the old version came
// back stamped as superseded: 127 sections added put the new entry in the
// third group, 126 in the second. Every group the entry needs now reaches
// the file with its link and its count.
TEST_F(StoreWorkflow, AnAutoSavedCheckInSurvivesAKillOrADiscardHoweverManyGroupsItNeeds) {
    for (const int added : {126, 127, 200}) {
        SCOPED_TRACE(added);
        const std::string path = folder.file("groups" + std::to_string(added) + ".spp");
        writeProject(path, {{"123456", "\0" "Original\r\n"s}});
        const int s = open(path);
        ASSERT_NE(s, 0);
        const uint16_t first = sectionsOf(io, s)[0];
        // These sections are not committed one by one. They push the new version into a later
        // group, and they must reach the file when that one entry is committed.
        for (int i = 0; i < added; ++i)
            add(s, std::to_string(200000 + i), "\0filler\r\n"s);

        std::string work;
        ASSERT_EQ(io.checkOutSection(first, work, false, 1), 0);
        editorWrites(work, "\0" "Edited\r\n"s);
        uint16_t next = kNoSection;
        ASSERT_EQ(labelledCheckIn(kClosSectEdit, first, &next, false), 0);
        ASSERT_EQ(io.commitSection(next, first), 0);
        // The entries are the original, the added ones and the new version, with 64 to a group and
        // the count rounded up: 128 entries need 2 groups, 129 need 3 and 202 need 4.
        const unsigned groups = (added + 2 + 63) / 64;
        ASSERT_EQ(decodeCodenum(next).group, groups);

        // What a program opening the file now, or after a kill, finds; then
        // the same after the project is given up.
        for (const bool discarded : {false, true}) {
            SCOPED_TRACE(discarded ? "after a discard" : "as after a kill");
            if (discarded) {
                ASSERT_EQ(io.discardProject(s), 0);
            }
            // A store of its own that opens the file for reading, so it knows only what is on
            // disk. In the first pass the other store still has the project open with its changes
            // in memory.
            KRVPIO other;
            int r = 0;
            ASSERT_EQ(other.openProject(path, 1, &r), 0);
            ASSERT_EQ(other.loadProject(r), 0);
            EXPECT_EQ(other.slot(r).directory->groupCount, groups);
            const std::vector<uint16_t> current = sectionsOf(other, r, true);
            // One current version for each filler and one for the edited section. The original is
            // stamped and not counted. The edited version comes last because it was added last.
            ASSERT_EQ(current.size(), size_t(added) + 1);
            EXPECT_EQ(numberOf(other, current.back()), "123456");
            EXPECT_EQ(storedText(other, current.back()), "\0" "Edited\r\n"s);
            EXPECT_EQ(other.sectionEntry(current.back()).descriptor.state, kEntryEdited);
            ASSERT_EQ(other.closeProject(r), 0);
        }
    }
}

TEST_F(StoreWorkflow, ASectionStillSavedInTheEditorComesBackEditedAfterReopening) {
    const std::string path = folder.file("crash.spp");
    writeProject(path, {{"123456", "\0text\r\n"s}});
    settings.autoSave = 1;
    const int s = open(path);
    ASSERT_NE(s, 0);
    const uint16_t c = sectionsOf(io, s)[0];
    std::string work;
    ASSERT_EQ(io.checkOutSection(c, work, false, 1), 0);
    // The stored text is 7 bytes long: a NUL, four letters and the line end. Cutting them off
    // leaves the format line that the next save needs.
    const std::string line = TestFolder::read(work).substr(0, TestFolder::read(work).size() - 7);
    editorWrites(work, line + "\0saved once\r\n"s);
    uint16_t saved = kNoSection;
    // keepOpen is true, so the entry reaches the file as saved. That is what the next load takes
    // for a section whose editor did not finish.
    ASSERT_EQ(labelledCheckIn(kSaveSectEdit, c, &saved, true), 0);
    ASSERT_EQ(io.commitSection(saved, c), 0);
    // The program goes away with the editor still open: the project is given up.
    ASSERT_EQ(io.discardProject(s), 0);
    EXPECT_FALSE(exists(work)) << "freeing the slot removes the work files it lent out";

    const int r = open(path);
    ASSERT_NE(r, 0);
    // One call with the count 1. The reset is made in memory at load, which is why the project
    // counts as changed before anyone has edited it.
    EXPECT_EQ(notices.resets, std::vector<int>{1});
    const std::vector<uint16_t> now = sectionsOf(io, r, true);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(io.sectionEntry(now[0]).descriptor.state, kEntryEdited);
    EXPECT_EQ(storedText(io, now[0]), "\0saved once\r\n"s);
    EXPECT_EQ(io.getModifiedState(r), 2) << "the reset is a change to commit";
    ASSERT_EQ(io.closeProject(r), 0);
}

// ---- in memory ---------------------------------------------------------------

TEST_F(StoreWorkflow, InMemoryCheckOutAndCheckInKeepTheSectionsFormat) {
    const std::string path = folder.file("memory.spp");
    const std::string french = formatLine(true, false, 72, "Courier New", 11) + "\0Texte\r\n"s;
    writeProject(path, {{"042000", french}, {"051000", "\0English\r\n"s}});
    const int s = open(path);
    ASSERT_NE(s, 0);
    const std::vector<uint16_t> codes = sectionsOf(io, s);
    const uint16_t fr = codes[0], en = codes[1];

    // Opened into memory with its fresh format line, as a report or Word would.
    size_t lead = 0;
    ASSERT_EQ(io.openSection(fr, 2, false, false, 1, false, &lead, true), 0);
    // A second open is refused while the first holds the section, just as with a section lent out
    // as a file.
    EXPECT_EQ(io.openSection(fr, 2, false, false, 1, false, nullptr, true), kCheckedOut);
    const std::string text = *io.getSectionWorkData(fr);
    EXPECT_EQ(io.getSectionWorkDataLength(fr), text.size());
    EXPECT_EQ(text.substr(lead), "\0Texte\r\n"s);
    ASSERT_NE(io.getWorkFormat(fr), nullptr);
    EXPECT_TRUE(io.getWorkFormat(fr)->flags & kFormatFrench);

    clock.set({2026, 5, 6, 7, 8, 9, 3});
    // The format line of the opened text is put back in front of the new body. The language is
    // read from it again at check-in, so the new revision stays French.
    const std::string edited = text.substr(0, lead) + "\0Texte revu\r\n\0et compl\x82t\x82"s;
    uint16_t next = kNoSection;
    // Takes the text as an argument, where closeSection reads the lent work file. In both cases a
    // new version is added and the old one is stamped with the time of the clock.
    ASSERT_EQ(io.zcloseSection(fr, edited, &next, false), 0);
    EXPECT_EQ(io.getSectionWorkData(fr), nullptr);
    EXPECT_EQ(io.getSectionWorkData(next), nullptr);
    EXPECT_EQ(io.sectionEntry(next).descriptor.state, kEntryEdited);
    EXPECT_EQ(*io.getSectionStamp(fr), stampOf(clock.now()));
    EXPECT_EQ(storedText(io, next), "\0Texte revu\r\n\0et compl\x82t\x82"s);
    EXPECT_EQ(io.isSectionInLanguage(next, kLanguageFrench), 1) << "the new revision is still French";
    EXPECT_EQ(readBack(io, next).line[45], '!');

    // Opened and let go without an edit: nothing new, nothing lent out.
    const int before = io.countSections(s);
    // With true as the sixth argument the text comes without a format line, so it equals the
    // stored bytes exactly.
    ASSERT_EQ(io.openSection(en, 2, false, false, 1, true, nullptr, false), 0);
    EXPECT_EQ(*io.getSectionWorkData(en), "\0English\r\n"s);
    EXPECT_EQ(io.resetSection(en), 0);
    // The first reset released the text, so the second has nothing to do and says so. A check-in
    // without work data gives the same answer and adds no version.
    EXPECT_EQ(io.resetSection(en), kNoWorkData);
    EXPECT_EQ(io.closeSection(en, &next, false, false), kNoWorkData);
    EXPECT_EQ(io.countSections(s), before);
    EXPECT_FALSE(io.sectionEntry(en).isStamped());

    ASSERT_EQ(io.commitProject(s), 0);
    ASSERT_EQ(io.closeProject(s), 0);
    const int r = open(path);
    ASSERT_NE(r, 0);
    const std::vector<uint16_t> current = sectionsOf(io, r, true);
    ASSERT_EQ(current.size(), 2u);
    // The original French entry is stamped and skipped. The new revision follows the English
    // section because it was added after it.
    EXPECT_EQ(storedText(io, current[1]), "\0Texte revu\r\n\0et compl\x82t\x82"s);
    EXPECT_EQ(io.isSectionInLanguage(current[1], kLanguageFrench), 1);
    ASSERT_EQ(io.closeProject(r), 0);
}

// ---- copies, save-as and discard ---------------------------------------------

TEST_F(StoreWorkflow, CopiedSectionsKeepTheirChainInTheOtherProject) {
    const std::string from = folder.file("from.spp"), to = folder.file("to.spp");
    writeProject(from, {{"011100", "\0one\r\n"s}, {"022200", "\0two\r\n"s}, {"033300", "\0three\r\n"s}});
    writeProject(to, {{"099900", "\0already there\r\n"s}});
    const int a = open(from), b = open(to);
    ASSERT_TRUE(a && b);
    std::vector<uint16_t> src = sectionsOf(io, a);
    // An edited version of the first section.
    ASSERT_EQ(io.openSection(src[0], 2, false, false, 1, false, nullptr, true), 0);
    uint16_t edited = kNoSection;
    // This text has no format line, which a check-in accepts: the later reads find the body
    // unchanged.
    ASSERT_EQ(io.zcloseSection(src[0], "\0one, edited\r\n"s, &edited, false), 0);
    ASSERT_EQ(io.commitProject(a), 0);
    const std::string sourceFile = TestFolder::read(from);
    const std::string firstStamp = io.sectionEntry(src[0]).stamp;

    // Both versions of the first section and the third are selected.
    io.clearSectionSelection(a);
    // Three of the four entries are selected. The second section is left out on purpose, so the
    // copies cannot keep the positions they had in the source.
    EXPECT_EQ(io.selectSection(src[0], 0, false), 1);
    EXPECT_EQ(io.selectSection(edited, 0, false), 1);
    EXPECT_EQ(io.selectSection(src[2], 0, false), 1);
    ASSERT_EQ(io.openTransaction(kCopyToProj), 1);
    int copied = 0;
    ASSERT_EQ(io.copySelectedSectionsToProject(b, a, &copied, 1 | 2), 0);
    EXPECT_EQ(io.endTransaction(kCopyToProj), 1);
    EXPECT_EQ(copied, 3);
    EXPECT_EQ(io.getModifiedState(a), 0) << "the source only lends its sections";

    // Checked first in memory and again after the target has been reopened. The copies follow the
    // section already there in the order of the source's directory, so the edited version, added
    // last, is last here too.
    auto check = [&](int slot) {
        const std::vector<uint16_t> got = sectionsOf(io, slot);
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(numberOf(io, got[0]), "099900");
        EXPECT_EQ(numberOf(io, got[1]), "011100");
        EXPECT_EQ(numberOf(io, got[2]), "033300");
        EXPECT_EQ(numberOf(io, got[3]), "011100");
        EXPECT_EQ(storedText(io, got[1]), "\0one\r\n"s);
        EXPECT_EQ(storedText(io, got[2]), "\0three\r\n"s);
        EXPECT_EQ(storedText(io, got[3]), "\0one, edited\r\n"s);
        EXPECT_TRUE(io.sectionEntry(got[1]).isStamped());
        EXPECT_EQ(io.sectionEntry(got[1]).stamp, firstStamp);
        uint16_t parent = kNoSection;
        // The parent is the copy inside the target, not the entry of the source. The third section
        // was not edited and has no parent, so the same call returns 0 for it below.
        EXPECT_EQ(io.getParentSection(got[3], false, &parent, false), 1);
        EXPECT_EQ(parent & 0x0FFF, got[1] & 0x0FFF);
        EXPECT_EQ(io.getParentSection(got[2], false, &parent, false), 0);
        // One run of copying raises the counter of the project to 1, and all three copies carry
        // that number.
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(io.sectionEntry(got[size_t(i)]).copySerial, 1);
        EXPECT_EQ(io.slot(slot).header->copyCounter, 1);
    };
    check(b);
    ASSERT_EQ(io.commitProject(b), 0);
    ASSERT_EQ(io.closeProject(b), 0);
    ASSERT_EQ(io.closeProject(a), 0);
    EXPECT_EQ(TestFolder::read(from), sourceFile);
    const int r = open(to);
    ASSERT_NE(r, 0);
    check(r);
    ASSERT_EQ(io.closeProject(r), 0);
}

TEST_F(StoreWorkflow, SaveAsWritesACompactCopyThatReopensWithTheSameSections) {
    const std::string path = folder.file("big.spp"), copyPath = folder.file("copy.spp");
    writeProject(path, {{"011100", "\0one\r\n"s}, {"022200", "\0two, unchanged\r\n"s}});
    const int s = open(path);
    ASSERT_NE(s, 0);
    const uint16_t first = sectionsOf(io, s)[0];
    // Two saves and a save-and-exit: the middle revisions are superseded and
    // have no place in the copy.
    std::string work;
    ASSERT_EQ(io.checkOutSection(first, work, false, 1), 0);
    // The stored text "one" with its NUL and line end is 6 bytes long. What is left in front of it
    // is the format line.
    const std::string line = TestFolder::read(work).substr(0, TestFolder::read(work).size() - 6);
    uint16_t c = first;
    for (int i = 0; i < 3; ++i) {
        editorWrites(work, line + "\0revision "s + std::to_string(i) + "\r\n");
        uint16_t next = kNoSection;
        // The first two rounds keep the file with the editor, the third lets it go. Each round
        // passes on the newest codenum, because the version before it has been replaced.
        ASSERT_EQ(io.closeSection(c, &next, i < 2, false), 0);
        c = next;
    }
    ASSERT_EQ(io.commitProject(s), 0);
    const std::string before = TestFolder::read(path);

    int t = 0;
    // Needs a second slot for the copy while the source is still open. On success t is the slot of
    // the copy, and the slot of the source is free.
    ASSERT_EQ(io.saveProjectAs(s, copyPath, &t, 3, nullptr), 0);
    EXPECT_FALSE(io.isValidSlot(s)) << "the source is given up";
    EXPECT_NE(t, 0);
    ASSERT_EQ(io.closeProject(t), 0);
    EXPECT_EQ(TestFolder::read(path), before) << "save-as never writes into the source";

    const int r = open(copyPath);
    ASSERT_NE(r, 0);
    const std::vector<uint16_t> got = sectionsOf(io, r);
    // The source holds five entries: the original, the unchanged section and three revisions.
    // Revisions 0 and 1 are superseded and left out, which leaves three.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(storedText(io, got[0]), "\0one\r\n"s);
    EXPECT_TRUE(io.sectionEntry(got[0]).isStamped());
    EXPECT_EQ(storedText(io, got[1]), "\0two, unchanged\r\n"s);
    EXPECT_EQ(storedText(io, got[2]), "\0revision 2\r\n"s);
    EXPECT_EQ(io.sectionEntry(got[2]).descriptor.state, kEntryEdited);
    uint16_t parent = kNoSection;
    ASSERT_EQ(io.getParentSection(got[2], false, &parent, false), 1);
    EXPECT_EQ(parent & 0x0FFF, got[0] & 0x0FFF) << "the nearest kept version stands in for the left-out ones";
    EXPECT_EQ(io.getBasecode(got[0]), got[2] & 0x0FFF);
    EXPECT_EQ(io.slot(r).header->titleText(), "copy") << "a project never named takes its file's name";
    ASSERT_EQ(io.closeProject(r), 0);

    // Compact: the header, one event record, one group and the three bodies.
    const std::string part1 = "C:\\Masters\\011100.mas";
    // The body lengths count the NUL and the line end: 6 for "one", 17 for "two, unchanged" and 13
    // for "revision 2". The three records share one path length because the section numbers all
    // have six digits.
    const uint64_t expected = kHeaderSize + kEventRecordSize + kGroupSize + sectionRecordSpace(part1.size(), 6) +
                              sectionRecordSpace(part1.size(), 17) + sectionRecordSpace(part1.size(), 13);
    EXPECT_EQ(std::filesystem::file_size(copyPath), expected);
    EXPECT_LT(std::filesystem::file_size(copyPath), std::filesystem::file_size(path));
}

TEST_F(StoreWorkflow, DiscardAfterUncommittedEditsBringsTheFileBack) {
    const std::string path = folder.file("discard.spp");
    writeProject(path, {{"011100", "\0one\r\n"s}, {"022200", "\0two\r\n"s}});
    const std::string committed = TestFolder::read(path);
    const int s = open(path);
    ASSERT_NE(s, 0);
    const std::vector<uint16_t> codes = sectionsOf(io, s);
    std::string work1, work2;
    ASSERT_EQ(io.checkOutSection(codes[0], work1, false, 1), 0);
    editorWrites(work1, "\0one, edited\r\n"s);
    uint16_t next = kNoSection;
    // The section is checked in but not committed. Its body is already in the project file, which
    // is why the file is larger below although nothing was saved.
    ASSERT_EQ(io.closeSection(codes[0], &next, false, false), 0);
    add(s, "033300", "\0three\r\n"s);
    io.setSectionFlag(codes[1], kFormatJustified, true);
    // Left lent out on purpose, so that the discard meets a finished edit, an added section, a
    // changed flag and an open loan at the same time.
    ASSERT_EQ(io.checkOutSection(codes[1], work2, false, 1), 0);
    EXPECT_GT(std::filesystem::file_size(path), committed.size());

    ASSERT_EQ(io.discardProject(s), 0);
    EXPECT_FALSE(io.isValidSlot(s));
    EXPECT_EQ(TestFolder::read(path), committed);
    EXPECT_FALSE(exists(work2)) << "a section still lent out loses its work file";
    EXPECT_FALSE(exists(journalPathFor(path)));

    const int r = open(path);
    ASSERT_NE(r, 0);
    const std::vector<uint16_t> again = sectionsOf(io, r);
    ASSERT_EQ(again.size(), 2u);
    // The stamp that the check-in put on the original must be gone as well; otherwise the old text
    // would look like a replaced version with no successor.
    EXPECT_FALSE(io.sectionEntry(again[0]).isStamped());
    EXPECT_EQ(storedText(io, again[0]), "\0one\r\n"s);
    EXPECT_EQ(io.testSectionFlag(again[1], kFormatJustified), 0);
    ASSERT_EQ(io.closeProject(r), 0);
}

// ---- export ------------------------------------------------------------------

TEST_F(StoreWorkflow, SelectedSectionsAreExportedAsLineFormatFiles) {
    const std::string path = folder.file("export.spp");
    const std::string french = formatLine(true, false, 72, "Courier New", 11) + "\0Texte\r\n"s;
    writeProject(path, {{"123456", "\0first\r\n"s},
                        {"123456", "\0same number\r\n"s},
                        {"234567", french},
                        {"345678", "\0not selected\r\n"s}});
    const int s = open(path);
    ASSERT_NE(s, 0);
    const std::vector<uint16_t> codes = sectionsOf(io, s);
    // The first two share a number, so their file names would clash. The fourth stays unselected
    // and must not appear in the folder.
    for (int i = 0; i < 3; ++i)
        io.selectSection(codes[size_t(i)], 0, false);
    const std::string out = folder.file("out");
    std::filesystem::create_directories(out);

    WordExportOptions options;
    initWordExportOptions(options);
    int exported = 0, copied = 0;
    ASSERT_EQ(io.exportSelectedSections(s, out, &exported, &copied, options, 0, false), 0);
    EXPECT_EQ(exported, 3);
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(options.layout, nullptr) << "the caller's options come back as they were";

    // The second section with the same number gets _1 before the extension. The French one begins
    // with FD where the others have ES.
    const std::map<std::string, uint16_t> expected = {
        {"ES123456.mas", codes[0]}, {"ES123456_1.mas", codes[1]}, {"FD234567.mas", codes[2]}};
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(out))
        names.push_back(f.path().filename().string());
    // A directory_iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, (std::vector<std::string>{"ES123456.mas", "ES123456_1.mas", "FD234567.mas"}));
    for (const auto& [name, code] : expected) {
        SCOPED_TRACE(name);
        // An exported file holds the same bytes as the section opened in memory, with the fresh
        // format line first.
        const ReadBack rb = readBack(io, code);
        EXPECT_EQ(TestFolder::read(out + "/" + name), rb.line + rb.body);
    }

    // Again: the first file met stops the run, unless it may be replaced.
    ASSERT_EQ(writeFile(out + "/ES123456.mas", "old"s, kOpenCreate | kOpenWrite), 0);
    // The last argument tells whether files may be replaced. With false the run ends at the first
    // clash, sets the count back to 0 and leaves the old file as it is.
    EXPECT_EQ(io.exportSelectedSections(s, out, &exported, &copied, options, 0, false), kExportTargetExists);
    EXPECT_EQ(exported, 0);
    EXPECT_EQ(TestFolder::read(out + "/ES123456.mas"), "old");
    ASSERT_EQ(io.exportSelectedSections(s, out, &exported, &copied, options, 0, true), 0);
    EXPECT_EQ(exported, 3);
    const ReadBack rb = readBack(io, codes[0]);
    EXPECT_EQ(TestFolder::read(out + "/ES123456.mas"), rb.line + rb.body);
    // Exporting does not count as a change to the project, so the close has nothing to write.
    EXPECT_EQ(io.getModifiedState(s), 0);
    ASSERT_EQ(io.closeProject(s), 0);
}

// ---- read-only -----------------------------------------------------------------

TEST_F(StoreWorkflow, AProjectOpenedForReadingRefusesEveryWriteAndLeavesTheFileAlone) {
    const std::string path = folder.file("readonly.spp"), other = folder.file("writable.spp");
    writeProject(path, {{"011100", "\0one\r\n"s}, {"022200", "\0two\r\n"s}});
    writeProject(other, {{"099900", "\0elsewhere\r\n"s}});
    const std::string before = TestFolder::read(path);
    const int s = open(path, 1);
    const int w = open(other);
    ASSERT_TRUE(s && w);
    EXPECT_EQ(io.slot(s).openMode, 1);
    const std::vector<uint16_t> codes = sectionsOf(io, s);
    const uint16_t foreign = sectionsOf(io, w)[0];

    struct Refused {
        const char* what;
        std::function<int()> run;
    };
    const std::string source = folder.write("new.mas", "\0new\r\n"s);
    std::string work;
    // The calls are stored as functions and run one after the other in the loop below, against the
    // same two open projects. What one leaves behind, such as a section still lent out, is there
    // for the next.
    const std::vector<Refused> writes = {
        {"add a section from text",
         [&] { return io.addSectionBuffer(s, descriptor("033300"), nullptr, nullptr, "\0x\r\n"s, true, nullptr); }},
        {"add a section from a file",
         [&] { return io.addSection(s, descriptor("044400"), &source, nullptr, false, nullptr, nullptr); }},
        {"check in a work file",
         [&] {
             // Lending a section out of a project opened for reading is allowed. It is the
             // check-in that is refused, and the work file stays until the section is discarded
             // further down.
             EXPECT_EQ(io.checkOutSection(codes[0], work, false, 1), 0);
             editorWrites(work, "\0changed\r\n"s);
             uint16_t next = kNoSection;
             return io.closeSection(codes[0], &next, false, false);
         }},
        {"check in text from memory",
         [&] {
             EXPECT_EQ(io.openSection(codes[1], 2, false, false, 1, false, nullptr, true), 0);
             uint16_t next = kNoSection;
             return io.zcloseSection(codes[1], "\0changed\r\n"s, &next, false);
         }},
        {"copy sections into it",
         [&] {
             io.clearSectionSelection(w);
             io.selectSection(foreign, 0, false);
             // Starts at -1, so the 0 checked below shows that the refused copy wrote the count
             // itself.
             int copied = -1;
             const int rc = io.copySelectedSectionsToProject(s, w, &copied, 1 | 2);
             EXPECT_EQ(copied, 0);
             return rc;
         }},
    };
    // After each refusal the same three things must hold: the slot is valid, the project still has
    // two sections, and the file is unchanged byte for byte.
    for (const Refused& op : writes) {
        SCOPED_TRACE(op.what);
        EXPECT_EQ(op.run(), kOpenedReadOnly);
        EXPECT_TRUE(io.isValidSlot(s)) << "a refused write keeps the project open";
        EXPECT_EQ(io.countSections(s), 2);
        EXPECT_EQ(TestFolder::read(path), before);
    }
    // Entry saves write nothing either, and say nothing: the open said -11.
    const std::vector<Refused> saves = {
        {"save an entry",
         [&] {
             io.setSectionFlag(codes[0], kFormatJustified, true);
             return io.saveSectionEntry(codes[0]);
         }},
        {"commit an entry", [&] { return io.commitSection(codes[0], kNoSection); }},
        {"commit a list",
         [&] {
             CodenumList list;
             list.append(codes[0]);
             list.append(codes[1]);
             return io.commitSections(list, true);
         }},
    };
    // Unlike the additions and check-ins above, these calls return 0, so a caller cannot tell from
    // the result that nothing was written.
    for (const Refused& op : saves) {
        SCOPED_TRACE(op.what);
        EXPECT_EQ(op.run(), 0);
        EXPECT_EQ(TestFolder::read(path), before);
    }
    // A commit of the whole project, with the changed entry dirty, is refused.
    EXPECT_EQ(io.commit(s), kOpenedReadOnly);
    EXPECT_TRUE(io.isValidSlot(s));
    EXPECT_EQ(TestFolder::read(path), before);
    // The edits that were refused are still lent out, to be discarded.
    EXPECT_EQ(io.discardSection(codes[0]), 0);
    // Text held in memory is released with resetSection, while the section lent out as a file is
    // given up with discardSection, which also removes the file.
    EXPECT_EQ(io.resetSection(codes[1]), 0);
    EXPECT_FALSE(exists(work));

    // Reading goes on as usual: copies out of it and exports.
    io.clearSectionSelection(s);
    io.selectSection(codes[1], 0, false);
    int copied = 0;
    ASSERT_EQ(io.copySelectedSectionsToProject(w, s, &copied, 1 | 2), 0);
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(storedText(io, sectionsOf(io, w).back()), "\0two\r\n"s);
    WordExportOptions options;
    int exported = 0, deleted = 0;
    const std::string out = folder.file("out");
    std::filesystem::create_directories(out);
    ASSERT_EQ(io.exportSelectedSections(s, out, &exported, &deleted, options, 0, false), 0);
    // The selection made for the copy is still in force, so one section is exported.
    EXPECT_EQ(exported, 1);

    // Save is refused quietly; close leaves the file as it was.
    EXPECT_EQ(io.commitProject(s), 0);
    ASSERT_EQ(io.closeProject(s), 0);
    EXPECT_EQ(TestFolder::read(path), before);
    EXPECT_FALSE(exists(journalPathFor(path)));
    ASSERT_EQ(io.closeProject(w), 0);
}

// A project marked read-only and opened for writing lends a section out and
// takes the edit back in memory; nothing reaches its file, but a save under
// another name writes the edit. Its check-in used to be refused (-11) and
// the edit was lost.
TEST_F(StoreWorkflow, AProjectMarkedReadOnlyKeepsItsCheckInsForSaveAs) {
    const std::string path = folder.file("marked.spp"), copyPath = folder.file("edited.spp");
    writeProject(path, {{"011100", "\0one\r\n"s}, {"022200", "\0two\r\n"s}});
    {
        // The user marks the project read-only.
        const int m = open(path);
        ASSERT_NE(m, 0);
        // The mark belongs to the header, so the header has to be flagged as changed or the commit
        // would not write it. The third flag is there for this one commit, which saves a project
        // that is already marked.
        io.slot(m).header->readOnly = 1;
        io.slot(m).headerDirty = 1;
        io.slot(m).saveEvenIfReadOnly = 1;
        ASSERT_EQ(io.commitProject(m), 0);
        ASSERT_EQ(io.closeProject(m), 0);
    }
    const std::string before = TestFolder::read(path);
    const int s = open(path, 3);
    ASSERT_NE(s, 0);
    // Set on the slot directly, so this project alone behaves as an auto-saving one.
    io.slot(s).autoSave = 1;
    const uint16_t first = sectionsOf(io, s)[0];
    std::string work;
    ASSERT_EQ(io.checkOutSection(first, work, false, 1), 0);
    editorWrites(work, "\0one, edited\r\n"s);
    uint16_t next = kNoSection;
    ASSERT_EQ(labelledCheckIn(kClosSectEdit, first, &next, false), 0);
    ASSERT_FALSE(next & kNoSection);
    EXPECT_EQ(io.commitSection(next, first), 0);  // the auto-save: no error, nothing written
    // The new version can be read back although it was not committed, and the project goes on
    // counting as changed.
    EXPECT_EQ(storedText(io, next), "\0one, edited\r\n"s);
    EXPECT_EQ(io.getModifiedState(s), 2);

    // Nobody reading the file sees the edit.
    {
        KRVPIO reader;
        int r = 0;
        ASSERT_EQ(reader.openProject(path, 1, &r), 0);
        ASSERT_EQ(reader.loadProject(r), 0);
        // A second store reading the file finds the two committed sections and not the third entry
        // that the check-in added in memory.
        EXPECT_EQ(reader.countSections(r), 2);
        reader.closeProject(r);
    }
    int t = 0;
    ASSERT_EQ(io.saveProjectAs(s, copyPath, &t, 3, nullptr), 0);
    ASSERT_EQ(io.closeProject(t), 0);
    EXPECT_EQ(TestFolder::read(path), before) << "the discard of the source cut its appended bodies off";
    const int c = open(copyPath);
    ASSERT_NE(c, 0);
    // The position of the edit in the copy is not what matters here, so all sections are searched
    // for its text.
    bool found = false;
    for (uint16_t code : sectionsOf(io, c))
        found |= storedText(io, code) == "\0one, edited\r\n"s;
    EXPECT_TRUE(found) << "the save-as wrote the edit";
    ASSERT_EQ(io.closeProject(c), 0);
}

TEST_F(StoreWorkflow, ARefusedWriteLeavesAReadOnlyProjectUnchanged) {
    const std::string path = folder.file("readonly.spp");
    writeProject(path, {{"011100", "\0one\r\n"s}});
    const int s = open(path, 1);
    ASSERT_NE(s, 0);
    EXPECT_EQ(io.getModifiedState(s), 0);
    EXPECT_EQ(io.addSectionBuffer(s, descriptor("033300"), nullptr, nullptr, "\0x\r\n"s, true, nullptr),
              kOpenedReadOnly);
    EXPECT_EQ(io.getModifiedState(s), 0) << "nothing was added, so there is nothing to save";
    ASSERT_EQ(io.closeProject(s), 0);
}

TEST_F(StoreWorkflow, AnEmptyProjectOpenedForReadingRefusesAnAddWithoutClosing) {
    const std::string path = folder.file("empty.spp");
    int n = 0, t = 0;
    ASSERT_EQ(io.createProject(3, &n, false, 1, false, nullptr, true), 0);
    ASSERT_EQ(io.saveProjectAs(n, path, &t, 3, nullptr), 0);
    ASSERT_EQ(io.closeProject(t), 0);
    // The file is a header and nothing else, without an event record or a group. The add would
    // need the first group, and the refusal must come without closing the slot.
    ASSERT_EQ(std::filesystem::file_size(path), kHeaderSize);
    const std::string before = TestFolder::read(path);
    const int s = open(path, 1);
    ASSERT_NE(s, 0);
    EXPECT_EQ(io.addSectionBuffer(s, descriptor("011100"), nullptr, nullptr, "\0x\r\n"s, true, nullptr),
              kOpenedReadOnly);
    EXPECT_TRUE(io.isValidSlot(s));
    EXPECT_EQ(TestFolder::read(path), before);
    // The slot is closed only if it is still valid, so a failed check above does not cause a
    // second failure here.
    if (io.isValidSlot(s)) {
        EXPECT_EQ(io.closeProject(s), 0);
    }
}

TEST_F(StoreWorkflow, SaveAsOfAReadOnlyProjectGivesAWritableCopy) {
    const std::string path = folder.file("readonly.spp"), copyPath = folder.file("mine.spp");
    writeProject(path, {{"011100", "\0one\r\n"s}});
    const std::string before = TestFolder::read(path);
    const int s = open(path, 1);
    ASSERT_NE(s, 0);
    int t = 0;
    ASSERT_EQ(io.saveProjectAs(s, copyPath, &t, 3, nullptr), 0);
    ASSERT_EQ(io.closeProject(t), 0);
    EXPECT_EQ(TestFolder::read(path), before);
    const int r = open(copyPath);
    ASSERT_NE(r, 0);
    // The copy does not take over the read-only state of the source, so a section can be added and
    // committed at once.
    EXPECT_EQ(io.slot(r).header->readOnly, 0);
    add(r, "022200", "\0two\r\n"s);
    ASSERT_EQ(io.commitProject(r), 0);
    ASSERT_EQ(io.closeProject(r), 0);
    const int again = open(copyPath);
    ASSERT_NE(again, 0);
    EXPECT_EQ(io.countSections(again), 2);
    ASSERT_EQ(io.closeProject(again), 0);
}

// ---- eight slots -----------------------------------------------------------------

TEST_F(StoreWorkflow, EightOpenProjectsWorkTogetherAndANinthIsRefused) {
    std::vector<std::string> paths;
    for (int i = 1; i <= 8; ++i) {
        paths.push_back(folder.file("p" + std::to_string(i) + ".spp"));
        // Each project gets one section with its own number, from 011100 to 081100, and a text
        // that names the project. A mix-up between slots would show in the text.
        writeProject(paths.back(), {{"0" + std::to_string(i) + "1100", "\0project "s + std::to_string(i) + "\r\n"}});
    }
    const std::string spare = folder.file("spare.spp");
    writeProject(spare, {{"099900", "\0spare\r\n"s}});

    // Seven opened for writing, the eighth for reading.
    std::vector<int> slots;
    for (int i = 0; i < 8; ++i)
        slots.push_back(open(paths[size_t(i)], i == 7 ? 1 : 3));
    // Slots are handed out from the lowest free one. The earlier writes closed their projects, so
    // the eight opens get 1 to 8 in order.
    ASSERT_EQ(slots, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Nothing takes a ninth slot, and nothing open is touched by trying.
    int s = -1;
    EXPECT_EQ(io.openProject(spare, 3, &s), kNoFreeSlot);
    EXPECT_EQ(s, 0);
    // Even for a path that does not exist the answer is kNoFreeSlot, so the slot is looked for
    // before the file.
    EXPECT_EQ(io.openProject(folder.file("missing.spp"), 3, &s), kNoFreeSlot);
    const std::string newPath = folder.file("new.spp");
    EXPECT_EQ(io.createProject(3, &s, false, 1, false, &newPath, true), kNoFreeSlot);
    EXPECT_FALSE(exists(newPath));
    const std::string copyPath = folder.file("copy.spp");
    // A save-as needs a slot for the copy while the source keeps its own, so it fails too when all
    // eight are taken.
    EXPECT_EQ(io.saveProjectAs(1, copyPath, &s, 3, nullptr), kNoFreeSlot);
    EXPECT_FALSE(exists(copyPath));
    EXPECT_TRUE(io.isValidSlot(1)) << "a refused save-as keeps its source";
    EXPECT_FALSE(transactions.isOpen());
    EXPECT_EQ(transactions.enabled, 1);

    // The last writable slot works like the first: check-out, check-in, copy.
    const uint16_t inSeven = sectionsOf(io, 7)[0];
    EXPECT_EQ(decodeCodenum(inSeven).slot, 7);
    std::string work;
    ASSERT_EQ(io.checkOutSection(inSeven, work, false, 1), 0);
    editorWrites(work, "\0edited in slot 7\r\n"s);
    uint16_t next = kNoSection;
    ASSERT_EQ(labelledCheckIn(kClosSectEdit, inSeven, &next, false), 0);
    // Slot 7 is read back from the new codenum, which must also stay clear of the bits of
    // kNoSection at this high slot.
    EXPECT_EQ(decodeCodenum(next).slot, 7);
    EXPECT_FALSE(next & kNoSection);
    io.clearSectionSelection(8);
    // The eighth project is open for reading, which is enough for a source. Copying the other way
    // is refused below.
    io.selectSection(sectionsOf(io, 8)[0], 0, false);
    int copied = 0;
    ASSERT_EQ(io.copySelectedSectionsToProject(7, 8, &copied, 1 | 2), 0);
    EXPECT_EQ(copied, 1);
    EXPECT_EQ(storedText(io, sectionsOf(io, 7).back()), "\0project 8\r\n"s);
    io.clearSectionSelection(7);
    io.selectSection(next, 0, false);
    EXPECT_EQ(io.copySelectedSectionsToProject(8, 7, &copied, 1 | 2), kOpenedReadOnly);
    EXPECT_EQ(copied, 0);

    // A slot given up makes room: save-as takes it and gives its source's back.
    ASSERT_EQ(io.discardProject(2), 0);
    int t = 0;
    ASSERT_EQ(io.saveProjectAs(7, copyPath, &t, 3, nullptr), 0);
    // Slot 2 was the only free one. The source then gives up 7, and closing the copy frees 2
    // again, so the reopened copy gets 2 and the spare project 7.
    EXPECT_EQ(t, 2);
    EXPECT_FALSE(io.isValidSlot(7));
    ASSERT_EQ(io.closeProject(t), 0);
    const int reopened = open(copyPath);
    EXPECT_EQ(reopened, 2);
    const std::vector<uint16_t> copyCodes = sectionsOf(io, reopened, true);
    ASSERT_EQ(copyCodes.size(), 2u);
    EXPECT_EQ(storedText(io, copyCodes[0]), "\0edited in slot 7\r\n"s);
    EXPECT_EQ(storedText(io, copyCodes[1]), "\0project 8\r\n"s);
    EXPECT_EQ(open(spare), 7);
    // With both freed slots taken again the limit holds as before.
    EXPECT_EQ(io.openProject(paths[1], 3, &s), kNoFreeSlot);

    for (int slot = 1; slot <= 8; ++slot)
        EXPECT_EQ(io.closeProject(slot), 0) << slot;
    // The project given up in slot 2 kept its last commit.
    const int p2 = open(paths[1]);
    ASSERT_NE(p2, 0);
    EXPECT_EQ(storedText(io, sectionsOf(io, p2)[0]), "\0project 2\r\n"s);
    ASSERT_EQ(io.closeProject(p2), 0);
}

// ---- new projects ----------------------------------------------------------------

TEST_F(StoreWorkflow, ANewProjectIsFirstSavedUnderItsOwnName) {
    int s = 0;
    ASSERT_EQ(io.createProject(3, &s, false, 1, false, nullptr, true), 0);
    // Without a path the project lives in a file of its own in the private temporary folder. The
    // path is copied here because the slot that holds it is given up by the save-as.
    const std::string temp = *io.slot(s).path;
    EXPECT_EQ(temp.rfind(orvalin::platform::privateTempFolder(), 0), 0u) << temp;
    add(s, "011100", "\0one\r\n"s);
    add(s, "022200", "\0two\r\n"s);
    const std::string path = folder.file("Specification");
    int t = 0;
    ASSERT_EQ(io.saveProjectAs(s, path, &t, 3, nullptr), 0);
    EXPECT_FALSE(exists(temp)) << "the temporary file goes with its slot";
    ASSERT_EQ(io.closeProject(t), 0);
    // The name was given without an extension, and the store added .spp. The title comes from the
    // file name without it.
    const int r = open(path + ".spp");
    ASSERT_NE(r, 0);
    EXPECT_EQ(io.slot(r).header->titleText(), "Specification");
    const std::vector<uint16_t> got = sectionsOf(io, r);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(storedText(io, got[0]), "\0one\r\n"s);
    EXPECT_EQ(storedText(io, got[1]), "\0two\r\n"s);
    ASSERT_EQ(io.closeProject(r), 0);
}

TEST_F(StoreWorkflow, ANewProjectCommittedWithoutSectionsReopens) {
    const std::string path = folder.file("empty.spp");
    const int s = create(path);
    ASSERT_NE(s, 0);
    // Even without a section the commit must leave a file that can be opened and loaded again. The
    // open is called directly here so that a failure can print the size of the file.
    ASSERT_EQ(io.commitProject(s), 0);
    ASSERT_EQ(io.closeProject(s), 0);
    int r = 0;
    ASSERT_EQ(io.openProject(path, 3, &r), 0) << "the file holds " << std::filesystem::file_size(path) << " bytes";
    EXPECT_EQ(io.loadProject(r), 0);
    EXPECT_EQ(io.countSections(r), 0);
    ASSERT_EQ(io.closeProject(r), 0);
}

TEST_F(StoreWorkflow, SaveAsIsRefusedWhileASectionIsLentOut) {
    const std::string path = folder.file("busy.spp"), copyPath = folder.file("busy-copy.spp");
    writeProject(path, {{"011100", "\0one\r\n"s}});
    const int s = open(path);
    ASSERT_NE(s, 0);
    const uint16_t c = sectionsOf(io, s)[0];
    std::string work;
    ASSERT_EQ(io.checkOutSection(c, work, false, 1), 0);
    // Starts at -1, so the 0 below shows that the refused call cleared it.
    int t = -1;
    EXPECT_EQ(io.saveProjectAs(s, copyPath, &t, 3, nullptr), kCheckedOut);
    EXPECT_EQ(t, 0);
    // This is the only open project, so the copy would have taken the next slot, s + 1.
    EXPECT_FALSE(io.isValidSlot(s + 1)) << "the copy's slot is given back";
    EXPECT_FALSE(exists(copyPath));
    EXPECT_FALSE(transactions.isOpen());
    EXPECT_EQ(transactions.enabled, 1);
    ASSERT_TRUE(io.isValidSlot(s));
    ASSERT_NE(io.getSectionWorkData(c), nullptr);
    // The loan is untouched by the refusal: the work data still names the same file, and the
    // editor can go on with it.
    EXPECT_EQ(*io.getSectionWorkData(c), work);
    // Once the editor is done the save-as goes through.
    editorWrites(work, "\0one, edited\r\n"s);
    uint16_t next = kNoSection;
    ASSERT_EQ(io.closeSection(c, &next, false, false), 0);
    ASSERT_EQ(io.saveProjectAs(s, copyPath, &t, 3, nullptr), 0);
    ASSERT_EQ(io.closeProject(t), 0);
    const int r = open(copyPath);
    ASSERT_NE(r, 0);
    EXPECT_EQ(storedText(io, sectionsOf(io, r, true)[0]), "\0one, edited\r\n"s);
    ASSERT_EQ(io.closeProject(r), 0);
}

TEST_F(StoreWorkflow, CopiesIntoAnAutoSavingProjectSurviveADiscard) {
    const std::string from = folder.file("from.spp"), to = folder.file("to.spp");
    writeProject(from, {{"011100", "\0one\r\n"s}, {"022200", "\0two\r\n"s}});
    // Enough sections that the copies need a second group of the target.
    {
        const int s = create(to);
        // With 63 entries the first group of 64 has one place left. The first copy takes it and
        // the second opens group 2.
        for (int i = 0; i < 63; ++i)
            add(s, std::to_string(100000 + i), "\0filler\r\n"s);
        ASSERT_EQ(io.commitProject(s), 0);
        ASSERT_EQ(io.closeProject(s), 0);
    }
    const int a = open(from);
    // Changed between the two opens, so that only the target saves by itself.
    settings.autoSave = 1;
    const int b = open(to);
    ASSERT_TRUE(a && b);
    for (uint16_t c : sectionsOf(io, a))
        io.selectSection(c, 0, false);
    int copied = 0;
    // No commit follows before the discard, so the two copies can be in the file only if the
    // copying saved them, together with the new second group.
    ASSERT_EQ(io.copySelectedSectionsToProject(b, a, &copied, 1 | 2), 0);
    EXPECT_EQ(copied, 2);
    ASSERT_EQ(io.discardProject(b), 0);
    const int r = open(to);
    ASSERT_NE(r, 0);
    const std::vector<uint16_t> got = sectionsOf(io, r);
    ASSERT_EQ(got.size(), 65u);
    EXPECT_EQ(decodeCodenum(got[64]).group, 2u);
    EXPECT_EQ(storedText(io, got[63]), "\0one\r\n"s);
    EXPECT_EQ(storedText(io, got[64]), "\0two\r\n"s);
    ASSERT_EQ(io.closeProject(r), 0);
    ASSERT_EQ(io.closeProject(a), 0);
}

TEST_F(StoreWorkflow, ASecondWriterFallsBackToReadingAndCannotSpoilTheFirstOnesWork) {
    const std::string path = folder.file("shared.spp");
    writeProject(path, {{"011100", "\0one\r\n"s}});
    const int first = open(path);
    ASSERT_NE(first, 0);
    int second = 0;
    // The same code answers two cases, and the slot tells them apart: mode 3 falls back to reading
    // and fills the slot, while mode 2 below is refused and leaves 0.
    ASSERT_EQ(io.openProject(path, 3, &second), kOpenedReadOnly);
    ASSERT_NE(second, 0);
    ASSERT_EQ(io.loadProject(second), 0);
    EXPECT_EQ(io.slot(second).openMode, 1);
    EXPECT_EQ(io.slot(second).header->readOnly, 1);
    int refused = -1;
    EXPECT_EQ(io.openProject(path, 2, &refused), kOpenedReadOnly) << "an exclusive writer is refused outright";
    EXPECT_EQ(refused, 0);

    add(first, "022200", "\0two\r\n"s);
    ASSERT_EQ(io.commitProject(first), 0);
    EXPECT_EQ(io.addSectionBuffer(second, descriptor("033300"), nullptr, nullptr, "\0three\r\n"s, true, nullptr),
              kOpenedReadOnly);
    const std::string afterFirst = TestFolder::read(path);
    ASSERT_EQ(io.closeProject(second), 0);
    // The first writer committed before this, so its discard has nothing to take back, and the
    // file must stay as it was after that commit.
    ASSERT_EQ(io.discardProject(first), 0);
    EXPECT_EQ(TestFolder::read(path), afterFirst);
    const int r = open(path);
    ASSERT_NE(r, 0);
    EXPECT_EQ(io.countSections(r), 2);
    ASSERT_EQ(io.closeProject(r), 0);
}

}  // namespace
