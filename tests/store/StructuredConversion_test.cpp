/*
 * Stores SGML sections in a temporary project and reads them back through the converter attached
 * to it, which turns them into line-format text. SetUp leaves one empty group; storeStructured
 * adds an entry to it and returns a codenum, and read uses that codenum to find the body and
 * convert it. Each read also passes lead to be filled with the offset at which the converted body
 * starts, so lead belongs to the latest read.
 */
#include "store/StructuredConversion.h"

#include <gtest/gtest.h>

#include "platform/TempFiles.h"
#include "store/KRVPIO.h"
#include "store/SectionBodies.h"
#include "store/SectionFormats.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::store;
using orvalin::testing::TestFolder;

namespace {

// Only the second paragraph carries PRIVPUB=public, so its presence in the output shows what the
// audience filter did.
const std::string kSection =
    "<sect id=S013300><header><no>01 33 00</no><title><eng>Submittal Procedures</eng><fr>Documents</fr></title>"
    "</header><sectcon><aprvldt>2007-04-02</aprvldt><general>"
    "<para><title><eng>Summary</eng><fr>Sommaire</fr></title><text><eng>Section includes submittals.</eng>"
    "<fr>Comprend les documents.</fr></text></para>"
    "<para PRIVPUB=public><title><eng>Public Only</eng></title><text><eng>Public text.</eng></text></para>"
    "</general></sectcon></sect>";

// Members are destroyed in reverse order, so io goes before the converter it points to, and the
// converter before the parser it was built with. Keep the declarations in this order.
class StructuredConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvalin::platform::setPrivateTempFolderForTests(folder.file("tmp"));
        path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &s, false, 1, false, &path, true), 0);
        ASSERT_EQ(io.appendEventRecord(s), 0);
        ASSERT_EQ(io.appendGroup(s), 0);
        io.bodyServices.converter = &converter;
    }
    void TearDown() override { orvalin::platform::setPrivateTempFolderForTests(""); }

    // The entry goes into the group and the count is raised first, because storeSectionBody learns
    // the place only from the codenum. Entry numbers start at 1, hence the count plus one.
    uint16_t storeStructured(const std::string& text) {
        SectionGroup* g = io.group(s, 1);
        const unsigned n = g->entryCount() + 1u;
        SectionEntry e;
        e.descriptor.type = 1;
        e.descriptor.state = 3;
        e.descriptor.number = makeField("013300", 7);
        g->setEntry(n, e);
        g->setEntryCount(static_cast<uint16_t>(n));
        const uint16_t c = makeCodenum(s, 1, n);
        EXPECT_EQ(io.storeSectionBody(c, nullptr, text, nullptr, false, nullptr), 0);
        return c;
    }
    int read(uint16_t c, std::string& text, int filterFlags = 0) {
        const SectionEntry e = io.group(s, 1)->entry(decodeCodenum(c).entry);
        SectionFormat f = SectionFormat::defaults();
        effectiveFormat(f, io.slot(s).header->defaultFormat, e.format);
        // recordOffset counts from the start of the group, so the group's own file offset is
        // added.
        const uint32_t at = io.slot(s).directory->groupOffset[0] + e.recordOffset;
        return io.readSectionBody(s, at, nullptr, nullptr, &text, nullptr, f, 1, kBodyStructured, &lead, filterFlags);
    }

    TestFolder folder;
    std::string path;
    orvalin::sgml::SGMLParser parser;
    ParserStructuredConverter converter{parser};
    KRVPIO io;
    int s = 0;
    size_t lead = 0;
};

}  // namespace

TEST_F(StructuredConversionTest, StructuredSectionReadsBackAsLineFormat) {
    const uint16_t c = storeStructured(kSection);
    std::string text;
    ASSERT_EQ(read(c, text), 0);
    ASSERT_GT(lead, 0u);
    const std::string body = text.substr(lead);
    // The ruler line is dropped: the identification line comes first.
    EXPECT_EQ(body.substr(0, 17), std::string("\0A-KRV013300++\r\n@", 17));
    EXPECT_NE(body.find("Section 01 33 00"), std::string::npos);
    EXPECT_NE(body.find("1.1 Summary"), std::string::npos);
    EXPECT_NE(body.find("Section includes submittals."), std::string::npos);
    // Longer than the structured text it came from: the output grows.
    EXPECT_GT(body.size(), kSection.size());
    EXPECT_EQ(parser.statistics.section.paragraphs.publicCount, 1);
}

// Flags 0 and 2 keep the public paragraph and 4 drops it. The section is stored once, so the
// audience is chosen at each read.
TEST_F(StructuredConversionTest, TheFilterFlagsChooseTheAudience) {
    const uint16_t c = storeStructured(kSection);
    struct Case {
        int flags;
        bool publicShown;
    };
    for (const Case& k : {Case{0, true}, Case{2, true}, Case{4, false}}) {
        SCOPED_TRACE(k.flags);
        std::string text;
        ASSERT_EQ(read(c, text, k.flags), 0);
        EXPECT_EQ(text.find("Public text.") != std::string::npos, k.publicShown);
    }
}

// Both bodies are stored without error and fail only when read. The text starts as stale to prove
// that a failed conversion clears it.
TEST_F(StructuredConversionTest, AFailedConversionIsAnError) {
    for (const char* body : {"<front><pubttl>No section here</pubttl></front>", "plain text, no markup"}) {
        SCOPED_TRACE(body);
        const uint16_t c = storeStructured(body);
        std::string text = "stale";
        EXPECT_EQ(read(c, text), kConversionFailed);
        EXPECT_EQ(text, "");
    }
    std::string out = "stale";
    EXPECT_EQ(converter.convertSection("", OutputFilter{}, false, 1, &out), kConversionFailed);
    EXPECT_EQ(out, "");
}
