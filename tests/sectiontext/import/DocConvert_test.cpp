// What kind of document a file is, and its conversion to RTF by LibreOffice.
#include "sectiontext/import/CompoundFile.h"
#include "sectiontext/import/DocConvert.h"
#include "sectiontext/import/RTFParse.h"
#include "tests/sectiontext/import/ImportFixtures.h"

#include "platform/MessageSink.h"
#include "platform/NumberedStrings.h"
#include "tests/support/TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using namespace orvalin::text;
using orvalin::platform::ScopedMessageSink;
using orvalin::platform::ScriptedMessageSink;
using orvalin::testing::TestFolder;

namespace {

using importtest::FakeConverter;
std::string fixture(const std::string& name) { return importtest::importFixture(name); }

// A file that cannot be opened gives an empty string, not an error, so callers notice it only by
// the missing content.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A stand-in for LibreOffice's launcher: a shell script with body.
std::string fakeOffice(TestFolder& folder, const std::string& body) {
    // The name is fixed, so a folder holds one such script. It must be made executable before a
    // converter can start it.
    const std::string script = folder.write("soffice", "#!/bin/sh\n" + body);
    ::chmod(script.c_str(), 0755);
    return script;
}

}  // namespace

TEST(DocConvert, TypeOfFixtureFiles) {
    struct Case {
        const char* file;
        int withConverter;
        int withoutConverter;
    };
    // Without a converter, the Word 97, Word 6 and Write files fall back to text, as does
    // word-nosummary.doc. Word 2 files, programs and RTF keep their type either way, and so does
    // empty.doc. A file that does not exist is kDocUnknown, not text.
    const Case cases[] = {
        {"empty.RTF", kDocRtf, kDocRtf},
        {"empty.txt", kDocText, kDocText},
        {"empty.doc", kDocWordNoSummary, kDocWordNoSummary},
        {"plain.rtf", kDocRtf, kDocRtf},
        {"program.exe", kDocProgram, kDocProgram},
        {"word2.doc", kDocWord2, kDocWord2},
        {"write.wri", kDocWrite, kDocText},
        {"write-bad.wri", kDocText, kDocText},
        {"word97.doc", kDocWord97, kDocText},
        {"word6.doc", kDocWord6, kDocText},
        {"word-nosummary.doc", kDocWordNoSummary, kDocText},
        {"compound-notword.doc", kDocText, kDocText},
        {"compound-truncated.doc", kDocText, kDocText},
        {"text.txt", kDocText, kDocText},
        {"no-such-file.doc", kDocUnknown, kDocUnknown},
    };
    // The two converters differ only in what available() answers, so any difference in the
    // detected type comes from that.
    FakeConverter installed(true);
    FakeConverter missing(false);
    TextConverters with(&installed);
    TextConverters without(&missing);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(detectDocType(fixture(c.file), with), c.withConverter);
        EXPECT_EQ(detectDocType(fixture(c.file), without), c.withoutConverter);
    }
}

TEST(DocConvert, CompoundFileReaderFindsStreamsAndSurvivesDamage) {
    const std::string doc = readAll(fixture("word97.doc"));
    const CompoundFile file(doc);
    ASSERT_TRUE(file.valid());
    // The leading \x05 is part of the stream's name, and the name has to match in full: without
    // that byte the stream is not found.
    EXPECT_TRUE(file.hasStream("\x05SummaryInformation"));
    EXPECT_FALSE(file.hasStream("SummaryInformation"));
    const auto fib = file.streamStart("WordDocument", 2);
    // Stops the test here if the stream is missing, since the next line reads the optional's
    // value.
    ASSERT_TRUE(fib);
    EXPECT_EQ(*fib, "\xEC\xA5");
    // Every cut of the file and a sector table that points at itself give
    // answers, never a read outside the bytes.
    for (std::size_t cut = 0; cut < doc.size(); cut += 97)
        CompoundFile(std::string_view(doc).substr(0, cut)).hasStream("WordDocument");
    std::string looped = doc;
    looped[76] = looped[48] = 0;  // the sector table and the directory in sector 0
    // These are the other bytes of the two four-byte numbers at 76 and 48. With all four at zero
    // each number is exactly 0, whatever the file had there.
    looped[77] = looped[78] = looped[79] = looped[49] = looped[50] = looped[51] = 0;
    // Nothing is compared: the test is that the call comes back and does not follow the loop
    // forever.
    CompoundFile(looped).streamStart("WordDocument", 4);
}

