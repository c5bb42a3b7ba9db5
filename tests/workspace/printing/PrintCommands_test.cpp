/*
 * Runs print jobs against an opening hook that stands in for the editor, then checks what the hook
 * was handed. The hook copies the run options and the series file while the run is still on,
 * because the temporary section that leads to the file is gone from the project afterwards. Tests
 * compare these recorded calls with the section count and the message boxes. Two tests at the top
 * try the division PDF names and the series file writer without a project. The private temp folder
 * and the first-print flag live outside the fixture, so SetUp sets them again for each fixture
 * test.
 */
#include "workspace/printing/PrintCommands.h"
#include "workspace/printing/SeriesFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "platform/TempFiles.h"
#include "store/projectfile/TransactionRecord.h"
#include "tests/support/TestFolder.h"
#include "tests/workspace/reports/ReportsFixture.h"
#include "workspace/editing/EditIndexFile.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;

namespace {

// Four bytes, lowest first, as the series file stores its count and offsets: 16 becomes 10 00 00
// 00 in hex. The cast to char keeps the low eight bits of the shifted value.
std::string u32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(v >> (8 * i));
    return s;
}

struct OpenCall {
    uint16_t code;
    int runMode;
    int language;
    EditRunOptions options;
    std::string seriesFile;  // what the series file held at the run
};

class PrintCommandsTest : public ::testing::Test {
protected:
    // The temp folder is moved before anything prints, so series files land under the test's own
    // folder. The flag is set to 1 here because a print in an earlier test changes it.
    void SetUp() override {
        setSystemSettingsDefaults(settings);
        orvalin::platform::setPrivateTempFolderForTests(folder.file("tmp"));
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        io.setTransactionRecord(&transactions);
        firstPrintFlag() = 1;
    }
    void TearDown() override { orvalin::platform::setPrivateTempFolderForTests(""); }

    // Adds a section straight from a buffer. A refused add is reported by EXPECT, which does not
    // stop the test, and the code returned is then still kNoSection.
    uint16_t add(const char* number, const std::string& body, int state = 3) {
        SectionDescriptor d;
        d.state = state;
        d.number = makeField(number, 7);
        d.title = makeField(std::string("Title ") + number, 80);
        uint16_t c = kNoSection;
        EXPECT_EQ(io.addSectionBuffer(slot, d, nullptr, &c, body, false, nullptr), 0);
        return c;
    }

    // The hooks capture the fixture, so the returned object must not outlive the test. Without a
    // dialog argument the printRange hook stays an empty function, which is enough for tests that
    // call printCombined or printSection directly.
    PrintCommands commands(std::function<bool(bool, EditRunOptions*, PrintSeriesData*)> dialog = {}) {
        PrintHooks h;
        h.openSection = [this](uint16_t code, int mode, int language) {
            OpenCall call{code, mode, language, {}, {}};
            // The options are copied, not pointed to, since they are compared after the run has
            // ended. With none set for the section, the call keeps default options.
            if (const EditRunOptions* o = io.getEditRunOptions(code))
                call.options = *o;
            std::string p1;
            // In a series run the section opened is the temporary one, and its linked path names
            // the series file. If the path cannot be read, seriesFile stays empty and the
            // comparison in the test fails.
            if (mode == kRunPrintAll && io.readLinkedProjectPath(code, p1) == 0)
                call.seriesFile = TestFolder::read(p1);
            // The editor reports each printed section's page count.
            if (call.options.sendBackPageCount)
                for (uint16_t printed : call.options.seriesCodes)
                    io.setSeriesPageCount(printed, 2);
            opened.push_back(call);
            return 1;
        };
        h.printRange = std::move(dialog);
        // Reads the fixture's list when asked, so a test may change the selection after the
        // commands object is made.
        h.selectedSections = [this](bool) { return selected; };
        return PrintCommands(io, settings, slot, std::move(h));
    }

    // The text a section goes to the series with.
    std::string prepared(uint16_t code) {
        // Gives the expected bytes for a series file by opening the section for output as export
        // type 1. The text is copied before resetSection, which releases the work data the pointer
        // leads to.
        WordExportOptions w;
        w.exportType = 1;
        EXPECT_EQ(io.openSectionForOutput(code, w), 0);
        const std::string text = *io.getSectionWorkData(code);
        io.resetSection(code);
        return text;
    }

