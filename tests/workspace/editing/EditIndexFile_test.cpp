/*
 * Pins down the one-line text that hands a section to an external editor: formatIndexLine writes
 * it, parseIndexLine reads it back, and the tests check both the exact text and the round trip.
 * Either side answers a refused input with an empty optional. An unknown editor or mode name is
 * not refused; it comes back as an unknown value.
 */
#include "workspace/editing/EditIndexFile.h"

#include <gtest/gtest.h>

using namespace orvalin::workspace;

TEST(EditIndexFile, LineOfAnExternalEditorRun) {
    // Slot 2, group 9, entry 4.
    auto line = formatIndexLine(0x1203, kKrvEdit, kRunEditor, false, 0, "/tmp/orvalin-1/011100abc.spd");
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "00001203 2 09 04 KRVEDIT EDITOR ENG 0 /tmp/orvalin-1/011100abc.spd\r\n");
    auto back = parseIndexLine(*line);
    ASSERT_TRUE(back);
    // Slot, group and entry count from one in the line but from zero in the code: 1 * 4096 + 8 *
    // 64 + 3 is 0x1203.
    EXPECT_EQ(back->code, 0x1203);
    EXPECT_EQ(back->editor, kKrvEdit);
    EXPECT_EQ(back->runMode, kRunEditor);
    EXPECT_FALSE(back->french);
    EXPECT_EQ(back->data, "/tmp/orvalin-1/011100abc.spd");
}

TEST(EditIndexFile, PathsWithBlanksArriveWhole) {
    for (const char* path : {"/home/a b/My Jobs/01 11 00.spd", "/x/  two  blanks .spd", "/plain"}) {
        SCOPED_TRACE(path);
        auto line = formatIndexLine(0x7FFF, kKrvEdit, kRunPrintAll, true, 0, path);
        ASSERT_TRUE(line);
        auto back = parseIndexLine(*line);
        ASSERT_TRUE(back);
        // Trailing blanks of a path do not survive a line format; inner ones do.
        std::string want = path;
        while (want.back() == ' ')
            want.pop_back();
        EXPECT_EQ(back->data, want);
        EXPECT_EQ(back->code, 0x7FFF);
        EXPECT_TRUE(back->french);
    }
    EXPECT_FALSE(formatIndexLine(1, kKrvEdit, kRunEditor, false, 0, "/a\nb"));
    // The length 4 keeps the NUL and the b in the string; the bare literal would end after /a and
    // be an ordinary path.
    EXPECT_FALSE(formatIndexLine(1, kKrvEdit, kRunEditor, false, 0, std::string("/a\0b", 4)));
}

TEST(EditIndexFile, ReaderRules) {
    struct Case {
        const char* line;
        bool decodes;
        uint16_t code;
        int editor, runMode;
        bool french;
    };
    // Names match by exact case, and a language other than exactly ENG reads as French, so eng and
    // XXX both set the flag. The values after false are fillers that the loop does not compare.
    const Case cases[] = {
        // The code is rebuilt from slot, group and entry; field 1 is not trusted.
        {"FFFFFFFF 1 01 02 KRVEDIT PRINT ENG 0 /w.spd", true, 0x0001, kKrvEdit, kRunPrint, false},
        {"00001203 2 09 04 KRVEDIT editor ENG 0 /w.spd", true, 0x1203, kKrvEdit, kUnknownRunMode, false},
        {"00001203 2 09 04 krvedit EDITOR ENG 0 /w.spd", true, 0x1203, kUnknownEditor, kRunEditor, false},
        {"00001203 2 09 04 PRINTAPPVIAOLE EXPORT_WP eng 0 /w.spd", true, 0x1203, kPrintAppViaOle, kRunExportWp,
         true},
        {"00001203 2 09 04 MICROSWORD EDITOR XXX 120 140000", true, 0x1203, kMicrosWord, kRunEditor, true},
        // Eight fields, or a number that is not one: refused.
        {"00001203 2 09 04 KRVEDIT EDITOR ENG 0", false, 0, 0, 0, false},
        {"00001203 2 09 04 KRVEDIT EDITOR ENG /w.spd", false, 0, 0, 0, false},
        {"00001203 x 09 04 KRVEDIT EDITOR ENG 0 /w.spd", false, 0, 0, 0, false},
        {"", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto r = parseIndexLine(c.line);
        ASSERT_EQ(r.has_value(), c.decodes);
        if (!r)
            continue;
        EXPECT_EQ(r->code, c.code);
        EXPECT_EQ(r->editor, c.editor);
        EXPECT_EQ(r->runMode, c.runMode);
        EXPECT_EQ(r->french, c.french);
    }
    auto word = parseIndexLine("00001203 2 09 04 MICROSWORD EDITOR ENG 120 140000\r\n");
    ASSERT_TRUE(word);
    // With this editor both last fields are numbers: 120 lands in number, while 140000 stays text
    // in data, freed of the line end.
    EXPECT_EQ(word->number, 120);
    EXPECT_EQ(word->data, "140000");
}
