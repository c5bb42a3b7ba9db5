// The install engine over a real installer project: masters written per
// package, format and language, deliveries copied, withdrawn sections
// removed, cancel, the converter, and names that try to leave the folders.
#include "shell/installer/InstallerEngine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

#include "shell/app/KrvpioProjectStore.h"
#include "store/projectfile/InstallerEntries.h"
#include "tests/support/TestFolder.h"
#include "workspace/exports/WordExportDefaults.h"

namespace orvalin::shell::installer {
namespace {

using orvalin::testing::TestFolder;
using Icon = InstallerFeedback::Icon;

// Plays the user and the progress window for the engine. Tests set the first fields to steer a run
// and read the recorded messages, range and closing afterwards.
struct RecordingFeedback : InstallerFeedback {
    bool progress = true;
    int cancelAtPump = -1;  // the pump (0 first) at which the user cancels
    int pumps = 0;
    std::vector<std::pair<Icon, std::string>> messages;
    std::vector<int> positions;
    // Stays at -1 until the engine sets a range, so a missing call cannot pass for a range of 0.
    int total = -1, step = -1;
    bool closed = false;

    bool openProgress() override { return progress; }
    void setProgressRange(int t, int s) override { total = t, step = s; }
    void setProgressPosition(int p) override { positions.push_back(p); }
    void closeProgress() override { closed = true; }
    // With -1 the first condition fails, so nothing is counted or cancelled. With 2 the first two
    // calls return false, and the third and later ones return true, as for a user whose cancel
    // stays in force.
    bool pump() override { return cancelAtPump >= 0 && pumps++ >= cancelAtPump; }
    void message(Icon icon, const std::string& text) override { messages.emplace_back(icon, text); }
    std::string allText() const {
        std::string all;
        for (const auto& [icon, text] : messages)
            all += text + "\n";
        return all;
    }
};

// Makes a fixed-size descriptor field: the text is cut to leave room for a NUL and the rest is
// filled with NULs. "041111" with size 7 becomes six digits and one NUL; "Masonry" with size 80
// gets 73 NULs.
std::string field(const std::string& text, size_t size) {
    std::string f = text.substr(0, size - 1);
    f.resize(size, '\0');
    return f;
}

// The smallest section with a title in both languages. The id appears in the attribute and in the
// English title, so a written file shows which section it came from.
std::string master(const std::string& id, const std::string& number) {
    return "<sect id=\"" + id + "\"><header><no>" + number +
           "</no><title><eng>Masonry " + id + "</eng><fre>Maçonnerie</fre></title></header>"
           "<sectcon><part1><art><ti><eng>General</eng></ti></art></part1></sectcon></sect>";
}

// Runs the engine over a real project in a temporary folder. A test adds sections, adjusts the
// request, then calls run() and looks at the files, counts and messages. Sections must be added
// before run(), which walks the project as it then stands.
class InstallerEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = folder.file("release.spp");
        ASSERT_EQ(io().createProject(6, &slot, false, 0, false, &path, true), 0);
        // The order is structured, Word, WordPerfect, line format, the same indexes that en() and
        // fr() take. By default the first and last are on; tests of the other two replace the
        // whole list.
        request.formats = {true, false, false, true};
        request.numberFormat = 2;
        // Gives each format and language its own folder, so a file written to the wrong place
        // shows up. These are only paths: some tests rely on the folders not existing until the
        // engine writes into them. The closing slash matters because en() and fr() append names
        // directly.
        for (int f = 0; f < kFormatCount; ++f) {
            request.englishTargets[f] = folder.file("out/en" + std::to_string(f)) + "/";
            request.frenchTargets[f] = folder.file("out/fr" + std::to_string(f)) + "/";
        }
        request.word = request.wordPerfect = request.plus = workspace::clearedWordExportOptions();
    }
    void TearDown() override {
        // The slot stays 0 when the project could not be created, and then there is nothing to
        // close.
        if (slot)
            io().closeProject(slot);
    }

    store::KRVPIO& io() { return store_.krvpio(); }

