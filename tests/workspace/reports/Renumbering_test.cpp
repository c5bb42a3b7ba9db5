/*
 * Renumbers sections, whole projects and plain text files through a cross-reference table, and
 * compares texts, reports and message boxes. A renumbered section is stored as a new version and
 * the old one is stamped, so latest() is used to find the text to check. Failures must store
 * nothing and release the section's work data. Without a report object the outcome goes to a
 * message box; with one it is collected as entries. File conversion takes a backup first, then
 * writes the new text, and its tests block these steps one at a time.
 */
#include "workspace/reports/Renumbering.h"

#include "tests/workspace/reports/ReportsFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace reportsfixture;

namespace {

bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// A new number as the text shows it: its pairs joined by hard spaces, so that
// a line never breaks inside it.
std::string held(std::string number) {
    std::replace(number.begin(), number.end(), ' ', '\xB0');
    return number;
}

class RenumberingTest : public ReportsProject {
protected:
    // The section itself while it is current, else the version added last.
    uint16_t latest(uint16_t code) {
        // No stamp means no newer version has replaced the section. Tests rely on this to show
        // that nothing was stored: latest(code) is then code itself.
        if (!io.getSectionStamp(code))
            return code;
        const std::vector<uint16_t> current = reportSections(io, slot, 3);
        return current.empty() ? kNoSection : current.back();
    }
};

}  // namespace

TEST_F(RenumberingTest, RenumbersTheSectionAndWhatItCites) {
    const uint16_t code = addSection(
        "03300", "CAST-IN-PLACE CONCRETE",
        {"Samples: Section 01330 - Submittal Procedures.", "Insulation: Section 05120 - Structural Steel.",
         "Old work: Section 02999 - Demolition.", "Testing is paid by the Owner to Section 01450."});
    // The null report sends the summary to a message box, which is checked at the end.
    ASSERT_EQ(renumberSectionToMF2004(io, xref, code, nullptr), 0);
    const uint16_t now = latest(code);
    ASSERT_NE(now, code);
    EXPECT_EQ(io.getSectionWorkData(code), nullptr) << "the old version is not left lent out";
    const std::string text = textOf(now);
    // The section's own number is written with ordinary blanks; the cited numbers below are held
    // together by hard spaces.
    EXPECT_TRUE(contains(text, "Section 03 30 00")) << text;
    EXPECT_TRUE(contains(text, "Section " + held("01 33 00") + " - Submittal")) << text;
    // The table changed this title, and the text showed the old one: it follows.
    EXPECT_TRUE(contains(text, held("05 12 00") + " - Structural\r\n\x02Steel Framing.")) << text;
    EXPECT_TRUE(contains(text, "Section 02999 - Demolition")) << text;
    // A number that ends a sentence is found too.
    EXPECT_TRUE(contains(text, held("01 45 00") + ".\r\n")) << text;
    EXPECT_EQ(io.getSectionNumberText(now), "03 30 00");

    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].caption, "Section 03300");
    // Cited sections are listed by number and not in the order of the text, where 05120 comes
    // before 01450. The mark (auto) stands on the row whose title was changed along with the
    // number.
    EXPECT_EQ(sink.boxes[0].text,
              "Renumbering of section \n03300  ->  03 30 00  CAST-IN-PLACE CONCRETE"
              "\n\nCited sections renumbered:"
              "\n\t1 x  01330  ->  01 33 00  Submittal Procedures"
              "\n\t1 x  01450  ->  01 45 00  Quality Control"
              "\n\t1 x  05120  ->  05 12 00  (auto) Structural Steel Framing"
              "\n\nCited sections not in the cross-reference table:"
              "\n\t1 x  02999  ->  unknown   Demolition.");
    EXPECT_EQ(transactions.kind, 0);
}

TEST_F(RenumberingTest, BracketedAndPunctuatedNumbers) {
    const uint16_t code = addSection("09900", "PAINTING",
                                     {"Coordinate with [01330] [01450] as required.",
                                      "Refer to Section 01330, Section 01450; and Section 03300."});
    ASSERT_EQ(renumberSectionToMF2004(io, xref, code, nullptr), 0);
    const std::string text = textOf(latest(code));
    // Numbers in brackets are converted without the word "Section" in front, and the brackets stay
    // where they were.
    EXPECT_TRUE(contains(text, "[" + held("01 33 00") + "] [" + held("01 45 00") + "]")) << text;
    EXPECT_TRUE(contains(text, "Section " + held("01 33 00") + ", Section " + held("01 45 00") + ";")) << text;
    EXPECT_TRUE(contains(text, "Section " + held("03 30 00") + ".\r\n")) << text;
}

