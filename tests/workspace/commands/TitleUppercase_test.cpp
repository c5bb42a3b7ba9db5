/*
 * Runs upperCaseSectionTitles on sections of a real project file in a temporary folder and
 * compares the stored bytes before and after. Each test adds a section through the fixture, runs
 * the command on its code and, where a revision was stored, follows that code to the new one. A
 * run that succeeds stamps the old entry and puts the changed text in a new one. A run that finds
 * nothing to change, or whose store fails, must leave the entry unstamped, the section count as it
 * was and no work data behind.
 */
#include "workspace/commands/TitleUppercase.h"

#include <gtest/gtest.h>

#include "platform/MessageSink.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;
using namespace std::string_literals;

namespace {

// The s suffix matters: "\0" as a plain C string has length zero, so the leading zero byte of the
// line would be lost.
std::string line(const std::string& text) { return "\0"s + text + "\r\n"; }

// Margin text in columns 1 to 21, then body from column 22.
std::string twoColumns(std::string margin, const std::string& body) {
    // resize pads a short margin and would cut one longer than 21 characters. "1.1 Summary" has 11
    // characters and gets 10 spaces.
    margin.resize(21, ' ');
    return margin + body;
}

// The right-hand texts line up: 7 + 19 + 9 + 21 = 56 characters come before "Section 31 23 00",
// the same 56 spaces that precede the page and the date.
const std::string kHeader = line("Project" + std::string(19, ' ') + "Earthwork" + std::string(21, ' ') +
                                 "Section 31 23 00") +
                            line(std::string(56, ' ') + "Page 1") + line(std::string(56, ' ') + "2004-10-01");
// The part line is already in capitals, so the article title is the one text here that a body run
// changes.
const std::string kBody = line("") + line("PART 1 - GENERAL") + line("") +
                          line(twoColumns("1.1 Summary", ".1   Work of this section."));

class UpperCaseTitles : public ::testing::Test {
protected:
    void SetUp() override {
        io.setTransactionRecord(&transactions);
        path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
    }

    // Stores the text as a new section and returns its code. The French flag is set afterwards,
    // because it is addressed by the code that addSectionBuffer hands back.
    uint16_t add(const std::string& text, bool french = false) {
        SectionDescriptor d;
        d.state = 3;
        d.number = makeField("312300", 7);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &c, text, true, nullptr), 0);
        if (french)
            io.setSectionFlag(c, 0x01, true);
        return c;
    }

    // Reads into a 65536 byte buffer and cuts it to the count read. The zero bytes at the line
    // starts survive, since std::string compares by length.
    std::string stored(uint16_t c) {
        std::string text(1 << 16, '\0');
        size_t n = 0;
        EXPECT_EQ(io.readSectionText(c, text, &n), 0);
        text.resize(n);
        return text;
    }

    // Leads from the code of a stamped section to the code of the revision that took its place.
    uint16_t latest(uint16_t c) {
        uint16_t open = kNoSection;
        EXPECT_EQ(io.findOpenVersion(c, &open), 1);
        return open;
    }

    // Replaces the first match only. A text that is not found fails the test, so a wrong
    // expectation cannot pass as "nothing changed".
    static std::string replaced(std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
        return text;
    }

    TestFolder folder;
    std::string path;
    KRVPIO io;
    TransactionRecord transactions;
    int slot = 0;
    // Members are built in the order of declaration, so sink has to stand before scope, which is
    // constructed from it.
    ScriptedMessageSink sink;
    ScopedMessageSink scope{sink};
};

}  // namespace

TEST_F(UpperCaseTitles, HeaderAndBodyLinesByteForByte) {
    struct Case {
        int scope;
        bool header;
        bool body;
    };
    // Each round adds its own section to the same project, so no round works on the output of
    // another.
    for (const Case& c : {Case{kTitlesHeaderAndBody, true, true}, Case{kTitlesHeader, true, false},
                          Case{kTitlesBody, false, true}}) {
        SCOPED_TRACE(c.scope);
        const uint16_t code = add(kHeader + kBody);
        // The expected text starts from what the store gives back, not from the literals, so that
        // the comparison shows only what the command changed.
        const std::string before = stored(code);
        ASSERT_EQ(upperCaseSectionTitles(io, code, c.scope), 0);
        const uint16_t fresh = latest(code);
        ASSERT_NE(fresh, code);
        std::string expected = before;
        if (c.header)
            expected = replaced(expected, "Earthwork", "EARTHWORK");
        if (c.body)
            expected = replaced(expected, "1.1 Summary", "1.1 SUMMARY");
        EXPECT_EQ(stored(fresh), expected);
        EXPECT_TRUE(io.sectionEntry(code).isStamped());
        EXPECT_EQ(io.getSectionWorkData(code), nullptr);
        EXPECT_EQ(transactions.kind, 0);
    }
}

TEST_F(UpperCaseTitles, AFrenchSectionStaysFrench) {
    const uint16_t code = add(kHeader + kBody, true);
    ASSERT_EQ(upperCaseSectionTitles(io, code, kTitlesBody), 0);
    // Comparing with 0x81 asks for both bits; a plain non-zero test would pass with one of them
    // lost.
    EXPECT_EQ(io.sectionEntry(latest(code)).format.flags & 0x81, 0x81);
}

// A header-only run on a section without a running header used to store an
// unchanged new revision.
TEST_F(UpperCaseTitles, NoHeaderFoundStoresNothing) {
    // Blank lines only: the reader finds no header lines in it.
    const uint16_t code = add(line("") + line(""));
    EXPECT_EQ(upperCaseSectionTitles(io, code, kTitlesHeader), kNoHeaderToUppercase);
    EXPECT_FALSE(io.sectionEntry(code).isStamped());
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_EQ(io.countSections(slot), 1);
    // Asked for the body too, the run stores its new revision.
    ASSERT_EQ(upperCaseSectionTitles(io, code, kTitlesHeaderAndBody), 0);
    EXPECT_TRUE(io.sectionEntry(code).isStamped());
}

// A store that refuses the new revision leaves the section as it was, not
// checked out: it used to keep the work data and stay "open".
TEST_F(UpperCaseTitles, AFailedStoreReleasesTheSection) {
    const uint16_t added = add(kHeader + kBody);
    // The section has to be in the file before the project is closed, or the reopened project
    // would not have it.
    ASSERT_EQ(io.commitProject(slot), 0);
    ASSERT_EQ(io.closeProject(slot), 0);
    ASSERT_EQ(io.openProject(path, 1, &slot), 0);
    ASSERT_EQ(io.loadProject(slot), 0);
    // The project may come back in another slot, so the code is built again from the new slot and
    // the old group and entry.
    const uint16_t code = makeCodenum(slot, decodeCodenum(added).group, decodeCodenum(added).entry);
    EXPECT_NE(upperCaseSectionTitles(io, code, kTitlesHeaderAndBody), 0);
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    EXPECT_FALSE(io.sectionEntry(code).isStamped());
    EXPECT_EQ(io.countSections(slot), 1);
    EXPECT_EQ(transactions.kind, 0);
}