    // Adds a structured master to the packages whose bits are set in the two masks, and returns
    // the section code from which keyOf() derives the file name.
    uint16_t addMaster(const std::string& number, uint32_t divisions, uint32_t disciplines,
                       const std::string& id = "S1", const std::string& date = "2008/06/15",
                       const std::string& time = "10:20:30") {
        store::SectionDescriptor d;
        d.role = 0, d.type = store::kTypeStructured, d.state = 0;
        d.number = field(number, 7);
        d.title = field("Masonry", 80);
        d.date = field(date, 11);
        d.time = field(time, 9);
        store::setInstallerPackages(d, divisions, disciplines);
        uint16_t code = 0;
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_EQ(io().addSectionBuffer(slot, d, nullptr, &code, master(id, number), false, nullptr), 0);
        return code;
    }

    // Adds an external file entry that steers the install instead of being a master. In these
    // tests flag 0x20 marks a file to deliver and 0x40 a section to remove; formats selects the
    // formats that receive a delivery.
    uint16_t addEntry(const std::string& number, uint8_t flags, uint8_t formats, const std::string& source,
                      const std::string& bytes, uint32_t divisions = 0, uint32_t disciplines = 0,
                      int language = -1) {
        store::SectionDescriptor d;
        d.role = 3, d.type = store::kTypeExternal, d.state = 7;
        d.flags = flags;
        d.number = field(number, 7);
        d.date = field("2007/01/02", 11);
        d.time = field("03:04:05", 9);
        d.optionSet = 0x08, d.optionValue = 0x08;
        // Option bit 0x01 says that a language was chosen, and the value then holds it, 1 being
        // French. With -1 the bit stays clear and the file is delivered for both languages.
        if (language >= 0) {
            d.optionSet |= 0x01;
            d.optionValue |= uint8_t(language);
        }
        store::setInstallerPackages(d, divisions, disciplines, formats);
        uint16_t code = 0;
        EXPECT_EQ(io().addSectionBuffer(slot, d, &source, &code, bytes, false, nullptr), 0);
        return code;
    }

    // Builds a new engine from the current request and copies its counts out before it is
    // destroyed, so they can be read after a cancelled run too.
    int run() {
        InstallerEngine engine(io(), slot, request, feedback, settings);
        const int rc = engine.installMasters();
        counts = engine.counts();
        return rc;
    }

    // Asks the store for the file name part, so the expected paths follow its numbering instead of
    // repeating it.
    std::string keyOf(uint16_t code) { return io().getSectionFileNumber(code, true); }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }
    std::string en(int f, const std::string& rest) { return request.englishTargets[f] + rest; }
    std::string fr(int f, const std::string& rest) { return request.frenchTargets[f] + rest; }

    TestFolder folder;
    KrvpioProjectStore store_;
    int slot = 0;
    InstallRequest request;
    RecordingFeedback feedback;
    store::SystemSettings settings;
    InstallCounts counts;
};

constexpr uint32_t bit(int n) { return 1u << n; }

TEST_F(InstallerEngineTest, WritesEachMasterOncePerPackageAndLanguage) {
    // Two division packages here and one discipline package below make three structured files. The
    // line format writes each of those once per language, which makes six.
    const std::string key1 = keyOf(addMaster("041111", bit(1) | bit(3), 0, "S1"));
    const std::string key2 = keyOf(addMaster("042222", 0, bit(2), "S2"));

    EXPECT_EQ(run(), 0);

    // Structured masters: one folder for both languages, written once per package.
    EXPECT_TRUE(exists(en(0, "01/" + key1 + ".sgm")));
    EXPECT_TRUE(exists(en(0, "03/" + key1 + ".sgm")));
    EXPECT_TRUE(exists(en(0, "Structural/" + key2 + ".sgm")));
    EXPECT_EQ(counts.structured, 3);
    // Line-format masters: once per package and language.
    EXPECT_TRUE(exists(en(3, "E01/ES" + key1 + ".mas")));
    EXPECT_TRUE(exists(fr(3, "F03/FD" + key1 + ".mas")));
    EXPECT_TRUE(exists(fr(3, "FST/FD" + key2 + ".mas")));
    EXPECT_EQ(counts.plus, 6);
    EXPECT_NE(TestFolder::read(en(0, "01/" + key1 + ".sgm")).find("<sect id=\"S1\">"), std::string::npos);
    // The summary tells what was written, the last message the closing note.
    ASSERT_GE(feedback.messages.size(), 2u);
    // The index would wrap around with fewer than two messages, hence the assertion before it.
    EXPECT_EQ(feedback.messages[feedback.messages.size() - 2].second,
              "Installed:\n\t3 structured master file(s),\n\t6 KRV-Edit/Plus file(s).");
    EXPECT_TRUE(feedback.closed);
}