TEST_F(RenumberingTest, Failures) {
    struct Case {
        const char* name;
        std::string number;
        bool tableOpens;
        int result;
        const char* box;
    };
    // A box of nullptr means the failure shows no message and is told by the result alone. "0330"
    // has a character too few to be looked up and is reported as not found.
    const Case cases[] = {
        {"no table", "03300", false, kRenumberNoTable, nullptr},
        {"own number unknown", "02999", true, kRenumberNumberUnknown, "Section number 02999 not found."},
        {"four characters left", "0330", true, kRenumberNumberUnknown, "Section number 0330 not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.boxes.clear();
        xref.opens = c.tableOpens;
        // A new section for each case, so an earlier one cannot influence the checks on its
        // version or work data.
        const uint16_t code = addSection(c.number, "CONCRETE", {"Samples: Section 01330 - Submittals."});
        EXPECT_EQ(renumberSectionToMF2004(io, xref, code, nullptr), c.result);
        EXPECT_EQ(latest(code), code) << "nothing stored";
        EXPECT_EQ(io.getSectionWorkData(code), nullptr) << "nothing left lent out";
        if (c.box) {
            ASSERT_EQ(sink.boxes.size(), 1u);
            EXPECT_EQ(sink.boxes[0].text, c.box);
        } else {
            EXPECT_TRUE(sink.boxes.empty());
        }
    }
}

TEST_F(RenumberingTest, KnownPlaceholderNumbersNeedNoRow) {
    const uint16_t code = addSection("00000", "GENERAL NOTES", {"Nothing cited."});
    ASSERT_EQ(renumberSectionToMF2004(io, xref, code, nullptr), 0);
    // The number is converted although it has no row in the table, 00000 to 00 00 00, where 02999
    // above fails.
    EXPECT_TRUE(contains(textOf(latest(code)), "Section 00 00 00"));
}

TEST_F(RenumberingTest, AFailedStoreShowsNoNewNumberAndLeavesNothingLentOut) {
    const uint16_t code = addSection("03300", "CONCRETE", {"Samples: Section 01330 - Submittal Procedures."});
    // A stamped version takes no new version after it: the store refuses.
    io.stampSection(code);
    ASSERT_TRUE(io.getSectionStamp(code).has_value());
    ReportText report;
    // The table knows both numbers, so the conversion itself succeeds and the failure comes from
    // the store, at the last step.
    EXPECT_NE(renumberSectionToMF2004(io, xref, code, &report), 0);
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
    std::string all;
    // Joined into one text so that a new number is found whichever entry holds it.
    for (const auto& e : report)
        all += e;
    EXPECT_FALSE(contains(all, "03 30 00")) << all;
    EXPECT_FALSE(contains(all, "01 33 00")) << all;
    EXPECT_TRUE(contains(all, "not renumbered")) << all;
}

TEST_F(RenumberingTest, ProjectRenumberingReport) {
    addSection("01330", "SUBMITTAL PROCEDURES", {"Inspection: to Section 01450 - Quality Control."});
    addSection("03300", "CAST-IN-PLACE CONCRETE", {"Samples: Section 01330 - Submittal Procedures."});
    // This section has its 2004 number already, so it counts neither in the total nor among the
    // renumbered ones.
    addSection("011100", "SUMMARY OF WORK", {"Already in the 2004 numbering."}, "011100");
    int steps = 0;
    const ReportText report = renumberProject(io, xref, slot, [&](int, int total) {
        ++steps;
        EXPECT_EQ(total, 2);
    });
    // The callback runs once more than the total: two sections, three calls.
    EXPECT_EQ(steps, 3);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(std::count_if(report.begin(), report.end(),
                            [](const std::string& e) { return contains(e, "Project Renumbering to MasterFormat"); }),
              1);
    EXPECT_EQ(report.back(), "Sections renumbered: 2");
    std::string all;
    // The added line break lets the searches below, which begin with one, match at the start of an
    // entry.
    for (const auto& e : report)
        all += e + "\n";
    EXPECT_TRUE(contains(all, "\nRenumbering of section 01330\n\t\t\t01330  ->  01 33 00  SUBMITTAL PROCEDURES")) << all;
    EXPECT_TRUE(contains(all, "\nRenumbering of section 03300\n\t\t\t03300  ->  03 30 00  CAST-IN-PLACE CONCRETE"))
        << all;
    EXPECT_EQ(std::count(report.begin(), report.end(), "\n" + std::string(79, '-')), 3) << "banner and one a section";
}

TEST_F(RenumberingTest, SixCharacterNumberIsLeftAlone) {
    const uint16_t code = addSection("033000", "CONCRETE", {"Nothing."}, "033000");
    // Returns 0 although nothing is changed: a section that needs no renumbering is told to the
    // user, not treated as an error.
    EXPECT_EQ(renumberSectionCommand(io, xref, code), 0);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "This section already has a MasterFormat 2004 number.");
    EXPECT_EQ(latest(code), code);
}

