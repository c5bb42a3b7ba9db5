// SPDX-License-Identifier: GPL-3.0-or-later
// The selected section's running header as the designer shows it.

#include "workspace/headers/HeaderPreview.h"

#include <gtest/gtest.h>

#include "platform/MessageSink.h"
#include "store/projectfile/KRVPIO.h"
#include "store/projectfile/SectionDirectory.h"
#include "store/settings/SYSIO.h"
#include "tests/support/TestFolder.h"

using namespace orvalin::workspace;
using namespace orvalin::store;
using orvalin::testing::TestFolder;
using namespace std::string_literals;

namespace {

// Only the number matters to the caption, so the other fields keep their defaults.
SectionDescriptor numbered(const char* number) {
    SectionDescriptor d;
    d.number = makeField(number, 7);
    return d;
}

TEST(HeaderPreview, SectionNumberCaptions) {
    // The expanded flag decides what gives way first when room is short. At width 14 it keeps the
    // spaced number and shortens the word, "Sect  01 10 00"; without it the word stays and the
    // number closes up, "Section 011000". Extra blanks go before either of these, and at width 6
    // only the five digits of "01234" are left.
    const struct {
        const char* number;
        int width;
        bool expanded;
        const char* caption;
    } cases[] = {
        {"011000", 18, false, "Section  01 10 00"},
        {"011000", 16, false, "Section 01 10 00"},
        {"011000", 14, true, "Sect  01 10 00"},
        {"011000", 13, true, "Sect 01 10 00"},
        {"011000", 12, true, "Sect 011000"},
        {"011000", 15, false, "Section  011000"},
        {"011000", 14, false, "Section 011000"},
        {"011000", 12, false, "Sect 011000"},
        {"01234", 20, false, "Section   01234"},
        {"01234", 13, false, "Section 01234"},
        {"01234", 10, false, "Sect 01234"},
        {"01234", 6, false, "01234"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.number) + " " + std::to_string(k.width));
        EXPECT_EQ(sectionNumberCaption(numbered(k.number), k.width, k.expanded), k.caption);
    }
}

TEST(HeaderPreview, ItemRows) {
    const std::string sep(1, char(14));
    // The separator counts as a blank when words share a row: "Phase" and "Two" make 9 characters
    // and fit a width of 10, while "Harbour Terminal" needs 16 and wraps. Words beyond the row
    // limit are dropped, and an empty text gives no rows at all, not one empty row.
    const struct {
        std::string text;
        int width, rows;
        std::vector<std::string> out;
    } cases[] = {
        {"Harbour" + sep + "Terminal", 10, 3, {"Harbour", "Terminal"}},
        {"Harbour Terminal Phase" + sep + "Two", 10, 3, {"Harbour", "Terminal", "Phase Two"}},
        {"Harbour Terminal", 20, 3, {"Harbour Terminal"}},
        {"Harbour Terminal Phase Two", 10, 2, {"Harbour", "Terminal"}},
        {"", 10, 3, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(layoutItemRows(k.text, k.width, k.rows), k.out);
    }
}

TEST(HeaderPreview, TheCscProjectNameRunsOnIntoTheSecondLine) {
    orvalin::text::HdrLayoutItem p, p2;
    // Both ends are inclusive: the first area is 12 columns by 2 rows, the second 20 columns by 1.
    p.firstCol = 1, p.lastCol = 12, p.firstRow = 2, p.lastRow = 3;
    p2.firstCol = 1, p2.lastCol = 20, p2.firstRow = 4, p2.lastRow = 4;
    const std::string sep(1, char(14));
    const CscProjectRows rows = layoutCscProjectRows("Harbour" + sep + "Terminal Phase" + sep + "Two East", p, p2);
    EXPECT_EQ(rows.project, (std::vector<std::string>{"Harbour", "Terminal"}));
    // "Terminal Phase" is 14 characters, too long for 12 columns, so "Phase" starts the
    // continuation, where the remaining 14 characters fit on the single row.
    EXPECT_EQ(rows.continuation, (std::vector<std::string>{"Phase Two East"}));
    const CscProjectRows short_ = layoutCscProjectRows("Harbour", p, p2);
    EXPECT_EQ(short_.project, (std::vector<std::string>{"Harbour"}));
    EXPECT_TRUE(short_.continuation.empty());
}

// Puts the zero byte before the text and CR LF after it; written without the s suffix, the zero
// byte would be lost.
std::string line(const std::string& text) { return "\0"s + text + "\r\n"; }

// Holds one plain section whose text begins with three header lines, which the tests preview
// either free or lent out.
class SectionHeaderPreview : public ::testing::Test {
protected:
    void SetUp() override {
        setSystemSettingsDefaults(settings);
        const std::string path = folder.file("p.spp");
        ASSERT_EQ(io.createProject(3, &slot, false, 1, false, &path, true), 0);
        SectionDescriptor d;
        d.state = 3;
        d.number = makeField("312300", 7);
        // 16 characters and 10 blanks, then 9 and 21, place the number at offset 56, in line with
        // the page and date below it.
        const std::string text = line("Harbour Terminal" + std::string(10, ' ') + "Earthwork" +
                                      std::string(21, ' ') + "Section 31 23 00") +
                                 line(std::string(56, ' ') + "Page 1") +
                                 line(std::string(56, ' ') + "2004-10-01") + line("") + line("PART 1 - GENERAL");
        ASSERT_EQ(io.addSectionBuffer(slot, d, nullptr, &code, text, true, nullptr), 0);
    }
    TestFolder folder;
    KRVPIO io;
    SystemSettings settings;
    int slot = 0;
    uint16_t code = kNoSection;
    orvalin::platform::ScriptedMessageSink sink;
    orvalin::platform::ScopedMessageSink scope{sink};
};

TEST_F(SectionHeaderPreview, ItemsOfASection) {
    HeaderPreview p;
    ASSERT_EQ(buildHeaderPreview(io, settings, code, false, p), 0);
    EXPECT_TRUE(p.textRead);
    EXPECT_EQ(p.rows, 3);
    // Project and title are compared by their beginnings only, so trailing blanks do not matter.
    EXPECT_EQ(p.items[1].substr(0, 16), "Harbour Terminal");
    EXPECT_EQ(p.items[2].substr(0, 9), "Earthwork");
    EXPECT_EQ(p.items[3], "Section 31 23 00");
    // The stored line has one blank in "Page 1" and the preview two, so this item is not a plain
    // copy of the text.
    EXPECT_EQ(p.items[4], "Page  1");
    EXPECT_EQ(p.items[5], "2004-10-01");
    EXPECT_EQ(p.items[6], "");
    // Reading the text for the preview must not leave the section lent out, or it could not be
    // edited afterwards.
    EXPECT_EQ(io.getSectionWorkData(code), nullptr);
}

TEST_F(SectionHeaderPreview, ALentOutSectionShowsItsLayoutWithoutTexts) {
    std::string work;
    // While the section is lent out its text cannot be read. That is no error: the result is still
    // 0, textRead is false and no box appears.
    ASSERT_EQ(io.checkOutSection(code, work, false, 0), 0);
    HeaderPreview p;
    ASSERT_EQ(buildHeaderPreview(io, settings, code, false, p), 0);
    EXPECT_FALSE(p.textRead);
    // Still filled in, since the section's number is known without its text.
    EXPECT_EQ(p.items[3], "Section 31 23 00");
    EXPECT_TRUE(sink.boxes.empty());
}

}  // namespace