TEST(DocConvert, UnreadableTypesAreRefusedWithTheirName) {
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    FakeConverter installed(true);
    TextConverters converters(&installed);
    CDocConvert convert(converters);
    // open answers 0 for a refused file but still sets the type, which the message needs for its
    // name.
    EXPECT_EQ(convert.open(fixture("program.exe")), 0);
    EXPECT_EQ(convert.type(), kDocProgram);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, orvalin::platform::formatNumbered(179, {converters.entry(kDocProgram).getString(0)}));
    // The refusal comes before any conversion, although a converter is installed.
    EXPECT_TRUE(installed.converted.empty());
}

TEST(DocConvert, RtfIsReadAsItIsAndCutForTheHeaderReader) {
    TestFolder folder;
    std::string big = "{\\rtf1 ";
    // With the 7 characters before it and the brace after it, the document is 8 bytes longer than
    // kMaxRtf. rtf() loses those 8 bytes, while wholeRtf() keeps them.
    big += std::string(CDocConvert::kMaxRtf, 'x');
    big += "}";
    const std::string path = folder.write("big.rtf", big);
    FakeConverter installed(true);
    TextConverters converters(&installed);
    CDocConvert convert(converters);
    std::vector<int> progress;
    ASSERT_EQ(convert.open(path, [&](int p) { progress.push_back(p); }), 1);
    EXPECT_EQ(convert.type(), kDocRtf);
    EXPECT_EQ(convert.rtf().size(), CDocConvert::kMaxRtf);
    EXPECT_EQ(convert.wholeRtf(), big);
    // RTF needs no conversion, so progress goes straight to 100 in a single call.
    EXPECT_EQ(progress, std::vector<int>{100});
    EXPECT_TRUE(installed.converted.empty());
}

TEST(DocConvert, MissingLibreOfficeIsNamedNotTakenForText) {
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    // A bare name is never looked up on the search path.
    for (const char* program : {"soffice", "/no/such/folder/soffice"}) {
        SCOPED_TRACE(program);
        LibreOfficeConverter missing(program);
        EXPECT_FALSE(missing.available());
        std::string rtf;
        EXPECT_EQ(missing.toRtf(fixture("word97.doc"), rtf, {}), ConvertResult::noConverter);
    }
    LibreOfficeConverter missing("/no/such/folder/soffice");
    TextConverters converters(&missing);
    CDocConvert convert(converters);
    // Detection calls the file text when no converter is there, but open must not read a Word
    // file's bytes as text: it answers 0 and shows message 183.
    EXPECT_EQ(convert.open(fixture("word97.doc")), 0);
    EXPECT_EQ(convert.type(), kDocText);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, orvalin::platform::formatNumbered(183));
    // canRead follows the converter's availability: Word 97 becomes unreadable, while RTF, which
    // is read directly, stays readable.
    converters.initDocTypes();
    EXPECT_EQ(converters.entry(kDocWord97).canRead, 0);
    EXPECT_EQ(converters.entry(kDocRtf).canRead, 1);
}

TEST(DocConvert, StalledConverterEndsAtItsLimitWithEverythingItStarted) {
    TestFolder folder;
    const std::string pidFile = folder.file("child.pid");
    // Starts a helper of its own, as LibreOffice's launcher does, and hangs.
    const std::string script = fakeOffice(folder, "sleep 60 &\necho $! >> '" + pidFile + "'\nsleep 60\n");
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    // The limit of 300 runs out while the script is still in its 60-second sleep, so it is the
    // converter that has to end it.
    LibreOfficeConverter stalled(script, 300);
    TextConverters converters(&stalled);
    CDocConvert convert(converters);
    std::vector<int> progress;
    EXPECT_EQ(convert.open(fixture("word97.doc"), [&](int p) { progress.push_back(p); }), 0);
    // A failed conversion must not stay registered as the current one.
    EXPECT_EQ(currentConversion(), nullptr);
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].text, orvalin::platform::formatNumbered(184, {fixture("word97.doc")}));
    ASSERT_FALSE(progress.empty());
    EXPECT_LT(progress.back(), 100);
    // The second try does not set the progress back, and a conversion that failed never reports
    // 100.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // Tried twice, and each try ended with its helper.
    std::istringstream pids(readAll(pidFile));
    std::vector<pid_t> helpers;
    // The script appends its helper's number, so the file holds one for each start, in order.
    for (pid_t pid; pids >> pid;)
        helpers.push_back(pid);
    ASSERT_EQ(helpers.size(), 2u);
    for (const pid_t helper : helpers) {
        bool gone = false;
        // Waits up to 100 times 20 ms, 2 seconds in all, because a killed process keeps its number
        // until it has been reaped.
        for (int i = 0; i < 100 && !gone; ++i) {
            // Signal 0 sends nothing; it only tells whether a process with that number can be
            // signalled.
            gone = ::kill(helper, 0) != 0;
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(gone) << "the converter's helper " << helper << " still runs";
    }
}

