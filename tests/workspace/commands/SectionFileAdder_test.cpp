/*
 * Checks how files from disk become sections: which type, state, number and title they get, how
 * failures are told, and what the header preview shows. The tests write small files into a
 * temporary folder, hand them to addSectionFile, headerPreview or importDocumentAsSection, and
 * read the result back from a real project. The fixture installs a global reader for structured
 * headers and removes it again after each test. Error tests look at the return code and at the
 * boxes collected by the sink, since one failure should produce one message.
 */
#include "workspace/commands/SectionFileAdder.h"
#include "workspace/commands/DocumentImport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/import/DocConvert.h"
#include "sgml/SGMLParser.h"
#include "sgml/StructuredHeaders.h"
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

// A line-format section: format line, identification line, a three-line
// running header laid out on the standard columns, then the body.
// A structured section with its header.
const std::string kStructuredText =
    "<!DOCTYPE krv SYSTEM \"krv.dtd\">\n<sect id=S013300><header><no>01 33 00</no><title>"
    "<eng>Submittal Procedures</eng><fr>Documents et echantillons</fr></title></header>"
    "<sectcon><aprvldt>2007-04-02</aprvldt><general><para><title><eng>Summary</eng></title>"
    "<text><eng>Text of the section.</eng></text></para></general></sectcon></sect>\n";

// The header uses fixed columns: 7 + 19 + 9 + 21 = 56 characters stand before "Section", matching
// the 56 blanks on the next two lines. The escape \x03 ends properly only because '!' is not a
// hexadecimal digit; a digit or a letter from a to f there would be read as part of it.
const std::string kMasterText =
    "\0\x03! 72\r\n"s + "\0KRV-ID\r\n"s + "\0"s + "Project" + std::string(19, ' ') + "Earthwork" +
    std::string(21, ' ') + "Section 31 23 00\r\n" + "\0"s + std::string(56, ' ') + "Page 1\r\n" + "\0"s +
    std::string(56, ' ') + "2004-10-01\r\n" + "\0\r\n"s + "\0PART 1 GENERAL\r\n"s;

class AddSectionFile : public ::testing::Test {
protected:
    void SetUp() override {
        io.setTransactionRecord(&transactions);
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        orvalin::text::setStructuredHeaderReader(&structuredHeaders);
    }
    // The global reader points into this fixture, so it is cleared before the members are
    // destroyed; otherwise later code could use a dead pointer.
    void TearDown() override { orvalin::text::setStructuredHeaderReader(nullptr); }

    TestFolder folder;
    KRVPIO io;
    TransactionRecord transactions;
    int slot = 0;
    ScriptedMessageSink sink;
    ScopedMessageSink scope{sink};
    orvalin::sgml::SGMLParser parser;
    // Holds a reference to parser and so has to be declared after it.
    orvalin::sgml::ParserHeaderReader structuredHeaders{parser};
};

}  // namespace