TEST_F(InstallerEngineTest, PackageFoldersFollowTheTables) {
    struct Case {
        int kind, bit;
        const char *structured, *code;
    };
    // Kind 0 stands for divisions and kind 1 for disciplines. The bit is not always the folder's
    // number, as bit 15 gives "21", and the two name tables differ, as bit 25 gives "34Arch" and
    // "34VAR".
    const Case cases[] = {
        {0, 1, "01", "01"},         {0, 15, "21", "21"},          {0, 25, "34Arch", "34VAR"},
        {0, 26, "34Engr", "34ENG"}, {0, 28, "42-44", "42-44"},    {0, 29, "", ""},
        {1, 1, "Landscape", "LS"},  {1, 11, "PerfEngr", "PBENG"}, {1, 12, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.bit));
        EXPECT_EQ(structuredPackageName(c.kind, c.bit), c.structured);
        EXPECT_EQ(wordProcessorPackageCode(c.kind, c.bit), c.code);
    }
}

TEST_F(InstallerEngineTest, APackageWithoutANameWritesIntoTheTargetItself) {
    // Bit 29 has an empty name in both tables. Structured files then land directly in the target,
    // while the line format still has its language letter as a folder, "E" or "F".
    const uint16_t code = addMaster("045555", bit(29), 0);
    EXPECT_EQ(run(), 0);
    const std::string key = keyOf(code);
    EXPECT_TRUE(exists(en(0, key + ".sgm")));
    EXPECT_TRUE(exists(en(3, "E/ES" + key + ".mas")));
    EXPECT_TRUE(exists(fr(3, "F/FD" + key + ".mas")));
}

TEST_F(InstallerEngineTest, OfTwoSectionsWithOneNumberTheLaterWins) {
    // The two sections differ only in their id, which is how the written file reveals its source.
    addMaster("047777", bit(1), 0, "FIRST");
    const uint16_t code = addMaster("047777", bit(1), 0, "SECOND");
    request.formats = {true, false, false, false};
    EXPECT_EQ(run(), 0);
    const std::string key = keyOf(code);
    EXPECT_NE(TestFolder::read(en(0, "01/" + key + ".sgm")).find("SECOND"), std::string::npos);
    // The pair yields one file, and the progress total is 1 as well, not 2.
    EXPECT_EQ(counts.structured, 1);
    // Only the structured box: the total is the sections plus nothing else.
    EXPECT_EQ(feedback.total, 1);
    EXPECT_EQ(feedback.step, 2);
}

TEST_F(InstallerEngineTest, WrittenFilesKeepTheSectionsDateAndTime) {
    const uint16_t code = addMaster("048888", bit(1), 0, "S1", "2008/06/15", "10:20:30");
    request.formats = {true, false, false, false};
    EXPECT_EQ(run(), 0);
    const std::string key = keyOf(code);
    struct stat st {};
    ASSERT_EQ(::stat(en(0, "01/" + key + ".sgm").c_str(), &st), 0);
    std::tm tm{};
    // The year counts from 1900 and the month from 0, so 108 and 5 mean June 2008.
    tm.tm_year = 108, tm.tm_mon = 5, tm.tm_mday = 15, tm.tm_hour = 10, tm.tm_min = 20, tm.tm_sec = 30;
    // Lets mktime work out daylight saving for that date. A fixed 0 would be an hour off wherever
    // summer time applies in June.
    tm.tm_isdst = -1;
    EXPECT_EQ(st.st_mtime, std::mktime(&tm));
}

TEST_F(InstallerEngineTest, DeliveriesGoToTheirLanguagesFolders) {
    // Only the last part of the stored Windows path becomes the file name, so this one arrives as
    // "both.pdf".
    addEntry("050000", 0x20, store::kDeliverStructured | store::kDeliverLineFormat, "C:\\docs\\both.pdf", "both");
    addEntry("050001", 0x20, store::kDeliverLineFormat, "C:\\docs\\french.pdf", "fr only", 0, 0, 1);
    EXPECT_EQ(run(), 0);
    // A structured delivery goes to the one structured target, in each pass it serves.
    EXPECT_EQ(TestFolder::read(en(0, "both.pdf")), "both");
    EXPECT_EQ(TestFolder::read(en(3, "both.pdf")), "both");
    EXPECT_EQ(TestFolder::read(fr(3, "both.pdf")), "both");
    EXPECT_EQ(TestFolder::read(fr(3, "french.pdf")), "fr only");
    EXPECT_FALSE(exists(en(3, "french.pdf")));
    EXPECT_EQ(counts.delivered, 5);  // both: structured twice and two languages; french: once
}