TEST(DocConvert, ConverterThatStallsOnceIsStartedAgain) {
    TestFolder folder;
    // The script creates this file before it hangs, so the second start finds it and goes on to
    // write its result. That result takes the source's name with the ending rtf, in the folder
    // given after --outdir.
    const std::string mark = folder.file("tried");
    // Hangs on its first start; on the next writes the RTF where it is asked to.
    const std::string script =
        fakeOffice(folder, "if [ ! -e '" + mark + "' ]; then : > '" + mark + "'; sleep 60; fi\n"
                           "while [ $# -gt 1 ]; do [ \"$1\" = --outdir ] && out=\"$2\"; shift; done\n"
                           "name=$(basename \"$1\")\n"
                           "printf '{\\\\rtf1 Retried\\\\par}' > \"$out/${name%.*}.rtf\"\n");
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    // Longer than in the stalled test, since the second start has to get its file written in time.
    LibreOfficeConverter once(script, 1500);
    TextConverters converters(&once);
    CDocConvert convert(converters);
    ASSERT_EQ(convert.open(fixture("word97.doc"), [](int) {}), 1);
    EXPECT_EQ(convert.wholeRtf(), "{\\rtf1 Retried\\par}");
    // A stall made good by the second try is not reported to the user.
    EXPECT_TRUE(sink.boxes.empty());
}

// Takes a few seconds: LibreOffice itself makes a Word document from RTF and
// converts it back.
TEST(DocConvert, WordDocumentMadeByLibreOfficeReadsBackWithItsHeader) {
    LibreOfficeConverter office;
    if (!office.available())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/deps.sh installs it)";
    TestFolder folder;
    const std::string rtf = folder.write(
        "section.rtf",
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}{\\header\\pard Project\\tab Section 01 10 00\\par Title\\par}"
        "\\pard PART 1 - GENERAL\\par 1.1 SCOPE\\par .1 Caf\\'e9 text\\par}");
    // Receives the path of the document made, not its bytes; open below is given it as a file
    // name.
    std::string doc;
    ASSERT_EQ(office.convert(rtf, "doc", folder.path(), doc, {}), ConvertResult::ok);
    TextConverters converters(&office);
    CDocConvert convert(converters);
    ASSERT_EQ(convert.open(doc, [](int) {}), 1);
    EXPECT_EQ(convert.type(), kDocWord97);
    RTFParse header(convert.rtf(), 8);
    header.parseDocument();
    // The header comes from the page header group alone, one entry for each paragraph, and the tab
    // arrives as four blanks.
    EXPECT_EQ(header.lines(), (std::vector<std::string>{"Project    Section 01 10 00", "Title"}));
    int lines = 0;
    // The plain text leaves the page header out, ends each paragraph with CR LF and turns \'e9
    // into the single byte E9.
    EXPECT_EQ(RTFParse::plainText(convert.wholeRtf(), &lines),
              "PART 1 - GENERAL\r\n1.1 SCOPE\r\n.1 Caf\xE9 text\r\n");
    EXPECT_EQ(currentConversion(), nullptr);
}

TEST(DocConvert, ProgressGoesToTheStatusLineByDefault) {
    ScriptedMessageSink sink;
    ScopedMessageSink scope(sink);
    // A percentage below 100 is shown with message 105 and the number.
    showConversionProgress(40);
    FakeConverter installed(true, "{\\rtf1 x}");
    TextConverters converters(&installed);
    CDocConvert convert(converters);
    // No callback is passed, so the converter's report of 100 reaches the status line, where it
    // becomes message 104 without a number.
    ASSERT_EQ(convert.open(fixture("word97.doc")), 1);
    EXPECT_EQ(sink.statusTexts, (std::vector<std::string>{orvalin::platform::formatNumbered(105, {"40"}),
                                                          orvalin::platform::formatNumbered(104)}));
}