TEST_F(AddSectionFile, EachKindOfFileBecomesItsKindOfSection) {
    const std::string sgm = folder.write("013300.sgm", kStructuredText);
    struct Case {
        const char* name;
        std::string path;
        int type;
        int state;
        std::string number;  // the section number as stored
    };
    // Both name and content count. The same text is state 0 as .mas and state 3 as .doc, whereas
    // structured text is recognised even in s.txt. Files without a usable header become type 8
    // with no number.
    const std::vector<Case> cases = {
        {"a master", folder.write("312300.mas", kMasterText), 0, 0, "312300"},
        {"a master in capitals", folder.write("B.MAS", kMasterText), 0, 0, "312300"},
        {"a section file", folder.write("312300.doc", kMasterText), 0, 3, "312300"},
        {"a structured section", sgm, 1, 0, "013300"},
        {"a structured section of another name", folder.write("s.txt", kStructuredText), 1, 0, "013300"},
        {"an RTF document", folder.write("notes.rtf", "{\\rtf1\\ansi Notes on the work.\\par}"), 8, 3, ""},
        {"a plain text with another name", folder.write("notes.txt", "Nothing but a few plain words here."), 8, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t code = kNoSection;
        ASSERT_EQ(addSectionFile(io, slot, c.path, kAddFileLineFormatLayout, nullptr, &code), 0);
        const SectionEntry e = io.sectionEntry(code);
        EXPECT_EQ(e.descriptor.type, c.type);
        EXPECT_EQ(e.descriptor.state, c.state);
        EXPECT_EQ(fieldText(e.descriptor.number), c.number);
        // Only the lengths are checked, as the values vary: 10 characters fit a date such as
        // 2004-10-01 and 8 a time such as 09:26:53.
        EXPECT_EQ(fieldText(e.descriptor.date).size(), 10u);
        EXPECT_EQ(fieldText(e.descriptor.time).size(), 8u);
    }
    EXPECT_TRUE(sink.boxes.empty());
    EXPECT_EQ(transactions.kind, 0);
    // The master's title comes from its header.
    uint16_t code = kNoSection;
    ASSERT_EQ(addSectionFile(io, slot, folder.write("t.mas", kMasterText), kAddFileAsIs, nullptr, &code), 0);
    EXPECT_EQ(fieldText(io.sectionEntry(code).descriptor.title), "Earthwork");
}

// A missing file used to be taken for a success with nothing added.
TEST_F(AddSectionFile, MissingOrEmptyFilesAreErrorsNamingTheFile) {
    struct Case {
        const char* name;
        std::string path;
        int rc;
        int message;
    };
    // Two outcomes are told apart: nothing readable at the path gives -40 with message 165, and a
    // file with too little content gives -72 with message 150. Four characters count the same as
    // none.
    const std::vector<Case> cases = {
        {"missing", folder.file("gone.mas"), -40, 165},
        {"empty", folder.write("empty.mas", ""), -72, 150},
        {"too short to tell", folder.write("short.mas", "tiny"), -72, 150},
        {"a folder", folder.file("sub.mas/"), -40, 165},
    };
    // The table only holds path strings, so the folder is created here, before the loop reaches
    // its case.
    std::filesystem::create_directories(folder.file("sub.mas"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.boxes.clear();
        // The count is compared afterwards to show that a failed add leaves no half-made entry in
        // the project.
        const int before = io.countSections(slot);
        EXPECT_EQ(addSectionFile(io, slot, c.path, kAddFileLineFormatLayout, nullptr), c.rc);
        EXPECT_EQ(io.countSections(slot), before);
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_NE(sink.boxes[0].text.find(c.path), std::string::npos) << sink.boxes[0].text;
        const std::string expected = c.message == 165 ? orvalin::platform::formatNumbered(165, {c.path})
                                                      : orvalin::platform::formatNumbered(150, {c.path, "-72"});
        EXPECT_EQ(sink.boxes[0].text, expected);
    }
}

TEST_F(AddSectionFile, MessagesFollowTheInterfaceLanguage) {
    orvalin::platform::setBuiltinLanguage(orvalin::platform::Language::French);
    const std::string gone = folder.file("gone.mas");
    EXPECT_EQ(addSectionFile(io, slot, gone, kAddFileLineFormatLayout, nullptr), -40);
    // The language is global, so English is restored before the checks; a failing ASSERT would
    // otherwise leave the following tests in French.
    orvalin::platform::setBuiltinLanguage(orvalin::platform::Language::English);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "Le fichier de section « " + gone + " » est introuvable ; la section n'a pas été importée.");
}

// A project without room for another group used to show 213 and then 151.
TEST_F(AddSectionFile, AFullProjectIsToldOnce) {
    ASSERT_EQ(addSectionFile(io, slot, folder.write("a.mas", kMasterText), kAddFileAsIs, nullptr), 0);
    // Every group the directory can hold, each full: made in memory, as
    // thousands of real entries would only make the test slow.
    GroupDirectory& dir = *io.slot(slot).directory;
    // g counts groups from 1 while the arrays start at 0, hence g - 1. The group made by the real
    // add is kept and only marked full; the others are created blank and marked full as well.
    for (unsigned g = 1; g <= kMaxGroups; ++g) {
        if (g > dir.groupCount) {
            dir.group[g - 1] = std::make_unique<SectionGroup>(HdrLayoutBytes{});
            dir.state[g - 1] = std::make_unique<SectionGroupState>();
        }
        dir.group[g - 1]->setEntryCount(uint16_t(kEntriesPerGroup));
    }
    dir.groupCount = uint16_t(kMaxGroups);
    sink.boxes.clear();
    EXPECT_EQ(addSectionFile(io, slot, folder.write("b.mas", kMasterText), kAddFileAsIs, nullptr), kGroupsFull);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, orvalin::platform::formatNumbered(213));
    // Only the real group is left for the project's close to look at.
    for (unsigned g = 2; g <= kMaxGroups; ++g) {
        // The blank groups have no data behind them and must be gone before the project closes.
        // The first group's count then goes back to 1, the single section really added.
        dir.group[g - 1].reset();
        dir.state[g - 1].reset();
    }
    dir.groupCount = 1;
    dir.group[0]->setEntryCount(1);
}

