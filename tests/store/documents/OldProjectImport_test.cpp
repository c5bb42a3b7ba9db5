// Old-format projects (".prj" and ".res") imported into a new project, and
// damaged ones refused with nothing left behind.
#include "store/projectfile/KRVPIO.h"
#include "store/documents/OldProjectImage.h"
#include "store/documents/OldProjectImport.h"

#include "platform/ByteCodec.h"
#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "sectiontext/headers/HdrLayout.h"
#include "store/files/FileUtilities.h"
#include "tests/support/LinkSwapper.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace orvalin::store;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::LinkSwapper;
using orvalin::testing::TestFolder;

namespace {

using Words = std::array<std::uint16_t, kOldHeaderWords>;

// A three-line old header: project name in 1-28, title in 30-60, number,
// page and date stacked in 62-72.
constexpr Words kThreeLines = {1, 3, 30, 60, 1, 3, 1, 28, 1, 1, 62, 72, 3, 3, 62, 72};

std::string headerData(const Words& w) {
    std::string data(2 * kOldHeaderWords, '\0');
    for (std::size_t i = 0; i < kOldHeaderWords; ++i)
        orvalin::platform::storeU16(reinterpret_cast<std::uint8_t*>(data.data()) + 2 * i, w[i]);
    return data;
}

// An old project file is its records end to end, with no header or count, so the number of records
// follows from the file size.
std::string image(const std::vector<OldProjectRecord>& records) {
    std::string out;
    for (const auto& r : records) {
        const auto bytes = writeOldProjectRecord(r);
        out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return out;
}

// The default folder is a drive path that does not exist here; the section files are found beside
// the .prj all the same.
OldProjectRecord record(std::uint32_t number, std::string file, std::string title = "Concrete",
                        std::string folder = "C:\\OLD\\PROJ") {
    OldProjectRecord r;
    r.number = number;
    r.fileName = std::move(file);
    r.title = std::move(title);
    r.folder = std::move(folder);
    r.pageCount = 3;
    // A DOS date holds the years since 1980, then month and day: 21 << 9 | 12 << 5 | 31 is 0x2B9F,
    // 31 December 2001.
    r.dosDate = static_cast<std::uint16_t>((2001 - 1980) << 9 | 12 << 5 | 31);
    // DOS time counts seconds in steps of two, so 13, 45 and 15 mean 13:45:30, stored as 0x6DAF.
    r.dosTime = static_cast<std::uint16_t>(13 << 11 | 45 << 5 | 15);
    return r;
}

using namespace std::string_view_literals;
// The sv suffix keeps the full length; taken as a plain C string the text would be empty, since
// its first byte is NUL.
constexpr std::string_view kSectionText = "\0\3!format\r\n\0A-KRV01100++\r\n\0Header\r\n\0\r\n\0PART 1 - GENERAL\r\n"sv;

// Cuts the NUL padding of a fixed-width field. A field with no NUL comes back whole, because find
// then returns npos.
std::string fixed(const std::string& field) { return field.substr(0, field.find('\0')); }

HdrLayoutBytes defaultKind0Layout() { return StandardHdrLayoutDefaults().defaultLayout(); }

// Creates a new project and imports prj into it, all in the constructor, so a test must have its
// files and message sink ready before it declares one.
struct Import {
    KRVPIO io;
    int slot = 0;
    std::string projectFile;
    int result = 0;

    Import(const std::string& prj) {
        // gtest's fatal assertions cannot be used in a constructor, hence EXPECT.
        EXPECT_EQ(io.createProject(3, &slot, true, 1, false, nullptr, true), 0);
        // Taken before the import, because a refused import gives up the slot and the path could
        // no longer be read from it.
        projectFile = io.slot(slot).path.value_or("");
        result = KrvpioOldProjectImporter().importOldProject(io, slot, prj);
    }
};

}  // namespace

// The two records cover two ways to find a section file: beside the .prj, and in the relative
// folder sub. Numbers are padded to five digits, so 1100 becomes 01100 and 123 becomes 00123.
TEST(OldProjectImport, ImportsEveryRecordWithTheOldHeaderLayout) {
    TestFolder folder;
    folder.write("01100.MAS", std::string(kSectionText));
    folder.write("sub/02200.MAS", std::string(kSectionText));
    folder.write("Spec.res", writeOldResource("STR#", 1, "strings") +
                                 writeOldResource("HEDR", kOldHeaderResourceId, headerData(kThreeLines)));
    const std::string prj = folder.write(
        "Spec.prj", image({record(1100, "01100.MAS", "B\x82ton"), record(123, "02200.MAS", "Second", "sub")}));
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    Import run(prj);
    ASSERT_EQ(run.result, 0);
    // The message after << is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(sink.boxes.empty()) << sink.boxes.front().text;
    ASSERT_EQ(run.io.countSections(run.slot), 2);

    // Computed with oldHeaderLayout itself, so this test shows only that the layout reaches the
    // section and the project; the conversion is checked in OldHeaderWordsBecomeFiveItems.
    const HdrLayoutBytes expected = oldHeaderLayout(kThreeLines, defaultKind0Layout());
    const uint16_t first = makeCodenum(run.slot, 1, 1);
    const SectionEntry e = run.io.sectionEntry(first);
    EXPECT_EQ(fixed(e.descriptor.number), "01100");
    EXPECT_EQ(fixed(e.descriptor.title), "B\xE9ton");  // OEM 0x82 shown as ANSI
    EXPECT_EQ(fixed(e.descriptor.headerNumber), "01100");
    EXPECT_EQ(e.descriptor.pageCount, 3);
    EXPECT_EQ(e.descriptor.state, 1);
    EXPECT_EQ(e.layout, expected);
    EXPECT_EQ(fixed(run.io.sectionEntry(makeCodenum(run.slot, 1, 2)).descriptor.number), "00123");

    HdrLayoutBytes* projectLayout = nullptr;
    ASSERT_EQ(run.io.getProjectCustomLayout(run.slot, &projectLayout), 1);
    EXPECT_EQ(*projectLayout, expected);
    EXPECT_EQ(run.io.slot(run.slot).header->titleText(), "Spec");
    EXPECT_EQ(run.io.slot(run.slot).header->language, 0);
}

TEST(OldProjectImport, OldHeaderWordsBecomeFiveItems) {
    using orvalin::text::HdrLayout;
    struct Case {
        const char* name;
        // Groups of four: first row, last row, first column, last column, with the title's group
        // before the project name's. The items below put the column first and the name as item 1.
        // In the second case the name's 1-40 is cut to end at 28 and the title's 30-70 at 60, each
        // leaving one blank column before the next item.
        Words words;
        int rows;
        std::array<std::array<int, 4>, 5> items;  // firstCol, firstRow, lastCol, lastRow
    };
    const Case cases[] = {
        {"three lines", kThreeLines, 3,
         {{{1, 1, 28, 3}, {30, 1, 60, 3}, {62, 1, 72, 1}, {62, 2, 72, 2}, {62, 3, 72, 3}}}},
        {"five lines: the extra rows go to the number, then the page",
         {1, 5, 30, 70, 1, 5, 1, 40, 2, 2, 62, 72, 5, 5, 62, 72}, 5,
         {{{1, 1, 28, 5}, {30, 1, 60, 5}, {62, 3, 72, 4}, {62, 3, 72, 4}, {62, 5, 72, 5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HdrLayoutBytes bytes = oldHeaderLayout(c.words, defaultKind0Layout());
        const HdrLayout l = HdrLayout::fromBytes(bytes.data());
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.columns, 72);
        EXPECT_EQ(l.itemCount, 5);
        for (int n = 1; n <= 5; ++n) {
            SCOPED_TRACE(n);
            const auto* it = l.item(n);
            EXPECT_EQ((std::array<int, 4>{it->firstCol, it->firstRow, it->lastCol, it->lastRow}),
                      c.items[static_cast<std::size_t>(n - 1)]);
            EXPECT_EQ(it->code, 16 + n);
        }
    }
}

// A .res file with no header resource is not damage: the import succeeds and the project still
// gets a custom layout, equal to the default.
TEST(OldProjectImport, WithoutHeaderResourceTheDefaultLayoutBecomesCustom) {
    TestFolder folder;
    folder.write("01100.MAS", std::string(kSectionText));
    folder.write("P.res", writeOldResource("STR ", 7, "x"));
    Import run(folder.write("P.prj", image({record(1100, "01100.MAS")})));
    ASSERT_EQ(run.result, 0);
    HdrLayoutBytes* layout = nullptr;
    ASSERT_EQ(run.io.getProjectCustomLayout(run.slot, &layout), 1);
    EXPECT_EQ(*layout, defaultKind0Layout());
}

// An unusable section file does not stop the import: four of the five records each give a message
// box, in record order, and the last one still goes in. Text 165 serves both a path outside the
// folder and a missing file; 166 is for an empty file.
TEST(OldProjectImport, SectionFilesOutsideTheProjectFolderOrMissingAreReportedAndSkipped) {
    TestFolder outside;
    outside.write("secret.MAS", std::string(kSectionText));
    TestFolder folder;
    folder.write("01100.MAS", std::string(kSectionText));
    folder.write("empty.MAS", "");
    folder.write("P.res", "");
    const std::string escape = "..\\" + std::filesystem::path(outside.path()).filename().string() + "\\secret.MAS";
    const std::string prj = folder.write(
        "P.prj", image({record(1, escape, "T", ""), record(2, "secret.MAS", "T", outside.path()),
                        record(3, "missing.MAS"), record(4, "empty.MAS"), record(1100, "01100.MAS")}));
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    Import run(prj);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.io.countSections(run.slot), 1);
    ASSERT_EQ(sink.boxes.size(), 4u);
    using orvalin::platform::formatNumbered;
    EXPECT_EQ(sink.boxes[0].text, formatNumbered(165, {escape}));
    EXPECT_EQ(sink.boxes[1].text, formatNumbered(165, {"secret.MAS"}));
    EXPECT_EQ(sink.boxes[2].text, formatNumbered(165, {"missing.MAS"}));
    EXPECT_EQ(sink.boxes[3].text, formatNumbered(166, {"empty.MAS"}));
}

// A section file swapped for a link to a file outside the project's folder
// while the import opens it is never imported: the import used to check the
// name and then read it again by name, and a swap between the two brought in
// the outside file in about one read in seven.
TEST(OldProjectImport, ASectionFileSwappedForALinkIsNeverReadFromOutside) {
    TestFolder outside;
    // The explicit length 17 keeps the leading NUL and all that follows it. SECRET occurs only in
    // the outside file, so finding it in a section proves a leak.
    const std::string secret =
        outside.write("secret.MAS", std::string(kSectionText) + std::string("\0SECRET OUTSIDE\r\n", 17));
    TestFolder folder;
    folder.write("P.res", "");
    std::vector<OldProjectRecord> records;
    // Sixty records naming one file make the import look for it sixty times, which gives the swap
    // many chances to fall at a bad moment.
    for (std::uint32_t n = 1; n <= 60; ++n)
        records.push_back(record(n, "swap.MAS", "T", ""));
    const std::string prj = folder.write("P.prj", image(records));
    LinkSwapper swapper(folder.file("swap.MAS"), secret, std::string(kSectionText));
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    int imported = 0;
    int leaked = 0;
    for (int round = 0; round < 40 && leaked == 0; ++round) {
        Import run(prj);
        ASSERT_EQ(run.result, 0);
        for (int e = 1; e <= run.io.countSections(run.slot); ++e) {
            std::vector<char> buf(4096);
            size_t n = 0;
            ASSERT_EQ(run.io.readSectionText(makeCodenum(run.slot, 1, e), buf, &n), 0);
            ++imported;
            // Built with the length n because the section's lines begin with NUL, where a C string
            // would end. The comparison adds 0 or 1.
            leaked += std::string(buf.data(), n).find("SECRET") != std::string::npos;
        }
        run.io.discardProject(run.slot);
    }
    EXPECT_EQ(leaked, 0);
    EXPECT_GT(imported, 0);  // the race ran: the file was imported where it was a file
}

// Each case damages one part and leaves the other sound, so the expected code belongs to that
// damage. A refusal has to undo everything: in the last case the first record is good and only the
// second is not, and still no project remains.
TEST(OldProjectImport, DamagedProjectsAreRefusedWithNothingLeft) {
    const std::string goodRes = writeOldResource("HEDR", kOldHeaderResourceId, headerData(kThreeLines));
    const std::string goodPrj = image({record(1100, "01100.MAS")});
    std::string manyRes;
    for (int i = 0; i < 21; ++i)
        manyRes += writeOldResource("STR#", static_cast<std::uint16_t>(i), "s");
    std::string pastEnd = writeOldResource("STR#", 1, "abc");
    // One byte fewer than was written, so the resource's data runs past the end of the file.
    pastEnd.resize(pastEnd.size() - 1);
    struct Case {
        const char* name;
        // Without a value no .res file is written at all. That is refused, while an empty one is
        // accepted, as the tests above with an empty P.res show.
        std::optional<std::string> res;
        std::string prj;
        int code;
    };
    const std::vector<Case> cases = {
        {"unknown resource tag", writeOldResource("ICON", 1, "x"), goodPrj, kOldUnknownResourceTag},
        {"resource running past the end", pastEnd, goodPrj, kOldUnknownResourceTag},
        {"a cut resource head", goodRes + "HED", goodPrj, kOldUnknownResourceTag},
        {"more than 20 resources", manyRes, goodPrj, kOldUnknownResourceTag},
        {"header resource too short", writeOldResource("HEDR", kOldHeaderResourceId, "ab"), goodPrj,
         kOldUnknownResourceTag},
        {"no resource file", std::nullopt, goodPrj, kOldImageMissing},
        {"empty image", goodRes, "", kOldImageMissing},
        {"partial last record", goodRes, goodPrj + std::string(100, 'x'), kOldImageUnconvertible},
        {"title of 80 characters", goodRes, image({record(1100, "01100.MAS", std::string(80, 'T'))}),
         kOldImageUnconvertible},
        {"number above 99999", goodRes, image({record(1100, "01100.MAS"), record(100000, "01100.MAS")}),
         kOldImageUnconvertible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that a P.res from the case before cannot take the place
        // of a missing one.
        TestFolder folder;
        folder.write("01100.MAS", std::string(kSectionText));
        if (c.res)
            folder.write("P.res", *c.res);
        ScriptedMessageSink sink;
        ScopedMessageSink scope(sink);
        Import run(folder.write("P.prj", c.prj));
        EXPECT_EQ(run.result, c.code);
        EXPECT_FALSE(run.io.isValidSlot(run.slot));
        // Guards the next check, which would prove nothing if the path had never been recorded.
        EXPECT_FALSE(run.projectFile.empty());
        EXPECT_FALSE(fileExists(run.projectFile)) << "the new project's file is left behind";
    }
}

TEST(OldProjectImport, RecordsReadBackAsWritten) {
    OldProjectRecord r = record(4294967295u, std::string(255, 'f'), std::string(255, 't'), "C:\\x");
    r.pageCount = 255;
    const auto bytes = writeOldProjectRecord(r);
    const OldProjectRecord back = readOldProjectRecord(bytes);
    EXPECT_EQ(back.number, r.number);
    EXPECT_EQ(back.fileName, r.fileName);
    EXPECT_EQ(back.title, r.title);
    EXPECT_EQ(back.folder, r.folder);
    EXPECT_EQ(back.pageCount, 255);
    EXPECT_EQ(back.dosDate, r.dosDate);
    EXPECT_EQ(back.dosTime, r.dosTime);
    // Fixed offsets catch a shift that writer and reader share, which the round trip alone would
    // hide.
    EXPECT_EQ(bytes[4], 255);
    EXPECT_EQ(bytes[787], r.dosTime & 0xFF);
}

// Seeded damage of a sound old project (bytes of the image and of the
// resource file replaced, header words of any value, files cut short): every
// import either adds at most one section per record or is refused with a
// negative code and leaves nothing behind.
TEST(OldProjectImport, DamagedImagesAndResourcesImportOrAreRefusedCleanly) {
    const std::string soundRes =
        writeOldResource("STR#", 1, "strings") + writeOldResource("HEDR", kOldHeaderResourceId, headerData(kThreeLines));
    const std::string soundPrj =
        image({record(1100, "01100.MAS"), record(123, "02200.MAS", "Second", "sub"), record(7, "..\\..\\x.MAS")});
    // The standard defines the output of mt19937, so a fixed seed repeats the same damage and a
    // failing case number can be run again.
    std::mt19937 rng(20261218);
    int imported = 0;
    for (int k = 0; k < 120; ++k) {
        SCOPED_TRACE("case " + std::to_string(k));
        std::string res = soundRes;
        std::string prj = soundPrj;
        // Odd cases damage the resource file and even ones the image.
        std::string& target = k % 2 ? res : prj;
        for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) {
            static constexpr char kSteer[] = {'\0', '\x01', '\x7F', '\x80', '\xFE', '\xFF', '.', '\\', '/', 'H'};
            // Half the new bytes come from kSteer and half are random. Since C++17 the right side
            // of an assignment is evaluated first, so the order of the rng calls is settled.
            target[rng() % target.size()] = rng() % 2 ? kSteer[rng() % sizeof kSteer] : static_cast<char>(rng());
        }
        // Cuts to between 0 and size - 1 bytes, so the file gets shorter and may become empty.
        // This has to follow the loop above, where rng() % target.size() would divide by zero on
        // an empty target.
        if (k % 7 == 0)
            target.resize(rng() % target.size());

        TestFolder folder;
        folder.write("01100.MAS", std::string(kSectionText));
        folder.write("sub/02200.MAS", std::string(kSectionText));
        folder.write("P.res", res);
        ScriptedMessageSink sink;
        ScopedMessageSink scope(sink);
        Import run(folder.write("P.prj", prj));
        if (run.result == 0) {
            ++imported;
            // An upper bound only, as records whose section file cannot be found are skipped
            // without failing the import.
            EXPECT_LE(run.io.countSections(run.slot), static_cast<int>(prj.size() / kOldRecordSize));
        } else {
            EXPECT_LT(run.result, 0);
            EXPECT_FALSE(run.io.isValidSlot(run.slot));
            EXPECT_FALSE(fileExists(run.projectFile)) << "the new project's file is left behind";
        }
    }
    // Damage in names, titles and unread bytes still imports.
    EXPECT_GT(imported, 20);

    // Header words of any value make a layout inside its bytes.
    for (int k = 0; k < 2000; ++k) {
        Words w{};
        // About a third of the words are drawn from 0 to 199, near real rows and columns; the
        // others can take any 16-bit value.
        for (auto& word : w)
            word = static_cast<std::uint16_t>(rng() % 3 == 0 ? rng() % 200 : rng());
        const HdrLayoutBytes bytes = oldHeaderLayout(w, defaultKind0Layout());
        const auto layout = orvalin::text::HdrLayout::fromBytes(bytes.data());
        EXPECT_EQ(layout.itemCount, 5);
    }
}