    // Declared first and so destroyed last, after the project store that has its file in this
    // folder.
    TestFolder folder;
    KRVPIO io;
    TransactionRecord transactions;
    SystemSettings settings;
    int slot = 0;
    std::vector<OpenCall> opened;
    std::vector<uint16_t> selected;
};

}  // namespace

TEST(SeriesFile, DivisionPdfNames) {
    // The index runs one ahead of the division: 49 gives 48. From 50 letters take over, A to G up
    // to 56, then Z for 57, and from 58 the name is XXX. The cases sit on both sides of these
    // changes.
    const std::pair<int, const char*> cases[] = {{1, "DIV_00"}, {2, "DIV_01"}, {49, "DIV_48"}, {50, "DIV_A"},
                                                 {56, "DIV_G"}, {57, "DIV_Z"}, {58, "XXX"}, {59, "XXX"}};
    for (const auto& [index, name] : cases)
        EXPECT_EQ(divisionPdfName(index), name) << index;
}

// A text that cannot be written whole leaves its slot at 0: the offset goes
// in only after the text. The child process writes under a file-size limit.
TEST(SeriesFile, AFailedTextLeavesItsOffsetAtZero) {
    TestFolder folder;
    const std::string path = folder.file("series");
    // A child takes the limit so that the test process can go on writing files of its own size.
    // The child makes no assertions; its exit code carries the result.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends a process that writes past its limit. Ignored, it lets the write
        // fail with an error, which is the path under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes hold the head and the first text, 4 + 2 * 4 + 5 = 17, but not the 100
        // characters that follow.
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        SeriesFileWriter w;
        const bool ok = w.create(path, 2) && w.append(0, "first") && !w.append(1, std::string(100, 'x'));
        // _exit leaves without running the exit handlers or flushing the stdio buffers copied from
        // the parent, which would otherwise print the parent's pending output twice.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const std::string bytes = TestFolder::read(path);
    // At least 17, not exactly: part of the failed text may have reached the file before the limit
    // stopped it.
    ASSERT_GE(bytes.size(), 17u);
    // The head is the count 2, then one offset for each slot. The first text starts right behind
    // the head at 12; the second slot still holds 0.
    EXPECT_EQ(bytes.substr(0, 12), u32(2) + u32(12) + u32(0));
    EXPECT_EQ(bytes.substr(12, 5), "first");
}

// Three sections, the second without text: offsets for the first and the
// third, 0 for the second, the texts back to back; the temporary section
// that hands the file to the editor never stays in the project.
TEST_F(PrintCommandsTest, TheSeriesFileHoldsTheTextsWithTheirOffsets) {
    const uint16_t a = add("011000", "first\r\n");
    const uint16_t b = add("012000", "second\r\n");
    const uint16_t c = add("013000", "third\r\n");
    // Taken before the run, and for the first and third section only, as the second has no place
    // in the expected texts.
    const std::string ta = prepared(a), tc = prepared(c);
    // The second section's text is gone from under it (its body fails to read).
    SectionEntry e = io.sectionEntry(b);
    e.recordOffset = 0;
    // The changed entry is written back over the stored bytes, so the project itself now holds the
    // zero offset and not just the local copy.
    const std::vector<uint8_t> bytes = writeSectionEntry(e);
    std::copy(bytes.begin(), bytes.end(), io.getSectionEntry(b).begin());
    const int before = io.countSections(slot);

    EditRunOptions o;
    o.firstPage = 1;
    o.lastPage = 999;
    const SeriesRun run = commands().printCombined({a, b, c}, o);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].runMode, kRunPrintAll);
    EXPECT_EQ(opened[0].language, 2);
    // The section without text is dropped from the codes, though it keeps its slot in the file.
    EXPECT_EQ(opened[0].options.seriesCodes, (std::vector<uint16_t>{a, c}));
    // The head is the count and three offsets, 4 + 3 * 4 = 16 bytes. The count stays 3 with two
    // texts present, so slot positions still match the sections asked for.
    const uint32_t head = 16;
    const std::string expected = u32(3) + u32(head) + u32(0) + u32(head + uint32_t(ta.size())) + ta + tc;
    EXPECT_EQ(opened[0].seriesFile, expected);
    // The file must outlast the call: the caller gets its path and can still read the same bytes.
    EXPECT_EQ(TestFolder::read(run.path), expected);
    EXPECT_EQ(io.countSections(slot), before);
    EXPECT_FALSE(transactions.isOpen());
}