// Works on plain strings and needs no project. Six digits are split into pairs, so "SECTION
// 013300" shows "01 33 00", while the five digits of "02200" stay together.
TEST(HeaderPreview, SectionNumbersLoseTheWordsBeforeThem) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"Section 01 33 00", "01 33 00"},
        {"Sect. 09 91 23.01", "09 91 23.01"},
        {"SECTION 013300", "01 33 00"},
        {"Part of Section 02200", "02200"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewSectionNumber(c.text), c.shown) << c.text;
}

TEST_F(AddSectionFile, ThePreviewShowsTheHeaderOfTheFile) {
    // Starts as true so that the false expected below proves that headerPreview sets the flag and
    // does not merely leave it alone.
    bool structured = true;
    const std::string preview = headerPreview(io, slot, folder.write("a.mas", kMasterText), &structured);
    EXPECT_FALSE(structured);
    EXPECT_EQ(preview.substr(0, preview.find("\r\n")), "31 23 00" + std::string(6, '\t') + "2004-10-01");
    EXPECT_NE(preview.find("Earthwork\r\n"), std::string::npos);
    const std::string sgm = folder.write("013300.sgm", kStructuredText);
    const std::string structuredPreview = headerPreview(io, slot, sgm, &structured);
    EXPECT_TRUE(structured);
    EXPECT_EQ(structuredPreview.substr(0, 8), "01 33 00");
    EXPECT_NE(structuredPreview.find("\r\nE:\tSubmittal Procedures\r\n"), std::string::npos) << structuredPreview;
    EXPECT_NE(structuredPreview.find("\r\nF:\tDocuments et echantillons\r\n"), std::string::npos);
}

// Takes a few seconds: LibreOffice makes the Word document the import reads.
TEST_F(AddSectionFile, WordDocumentMadeByLibreOfficeIsImportedAsASection) {
    // The test depends on an installed program and is skipped, not failed, where that is missing.
    orvalin::text::LibreOfficeConverter office;
    if (!office.available())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/deps.sh installs it)";
    // The RTF text is only the source for LibreOffice; the file imported is the .doc converted
    // from it.
    const std::string rtf = folder.write(
        "section.rtf",
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}{\\header\\pard Project\\tab Section 01 10 00\\par Title\\par}"
        "\\pard PART 1 - GENERAL\\par 1.1 SCOPE\\par .1 Work of this section.\\par}");
    std::string doc;
    ASSERT_EQ(office.convert(rtf, "doc", folder.file("out"), doc, {}), orvalin::text::ConvertResult::ok);
    orvalin::text::TextConverters converters(&office);
    ASSERT_EQ(importDocumentAsSection(io, slot, doc, converters), 0) << (sink.boxes.empty() ? "" : sink.boxes[0].text);
    SectionQuery q;
    initSectionQuery(q);
    addSectionQueryCriterion(q, kAnyType, kAnyState, kAnyFlags, false);
    const uint16_t code = io.firstSection(slot, true, q);
    // The query accepts any type, state and flags, so the first hit is the imported section. A
    // code with the kNoSection bit set means that none was found.
    ASSERT_FALSE(code & kNoSection);
    // The import yields a type 0 line section, unlike addSectionFile, which stores an RTF file as
    // type 8.
    EXPECT_EQ(io.sectionEntry(code).descriptor.type, 0);
    std::string text(1 << 16, '\0');
    size_t n = 0;
    ASSERT_EQ(io.readSectionText(code, text, &n), 0);
    // Cuts the 65536-byte buffer to the n bytes actually read before searching it.
    text.resize(n);
    EXPECT_NE(text.find("GENERAL"), std::string::npos);
    EXPECT_NE(text.find("Work of this section."), std::string::npos);
}