TEST_F(RenumberingTest, ConvertsTheNumbersOfATextFile) {
    // The three lines end in CR LF, in LF and in nothing, and the result has to keep all three
    // endings.
    const std::string path = dir.write("notes/a.txt", "See Section 01330. Also 01330, 02999 and 03300\r\n"
                                                      "[01330] [01450]\nno numbers");
    const std::string doc = dir.write("notes/a.doc", "01450\n");
    const NumberConversion spaced = convertNumbersInFile(path, true, xref);
    EXPECT_EQ(spaced.status, NumberConversion::kDone);
    // Three numbers on the first line and two on the second make 5; 02999 stays as it was and is
    // not counted. The 3 lines include the one without numbers.
    EXPECT_EQ(spaced.message(), "Converted 5 section numbers on 3 lines.");
    // With true the pairs are parted by ordinary blanks, not by the hard spaces used in section
    // texts. The call with false writes 014500 in one piece.
    EXPECT_EQ(orvalin::testing::TestFolder::read(path),
              "See Section 01 33 00. Also 01 33 00, 02999 and 03 30 00\r\n[01 33 00] [01 45 00]\nno numbers");
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, "Section number '02999' not found.");

    const NumberConversion compact = convertNumbersInFile(doc, false, xref);
    EXPECT_EQ(compact.status, NumberConversion::kDone);
    EXPECT_EQ(orvalin::testing::TestFolder::read(doc), "014500\n");
    // Each file keeps its own backup.
    EXPECT_NE(spaced.backupPath, compact.backupPath);
    EXPECT_EQ(orvalin::testing::TestFolder::read(spaced.backupPath),
              "See Section 01330. Also 01330, 02999 and 03300\r\n[01330] [01450]\nno numbers");
    EXPECT_EQ(orvalin::testing::TestFolder::read(compact.backupPath), "01450\n");
}

TEST_F(RenumberingTest, ConversionFailuresSaySoAndChangeNothing) {
    const std::string text = "Section 01330.\n";
    const std::string path = dir.write("notes/b.txt", text);
    xref.opens = false;
    NumberConversion noTable = convertNumbersInFile(path, true, xref);
    EXPECT_EQ(noTable.status, NumberConversion::kNoTable);
    EXPECT_NE(noTable.message().find("cannot be opened"), std::string::npos);
    xref.opens = true;

    // A backup that cannot be written: a folder stands where it would go.
    ::mkdir(conversionBackupPath(path).c_str(), 0700);
    // With no backup the conversion stops before it touches the file, so the original text is
    // still there.
    const NumberConversion noBackup = convertNumbersInFile(path, true, xref);
    EXPECT_EQ(noBackup.status, NumberConversion::kBackupFailed);
    EXPECT_NE(noBackup.message().find("was not changed"), std::string::npos) << noBackup.message();
    EXPECT_EQ(orvalin::testing::TestFolder::read(path), text);

    // The converted text cannot be written beside the file: the file stays as it was, its backup made.
    ::rmdir(conversionBackupPath(path).c_str());
    ::mkdir((path + ".converting").c_str(), 0700);
    // The folder in the backup's place is gone, so the backup succeeds this time. The new text
    // goes to a neighbour file first, and a folder now holds that name.
    const NumberConversion noWrite = convertNumbersInFile(path, true, xref);
    EXPECT_EQ(noWrite.status, NumberConversion::kWriteFailed);
    EXPECT_NE(noWrite.message().find("cannot be written"), std::string::npos) << noWrite.message();
    EXPECT_EQ(orvalin::testing::TestFolder::read(path), text);
    EXPECT_EQ(orvalin::testing::TestFolder::read(noWrite.backupPath), text);

    // A missing and an empty file are told apart by their messages, the first severe, the second a
    // warning.
    EXPECT_EQ(convertNumbersInFile(dir.file("notes/missing.txt"), true, xref).message(),
              "Severe: File is not accessible!");
    EXPECT_EQ(convertNumbersInFile(dir.write("notes/empty.txt", ""), true, xref).message(), "Warning: File is empty!");
}

// Regression: the converted text was written beside the name given and
// renamed over it, so a link became a file of its own (the file it led to
// kept the old numbers) and the file lost its permissions.
TEST_F(RenumberingTest, ConversionWritesThroughLinksAndKeepsThePermissions) {
    // Neither mode is 0644, which a new file gets under the common umask 022, so a file made anew
    // without its permissions being copied would be noticed.
    const struct {
        const char* name;
        bool throughLink;
        mode_t mode;
    } cases[] = {{"a file", false, 0604}, {"a link to a file", true, 0640}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string real = dir.write(std::string("linked/") + c.name + ".txt", "See Section 01330.\n");
        // Set by chmod because, unlike the mode given at creation, it is not reduced by the umask.
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        std::string path = real;
        if (c.throughLink) {
            path = dir.file(std::string("notes/") + c.name + ".txt");
            ::mkdir(dir.file("notes").c_str(), 0700);
            ASSERT_EQ(::symlink(real.c_str(), path.c_str()), 0);
        }
        const NumberConversion done = convertNumbersInFile(path, true, xref);
        ASSERT_EQ(done.status, NumberConversion::kDone) << done.message();
        struct stat st {};
        // lstat looks at the name itself and so sees a link as a link; stat below follows it to
        // the file.
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(S_ISLNK(st.st_mode), c.throughLink) << "the name stays what it was";
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        // The mask drops the file type bits that st_mode also holds and keeps the permissions.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
        EXPECT_EQ(orvalin::testing::TestFolder::read(real), "See Section 01 33 00.\n");
        // Through a link, too, the backup must hold the old text of the file behind it.
        EXPECT_EQ(orvalin::testing::TestFolder::read(done.backupPath), "See Section 01330.\n");
    }
}