// The series entry used to end a transaction of its kind that another
// operation had opened.
TEST_F(PrintCommandsTest, ATransactionOpenedElsewhereIsLeftToItsOwner) {
    const uint16_t a = add("011000", "first\r\n");
    // Opened before the print with the kind the series entry uses, so checking the kind alone
    // would take it for the series' own. It has to be open, with its kind unchanged, after the
    // run.
    ASSERT_TRUE(transactions.open(17, TransactionRecord::kStorePhase));
    EditRunOptions o;
    o.firstPage = 1;
    o.lastPage = 999;
    const SeriesRun run = commands().printCombined({a}, o);
    EXPECT_FALSE(run.path.empty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(transactions.isOpen());
    EXPECT_EQ(transactions.kind, 17);
}

TEST_F(PrintCommandsTest, SeriesFailuresAreReported) {
    const uint16_t a = add("011000", "first\r\n");
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    // No series file: an error, not a print.
    const std::string blocker = folder.write("blocker", "x");
    // The folder would have to lie under a plain file, which cannot be made, so creating the
    // series file fails.
    orvalin::platform::setPrivateTempFolderForTests(blocker + "/tmp");
    EXPECT_TRUE(commands().printCombined({a}, EditRunOptions()).path.empty());
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(sink.boxes.size(), 1u);
    // Compares the first 20 characters only, so the values filled in further on do not matter.
    EXPECT_TRUE(sink.boxes[0].text.starts_with(orvalin::platform::formatNumbered(237, {"", "x"}).substr(0, 20)));

    // The temporary section cannot be added (a project opened for reading).
    orvalin::platform::setPrivateTempFolderForTests(folder.file("tmp"));
    io.slot(slot).openMode = 1;
    EXPECT_TRUE(commands().printCombined({a}, EditRunOptions()).path.empty());
    EXPECT_TRUE(opened.empty());
    // The sink is not cleared between the two failures, so the second message is at index 1. Its
    // text carries the store's own result code.
    ASSERT_EQ(sink.boxes.size(), 2u);
    EXPECT_EQ(sink.boxes[1].text, orvalin::platform::formatNumbered(239, {std::to_string(kOpenedReadOnly)}));
}

TEST_F(PrintCommandsTest, OneSectionPrintsPageOneAndTheFirstPrintWaitsLonger) {
    const uint16_t a = add("011000", "first\r\n");
    // One object serves both prints. The flag SetUp left at 1 gives the first a wait of 3 seconds,
    // the second gets 1. The argument false limits a print to page 1; true extends it to 999.
    PrintCommands p = commands();
    p.printSection(a, false);
    p.printSection(a, true);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].runMode, kRunPrint);
    EXPECT_EQ(opened[0].options.firstPage, 1);
    EXPECT_EQ(opened[0].options.lastPage, 1);
    EXPECT_EQ(opened[0].options.waitSeconds, 3);
    EXPECT_EQ(opened[1].options.lastPage, 999);
    EXPECT_EQ(opened[1].options.waitSeconds, 1);
}

TEST_F(PrintCommandsTest, APrintPerDivisionNamesEachPdf) {
    const uint16_t a = add("011000", "a\r\n");
    const uint16_t b = add("012000", "b\r\n");
    const uint16_t c = add("031000", "c\r\n");
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    // Stands in for the user's choice: print mode 3 makes one run per division, and section choice
    // 2 takes all three sections here, though none is marked as edited.
    PrintCommands p = commands([](bool series, EditRunOptions*, PrintSeriesData* s) {
        EXPECT_TRUE(series);
        s->printMode = 3;
        s->sectionChoice = 2;
        return true;
    });
    p.printSeries(3);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].options.pdfName, "DIV_01");
    EXPECT_EQ(opened[0].options.printToPdf, 1);
    EXPECT_EQ(opened[0].options.seriesCodes, (std::vector<uint16_t>{a, b}));
    EXPECT_EQ(opened[1].options.pdfName, "DIV_03");
    EXPECT_EQ(opened[1].options.seriesCodes, (std::vector<uint16_t>{c}));
    ASSERT_EQ(sink.boxes.size(), 1u);
    // The closing message counts sections, 2 + 1 = 3, and not the two runs.
    EXPECT_EQ(sink.boxes[0].text, orvalin::platform::formatNumbered(238, {"3"}));
}