TEST_F(InstallerEngineTest, DeletionEntriesRemoveWithdrawnFilesFromTheirPackages) {
    // A section that is still current, in another package, so an ordinary install runs alongside
    // the removals.
    addMaster("041111", bit(2), 0);
    const uint16_t withdrawn = addEntry("046666", 0x40, 0, "x.txt", "x", bit(1), 0);
    addEntry("046667", 0x40, 0, "y.txt", "y", 0, 0);  // no valid packages: removes nothing
    store::SectionDescriptor d = io().sectionEntry(withdrawn).descriptor;
    // Checks the precondition first: an entry without valid packages removes nothing, and the test
    // would then fail for a reason that has nothing to do with removal.
    ASSERT_TRUE(store::hasInstallerPackages(d));
    const std::string gone = io().getSectionFileNumber(withdrawn, true);
    // Plants the files of an earlier install under the names the engine will look for: one
    // structured file and one line-format file per language, hence three removals.
    folder.write("out/en0/01/" + gone + ".sgm", "old");
    folder.write("out/en3/E01/ES" + gone + ".mas", "old");
    folder.write("out/fr3/F01/FD" + gone + ".mas", "old");
    folder.write("out/en3/E01/ES046667.mas", "keep");
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(exists(en(0, "01/" + gone + ".sgm")));
    EXPECT_FALSE(exists(en(3, "E01/ES" + gone + ".mas")));
    EXPECT_FALSE(exists(fr(3, "F01/FD" + gone + ".mas")));
    EXPECT_TRUE(exists(en(3, "E01/ES046667.mas")));
    EXPECT_EQ(counts.removed, 3);
    EXPECT_NE(feedback.allText().find("Removed:\t3 other file(s)."), std::string::npos) << feedback.allText();
}

TEST_F(InstallerEngineTest, CancelStopsTheWalkAndStillSummarises) {
    addMaster("041111", bit(1), 0);
    // Cancels at the very first pump. The engine must reach it before it creates any target
    // folder, as the missing folder below shows.
    feedback.cancelAtPump = 0;
    EXPECT_EQ(run(), kInstallCancelled);
    EXPECT_EQ(counts.formats(), 0);
    EXPECT_FALSE(exists(request.englishTargets[0]));
    // A cancelled run still gives its summary and the closing note, here as a warning because
    // nothing was written.
    ASSERT_EQ(feedback.messages.size(), 2u);
    EXPECT_EQ(feedback.messages[0].first, Icon::Warning);  // nothing installed
}

TEST_F(InstallerEngineTest, WordPerfectNeedsAConfiguredConverter) {
    addMaster("041111", bit(1), 0);
    request.formats = {false, false, true, false};
    // A missing converter is reported in a message and skips the format; the run itself still
    // returns 0.
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(counts.wordPerfect, 0);
    EXPECT_NE(feedback.allText().find("No WordPerfect converter is configured"), std::string::npos);
    EXPECT_FALSE(exists(request.englishTargets[2]));
}

TEST_F(InstallerEngineTest, WordPerfectFilesComeFromTheConverter) {
    const uint16_t code = addMaster("041111", bit(1), 0);
    request.formats = {false, false, true, false};
    // A stand-in converter: "6", the line-format file, the output path.
    const std::string converter = folder.write("convert.sh", "#!/bin/sh\n[ \"$1\" = 6 ] || exit 2\n"
                                                             "{ echo WPD; cat \"$2\"; } > \"$3\"\n");
    ::chmod(converter.c_str(), 0700);
    request.wordPerfectConverter = converter;
    request.workFolder = folder.file("work");
    // The work folder is made here and lies apart from the targets, so any file left in it can be
    // checked for at the end.
    std::filesystem::create_directories(request.workFolder);
    EXPECT_EQ(run(), 0);
    const std::string key = keyOf(code);
    const std::string english = TestFolder::read(en(2, "E01/ES" + key + ".wpd"));
    // rfind with position 0 matches only at the start, so the file must begin with the line the
    // converter script wrote.
    EXPECT_EQ(english.rfind("WPD\n", 0), 0u) << english;
    EXPECT_TRUE(exists(fr(2, "F01/FD" + key + ".wpd")));
    EXPECT_EQ(counts.wordPerfect, 2);
    // The work files are gone.
    EXPECT_TRUE(std::filesystem::is_empty(request.workFolder));
}

