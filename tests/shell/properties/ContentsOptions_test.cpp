// The list-of-contents page as plain code: option bits and number suffix,
// reading the chosen files, and the embedded texts stored as new sections.
#include "shell/properties/ContentsOptions.h"

#include <gtest/gtest.h>

#include "platform/MessageSink.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/shell/properties/ProjectFixture.h"

namespace orvalin::shell::properties {
namespace {

// Exercises the list-of-contents values against a project: they are loaded from the target,
// changed as typing or choosing a file would, applied, and then compared with what the header and
// the sections hold. A chosen file's bytes wait in the values until apply() stores them as a
// section, found again by its role, 1 or 2. Message boxes go to a scripted sink, so a test can
// count them and read their text.
class ContentsOptionsTest : public ProjectFixture {
protected:
    // Reads into a buffer of 200 bytes, ample for the short texts used here, and cuts it to the
    // length the store reports.
    std::string bodyOf(uint16_t code) {
        std::string body(200, '\0');
        size_t length = 0;
        EXPECT_EQ(io.readSectionText(code, std::span<char>(body.data(), body.size()), &length), 0);
        body.resize(length);
        return body;
    }

    platform::ScriptedMessageSink sink;
    // Declared after sink and so destroyed first, which keeps the sink alive as long as it is
    // installed.
    platform::ScopedMessageSink scoped{sink};
};

TEST_F(ContentsOptionsTest, SuffixShownAndStoredAsThreeDigits) {
    struct Case { const char* stored; int widthClass; const char* shown; const char* typed; const char* after; };
    // With nothing stored the width class decides what is shown, 000 for class 0 and 111 for class
    // 3, but a stored 042 wins over it. On apply "7" is padded to 007 and "12345" is cut to 123.
    const Case cases[] = {
        {"", 0, "000", "7", "007"},
        {"", 3, "111", "111", "111"},
        {"042", 3, "042", "12345", "123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        io.setLocNumberSuffix(slot, c.stored);
        ContentsValues v;
        v.load(target(), c.widthClass);
        EXPECT_EQ(v.suffix, c.shown);
        v.suffix = c.typed;
        v.apply(target());
        EXPECT_EQ(header().locSuffix.substr(0, 3), c.after);
    }
}

TEST_F(ContentsOptionsTest, OptionBitsLoadAndApply) {
    header().locOptions = 0x07;
    ContentsValues v;
    v.load(target(), 0);
    EXPECT_EQ(v.options, 0x07);
    // This makes 0x19, without the bits 0x06 that were loaded: apply() has to replace the old
    // options, not add to them.
    v.options = 0x18 | 0x01;
    v.apply(target());
    EXPECT_EQ(header().locOptions, 0x19);
    EXPECT_EQ(record.kind, 0);
}

TEST_F(ContentsOptionsTest, ChosenFilesAreReadUpToTheirLimits) {
    struct Case { const char* name; int role; std::string bytes; ChosenFile result; size_t kept; };
    // The two long files are cut to their role's limit and still count as Read. An empty file
    // leaves contents present with size 0, while the missing file below leaves none at all.
    const Case cases[] = {
        {"top cut", 1, std::string(9000, 'a'), ChosenFile::Read, kTopTextMax},
        {"bottom cut", 2, std::string(90000, 'b'), ChosenFile::Read, kBottomTextMax},
        {"empty", 1, "", ChosenFile::Empty, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write(std::string(c.name) + ".txt", c.bytes);
        ContentsValues v;
        EXPECT_EQ(v.choose(c.role, path), c.result);
        ASSERT_TRUE(v.texts[c.role].contents);
        EXPECT_EQ(v.texts[c.role].contents->size(), c.kept);
        EXPECT_EQ(v.texts[c.role].path, path);
    }
    ContentsValues v;
    EXPECT_EQ(v.choose(1, folder.file("missing.txt")), ChosenFile::Unreadable);
    EXPECT_FALSE(v.texts[1].contents);
}

TEST_F(ContentsOptionsTest, ANewTextReplacesTheOldAsANewSection) {
    const std::string first = folder.write("top.txt", "First top text\r\n");
    ContentsValues v;
    v.load(target(), 0);
    v.choose(1, first);
    v.apply(target());
    const uint16_t old = io.findSectionByRole(slot, 1);
    ASSERT_NE(old, store::kNoSection);
    EXPECT_EQ(bodyOf(old), "First top text\r\n");
    EXPECT_EQ(io.sectionEntry(old).descriptor.type, 8);

    // The same file with the same bytes stores nothing.
    ContentsValues same;
    same.load(target(), 0);
    // The values object is new, so the path can only have come back from the project. With path
    // and bytes unchanged, apply() must leave the section's code as it was.
    EXPECT_EQ(same.texts[1].path, first);
    same.choose(1, first);
    same.apply(target());
    EXPECT_EQ(io.findSectionByRole(slot, 1), old);

    const std::string second = folder.write("top2.txt", "Second\r\n");
    ContentsValues next;
    // Loaded afresh, so the change is measured against what the project holds now.
    next.load(target(), 0);
    next.choose(1, second);
    next.apply(target());
    const uint16_t now = io.findSectionByRole(slot, 1);
    ASSERT_NE(now, old);
    EXPECT_EQ(bodyOf(now), "Second\r\n");
    EXPECT_TRUE(io.sectionEntry(old).isStamped());  // the old text is retired
    EXPECT_EQ(record.kind, 0);
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(ContentsOptionsTest, AnEmptyFileKeepsTheOldTextAndSaysWhy) {
    // The old text used to be retired before the store refused the empty
    // body, leaving the project without one and a generic error.
    ContentsValues v;
    v.load(target(), 0);
    v.choose(2, folder.write("bottom.txt", "Bottom\r\n"));
    v.apply(target());
    const uint16_t old = io.findSectionByRole(slot, 2);
    ContentsValues empty;
    empty.load(target(), 0);
    // choose() already reports the empty file, yet apply() is called all the same: it must refuse
    // the text itself, before the old section is touched.
    EXPECT_EQ(empty.choose(2, folder.write("empty.txt", "")), ChosenFile::Empty);
    empty.apply(target());
    EXPECT_EQ(io.findSectionByRole(slot, 2), old);
    EXPECT_FALSE(io.sectionEntry(old).isStamped());
    // Fatal on purpose, as the next line reads the first box.
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_NE(sink.boxes[0].text.find("empty"), std::string::npos);
}

}  // namespace
}  // namespace orvalin::shell::properties