TEST_F(PrintCommandsTest, SeriesModesAndEmptyRuns) {
    // State 4 against 3 is what sets the sections apart: section choice 1 picks up the first and
    // leaves the second.
    const uint16_t a = add("011000", "a\r\n", 4);
    add("012000", "b\r\n", 3);
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    PrintSeriesData chosen;
    // Captures chosen by reference, so one commands object serves all cases. The language already
    // in the data is saved around the assignment, which replaces the whole struct.
    PrintCommands p = commands([&chosen](bool, EditRunOptions*, PrintSeriesData* s) {
        const int language = s->language;
        *s = chosen;
        s->language = language;
        return true;
    });
    struct Case {
        const char* what;
        int mode, choice;
        size_t runs;
        const char* count;
    };
    const Case cases[] = {
        {"each edited section on its own", 2, 1, 1, "1"},
        {"structured masters on their own print nothing", 2, 3, 0, "0"},
        {"nothing marked prints nothing", 1, 3, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs are counted per case, while the boxes pile up in the sink, hence back() for the
        // latest message.
        opened.clear();
        chosen.printMode = c.mode;
        chosen.sectionChoice = c.choice;
        p.printSeries(3);
        EXPECT_EQ(opened.size(), c.runs);
        if (c.runs == 1) {
            EXPECT_EQ(opened[0].code, a);
            EXPECT_EQ(opened[0].runMode, kRunPrint);
        }
        EXPECT_EQ(sink.boxes.back().text, orvalin::platform::formatNumbered(238, {c.count}));
    }

    // A division print with no row selected says so.
    selected.clear();
    p.printDivision();
    EXPECT_EQ(sink.boxes.back().text, orvalin::platform::formatNumbered(236));
}

// With a list of contents the series runs twice: once without pages to
// learn the page counts, then for real with the list in front. The list made
// for the series leaves the project with it, so series do not pile lists up.
TEST_F(PrintCommandsTest, AListOfContentsGoesInFrontAndDoesNotStay) {
    // The list takes its running header from the sections' own.
    KrvpioHeaderServices headers{io};
    // Lent by pointer to a local object, so the headers must stay alive for both rounds.
    io.headerAccess = &headers;
    const uint16_t a = add("011000", reportsfixture::sectionText("011000", "Summary", {"Work."}));
    const uint16_t b = add("021000", reportsfixture::sectionText("021000", "Site", {"Work."}));
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    PrintCommands p = commands([](bool, EditRunOptions*, PrintSeriesData* s) {
        s->printMode = 1;
        s->sectionChoice = 2;
        s->insertContents = 1;
        return true;
    });
    const int before = io.countSections(slot);
    // The count taken before the loop is the measure for both rounds, so a list left over from the
    // first would show in the second.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        opened.clear();
        p.printSeries(3);
        ASSERT_EQ(opened.size(), 2u);
        // Page 999 to 999 prints nothing real, while sendBackPageCount makes the hook report 2
        // pages for both sections. The second run has the flag back at 0.
        EXPECT_EQ(opened[0].options.firstPage, 999);
        EXPECT_EQ(opened[0].options.lastPage, 999);
        EXPECT_EQ(opened[0].options.sendBackPageCount, 1);
        EXPECT_EQ(opened[0].options.seriesCodes, (std::vector<uint16_t>{a, b}));
        // The list's code comes first, then the two sections. The final message still says 2, as
        // the list is not counted.
        ASSERT_EQ(opened[1].options.seriesCodes.size(), 3u);
        const uint16_t loc = opened[1].options.seriesCodes[0];
        EXPECT_NE(loc, a);
        EXPECT_EQ(opened[1].options.sendBackPageCount, 0);
        EXPECT_EQ(io.countSections(slot), before);
        EXPECT_EQ(sink.boxes.back().text, orvalin::platform::formatNumbered(238, {"2"}));
    }
}