TEST_F(InstallerEngineTest, AConverterThatWritesNothingCountsNothing) {
    const uint16_t code = addMaster("041111", bit(1), 0);
    request.formats = {false, false, true, false};
    // Exits with 1 and leaves no output. The run still returns 0, so a failed conversion shows in
    // the count and not in the result.
    const std::string converter = folder.write("fail.sh", "#!/bin/sh\nexit 1\n");
    ::chmod(converter.c_str(), 0700);
    request.wordPerfectConverter = converter;
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(counts.wordPerfect, 0);
    const std::string key = keyOf(code);
    EXPECT_FALSE(exists(en(2, "E01/ES" + key + ".wpd")));
}

TEST_F(InstallerEngineTest, AConverterThatFailsAfterWritingCountsNothing) {
    const uint16_t code = addMaster("041111", bit(1), 0);
    request.formats = {false, false, true, false};
    // Writes a part of a document, then reports its failure.
    const std::string converter = folder.write("half.sh", "#!/bin/sh\necho PART > \"$3\"\nexit 3\n");
    ::chmod(converter.c_str(), 0700);
    request.wordPerfectConverter = converter;
    EXPECT_EQ(run(), 0);
    // The script did write a file, so the existence of output is not enough: the exit status
    // decides, and the partial document must not reach the target.
    EXPECT_EQ(counts.wordPerfect, 0);
    EXPECT_FALSE(exists(en(2, "E01/ES" + keyOf(code) + ".wpd")));
}

TEST_F(InstallerEngineTest, NamesFromTheProjectNeverLeaveTheTargets) {
    folder.write("victim.txt", "keep me");
    // The stored name tries to climb out of the target with backslash steps, which are separators
    // in the project's names even where the file system uses slashes.
    addEntry("050000", 0x20, store::kDeliverLineFormat, "..\\..\\..\\victim.txt", "evil");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(TestFolder::read(folder.file("victim.txt")), "keep me");
    // The stored name's folders are dropped: the file lands in each target.
    EXPECT_EQ(TestFolder::read(en(3, "victim.txt")), "evil");
    EXPECT_EQ(TestFolder::read(fr(3, "victim.txt")), "evil");

    // Rejected are the empty name, the two dot names, either kind of separator, a space and a
    // control character. Digits, underscores and inner dots pass.
    const char* unsafe[] = {"", ".", "..", "a/b", "..\\x", "a b", "x\n"};
    for (const char* name : unsafe)
        EXPECT_FALSE(isSafeFileName(name)) << name;
    EXPECT_TRUE(isSafeFileName("04_11_11.01"));
}

TEST_F(InstallerEngineTest, ATargetThatIsNoAbsoluteFolderLeavesItsFormatOut) {
    addMaster("041111", bit(1), 0);
    // One bad target drops the whole format: the French folder is still usable, yet no line-format
    // file is written. The structured format goes on as usual.
    request.englishTargets[3] = "relative/";
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(counts.plus, 0);
    EXPECT_EQ(counts.structured, 1);
    // Looks below the working directory, where a relative target would have ended up.
    EXPECT_FALSE(exists("relative"));
}

TEST_F(InstallerEngineTest, WordFilesAreRtfWithTheFittedHeader) {
    const uint16_t code = addMaster("041111", bit(1), 0);
    request.formats = {false, true, false, false};
    EXPECT_EQ(run(), 0);
    const std::string key = keyOf(code);
    const std::string rtf = TestFolder::read(en(1, "E01/ES" + key + ".rtf"));
    // An RTF document starts with this group, so the check tells a real conversion from copied
    // section text.
    EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf.substr(0, 200);
    EXPECT_TRUE(exists(fr(1, "F01/FD" + key + ".rtf")));
    EXPECT_EQ(counts.word, 2);
}

}  // namespace
}  // namespace orvalin::shell::installer
